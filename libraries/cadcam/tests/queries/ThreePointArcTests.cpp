/*
 * Tests the construction of circles, arcs and lines through three points, and the tangent
 * directions taken along geometries. Fixed examples pin down centres, sweep directions and error
 * texts. A randomised run then compares MakeArcThroughThreePoints with ReferenceArc, using
 * ArcOutcome to turn each result or error into a string, and for float also checks the Try form
 * that returns null instead of throwing. The remaining tests cover the choice between line, arc
 * and nothing, and the tangent calculator on lines, arcs and contours.
 */
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnThreePointArc.h>

#include <misc/qnConstants.h>
#include <misc/qnRangeException.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace three_point_arc_tests
{
namespace
{
using namespace geometry_test;
using cadcam::qnTPoint2d;

template <typename T> class ThreePointArcTest : public ::testing::Test
{
};
using ArcTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ThreePointArcTest, ArcTypes);

// Allowed error for coordinates around 1: about 84 machine epsilons for float and 4500 for double.
// Tests with larger numbers or longer calculations multiply it by 10.
template <typename T> double Tol()
{
    return std::is_same<T, float>::value ? 1e-5 : 1e-12;
}

template <typename T> void ExpectNear(const qnTPoint2d<T>& actual, double x, double y, double tolerance)
{
    EXPECT_NEAR(double(actual.x), x, tolerance);
    EXPECT_NEAR(double(actual.y), y, tolerance);
}

TYPED_TEST(ThreePointArcTest, CircleCenter)
{
    using T = TypeParam;
    ExpectNear(cadcam::GetCircleCenter(P<T>(1, 0), P<T>(0, 1), P<T>(-1, 0)), 0, 0, Tol<T>());
    // The three points lie 5 above, right of and below the centre (3, 2).
    ExpectNear(cadcam::GetCircleCenter(P<T>(3, 7), P<T>(8, 2), P<T>(3, -3)), 3, 2, 10 * Tol<T>());
    // For collinear points the two perpendicular bisectors are parallel and never meet. When the
    // first and third points coincide, as in the next call, both bisectors are the same line and
    // no single crossing exists.
    ExpectRootMessage([] { cadcam::GetCircleCenter(P<T>(0, 0), P<T>(1, 1), P<T>(2, 2)); },
                      L"GetCircleCenter trough tree points failed.");
    ExpectRootMessage([] { cadcam::GetCircleCenter(P<T>(0, 0), P<T>(1, 1), P<T>(0, 0)); },
                      L"GetCircleCenter trough tree points failed.");
    // A = B: the first bisector has no length and its start, the midpoint, is the answer.
    EXPECT_EQ(cadcam::GetCircleCenter(P<T>(1, 1), P<T>(1, 1), P<T>(5, 3)), P<T>(1, 1));
}

TYPED_TEST(ThreePointArcTest, ArcThroughThreePoints)
{
    using T = TypeParam;
    const auto ccw = cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(0, 1), P<T>(-1, 0));
    ExpectNear(ccw->GetCenter(), 0, 0, Tol<T>());
    EXPECT_NEAR(double(ccw->GetRadius()), 1.0, Tol<T>());
    EXPECT_NEAR(double(ccw->GetStartAngle()), 0.0, 1e-4);
    EXPECT_NEAR(double(ccw->GetSweepAngle()), 180.0, 1e-4);
    // The angles are allowed to be off by rounding, but the ends must be exactly the points passed
    // in.
    EXPECT_EQ(ccw->GetStartPoint(), P<T>(1, 0));
    EXPECT_EQ(ccw->GetEndPoint(), P<T>(-1, 0));

    // The same half circle in the opposite order: the start angle moves to 180 degrees and the
    // sweep turns negative.
    const auto cw = cadcam::MakeArcThroughThreePoints(P<T>(-1, 0), P<T>(0, 1), P<T>(1, 0));
    EXPECT_NEAR(double(cw->GetSweepAngle()), -180.0, 1e-4);
    EXPECT_NEAR(double(cw->GetStartAngle()), 180.0, 1e-4);

    // The middle point decides the way round: the long way through (0, -1).
    const auto longWay = cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(0, -1), P<T>(0, 1));
    // From (1, 0) to (0, 1) the short way is +90 degrees, but it misses (0, -1); the arc therefore
    // runs 90 - 360 = -270.
    EXPECT_NEAR(double(longWay->GetSweepAngle()), -270.0, 1e-4);

    // Equal start and end mean a full circle whose diameter joins the start and the middle point.
    // It begins at angle 0, which here is the middle point (3, 0) and not the given start (1, 0).
    const auto full = cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(3, 0), P<T>(1, 0));
    EXPECT_EQ(full->GetCenter(), P<T>(2, 0));
    EXPECT_EQ(full->GetRadius(), T(1));
    EXPECT_EQ(full->GetStartAngle(), T(0));
    EXPECT_EQ(full->GetSweepAngle(), T(360));

    const wchar_t* coincide = L"Impossible to create arc through three points where some points coincide.";
    ExpectRootMessage([] { cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(1, 0), P<T>(-1, 0)); },
                      coincide);
    ExpectRootMessage([] { cadcam::MakeArcThroughThreePoints(P<T>(1, 0), P<T>(-1, 0), P<T>(-1, 0)); },
                      coincide);
    // The points differ from each other, so the coincidence check lets them through and the error
    // comes from the centre calculation.
    ExpectRootMessage([] { cadcam::MakeArcThroughThreePoints(P<T>(0, 0), P<T>(1, 0), P<T>(2, 0)); },
                      L"GetCircleCenter trough tree points failed.");
}

// The three-point arc as it was built before the direction came from the chord side
// alone: both end angles taken here and again by the arc constructor.
template <typename T>
misc::qnAutoPointer<cadcam::qn2dArc<T>> ReferenceArc(const qnTPoint2d<T>& s, const qnTPoint2d<T>& m,
                                                     const qnTPoint2d<T>& e)
{
    using Arc = cadcam::qn2dArc<T>;
    // This test has to come first: a repeated start and end is a full circle, and three equal
    // points also take this branch instead of the coincidence error below.
    if (s == e)
        return misc::qnAutoPointer<Arc>(new Arc((s + m) * T(0.5), (s - m).GetLength() / T(2), T(0), T(360)));
    if (m == s || m == e)
        throw misc::qnException(
            0, misc::qnstring(L"Impossible to create arc through three points where some points coincide."));
    const qnTPoint2d<T> c = cadcam::GetCircleCenter(s, m, e);
    const T a0 = qnTPoint2d<T>::GetAngleDeg(s - c);
    const T a1 = qnTPoint2d<T>::GetAngleDeg(e - c);
    // Adding 360 before fmod brings the counterclockwise sweep into [0, 360) for angles less than
    // 360 apart: from 300 to 30 degrees it is fmod(90, 360) = 90.
    const T v = std::fmod(a1 - a0 + T(360), T(360));
    // Cross product of start - end and middle - end; its sign tells on which side of the chord the
    // middle lies. For (1, 0), (0, 1), (-1, 0) it is 2, which means counterclockwise.
    const T k = (s.x - e.x) * (m.y - e.y) - (s.y - e.y) * (m.x - e.x);
    // A negative k turns the sweep into its clockwise counterpart, 90 into -270. As v is below
    // 360, the result is then negative even for v = 0.
    const T w = k < T(0) ? v - T(360) : v;
    // If the angles are NaN, w < 0 is false and the arc is requested as not reversed.
    return misc::qnAutoPointer<Arc>(new Arc(c, s, e, w < T(0)));
}

// Every stored value by its bits, or the error's code and texts.
template <typename T, typename Make> std::string ArcOutcome(Make&& make)
{
    std::string out;
    // Copying raw bytes lets equal NaN patterns match and tells -0 from 0, neither of which a
    // comparison with == would do.
    auto bits = [&out](T value) {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        out.append(raw, sizeof(T));
    };
    try
    {
        // The arc is made inside the try block, which is why callers pass a callable: an exception
        // becomes part of the outcome instead of ending the test.
        const misc::qnAutoPointer<cadcam::qn2dArc<T>> arc = make();
        for (T value : {arc->GetCenter().x, arc->GetCenter().y, arc->GetRadius(), arc->GetStoredStartAngle(),
                        arc->GetStoredSweepAngle(), arc->GetStartPoint().x, arc->GetStartPoint().y,
                        arc->GetEndPoint().x, arc->GetEndPoint().y})
            bits(value);
        out += arc->IsReversed() ? 'r' : 'f';
    }
    catch (const misc::qnException& error)
    {
        out = "error " + std::to_string(error.GetCode()) + " ";
        // Characters outside ASCII become '?', so two messages that differ in such characters
        // alone would count as equal.
        for (const wchar_t c : error.GetFullMessage())
            out += c < 128 ? static_cast<char>(c) : '?';
    }
    return out;
}

// Points on random circles (long and short ways, near-full and tiny sweeps), on a coarse
// grid (coinciding and collinear points), nearly collinear, and with NaN and infinite
// coordinates: the arc and every error stay those of the reference.
TYPED_TEST(ThreePointArcTest, ArcMatchesTheReferenceBitForBit)
{
    using T = TypeParam;
    // The fixed seed repeats the same sequence in each run of the same build, so a reported case
    // number can be looked up again.
    std::mt19937 random(20261217);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> grid(-2, 2);
    const T specials[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                          -std::numeric_limits<T>::infinity(), T(0), T(-0.0), T(1e30)};
    // Works in double and rounds to T at the end, so in float the points lie slightly off the
    // circle.
    auto onCircle = [&](const qnTPoint2d<T>& c, double r, double degrees) {
        const double a = degrees * misc::kDegToRad;
        return qnTPoint2d<T>(T(double(c.x) + r * std::cos(a)), T(double(c.y) + r * std::sin(a)));
    };
    std::size_t differences = 0;
    // NaN end angles reach the arc constructor with either direction; it must refuse them.
    std::size_t refusedDistances = 0;
    std::size_t quietDifferences = 0, quietNulls = 0;
    for (int i = 0; i < 40000; ++i)
    {
        qnTPoint2d<T> p[3];
        // Kinds 0 and 1 are circles, 2 is the grid, 3 is nearly collinear, and 4 is the same with
        // one special coordinate; each gets 8000 cases.
        const int kind = i % 5;
        if (kind <= 1)
        {
            const qnTPoint2d<T> c(T(200 * unit(random) - 100), T(200 * unit(random) - 100));
            // The radius runs from 0.001 to 1000, spread evenly over the powers of ten.
            const double r = std::pow(10.0, 6 * unit(random) - 3);
            const double start = 720 * unit(random) - 360;
            // Kind 0 covers sweeps up to a full turn either way, kind 1 at most 0.0005 degrees,
            // where the three points nearly or fully merge after rounding.
            const double sweep = kind == 0 ? 720 * unit(random) - 360 : (unit(random) - 0.5) * 1e-3;
            const double middle = unit(random);
            p[0] = onCircle(c, r, start);
            // The fraction lies between 0 and 1, so the middle point falls within the sweep before
            // rounding.
            p[1] = onCircle(c, r, start + middle * sweep);
            p[2] = onCircle(c, r, start + sweep);
        }
        else if (kind == 2)
        {
            // With 25 grid positions, equal and exactly collinear points turn up often.
            for (qnTPoint2d<T>& q : p)
                q = qnTPoint2d<T>(T(grid(random)), T(grid(random)));
        }
        else
        {
            const qnTPoint2d<T> a(T(10 * unit(random)), T(10 * unit(random)));
            const qnTPoint2d<T> b(T(10 * unit(random)), T(10 * unit(random)));
            // Between -1 and 2, so the middle point may lie before a, between a and b, or beyond
            // b.
            const double t = 3 * unit(random) - 1;
            // Offset across the chord as a fraction of its length, on either side, from one half
            // down to the order of 1e-12.
            const double lift = (unit(random) - 0.5) * std::pow(10.0, -12 * unit(random));
            p[0] = a;
            p[1] = qnTPoint2d<T>(T(double(a.x) + t * double(b.x - a.x) - lift * double(b.y - a.y)),
                                 T(double(a.y) + t * double(b.y - a.y) + lift * double(b.x - a.x)));
            p[2] = b;
            if (kind == 4)
            {
                // The three divisions step through x and y, the three points and the six specials
                // independently, so 36 cases of this kind cover each combination. For i = 44 they
                // give 8 % 2 = 0, 4 % 3 = 1 and 1 % 6 = 1: the x of the middle point becomes
                // infinity.
                T& coordinate = (i / 5) % 2 == 0 ? p[(i / 10) % 3].x : p[(i / 10) % 3].y;
                coordinate = specials[(i / 30) % (sizeof(specials) / sizeof(specials[0]))];
            }
        }
        const std::string expected = ArcOutcome<T>([&] { return ReferenceArc(p[0], p[1], p[2]); });
        const std::string actual = ArcOutcome<T>([&] { return cadcam::MakeArcThroughThreePoints(p[0], p[1], p[2]); });
        // Counts cases where the arc constructor itself rejects the points; the check at the end
        // proves that the random data reach that path.
        refusedDistances += expected.find("different distance") != std::string::npos ? 1 : 0;
        // Each mismatch is counted, but the coordinates are printed for the first five alone to
        // keep the log readable.
        if (expected != actual && ++differences <= 5)
            ADD_FAILURE() << "case " << i << ": (" << p[0].x << ", " << p[0].y << ") (" << p[1].x << ", " << p[1].y
                          << ") (" << p[2].x << ", " << p[2].y << ")";
        // The quiet float form: null exactly where the reference refuses the points, else the same outcome.
        if constexpr (std::is_same<T, float>::value)
        {
            using Pointer = misc::qnAutoPointer<cadcam::qn2dArc<T>>;
            // A null result is turned into an exception so that ArcOutcome can express it as a
            // string, and so that it never dereferences a null arc.
            const auto nullMarker = [] { return misc::qnException(0, misc::qnstring(L"null")); };
            const std::string quiet = ArcOutcome<T>([&] {
                Pointer arc = cadcam::TryMakeArcThroughThreePoints(p[0], p[1], p[2]);
                if (arc.IsNull())
                    throw nullMarker();
                return arc;
            });
            // Just these two errors correspond to null. Other failures, such as the distance
            // error, must still be thrown by the Try form with the same code and text.
            const bool refused = expected.find("some points coincide.") != std::string::npos ||
                                 expected.find("trough tree points failed.") != std::string::npos;
            quietNulls += refused ? 1 : 0;
            const std::string want = refused ? ArcOutcome<T>([&]() -> Pointer { throw nullMarker(); }) : expected;
            if (want != quiet && ++quietDifferences <= 5)
                ADD_FAILURE() << "quiet case " << i << ": " << quiet;
        }
    }
    EXPECT_EQ(differences, 0u);
    EXPECT_EQ(quietDifferences, 0u);
    // The counter is raised in the float branch alone and stays 0 for double. The check guards
    // against a run in which no points were refused.
    if (std::is_same<T, float>::value)
    {
        EXPECT_GT(quietNulls, 0u);
    }
    EXPECT_GT(refusedDistances, 0u);
}

TEST(ThreePointGeometryTest, LinesArcsAndNothing)
{
    using cadcam::MakeGeometryThroughThreePoints;
    struct Case
    {
        const char* name;
        qnTPoint2d<double> s, m, e;
        geometry_test::Slot kind;
    };
    // A collinear middle point must lie on the stretch from start to end to give a line; outside
    // it there is no result. A height of 1e-9 over a chord of 2 still counts as collinear.
    const Case cases[] = {
        {"collinear, middle between", P<double>(0, 0), P<double>(1, 0), P<double>(2, 0), Slot::Line},
        {"collinear, middle beyond", P<double>(0, 0), P<double>(3, 0), P<double>(2, 0), Slot::None},
        {"collinear, middle before", P<double>(0, 0), P<double>(-1, 0), P<double>(2, 0), Slot::None},
        {"too flat", P<double>(0, 0), P<double>(1, 1e-9), P<double>(2, 0), Slot::Line},
        {"all equal", P<double>(0, 0), P<double>(0, 0), P<double>(0, 0), Slot::None},
        {"half circle", P<double>(1, 0), P<double>(0, 1), P<double>(-1, 0), Slot::Arc},
        {"full circle", P<double>(1, 0), P<double>(3, 0), P<double>(1, 0), Slot::Arc},
        // Collinear by the band, so the coinciding middle makes a line, not an error.
        {"middle on the start", P<double>(1, 0), P<double>(1, 0), P<double>(2, 0), Slot::Line},
    };
    for (const Case& c : cases)
    {
        const misc::qnAutoPointer<cadcam::qn2dGeometry<double>> g =
            MakeGeometryThroughThreePoints(c.s, c.m, c.e);
        if (c.kind == Slot::None)
        {
            // No geometry is reported by a null pointer, not by an exception.
            EXPECT_TRUE(g.IsNull()) << c.name;
            continue;
        }
        ASSERT_FALSE(g.IsNull()) << c.name;
        EXPECT_EQ(ConstSlotOf(*g), c.kind) << c.name;
        // A full circle starts at angle 0, so its ends need not be the given start: here they are
        // at (3, 0), not (1, 0).
        if (c.s == c.e)
            continue;
        EXPECT_EQ(g->GetStartPoint(), c.s) << c.name;
        EXPECT_EQ(g->GetEndPoint(), c.e) << c.name;
    }
}

TYPED_TEST(ThreePointArcTest, TangentDirections)
{
    using T = TypeParam;
    using Calc = cadcam::qn2dGeometryTangentCalc<T>;
    const double tol = 10 * Tol<T>();
    const cadcam::qn2dLine<T> line(P<T>(0, 0), P<T>(3, 4));
    // The direction of a line is its whole vector, not a unit vector, and is the same at each
    // parameter.
    for (const T t : {T(0), T(0.3), T(1)})
        EXPECT_EQ(Calc::GetDirection(line, t), P<T>(3, 4));

    const cadcam::qn2dArc<T> arc(P<T>(0, 0), T(2), T(0), T(90));
    // The tangent of an arc is as long as its radius: (0, 2) at 0 degrees and (-2, 0) at 90.
    ExpectNear(Calc::GetDirection(arc, T(0)), 0, 2, tol);
    ExpectNear(Calc::GetDirection(arc, T(1)), -2, 0, tol);
    typename Calc::qnDirectionCalcVisitor half(T(0.5));
    arc.AcceptVisitor(half);
    ExpectNear(half.GetDirection(), -std::sqrt(2.0), std::sqrt(2.0), tol);
    // From t = 0.5 on, the tangent segment ends at the point.
    ExpectNear(half.GetTangentLine().GetEndPoint(), std::sqrt(2.0), std::sqrt(2.0), tol);
    // A quarter of the 90 degree sweep is 22.5 degrees, or pi / 8. Below 0.5 the tangent segment
    // starts at the point on the arc instead of ending there.
    typename Calc::qnDirectionCalcVisitor early(T(0.25));
    arc.AcceptVisitor(early);
    ExpectNear(early.GetTangentLine().GetStartPoint(), 2 * std::cos(misc::kPi / 8),
               2 * std::sin(misc::kPi / 8), tol);

    cadcam::qn2dArc<T> reversed(arc);
    // The parameter now runs from (0, 2) clockwise to (2, 0), so parameter 0 gives (2, 0), and the
    // middle gives the opposite of the earlier direction.
    reversed.Reverse();
    ExpectNear(Calc::GetDirection(reversed, T(0)), 2, 0, tol);
    ExpectNear(Calc::GetDirection(reversed, T(0.5)), std::sqrt(2.0), -std::sqrt(2.0), tol);

    // The range from 0 to 1 is enforced when the visitor is constructed, before any geometry is
    // visited.
    EXPECT_THROW(typename Calc::qnDirectionCalcVisitor(T(1.5)), misc::qnRangeException<T>);
    EXPECT_THROW(typename Calc::qnDirectionCalcVisitor(T(-0.1)), misc::qnRangeException<T>);
    cadcam::qn2dPolyLine<T> polyLine;
    polyLine.AddPoint(P<T>(0, 0));
    polyLine.AddPoint(P<T>(1, 0));
    ExpectNotImplemented([&] { Calc::GetDirection(polyLine, T(0.5)); });
    ExpectNotImplemented([&] { Calc::GetDirection(cadcam::qn2dPoint<T>(P<T>(0, 0)), T(0.5)); });
}

TYPED_TEST(ThreePointArcTest, ContourTangents)
{
    using T = TypeParam;
    using Calc = cadcam::qn2dGeometryTangentCalc<T>;
    cadcam::qn2dContour<T> contour;
    // The members are 1 and 3 long, so a contour parameter t stands for the distance 4 * t from
    // the start.
    contour.AddGeometry(MakeLine<T>(0, 0, 1, 0));
    contour.AddGeometry(MakeLine<T>(1, 0, 1, 3));
    // Target length 2: the second member at local parameter 1/3.
    typename Calc::qnDirectionCalcVisitor visitor(T(0.5));
    contour.AcceptVisitor(visitor);
    // The direction is the vector of the member that was hit, with its full length of 3.
    EXPECT_EQ(visitor.GetDirection(), P<T>(0, 3));
    EXPECT_EQ(Calc::GetDirection(contour, T(0)), P<T>(1, 0));
    EXPECT_EQ(Calc::GetDirection(contour, T(1)), P<T>(0, 3));
    // The joint itself belongs to the first member.
    EXPECT_EQ(Calc::GetDirection(contour, T(0.25)), P<T>(1, 0));

    ExpectRootMessage([] { Calc::GetDirection(cadcam::qn2dContour<T>(), T(0.5)); },
                      L"Can't determine tangent for empty contour");
    cadcam::qn2dContour<T> holed;
    // The empty slot is accepted when added; the error appears when the tangent calculation
    // reaches it.
    holed.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>());
    ExpectRootMessage([&] { Calc::GetDirection(holed, T(0)); }, L"Accessing QN_NULL pointer");
}
} // namespace
} // namespace three_point_arc_tests
