/*
 * Checks CheckIsCollidingInRegion, which tests a triangle against chosen nails of a stock,
 * optionally within a region box. MakeBlocks files the nails accepted by a filter under the blocks
 * the checker expects, for each of the three directions. MarkAllGroups before a check and
 * AnyGroupRead after it show whether the check got as far as reading a block. The final test
 * compares the answers with ExhaustiveDistance2, which measures the material intervals directly,
 * for several safety distances and two sets of candidates.
 */
#include "TriangleCheckTestSupport.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/collision/qnvTriangleCollisionChecker.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <cadcam/qnWildMagicAdapters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace triangle_region_check_test
{
using Ardeval::qnvCollisionQuery;
using Ardeval::qnvExtFieldWorkpiece;
using Ardeval::qnvListSurface;
using Ardeval::qnvSurfaceElementList;
using Checker = Ardeval::qnvTriangleCollisionChecker;
using P = cadcam::qnTPoint3d<float>;
using triangle_check_test_support::Stock;
using triangle_check_test_support::Tri;
using Request = qnvCollisionQuery::Request;
using Groups = Ardeval::qnvNailGroupField2d<Ardeval::AirGroup>;
using Blocks = Checker::CandidateBlocks[3];
// Whether nail (i, j) of direction d is a candidate.
using NailFilter = std::function<bool(int d, int i, int j)>;

Checker::Parameters Params(float safety)
{
    Checker::Parameters p;
    p.safetyDistance = safety;
    return p;
}

// Returns a reference into the stock, so marks set here are the ones a later check works with.
// MakeBlocks, MarkAllGroups and AnyGroupRead must share this structure: block keys only make sense
// with its layout.
Groups& GroupsOf(qnvExtFieldWorkpiece& stock, int d)
{
    return stock.GetSurface(d).GetIntersectionStructures().Get(Ardeval::FieldInterleaving(1, 0)).GetNailGroups();
}

// The candidate blocks as the mesh checker builds them: each chosen nail
// under the block of the single-core structure's groups that holds it.
void MakeBlocks(qnvExtFieldWorkpiece& stock, const NailFilter& filter, Blocks& blocks)
{
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvNailGroupLayout& l = GroupsOf(stock, d).GetLayout();
        const qnvListSurface& s = stock.GetSurface(d);
        // Rows off the layout's stride are skipped, and the others are renumbered before being
        // divided into blocks. With offset 0, stride 1, width 8 and height 4, nail (17, 9) goes
        // under block (2, 2). Nails are added to what the maps already hold, so callers start with
        // empty ones.
        for (int i = 0; i < s.GetCountU(); ++i)
            for (int j = 0; j < s.GetCountV(); ++j)
                if ((j - l.rowOffset) % l.rowStride == 0 && filter(d, i, j))
                    blocks[d][{i / l.groupWidth, (j - l.rowOffset) / l.rowStride / l.groupHeight}].insert({i, j});
    }
}

// The nails of the world box [lo, hi].
NailFilter InBox(const qnvExtFieldWorkpiece& stock, const P& lo, const P& hi)
{
    // The stock is captured by reference and must outlive the filter; the corners are copied.
    return [&stock, lo, hi](int d, int i, int j)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        const float a = s.GetScalingU().GetCoordinate(i), b = s.GetScalingV().GetCoordinate(j);
        // The grid axes follow the nail direction cyclically: for d = 1 (y), u is z and v is x.
        const std::size_t u = std::size_t((d + 1) % 3), v = std::size_t((d + 2) % 3);
        // Only the two grid coordinates are compared. The extent along the nail itself is ignored,
        // so a nail is accepted even if its material lies beyond the box.
        return a >= lo[u] && a <= hi[u] && b >= lo[v] && b <= hi[v];
    };
}

// A group whose changed mark is gone has been read. This holds only if MarkAllGroups ran just
// before the check being observed.
bool AnyGroupRead(qnvExtFieldWorkpiece& stock)
{
    for (int d = 0; d < 3; ++d)
    {
        const Groups& g = GroupsOf(stock, d);
        for (int gj = 0; gj < g.GetLayout().groupsPerColumn; ++gj)
            for (int gi = 0; gi < g.GetLayout().groupsPerRow; ++gi)
                if (!g.IsGroupChanged(gi, gj))
                    return true;
    }
    return false;
}

void MarkAllGroups(qnvExtFieldWorkpiece& stock)
{
    for (int d = 0; d < 3; ++d)
        GroupsOf(stock, d).MarkAllGroupsChanged();
}

Checker::Region RegionBox(const P& lo, const P& hi)
{
    Checker::Region r;
    r.box = Checker::Box(lo, hi);
    return r;
}

TEST(TriangleRegionCheck, FarRegionBoxIsFalseWithoutReadingABlock)
{
    Stock s;
    Blocks blocks;
    // Every nail is a candidate, so a negative answer can only come from the region box.
    MakeBlocks(s.stock, [](int, int, int) { return true; }, blocks);
    const Checker::Triangle t = Tri(P(4, 4, 1), P(6, 4, 1), P(4, 6, 1));
    const struct
    {
        P lo, hi;
        float safety;
        bool contact;
    } cases[] = {
        {P(7.0f, 7.0f, 0.0f), P(8, 8, 2), 0.5f, false}, // about 2.8 away
        {P(6.2f, 4.0f, 0.0f), P(7, 5, 2), 0.1f, false},  // 0.2 beyond the right corner's edge
        {P(6.2f, 4.0f, 0.0f), P(7, 5, 2), 0.3f, true},
        {P(4.5f, 4.5f, 0.0f), P(5, 5, 2), 0.0f, true},   // the region holds part of the triangle
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "region from " << c.lo.x << ", safety " << c.safety);
        // Needed for each case, as an earlier check that read blocks leaves their marks cleared.
        MarkAllGroups(s.stock);
        qnvCollisionQuery query;
        EXPECT_EQ(c.contact, Checker::CheckIsCollidingInRegion(t, s.stock, blocks, RegionBox(c.lo, c.hi),
                                                               Params(c.safety), query));
        // Without contact no block may have been read, which shows that the box alone settled the
        // answer.
        EXPECT_EQ(c.contact, AnyGroupRead(s.stock));
    }
}

TEST(TriangleRegionCheck, EmptyCandidateMapsAreFalse)
{
    Stock s;
    const Checker::Triangle t = Tri(P(4, 4, 1), P(6, 4, 1), P(4, 6, 1));
    Blocks none;
    qnvCollisionQuery query;
    EXPECT_FALSE(Checker::CheckIsCollidingInRegion(t, s.stock, none, Checker::Region(), Params(0.1f), query));
    // The same with empty nail sets under every block.
    Blocks emptySets;
    MakeBlocks(s.stock, [](int, int, int) { return true; }, emptySets);
    // The block keys stay and only their nail sets are emptied, so a block without nails must not
    // count as a candidate.
    for (auto& direction : emptySets)
        for (auto& entry : direction)
            entry.second.clear();
    EXPECT_FALSE(Checker::CheckIsCollidingInRegion(t, s.stock, emptySets, Checker::Region(), Params(0.1f), query));
    Blocks all;
    MakeBlocks(s.stock, [](int, int, int) { return true; }, all);
    // The control: the same triangle touches once the nails are present, so the two negative
    // answers above are due to the missing candidates.
    EXPECT_TRUE(Checker::CheckIsCollidingInRegion(t, s.stock, all, Checker::Region(), Params(0.1f), query));
}

// A triangle far larger than the region box and its blocks crosses the box
// with all its edges outside and no box corner on it.
TEST(TriangleRegionCheck, LargeTriangleThroughASmallRegionBoxIsFound)
{
    Stock s;
    const P lo(4, 4, 0.5f), hi(5, 5, 1.5f), shift(4, 4, 0.5f);
    // The flat triangle cuts the box at half height, z = 1. The tilted one, once shifted, lies in
    // x + y + z = 10 and passes through the box's centre (4.5, 4.5, 1); the corners add up to 8.5,
    // 9.5, 10.5 or 11.5, so none is on it.
    const struct
    {
        const char* name;
        Checker::Triangle t;
    } cases[] = {
        {"flat", Tri(P(-16, -16, 1), P(44, -16, 1), P(-16, 44, 1))},
        {"tilted", Tri(P(-20, -20, 41.5f) + shift, P(40, -20, -18.5f) + shift, P(-20, 40, -18.5f) + shift)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Blocks blocks;
        MakeBlocks(s.stock, InBox(s.stock, lo, hi), blocks);
        qnvCollisionQuery query(Request{true, false}, nullptr, nullptr);
        ASSERT_TRUE(Checker::CheckIsCollidingInRegion(c.t, s.stock, blocks, RegionBox(lo, hi), Params(0.05f), query));
        ASSERT_TRUE(query.HasCollisionPoint());
        const P p = query.GetCollisionPoint();
        // On a candidate nail: its two grid coordinates lie in the region
        // box (the nail may meet the triangle beyond it).
        int inside = 0;
        for (std::size_t k = 0; k < 3; ++k)
            inside += p[k] >= lo[k] && p[k] <= hi[k];
        EXPECT_GE(inside, 2);
        // The point passed as both segment ends gives a point-to-triangle distance. The small
        // addend allows for float rounding.
        EXPECT_LE(cadcam::GetSegmentTriangleSquaredDistance(p, p, c.t.p[0], c.t.p[1], c.t.p[2]), 0.05f * 0.05f + 1e-5f);
        if (c.name[0] != 'f')
            continue;
        // Lifted 0.3 above the stock it no longer touches.
        Checker::Triangle above = c.t;
        for (P& v : above.p)
            v.z = 2.3f;
        // The region's top is raised to 2.5 so that the box still contains part of the triangle at
        // z = 2.3. The negative answer must then come from the nails, 0.3 away against a safety
        // distance of 0.05.
        EXPECT_FALSE(Checker::CheckIsCollidingInRegion(above, s.stock, blocks, RegionBox(lo, P(5, 5, 2.5f)),
                                                       Params(0.05f), query));
    }
}

// The oracle: the smallest squared distance from the triangle to any
// material interval of the candidate nails, measured whole.
float ExhaustiveDistance2(const qnvExtFieldWorkpiece& stock, const Checker::Triangle& t, float reach,
                          const NailFilter& filter)
{
    // Stays this large when no candidate interval is within reach, which is above any squared
    // safety distance used here.
    float best = 3e38f;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& s = stock.GetSurface(d);
        const std::size_t u = std::size_t((d + 1) % 3), v = std::size_t((d + 2) % 3);
        float lo[3] = {3e38f, 3e38f, 3e38f}, hi[3] = {-3e38f, -3e38f, -3e38f};
        for (const P& p : t.p)
            for (std::size_t k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        for (int i = 0; i < s.GetCountU(); ++i)
        {
            const float a = s.GetScalingU().GetCoordinate(i);
            // Such a nail is farther than reach from the triangle's bounds and so from the
            // triangle. The result is therefore reliable only up to reach, which must exceed the
            // largest safety distance: 0.31 against 0.3.
            if (a < lo[u] - reach || a > hi[u] + reach)
                continue;
            for (int j = 0; j < s.GetCountV(); ++j)
            {
                const float b = s.GetScalingV().GetCoordinate(j);
                if (b < lo[v] - reach || b > hi[v] + reach || !filter(d, i, j))
                    continue;
                const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                // Elements pair up as start and end of material: heights 0, 0.5, 1.2, 2 give [0,
                // 0.5] and [1.2, 2]. An empty nail adds nothing.
                for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
                {
                    P s0, s1;
                    s0[u] = s1[u] = a;
                    s0[v] = s1[v] = b;
                    // Heights are relative to the surface's base offset, which has to be added to
                    // get world coordinates along d.
                    s0[std::size_t(d)] = s.GetBaseOffset() + nail[e].height;
                    s1[std::size_t(d)] = s.GetBaseOffset() + nail[e + 1].height;
                    best = std::min(best, cadcam::GetSegmentTriangleSquaredDistance(s0, s1, t.p[0], t.p[1], t.p[2]));
                }
            }
        }
    }
    return best;
}

TEST(TriangleRegionCheck, AgreesWithExhaustiveIntervalsOnACutStock)
{
    Stock s;
    std::mt19937 rng(97);
    triangle_check_test_support::CutRandomBoxes(s.stock, rng);
    const NailFilter every = [](int, int, int) { return true; };
    // Drops every third nail along a row, shifted from row to row: for d = 0, nail (1, 1) gives 3
    // and is dropped, while (1, 0) is kept.
    const NailFilter some = [](int d, int i, int j) { return (i + 2 * j + d) % 3 != 0; };
    Blocks all, part;
    MakeBlocks(s.stock, every, all);
    MakeBlocks(s.stock, some, part);
    std::uniform_real_distribution<float> place(-0.5f, 10.5f), height(-1.5f, 3.5f), edge(0.05f, 3.0f);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    const float safeties[3] = {0.0f, 0.05f, 0.3f};
    int contacts[3] = {0, 0, 0};
    for (int n = 0; n < 600; ++n)
    {
        const P c(place(rng), place(rng), height(rng));
        const float l = edge(rng);
        Checker::Triangle t;
        // Corners scatter around c in proportion to l, giving triangles from tiny to several units
        // across.
        for (P& p : t.p)
            p = c + P(gauss(rng), gauss(rng), gauss(rng)) * (l * 0.5f);
        // Measured once per candidate set, as the distance doesn't depend on the safety distance.
        const float truth[2] = {ExhaustiveDistance2(s.stock, t, 0.31f, every),
                                ExhaustiveDistance2(s.stock, t, 0.31f, some)};
        for (int si = 0; si < 3; ++si)
            for (int mask = 0; mask < 2; ++mask)
            {
                const float safety = safeties[si];
                SCOPED_TRACE(testing::Message() << "triangle " << n << ", safety " << safety << ", mask " << mask);
                qnvCollisionQuery query(Request{true, false}, nullptr, nullptr);
                const bool found = Checker::CheckIsCollidingInRegion(t, s.stock, mask == 0 ? all : part,
                                                                     Checker::Region(), Params(safety), query);
                // Both sides are squared, and a distance equal to the safety distance counts as
                // contact. With safety 0, only a triangle that meets material has a distance of 0.
                ASSERT_EQ(truth[mask] <= safety * safety, found);
                if (!found)
                    continue;
                // Only the full candidate set is counted, so each total is at most 600, one per
                // triangle.
                contacts[si] += mask == 0;
                // The point recorded is the interval's point nearest the triangle.
                ASSERT_TRUE(query.HasCollisionPoint());
                const P p = query.GetCollisionPoint();
                ASSERT_LE(cadcam::GetSegmentTriangleSquaredDistance(p, p, t.p[0], t.p[1], t.p[2]),
                          safety * safety + 1e-5f);
            }
    }
    // Enough of both answers at every safety distance.
    for (const int count : contacts)
    {
        // The limits are 10% and 90% of the 600 triangles, so a checker that gave the same answer
        // throughout would fail here too.
        EXPECT_GT(count, 60);
        EXPECT_LT(count, 540);
    }
}
} // namespace triangle_region_check_test
