// The cutting-result collector and the engine operation that hands it the
// caller's vectors: records completed with their move numbers, drawn as
// debug lines, turned into the mesh of the removed material. The oracles
// compare the records with the stock's own nails copied around each cut.
#include "Oracles/MeshSolidOracle.h"
#include "ScopedSettingSupport.h"
#include "engine/DecimatorCallRecorder.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvCuttingResultCollector.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvStockSurfaceMesh.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <mesh/qnSTLReader.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine_cutting_results_test
{
using namespace Ardeval;
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;
using Results = std::vector<qnvCuttingResult>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Interval = std::pair<double, double>;
using settingstest::ScopedSetting;

std::string ErrorText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return misc::WideToAnsi(e.GetMessage().c_str());
    }
    return "";
}

constexpr std::int32_t kAllKinds = 0x01010101;

qnvCuttingResult Record(int i, int j, float start, float end, std::int32_t move = 0)
{
    qnvCuttingResult r;
    r.nailA = i;
    r.nailB = j;
    r.moveNumber = move;
    r.start = start;
    r.end = end;
    r.entryNormal[2] = -1.0f;
    r.exitNormal[2] = 1.0f;
    return r;
}

// The nail's material as world intervals, merged.
std::vector<Interval> Material(const qnvListSurface& surface, int i, int j)
{
    std::vector<Interval> out;
    const qnvSurfaceElementList* nail = surface.GetNail(i, j);
    if (nail == nullptr)
        return out;
    for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
        out.emplace_back(double((*nail)[k].height) + surface.GetBaseOffset(),
                         double((*nail)[k + 1].height) + surface.GetBaseOffset());
    return out;
}

double Length(const std::vector<Interval>& intervals)
{
    double sum = 0.0;
    for (const Interval& i : intervals)
        sum += i.second - i.first;
    return sum;
}

// Length of the union of a set of intervals.
double UnionLength(std::vector<Interval> intervals)
{
    std::sort(intervals.begin(), intervals.end());
    double sum = 0.0, lo = 0.0, hi = 0.0;
    bool open = false;
    for (const Interval& i : intervals)
    {
        if (open && i.first <= hi)
            hi = std::max(hi, i.second);
        else
        {
            if (open)
                sum += hi - lo;
            lo = i.first;
            hi = i.second;
            open = true;
        }
    }
    return open ? sum + hi - lo : sum;
}

TEST(CuttingResultCollector, StartsEmptyAndCountsNullVectorsAsZero)
{
    qnvCuttingResultCollector collector;
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(nullptr, collector.GetResultVector(k));
        EXPECT_EQ(0u, collector.GetRememberedCount(k));
    }
    Results y(3);
    collector.SetResultVectors(nullptr, &y, nullptr);
    collector.RememberCounts();
    EXPECT_EQ(0u, collector.GetRememberedCount(0));
    EXPECT_EQ(3u, collector.GetRememberedCount(1));
    EXPECT_EQ(0u, collector.GetRememberedCount(2));
}

TEST(CuttingResultCollector, EmptyVectorsBuildNoStock)
{
    CutScene scene(3, Point(0, 0, 0), Point(4, 4, 4), 0.5f);
    Results z, y, x;
    qnvCuttingResultCollector collector;
    collector.SetResultVectors(&z, &y, &x);
    int extractions = 0;
    auto extract = [&](qnvExtFieldWorkpiece&, const misc::qnstring&)
    {
        ++extractions;
        return qnvCuttingResultCollector::MeshHolder();
    };
    auto decimate = [](cadcam::qnTMesh<float>&, float) {};
    EXPECT_TRUE(collector.GetRawMesh(scene.Ext(), misc::qnstring(), 0.1f, false, extract, decimate).IsNull());
    EXPECT_EQ(0, extractions);
    // One vector missing: nothing either, though the others hold records.
    z.push_back(Record(1, 1, 1.0f, 2.0f));
    collector.SetResultVectors(&z, nullptr, &x);
    EXPECT_TRUE(collector.GetRawMesh(scene.Ext(), misc::qnstring(), 0.1f, false, extract, decimate).IsNull());
    EXPECT_EQ(0, extractions);
}

TEST(CuttingResultCollector, RecordsOnOneGridLineGiveTwoNailsPerAxis)
{
    CutScene scene(3, Point(0, 0, 0), Point(4, 4, 4), 0.5f);
    Results z, y, x;
    // Z nail (2, 3) cut at exactly one height: a single point in the box.
    z.push_back(Record(2, 3, 1.0f, 1.0f));
    qnvCuttingResultCollector collector;
    collector.SetResultVectors(&z, &y, &x);
    const qnvCuttingResultCollector::StockHolder holder = collector.BuildResultStock(scene.Ext());
    ASSERT_FALSE(holder.IsNull());
    Scaling s[3];
    holder->GetFieldScaling(s[0], s[1], s[2]);
    Scaling given[3];
    scene.Ext().GetFieldScaling(given[0], given[1], given[2]);
    for (int a = 0; a < 3; ++a)
    {
        SCOPED_TRACE(a);
        EXPECT_GE(s[a].count, 2);
        EXPECT_FLOAT_EQ(given[a].spacing, s[a].spacing);
        EXPECT_FLOAT_EQ(float(s[a].count - 1) * s[a].spacing, s[a].length);
    }
    // The nail's grid position lies on the new grid, at its start or one
    // step in (the index quotient may round below the node).
    for (const auto& c : {std::make_pair(0, given[0].GetCoordinate(2)), std::make_pair(1, given[1].GetCoordinate(3))})
    {
        const float steps = (c.second - s[c.first].origin) / s[c.first].spacing;
        EXPECT_NEAR(std::round(steps), steps, 1e-3f);
        EXPECT_GE(steps, -1e-3f);
        EXPECT_LE(steps, 1.001f);
        EXPECT_LE(c.second, s[c.first].origin + s[c.first].length + 1e-5f);
    }
    EXPECT_FLOAT_EQ(0.25f, qnvCuttingResultCollector::GetMergeTolerance(2000.0f, 500.0f));
}

TEST(CuttingResultCollector, ThreeAxisStockDrawsAndMeshesNothing)
{
    CutScene scene(1, Point(0, 0, 0), Point(4, 4, 4), 0.5f);
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowCuttingResults, true);
    Results z{Record(1, 1, 1.0f, 2.0f)}, y, x;
    qnvCuttingResultCollector collector;
    collector.SetResultVectors(&z, &y, &x);
    GetDebugDrawGroup(misc::qnstring(L"cutting result"), 0).AddLine(Point(0, 0, 0), Point(1, 1, 1));
    collector.DrawCuttingResults(*scene.engine->GetWorkpiece());
    EXPECT_TRUE(GetDebugDrawGroup(misc::qnstring(L"cutting result"), 0).GetLines().empty());
    auto extract = [](qnvExtFieldWorkpiece&, const misc::qnstring&) { return qnvCuttingResultCollector::MeshHolder(); };
    EXPECT_TRUE(collector
                    .GetRawMesh(*scene.engine->GetWorkpiece(), misc::qnstring(), 0.1f, false, extract,
                                [](cadcam::qnTMesh<float>&, float) {})
                    .IsNull());
}

TEST(EngineCuttingResults, RefusesWithoutStockAndWhileTracking)
{
    Scaling s[3];
    Results z, y, x;
    {
        qnvEngine engine;
        EXPECT_EQ("Velmor: Active workpiece is not initialized!",
                  ErrorText([&] { engine.SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x); }));
    }
    CutScene scene(3, Point(0, 0, 0), Point(4, 4, 4), 0.5f);
    scene.engine->StartEngagementTracking(0.5f, 0.0f, 0.0f);
    EXPECT_EQ("Cannot use SetCuttingResultCallback_And_GetTransformationInfo together with StartEngagementTracking!",
              ErrorText([&] { scene.engine->SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x); }));
    scene.engine->StopEngagementTracking();
    EXPECT_EQ("", ErrorText([&] { scene.engine->SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x); }));
}

TEST(EngineCuttingResults, FillsScalingsAndTheTableByKind)
{
    CutScene scene(3, Point(0, 0, 0), Point(4, 4, 4), 0.5f);
    qnvEngine& engine = *scene.engine;
    Scaling s[3];
    Results z, y, x;
    // Bytes 0 and 3: kinds 1 and 4.
    engine.SetCuttingResultCallback_And_GetTransformationInfo(s, 0x01000001, &z, &y, &x);
    Scaling e[3];
    engine.GetWorkpiece()->GetFieldScaling(e[0], e[1], e[2]);
    for (int a = 0; a < 3; ++a)
        EXPECT_TRUE(e[a] == s[a]) << a;
    const CuttingResultTable& table = engine.GetCutState().cuttingResults;
    for (int kind = 0; kind < 4; ++kind)
    {
        SCOPED_TRACE(kind);
        const bool on = kind == 0 || kind == 3;
        EXPECT_EQ(on ? &x : nullptr, table.vectors[kind][0]);
        EXPECT_EQ(on ? &y : nullptr, table.vectors[kind][1]);
        EXPECT_EQ(on ? &z : nullptr, table.vectors[kind][2]);
    }
    const qnvCuttingResultCollector& collector = engine.GetCuttingResultCollector();
    EXPECT_EQ(&z, collector.GetResultVector(0));
    EXPECT_EQ(&y, collector.GetResultVector(1));
    EXPECT_EQ(&x, collector.GetResultVector(2));
    // A new stock forgets them.
    engine.SetStockCube(Point(0, 0, 0), Point(3, 3, 3), Point(3e38f, 3e38f, 3e38f), Point(-3e38f, -3e38f, -3e38f));
    EXPECT_FALSE(HasCuttingResults(engine.GetCutState().cuttingResults));
    EXPECT_EQ(nullptr, engine.GetCuttingResultCollector().GetResultVector(0));
}

// A pocket step cut by a flat end mill: every nail's recorded intervals, in each direction,
// make up exactly the material it lost; the records carry the move's number
// and, with "ShowCuttingResults", become one black line each.
using NailCopy = std::map<std::pair<int, int>, std::vector<Interval>>;

// Every nail of every direction (0 X, 1 Y, 2 Z), copied.
std::array<NailCopy, 3> CopyNails(const qnvExtFieldWorkpiece& stock)
{
    std::array<NailCopy, 3> copy;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        for (int i = 0; i < surface.GetCountU(); ++i)
            for (int j = 0; j < surface.GetCountV(); ++j)
                copy[d][{i, j}] = Material(surface, i, j);
    }
    return copy;
}

// For every nail of the surface: what it lost since the copy is the union
// of the intervals recorded for it, within 1e-5 mm.
void ExpectRecordsCoverTheRemoved(const NailCopy& before, const qnvListSurface& surface, const NailCopy& recorded)
{
    for (int i = 0; i < surface.GetCountU(); ++i)
        for (int j = 0; j < surface.GetCountV(); ++j)
        {
            const double removed = Length(before.at({i, j})) - Length(Material(surface, i, j));
            const auto found = recorded.find({i, j});
            const double cut = found == recorded.end() ? 0.0 : UnionLength(found->second);
            ASSERT_NEAR(removed, cut, 1e-5) << i << "," << j;
        }
}

TEST(EngineCuttingResults, RecordsMatchTheRemovedMaterial)
{
    CutScene scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.5f);
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowCuttingResults, true);
    qnvEngine& engine = *scene.engine;
    Scaling s[3];
    Results z, y, x;
    engine.SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x);
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(2.0, 0.0, 20.0))), 1);

    const std::array<NailCopy, 3> before = CopyNails(scene.Ext());
    engine.SetMoveID(7.5f);
    engine.Cut(FrameAt(3.0f, 6.0f, 4.0f), FrameAt(9.0f, 6.0f, 4.0f));
    scene.Ext().FlushPendingCuts();
    ASSERT_FALSE(z.empty());
    ASSERT_FALSE(y.empty());
    ASSERT_FALSE(x.empty());

    const Results* byDirection[3] = {&x, &y, &z};
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        NailCopy recorded;
        for (const qnvCuttingResult& r : *byDirection[d])
        {
            EXPECT_FLOAT_EQ(7.5f, r.marker);
            recorded[{r.nailA, r.nailB}].emplace_back(std::min(r.start, r.end), std::max(r.start, r.end));
        }
        ExpectRecordsCoverTheRemoved(before[d], scene.Ext().GetSurface(d), recorded);
    }
    const std::vector<DebugDrawLine> lines = GetDebugDrawGroup(misc::qnstring(L"cutting result"), 0).GetLines();
    ASSERT_EQ(z.size() + y.size() + x.size(), lines.size());
    EXPECT_FLOAT_EQ(0.5f, lines.front().width);
    const DebugDrawLine& first = lines.front();
    EXPECT_FLOAT_EQ(s[0].GetCoordinate(z.front().nailA), first.first.x);
    EXPECT_FLOAT_EQ(s[1].GetCoordinate(z.front().nailB), first.first.y);
    EXPECT_FLOAT_EQ(z.front().start, first.first.z);
    EXPECT_FLOAT_EQ(z.front().end, first.second.z);

    // Records appended before a cut keep their numbers; an index outside the
    // list gets -3e38.
    z.push_back(Record(1, 1, 1.0f, 2.0f, 9999));
    z.back().marker = 42.0f;
    const std::size_t kept = z.size();
    engine.SetMoveID(8.0f);
    engine.Cut(FrameAt(9.0f, 6.0f, 4.0f), FrameAt(9.0f, 9.0f, 4.0f));
    EXPECT_FLOAT_EQ(42.0f, z[kept - 1].marker);
    ASSERT_GT(z.size(), kept);
    EXPECT_FLOAT_EQ(8.0f, z[kept].marker);
    qnvCuttingResultCollector& collector = engine.GetCuttingResultCollector();
    collector.RememberCounts();
    z.push_back(Record(1, 1, 1.0f, 2.0f, 9999));
    collector.FillMoveNumbers(engine.GetSimulationList()->moveList);
    EXPECT_FLOAT_EQ(-3e38f, z.back().marker);
    // A remembered count past the end (the caller cleared) changes nothing.
    collector.RememberCounts();
    z.clear();
    collector.FillMoveNumbers(engine.GetSimulationList()->moveList);
    EXPECT_TRUE(z.empty());
    ClearDebugDrawGroup(misc::qnstring(L"cutting result"), 0);
}

// A slot of a 2 mm cylinder from x 3 to 9, 2 deep, cut with the three
// result vectors registered.
struct SlotScene
{
    SlotScene() : scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.5f), engine(*scene.engine)
    {
        engine.SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x);
        engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(2.0, 0.0, 20.0))),
                       1);
        engine.Cut(FrameAt(3.0f, 6.0f, 4.0f), FrameAt(9.0f, 6.0f, 4.0f));
    }
    CutScene scene;
    qnvEngine& engine;
    Scaling s[3];
    Results z, y, x;
};

// The raw mesh of a pocket step: the removed material, with the Z records
// stored as they came.
TEST(EngineCuttingResults, RawMeshIsTheRemovedVolume)
{
    SlotScene slot;
    CutScene& scene = slot.scene;
    qnvEngine& engine = slot.engine;
    const Scaling* s = slot.s;
    const Results& z = slot.z;
    double recordedVolume = 0.0;
    for (const qnvCuttingResult& r : z)
        recordedVolume += std::fabs(double(r.end) - r.start) * s[0].spacing * s[1].spacing;
    {
        const qnvCuttingResultCollector::StockHolder result =
            engine.GetCuttingResultCollector().BuildResultStock(scene.Ext());
        ASSERT_FALSE(result.IsNull());
        const qnvListSurface& rz = dynamic_cast<qnvExtFieldWorkpiece&>(*result).GetSurface(2);
        double stored = 0.0;
        for (int i = 0; i < rz.GetCountU(); ++i)
            for (int j = 0; j < rz.GetCountV(); ++j)
                stored += Length(Material(rz, i, j));
        EXPECT_NEAR(recordedVolume, stored * s[0].spacing * s[1].spacing, 1e-3 * recordedVolume)
            << "the result stock holds the Z records";
    }

    // The mesh of the removed material: closed, wound outwards, of the slot's
    // volume and box, with healing on and off. The slot's walls lie on nail
    // rows (y = 4 and 8), whose Z nails the tool only touches: the Z records
    // miss half a cell along the rim, so they give the volume within 15 %
    // here only (the five-axis pocket holds them within 2 %).
    for (bool heal : {true, false})
    {
        SCOPED_TRACE(heal);
        ScopedSetting<bool> healing(&qnvEngineDebug::m_Heal, heal);
        const qnvEngine::MeshHolder mesh = engine.GetRawMesh(*engine.GetWorkpiece(), misc::qnstring(), 0.05f, false);
        ASSERT_FALSE(mesh.IsNull());
        EXPECT_GT(mesh->GetNumberOfTriangles(), 100u);
        EXPECT_TRUE(oracle::IsClosedAndConsistentlyWound(*mesh));
        // The slot of the cylinder from x 3 to 9, 2 deep: a 6 x 4 box and a disc.
        const double slot = (6.0 * 4.0 + 3.14159265358979 * 4.0) * 2.0;
        EXPECT_NEAR(slot, oracle::SignedVolume(*mesh), 0.03 * slot);
        EXPECT_NEAR(recordedVolume, oracle::SignedVolume(*mesh), 0.15 * recordedVolume);
        const oracle::PointBox box = oracle::BoxOfPoints(*mesh);
        const double lo[3] = {1.0, 4.0, 4.0}, hi[3] = {11.0, 8.0, 6.0};
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(lo[k], box.min[k], 0.51);
            EXPECT_NEAR(hi[k], box.max[k], 0.51);
        }
    }

    // Where the slot's round end meets its straight wall on a nail row, the
    // stock's own mesh closes as well.
    const qnvEngine::MeshHolder stockMesh = engine.GetMesh(misc::qnstring(), 0.05f);
    ASSERT_FALSE(stockMesh.IsNull());
    EXPECT_TRUE(oracle::IsClosedWithSharedEdges(*stockMesh));

    // Decimated at the same tolerance: fewer triangles, the same volume.
    const qnvEngine::MeshHolder full = engine.GetRawMesh(*engine.GetWorkpiece(), misc::qnstring(), 0.05f, false);
    const qnvEngine::MeshHolder reduced = engine.GetRawMesh(*engine.GetWorkpiece(), misc::qnstring(), 0.05f, true);
    ASSERT_FALSE(full.IsNull());
    ASSERT_FALSE(reduced.IsNull());
    EXPECT_LT(reduced->GetNumberOfTriangles(), full->GetNumberOfTriangles());
    const double volume = oracle::SignedVolume(*full);
    EXPECT_NEAR(volume, oracle::SignedVolume(*reduced), 0.03 * volume);
}

// A five-axis pocket step by step: a ball end with its axis swinging about
// x, in a three-direction stock at 0.5 mm, each move with a number of its
// own. For every nail of every direction the records of a move cover what
// that move removed; every record carries its move's number; the raw mesh
// of all of them is closed and holds the Z records' volume.
TEST(EngineCuttingResults, AFiveAxisPocketsRecordsAndItsClosedRawMesh)
{
    CutScene scene(3, Point(0, 0, 0), Point(24, 24, 8), 0.5f);
    qnvEngine& engine = *scene.engine;
    Scaling s[3];
    Results z, y, x;
    engine.SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x);
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::BallEnd(2.5, 20.0))), 1);
    using nailneighbourtest::TiltedAt;
    struct Move
    {
        float x0, y0, x1, y1, z, a0, a1;
    };
    const Move moves[] = {{4.3f, 6.2f, 19.6f, 7.1f, 5.3f, 0.0f, 0.35f},  {19.6f, 7.1f, 19.2f, 12.4f, 5.6f, 0.35f, -0.2f},
                          {19.2f, 12.4f, 5.1f, 13.3f, 5.1f, -0.2f, 0.3f}, {5.1f, 13.3f, 6.2f, 18.7f, 5.8f, 0.3f, 0.1f},
                          {6.2f, 18.7f, 18.4f, 17.9f, 5.4f, 0.1f, -0.3f}};
    const Results* byDirection[3] = {&x, &y, &z};
    std::size_t done[3] = {0, 0, 0};
    float number = 3.25f;
    for (const Move& m : moves)
    {
        SCOPED_TRACE(number);
        const std::array<NailCopy, 3> before = CopyNails(scene.Ext());
        engine.SetMoveID(number);
        engine.Cut(TiltedAt(m.x0, m.y0, m.z, m.a0), TiltedAt(m.x1, m.y1, m.z, m.a1));
        scene.Ext().FlushPendingCuts();
        for (int d = 0; d < 3; ++d)
        {
            SCOPED_TRACE(d);
            const Results& records = *byDirection[d];
            ASSERT_GT(records.size(), done[d]);
            NailCopy recorded;
            for (std::size_t r = done[d]; r < records.size(); ++r)
            {
                const qnvCuttingResult& record = records[r];
                ASSERT_EQ(number, record.marker);
                ASSERT_EQ(number, engine.GetSimulationList()->moveList.GetMoveUnsafe(record.moveNumber)
                                      .GetParameters()
                                      .moveId);
                recorded[{record.nailA, record.nailB}].emplace_back(std::min(record.start, record.end),
                                                                    std::max(record.start, record.end));
            }
            done[d] = records.size();
            ExpectRecordsCoverTheRemoved(before[d], scene.Ext().GetSurface(d), recorded);
        }
        number += 1.0f;
    }
    engine.OnSimulationEnded();

    double recordedVolume = 0.0;
    for (const qnvCuttingResult& r : z)
        recordedVolume += std::fabs(double(r.end) - r.start) * s[0].spacing * s[1].spacing;
    const qnvEngine::MeshHolder mesh = engine.GetRawMesh(*engine.GetWorkpiece(), misc::qnstring(), 0.05f, false);
    ASSERT_FALSE(mesh.IsNull());
    EXPECT_TRUE(oracle::IsClosedAndConsistentlyWound(*mesh));
    const double volume = oracle::SignedVolume(*mesh);
    EXPECT_NEAR(recordedVolume, volume, 0.02 * recordedVolume);
    const qnvEngine::MeshHolder reduced = engine.GetRawMesh(*engine.GetWorkpiece(), misc::qnstring(), 0.05f, true);
    ASSERT_FALSE(reduced.IsNull());
    EXPECT_LT(reduced->GetNumberOfTriangles(), mesh->GetNumberOfTriangles());
    EXPECT_NEAR(volume, oracle::SignedVolume(*reduced), 0.03 * volume);
}

// Records of the X and Y nails hold their normals in the nail's own frame, so
// each direction's result surface gets the material its records give.
TEST(EngineCuttingResults, EveryDirectionHoldsItsRecords)
{
    SlotScene slot;
    CutScene& scene = slot.scene;
    qnvEngine& engine = slot.engine;
    const Results &z = slot.z, &y = slot.y, &x = slot.x;
    const qnvCuttingResultCollector::StockHolder holder =
        engine.GetCuttingResultCollector().BuildResultStock(scene.Ext());
    ASSERT_FALSE(holder.IsNull());
    const auto& result = dynamic_cast<qnvExtFieldWorkpiece&>(*holder);
    const Results* vectors[3] = {&x, &y, &z};
    for (int d = 0; d < 3; ++d)
    {
        SCOPED_TRACE(d);
        ASSERT_FALSE(vectors[d]->empty());
        double recorded = 0.0;
        for (const qnvCuttingResult& r : *vectors[d])
            recorded += std::fabs(double(r.end) - r.start);
        const qnvListSurface& surface = result.GetSurface(d);
        double stored = 0.0;
        for (int i = 0; i < surface.GetCountU(); ++i)
            for (int j = 0; j < surface.GetCountV(); ++j)
                stored += Length(Material(surface, i, j));
        EXPECT_NEAR(recorded, stored, 1e-3 * recorded);
    }
}

// The decimation switch: the extraction runs without file name, the
// decimator gets the tolerance, and with a file name the result is empty.
TEST(CuttingResultCollector, DecimationWritesTheFileAndReturnsNothing)
{
    CutScene scene(3, Point(0, 0, 0), Point(4, 4, 4), 0.5f);
    Results z{Record(2, 2, 1.0f, 3.0f)}, y, x;
    qnvCuttingResultCollector collector;
    collector.SetResultVectors(&z, &y, &x);
    std::vector<std::wstring> names;
    auto extract = [&](qnvExtFieldWorkpiece& stock, const misc::qnstring& name)
    {
        names.push_back(name);
        EXPECT_TRUE(stock.IsAllDirections());
        // A single triangle stands for the extraction's mesh.
        qnvCuttingResultCollector::MeshHolder mesh(new cadcam::qnTMesh<float>(measures::qnUnitsFactory::Units(1)));
        auto points = cadcam::qnContainerMeshF::PointVectorPtr(new cadcam::qnContainerMeshF::PointVector(
            {cadcam::qnTPoint3d<float>(0, 0, 0), cadcam::qnTPoint3d<float>(1, 0, 0), cadcam::qnTPoint3d<float>(0, 1, 0)}));
        auto triangles = cadcam::qnContainerMeshF::TriangleVectorPtr(new cadcam::qnContainerMeshF::TriangleVector(
            {cadcam::qnContainerMeshF::triangle_type(0, 1, 2, cadcam::qnTPoint3d<float>(0, 0, 1))}));
        mesh->SetData(points, triangles);
        return mesh;
    };
    std::vector<float> tolerances;
    auto decimate = [&](cadcam::qnTMesh<float>&, float tolerance) { tolerances.push_back(tolerance); };
    const std::string file = ::testing::TempDir() + "raw-mesh-decimated.stl";
    std::remove(file.c_str());
    EXPECT_TRUE(collector.GetRawMesh(scene.Ext(), misc::qnstring(file), 0.05f, true, extract, decimate).IsNull());
    ASSERT_EQ(1u, names.size());
    EXPECT_TRUE(names[0].empty()) << "the extraction writes no file itself";
    ASSERT_EQ(1u, tolerances.size());
    EXPECT_FLOAT_EQ(0.05f, tolerances[0]);
    cadcam::qnContainerMeshF back(measures::qnUnitsFactory::Millimeters, 1e-6f);
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(file)), back, color, false, false);
    EXPECT_EQ(1u, back.GetTriangles().size());
    std::remove(file.c_str());
    // Without decimation the extraction gets the file name and its result is handed on.
    names.clear();
    EXPECT_FALSE(collector.GetRawMesh(scene.Ext(), misc::qnstring(L"x.stl"), 0.05f, false, extract, decimate).IsNull());
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ(L"x.stl", names[0]);
}

// The raw mesh of a slot goes to the decimator with its tolerance, true,
// true, false, 1.04, 10, 16, 100, 25000, 100, 500, 150 and 5; a decimator that
// collapses nothing gives its triangles back.
TEST(EngineCuttingResults, TheRawMeshDecimationHandsTheDecimatorItsThirteenArguments)
{
    SlotScene slot;
    const qnvEngine::MeshHolder full =
        slot.engine.GetRawMesh(*slot.engine.GetWorkpiece(), misc::qnstring(), 0.05f, false);
    ASSERT_FALSE(full.IsNull());
    for (const float tolerance : {0.05f, 0.2f})
    {
        SCOPED_TRACE(tolerance);
        cadcam::qnTMesh<float> mesh(*full);
        decimatortest::g_decimatorCall = decimatortest::DecimatorCall();
        ReduceRawMesh(mesh, tolerance, &decimatortest::RecordDecimatorCall);
        const decimatortest::DecimatorCall& c = decimatortest::g_decimatorCall;
        EXPECT_EQ(1, c.calls);
        EXPECT_EQ(full->GetNumberOfTriangles(), c.faces);
        EXPECT_EQ(tolerance, c.errorBound);
        EXPECT_TRUE(c.fastMode);
        EXPECT_TRUE(c.finalGlobalPass);
        EXPECT_FALSE(c.ignoreColour);
        EXPECT_EQ(1.04f, c.regionAngle);
        EXPECT_EQ(10.0f, c.regionDistance);
        EXPECT_EQ(16, c.partitionDivisor);
        EXPECT_EQ(100, c.minRegionSize);
        EXPECT_EQ(25000, c.minPartitionSize);
        EXPECT_EQ(100u, c.facePointListLimit);
        EXPECT_EQ(500u, c.parallelSampleThreshold);
        EXPECT_EQ(150u, c.maxValence);
        EXPECT_EQ(5, c.maxCandidates);
        EXPECT_EQ(full->GetNumberOfTriangles(), mesh.GetNumberOfTriangles());
    }
}

// Fifty cuts drawing their results while another thread draws the debug-draw
// groups in its own context: the clear and every append take the drawing's
// lock (run under ThreadSanitizer, this is the race check).
TEST(EngineCuttingResults, CutsShareTheDebugGroupsWithADrawingThread)
{
    CutScene scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.5f);
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowCuttingResults, true);
    qnvEngine& engine = *scene.engine;
    Scaling s[3];
    Results z, y, x;
    engine.SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x);
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(1.0, 0.0, 20.0))), 1);
    std::atomic<bool> done(false), drawing(false);
    std::atomic<int> frames(0);
    std::thread drawer(
        [&]
        {
            ArdevalUtil::qnOffscreenGLContext context(64, 64);
            if (!context.MakeCurrent())
                return;
            {
                const ArdevalUtil::qnGLFunctions::ScopedLock select;
                drawing = true;
                while (!done.load())
                {
                    DrawAllDebugDrawGroups();
                    ArdevalUtil::qnGLFunctions::glFinish();
                    ++frames;
                }
            }
            context.Release();
        });
    // The first cut waits for the drawing to start; the drawer fails only without a context.
    for (int spin = 0; spin < 100000 && frames.load() == 0; ++spin)
        std::this_thread::yield();
    for (int k = 0; k < 50; ++k)
    {
        const float yk = 1.5f + 0.18f * float(k), zk = 5.5f - 0.05f * float(k);
        engine.Cut(FrameAt(1.5f, yk, zk), FrameAt(10.5f, yk, zk));
    }
    done = true;
    drawer.join();
    EXPECT_TRUE(drawing.load());
    EXPECT_GT(frames.load(), 0);
    // The group holds one line per record of every cut so far.
    const std::vector<DebugDrawLine> lines = GetDebugDrawGroup(misc::qnstring(L"cutting result"), 0).GetLines();
    EXPECT_EQ(z.size() + y.size() + x.size(), lines.size());
    EXPECT_GT(z.size(), 50u);
    ClearDebugDrawGroup(misc::qnstring(L"cutting result"), 0);
}
} // namespace engine_cutting_results_test

