// The triangulator of the 3-axis stock: its sizes and estimate, patch
// selection of the mesh queries, STL streaming, drawing into world units,
// changed boxes and render cells, the rebuild of its terrain, and the
// stock's own triangulation queries over it.
#include "ROAMTestSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/triangulation/qnvLightMesh.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace ROAMTriangulatorTest
{
using namespace roamtest;
using namespace Ardeval;

// Hands out the triangulator that the stock itself holds, so the reference is good only while the
// stock lives and keeps that triangulator.
qnvROAMTriangulator& Roam(qnvFieldWorkpiece& stock)
{
    auto* t = dynamic_cast<qnvROAMTriangulator*>(stock.GetTriangulator().Get());
    EXPECT_NE(nullptr, t);
    return *t;
}

TEST(ROAMTriangulator, SizesOfTheTerrain)
{
    // Nail counts, the field sizes they are padded to, and the patches per axis. A field size is
    // 32 times the patch count plus one: 100 nails span 99 cells, which need 4 patches and so 129,
    // while 161 nails span exactly 160 cells and stay at 161.
    const struct
    {
        int nx, ny, fx, fy, px, py;
    } cases[] = {{100, 100, 129, 129, 4, 4}, {20, 50, 33, 65, 1, 2}, {98, 161, 129, 161, 4, 5},
                 {161, 98, 161, 129, 5, 4},  {2, 2, 33, 33, 1, 1},   {1001, 1001, 1025, 1025, 32, 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny);
        int fx = 0, fy = 0;
        qnvROAMTerrain::GetFieldSizes(c.nx, c.ny, fx, fy);
        EXPECT_EQ(c.fx, fx);
        EXPECT_EQ(c.fy, fy);
        // The estimate depends on the patches and not on the nails: 100 x 100 gives 127 * 16 *
        // 1728 = 3511296, and the same 127 is checked below as the variance node count of a built
        // terrain.
        EXPECT_EQ(std::uint64_t(127 * c.px * c.py) * 1728u, qnvROAMTerrain::EstimateMemory(c.nx, c.ny));
        // The largest case checks the static size functions alone; no stock or terrain is built
        // for it.
        if (c.nx > 200)
            continue;
        auto stock = BoxStock(c.nx, c.ny, 0.5f, 2.0f);
        qnvROAMTerrain terrain(*stock);
        EXPECT_EQ(c.px, terrain.GetGeometry().patchesX);
        EXPECT_EQ(c.py, terrain.GetGeometry().patchesY);
        EXPECT_EQ(127, terrain.GetGeometry().varianceNodeCount);
        // The single field size is the larger of the two axes, so 20 x 50 nails give 65 and not
        // 33.
        EXPECT_EQ(std::max(c.fx, c.fy), terrain.GetParameters().fieldSize);
        EXPECT_FLOAT_EQ(0.5f, terrain.GetParameters().cellScale[0]);
        EXPECT_EQ(0.1f, terrain.GetTop().GetVarianceThreshold()) << "precision / 5";
        EXPECT_EQ(1.0f, terrain.GetBottom().GetVarianceThreshold());
        EXPECT_EQ(qnvROAMTerrain::EstimateMemory(c.nx, c.ny), stock->EstimateSubVolumeMemory());
    }
    // The float ratio falls just short of the smaller count when the larger is 32k + 1.
    EXPECT_EQ(97, int(float(98) / float(161) * float(161)));
}

TEST(ROAMTriangulator, RightWallAtTheLastNailColumnOf98By161)
{
    auto stock = BoxStock(98, 161, 0.5f, 3.0f);
    // The terrain is built by the first mesh query, so the mesh has to be fetched before
    // GetTerrain can be dereferenced.
    auto mesh = Roam(*stock).GetMesh(*stock);
    ASSERT_FALSE(mesh.IsNull());
    const qnvROAMTerrain& terrain = *Roam(*stock).GetTerrain();
    // 98 nails end at column 97, one cell into the patch column that starts at 96. The wall of
    // patch column 3 therefore stands at local position 1 in each of the 5 patch rows that 161
    // nails give.
    for (int row = 0; row < 5; ++row)
    {
        const Roam::qnvROAMBorderWall* right =
            terrain.GetTop().GetPatch(terrain.GetTop().PatchIndex(3, row)).GetWall(Roam::qnvROAMPatchBase::kRight);
        ASSERT_NE(nullptr, right) << row;
        EXPECT_EQ(1, right->GetFixed()) << "nail column 97 in the patch from 96";
    }
    bool wall = false;
    float maxX = 0.0f;
    for (const auto& p : mesh->GetPoints())
    {
        maxX = std::max(maxX, p.point.x);
        // The mesh is in grid units: with a spacing of 0.5 the wall is still found at x = 97, not
        // 48.5. The normal separates true wall vertices from those of the top and bottom that
        // share the column.
        wall = wall || (p.point.x == 97.0f && p.data.normal[0] == 1.0f);
    }
    EXPECT_EQ(97.0f, maxX);
    EXPECT_TRUE(wall);
    EXPECT_EQ(0u, Check(*stock, TrianglesOf(*mesh)).openEdges);
}

TEST(ROAMTriangulator, MeshOfOnePatchOrOfAll)
{
    // 90 x 100 nails make 3 x 4 patches, with the last column and row only partly filled.
    auto stock = BoxStock(90, 100, 0.5f, 3.0f);
    RandomCuts(*stock, 31, 8, false);
    qnvROAMTriangulator& roam = Roam(*stock);
    auto whole = roam.GetMesh(*stock);
    ASSERT_FALSE(whole.IsNull());
    // A negative x asks for the whole surface whatever y says, even a y of 500 that lies outside
    // the grid.
    for (const int y : {-1, 0, 70, 500})
        EXPECT_EQ(whole->GetNumberOfTriangles(), roam.GetSubMesh(*stock, -1, 5, y, 9)->GetNumberOfTriangles()) << y;
    // The position is rounded down to its patch: 40 / 32 = 1 and 70 / 32 = 2, so the patch runs
    // from (32, 64) to (64, 96), borders included.
    auto one = roam.GetSubMesh(*stock, 40, 0, 70, 0);
    ASSERT_FALSE(one.IsNull());
    ASSERT_GT(one->GetNumberOfTriangles(), 0u);
    for (const auto& p : one->GetPoints())
    {
        EXPECT_TRUE(p.point.x >= 32 && p.point.x <= 64) << p.point.x;
        EXPECT_TRUE(p.point.y >= 64 && p.point.y <= 96) << p.point.y;
    }
    // All patches together hold the whole surface.
    std::size_t sum = 0;
    // The loops also step to x = 96 and y = 128, one patch beyond the 3 x 4 grid. Those calls must
    // add nothing, or the sum would exceed the whole mesh.
    for (int y = 0; y < 129; y += 32)
        for (int x = 0; x < 97; x += 32)
            sum += roam.GetSubMesh(*stock, x, 0, y, 0)->GetNumberOfTriangles();
    EXPECT_EQ(whole->GetNumberOfTriangles(), sum);
    EXPECT_EQ(0u, roam.GetSubMesh(*stock, 200, 0, 0, 0)->GetNumberOfTriangles()) << "outside the patch grid";
}

// Gives each test its own folder for STL files and one helper that streams a triangulation into
// such a file.
class ROAMTriangulatorFiles : public testing::Test
{
protected:
    settingstest::TempFolder m_folder;

    // Streams the surface asked for at (x, y) through an STL handler and returns how many
    // triangles the writer received, which tells the caller whether that position delivered the
    // surface or nothing.
    std::uint32_t Written(qnvROAMTriangulator& roam, qnvFieldWorkpiece& stock, int x, int y, const float (&offset)[3],
                          const float (&scale)[3], const std::string& name)
    {
        const std::string path = m_folder.File(name);
        qnSTLWriterPrimitivesHandler handler(std::wstring(path.begin(), path.end()));
        roam.TriangulateSub(&handler, stock, offset, scale, x, 0, y, 0);
        const std::uint32_t count = handler.GetWriter().GetTriangleCount();
        handler.Close();
        return count;
    }
};

TEST_F(ROAMTriangulatorFiles, WriterGetsTheWholeSurfaceOnce)
{
    auto stock = BoxStock(70, 50, 0.5f, 3.0f);
    RandomCuts(*stock, 3, 6, false);
    qnvROAMTriangulator& roam = Roam(*stock);
    const std::size_t triangles = roam.GetMesh(*stock)->GetNumberOfTriangles();
    const float offset[3] = {1, 2, 3}, scale[3] = {0.5f, 0.5f, 1};
    // With a handler the surface is not split by patch: the call at (0, 0) delivers all of it, and
    // (0, 32) and (40, 40) deliver nothing although both lie inside the 3 x 2 patch grid. A caller
    // that visits each patch thus writes every triangle once.
    EXPECT_EQ(triangles, Written(roam, *stock, 0, 0, offset, scale, "a.stl"));
    EXPECT_EQ(0u, Written(roam, *stock, 0, 32, offset, scale, "b.stl"));
    EXPECT_EQ(0u, Written(roam, *stock, 40, 40, offset, scale, "c.stl"));
    EXPECT_EQ(triangles, Written(roam, *stock, -1, -1, offset, scale, "d.stl"));

    // The stock's pass over its sub-volumes, as the engine's export makes it:
    // the surface once, in world units, read back whole and closed.
    const std::string path = m_folder.File("stock.stl");
    {
        qnSTLWriterPrimitivesHandler handler(std::wstring(path.begin(), path.end()));
        // Calling each sub-volume in turn must not multiply the surface; the writer's total has to
        // equal the triangle count of a single whole mesh.
        const int count = int(stock->GetSubVolumes()->size());
        for (int k = 0; k < count; ++k)
            stock->TriangulateSubVolume(&handler, P(0, 0, 0), k);
        EXPECT_EQ(triangles, handler.GetWriter().GetTriangleCount());
        handler.Close();
    }
    const std::string bytes = settingstest::ReadFile(path);
    // A binary STL has an 80 byte header and a 4 byte count, then 50 bytes per triangle: a normal,
    // three corners and 2 attribute bytes.
    ASSERT_EQ(84u + 50u * triangles, bytes.size());
    std::vector<Triangle> read;
    for (std::size_t t = 0; t < triangles; ++t)
    {
        Triangle tri;
        for (int c = 0; c < 3; ++c)
        {
            float v[3];
            // Skips the 12 byte normal and the corners before this one: triangle 1, corner 2
            // starts at 84 + 50 + 12 + 24 = 170. The 50 byte stride leaves floats unaligned, hence
            // the memcpy.
            std::memcpy(v, bytes.data() + 84 + 50 * t + 12 + 12 * std::size_t(c), 12);
            // Check works in grid units, so x and y are divided by the spacing and rounded back to
            // whole nail indices. Heights are not scaled.
            tri[std::size_t(c)] = P(std::round(v[0] / 0.5f), std::round(v[1] / 0.5f), v[2]);
        }
        read.push_back(tri);
    }
    const MeshReport r = Check(*stock, read);
    EXPECT_EQ(0u, r.openEdges);
    EXPECT_EQ(0u, r.strayVertices);
    // A positive signed volume shows that the winding of the triangles came through the file
    // unturned.
    EXPECT_GT(r.signedVolume, 0.0);
}

TEST(ROAMTriangulator, DrawingMapsToWorldUnits)
{
    // h = 9 - 0.75 x: the vertex normal (0.6, 0, 0.8) in grid units.
    auto stock = BoxStock(9, 9, 0.5f, 10.0f);
    for (int j = 0; j < 9; ++j)
        for (int i = 0; i < 9; ++i)
            stock->GetNail(i, j).height = 9.0f - 0.75f * float(i);
    qnvROAMTriangulator& roam = Roam(*stock);
    const float none[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
    // Taken as a copy, because the next call refills the triangulator's own lists. The world mesh
    // below is a reference to those lists, which the address comparison confirms.
    qnvLightMesh grid = *roam.TriangulateSub(nullptr, *stock, none, unit, -1, 0, -1, 0);
    const float offset[3] = {10, 20, 0}, scale[3] = {0.5f, 0.5f, 1};
    const qnvLightMesh& world = *roam.TriangulateSub(nullptr, *stock, offset, scale, -1, 0, -1, 0);
    EXPECT_EQ(&world, &roam.GetLightMesh());
    EXPECT_GE(world.triangleVertices.capacity(), qnvROAMTriangulator::kReservedTriangleVertices);
    ASSERT_EQ(grid.sharedVertices.size(), world.sharedVertices.size());
    ASSERT_EQ(grid.triangleVertices.size(), world.triangleVertices.size());
    EXPECT_EQ(grid.indices, world.indices);
    bool found = false;
    for (std::size_t k = 0; k < grid.sharedVertices.size(); ++k)
    {
        const qnvLightVertex& g = grid.sharedVertices[k];
        const qnvLightVertex& w = world.sharedVertices[k];
        EXPECT_FLOAT_EQ(g.x * 0.5f + 10.0f, w.x);
        EXPECT_FLOAT_EQ(g.y * 0.5f + 20.0f, w.y);
        EXPECT_FLOAT_EQ(g.z, w.z);
        // Picks the vertices of the slope only; walls and the bottom have other normals. Halving x
        // doubles the slope from 0.75 to 1.5, so the normal becomes (1.5, 0, 1) / 1.80278 =
        // (0.83205, 0, 0.55470) and cannot just be copied from the grid.
        if (std::fabs(g.nx - 0.6f) < 1e-5f && std::fabs(g.nz - 0.8f) < 1e-5f)
        {
            found = true;
            EXPECT_NEAR(0.83205f, w.nx, 1e-4f);
            EXPECT_NEAR(0.0f, w.ny, 1e-6f);
            EXPECT_NEAR(0.55470f, w.nz, 1e-4f);
            // The far corner as a worked case: height 9 - 0.75 * 8 = 3, x = 8 * 0.5 + 10 = 14 and
            // y = 8 * 0.5 + 20 = 24.
            if (g.x == 8.0f && g.y == 8.0f)
            {
                EXPECT_EQ(14.0f, w.x);
                EXPECT_EQ(24.0f, w.y);
                EXPECT_EQ(3.0f, w.z);
            }
        }
    }
    EXPECT_TRUE(found);

    // 3 x 5 nails of h = 4.5 - 0.75 x: the corner vertex (2, 4) at height 3.
    auto small = BoxStock(3, 5, 0.5f, 10.0f);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 3; ++i)
            small->GetNail(i, j).height = 4.5f - 0.75f * float(i);
    const qnvLightMesh& lists = *Roam(*small).TriangulateSub(nullptr, *small, offset, scale, -1, 0, -1, 0);
    int corners = 0;
    for (const qnvLightVertex& v : lists.sharedVertices)
    {
        // Nail (2, 4) maps to (2 * 0.5 + 10, 4 * 0.5 + 20) = (11, 22). A vertex with a level wall
        // normal at this spot has nz = 0, is not skipped and would fail the checks, so exactly one
        // vertex with the slope's normal may stand here.
        if (v.x != 11.0f || v.y != 22.0f || v.z != 3.0f || v.nz < 0.0f)
            continue;
        ++corners;
        EXPECT_NEAR(0.83205f, v.nx, 1e-4f);
        EXPECT_NEAR(0.0f, v.ny, 1e-6f);
        EXPECT_NEAR(0.55470f, v.nz, 1e-4f);
    }
    EXPECT_EQ(1, corners);
    // A second call empties the lists before it fills them.
    EXPECT_EQ(grid.sharedVertices.size(), roam.TriangulateSub(nullptr, *stock, offset, scale, -1, 0, -1, 0)->sharedVertices.size());
}

TEST(ROAMTriangulator, ChangedBoxesMarkTheirRenderCells)
{
    // 192 cells per axis make 6 x 6 patches. Render cells are laid every 16 units, so four of them
    // fall into each patch.
    auto stock = BoxStock(193, 193, 0.5f, 4.0f);
    qnvROAMTriangulator& roam = Roam(*stock);
    ASSERT_FALSE(roam.GetMesh(*stock).IsNull());
    misc::qnAutoPointer<RenderCellList> cells(new RenderCellList());
    for (int y = 0; y < 192; y += 16)
        for (int x = 0; x < 192; x += 16)
            cells->push_back({x, y, 0});
    // One cell lies far outside the patch grid and the first carries an odd value, to show that
    // the call writes only to cells whose patch changed.
    cells->push_back({500, 0, 7});
    (*cells)[0].update = 3;
    // A plunge in patch (2, 2), away from its borders.
    Cut(*stock, Tool::Ball, 2.0f, P(40, 40, 2.5f), P(40, 40, 2.5f), 3);
    // The boxes are in nail units: world 40 at a spacing of 0.5 is nail 80, so the first box
    // reaches 4 nails to each side. The second lies wholly beyond the stock and must be harmless.
    qnvTriangulator::Boxes boxes = {cadcam::qn3dBoundingBox<float>(P(76, 76, 0), P(84, 84, 4)),
                                    cadcam::qn3dBoundingBox<float>(P(300, 300, 0), P(400, 400, 1))};
    roam.InvalidateBoxes(*stock, boxes, cells);
    EXPECT_EQ(1, cells.GetRefCount()) << "the call let its count go";
    const qnvROAMTerrain& terrain = *roam.GetTerrain();
    int marked = 0, left = 0;
    for (std::size_t k = 0; k < cells->size(); ++k)
    {
        const RenderCellRecord& c = (*cells)[k];
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        if (c.x >= 192)
        {
            EXPECT_EQ(7, c.update) << "outside the patch grid, untouched";
            continue;
        }
        const int patch = terrain.GetTop().PatchIndex(c.x / 32, c.y / 32);
        // Top and bottom keep separate markers under the same patch index; a change in either has
        // to mark the cell.
        const bool changed = terrain.GetTop().GetChangedMarkers()[patch] != 0 ||
                             terrain.GetBottom().GetChangedMarkers()[patch] != 0;
        // Cells of unchanged patches keep what they had, so the first still reads 3 unless its
        // patch changed.
        EXPECT_EQ(changed ? 1 : k == 0 ? 3 : 0, c.update);
        marked += changed ? 1 : 0;
        left += changed ? 0 : 1;
        if (c.x >= 64 && c.x < 96 && c.y >= 64 && c.y < 96)
        {
            EXPECT_EQ(1, c.update) << "the plunge's patch";
        }
    }
    EXPECT_GT(left, 0);
    // The plunge's patch alone holds four cells; neighbouring patches may add more, but the check
    // above makes sure that some cells stay unmarked.
    EXPECT_GE(marked, 4);
    // The refined surface is closed and follows the plunge.
    auto refined = roam.GetMesh(*stock);
    const MeshReport r = Check(*stock, TrianglesOf(*refined));
    EXPECT_EQ(0u, r.openEdges);
    // The mean height error may not exceed the top's variance threshold, a fifth of the precision,
    // so the volumes may differ by that much times the footprint.
    EXPECT_NEAR(r.fieldVolume, r.prismVolume, stock->GetPrecision() / 5 * r.footprintArea);
}

TEST(ROAMTriangulator, TerrainIsBuiltAnewForAnotherStockOrGrid)
{
    auto stock = BoxStock(40, 40, 0.5f, 4.0f);
    qnvROAMTriangulator& roam = Roam(*stock);
    EXPECT_TRUE(roam.GetTerrain().IsNull());
    roam.Invalidate();
    EXPECT_TRUE(roam.GetTerrain().IsNull()) << "nothing to refresh yet";
    roam.GetMesh(*stock);
    // Kept only to compare addresses: a second query of the same stock must reuse this terrain.
    const qnvROAMTerrain* first = roam.GetTerrain().Get();
    roam.GetMesh(*stock);
    EXPECT_EQ(first, roam.GetTerrain().Get());
    // Same size and spacing as the first, so only the identity of the stock can tell the
    // triangulator to rebuild.
    auto other = BoxStock(40, 40, 0.5f, 4.0f);
    roam.GetMesh(*other);
    EXPECT_NE(first, roam.GetTerrain().Get());
    EXPECT_EQ(other.get(), &roam.GetTerrain()->GetStock());

    // The same stock laid out again with fewer nails: the old terrain would read outside them.
    roam.GetMesh(*stock);
    // A length of 10.1 at a spacing of 0.5 gives 21 nail columns in place of 40, while the stock
    // object stays the same. Identity alone would not reveal this change.
    stock->InitializeFromGeometry(qnvInitStockCube(P(0, 0, 0), P(10.1f, 5.1f, 2)), 0.0f, qnvFieldWorkpiece::Box(), 0.5f,
                                  qnvFieldWorkpiece::Box());
    ASSERT_EQ(21, stock->GetNailCountX());
    roam.Invalidate();
    auto mesh = roam.GetMesh(*stock);
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_EQ(21, roam.GetTerrain()->GetParameters().nailCountX);
    EXPECT_EQ(0u, Check(*stock, TrianglesOf(*mesh)).openEdges);
}

TEST(ROAMTriangulator, EmptyVisualiserThrows)
{
    auto stock = BoxStock(10, 10, 0.5f, 4.0f);
    stock->SetEngineSharedData(misc::qnAutoPointer<qnvVertexDataVisualizer>());
    const float none[3] = {0, 0, 0};
    // Each public entry point must throw by itself when the stock has no visualiser. The exception
    // is caught by hand so that its message can be compared too.
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { Roam(*stock).GetMesh(*stock); }, [&] { Roam(*stock).Triangulate(nullptr, *stock, none, none); },
             [&] { Roam(*stock).InvalidateBoxes(*stock, {}, misc::qnAutoPointer<RenderCellList>()); }})
    {
        try
        {
            call();
            ADD_FAILURE() << "no throw";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(misc::qnstring(L"Accessing QN_NULL pointer"), e.GetMessage());
        }
    }
}

TEST(ROAMTriangulator, StockQueriesGiveTheSurfaceInWorldUnits)
{
    auto stock = BoxStock(60, 45, 0.25f, 3.0f);
    RandomCuts(*stock, 77, 6, true);
    // The cuts were made on the stock directly, so its triangulation is invalidated before the
    // query.
    stock->InvalidateTriangulation();
    const qnvFieldWorkpiece::Triangulation mesh = stock->GetTriangulation(-1);
    ASSERT_FALSE(mesh.IsNull());
    float maxX = 0.0f, maxY = 0.0f;
    for (const auto& p : mesh->GetPoints())
    {
        maxX = std::max(maxX, p.point.x);
        maxY = std::max(maxY, p.point.y);
    }
    // The stock's query returns world units, unlike the triangulator's GetMesh: the last of 60
    // columns is at 59 * 0.25 = 14.75.
    EXPECT_FLOAT_EQ(59 * 0.25f, maxX);
    EXPECT_FLOAT_EQ(44 * 0.25f, maxY);
    // The spacing is passed along so that the world positions are brought back to the nail grid
    // Check works on.
    const MeshReport r = Check(*stock, TrianglesOf(*mesh, 0.25f, 0.25f));
    EXPECT_EQ(0u, r.strayOpenEdges);
    EXPECT_EQ(0u, r.strayVertices);
    // The bound here is the full precision times the footprint, five times wider than in the
    // changed boxes test.
    EXPECT_NEAR(r.fieldVolume, r.prismVolume, stock->GetPrecision() * r.footprintArea);
}
} // namespace ROAMTriangulatorTest
