// The collect triangle's edge cases, table by table, on small three-direction
// stocks: inactive sub-volumes beyond the field (also on a reused object),
// boxes with no and with one edge vertex, the entry/exit cancellation on one
// box edge at coarse and fine spacings, the two-vertex size rule per
// strategy, the cube filter's pre-test before any nail is read, the cached
// grid's bounds, the builder's first free local id, the box limit from the
// mesh quality and the two point tolerances.
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/stock/qnCachedSubvolume.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvVertexIdCreator.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace collect_triangle_test
{

namespace CollectTriangleTest
{
using namespace Ardeval;
using Box = qnvExtFieldWorkpiece::Box;
using P = qnvExtFieldWorkpiece::Point;

std::unique_ptr<qnvExtFieldWorkpiece> BlockStock(const P& lo, const P& hi, float spacing)
{
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    stock->InitializeFromGeometry(qnvInitStockCube(lo, hi), 0.0f, Box(), spacing, Box());
    return stock;
}

// The field's node index of a world coordinate along an axis.
std::uint64_t NodeOf(const qnvExtFieldWorkpiece& stock, int axis, float world)
{
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    return std::uint64_t(ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(world + 0.25f * s[axis].spacing,
                                                                              s[axis].spacing, s[axis].origin));
}

// Removes [from, to] (world) from the one z nail at nodes (a, b).
void CutZNail(qnvExtFieldWorkpiece& stock, std::uint64_t a, std::uint64_t b, float from, float to)
{
    qnvListSurface& z = stock.GetSurface(2);
    qnvVertexData below, above;
    below.normal[2] = 1.0f;
    above.normal[2] = -1.0f;
    z.GetNailForWrite(int(a), int(b))->SubtractInterval(from - z.GetBaseOffset(), to - z.GetBaseOffset(), below,
                                                        above, qnvIntervalContext());
}

// A collect triangle bound to the sub-volume of `size` cells at (i, j, k),
// cached (or reading the untouched stock directly).
void Bind(qnvCollectTriangle& ct, qnvExtFieldWorkpiece& stock, std::uint64_t i, std::uint64_t j, std::uint64_t k,
          std::uint64_t size, bool initial = false)
{
    ct.ResetBuilder();
    ct.Prepare(i, j, k, size, stock, nullptr, initial, 1, 0.9f);
    ct.LoadCachedElements(i, j, k, size, stock, initial);
}

std::uint64_t TriangleCount(qnvCollectTriangle& ct)
{
    ct.builder.TriangulateCycleCollection();
    return ct.builder.GetTriangleList().GetTriangleCount();
}

// ---------------------------------------------------------------- beyond the field

TEST(CollectTriangle, AFirstCellBeyondTheFieldDrawsNothingAlsoOnAReusedObject)
{
    auto stock = BlockStock(P(0, 0, 0), P(4, 4, 4), 0.5f);
    ArdevalUtil::qnFieldCoordinateScaling s[3];
    stock->GetFieldScaling(s[0], s[1], s[2]);
    const std::uint64_t beyond[3][3] = {{std::uint64_t(s[0].count) + 1, 0, 0},
                                        {0, std::uint64_t(s[1].count) + 1, 0},
                                        {0, 0, std::uint64_t(s[2].count) + 1}};
    for (int reused = 0; reused < 2; ++reused)
        for (const auto& at : beyond)
        {
            SCOPED_TRACE(std::string(reused ? "reused" : "fresh") + " at " + std::to_string(at[0]) + ", " +
                         std::to_string(at[1]) + ", " + std::to_string(at[2]));
            qnvCollectTriangle ct;
            if (reused != 0)
            {
                // The previous sub-volume holds the stock's corner.
                Bind(ct, *stock, 0, 0, 0, 8);
                ASSERT_TRUE(ct.active);
                EXPECT_TRUE(ct.Triangulate(false));
                ASSERT_GT(TriangleCount(ct), 0u);
            }
            ct.ResetBuilder();
            ct.Prepare(at[0], at[1], at[2], 8, *stock, nullptr, false, 1, 0.9f);
            EXPECT_FALSE(ct.active);
            EXPECT_FALSE(ct.atFarBorder);
            EXPECT_FALSE(ct.atNearBorder);
            EXPECT_TRUE(ct.Triangulate(false));
            EXPECT_EQ(0u, TriangleCount(ct));
        }
}

// ---------------------------------------------------------------- vertex counts

TEST(CollectTriangle, ABoxWithoutEdgeVertexSucceedsAndOneWithExactlyOneFails)
{
    struct Row
    {
        const char* name;
        bool oddNail;
        bool expected;
    };
    const Row rows[] = {{"inside the material, no vertex", false, true},
                        {"one lone end point on an edge", true, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto stock = BlockStock(P(0, 0, 0), P(4, 4, 4), 0.5f);
        const std::uint64_t c = NodeOf(*stock, 0, 1.0f);
        if (row.oddNail)
        {
            // An end point without partner on the z nail at the box's corner.
            qnvListSurface& z = stock->GetSurface(2);
            qnvSurfaceElementList& nail = *z.GetNailForWrite(int(c), int(c));
            ASSERT_EQ(2u, nail.size());
            qnvSurfaceElement lone = nail.front();
            lone.height = 1.25f - z.GetBaseOffset();
            nail.insert(nail.begin() + 1, lone);
        }
        qnvCollectTriangle ct;
        Bind(ct, *stock, 0, 0, 0, 8);
        EXPECT_EQ(row.expected, ct.TriangulateBox(c, c, c, 2, 2, 2, 1, false));
        EXPECT_EQ(0u, TriangleCount(ct));
    }
}

// ---------------------------------------------------------------- cancellation

TEST(CollectTriangle, AnEntryExitPairOnOneBoxEdgeCancelsWithinTheSmallerOfPointOneAndTheSpacing)
{
    struct Row
    {
        const char* name;
        float spacing;
        // Material removed from one z nail, world heights.
        std::vector<std::pair<float, float>> cuts;
        std::uint64_t vertices;
    };
    const std::vector<Row> rows = {
        {"slot 0.1 high at spacing 0.1 cancels", 0.1f, {{2.5f, 2.6f}}, 0},
        {"slot 0.1001 high at spacing 0.1 keeps both", 0.1f, {{2.5f, 2.6001f}}, 2},
        {"wall 0.05 thick at spacing 0.1 cancels", 0.1f, {{2.1f, 2.5f}, {2.55f, 2.8f}}, 2},
        // The mend: 0.1 absolute would cancel this wall on the large box edge.
        {"wall 0.05 thick at spacing 0.01 stays", 0.01f, {{2.1f, 2.5f}, {2.55f, 2.8f}}, 4},
        {"slot 0.01 high at spacing 0.01 cancels", 0.01f, {{2.5f, 2.51f}}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto stock = BlockStock(P(0, 0, 0), P(1, 1, 4), row.spacing);
        const std::uint64_t a = NodeOf(*stock, 0, 0.5f), b = NodeOf(*stock, 1, 0.5f);
        for (const auto& cut : row.cuts)
            CutZNail(*stock, a, b, cut.first, cut.second);
        // One box of 32 cells along z that spans every end point of the cuts.
        const std::uint64_t k = NodeOf(*stock, 2, 2.0f);
        const std::uint64_t n = std::uint64_t(1.0f / row.spacing + 0.5f);
        qnvCollectTriangle ct;
        Bind(ct, *stock, a, b, k, n);
        ct.edgeLists = Brenvik::EdgeVertexLists();
        // The z nail is the box's first corner of the lists of nails along z
        // (the other edges meet the stock's faces).
        ct.CollectEdgeVertices(a, b, k, n, n, n, ct.edgeLists);
        EXPECT_EQ(row.vertices, ct.edgeLists[0].size());
    }
}

// A cube filter that counts its two tests.
class CountingCubeFilter final : public qnCubeFilterBase
{
public:
    explicit CountingCubeFilter(bool accept) : m_accept(accept) {}
    bool PreTest(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                 std::uint64_t) const override
    {
        ++preTests;
        return m_accept;
    }
    bool Test(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
              std::uint64_t) const override
    {
        ++tests;
        return true;
    }
    mutable int preTests = 0;
    mutable int tests = 0;

private:
    bool m_accept;
};

// ---------------------------------------------------------------- size rule

TEST(CollectTriangle, TheTwoVertexBoxRuleFollowsTheStrategyAndLowerQuality)
{
    struct Row
    {
        std::int32_t strategy;
        bool lowerQuality;
        std::uint64_t ni, nj, nk;
        bool tooLarge;
    };
    // Limit 1: "all three" for strategy 0 and lower quality with 1 or 2;
    // "any" for strategy 3 and for 1, 2 without lower quality.
    const Row rows[] = {
        {0, false, 2, 2, 2, true},  {0, false, 2, 2, 1, false}, {0, false, 1, 1, 1, false},
        {0, true, 2, 1, 1, false},  {1, true, 2, 2, 1, false},  {1, true, 2, 2, 2, true},
        {2, true, 1, 2, 2, false},  {2, true, 2, 2, 2, true},   {1, false, 2, 1, 1, true},
        {2, false, 1, 1, 2, true},  {1, false, 1, 1, 1, false}, {3, false, 1, 2, 1, true},
        {3, true, 1, 2, 1, true},   {3, true, 1, 1, 1, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("strategy " + std::to_string(row.strategy) + (row.lowerQuality ? " lower" : " normal") +
                     " box " + std::to_string(row.ni) + "x" + std::to_string(row.nj) + "x" +
                     std::to_string(row.nk));
        qnvCollectTriangle ct;
        ct.strategy = row.strategy;
        ct.lowerQuality = row.lowerQuality;
        ct.minCubeSize = 1;
        EXPECT_EQ(row.tooLarge, ct.NeedsSubdivision(row.ni, row.nj, row.nk));
    }
}

TEST(CollectTriangle, ATwoVertexBoxThatMayNotSplitFailsOnlyWhenTooLarge)
{
    struct Row
    {
        std::int32_t strategy;
        bool expected;
    };
    // A 2 x 2 x 1 box whose z edge holds a slot's two end points: drawn
    // whole under strategy 0 (its z edge is not above the limit), too large
    // under strategy 3, which may not split it here.
    const Row rows[] = {{0, true}, {3, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE("strategy " + std::to_string(row.strategy));
        auto stock = BlockStock(P(0, 0, 0), P(4, 4, 4), 0.5f);
        const std::uint64_t c = NodeOf(*stock, 0, 1.0f), k = NodeOf(*stock, 2, 2.0f);
        CutZNail(*stock, c, c, 2.1f, 2.3f);
        qnvCollectTriangle ct;
        Bind(ct, *stock, 0, 0, 0, 8);
        ct.strategy = row.strategy;
        ct.minCubeSize = 1;
        ASSERT_EQ(2u, ct.CollectEdgeVertices(c, c, k, 2, 2, 1, ct.edgeLists));
        qnTriangulationFilter filters;
        auto* counting = new CountingCubeFilter(true);
        filters.cubeFilter = misc::qnAutoPointer<qnCubeFilterBase>(counting);
        bool result = true;
        {
            const CubeFilterScope scope(ct.builder, filters);
            result = ct.TriangulateBox(c, c, k, 2, 2, 1, 1, false);
        }
        // The main test comes right before the box goes to the builder.
        EXPECT_EQ(row.expected ? 1 : 0, counting->tests);
        if (!row.expected)
        {
            EXPECT_FALSE(result);
        }
    }
}

// ---------------------------------------------------------------- filters

TEST(CollectTriangle, ARejectingPreTestSucceedsBeforeAnyNailPointIsRead)
{
    for (const bool accept : {false, true})
    {
        SCOPED_TRACE(accept ? "pre-test accepts" : "pre-test rejects");
        auto stock = BlockStock(P(0, 0, 0), P(4, 4, 4), 0.5f);
        // A slot in the z nail on the box's first corner; the collect
        // triangle reads its nails directly (as for the untouched stock), so
        // every point it reads of a nail of its own draws a fresh vertex id.
        const std::uint64_t c = NodeOf(*stock, 0, 1.0f), k = NodeOf(*stock, 2, 2.0f);
        CutZNail(*stock, c, c, 2.1f, 2.3f);
        std::uint64_t before[3];
        for (int d = 0; d < 3; ++d)
            before[d] = stock->GetSurface(d).GetVertexIdCreator().GetNextFreeId();
        qnvCollectTriangle ct;
        Bind(ct, *stock, 0, 0, 0, 8, true);
        ct.minCubeSize = 2;
        qnTriangulationFilter filters;
        auto* counting = new CountingCubeFilter(accept);
        filters.cubeFilter = misc::qnAutoPointer<qnCubeFilterBase>(counting);
        bool result = false;
        {
            const CubeFilterScope scope(ct.builder, filters);
            result = ct.TriangulateBox(c, c, k, 2, 2, 2, 1, false);
        }
        EXPECT_EQ(1, counting->preTests);
        std::uint64_t read = 0;
        for (int d = 0; d < 3; ++d)
            read += stock->GetSurface(d).GetVertexIdCreator().GetNextFreeId() - before[d];
        if (accept)
        {
            EXPECT_GT(read, 0u);
            EXPECT_EQ(1, counting->tests);
        }
        else
        {
            EXPECT_TRUE(result);
            EXPECT_EQ(0u, read);
            EXPECT_EQ(0, counting->tests);
            EXPECT_EQ(0u, TriangleCount(ct));
        }
    }
}

// ---------------------------------------------------------------- cached grid

TEST(CollectTriangle, TheCachedLookupBeyondTheGridThrowsAndTheFirstFreeLocalIdFollowsTheCache)
{
    auto stock = BlockStock(P(0, 0, 0), P(4, 4, 4), 0.5f);
    qnvCollectTriangle ct;
    Bind(ct, *stock, 0, 0, 0, 4);
    std::uint64_t cached = 0;
    for (int b = 0; b < 3; ++b)
        for (const qnCachedSubvolume::Points& nail : ct.cachedElements->GetBlock(b).nails)
            cached += nail.size();
    ASSERT_GT(cached, 0u);
    EXPECT_EQ(std::int32_t(cached), ct.builder.nextLocalId);
    struct Row
    {
        const char* name;
        std::uint64_t i, j, k;
    };
    const Row rows[] = {{"x beyond", 5, 0, 0}, {"y beyond", 0, 5, 0}, {"z beyond", 0, 0, 5}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        try
        {
            ct.CollectEdgeVertices(row.i, row.j, row.k, 1, 1, 1, ct.edgeLists);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_EQ(std::string("vector::at out of range"), error.what());
        }
    }
}

// ---------------------------------------------------------------- settings

TEST(CollectTriangle, MinCubeSizeFromTheMeshQuality)
{
    struct Row
    {
        std::int32_t quality;
        std::uint64_t size;
        std::uint16_t expected;
    };
    const Row rows[] = {{2, 32, 2}, {3, 32, 4}, {4, 32, 8},  {5, 32, 16}, {0, 32, 1},
                        {1, 32, 1}, {6, 32, 1}, {-1, 32, 1}, {5, 8, 8}, {3, 2, 2}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE("quality " + std::to_string(row.quality) + " size " + std::to_string(row.size));
        EXPECT_EQ(row.expected, MinCubeSizeForMeshQuality(row.quality, row.size));
    }
}

TEST(CollectTriangle, TheTolerancesScaleWithTheLargestCoordinateOfTheInitialStock)
{
    struct Row
    {
        P lo, hi;
        float largest;
    };
    const Row rows[] = {{P(0, 0, 0), P(4, 4, 4), 4.0f},
                        {P(-30, -2, -1), P(10, 4, 5), 30.0f},
                        {P(1, 2, 3), P(2, 3, 50), 50.0f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE("largest " + std::to_string(row.largest));
        auto stock = BlockStock(row.lo, row.hi, 0.5f);
        qnvCollectTriangle ct;
        Bind(ct, *stock, 0, 0, 0, 8);
        EXPECT_FLOAT_EQ(2.5e-5f * row.largest, ct.smallTolerance);
        EXPECT_FLOAT_EQ(5e-4f * row.largest, ct.largeTolerance);
    }
}
} // namespace CollectTriangleTest
} // namespace collect_triangle_test
