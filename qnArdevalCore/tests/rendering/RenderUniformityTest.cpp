// Uniformity of the render sub-volumes from the nail-group tiles: the
// interval-list operations, the tile lists of given nails, and the flags of
// every sub-volume of a box stock and of random cut stocks against a
// classification straight from the nails.
#include "StockLogTestSupport.h"
#include "StockTestSupport.h"
#include "triangulation/NailNeighbourStocks.h"

#include <qnArdevalCore/rendering/SubtractIntervalFromNail.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace render_uniformity_test
{
using namespace Ardeval;
using Intervals = std::vector<std::pair<float, float>>;
using nailneighbourtest::Point;
using stocktest::Axis;
constexpr float kMax = FLT_MAX;

TEST(RenderUniformity, IntervalListOperations)
{
    struct Case
    {
        const char* what;
        Intervals start;
        float a, b;
        Intervals after;
    };
    // Kinds: 's' subtract [a, b), 'l' cut below a, 'u' cut above a.
    const Case subtract[] = {
        {"s", {{0, 10}}, 2, 5, {{0, 2}, {5, 10}}},
        {"s", {{0, 10}}, 0, 10, {}},
        {"s", {{0, 10}}, 5, 5, {{0, 10}}},
        {"s", {{0, 10}}, 12, 15, {{0, 10}}},
        {"l", {{0, 10}, {20, 30}}, 5, 0, {{5, 10}, {20, 30}}},
        {"u", {{0, 10}, {20, 30}}, 25, 0, {{0, 10}, {20, 25}}},
        {"l", {{0, 10}, {20, 30}}, 40, 0, {}},
        {"l", {{0, 10}, {20, 30}}, 10, 0, {{20, 30}}},
        {"u", {{0, 10}, {20, 30}}, 20, 0, {{0, 10}}},
        {"u", {{0, 10}, {20, 30}}, -1, 0, {}},
    };
    // Subtracting the empty [5, 5) or a range past the end changes nothing. Cutting below 10 drops
    // [0, 10) whole instead of leaving an empty pair, and cutting above 20 drops [20, 30) the same
    // way, so no zero-length interval is left behind.
    for (const Case& c : subtract)
    {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
        Intervals list = c.start;
        if (c.what[0] == 's')
            SubtractIntervalFromNail(list, c.a, c.b);
        else if (c.what[0] == 'l')
            CutIntervalsBelow(list, c.a);
        else
            CutIntervalsAbove(list, c.a);
        EXPECT_EQ(c.after, list);
    }
    struct RangeCase
    {
        float lo, hi;
        bool inside;
    };
    // The range test is closed at both ends and wants one interval to hold the whole range: [0,
    // 10] and the point [10, 10] are inside, while [5, 25] fails although both its ends are
    // covered. A range with lo above hi, such as [9, 1], is not inside, and a tiny width does not
    // help a range in the gap at 15.
    const Intervals list = {{0, 10}, {20, 30}};
    const RangeCase ranges[] = {{1, 9, true},        {0, 10, true},   {5, 25, false},      {11, 19, false},
                                {21, 21, true},      {10, 10, true},  {15, 15 + 5e-7f, false},
                                {20.5f, 20.5f + 5e-7f, true},         {9, 1, false},       {31, 32, false},
                                {-1, 1, false}};
    for (const RangeCase& r : ranges)
    {
        SCOPED_TRACE("[" + std::to_string(r.lo) + ", " + std::to_string(r.hi) + "]");
        EXPECT_EQ(r.inside, IsRangeInIntervals(list, r.lo, r.hi));
    }
    EXPECT_FALSE(IsRangeInIntervals({}, 1, 2));
}

// A list surface of Z nails, every nail the empty sentinel.
class Surface : public qnvListSurface
{
public:
    Surface(int n) : qnvListSurface(qnvCoordinateSelector(2u)) { Initialize(Axis(n), Axis(n), 0.0f, 200.0f); }
    void Set(int i, int j, std::initializer_list<float> heights) { *GetNailForWrite(i, j) = stocktest::Nail(heights); }
};

using Tiling = qnvExtFieldRenderManager::RenderInstance::Tiling;

class RenderUniformityLog : public stocktest::StockLogTest
{
};

TEST_F(RenderUniformityLog, TileListsOfGivenNails)
{
    struct TileCase
    {
        const char* name;
        // Nails of the 3 x 3 tile (0, 0) given [0, 100); the others stay empty.
        int filled;
        Intervals air;
        Intervals material;
    };
    // A tile's air is what is air in every one of its nails, its material what is material in
    // every one. An empty nail limits neither list, so 4 filled nails give the same lists as 9,
    // and with no filled nail the whole axis appears in both.
    const TileCase cases[] = {
        {"all [0, 100)", 9, {{-kMax, 0}, {100, kMax}}, {{0, 100}}},
        {"all empty", 0, {{-kMax, kMax}}, {{-kMax, kMax}}},
        {"some empty", 4, {{-kMax, 0}, {100, kMax}}, {{0, 100}}},
    };
    for (const TileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Surface surface(5);
        // Fills the tile row by row: with filled = 4 that is the nails (0, 0), (1, 0), (2, 0) and
        // (0, 1).
        for (int n = 0; n < c.filled; ++n)
            surface.Set(n % 3, n / 3, {0, 100});
        Tiling tiles(qnvNailGroupLayout::Make(surface.GetScalingU(), surface.GetScalingV(), 1, 0, 2, 2),
                     &surface.GetCells(), 0.0f);
        const AirMaterialGroup& tile = tiles.GetCurrentGroup(0, 0);
        EXPECT_EQ(c.air, tile.air);
        EXPECT_EQ(c.material, tile.material);
    }
    // A nail of three points warns for the air and once more for the material.
    ShowDebugMessages();
    Surface surface(3);
    for (int n = 0; n < 9; ++n)
        surface.Set(n % 3, n / 3, {0, 100});
    // The centre nail's pair [10, 20) narrows the material, and its unpaired 30 adds nothing to
    // either list. The air is unchanged because [10, 20) lies within the [0, 100) that the other
    // nails already take away.
    surface.Set(1, 1, {10, 20, 30});
    Tiling tiles(qnvNailGroupLayout::Make(surface.GetScalingU(), surface.GetScalingV(), 1, 0, 2, 2),
                 &surface.GetCells(), 0.0f);
    const AirMaterialGroup& tile = tiles.GetCurrentGroup(0, 0);
    EXPECT_EQ(Intervals({{-kMax, 0}, {100, kMax}}), tile.air);
    EXPECT_EQ(Intervals({{10, 20}}), tile.material);
    EXPECT_EQ(std::vector<std::string>(2, "Warning: Uneven number of nail-points!"), LogLines());
}

// ---------------------------------------------------------------- oracle

// Air and material of [lo, hi] in one nail, straight from its points.
bool NailAir(const qnvSurfaceElementList& nail, float lo, float hi)
{
    // Heights pair up as start and end of material, and the range is air when it overlaps no pair.
    // Touching is no overlap, so [10, 12] is air beside [0, 10). A nail without points is air
    // throughout, and an unpaired last point is skipped.
    for (std::size_t p = 0; p + 1 < nail.size(); p += 2)
        if (!(hi <= nail[p].height || lo >= nail[p + 1].height))
            return false;
    return true;
}

bool NailMaterial(const qnvSurfaceElementList& nail, float lo, float hi)
{
    // An empty nail also counts as material, in step with the tile lists, where it does not
    // restrict the material.
    if (nail.empty())
        return true;
    if (lo < nail.front().height || hi > nail.back().height)
        return false;
    // Starting at index 1 makes the pairs the gaps between material: in 0, 10, 20, 30 the gap is
    // 10 to 20, and the range [12, 15] fails on it.
    for (std::size_t p = 1; p + 1 < nail.size(); p += 2)
        if (!(hi <= nail[p].height || lo >= nail[p + 1].height))
            return false;
    return true;
}

struct Expected
{
    bool air[3];
    bool material[3];
};

// The sub-volume's extent along each nail direction, widened by the
// tolerance, against every nail of its a + 1 by a + 1 tile.
Expected Classify(const qnvExtFieldWorkpiece& stock, std::int32_t a, const std::int32_t cube[3])
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    float longest = 0.0f;
    for (int d = 0; d < 3; ++d)
    {
        // Rounded up to whole sub-volumes: 10 nails with a = 4 give 3, so the length is that of 12
        // spacings.
        const std::int32_t count = (s[d].count + a - 1) / a;
        longest = std::max(longest, float(count) * float(a) * s[d].spacing);
    }
    // The tolerance grows with the longest covered axis, as the rounding error of float positions
    // does. Widening the range by it at both ends means that a sub-volume which merely touches a
    // surface counts as neither air nor material in that direction.
    const float e = 1e-6f * longest;
    Expected x{};
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        // The cyclic order gives the two raster axes of each nail direction: X nails stand over Y
        // and Z, Y nails over Z and X, Z nails over X and Y. cube[u] and cube[v] must follow the
        // surface's own U and V, or the wrong tile is read.
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        // Nail heights are relative to the surface's base offset, so the position is shifted by it
        // before the comparison.
        const float lo = s[d].origin + float(cube[d] * a) * s[d].spacing - surface.GetBaseOffset();
        const float hi = lo + float(a) * s[d].spacing;
        x.air[d] = x.material[d] = true;
        // The upper bound is inclusive because neighbours share their border nails. Sub-volume 2
        // with a = 4 reads nails 8 to 12, or up to the surface's last nail if that comes sooner.
        for (std::int32_t q = cube[v] * a; q <= cube[v] * a + a && q < surface.GetCountV(); ++q)
            for (std::int32_t p = cube[u] * a; p <= cube[u] * a + a && p < surface.GetCountU(); ++p)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(p, q);
                x.air[d] = x.air[d] && NailAir(*nail, lo - e, hi + e);
                x.material[d] = x.material[d] && NailMaterial(*nail, lo - e, hi + e);
            }
    }
    return x;
}

// Returns the numbers of air and material sub-volumes.
std::pair<int, int> ExpectFlagsFromNails(qnvExtFieldWorkpiece& stock)
{
    qnvExtFieldRenderManager& manager = stock.GetRenderManager();
    // The update has to come first, so that the flags read below reflect the stock's present
    // nails.
    manager.UpdateAfterCut();
    const qnvExtFieldRenderManager::RenderInstance::Grid& grid = manager.GetRenderInstance()->subVolumes;
    const std::int32_t a = grid.GetEdgeLength();
    int air = 0, material = 0, mismatches = 0;
    for (std::int32_t k = 0; k < grid.GetCountZ(); ++k)
        for (std::int32_t j = 0; j < grid.GetCountY(); ++j)
            for (std::int32_t i = 0; i < grid.GetCountX(); ++i)
            {
                const std::int32_t cube[3] = {i, j, k};
                const Expected x = Classify(stock, a, cube);
                const qnBaseRenderSubVolume& r = grid(i, j, k);
                // The whole is uniform only if all three directions agree on the same kind. Air
                // along X with material along Y and Z sets the three direction flags but not this
                // one.
                const bool allAir = x.air[0] && x.air[1] && x.air[2];
                const bool allMaterial = x.material[0] && x.material[1] && x.material[2];
                const bool same = (x.air[0] || x.material[0]) == r.xUniform &&
                                  (x.air[1] || x.material[1]) == r.yUniform &&
                                  (x.air[2] || x.material[2]) == r.zUniform && (allAir || allMaterial) == r.uniform;
                // Every mismatch is counted, but just the first three are reported, which keeps
                // the output readable when many sub-volumes differ.
                if (!same && ++mismatches <= 3)
                    ADD_FAILURE() << "sub-volume " << i << " " << j << " " << k << ": air " << x.air[0] << x.air[1]
                                  << x.air[2] << " material " << x.material[0] << x.material[1] << x.material[2]
                                  << ", flags x " << r.xUniform << " y " << r.yUniform << " z " << r.zUniform
                                  << " uniform " << r.uniform;
                air += allAir ? 1 : 0;
                // A sub-volume crossed by empty nails only is both air and material. It is counted
                // as air, so that no sub-volume enters both totals.
                material += allMaterial && !allAir ? 1 : 0;
            }
    return {air, material};
}

TEST(RenderUniformity, FlagsOfTheBoxStockFollowTheNails)
{
    const auto stock = nailneighbourtest::BoxStock(Point(0.3f, 0.2f, 0.1f), Point(9.7f, 8.3f, 6.1f), 0.25f);
    qnvExtFieldRenderManager& manager = stock->GetRenderManager();
    manager.SetSubVolumeSize(4);
    const std::pair<int, int> counts = ExpectFlagsFromNails(*stock);
    EXPECT_GT(counts.first, 0) << "air around the box";
    EXPECT_GT(counts.second, 20) << "material inside";
}

TEST(RenderUniformity, FlagsOfRandomCutStocksFollowTheNails)
{
    for (unsigned seed : {3u, 17u, 29u, 41u, 53u})
    {
        nailneighbourtest::StockCase c = nailneighbourtest::RandomCuts(3, 0.5f, seed);
        SCOPED_TRACE(c.name);
        qnvExtFieldWorkpiece& stock = c.scene->Ext();
        stock.GetRenderManager().SetSubVolumeSize(4);
        const std::pair<int, int> counts = ExpectFlagsFromNails(stock);
        EXPECT_GT(counts.first, 0);
        EXPECT_GT(counts.second, 0);
        // Cuts after the instance exists reach its tiles through the invalidation.
        const float y = 3.0f + float(seed % 7u);
        c.scene->Cut(nailneighbourtest::Cutter::Ball, 2.5,
                     {{nailneighbourtest::FrameAt(-3.0f, y, 6.0f), nailneighbourtest::FrameAt(23.0f, y + 4.0f, 4.0f)},
                      {nailneighbourtest::FrameAt(10.0f, -3.0f, 3.0f), nailneighbourtest::FrameAt(11.0f, 23.0f, 3.0f)}});
        const std::pair<int, int> after = ExpectFlagsFromNails(stock);
        // Only the totals of air and material are compared here; the single flags were checked
        // against the nails inside the call.
        EXPECT_NE(counts, after) << "the cuts changed some sub-volume";

    }
}

TEST(RenderUniformity, LosingUniformityMarksTheRecordChanged)
{
    const auto stock = nailneighbourtest::BoxStock(Point(0, 0, 0), Point(8, 8, 8), 0.25f);
    qnvExtFieldRenderManager& manager = stock->GetRenderManager();
    manager.SetSubVolumeSize(8);
    manager.UpdateAfterCut();
    qnvExtFieldRenderManager::RenderInstance& instance = *manager.GetRenderInstance();
    // The sub-volume around the box's centre and one on its surface.
    const SubVolumeRange centre = instance.subVolumes.GetSubVolumeRangeForBox(Point(4, 4, 4), Point(4, 4, 4));
    const std::size_t in = instance.subVolumes.IndexOf(centre.lo[0], centre.lo[1], centre.lo[2]);
    std::size_t on = 0;
    while (on < instance.subVolumes.elements.size() && instance.subVolumes[on].uniform)
        ++on;
    qnBaseRenderSubVolume& inside = instance.subVolumes[in];
    qnBaseRenderSubVolume& corner = instance.subVolumes[on];
    ASSERT_TRUE(inside.uniform);
    ASSERT_FALSE(corner.uniform);
    // Both records now say the opposite of their nails, with changed cleared. The update has to
    // put uniform right in each and set changed only where uniformity is lost.
    inside.uniform = false;
    inside.changed = false;
    corner.uniform = true;
    corner.changed = false;
    std::int32_t c[3];
    instance.subVolumes.CoordinatesOf(in, c[0], c[1], c[2]);
    instance.UpdateSubVolumeUniformity(c[0], c[1], c[2]);
    instance.subVolumes.CoordinatesOf(on, c[0], c[1], c[2]);
    instance.UpdateSubVolumeUniformity(c[0], c[1], c[2]);
    EXPECT_TRUE(inside.uniform);
    EXPECT_FALSE(inside.changed) << "becoming uniform marks nothing";
    EXPECT_FALSE(corner.uniform);
    EXPECT_TRUE(corner.changed);
}
} // namespace render_uniformity_test
