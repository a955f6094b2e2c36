// The surface of one chunk of a cut stock: its box, its enclosed volume
// against the chunk's nail material and against the whole stock's mesh, the
// reduced file, an id no element carries, and no stock.
// OpenMesh's property arrays grow by a copy of a default vector whose
// components are unset, which g++ reports once inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "engine/EngineTestSupport.h"
#include "engine/StockSurfaceTestSupport.h"
#include "RecordingTestSupport.h"
#include "Oracles/MeshSolidOracle.h"
#include "chunks/RandomPiecesSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/engine/qnvRenderTrianglesToOpenMeshConverter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace EngineChunkMeshTest
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using P3 = qnvEngine::Point3;

// The trapezoid volume of the Z nails' material of one chunk and its bound.
stocksurfacetest::NailVolume ChunkNailVolume(qnvExtFieldWorkpiece& stock, std::int32_t id)
{
    const qnvListSurface& z = stock.GetSurface(2);
    const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
    const auto length = [&](int i, int j) {
        double l = 0.0;
        const qnvSurfaceElementList& nail = *z.GetNail(i, j);
        for (std::size_t k = 0; k + 1 < nail.size(); k += 2)
            if (TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                              nail[k].vertexData.chunkId) == id)
                l += double(nail[k + 1].height) - double(nail[k].height);
        return l;
    };
    const double area = double(z.GetScalingU().spacing) * double(z.GetScalingV().spacing);
    stocksurfacetest::NailVolume v;
    for (int j = 0; j + 1 < z.GetCountV(); ++j)
        for (int i = 0; i + 1 < z.GetCountU(); ++i)
        {
            const double l[4] = {length(i, j), length(i + 1, j), length(i + 1, j + 1), length(i, j + 1)};
            v.volume += area * (l[0] + l[1] + l[2] + l[3]) / 4.0;
            v.bound += area * (std::max(std::max(l[0], l[1]), std::max(l[2], l[3])) -
                               std::min(std::min(l[0], l[1]), std::min(l[2], l[3])));
        }
    return v;
}

// A 12 x 6 x 4 stock of 0.25 mm cut in two by a slot to the bottom at x = 6.
std::unique_ptr<CutScene> Halved(int model)
{
    auto scene = std::make_unique<CutScene>(model, Point(0, 0, 0), Point(12, 6, 4), 0.25f);
    scene->Cut(Cutter::Flat, 0.5f, {{FrameAt(6.0f, -2.0f, -1.0f), FrameAt(6.0f, 8.0f, -1.0f)}});
    return scene;
}

TEST(EngineChunkMesh, HalvesOfACutStock)
{
    {
        qnvEngine none;
        EXPECT_FALSE(none.GetChunkMesh(1, misc::qnstring(), 0.0f));
    }
    const std::unique_ptr<CutScene> halved = Halved(3);
    CutScene& scene = *halved;
    qnvEngine& engine = *scene.engine;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(2, engine.GetChunks(ids));
    std::vector<std::int32_t> left;
    engine.FindChunksAtPositions({P3(3, 3, 4)}, 0.3f, left);
    ASSERT_EQ(1u, left.size());
    const auto whole = engine.GetMesh(misc::qnstring(), 0.0f);
    ASSERT_TRUE(whole);
    double sum = 0.0;
    for (const std::int32_t id : ids)
    {
        SCOPED_TRACE(id);
        const auto mesh = engine.GetChunkMesh(id, misc::qnstring(), 0.0f);
        ASSERT_TRUE(mesh);
        ASSERT_GT(mesh->GetNumberOfTriangles(), 0u);
        const oracle::PointBox box = oracle::BoxOfPoints(*mesh);
        if (id == left[0])
            EXPECT_LT(box.max[0], 6.0);
        else
            EXPECT_GT(box.min[0], 6.0);
        const double volume = oracle::SignedVolume(*mesh);
        const stocksurfacetest::NailVolume nails = ChunkNailVolume(scene.Ext(), id);
        EXPECT_NEAR(nails.volume, volume, nails.bound + 1e-3 * nails.volume);
        sum += volume;
    }
    EXPECT_NEAR(oracle::SignedVolume(*whole), sum, 1e-4 * sum) << "the chunks add up to the stock";

    // An id no element carries: no triangles, and a file with a zero count.
    const auto nothing = engine.GetChunkMesh(99, misc::qnstring(), 0.0f);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(0u, nothing->GetNumberOfTriangles());
    const std::string dir = ::testing::TempDir();
    const std::string empty = dir + "chunk_mesh_none_" + std::to_string(::getpid()) + ".stl";
    EXPECT_FALSE(engine.GetChunkMesh(99, stocksurfacetest::Wide(empty), 0.0f));
    const std::vector<char> bytes = stocksurfacetest::ReadBytes(empty);
    ASSERT_EQ(84u, bytes.size());
    EXPECT_EQ(0, bytes[80] | bytes[81] | bytes[82] | bytes[83]);
    // With a tolerance the reduced mesh goes to the file.
    const std::string reduced = dir + "chunk_mesh_left_" + std::to_string(::getpid()) + ".stl";
    EXPECT_FALSE(engine.GetChunkMesh(left[0], stocksurfacetest::Wide(reduced), 0.05f));
    const std::vector<char> written = stocksurfacetest::ReadBytes(reduced);
    ASSERT_GE(written.size(), 84u);
    std::uint32_t count = 0;
    std::memcpy(&count, written.data() + 80, 4);
    EXPECT_EQ(std::size_t(count), (written.size() - 84) / 50);
    const auto back = stocksurfacetest::ReadSTL(reduced);
    EXPECT_GT(back.GetNumberOfTriangles(), 0u);
    EXPECT_LT(oracle::BoxOfPoints(back).max[0], 6.0);
    std::remove(empty.c_str());
    std::remove(reduced.c_str());
}

// The 3-axis stock: a slot to the bottom parts it into two halves; each
// chunk mesh lies in its half and encloses its half's nail heights.
TEST(EngineChunkMesh, HalvesOfACutThreeAxisStock)
{
    const std::unique_ptr<CutScene> halved = Halved(1);
    CutScene& scene = *halved;
    qnvEngine& engine = *scene.engine;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(2, engine.GetChunks(ids));
    auto& field = dynamic_cast<qnvFieldWorkpiece&>(*engine.GetWorkpiece());
    const GlobalChunkIdLookup lookup = field.GetChunkDetection().GetGlobalChunkIdLookup();
    const auto& xy = field.GetXYScalings();
    for (const std::int32_t id : ids)
    {
        SCOPED_TRACE(id);
        // The chunk's nails as columns from the base, by the trapezoid rule.
        const auto height = [&](int i, int j) {
            const qnvSurfaceElement& e = field.GetNail(i, j);
            return TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId,
                                                 e.vertexData.chunkId) == id
                       ? std::max(0.0, double(e.height))
                       : 0.0;
        };
        stocksurfacetest::NailVolume nails;
        bool left = false;
        const double area = double(xy[0].spacing) * double(xy[1].spacing);
        for (int j = 0; j + 1 < xy[1].count; ++j)
            for (int i = 0; i + 1 < xy[0].count; ++i)
            {
                const double h[4] = {height(i, j), height(i + 1, j), height(i + 1, j + 1), height(i, j + 1)};
                nails.volume += area * (h[0] + h[1] + h[2] + h[3]) / 4.0;
                nails.bound += area * (*std::max_element(h, h + 4) - *std::min_element(h, h + 4));
                left = left || (h[0] > 0.0 && i < xy[0].count / 4);
            }
        const auto mesh = engine.GetChunkMesh(id, misc::qnstring(), 0.0f);
        ASSERT_TRUE(mesh);
        ASSERT_GT(mesh->GetNumberOfTriangles(), 0u);
        const oracle::PointBox box = oracle::BoxOfPoints(*mesh);
        if (left)
            EXPECT_LT(box.max[0], 6.0);
        else
            EXPECT_GT(box.min[0], 6.0);
        EXPECT_NEAR(nails.volume, oracle::SignedVolume(*mesh), nails.bound + 1e-3 * nails.volume);
    }
    const auto nothing = engine.GetChunkMesh(99, misc::qnstring(), 0.0f);
    ASSERT_TRUE(nothing);
    EXPECT_EQ(0u, nothing->GetNumberOfTriangles());

    // To a file, whole and reduced: no mesh returned, the file in its half.
    const std::size_t full = engine.GetChunkMesh(ids[0], misc::qnstring(), 0.0f)->GetNumberOfTriangles();
    const oracle::PointBox half = oracle::BoxOfPoints(*engine.GetChunkMesh(ids[0], misc::qnstring(), 0.0f));
    const std::string dir = ::testing::TempDir();
    for (const float tolerance : {0.0f, 0.05f})
    {
        SCOPED_TRACE(tolerance);
        const std::string name = dir + "chunk_mesh_three_axis_" + std::to_string(::getpid()) + ".stl";
        EXPECT_FALSE(engine.GetChunkMesh(ids[0], stocksurfacetest::Wide(name), tolerance));
        const auto back = stocksurfacetest::ReadSTL(name);
        ASSERT_GT(back.GetNumberOfTriangles(), 0u);
        if (tolerance == 0.0f)
            EXPECT_EQ(full, back.GetNumberOfTriangles());
        else
            EXPECT_LT(back.GetNumberOfTriangles(), full) << "reduced";
        const oracle::PointBox box = oracle::BoxOfPoints(back);
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_GE(box.min[a], half.min[a] - 0.05);
            EXPECT_LE(box.max[a], half.max[a] + 0.05);
        }
        std::remove(name.c_str());
    }
}

// The chunk mesh writes no record and waits for the engine lock that a
// refinement's place holds; so does the plane sections' render road.
TEST(EngineChunkMesh, NotRecordedAndUnderTheEngineLock)
{
    const std::unique_ptr<CutScene> halved = Halved(3);
    CutScene& scene = *halved;
    qnvEngine& engine = *scene.engine;
    std::vector<std::int32_t> ids;
    ASSERT_EQ(2, engine.GetChunks(ids));
    {
        recordingtest::FlushedRecording log(engine, "chunk_mesh");
        const std::size_t before = log.Records().size();
        ASSERT_TRUE(engine.GetChunkMesh(ids[0], misc::qnstring(), 0.0f));
        EXPECT_EQ(before, log.Records().size()) << "no record";
        engine.StopRecord();
    }
    StockRefine& refine = *engine.GetStockRefine();
    enginetest::StartIdleWorker(refine);
    {
        enginetest::EngineLockHolder holder(refine, std::chrono::milliseconds(200));
        ASSERT_TRUE(engine.GetChunkMesh(ids[0], misc::qnstring(), 0.0f));
        EXPECT_TRUE(holder.Released()) << "the mesh was made while the lock was held";
    }
    {
        enginetest::EngineLockHolder holder(refine, std::chrono::milliseconds(200));
        const auto result = engine.GetIntersectionPlanesStock(P3(0, 0, 1), {2.0f});
        EXPECT_TRUE(holder.Released()) << "the sections were made while the lock was held";
        ASSERT_TRUE(result);
        EXPECT_EQ(2u, (*result)[0].size()) << "the two halves";
    }
    refine.StopWorker();
}

// The area of a closed outline in a plane normal to the axis, seen along
// it; its length is added up.
double PolygonArea(const cadcam::qn3dPolyLine<float>& line, double& length, int axis = 2)
{
    const auto& p = line.GetPoints();
    const auto at = [](const cadcam::qnTPoint3d<float>& q, int a) { return double(a == 0 ? q.x : (a == 1 ? q.y : q.z)); };
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    double a = 0.0;
    for (std::size_t k = 0; k + 1 < p.size(); ++k)
    {
        a += at(p[k], u) * at(p[k + 1], v) - at(p[k + 1], u) * at(p[k], v);
        length += std::hypot(at(p[k + 1], u) - at(p[k], u), at(p[k + 1], v) - at(p[k], v));
    }
    return std::fabs(a) / 2.0;
}

// The nails of the axis whose material holds the coordinate, one cell each.
double NailArea(qnvExtFieldWorkpiece& stock, float z, int axis = 2)
{
    const qnvListSurface& s = stock.GetSurface(axis);
    const float h = z - s.GetBaseOffset();
    std::size_t inside = 0;
    for (const qnvListSurface::Cell nail : s.GetCells())
        for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
            inside += (*nail)[k].height <= h && h <= (*nail)[k + 1].height ? 1 : 0;
    return double(inside) * s.GetScalingU().spacing * s.GetScalingV().spacing;
}

TEST(EngineIntersectionPlanes, RegionsAndHoles)
{
    {
        qnvEngine none;
        try
        {
            none.GetIntersectionPlanesStock(P3(0, 0, 1), {1.0f});
            ADD_FAILURE() << "no exception";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ("Accessing QN_NULL pointer", misc::qnstring(e.GetMessage()).ToStdString());
        }
    }
    struct Case
    {
        const char* name;
        int cuts;
        std::size_t regions;
        std::size_t holes;
    };
    // 0 the box; 1 a bore through it (a tube); 2 a ring groove through it (a tube with a rod inside).
    const Case cases[] = {{"box", 0, 1, 0}, {"tube", 1, 1, 1}, {"tube and rod", 2, 2, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CutScene scene(3, Point(0, 0, 0), Point(8, 8, 4), 0.25f);
        if (c.cuts == 1)
            scene.Cut(Cutter::Flat, 2.0f, {{FrameAt(4.0f, 4.0f, 6.0f), FrameAt(4.0f, 4.0f, -1.0f)}});
        if (c.cuts == 2)
        {
            std::vector<nailneighbourtest::CutMove> ring;
            for (int k = 0; k < 48; ++k)
            {
                const float a = float(k) * 6.2831853f / 48.0f, b = float(k + 1) * 6.2831853f / 48.0f;
                ring.push_back({FrameAt(4.0f + 2.6f * std::cos(a), 4.0f + 2.6f * std::sin(a), -1.0f),
                                FrameAt(4.0f + 2.6f * std::cos(b), 4.0f + 2.6f * std::sin(b), -1.0f)});
            }
            scene.Cut(Cutter::Flat, 0.6f, ring);
        }
        qnvEngine& engine = *scene.engine;
        // The render manager's road: one preparation pass, the geometry
        // option back at either value, the owner set, the engine lock taken.
        const qnvExtFieldRenderManager& manager = scene.Ext().GetRenderManager();
        const std::uint64_t passes = manager.GetPassCount();
        const bool option = c.cuts == 1;
        engine.SetGeometryOption(option);
        scene.Ext().SetOwner(nullptr);
        const std::int64_t called = engine.GetStockRefine()->GetLastEngineCallTime();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto result = engine.GetIntersectionPlanesStock(P3(0, 0, 2), {-1.0f, 4.1f, 4.0f, 20.0f});
        ASSERT_TRUE(result);
        EXPECT_EQ(passes + 1, manager.GetPassCount());
        EXPECT_EQ(option, engine.GetGeometryOption());
        EXPECT_EQ(static_cast<qnvEngineInterface*>(&engine), scene.Ext().GetOwner());
        EXPECT_GT(engine.GetStockRefine()->GetLastEngineCallTime(), called);
        ASSERT_EQ(4u, result->size()) << "one entry per offset";
        EXPECT_TRUE((*result)[0].empty()) << "z = -0.5 misses the stock";
        EXPECT_TRUE((*result)[3].empty());
        for (const std::size_t k : {1u, 2u})
        {
            SCOPED_TRACE(k);
            const auto& regions = (*result)[k];
            ASSERT_EQ(c.regions, regions.size());
            EXPECT_EQ(c.holes, regions[0].holes.size());
            double length = 0.0, area = 0.0;
            for (const auto& r : regions)
            {
                area += PolygonArea(r.boundary, length);
                for (const auto& h : r.holes)
                    area -= PolygonArea(h, length);
                EXPECT_NEAR(k == 1 ? 2.05f : 2.0f, r.boundary.GetPoints().front().z, 1e-4f);
            }
            EXPECT_NEAR(NailArea(scene.Ext(), k == 1 ? 2.05f : 2.0f), area, length * 0.25);
        }
        recordingtest::FlushedRecording log(engine, "planes");
        EXPECT_EQ("", recordingtest::ThrownText([&] { engine.GetIntersectionPlanesStock(P3(0, 0, 2), {4.0f}); }));
        EXPECT_EQ(251, log.FirstOpcode());
        engine.StopRecord();
    }
}
} // namespace EngineChunkMeshTest

namespace EngineChunkMeshTest
{
// Only a stock of all three nail directions without a turning spindle takes
// the render manager's road, and that road triangulates the cells near the
// planes only; both roads give the same section of a box.
TEST(EngineIntersectionPlanes, RoadsByStockKind)
{
    const std::int32_t models[] = {1, 2, 3};
    for (const std::int32_t model : models)
    {
        SCOPED_TRACE(model);
        CutScene scene(model, Point(0, 0, 0), Point(8, 8, 4), 0.25f);
        qnvEngine& engine = *scene.engine;
        const std::vector<float> offsets = {4.1f};
        qnvOpenMesh mesh;
        bool rendered = false;
        {
            qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(mesh);
            rendered = engine.TriangulatePlaneSections(converter, P3(0, 0, 2), offsets);
        }
        EXPECT_EQ(model == 3, rendered);
        if (rendered)
        {
            ASSERT_GT(mesh.n_faces(), 0u);
            float low = 3e38f, high = -3e38f;
            for (const auto v : mesh.vertices())
            {
                low = std::min(low, mesh.point(v)[2]);
                high = std::max(high, mesh.point(v)[2]);
            }
            // The cells the plane z = 2.05 misses stay out: the bottom at 0
            // is not triangulated, and the mesh is smaller than the stock's.
            EXPECT_GT(low, 1.0f);
            EXPECT_GE(high, 2.05f);
            const auto whole = engine.GetMesh(misc::qnstring(), 0.0f);
            ASSERT_TRUE(whole);
            EXPECT_LT(mesh.n_faces(), whole->GetTriangles().size());
        }
        else
            EXPECT_EQ(0u, mesh.n_faces());
        if (model == 3)
        {
            // With the turning spindle on the stock mesh's road is taken.
            auto& ext = dynamic_cast<qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
            ext.GetTurningSpindleState().mode = 1;
            qnvOpenMesh turning;
            qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(turning);
            EXPECT_FALSE(engine.TriangulatePlaneSections(converter, P3(0, 0, 2), offsets));
            EXPECT_EQ(0u, turning.n_faces());
            ext.GetTurningSpindleState().mode = 0;
        }
        const auto result = engine.GetIntersectionPlanesStock(P3(0, 0, 2), offsets);
        ASSERT_TRUE(result);
        ASSERT_EQ(1u, result->size());
        ASSERT_EQ(1u, (*result)[0].size());
        EXPECT_TRUE((*result)[0][0].holes.empty());
        // The stock-mesh roads' triangulations cut the box's edges within a
        // cell; the render manager's keeps them.
        double length = 0.0;
        const double area = PolygonArea((*result)[0][0].boundary, length);
        EXPECT_NEAR(64.0, area, model == 3 ? 1e-3 : length * 0.25);
        // A zero direction gives no plane to cut with: one empty entry per
        // offset on every road, neither a failure nor stray outlines.
        const auto flat = engine.GetIntersectionPlanesStock(P3(0, 0, 0), {0.0f, 1.0f});
        ASSERT_TRUE(flat);
        ASSERT_EQ(2u, flat->size());
        EXPECT_TRUE((*flat)[0].empty());
        EXPECT_TRUE((*flat)[1].empty());
    }
}
} // namespace EngineChunkMeshTest

namespace EngineChunkMeshTest
{
// Seeded random stocks of at least three pieces: every chunk mesh is closed
// and consistently oriented, encloses its chunk's nail material, and the
// chunks add up to the stock's mesh.
TEST(EngineChunkMesh, RandomPiecesAreClosedAndAddUpToTheStock)
{
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        SCOPED_TRACE(seed);
        auto scene = randompieces::RandomPieces(seed);
        qnvEngine& engine = *scene->engine;
        std::vector<std::int32_t> ids;
        ASSERT_GE(engine.GetChunks(ids), 3);
        const auto whole = engine.GetMesh(misc::qnstring(), 0.0f);
        ASSERT_TRUE(whole);
        const double split = 2.0 * engine.GetWorkpiece()->GetScaledMaxAbsCoordinate(2.5e-5f);
        double sum = 0.0;
        for (const std::int32_t id : ids)
        {
            SCOPED_TRACE(id);
            const auto mesh = engine.GetChunkMesh(id, misc::qnstring(), 0.0f);
            ASSERT_TRUE(mesh);
            ASSERT_GT(mesh->GetNumberOfTriangles(), 0u);
            stocksurfacetest::ExpectClosed(*mesh, "chunk " + std::to_string(id), split);
            const double volume = oracle::SignedVolume(*mesh);
            const stocksurfacetest::NailVolume nails = ChunkNailVolume(scene->Ext(), id);
            EXPECT_NEAR(nails.volume, volume, nails.bound + 1e-3 * nails.volume);
            sum += volume;
        }
        EXPECT_NEAR(oracle::SignedVolume(*whole), sum, 1e-4 * sum);
    }
}

// Planes normal to each axis through random pieces: the regions' area
// (boundaries less holes) is the nails' material in the plane, within the
// outlines' length times one spacing.
TEST(EngineIntersectionPlanes, RandomPiecesAreasAgainstTheNails)
{
    const std::vector<float> offsets[3] = {{2.1f, 6.05f, 10.3f}, {1.3f, 5.1f, 6.7f}, {1.1f, 2.3f, 3.3f}};
    std::size_t regions = 0;
    for (unsigned seed = 1; seed <= 3; ++seed)
    {
        SCOPED_TRACE(seed);
        auto scene = randompieces::RandomPieces(seed);
        qnvEngine& engine = *scene->engine;
        for (int axis = 0; axis < 3; ++axis)
        {
            SCOPED_TRACE(axis);
            const P3 direction(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f);
            const auto result = engine.GetIntersectionPlanesStock(direction, offsets[axis]);
            ASSERT_TRUE(result);
            ASSERT_EQ(offsets[axis].size(), result->size());
            for (std::size_t k = 0; k < result->size(); ++k)
            {
                SCOPED_TRACE(offsets[axis][k]);
                double length = 0.0, area = 0.0;
                for (const auto& r : (*result)[k])
                {
                    ++regions;
                    area += PolygonArea(r.boundary, length, axis);
                    for (const auto& h : r.holes)
                        area -= PolygonArea(h, length, axis);
                }
                const double nails = NailArea(scene->Ext(), offsets[axis][k], axis);
                EXPECT_GT(nails, 0.0);
                EXPECT_NEAR(nails, area, length * randompieces::kSpacing);
            }
        }
    }
    EXPECT_GT(regions, 27u) << "pieces apart in most planes";
}
} // namespace EngineChunkMeshTest

namespace EngineChunkMeshTest
{
// A direction too short to scale the offsets by (squared length at most
// 1e-12) puts every plane through the origin on every road: each entry is
// the section of the plane through the origin, whatever its offset, the
// same as a unit direction's plane at offset 0.
TEST(EngineIntersectionPlanes, AVanishingDirectionCutsThroughTheOrigin)
{
    for (const std::int32_t model : {1, 2, 3})
    {
        SCOPED_TRACE(model);
        CutScene scene(model, Point(-4, -4, -2), Point(4, 4, 2), 0.25f);
        qnvEngine& engine = *scene.engine;
        const auto unit = engine.GetIntersectionPlanesStock(P3(0, 0, 1), {0.0f});
        ASSERT_TRUE(unit);
        ASSERT_EQ(1u, unit->size());
        ASSERT_EQ(1u, (*unit)[0].size());
        double length = 0.0;
        const double expected = PolygonArea((*unit)[0][0].boundary, length);
        ASSERT_GT(expected, 50.0);
        const std::vector<float> offsets = {3.0f, -1e6f};
        if (model == 3)
        {
            // The render road triangulates the cells of the plane through the origin.
            qnvOpenMesh mesh;
            {
                qnvRenderTrianglesToOpenMeshConverter<qnvOpenMesh> converter(mesh);
                ASSERT_TRUE(engine.TriangulatePlaneSections(converter, P3(0, 0, 1e-7f), {3.0f}));
            }
            ASSERT_GT(mesh.n_faces(), 0u);
            float low = 3e38f, high = -3e38f;
            for (const auto v : mesh.vertices())
            {
                low = std::min(low, mesh.point(v)[2]);
                high = std::max(high, mesh.point(v)[2]);
            }
            EXPECT_LE(low, 0.0f);
            EXPECT_GE(high, 0.0f);
        }
        const auto tiny = engine.GetIntersectionPlanesStock(P3(0, 0, 1e-7f), offsets);
        ASSERT_TRUE(tiny);
        ASSERT_EQ(offsets.size(), tiny->size());
        for (std::size_t k = 0; k < offsets.size(); ++k)
        {
            SCOPED_TRACE(offsets[k]);
            ASSERT_EQ(1u, (*tiny)[k].size());
            EXPECT_TRUE((*tiny)[k][0].holes.empty());
            double l = 0.0;
            EXPECT_NEAR(expected, PolygonArea((*tiny)[k][0].boundary, l), 1e-3 * expected);
            for (const auto& p : (*tiny)[k][0].boundary.GetPoints())
                EXPECT_NEAR(0.0f, p.z, 1e-3f);
        }
    }
}
} // namespace EngineChunkMeshTest
