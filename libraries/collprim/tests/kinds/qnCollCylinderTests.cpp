/*
 * Checks the cylinder primitive with points and triangles, at rest, travelling and turning,
 * together with its failures, copies and visitor dispatch. Contacts simple enough to work out by
 * hand are listed in tables; the others are random and compared with a posed or sampled cylinder,
 * using a slightly shrunk and a slightly grown solid so that sampling and splitting errors do not
 * decide the outcome. A result carries a flag and an interval of the motion from 0 to 1. A free
 * result has the interval [1, 0] for a moving point but [0, 1] for a triangle and for a point at
 * rest.
 */
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/model/qnCollPrimitiveGeoVisitor.h>

#include "Oracles/PosedSolidOracle.h"
#include "Oracles/RandomGeometry.h"
#include "PrimitiveTestSupport.h"

#include <cadcam/qn3dLine.h>
#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn_coll_cylinder_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCheckRes;
using cc::qnCollMotion;
using cc::qnCollPosition;
using testprim::ExpectResult;
using testprim::TestTriangle;

// The fine tolerance expected in Dimensions and the slack of 0.01 in TurningPointAgainstPoses both
// depend on this 0.04, so they have to change with it.
const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);
const qnTPoint3d<double> kUp(0, 0, 1);

TEST(CollCylinder, Dimensions)
{
    const cc::qnCollCylinder c(1, 3, 3, 7, kTolerance);
    // Offset 1 plus height 3 puts the top at 4, and with radius 3 the farthest rim point is sqrt(3
    // * 3 + 4 * 4) = 5 from the reference point.
    EXPECT_EQ(c.GetBoundingRadius(), 5);
    EXPECT_EQ(c.GetHeight(), 4);
    EXPECT_EQ(c.GetOffset(), 1);
    EXPECT_EQ(c.GetParams().GetMode(), 7);
    EXPECT_EQ(c.GetTolerances().fineTolerance, 0.0025);
    EXPECT_FALSE(c.IsMoving());
}

TEST(CollCylinder, PointAtRest)
{
    cc::qnCollCylinder c(0, 1, 2, 0, kTolerance);
    // No position has been set yet, so the cylinder stands upright at the origin. The point lies
    // on the bottom rim, and the surface counts as inside.
    ExpectResult(c.CheckMain(qnTPoint3d<double>(1, 0, 0)), true, 0, 1);
    ExpectResult(c.CheckMain(qnTPoint3d<double>(0, 0, 2)), true, 0, 1);
    ExpectResult(c.CheckMain(qnTPoint3d<double>(0, 0, 2 + 1e-9)), false, 0, 1);
    // Each coordinate is below the radius, but the distance from the axis is sqrt(1.28) = 1.13, so
    // a box test alone would get this wrong.
    ExpectResult(c.CheckMain(qnTPoint3d<double>(0.8, 0.8, 1)), false, 0, 1);
    // Placed again after the position changed.
    c.SetPosition(qnCollPosition(qnTPoint3d<double>(5, 0, 0), qnTPoint3d<double>(1, 0, 0)));
    // The axis now points along x: the point is 1.5 along it, within the height of 2, and
    // sqrt(0.5) = 0.71 away from it.
    ExpectResult(c.CheckMain(qnTPoint3d<double>(6.5, 0.5, 0.5)), true, 0, 1);
    // This point was inside the cylinder in its first pose, so a hit here would mean that the old
    // placement is still in use.
    ExpectResult(c.CheckMain(qnTPoint3d<double>(0, 0, 1)), false, 0, 1);
}

// A cylinder of radius 1 travels from x = 0 to x = 10, so a point at x = 5 within its height is
// inside while the axis goes from 4 to 6, which is [0.4, 0.6].
TEST(CollCylinder, MovingPoint)
{
    const struct
    {
        const char* name;
        double offset;
        qnTPoint3d<double> point;
        bool collides;
        double start, end;
    } cases[] = {
        {"crossed", 0, qnTPoint3d<double>(5, 0, 1), true, 0.4, 0.6},
        {"2e-12 above the base plane", 0, qnTPoint3d<double>(5, 0, 2e-12), true, 0.4, 0.6},
        {"below the base plane", 0, qnTPoint3d<double>(5, 0, -0.5), false, 1, 0},
        {"above the top", 0, qnTPoint3d<double>(5, 0, 2.5), false, 1, 0},
        {"beside the path", 0, qnTPoint3d<double>(5, 1.5, 1), false, 1, 0},
        {"at the offset", 1, qnTPoint3d<double>(5, 0, 2.5), true, 0.4, 0.6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cc::qnCollCylinder cylinder(c.offset, 1, 2, 0, kTolerance);
        cylinder.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp));
        ASSERT_TRUE(cylinder.IsMoving());
        ExpectResult(cylinder.CheckMain(c.point), c.collides, c.start, c.end, 1e-9);
    }
    cc::qnCollCylinder cylinder(0, 1, 2, 0, kTolerance);
    cylinder.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0.5, 0, 0), kUp));
    // The axis stays within 0.3 of the point, so the contact lasts throughout and the interval is
    // cut to the ends of the motion.
    ExpectResult(cylinder.CheckMain(qnTPoint3d<double>(0.2, 0, 1)), true, 0, 1);
    // Up the axis: the caps pass the point.
    cylinder.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, -3), qnTPoint3d<double>(0, 0, 1), kUp));
    // The base rises from -3 to 1 and the top from -1 to 3. The top passes height 0 after a
    // quarter of the motion and the base after three quarters.
    ExpectResult(cylinder.CheckMain(qnTPoint3d<double>(0, 0.5, 0)), true, 0.25, 0.75, 1e-9);
}

// The turning cylinder's point check against the true motion: the point
// lies inside at t exactly when it does for the cylinder posed there.
TEST(CollCylinder, TurningPointAgainstPoses)
{
    oracle::RandomGeometry random(12);
    int contacts = 0;
    for (int trial = 0; trial < 300; ++trial)
    {
        SCOPED_TRACE(trial);
        const double r = random.Number(0.3, 1.5), H = random.Number(0.5, 4), offset = random.Number(0, 2);
        cc::qnCollCylinder cylinder(offset, r, H, 0, kTolerance);
        const qnTPoint3d<double> a0 = random.Unit();
        // The end axis is derived from the start axis by a turn of at most 1.2, which stays clear
        // of opposite axes, where the check throws.
        const qnCollMotion m(random.InBox(2), random.InBox(2), a0, random.Turned(a0, random.Number(0, 1.2)));
        cylinder.SetMotion(m);
        const double t = random.Number(0, 1);
        const qnCollPosition at = m.GetPositionAt(t);
        // X is placed relative to the true pose at t, from a little below the base to a little
        // above the top and up to 1.3 radii off the axis, so that both hits and misses occur.
        const qnTPoint3d<double> X = at.point + at.axis * (offset + H * random.Number(-0.2, 1.2)) +
                                     random.Unit() * (r * random.Number(0, 1.3));
        const qnCheckRes result = cylinder.CheckMain(X);
        // Tests X against the cylinder posed at s, with the solid grown by grow or, when that is
        // negative, shrunk.
        const auto inside = [&](double s, double grow)
        {
            const qnCollPosition p = m.GetPositionAt(s);
            const oracle::PosedCylinder c{p.point + p.axis * offset, p.point + p.axis * (offset + H), r};
            return oracle::CylinderContains(c, X, grow);
        };
        // The split keeps every chord within a quarter of the tolerance.
        const double slack = 0.01 + 1e-9;
        // A contact that survives shrinking by the slack is beyond doubt, so the check has to
        // report it.
        const oracle::SampledContact shrunk =
            oracle::SampleMotion([&](double s) { return inside(s, -slack); });
        // Grown by 0.01 + 0.02 = 0.03, just under the tolerance, the solid must account for
        // whatever the check reports.
        const oracle::SampledContact grown =
            oracle::SampleMotion([&](double s) { return inside(s, slack + 0.02); });
        contacts += shrunk.any;
        if (shrunk.any)
        {
            ASSERT_TRUE(result.collides);
            // The reported interval must enclose the certain contact. Below it is bounded from
            // outside by the grown solid, so it can be neither too short nor much too long.
            EXPECT_LE(result.start, shrunk.first + 1e-9);
            EXPECT_GE(result.end, shrunk.last - 1e-9);
        }
        if (result.collides)
        {
            ASSERT_TRUE(grown.any);
            EXPECT_GE(result.start, grown.first - 1.0 / 1999);
            EXPECT_LE(result.end, grown.last + 1.0 / 1999);
        }
    }
    // Both branches above are skipped when nothing touches, so more than 50 of the 300 trials must
    // be certain contacts.
    EXPECT_GT(contacts, 50);
}

TEST(CollCylinder, TriangleAtRest)
{
    cc::qnCollCylinder c(0, 1, 2, 0, kTolerance);
    // The cases need different tests to be decided: the large triangle has no vertex or edge in
    // the solid, the small one does not reach the surface at all, and the one past the rim comes
    // within the radius in x and y separately but only to 1.13 from the axis. The pair just above
    // the bottom cap fixes the margin there: 5e-13 is still free, 1e-9 touches.
    const struct
    {
        const char* name;
        oracle::Triangle triangle;
        bool touches;
    } cases[] = {
        {"large, across at half height",
         {qnTPoint3d<double>(-5, -5, 1), qnTPoint3d<double>(5, -5, 1), qnTPoint3d<double>(0, 5, 1)},
         true},
        {"5e-13 above the bottom cap plane",
         {qnTPoint3d<double>(-5, -5, 5e-13), qnTPoint3d<double>(5, -5, 5e-13),
          qnTPoint3d<double>(0, 5, 5e-13)},
         false},
        {"1e-9 above the bottom cap plane",
         {qnTPoint3d<double>(-5, -5, 1e-9), qnTPoint3d<double>(5, -5, 1e-9), qnTPoint3d<double>(0, 5, 1e-9)},
         true},
        {"above the top",
         {qnTPoint3d<double>(-5, -5, 2.5), qnTPoint3d<double>(5, -5, 2.5), qnTPoint3d<double>(0, 5, 3)},
         false},
        {"beside the mantle",
         {qnTPoint3d<double>(1.5, -5, -1), qnTPoint3d<double>(1.5, 5, -1), qnTPoint3d<double>(1.5, 0, 5)},
         false},
        {"through the mantle",
         {qnTPoint3d<double>(0.5, -5, -1), qnTPoint3d<double>(0.5, 5, -1), qnTPoint3d<double>(0.5, 0, 5)},
         true},
        {"an edge through the solid",
         {qnTPoint3d<double>(-3, 0, 1), qnTPoint3d<double>(3, 0.2, 1.2), qnTPoint3d<double>(0, 5, 8)},
         true},
        {"small, inside",
         {qnTPoint3d<double>(0.1, 0.1, 0.5), qnTPoint3d<double>(0.2, 0.1, 0.6),
          qnTPoint3d<double>(0.1, 0.2, 0.7)},
         true},
        {"past the rim",
         {qnTPoint3d<double>(0.8, 0.8, -1), qnTPoint3d<double>(0.8, 0.8, 3), qnTPoint3d<double>(3, 3, 1)},
         false},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        const TestTriangle t(k.triangle);
        // At rest the interval is [0, 1] whether the triangle touches or not, so only the flag
        // tells the two apart.
        ExpectResult(c.CheckMain(t.coll), k.touches, 0, 1);
    }
}

// At rest against the dense-sampling oracle.
TEST(CollCylinder, TriangleAtRestAgainstTheOracle)
{
    oracle::RandomGeometry random(5);
    int touching = 0;
    for (int trial = 0; trial < 3000; ++trial)
    {
        SCOPED_TRACE(trial);
        const double r = random.Number(0.2, 2), H = random.Number(0.3, 4), offset = random.Number(-1, 1);
        cc::qnCollCylinder cylinder(offset, r, H, 0, kTolerance);
        const qnCollPosition p(random.InBox(2), random.Unit());
        cylinder.SetPosition(p);
        const oracle::PosedCylinder pose{p.point + p.axis * offset, p.point + p.axis * (offset + H), r};
        const qnTPoint3d<double> centre = pose.bottom + p.axis * (H * random.Number(-0.3, 1.3)) +
                                          random.Unit() * (r * random.Number(0, 1.5));
        const TestTriangle t(random.Around(centre, random.Number(0.05, 4)));
        // A triangle without area has no normal, and such random draws are left out of the
        // comparison.
        if (t.coll.Normal().GetLength2() == 0)
            continue;
        const oracle::CylinderSampler sampler(std::min(r, H) / 4, 100, 64);
        const bool touches = cylinder.CheckMain(t.coll).collides;
        touching += touches;
        // The two directions are judged apart. A touch the sampler finds must be reported, but a
        // reported touch may fall between samples, so the sampler then gets a margin of a
        // thousandth of the smaller of r and H.
        if (sampler.Touches(pose, t.points))
        {
            EXPECT_TRUE(touches);
        }
        if (touches)
        {
            EXPECT_TRUE(sampler.Touches(pose, t.points, 1e-3 * std::min(r, H)));
        }
    }
    // At least a fifth of the trials must touch, or the agreement would rest on free triangles.
    EXPECT_GT(touching, 600);
}

TEST(CollCylinder, MovingTriangle)
{
    cc::qnCollCylinder c(0, 1, 2, 0, kTolerance);
    c.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp));
    const TestTriangle below(
        {qnTPoint3d<double>(-5, -5, -0.5), qnTPoint3d<double>(15, -5, -0.5), qnTPoint3d<double>(5, 5, 0)});
    // The highest corner only reaches the base plane at height 0, and it does so 5 away from the
    // path, far beyond the radius.
    ExpectResult(c.CheckMain(below.coll), false, 0, 1);
    const TestTriangle wall(
        {qnTPoint3d<double>(5, -20, -20), qnTPoint3d<double>(5, 20, -20), qnTPoint3d<double>(5, 0, 30)});
    // The wall stands at x = 5 and spans the whole cylinder there, so the contact starts when the
    // mantle arrives and ends when it leaves, at 0.4 and 0.6.
    ExpectResult(c.CheckMain(wall.coll), true, 0.4, 0.6, 1e-9);
    const TestTriangle aside(
        {qnTPoint3d<double>(0, 3, 0), qnTPoint3d<double>(10, 3, 0), qnTPoint3d<double>(5, 4, 2)});
    ExpectResult(c.CheckMain(aside.coll), false, 0, 1);
}

// The lever of the sub-motion split reaches the top: a long cylinder turning
// about its tip sweeps its top along the arc, and a triangle that only the
// arc reaches is hit near the middle of the motion.
TEST(CollCylinder, TurningTopReachesTheArc)
{
    cc::qnCollCylinder c(0, 0.5, 10, 0, kTolerance);
    const qnCollMotion m(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), kUp,
                         qnTPoint3d<double>(1, 0, 0));
    c.SetMotion(m);
    // The triangle sits 9.5 from the tip at 45 degrees, half a unit below the top when the axis
    // points at it. The straight line between the two end positions of the top's centre comes as
    // near as 7.07 to the tip there, so following that line instead of the arc would miss the
    // triangle.
    const double h = 9.5 / std::sqrt(2.0);
    const TestTriangle t({qnTPoint3d<double>(h - 0.1, -0.1, h + 0.1),
                          qnTPoint3d<double>(h + 0.1, -0.1, h - 0.1), qnTPoint3d<double>(h, 0.2, h)});
    const qnCheckRes r = c.CheckMain(t.coll);
    ASSERT_FALSE(r.HasException());
    ASSERT_TRUE(r.collides);
    // The axis points at the triangle at half time, so the contact must begin before 0.5 and end
    // after it.
    EXPECT_LT(r.start, 0.5);
    EXPECT_GT(r.end, 0.5);
    EXPECT_TRUE(c.UpdatePreCalc(0));
    // Pins how finely this motion is split, so that a changed splitting rule shows up even when
    // the contact is still found.
    EXPECT_EQ(c.GetPreCalc().GetSize(), 13);
}

TEST(CollCylinder, FlipOnTheSpotIsAReportedFailure)
{
    cc::qnCollCylinder c(0, 1, 2, 0, kTolerance);
    // The axes are exactly opposite, which leaves the plane of the turn undefined. Setting the
    // motion is accepted; the failure comes with the first check.
    c.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), kUp,
                             qnTPoint3d<double>(0, 0, -1)));
    EXPECT_TRUE(c.IsMoving());
    try
    {
        c.CheckMain(qnTPoint3d<double>(0, 0, 1));
        // Reached only when the check returns normally, so a missing exception does not pass
        // unnoticed.
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetCode(), 2843);
    }
    // Without a lever the split does not object; the check cannot place the
    // axis halfway.
    cc::qnCollCylinder flat(0, 1, 0, 0, kTolerance);
    // Offset and height are both 0, so the top coincides with the reference point and turning
    // moves it nowhere.
    flat.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), kUp,
                                qnTPoint3d<double>(0, 0, -1)));
    EXPECT_FALSE(flat.UpdatePreCalc(0));
    const TestTriangle t(
        {qnTPoint3d<double>(-1, -1, 0), qnTPoint3d<double>(1, -1, 0), qnTPoint3d<double>(0, 1, 0)});
    // Point and triangle checks must both fail, and with another exception type and code than the
    // split's failure above.
    for (bool triangle : {false, true})
    {
        try
        {
            triangle ? flat.CheckMain(t.coll) : flat.CheckMain(qnTPoint3d<double>(0, 0, 0));
            ADD_FAILURE() << "no exception";
        }
        catch (const qncadcamException& e)
        {
            EXPECT_EQ(e.GetCode(), 2189);
        }
    }
}

TEST(CollCylinder, LineChecksAreRefused)
{
    cc::qnCollCylinder c(0, 1, 2, 0, kTolerance);
    // The resting pass has to come first, because the motion set in the second one is not taken
    // back.
    for (bool moving : {false, true})
    {
        if (moving)
            c.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1, 0, 0), kUp));
        try
        {
            c.CheckMain(cadcam::qn3dLine<double>(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1, 1, 1)));
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(e.GetCode(), 0);
            // The text is compared in full, so rewording the message breaks this test.
            EXPECT_EQ(e.GetMessage(), L"Check for qnCollCylinder with a line not implemented yet");
        }
    }
}

TEST(CollCylinder, CopiesAndAssignedParameters)
{
    cc::qnCollCylinder a(0.5, 1, 2, 3, kTolerance);
    a.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp));
    // The clone is held through the base class, so the checks below also show that it still
    // behaves as a cylinder and carries the motion and the offset along.
    const std::unique_ptr<cc::qnCollPrimitiveGeo> clone = a.Clone();
    EXPECT_TRUE(clone->IsMoving());
    EXPECT_EQ(clone->GetMotion().endPoint, qnTPoint3d<double>(10, 0, 0));
    EXPECT_EQ(clone->GetOffset(), 0.5);
    const TestTriangle wall(
        {qnTPoint3d<double>(5, -20, -20), qnTPoint3d<double>(5, 20, -20), qnTPoint3d<double>(5, 0, 30)});
    ExpectResult(clone->CheckMain(wall.coll), true, 0.4, 0.6, 1e-9);

    cc::qnCollCylinder b(0, 3, 1, 0, kTolerance);
    b.SetPosition(qnCollPosition(qnTPoint3d<double>(1, 1, 1), kUp));
    // Takes over a's dimensions, mode and motion in one go and turns b from resting to moving.
    // Both change flags must be set afterwards, because b's earlier pose no longer holds.
    b.AssignParams(a.GetParams());
    EXPECT_TRUE(b.IsMoving());
    EXPECT_EQ(b.GetParams().GetRadius(), 1);
    EXPECT_EQ(b.GetParams().GetMode(), 3);
    EXPECT_TRUE(b.GetParams().IsMotionChanged());
    EXPECT_TRUE(b.GetParams().IsPositionChanged());
    // With b's former radius of 3 the contact would last from 0.2 to 0.8, so 0.4 to 0.6 proves
    // that the new radius is used.
    ExpectResult(b.CheckMain(wall.coll), true, 0.4, 0.6, 1e-9);
    a.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    b.AssignParams(a.GetParams());
    // Being at rest is copied as well, although b was moving just before.
    EXPECT_FALSE(b.IsMoving());
    EXPECT_EQ(b.GetMotion().endPoint, qnTPoint3d<double>(10, 0, 0)) << "the motion is kept";
}

// Sorts the visited object into cylinder or anything else. The overload for the base class counts
// as other too, so a cylinder that falls back to it is noticed.
struct KindRecorder : cc::qnCollPrimitiveGeoConstVisitor
{
    int cylinders = 0, others = 0;
    void Visit(const cc::qnCollMesh&) override { ++others; }
    void Visit(const cc::CollisionHollowGeometry&) override { ++others; }
    void Visit(const cc::qnCollTruncatedBarrelAdvanced&) override { ++others; }
    void Visit(const cc::qnCollTruncatedBarrel&) override { ++others; }
    void Visit(const cc::qnCollTruncatedTorus&) override { ++others; }
    void Visit(const cc::qnCollTruncatedSphere&) override { ++others; }
    void Visit(const cc::qnCollLens&) override { ++others; }
    void Visit(const cc::qnCollBarrelAdvanced&) override { ++others; }
    void Visit(const cc::qnCollBarrel&) override { ++others; }
    void Visit(const cc::qnCollTorus&) override { ++others; }
    void Visit(const cc::qnCollSphere&) override { ++others; }
    void Visit(const cc::qnCollCylinder&) override { ++cylinders; }
    void Visit(const cc::qnCollCone&) override { ++others; }
    void Visit(const cc::qnCollPrimitiveGeo&) override { ++others; }
};

TEST(CollCylinder, ConstVisitorSeesACylinder)
{
    const cc::qnCollCylinder c(0, 1, 2, 0, kTolerance);
    KindRecorder recorder;
    c.AcceptVisitor(recorder);
    // Exactly one call must arrive, and at the cylinder overload; the next check rules out a
    // second call to another one.
    EXPECT_EQ(recorder.cylinders, 1);
    EXPECT_EQ(recorder.others, 0);
}
} // namespace
} // namespace qn_coll_cylinder_tests
