/*
 * Checks the incremental volume of nail stocks, where a grid of ten-nail tiles caches one volume
 * per tile and a query redoes just the tiles whose nails changed. The order is the same
 * throughout: write nail heights or segments, report the touched box to the grid, then ask for the
 * sum, which clears the changed range. Sums are held against analytic volumes or a separate
 * nail-by-nail total. The running count of recomputed tiles shows whether a query did too much or
 * too little work. The last two tests cover material lengths on a single nail and a small
 * container of three values.
 */
#include "Oracles/NailMaterialOracle.h"
#include "RecordingWorkpiece.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace volume_computation_test
{
using Ardeval::qnvFieldWorkpiece;
using Ardeval::qnvHeightField2d;
using Ardeval::qnvListSurface;
using Ardeval::qnvVolumeComputation;
using Ardeval::RangeI;
using Ardeval::VolumeGrid;
using ArdevalUtil::qnFieldCoordinateScaling;
using stocktest::Axis;
using geometry_test::ExpectRootMessage;
using Box = cadcam::qn3dBoundingBox<float>;
using P = cadcam::qnTPoint3d<float>;

namespace
{
// The tiles [first, end) of 10 nails whose nails meet the nails [a, b].
RangeI TilesOfNails(int a, int b, int tiles)
{
    // Both nail numbers are inclusive while the tile range is half open, hence the + 1: nails 9 to
    // 10 give tiles [0, 2). Clamping lets callers widen the nail range past either end of the
    // field.
    return RangeI(std::max(0, a / 10), std::min(tiles, b / 10 + 1));
}
} // namespace

TEST(VolumeGrid, TilesOfTenNailsAndTheirChangedRange)
{
    VolumeGrid grid;
    EXPECT_EQ(0, grid.GetTilingU().tileCount);
    EXPECT_EQ(1, grid.GetTilingU().nailsPerTile);
    EXPECT_FALSE(grid.HasChanges());

    // 25 nails need three tiles, the last holding nails 20 to 24. Lengths still count ten spacings
    // per tile, 3 x 10 x 0.5 = 15 in u and 10 x 2 = 20 in v, so the changed box below reaches past
    // the outermost nails, to 17 and 19.
    grid.Initialize(Axis(25, 0.5f, 2.0f), Axis(7, 2.0f, -1.0f));
    EXPECT_EQ(3, grid.GetTilingU().tileCount);
    EXPECT_EQ(10, grid.GetTilingU().nailsPerTile);
    EXPECT_EQ(5.0f, grid.GetTilingU().tileLength);
    EXPECT_EQ(15.0f, grid.GetTilingU().tiledLength) << "30 spacings";
    EXPECT_EQ(1, grid.GetTilingV().tileCount);
    EXPECT_EQ(3u, grid.GetTileVolumes().size());
    // All changed, w including 0.
    stocktest::ExpectBoxNear(grid.GetChangedBox(), P(2.0f, -1.0f, 0.0f), P(17.0f, 19.0f, 0.0f));

    // The callback returns 1, 2 and 3 in turn, so each tile caches a different volume and a later
    // sum shows which tile was kept.
    int calls = 0;
    grid.UpdateAndSum([&](RangeI, RangeI) { return float(++calls); });
    EXPECT_EQ(3, calls);
    EXPECT_FALSE(grid.HasChanges());

    // Nails 9 and 10 of u lie in tiles 0 and 1.
    grid.AddChangedBox(Box(P(2.0f + 9 * 0.5f, 0, -3), P(2.0f + 10 * 0.5f, 1, -2)));
    EXPECT_EQ(RangeI(0, 2), grid.GetChangedTiles(0));
    EXPECT_EQ(RangeI(0, 1), grid.GetChangedTiles(1));
    std::vector<RangeI> seen;
    const float sum = grid.UpdateAndSum(
        [&](RangeI u, RangeI v)
        {
            seen.push_back(u);
            // The single tile of v is clipped to the seven nails there are, not passed as [0, 10),
            // so a callback may index nails straight from its range.
            EXPECT_EQ(RangeI(0, 7), v);
            return 10.0f;
        });
    EXPECT_EQ(std::vector<RangeI>({RangeI(0, 10), RangeI(10, 20)}), seen);
    // Tiles 0 and 1 now hold 10 each, and tile 2 still holds the 3 from the first pass. The count
    // is cumulative: 3 tiles then, 2 now.
    EXPECT_EQ(10.0f + 10.0f + 3.0f, sum);
    EXPECT_EQ(5u, grid.GetRecomputedTileCount());

    // A second query without a change recomputes nothing.
    EXPECT_EQ(sum, grid.UpdateAndSum([](RangeI, RangeI) { return 99.0f; }));
    EXPECT_EQ(5u, grid.GetRecomputedTileCount());
    // A box ending exactly on nail 20 keeps that nail's tile, however the quotient rounds.
    VolumeGrid rounding;
    // Neither 0.1 nor 0.3 is exact in binary, so dividing a nail's coordinate back by the spacing
    // can land just under 10. Plain truncation would then give nail 9 and tile 0 instead of tile
    // 1.
    const qnFieldCoordinateScaling u = Axis(35, 0.1f, 0.3f);
    rounding.Initialize(u, Axis(5));
    // A freshly initialised grid counts as wholly changed. This query clears that, or every range
    // read in the loop would cover all the tiles.
    rounding.UpdateAndSum([](RangeI, RangeI) { return 0.0f; });
    for (int nail : {10, 20, 30})
    {
        rounding.AddChangedBox(Box(P(u.GetCoordinate(nail), 0, 0), P(u.GetCoordinate(nail), 0, 0)));
        EXPECT_EQ(RangeI(nail / 10, nail / 10 + 1), rounding.GetChangedTiles(0)) << nail;
        // Clears the range again, so that the next nail's box is not merged with this one.
        rounding.UpdateAndSum([](RangeI, RangeI) { return 0.0f; });
    }
    // Boxes beside the grid reach no tile.
    grid.AddChangedBox(Box(P(-50, -50, 0), P(-40, -40, 1)));
    EXPECT_TRUE(grid.GetChangedTiles(0).IsEmpty());
}

TEST(VolumeGrid, FlatHeightFieldCountsItsBorderHalf)
{
    struct FlatCase
    {
        int nx, ny;
        float sx, sy, h;
    };
    const FlatCase cases[] = {{11, 6, 1.0f, 1.0f, 3.0f}, {25, 37, 0.5f, 0.25f, 2.0f}, {2, 2, 1.0f, 1.0f, 1.0f},
                              {101, 13, 0.1f, 0.3f, 7.5f}};
    for (const FlatCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.nx) + "x" + std::to_string(c.ny));
        qnvHeightField2d field;
        field.Init(Axis(c.nx, c.sx), Axis(c.ny, c.sy), 0.0f);
        for (Ardeval::qnvSurfaceElement& e : field.GetElements())
            e.height = c.h;
        VolumeGrid grid;
        grid.Initialize(field.GetScalingX(), field.GetScalingY());
        // The sides share the four corners, so the - 4 keeps each corner from being counted twice.
        const double border = 2.0 * (c.nx + c.ny) - 4.0;
        // Every border nail counts half, corners included. For 11 x 6 nails at height 3 that is 66
        // - 30 / 2 = 51 cells and a volume of 153, one cell column more than the 10 x 5 x 3 block.
        // With 2 x 2 nails all four are border, giving 2 cells.
        const double expected = c.h * c.sx * c.sy * (double(c.nx) * c.ny - border / 2.0);
        EXPECT_NEAR(expected, qnvVolumeComputation::UpdateAndSum(grid, field), 1e-5 * expected);
    }
}

TEST(VolumeComputation, LocalCutsRecomputeOnlyTheirTiles)
{
    auto stock = std::make_unique<qnvFieldWorkpiece>();
    stock->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(-20, 5, 1), P(39.9f, 55.4f, 11)), 0.0f, Box(), 0.3f,
                                  Box());
    const qnvHeightField2d& field = stock->GetHeightField();
    const int nx = field.GetCountX(), ny = field.GetCountY();
    const int tilesX = (nx + 9) / 10, tilesY = (ny + 9) / 10;
    // The stock must span many tiles, or recomputing everything would look the same as recomputing
    // locally.
    ASSERT_GT(tilesX * tilesY, 100);
    EXPECT_NEAR(oracle::FullVolume(field), stock->GetVolume(), 1e-5 * oracle::FullVolume(field));
    const std::uint64_t afterFill = stock->GetVolumeGrid().GetRecomputedTileCount();
    EXPECT_EQ(std::uint64_t(tilesX * tilesY), afterFill) << "initialising recomputes every tile once";

    std::mt19937 random(3);
    std::uniform_int_distribution<int> ci(0, nx - 1), cj(0, ny - 1), cuts(1, 3);
    std::uniform_real_distribution<float> depth(-2.0f, 10.0f);
    std::uint64_t recomputed = afterFill;
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        // Starts as an empty range, with the low end above the high end, so the first cut's min
        // and max set both ends.
        int i0 = nx, i1 = -1, j0 = ny, j1 = -1;
        for (int c = cuts(random); c > 0; --c)
        {
            const int a = ci(random), b = cj(random), r = 4;
            const float bottom = depth(random);
            for (int j = std::max(0, b - r); j <= std::min(ny - 1, b + r); ++j)
            {
                for (int i = std::max(0, a - r); i <= std::min(nx - 1, a + r); ++i)
                {
                    // Heights are written straight into the field, which tells the grid nothing.
                    // Taking the minimum means overlapping cuts keep the deeper one.
                    float& h = stock->GetNail(i, j).height;
                    h = std::min(h, bottom);
                }
            }
            const float x0 = field.GetScalingX().GetCoordinate(std::max(0, a - r));
            const float x1 = field.GetScalingX().GetCoordinate(std::min(nx - 1, a + r));
            const float y0 = field.GetScalingY().GetCoordinate(std::max(0, b - r));
            const float y1 = field.GetScalingY().GetCoordinate(std::min(ny - 1, b + r));
            // Without this call the next query would return the cached volumes from before the
            // cut. The box corners are the coordinates of the outermost nails written, so they sit
            // exactly on nails, where rounding can go either way.
            stock->InvalidateSubVolumes(Box(P(x0, y0, 1), P(x1, y1, 11)));
            i0 = std::min(i0, std::max(0, a - r));
            i1 = std::max(i1, std::min(nx - 1, a + r));
            j0 = std::min(j0, std::max(0, b - r));
            j1 = std::max(j1, std::min(ny - 1, b + r));
        }
        const double expected = oracle::FullVolume(field);
        // The absolute part keeps the tolerance usable when the cuts leave little volume.
        ASSERT_NEAR(expected, stock->GetVolume(), 1e-5 * expected + 1e-3);
        // The union of this round's boxes, one nail of rounding either way.
        const RangeI tu = TilesOfNails(i0, i1, tilesX), tv = TilesOfNails(j0, j1, tilesY);
        const RangeI tuWide = TilesOfNails(std::max(0, i0 - 1), i1 + 1, tilesX);
        const RangeI tvWide = TilesOfNails(std::max(0, j0 - 1), j1 + 1, tilesY);
        const std::uint64_t now = stock->GetVolumeGrid().GetRecomputedTileCount();
        // Several cuts in one round are merged into one rectangle of tiles, including those
        // between them. Cuts around nails 8 and 60 touch nails 4 to 64, so tiles [0, 7) are redone
        // in that direction. The lower bound catches missed tiles, the upper one needless work.
        ASSERT_GE(now - recomputed, std::uint64_t(tu.GetSize() * tv.GetSize()));
        ASSERT_LE(now - recomputed, std::uint64_t(tuWide.GetSize() * tvWide.GetSize()));
        recomputed = now;
    }
    EXPECT_EQ(recomputed, stock->GetVolumeGrid().GetRecomputedTileCount());
    stock->GetVolume();
    EXPECT_EQ(recomputed, stock->GetVolumeGrid().GetRecomputedTileCount()) << "no change, no recomputation";

    // The engine's region update reaches the same grid.
    stock->GetNail(0, 0).height = 0.0f;
    // The box is a single point on the corner nail, so exactly one tile may be added to the count.
    qnvVolumeComputation::Invalidate(*stock, Box(P(-20, 5, 0), P(-20, 5, 0)));
    EXPECT_NEAR(oracle::FullVolume(field), stock->GetVolume(), 1e-5 * oracle::FullVolume(field));
    EXPECT_EQ(recomputed + 1, stock->GetVolumeGrid().GetRecomputedTileCount());
    // A model without volume grids is not touched.
    stocktest::RecordingWorkpiece other;
    // There is nothing to compare here; the test passes if the call returns without throwing.
    qnvVolumeComputation::Invalidate(other, Box(P(0, 0, 0), P(1, 1, 1)));
}

TEST(VolumeComputation, BoxAndCylinderStocksAgainstAnalyticVolumes)
{
    const double pi = std::acos(-1.0);
    auto box = std::make_unique<qnvFieldWorkpiece>();
    box->InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(10, 5, 3)), 0.0f, Box(), 0.1f, Box());
    // A constant top: 101 x 51 nails, the corners at half weight too, so one
    // spacing cell more than the analytic 150.
    EXPECT_NEAR(150.0 + 3.0 * 0.1 * 0.1, box->GetVolume(), 1e-3);
    auto cylinder = std::make_unique<qnvFieldWorkpiece>();
    cylinder->InitializeFromGeometry(Ardeval::qnvInitStockCylinder(4.0f, 6.0f, P(0, 0, 1), P(0, 0, -2)), 0.0f, Box(),
                                     0.02f, Box());
    // The round rim is approximated by whole nails, so the tolerance is relative: 0.5 percent of
    // about 301.6.
    EXPECT_NEAR(pi * 16.0 * 6.0, cylinder->GetVolume(), 0.005 * pi * 16.0 * 6.0);
}

TEST(VolumeGrid, AFineFieldSumsToItsNailsWithoutDrift)
{
    // 2001 x 2001 nails at 0.05 mm, about 40,000 tiles of a 190,000 mm^3
    // stock: tiles summed in float drift by tens of cubic millimetres.
    const int n = 2001;
    const float spacing = 0.05f;
    qnvHeightField2d field;
    field.Init(Axis(n, spacing), Axis(n, spacing), 0.0f);
    long double oracleSum = 0.0L;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
        {
            // The remainder runs from 0 to 96, so heights vary between just above 18 and 20 and
            // their rounding errors differ from nail to nail.
            const float h = 20.0f - 2.0f * float((i * 7 + j * 13) % 97) / 97.0f;
            field.GetElements()[std::size_t(field.GetLinearIndex2d(i, j))].height = h;
            const bool border = i == 0 || j == 0 || i == n - 1 || j == n - 1;
            oracleSum += border ? 0.5L * h : (long double)h;
        }
    const double expected = double(oracleSum * (long double)spacing * (long double)spacing);
    VolumeGrid grid;
    grid.Initialize(field.GetScalingX(), field.GetScalingY());
    // Near 190,000 neighbouring floats are about 0.016 apart, and the tolerance is about 0.19.
    // Rounding the finished sum once therefore fits, while rounding at every tile would not.
    const float volume = static_cast<float>(qnvVolumeComputation::UpdateAndSum(grid, field));
    EXPECT_NEAR(expected, volume, 1e-6 * expected);
}

TEST(VolumeComputation, TileVolumeOfAListSurface)
{
    qnvListSurface surface(Ardeval::qnvCoordinateSelector(2u));
    surface.Initialize(Axis(23, 0.5f, 1.0f), Axis(17, 0.25f, -2.0f), 0.0f, 20.0f);
    std::mt19937 random(9);
    std::uniform_real_distribution<float> h(0.0f, 20.0f);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int j = 0; j < 17; ++j)
    {
        for (int i = 0; i < 23; ++i)
        {
            float v[4] = {h(random), h(random), h(random), h(random)};
            // A nail is a list of ascending bounds taken in pairs, so the random heights must be
            // sorted before they form segments.
            std::sort(v, v + 4);
            // Kind 0 leaves the nail as Initialize made it, kind 1 gives one segment, and kinds 2
            // and 3 give two segments with a gap.
            const int k = kind(random);
            if (k == 1)
                *surface.GetNailForWrite(i, j) = stocktest::Nail({v[0], v[3]});
            else if (k >= 2)
                *surface.GetNailForWrite(i, j) = stocktest::Nail({v[0], v[1], v[2], v[3]});
        }
    }
    VolumeGrid grid;
    grid.Initialize(surface.GetScalingU(), surface.GetScalingV());
    const double expected = oracle::FullVolume(surface);
    EXPECT_NEAR(expected, qnvVolumeComputation::UpdateAndSum(grid, surface), 1e-5 * expected);
    // One nail changed: one tile recomputed.
    const std::uint64_t before = grid.GetRecomputedTileCount();
    *surface.GetNailForWrite(12, 3) = stocktest::Nail({0, 20});
    // Nail (12, 3) lies at u = 1 + 12 x 0.5 = 7 and v = -2 + 3 x 0.25 = -1.25. Both are exact in
    // float, so the point falls in tile (1, 0) alone.
    grid.AddChangedBox(Box(P(7.0f, -1.25f, 0), P(7.0f, -1.25f, 20)));
    EXPECT_NEAR(oracle::FullVolume(surface), qnvVolumeComputation::UpdateAndSum(grid, surface),
                1e-5 * oracle::FullVolume(surface));
    EXPECT_EQ(before + 1, grid.GetRecomputedTileCount());
}

TEST(VolumeComputation, MaterialLengthsOfANail)
{
    const Ardeval::qnvSurfaceElementList nail = stocktest::Nail({2, 8});
    const Ardeval::qnvSurfaceElementList two = stocktest::Nail({0, 1, 3, 7});
    struct LengthCase
    {
        const Ardeval::qnvSurfaceElementList* nail;
        float lo, hi, length;
    };
    const Ardeval::qnvSurfaceElementList none;
    // The interval clips each segment separately: [0.5, 5] on the second nail takes 0.5 from [0,
    // 1] and 2 from [3, 7]. Touching a bound adds nothing, as with [8, 9], and [1, 3] is exactly
    // the gap. The numbers are exact in binary, which allows the comparison without a tolerance.
    const LengthCase cases[] = {
        {&nail, 5, 10, 3}, {&nail, 8, 9, 0}, {&nail, 3, 4, 1},   {&nail, 0, 1, 0},   {&nail, 9, 12, 0},
        {&nail, 0, 20, 6}, {&two, 0.5f, 5, 2.5f}, {&two, 1, 3, 0}, {&two, -5, 50, 5}, {&none, 0, 1, 0},
    };
    for (const LengthCase& c : cases)
    {
        SCOPED_TRACE("[" + std::to_string(c.lo) + ", " + std::to_string(c.hi) + "]");
        EXPECT_EQ(c.length, qnvVolumeComputation::GetMaterialLengthInside(*c.nail, c.lo, c.hi));
    }
    EXPECT_EQ(6.0f, qnvVolumeComputation::GetMaterialLength(nail));
    EXPECT_EQ(5.0f, qnvVolumeComputation::GetMaterialLength(two));
}

TEST(VolumeComputation, ThreeDirectionValues)
{
    Ardeval::qnvTDimensionalContainer3d<float> values;
    values.Get(0) = 1.0f;
    values.Get(2) = 3.0f;
    // Index 1 was not written, so this relies on the container starting at zero.
    EXPECT_EQ(0.0f, values.Get(1));
    EXPECT_EQ(3.0f, values.Get(2));
    // These are the nearest invalid indices on either side of 0 to 2; both must throw rather than
    // be clamped.
    for (int d : {-1, 3})
        ExpectRootMessage([&] { values.Get(d); }, L"Index out of range in qnvTDimensionalContainer3d::Get!");
}
} // namespace volume_computation_test
