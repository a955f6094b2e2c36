// The numbered contact of two float segments.
#include <cadcam/qn2dLineLineIntersection.h>

#include <gtest/gtest.h>

namespace line_line_intersection_tests
{
namespace
{
using Line = cadcam::qn2dLine<float>;
using P = cadcam::qnTPoint2d<float>;

// The result codes, as the rows use them: 0 is no contact, 1 a crossing inside both segments, 2 a
// single touching point, 3 a collinear stretch of some length.
struct LineCase
{
    const char* name;
    P a0, a1, b0, b1;
    float tolerance;
    int result;
};

// The cross beyond the ends is at (1.5, 1.5), where y = x meets x + y = 3: past (1, 1) on the
// first segment and short of (2, 1) on the second. In the tolerance row the gap is 1.05 - 1 =
// 0.05, within 0.1, so it counts as a touch. Zero-length segments are valid input and give 2 or 0.
const LineCase kCases[] = {
    {"crossing inside both", P(0, 0), P(2, 2), P(0, 2), P(2, 0), 0.0f, 1},
    {"apart", P(0, 0), P(1, 0), P(0, 1), P(1, 1), 0.0f, 0},
    {"lines cross beyond the ends", P(0, 0), P(1, 1), P(3, 0), P(2, 1), 0.0f, 0},
    {"touching at a shared end", P(0, 0), P(1, 1), P(1, 1), P(2, 0), 0.0f, 2},
    {"end on the other's inside", P(0, 0), P(2, 0), P(1, 0), P(1, 1), 0.0f, 2},
    {"collinear overlap", P(0, 0), P(2, 0), P(1, 0), P(3, 0), 0.0f, 3},
    {"collinear, reversed, inside", P(0, 0), P(4, 0), P(3, 0), P(1, 0), 0.0f, 3},
    {"collinear, end to end", P(0, 0), P(1, 0), P(1, 0), P(2, 0), 0.0f, 2},
    {"collinear apart", P(0, 0), P(1, 0), P(2, 0), P(3, 0), 0.0f, 0},
    {"parallel apart", P(0, 0), P(2, 0), P(0, 1), P(2, 1), 0.0f, 0},
    {"ends within the tolerance", P(0, 0), P(1, 0), P(1.05f, 0.0f), P(2, 1), 0.1f, 2},
    {"a point on the other", P(1, 0), P(1, 0), P(0, 0), P(2, 0), 0.0f, 2},
    {"a point off the other", P(1, 1), P(1, 1), P(0, 0), P(2, 0), 0.0f, 0},
    {"two equal points", P(1, 1), P(1, 1), P(1, 1), P(1, 1), 0.0f, 2},
};
} // namespace

TEST(LineLineIntersection, Table)
{
    for (const LineCase& c : kCases)
    {
        // The trace names the row in a failure of either expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result,
                  intersect::qn2dLineLineIntersection(Line(c.a0, c.a1), Line(c.b0, c.b1), c.tolerance));
        // The contact does not depend on the order of the two segments.
        EXPECT_EQ(c.result,
                  intersect::qn2dLineLineIntersection(Line(c.b0, c.b1), Line(c.a0, c.a1), c.tolerance));
    }
}
} // namespace line_line_intersection_tests
