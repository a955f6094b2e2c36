// The mesh-algorithm road's own steps, with the stock's mesh preparation and
// the mesh-tool simulation replaced by recording doubles, and the default
// steps: the real preparation, then the simulation's stand-in.
#include "DiagnosticsTestSupport.h"
#include "SettingsTestSupport.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>
#include <qnArdevalCore/tooltrace/qnvMeshCreation.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mesh_algorithm_road_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
// Holds the arguments of one preparation call. What arrives by reference is kept as an address, so
// a test can check that the very same object was passed on rather than an equal one.
struct Prepared
{
    qnvWorkpiece* stock;
    FieldInterleaving interleaving;
    const qnvToolElement* element;
    float offset;
    const qnvAdditionalToolData* data;
    float tolerance;
};

// The recording doubles are free functions with no object to write into, so their records live at
// namespace scope. Building a MeshRoad empties all three, so a second fixture built in the same
// test would wipe what the first one recorded.
std::vector<std::string> g_steps;
std::vector<Prepared> g_prepared;
std::vector<qnvMeshToolSimulation::Parameters> g_simulated;

void RecordPrepare(qnvWorkpiece& stock, const FieldInterleaving& interleaving, const qnvToolElement& element,
                   float offset, const qnvAdditionalToolData& data, float tolerance)
{
    g_steps.push_back("prepare");
    g_prepared.push_back({&stock, interleaving, &element, offset, &data, tolerance});
}

// Returns a fixed, recognisable result, so a test can tell whether the road passes it through
// unchanged. The two flags together make the 3 that the first test expects.
mi::Result RecordSimulate(const qnvMeshToolSimulation::Parameters& parameters)
{
    g_steps.push_back("simulate");
    // This copies the parameters, but the pointers inside still refer to the fixture's trace,
    // stock and data. Read the record while that fixture is alive.
    g_simulated.push_back(parameters);
    mi::Result result;
    result.flags = mi::Result::kIntersected | mi::Result::kBuffered;
    result.changedBox = cadcam::qn3dBoundingBox<float>(Point(1, 2, 3), Point(4, 5, 6));
    return result;
}

const mi::MeshAlgorithmSteps kRecording{RecordPrepare, RecordSimulate};

// Base setup for a buffered cut with a ball end tool. The numbers set here differ from one another
// on purpose of the checks: offset 0.25, tool tolerance 0.02 and chord tolerance 0.05 cannot be
// swapped without a comparison failing.
struct MeshRoad : roadtest::ExtFieldRoadSetup
{
    MeshRoad() : ExtFieldRoadSetup(enginetooltest::BallEnd(2.0f, 10.0f), 10.0f, 8.0f, 0.5f, true)
    {
        g_steps.clear();
        g_prepared.clear();
        g_simulated.clear();
        parameters.stamp.moveIndex = 9;
        parameters.stamp.elementKind = 1;
        parameters.offset = 0.25f;
        parameters.toolTolerance = 0.02f;
        parameters.trackRenderChanges = true;
        parameters.interleaving = FieldInterleaving{2, 1};
    }
    mi::Result Run() { return mi::IntersectMove_MeshAlgorithm({&trace, 0.05f}, parameters, kRecording); }

    // The end frame is tilted against the start, which makes this a move for the five-axis steps.
    // The last test depends on that when it runs the default steps.
    qnvGeneralLinearToolTrace trace{roadtest::At(Point(1, 2, 9)), roadtest::Tilted(Point(6, 2, 7))};
};

TEST(MeshAlgorithmRoad, PreparesTheMeshThenHandsThePieceToTheSimulation)
{
    MeshRoad f;
    const mi::Result result = f.Run();
    EXPECT_EQ((std::vector<std::string>{"prepare", "simulate"}), g_steps);
    EXPECT_EQ(3u, result.flags) << "the simulation's result is the road's";
    EXPECT_EQ(Point(4, 5, 6), result.changedBox.max);

    // Using at() makes a missing record throw here instead of reading past the end of an empty
    // vector.
    const Prepared& p = g_prepared.at(0);
    EXPECT_EQ(&f.stock, p.stock);
    EXPECT_TRUE(p.interleaving == f.parameters.interleaving);
    EXPECT_EQ(f.parameters.toolElement, p.element);
    EXPECT_EQ(0.25f, p.offset);
    EXPECT_EQ(&f.data, p.data);
    // The preparation must get 0.01 and not the tool tolerance of 0.02, which goes to the
    // simulation alone.
    EXPECT_EQ(0.01f, p.tolerance) << "the approximation tolerance";

    const qnvMeshToolSimulation::Parameters& s = g_simulated.at(0);
    EXPECT_EQ(&f.trace, s.piece.trace);
    EXPECT_EQ(0.05f, s.piece.chordTolerance);
    EXPECT_TRUE(s.removesMaterial);
    EXPECT_EQ(f.parameters.toolElement->GetElementId(), s.elementId);
    EXPECT_EQ(0.25f, s.offset);
    EXPECT_EQ(&f.data, s.additionalToolData);
    EXPECT_TRUE(s.interleaving == f.parameters.interleaving);
    EXPECT_EQ(&f.stock, s.stock);
    EXPECT_EQ(9, s.stamp.moveIndex);
    EXPECT_TRUE(s.trackRenderChanges);
    EXPECT_EQ(0.01f, s.approximationTolerance);
    EXPECT_EQ(0.02f, s.toolTolerance);
    // Nothing in the plain fixture asks for every nail at once; it matches the "a buffered cut"
    // case of the next test.
    EXPECT_FALSE(s.full);
    EXPECT_EQ(&f.callback, s.nailCallback);

    // The flush description: the piece as a revolved trace, the element's box in tool coordinates.
    const MoveIntersectionFlushTracker::Description& d = s.flush;
    EXPECT_EQ(Point(1, 2, 9), d.trace.GetStoredStartPosition());
    EXPECT_EQ(Point(6, 2, 7), d.trace.GetStoredEndPosition());
    EXPECT_FALSE(d.flushCheck);
    EXPECT_FALSE(d.collisionCheck);
    EXPECT_EQ(s.elementId, d.elementId);
    const cadcam::qn3dBoundingBox<float>& box = f.data.GetToolElementData(s.elementId).box;
    // The flush box is a flat array with the lowest z at index 2 and the highest z at index 5.
    EXPECT_EQ(box.min.z, d.box[2]);
    EXPECT_EQ(box.max.z, d.box[5]);
    EXPECT_EQ(0.25f, d.offset);
}

// Each case changes the plain fixture in one respect and states whether the simulation must then
// run in full. The first and last cases show that a buffered cut stays partial, with a callback
// that can wait or with none.
TEST(MeshAlgorithmRoad, EveryNailAtOnceForChecksUnbufferedCutsAndImmediateCallbacks)
{
    struct Case
    {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*set)(MeshRoad&);
        bool full;
    };
    const Case cases[] = {
        {"a buffered cut", [](MeshRoad&) {}, false},
        {"a check",
         [](MeshRoad& f)
         {
             f.parameters.collisionCheck = true;
             f.parameters.flushCheck = true;
         },
         true},
        {"an unbuffered cut", [](MeshRoad& f) { f.parameters.unbuffered = true; }, true},
        {"a callback that needs immediate results",
         [](MeshRoad& f) { f.callback.needsImmediateResults = true; }, true},
        {"no callback", [](MeshRoad& f) { f.parameters.nailCallback = nullptr; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case clears the records, which is why exactly one simulation is
        // expected below.
        MeshRoad f;
        c.set(f);
        f.Run();
        ASSERT_EQ(1u, g_simulated.size());
        EXPECT_EQ(c.full, g_simulated[0].full);
        EXPECT_EQ(f.parameters.collisionCheck, g_simulated[0].flush.collisionCheck);
        EXPECT_EQ(f.parameters.flushCheck, g_simulated[0].flush.flushCheck);
    }
}

TEST(MeshAlgorithmRoad, EveryNailAtOnceForAToolWhoseElementsOverlapInZ)
{
    using namespace enginetooltest;
    // A flute of z [0, 10] and a narrower shaft of z [5, 15].
    PartsList lists[4];
    // The lists reach the tool constructor in reverse order, so the cutting flute in lists[0] is
    // its last list argument. Moving the shaft up by 5 makes the two parts share z from 5 to 10.
    lists[0].emplace_back(PartOf<cadcam::qnCuttingPartDefinition<double>>(Cylinder(2, 0, 10)),
                          Translation(0, 0, 0));
    lists[1].emplace_back(PartOf<cadcam::qnNonCuttingPartDefinition<double>>(Cylinder(1, 0, 10)),
                          Translation(0, 0, 5));
    const qnvTool tool(
        ToolPointer(GenericPointer(new cadcam::qnGenericTool(lists[3], lists[2], lists[1], lists[0], kMm))),
        11, 20);
    qnvAdditionalToolData data;
    data.PrecomputeNewTool(tool);
    // Checks the premise first: without a recorded overlap the expectation on full would prove
    // nothing about this case.
    ASSERT_TRUE(data.HasZOverlappingElements(tool.uniqueId));

    MeshRoad f;
    // Element, solid and additional data are replaced together because they must describe the same
    // tool. Keeping the fixture's solid would mix the ball end with the new flute.
    f.parameters.toolElement = &tool.GetElements()[0];
    f.parameters.solid = f.parameters.toolElement->GetSolid();
    f.parameters.additionalToolData = &data;
    f.Run();
    ASSERT_EQ(1u, g_simulated.size());
    EXPECT_TRUE(g_simulated[0].full);
    EXPECT_EQ(tool.GetElements()[0].GetElementId(), g_simulated[0].elementId);
}

TEST(MeshAlgorithmRoad, DebugLineOnlyWhenAskedAndTheRealSimulationRuns)
{
    MeshRoad f;
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    // The settings object is shared by the whole process, so the old value is saved here and put
    // back once the output has been checked.
    const bool old = settings.m_ShowDebugMessages.value;
    settings.m_ShowDebugMessages.value = true;
    {
        settingstest::DebugCapture capture;
        f.Run();
        EXPECT_TRUE(diagtest::DebugLineTexts(capture.Text()).empty()) << "debugLog is off";
        f.parameters.debugLog = true;
        // Drops whatever the first run left, so the next comparison sees the output of the second
        // run only.
        capture.Clear();
        f.Run();
        EXPECT_EQ((std::vector<std::string>{"MillingMesh"}), diagtest::DebugLineTexts(capture.Text()));
    }
    settings.m_ShowDebugMessages.value = old;

    // The real preparation needs the division's structure. The tilted move
    // goes to the five-axis steps, which read division 0's record: alone on
    // division 1, nothing prepared it.
    f.stock.SetInterleaving(2, true);
    // Leaving out the third argument selects the default steps instead of the recording ones. The
    // fixture's interleaving {2, 1} names division 1 of two.
    EXPECT_EQ(enginetooltest::ErrorText(
                  [&] {
                      mi::IntersectMove_MeshAlgorithm({&f.trace, 0.0f}, f.parameters);
                  }),
              "Accessing QN_NULL pointer");
    // Releases the milling maps of both divisions, k = 0 and k = 1, while the fixture's stock
    // still exists.
    for (int k = 0; k < 2; ++k)
        Ardeval::ReleaseMillingMap(&f.stock.GetIntersectionStructures().Get(FieldInterleaving{2, k}));
}
} // namespace
} // namespace mesh_algorithm_road_test
