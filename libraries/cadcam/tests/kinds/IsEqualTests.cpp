/*
 * Checks Check, which compares two geometries through their base class and takes an optional flag
 * that also accepts one being the other run backwards. The kinds must agree: a line does not equal
 * a one-segment polyline over the same points, nor a contour its closed form. Contours are
 * compared member by member in order, and reversal applies to the contour as a whole, on a copy.
 * The last test covers the inputs that raise errors instead of giving an answer.
 */
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qnIsEqual.h>

#include <limits>

namespace is_equal_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qn2dArc;
using cadcam::qn2dClosedContour;
using cadcam::qn2dContour;
using cadcam::qn2dGeometry;
using cadcam::qn2dLine;
using cadcam::qn2dPoint;
using cadcam::qn2dPolyLine;
using cadcam::qnIsEqual::Check;
using Auto = misc::qnAutoPointer<qn2dGeometry<double>>;

// One row of the comparison table. The pointers are not owned; they refer to locals of the test,
// which outlive the table.
struct EqualityCase
{
    const char* name;
    const qn2dGeometry<double>* a;
    const qn2dGeometry<double>* b;
    // Expected result when the reverse flag is left out.
    bool plain;
    // Expected result with the flag set. The flag can only add matches, so a row that is true in
    // plain is true here as well.
    bool withReverse;
};

TEST(IsEqualTest, KindsAndValues)
{
    // The third point is 1e-10 away in y, which already counts as different.
    const qn2dPoint<double> p12(P<double>(1, 2)), p12b(P<double>(1, 2)), p12c(P<double>(1, 2.0000000001));
    const qn2dLine<double> forward(P<double>(0, 0), P<double>(1, 0)),
        forward2(P<double>(0, 0), P<double>(1, 0)), backward(P<double>(1, 0), P<double>(0, 0)),
        other(P<double>(0, 0), P<double>(2, 0));
    const qn2dPolyLine<double> segment = PolyLineOf({{0, 0}, {1, 0}});
    const qn2dPolyLine<double> path = PolyLineOf({{0, 0}, {1, 0}, {1, 1}});
    const qn2dPolyLine<double> pathBack = PolyLineOf({{1, 1}, {1, 0}, {0, 0}});
    const qn2dPolyLine<double> pathLonger = PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {2, 1}});
    const qn2dArc<double> ccw(P<double>(0, 0), 1.0, 0.0, 90.0);
    const qn2dArc<double> cw(P<double>(0, 0), 1.0, 90.0, -90.0);
    const qn2dArc<double> ccw2(P<double>(0, 0), 1.0, 0.0, 90.0);
    const qn2dArc<double> bigger(P<double>(0, 0), 2.0, 0.0, 90.0);
    qn2dArc<double> ccwReversed(P<double>(0, 0), 1.0, 0.0, 90.0);
    // The arc from 0 to 90 now runs from 90 back to 0, which is what cw describes with start 90
    // and sweep -90. The table expects the two to be equal even without the reverse flag, so the
    // comparison has to use the angles as seen after reversal.
    ccwReversed.Reverse();

    const EqualityCase cases[] = {
        {"same point", &p12, &p12b, true, true},
        {"point off by 1e-10", &p12, &p12c, false, false},
        {"same line", &forward, &forward2, true, true},
        {"reversed line", &forward, &backward, false, true},
        {"different line", &forward, &other, false, false},
        {"line and one-segment polyline", &forward, &segment, false, false},
        {"polyline and line", &segment, &forward, false, false},
        {"same polyline", &path, &path, true, true},
        {"reversed polyline", &path, &pathBack, false, true},
        {"polylines of different sizes", &path, &pathLonger, false, false},
        {"same arc", &ccw, &ccw2, true, true},
        {"arc run backwards", &ccw, &cw, false, true},
        {"arc and the same arc reversed", &ccw, &ccwReversed, false, true},
        {"reversed arc equals the backwards arc", &ccwReversed, &cw, true, true},
        {"different radius", &ccw, &bigger, false, false},
        {"arc and point", &ccw, &p12, false, false},
    };
    for (const EqualityCase& c : cases)
    {
        EXPECT_EQ(Check(*c.a, *c.b), c.plain) << c.name;
        EXPECT_EQ(Check(*c.a, *c.b, true), c.withReverse) << c.name << " (reverse allowed)";
        // Swapping the operands must not change the answer, whichever side gets reversed.
        EXPECT_EQ(Check(*c.b, *c.a, true), c.withReverse) << c.name << " (swapped)";
    }
}

TEST(IsEqualTest, NaNIsNeverEqual)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const qn2dPoint<double> a(P<double>(nan, 0));
    // Both operands are the same object, so a shortcut on equal addresses would wrongly give true
    // here.
    EXPECT_FALSE(Check(a, a));
    EXPECT_FALSE(Check(a, a, true));
}

TEST(IsEqualTest, ContoursCompareMemberByMember)
{
    qn2dContour<double> a;
    a.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    a.AddGeometry(MakeLine<double>(1, 0, 1, 1));
    qn2dContour<double> same;
    same.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    same.AddGeometry(MakeLine<double>(1, 0, 1, 1));
    // Whole-contour reversal flips each member and also their order: (0,0)-(1,0), (1,0)-(1,1)
    // becomes (1,1)-(1,0), (1,0)-(0,0).
    qn2dContour<double> reversed;
    reversed.AddGeometry(MakeLine<double>(1, 1, 1, 0));
    reversed.AddGeometry(MakeLine<double>(1, 0, 0, 0));

    EXPECT_TRUE(Check(a, same));
    EXPECT_TRUE(Check(a, same, true));
    EXPECT_FALSE(Check(a, reversed));
    EXPECT_TRUE(Check(a, reversed, true));
    // Neither operand changed while the reversed copy was compared.
    EXPECT_EQ((*a.begin())->GetStartPoint(), P<double>(0, 0));
    EXPECT_EQ((*reversed.begin())->GetStartPoint(), P<double>(1, 1));
    EXPECT_EQ((*std::next(reversed.begin()))->GetEndPoint(), P<double>(0, 0));

    // Members are compared without reversal.
    qn2dContour<double> memberFlipped;
    // Only the first member is flipped. The plain comparison fails on it, and reversing the whole
    // contour gives (1,1)-(1,0), (0,0)-(1,0), which does not match either.
    memberFlipped.AddGeometry(MakeLine<double>(1, 0, 0, 0));
    memberFlipped.AddGeometry(MakeLine<double>(1, 0, 1, 1));
    EXPECT_FALSE(Check(a, memberFlipped, true));

    // Two empty contours have no member that could differ, so they are equal.
    EXPECT_TRUE(Check(qn2dContour<double>(), qn2dContour<double>()));
    qn2dContour<double> shorter;
    shorter.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    // The first members agree, so it is the differing member count that must make this false.
    EXPECT_FALSE(Check(a, shorter, true));
}

TEST(IsEqualTest, ClosedContourIsAKindOfItsOwn)
{
    qn2dContour<double> loop;
    loop.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    loop.AddGeometry(MakeLine<double>(1, 0, 0, 1));
    loop.AddGeometry(MakeLine<double>(0, 1, 0, 0));
    const qn2dClosedContour<double> closed(loop);
    const qn2dClosedContour<double> closed2(loop);
    // The closed contour holds the same three lines as loop, yet the kinds differ, and the flag
    // does not bridge that.
    EXPECT_FALSE(Check(loop, closed));
    EXPECT_FALSE(Check(closed, loop, true));
    EXPECT_TRUE(Check(closed, closed2));

    const qn2dClosedContour<double> closedBack(loop);
    qn2dClosedContour<double> reversed(closedBack);
    // The closed contours here all come from the same loop, so members shared between them would
    // be flipped in closed too.
    reversed.Reverse();
    EXPECT_FALSE(Check(closed, reversed));
    EXPECT_TRUE(Check(closed, reversed, true));
    // The reversal of the copy did not reach the other closed contour.
    EXPECT_EQ((*closed.begin())->GetStartPoint(), P<double>(0, 0));
}

TEST(IsEqualTest, Failures)
{
    qn2dContour<double> withNull;
    // An empty pointer is accepted as a member; the error comes only when Check reads it.
    withNull.AddGeometry(Auto());
    qn2dContour<double> withLine;
    withLine.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    ExpectRootMessage([&] { Check(withNull, withLine); }, L"Accessing QN_NULL pointer");

    // Reversing a contour with a point member is only tried when the plain comparison fails.
    qn2dContour<double> withPoint;
    // A bare point compared with the flag set just gives false, as in the table above, but a point
    // inside a contour makes the reversal itself fail.
    withPoint.AddGeometry(Auto(new qn2dPoint<double>(P<double>(0, 0))));
    qn2dContour<double> withOtherPoint;
    withOtherPoint.AddGeometry(Auto(new qn2dPoint<double>(P<double>(1, 0))));
    EXPECT_TRUE(Check(withPoint, withPoint, true));
    ExpectNotImplemented([&] { Check(withPoint, withOtherPoint, true); });

    // The curve slot has no geometry; the visitor's fallback refuses it.
    cadcam::qnIsEqual::qn2dIsEqualVisitor<qn2dGeometry<double>> visitor(withLine, false, false);
    ExpectNotImplemented([&] { visitor.Default(withLine); });
}
} // namespace
} // namespace is_equal_tests
