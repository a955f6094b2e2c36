/*
 * Tests the cutting of a geometry into runs whose neighbouring members join within a tolerance.
 * The local Split helper collects the runs, and the tests look at their number, sizes and end
 * points. A polyline is turned into line members, a single geometry becomes one run, and empty
 * input gives none. The last test covers the separate visitor that tells whether a geometry counts
 * as empty.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qn2dContourContinuousSplitter.h>

#include <vector>

namespace contour_continuous_splitter_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dContour;
using Point = cadcam::qnTPoint2d<double>;
using Splitter = cadcam::qn2dContourContinuousSplitter<double>;
using GeometryPointer = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;

std::vector<Splitter::ContourPointer> Split(const cadcam::qn2dGeometry<double>& g, double tolerance)
{
    // Starts with three null entries, so the sizes checked by the tests also show that the
    // splitter discards earlier content.
    std::vector<Splitter::ContourPointer> output(3);
    Splitter().Split(g, output, tolerance);
    return output;
}

TEST(ContourContinuousSplitter, GapAgainstTolerance)
{
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    // The line starts 0.001 above the end of the previous one: a break at tolerance 1e-4, a joint
    // at 1e-2. The arc then starts at (2, 0), where this line ends.
    contour.AddGeometry(MakeLine<double>(1, 1e-3, 2, 0));
    contour.AddGeometry(GeometryPointer(new cadcam::qn2dArc<double>(Point(2, 1), 1.0, 270.0, 90.0)));
    const auto tight = Split(contour, 1e-4);
    ASSERT_EQ(tight.size(), 2u);
    EXPECT_EQ(tight[0]->size(), 1u);
    EXPECT_EQ(tight[1]->size(), 2u);
    // The gap is not repaired; the second run keeps its own start.
    EXPECT_EQ(tight[1]->GetStartPoint(), Point(1, 1e-3));
    const auto loose = Split(contour, 1e-2);
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0]->size(), 3u);
}

TEST(ContourContinuousSplitter, ClosedContourIsCopiedAsOneRun)
{
    qn2dContour<double> contour;
    contour.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    contour.AddGeometry(MakeLine<double>(1, 0, 0, 1));
    contour.AddGeometry(MakeLine<double>(0, 1, 0, 0));
    const cadcam::qn2dClosedContour<double> closed(contour);
    // Tolerance 0 is enough because neighbouring ends have identical coordinates.
    const auto runs = Split(closed, 0.0);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0]->size(), 3u);
    EXPECT_NE(runs[0]->begin()->Get(), contour.begin()->Get());
    EXPECT_TRUE(runs[0]->IsClosed());
    // A single geometry is one run of its own.
    const auto single = Split(cadcam::qn2dLine<double>(Point(5, 5), Point(6, 6)), 0.0);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0]->GetEndPoint(), Point(6, 6));
}

TEST(ContourContinuousSplitter, PolyLinesAndEmptyInputs)
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(Point(0, 0));
    polyLine.AddPoint(Point(1, 0));
    polyLine.AddPoint(Point(1, 1));
    const auto runs = Split(polyLine, 1e-9);
    ASSERT_EQ(runs.size(), 1u);
    // Three points give two segments, each a member of its own.
    ASSERT_EQ(runs[0]->size(), 2u);
    EXPECT_NE(dynamic_cast<const cadcam::qn2dLine<double>*>(std::next(runs[0]->begin())->Get()), nullptr);

    EXPECT_TRUE(Split(cadcam::qn2dPolyLine<double>(), 1e-9).empty());
    EXPECT_TRUE(Split(qn2dContour<double>(), 1e-9).empty());

    qn2dContour<double> withCurve;
    withCurve.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    // One unsupported member makes the whole split fail, although the line before it could be
    // handled.
    withCurve.AddGeometry(GeometryPointer(new TestCurve()));
    ExpectRootMessage([&] { Split(withCurve, 1e-9); },
                      L"qn2dCurve< T > not supported by qn2dContourContinuousSplitter!");
}

TEST(ContourEmptinessVisitor, OnlyAnEmptyPolyLineIsEmpty)
{
    // One visitor serves all three visits, so each visit must overwrite the previous answer. An
    // empty contour counts as not empty, unlike an empty polyline.
    cadcam::qn2dContourEmptinessVisitor<double> visitor;
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AcceptVisitor(visitor);
    EXPECT_TRUE(visitor.IsEmpty());
    qn2dContour<double>().AcceptVisitor(visitor);
    EXPECT_FALSE(visitor.IsEmpty());
    polyLine.AddPoint(Point(0, 0));
    polyLine.AcceptVisitor(visitor);
    EXPECT_FALSE(visitor.IsEmpty());
}
} // namespace
} // namespace contour_continuous_splitter_tests
