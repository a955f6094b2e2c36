/*
 * Checks the box of a single motion between two poses, for a cylinder given by base point and axis
 * and for a box fixed in a moving frame. Motions with a known answer are compared with exact
 * corners, random ones with points sampled along the way, which must not stick out of the result.
 * Axis-aligned results go through the enclosure helper, while oriented ones are tested by
 * projecting each sample on the box's own axes and keeping the largest overshoot. The random
 * helpers feed both kinds, and their fixed seeds make a reported trial repeatable.
 */
#include "Oracles/SweptShapeSampler.h"
#include "StockTestSupport.h"
#include "SweepBoxExpectations.h"

#include <qnArdevalCore/stock/qnSweepBBox.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace sweep_b_box_test
{
namespace sweep = Ardeval::qnSweepBBox;
using sweep::Box;
using sweep::Frame;
using sweep::Point;
using Q = MATH::Quaternion<float>;

namespace
{
using sweeptest::ExpectEncloses;

oracle::Vec3 V(const Point& p)
{
    return {p.x, p.y, p.z};
}

oracle::Quat Qd(const Q& q)
{
    return {q.w, q.x, q.y, q.z};
}

// The vector must not be zero, as its length is the divisor.
Point Unit(float x, float y, float z)
{
    const float n = std::sqrt(x * x + y * y + z * z);
    return Point(x / n, y / n, z / n);
}

// A cylinder motion: positions within +-extent, unit axes; `still` keeps the
// position, `sameAxis` the axis.
struct Motion
{
    Point p0, p1, a0, a1;
};

Motion RandomMotion(std::mt19937& random, float extent, bool still, bool sameAxis)
{
    std::uniform_real_distribution<float> coordinate(-extent, extent);
    std::normal_distribution<float> direction(0.0f, 1.0f);
    Motion m;
    m.p0 = Point(coordinate(random), coordinate(random), coordinate(random));
    // A kept position or axis draws no random numbers, so changing the flags of one trial also
    // changes the motions of the trials after it.
    m.p1 = still ? m.p0 : Point(coordinate(random), coordinate(random), coordinate(random));
    // Normally distributed components, once divided by their length, give directions spread evenly
    // over the sphere; uniform components would crowd towards the corners of a cube.
    m.a0 = Unit(direction(random), direction(random), direction(random));
    m.a1 = sameAxis ? m.a0 : Unit(direction(random), direction(random), direction(random));
    return m;
}

Q RandomOrientation(std::mt19937& random)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    // Separate declarators fix the order in which the four values are drawn.
    const float w = n(random), x = n(random), y = n(random), z = n(random);
    const float length = std::sqrt(w * w + x * x + y * y + z * z);
    return Q(w / length, x / length, y / length, z / length);
}
} // namespace

// Along a world axis, a disc of radius r with unit normal a reaches r * sqrt(1 - a_i * a_i). For
// the normal (s, s, 0) with r = 5 that is about 3.54 in X and Y and the full 5 in Z. The
// cylinder's box is that reach added around both end points, at the start and at the end of the
// motion.
TEST(SweepBBox, AxisParallelCylindersGiveTheExactBox)
{
    const float r = 5.0f;
    // This is the component of a unit axis at 45 degrees and also the factor sqrt(1 - s * s) for
    // the disc, which is why the expected corners read r * s.
    const float s = std::sqrt(0.5f);
    struct CylinderCase
    {
        const char* name;
        Point start;
        Point end;
        Point axis;
        float radius;
        float length;
        Point lo;
        Point hi;
    };
    // A negative length runs against the axis, so height -10 along +Z gives the same box as height
    // 10 along -Z. Length 0 leaves a bare disc, which shows the disc's reach by itself.
    const CylinderCase cases[] = {
        {"vertical, translated along X", {0, 0, 0}, {10, 0, 0}, {0, 0, 1}, 2, 10, {-2, -2, 0}, {12, 2, 10}},
        {"axis X", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 2, 4, {0, -2, -2}, {4, 2, 2}},
        {"axis Y", {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 2, 4, {-2, 0, -2}, {2, 4, 2}},
        {"stock (0, 0, 1) from (1, 1, 1)", {1, 1, 1}, {1, 1, 1}, {0, 0, 1}, r, 10, {-4, -4, 1}, {6, 6, 11}},
        {"stock axis (0, 0, -1)", {0, 0, 0}, {0, 0, 0}, {0, 0, -1}, r, 10, {-r, -r, -10}, {r, r, 0}},
        {"stock height -10", {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, r, -10, {-r, -r, -10}, {r, r, 0}},
        {"oblique (1, 1, 0)", {0, 0, 0}, {0, 0, 0}, {s, s, 0}, r, 0, {-r * s, -r * s, -r}, {r * s, r * s, r}},
        {"tilted 45 degrees in XZ",
         {0, 0, 0},
         {0, 0, 0},
         {s, 0, s},
         2,
         0,
         {-2 * s, -2, -2 * s},
         {2 * s, 2, 2 * s}},
    };
    for (const CylinderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Box box = sweep::ComputeCylinderTranslation(c.start, c.end, c.axis, c.radius, c.length);
        stocktest::ExpectBoxNear(box, c.lo, c.hi);
        // With equal start and end axes the general sweep must agree with the pure translation.
        stocktest::ExpectBoxNear(
            sweep::ComputeCylinderSweep(c.start, c.end, c.axis, c.axis, c.radius, c.length), c.lo, c.hi);
        const oracle::SampledBox sampled =
            oracle::SampleCylinderSweep(V(c.start), V(c.end), V(c.axis), V(c.axis), c.radius, c.length, 64);
        ExpectEncloses(box, sampled, 20.0);
        // Each axis in the table has a zero component, so the close comparison runs for every
        // case; an added axis with three nonzero components would get the enclosure check alone.
        if (c.axis.x == 0.0f || c.axis.y == 0.0f || c.axis.z == 0.0f)
        {
            EXPECT_NEAR(sampled.min[0], box.min.x, 1e-5);
            EXPECT_NEAR(sampled.max[2], box.max.z, 1e-5);
        }
    }
    // The overload taking plain float arrays must match the point version; the values repeat the
    // case at (1, 1, 1), where radius 5 gives -4..6.
    const float start[3] = {1, 1, 1}, end[3] = {1, 1, 1}, axis[3] = {0, 0, 1};
    stocktest::ExpectBoxNear(sweep::ComputeCylinderTranslation(start, end, axis, r, 10), {-4, -4, 1},
                             {6, 6, 11});
}

TEST(SweepBBox, AxesCloseToEachOtherTakeTheTranslationForm)
{
    // Within 1e-6 of (0, 0, 1): exactly vertical, so no disc extent along Z.
    const Box nearUp = sweep::ComputeCylinderSweep(Point(0, 0, 0), Point(0, 0, 0), Point(4e-7f, 0, 1),
                                                   Point(0, 4e-7f, 1), 1, 2);
    stocktest::ExpectBoxNear(nearUp, {-1, -1, 0}, {1, 1, 2});
    // A barely tilted disc still reaches beyond the end points along its axis.
    const float tilt = 5e-4f;
    // The unit axis has an x component of about 0.0005, so a rim of radius 10 dips about 10 *
    // 0.0005 = 0.005 below the base point.
    const Point axis = Unit(tilt, 0, 1);
    const Box tilted = sweep::ComputeCylinderTranslation(Point(0, 0, 0), Point(0, 0, 0), axis, 10, 1);
    ExpectEncloses(tilted, oracle::SampleCylinderSweep({0, 0, 0}, {0, 0, 0}, V(axis), V(axis), 10, 1, 4),
                   10.0);
    // Treating this axis as vertical would give a lower face at 0; the bound of -0.004 leaves a
    // little room below the expected 0.005.
    EXPECT_LT(tilted.min.z, -0.004f);
}

TEST(SweepBBox, SwingsEncloseTheSweptCylinder)
{
    // A half turn: no sagitta points, and the sign change of X gives the full radius.
    const Box half =
        sweep::ComputeCylinderSwing(Point(0, 0, 0), Point(0, 0, 0), Point(1, 0, 0), Point(-1, 0, 0), 2, 10);
    // The far end goes from x = 10 to x = -10, and the radius 2 added at each end gives 12. No
    // axis in between is considered, so Y and Z stay at the radius.
    stocktest::ExpectBoxNear(half, {-12, -2, -2}, {12, 2, 2});

    std::mt19937 random(125u);
    std::normal_distribution<float> direction(0.0f, 1.0f);
    std::uniform_real_distribution<float> size(0.1f, 8.0f);
    for (int trial = 0; trial < 400; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Motion m = RandomMotion(random, 20.0f, trial % 4 == 0, false);
        // Two random axes are rarely close, so each fifth trial replaces the end axis with a
        // slightly disturbed start axis to cover small swings too.
        if (trial % 5 == 0)
            m.a1 = Unit(m.a0.x + 0.05f * direction(random), m.a0.y, m.a0.z + 0.05f * direction(random));
        const Point &p0 = m.p0, &p1 = m.p1, &a0 = m.a0, &a1 = m.a1;
        // A dot product below -0.999 means that the axes are more than about 177 degrees apart,
        // where a tiny error would swing the arc to another plane.
        if (a0.Dot(a1) < -0.999f)
            continue; // opposite axes leave the arc undefined
        const float r = size(random), length = 2.0f * size(random);
        const Box box = sweep::ComputeCylinderSweep(p0, p1, a0, a1, r, length);
        ExpectEncloses(box, oracle::SampleCylinderSweep(V(p0), V(p1), V(a0), V(a1), r, length, 512), 40.0);
        // One bad trial is enough to study. The query covers the whole test so far, so a failed
        // half-turn check above also ends the loop after the first trial it completes.
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(SweepBBox, OrientedCylinderSweepHoldsEveryRim)
{
    std::mt19937 random(33u);
    for (int trial = 0; trial < 200; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Motion m = RandomMotion(random, 5.0f, trial % 3 == 0, trial % 4 == 0);
        const Point &p0 = m.p0, &p1 = m.p1, &a0 = m.a0, &a1 = m.a1;
        if (a0.Dot(a1) < -0.999f)
            continue;
        const float r = 1.5f, length = 4.0f;
        const Ardeval::qnvBox3 box = sweep::ComputeOrientedCylinderSweep(p0, p1, a0, a1, r, length);
        const Ardeval::qnvVector3 axes[3] = {box.GetAxis(0), box.GetAxis(1), box.GetAxis(2)};
        const float extent[3] = {box.extent.x, box.extent.y, box.extent.z};
        // The projections below measure true distances only if the axes have unit length, hence
        // this check before the axes are used.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(1.0f, axes[i].Length(), 1e-5f);
        EXPECT_NEAR(0.0f, axes[0].Dot(axes[1]), 1e-5f);
        // Starts at 0, so points inside leave it unchanged; it ends as the largest distance by
        // which a sample passes a face, and one assertion covers the whole trial.
        double worst = 0.0;
        // A cylinder is the convex hull of its two end rims, so a box that holds both rims at an
        // instant holds the whole cylinder at that instant.
        oracle::SampleCylinderRims(V(p0), V(p1), V(a0), V(a1), r, length, 64, 64,
                                   [&](const oracle::Vec3& p)
                                   {
                                       for (int i = 0; i < 3; ++i)
                                       {
                                           const double local = (p[0] - box.centre.x) * axes[i].x +
                                                                (p[1] - box.centre.y) * axes[i].y +
                                                                (p[2] - box.centre.z) * axes[i].z;
                                           worst = std::max(worst, std::fabs(local) - extent[i]);
                                       }
                                   });
        EXPECT_LE(worst, 1e-4);
    }
    // With neither movement nor a usable axis there is no direction to build the box from, and the
    // function is expected to throw instead of returning a box.
    EXPECT_THROW(sweep::ComputeOrientedCylinderSweep(Point(1, 2, 3), Point(1, 2, 3), Point(0, 0, 0),
                                                     Point(0, 0, 0), 1, 2),
                 qncadcamException);
    const Ardeval::qnvBox3 still = sweep::ComputeOrientedCylinderSweep(Point(1, 2, 3), Point(1, 2, 3),
                                                                       Point(0, 0, 1), Point(0, 0, 1), 1, 2);
    // The base is at z = 3 and the length is 2, so the centre lies at 4. Radius and half length
    // are both 1, which makes the extents below equal whatever order the box axes take.
    EXPECT_NEAR(4.0f, still.centre.z, 1e-5f);
    EXPECT_NEAR(1.0f, still.extent.x, 1e-5f) << "the cylinder at rest: radius 1, half length 1";
    EXPECT_NEAR(1.0f, still.extent.y, 1e-5f);
    EXPECT_NEAR(1.0f, still.extent.z, 1e-5f);
}

TEST(SweepBBox, LocalBoxSweepsEncloseTheMovingBox)
{
    const Box local(Point(-1.0f, -2.0f, 0.0f), Point(3.0f, 1.0f, 5.0f));
    // Turning about the tool axis moves the corners off their start and end places.
    const Frame start(Point(0, 0, 0), Q(1, 0, 0, 0));
    // The angle is in degrees. The corner (3, -2) turns to (2, 3) and on the way reaches x =
    // sqrt(13), about 3.61, beyond its x at either end, so a box of the end poses alone would be
    // too small.
    const Frame spun(Point(0, 0, 0), Q::FromAxisAngle(90.0f, 0, 0, 1));
    const Box spin = sweep::ComputeLocalBoxBetweenFrames(start, spun, local);
    ExpectEncloses(spin,
                   oracle::SampleLocalBoxSweep({0, 0, 0}, Qd(start.orientation), {0, 0, 0},
                                               Qd(spun.orientation), {-1, -2, 0}, {3, 1, 5}, 720),
                   10.0);
    // Equal frames: the box at rest.
    stocktest::ExpectBoxNear(sweep::ComputeLocalBoxBetweenFrames(start, start, local), local.min, local.max);
    EXPECT_FALSE(sweep::ComputeLocalBoxBetweenFrames(start, spun, Box()).IsInitialized());

    std::mt19937 random(9u);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    for (int trial = 0; trial < 300; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const Frame f0(Point(coordinate(random), coordinate(random), coordinate(random)),
                       RandomOrientation(random));
        Q q1 = RandomOrientation(random);
        // Each third trial turns by just 15 degrees about an axis near Z, relative to the start
        // orientation; independent random orientations would seldom lie so close.
        if (trial % 3 == 0)
            q1 = Q::MultiplyNormalized(f0.orientation, Q::FromAxisAngle(15.0f, 0.3f, -0.2f, 1.0f));
        const Frame f1(Point(coordinate(random), coordinate(random), coordinate(random)), q1);
        const Box sweptBox = sweep::ComputeLocalBoxBetweenFrames(f0, f1, local);
        // The corner values repeat those of the local box above, as do the corners in the loop
        // below; a change to one has to be made in all three places.
        const oracle::SampledBox sampled =
            oracle::SampleLocalBoxSweep(V(f0.position), Qd(f0.orientation), V(f1.position),
                                        Qd(f1.orientation), {-1, -2, 0}, {3, 1, 5}, 720);
        ExpectEncloses(sweptBox, sampled, 30.0);

        const Ardeval::OrientedBoxAxesFirst oriented =
            sweep::ComputeOrientedLocalBoxBetweenFrames(f0, f1, local);
        double worst = 0.0;
        for (int s = 0; s <= 360; ++s)
        {
            const double t = s / 360.0;
            oracle::Quat q = oracle::ShortArc(Qd(f0.orientation), Qd(f1.orientation), t);
            const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            // Dividing by the length makes the rotation free of scaling; otherwise the corners
            // would move in or out and blur the overshoot measured below.
            for (double& c : q)
                c /= n;
            for (int k = 0; k < 8; ++k)
            {
                // The bits of k choose the lower or upper value per coordinate: k = 5 has bits 0
                // and 2 set and gives (3, -2, 5). Eight corners suffice because the moving box is
                // convex.
                const oracle::Vec3 corner{(k & 1) ? 3.0 : -1.0, (k & 2) ? 1.0 : -2.0, (k & 4) ? 5.0 : 0.0};
                const oracle::Vec3 r = oracle::Rotate(q, corner);
                const oracle::Vec3 p{f0.position.x + t * (f1.position.x - f0.position.x) + r[0],
                                     f0.position.y + t * (f1.position.y - f0.position.y) + r[1],
                                     f0.position.z + t * (f1.position.z - f0.position.z) + r[2]};
                const float half[3] = {oriented.halfExtents.x, oriented.halfExtents.y,
                                       oriented.halfExtents.z};
                for (int i = 0; i < 3; ++i)
                {
                    // The projection on a box axis is the signed distance from the centre along
                    // it, and what exceeds the half extent sticks out of the box.
                    const Point& a = oriented.axes[i];
                    const double local = (p[0] - oriented.centre.x) * a.x + (p[1] - oriented.centre.y) * a.y +
                                         (p[2] - oriented.centre.z) * a.z;
                    worst = std::max(worst, std::fabs(local) - half[i]);
                }
            }
        }
        EXPECT_LE(worst, 1e-4);
        if (::testing::Test::HasFailure())
            break;
    }
}

TEST(SweepBBox, OrientedBoxAtAFrameAndTheClosedForms)
{
    const Box local(Point(-1.0f, -2.0f, 0.0f), Point(3.0f, 1.0f, 5.0f));
    const Frame frame(Point(4, 5, 6), Q::FromAxisAngle(30.0f, 1, 2, 3));
    const Ardeval::OrientedBoxAxesFirst at = sweep::ComputeOrientedLocalBoxAtFrame(frame, local);
    // Half of the local sizes 4, 3 and 5. The frame turns and moves the box without changing its
    // size, and the order of the extents follows the local axes.
    EXPECT_NEAR(2.0f, at.halfExtents.x, 1e-5f);
    EXPECT_NEAR(1.5f, at.halfExtents.y, 1e-5f);
    EXPECT_NEAR(2.5f, at.halfExtents.z, 1e-5f);
    // The local centre (1, -0.5, 2.5) is rotated before the frame position is added; the other
    // order would also turn the position about the origin.
    const Point centre = Q::Rotate(frame.orientation, Point(1.0f, -0.5f, 2.5f)) + frame.position;
    EXPECT_NEAR(centre.x, at.centre.x, 1e-4f);
    EXPECT_NEAR(centre.y, at.centre.y, 1e-4f);
    EXPECT_NEAR(centre.z, at.centre.z, 1e-4f);

    // The profile box is the box of its eight corner positions, nothing more.
    const cadcam::qn2dBoundingBox<float> profile(cadcam::qnTPoint2d<float>(1, 0),
                                                 cadcam::qnTPoint2d<float>(2, 4));
    const Frame f0(Point(0, 0, 0), Q(1, 0, 0, 0));
    const Frame f1(Point(10, 0, 0), Q::FromAxisAngle(90.0f, 0, 1, 0));
    Box expected;
    // The two profile coordinates become X and Z with Y at 0, so the profile box from (1, 0) to
    // (2, 4) has these four corners, taken once in each frame.
    for (const Point& p : {Point(1, 0, 0), Point(1, 0, 4), Point(2, 0, 0), Point(2, 0, 4)})
    {
        expected.AddPoint(p);
        expected.AddPoint(Q::Rotate(f1.orientation, p) + f1.position);
    }
    const Box profileBox = sweep::ComputeProfileBoxBetweenFrames(f0, f1, profile);
    // The comparison is exact, so any enlargement for the turn between the frames would fail here,
    // and the expected corners are formed by rotating first and then adding the position.
    EXPECT_EQ(expected, profileBox);

    const Box four = sweep::ComputeInflatedBoxOfFourPoints(0.5f, Point(1, 2, 3), Point(-1, 0, 4),
                                                           Point(0, 5, 0), Point(2, 1, 1));
    // The points span (-1, 0, 0) to (2, 5, 4), and 0.5 is added on each side.
    stocktest::ExpectBoxNear(four, {-1.5f, -0.5f, -0.5f}, {2.5f, 5.5f, 4.5f});
    // Subtracting -2 takes the lower corner from 0 to 2, and adding it takes the upper one from 1
    // to -1. The expected box spans these crossed corners in sorted order, -1 to 2, so a negative
    // amount does not yield an empty or inverted box.
    const Box shrunk = sweep::ComputeInflatedBoxOfFourPoints(-2.0f, Point(0, 0, 0), Point(1, 1, 1),
                                                             Point(0, 0, 0), Point(0, 0, 0));
    stocktest::ExpectBoxNear(shrunk, {-1, -1, -1}, {2, 2, 2});
}
} // namespace sweep_b_box_test
