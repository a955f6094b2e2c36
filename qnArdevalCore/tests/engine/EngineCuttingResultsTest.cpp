// The cutting-result collector and the engine operation that hands it the
// caller's vectors: records completed with their move numbers, drawn as
// debug lines, turned into the mesh of the removed material. The oracles
// compare the records with the stock's own nails copied around each cut.
#include "ScopedSettingSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvCuttingResultCollector.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <mesh/qnSTLReader.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <map>
#include <string>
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
    // The nail's grid position lies on the new grid.
    EXPECT_NEAR(given[0].GetCoordinate(2), s[0].origin, 1e-5f);
    EXPECT_NEAR(given[1].GetCoordinate(3), s[1].origin, 1e-5f);
    EXPECT_FLOAT_EQ(0.25f, qnvCuttingResultCollector::GetMergeTolerance(2000.0f, 500.0f));
}

TEST(CuttingResultCollector, ThreeAxisStockDrawsAndMeshesNothing)
{
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowCuttingResults, true);
    CutScene scene(1, Point(0, 0, 0), Point(4, 4, 4), 0.5f);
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

// A pocket step cut by a flat end mill: every Z nail's recorded intervals
// make up exactly the material it lost; the records carry the move's number
// and, with "ShowCuttingResults", become one black line each.
TEST(EngineCuttingResults, RecordsMatchTheRemovedMaterial)
{
    ScopedSetting<bool> show(&qnvEngineDebug::m_ShowCuttingResults, true);
    CutScene scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.5f);
    qnvEngine& engine = *scene.engine;
    Scaling s[3];
    Results z, y, x;
    engine.SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x);
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(2.0, 0.0, 20.0))), 1);

    const qnvListSurface& zs = scene.Ext().GetSurface(2);
    std::map<std::pair<int, int>, std::vector<Interval>> before;
    for (int i = 0; i < zs.GetCountU(); ++i)
        for (int j = 0; j < zs.GetCountV(); ++j)
            before[{i, j}] = Material(zs, i, j);
    engine.SetMoveID(7.5f);
    engine.Cut(FrameAt(3.0f, 6.0f, 4.0f), FrameAt(9.0f, 6.0f, 4.0f));
    scene.Ext().FlushPendingCuts();
    ASSERT_FALSE(z.empty());
    ASSERT_FALSE(x.empty());

    std::map<std::pair<int, int>, std::vector<Interval>> recorded;
    for (const qnvCuttingResult& r : z)
    {
        EXPECT_FLOAT_EQ(7.5f, r.marker);
        recorded[{r.nailA, r.nailB}].emplace_back(r.start, r.end);
    }
    for (int i = 0; i < zs.GetCountU(); ++i)
        for (int j = 0; j < zs.GetCountV(); ++j)
        {
            const double removed = Length(before[{i, j}]) - Length(Material(zs, i, j));
            const auto found = recorded.find({i, j});
            const double cut = found == recorded.end() ? 0.0 : UnionLength(found->second);
            ASSERT_NEAR(removed, cut, 1e-5) << i << "," << j;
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

// The raw mesh of a pocket step: closed, and its volume is that of the Z
// records; decimated into a file it is read back with triangles.
TEST(EngineCuttingResults, RawMeshIsTheRemovedVolume)
{
    CutScene scene(3, Point(0, 0, 0), Point(12, 12, 6), 0.5f);
    qnvEngine& engine = *scene.engine;
    Scaling s[3];
    Results z, y, x;
    engine.SetCuttingResultCallback_And_GetTransformationInfo(s, kAllKinds, &z, &y, &x);
    engine.SetTool(enginetooltest::ToolPointer(roadtest::OneFluteTool(enginetooltest::Cylinder(2.0, 0.0, 20.0))), 1);
    engine.Cut(FrameAt(3.0f, 6.0f, 4.0f), FrameAt(9.0f, 6.0f, 4.0f));
    double recordedVolume = 0.0;
    for (const qnvCuttingResult& r : z)
        recordedVolume += double(r.end - r.start) * s[0].spacing * s[1].spacing;

    qnvCuttingResultCollector::MeshHolder mesh =
        engine.GetRawMesh(*engine.GetWorkpiece(), misc::qnstring(), 0.05f, false);
    ASSERT_FALSE(mesh.IsNull());
    const auto& triangles = mesh->GetTriangles();
    ASSERT_FALSE(triangles.empty());
    std::map<std::pair<std::int32_t, std::int32_t>, int> edges;
    double volume = 0.0;
    for (const auto& t : triangles)
    {
        const std::int32_t v[3] = {std::int32_t(t[0]), std::int32_t(t[1]), std::int32_t(t[2])};
        for (int k = 0; k < 3; ++k)
            ++edges[{v[k], v[(k + 1) % 3]}];
        const auto a = mesh->GetPoint(v[0]), b = mesh->GetPoint(v[1]), c = mesh->GetPoint(v[2]);
        volume += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                   double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                   double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                  6.0;
    }
    int open = 0;
    for (const auto& e : edges)
        if (e.second != 1 || edges.count({e.first.second, e.first.first}) == 0 ||
            edges.at({e.first.second, e.first.first}) != 1)
            ++open;
    EXPECT_EQ(0, open) << "every edge once each way";
    EXPECT_NEAR(recordedVolume, std::fabs(volume), 0.02 * recordedVolume);

    const std::string file = ::testing::TempDir() + "raw-mesh.stl";
    std::remove(file.c_str());
    void* raw = nullptr;
    qnExperimental::Methods methods(engine);
    EXPECT_EQ(nullptr, methods.GetRawMesh(raw, misc::qnstring(file).c_str(), 0.05f, true));
    cadcam::qnContainerMeshF back(measures::qnUnitsFactory::Units(1), 1e-6f);
    cadcam::STLHeaderColor color;
    cadcam::ReadMeshFromSTLFile(qnFileName(misc::qnstring(file)), back, color, false, false);
    EXPECT_GT(back.GetTriangles().size(), 0u);
    EXPECT_LE(back.GetTriangles().size(), triangles.size());
    std::remove(file.c_str());
}
} // namespace engine_cutting_results_test
