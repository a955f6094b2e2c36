/*
 * Compares CylinderTriangleInterval, which computes when a moving cylinder touches a triangle,
 * with an oracle that samples the motion at many moments. PreCalc prepares the cylinder for a
 * move, Compare runs kernel and oracle on the same motion and notes breaches of three rules, and
 * ExpectAgreement reports them. A table covers chosen configurations, further tests cover snapping
 * at the ends and a zero-length edge, and a random run looks for disagreement at large. The kernel
 * can fail in two ways: with error 7000 in the result or with a thrown exception.
 */
#include <collprim/kinds/internal/CylinderTriangleInterval.h>

#include "Oracles/PosedSolidOracle.h"
#include "Oracles/RandomGeometry.h"
#include "PrimitiveTestSupport.h"

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace cylinder_triangle_interval_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCheckRes;
using testprim::ExpectResult;
using testprim::TestTriangle;

constexpr int kSamples = 2000;
// 2000 samples including both ends leave 1999 gaps, so a step is about 0.0005 of the motion. A
// contact can begin or end unnoticed within one gap, which makes this the tolerance for comparing
// times.
constexpr double kStep = 1.0 / (kSamples - 1);

struct Move
{
    qnTPoint3d<double> start, end, startAxis, endAxis;
};

cc::qnPreCalcCylinder PreCalc(double r, double H, const Move& m)
{
    cc::qnPreCalcCylinder pc(
        r, H, cc::qnCollTolerances(cc::qnTolerance(measures::qnUnitsFactory::Millimeters, 0.04)));
    // PoseAt reads S, D, Q0 and DQ, which depend on the motion, so a pc must go through this call
    // first.
    pc.Update(cc::qnCollMotion(m.start, m.end, m.startAxis, m.endAxis), 0, 1);
    return pc;
}

// The cylinder the kernel models: bottom and top centres on straight lines.
oracle::PosedCylinder PoseAt(const cc::qnPreCalcCylinder& pc, double t)
{
    // In a turn the centres come closer together: about a resting bottom, from upright to (1, 0,
    // 0) with height 3, the top is at (1.5, 0, 1.5) halfway, only 2.12 from the bottom. The oracle
    // has to share this shortening, or it would disagree with the kernel in turns.
    return {pc.S + pc.D * t, pc.Q0 + pc.DQ * t, pc.r};
}

// kernel is the result under test, exact holds the samples of the cylinder itself and grown those
// of a slightly larger one. The flags stay false when the kernel reports an exception, so that
// case needs its own check. grown is left unfilled when the kernel reports no collision.
struct Verdict
{
    qnCheckRes kernel;
    oracle::SampledContact exact;
    oracle::SampledContact grown;
    // Every rule below held.
    bool missed = false;  // free where the oracle touches
    bool outside = false; // the interval leaves out a sampled contact
    bool tooWide = false; // the interval reaches beyond the grown solid's contacts by more than a step
};

Verdict Compare(const cc::qnPreCalcCylinder& pc, const TestTriangle& tri)
{
    const oracle::CylinderSampler sampler(std::min(pc.r, pc.H) / 4, 100, 64);
    Verdict v;
    v.kernel = qnCheckRes(false, 0, 1);
    cc::CylinderTriangleInterval(pc, tri.coll, v.kernel);
    v.exact =
        oracle::SampleMotion([&](double t) { return sampler.Touches(PoseAt(pc, t), tri.points); }, kSamples);
    if (v.kernel.HasException())
        return v;
    // Sampling can overlook a brief touch, so only one direction counts as a miss: the oracle
    // touches and the kernel does not. A kernel hit without an exact sample is left to the grown
    // solid.
    v.missed = v.exact.any && !v.kernel.collides;
    if (!v.kernel.collides)
        return v;
    if (v.exact.any)
        v.outside = v.kernel.start > v.exact.first + 1e-9 || v.kernel.end < v.exact.last - 1e-9;
    // For r = 1 and H = 2 the cylinder grows by 0.02. This gives room for grazing contacts that
    // the samples of the exact cylinder miss.
    const double grow = 0.02 * std::min(pc.r, pc.H);
    v.grown = oracle::SampleMotion([&](double t) { return sampler.Touches(PoseAt(pc, t), tri.points, grow); },
                                   kSamples);
    // A kernel hit that even the grown cylinder does not show counts as too wide. The step is
    // allowed on either side because a contact may begin just after one sample and show only at
    // the next.
    v.tooWide = !v.grown.any || v.kernel.start < v.grown.first - kStep || v.kernel.end > v.grown.last + kStep;
    return v;
}

void ExpectAgreement(const Verdict& v)
{
    EXPECT_FALSE(v.missed) << "free, but the oracle touches in [" << v.exact.first << ", " << v.exact.last
                           << "]";
    EXPECT_FALSE(v.outside) << "[" << v.kernel.start << ", " << v.kernel.end << "] leaves out the oracle's ["
                            << v.exact.first << ", " << v.exact.last << "]";
    EXPECT_FALSE(v.tooWide) << "[" << v.kernel.start << ", " << v.kernel.end
                            << "] beyond the grown oracle's [" << v.grown.first << ", " << v.grown.last
                            << "]";
}

const qnTPoint3d<double> kUp(0, 0, 1);

TEST(CylinderTriangleInterval, ConfigurationTable)
{
    const double s30 = std::sin(M_PI / 6), c30 = std::cos(M_PI / 6);
    // Most numbers follow from travel over 10 units with radius 1. A plane at x = 5 is touched
    // while the centre goes from 4 to 6, hence 0.4 to 0.6. An edge at y = 0.5 is met half a chord
    // early, sqrt(1 - 0.25) = 0.866 before x = 3, hence 0.2134 to 0.7866. Along the axis, the
    // bottom falls from 5 to 0 and meets height 1 at t = 0.8.
    const struct
    {
        const char* name;
        double r, H;
        Move move;
        oracle::Triangle triangle;
        // Expected: collides with [start, end] (within a sampling step), or the 7000 error.
        bool collides;
        // A start of -1 marks a row without numbers of its own, whose result is compared with the
        // oracle's first and last contact.
        double start, end;
        // Set where the contact is a single moment and gives no interval, such as a bottom that
        // comes down to the vertex's height just at t = 1.
        bool error;
    } cases[] = {
        {"crossed completely",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(5, -20, -20), qnTPoint3d<double>(5, 20, -20), qnTPoint3d<double>(5, 0, 30)},
         true,
         0.4,
         0.6,
         false},
        {"intersected at both ends",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(-5, -3, 1), qnTPoint3d<double>(15, -3, 1), qnTPoint3d<double>(5, 8, 1)},
         true,
         0,
         1,
         false},
        {"above the top cap",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(-50, -50, 2.5), qnTPoint3d<double>(50, -50, 2.5),
          qnTPoint3d<double>(0, 50, 2.5)},
         false,
         1,
         0,
         false},
        {"touched only at the end",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 3), qnTPoint3d<double>(0, 0, 1), kUp, kUp},
         {qnTPoint3d<double>(0.2, 0, 1), qnTPoint3d<double>(3, 2, -1), qnTPoint3d<double>(3, -2, -1)},
         false,
         1,
         0,
         true},
        {"along the axis onto a perpendicular triangle",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 5), qnTPoint3d<double>(0, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(-3, -3, 1), qnTPoint3d<double>(3, -3, 1), qnTPoint3d<double>(0, 4, 1)},
         true,
         0.8,
         1,
         false},
        {"along the axis, the cap only partly over the triangle",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 5), qnTPoint3d<double>(0, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(0.5, -3, 1), qnTPoint3d<double>(4, -3, 1), qnTPoint3d<double>(0.5, 3, 1)},
         true,
         0.8,
         1,
         false},
        {"sliver of collinear vertices",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(5, -3, 1), qnTPoint3d<double>(5, 3, 1), qnTPoint3d<double>(5, 1, 1)},
         true,
         0.4,
         0.6,
         false},
        {"edge parallel to the motion",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(3, 0.5, 1), qnTPoint3d<double>(7, 0.5, 1), qnTPoint3d<double>(5, 3, 1)},
         true,
         (3 - std::sqrt(0.75)) / 10,
         (7 + std::sqrt(0.75)) / 10,
         false},
        {"edges parallel to the motion, outside",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(-3, 1.5, 1), qnTPoint3d<double>(13, 1.5, 1), qnTPoint3d<double>(5, 3, 1)},
         false,
         1,
         0,
         false},
        {"vertex grazing the rim",
         1,
         2,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp},
         {qnTPoint3d<double>(5, 1, 0), qnTPoint3d<double>(4, 3, -1), qnTPoint3d<double>(6, 3, -1)},
         false,
         1,
         0,
         true},
        {"30 degree turn about the tip",
         0.5,
         3,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), kUp, qnTPoint3d<double>(s30, 0, c30)},
         {qnTPoint3d<double>(0.6, -2, 2), qnTPoint3d<double>(0.6, 2, 2), qnTPoint3d<double>(0.6, 0, 4)},
         true,
         -1,
         -1,
         false},
        {"90 degree turn with travel",
         0.5,
         3,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(4, 0, 0), kUp, qnTPoint3d<double>(1, 0, 0)},
         {qnTPoint3d<double>(3, -2, 0.5), qnTPoint3d<double>(3, 2, 0.5), qnTPoint3d<double>(3, 0, 3)},
         true,
         -1,
         -1,
         false},
        {"90 degree turn past a small triangle",
         0.5,
         3,
         {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 0), kUp, qnTPoint3d<double>(1, 0, 0)},
         {qnTPoint3d<double>(1.4, -0.2, 1.4), qnTPoint3d<double>(1.6, 0.2, 1.4),
          qnTPoint3d<double>(1.5, 0, 1.7)},
         true,
         -1,
         -1,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cc::qnPreCalcCylinder pc = PreCalc(c.r, c.H, c.move);
        const TestTriangle tri(c.triangle, qnTPoint3d<double>(1, 0, 0));
        const Verdict v = Compare(pc, tri);
        ExpectAgreement(v);
        EXPECT_EQ(v.kernel.HasException(), c.error);
        if (c.error)
        {
            EXPECT_EQ(v.kernel.exception->GetCode(), 7000);
            EXPECT_EQ(v.kernel.exception->GetMessage(),
                      L"betw points exception , interval could not be set Cylinder");
            EXPECT_FALSE(v.kernel.collides);
            EXPECT_EQ(v.kernel.start, 0) << "the interval as the caller preset it";
            EXPECT_EQ(v.kernel.end, 1);
            // Rows with an error list 1 and 0, which the preset 0 and 1 in the result would not
            // match.
            continue;
        }
        EXPECT_EQ(v.kernel.collides, c.collides);
        if (c.collides)
        {
            if (c.start >= 0)
            {
                EXPECT_NEAR(v.kernel.start, c.start, kStep);
                EXPECT_NEAR(v.kernel.end, c.end, kStep);
            }
            else
            {
                // The oracle's first and last samples lie up to a step (and what
                // its spatial sampling misses of a grazing start) inside.
                EXPECT_NEAR(v.kernel.start, v.exact.first, 2 * kStep);
                EXPECT_NEAR(v.kernel.end, v.exact.last, 2 * kStep);
            }
        }
    }
}

TEST(CylinderTriangleInterval, EndsSnapAndNeedNoEvents)
{
    // The contact begins 5e-12 after the start: snapped to 0; ends at 0.2.
    const cc::qnPreCalcCylinder pc =
        PreCalc(1, 2, {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp});
    // The cylinder's front starts at x = 1, so the plane is 5e-11 away, and travel of 10 makes
    // that t = 5e-12.
    const double x = 1 + 5e-11;
    const TestTriangle tri(
        {qnTPoint3d<double>(x, -20, -20), qnTPoint3d<double>(x, 20, -20), qnTPoint3d<double>(x, 0, 30)});
    qnCheckRes r(false, 0, 1);
    cc::CylinderTriangleInterval(pc, tri.coll, r);
    ASSERT_TRUE(r.collides);
    EXPECT_EQ(r.start, 0);
    EXPECT_NEAR(r.end, 0.2, 1e-10);
    // 5e-12 before the end: snapped to 1.
    const double y = 9 - 5e-11;
    const TestTriangle late(
        {qnTPoint3d<double>(y, -20, -20), qnTPoint3d<double>(y, 20, -20), qnTPoint3d<double>(y, 0, 30)});
    qnCheckRes s(false, 0, 1);
    cc::CylinderTriangleInterval(pc, late.coll, s);
    ASSERT_TRUE(s.collides);
    EXPECT_NEAR(s.start, 0.8, 1e-10);
    EXPECT_EQ(s.end, 1);

    // This triangle crosses the cylinder throughout the move, so no contact begins or ends on the
    // way; a check at a single moment has to find it.
    EXPECT_TRUE(cc::CylinderTouchesTriangleAt(
        pc,
        TestTriangle(
            {qnTPoint3d<double>(-5, -3, 1), qnTPoint3d<double>(15, -3, 1), qnTPoint3d<double>(5, 8, 1)})
            .coll,
        0));
    // The cylinder reaches x = 1 at t = 0 and meets this triangle later, so the answer must be for
    // the given moment alone.
    EXPECT_FALSE(cc::CylinderTouchesTriangleAt(
        pc,
        TestTriangle(
            {qnTPoint3d<double>(3, -3, 1), qnTPoint3d<double>(4, -3, 1), qnTPoint3d<double>(4, 3, 1)})
            .coll,
        0));
}

TEST(CylinderTriangleInterval, ZeroLengthEdgeWithoutTurnThrows)
{
    // Two equal vertices: the zero edge's rim events cannot be set up.
    const cc::qnPreCalcCylinder pc =
        PreCalc(1, 2, {qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(10, 0, 0), kUp, kUp});
    // The doubled vertex lies inside the cylinder's path, so the contact is real, yet the call
    // throws instead of giving an interval. The sliver in the table has three distinct collinear
    // vertices and is handled.
    const TestTriangle tri(
        {qnTPoint3d<double>(5, 0, 1), qnTPoint3d<double>(5, 0, 1), qnTPoint3d<double>(5, 3, 1)},
        qnTPoint3d<double>(1, 0, 0));
    qnCheckRes r(false, 0, 1);
    try
    {
        cc::CylinderTriangleInterval(pc, tri.coll, r);
        ADD_FAILURE() << "no exception";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(e.GetCode(), 2189);
    }
}

// Random triangles around random moves, translations and turns of up to 90
// degrees: never free where the oracle touches, the interval holds every
// sampled contact and reaches no further than a slightly grown cylinder's
// contacts, within one sampling step.
TEST(CylinderTriangleInterval, RandomTrianglesAgainstTheOracle)
{
    oracle::RandomGeometry random(3301);
    int missed = 0, outside = 0, tooWide = 0, errors = 0, collisions = 0, contacts = 0, checked = 0,
        partial = 0;
    const int trials = 10000;
    for (int trial = 0; trial < trials; ++trial)
    {
        const double r = random.Number(0.2, 2);
        const double H = random.Number(0.3, 5);
        Move m;
        m.start = random.InBox(3);
        m.end = m.start + random.Unit() * random.Number(0, 8);
        m.startAxis = random.Unit();
        // Odd trials keep the axis and are pure translations; even ones turn by up to 90 degrees.
        m.endAxis = trial % 2 ? m.startAxis : random.Turned(m.startAxis, random.Number(0, M_PI / 2));
        const cc::qnPreCalcCylinder pc = PreCalc(r, H, m);
        // About a point of the cylinder at some t, or a little beside it.
        const double t = random.Number(0, 1);
        const oracle::PosedCylinder pose = PoseAt(pc, t);
        // The point lies from 20 percent below the bottom to 20 percent beyond the top, and up to
        // 1.5 radii to the side, so that hits and near misses are both likely.
        const qnTPoint3d<double> centre = pose.bottom + (pose.top - pose.bottom) * random.Number(-0.2, 1.2) +
                                          random.Unit() * (r * random.Number(0, 1.5));
        const TestTriangle tri(random.Around(centre, random.Number(0.1, 4)));
        if (tri.coll.Normal().GetLength2() == 0)
            continue;
        const Verdict v = Compare(pc, tri);
        ++checked;
        partial += v.kernel.collides && (v.kernel.start > 0 || v.kernel.end < 1);
        errors += v.kernel.HasException();
        collisions += v.kernel.collides;
        contacts += v.exact.any;
        if ((v.missed || v.outside || v.tooWide) && missed + outside + tooWide < 5)
            ADD_FAILURE() << "trial " << trial << ": kernel " << v.kernel.collides << " [" << v.kernel.start
                          << ", " << v.kernel.end << "], oracle " << v.exact.any << " [" << v.exact.first
                          << ", " << v.exact.last << "], grown " << v.grown.any << " [" << v.grown.first
                          << ", " << v.grown.last << "]";
        missed += v.missed;
        outside += v.outside;
        tooWide += v.tooWide;
    }
    EXPECT_EQ(missed, 0);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(tooWide, 0);
    // Compare sets no flag on an exception, so a kernel that failed often would still pass the
    // three checks above. With 10000 checked, 99 errors are the most allowed.
    EXPECT_LT(errors, checked / 100) << "errors are for the robust check, not the rule";
    EXPECT_GT(contacts, checked / 4) << "the triangles must reach the cylinder often";
    // Intervals from 0 to 1 say little about finding the moments of contact, so they may not
    // dominate.
    EXPECT_GT(partial, contacts / 2) << "most contacts must begin or end inside the motion";
    RecordProperty("errors", errors);
    RecordProperty("collisions", collisions);
    RecordProperty("contacts", contacts);
}
} // namespace
} // namespace cylinder_triangle_interval_tests
