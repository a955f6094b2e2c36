/*
 * Turns a contour of one line by half a turn, once plainly and once mirrored, and compares both
 * ends of the result with the expected points to within 1e-15. The source contour must come out
 * unchanged.
 */
#include <moves/qnTurnContourOver.h>

#include <cadcam/qn2dLine.h>

#include <gtest/gtest.h>

namespace qn_turn_contour_over_tests
{
namespace
{
using cadcam::qn2dContour;
using cadcam::qn2dLine;
using Point = cadcam::qnTPoint2d<double>;

TEST(TurnContourOver, HalfTurnWithAndWithoutMirror)
{
    qn2dContour<double> source;
    source.AddGeometry(qn2dContour<double>::GeometryPointer(new qn2dLine<double>(Point(2, 1), Point(3, 1))));
    struct Case
    {
        bool mirror;
        Point start;
        Point end;
    };
    // Without mirror both signs flip, so (2, 1) goes to (-2, -1); with mirror x keeps its sign and
    // only y flips, giving (2, -1).
    for (const Case& c : {Case{false, Point(-2, -1), Point(-3, -1)}, Case{true, Point(2, -1), Point(3, -1)}})
    {
        SCOPED_TRACE(c.mirror);
        qn2dContour<double> result;
        cadcam::TurnContourOver(result, source, c.mirror);
        EXPECT_NEAR(result.GetStartPoint().x, c.start.x, 1e-15);
        EXPECT_NEAR(result.GetStartPoint().y, c.start.y, 1e-15);
        EXPECT_NEAR(result.GetEndPoint().x, c.end.x, 1e-15);
        EXPECT_NEAR(result.GetEndPoint().y, c.end.y, 1e-15);
        // sin(pi) is not zero in floating point.
        EXPECT_NE(result.GetStartPoint().y, c.start.y);
    }
    EXPECT_EQ(source.GetStartPoint(), Point(2, 1));
}
} // namespace
} // namespace qn_turn_contour_over_tests
