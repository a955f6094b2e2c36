#include "FaceScanning/OutlineCases.h"

#include "DebugMessageCapture.h"

#include "SolidIntersection/FaceScanning/qnvHalfSphereSegments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace half_sphere_segments_test
{
using namespace sitest;
using Ardeval::qnvSweepGrid;
using Ardeval::SI::FaceScanning::qnvHalfSphereSegments;
using sioracle::P3;

namespace
{
const qnvSweepGrid& Grid()
{
    return OutlineGrid();
}

constexpr double kBand = kOutlineBand;
constexpr float kRadius = 3.0f;
const P3 kCentre = kOutlineCentre;

struct SphereCase
{
    const char* name;
    P3 orientation;
    std::vector<P3> moves; // none, one or two
    // The caps coincide: the face is only the equator, but a sliver of the
    // tip side may be set (covered by the sphere at the end of the move).
    bool degenerate = false;
    // Both caps inverted and crossing: the repair scans their whole halves,
    // which may add nails of the tip side near the silhouette; unrepaired
    // arcs may lose some.
    bool repaired = false;
};

P3 U(double x, double y, double z)
{
    return Unit(x, y, z);
}

// Orientation and move cases: vertical up and down, horizontal (caps seen
// edge-on), moves along and against the orientation, perpendicular to it,
// and moves whose grid-plane direction is parallel to the orientation's.
std::vector<SphereCase> Cases()
{
    return {
        {"static, tilted up", U(0.3, 0.2, 1), {}},
        {"static, tilted down", U(0.3, 0.2, -1), {}},
        {"static, vertical up", {0, 0, 1}, {}},
        {"static, vertical down", {0, 0, -1}, {}},
        {"static, horizontal", U(1, 0.3, 0), {}},
        {"vertical up, horizontal move", {0, 0, 1}, {U(1, 0.5, 0)}},
        {"vertical up, rising move", {0, 0, 1}, {U(1, 0.5, 1)}},
        {"vertical down, horizontal move", {0, 0, -1}, {U(1, 0.5, 0)}},
        {"tilted, vertical move up", U(0.3, 0.2, 1), {{0, 0, 1}}},
        {"tilted, vertical move down", U(0.3, 0.2, 1), {{0, 0, -1}}},
        {"tilted, horizontal move", U(0.3, 0.2, 1), {U(-1, 2, 0)}},
        {"tilted, falling move", U(0.3, 0.2, 1), {U(-1, 2, -1)}},
        {"tilted, rising move", U(0.3, 0.2, 1), {U(2, -1, 1)}},
        {"tilted down, horizontal move", U(0.3, 0.2, -1), {U(-1, 2, 0)}},
        {"tilted down, rising move", U(0.5, 0.2, -1), {U(1, 1, 1)}},
        // Both caps inverted and crossing: their trimmed arcs are repaired to halves.
        {"tilted down, falling move", U(-0.054, 0.31, -0.949), {U(-0.479, 0.612, -0.63)}, false, true},
        {"tilted down, steeply falling move", U(0.288, -0.15, -0.946), {U(0.78, -0.27, -0.563)}, false, true},
        {"shallow down, steep falling move", U(0.659, 0.684, -0.313), {U(0.227, 0.332, -0.916)}, false, true},
        {"two falling moves, tilted down",
         U(-0.054, 0.31, -0.949),
         {U(-0.479, 0.612, -0.63), U(0.5, 0.4, -0.6)},
         false,
         true},
        {"horizontal, horizontal move", U(1, 0.3, 0), {U(-0.3, 1, 0)}},
        {"horizontal, falling move", U(1, 0.3, 0), {U(-0.3, 1, -1)}},
        {"move along the orientation", U(0.3, 0.2, 1), {U(0.3, 0.2, 1)}},
        {"move against the orientation", U(0.3, 0.2, 1), {U(-0.3, -0.2, -1)}, true},
        {"move perpendicular to the orientation",
         U(0.3, 0.2, 1),
         {sioracle::Cross(U(0.3, 0.2, 1), U(0, 1, 0))}},
        {"parallel XY directions, rising", U(0.6, 0.2, 1), {U(0.6, 0.2, 0.5)}},
        {"parallel XY directions, falling", U(0.6, 0.2, 1), {U(0.6, 0.2, -0.5)}},
        {"opposite XY directions", U(0.6, 0.2, 1), {U(-0.6, -0.2, 0.3)}},
        {"opposite XY directions, falling", U(0.6, 0.2, 1), {U(-0.6, -0.2, -1)}},
        {"horizontal, parallel move", U(1, 0.3, 0), {U(1, 0.3, 0.4)}},
        {"two moves", U(0.3, 0.2, 1), {U(-1, 2, 0), U(-2, -1, 0)}},
        {"two moves, rising and falling", U(0.3, 0.2, 1), {U(-1, 1, 0.5), U(1, -2, -1)}},
        {"two moves, vertical orientation", {0, 0, 1}, {U(1, 0, 0), U(0, 1, 0)}},
        {"two moves, the second vertical", U(0.3, 0.2, 1), {U(-1, 2, 0), {0, 0, 1}}},
        {"two moves, the first parallel to the orientation in XY",
         U(0.6, 0.2, 1),
         {U(0.6, 0.2, -0.5), U(-1, 2, 0)}},
        {"two moves, antiparallel to each other", U(0.3, 0.2, 1), {U(-1, 2, 0), U(1, -2, 0)}},
        {"two moves, horizontal orientation", U(1, 0.3, 0), {U(-0.3, 1, 0), U(-1, -0.5, 0)}},
    };
}

void Fill(qnvHalfSphereSegments& s, const SphereCase& c)
{
    const auto record = [](const P3& v) { return UnitRecord(v); };
    if (c.moves.empty())
        s.SetStatic(ToPoint(kCentre), record(c.orientation));
    else if (c.moves.size() == 1)
        s.SetSwept(ToPoint(kCentre), record(c.orientation), record(c.moves[0]));
    else
        s.SetSwept(ToPoint(kCentre), record(c.orientation), record(c.moves[0]), record(c.moves[1]));
}

// The lower sphere surface on the tip side of the equator and behind every move.
void RunTable(bool repair)
{
    DebugMessageCapture settings(false, repair ? "" : "DontRepairEllipseScanning=1");
    int substantial = 0, repairedCases = 0;
    for (const SphereCase& c : Cases())
    {
        SCOPED_TRACE(c.name);
        qnvHalfSphereSegments sphere(&Grid(), kRadius);
        Fill(sphere, c);
        sioracle::LowerSphere region{kCentre, kRadius, {c.orientation}};
        if (c.degenerate)
        {
            const NailSet nails = ScanOutline(sphere.CollectSegments(), Grid(), false);
            for (int j = 0; j < nails.rows; ++j)
                for (int i = 0; i < nails.columns; ++i)
                    if (nails.Has(i, j))
                    {
                        EXPECT_TRUE(region.Contains(NailX(Grid(), i), NailY(Grid(), j))) << i << ", " << j;
                    }
            EXPECT_LT(nails.Count(), 60);
            continue;
        }
        const sioracle::LowerSphere tipSide = region;
        for (const P3& m : c.moves)
            region.keepBehind.push_back(m);
        const sioracle::Region contains = [&region](double x, double y) { return region.Contains(x, y); };
        if (c.repaired)
        {
            const NailSet nails = ScanOutline(sphere.CollectSegments(), Grid(), false);
            int missing = 0, extra = 0;
            for (int j = 0; j < nails.rows; ++j)
                for (int i = 0; i < nails.columns; ++i)
                {
                    const double x = NailX(Grid(), i), y = NailY(Grid(), j);
                    const bool expected = region.Contains(x, y);
                    if (expected == nails.Has(i, j) || sioracle::NearBoundary(contains, x, y, kBand))
                        continue;
                    (expected ? missing : extra) += 1;
                    if (!expected)
                    {
                        EXPECT_TRUE(tipSide.Contains(x, y))
                            << "extra nail off the tip side at " << x << ", " << y;
                    }
                }
            if (repair)
            {
                EXPECT_EQ(0, missing);
            }
            else
            {
                EXPECT_EQ(0, extra);
            }
            ++repairedCases;
            continue;
        }
        const int inside = ExpectOutline(sphere.CollectSegments(), Grid(), false, contains, kBand, false);
        if (sphere.isEmpty)
        {
            EXPECT_EQ(0, inside);
        }
        substantial += inside > 100 ? 1 : 0;
    }
    EXPECT_EQ(4, repairedCases);
    EXPECT_GE(substantial, 15);
}
} // namespace

TEST(HalfSphereSegments, OutlineIsTheLowerSurfaceBehindTheCaps)
{
    RunTable(true);
}

TEST(HalfSphereSegments, OutlineWithoutRepairingTrimmedCaps)
{
    RunTable(false);
}

TEST(HalfSphereSegments, StaticAndDegenerateFills)
{
    using V = cadcam::qnTPoint2d<float>;
    qnvHalfSphereSegments sphere(&Grid(), kRadius);
    EXPECT_TRUE(sphere.isEmpty);
    EXPECT_TRUE(sphere.CollectSegments().segments.empty());

    // Vertical up: one whole circle.
    sphere.SetStatic(ToPoint(kCentre), UnitRecord({0, 0, 1}));
    ASSERT_EQ(1u, sphere.CollectSegments().segments.size());
    EXPECT_EQ(&sphere.outline, sphere.collection.segments[0]);
    EXPECT_TRUE(sphere.outline.isFull);
    // Pointing down: nothing.
    sphere.SetStatic(ToPoint(kCentre), UnitRecord({0, 0, -1}));
    EXPECT_TRUE(sphere.isEmpty);
    EXPECT_TRUE(sphere.CollectSegments().segments.empty());
    EXPECT_TRUE(sphere.collection.IsEmpty());
    // Horizontal: the half circle and the equator seen edge-on as a line.
    sphere.SetStatic(ToPoint(kCentre), UnitRecord({1, 0, 0}));
    EXPECT_FALSE(sphere.outline.isFull);
    EXPECT_TRUE(sphere.capIsLine[0]);
    EXPECT_EQ(0.0f, sphere.cap[0].minor);
    ASSERT_EQ(2u, sphere.CollectSegments().segments.size());
    EXPECT_EQ(&sphere.outline, sphere.collection.segments[0]);
    EXPECT_EQ(&sphere.capLine[0], sphere.collection.segments[1]);

    // A vertical orientation pointing up and a horizontal move: the static
    // outline of the move's direction.
    qnvHalfSphereSegments reference(&Grid(), kRadius);
    reference.SetStatic(ToPoint(kCentre), UnitRecord(Unit(1, 2, 0)));
    sphere.SetSwept(ToPoint(kCentre), UnitRecord({0, 0, 1}), UnitRecord(Unit(1, 2, 0)));
    EXPECT_EQ(reference.outline.arcStart, sphere.outline.arcStart);
    EXPECT_EQ(reference.outline.arcEnd, sphere.outline.arcEnd);
    EXPECT_EQ(reference.capIsLine[0], sphere.capIsLine[0]);

    // Parallel grid-plane directions drop caps and never trim them: a kept cap
    // is still its whole half.
    sphere.SetSwept(ToPoint(kCentre), UnitRecord(Unit(0.6, 0.2, 1)), UnitRecord(Unit(0.6, 0.2, -0.5)));
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        if (sphere.capIsLine[i] || !sphere.cap[i].HasEmptyRange())
        {
            const V d = sphere.cap[i].minorAxis;
            EXPECT_NEAR(-d.y * kRadius, sphere.cap[i].arcStart.x, 1e-5f);
            EXPECT_NEAR(d.x * kRadius, sphere.cap[i].arcStart.y, 1e-5f);
        }
    }

    // The collection lists the outline, then each cap's line or ellipse.
    sphere.SetSwept(ToPoint(kCentre), UnitRecord(Unit(1, 0.3, 0)), UnitRecord(Unit(-0.3, 1, -1)));
    qnvSegmentCollection& c = sphere.CollectSegments();
    ASSERT_EQ(3u, c.segments.size());
    EXPECT_EQ(&sphere.outline, c.segments[0]);
    EXPECT_EQ(&sphere.capLine[0], c.segments[1]);
    EXPECT_EQ(&sphere.cap[1], c.segments[2]);
}

// A pair of inverted caps crossing within the silhouette: repaired they are
// whole halves again with the outline of the orientation; unrepaired they
// keep the ends their trimming gave them.
TEST(HalfSphereSegments, RepairOfTrimmedCapsFollowsTheSetting)
{
    const auto fill = [](qnvHalfSphereSegments& s) {
        s.SetSwept(ToPoint(kCentre), UnitRecord(U(-0.054, 0.31, -0.949)),
                   UnitRecord(U(-0.479, 0.612, -0.63)));
    };
    qnvHalfSphereSegments repaired(&Grid(), kRadius);
    fill(repaired);
    for (int i = 0; i < 2; ++i)
    {
        const cadcam::qnTPoint2d<float> d = repaired.cap[i].minorAxis;
        EXPECT_NEAR(-d.y * kRadius, repaired.cap[i].arcStart.x, 1e-5f);
        EXPECT_NEAR(d.y * kRadius, repaired.cap[i].arcEnd.x, 1e-5f);
        EXPECT_TRUE(repaired.cap[i].inverted);
    }
    qnvHalfSphereSegments halfCircle(&Grid(), kRadius);
    halfCircle.SetStatic(ToPoint(kCentre), UnitRecord(U(-0.054, 0.31, -0.949)));
    EXPECT_EQ(halfCircle.outline.arcStart, repaired.outline.arcStart);
    EXPECT_EQ(halfCircle.outline.arcEnd, repaired.outline.arcEnd);

    DebugMessageCapture settings(false, "DontRepairEllipseScanning=1");
    qnvHalfSphereSegments trimmed(&Grid(), kRadius);
    fill(trimmed);
    // Both caps end where they cross.
    EXPECT_EQ(trimmed.cap[0].arcEnd, trimmed.cap[1].arcStart);
    EXPECT_NE(repaired.cap[0].arcEnd, trimmed.cap[0].arcEnd);
    EXPECT_NE(halfCircle.outline.arcEnd, trimmed.outline.arcEnd);
}
} // namespace half_sphere_segments_test
