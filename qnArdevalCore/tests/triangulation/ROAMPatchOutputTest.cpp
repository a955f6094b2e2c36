// How a patch turns its trees into triangles: the diagonal chosen in the
// finest cells, holes, drawing lists (shared, steep and wall vertices),
// the bottom's winding, the walls' walk, and the mesh collector's intake.
#include "ROAMTestSupport.h"

#include <qnArdevalCore/triangulation/qnvLightMesh.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace ROAMPatchOutputTest
{
using namespace roamtest;
using namespace Ardeval;

// Updates the whole landscape with the given threshold. Only a threshold different from the last
// one raises the full rebuild, so a test that refreshes twice passes two different values. The
// rectangle's bounds are vertex indices with the last one included, hence the size less one.
void Refresh(qnvROAMLandscape& landscape, float threshold)
{
    landscape.SetVarianceThreshold(threshold);
    const qnvROAMGeometry& g = landscape.GetGeometry();
    landscape.UpdateRegion(0, 0, g.fieldSizeX - 1, g.fieldSizeY - 1);
}

// Whether the collected triangles cut the cell with lower corner (x, y) along (x, y)-(x+1, y+1).
int MainDiagonalUses(const std::vector<std::array<int, 6>>& triangles, int x, int y)
{
    // Gives 1 if the cell is cut along the main diagonal, 0 if along the other, and -1 if it isn't
    // made of exactly two triangles sharing one diagonal, as when a larger triangle covers it or
    // one is missing.
    int main = 0, other = 0;
    for (const auto& t : triangles)
    {
        // a and c are the ends of the main diagonal, b and d those of the other. A triangle
        // holding both ends of a diagonal has it as an edge, and both halves of a cell do, so a
        // proper cell counts 2.
        bool a = false, c = false, b = false, d = false;
        for (int k = 0; k < 3; ++k)
        {
            const int px = t[std::size_t(2 * k)], py = t[std::size_t(2 * k + 1)];
            a = a || (px == x && py == y);
            c = c || (px == x + 1 && py == y + 1);
            b = b || (px == x + 1 && py == y);
            d = d || (px == x && py == y + 1);
        }
        main += a && c ? 1 : 0;
        other += b && d ? 1 : 0;
    }
    return main == 2 && other == 0 ? 1 : main == 0 && other == 2 ? 0 : -1;
}

TEST(ROAMPatchOutput, FinestCellsTakeTheFlatterDiagonal)
{
    auto stock = BoxStock(33, 33, 1.0f, 5.0f);
    qnvROAMTerrain terrain(*stock);
    // A ramp along x: both diagonals differ by 1 everywhere, the tree's stays.
    for (int j = 0; j < 33; ++j)
        for (int i = 0; i < 33; ++i)
            stock->GetNail(i, j).height = 1.0f + 0.1f * float(i);
    // A negative threshold lies below any variance, so the trees split down to single cells. The
    // heights depend on i alone, so both diagonals of a cell join the same two heights and tie
    // exactly.
    Refresh(terrain.GetTop(), -1.0f);
    auto triangles = Collected(terrain.GetTop());
    // The diagonal the tree itself gives each cell, recorded from the ramp to serve as the
    // expected answer for ties later on.
    std::vector<int> tree(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            tree[std::size_t(x + 32 * y)] = MainDiagonalUses(triangles, x, y);
            ASSERT_NE(-1, tree[std::size_t(x + 32 * y)]) << x << " " << y;
        }
    // Random heights: the diagonal whose corners differ less.
    std::mt19937 random(8);
    std::uniform_real_distribution<float> h(1.0f, 5.0f);
    for (Ardeval::qnvSurfaceElement& e : stock->GetHeightField().GetElements())
        e.height = h(random);
    // As far below zero as needed to split everything again, but not -1, since the same threshold
    // wouldn't bring a full rebuild after the heights changed.
    Refresh(terrain.GetTop(), -2.0f);
    triangles = Collected(terrain.GetTop());
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            // With corners 2 and 3 on the main diagonal and 4 and 2.5 on the other, d1 = 1 is less
            // than d2 = 1.5 and the main diagonal is expected.
            const float d1 = std::fabs(stock->GetNailHeight(x, y) - stock->GetNailHeight(x + 1, y + 1));
            const float d2 = std::fabs(stock->GetNailHeight(x, y + 1) - stock->GetNailHeight(x + 1, y));
            const int expected = d1 == d2 ? tree[std::size_t(x + 32 * y)] : d1 < d2 ? 1 : 0;
            EXPECT_EQ(expected, MainDiagonalUses(triangles, x, y)) << x << " " << y;
        }
    }
}

TEST(ROAMPatchOutput, EmptyTrianglesAreLeftOutAndMarkTheirPatch)
{
    auto stock = BoxStock(65, 33, 1.0f, 5.0f);
    // Column 32 is included because both patches use it; left at its height, it would keep
    // material in the triangles at patch 0's edge.
    for (int j = 0; j < 33; ++j)
        for (int i = 0; i <= 32; ++i)
            stock->GetNail(i, j).height = 0.0f;
    qnvROAMTerrain terrain(*stock);
    terrain.UpdateAll();
    EXPECT_EQ(0u, terrain.GetTop().GetPatch(0).GetIndexCount());
    EXPECT_EQ(0u, terrain.GetBottom().GetPatch(0).GetIndexCount());
    EXPECT_EQ(1, terrain.GetTop().GetHoleMarkers()[0]);
    // Patch 1 has lost its first column too, but each of its triangles has a corner further right
    // that keeps material, so none is left out.
    EXPECT_EQ(0, terrain.GetTop().GetHoleMarkers()[1]);
    EXPECT_EQ(terrain.GetTop().GetHoleMarkers(), terrain.GetBottom().GetHoleMarkers()) << "one shared array";
    EXPECT_GT(terrain.GetTop().GetPatch(1).GetIndexCount(), 0u);
}

TEST(ROAMPatchOutput, DrawingListsOfTopBottomAndWalls)
{
    // A slope s gives a normal with z = 1 / sqrt(1 + s * s): 1.0487 gives 0.69 and 0.9918 gives
    // 0.71. The limit for steep triangles lies between the two.
    const struct
    {
        float slope, nz;
        bool steep;
    } cases[] = {{1.0487f, 0.69f, true}, {0.9918f, 0.71f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nz);
        auto stock = BoxStock(33, 33, 1.0f, 40.0f);
        for (int j = 0; j < 33; ++j)
            for (int i = 0; i < 33; ++i)
                stock->GetNail(i, j).height = 1.0f + c.slope * float(32 - i);
        qnvROAMTerrain terrain(*stock);
        terrain.UpdateAll();
        terrain.SetColour(0x11223344u);
        qnvLightMesh mesh;
        terrain.FillBuffers(mesh, -1, -1);
        // A plane needs just two triangles per side, and its corners stay in the shared list even
        // where the steep triangles don't refer to them.
        ASSERT_EQ(8u, mesh.sharedVertices.size()) << "four corners on top, four on the bottom";
        int steep = 0;
        for (std::size_t k = 0; k < mesh.triangleVertices.size(); ++k)
        {
            const qnvLightVertex& v = mesh.triangleVertices[k];
            // On a little-endian machine the lowest byte of 0x11223344 comes first, so red is 0x44
            // and alpha, the last, is 0x11.
            EXPECT_EQ(0x44, v.red) << "the word's bytes in memory order";
            EXPECT_EQ(0x11, v.alpha);
            // The list holds steep top vertices and wall vertices mixed; walls stand upright, so
            // their normals have z = 0 and can be told apart.
            if (std::fabs(v.nz - c.nz) < 5e-3f)
                ++steep;
            else
                EXPECT_EQ(0.0f, v.nz) << "a wall vertex";
        }
        // Two steep top triangles move out of the index list as 6 vertices of their own, leaving 6
        // indices for the bottom instead of 12. The four walls add 4 * 2 * 3 = 24 vertices, so the
        // list has 30 in the steep case and 24 otherwise.
        EXPECT_EQ(c.steep ? 6 : 0, steep);
        EXPECT_EQ(c.steep ? 6u : 12u, mesh.indices.size());
        // Every triple faces its way: up on the top, down on the bottom.
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
        {
            const qnvLightVertex& a = mesh.sharedVertices[mesh.indices[t]];
            const qnvLightVertex& b = mesh.sharedVertices[mesh.indices[t + 1]];
            const qnvLightVertex& d = mesh.sharedVertices[mesh.indices[t + 2]];
            const float cross = (b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x);
            // The bottom can be told by its heights alone, because the ramp's lowest point is at 1
            // and no top triangle touches 0.
            if (a.z == 0.0f && b.z == 0.0f && d.z == 0.0f)
            {
                EXPECT_LT(cross, 0.0f);
                EXPECT_EQ(-1.0f, a.nz);
            }
            else
                EXPECT_GT(cross, 0.0f);
        }
        // Walls: 32 cells along each of four edges, two triangles each.
        EXPECT_EQ((c.steep ? 6u : 0u) + 4u * 2u * 3u, mesh.triangleVertices.size()) << "coarse edges: one cell per side";
    }
}

TEST(ROAMPatchOutput, TrianglesTouchingZeroTakeTheTerrainColour)
{
    auto stock = BoxStock(33, 33, 1.0f, 3.0f);
    // The flat tool starts below the stock, at z = -1, and so opens a through-hole of radius 5 in
    // the middle.
    Cut(*stock, Tool::Flat, 5.0f, P(16, 16, -1), P(16, 16, -1), 0);
    qnvROAMTerrain terrain(*stock);
    terrain.UpdateAll();
    terrain.SetColour(0xFF00A0B0u);
    qnvLightMesh mesh;
    terrain.FillBuffers(mesh, -1, -1);
    std::uint32_t colour = 0;
    int touching = 0;
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const qnvLightVertex* v[3] = {&mesh.sharedVertices[mesh.indices[t]], &mesh.sharedVertices[mesh.indices[t + 1]],
                                      &mesh.sharedVertices[mesh.indices[t + 2]]};
        // Skips triangles that lie wholly above 0. What remains is the bottom and the top's
        // triangles at the rim of the hole, where the corners above 0 must carry the colour as
        // well.
        if (v[0]->z != 0.0f && v[1]->z != 0.0f && v[2]->z != 0.0f)
            continue;
        ++touching;
        for (const qnvLightVertex* p : v)
        {
            // Reads the four colour bytes as one word, in the same memory order in which
            // SetColour's value is laid down; this needs them to be adjacent, beginning with red.
            std::memcpy(&colour, &p->red, 4);
            EXPECT_EQ(0xFF00A0B0u, colour);
        }
    }
    // Without a single triangle touching 0 the loop would pass having checked nothing.
    EXPECT_GT(touching, 0);
}

TEST(ROAMPatchOutput, WallsWalkOutwards)
{
    auto stock = BoxStock(33, 20, 1.0f, 2.0f);
    qnvROAMTerrain terrain(*stock);
    terrain.UpdateAll();
    Roam::qnvROAMPatchSmooth& patch = terrain.GetTop().GetPatch(0);
    qnvLightMesh mesh;
    patch.FillBuffers(mesh);
    using W = Roam::qnvROAMPatchBase;
    // For each wall: the coordinate that stays fixed along it, the axis it runs along, the
    // direction of the walk, and the normal. Seen from above, the outside lies to the left of the
    // walk each time: the front at y = 0 runs towards -x and faces -y. The back is at 19, the last
    // of 20 rows.
    const struct
    {
        W::Wall wall;
        int fixed, axis, step;
        float normal[3];
    } cases[] = {{W::kFront, 0, 0, -1, {0, -1, 0}},
                 {W::kBack, 19, 0, 1, {0, 1, 0}},
                 {W::kLeft, 0, 1, 1, {-1, 0, 0}},
                 {W::kRight, 32, 1, -1, {1, 0, 0}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.wall));
        const Roam::qnvROAMBorderWall* wall = patch.GetWall(c.wall);
        ASSERT_NE(nullptr, wall);
        EXPECT_EQ(c.fixed, wall->GetFixed());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(c.normal[k], wall->GetWallNormal()[k]);
        const std::vector<float>& points = wall->GetWallPoints();
        // Each step of the walk is a bottom and a top point, six floats together, so 12 are two
        // steps, the least for the loop below to compare anything.
        ASSERT_GE(points.size(), 12u);
        EXPECT_EQ(0.0f, points[2]);
        EXPECT_EQ(2.0f, points[5]);
        // Compares each bottom point with the one before it. Dividing the difference by its size
        // leaves the sign, so steps of any length pass and just the direction is tested.
        for (std::size_t k = 6; k < points.size(); k += 6)
            EXPECT_EQ(float(c.step), (points[k + std::size_t(c.axis)] - points[k - 6 + std::size_t(c.axis)]) /
                                         std::fabs(points[k + std::size_t(c.axis)] - points[k - 6 + std::size_t(c.axis)]));
    }
}

TEST(ROAMPatchOutput, FansNeverAppear)
{
    auto stock = BoxStock(40, 40, 1.0f, 2.0f);
    RandomCuts(*stock, 21, 5, false);
    qnvROAMTerrain terrain(*stock);
    qnvROAMParameters p = terrain.GetParameters();
    // Triangle counts without and with bottomFans; the switch must make no difference to the
    // output.
    std::size_t counts[2] = {0, 0};
    for (const bool fans : {false, true})
    {
        p.bottomFans = fans;
        CustomLandscape top(terrain, p, true);
        Refresh(*top.landscape, 0.02f);
        qnvROAMMeshCollector collector(1e-6f);
        top.landscape->AddToMesh(collector, -1, -1);
        counts[fans ? 1 : 0] = collector.triangles->size();
        for (const auto& t : *collector.triangles)
            EXPECT_NE(-1.0f, t.normal.z) << "no fan triangle";
    }
    EXPECT_EQ(counts[0], counts[1]);
}

TEST(ROAMPatchOutput, CollectorDropsDuplicatesAndSlivers)
{
    // Points closer than 1e-6 count as one, provided their data agree too.
    qnvROAMMeshCollector collector(1e-6f);
    const P n(0, 0, 1);
    // A known deviation: an unknown one makes no two points the same.
    const auto at = [](float x, float y, float z)
    {
        qnvVertexData data;
        data.deviation = 0;
        return qnvVertexPoint(data, P(x, y, z));
    };
    collector.AddTriangle(at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), n);
    EXPECT_EQ(3u, collector.points->size());
    EXPECT_EQ(0u, (*collector.triangles)[0].indices[0]);
    // 5e-7 lies within the tolerance, so the first two corners are one point and the triangle has
    // no area left.
    collector.AddTriangle(at(0, 0, 0), at(5e-7f, 0, 0), at(0, 1, 0), n);
    EXPECT_EQ(1u, collector.triangles->size()) << "two corners the same";
    qnvVertexPoint other = at(5e-7f, 0, 0);
    other.data.chunkId = 4;
    // The same distance as before, but a different chunkId keeps the two corners apart, and the
    // triangle goes in.
    collector.AddTriangle(at(0, 0, 0), other, at(0, 1, 0), n);
    EXPECT_EQ(2u, collector.triangles->size()) << "kept apart by its data";
    // Nearly collinear: cross products 1e-20 and 1e-18 against 1.0842022e-19.
    collector.AddTriangle(at(0, 0, 0), at(1, 0, 0), at(2, 1e-20f, 0), n);
    EXPECT_EQ(2u, collector.triangles->size()) << "area below the smallest normal float";
    // The limit is on the squared cross product, as 1.0842022e-19 squared is the smallest normal
    // float, about 1.18e-38: 1e-20 squared is 1e-40 and falls below it, 1e-18 squared is 1e-36 and
    // passes.
    collector.AddTriangle(at(0, 0, 0), at(1, 0, 0), at(2, 1e-18f, 0), n);
    ASSERT_EQ(3u, collector.triangles->size());
    // Each accepted triangle appends three points without looking for equal ones already there,
    // and a dropped one appends none, so the third triangle starts at 6 and there are 9 points.
    EXPECT_EQ(6u, (*collector.triangles)[2].indices[0]);
    EXPECT_EQ(9u, collector.points->size());
    // 3.5e38 is beyond the largest float: an infinite coordinate, like 3.1e38 beyond 3e38.
    for (const float big : {3.1e38f, std::numeric_limits<float>::infinity()})
    {
        try
        {
            // 3.1e38 is still a finite float, so a test for infinity alone would let it through;
            // the collector's own limit is lower.
            collector.AddTriangle(at(0, 0, 0), at(0, 1, 0), at(big, 0, 0), n);
            ADD_FAILURE() << "no throw";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(3514, e.GetCode());
            EXPECT_EQ(misc::qnstring(L"Operation failed because meshes have infinity points"), e.GetMessage());
        }
    }
    // A triangle that throws leaves no trace in the list, so what was collected before stays
    // usable.
    EXPECT_EQ(3u, collector.triangles->size());
}
} // namespace ROAMPatchOutputTest
