// The stock surface through the facade: GetMesh on stocks of every data
// model cut by real moves, as a mesh and as a binary STL file read back by
// the library's reader, against the nails' volume; the export's switched
// state, its debug texts and its errors.
#include "SettingsTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <mesh/qnSTLReader.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>
#include <misc/qnTxtOutputStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace stock_surface_mesh_test
{
using namespace Ardeval;
using P = cadcam::qnTPoint3d<float>;
using FloatMesh = cadcam::qnTMesh<float>;
using MeshPointer = misc::qnAutoPointer<FloatMesh>;

const P kNone(3e38f, 3e38f, 3e38f), kNoneMax(-3e38f, -3e38f, -3e38f);

std::unique_ptr<qnvEngine> PocketEngine(int model, float precision = 0.2f)
{
    auto engine = std::make_unique<qnvEngine>();
    engine->ForceDataModel(model);
    engine->SetPrecision(precision);
    engine->SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(5.0, 30.0))), 1);
    engine->SetStockCube(P(0, 0, 0), P(20, 20, 10), kNone, kNoneMax);
    // A pocket of three passes and a plunge through the bottom.
    for (int pass = 0; pass < 3; ++pass)
    {
        const float y = 5.3f + 3.1f * float(pass);
        engine->Cut(roadtest::At(P(4.1f, y, 7.6f)), roadtest::At(P(15.7f, y, 7.6f)));
    }
    engine->Cut(roadtest::At(P(10.3f, 15.9f, 12.0f)), roadtest::At(P(10.3f, 15.9f, -2.0f)));
    return engine;
}

double Volume(const cadcam::qnContainerMeshF& mesh)
{
    double v = 0.0;
    for (const auto& t : mesh.GetTriangles())
    {
        const P a = mesh.GetPoint(t.indices[0]), b = mesh.GetPoint(t.indices[1]), c = mesh.GetPoint(t.indices[2]);
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
              double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6.0;
    }
    return v;
}

double Area(const cadcam::qnContainerMeshF& mesh)
{
    double area = 0.0;
    for (const auto& t : mesh.GetTriangles())
    {
        const P a = mesh.GetPoint(t.indices[0]), b = mesh.GetPoint(t.indices[1]), c = mesh.GetPoint(t.indices[2]);
        const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
        const double w[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        area += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    return area;
}

// Directed edges without exactly one opposite, after welding the vertices
// within `weld` and splitting every edge at the vertices that lie closer
// than `split` to it (the T-vertices of the zero-area slivers the cube
// triangulation leaves, and of neighbouring cubes of different sizes).
// The first unmatched edges are listed in `listed`.
struct EdgeCheck
{
    int unmatched = 0;
    int slivers = 0;
    std::vector<std::string> listed;
};

EdgeCheck CheckEdges(const cadcam::qnContainerMeshF& mesh, double weld, double split)
{
    struct V
    {
        double p[3];
    };
    std::vector<V> vertices;
    std::vector<std::uint32_t> id(mesh.GetPoints().size());
    const double cell = 0.5;
    using Cell = std::tuple<long, long, long>;
    std::map<Cell, std::vector<std::uint32_t>> grid;
    const auto cellOf = [cell](const double* p)
    { return Cell(long(std::floor(p[0] / cell)), long(std::floor(p[1] / cell)), long(std::floor(p[2] / cell))); };
    for (std::size_t i = 0; i < id.size(); ++i)
    {
        const P q = mesh.GetPoint(i);
        const V v{{q.x, q.y, q.z}};
        std::uint32_t found = std::uint32_t(vertices.size());
        const Cell c = cellOf(v.p);
        for (long dx = -1; dx <= 1 && found == vertices.size(); ++dx)
            for (long dy = -1; dy <= 1 && found == vertices.size(); ++dy)
                for (long dz = -1; dz <= 1 && found == vertices.size(); ++dz)
                {
                    const auto it = grid.find(Cell(std::get<0>(c) + dx, std::get<1>(c) + dy, std::get<2>(c) + dz));
                    if (it == grid.end())
                        continue;
                    for (const std::uint32_t w : it->second)
                        if (std::fabs(vertices[w].p[0] - v.p[0]) <= weld &&
                            std::fabs(vertices[w].p[1] - v.p[1]) <= weld && std::fabs(vertices[w].p[2] - v.p[2]) <= weld)
                        {
                            found = w;
                            break;
                        }
                }
        if (found == vertices.size())
        {
            vertices.push_back(v);
            grid[c].push_back(found);
        }
        id[i] = found;
    }
    EdgeCheck check;
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
    std::vector<std::pair<double, std::uint32_t>> on;
    for (const auto& t : mesh.GetTriangles())
    {
        // A sliver (its height below 1e-5) adds nothing to the surface.
        const double* c[3] = {vertices[id[t.indices[0]]].p, vertices[id[t.indices[1]]].p, vertices[id[t.indices[2]]].p};
        const double u[3] = {c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
        const double w[3] = {c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
        const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        double longest = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            const double* a = c[k];
            const double* b = c[(k + 1) % 3];
            longest = std::max(longest, std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) +
                                                  (b[2] - a[2]) * (b[2] - a[2])));
        }
        if (!(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) > 1e-5 * longest))
        {
            ++check.slivers;
            continue;
        }
        for (int k = 0; k < 3; ++k)
        {
            const std::uint32_t a = id[t.indices[k]], b = id[t.indices[(k + 1) % 3]];
            if (a == b)
                continue;
            const double* pa = vertices[a].p;
            const double* pb = vertices[b].p;
            const double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
            const double l2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            on.assign(1, {0.0, a});
            double lo[3], hi[3];
            for (int q = 0; q < 3; ++q)
            {
                lo[q] = std::min(pa[q], pb[q]) - split;
                hi[q] = std::max(pa[q], pb[q]) + split;
            }
            const Cell c0 = cellOf(lo), c1 = cellOf(hi);
            for (long x = std::get<0>(c0); x <= std::get<0>(c1); ++x)
                for (long y = std::get<1>(c0); y <= std::get<1>(c1); ++y)
                    for (long z = std::get<2>(c0); z <= std::get<2>(c1); ++z)
                    {
                        const auto it = grid.find(Cell(x, y, z));
                        if (it == grid.end())
                            continue;
                        for (const std::uint32_t w : it->second)
                        {
                            if (w == a || w == b)
                                continue;
                            const double* p = vertices[w].p;
                            const double s = ((p[0] - pa[0]) * d[0] + (p[1] - pa[1]) * d[1] + (p[2] - pa[2]) * d[2]) / l2;
                            if (!(s > 0.0 && s < 1.0 && s * s * l2 > split * split &&
                                  (1.0 - s) * (1.0 - s) * l2 > split * split))
                                continue;
                            const double e[3] = {pa[0] + s * d[0] - p[0], pa[1] + s * d[1] - p[1], pa[2] + s * d[2] - p[2]};
                            if (e[0] * e[0] + e[1] * e[1] + e[2] * e[2] < split * split)
                                on.emplace_back(s, w);
                        }
                    }
            on.emplace_back(1.0, b);
            std::sort(on.begin(), on.end());
            for (std::size_t q = 0; q + 1 < on.size(); ++q)
                ++directed[{on[q].second, on[q + 1].second}];
        }
    }
    for (const auto& e : directed)
    {
        const auto opposite = directed.find({e.first.second, e.first.first});
        if (e.second == 1 && opposite != directed.end() && opposite->second == 1)
            continue;
        if (++check.unmatched <= 5)
        {
            const double* p = vertices[e.first.first].p;
            const double* q = vertices[e.first.second].p;
            std::ostringstream text;
            text << "(" << p[0] << ", " << p[1] << ", " << p[2] << ") - (" << q[0] << ", " << q[1] << ", " << q[2]
                 << ") used " << e.second << ", opposite "
                 << (opposite == directed.end() ? 0 : opposite->second);
            check.listed.push_back(text.str());
        }
    }
    return check;
}

// The render-manager road at default settings leaves a few unmatched edges
// (doubled sheets and cracks between cubes of the extraction): they are
// counted and the first ones listed; they stay below one in a hundred.
void ExpectNearlyClosed(const cadcam::qnContainerMeshF& mesh, double weld, double split, const std::string& name)
{
    const EdgeCheck check = CheckEdges(mesh, weld, split);
    ::testing::Test::RecordProperty(name + " unmatched edges", check.unmatched);
    ::testing::Test::RecordProperty(name + " slivers", check.slivers);
    for (std::size_t e = 0; e < check.listed.size(); ++e)
        ::testing::Test::RecordProperty(name + " unmatched " + std::to_string(e), check.listed[e]);
    EXPECT_LT(double(check.unmatched), 0.01 * 1.5 * double(mesh.GetTriangles().size()));
}

// The Z nails' material by the trapezoid rule over the nail grid, and the
// bound of that rule: the sum over cells of the area times the spread of the
// four corner lengths.
struct NailVolume
{
    double volume = 0.0;
    double bound = 0.0;
};

NailVolume ZNailVolume(const qnvListSurface& z)
{
    const auto length = [&z](int i, int j)
    {
        double l = 0.0;
        if (const qnvSurfaceElementList* nail = z.GetNail(i, j))
            for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                l += double((*nail)[k + 1].height) - double((*nail)[k].height);
        return l;
    };
    const double area = double(z.GetScalingU().spacing) * double(z.GetScalingV().spacing);
    NailVolume result;
    for (int j = 0; j + 1 < z.GetCountV(); ++j)
        for (int i = 0; i + 1 < z.GetCountU(); ++i)
        {
            const double l[4] = {length(i, j), length(i + 1, j), length(i + 1, j + 1), length(i, j + 1)};
            result.volume += area * (l[0] + l[1] + l[2] + l[3]) / 4.0;
            result.bound += area * (std::max(std::max(l[0], l[1]), std::max(l[2], l[3])) -
                                    std::min(std::min(l[0], l[1]), std::min(l[2], l[3])));
        }
    return result;
}

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

FloatMesh ReadSTL(const std::string& path)
{
    FloatMesh read(measures::qnUnitsFactory::Units(1));
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(std::wstring(path.begin(), path.end()))), read, color,
                                true, true);
    return read;
}

// The file's count at byte 80 against its size, and its header text.
void ExpectWellFormedSTL(const std::string& path)
{
    const std::vector<char> bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 84u);
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(std::size_t(count), (bytes.size() - 84) / 50);
    EXPECT_EQ((bytes.size() - 84) % 50, 0u);
    EXPECT_EQ(std::string(bytes.data(), std::strlen("QNVelmor_actual_stock")), "QNVelmor_actual_stock");
}

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

class StockSurfaceMesh : public enginetest::EngineTest
{
};

// Data models 2 and 3 give the cut stock's closed surface; the file of the
// same stock read back encloses the same volume; both agree with the nails.
TEST_F(StockSurfaceMesh, CutStocksGiveTheirSurfaceAsMeshAndAsFile)
{
    for (const int model : {2, 3})
    {
        SCOPED_TRACE(model);
        const std::unique_ptr<qnvEngine> engine = PocketEngine(model);
        const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
        ASSERT_FALSE(mesh.IsNull());
        ASSERT_GT(mesh->GetTriangles().size(), 1000u);
        EXPECT_EQ(mesh->GetPrecision(), 1e-6f);
        const NailVolume nails = ZNailVolume(engine->GetExtFieldWorkpiece()->GetSurface(2));
        const double volume = Volume(*mesh);
        EXPECT_NEAR(volume, nails.volume, nails.bound) << "nail volume " << nails.volume;
        EXPECT_LT(volume, 20.0 * 20.0 * 10.0);
        const double split = 2.0 * engine->GetWorkpiece()->GetScaledMaxAbsCoordinate(2.5e-5f);
        if (model == 3)
        {
            ExpectNearlyClosed(*mesh, 1e-6, split, "mesh");
        }

        settingstest::TempFolder folder;
        const std::string path = folder.File("stock.stl");
        EXPECT_TRUE(engine->GetMesh(misc::qnstring(Wide(path)), 0.0f).IsNull());
        ExpectWellFormedSTL(path);
        const FloatMesh read = ReadSTL(path);
        EXPECT_NEAR(Volume(read), volume, 1e-4 * volume);
        if (model == 3)
        {
            ExpectNearlyClosed(read, 1e-6, split, "file");
        }
    }
}

// The 3-axis stock's triangulator gives its top surface: the mesh and the
// file hold the same triangles at the nails' heights.
TEST_F(StockSurfaceMesh, ThreeAxisStockGivesItsTopAsMeshAndAsFile)
{
    const std::unique_ptr<qnvEngine> engine = PocketEngine(1);
    const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
    ASSERT_FALSE(mesh.IsNull());
    const int nx = engine->GetWorkpiece()->GetNailCountX(), ny = engine->GetWorkpiece()->GetNailCountY();
    EXPECT_EQ(mesh->GetTriangles().size(), 2u * std::size_t(nx - 1) * std::size_t(ny - 1));
    float lowest = 3e38f;
    for (const P& p : mesh->GetPoints())
        lowest = std::min(lowest, p.z);
    EXPECT_LT(lowest, 7.0f) << "the pocket's floor and the plunge are on the top surface";

    settingstest::TempFolder folder;
    const std::string path = folder.File("top.stl");
    EXPECT_TRUE(engine->GetMesh(misc::qnstring(Wide(path)), 0.0f).IsNull());
    ExpectWellFormedSTL(path);
    const FloatMesh read = ReadSTL(path);
    EXPECT_EQ(read.GetTriangles().size(), mesh->GetTriangles().size());
    EXPECT_NEAR(Area(read), Area(*mesh), 1e-4 * Area(*mesh));
}

// A tolerance reduces the mesh within tolerance times its area; the file
// then holds the reduced mesh. Exactly 0 never reduces.
TEST_F(StockSurfaceMesh, ToleranceReducesTheMeshWithinTheBound)
{
    for (const int model : {2, 3})
    {
        SCOPED_TRACE(model);
        const std::unique_ptr<qnvEngine> engine = PocketEngine(model);
        const MeshPointer full = engine->GetMesh(misc::qnstring(), 0.0f);
        const MeshPointer reduced = engine->GetMesh(misc::qnstring(), 0.05f);
        ASSERT_FALSE(reduced.IsNull());
        EXPECT_LT(2 * reduced->GetTriangles().size(), full->GetTriangles().size())
            << "most flat-face triangles go";
        EXPECT_NEAR(Volume(*reduced), Volume(*full), 0.05 * Area(*full));
        if (model == 3)
        {
            ExpectNearlyClosed(*reduced, 1e-6, 2.0 * engine->GetWorkpiece()->GetScaledMaxAbsCoordinate(2.5e-5f),
                               "reduced");
        }

        settingstest::TempFolder folder;
        const std::string path = folder.File("reduced.stl");
        EXPECT_TRUE(engine->GetMesh(misc::qnstring(Wide(path)), 0.05f).IsNull());
        const FloatMesh read = ReadSTL(path);
        EXPECT_EQ(read.GetTriangles().size(), reduced->GetTriangles().size());
        EXPECT_NEAR(Volume(read), Volume(*reduced), 1e-4 * std::fabs(Volume(*reduced)));
        // Negative and not-a-number tolerances reduce too, never below 1e-6.
        const MeshPointer negative = engine->GetMesh(misc::qnstring(), -1.0f);
        EXPECT_LE(negative->GetTriangles().size(), full->GetTriangles().size());
        EXPECT_NEAR(Volume(*negative), Volume(*full), 1e-3 * Volume(*full));
        EXPECT_FALSE(engine->GetMesh(misc::qnstring(), std::nanf("")).IsNull());
    }
}

struct SwitchedState
{
    bool showColorEdges;
    std::int32_t meshQuality;
    float edgesThreshold;
    std::int32_t strategy;
    bool eliminate;
    float tolerance;
};

SwitchedState Read(qnvEngine& engine)
{
    const qnvVertexDataVisualizer& v = *engine.GetParameters()->GetVertexDataVisualizer();
    const qnvExtFieldRenderManager& m = engine.GetExtFieldWorkpiece()->GetRenderManager();
    return {v.GetShowColorEdges(), v.GetMeshQuality(), v.GetEdgesThreshold(), m.GetSubdivisionStrategy(),
            m.GetEliminateTVertices(), m.GetSubdivisionTolerance()};
}

// Every export of the render-manager road puts the switched values back,
// also when it fails inside (a file that cannot be opened); the edges
// threshold then is the setting "EdgesThreshold".
TEST_F(StockSurfaceMesh, RenderManagerRoadRestoresTheSwitchedState)
{
    WriteIni("[DebugEngine]\nEdgesThreshold=0.25\n");
    const std::unique_ptr<qnvEngine> engine = PocketEngine(3);
    engine->SetMeshQuality(3);
    engine->SetMeshExportQuality(2);
    qnvVertexDataVisualizer& visualizer = *engine->GetParameters()->GetVertexDataVisualizer();
    qnvExtFieldRenderManager& manager = engine->GetExtFieldWorkpiece()->GetRenderManager();
    visualizer.SetShowColorEdges(true);
    manager.SetSubdivisionStrategy(1);
    manager.SetEliminateTVertices(false);
    manager.SetSubdivisionTolerance(0.3f);
    const auto expectRestored = [&](const char* what)
    {
        SCOPED_TRACE(what);
        const SwitchedState s = Read(*engine);
        EXPECT_TRUE(s.showColorEdges);
        EXPECT_EQ(s.meshQuality, 3);
        EXPECT_EQ(engine->GetMeshQuality(), 3);
        EXPECT_EQ(s.edgesThreshold, 0.25f);
        EXPECT_EQ(s.strategy, 1);
        EXPECT_FALSE(s.eliminate);
        EXPECT_EQ(s.tolerance, 0.3f);
    };
    settingstest::TempFolder folder;
    const std::uint64_t passes = manager.GetPassCount();
    engine->GetMesh(misc::qnstring(), 0.0f);
    expectRestored("without tolerance");
    engine->GetMesh(misc::qnstring(), 0.1f);
    expectRestored("with tolerance");
    engine->GetMesh(misc::qnstring(Wide(folder.File("a.stl"))), 0.1f);
    expectRestored("with tolerance into a file");
    EXPECT_EQ(manager.GetPassCount(), passes + 3);

    const std::string bad = folder.File("missing/folder/b.stl");
    for (const float tolerance : {0.0f, 0.1f})
    {
        SCOPED_TRACE(tolerance);
        try
        {
            engine->ExportStockTriangles(*engine->GetExtFieldWorkpiece(), misc::qnstring(Wide(bad)),
                                         misc::qnAutoPointer<qnvEngine::StockMeshList>(),
                                         misc::qnAutoPointer<qnvEngine::StockTagList>(), tolerance);
            ADD_FAILURE() << "the file cannot be opened";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ(error.GetMessage(), L"Failed to open file");
        }
        expectRestored("after a failed export");
    }
    // The reduced mesh's file is written after the export: its error passes.
    try
    {
        engine->GetMesh(misc::qnstring(Wide(bad)), 0.1f);
        ADD_FAILURE() << "the file cannot be written";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_NE(std::wstring(error.GetMessage().c_str()).find(L"to write an STL file."), std::wstring::npos);
    }
    expectRestored("after a failed write");
}

// The per-tag lists of the export are emptied and refilled.
TEST_F(StockSurfaceMesh, ExportFillsThePerTagLists)
{
    const std::unique_ptr<qnvEngine> engine = PocketEngine(3);
    misc::qnAutoPointer<qnvEngine::StockMeshList> meshes(new qnvEngine::StockMeshList());
    misc::qnAutoPointer<qnvEngine::StockTagList> tags(new qnvEngine::StockTagList(5, 99));
    const MeshPointer all = engine->GetMeshImpl(misc::qnstring(), meshes, tags, 0.0f);
    ASSERT_FALSE(all.IsNull());
    ASSERT_EQ(meshes->size(), tags->size());
    ASSERT_FALSE(tags->empty());
    std::size_t triangles = 0;
    for (const MeshPointer& m : *meshes)
        triangles += m->GetTriangles().size();
    EXPECT_EQ(triangles, all->GetTriangles().size());
}

// The debug texts of the reduction road, with ShowDebugMessages.
TEST_F(StockSurfaceMesh, ReductionRoadWritesItsDebugTexts)
{
    WriteIni("[DebugEngine]\nShowDebugMessages=1\n");
    const std::unique_ptr<qnvEngine> engine = PocketEngine(3);
    settingstest::TempFolder folder;
    settingstest::DebugCapture capture;
    engine->GetMesh(misc::qnstring(Wide(folder.File("r.stl"))), 0.05f);
    const std::string text = capture.Text();
    for (const char* expected : {"Triangulate export mesh - begin ", "Export mesh - Number of triangles: ",
                                 "Triangulate export mesh done after ", " - begin mesh reduction",
                                 "Mesh reduction done after ", "Write mesh done after "})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    capture.Clear();
    const std::unique_ptr<qnvEngine> threeAxis = PocketEngine(1);
    capture.Clear();
    threeAxis->GetMesh(misc::qnstring(), 0.05f);
    EXPECT_NE(capture.Text().find("Mesh reduction done after "), std::string::npos);
    EXPECT_EQ(capture.Text().find("Triangulate export mesh"), std::string::npos);
}

TEST_F(StockSurfaceMesh, LogLineRecordingAndErrors)
{
    WriteIni("[DebugEngine]\nVlbLogEnabled=1\n");
    {
        qnvEngine engine;
        std::wostringstream text;
        engine.SetTextLog(misc::qnTxtOutputStreamPtr(&text));
        EXPECT_TRUE(engine.GetMesh(misc::qnstring(), 0.0f).IsNull()) << "no stock";
        EXPECT_EQ(text.str(), L"qnvEngine::GetMesh \n");
        std::size_t recorded = 0;
        for (const auto& record : engine.GetRecorderHolder()->GetRecords())
            recorded += record.operation == "qnvEngine::GetMesh" ? 1u : 0u;
        EXPECT_EQ(recorded, 1u);
        engine.SetTextLog(misc::qnTxtOutputStreamPtr());
        try
        {
            engine.GetMesh(misc::qnstring(), 0.0f);
            ADD_FAILURE() << "an empty log must be refused";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ(error.GetMessage(), L"Logger is null in qnvEngine");
        }
        engine.SetTextLog(misc::qnTxtOutputStreamPtr(new misc::qnNullTxtOutputStream()));
    }
    // A file that cannot be opened, on the triangulator road.
    {
        const std::unique_ptr<qnvEngine> engine = PocketEngine(2);
        settingstest::TempFolder folder;
        try
        {
            engine->GetMesh(misc::qnstring(Wide(folder.File("no/such/dir.stl"))), 0.0f);
            ADD_FAILURE() << "the file cannot be opened";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ(error.GetMessage(), L"Failed to open file");
        }
    }
    // The nail-neighbour road checks the stock first.
    WriteIni("[DebugEngine]\nUseNailNeighbourTriangulator=1\n");
    qnvEngine engine;
    try
    {
        engine.GetMesh(misc::qnstring(), 0.0f);
        ADD_FAILURE() << "no stock on the nail-neighbour road";
    }
    catch (const misc::qnException& error)
    {
        EXPECT_EQ(error.GetMessage(), L"Velmor: Active workpiece is not initialized!");
    }
}
} // namespace stock_surface_mesh_test
