// The 3-axis stock's adaptive surface on uncut and seeded cut stocks, checked
// by the independent mesh checker of ROAMTestSupport.h: closed and outward
// where every nail keeps material, open only at height 0 next to empty nails
// where through-holes appear, every vertex on the footprint at its nail's
// height or at 0, and the enclosed volume within the footprint area times
// the precision of the full-resolution height field's.
// The pocket of the engine benches, heights only.
#include "../../../bench/PocketJob.h"
#include "ROAMTestSupport.h"

#include <gtest/gtest.h>

namespace ROAMOracleTest
{
using namespace roamtest;

// The volume tolerance is a height: multiplied by the footprint area it allows the surface to be
// off by that much on average. Callers pass the stock's precision, or less where the surface is
// known to fit better.
void ExpectSound(const qnvFieldWorkpiece& stock, const MeshReport& r, bool holes, double volumeTolerance)
{
    EXPECT_GT(r.triangles, 0u);
    EXPECT_EQ(0u, r.strayVertices);
    EXPECT_EQ(0u, r.uncoveredNails);
    EXPECT_EQ(0u, r.strayOpenEdges) << "of " << r.openEdges << " open edges";
    // An open mesh encloses no definite volume, so the signed volume is compared with the prism
    // sum just where the surface must be closed. The allowance is relative, with 1 as the smallest
    // scale.
    if (!holes)
    {
        EXPECT_EQ(0u, r.openEdges);
        EXPECT_NEAR(r.signedVolume, r.prismVolume, 1e-6 * std::max(1.0, r.prismVolume));
    }
    // The sign shows the winding: a mesh turned inside out would give a negative volume.
    EXPECT_GT(r.signedVolume, 0.0);
    EXPECT_NEAR(r.fieldVolume, r.prismVolume, volumeTolerance * r.footprintArea)
        << "precision " << stock.GetPrecision();
}

TEST(ROAMOracle, UncutBoxesAreClosedBoxes)
{
    // Sizes around the patch limits of 32 cells: 33 nails fill one patch, 34 add a single cell,
    // and 98 are three patches and one cell. 2 x 2 is a single cell.
    const struct
    {
        int nx, ny;
    } cases[] = {{2, 2}, {3, 4}, {33, 33}, {34, 20}, {40, 65}, {98, 161}, {161, 98}, {100, 100}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny);
        auto stock = BoxStock(c.nx, c.ny, 0.5f, 7.0f);
        auto mesh = stock->GetTriangulator()->GetMesh(*stock);
        ASSERT_FALSE(mesh.IsNull());
        const MeshReport r = Check(*stock, TrianglesOf(*mesh));
        // A flat top is met exactly, so the tolerance covers rounding alone instead of the stock's
        // precision.
        ExpectSound(*stock, r, false, 1e-6);
        // The checker measures the footprint in cells, so the spacing of 0.5 doesn't enter: 3 x 4
        // nails give 7 * 2 * 3 = 42.
        EXPECT_NEAR(7.0 * double(c.nx - 1) * double(c.ny - 1), r.signedVolume, 1e-3 * r.signedVolume);
        EXPECT_EQ(0.0f, r.maxDeviation);
    }
}

TEST(ROAMOracle, RandomCutStocksWithMaterialEverywhereAreClosed)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        // The sizes change with the seed, from 97 x 81 to 132 x 136 nails, so that the last
        // patches have different widths.
        auto stock = BoxStock(90 + int(seed) * 7, 70 + int(seed) * 11, 0.25f, 6.0f);
        RandomCuts(*stock, seed, 12, false);
        auto mesh = stock->GetTriangulator()->GetMesh(*stock);
        ASSERT_FALSE(mesh.IsNull());
        const MeshReport r = Check(*stock, TrianglesOf(*mesh));
        ExpectSound(*stock, r, false, stock->GetPrecision());
        // A full grid has nearly two triangles per nail on the top alone; staying below that shows
        // that the surface was really thinned out.
        EXPECT_LT(r.triangles, 2u * std::size_t(stock->GetNailCountX() * stock->GetNailCountY()));
    }
}

TEST(ROAMOracle, ThroughHolesLeaveOpenEdgesOnlyAtEmptyNails)
{
    std::size_t open = 0;
    for (unsigned seed = 11; seed <= 16; ++seed)
    {
        SCOPED_TRACE(seed);
        auto stock = BoxStock(80 + int(seed) * 5, 100 - int(seed), 0.25f, 5.0f);
        RandomCuts(*stock, seed, 10, true);
        auto mesh = stock->GetTriangulator()->GetMesh(*stock);
        ASSERT_FALSE(mesh.IsNull());
        const MeshReport r = Check(*stock, TrianglesOf(*mesh));
        // With holes allowed, open edges pass as long as each lies next to empty nails; the stray
        // count inside still has to be zero.
        ExpectSound(*stock, r, true, stock->GetPrecision());
        open += r.openEdges;
    }
    std::printf("open edges at hole rims over the through-hole stocks: %zu\n", open);
}

TEST(ROAMOracle, BenchPocketIsClosedAndHoldsItsVolumeToAFifthOfThePrecision)
{
    const std::vector<float> heights = pocketjob::PocketHeights(4);
    auto stock = BoxStock(pocketjob::kNails, pocketjob::kNails, pocketjob::kSpacing, pocketjob::kTop);
    // The heights are in the order of the field's elements, one per nail, and go in directly
    // without any cutting.
    for (std::size_t k = 0; k < heights.size(); ++k)
        stock->GetHeightField().GetElements()[k].height = heights[k];
    auto mesh = stock->GetTriangulator()->GetMesh(*stock);
    ASSERT_FALSE(mesh.IsNull());
    const MeshReport r = Check(*stock, TrianglesOf(*mesh));
    // The deviations of single nails may reach the whole precision, as checked below, but on
    // average they must nearly cancel out.
    ExpectSound(*stock, r, false, stock->GetPrecision() / 5);
    EXPECT_LT(r.triangles, 200000u) << "a tenth of the grid's";
    EXPECT_LE(r.maxDeviation, stock->GetPrecision());
}

TEST(ROAMOracle, RefreshAfterMoreCutsMatchesAFreshTriangulation)
{
    auto stock = BoxStock(130, 110, 0.25f, 6.0f);
    RandomCuts(*stock, 42, 6, false);
    auto& triangulator = *stock->GetTriangulator();
    // Builds the trees once, so that the second GetMesh is a refresh of existing trees and not a
    // first build.
    ASSERT_FALSE(triangulator.GetMesh(*stock).IsNull());
    RandomCuts(*stock, 43, 6, true);
    // Has to come after the cuts and before GetMesh, to tell the triangulator that the heights it
    // worked from have changed.
    triangulator.Invalidate();
    auto mesh = triangulator.GetMesh(*stock);
    ASSERT_FALSE(mesh.IsNull());
    const MeshReport r = Check(*stock, TrianglesOf(*mesh));
    // The refreshed mesh is judged against the stock's present heights, with holes allowed because
    // the second cuts may go through.
    ExpectSound(*stock, r, true, stock->GetPrecision());
}
} // namespace ROAMOracleTest

namespace ROAMOracleTest
{
// Tests the checker itself, by damaging a sound mesh in known ways: a check that couldn't fail
// would prove nothing about the surfaces.
TEST(ROAMOracle, CheckerSeesMissingAndFlippedTriangles)
{
    auto stock = BoxStock(40, 30, 0.5f, 4.0f);
    RandomCuts(*stock, 5, 4, false);
    auto mesh = stock->GetTriangulator()->GetMesh(*stock);
    ASSERT_FALSE(mesh.IsNull());
    std::vector<Triangle> triangles = TrianglesOf(*mesh);
    const MeshReport whole = Check(*stock, triangles);
    ASSERT_EQ(0u, whole.openEdges);
    // In a closed mesh two triangles meet at each edge, so taking one away leaves its three edges
    // with a single user.
    std::vector<Triangle> missing(triangles.begin() + 1, triangles.end());
    EXPECT_EQ(3u, Check(*stock, missing).openEdges);
    std::vector<Triangle> flipped = triangles;
    // Exchanging two corners reverses the winding and leaves the shape as it was.
    std::swap(flipped[0][1], flipped[0][2]);
    EXPECT_EQ(3u, Check(*stock, flipped).openEdges) << "three edges run twice the same way";
    // This turns every triangle round, and so puts triangle 0 back to its first winding; the swap
    // after the loop reverses it again, and the whole mesh is inside out.
    for (Triangle& t : flipped)
        std::swap(t[1], t[2]);
    std::swap(flipped[0][1], flipped[0][2]);
    const MeshReport inverted = Check(*stock, flipped);
    // The edges agree with one another again, so the sign of the volume is the one sign of the
    // inversion.
    EXPECT_EQ(0u, inverted.openEdges);
    EXPECT_LT(inverted.signedVolume, 0.0);
    std::vector<Triangle> lifted = triangles;
    // Moves one triangle's copy of the corner, which then lies neither at its nail's height nor at
    // 0.
    lifted[0][0].z += 0.5f;
    EXPECT_GT(Check(*stock, lifted).strayVertices, 0u);
}
} // namespace ROAMOracleTest
