// What the engine's saves, loads and renders tell the caller's progress
// handler, as a caller's handler sees it: one position per stage of a save
// or load ending at the step count, the targets kept by a saved simulation,
// the render's sub-volumes with its stop on an abort, the render's record,
// and a turned stock read back without its rotational field.
#include "RecordingTestSupport.h"
#include "ScopedSettingSupport.h"
#include "TargetMeshTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "persistence/PersistenceTestSupport.h"

#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvSharedTarget.h>
#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cadcam/qn2dContour.h>
#include <misc/qnMemoryIOStream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace engine_progress_reports_test
{
using Ardeval::qnvEngine;
using enginecuttest::At;
using P3 = cadcam::qnTPoint3d<float>;
using P3d = cadcam::qnTPoint3d<double>;
using Mesh = cadcam::qnTMesh<float>;
using MeshPointer = misc::qnAutoPointer<Mesh>;

// Keeps every report; aborts at the first position set when asked to.
class Reports final : public qnDravikArdevalProgressHandler
{
public:
    bool IsAborted() override { return aborted; }
    void SetAborted(bool on) override { aborted = on; }
    // Starts a new run at position zero. The list of counts gains one entry per run, so a test can
    // tell one operation from several.
    void SetStepCount(std::uint32_t n) override
    {
        count = n;
        pos = 0;
        counts.push_back(n);
    }
    std::uint32_t SetPos(std::uint32_t p) override
    {
        pos = p;
        positions.push_back(p);
        // The abort is raised inside the report, so the operation can notice it no earlier than
        // its next look at IsAborted().
        if (abortAtFirstPosition)
            aborted = true;
        return 0;
    }
    std::uint32_t Step(std::uint32_t n) override
    {
        // Relative steps go through SetPos() and are kept as absolute positions. The sum is formed
        // in 64 bits so it cannot wrap, then capped at the count: position 900 plus 200 with a
        // count of 1000 gives 1000.
        return SetPos(static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{pos} + n, count)));
    }
    // Drops the current run and any abort but keeps the recorded lists, so a reset by the
    // operation does not erase what the test checks.
    void Reset() override
    {
        pos = count = 0;
        aborted = false;
    }
    void SetJobType(std::int32_t type) override { jobs.push_back(type); }
    // The prefix tells titles from messages, as both share one list to preserve their order.
    void SetTitle(const misc::qnstring& title) override { texts.push_back("title: " + title.ToStdString()); }
    void SetMessage(const misc::qnstring& message) override { texts.push_back(message.ToStdString()); }
    // Restores every default, including both abort switches, so a test must set those after
    // calling it.
    void Clear() { *this = Reports(); }

    bool aborted = false;
    bool abortAtFirstPosition = false;
    std::uint32_t count = 0, pos = 0;
    std::vector<std::uint32_t> counts, positions;
    std::vector<std::int32_t> jobs;
    std::vector<std::string> texts;
};

// Discards all drawing and counts the calls that hand over triangles with attributes. The count
// adds up over renders until a test zeroes it; calls of the overload without attributes are not
// counted.
class DroppingRenderer final : public ArdevalUtil::qnvAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvRenderTriangle*, std::size_t,
                      const ArdevalUtil::qnvTriangleAttributes*) override
    {
        ++groups;
    }
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvRenderTriangle*, std::size_t) override {}
    void SetLines(std::int32_t, const ArdevalUtil::qnvRenderLine*, std::size_t) override {}
    int groups = 0;
};

class EngineProgressReports : public enginecuttest::CutEngineTest
{
protected:
    void SetUp() override
    {
        enginecuttest::CutEngineTest::SetUp();
        MakeEngine(std::string(), false);
        // 32 render sub-volumes: a render reports after its first batch of 20.
        PlaceStock(3, kSize, kTop, 0.2f);
        // Plunges to 8 and cuts a slot of length 10 along x, so there is more than a plain block
        // to save and render.
        engine->Cut(At(5, 5, 12), At(5, 5, 8));
        engine->Cut(At(5, 5, 8), At(15, 5, 8));
    }
    // The uncut stock's box as the target.
    void SetBoxTarget()
    {
        // Both tolerances are set before the target; a later test checks that they return from the
        // file with it.
        engine->SetGougeTolerance(-0.3f, -1);
        engine->SetExcessTolerance(0.4f, -1);
        // The target has the stock's own corners, so any material that a cut removes is missing
        // from the target's shape and can be found as a gouge.
        ASSERT_EQ(0, engine->SetTarget(MeshPointer(new Mesh(targetmeshtest::MakeBox(
                                           P3d(0, 0, 0), P3d(kSize, kSize, kTop), 2))),
                                       false));
    }
    persistencetest::Folder folder;
};

TEST_F(EngineProgressReports, ASaveReportsOnePositionPerStageEndingAtTheStepCount)
{
    Reports reports;
    engine->SetProgressHandler(&reports);
    engine->SaveSimulation(folder.WFile("plain.bin"));
    EXPECT_EQ(std::vector<std::int32_t>{11}, reports.jobs);
    EXPECT_EQ(std::vector<std::uint32_t>{900}, reports.counts) << "300 for each nail direction";
    // With no target the second stage adds no steps, so the end position repeats 900.
    EXPECT_EQ((std::vector<std::uint32_t>{900, 900}), reports.positions);
    EXPECT_EQ((std::vector<std::string>{"title: Save Simulation", "Saving Stock...", "Saving Targets...",
                                        "Saving Simulationlist...", "Save Simulation Complete"}),
              reports.texts);

    SetBoxTarget();
    reports.Clear();
    misc::qnMemoryIOStream stream;
    // Saving to a stream reports just as saving to a file does, whereas loading from a stream
    // stays silent, as the next test shows.
    engine->SaveSimulation(stream);
    EXPECT_EQ(std::vector<std::uint32_t>{1000}, reports.counts) << "100 more with a target";
    // The stock stage ends at 3 * 300 = 900 and the target brings the total to 1000.
    EXPECT_EQ((std::vector<std::uint32_t>{900, 1000}), reports.positions);
    // The engine belongs to the fixture and outlives the local handler, so it must let go of the
    // pointer before this test returns.
    engine->SetProgressHandler(nullptr);
}

TEST_F(EngineProgressReports, ALoadReportsTheStockAndTheRestOfItsThousandSteps)
{
    SetBoxTarget();
    engine->SaveSimulation(folder.WFile("target.bin"));
    qnvEngine loaded;
    Reports reports;
    loaded.SetProgressHandler(&reports);
    loaded.LoadSimulation(folder.WFile("target.bin"));
    // A load announces itself as job 12, where a save uses 11.
    EXPECT_EQ(std::vector<std::int32_t>{12}, reports.jobs);
    EXPECT_EQ(std::vector<std::uint32_t>{1000}, reports.counts);
    EXPECT_EQ((std::vector<std::uint32_t>{900, 1000}), reports.positions);
    EXPECT_EQ((std::vector<std::string>{"title: Load Simulation", "Loading Stock...", "Loading Targets...",
                                        "Loading Simulationlist...", "Load Simulation Complete"}),
              reports.texts);

    // The stream form reports nothing.
    misc::qnMemoryIOStream stream;
    engine->SaveSimulation(stream);
    stream.SetPosition(0);
    // Drops the reports of the file load, so the lists can only fill again if the stream load
    // reports.
    reports.Clear();
    loaded.LoadSimulation(stream);
    EXPECT_TRUE(reports.positions.empty());
    // The handler was declared after the engine and is destroyed first, so it is detached while
    // both still exist.
    loaded.SetProgressHandler(nullptr);
}

TEST_F(EngineProgressReports, ASavedSimulationKeepsItsTargets)
{
    SetBoxTarget();
    engine->SetTargetColor(0.0f, 1.0f, 0.0f, 1.0f, 0);
    // A shallow plunge made once the target is in place, in addition to the fixture's slot.
    engine->Cut(At(12, 12, 12), At(12, 12, 9.5f));
    engine->SaveSimulation(folder.WFile("target.bin"));
    qnvEngine loaded;
    loaded.LoadSimulation(folder.WFile("target.bin"));
    ASSERT_EQ(1, loaded.GetTargets());
    MeshPointer saved, back;
    engine->GetTarget(saved, 0);
    loaded.GetTarget(back, 0);
    // The comparisons below go through this pointer, so a missing mesh has to end the test here.
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(saved->GetPoints(), back->GetPoints());
    ASSERT_EQ(saved->GetNumberOfTriangles(), back->GetNumberOfTriangles());
    // Access through at() throws if a target is missing, where a plain index could read out of
    // bounds.
    const auto& a = engine->GetTargetComparisonHandler()->GetTargets().at(0);
    const auto& b = loaded.GetTargetComparisonHandler()->GetTargets().at(0);
    EXPECT_EQ(a.gougeTolerance, b.gougeTolerance);
    EXPECT_EQ(a.excessTolerance, b.excessTolerance);
    EXPECT_EQ(a.color, b.color);
    EXPECT_FALSE(loaded.GetTargetComparisonHandler()->GetComparer().IsNull()) << "ready to compare";

    // The loaded engine finds the gouges the saved one finds.
    std::vector<ArdevalUtil::GougeReport> expected(10), found(10);
    engine->GetGougeList(expected);
    loaded.GetGougeList(found);
    // Without this check two engines that both find no gouge would pass.
    ASSERT_FALSE(expected.empty());
    // Only the number of gouges is compared, not their places or depths.
    EXPECT_EQ(expected.size(), found.size());

    // Saved again without targets, the next load leaves no target behind.
    qnvEngine plain;
    plain.SetPrecision(0.5f);
    plain.ForceDataModel(3);
    // A separate cube of 5 by 5 by 5, saved by an engine that never had a target and loaded into
    // one that is new as well.
    plain.SetStockCube(P3(0, 0, 0), P3(5, 5, 5), P3(0, 0, 0), P3(0, 0, 0));
    plain.SaveSimulation(folder.WFile("plain.bin"));
    qnvEngine fresh;
    fresh.LoadSimulation(folder.WFile("plain.bin"));
    EXPECT_EQ(0, fresh.GetTargets());
}

TEST_F(EngineProgressReports, ARenderReportsItsSubVolumesAndStopsAtAnAbort)
{
    Reports reports;
    DroppingRenderer renderer;
    engine->SetProgressHandler(&reports);
    engine->Render(&renderer);
    ASSERT_EQ(std::vector<std::int32_t>{qnDravikArdevalProgressHandler::JobDrawStockMesh}, reports.jobs);
    ASSERT_EQ(1u, reports.counts.size());
    // The count of this complete render is the reference for the aborted and repeated renders
    // below.
    const std::uint32_t subVolumes = reports.counts[0];
    EXPECT_GT(subVolumes, 0u);
    EXPECT_EQ(subVolumes, reports.pos);
    EXPECT_FALSE(reports.aborted);
    const int groups = renderer.groups;
    EXPECT_GT(groups, 0);

    // Stopped at the first report: the position stays short of the count and
    // the next render sends everything again.
    reports.Clear();
    // Set after Clear(), which would switch it off again.
    reports.abortAtFirstPosition = true;
    engine->ForceRedraw();
    engine->Render(&renderer);
    EXPECT_TRUE(reports.aborted);
    // One position and no more: the abort raised in the first report is noticed before a second
    // one is made.
    EXPECT_EQ(1u, reports.positions.size());
    EXPECT_LT(reports.pos, subVolumes);

    // A render that finds the handler aborted reports nothing.
    reports.Clear();
    // Here the abort is present before the render begins, so not even a step count is announced.
    reports.aborted = true;
    engine->Render(&renderer);
    EXPECT_TRUE(reports.aborted);
    EXPECT_TRUE(reports.counts.empty());
    EXPECT_TRUE(reports.positions.empty());

    // Clearing also lifts the abort. No redraw is forced this time, so reaching the full count and
    // the same number of groups shows that the stopped render left its work pending.
    reports.Clear();
    renderer.groups = 0;
    engine->Render(&renderer);
    EXPECT_EQ(std::vector<std::uint32_t>{subVolumes}, reports.counts);
    EXPECT_EQ(subVolumes, reports.pos);
    EXPECT_EQ(groups, renderer.groups);

    // Only the caller's render reports: the mesh export does not.
    reports.Clear();
    MeshPointer mesh;
    // Forces the work to be due again, so the silence below is not just the result of having
    // nothing to draw.
    engine->ForceRedraw();
    engine->GetMesh(mesh, misc::qnstring(), 0.0f);
    EXPECT_TRUE(reports.jobs.empty());
    EXPECT_TRUE(reports.positions.empty());
    engine->SetProgressHandler(nullptr);
}

TEST_F(EngineProgressReports, ARenderIsRecordedAndReplaysWithoutDrawing)
{
    DroppingRenderer renderer;
    std::string path;
    {
        recordingtest::FlushedRecording log(*engine, "render");
        path = log.Path();
        engine->Render(&renderer);
        // The render is the first thing in the recording and has opcode 102.
        EXPECT_EQ(102, log.FirstOpcode());
        // The recording ends before its file is replayed.
        engine->StopRecord();
        EXPECT_EQ((std::vector<std::string>{"Render(1)"}),
                  recordingtest::BareTraces(recordingtest::ReplayTraces(log.Path())));
    }
}

// Stamps every element, or counts those that keep a stamp or a chunk id.
struct VertexData : Ardeval::SurfaceElementFunctor
{
    bool stamp = false;
    std::uint64_t kept = 0;
    // In the stamping pass each element is given a chunk id and stamp that differ from the reset
    // values -1 and 0, so a later count can tell kept data from reset data.
    bool operator()(Ardeval::qnvSurfaceElement& e) override
    {
        if (stamp)
        {
            e.vertexData.chunkId = 5;
            e.vertexData.stamp = 8;
        }
        // The condition covers both tests, so an element that keeps both values still counts once.
        kept += e.vertexData.chunkId != -1 || e.vertexData.stamp != 0 ? 1 : 0;
        return true;
    }
};

TEST_F(EngineProgressReports, ATurnedStockReadBackAloneHasItsVertexDataReset)
{
    qnvEngine turned;
    turned.SetPrecision(0.25f);
    turned.ForceDataModel(3);
    cadcam::qn2dContour<float> profile;
    using P2 = cadcam::qnTPoint2d<float>;
    // A stepped shaft: radius 6 from 0 to 5 along the axis, then radius 4 up to 10. Six corners
    // give five lines, and the side on the axis itself stays open.
    const std::vector<P2> corners = {P2(0, 0), P2(0, 6), P2(5, 6), P2(5, 4), P2(10, 4), P2(10, 0)};
    for (std::size_t i = 1; i < corners.size(); ++i)
        profile.AddGeometry(cadcam::qn2dContour<float>::GeometryPointer(
            new cadcam::qn2dLine<float>(corners[i - 1], corners[i])));
    turned.SetStockRevolved(profile, 2, P3(0, 0, 0), P3(0, 0, 0));
    auto* source = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(turned.GetWorkpiece());
    ASSERT_NE(nullptr, source);
    // The profile reaches the three nail directions with the first flush.
    source->FlushPendingCuts();
    VertexData stamp;
    stamp.stamp = true;
    // The number of elements visited is the reference for both loads below.
    const std::uint64_t elements = Ardeval::NailIteration::IterateSurfaces(*source, stamp);
    ASSERT_GT(elements, 0u);
    misc::qnMemoryIOStream stream;
    turned.SerializeCurrentStock(stream);
    // Setting -1 makes the load reset the vertex data and 0 keeps it. Both passes read the same
    // bytes, so any difference comes from the setting.
    for (const std::int32_t setting : {-1, 0})
    {
        SCOPED_TRACE(setting);
        const settingstest::ScopedSetting<std::int32_t> reset(
            &Ardeval::qnvEngineDebug::m_WhenLoadingStockResetVertexData, setting);
        // The previous pass left the position at the end of its read.
        stream.SetPosition(0);
        qnvEngine back;
        ASSERT_NO_THROW(back.DeserializeCurrentStock(stream));
        auto* stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(back.GetWorkpiece());
        ASSERT_NE(nullptr, stock);
        VertexData data;
        // The same number of elements as before the save: the setting affects their data, not how
        // many there are.
        EXPECT_EQ(elements, Ardeval::NailIteration::IterateSurfaces(*stock, data));
        // With -1 no element keeps a chunk id or stamp; with 0 all of them do.
        EXPECT_EQ(setting < 0 ? 0u : elements, data.kept);
    }
}
} // namespace engine_progress_reports_test
