// The comparer base: the calculator over the targets and its layout, the
// distance query without one, the operation id of a nail, the deviation word,
// the stock preparation, and the worker protocol with its failures.
#include "EngineToolTestSupport.h"
#include "comparison/ComparerTestSupport.h"
#include "RecordingWorkpiece.h"
#include "StockLogTestSupport.h"
#include "TargetMeshTestSupport.h"

#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace workpiece_comparer_test
{
using namespace targetmeshtest;
using Ardeval::qnvSharedTarget;
using Ardeval::qnvTargetSurface;
using Ardeval::qnvWorkpieceComparer;
using Targets = std::map<std::int32_t, qnvTargetSurface>;
using comparertest::SharedTarget;

namespace
{
// A comparer whose worker runs the body it is given; its Update joins the
// worker, as the three-direction comparer's does.
class TestComparer : public qnvWorkpieceComparer
{
public:
    // The virtual call to Update resolves to this class's override even inside the constructor, so
    // the worker is joined before construction completes. A failure of the worker therefore
    // reaches the code that constructs the comparer.
    TestComparer(const Targets* targets, WorkerBody body) : qnvWorkpieceComparer(targets)
    {
        StartWorker(std::move(body));
        Update();
    }
    // The join comes first so that the base's Update, which marks the stock as unprepared again,
    // does not run beside the worker.
    void Update() override
    {
        JoinWorker();
        qnvWorkpieceComparer::Update();
    }
    using qnvWorkpieceComparer::m_outdated;
    using qnvWorkpieceComparer::m_stockPrepared;
};

// A comparer without a worker.
class PlainComparer : public qnvWorkpieceComparer
{
public:
    // There are no targets here, so the tests hand their meshes straight to CreateDistCalcMesh.
    PlainComparer() : qnvWorkpieceComparer(nullptr) { Update(); }
};

// Narrows character by character, which is exact only for characters that fit a char; the ASCII
// messages compared here do.
std::string Text(const misc::qnstring& s)
{
    return std::string(s.begin(), s.end());
}

// Logs the two preparation calls in the order they arrive, so a test can compare the whole
// sequence.
class StockWithDeviations : public stocktest::RecordingWorkpiece
{
public:
    // The false result does not keep the comparer from going on to ResetDeviation, as the
    // preparation test shows.
    bool FlushPendingCuts() override
    {
        calls.push_back("FlushPendingCuts");
        return false;
    }
    void ResetDeviation() override { calls.push_back("ResetDeviation"); }
};
} // namespace

class WorkpieceComparer : public stocktest::StockLogTest
{
};

// The layout is observed through the debug line written while the calculator is built, so debug
// messages must be on before CreateDistCalcMesh. Tripling the triangles from 100,000 to 300,000
// raises maxHandles from 100 to 146 and leaves maxDepth at 16.
TEST_F(WorkpieceComparer, TheCalculatorLayoutFollowsTheTriangleCount)
{
    const MeshF large = MakeStrip(15, 100); // 300,000 triangles
    const MeshF small = MakeStrip(5, 100);  // 100,000
    ShowDebugMessages();
    const struct
    {
        const MeshF* mesh;
        const char* line;
    } cases[] = {{&large, "Creating DistCalcMesh - maxHandles: 146 maxDepth: 16"},
                 {&small, "Creating DistCalcMesh - maxHandles: 100 maxDepth: 16"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Without this, lines left from the previous mesh would stay in the log that is searched
        // below.
        ClearLog();
        PlainComparer comparer;
        comparer.CreateDistCalcMesh({{0, c.mesh}});
        const std::vector<std::string> lines = LogLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
        ASSERT_FALSE(comparer.GetDistCalcMesh().IsNull());
        // Building the calculator does not by itself end the outdated state.
        EXPECT_TRUE(comparer.IsOutdated());
    }
}

TEST_F(WorkpieceComparer, AnEmptyMapOnlyLogsAndWithoutCalculatorTheDistanceIsZero)
{
    ShowDebugMessages();
    PlainComparer comparer;
    // The odd starting values reveal any write: without a calculator the query returns 0 and
    // leaves all three outputs alone. A caller cannot tell that 0 from a point lying on the
    // surface by the distance alone.
    P3f nearest(7, 7, 7), normal(8, 8, 8);
    std::int32_t id = 42;
    EXPECT_EQ(comparer.QueryDistance(P3f(1, 2, 3), nearest, normal, id), 0.0f);
    EXPECT_EQ(nearest, P3f(7, 7, 7));
    EXPECT_EQ(normal, P3f(8, 8, 8));
    EXPECT_EQ(id, 42);

    comparer.CreateDistCalcMesh({});
    // The whole log is compared, so the query above must not have logged anything either.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"Target does not contain a mesh!"});
    EXPECT_TRUE(comparer.GetDistCalcMesh().IsNull());

    // The keys 3 and 9 are neither consecutive nor zero-based, so the id returned has to be the
    // map key and not a position in the map.
    const MeshF near = MakeBox(P3d(0, 0, 0), P3d(1, 1, 1), 2);
    const MeshF far = MakeBox(P3d(10, 0, 0), P3d(11, 1, 1), 2);
    comparer.CreateDistCalcMesh({{3, &near}, {9, &far}});
    const auto* calculator = comparer.GetDistCalcMesh().Get();
    comparer.CreateDistCalcMesh({});
    // The same pointer proves that an empty map neither discards nor rebuilds an existing
    // calculator.
    EXPECT_EQ(comparer.GetDistCalcMesh().Get(), calculator) << "left as it was";
    // The first point lies 2 above the top of the near box at z = 1, the second 1 beyond the far
    // box's face at x = 11; each answer must name the box it was measured to.
    const struct
    {
        P3f p;
        float distance;
        std::int32_t id;
    } cases[] = {{P3f(0.5f, 0.5f, 3.0f), 2.0f, 3}, {P3f(12.0f, 0.5f, 0.5f), 1.0f, 9}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_FLOAT_EQ(comparer.QueryDistance(c.p, nearest, normal, id), c.distance);
        EXPECT_EQ(id, c.id);
    }
}

TEST_F(WorkpieceComparer, TheOperationIdIsTheUniqueIdOfTheToolThatCutTheNail)
{
    using namespace Ardeval;
    qnvSimulationList simulation;
    simulation.tools.AppendTool(qnvToolPointer(new qnvTool(enginetooltest::EndMill(), 11, 1)));
    simulation.tools.AppendTool(qnvToolPointer(new qnvTool(enginetooltest::EndMill(), 22, 1)));
    // The three moves use tools 0, 1 and 0, so their operation ids are 11, 22 and 11.
    for (int m = 0; m < 3; ++m)
    {
        qnvAdditionalMoveParameters parameters;
        parameters.toolIdx = m == 1 ? 1 : 0;
        simulation.moveList.AppendMove(
            qnvGeneralLinearToolTrace(MATH::Frame<float>(P3f(float(m), 0, 0), MATH::Quaternion<float>()),
                                      MATH::Frame<float>(P3f(float(m) + 1.0f, 0, 0), MATH::Quaternion<float>())),
            parameters);
    }
    // A stamp divided by 4 gives a move number counted from 1, and the remainder does not matter:
    // 4 and 7 both mean the first move, 8 the second, 12 the third. Stamps 0 to 3 name no move, 16
    // would be a fourth move, and -1 is negative, so these give -1.
    const struct
    {
        std::int32_t stamp;
        std::int32_t id;
    } cases[] = {{0, -1}, {3, -1}, {4, 11}, {7, 11}, {8, 22}, {12, 11}, {16, -1}, {-1, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stamp);
        qnvVertexData nail;
        nail.stamp = c.stamp;
        EXPECT_EQ(qnvWorkpieceComparer::GetOperationId(&nail, simulation), c.id);
    }
    EXPECT_EQ(qnvWorkpieceComparer::GetOperationId(nullptr, simulation), -1);
}

// The id occupies the low 7 bits and the packed deviation the bits above. A zero deviation packs
// to zero, so with id 5 the whole word is 5.
TEST_F(WorkpieceComparer, DeviationWordsRoundTripThroughTheirShiftedPackedValue)
{
    const struct
    {
        float deviation;
        std::int32_t id;
        std::int32_t word;
    } cases[] = {{1.0f, 0, 1006632960}, {0.0f, 5, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deviation);
        std::int32_t word = 0;
        Ardeval::EncodeGougeExcessValue(word, c.deviation, c.id);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(Ardeval::UnpackCompactFloat(word >> 7), c.deviation);
        EXPECT_EQ(word & 127, c.id);
    }
    // These values need only come back within a relative error of 2^-19, about 0.016 for 8191. The
    // negative ones also check that the sign survives the shift.
    for (const float d : {-0.125f, 3.5f, -700.25f, 8191.0f})
    {
        SCOPED_TRACE(d);
        std::int32_t word = 0;
        Ardeval::EncodeGougeExcessValue(word, d, 63);
        EXPECT_NEAR(Ardeval::UnpackCompactFloat(word >> 7), d, std::fabs(d) * std::ldexp(1.0, -19));
    }
    std::int32_t word = 0;
    try
    {
        // A deviation too large for the packing throws instead of being clamped; 8191 above still
        // fits, 9000 does not.
        Ardeval::EncodeGougeExcessValue(word, 9000.0f, 0);
        ADD_FAILURE() << "stored";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(Text(e.GetMessage()), "gouge excess overflow");
    }
}

// The first PrepareWorkpiece flushes and then resets, and the second finds the stock prepared and
// calls nothing. Update clears that state, so the third call repeats both steps and the count goes
// from 2 to 4.
TEST_F(WorkpieceComparer, TheStockIsPreparedOncePerUpdate)
{
    PlainComparer comparer;
    EXPECT_TRUE(comparer.IsOutdated());
    EXPECT_FALSE(comparer.IsStockPrepared());
    StockWithDeviations stock;
    comparer.PrepareWorkpiece(stock);
    comparer.PrepareWorkpiece(stock);
    EXPECT_EQ(stock.calls, (std::vector<std::string>{"FlushPendingCuts", "ResetDeviation"}));
    EXPECT_TRUE(comparer.IsStockPrepared());
    comparer.Update();
    EXPECT_FALSE(comparer.IsStockPrepared());
    comparer.PrepareWorkpiece(stock);
    EXPECT_EQ(stock.calls.size(), 4u);
}

TEST_F(WorkpieceComparer, TheConstructorReturnsOnlyOnceTheWorkerRuns)
{
    std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id workerThread;
    // Both the worker and the constructing thread record events, hence the lock. The checks
    // further down read the list without it because the worker has ended by then.
    const auto record = [&](const std::string& e)
    {
        const std::lock_guard<std::mutex> guard(mutex);
        events.push_back(e);
    };
    const MeshF box = MakeBox(P3d(0, 0, 0), P3d(1, 1, 1), 3);
    Targets targets;
    targets[4].target = SharedTarget(&box);
    const Targets* seen = nullptr;
    {
        TestComparer comparer(&targets,
                              [&](qnvWorkpieceComparer& self, const Targets* map)
                              {
                                  workerThread = std::this_thread::get_id();
                                  seen = map;
                                  record("worker begins");
                                  // Declared outside the call so that any target pointers
                                  // ReadTargetMeshes puts into it live until CreateDistCalcMesh
                                  // has returned.
                                  std::vector<qnvSharedTarget::TargetPointer> kept;
                                  self.CreateDistCalcMesh(qnvWorkpieceComparer::ReadTargetMeshes(*map, kept));
                                  record("worker ends");
                              });
        record("constructed");
        EXPECT_NE(workerThread, std::this_thread::get_id());
        EXPECT_EQ(seen, &targets);
        // "constructed" comes after "worker ends", not merely after "worker begins": the join in
        // Update holds the constructor back until the body has finished.
        EXPECT_EQ(events, (std::vector<std::string>{"worker begins", "worker ends", "constructed"}));
        EXPECT_FALSE(comparer.GetDistCalcMesh().IsNull());
        P3f nearest, normal;
        std::int32_t id = -1;
        // The box's top is at z = 1 and the point at z = 2, which gives 1; the id is the key 4 of
        // the targets map.
        EXPECT_FLOAT_EQ(comparer.QueryDistance(P3f(0.5f, 0.5f, 2.0f), nearest, normal, id), 1.0f);
        EXPECT_EQ(id, 4);
        comparer.JoinWorker(); // a second join returns at once
    }

    // Without a join in the constructor the destructor still waits for the worker.
    struct Waiting : qnvWorkpieceComparer
    {
        // No Update is called here, so the worker may still be running when the constructor
        // returns.
        explicit Waiting(WorkerBody body) : qnvWorkpieceComparer(nullptr) { StartWorker(std::move(body)); }
    };
    // Declared outside the inner block because the worker writes it through a reference until the
    // comparer is destroyed.
    bool finished = false;
    {
        Waiting comparer(
            [&finished](qnvWorkpieceComparer&, const Targets*)
            {
                // The pause gives the main thread time to reach the end of the block first; a
                // destructor that did not wait would then leave finished false.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                finished = true;
            });
    }
    EXPECT_TRUE(finished);
}

// An exception escaping a thread's function would end the process, so it has to be carried over to
// the constructing thread. There it arrives as a qnException, whatever type was thrown.
TEST_F(WorkpieceComparer, AFailingWorkerMakesTheConstructorThrowAndTheProcessLivesOn)
{
    Targets withoutMesh;
    withoutMesh[0].target = SharedTarget(nullptr);
    Targets withoutHolder;
    // The subscript alone inserts a default entry under key 2 whose target is never assigned,
    // unlike the entry above, which has a holder around a null mesh.
    withoutHolder[2];
    const auto readTargets = [](qnvWorkpieceComparer& self, const Targets* map)
    {
        std::vector<qnvSharedTarget::TargetPointer> kept;
        self.CreateDistCalcMesh(qnvWorkpieceComparer::ReadTargetMeshes(*map, kept));
    };
    // The message depends on what was thrown: a null access keeps its own text, a std::exception
    // gets its what() appended to "std::exception", giving "std::exceptionfull", and the int 17
    // becomes the fixed "Unknown exception."
    const struct
    {
        const char* name;
        const Targets* targets;
        qnvWorkpieceComparer::WorkerBody body;
        std::string text;
    } cases[] = {
        {"slot without mesh", &withoutMesh, readTargets, "Accessing QN_NULL pointer"},
        {"no holder", &withoutHolder, readTargets, "Accessing QN_NULL pointer"},
        {"std::exception", &withoutMesh, [](qnvWorkpieceComparer&, const Targets*) { throw std::runtime_error("full"); },
         "std::exceptionfull"},
        {"anything", &withoutMesh, [](qnvWorkpieceComparer&, const Targets*) { throw 17; }, "Unknown exception."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            // When this constructor throws, TestComparer's destructor does not run, but that of
            // the completed base part does, so cleaning up after the worker cannot rest on the
            // derived class.
            TestComparer comparer(c.targets, c.body);
            ADD_FAILURE() << "constructed";
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(Text(e.GetMessage()), c.text);
        }
    }
}
} // namespace workpiece_comparer_test
