/*
 * Builds engines that carry enough state to make a save and load worth testing, moves that state
 * through memory streams and compares both ends. The fixture cuts a pocket, leaves moves in the
 * buffer and adds collision meshes; the transfer helpers write one engine's bytes and read them
 * into another. The comparison starts with named parts such as stock elements, move counts and
 * mesh distances, and ends with the snapshot bytes. Turning state is gathered into plain lists and
 * tuples first, so that two engines' fields can be compared in one step. A stream has a single
 * position for writing and reading, so it goes back to zero before each load.
 */
#pragma once
// What the tests of the engine's save and load operations share: the cut
// engine with buffered moves, targets and collision meshes, the snapshot
// bytes, and the turning model compared element by element.
#include "TargetMeshTestSupport.h"
#include "RecordingTestSupport.h"
#include "StockElementsTestSupport.h"
#include "engine/EngineCutTestSupport.h"
#include "engine/EngineTestSupport.h"
#include "persistence/LegacyPlayerSupport.h"
#include "persistence/PersistenceTestSupport.h"
#include "ScopedSettingSupport.h"
#include "SettingsTestSupport.h"

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvStockCallbacks.h>
#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/persistence/qnArdevalBoostArchives.h>
#include <qnArdevalCore/persistence/qnParametersRecords.h>
#include <qnArdevalCore/persistence/qnTargetRecords.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/engine/qnToolLoggerVisitor.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sstream>
#include <tuple>

namespace engine_persistence_test
{
using Ardeval::qnvEngine;
using enginecuttest::At;
using persistencetest::Bytes;
using P3 = cadcam::qnTPoint3d<float>;

using stockelements::Element;
using stockelements::Elements;

// Copies from the start of the buffer over the stream's full size, so the current position plays
// no part and the stream need not be rewound first.
inline Bytes ToBytes(misc::qnMemoryIOStream& stream)
{
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The engine's whole state as its snapshot bytes.
inline Bytes Snapshot(qnvEngine& engine)
{
    misc::qnMemoryIOStream stream;
    engine.SaveSimulation(stream);
    return ToBytes(stream);
}

// The whole simulation or the stock alone, saved and loaded into another engine.
inline void Transfer(qnvEngine& saved, qnvEngine& loaded, bool wholeSimulation)
{
    misc::qnMemoryIOStream bytes;
    if (wholeSimulation)
    {
        saved.SaveSimulation(bytes);
        // Writing leaves the position behind the last byte; without the rewind the load would
        // begin at the end of the data.
        bytes.SetPosition(0);
        loaded.LoadSimulation(bytes);
        return;
    }
    saved.SerializeCurrentStock(bytes);
    bytes.SetPosition(0);
    loaded.DeserializeCurrentStock(bytes);
}

// Turns stored or altered bytes back into a stream that is ready to load. Writing begins at the
// current position, so pass a fresh stream.
inline void Feed(misc::qnMemoryIOStream& stream, const Bytes& bytes)
{
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
}

// Returns the exception by value, so a derived type comes back as a plain qnException. When
// nothing is thrown the result has code -1 and a marker text, which makes a comparison with the
// expected message fail readably. Exceptions of other types pass through to the caller.
inline misc::qnException Caught(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& error)
    {
        return error;
    }
    return misc::qnException(-1, L"<no exception>");
}

// Widens char by char without decoding, which is right for ASCII text; a multi-byte character
// would become several wide ones.
inline std::wstring W(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Keeps the last job type and step count and the full list of messages. It never reports an abort,
// and SetAborted() is ignored, so an operation given this handler runs to its end.
class Progress final : public qnDravikArdevalProgressHandler
{
public:
    void SetJobType(std::int32_t type) override { jobType = type; }
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t count) override { steps = count; }
    std::uint32_t SetPos(std::uint32_t p) override { return p; }
    std::uint32_t Step(std::uint32_t c) override { return c; }
    // Clears the job type alone; the step count and messages stay readable after a reset.
    void Reset() override { jobType = -1; }
    void SetMessage(const misc::qnstring& message) override { messages.push_back(message.ToStdString()); }
    std::int32_t jobType = -1;
    std::uint32_t steps = 0;
    std::vector<std::string> messages;
};

class EnginePersistence : public enginecuttest::CutEngineTest
{
protected:
    void SetUp() override
    {
        enginecuttest::CutEngineTest::SetUp();
        MakeEngine();
    }

    // A stock of the model, a pocket cut into it, `buffered` moves left in
    // the buffer, parameters and two collision meshes that differ from a
    // fresh engine's.
    std::unique_ptr<qnvEngine> CutEngine(std::int32_t dataModel, int buffered, float spacing = 0.5f)
    {
        auto e = std::make_unique<qnvEngine>();
        // Data model and spacing are set before the stock cube is made, and the tool before the
        // first cut.
        e->ForceDataModel(dataModel);
        e->SetPrecision(spacing);
        e->SetStockCube(P3(0, 0, 0), P3(kSize, kSize, kTop), enginetest::kNone, enginetest::kNoneMax);
        e->SetTool(enginetooltest::EndMill(), 7);
        e->SetCollisionTolerance(0.125f);
        // Plunges from 12 to 8, runs 10 along x at that depth, then 10 along y while sinking to 7,
        // so the stock holds both level and sloping floors.
        e->Cut(At(5, 5, 12), At(5, 5, 8));
        e->Cut(At(5, 5, 8), At(15, 5, 8));
        e->Cut(At(15, 5, 8), At(15, 15, 7));
        for (int i = 0; i < buffered; ++i)
        {
            // Rows cycle through y 6 to 14 and end depths through 6.5, 6.4 and 6.3. Move 10, for
            // example, has y = 6 + 1 = 7 and ends at 6.4. The pattern repeats after nine moves, so
            // move 9 equals move 0.
            const float y = 6.0f + float(i % 9);
            e->BufferedCut(At(5, y, 6.5f), At(15, y, 6.5f - 0.1f * float(i % 3)));
        }
        Ardeval::qnvMeshCollisionChecker& checker = *e->GetMeshCollisionChecker();
        // The two meshes get lists of different length, two distances and one, so that swapped or
        // shortened lists show up in the comparison.
        checker.AddMesh(Box(30, 0, 0), {1.0f, 0.5f});
        checker.AddMesh(Box(0, 30, 5), {2.0f});
        return e;
    }
    // A box of 2 by 3 by 1 with its low corner at the given point: Box(30, 0, 0) spans x 30 to 32,
    // y 0 to 3 and z 0 to 1.
    static Ardeval::qnvMeshCollisionChecker::Mesh Box(float x, float y, float z)
    {
        using P3d = cadcam::qnTPoint3d<double>;
        return Ardeval::qnvMeshCollisionChecker::Mesh(new cadcam::qnTMesh<float>(
            targetmeshtest::MakeBox(P3d(x, y, z), P3d(x + 2.0, y + 3.0, z + 1.0), 1)));
    }
    // Compares named parts first, so that a failure says which part differs.
    void ExpectSameEngines(qnvEngine& a, qnvEngine& b)
    {
        EXPECT_EQ(Elements(a), Elements(b));
        EXPECT_EQ(a.GetSimulationList()->GetMoveCount(), b.GetSimulationList()->GetMoveCount());
        EXPECT_EQ(a.GetSimulationList()->tools.GetCount(), b.GetSimulationList()->tools.GetCount());
        EXPECT_EQ(a.GetSimulationPlayer()->nextMoveToSimulate, b.GetSimulationPlayer()->nextMoveToSimulate);
        EXPECT_EQ(a.GetSimulationPlayer()->activeToolBase, b.GetSimulationPlayer()->activeToolBase);
        EXPECT_EQ(a.GetParameters()->collisionTolerance, b.GetParameters()->collisionTolerance);
        const auto& ma = a.GetMeshCollisionChecker()->GetMeshes();
        const auto& mb = b.GetMeshCollisionChecker()->GetMeshes();
        // Must stop the function on a mismatch: the loop below ends on the first container alone
        // and would run past the end of a shorter second one.
        ASSERT_EQ(ma.size(), mb.size());
        for (auto i = ma.begin(), j = mb.begin(); i != ma.end(); ++i, ++j)
        {
            EXPECT_EQ(i->first, j->first);
            EXPECT_EQ(i->second->safetyDistances, j->second->safetyDistances);
        }
        // Covers whatever the named checks leave out, though a failure here tells only that the
        // bytes differ.
        EXPECT_EQ(Snapshot(a), Snapshot(b));
    }

    persistencetest::Folder folder;
};

// The turning model of a three-direction stock, element by element: both
// 1-D fields' nails, the instance's flags, axis and masks, the spindle state.
using TurningElement = std::tuple<int, std::size_t, float, float, float, float, std::int32_t>;
struct TurningState
{
    // Each tuple holds the field (0 radial, 1 axial), the nail index, the height, the three normal
    // components and the stamp, or 0 when stamps are left out.
    std::vector<TurningElement> elements;
    std::vector<bool> ortho, parallel;
    Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::SavedState state;
    std::tuple<bool, std::int32_t, std::int32_t, bool> spindle;
};

// Without a move list a loaded stock's next move stamps its own index:
// `stamps` false compares the geometry alone.
inline TurningState Turning(qnvEngine& engine, bool update, bool stamps)
{
    // The cast to a reference throws std::bad_cast for another kind of workpiece, so a wrong data
    // model ends the test here.
    auto& instance = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine.GetWorkpiece()).GetRotationalFieldInstance();
    TurningState t;
    // This call comes before the flags and masks are read, so with `update` set they are those
    // found after GetUpdatedField() has run.
    Ardeval::qnvRotationalField& field = update ? instance.GetUpdatedField() : instance.GetField();
    int which = 0;
    for (const Ardeval::qnvTDexelField1d* f : {field.radialNails.get(), field.axialNails.get()})
    {
        for (std::size_t k = 0; k < f->nails.size(); ++k)
            for (const Ardeval::qnvSurfaceElement& e : *f->nails[k])
                t.elements.emplace_back(which, k, e.height, e.vertexData.normal[0], e.vertexData.normal[1],
                                        e.vertexData.normal[2], stamps ? e.vertexData.stamp : 0);
        ++which;
    }
    t.ortho = instance.GetChangedOrthoNails();
    t.parallel = instance.GetChangedParallelNails();
    t.state = instance.GetSavedState();
    const Ardeval::qnvTurningSpindleState& s = instance.spindleState;
    t.spindle = std::make_tuple(s.turningDetected, s.mode, s.rotaryAxis, s.stockIsRotational);
    return t;
}

inline void ExpectSameTurning(const TurningState& a, const TurningState& b)
{
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(a.elements.empty());
    EXPECT_EQ(a.elements, b.elements);
    EXPECT_EQ(a.ortho, b.ortho);
    EXPECT_EQ(a.parallel, b.parallel);
    EXPECT_EQ(a.state.needsUpdate, b.state.needsUpdate);
    EXPECT_EQ(a.state.rotationalChangesPending, b.state.rotationalChangesPending);
    EXPECT_EQ(a.state.turningAxis, b.state.turningAxis);
    EXPECT_EQ(a.state.subVolumeMarks, b.state.subVolumeMarks);
    EXPECT_EQ(a.spindle, b.spindle);
}
} // namespace engine_persistence_test
