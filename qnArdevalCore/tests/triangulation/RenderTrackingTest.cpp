// Render tracking of the three-direction stock: the proxies of the three
// nail directions, the stock's region invalidation of both models, and an
// oracle over real cuts (every changed nail interval lies in a nail box the
// render manager received from a proxy, and the groups of every changed nail
// are marked).
#include "triangulation/NailNeighbourStocks.h"

#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace RenderTrackingTest
{
using namespace Ardeval;
using P = qnvWorkpiece::Point;
using Box = qnvWorkpiece::Box;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Makes a three-direction stock filled with the cuboid from lo to hi. The mode is switched on
// before the geometry goes in, and the tests that use this stock count on surfaces 0, 1 and 2 for
// nails along X, Y and Z.
std::unique_ptr<qnvExtFieldWorkpiece> CubeStock(const P& lo, const P& hi, float precision)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(lo, hi), 0.0f, Box(), precision, Box());
    return stock;
}

// Axis 0 is x and 1 is y, while every other value falls through to z, so callers keep the axis
// within 0 to 2, for instance with (d + 1) % 3.
float Component(const P& p, int axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The tolerance is tight for the larger coordinates used here: near 100 two neighbouring floats
// are about 7.6e-6 apart, so 1e-5 allows a single rounding step.
void ExpectBox(const Box& box, const P& lo, const P& hi)
{
    EXPECT_NEAR(lo.x, box.min.x, 1e-5f);
    EXPECT_NEAR(lo.y, box.min.y, 1e-5f);
    EXPECT_NEAR(lo.z, box.min.z, 1e-5f);
    EXPECT_NEAR(hi.x, box.max.x, 1e-5f);
    EXPECT_NEAR(hi.y, box.max.y, 1e-5f);
    EXPECT_NEAR(hi.z, box.max.z, 1e-5f);
}

// Covers a proxy's life in order: created empty, created live from a stock, asked to report one
// interval, and constructed with a direction out of range.
TEST(RenderTracking, TheProxiesOfTheThreeDirections)
{
    // The corners and the edge lengths 8, 6 and 4 differ on each axis, so a value taken from the
    // wrong axis shows up in the comparisons below.
    const auto stock = CubeStock(P(1, 2, 3), P(9, 8, 7), 0.5f);
    qnvExtFieldRenderManager& manager = stock->GetRenderManager();
    EXPECT_EQ(stock.get(), manager.GetWorkpiece());

    qnvExtFieldRenderUpdateProxy proxies[3];
    // With false the proxies get no manager and a neutral scaling of count 0 and spacing 1. They
    // still accept InvalidateNailInterval, and the three counters checked after the loop show that
    // nothing came through.
    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, *stock, false);
    for (const qnvExtFieldRenderUpdateProxy& p : proxies)
    {
        EXPECT_TRUE(p.IsEmpty());
        EXPECT_EQ(nullptr, p.renderManager);
        EXPECT_EQ(0, p.scalingA.count);
        EXPECT_EQ(1.0f, p.scalingA.spacing);
        p.InvalidateNailInterval(3, 4, 1.0f, 2.0f);
    }
    EXPECT_EQ(0u, manager.GetInvalidationCount()) << "empty proxies leave the manager untouched";
    EXPECT_EQ(0u, manager.GetRegionCount());
    EXPECT_FALSE(manager.GetInvalidatedBox().IsInitialized());

    qnvExtFieldRenderUpdateProxy::CreateForAllDirections(proxies, *stock, true);
    // The same array is filled again, so a live proxy must replace every field that the empty one
    // left behind.
    for (std::uint32_t d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        const qnvExtFieldRenderUpdateProxy& p = proxies[d];
        const qnvListSurface& surface = stock->GetSurface(int(d));
        // The code runs against the direction index: X nails (0) have 3, Y nails (1) have 2 and Z
        // nails (2) have 1.
        EXPECT_EQ(3u - d, p.directionCode);
        EXPECT_EQ(&manager, p.renderManager);
        // A follows the surface's U axis, which is (d + 1) % 3, and B its V axis, (d + 2) % 3. For
        // X nails A is therefore Y and B is Z.
        EXPECT_EQ(surface.GetScalingU(), p.scalingA);
        EXPECT_EQ(surface.GetScalingV(), p.scalingB);
        // A tenth of the spacing on each side keeps the box well short of the neighbouring nails.
        // Along the nail the smaller of the two margins is used.
        EXPECT_FLOAT_EQ(0.1f * p.scalingA.spacing, p.marginA);
        EXPECT_FLOAT_EQ(0.1f * p.scalingB.spacing, p.marginB);
        EXPECT_EQ(std::min(p.marginA, p.marginB), p.marginNail);
        EXPECT_EQ(surface.GetBaseOffset(), p.baseOffset);
        // The world limits are taken along the nail itself, hence component d and not one of the
        // two grid axes.
        EXPECT_EQ(Component(stock->GetWorldBoxMax(), int(d)), p.worldUpper);
        EXPECT_EQ(Component(stock->GetWorldBoxMin(), int(d)), p.worldLower);
        EXPECT_EQ(0, p.nailA);
        EXPECT_EQ(0, p.nailB);
    }

    // A Y nail at (i, j): X around the second grid axis (X), Z around the first (Z).
    manager.SetBoxLog(true);
    const qnvExtFieldRenderUpdateProxy& y = proxies[1];
    y.InvalidateNailInterval(2, 5, 4.0f, 6.0f);
    ASSERT_EQ(1u, manager.GetBoxLog().size());
    const float z = y.scalingA.GetCoordinate(2), x = y.scalingB.GetCoordinate(5);
    // The interval ends 4 and 6 are widened by marginNail only, while the two grid coordinates are
    // points widened by their own margins. Swapping marginA and marginB would go unnoticed if both
    // spacings are equal.
    ExpectBox(manager.GetBoxLog()[0], P(x - y.marginB, 4.0f - y.marginNail, z - y.marginA),
              P(x + y.marginB, 6.0f + y.marginNail, z + y.marginA));
    EXPECT_EQ(1u, manager.GetInvalidationCount());
    EXPECT_EQ(1u, manager.GetRegionCount()) << "both invalidations, one each";

    // Stays empty if the constructor does not throw, so the final comparison fails in that case as
    // well.
    std::string thrown;
    try
    {
        const Scaling scalings[2] = {y.scalingA, y.scalingB};
        // The constructor takes the direction index 0 to 2, not the code stored in the proxy. A 3
        // is thus rejected here although it is the stored code of the X direction.
        qnvExtFieldRenderUpdateProxy bad(&manager, scalings, 3);
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(0, e.GetCode());
        thrown = misc::WideToAnsi(e.GetMessage());
    }
    EXPECT_EQ("Unexpected nail-direction in qnvExtFieldRenderUpdateProxy::qnvExtFieldRenderUpdateProxy!", thrown);
}

// Counts by asking only, so the marks stay in place and can be checked again afterwards, unlike
// with ReadAllGroups.
std::size_t MarkedGroups(qnvNailGroupField2d<AirGroup>& field)
{
    std::size_t marked = 0;
    const qnvNailGroupLayout& l = field.GetLayout();
    for (int gj = 0; gj < l.groupsPerColumn; ++gj)
        for (int gi = 0; gi < l.groupsPerRow; ++gi)
            marked += field.IsGroupChanged(gi, gj) ? 1 : 0;
    return marked;
}

// Reads every group, which clears their marks.
void ReadAllGroups(qnvNailGroupField2d<AirGroup>& field)
{
    const qnvNailGroupLayout& l = field.GetLayout();
    for (int gj = 0; gj < l.groupsPerColumn; ++gj)
        for (int gi = 0; gi < l.groupsPerRow; ++gi)
            field.GetCurrentGroup(gi, gj);
}

// Invalidates first a box beside the stock, then a small one inside it, then everything, and
// follows each through the manager, the group marks and the changed regions.
TEST(RenderTracking, RegionInvalidationOfTheThreeDirectionStock)
{
    const auto stock = CubeStock(P(0, 0, 0), P(40, 30, 20), 1.0f);
    qnvExtFieldRenderManager& manager = stock->GetRenderManager();
    // These pointers are used until the end of the test, so nothing in between may rebuild the
    // surfaces or their intersection structures.
    std::vector<qnvNailGroupField2d<AirGroup>*> single(3);
    for (int d = 0; d < 3; ++d)
    {
        single[d] = &stock->GetSurface(d).GetIntersectionStructures().Get(FieldInterleaving(1, 0)).GetNailGroups();
        // Clears the marks left from setting up the stock; otherwise the zero counts expected
        // below would not hold.
        ReadAllGroups(*single[d]);
    }

    // Outside the field: no group, but the manager and the rotational byte hear of it.
    EXPECT_FALSE(stock->GetRotationalFieldInstance().NeedsUpdate());
    stock->InvalidateRegion(Box(P(100, 100, 100), P(110, 120, 130)));
    EXPECT_EQ(1u, manager.GetInvalidationCount());
    EXPECT_EQ(1u, manager.GetRegionCount());
    EXPECT_TRUE(stock->GetRotationalFieldInstance().NeedsUpdate());
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(0u, MarkedGroups(*single[d])) << d;
    // The changed regions, each in its direction's order.
    ExpectBox(stock->GetChangedRegion(0), P(100, 100, 100), P(120, 130, 110));
    // Region d is stored in the order (d + 1, d + 2, d) modulo 3, with the nail axis last. For Y
    // nails that is (z, x, y), so the upper corner (110, 120, 130) becomes (130, 110, 120).
    ExpectBox(stock->GetChangedRegion(1), P(100, 100, 100), P(130, 110, 120));
    ExpectBox(stock->GetChangedRegion(2), P(100, 100, 100), P(110, 120, 130));

    // Drops the box at 100, since the expectations that follow are for the second box alone.
    stock->ResetChangedRegions();
    const Box inside(P(5.5f, 6.5f, 7.5f), P(6.5f, 7.5f, 8.5f));
    stock->InvalidateRegion(inside);
    ExpectBox(stock->GetChangedRegion(0), P(6.5f, 7.5f, 5.5f), P(7.5f, 8.5f, 6.5f));
    ExpectBox(stock->GetChangedRegion(1), P(7.5f, 5.5f, 6.5f), P(8.5f, 6.5f, 7.5f));
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        // The two grid axes of direction d, in the cyclic order that the surface uses for U and V.
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        EXPECT_GT(MarkedGroups(*single[d]), 0u);
        const qnvNailGroupLayout& l = single[d]->GetLayout();
        // The group of a nail inside the box is marked, a far one is not.
        const int a = int(Component(inside.min, u) + 0.5f), b = int(Component(inside.min, v) + 0.5f);
        // With spacing 1 and the field starting at 0, a nail's index is its coordinate. For X
        // nails, a = int(6.5 + 0.5) = 7 and b = int(7.5 + 0.5) = 8, which lies inside the box, and
        // integer division by the group size gives the group.
        EXPECT_TRUE(single[d]->IsGroupChanged(a / l.groupWidth, b / l.groupHeight));
        EXPECT_FALSE(single[d]->IsGroupChanged(l.groupsPerRow - 1, l.groupsPerColumn - 1));
    }

    // InvalidateAll: the nail-field box grown by twice the precision.
    manager.Reset();
    manager.SetBoxLog(true);
    stock->InvalidateAll();
    ASSERT_EQ(1u, manager.GetBoxLog().size());
    const Box& field = stock->GetFieldBox();
    // The precision is 1 here, so the box reaches 2 beyond the field on each side.
    const float grow = 2.0f * stock->GetPrecision();
    ExpectBox(manager.GetBoxLog()[0], field.min - P(grow, grow, grow), field.max + P(grow, grow, grow));
    for (int d = 0; d < 3; ++d)
    {
        const qnvNailGroupLayout& l = single[d]->GetLayout();
        EXPECT_EQ(std::size_t(l.groupsPerRow) * std::size_t(l.groupsPerColumn), MarkedGroups(*single[d]));
    }
}

// Each structure keeps its own group marks, so an invalidation that reached only the one in
// current use would leave stale groups in the others.
TEST(RenderTracking, EveryInterleavedStructureAndTheSingleOneAreMarked)
{
    const auto stock = CubeStock(P(0, 0, 0), P(40, 30, 20), 1.0f);
    for (const std::uint64_t divisions : {std::uint64_t(1), std::uint64_t(3)})
    {
        SCOPED_TRACE(divisions);
        stock->SetInterleaving(divisions, true);
        stock->SetSingleThreaded(true);
        for (int d = 0; d < 3; ++d)
        {
            auto& structures = stock->GetSurface(d).GetIntersectionStructures();
            // The bound is inclusive because the single structure comes on top of the interleaved
            // ones. Three divisions give a count of 3 and four structures; one division gives a
            // count of 0 and just the single structure.
            for (std::uint64_t k = 0; k <= structures.GetDivisionCount(); ++k)
                ReadAllGroups(structures.GetByIndex(k).GetNailGroups());
        }
        // Reaches beyond the stock on all sides, so every group of every structure has to be
        // marked.
        stock->InvalidateRegion(Box(P(-5, -5, -5), P(50, 50, 50)));
        for (int d = 0; d < 3; ++d)
        {
            auto& structures = stock->GetSurface(d).GetIntersectionStructures();
            EXPECT_EQ(divisions == 1 ? 0u : divisions, structures.GetDivisionCount());
            for (std::uint64_t k = 0; k <= structures.GetDivisionCount(); ++k)
            {
                auto& field = structures.GetByIndex(k).GetNailGroups();
                const qnvNailGroupLayout& l = field.GetLayout();
                EXPECT_EQ(std::size_t(l.groupsPerRow) * std::size_t(l.groupsPerColumn), MarkedGroups(field))
                    << "direction " << d << ", structure " << k;
            }
        }
    }
}

// The same checks for the stock with one nail direction, which keeps a single changed region in
// plain x, y, z order and also flags its sub-volumes.
TEST(RenderTracking, RegionInvalidationOfTheThreeAxisStock)
{
    qnvFieldWorkpiece stock;
    stock.InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(40, 30, 5)), 0.0f, Box(), 1.0f, Box());
    auto& groups = stock.GetNailGroups(FieldInterleaving(1, 0));
    const qnvNailGroupLayout& l = groups.GetLayout();
    for (int gj = 0; gj < l.groupsPerColumn; ++gj)
        for (int gi = 0; gi < l.groupsPerRow; ++gi)
            groups.GetCurrentGroup(gi, gj);
    // Reading the groups clears only the group marks; the sub-volumes carry their own flag, which
    // is reset by hand.
    for (qnvStockSubVolume& s : *stock.GetSubVolumes())
        s.changed = false;

    // A box near the origin touches the first group and the first sub-volume, while the last ones,
    // at the opposite corner, must stay unmarked.
    stock.InvalidateRegion(Box(P(1.5f, 1.5f, 0), P(2.5f, 2.5f, 1)));
    EXPECT_TRUE(groups.IsGroupChanged(0, 0));
    EXPECT_FALSE(groups.IsGroupChanged(l.groupsPerRow - 1, l.groupsPerColumn - 1));
    EXPECT_TRUE((*stock.GetSubVolumes())[0].changed);
    EXPECT_FALSE(stock.GetSubVolumes()->back().changed);
    ExpectBox(stock.GetChangedRegion(), P(1.5f, 1.5f, 0), P(2.5f, 2.5f, 1));

    stock.ResetChangedRegion();
    stock.InvalidateAll();
    const Box& field = stock.GetFieldBox();
    const float grow = 2.0f * stock.GetPrecision();
    ExpectBox(stock.GetChangedRegion(), field.min - P(grow, grow, grow), field.max + P(grow, grow, grow));
    // The last sub-volume and the last group were unmarked after the small box, so these two
    // checks show the effect of InvalidateAll.
    EXPECT_TRUE(stock.GetSubVolumes()->back().changed);
    EXPECT_TRUE(groups.IsGroupChanged(l.groupsPerRow - 1, l.groupsPerColumn - 1));
}

// The nails of every direction, as heights.
using Snapshot = std::vector<std::vector<std::vector<float>>>;

// Copies the heights, so the result survives later cuts. The nails of a direction are stored with
// a running fastest: nail (a, b) is entry b * GetCountU() + a, which the oracle below inverts.
// Heights are relative to the surface's base offset. Pending cuts are not included, so callers
// flush first.
Snapshot Take(const qnvExtFieldWorkpiece& stock)
{
    Snapshot snapshot(3);
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        for (int b = 0; b < s.GetCountV(); ++b)
            for (int a = 0; a < s.GetCountU(); ++a)
            {
                std::vector<float> heights;
                for (const qnvSurfaceElement& e : *s.GetNail(a, b))
                    heights.push_back(e.height);
                snapshot[d].push_back(std::move(heights));
            }
    }
    return snapshot;
}

// Borders count as inside, with 1e-4 to spare for rounding. An empty list gives false, so a
// changed point without any reported box fails.
bool InAnyBox(const std::vector<Box>& boxes, const P& p)
{
    const float e = 1e-4f;
    return std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
        return p.x >= b.min.x - e && p.x <= b.max.x + e && p.y >= b.min.y - e && p.y <= b.max.y + e &&
               p.z >= b.min.z - e && p.z <= b.max.z + e;
    });
}

// Untracked, the manager hears of each move's region once; tracked, of every
// changed interval besides.
TEST(RenderTracking, OnlyTrackedCutsReportTheirIntervals)
{
    using namespace nailneighbourtest;
    for (const std::int32_t tracking : {0, 1})
    {
        SCOPED_TRACE(tracking);
        // After the engine, which reads its settings anew.
        const std::unique_ptr<CutScene> scene = NewScene(3, 0.25f);
        const ScopedSetting<std::int32_t> smooth(&qnvEngineDebug::m_SmoothAnimation, tracking);
        qnvExtFieldWorkpiece& stock = scene->Ext();
        // Discards what building the scene reported, so the count covers the moves alone.
        stock.GetRenderManager().Reset();
        const std::vector<CutMove> moves = ZigZag(4, 1.3f, 18.7f, 1.1f, 2.3f, 7.9f);
        scene->Cut(Cutter::Ball, 5.0, moves);
        // Cuts may still be pending after Cut returns, and the count is complete only once they
        // are flushed.
        stock.FlushPendingCuts();
        const std::uint64_t calls = stock.GetRenderManager().GetInvalidationCount();
        // Untracked, the count is exact: one region for each move. Tracked, it depends on how many
        // nails the tool meets, so only a generous lower bound is checked.
        if (tracking == 0)
            EXPECT_EQ(moves.size(), calls);
        else
            EXPECT_GT(calls, 100 * moves.size());
    }
}

// The buffered road on 1 and 4 threads, each thread with its own proxies.
TEST(RenderTracking, BufferedCutsOnSeveralThreadsReportTheirIntervals)
{
    using namespace nailneighbourtest;
    for (const std::int32_t threads : {1, 4})
    {
        SCOPED_TRACE(threads);
        const std::unique_ptr<CutScene> scene = NewScene(3, 0.25f);
        const ScopedSetting<std::int32_t> smooth(&qnvEngineDebug::m_SmoothAnimation, 1);
        const ScopedSetting<std::int32_t> parallel(&qnvEngineDebug::m_ParallelSolidThreadCount, threads);
        qnvExtFieldWorkpiece& stock = scene->Ext();
        scene->engine->SetTool(
            enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(5.0, 20.0))), 77);
        const std::vector<CutMove> moves = ZigZag(6, 1.3f, 18.7f, 1.1f, 2.3f, 7.9f);
        // The moves are only queued here; SimulateBufferedCuts then works through them together,
        // which is where the thread count matters.
        for (const CutMove& m : moves)
            scene->engine->BufferedCut(m.start, m.end);
        std::vector<qnvMoveReport> reports;
        scene->engine->SimulateBufferedCuts(reports);
        stock.FlushPendingCuts();
        // Regions alone would stay far below this bound, so passing it needs interval reports from
        // the proxies with either thread count.
        EXPECT_GT(stock.GetRenderManager().GetInvalidationCount(), 100 * moves.size());
    }
}

// For each move, compares the nails before and after the cut and demands a marked group and a
// covering box for each difference. The oracle works from the nails alone and does not rely on
// what the cut claims to have changed.
TEST(RenderTracking, TrackedCutsReportEveryChangedIntervalAndMarkItsGroups)
{
    using namespace nailneighbourtest;
    const std::unique_ptr<CutScene> scene = NewScene(3, 0.25f);
    const ScopedSetting<std::int32_t> smooth(&qnvEngineDebug::m_SmoothAnimation, 1);
    qnvExtFieldWorkpiece& stock = scene->Ext();
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    std::size_t changedPoints = 0;
    const std::vector<CutMove> moves = ZigZag(8, 1.3f, 18.7f, 1.1f, 2.3f, 7.9f);
    for (std::size_t m = 0; m < moves.size(); ++m)
    {
        SCOPED_TRACE("move " + std::to_string(m));
        // Anything still pending from the previous move has to land before the snapshot, or it
        // would be charged to this move after the log was reset.
        stock.FlushPendingCuts();
        const Snapshot before = Take(stock);
        manager.Reset();
        manager.SetBoxLog(true);
        for (int d = 0; d < 3; ++d)
            ReadAllGroups(stock.GetSurface(d).GetIntersectionStructures().Get(FieldInterleaving(1, 0)).GetNailGroups());
        // Even moves use the ball cutter and odd ones the flat cutter, so both shapes go through
        // the same checks.
        scene->Cut(m % 2 == 0 ? Cutter::Ball : Cutter::Flat, 5.0, {moves[m]});
        stock.FlushPendingCuts();
        const Snapshot after = Take(stock);
        // The proxies' boxes only: 0.2 spacings across their nail (the
        // move's region, also logged, is tool-sized).
        std::vector<Box> boxes;
        for (const Box& box : manager.GetBoxLog())
        {
            const P e = box.max - box.min;
            // The nail spacing is 0.25, so a proxy's box is 0.2 * 0.25 = 0.05 wide across its
            // nail, and 0.051 leaves room for rounding. Two thin axes are required rather than
            // exactly two, as a very short interval may be thin along the nail too.
            const int thin = (e.x <= 0.051f ? 1 : 0) + (e.y <= 0.051f ? 1 : 0) + (e.z <= 0.051f ? 1 : 0);
            if (thin >= 2)
                boxes.push_back(box);
        }
        for (int d = 0; d < 3; ++d)
        {
            const qnvListSurface& s = stock.GetSurface(d);
            auto& groups = stock.GetSurface(d).GetIntersectionStructures().Get(FieldInterleaving(1, 0)).GetNailGroups();
            const qnvNailGroupLayout& l = groups.GetLayout();
            const int u = (d + 1) % 3, v = (d + 2) % 3;
            for (std::size_t n = 0; n < before[d].size(); ++n)
            {
                if (before[d][n] == after[d][n])
                    continue;
                // Inverts the order used by Take: with 81 nails along U, entry 200 is a = 38 and b
                // = 2.
                const int a = int(n % std::size_t(s.GetCountU())), b = int(n / std::size_t(s.GetCountU()));
                ASSERT_TRUE(groups.IsGroupChanged(a / l.groupWidth, b / l.groupHeight))
                    << "direction " << d << " nail " << a << " " << b;
                // Every height in one list and not in the other changed.
                std::vector<float> differing;
                // Needs both lists in ascending order, as the heights along a nail are. If {0, 10}
                // becomes {0, 7}, the result is {7, 10}: the old end and the new one must both lie
                // in a reported box.
                std::set_symmetric_difference(before[d][n].begin(), before[d][n].end(), after[d][n].begin(),
                                              after[d][n].end(), std::back_inserter(differing));
                for (const float h : differing)
                {
                    float world[3];
                    world[u] = s.GetScalingU().GetCoordinate(a);
                    world[v] = s.GetScalingV().GetCoordinate(b);
                    // Heights are relative to the base offset, while the logged boxes are in world
                    // coordinates.
                    world[d] = h + s.GetBaseOffset();
                    ++changedPoints;
                    ASSERT_TRUE(InAnyBox(boxes, P(world[0], world[1], world[2])))
                        << "direction " << d << " nail " << a << " " << b << " height " << h;
                }
            }
        }
    }
    // Guards against an empty success: if the moves missed the stock, no difference would be found
    // and the loops would pass without checking anything.
    EXPECT_GT(changedPoints, 1000u);
}
} // namespace RenderTrackingTest
