// The stock surface through the facade: GetMesh on stocks of every data
// model cut by real moves, as a mesh and as a binary STL file read back by
// the library's reader, against the nails' volume; the export's switched
// state, its debug texts and its errors.
// OpenMesh's property arrays grow by a copy of a default vector, whose
// constructor leaves its components unset: a copy inside the library, which
// g++ reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "RecordingWorkpiece.h"
#include "RecordingTestSupport.h"
#include "SettingsTestSupport.h"
#include "engine/DecimatorCallRecorder.h"
#include "engine/EngineTestSupport.h"
#include "engine/StockSurfaceTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvStockSurfaceMesh.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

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
using namespace stocksurfacetest;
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
            ExpectClosed(*mesh, "mesh", split);
        }

        const qnvWorkpiece::SubVolumes subVolumes = engine->GetWorkpiece()->GetSubVolumes();
        RecordProperty("model " + std::to_string(model) + " sub-volumes",
                       subVolumes.IsNull() ? 0 : int(subVolumes->size()));
        settingstest::TempFolder folder;
        const std::string path = folder.File("stock.stl");
        EXPECT_TRUE(engine->GetMesh(misc::qnstring(Wide(path)), 0.0f).IsNull());
        ExpectWellFormedSTL(path);
        const FloatMesh read = ReadSTL(path);
        EXPECT_NEAR(Volume(read), volume, 1e-4 * volume);
        if (model == 3)
        {
            ExpectClosed(read, "file", split);
        }
    }
}

std::uint32_t Bits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool SameBits(const P& a, const P& b)
{
    return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z);
}

// Without a tolerance, data models 1 and 2 give the stock's own triangulation
// moved into the world: the same positions bit for bit and the same triangles
// in the same order, however often the mesh is asked for.
TEST_F(StockSurfaceMesh, TriangulatorRoadGivesTheWorldTriangulationBitForBit)
{
    for (const int model : {1, 2})
    {
        SCOPED_TRACE(model);
        const std::unique_ptr<qnvEngine> engine = PocketEngine(model);
        qnvWorkpiece& stock = *engine->GetWorkpiece();
        RecordProperty("model " + std::to_string(model) + " origin length", double(stock.GetFieldOrigin().GetLength()));
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE(round);
            const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
            const qnvWorkpiece::Triangulation world = stock.GetTriangulationInWorld(-1);
            ASSERT_FALSE(mesh.IsNull());
            ASSERT_FALSE(world.IsNull());
            EXPECT_EQ(mesh->GetUnits(), world->GetUnits());
            EXPECT_EQ(mesh->GetPrecision(), 1e-6f);
            ASSERT_EQ(mesh->GetPoints().size(), world->GetPoints().size());
            ASSERT_EQ(mesh->GetTriangles().size(), world->GetTriangles().size());
            ASSERT_GT(mesh->GetTriangles().size(), 1000u);
            std::size_t points = 0, triangles = 0;
            for (std::size_t i = 0; i < mesh->GetPoints().size(); ++i)
                points += SameBits(mesh->GetPoints()[i], world->GetPoints()[i].point) ? 0u : 1u;
            for (std::size_t i = 0; i < mesh->GetTriangles().size(); ++i)
            {
                const auto& a = mesh->GetTriangles()[i];
                const auto& b = world->GetTriangles()[i];
                const bool same = a.indices[0] == b.indices[0] && a.indices[1] == b.indices[1] &&
                                  a.indices[2] == b.indices[2] && SameBits(a.normal, b.normal);
                triangles += same ? 0u : 1u;
            }
            EXPECT_EQ(points, 0u) << "points that differ";
            EXPECT_EQ(triangles, 0u) << "triangles that differ";
        }
    }
}

// The 3-axis stock's triangulator gives its adaptive surface, with fewer
// triangles than two per nail cell: the mesh and the file hold the same
// triangles and enclose the cut box's volume.
TEST_F(StockSurfaceMesh, ThreeAxisStockGivesItsSurfaceAsMeshAndAsFile)
{
    const std::unique_ptr<qnvEngine> engine = PocketEngine(1);
    const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
    ASSERT_FALSE(mesh.IsNull());
    const int nx = engine->GetWorkpiece()->GetNailCountX(), ny = engine->GetWorkpiece()->GetNailCountY();
    EXPECT_GT(mesh->GetTriangles().size(), 0u);
    EXPECT_LT(mesh->GetTriangles().size(), 2u * std::size_t(nx - 1) * std::size_t(ny - 1));
    // The 20 x 20 x 10 box less its pocket (the plunge's hole through the
    // bottom leaves the one open rim the terrain's own oracle checks).
    EXPECT_LT(Volume(*mesh), 4000.0);
    EXPECT_GT(Volume(*mesh), 2000.0);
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
    EXPECT_NEAR(Volume(read), Volume(*mesh), 1e-4 * Volume(*mesh));
}

// A stock without render sub-volumes: the file gets the whole stock in one
// call (sub-volume -1) with the facet it streams; without a triangulation
// the mesh road gives an empty mesh.
class OneTriangleStock final : public stocktest::RecordingWorkpiece
{
public:
    qnvLightMesh* TriangulateSubVolume(qnSTLWriterPrimitivesHandler* target, const Point&,
                                       int subVolume) override
    {
        subVolumes.push_back(subVolume);
        target->GetWriter().AddTriangle(P(0, 0, 0), P(1, 0, 0), P(0, 1, 0));
        return nullptr;
    }
    std::vector<int> subVolumes;
};

TEST_F(StockSurfaceMesh, EmptySubVolumeListWritesTheWholeStockInOnePass)
{
    qnvEngine engine;
    auto* stock = new OneTriangleStock();
    engine.GetStockHolder() = misc::qnAutoPointer<qnvWorkpiece>(stock);
    settingstest::TempFolder folder;
    const std::string path = folder.File("whole.stl");
    EXPECT_TRUE(engine.GetMesh(misc::qnstring(Wide(path)), 0.0f).IsNull());
    EXPECT_EQ(stock->subVolumes, std::vector<int>{-1});
    ExpectWellFormedSTL(path);
    EXPECT_EQ(ReadBytes(path).size(), 84u + 50u);
    // No triangulation: an empty mesh, not an empty pointer.
    const MeshPointer mesh = engine.GetMesh(misc::qnstring(), 0.0f);
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_TRUE(mesh->GetTriangles().empty());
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
            ExpectNearlyClosed(*reduced, "reduced");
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

using decimatortest::DecimatorCall;
using decimatortest::g_decimatorCall;
using decimatortest::RecordDecimatorCall;

// The decimator gets the tolerance (at least 1e-6, NaN kept), the fast flag
// and the fixed tuning values in their order, on the whole mesh; a
// decimator that collapses nothing gives the mesh back unchanged.
TEST_F(StockSurfaceMesh, ReductionHandsTheDecimatorItsFixedArguments)
{
    const std::unique_ptr<qnvEngine> engine = PocketEngine(3);
    const MeshPointer full = engine->GetMesh(misc::qnstring(), 0.0f);
    ASSERT_FALSE(full.IsNull());
    struct Row
    {
        float tolerance;
        bool fast;
        float bound;
    };
    const Row rows[] = {{0.05f, false, 0.05f}, {0.05f, true, 0.05f}, {1e-8f, false, 1e-6f},
                        {-1.0f, true, 1e-6f},  {2.5f, false, 2.5f},  {std::nanf(""), false, std::nanf("")}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "tolerance " << row.tolerance << " fast " << row.fast);
        FloatMesh mesh(*full);
        g_decimatorCall = DecimatorCall();
        ReduceStockMesh(mesh, row.tolerance, row.fast, &RecordDecimatorCall);
        const DecimatorCall& c = g_decimatorCall;
        EXPECT_EQ(c.calls, 1);
        EXPECT_EQ(c.faces, full->GetTriangles().size());
        if (std::isnan(row.bound))
            EXPECT_TRUE(std::isnan(c.errorBound));
        else
            EXPECT_EQ(Bits(c.errorBound), Bits(row.bound));
        EXPECT_EQ(c.fastMode, row.fast);
        EXPECT_TRUE(c.finalGlobalPass);
        EXPECT_FALSE(c.ignoreColour);
        EXPECT_EQ(Bits(c.regionAngle), Bits(1.04f));
        EXPECT_EQ(Bits(c.regionDistance), Bits(10.0f));
        EXPECT_EQ(c.partitionDivisor, 16);
        EXPECT_EQ(c.minRegionSize, 100);
        EXPECT_EQ(c.minPartitionSize, 25000);
        EXPECT_EQ(c.facePointListLimit, 100u);
        EXPECT_EQ(c.parallelSampleThreshold, 500u);
        EXPECT_EQ(c.maxValence, 150u);
        EXPECT_EQ(c.maxCandidates, 5);
        EXPECT_EQ(mesh.GetTriangles().size(), full->GetTriangles().size());
        EXPECT_NEAR(Volume(mesh), Volume(*full), 1e-6 * Volume(*full));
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
    EXPECT_EQ(manager.GetLastPassStrategy(), 1) << "exactly 0 keeps the manager's strategy";
    EXPECT_EQ(manager.GetLastPassRepairMode(), 0) << "the manager's switch is off";
    engine->GetMesh(misc::qnstring(), 0.1f);
    expectRestored("with tolerance");
    EXPECT_EQ(manager.GetLastPassStrategy(), 2);
    EXPECT_EQ(manager.GetLastPassRepairMode(), 2) << "switched on for the export, all selected";
    for (const float other : {-1.0f, std::nanf("")})
    {
        engine->GetMesh(misc::qnstring(), other);
        EXPECT_EQ(manager.GetLastPassStrategy(), 2) << other;
    }
    expectRestored("with negative and not-a-number tolerances");
    engine->GetMesh(misc::qnstring(Wide(folder.File("a.stl"))), 0.1f);
    expectRestored("with tolerance into a file");
    EXPECT_EQ(manager.GetPassCount(), passes + 5);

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
        ASSERT_TRUE(engine.IsRecording());
        // Recorded after its text-log line.
        EXPECT_EQ(recordingtest::ThrownText([&] { engine.GetMesh(misc::qnstring(), 0.0f); }), "");
        EXPECT_EQ(text.str(), L"qnvEngine::GetMesh \n");
        const std::string recording = engine.GetRecorderHolder()->GetFileName().ToStdString();
        engine.StopRecord();
        std::remove(recording.c_str());
        EXPECT_TRUE(engine.GetMesh(misc::qnstring(), 0.0f).IsNull()) << "no stock";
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
    WriteIni("[DebugEngine]\n"); // the stock set-up's records have no writers yet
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
// With the setting on, a three-direction stock's mesh is the nail-neighbour
// triangulation of its nails with the engine's move list and the stock's
// world box, and the file reads back to the same surface.
TEST_F(StockSurfaceMesh, TheNailNeighbourSettingGivesTheNailNeighbourMesh)
{
    // No refinement between the two meshes.
    WriteIni("[DebugEngine]\nUseNailNeighbourTriangulator=1\nSuppressRefine=1\n");
    const std::unique_ptr<qnvEngine> engine = PocketEngine(3, 0.5f);
    const MeshPointer mesh = engine->GetMesh(misc::qnstring(), 0.0f);
    ASSERT_FALSE(mesh.IsNull());
    qnvWorkpiece& stock = *engine->GetWorkpiece();
    NailNeighbourTriangulator::NailNeighbourTriangulationParameters parameters;
    parameters.simulationList = engine->GetSimulationList();
    parameters.box = {stock.GetWorldBoxMin().x, stock.GetWorldBoxMin().y, stock.GetWorldBoxMin().z,
                      stock.GetWorldBoxMax().x, stock.GetWorldBoxMax().y, stock.GetWorldBoxMax().z};
    MeshPointer direct;
    NailNeighbourTriangulator::GetMesh(stock, parameters, direct);
    ASSERT_FALSE(direct.IsNull());
    ASSERT_GT(mesh->GetTriangles().size(), 0u);
    ASSERT_EQ(mesh->GetTriangles().size(), direct->GetTriangles().size());
    ASSERT_EQ(mesh->GetPoints().size(), direct->GetPoints().size());
    for (std::size_t i = 0; i < mesh->GetPoints().size(); ++i)
    {
        const P a = mesh->GetPoints()[i], b = direct->GetPoints()[i];
        ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "point " << i;
    }
    settingstest::TempFolder folder;
    const std::string file = folder.File("nail-neighbour.stl");
    // Written by the mesh library's general writer, not the stock's own.
    EXPECT_TRUE(engine->GetMesh(misc::qnstring(Wide(file)), 0.0f).IsNull());
    const FloatMesh read = ReadSTL(file);
    EXPECT_EQ(read.GetTriangles().size(), mesh->GetTriangles().size());
    EXPECT_NEAR(Volume(read), Volume(*mesh), 1e-4 * Volume(*mesh));
}

} // namespace stock_surface_mesh_test
