// The whole-stock detector on seeded random cut stocks against a plain
// flood fill over the Z nails' material intervals, kept apart from the
// detector: two intervals of neighbouring Z nails belong together when
// they overlap by at least one spacing. Pieces are parted by through slots
// four spacings wide and every other cut keeps a margin and a floor of
// several spacings, so no significance, bridging or sampling rule can
// decide otherwise.
#include "RandomPiecesSupport.h"
#include "ScopedSettingSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetector.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <vector>

namespace ChunkDetectorOracleTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using settingstest::ScopedSetting;

// One stretch of material on a Z nail. The elements of a nail come in pairs, entry then exit, so k
// is the even index of the entry and k + 1 that of the exit: the third interval of a nail has k =
// 4.
struct ZInterval
{
    int i, j;
    std::size_t k;
};

// Components of the Z intervals (4-neighbour nails, overlap >= spacing).
struct ZFloodFill
{
    std::vector<ZInterval> intervals;
    // Runs parallel to intervals. The value is the index of the interval that ended up as root,
    // not a dense number, so it only tells equal from different.
    std::vector<std::size_t> component;
    std::size_t count = 0;

    explicit ZFloodFill(const qnvListSurface& z, float spacing)
    {
        const int nu = z.GetCountU(), nv = z.GetCountV();
        std::vector<std::size_t> first(std::size_t(nu) * std::size_t(nv) + 1, 0);
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i)
            {
                // The pairs of one nail are pushed without a gap, so the pair that starts at
                // element p has the number first + p / 2: with first = 10 and p = 4 it is interval
                // 12. The join below depends on this.
                first[std::size_t(i) + std::size_t(j) * nu] = intervals.size();
                const qnvSurfaceElementList& nail = *z.GetNail(i, j);
                // Written as k + 1 < size because size - 1 would wrap around on an empty nail.
                for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                    intervals.push_back({i, j, k});
            }
        first.back() = intervals.size();
        std::vector<std::size_t> parent(intervals.size());
        std::iota(parent.begin(), parent.end(), std::size_t(0));
        // Walks up to the root, which is its own parent, and points visited entries at their
        // grandparent on the way to keep later walks short.
        const auto find = [&](std::size_t a) {
            while (parent[a] != a)
                a = parent[a] = parent[parent[a]];
            return a;
        };
        const auto cell = [&](int i, int j) { return std::size_t(i) + std::size_t(j) * nu; };
        const auto join = [&](int i0, int j0, int i1, int j1) {
            const qnvSurfaceElementList& a = *z.GetNail(i0, j0);
            const qnvSurfaceElementList& b = *z.GetNail(i1, j1);
            // All pairs are tried, since a long interval can overlap several of the neighbour's
            // and so tie them together. With a spacing of 0.25, 0..2 and 1.75..5 overlap by 0.25
            // and are joined; 0..2 and 1.8..5 overlap by 0.2 and are not. Disjoint intervals give
            // a negative overlap.
            for (std::size_t p = 0; p + 1 < a.size(); p += 2)
                for (std::size_t q = 0; q + 1 < b.size(); q += 2)
                    if (std::min(a[p + 1].height, b[q + 1].height) - std::max(a[p].height, b[q].height) >= spacing)
                        parent[find(first[cell(i0, j0)] + p / 2)] = find(first[cell(i1, j1)] + q / 2);
        };
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i)
            {
                // Looking only towards higher i and j meets every neighbouring pair once.
                if (i + 1 < nu)
                    join(i, j, i + 1, j);
                if (j + 1 < nv)
                    join(i, j, i, j + 1);
            }
        component.resize(intervals.size());
        std::set<std::size_t> roots;
        // Roots can change until the last join, so the components are read off only now. An
        // interval that overlaps nothing is its own root and counts as a component.
        for (std::size_t n = 0; n < intervals.size(); ++n)
            roots.insert(component[n] = find(n));
        count = roots.size();
    }
};

// 20 to 50 cuts: through slots along x or y on lines 3 mm apart, pockets,
// plunges and slots of ball and flat tools between them.
void CutRandomStock(CutScene& scene, unsigned seed)
{
    // The draws are consumed in order, so an added or moved draw changes the cuts after it. The
    // standard leaves the distribution's algorithm to the library, so a seed can give different
    // stocks on different platforms.
    std::mt19937 random(seed);
    const int cuts = std::uniform_int_distribution<int>(20, 50)(random);
    std::vector<float> partsX, partsY;
    for (float line : {3.0f, 6.0f, 9.0f})
    {
        if (random() % 2)
            partsX.push_back(line);
        if (random() % 2)
            partsY.push_back(line);
    }
    // The parting slots count towards the total: 20 cuts with two x lines and one y line leave 17
    // for the rest, and at least 20 - 6 = 14 remain.
    randompieces::CutBetweenPartingSlots(scene, random, partsX, partsY, cuts - int(partsX.size() + partsY.size()),
                                         12.0f, 12.0f);
}

TEST(ChunkDetectorOracle, RandomCutStocks)
{
    for (unsigned seed = 1; seed <= 4; ++seed)
        for (bool merge : {true, false})
        {
            SCOPED_TRACE(std::to_string(seed) + (merge ? " merge" : " leftover sets"));
            // The stock is cut afresh for each mode, because the marking writes its ids into the
            // nails.
            CutScene scene(3, Point(0, 0, 0), Point(12, 12, 5), 0.25f);
            CutRandomStock(scene, seed);
            qnvExtFieldWorkpiece& stock = scene.Ext();
            const qnvListSurface& z = stock.GetSurface(2);
            const ZFloodFill oracle(z, z.GetScalingU().spacing);

            qnvStockChangeRegion none;
            std::vector<std::int32_t> ids;
            const std::int32_t newChunk = stock.GetChunkDetection().GetChunks(nullptr, none, ids);

            const ScopedSetting<bool> older(&qnvEngineDebug::m_NewChunk, false);
            const ScopedSetting<bool> mergeSmall(&qnvEngineDebug::m_MarkPartsMergeSmall, merge);
            const std::int64_t count = MarkChunksOfStock(stock, 0, false);

            // The partition of the Z intervals.
            std::map<std::int32_t, std::size_t> byId;
            std::map<std::size_t, std::int32_t> byComponent;
            std::set<std::int32_t> zIds;
            for (std::size_t n = 0; n < oracle.intervals.size(); ++n)
            {
                const ZInterval& iv = oracle.intervals[n];
                // The nail is looked up again rather than kept from the flood fill, because the
                // marking can give a cell its own copy of a shared nail. The index k relies on the
                // elements staying in place.
                const qnvSurfaceElementList& nail = *z.GetNail(iv.i, iv.j);
                const std::int32_t id = nail[iv.k].vertexData.chunkId;
                ASSERT_EQ(id, nail[iv.k + 1].vertexData.chunkId);
                ASSERT_GE(id, 1);
                ASSERT_LE(id, count);
                zIds.insert(id);
                // emplace keeps an entry that is already there, so the first interval of an id
                // records its component and later ones are compared with it. This map catches
                // separate pieces under one id, the other one a piece split over two.
                ASSERT_EQ(byId.emplace(id, oracle.component[n]).first->second, oracle.component[n])
                    << "one id over two components at nail " << iv.i << " " << iv.j;
                ASSERT_EQ(byComponent.emplace(oracle.component[n], id).first->second, id)
                    << "one component under two ids at nail " << iv.i << " " << iv.j;
            }
            EXPECT_EQ(oracle.count, zIds.size());
            // Ids of the other directions that no Z interval carries: the
            // leftover sets.
            std::set<std::int32_t> others;
            for (int d = 0; d < 2; ++d)
            {
                const qnvListSurface& s = stock.GetSurface(d);
                for (int i = 0; i < s.GetCountU(); ++i)
                    for (int j = 0; j < s.GetCountV(); ++j)
                    {
                        const qnvSurfaceElementList& nail = *s.GetNail(i, j);
                        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
                            if (zIds.count(nail[k].vertexData.chunkId) == 0)
                                others.insert(nail[k].vertexData.chunkId);
                    }
            }
            if (merge)
            {
                // With merging on, nothing may be left over: the flood fill, the newer detection
                // and the older one have to agree on the number.
                EXPECT_EQ(std::int64_t(oracle.count), count);
                EXPECT_EQ(std::int64_t(newChunk), count);
                EXPECT_TRUE(others.empty());
            }
            else
            {
                EXPECT_LE(others.size(), 2u) << "at most the X and Y leftover sets";
                // Leftover ids are counted as chunks too: six Z components and two leftover sets
                // have to give a count of eight.
                EXPECT_EQ(std::int64_t(oracle.count + others.size()), count);
            }
        }
}
} // namespace ChunkDetectorOracleTest
