// The grinding path (screw-motion segments along the spiral about the rotary
// axis), the slot-row look-ups of a grid axis and the wheel profile's
// polylines.
#include <qnArdevalCore/meshcut/qnvGrindingPath.h>
#include <qnArdevalCore/meshcut/qnvGrindingSimulation.h>
#include <qnArdevalCore/stock/GridAxis.h>

#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace GrindingPathTest
{
using namespace Ardeval;
using namespace Ardeval::grinding;

constexpr double kPi = 3.14159265358979323846;

// Builds the unit quaternion (cos, axis times sin) of half the angle, w first. The axis is
// normalized here, so callers may pass directions of other lengths such as (1, 0, 0.4). A quarter
// turn about X gives (0.7071, 0.7071, 0, 0).
Rotation AxisAngle(const Vector& axis, double angle)
{
    const Vector a = Normalized(axis);
    return Rotation(std::cos(angle / 2), a.x * std::sin(angle / 2), a.y * std::sin(angle / 2),
                    a.z * std::sin(angle / 2));
}

Pose At(const Vector& p, const Rotation& q = Rotation())
{
    return Pose(p, q, 1.0);
}

// The largest difference of the components: the poses are returned as they are.
double RotationDistance(const Rotation& a, const Rotation& b)
{
    // q and -q are the same rotation but lie up to 2 apart in this measure. It therefore suits
    // poses that must come back unchanged; where only the rotation matters, the tests take the
    // absolute dot product instead.
    return std::max({std::fabs(a.w - b.w), std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
}

// The tool's own Z direction in world axes. Normalized, so that the dot product of two results is
// the cosine of the angle between them.
Vector ToolAxis(const Pose& pose)
{
    return Normalized(TransformDirection(pose, Vector(0, 0, 1)));
}

// Runs the subdivision from depth 0 about the X axis through the origin, which is why the tests
// turn about X and measure radii in y and z. The limits want the squared tolerance, so the plain
// one is squared here.
std::vector<qnvGrindingPathSegment> Path(const Pose& a, const Pose& b, double tolerance = 0.1,
                                         double stockTolerance = 1e-3)
{
    std::vector<qnvGrindingPathSegment> out;
    PathLimits limits;
    limits.stockTolerance = stockTolerance;
    limits.toleranceSquared = tolerance * tolerance;
    SubdividePath(a, b, Vector(), Vector(1, 0, 0), Vector(0, 0, 1), limits, 0, out);
    return out;
}

TEST(GrindingPath, EndsOnTheAxisGiveOneSegmentTurnedByTheShortestArc)
{
    const Rotation q0 = AxisAngle(Vector(0, 1, 0), 0.3), q1 = AxisAngle(Vector(1, 1, 0), 1.1);
    // Both ends lie on the X axis, at radius 0, so there is no angle about it that the path could
    // follow.
    const auto path = Path(At(Vector(0, 0, 0), q0), At(Vector(5, 0, 0), q1));
    ASSERT_EQ(1u, path.size());
    const Vector a0 = ToolAxis(path[0].start), a1 = Rotate(q1, Vector(0, 0, 1));
    // The end tool axis is the trace's; the end orientation is q0 turned along the arc a0 -> a1.
    EXPECT_NEAR(1.0, ToolAxis(path[0].end).Dot(a1), 1e-12);
    // The product applies q0 first and the arc after it. Comparing the tool axis alone would leave
    // the spin about that axis unchecked; this orientation fixes the spin as well.
    const Rotation expected = Multiply(ShortestArc(a0, a1), q0);
    const Rotation& got = path[0].end.Rotation;
    // For unit quaternions the absolute dot product is 1 exactly when both describe the same
    // rotation, whatever their signs.
    EXPECT_NEAR(1.0, std::fabs(got.Dot(expected)), 1e-12);
    EXPECT_NEAR(5.0, path[0].end.Translation.x, 1e-12);
}

TEST(GrindingPath, AxialFeedAtConstantRadiusIsOneSegment)
{
    // A quarter turn about Y carries the tool's Z onto world X, so the tool axis lies along the
    // feed.
    const Rotation q = AxisAngle(Vector(0, 1, 0), kPi / 2);
    // Both ends have y = 0 and z = 30: same radius, same angle about X, only x moves by 8.
    const auto path = Path(At(Vector(0, 0, 30), q), At(Vector(8, 0, 30), q));
    ASSERT_EQ(1u, path.size());
    EXPECT_EQ(0, path[0].kind);
    EXPECT_EQ(1, path[0].GetStepCount(kPi / 180));
}

TEST(GrindingPath, QuarterTurnFollowsTheSpiral)
{
    // A tool tilted against the axis, carried round by a quarter turn about X.
    const double radius = 40.0, tolerance = 0.1;
    const Rotation q0 = AxisAngle(Vector(1, 0, 0.4), 0.9);
    // The turn carries (0, 0, 40) to (0, -40, 0), and the end pose adds 3 of feed along X. The
    // same turn multiplied on the left of q0 carries the tool's orientation round in world axes.
    const Rotation turn = AxisAngle(Vector(1, 0, 0), kPi / 2);
    const Pose start = At(Vector(0, 0, radius), q0);
    const Pose end = At(Vector(3, -radius, 0), Multiply(turn, q0));
    const auto path = Path(start, end, tolerance);
    // The number of pieces is left open; what counts is that the middle of each one stays on the
    // spiral.
    ASSERT_GE(path.size(), 1u);
    EXPECT_NEAR(0.0, (path.front().start.Translation - start.Translation).Length(), 1e-12);
    EXPECT_NEAR(0.0, (path.back().end.Translation - end.Translation).Length(), 1e-9);
    for (const qnvGrindingPathSegment& s : path)
    {
        const Pose mid = s.Interpolate(0.5);
        const Vector& p = mid.Translation;
        // On the circle, and the axis the quarter turn carries along by the same angle.
        EXPECT_NEAR(radius, std::sqrt(p.y * p.y + p.z * p.z), tolerance);
        // Recovers the angle already turned: 0 at (y, z) = (0, 40) and pi/2 at (-40, 0). The sign
        // of y matches the positive sense of the turn about X.
        const double angle = std::atan2(-p.y, p.z);
        const Vector expected = Rotate(AxisAngle(Vector(1, 0, 0), angle), Rotate(q0, Vector(0, 0, 1)));
        // A cosine of 0.9999 allows the axis to be about 0.8 degrees off.
        EXPECT_GE(ToolAxis(mid).Dot(expected), 0.9999);
        // The feed grows in proportion to the angle, so at 45 degrees x must be near 1.5.
        EXPECT_NEAR(3.0 * angle / (kPi / 2), p.x, tolerance);
    }
}

TEST(GrindingPath, SegmentMotionAndInterpolation)
{
    // Equal orientations within 1e-6 per component: linear, one step.
    const Rotation q = AxisAngle(Vector(0, 1, 0), 0.5);
    // Differs from q by half the allowed amount, so the segment has to be linear without the
    // orientations being identical.
    const Rotation q2(q.w + 5e-7, q.x - 5e-7, q.y, q.z);
    const qnvGrindingPathSegment linear(At(Vector(1, 2, 3), q), At(Vector(4, 2, 3), q2));
    EXPECT_EQ(0, linear.kind);
    EXPECT_EQ(1, linear.GetStepCount(kPi / 180));

    // A quarter turn about the Z axis through (1, 1, 0) with 4 mm axial feed.
    const Vector centre(1, 1, 0);
    const Rotation turn = AxisAngle(Vector(0, 0, 1), kPi / 2);
    const Vector p0(6, 1, 0);
    // p0 lies 5 from the centre along X. The turn takes that to 5 along Y, so p1 is (1, 6, 4).
    const Vector p1 = centre + Rotate(turn, p0 - centre) + Vector(0, 0, 4);
    const qnvGrindingPathSegment screw(At(p0, q), At(p1, Multiply(turn, q)));
    ASSERT_EQ(1, screw.kind);
    EXPECT_NEAR(4.0, screw.axialTranslation.z, 1e-12);
    // One step per degree for 90 degrees; a count that rounding lifts to 91 would fail.
    EXPECT_EQ(90, screw.GetStepCount(kPi / 180));
    const Pose half = screw.Interpolate(0.5);
    // Halfway, (5, 0, 0) has turned by 45 degrees to about (3.536, 3.536, 0), which gives (4.536,
    // 4.536, 2). A straight line between the ends would pass through (3.5, 3.5, 2) instead.
    const Vector expected = centre + Rotate(AxisAngle(Vector(0, 0, 1), kPi / 4), p0 - centre) + Vector(0, 0, 2);
    EXPECT_NEAR(0.0, (half.Translation - expected).Length(), 1e-9);
    EXPECT_NEAR(kPi / 4, RotationAngle(Multiply(half.Rotation, Inverse(q))), 1e-9);
    // The velocity field turns about the axis: at the axis only the feed.
    const Vector v = screw.linearVelocity + screw.angularVelocity.Cross(centre);
    // linearVelocity is the velocity at the world origin, not at the screw's axis. With angular
    // velocity w about Z, the cross product at (1, 1, 0) is (-w, w, 0), so linearVelocity has to
    // be (w, -w, 4) for the feed alone to remain.
    EXPECT_NEAR(0.0, (v - Vector(0, 0, 4)).Length(), 1e-9);

    for (const qnvGrindingPathSegment* s : {&linear, &screw})
    {
        // Parameters at or beyond an end return that end's pose bit for bit, hence the exact
        // comparisons; nothing is extrapolated.
        for (double t : {-1.0, 0.0})
        {
            EXPECT_EQ(s->start.Translation, s->Interpolate(t).Translation);
            EXPECT_EQ(0.0, RotationDistance(s->start.Rotation, s->Interpolate(t).Rotation));
        }
        for (double t : {1.0, 2.0})
        {
            EXPECT_EQ(s->end.Translation, s->Interpolate(t).Translation);
            EXPECT_EQ(0.0, RotationDistance(s->end.Rotation, s->Interpolate(t).Rotation));
        }
    }
}

TEST(GrindingPath, ZeroToleranceStopsAtTheDepthBound)
{
    // A spiral whose radius changes is never a single screw motion.
    const Rotation q = AxisAngle(Vector(0, 1, 0), kPi / 2);
    // The radius goes from 30 to 40 over a quarter turn. The upper limit is 2 to the power of 16
    // and shows that the recursion ends; the lower one shows that it did not give up early.
    const auto path = Path(At(Vector(0, 0, 30), q), At(Vector(2, -40, 0), q), 0.0);
    EXPECT_LE(path.size(), 65536u);
    EXPECT_GT(path.size(), 1000u);
}

TEST(GridAxisTest, SlotRowsRoundOutwards)
{
    // Slot 0 of 4 at spacing 1 holds the rows at 0, 4, 8 and so on. The last index rounds up and
    // the first rounds down: 4.5 / 4 = 1.125 gives 2 and 1, and -1.125 gives -1 and -2. Rounding
    // towards zero would fail at the negative positions.
    const GridAxis axis{1.0, 0.0, 4, 0};
    EXPECT_EQ(1, axis.GetLastBlockIndex(4.0));
    EXPECT_EQ(2, axis.GetLastBlockIndex(4.5));
    EXPECT_EQ(-1, axis.GetLastBlockIndex(-4.5));
    EXPECT_EQ(1, axis.GetFirstBlockIndex(4.5));
    EXPECT_EQ(-2, axis.GetFirstBlockIndex(-4.5));
    // Slot 1 of 2 at spacing 0.5: rows 1, 3, 5, ... at 0.5, 1.5, 2.5.
    const GridAxis odd{0.5, 0.0, 2, 1};
    // Seen from the slot's first row at 0.5, with 1.0 between its rows, 1.0 is at 0.5 and rounds
    // up to 1, while 1.4 is at 0.9 and rounds down to 0.
    EXPECT_EQ(1, odd.GetLastBlockIndex(1.0));
    EXPECT_EQ(0, odd.GetFirstBlockIndex(1.4));
}

using Points = std::vector<std::pair<double, double>>;
using Geometry = misc::qnAutoPointer<cadcam::qn2dGeometry<double>>;

Geometry Line(double x0, double y0, double x1, double y1)
{
    return Geometry(
        new cadcam::qn2dLine<double>(cadcam::qnTPoint2d<double>(x0, y0), cadcam::qnTPoint2d<double>(x1, y1)));
}

cadcam::qn2dContour<double> ContourOf(std::vector<Geometry> members)
{
    cadcam::qn2dContour<double> c;
    for (Geometry& g : members)
        c.AddGeometry(std::move(g));
    return c;
}

// One profile with its expected polylines. The size of counts is also the expected number of
// polylines, and first may be shorter than the polyline, since only the points it gives are
// compared.
struct ProfileCase
{
    const char* name;
    cadcam::qn2dContour<double> profile;
    // The point count of every polyline.
    std::vector<std::size_t> counts;
    // Expected first points of the first polyline, when given.
    Points first;
};

TEST(GrindingProfile, PolylinesOfProfiles)
{
    std::vector<ProfileCase> cases;
    cases.push_back({"one line", ContourOf({}), {2}, {{0, 0}, {5, 0}}});
    // Members are added through cases.back(), so they must follow the push_back of their own case
    // and precede the next one.
    cases.back().profile.AddGeometry(Line(0, 0, 5, 0));
    cases.push_back({"collinear lines merge", ContourOf({}), {2}, {{0, 0}, {5, 0}}});
    cases.back().profile.AddGeometry(Line(0, 0, 2, 0));
    cases.back().profile.AddGeometry(Line(2, 0, 5, 0));
    // Clockwise over the bump, so the run comes back reversed; (1, 0) and
    // (11, 0) stay vertices. Arcs of radius 10 keep every 2-degree piece.
    cases.push_back({"an arc between collinear lines", ContourOf({}), {93}, {{12, 0}, {11, 0}}});
    cases.back().profile.AddGeometry(Line(0, 0, 1, 0));
    // From (1, 0) over (6, 5) to (11, 0). 180 degrees in 2-degree pieces make 90 pieces and 91
    // points; the outer ends of the two lines bring it to 93.
    cases.back().profile.AddGeometry(geometry_test::MakeArc<double>(6, 0, 5, 180, -180));
    cases.back().profile.AddGeometry(Line(11, 0, 12, 0));
    cases.push_back({"a gap starts a new polyline", ContourOf({}), {2, 2}, {{0, 0}, {1, 0}}});
    cases.back().profile.AddGeometry(Line(0, 0, 1, 0));
    // The gap of 0.002 is already too wide to be joined.
    cases.back().profile.AddGeometry(Line(1.002, 0, 2, 0));
    cases.push_back({"90-degree arc", ContourOf({}), {46}, {{10, 0}}});
    cases.back().profile.AddGeometry(geometry_test::MakeArc<double>(0, 0, 10, 0, 90));
    cases.push_back({"1-degree arc", ContourOf({}), {2}, {}});
    // Shorter than one 2-degree piece, the arc still gives its two end points.
    cases.back().profile.AddGeometry(geometry_test::MakeArc<double>(0, 0, 10, 0, 1));
    cases.push_back({"clockwise square comes back counter-clockwise", ContourOf({}), {5},
                     {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}});
    // The run goes up first and so turns clockwise. Its start point comes again at the end, which
    // makes five points for four corners.
    for (const auto& l : {std::vector<double>{0, 0, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}, {1, 0, 0, 0}})
        cases.back().profile.AddGeometry(Line(l[0], l[1], l[2], l[3]));
    cases.push_back({"two points keep their direction", ContourOf({}), {2}, {{1, 0}, {0, 0}}});
    cases.back().profile.AddGeometry(Line(1, 0, 0, 0));
    cases.push_back({"turning back ends the merge", ContourOf({}), {3}, {{0, 0}, {2, 0}, {1, 0}}});
    cases.back().profile.AddGeometry(Line(0, 0, 2, 0));
    // All three points lie on one line, but the direction flips at x = 2. Merging there would
    // leave a line from 0 to 1 and lose the stretch up to 2.
    cases.back().profile.AddGeometry(Line(2, 0, 1, 0));

    for (const ProfileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<qnvGrindingSimulation::Polyline> out;
        ExtractProfilePolylines(c.profile, out);
        // Has to stop the test on a mismatch, because the loops below index counts by out and read
        // out[0].
        ASSERT_EQ(c.counts.size(), out.size());
        for (std::size_t k = 0; k < out.size(); ++k)
            EXPECT_EQ(c.counts[k], out[k].size());
        for (std::size_t k = 0; k < c.first.size() && k < out[0].size(); ++k)
        {
            EXPECT_NEAR(c.first[k].first, out[0][k].x, 1e-9) << k;
            EXPECT_NEAR(c.first[k].second, out[0][k].y, 1e-9) << k;
        }
    }

    cadcam::qn2dContour<double> broken;
    broken.AddGeometry(Line(0, 0, 1, 0));
    // An empty pointer after a valid line: the extraction must throw when it reaches it, with
    // exactly this message.
    broken.AddGeometry(Geometry());
    std::vector<qnvGrindingSimulation::Polyline> out;
    try
    {
        ExtractProfilePolylines(broken, out);
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ("Accessing QN_NULL pointer", e.GetMessage().ToStdString());
    }
}
} // namespace GrindingPathTest
