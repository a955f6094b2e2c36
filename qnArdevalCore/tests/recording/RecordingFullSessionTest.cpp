// The whole session: after a stock set-up and a cut, one call of every
// record of chunks, collision checking, view and drawing, refinement,
// queries and colour schemes that the engine offers, recorded on data
// models 1 and 3 and replayed step by step on a fresh engine; after every
// step the replayed stock equals the recorded one element by element, and
// at the end so do the chunk ids at fixed positions, the collision results,
// the section planes, the colour schemes and the remaining stock height. A
// table checks which opcodes the session wrote.
#include "RecordingTestSupport.h"
#include "StockElementsTestSupport.h"
#include "collision/MotionTestSupport.h"

#include <qnArdevalCore/collision/MeshCollisionRecord.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/engine/qnvChunkDetectionHandler.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/recording/qnvBinPlayer.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnRawNailAccess.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/engine/qnvSimulationData.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <qnArdevalUtil/qnMotion.h>

#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnMove.h>
#include <qnArdevalUtil/qnOffscreenGLContext.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>
#include <qnArdevalUtil/qnRenderOptions.h>

#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace recording_full_session_test
{
using Ardeval::qnvEngine;
using motiontest::At;
using motiontest::Cube;
using motiontest::Point;
using recordingtest::FlushedRecording;
using recordingtest::Int32At;
using Elements = std::vector<stockelements::Element>;
using Bytes = std::vector<std::uint8_t>;
using Traces = std::vector<std::string>;
using recordingtest::Put;

// The stock's elements without the vertex ids a triangulation of the
// three-direction stock leaves in the elements' user words: a render pass
// hands them out in the order its threads meet the vertices, so two passes
// over one stock number them apart.
Elements StockOf(qnvEngine& e)
{
    // None without a stock, and none for the revolved stock, whose
    // rotational field the element walk does not read.
    Elements elements;
    // The try block turns a stock that the walk cannot read into an empty list. A step on such a
    // stock then compares equal when the replayed engine cannot be walked either, and differs when
    // just one of the two can.
    try
    {
        elements = stockelements::Elements(e);
    }
    catch (const misc::qnException&)
    {
        return {};
    }
    for (stockelements::Element& element : elements)
    {
        // The element is a tuple, and fields 11 and 12 are the two user words. The recorded and
        // the replayed stock both pass through here, so zeroing takes the ids out of the
        // comparison on both sides while the other fields still count.
        std::get<11>(element) = 0;
        std::get<12>(element) = 0;
    }
    return elements;
}

// A draw's triangulation marks each element of the three-direction stock
// as enhanced (its third flag); a replayed draw draws nothing.
Elements WithoutDrawState(Elements elements)
{
    // The list comes in by value, so the caller's snapshot keeps its flags and the stripped copy
    // is returned. Both sides of a comparison have to be stripped, or a drawn stock would differ
    // from its replay in field 9 alone.
    for (stockelements::Element& element : elements)
        std::get<9>(element) = 0;
    return elements;
}

// A notifier whose callbacks do nothing. The session needs an object to hand to SetRefineNotifier,
// and the test reads no refinement events.
struct Quiet final : ArdevalUtil::RefineNotifier
{
    void OnRedrawNeeded() override {}
    void OnRefineStarted(bool) override {}
    void OnRefineCompleted() override {}
    void OnRefineAborted() override {}
};

// Counts the groups a render pass delivers.
class GroupCounter final : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t) override {}
    void SetTriangles(std::int32_t, const ArdevalUtil::qnvTriangleVertex*, std::size_t, bool, const std::uint32_t*,
                      std::size_t, const ArdevalUtil::qnvTriangleAttributes*) override
    {
        // Counts calls, so a group delivered twice would count twice. That is enough here, because
        // the session asks just for a count above zero; line groups are left out.
        ++groups;
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
    }
    std::size_t groups = 0;
};

// Takes the raw nails and drops them. Registering it is what writes the record that the session
// needs.
struct Collector final : ArdevalUtil::qnRawNailAccess::Callback
{
    void ReceiveNails(const ArdevalUtil::qnRawNailAccess::RawNail*, std::uint64_t) override {}
};

// Despite its name this handler keeps no count: both callbacks are empty, and the chunk state is
// compared through queries on the engines instead.
class Counting final : public ArdevalUtil::qnvChunkDetectionHandler
{
public:
    void OnChunksChanged(qnDravikArdeval*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void OnChunkCountChanged(qnDravikArdeval*, std::int64_t, std::int64_t) override {}
};

// The two numbers serve for x and y alike, while z is fixed at 0 to 10, the full height of the box
// the session cuts. RefineBox(2, 8, 2) gives the corners (2, 2, 0) and (8, 8, 10) with factor 2.
Ardeval::StockRefinedBox RefineBox(float low, float high, std::int32_t factor)
{
    Ardeval::StockRefinedBox box;
    // The low corner's x, y and z come first, then the high corner's; the loop copies them in that
    // order.
    const float corners[6] = {low, low, 0.0f, high, high, 10.0f};
    for (int k = 0; k < 6; ++k)
        box.box[k] = corners[k];
    box.factor = factor;
    box.group = 0;
    return box;
}

// A closed outline at z = 0: five points, the last repeating the first. Square(2, 2, 18, 18) runs
// (2, 2), (18, 2), (18, 18), (2, 18) and back to (2, 2).
cadcam::qn3dPolyLine<float> Square(float x0, float y0, float x1, float y1)
{
    cadcam::qn3dPolyLine<float> line;
    for (const Point& p : {Point(x0, y0, 0), Point(x1, y0, 0), Point(x1, y1, 0), Point(x0, y1, 0), Point(x0, y0, 0)})
        line.AddPoint(p);
    return line;
}

// An 8 by 8 outline with one rounded corner, used for the revolved stock. Each piece starts where
// the one before ends, and the last returns to (0, 0), so a changed point has to be changed in
// both neighbours.
cadcam::qn2dContour<float> Profile()
{
    using P2 = cadcam::qnTPoint2d<float>;
    using G = misc::qnAutoPointer<cadcam::qn2dGeometry<float>>;
    cadcam::qn2dContour<float> profile;
    profile.AddGeometry(G(new cadcam::qn2dLine<float>(P2(0, 0), P2(8, 0))));
    profile.AddGeometry(G(new cadcam::qn2dLine<float>(P2(8, 0), P2(8, 6))));
    // The arc's centre is (6, 6); its ends (8, 6) and (6, 8) both lie 2 away from it, which fits
    // the straight pieces before and after it.
    profile.AddGeometry(G(new cadcam::qn2dArc<float>(P2(6, 6), P2(8, 6), P2(6, 8), false)));
    profile.AddGeometry(G(new cadcam::qn2dLine<float>(P2(6, 8), P2(0, 8))));
    profile.AddGeometry(G(new cadcam::qn2dLine<float>(P2(0, 8), P2(0, 0))));
    return profile;
}

// Builds a box mesh from two opposite corners and hands it over in the owning pointer that a
// target description's mesh takes.
misc::qnAutoPointer<cadcam::qnTMesh<float>> Box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
        targetmeshtest::MakeBox(targetmeshtest::P3d(x0, y0, z0), targetmeshtest::P3d(x1, y1, z1), 2)));
}

// This is 1073741824, which still fits a signed 32-bit integer. As the start delay of a background
// refinement it is far longer than the session runs, so the snapshots taken after those steps do
// not depend on how far such a pass has got.
constexpr std::int32_t kForeverDelay = 1 << 30;

// The first opcodes of the records the session writes on the data model.
std::set<std::int32_t> SessionOpcodes(std::int32_t model)
{
    // Session checks this list in one direction: a listed code that was not met fails, while a
    // code met but not listed goes unreported. A step added to Session therefore needs its opcode
    // entered here to be covered, and the test over the accepted opcodes reads the same list.
    std::set<std::int32_t> codes = {
        // The log's head and end, the stock set-up, tools, move attributes and moves.
        241, 12, 65, 42, 19, 71, 60, 1, 260, 61, 43, 44, 66, 48, 51, 52, 49, 120, 63, 39, 15, 16, 3, 28, 62, 75, 76,
        184, 160, 166, 73, 74, 72, 11, 107, 45, 47, 108, 46, 240, 167, 123, 20, 140, 255, 84, 271, 91, 272, 90,
        // Chunks, collision checking, view and drawing, refinement, queries and colour schemes.
        103, 56, 232, 250, 221, 130, 164, 132, 136, 137, 165, 138, 135, 262, 131, 53, 100, 101, 168, 54,
        109, 110, 111, 112, 141, 142, 143, 144, 145, 27, 26, 118, 153, 170, 94, 98, 161, 162, 14, 17, 114, 155,
        5, 6, 30, 69, 157, 21, 25, 34, 35, 36, 37, 206, 31, 273, 32, 106, 113, 156, 2, 116, 55, 242, 243, 244,
        245, 246, 247, 248, 88, 44, 99, 128, 89, 124, 125, 126, 127, 154, 121, 119, 97, 183, 181, 180,
        182, 96, 230, 40, 104, 251, 252, 105, 10, 220, 64, 102, 33, 77};
    // Codes of the steps that Session runs behind its checks for model 3, such as the thread
    // moves, the mesh checks and the split-off of chunks. A step moved in or out of such a block
    // has to move here as well.
    if (model == 3)
        codes.insert({163, 87, 67, 158, 68, 159, 261, 254, 253, 133, 134, 169, 204, 233, 203, 205, 235});
    return codes;
}

// Shared by the parameterised session and by the plain tests further down. The plain ones have no
// parameter, so code they reach must not call GetParam; that is why Session gets the model as an
// argument.
class RecordingFullSession : public motiontest::MotionEngineTest, public ::testing::WithParamInterface<int>
{
protected:
    // What the replay needs to check one recorded call: how many log records to play and the stock
    // that must then be there.
    struct Step
    {
        std::string name;
        // The number of NextStep calls the replay makes before it compares stocks. It is usually
        // 1, is 2 for a call that writes two records, and is raised afterwards when a search made
        // between two steps has been recorded too.
        std::size_t records = 1;
        // The opcode of the first record the call wrote, or -1 when it wrote none.
        std::int32_t opcode = -1;
        Elements after;
        // Compared without the state a draw leaves (see WithoutDrawState).
        bool drawn = false;
    };

    // Runs a call while recording: its records, their first opcode and the stock after it.
    void Run(const std::string& name, const std::function<void()>& call, std::size_t records = 1)
    {
        // The length of the records so far is the offset at which the next record starts. It has
        // to be taken before the call, as the opcode is read from exactly that place afterwards.
        const std::size_t before = m_log->Records().size();
        try
        {
            call();
        }
        catch (const misc::qnException& error)
        {
            // A throwing call fails the test but still gets its step below, so the session goes on
            // and m_steps.back() belongs to the call that has just run.
            ADD_FAILURE() << name << ": " << misc::qnstring(error.GetFullMessage()).ToStdString();
        }
        const std::vector<std::uint8_t> bytes = m_log->Records();
        Step step;
        step.name = name;
        step.records = records;
        // Reads just the first record's opcode; a second record written by the same call is
        // replayed but does not reach the coverage set.
        step.opcode = bytes.size() > before ? Int32At(bytes, before) : -1;
        EXPECT_NE(-1, step.opcode) << name << " wrote no record";
        // Recording is still on while the stock is walked. The walk must not write a record, or
        // the replay would fall one record behind from this step on.
        step.after = StockOf(*engine);
        m_steps.push_back(std::move(step));
        // The step has been moved away by now, so the opcode is read from the stored one. A -1
        // does no harm in the set, because no list asks for it.
        m_opcodes.insert(m_steps.back().opcode);
    }

    // Gives the id when exactly one chunk is found within 0.3 of the point, and -1 for none or
    // several. While the engine records, this search writes a record of its own, so a caller in
    // the middle of the session must add it to a step's count.
    std::int32_t ChunkAt(qnvEngine& e, const Point& p)
    {
        std::vector<std::int32_t> ids;
        e.FindChunksAtPositions({p}, 0.3f, ids);
        return ids.size() == 1 ? ids[0] : -1;
    }

    // Returns void because the ASSERT and FAIL macros in it leave the function with a plain
    // return.
    void Session(std::int32_t model);

    // The engine is handed the addresses of these scalings and of the results below, and cuts
    // follow that call. They therefore live in the fixture and not in the lambda that passes them.
    ArdevalUtil::qnFieldCoordinateScaling m_scalings[3];
    std::vector<Ardeval::qnvCuttingResult> m_results[3];
    // Made in Session once the engine exists, because the recording starts on that engine. It
    // stays open over the steps, so that Run can read the growing log.
    std::unique_ptr<FlushedRecording> m_log;
    std::vector<Step> m_steps;
    // First opcodes of the steps, together with those of records written outside them: the system
    // information, the log's end and the second engine's own records.
    std::set<std::int32_t> m_opcodes;
};

void RecordingFullSession::Session(std::int32_t model)
{
    MakeEngine("", false, false);
    m_log = std::make_unique<FlushedRecording>(*engine, "full_session");
    // The log's head ends with the system information.
    {
        // The file is read while the recording is still running. At this point it holds the head
        // and the system information, which no call made through Run has written.
        const Bytes head = recordingtest::FileBytes(m_log->Path());
        std::int32_t code = -1;
        // The search starts behind the 10 bytes of marker, version and two flags. It tries each
        // byte offset because the length of the snapshot in between is not known here, and the
        // bound keeps the four-byte read inside the file.
        for (std::size_t at = 10; at + 4 <= head.size(); ++at)
            if (Int32At(head, at) == 241)
                code = 241;
        m_opcodes.insert(code);
    }

    // The stock: every kind of stock, each replacing the one before, the
    // last the box the session cuts.
    // The resets apply the settings' recording switch: recording by the
    // settings keeps the log through them.
    const auto bySettings = [&](const std::function<void()>& call) {
        // The returned closure copies the call, so it does not depend on the function object
        // passed in. Its order matters: the switch must be in the settings file before the reset
        // reads it.
        return [this, call] {
            WriteIni("[DebugEngine]\nVlbLogEnabled=1\n");
            call();
            // Both places are put back: the file, for whatever reads it next, and the value in the
            // settings now in force, which the reset has just loaded as on.
            WriteIni("[DebugEngine]\n");
            Ardeval::qnvEngineDebug::GetInstance()->m_VlbLogEnabled.value = false;
        };
    };
    Run("Reset", bySettings([&] { engine->Reset(); }));
    // The model is set before the first stock, so each stock that follows is built on the model
    // under test.
    Run("ForceDataModel", [&] { engine->ForceDataModel(model); });
    Run("SetPrecision", [&] { engine->SetPrecision(0.25f); });
    Run("SetInitialStockTolerance", [&] { engine->SetInitialStockTolerance(0.01f); });
    Run("SetStockCylinder", [&] {
        engine->SetStockCylinder(8, 6, Point(10, 10, 0), Point(0, 0, 1), enginetest::kNone, enginetest::kNoneMax);
    });
    // StockOf gives an empty list for this stock. The step still shows that the call writes a
    // record and that the replay plays it without an exception.
    if (model == 3)
        Run("SetStockRevolved", [&] { engine->SetStockRevolved(Profile(), 2, enginetest::kNone, enginetest::kNoneMax); });
    Run("SetMesh", [&] {
        engine->SetMesh(motiontest::Cube(targetmeshtest::P3d(10, 10, 5)), 0.05f, enginetest::kNone,
                        enginetest::kNoneMax);
    });
    Run("SetStock", [&] {
        engine->SetStock(Ardeval::qnvInitStockCube(Point(0, 0, 0), Point(12, 12, 6)), 0.01f, enginetest::kNone,
                         enginetest::kNoneMax);
    });
    // The added box from (8, 8, 2) to (12, 12, 6) lies wholly inside the box from (0, 0, 0) to
    // (12, 12, 6) set just before.
    if (model == 3)
        Run("AddNewGeo", [&] { engine->AddNewGeo(Ardeval::qnvInitStockCube(Point(8, 8, 2), Point(12, 12, 6))); });
    // The coordinates of the later steps refer to this box of 20 by 20 by 10: its top is z = 10
    // and its middle is x = y = 10.
    Run("SetStockCube",
        [&] { engine->SetStockCube(Point(0, 0, 0), Point(20, 20, 10), enginetest::kNone, enginetest::kNoneMax); });
    Run("SetTool", [&] { engine->SetTool(motiontest::BallMill(), 7); });
    // Gives the reset that follows a changed stock to undo. Without a cut here the stock would be
    // the same before and after the reset.
    Run("Cut(early)", [&] { engine->Cut(At(5, 5, 9), At(15, 5, 9)); });
    // The reset to the initial stock drops the tools too.
    Run("ResetToInitialStock", bySettings([&] { engine->ResetToInitialStock(); }));
    Run("SetTool(again)", [&] { engine->SetTool(motiontest::BallMill(), 7); });
    // A slot through the stock's height at x = 10: two chunks.
    Run("Cut(slot)", [&] { engine->Cut(At(10, -6, -4), At(10, 26, -4)); });
    Run("OnSimulationEnded", [&] { engine->OnSimulationEnded(); });

    // Chunks.
    Run("EnableIncrementalChunkDetection",
        [&] { engine->EnableIncrementalChunkDetection(misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new Counting())); });
    Run("MarkChunks", [&] { engine->MarkChunks(); });
    Run("GetChunks", [&] {
        std::vector<std::int32_t> ids;
        engine->GetChunks(ids);
    });
    // The points lie on either side of the slot at x = 10, one in each part. The ids go unused;
    // the call is made for its record, and later searches ask for the same points again.
    Run("FindChunksAtPositions", [&] {
        std::vector<std::int32_t> ids;
        engine->FindChunksAtPositions({Point(4, 10, 5), Point(16, 10, 5)}, 0.3f, ids);
    });
    Run("GetAllNails", [&] { engine->GetExperimentalMethods()->GetAllNails(); });
    if (model == 3)
    {
        Run("GetChunkMovabilityAlongAllMainAxes", [&] {
            std::vector<ArdevalUtil::qnChunkMovability> axes;
            engine->GetExperimentalMethods()->GetChunkMovabilityAlongAllMainAxes(axes);
        });
        // Found outside the step: the search is a recorded call of its own.
        const std::int32_t left = ChunkAt(*engine, Point(4, 10, 5));
        // The search wrote a record that belongs to no step. Adding it to the step before, here
        // going from 1 to 2, keeps the replay in line, and the stored snapshot stays right because
        // a search leaves the stock as it is. This has to happen before the next Run, which puts
        // another step at the back.
        m_steps.back().records += 1;
        Run("GetChunkMovabilityInDirection", [&] {
            ArdevalUtil::qnChunkMovabilityEntry entry;
            const float up[3] = {0, 0, 1};
            engine->GetExperimentalMethods()->GetChunkMovabilityInDirection(entry, left, up);
        });
    }

    // Collision checking: three meshes added, moved, recoloured, disabled and checked.
    std::int32_t a = 0, b = 0, c = 0;
    // Used twice: the first entry takes the result of the recorded height query, and after the
    // replay both are filled again to compare the two engines.
    float heights[2] = {0.0f, 0.0f};
    // Added just so that the clearing after it has a mesh to remove. The clearing must come before
    // a, b and c are taken, since their ids are used in the steps below.
    Run("AddCollisionMesh(cleared)", [&] { engine->AddCollisionMesh(Cube(), 0.5f, At(40, 0, 40)); });
    Run("ClearCollisionMeshes", [&] { engine->ClearCollisionMeshes(); });
    Run("AddCollisionMesh", [&] { a = engine->AddCollisionMesh(Cube(), 0.5f, At(4, 4, 12)); });
    Run("AddCollisionMesh(range)",
        [&] { b = engine->AddCollisionMesh(Cube(), std::vector<float>{0.5f, 1.0f}, At(-10, 0, 0)); });
    // Stands at (40, 40, 40), clear of the stock, and serves for the steps that disable and remove
    // a mesh. The other two stay until the end, where the collision results of both engines are
    // compared.
    Run("AddCollisionMesh(far)", [&] { c = engine->AddCollisionMesh(Cube(), 0.25f, At(40, 40, 40)); });
    Run("MoveCollisionMesh", [&] { engine->MoveCollisionMesh(b, At(16, 16, 9)); });
    Run("SetCollisionMeshColor", [&] { engine->SetCollisionMeshColor(a, 1, 0.5f, 0, 1); });
    Run("EnableCollisionMesh", [&] { engine->EnableCollisionMesh(c, false); });
    // The mesh b was added with a list of two distances, and the new list has two again.
    Run("SetSafetyDistances", [&] { engine->SetSafetyDistances(b, {0.5f, 1.0f}); });
    Run("EnableAllCollisionMeshes", [&] { engine->EnableAllCollisionMeshes(true); });
    Run("SetDrawCollisionMeshes", [&] { engine->SetDrawCollisionMeshes(true); });
    // The 3-axis stock refuses the mesh checks.
    if (model == 3)
    {
        Run("CheckCollisionMeshes", [&] { engine->CheckCollisionMeshes(); });
        Run("GetCollidingMeshes", [&] {
            std::vector<std::int32_t> ids;
            engine->GetCollidingMeshes(ids);
        });
        // The overload that fills reports instead of ids; it is a step of its own because its
        // record has its own opcode.
        Run("GetCollidingMeshes(report)", [&] {
            std::vector<Ardeval::MeshCollisionRecord> report;
            engine->GetCollidingMeshes(report);
        });
    }
    // A half circle of radius 5 about (10, 10), from (10, 5) to (10, 15), at z = 20 and so 10
    // above the top of the stock.
    Run("FindToolCollisionTime", [&] {
        const ArdevalUtil::qnCircularMove arc(At(10, 5, 20), At(10, 15, 20), Point(10, 10, 20), Point(0, 0, 1));
        engine->FindToolCollisionTime(arc, 0.5f);
    });
    // The last use of c. Steps that need this mesh have to stay above this line.
    Run("RemoveCollisionMesh", [&] { engine->RemoveCollisionMesh(c); });
    // This setter and those after it do not cut. Comparing the stock after each still pays off,
    // because a record read with the wrong length would put the next NextStep at the wrong place
    // in the log.
    Run("SetCollisionTolerance", [&] { engine->SetCollisionTolerance(0.5f); });
    Run("SetRapidCollisionTolerance", [&] { engine->SetRapidCollisionTolerance(0.25f); });
    Run("SetRapidAccelerationTolerance", [&] { engine->SetRapidAccelerationTolerance(0.125f); });
    Run("SetFluteCollisionTolerance", [&] { engine->SetFluteCollisionTolerance(1); });
    Run("SetShaftCollisionTolerance", [&] { engine->SetShaftCollisionTolerance(2); });
    Run("SetArborCollisionTolerance", [&] { engine->SetArborCollisionTolerance(3); });
    Run("SetHolderCollisionTolerance", [&] { engine->SetHolderCollisionTolerance(4); });
    Run("SetSafetyDistance", [&] { engine->SetSafetyDistance(0.5f); });
    Run("SetFluteSafetyDistance", [&] { engine->SetFluteSafetyDistance(1); });
    Run("SetShaftSafetyDistance", [&] { engine->SetShaftSafetyDistance(2); });
    Run("SetArborSafetyDistance", [&] { engine->SetArborSafetyDistance(3); });
    Run("SetHolderSafetyDistance", [&] { engine->SetHolderSafetyDistance(4); });
    Run("SetMoveModes", [&] { engine->SetMoveModes(true, false, true, true); });
    // The overload with three flags, recorded apart from the one with four.
    Run("SetMoveModes(three)", [&] { engine->SetMoveModes(true, true, false); });
    Run("SetCheckStock", [&] { engine->SetCheckStock(true); });
    Run("SetCollisionColor", [&] { engine->SetCollisionColor(1, 0, 0, 0.5f); });
    // Sets the three flags together with projection off and marking on. The two steps after it
    // turn each of those round through its own setter, so the single setters do not just repeat
    // the value already there.
    Run("SetCollisionColorMode", [&] {
        ArdevalUtil::qnvCollisionColorMode mode;
        mode.collisionColoring = true;
        mode.projectedCollisionColor = false;
        mode.markCollidingElementsOnly = true;
        engine->SetCollisionColorMode(mode);
    });
    Run("SetProjectedCollisionColor", [&] { engine->SetProjectedCollisionColor(true); });
    Run("SetMarkCollidingElementsOnly", [&] { engine->SetMarkCollidingElementsOnly(false); });
    // Has to come before the query below, which asks for the chunks that this switch turns on.
    Run("SetCollidingChunksEnabled", [&] { engine->SetCollidingChunksEnabled(true); });
    Run("GetCollidingChunks", [&] {
        std::vector<::MoveCollidingChunks> moves;
        engine->GetCollidingChunks(moves);
    });

    // View and drawing.
    Run("SetMeshColor", [&] { engine->SetMeshColor(0.25f, 0.5f, 0.75f, 1.0f); });
    Run("SetMeshRenderMode", [&] { engine->SetMeshRenderMode(0); });
    Run("SetMeshQuality", [&] { engine->SetMeshQuality(2); });
    Run("SetMeshExportQuality", [&] { engine->SetMeshExportQuality(3); });
    Run("SetToolColor", [&] { engine->SetToolColor(0.1f, 0.2f, 0.3f, 0.5f); });
    Run("SetToolColor(parts)",
        [&] { engine->SetToolColor(Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Point(0.5f, 0.5f, 0.5f), 0.75f); });
    Run("SetWorkpieceVisibility", [&] { engine->SetWorkpieceVisibility(true); });
    Run("SetSharpEdgeColor", [&] { engine->SetSharpEdgeColor(0.125f, 0.25f, 0.5f, 1.0f); });
    Run("SetShowColorEdges", [&] { engine->SetShowColorEdges(true); });
    Run("SetTargetVisibility", [&] { engine->SetTargetVisibility(false, -1); });
    Run("SetDeviationOffset", [&] { engine->SetDeviationOffset(0.25f); });
    Run("SetLabelBackColor", [&] { engine->SetLabelBackColor(Point(1, 0.5f, 0)); });
    Run("SetLabelTextColor", [&] { engine->SetLabelTextColor(Point(0, 0, 1)); });
    Run("SetLabelTransparency", [&] { engine->SetLabelTransparency(0.5f); });
    Run("SetDrawMode", [&] { engine->SetDrawMode(2); });
    Run("ForceRedraw", [&] { engine->ForceRedraw(); });
    Run("SetSectionPlane", [&] { engine->SetSectionPlane(Point(0, 0, 1), 5.0f, true); });
    // This plane is read back from both engines at the end of the session, so a later step that
    // moves it changes what is compared there.
    Run("SetSecondarySectionPlane", [&] { engine->SetSecondarySectionPlane(Point(0, 0, -1), 3.0f, true); });
    Run("SetSelectionMode", [&] { engine->SetSelectionMode(0); });
    // The point (4, 4, 10) is on the level of the stock's top. Of the results just the vertex is
    // asked for; the other pointers are null.
    Run("SelectSurfaceInfo3d", [&] {
        Point vertex;
        engine->SelectSurfaceInfo3d(Point(4, 4, 10), &vertex, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, 0.5f);
    });
    Run("GetCurrentStockBoundingBox", [&] {
        Point low, high;
        engine->GetCurrentStockBoundingBox(low, high);
    });
    Run("SetRenderOptions", [&] {
        RenderOptions::RenderOptions options;
        options.renderFlags = 1;
        engine->SetRenderOptions(options);
    });
    Run("SetConstrainArea", [&] { engine->SetConstrainArea(false, 0, 0, 0, 0); });
    Run("IncreaseZoomToBB", [&] { engine->IncreaseZoomToBB(Point(2, 2, 0), Point(18, 18, 10)); });
    Run("DecreaseZoom", [&] { engine->DecreaseZoom(); });

    // Refinement: one-off, in the background and automatic with two boxes.
    Run("SetRefineNotifier", [&] { engine->SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>(new Quiet())); });
    // The one-off refinement with an empty list of boxes; the next steps pass real ones.
    Run("Refine", [&] { engine->Refine({}); });
    Run("StartRefine", [&] { engine->StartRefine({RefineBox(2, 8, 2)}, kForeverDelay); });
    Run("StopRefine", [&] { engine->StopRefine(); });
    // This one call writes two records, hence the 2. With 1 the replay would compare the stock
    // after the first of them and take the second for the next step.
    Run("StartAutoRefine", [&] { engine->StartAutoRefine(kForeverDelay, {RefineBox(2, 8, 2), RefineBox(12, 18, 4)}); }, 2);
    // Belongs between the start and the stop of the automatic refinement, since it changes the
    // layout of the one that is running.
    Run("UpdateAutoRefineLayout", [&] { engine->UpdateAutoRefineLayout({RefineBox(4, 6, 2)}); });
    Run("StopAutoRefine", [&] { engine->StopAutoRefine(); });
    Run("SetRefineNotifier(none)",
        [&] { engine->SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>()); });

    // Queries and analysis, the engagement tracked around a cut.
    Run("StartEngagementTracking", [&] { engine->StartEngagementTracking(0.25f, 0.5f, 0.125f); });
    // The cut lies between the start and the stop of the tracking, so the angle and depth queries
    // after it have a move to report on. It runs at z = 9, one below the top of the stock.
    Run("Cut", [&] { engine->Cut(At(2, 4, 9), At(8, 4, 9)); });
    Run("GetEngagmentAngles", [&] {
        float volume = 0;
        // The vector named heights hides the session's array of the same name inside this lambda,
        // so the array keeps its zeros until the height query.
        std::vector<qnvEngine::EngagementIntervals> heights, radii;
        engine->GetEngagmentAngles(volume, heights, radii);
    });
    Run("GetCutterDepth", [&] { engine->GetCutterDepth(); });
    Run("StopEngagementTracking", [&] { engine->StopEngagementTracking(); });
    Run("EnableZGouge", [&] { engine->EnableZGouge(true); });
    Run("SetMaxGougeExcessReportSize", [&] { engine->SetMaxGougeExcessReportSize(12); });
    Run("SetGougeReportMode", [&] { engine->SetGougeReportMode(1); });
    Run("SetExcessReportMode", [&] { engine->SetExcessReportMode(2); });
    Run("GetGougeList", [&] {
        qnvEngine::GougeReportList list;
        engine->GetGougeList(0.5f, list);
    });
    // Both planes, at 2 and 7.5 along z, cross the stock between its bottom at 0 and its top at
    // 10.
    Run("GetIntersectionPlanesStock", [&] { engine->GetIntersectionPlanesStock(Point(0, 0, 1), {2.0f, 7.5f}); });
    Run("GetRemainingStockHeight", [&] {
        float offset = 0.0f;
        Point position;
        // The result goes to the outer array, because it is checked only after the replay. The
        // region is a square of 16 with a square of 4 inside it, passed as two closed outlines.
        heights[0] = engine->GetRemainingStockHeight(Point(0, 0, 1), offset,
                                                     {Square(2, 2, 18, 18), Square(8, 8, 12, 12)}, position);
    });
    // Reads the settings in force, changes one of them and writes all back, so the other fields
    // keep the engine's values.
    Run("SetExperimentalSettings", [&] {
        ArdevalUtil::qnvExperimentalSettings settings;
        engine->GetExperimentalSettings(settings);
        settings.m_fastMeshDecimation = false;
        engine->SetExperimentalSettings(settings);
    });
    Run("SetFloatingPointExceptionsEnabled", [&] { engine->SetFloatingPointExceptionsEnabled(false); });

    // Colour schemes through the scheme object.
    qnDravikArdevalColorScheme* scheme = nullptr;
    // The pointer belongs to the engine and is not released here. The lambda stores it in the
    // outer variable because the following steps, and the comparison after the replay, go on using
    // it.
    Run("GetColorScheme", [&] { scheme = engine->GetColorScheme(2); });
    ASSERT_NE(nullptr, scheme);
    Run("Clear", [&] { scheme->Clear(); });
    // From here the scheme goes from no entry to two, at 0.5 and 1.5. SetItemData then makes the
    // first one 0.25 with the colour (0, 0, 1), and Remove(1) drops the second, which leaves one
    // entry to compare with the replay.
    Run("Add", [&] { scheme->Add(0.5f, 1.0f, 0.0f, 0.0f); });
    Run("Add(second)", [&] { scheme->Add(1.5f, 0.0f, 1.0f, 0.0f); });
    Run("SetItemData", [&] { scheme->SetItemData(0, 0.25f, 0.0f, 0.0f, 1.0f); });
    Run("Remove", [&] { scheme->Remove(1); });

    // The stock's mesh booleans and the raw nail consumers.
    Run("BooleanSubtract", [&] { engine->BooleanSubtract(motiontest::Cube()); });
    Run("BooleanUnify", [&] { engine->BooleanUnify(motiontest::Cube()); });
    // Declared outside the lambda because the engine gets its address, and later steps run after
    // the lambda has returned.
    Collector nails;
    Run("SetNailCallback", [&] { engine->GetExperimentalMethods()->SetNailCallback(&nails, nullptr, nullptr, 16); });

    // Split-off into a second recording engine, by ids and clamped, and the
    // merge back (the 3-axis stock moves no chunks); the second engine's own
    // log replays alone.
    if (model == 3)
    {
        // The second engine is declared before its recording, so it is destroyed after it and the
        // recording does not outlive its engine.
        qnvEngine other;
        FlushedRecording second(other, "full_session_second");
        // Found outside the step: the search is a recorded call of its own.
        const std::int32_t right = ChunkAt(*engine, Point(16, 10, 5));
        // The search for the right-hand chunk is counted with the step before, in the same way as
        // the one for the left-hand chunk.
        m_steps.back().records += 1;
        // The target's own records: the split-off stock, the merge source.
        const auto targetRecord = [&](const std::function<void()>& call) {
            // Run looks at the main log only. The second engine logs the same split or merge under
            // an opcode of its own, which is picked up here from the offset its log had before the
            // call. If nothing was added, the size check leaves the set unchanged.
            const std::size_t at = second.Records().size();
            call();
            const Bytes bytes = second.Records();
            if (bytes.size() >= at + 4)
                m_opcodes.insert(Int32At(bytes, at));
        };
        targetRecord([&] { Run("SplitOffChunksWithIds", [&] { engine->SplitOffChunksWithIds(other, {right}); }); });
        // The merge takes the split-off chunks back from the second engine, so it must follow the
        // split. It also leaves the main stock with both parts for the split by position in the
        // next step.
        targetRecord([&] { Run("MergeChunksAfterSplit", [&] { engine->MergeChunksAfterSplit(other); }); });
        Run("SplitOffClampedChunks", [&] { engine->SplitOffClampedChunks({Point(16, 10, 5)}, 0.3f, other); });
        Run("MergeChunksAfterSplit(clamped)", [&] { engine->MergeChunksAfterSplit(other); });
        // The log is ended before it is replayed, so that the file read next is complete.
        other.StopRecord();
        {
            // Plays the whole second log at once on an engine of its own. An empty failure text
            // means that no record in it failed, and the stock left over must equal that of the
            // second engine.
            recordingtest::ReplayedLog alone(second.Path());
            EXPECT_EQ("", alone.failure);
            EXPECT_TRUE(StockOf(other) == StockOf(alone.engine)) << "the second engine's log replays to its stock";
        }
    }

    // The tools, the move attributes and the threads, then every kind of
    // cutting move; the thread moves on the three-direction stock only.
    Run("SetTools", [&] { engine->SetTools({{motiontest::BallMill(), 7}, {enginetooltest::BullMill(), 8}}); });
    // The argument is a place in the list and not a tool id: the two tools have the ids 7 and 8,
    // and 1 picks the bull mill.
    Run("SetCurrentCutTool", [&] { engine->SetCurrentCutTool(1); });
    Run("SetCuttingPart", [&] { engine->SetCuttingPart(true, false, false, false); });
    // The behaviour is read first and written back with one flag changed, so the step does not
    // depend on the defaults of a newly made object.
    Run("SetToolbehavior", [&] {
        ArdevalUtil::qnvToolBehavior behavior;
        engine->GetToolbehavior(behavior, true);
        behavior.Shaft.IsCollisionChecked = true;
        engine->SetToolbehavior(behavior, true);
    });
    // Back to the ball mill, the first in the list, for the cutting moves that follow.
    Run("SetCurrentCutTool(first)", [&] { engine->SetCurrentCutTool(0); });
    Run("SetMoveID", [&] { engine->SetMoveID(3.0f); });
    // The text begins with a letter outside ASCII, so a record that kept just one plain byte per
    // letter would not do.
    Run("SetMoveDescription", [&] { engine->SetMoveDescription(misc::qnstring(L"\u00e9bauche")); });
    Run("SetFeed", [&] { engine->SetFeed(800.0f); });
    Run("SetSpindleSpeed", [&] { engine->SetSpindleSpeed(9000.0f); });
    Run("SetOperation", [&] { engine->SetOperation(2); });
    Run("SetRapidMode", [&] { engine->SetRapidMode(false); });
    Run("SetCuttingTolerance", [&] { engine->SetCuttingTolerance(0.05f); });
    Run("SetTurningRotaryAxis", [&] { engine->SetTurningRotaryAxis(2); });
    Run("SetTurningSpindleMode", [&] { engine->SetTurningSpindleMode(0); });
    Run("SetWirePlaneInterpolation", [&] { engine->SetWirePlaneInterpolation(Point(0, 0, 1), 0.5f, 0.25f); });
    Run("ForceCorrectMaterialRemovalFlag", [&] { engine->ForceCorrectMaterialRemovalFlag(true); });
    Run("SetNoCutHistory", [&] { engine->SetNoCutHistory(false); });
    // The cast picks the overload that takes an argument; the call without one is a later step
    // with a record of its own.
    Run("ActivateThreadsWithHandler", [&] { engine->ActivateThreads(std::uint64_t(0)); });
    // Stands between the two activations, so the threads are on again before the cuts.
    Run("SuspendThreads", [&] { engine->SuspendThreads(); });
    Run("ActivateThreads", [&] { engine->ActivateThreads(); });
    if (model == 3)
        Run("SetCuttingResultCallback_And_GetTransformationInfo", [&] {
            engine->SetCuttingResultCallback_And_GetTransformationInfo(m_scalings, 0x01010101, &m_results[0],
                                                                       &m_results[1], &m_results[2]);
        });
    // A quarter circle of radius 4 about (10, 10), from (14, 10) to (10, 14), one below the top of
    // the stock.
    Run("CircularCut", [&] { engine->CircularCut(At(14, 10, 9), At(10, 14, 9), Point(10, 10, 9), Point(0, 0, 1)); });
    Run("CircularSweepCut",
        [&] { engine->CircularSweepCut(At(16, 4, 9.5f), 90.0f, Point(12, 4, 9.5f), Point(0, 0, 1), -0.5f, 0.5f); });
    if (model == 3)
    {
        Run("ThreadCut", [&] { engine->ThreadCut(At(6, 16, 9.5f), At(6, 16, 8.5f), 0.5f, 0.0f, true); });
        // The overload with the two positions alone, recorded apart from the one with further
        // arguments.
        Run("ThreadCut(grinding)", [&] { engine->ThreadCut(At(3, 17, 9.5f), At(3, 17, 9.0f)); });
    }
    // The buffered moves are gathered first. SimulateBufferedCuts gets just the list for its
    // reports and no moves, so these steps have to stand before it.
    Run("BufferedCut", [&] { engine->BufferedCut(At(2, 18, 9.6f), At(18, 18, 9.6f)); });
    Run("BufferedCircularCut",
        [&] { engine->BufferedCircularCut(At(15, 6, 9.6f), At(11, 6, 9.6f), Point(13, 6, 9.6f), Point(0, 0, 1)); });
    Run("BufferedCircularSweepCut", [&] {
        engine->BufferedCircularSweepCut(At(8, 8, 9.7f), 45.0f, Point(8, 6, 9.7f), Point(0, 0, 1), 0.1f, 0.0f);
    });
    if (model == 3)
    {
        Run("BufferedThreadCut",
            [&] { engine->BufferedThreadCut(At(17, 15, 9.7f), At(17, 15, 9.2f), 0.5f, 0.0f, false); });
        Run("BufferedThreadCut(grinding)", [&] { engine->BufferedThreadCut(At(16, 16, 9.7f), At(16, 16, 9.3f)); });
    }
    Run("SimulateBufferedCuts", [&] {
        std::vector<Ardeval::qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
    });
    // A new buffered move, because the step before has already worked through the earlier ones.
    Run("BufferedCut(list)", [&] { engine->BufferedCut(At(2, 1, 9.6f), At(18, 1, 9.6f)); });
    Run("SimulateMoveSimulationList", [&] {
        Ardeval::qnvSimulationData data;
        engine->SimulateMoveSimulationList(data);
    });
    Run("SimulateMotion", [&] {
        std::vector<MATH::Frame<float>> ball;
        // Five positions at x = 2, 6, 10, 14 and 18, with y = 7 and z = 9.2, which is 0.8 below
        // the original top.
        for (int i = 0; i < 5; ++i)
            ball.push_back(At(2.0f + 4.0f * float(i), 7, 9.2f));
        ArdevalUtil::qnMotions motions;
        motions.toolMotions.SetMotion(0, ArdevalUtil::qnMotion(ball, false));
        Ardeval::qnSimulateMotionResult result;
        engine->SimulateMotion(motions, ArdevalUtil::qnSimulateMotionOptions(), result);
    });
    Run("OnSimulationStopped", [&] { engine->OnSimulationStopped(); });

    // The stock's targets, repair, meshes, files and streams.
    Run("SetTargets", [&] {
        Ardeval::qnvTargetDescription target;
        // The target covers the same ground as the stock box but ends at z = 9, one below its top.
        target.mesh = Box(0, 0, 0, 20, 20, 9);
        engine->SetTargets({target}, false);
    });
    Run("RepairStock", [&] { engine->RepairStock(); });
    Run("GetMesh", [&] { engine->GetMesh(misc::qnstring(), 0.01f); });
    const std::string base = recordingtest::TempLogPath("full_session_files");
    const std::string sim = base + ".bin", wp = base + ".wp";
    Run("SaveSimulation", [&] { engine->SaveSimulation(misc::qnstring(sim)); });
    // Changes the stock between saving and loading, so that the load has something to bring back.
    // The cut between writing and reading the current stock does the same further down.
    Run("Cut(saved)", [&] { engine->Cut(At(10, 2, 8), At(10, 18, 8)); });
    Run("LoadSimulation", [&] { engine->LoadSimulation(misc::qnstring(sim)); });
    Run("SerializeCurrentStock", [&] { engine->SerializeCurrentStock(misc::qnstring(wp)); });
    Run("Cut(serialized)", [&] { engine->Cut(At(2, 16, 8), At(18, 16, 8)); });
    Run("DeserializeCurrentStock", [&] { engine->DeserializeCurrentStock(misc::qnstring(wp)); });
    // Lives outside the lambda so that the buffer is still there once the call has returned.
    misc::qnMemoryIOStream stockBytes;
    Run("SerializeCurrentStock(stream)", [&] { engine->SerializeCurrentStock(stockBytes); });
    // Both files are gone before the replay starts, so the stocks it shows after the loading steps
    // cannot come from files the recording engine left on disk.
    std::remove(sim.c_str());
    std::remove(wp.c_str());
    Run("IncreaseZoom", [&] { engine->IncreaseZoom(); });

    // Deleting chunks last, with the detection still on.
    Run("DeleteChunksTouching", [&] { engine->DeleteChunksTouching({Point(16, 10, 5)}, 0.5f); });
    // The id 12345 was not taken from the engine, unlike those used for the split. The step is
    // there for its record, and the two stocks must agree after it as after the others.
    Run("DeleteChunks", [&] { engine->DeleteChunks({12345}); });
    Run("DeleteChunk", [&] { engine->DeleteChunk(12345); });
    // The detection has been on since the first chunk step, so the cuts and deletions in between
    // ran with it.
    Run("DisableIncrementalChunkDetection", [&] { engine->DisableIncrementalChunkDetection(); });
    {
        // Drawing and picking need a current context; Render goes into a
        // renderer of the caller's. Last, as the replay of these records
        // draws nothing.
        ArdevalUtil::qnOffscreenGLContext context(32, 32);
        // Leaves the session if there is no context, since the drawing and picking calls below
        // need one.
        ASSERT_TRUE(context.MakeCurrent());
        // Declared after the context and therefore released before it.
        ArdevalUtil::qnGLFunctions::ScopedLock lock;
        Run("Draw", [&] { engine->Draw(); });
        GroupCounter target;
        Run("Render", [&] { engine->Render(&target); });
        EXPECT_GT(target.groups, 0u) << "Render delivered no group";
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // The pixel (16, 16) is the middle of the 32 by 32 context, and the matrix passed is the
        // identity.
        Run("Select", [&] {
            Point vertex;
            float deviation = 0, moveId = 0;
            engine->Select(16, 16, vertex, deviation, moveId, identity);
        });
        Run("SelectSurfaceInfo", [&] {
            Point vertex, normal;
            engine->SelectSurfaceInfo(16, 16, identity, &vertex, &normal, nullptr, nullptr, nullptr, nullptr);
        });
        // The four steps run in this block are the last ones: Draw, Render, Select and
        // SelectSurfaceInfo. Their stored stocks lose the draw flag here and the replayed ones
        // lose it at the comparison. A step added to or taken from the block changes the 4.
        for (std::size_t k = m_steps.size() - 4; k < m_steps.size(); ++k)
        {
            m_steps[k].drawn = true;
            m_steps[k].after = WithoutDrawState(m_steps[k].after);
        }
    }
    // From here on the engine no longer records, so the queries in the comparisons below add
    // nothing to the log.
    engine->StopRecord();
    {
        const Bytes records = m_log->Records();
        // Stopping wrote the closing record outside Run. That record is a bare opcode, so the last
        // four bytes of the log are its code; the size check guards the subtraction.
        if (records.size() >= 4)
            m_opcodes.insert(Int32At(records, records.size() - 4));
    }

    // Replayed step by step on a fresh engine.
    qnvEngine replay;
    replay.OpenRecord(misc::qnstring(m_log->Path()));
    // The system information is the log's first record and belongs to no step. It has to be played
    // here, or each step would be compared one record too early.
    ASSERT_EQ("1: LogSystemInformationString()", replay.NextStep().ToStdString());
    for (const Step& step : m_steps)
    {
        std::string trace;
        // Plays all the records of the step before comparing; the trace of the last one is kept
        // for the failure message.
        for (std::size_t k = 0; k < step.records; ++k)
        {
            try
            {
                trace = replay.NextStep().ToStdString();
            }
            catch (const misc::qnException& error)
            {
                FAIL() << step.name << ": " << misc::qnstring(error.GetFullMessage()).ToStdString();
            }
            // An empty trace means that the log has ended. Together with the check after the loop
            // this pins the number of records: too few end here, and one too many shows up there.
            ASSERT_FALSE(trace.empty()) << step.name;
        }
        // The stored stock of a drawn step was stripped earlier, so the replayed one is stripped
        // to match. The other steps are compared with the draw flag included.
        EXPECT_TRUE(step.after == (step.drawn ? WithoutDrawState(StockOf(replay)) : StockOf(replay)))
            << "stocks differ after " << step.name << " (" << trace << ")";
    }
    EXPECT_EQ("", replay.NextStep().ToStdString());

    // The rest of the state the session set.
    EXPECT_EQ(engine->GetNumberOfChunks(), replay.GetNumberOfChunks());
    // One point on each side of the slot and one in its middle. Two results of -1 are equal as
    // well, so a point without a single chunk passes when that holds on both engines.
    for (const Point& p : {Point(4, 10, 5), Point(16, 10, 5), Point(10, 10, 5)})
        EXPECT_EQ(ChunkAt(*engine, p), ChunkAt(replay, p));
    if (model == 3)
    {
        // The check is run on both engines before the ids are asked for, and it covers the two
        // meshes that were not removed.
        EXPECT_EQ(engine->CheckCollisionMeshes(), replay.CheckCollisionMeshes());
        std::vector<std::int32_t> mine, theirs;
        engine->GetCollidingMeshes(mine);
        replay.GetCollidingMeshes(theirs);
        EXPECT_EQ(mine, theirs);
    }
    // The entry still holds the result of the recorded query here. The bound is just above the
    // lowest float, about -3.4e38, so a result left at that extreme would fail. The loop below
    // overwrites the entry.
    EXPECT_GT(heights[0], -3e38f);
    Point where[2];
    float offset = 0.0f;
    for (int k = 0; k < 2; ++k)
        heights[k] = (k == 0 ? *engine : replay)
                         .GetRemainingStockHeight(Point(0, 0, 1), offset, {Square(2, 2, 18, 18)}, where[k]);
    EXPECT_EQ(heights[0], heights[1]);
    // Of points at the same height either may come first.
    EXPECT_EQ(heights[0], where[0].z);
    // The direction of the query is +z, so the height must be the z of the position that came with
    // it.
    EXPECT_EQ(heights[1], where[1].z);
    Point n[2];
    float d[2];
    bool on[2];
    engine->GetSecondarySectionPlane(n[0], d[0], on[0]);
    replay.GetSecondarySectionPlane(n[1], d[1], on[1]);
    // Exact comparison is meant: the floats went through the log unchanged, so no tolerance is
    // needed.
    EXPECT_TRUE(n[0] == n[1] && d[0] == d[1] && on[0] == on[1]);
    // The index 2 is the one the session asked for; another would give a scheme that no step has
    // touched.
    qnDravikArdevalColorScheme* back = replay.GetColorScheme(2);
    ASSERT_NE(nullptr, back);
    // Ends the test on a mismatch, because the loop reads both schemes by the index range of the
    // first.
    ASSERT_EQ(scheme->GetItemCount(), back->GetItemCount());
    for (int k = 0; k < scheme->GetItemCount(); ++k)
    {
        float u[4], v[4];
        scheme->GetItemData(k, u[0], u[1], u[2], u[3]);
        back->GetItemData(k, v[0], v[1], v[2], v[3]);
        EXPECT_TRUE(u[0] == v[0] && u[1] == v[1] && u[2] == v[2] && u[3] == v[3]) << "entry " << k;
    }

    // The coverage table: every record the engine writes, met by this session.
    std::set<std::int32_t> missing;
    // Collects all the codes that were not met before it reports, so one run shows the whole gap.
    for (const std::int32_t code : SessionOpcodes(model))
        if (m_opcodes.count(code) == 0)
            missing.insert(code);
    EXPECT_TRUE(missing.empty()) << "first opcodes not met: " << ::testing::PrintToString(missing);
}

TEST_P(RecordingFullSession, EveryRecordReplaysStepByStepToTheSameStock)
{
    Session(GetParam());
}

// Session and its opcode list ask whether the model is 3 and treat any other value as the smaller
// set. A further model would need its own look at those checks.
INSTANTIATE_TEST_SUITE_P(DataModels, RecordingFullSession, ::testing::Values(1, 3));
// An archive of the objects as this library writes it, with the version in
// its header replaced; without the header (marker, version, size flag) when asked.
template <typename... T> Bytes ArchiveBytes(std::int32_t version, bool header, T... objects)
{
    misc::qnMemoryIOStream memory;
    {
        // The inner scope destroys the archive before the buffer is read, so whatever it writes at
        // its end is included. The list after it is evaluated from left to right, which puts the
        // objects into the archive in the order of the arguments.
        misc::qnBOBoostArchive archive(&memory);
        (void)std::initializer_list<int>{((archive << objects), 0)...};
    }
    Bytes bytes(memory.GetBuffer(), memory.GetBuffer() + memory.GetSize());
    // The version stands behind the four-byte marker, so bytes 4 to 7 are replaced. The objects
    // themselves keep the form this library writes, so a form whose bytes differ has to be put
    // together by the caller.
    std::memcpy(&bytes[4], &version, sizeof version);
    // The header is 9 bytes: 4 for the marker, 4 for the version and 1 for the size flag. Without
    // it the result starts at the first object's bytes.
    return header ? bytes : Bytes(bytes.begin() + 9, bytes.end());
}

// The log's mesh arguments as the recorder's stream writes them: the first
// time with its body, then by id.
Bytes MeshArguments(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh, int times)
{
    const std::string path = recordingtest::TempLogPath("mesh_argument");
    {
        // The stream is closed and gone before the file is read. Ids are given per stream, so each
        // call of this function starts with the mesh's full body again.
        ArdevalUtil::qnvBinOutputStream out(misc::qnstring(path), false);
        for (int k = 0; k < times; ++k)
            out.WriteMesh(mesh);
        out.Close();
    }
    const Bytes all = recordingtest::FileBytes(path);
    std::remove(path.c_str());
    // After the head: marker, version and the two flags.
    return Bytes(all.begin() + 10, all.end());
}

// Appends 40 bytes: three doubles for the place and four floats for the rotation. The floats (1,
// 0, 0, 0) are the quaternion of no rotation, which the trace shows as the axis (0, 0, 1).
void PutPosition(Bytes& bytes, double x, double y, double z)
{
    for (double v : {x, y, z})
        Put<double>(bytes, v);
    for (float q : {1.0f, 0.0f, 0.0f, 0.0f})
        Put<float>(bytes, q);
}

// Logs of older versions with the old forms of the chunk and collision
// records: each reads its form and the record after it is read from the right place.
TEST_F(RecordingFullSession, OlderLogsReadTheOldFormsOfChunkAndCollisionRecords)
{
    const std::vector<Point> positions = {Point(5, 5, 2.5f)};
    using Case = recordingtest::OldLogCase;
    std::vector<Case> cases;
    // The two versions on either side of the change: at 438 the positions come without the
    // archive's header, and at 439 with it. The traces expected are the same.
    for (const std::int32_t version : {438, 439})
    {
        // 95 below version 439: the positions' archive has no header.
        Bytes r;
        // The box comes first, as the deletion after it needs a stock to work on.
        Put<std::int32_t>(r, 61);
        for (float v : {0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 5.0f})
            Put<float>(r, v);
        Put<std::int32_t>(r, 95);
        Put<float>(r, 0.5f);
        const Bytes archive = ArchiveBytes(version, version >= 439, positions);
        r.insert(r.end(), archive.begin(), archive.end());
        cases.push_back({version == 438 ? "95 at 438" : "95 at 439", version, r,
                         {"SetStockCube", "DeleteChunksNotTouching(0.500000) "}});
    }
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh = motiontest::Cube();
    {
        // 130 and 164 below version 867: the mesh argument, the distance or
        // the sized list, a tool position; the second mesh by id.
        const Bytes meshes = MeshArguments(mesh, 2);
        // The bytes of a single write are the beginning of the double write. What follows them in
        // the longer one is therefore the second argument, which names the mesh by its id.
        const Bytes once = MeshArguments(mesh, 1);
        Bytes r;
        Put<std::int32_t>(r, 130);
        r.insert(r.end(), once.begin(), once.end());
        Put<float>(r, 1.0f);
        PutPosition(r, 0, 0, 0);
        Put<std::int32_t>(r, 164);
        // Takes just that tail. It is valid only after the 130 record, which has already brought
        // the mesh's body into the same log.
        r.insert(r.end(), meshes.begin() + std::ptrdiff_t(once.size()), meshes.end());
        // The list is written as a 64-bit count and then its values, here 2 with 0.5 and 1.0.
        Put<std::uint64_t>(r, 2);
        Put<float>(r, 0.5f);
        Put<float>(r, 1.0f);
        PutPosition(r, 10, 0, 0);
        // The numbers 1 and 2 at the end of the traces are the ids of the added meshes. Version
        // 866 is the last one below the change at 867.
        cases.push_back({"130 and 164 at 866", 866, r,
                         {"AddCollisionMesh(mesh, 1.000000, (0.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000)): 1",
                          "AddCollisionMesh(mesh, [0.500000,1.000000], (10.000000/0.000000/0.000000),(0.000000/0.000000/1.000000)(0.000000)): 2"}});
    }
    recordingtest::ExpectOldLogs(cases);

    // 262 of an archive below 855: two placements make a linear move,
    // replayed after the head of a stock with a tool and a collision mesh;
    // the replay finds the time the engine finds for that move.
    MakeMotionEngine();
    // The mesh stands halfway along the move, which goes from x = -10 to x = 30 at the same y and
    // z, so the tool has to meet it.
    engine->AddCollisionMesh(mesh, 0.5f, At(10, 10, 14));
    MATH::Frame<float> from = At(-10, 10, 14), to = At(30, 10, 14);
    // The engine's own answer is the expected value. It is asked for before the recording starts,
    // so it leaves no record in the log.
    const float time = engine->FindToolCollisionTime(ArdevalUtil::qnLinearMove(from, to), 0.5f);
    Bytes log;
    {
        // This recording is made for its head alone, which holds the stock, the tool and the mesh.
        // The file is read before StopRecord, so the closing record is not among the bytes and
        // records appended by hand still get played.
        FlushedRecording head(*engine, "old_move");
        log = recordingtest::FileBytes(head.Path());
        engine->StopRecord();
    }
    Put<std::int32_t>(log, 262);
    // The log keeps its present version. The 854 stands in the archive's own header, and it
    // selects the form with two placements.
    const Bytes archive = ArchiveBytes(854, true, from, to, 0.5f);
    log.insert(log.end(), archive.begin(), archive.end());
    // A plain feed record after the archive; its value 2 is read correctly only if the archive's
    // bytes were used up exactly.
    Put<std::int32_t>(log, 15);
    Put<float>(log, 2.0f);
    const std::string path = recordingtest::TempLogPath("old_move");
    {
        // Binary mode keeps the bytes as they are, and the scope closes the file before the replay
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(log.data()), std::streamsize(log.size()));
    }
    recordingtest::ReplayedLog replay(path);
    std::remove(path.c_str());
    EXPECT_EQ("", replay.failure);
    std::ostringstream general;
    // The default stream format gives up to six significant digits, as in the 0.5 of the expected
    // text, whereas the feed's trace has six fixed decimals, 2.000000.
    general << time;
    const std::string moveText =
        misc::qnstring(Ardeval::qnvBinPlayer::GetMoveDebugText(ArdevalUtil::qnLinearMove(from, to))).ToStdString();
    EXPECT_EQ((Traces{"FindToolCollisionTime(" + moveText + ", 0.5) -> " + general.str(), "SetFeed(2.000000)"}),
              recordingtest::BareTraces(replay.traces));
}
// The retired records and the last old forms, each in a log of a version
// that still wrote it: the record replays as it does today and the record
// after it is read from the right place.
TEST_F(RecordingFullSession, RetiredRecordsReplayInLogsOfTheirVersions)
{
    using Case = recordingtest::OldLogCase;
    const cadcam::qn3dBoundingBox<float> box(Point(1, 2, 3), Point(4, 5, 6));
    const std::string corners = "(1.000000/2.000000/3.000000)-(4.000000/5.000000/6.000000)";
    std::vector<Case> cases;
    {
        Bytes r;
        // The opcode 122 carries no data, so the 208 after it is read correctly only if the player
        // takes no further bytes.
        Put<std::int32_t>(r, 122);
        Put<std::int32_t>(r, 208);
        cases.push_back({"122 at 511", 511, r, {"deprecated StartQualityDraw()", "deprecated ClearQualityDrawQueue()"}});
    }
    {
        Bytes r;
        Put<std::int32_t>(r, 207);
        Put<std::int32_t>(r, 208);
        cases.push_back(
            {"207 at 700", 700, r, {"deprecated StartQualityDrawDelayed()", "deprecated ClearQualityDrawQueue()"}});
    }
    {
        Bytes r;
        Put<std::int32_t>(r, 150);
        // A single byte of data here and four bytes for 151. The second 150 shows both the value 0
        // and that the four bytes were read to their end.
        Put<std::uint8_t>(r, 1);
        Put<std::int32_t>(r, 151);
        Put<std::uint32_t>(r, 250);
        Put<std::int32_t>(r, 150);
        Put<std::uint8_t>(r, 0);
        cases.push_back({"150 and 151 at 438", 438, r,
                         {"deprecated SetQualityDrawEnabled(1)", "deprecated SetQualityDrawStartDelay(250) - ignored",
                          "deprecated SetQualityDrawEnabled(0)"}});
    }
    {
        Bytes r;
        Put<std::int32_t>(r, 152);
        Put<std::uint8_t>(r, 0);
        // This record replays as the present call and not as a deprecated one, so its trace has no
        // such mark.
        cases.push_back({"152 at 854", 854, r, {"SetRefineNotifier(0)"}});
    }
    {
        Bytes r;
        Put<std::int32_t>(r, 200);
        // One archive holds the box and the number 4. The trace prints the number but not the box,
        // so a wrong box length would show in the number or in the records after it.
        const Bytes add = ArchiveBytes(676, true, box, std::int32_t(4));
        r.insert(r.end(), add.begin(), add.end());
        Put<std::int32_t>(r, 201);
        Put<std::int32_t>(r, 3);
        Put<std::int32_t>(r, 202);
        cases.push_back({"200 to 202 at 676", 676, r,
                         {"deprecated AddQualityDrawBox(..., 4) - ignored", "deprecated RemoveQualityDrawBox(3) - ignored",
                          "deprecated RemoveQualityDrawBox() - ignored"}});
    }
    // The same records and the same expected texts for both versions; just the number in the
    // archives' headers and in the log differs.
    for (const std::int32_t version : {790, 866})
    {
        Bytes r;
        Put<std::int32_t>(r, 209);
        const Bytes once = ArchiveBytes(version, true, box, std::int32_t(1));
        r.insert(r.end(), once.begin(), once.end());
        Put<std::int32_t>(r, 208);
        Put<std::int32_t>(r, 210);
        const Bytes blocking = ArchiveBytes(version, true, box, std::int32_t(0));
        r.insert(r.end(), blocking.begin(), blocking.end());
        Put<std::int32_t>(r, 211);
        // This archive has the box alone, without a number after it, unlike the two records
        // before.
        const Bytes zoom = ArchiveBytes(version, true, box);
        r.insert(r.end(), zoom.begin(), zoom.end());
        cases.push_back({version == 790 ? "209 to 211 at 790" : "209 to 211 at 866", version, r,
                         {"deprecated ComputeQualityBoxOnce([" + corners + "] with refine = 1)",
                          "deprecated ClearQualityDrawQueue()",
                          "deprecated ComputeQualityBoxOnceAndBlocking([" + corners + "] with refine = 0)",
                          "deprecated SetQualityOnZoomBox([" + corners + ") - ignored"}});
    }
    {
        // 18 in the oldest log, and 80 after it: the step number in front of
        // the previous step's whole text (no system-information step before 677).
        Bytes r;
        Put<std::int32_t>(r, 18);
        Put<std::uint8_t>(r, 0);
        Put<std::int32_t>(r, 80);
        // The second text repeats the first with its step number in front. It is 1 here because
        // these old logs start without a step of their own.
        cases.push_back({"18 and 80 at 426", 426, r, {"SetToolVisibility(0)", "1: SetToolVisibility(0)"}});
    }
    {
        // 96 below version 439: the positions' archive has no header.
        Bytes r;
        Put<std::int32_t>(r, 61);
        for (float v : {0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 5.0f})
            Put<float>(r, v);
        Put<std::int32_t>(r, 96);
        Put<float>(r, 0.25f);
        // The false leaves the 9-byte header out, so the positions start right after the distance.
        const Bytes archive = ArchiveBytes(438, false, std::vector<Point>{Point(1, 1, 1)});
        r.insert(r.end(), archive.begin(), archive.end());
        cases.push_back({"96 at 438", 438, r, {"SetStockCube", "DeleteChunksTouching(0.250000) "}});
    }
    recordingtest::ExpectOldLogs(cases);
}
} // namespace recording_full_session_test
namespace recording_full_session_test
{
// Records this build no longer writes, appended by hand to a log's head,
// each with the public call its replay stands for; the builder keeps the
// opcodes it put.
struct PlayerOnlyLog
{
    // Each opcode of this log is written through here, which keeps the set complete. An opcode put
    // straight into the bytes would be missing from the final check on accepted opcodes.
    void Op(std::int32_t code)
    {
        Put<std::int32_t>(bytes, code);
        codes.insert(code);
    }
    void Text(const std::u16string& text)
    {
        // A 64-bit count of UTF-16 units, then two bytes for each. The text old.bin has 7 units
        // and takes 8 + 14 = 22 bytes.
        Put<std::uint64_t>(bytes, text.size());
        for (const char16_t c : text)
            Put<std::uint16_t>(bytes, static_cast<std::uint16_t>(c));
    }
    void Doubles(std::initializer_list<double> values)
    {
        for (double v : values)
            Put<double>(bytes, v);
    }
    // The old cut: the two tips, then the two tool axes.
    void OldCut(const Point& from, const Point& to)
    {
        // Four bytes of opcode and twelve doubles, 100 bytes in all. Both axes are fixed at (0, 0,
        // 1), the upright tool that At gives in the matching calls.
        Op(7);
        Doubles({from.x, from.y, from.z, to.x, to.y, to.z, 0, 0, 1, 0, 0, 1});
    }
    Bytes bytes;
    std::set<std::int32_t> codes;
    // Per record: the call on the recording engine and the trace's start.
    std::vector<std::pair<std::function<void(qnvEngine&)>, std::string>> calls;
};

// The test pairs the record k with the entry k of the calls, so each record must be followed by
// exactly one add, also when its call does nothing. The simulation's end has to stay last.
PlayerOnlyLog PlayerOnlyRecords()
{
    PlayerOnlyLog log;
    const auto add = [&](std::function<void(qnvEngine&)> call, std::string trace)
    { log.calls.emplace_back(std::move(call), std::move(trace)); };
    log.Op(38);
    Put<std::int32_t>(log.bytes, 7);
    // The old record holds a whole number, while the public call takes a float: 7 becomes 7.0.
    add([](qnvEngine& e) { e.SetMoveID(7.0f); }, "SetMoveNumber(7)");
    log.Op(4);
    Put<std::int32_t>(log.bytes, 2);
    add([](qnvEngine& e) { e.SetOperation(2); }, "SetOperationID(ID)");
    log.OldCut(Point(2, 10, 8), Point(18, 10, 8));
    add([](qnvEngine& e) { e.Cut(At(2, 10, 8), At(18, 10, 8)); }, "Cut: ");
    log.Op(81);
    for (std::uint8_t f : {1, 0, 1, 1})
        Put<std::uint8_t>(log.bytes, f);
    // An empty start means that the wording of the trace is not compared. The trace must still be
    // there and carry the right step number.
    add([](qnvEngine& e) { e.SetMoveModesOfTool(true, false, true, true); }, "");
    log.Op(82);
    for (std::uint8_t f : {1, 0, 0, 0})
        Put<std::uint8_t>(log.bytes, f);
    add([](qnvEngine& e) { e.SetCuttingPartOfTool(true, false, false, false); }, "");
    log.OldCut(Point(10, 2, 7), Point(10, 18, 7.5f));
    add([](qnvEngine& e) { e.Cut(At(10, 2, 7), At(10, 18, 7.5f)); }, "Cut: ");
    log.Op(8);
    log.Doubles({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    // The empty call says that the replay must leave the stock alone: the record is read over its
    // twelve doubles and traced, and nothing is cut.
    add([](qnvEngine&) {}, "WireCut(startXYZ, endXYZ, startUV, endUV)");
    log.Op(78);
    add([](qnvEngine& e) { e.ClearMeasurementMarker(-1); }, "");
    log.Op(79);
    add([](qnvEngine& e) { e.ClearMeasurementDistance(-1); }, "");
    log.Op(115);
    Put<std::int32_t>(log.bytes, 16);
    add(
        [](qnvEngine& e)
        {
            // Changes one field of the settings in force, so the other fields stay equal to those
            // of the replaying engine.
            ArdevalUtil::qnvExperimentalSettings settings;
            e.GetExperimentalSettings(settings);
            settings.m_subVolumeSize = 16;
            e.SetExperimentalSettings(settings);
        },
        "SetSubVolumeSize(16)");
    log.Op(117);
    Put<float>(log.bytes, 0.75f);
    add([](qnvEngine& e) { e.SetMemoryLimit(0.75f); }, "");
    log.Op(83);
    log.Text(u"old.bin");
    // The replay just logs these loading records, so no file of that name is needed and the stock
    // has to stay as it was.
    add([](qnvEngine&) {}, "LoadSimulation(old.bin) - WARNING! Just logging");
    log.Op(93);
    log.Text(u"old.wp");
    add([](qnvEngine&) {}, "DeserializeCurrentStock(old.wp) WARNING! Just logging");
    log.Op(92);
    add([](qnvEngine&) {}, "DeserializeCurrentStock(stream) WARNING! Just logging");
    // Without the replay folder the move-list files are neither written nor read.
    log.Op(85);
    log.Text(u"list.sml");
    Put<std::uint8_t>(log.bytes, 0);
    add([](qnvEngine&) {}, "");
    log.Op(86);
    log.Text(u"list.sml");
    Put<std::uint8_t>(log.bytes, 0);
    add([](qnvEngine&) {}, "");
    // A real cut after a run of records that change no stock. If one of them were read with the
    // wrong length, this cut would come out wrong or not at all.
    log.OldCut(Point(2, 4, 8.5f), Point(18, 16, 8.5f));
    add([](qnvEngine& e) { e.Cut(At(2, 4, 8.5f), At(18, 16, 8.5f)); }, "Cut: ");
    // The older end of the simulation ends the replay.
    log.Op(13);
    add([](qnvEngine& e) { e.OnSimulationEnded(); }, "");
    return log;
}

// The retired records and old forms the old-log tests above replay.
const std::set<std::int32_t> kRetiredInOldLogs = {18, 80, 95, 96, 122, 130, 150, 151, 152, 164, 200, 201,
                                                  202, 207, 208, 209, 210, 211, 262};

// Each record of the player alone replays on the recorded stock to the stock
// its public call gives, step by step; the settings it stands for agree.
TEST_F(RecordingFullSession, PlayerOnlyRecordsReplayToTheStockOfTheirCalls)
{
    // Taken from a temporary engine before anything changes it, to be put back before the replay
    // and at the end.
    const float memoryLimit = qnvEngine().GetMemoryLimit();
    MakeMotionEngine();
    const PlayerOnlyLog records = PlayerOnlyRecords();
    Bytes log;
    {
        // As with the old move above, the file is read before the recording stops, so that the log
        // has no closing record in front of the appended ones.
        FlushedRecording head(*engine, "player_only");
        log = recordingtest::FileBytes(head.Path());
        engine->StopRecord();
    }
    log.insert(log.end(), records.bytes.begin(), records.bytes.end());
    const Elements before = StockOf(*engine);
    std::vector<Elements> after;
    for (const auto& call : records.calls)
    {
        // The calls run once the recording has stopped, so none of them gets into the log. The
        // snapshot after the call k is kept under the same index for the replay.
        call.first(*engine);
        after.push_back(StockOf(*engine));
    }
    ArdevalUtil::qnvExperimentalSettings mine;
    engine->GetExperimentalSettings(mine);
    const std::string path = recordingtest::TempLogPath("player_only");
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(log.data()), std::streamsize(log.size()));
    }
    qnvEngine replay;
    // One of the calls above has set the limit to 0.75. Setting the first value again means that
    // the 0.75 read at the end comes from the replayed record.
    replay.SetMemoryLimit(memoryLimit);
    replay.OpenRecord(misc::qnstring(path));
    ASSERT_EQ("1: LogSystemInformationString()", replay.NextStep().ToStdString());
    // Both engines must start from the same stock, or the later comparisons would say nothing
    // about the records.
    EXPECT_TRUE(before == StockOf(replay)) << "the head's stock";
    for (std::size_t k = 0; k < records.calls.size(); ++k)
    {
        std::string trace;
        try
        {
            trace = replay.NextStep().ToStdString();
        }
        catch (const misc::qnException& error)
        {
            FAIL() << "record " << k << ": " << misc::qnstring(error.GetFullMessage()).ToStdString();
        }
        // The last record ends the simulation, which gives an empty trace like the end of a log.
        // It is therefore kept apart from the check that demands a trace.
        if (k + 1 == records.calls.size())
            EXPECT_EQ("", trace) << "the end of the simulation";
        else
        {
            ASSERT_FALSE(trace.empty()) << "record " << k;
            // The system information was step 1, so the record k carries the number k + 2: the
            // first begins with "2: ". A position of 0 means that the trace starts with it.
            EXPECT_EQ(0u, trace.find(std::to_string(k + 2) + ": ")) << trace;
            const std::string& start = records.calls[k].second;
            if (!start.empty())
            {
                // The colon and the space put in front tie the text to the place right behind a
                // prefix, so it does not match in the middle of a word.
                EXPECT_NE(std::string::npos, trace.find(": " + start)) << trace;
            }
        }
        EXPECT_TRUE(after[k] == StockOf(replay)) << "stocks differ after record " << k << " (" << trace << ")";
    }
    // Guards the loop above, which would also pass if neither side cut. Index 2 is the first old
    // cut, after the move number and the operation; a record added before it shifts the index.
    EXPECT_FALSE(after[2] == after[1]) << "the old cut cuts";
    ArdevalUtil::qnvExperimentalSettings theirs;
    replay.GetExperimentalSettings(theirs);
    // The fixed number is checked first, since two engines that both ignored the setting would
    // still agree with each other.
    EXPECT_EQ(16, theirs.m_subVolumeSize);
    EXPECT_EQ(mine.m_subVolumeSize, theirs.m_subVolumeSize);
    EXPECT_FLOAT_EQ(0.75f, replay.GetMemoryLimit());
    // Puts the first value back, so the 0.75 does not stay behind after this test.
    replay.SetMemoryLimit(memoryLimit);
    std::remove(path.c_str());
}

// Every opcode the player accepts is met by the whole session on one of
// the data models, by the records above or by an old log's replay.
TEST_F(RecordingFullSession, EveryAcceptedOpcodeIsMetByTheSessionOrAnOldLog)
{
    // This test compares lists and plays nothing. The session checks its own lists when it runs,
    // whereas the one for the old logs is kept by hand and has to follow the cases in the tests
    // above.
    std::set<std::int32_t> met = SessionOpcodes(1);
    for (const std::int32_t code : SessionOpcodes(3))
        met.insert(code);
    for (const std::int32_t code : PlayerOnlyRecords().codes)
        met.insert(code);
    met.insert(kRetiredInOldLogs.begin(), kRetiredInOldLogs.end());
    std::vector<std::int32_t> missing;
    std::size_t accepted = 0;
    // Looks at the codes from 0 to 300. An opcode accepted above that range needs a higher bound
    // here to be seen.
    for (std::int32_t code = 0; code <= 300; ++code)
        if (Ardeval::qnvBinPlayer::IsAcceptedOpcode(std::uint32_t(code)))
        {
            ++accepted;
            if (met.count(code) == 0)
                missing.push_back(code);
        }
    // A fixed count, so a newly accepted or dropped opcode fails here even when the lists already
    // have it. The number then has to be changed along with them.
    EXPECT_EQ(197u, accepted);
    EXPECT_TRUE(missing.empty()) << "accepted opcodes no oracle meets: " << ::testing::PrintToString(missing);
}
} // namespace recording_full_session_test
