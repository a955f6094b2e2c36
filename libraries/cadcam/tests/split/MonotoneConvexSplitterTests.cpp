/*
 * Checks how a contour that rises in y is cut into consecutive parts, either convex ones that turn
 * left only or ones that reverse their x direction at most once. Most tests reduce the result to
 * the number of geometries in each part, so {2, 1} stands for two parts with two members and one.
 * The others look at the members themselves, at the refusal of falling lines, and at the point
 * tolerance that decides whether neighbours are joined.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qn2dMonotoneContourConvexSplitter.h>
#include <cadcam/qnGeometryPolygonizer.h>

#include <cmath>

namespace monotone_convex_splitter_tests
{
namespace
{
using namespace split_test;
using Splitter = cadcam::qn2dMonotoneContourConvexSplitter<double>;
using Sizes = std::vector<std::size_t>;

// Coordinate offset that gives a line of length 1 at 45 degrees, used for the turns below.
constexpr double kHalfSqrt2 = 0.7071067811865476;

Sizes PartSizes(const Splitter::PartsPointer& parts)
{
    Sizes sizes;
    for (const auto& part : *parts)
        sizes.push_back(part->size());
    return sizes;
}

// A point tolerance of 0.0 asks for no fixed value; the last test shows how InitPointTolerance
// derives one from the contour in that case.
Sizes SplitConvex(const Contour& contour, double pointTolerance = 0.0)
{
    Splitter splitter;
    return PartSizes(splitter.SplitConvex(contour, 0.01, pointTolerance));
}

Sizes SplitYConvex(const Contour& contour)
{
    Splitter splitter;
    return PartSizes(splitter.SplitYConvex(contour, 0.01, 0.0));
}

TEST(MonotoneConvexSplitterTest, EmptyContourGivesOneEmptyPart)
{
    Splitter splitter;
    for (const auto& parts : {splitter.SplitConvex(Contour(), 0.01, 0.0), splitter.SplitYConvex(Contour(), 0.01, 0.0)})
    {
        // Empty input still yields one part, so taking the front of the result is valid.
        ASSERT_EQ(parts->size(), 1u);
        EXPECT_TRUE(parts->front()->empty());
    }
}

TEST(MonotoneConvexSplitterTest, ConvexPartsAfterLeftAndRightTurns)
{
    struct Case
    {
        const char* name;
        Contour contour;
        Sizes parts;
    };
    const double s = kHalfSqrt2;
    // The first contour goes up, up-left and almost level to the left; the last line still rises
    // by 0.01 because falling lines are refused. In the second, going back to vertical is a right
    // turn and opens a part. The tiny line is about 1.4e-9 long and is not counted. A nested
    // contour counts by its own lines: two turn left, and the line to (0, 3) turns right.
    const Case cases[] = {
        {"left turns only", MakeContour({L(0, 0, 0, 1), L(0, 1, -s, 1 + s), L(-s, 1 + s, -1 - s, 1 + s + 0.01)}), {3}},
        {"left then right", MakeContour({L(0, 0, 0, 1), L(0, 1, -s, 1 + s), L(-s, 1 + s, -s, 2 + s)}), {2, 1}},
        {"right turn at once", MakeContour({L(0, 0, 0, 1), L(0, 1, s, 1 + s)}), {1, 1}},
        {"tangent quarter arc", MakeContour({L(1, -1, 1, 0), A(0, 0, 1, 0, 90)}), {2}},
        {"tangent arc of 120 degrees", MakeContour({L(1, -1, 1, 0), A(0, 0, 1, 0, 120)}), {1, 1}},
        {"gap starts a part", MakeContour({L(0, 0, 0, 1), L(0, 2, 0, 3)}), {1, 1}},
        {"tiny line disappears", MakeContour({L(0, 0, 0, 1), L(0, 1, 1e-9, 1 + 1e-9), L(0, 1, -1, 2)}), {2}},
        {"nested contour", MakeContour({GeometryPointer(new Contour(MakeContour({L(0, 0, 0, 1), L(0, 1, -1, 2)}))),
                                        L(-1, 2, 0, 3)}),
         {2, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitConvex(c.contour), c.parts);
    }
}

TEST(MonotoneConvexSplitterTest, PartsHoldCopiesInOrder)
{
    const Contour contour = MakeContour({L(0, 0, 0, 1), L(0, 1, -1, 2), L(-1, 2, 0, 3)});
    Splitter splitter;
    const auto parts = splitter.SplitConvex(contour, 0.01, 0.0);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ(DescribeAll(*(*parts)[0]), std::vector<std::string>({"line (0,0)-(0,1)", "line (0,1)-(-1,2)"}));
    EXPECT_EQ(DescribeAll(*(*parts)[1]), std::vector<std::string>({"line (-1,2)-(0,3)"}));
    // The addresses differ although the descriptions agree, so a part does not share its
    // geometries with the input contour.
    EXPECT_NE((*parts)[0]->GetGeometries().front().Get(), contour.GetGeometries().front().Get());
}

TEST(MonotoneConvexSplitterTest, ClockwiseArcIsTestedSegmentBySegment)
{
    // Every chord of the clockwise arc turns right of the one before.
    const GeometryPointer arc = A(1, 1, 1, 180, -90);
    const Contour contour = MakeContour({L(0, 0, 0, 1), arc});
    cadcam::qn2dPolyLine<double> chords;
    cadcam::Polygonize(*arc, chords, 0.01);
    // More than two points means at least two chords, without which there would be no turn between
    // chords to test.
    ASSERT_GT(chords.size(), 2u);

    Splitter splitter;
    const auto parts = splitter.SplitConvex(contour, 0.01, 0.0);
    // A polyline of n points has n - 1 chords. Each becomes a part of its own, and the leading
    // line adds one, which makes n again.
    EXPECT_EQ(parts->size(), chords.size());
    for (const auto& part : *parts)
        for (const GeometryPointer& g : *part)
            EXPECT_EQ(Describe(*g).rfind("line", 0), 0u);
}

TEST(MonotoneConvexSplitterTest, YConvexPartsReverseDirectionOnce)
{
    // The x direction goes right, left, right. The first reversal is allowed within a part; the
    // second opens a new one.
    EXPECT_EQ(SplitYConvex(MakeContour({L(0, 0, 1, 1), L(1, 1, 0, 2), L(0, 2, 1, 3)})), Sizes({2, 1}));
    // Vertical lines have no x direction and count as no reversal, so all four stay together.
    EXPECT_EQ(SplitYConvex(MakeContour({L(0, 0, 1, 1), L(1, 1, 1, 2), L(1, 2, 0, 3), L(0, 3, 0, 4)})), Sizes({4}));
    // An arc over its rightmost point reverses within itself.
    EXPECT_EQ(SplitYConvex(MakeContour({L(0, 0, 1, 1), A(1, 2, 1, 270, 180), L(1, 3, 2, 4)})), Sizes({2, 1}));
}

TEST(MonotoneConvexSplitterTest, DownwardLineIsRefused)
{
    // The second line falls from y = 1 to y = 0.5.
    const Contour contour = MakeContour({L(0, 0, 0, 1), L(0, 1, 1, 0.5)});
    Splitter splitter;
    geometry_test::ExpectRootMessage([&] { splitter.SplitConvex(contour, 0.01, 0.0); },
                                     L"Line is not y-monotone! Can't split contour into convex parts.");
    // The splitter is usable again afterwards.
    EXPECT_EQ(PartSizes(splitter.SplitConvex(MakeContour({L(0, 0, 0, 1)}), 0.01, 0.0)), Sizes({1}));
}

TEST(MonotoneConvexSplitterTest, PointTolerance)
{
    const Contour contour = MakeContour({L(0, 0, 10, 20)});
    Splitter splitter;
    splitter.InitPointTolerance(contour, 0.0);
    // The contour spans 10 by 20, and the 20 scales the tolerance. The factor differs from 1e-6 in
    // the ninth digit, more than EXPECT_DOUBLE_EQ accepts, so writing 1e-6 instead would fail.
    EXPECT_DOUBLE_EQ(splitter.GetPointTolerance(), 20 * 9.999999974752427e-7);
    splitter.InitPointTolerance(contour, 0.5);
    // A tolerance other than zero is taken as it is, whatever the size of the contour.
    EXPECT_DOUBLE_EQ(splitter.GetPointTolerance(), 0.5);

    // With a coarse tolerance the gap below it is bridged.
    EXPECT_EQ(SplitConvex(MakeContour({L(0, 0, 0, 1), L(0, 1.1, 0, 2)}), 0.2), Sizes({2}));

    // Placing outside a split has no checker to ask.
    geometry_test::ExpectRootMessage(
        [&] { contour.AcceptVisitor(splitter); },
        L"cadcam::qn2dMonotoneContourConvexSplitter::PlaceGeometry: No split is running.");
}
} // namespace
} // namespace monotone_convex_splitter_tests
