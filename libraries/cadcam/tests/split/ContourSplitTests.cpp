/*
 * Tests the division of geometries by a directed line into a left and a right contour. SplitInto
 * runs the splitting visitor with the upward y axis, so pieces with x < 0 go to the first output
 * and those with x > 0 to the second. Results are compared as text, which fixes the order and
 * direction of the pieces as well as their shape. An option decides what happens to a line lying
 * on the axis itself.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qn2dContourSplit.h>

namespace contour_split_tests
{
namespace
{
using namespace split_test;
using intersect::qn2dContourSplit;
using Strings = std::vector<std::string>;

// The y axis pointing up: right of it lies x > 0.
const Line kYAxis(Point(0, 0), Point(0, 10));

struct Outputs
{
    Contour first;
    Contour second;
};

void SplitInto(Outputs& out, const Geometry& g, int option = intersect::ImpossibleSplitToSecond)
{
    // The visitor writes straight into the caller's contours, so repeated calls with the same
    // Outputs accumulate.
    qn2dContourSplit<double> split(&out.first, &out.second, kYAxis, option);
    g.AcceptVisitor(split);
}

TEST(ContourSplitTest, LineAcrossTheAxis)
{
    Outputs out;
    SplitInto(out, Line(Point(-1, 5), Point(1, 5)));
    EXPECT_EQ(DescribeAll(out.first), Strings({"line (-1,5)-(0,5)"}));
    EXPECT_EQ(DescribeAll(out.second), Strings({"line (0,5)-(1,5)"}));
}

TEST(ContourSplitTest, OptionsForALineOnTheSplittingLine)
{
    struct Case
    {
        int option;
        std::size_t first;
        std::size_t second;
    };
    // Option 1 sends the line to the first output, 2 to the second, 3 to both, and 4 drops it.
    const Case cases[] = {{1, 1, 0}, {2, 0, 1}, {3, 1, 1}, {4, 0, 0}};
    const Line onAxis(Point(0, 2), Point(0, 4));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.option);
        Outputs out;
        SplitInto(out, onAxis, c.option);
        EXPECT_EQ(out.first.size(), c.first);
        EXPECT_EQ(out.second.size(), c.second);
        for (const Contour* output : {&out.first, &out.second})
            for (const GeometryPointer& g : *output)
            {
                EXPECT_EQ(Describe(*g), Describe(onAxis));
                // The output must hold a copy: the same description, but a different object from
                // the input.
                EXPECT_NE(g.Get(), static_cast<const Geometry*>(&onAxis));
            }
        if (c.option == 3)
        {
            // With both sides served, each output needs a copy of its own.
            EXPECT_NE(out.first.GetGeometries().front().Get(), out.second.GetGeometries().front().Get());
        }
    }

    // Option 5 is a valid choice that asks for an error, while values outside 1 to 5 are rejected
    // with a different text.
    Outputs out;
    geometry_test::ExpectRootMessage([&] { SplitInto(out, onAxis, 5); }, L"Split geoemtry impossible");
    for (int option : {0, 6, 7, -1})
        geometry_test::ExpectRootMessage([&] { SplitInto(out, onAxis, option); },
                                         L"Unknown type of impossible split option");
    // The failed calls shared this Outputs object, and none of them may leave a piece behind.
    EXPECT_TRUE(out.first.empty());
    EXPECT_TRUE(out.second.empty());
}

TEST(ContourSplitTest, ArcsGoWholeOrInThreePieces)
{
    Outputs out;
    // With centre x = 3 and radius 1 the arc stays between x = 2 and x = 4, so it is passed on
    // whole.
    SplitInto(out, Arc(Point(3, 5), 1, 0, 300));
    EXPECT_EQ(DescribeAll(out.first), Strings());
    EXPECT_EQ(DescribeAll(out.second), Strings({"arc c(3,5) r1 0 300"}));

    // A circle arc around (0.5, 5) from 90 to 270 degrees crosses the axis twice.
    Outputs crossed;
    // The axis is met where 0.5 + cos(a) = 0, at 120 and 240 degrees. The middle 120 degrees lie
    // on the left, and the two 30 degree ends on the right as separate pieces.
    SplitInto(crossed, Arc(Point(0.5, 5), 1, 90, 180));
    EXPECT_EQ(DescribeAll(crossed.first), Strings({"arc c(0.5,5) r1 120 120"}));
    EXPECT_EQ(DescribeAll(crossed.second), Strings({"arc c(0.5,5) r1 90 30", "arc c(0.5,5) r1 240 30"}));
}

TEST(ContourSplitTest, ContoursAndPolyLinesAreSplitMemberByMember)
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(Point(-1, 1));
    polyLine.AddPoint(Point(1, 1));
    polyLine.AddPoint(Point(1, 3));
    const Contour contour =
        MakeContour({L(2, 0, -2, 0), GeometryPointer(new cadcam::qn2dPolyLine<double>(polyLine)), L(-1, 3, -1, 4)});

    Outputs out;
    // The outputs are appended to, not cleared.
    out.first.AddGeometry(L(-9, 9, -9, 8));
    SplitInto(out, contour);
    // Pieces follow the order of the members and keep their direction: the line from (2, 0) to
    // (-2, 0) leaves (0, 0)-(-2, 0) here. The polyline arrives as separate lines, not as a
    // polyline.
    EXPECT_EQ(DescribeAll(out.first),
              Strings({"line (-9,9)-(-9,8)", "line (0,0)-(-2,0)", "line (-1,1)-(0,1)", "line (-1,3)-(-1,4)"}));
    EXPECT_EQ(DescribeAll(out.second), Strings({"line (2,0)-(0,0)", "line (0,1)-(1,1)", "line (1,1)-(1,3)"}));

    // A closed contour goes the same way.
    Outputs closedOut;
    // Both lines cross the axis, so each gives one piece to either side.
    SplitInto(closedOut, cadcam::qn2dClosedContour<double>(MakeContour({L(-1, 1, 1, 1), L(1, 1, -1, 1)})));
    EXPECT_EQ(closedOut.first.size(), 2u);
    EXPECT_EQ(closedOut.second.size(), 2u);
}

TEST(ContourSplitTest, PointsAndCurvesCannotBeSplit)
{
    Outputs out;
    // The point lies clearly to the right of the axis and is still refused, whichever of these
    // options is set.
    for (int option : {1, 4, 5})
        geometry_test::ExpectRootMessage([&] { SplitInto(out, cadcam::qn2dPoint<double>(Point(1, 1)), option); },
                                         L"Unable to split a point");
    geometry_test::ExpectRootMessage([&] { SplitInto(out, TestCurve()); }, L"Unable to copy abstract class");

    // An empty member slot fails on access.
    Contour withHole;
    // The contour accepts an empty slot, and the error comes when the visitor reaches it.
    withHole.AddGeometry(GeometryPointer());
    geometry_test::ExpectRootMessage([&] { SplitInto(out, withHole); }, L"Accessing QN_NULL pointer");
}
} // namespace
} // namespace contour_split_tests
