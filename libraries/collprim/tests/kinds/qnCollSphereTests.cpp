/*
 * Checks the sphere primitive, whose centre lies on the tool axis at offset plus radius from the
 * reference point. Points and triangles are tested at rest and in motion, by hand-worked cases and
 * by thousands of seeded random ones measured against the distance from the centre to the
 * triangle. A motion must be set before the split is requested with UpdatePreCalc, and a clone
 * must arrive at the same split. Failures take two routes: point and line checks throw, whereas
 * triangle checks hand the exception back inside the result.
 */
#include <collprim/kinds/qnCollSphere.h>

#include "Oracles/PosedSolidOracle.h"
#include "Oracles/RandomGeometry.h"
#include "PrimitiveTestSupport.h"

#include <cadcam/qn3dLine.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qn_coll_sphere_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCheckRes;
using cc::qnCollMotion;
using cc::qnCollPosition;
using testprim::ExpectResult;
using testprim::TestTriangle;

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);
const qnTPoint3d<double> kUp(0, 0, 1);

TEST(CollSphere, Dimensions)
{
    const cc::qnCollSphere s(0.5, 1, kTolerance);
    // The far pole is at the offset plus the diameter, 0.5 + 2 = 2.5, which is both the height and
    // the bounding radius.
    EXPECT_EQ(s.GetBoundingRadius(), 2.5);
    EXPECT_EQ(s.GetHeight(), 2.5);
    EXPECT_EQ(s.GetOffset(), 0.5);
    EXPECT_EQ(s.GetParams().GetPreCalc().extraLength, 1) << "the lever reaches the centre";
}

TEST(CollSphere, PointAtRest)
{
    cc::qnCollSphere s(0, 1, kTolerance);
    s.SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    // The centre is at (0, 0, 1), so this point is exactly one radius away; touching counts as
    // contact at rest.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(0, 0, 2)), true, 0, 1);
    // At rest a free point still carries the interval 0 to 1, so only the flag separates it from
    // contact.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(0, 0, 2.0000001)), false, 0, 1);
    // The distance to the centre is sqrt(0.81 + 0.64), about 1.2, although the point is less than
    // 1 from the axis.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(0.9, 0, 0.2)), false, 0, 1);
    // With the axis along -x the centre moves to (2, 0, 0), and the point at x = 1 is again
    // exactly on the surface.
    s.SetPosition(qnCollPosition(qnTPoint3d<double>(3, 0, 0), qnTPoint3d<double>(-1, 0, 0)));
    ExpectResult(s.CheckMain(qnTPoint3d<double>(1, 0, 0)), true, 0, 1);
}

TEST(CollSphere, MovingPoint)
{
    cc::qnCollSphere s(0, 1, kTolerance);
    s.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp));
    // The centre is at (10 t, 0, 1), so |10 t - 5| <= 1 gives 0.4 to 0.6.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(5, 0, 1)), true, 0.4, 0.6, 1e-12);
    ExpectResult(s.CheckMain(qnTPoint3d<double>(5, 0, -0.1)), false, 1, 0);
    // The contact would run from t = -0.05 to 0.15; the start is clamped to 0.
    ExpectResult(s.CheckMain(qnTPoint3d<double>(0.5, 0, 1)), true, 0, 0.15, 1e-12);
    // Touched at t = 0.5 only.
    try
    {
        s.CheckMain(qnTPoint3d<double>(5, 0, 2));
        ADD_FAILURE() << "no exception";
    }
    catch (const cc::CollCoreException& e)
    {
        EXPECT_EQ(e.GetCode(), 7003);
        EXPECT_EQ(e.GetMessage(), L"cc::Sphere point collision check between points");
    }
}

TEST(CollSphere, TriangleAtRestAgainstTheDistance)
{
    oracle::RandomGeometry random(8);
    int touching = 0;
    for (int trial = 0; trial < 5000; ++trial)
    {
        SCOPED_TRACE(trial);
        // A negative offset is allowed and shifts the sphere back along its axis.
        const double r = random.Number(0.2, 2), offset = random.Number(-1, 1);
        cc::qnCollSphere s(offset, r, kTolerance);
        const qnCollPosition p(random.InBox(2), random.Unit());
        s.SetPosition(p);
        const qnTPoint3d<double> centre = p.point + p.axis * (offset + r);
        // The triangle is drawn around a point at most two radii from the centre, so that hits and
        // misses both occur often.
        const TestTriangle t(
            random.Around(centre + random.Unit() * (r * random.Number(0, 2)), random.Number(0.05, 4)));
        // A triangle without area has no usable normal and is left out.
        if (t.coll.Normal().GetLength2() == 0)
            continue;
        const double d = oracle::DistanceToTriangle(centre, t.points);
        // When the distance equals the radius to within rounding, either answer is acceptable, so
        // such a trial decides nothing.
        if (std::fabs(d - r) < 1e-9)
            continue;
        const qnCheckRes result = s.CheckMain(t.coll);
        EXPECT_EQ(result.collides, d < r);
        touching += result.collides;
    }
    // Guards against a generator change that would leave the comparison with hardly any contacts.
    EXPECT_GT(touching, 1000);
}

TEST(CollSphere, MovingTriangleCases)
{
    cc::qnCollSphere s(0, 1, kTolerance);
    s.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp));
    const TestTriangle wall(
        {qnTPoint3d<double>(5, -20, -20), qnTPoint3d<double>(5, 20, -20), qnTPoint3d<double>(5, 0, 30)});
    ExpectResult(s.CheckMain(wall.coll), true, 0.4, 0.6, 1e-12);
    const TestTriangle below(
        {qnTPoint3d<double>(-5, -5, -0.5), qnTPoint3d<double>(15, -5, -0.5), qnTPoint3d<double>(5, 5, 0)});
    // Under y = 0 the triangle is at z = -0.25, about 1.25 from the centre. This miss reports 0 to
    // 1, while the parallel one further down reports 1 to 0, so callers must read the flag before
    // the interval.
    ExpectResult(s.CheckMain(below.coll), false, 0, 1);
    // Parallel to the travel and out of reach.
    const TestTriangle parallel(
        {qnTPoint3d<double>(-5, 3, 0), qnTPoint3d<double>(15, 3, 0), qnTPoint3d<double>(5, 3, 5)});
    ExpectResult(s.CheckMain(parallel.coll), false, 1, 0);

    double v[3][3] = {{5, -2, 1}, {5, -2, 1}, {5, 2, 1}};
    const double n[3] = {1, 0, 0};
    // Two equal corners make an edge of length 0. The normal is passed in explicitly, because none
    // can be derived from these corners.
    const cc::CollTriangle degenerate(v[0], v[1], v[2], n);
    const qnCheckRes failed = s.CheckMain(degenerate);
    ASSERT_TRUE(failed.HasException());
    EXPECT_EQ(failed.exception->GetCode(), 7000);
    EXPECT_EQ(failed.exception->GetMessage(), L"betw points exception , length of line is 0");
    // The flag is also false when the check failed, so HasException has to be asked before false
    // is taken to mean free.
    EXPECT_FALSE(failed.collides);

    // Touching one vertex at one instant.
    const TestTriangle tip(
        {qnTPoint3d<double>(5, 0, 2), qnTPoint3d<double>(4, 0, 3), qnTPoint3d<double>(6, 1, 3)});
    // The lowest corner meets the top of the sphere at t = 0.5 alone, and a single instant gives
    // no interval; the point check throws for the same contact.
    const qnCheckRes once = s.CheckMain(tip.coll);
    ASSERT_TRUE(once.HasException());
    EXPECT_EQ(once.exception->GetMessage(), L"betw points exception , interval could not be set Sphere");
}

// Against the closed form: the centre's distance from the triangle at 2000
// values of t, the centre moving on the straight line the check models.
TEST(CollSphere, MovingTrianglesAgainstTheDistance)
{
    oracle::RandomGeometry random(41);
    // The spacing of 2000 samples over 0 to 1, used further down as the allowance for a contact
    // that begins or ends between two of them.
    const double step = 1.0 / 1999;
    int contacts = 0, errors = 0, partial = 0;
    for (int trial = 0; trial < 5000; ++trial)
    {
        SCOPED_TRACE(trial);
        const double r = random.Number(0.2, 2), offset = random.Number(0, 1);
        cc::qnCollSphere s(offset, r, kTolerance);
        const qnTPoint3d<double> a0 = random.Unit();
        const qnCollMotion m(random.InBox(3), random.InBox(3), a0,
                             trial % 2 ? a0 : random.Turned(a0, random.Number(0, 0.3)));
        s.SetMotion(m);
        // A motion that UpdatePreCalc splits into steps does not follow the single straight line
        // of centre below, so it cannot be compared with it.
        if (!s.IsMoving() || s.UpdatePreCalc(0))
            continue;
        const qnTPoint3d<double> C0 = m.GetStartAxisPoint(offset + r), C1 = m.GetEndAxisPoint(offset + r);
        const auto centre = [&](double t) { return C0 + (C1 - C0) * t; };
        const TestTriangle t(random.Around(
            centre(random.Number(0, 1)) + random.Unit() * (r * random.Number(0, 2)), random.Number(0.05, 4)));
        if (t.coll.Normal().GetLength2() == 0)
            continue;
        const qnCheckRes result = s.CheckMain(t.coll);
        const auto within = [&](double grow)
        {
            return oracle::SampleMotion(
                [&](double x) { return oracle::DistanceToTriangle(centre(x), t.points) <= r + grow; });
        };
        // The radius is shrunk by 1e-9 here, so the samples counted are contacts beyond rounding
        // doubt.
        const oracle::SampledContact exact = within(-1e-9);
        contacts += exact.any;
        if (result.HasException())
        {
            // A returned exception carries no interval to compare; such trials are counted and
            // bounded at the end instead.
            ++errors;
            continue;
        }
        partial += result.collides && (result.start > 0 || result.end < 1);
        if (exact.any)
        {
            ASSERT_TRUE(result.collides) << "free where the distance says contact";
            // The reported interval must cover every sampled contact: starting late or ending
            // early would miss a collision.
            EXPECT_LE(result.start, exact.first + 1e-9);
            EXPECT_GE(result.end, exact.last - 1e-9);
        }
        if (result.collides)
        {
            const oracle::SampledContact grown = within(1e-6);
            ASSERT_TRUE(grown.any);
            // The opposite bound keeps the interval from being too wide. The true start may lie up
            // to one step before the first sample that touches, and the end up to one step after
            // the last.
            EXPECT_GE(result.start, grown.first - step);
            EXPECT_LE(result.end, grown.last + step);
        }
    }
    EXPECT_GT(contacts, 1000);
    // More than half of the contacts must begin or end inside the motion; an answer of 0 to 1
    // throughout would pass the covering test too easily.
    EXPECT_GT(partial, contacts / 2);
    EXPECT_LT(errors, 50);
}

// A clone of a sphere whose turning motion was split splits it again.
TEST(CollSphere, CloneRebuildsTheSplit)
{
    cc::qnCollSphere s(0, 1, kTolerance);
    s.SetMotion(qnCollMotion(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(5, 0, 0), kUp,
                             qnTPoint3d<double>(1, 0, 0)));
    // True means that the motion was split. The axis turns by a right angle here, and the number
    // of steps is only read after this call.
    ASSERT_TRUE(s.UpdatePreCalc(0));
    const int steps = s.GetPreCalc().GetSize();
    EXPECT_GT(steps, 1);
    const std::unique_ptr<cc::qnCollPrimitiveGeo> clone = s.Clone();
    EXPECT_TRUE(clone->UpdatePreCalc(0));
    EXPECT_EQ(clone->GetPreCalc().GetSize(), steps);
    const TestTriangle wall(
        {qnTPoint3d<double>(3, -20, -20), qnTPoint3d<double>(3, 20, -20), qnTPoint3d<double>(3, 0, 30)});
    const qnCheckRes a = s.CheckMain(wall.coll), b = clone->CheckMain(wall.coll);
    // Exact equality is asked for, since both spheres should compute from the same steps.
    EXPECT_EQ(a.collides, b.collides);
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.end, b.end);
}

TEST(CollSphere, LineChecksAreRefused)
{
    cc::qnCollSphere s(0, 1, kTolerance);
    try
    {
        s.CheckMain(cadcam::qn3dLine<double>(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(1, 1, 1)));
        ADD_FAILURE() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetMessage(), L"Check for qnCollSphere with a line not implemented yet");
    }
}
} // namespace
} // namespace qn_coll_sphere_tests
