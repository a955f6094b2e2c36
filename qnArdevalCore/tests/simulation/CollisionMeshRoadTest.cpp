// The collision-mesh road of the move intersection: a holder given as a mesh
// checked by its enlarged mesh against a three-direction stock at the move's
// start and end, alone and from a team of divisions, and kept at the safety
// distance asked now.
#include "EngineToolTestSupport.h"
#include "collision/TriangleCheckTestSupport.h"

#include "ScopedSettingSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>
#include <qnArdevalCore/simulation/qnvDivisionRendezvous.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <testsupport/MeshTestSupport.h>

#include <gtest/gtest.h>

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace collision_mesh_road_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;

namespace
{
class NoCallback final : public qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*,
                std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const qnvToolMove&) override {}
    void SetNailDirection(const qnvCoordinateSelector&) override {}
};

// A holder of 2 x 2 x 4 given as a mesh, its underside at the tool's tip.
enginetooltest::GenericPointer MeshHolderTool()
{
    using namespace enginetooltest;
    PartsList lists[4];
    const cadcam::qnMeshSolidDefinition<double> mesh(mesh_test::BoxMeshOf<double>({-1, -1, 0}, {1, 1, 4}));
    lists[3].emplace_back(PartOf<cadcam::qnHolderDefinition<double>>(mesh), Translation(0, 0, 0));
    return GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm));
}

Frame At(float x, float y, float z)
{
    Frame f;
    f.position = Point(x, y, z);
    return f;
}

struct Fixture
{
    Fixture() : tool(enginetooltest::ToolPointer(MeshHolderTool()), 5, 20)
    {
        data.PrecomputeNewTool(tool);
        data.SetToolBehavior(0, tool.uniqueId, ArdevalUtil::qnvToolBehavior());
        parameters.workpiece = &s.stock;
        parameters.additionalToolData = &data;
        parameters.nailCallback = &callback;
        parameters.toolElement = &tool.GetElements()[0];
        parameters.solid = parameters.toolElement->GetSolid();
        parameters.removesMaterial = false;
    }
    // A move along x with the holder's underside `gap` above the stock's top (z = 2).
    void Place(float gap) { move.traces = {qnvGeneralLinearToolTrace(At(3, 5, 2 + gap), At(7, 5, 2 + gap))}; }
    bool Intersect(float offset, const FieldInterleaving& interleaving) const
    {
        mi::Parameters p = parameters;
        p.offset = offset;
        p.interleaving = interleaving;
        return (mi::IntersectMove(move.traces[0], move, p).flags & 1u) != 0;
    }
    bool Collides(float gap, float offset)
    {
        Place(gap);
        return Intersect(offset, FieldInterleaving());
    }

    triangle_check_test_support::Stock s;
    qnvTool tool;
    qnvAdditionalToolData data;
    NoCallback callback;
    mi::LinearizedMove move;
    mi::Parameters parameters;
};
} // namespace

TEST(CollisionMeshRoad, TheHolderIsCheckedAtItsSafetyDistance)
{
    Fixture f;
    ASSERT_TRUE(f.data.IsMeshToolElement(f.parameters.toolElement->GetElementId()));
    EXPECT_TRUE(f.Collides(0.1f, 0.2f));
    EXPECT_FALSE(f.Collides(0.3f, 0.2f));
    const qnvMeshCollisionChecker* checker = f.s.stock.GetMeshCollisionChecker();
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->GetMeshCount(), 1u) << "one registration for the element";
    const std::int32_t id = checker->GetMeshes().begin()->first;

    // The same element asked at a larger distance is checked at that one.
    EXPECT_TRUE(f.Collides(0.3f, 0.5f));
    EXPECT_FALSE(f.Collides(0.6f, 0.5f));
    EXPECT_TRUE(f.Collides(0.1f, 0.2f));
    EXPECT_EQ(checker->GetMeshCount(), 1u);
    EXPECT_EQ(checker->GetMeshes().begin()->first, id);
    ASSERT_EQ(checker->FindMesh(id)->safetyDistances.size(), 1u);
    EXPECT_EQ(checker->FindMesh(id)->safetyDistances.begin()->first, 0.2f);
    // The stock itself still answers the first id for another distance.
    EXPECT_EQ(f.s.stock.GetCollisionMeshId(*f.parameters.toolElement, -1.0), id);
}

TEST(CollisionMeshRoad, OnlyAPositiveOffsetTakesTheRoad)
{
    Fixture f;
    // The collision check's offset (never positive) goes to the linear road,
    // whatever that makes of this bare move, and registers no mesh.
    for (const float offset : {0.0f, -0.1f})
    {
        try
        {
            f.Collides(0.1f, offset);
        }
        catch (...)
        {
        }
        EXPECT_EQ(f.s.stock.GetMeshCollisionChecker(), nullptr);
    }
}

TEST(CollisionMeshRoad, EveryDivisionOfATeamGetsTheSameAnswer)
{
    const float gaps[] = {0.05f, 0.15f, 0.25f, 0.5f};
    Fixture alone;
    std::vector<bool> expected;
    for (const float gap : gaps)
        expected.push_back(alone.Collides(gap, 0.2f));
    EXPECT_EQ(expected, (std::vector<bool>{true, true, false, false}));

    Fixture team;
    for (std::size_t g = 0; g < std::size(gaps); ++g)
    {
        SCOPED_TRACE(g);
        team.Place(gaps[g]);
        int flagged[4] = {0, 0, 0, 0};
        int size = 0;
#pragma omp parallel num_threads(4)
        {
            const int t = omp_get_thread_num();
#pragma omp single
            size = omp_get_num_threads();
            if (size == 4)
                flagged[t] = team.Intersect(0.2f, FieldInterleaving(4, t)) ? 1 : 0;
        }
        if (size != 4)
            GTEST_SKIP() << "no team of 4 threads";
        EXPECT_EQ(flagged[0] != 0, expected[g]) << "division 0 answers";
        EXPECT_EQ(flagged[1] + flagged[2] + flagged[3], 0) << "the others return the empty result";
    }
}
TEST(CollisionMeshRoad, DivisionsMeetAndAFailedOneReleasesTheOthers)
{
    // Every meeting sees all arrivals of the phase before it.
    qnvDivisionRendezvous rendezvous(4);
    std::atomic<int> arrivals{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                const qnvDivisionRendezvous::Scope scope(rendezvous);
                for (int phase = 1; phase <= 50; ++phase)
                {
                    arrivals.fetch_add(1);
                    MeetOtherDivisions();
                    if (arrivals.load() < 4 * phase)
                        wrong.fetch_add(1);
                    MeetOtherDivisions();
                }
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(arrivals.load(), 200);
    EXPECT_EQ(qnvDivisionRendezvous::Current(), nullptr) << "the scope ends with its thread's region";

    // One division gives up before its meetings: the others are not held.
    qnvDivisionRendezvous partial(4);
    std::atomic<int> done{0};
    threads.clear();
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                const qnvDivisionRendezvous::Scope scope(partial);
                if (t == 3)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    partial.GiveUp();
                    return;
                }
                MeetOtherDivisions();
                MeetOtherDivisions();
                done.fetch_add(1);
            });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(done.load(), 3);
}
} // namespace collision_mesh_road_test

namespace collision_mesh_road_test
{
namespace
{
struct SafetyRun
{
    std::vector<std::int32_t> flags;
    std::int32_t divisions = 0;
    std::int64_t regions = 0;
    std::size_t registered = 0;
};

// The buffered moves of the mesh holder over the stock's top, the holder
// checked at its safety distance 0.2, on the sequential road or in the
// given number of divisions: the reports, move by move. The engine reads its
// settings when made, so they are set after.
SafetyRun SafetyReports(std::int32_t divisions)
{
    Ardeval::qnvEngine engine;
    const settingstest::ScopedSetting<bool> parallel(&Ardeval::qnvEngineDebug::m_UseParallelSolidIntersection,
                                                     divisions > 0);
    const settingstest::ScopedSetting<std::int32_t> threads(&Ardeval::qnvEngineDebug::m_ParallelSolidThreadCount,
                                                            std::max(divisions, 1));
    engine.ForceDataModel(3);
    engine.SetPrecision(0.1f);
    engine.SetStockCube(Point(0, 0, 0), Point(10, 10, 2), Point(3e38f, 3e38f, 3e38f), Point(-3e38f, -3e38f, -3e38f));
    engine.SetTool(enginetooltest::ToolPointer(MeshHolderTool()), 5);
    engine.SetHolderSafetyDistance(0.2f);
    ArdevalUtil::qnvToolBehavior behavior;
    engine.GetToolbehavior(behavior, true);
    behavior.Holder.IsSafetyDistanceChecked = true;
    engine.SetToolbehavior(behavior, true);
    const float gaps[] = {0.1f, 0.3f, 0.15f, 0.5f, 0.05f, 0.25f, 0.12f, 1.0f};
    for (int k = 0; k < 8; ++k)
        engine.BufferedCut(At(2.0f + 0.5f * float(k), 3.0f + 0.5f * float(k), 2.0f + gaps[k]),
                           At(7.0f, 3.0f + 0.5f * float(k), 2.0f + gaps[k]));
    std::vector<Ardeval::qnvMoveReport> reports;
    engine.SimulateBufferedCuts(reports);
    SafetyRun run;
    for (const Ardeval::qnvMoveReport& r : reports)
        run.flags.push_back(r.collisionFlags);
    if (const auto& simulator = engine.GetCutState().parallelSimulator)
    {
        run.divisions = simulator->GetThreadCount();
        run.regions = simulator->regionCount;
    }
    const auto& stock = dynamic_cast<const qnvExtFieldWorkpiece&>(*engine.GetWorkpiece());
    run.registered = stock.GetMeshCollisionChecker() != nullptr ? stock.GetMeshCollisionChecker()->GetMeshCount() : 0;
    return run;
}
} // namespace

// Through the engine's safety pass: the holder's safety bit on the moves
// nearer than 0.2, and the same reports, move by move, from the sequential
// road and from four divisions.
TEST(CollisionMeshRoad, TheEnginesSafetyPassReportsTheSameOnEveryRoad)
{
    const SafetyRun sequential = SafetyReports(0);
    ASSERT_EQ(8u, sequential.flags.size());
    EXPECT_EQ(0, sequential.divisions);
    EXPECT_EQ(1u, sequential.registered) << "the holder took the collision-mesh road";
    const bool near[] = {true, false, true, false, true, false, true, false};
    for (std::size_t k = 0; k < 8; ++k)
        EXPECT_EQ(near[k], (sequential.flags[k] & 0x80) != 0) << "move " << k << ", flags " << sequential.flags[k];
    const SafetyRun divided = SafetyReports(4);
    if (divided.divisions != 4)
        GTEST_SKIP() << "no team of 4 threads";
    EXPECT_GT(divided.regions, 0);
    EXPECT_EQ(1u, divided.registered);
    EXPECT_EQ(sequential.flags, divided.flags);
}

// Under a thread limit of 2 (read by the runtime when the process starts, so
// in a re-executed test binary) the road asked for four divisions cannot get
// its team: the engine divides by the two threads it gets, and its safety
// pass reports what the sequential road reports, move by move. A watchdog turns a hang into a failure.
TEST(CollisionMeshRoad, UnderAThreadLimitOfTwoTheSafetyPassReportsWhatTheSequentialRoadReports)
{
    setenv("OMP_THREAD_LIMIT", "2", 1);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            alarm(300);
            int failures = 0;
            const auto check = [&](bool ok, const char* what)
            {
                if (!ok)
                {
                    std::fprintf(stderr, "failed: %s\n", what);
                    ++failures;
                }
            };
            check(omp_get_thread_limit() == 2, "the limit reached the runtime");
            const SafetyRun sequential = SafetyReports(0);
            const SafetyRun divided = SafetyReports(4);
            check(sequential.flags.size() == 8u, "eight reports");
            check(divided.flags == sequential.flags, "the same reports as the sequential road");
            check(divided.divisions == 2, "the engine divides by the two threads it gets");
            check(divided.regions > 0, "in parallel regions");
            check(divided.registered == 1u, "the holder took the collision-mesh road");
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("OMP_THREAD_LIMIT");
}
} // namespace collision_mesh_road_test
