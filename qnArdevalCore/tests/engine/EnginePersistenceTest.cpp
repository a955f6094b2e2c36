// The engine's save and load operations as a user meets them: cut stocks and
// whole simulations saved, loaded into a fresh engine and compared nail by
// nail, the loaded engine simulating on like the saved one, and damaged or
// missing files leaving the engine exactly as it was.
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

// The parameters record as files of an older class version hold it, written
// by the record's own member list with that version.
namespace engine_persistence_test
{
template <unsigned int V> struct OlderParameters
{
    Ardeval::qnvParameters* parameters;
    template <class Archive> void serialize(Archive& archive, const unsigned int)
    {
        Ardeval::parametersrecord::Members(archive, *parameters, V);
    }
};
} // namespace engine_persistence_test
namespace boost
{
namespace serialization
{
template <unsigned int V> struct version<engine_persistence_test::OlderParameters<V>>
{
    typedef mpl::int_<V> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = V);
};
} // namespace serialization
} // namespace boost

namespace engine_persistence_test
{
using Ardeval::qnvEngine;
using enginecuttest::At;
using persistencetest::Bytes;
using P3 = cadcam::qnTPoint3d<float>;

using stockelements::Element;
using stockelements::Elements;

Bytes ToBytes(misc::qnMemoryIOStream& stream)
{
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// The engine's whole state as its snapshot bytes.
Bytes Snapshot(qnvEngine& engine)
{
    misc::qnMemoryIOStream stream;
    engine.SaveSimulation(stream);
    return ToBytes(stream);
}

// The whole simulation or the stock alone, saved and loaded into another engine.
void Transfer(qnvEngine& saved, qnvEngine& loaded, bool wholeSimulation)
{
    misc::qnMemoryIOStream bytes;
    if (wholeSimulation)
    {
        saved.SaveSimulation(bytes);
        bytes.SetPosition(0);
        loaded.LoadSimulation(bytes);
        return;
    }
    saved.SerializeCurrentStock(bytes);
    bytes.SetPosition(0);
    loaded.DeserializeCurrentStock(bytes);
}

void Feed(misc::qnMemoryIOStream& stream, const Bytes& bytes)
{
    stream.Write(bytes.data(), bytes.size());
    stream.SetPosition(0);
}

misc::qnException Caught(const std::function<void()>& call)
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

std::wstring W(const std::string& text) { return std::wstring(text.begin(), text.end()); }

class Progress final : public qnDravikArdevalProgressHandler
{
public:
    void SetJobType(std::int32_t type) override { jobType = type; }
    bool IsAborted() override { return false; }
    void SetAborted(bool) override {}
    void SetStepCount(std::uint32_t count) override { steps = count; }
    std::uint32_t SetPos(std::uint32_t p) override { return p; }
    std::uint32_t Step(std::uint32_t c) override { return c; }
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
        e->ForceDataModel(dataModel);
        e->SetPrecision(spacing);
        e->SetStockCube(P3(0, 0, 0), P3(kSize, kSize, kTop), enginetest::kNone, enginetest::kNoneMax);
        e->SetTool(enginetooltest::EndMill(), 7);
        e->SetCollisionTolerance(0.125f);
        e->Cut(At(5, 5, 12), At(5, 5, 8));
        e->Cut(At(5, 5, 8), At(15, 5, 8));
        e->Cut(At(15, 5, 8), At(15, 15, 7));
        for (int i = 0; i < buffered; ++i)
        {
            const float y = 6.0f + float(i % 9);
            e->BufferedCut(At(5, y, 6.5f), At(15, y, 6.5f - 0.1f * float(i % 3)));
        }
        Ardeval::qnvMeshCollisionChecker& checker = *e->GetMeshCollisionChecker();
        checker.AddMesh(Box(30, 0, 0), {1.0f, 0.5f});
        checker.AddMesh(Box(0, 30, 5), {2.0f});
        return e;
    }
    static Ardeval::qnvMeshCollisionChecker::Mesh Box(float x, float y, float z)
    {
        using P3d = cadcam::qnTPoint3d<double>;
        return Ardeval::qnvMeshCollisionChecker::Mesh(new cadcam::qnTMesh<float>(
            targetmeshtest::MakeBox(P3d(x, y, z), P3d(x + 2.0, y + 3.0, z + 1.0), 1)));
    }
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
        ASSERT_EQ(ma.size(), mb.size());
        for (auto i = ma.begin(), j = mb.begin(); i != ma.end(); ++i, ++j)
        {
            EXPECT_EQ(i->first, j->first);
            EXPECT_EQ(i->second->safetyDistances, j->second->safetyDistances);
        }
        EXPECT_EQ(Snapshot(a), Snapshot(b));
    }

    persistencetest::Folder folder;
};

TEST_F(EnginePersistence, ASavedSimulationSimulatesOnLikeTheSavedEngine)
{
    for (const std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        std::unique_ptr<qnvEngine> saved = CutEngine(model, 6, model == 1 ? 0.25f : 0.5f);
        ASSERT_LT(saved->GetSimulationPlayer()->nextMoveToSimulate, saved->GetSimulationList()->GetMoveCount());
        // A refinement request is pending while the save runs.
        enginetest::RequestIdleRefine(*saved->GetStockRefine());
        const std::wstring file = folder.WFile("pocket" + std::to_string(model) + ".bin");
        saved->SaveSimulation(file);
        EXPECT_EQ(persistencetest::ReadFile(folder.File("pocket" + std::to_string(model) + ".bin"))[0], 'Z');

        auto loaded = std::make_unique<qnvEngine>();
        loaded->LoadSimulation(file);
        ASSERT_NE(loaded->GetWorkpiece(), nullptr);
        ExpectSameEngines(*saved, *loaded);

        // The buffered moves and the next ones run alike in both.
        for (qnvEngine* e : {saved.get(), loaded.get()})
        {
            std::vector<Ardeval::qnvMoveReport> reports;
            e->SimulateBufferedCuts(reports);
            EXPECT_EQ(reports.size(), 6u);
        }
        ExpectSameEngines(*saved, *loaded);
        for (qnvEngine* e : {saved.get(), loaded.get()})
        {
            e->Cut(At(15, 15, 7), At(10, 12, 5));
        }
        ExpectSameEngines(*saved, *loaded);
    }
}

// A longer job with a target: 100 moves buffered at the save, then 50 more
// cut in both engines.
TEST_F(EnginePersistence, AJobWithATargetAndManyBufferedMovesGoesOnAlike)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(3, 100);
    using P3d = cadcam::qnTPoint3d<double>;
    saved->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(new cadcam::qnTMesh<float>(
                         targetmeshtest::MakeBox(P3d(2, 2, 0), P3d(18, 18, 6), 2))),
                     false);
    ASSERT_EQ(saved->GetTargets(), 1);
    const std::wstring file = folder.WFile("job.bin");
    saved->SaveSimulation(file);
    auto loaded = std::make_unique<qnvEngine>();
    loaded->LoadSimulation(file);
    EXPECT_EQ(loaded->GetTargets(), 1);
    ExpectSameEngines(*saved, *loaded);
    for (qnvEngine* e : {saved.get(), loaded.get()})
    {
        std::vector<Ardeval::qnvMoveReport> reports;
        e->SimulateBufferedCuts(reports);
        EXPECT_EQ(reports.size(), 100u);
        for (int i = 0; i < 50; ++i)
        {
            const float x = 4.0f + float(i % 7) * 2.0f;
            e->Cut(At(x, 4, 6.0f - 0.02f * float(i)), At(x, 16, 6.0f - 0.02f * float(i)));
        }
    }
    ExpectSameEngines(*saved, *loaded);
    std::vector<ArdevalUtil::GougeReport> a, b;
    saved->GetGougeList(0.1f, a);
    loaded->GetGougeList(0.1f, b);
    EXPECT_EQ(a.size(), b.size());
}

// The turning model of a three-direction stock, element by element: both
// 1-D fields' nails, the instance's flags, axis and masks, the spindle state.
using TurningElement = std::tuple<int, std::size_t, float, float, float, float, std::int32_t>;
struct TurningState
{
    std::vector<TurningElement> elements;
    std::vector<bool> ortho, parallel;
    Ardeval::qnvUpdatedRenderable_RotationalFieldInstance::SavedState state;
    std::tuple<bool, std::int32_t, std::int32_t, bool> spindle;
};

// Without a move list a loaded stock's next move stamps its own index:
// `stamps` false compares the geometry alone.
TurningState Turning(qnvEngine& engine, bool update, bool stamps)
{
    auto& instance = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine.GetWorkpiece()).GetRotationalFieldInstance();
    TurningState t;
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

void ExpectSameTurning(const TurningState& a, const TurningState& b)
{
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

// A stock turned about X keeps its turning field through the stock section
// and the whole snapshot, and the next turning move cuts both alike.
TEST_F(EnginePersistence, ATurnedStockKeepsItsTurningField)
{
    const auto frame = [](float x, float z)
    {
        MATH::Frame<float> f;
        f.position = P3(x, 0, z);
        return f;
    };
    for (const bool wholeSimulation : {false, true})
    {
        SCOPED_TRACE(wholeSimulation);
        auto saved = std::make_unique<qnvEngine>();
        saved->ForceDataModel(3);
        saved->SetPrecision(0.5f);
        saved->SetStockCylinder(20, 5, P3(0, 0, 0), P3(1, 0, 0), enginetest::kNone, enginetest::kNoneMax);
        saved->SetTurningSpindleMode(1);
        saved->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
        saved->Cut(frame(10, 9), frame(10, 6));
        saved->Cut(frame(10, 6), frame(12, 6));

        auto loaded = std::make_unique<qnvEngine>();
        Transfer(*saved, *loaded, wholeSimulation);
        if (!wholeSimulation)
        {
            loaded->SetTurningSpindleMode(1);
            loaded->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
        }
        ASSERT_NE(loaded->GetWorkpiece(), nullptr);
        ExpectSameTurning(Turning(*saved, false, true), Turning(*loaded, false, true));
        EXPECT_EQ(Elements(*saved), Elements(*loaded));

        for (qnvEngine* e : {saved.get(), loaded.get()})
        {
            e->Cut(frame(12, 6), frame(12, 5));
            e->Cut(frame(12, 5), frame(15, 5));
        }
        ExpectSameTurning(Turning(*saved, true, wholeSimulation), Turning(*loaded, true, wholeSimulation));
        EXPECT_EQ(Elements(*saved, wholeSimulation), Elements(*loaded, wholeSimulation));
    }
}

TEST_F(EnginePersistence, StocksRoundTripThroughFilesAndStreams)
{
    for (const std::int32_t model : {1, 2, 3})
    {
        SCOPED_TRACE(model);
        std::unique_ptr<qnvEngine> saved = CutEngine(model, 0);
        const std::vector<Element> expected = Elements(*saved);
        ASSERT_FALSE(expected.empty());

        const std::wstring file = folder.WFile("stock.wp");
        saved->SerializeCurrentStock(file);
        auto fromFile = std::make_unique<qnvEngine>();
        fromFile->DeserializeCurrentStock(file);
        EXPECT_EQ(Elements(*fromFile), expected);

        misc::qnMemoryIOStream first;
        saved->SerializeCurrentStock(first);
        first.SetPosition(0);
        auto fromStream = std::make_unique<qnvEngine>();
        const std::uint64_t counter = *fromStream->GetStockChangeCounter();
        fromStream->DeserializeCurrentStock(first);
        EXPECT_EQ(Elements(*fromStream), expected);
        EXPECT_EQ(*fromStream->GetStockChangeCounter(), counter + 1);
        // save, load, save: the same bytes.
        misc::qnMemoryIOStream second;
        fromStream->SerializeCurrentStock(second);
        EXPECT_EQ(ToBytes(first), ToBytes(second));
        // A file without the "ZLIB" tag is read plain.
        persistencetest::WriteFile(folder.File("plain.wp"), ToBytes(first));
        auto fromPlain = std::make_unique<qnvEngine>();
        fromPlain->DeserializeCurrentStock(folder.WFile("plain.wp"));
        EXPECT_EQ(Elements(*fromPlain), expected);
    }
}

TEST_F(EnginePersistence, AStockSectionWithoutStockKeepsTheEnginesStock)
{
    auto empty = std::make_unique<qnvEngine>();
    misc::qnMemoryIOStream stream;
    empty->SerializeCurrentStock(stream);
    // The archive's 9-byte header and the false flag.
    ASSERT_EQ(stream.GetSize(), 10u);
    EXPECT_EQ(stream.GetBuffer()[9], 0);
    stream.SetPosition(0);
    Ardeval::qnvWorkpiece* before = engine->GetWorkpiece();
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    engine->DeserializeCurrentStock(stream);
    EXPECT_EQ(engine->GetWorkpiece(), before);
    EXPECT_EQ(*engine->GetStockChangeCounter(), counter + 1);
    // Saving a simulation needs a stock; an existing file keeps its bytes.
    persistencetest::WriteFile(folder.File("old.bin"), {1, 2, 3});
    EXPECT_EQ(Caught([&] { empty->SaveSimulation(folder.WFile("old.bin")); }).GetMessage(),
              L"Velmor: Active workpiece is not initialized!");
    EXPECT_EQ(persistencetest::ReadFile(folder.File("old.bin")), (Bytes{1, 2, 3}));
}

// Only a stock holder that someone else shares too is reported after a load.
TEST_F(EnginePersistence, ASharedStockHolderIsReportedAfterALoad)
{
    const std::string warning = "Ardeval::qnvEngine::DeserializeCurrentStock: Warning!!! Stock autopointer's "
                                "reference count exceeds 1. m_apWorkpiece.GetRefCount()=";
    settingstest::DebugCapture capture;
    misc::qnMemoryIOStream stock;
    engine->SerializeCurrentStock(stock);
    stock.SetPosition(0);
    engine->DeserializeCurrentStock(stock);
    EXPECT_EQ(capture.Text().find(warning), std::string::npos) << "the loaded stock is the engine's alone";

    auto empty = std::make_unique<qnvEngine>();
    misc::qnMemoryIOStream none;
    empty->SerializeCurrentStock(none);
    none.SetPosition(0);
    const qnvEngine::WorkpieceHolder shared = engine->GetStockHolder();
    engine->DeserializeCurrentStock(none);
    EXPECT_NE(capture.Text().find(warning + "2"), std::string::npos) << capture.Text();
}

TEST_F(EnginePersistence, MoveListsAndParametersRoundTrip)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(1, 5);
    const std::wstring moves = folder.WFile("moves.mov");
    saved->SerializeSimulatedMoveList(moves);
    engine->DeserializeSimulatedMoveList(moves);
    EXPECT_EQ(engine->GetSimulationList()->GetMoveCount(), saved->GetSimulationList()->GetMoveCount());
    EXPECT_EQ(engine->GetSimulationPlayer()->nextMoveToSimulate, saved->GetSimulationPlayer()->nextMoveToSimulate);
    misc::qnMemoryIOStream a, b;
    saved->SerializeSimulatedMoveList(a);
    engine->SerializeSimulatedMoveList(b);
    EXPECT_EQ(ToBytes(a), ToBytes(b));

    const std::wstring parameters = folder.WFile("parameters.bin");
    saved->GetParameters()->experimentalSettings.m_subVolumeSize = 16;
    saved->SaveParameters(parameters);
    engine->LoadParameters(parameters);
    EXPECT_EQ(engine->GetParameters()->collisionTolerance, 0.125f);
    EXPECT_EQ(engine->GetParameters()->experimentalSettings.m_subVolumeSize, 16);
}

TEST_F(EnginePersistence, ASnapshotReadsExactlyItsOwnBytes)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(3, 4);
    misc::qnMemoryIOStream stream;
    saved->SaveSimulation(stream);
    const std::uint64_t end = stream.GetSize();
    {
        misc::qnBOBoostArchive next(&stream);
        next << std::int32_t(77);
    }
    const std::uint8_t record[3] = {9, 8, 7};
    stream.Write(record, 3);
    stream.SetPosition(0);
    engine->LoadSimulation(stream);
    EXPECT_EQ(stream.GetPosition(), end);
    misc::qnBIBoostArchive next(&stream);
    std::int32_t value = 0;
    next >> value;
    EXPECT_EQ(value, 77);
    std::uint8_t read[3] = {};
    std::uint64_t length = 3;
    stream.Read(read, length);
    EXPECT_EQ(std::memcmp(read, record, 3), 0);
    EXPECT_EQ(stream.GetRemainingBytes(), 0u);
}

TEST_F(EnginePersistence, DamagedFilesLeaveTheEngineAsItWas)
{
    std::unique_ptr<qnvEngine> source = CutEngine(3, 6);
    const Bytes snapshot = Snapshot(*source);
    std::unique_ptr<qnvEngine> target = CutEngine(1, 3);
    target->SetCollisionTolerance(0.5f);
    const Bytes before = Snapshot(*target);
    const std::vector<Element> stockBefore = Elements(*target);

    for (const double at : {0.0005, 0.05, 0.3, 0.6, 0.9, 0.999})
    {
        SCOPED_TRACE(at);
        const Bytes cut(snapshot.begin(), snapshot.begin() + std::ptrdiff_t(double(snapshot.size()) * at));
        persistencetest::WriteFile(folder.File("cut.bin"), cut);
        const misc::qnException error = Caught([&] { target->LoadSimulation(folder.WFile("cut.bin")); });
        EXPECT_EQ(error.GetCode(), 10008);
        EXPECT_EQ(error.GetMessage(), L"Unknown error.");
        EXPECT_FALSE(error.GetChain().empty()) << "the cause travels with it";
        misc::qnMemoryIOStream stream;
        Feed(stream, cut);
        EXPECT_NE(Caught([&] { target->LoadSimulation(stream); }).GetCode(), -1);
        EXPECT_EQ(Snapshot(*target), before);
    }
    // A damaged compressed file.
    source->SaveSimulation(folder.WFile("whole.bin"));
    Bytes zlib = persistencetest::ReadFile(folder.File("whole.bin"));
    zlib.resize(zlib.size() / 2);
    persistencetest::WriteFile(folder.File("half.bin"), zlib);
    EXPECT_EQ(Caught([&] { target->LoadSimulation(folder.WFile("half.bin")); }).GetCode(), 10008);
    EXPECT_EQ(Snapshot(*target), before);

    // A damaged stock and a damaged move list pass their own errors; nothing changes.
    misc::qnMemoryIOStream stock, moves;
    source->SerializeCurrentStock(stock);
    source->SerializeSimulatedMoveList(moves);
    for (misc::qnMemoryIOStream* whole : {&stock, &moves})
    {
        const Bytes all = ToBytes(*whole);
        for (const double at : {0.1, 0.5, 0.95})
        {
            SCOPED_TRACE(at);
            misc::qnMemoryIOStream damaged;
            Feed(damaged, Bytes(all.begin(), all.begin() + std::ptrdiff_t(double(all.size()) * at)));
            const misc::qnException error = Caught(
                [&]
                {
                    if (whole == &stock)
                        target->DeserializeCurrentStock(damaged);
                    else
                        target->DeserializeSimulatedMoveList(damaged);
                });
            EXPECT_NE(error.GetCode(), -1);
            EXPECT_NE(error.GetCode(), 10008);
            EXPECT_EQ(Elements(*target), stockBefore);
            EXPECT_EQ(Snapshot(*target), before);
        }
    }
}

TEST_F(EnginePersistence, MissingFilesAndForeignErrors)
{
    const Bytes before = Snapshot(*engine);
    const misc::qnException missing = Caught([&] { engine->LoadSimulation(folder.WFile("none.bin")); });
    EXPECT_EQ(missing.GetCode(), 3601);
    EXPECT_EQ(missing.GetMessage(), L"Unknown error.");
    EXPECT_EQ(Caught([&] { engine->DeserializeSimulatedMoveList(folder.WFile("none.mov")); }).GetMessage(),
              L"Ardeval::qnvEngine::DeserializeSimulatedMoveList: file not found: " + folder.WFile("none.mov"));
    EXPECT_NE(Caught([&] { engine->DeserializeCurrentStock(folder.WFile("none.wp")); }).GetCode(), -1);
    EXPECT_EQ(Snapshot(*engine), before);

    // A parameters record of a class version above the engine's: boost's own
    // error, reaching the caller as the library's with the operation's name.
    misc::qnMemoryIOStream plain;
    {
        misc::qnBOBoostArchive archive(&plain);
        archive << static_cast<const Ardeval::qnvParameters&>(*engine->GetParameters());
    }
    Bytes bytes = ToBytes(plain);
    ASSERT_EQ(bytes[10], 4) << "the tracking byte, then the class version";
    bytes[10] = 9;
    persistencetest::WriteFile(folder.File("future.par"), bytes);
    const misc::qnException foreign = Caught([&] { engine->LoadParameters(folder.WFile("future.par")); });
    EXPECT_EQ(foreign.GetCode(), 0);
    EXPECT_EQ(foreign.GetMessage().find(L"Ardeval::qnvEngine::LoadParameters: "), 0u) << foreign.GetMessage();
    EXPECT_EQ(Snapshot(*engine), before);
}

TEST_F(EnginePersistence, ASaveThatFailsHalfWayLeavesTheOldFileWhole)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(3, 2);
    const Bytes old = persistencetest::Pattern(100, 7);
    const std::vector<std::pair<const char*, std::function<void(const std::wstring&)>>> saves = {
        {"SaveSimulation", [&](const std::wstring& f) { saved->SaveSimulation(f); }},
        {"SerializeCurrentStock", [&](const std::wstring& f) { saved->SerializeCurrentStock(f); }},
        {"SerializeSimulatedMoveList", [&](const std::wstring& f) { saved->SerializeSimulatedMoveList(f); }},
        {"SaveParameters", [&](const std::wstring& f) { saved->SaveParameters(f); }},
    };
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& save : saves)
    {
        SCOPED_TRACE(save.first);
        persistencetest::WriteFile(folder.File("old.bin"), old);
        rlimit saved_limit;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
        rlimit small = saved_limit;
        // Below every file's size: the parameters' is the smallest.
        small.rlim_cur = save.first == std::string("SaveParameters") ? 20 : 300;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const misc::qnException error = Caught([&] { save.second(folder.WFile("old.bin")); });
        ::setrlimit(RLIMIT_FSIZE, &saved_limit);
        EXPECT_NE(error.GetCode(), -1) << "the write beyond the limit fails";
        EXPECT_EQ(persistencetest::ReadFile(folder.File("old.bin")), old);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.bin"}) << "no half-written file stays";
    }
    std::signal(SIGXFSZ, SIG_DFL);
}
TEST_F(EnginePersistence, RecordsAndProgressOfEachOperation)
{
    std::unique_ptr<qnvEngine> e = CutEngine(1, 0);
    Progress progress;
    e->SetProgressHandler(&progress);
    const std::wstring file = folder.WFile("recorded.bin");
    misc::qnMemoryIOStream stream;

    e->SaveSimulation(stream);
    EXPECT_EQ(progress.jobType, 11);
    EXPECT_EQ(progress.steps, 900u) << "a 3-axis stock with nails";
    e->SaveSimulation(file);
    stream.SetPosition(0);
    e->LoadSimulation(stream);
    e->LoadSimulation(file);
    EXPECT_EQ(progress.jobType, 12);
    EXPECT_EQ(progress.steps, 1000u);
    misc::qnMemoryIOStream stock;
    e->SerializeCurrentStock(stock);
    stock.SetPosition(0);
    e->DeserializeCurrentStock(stock);
    {
        // Saving records the name; loading the name and what was loaded.
        recordingtest::FlushedRecording log(*e, "persistence");
        e->SaveSimulation(file);
        e->SerializeCurrentStock(stock);
        stream.SetPosition(0);
        e->LoadSimulation(stream);
        stock.SetPosition(0);
        e->DeserializeCurrentStock(stock);
        const std::size_t recorded = log.Records().size();
        EXPECT_EQ(84, log.FirstOpcode());
        e->SaveParameters(folder.WFile("p.bin"));
        misc::qnMemoryIOStream moves;
        e->SerializeSimulatedMoveList(moves);
        EXPECT_EQ(recorded, log.Records().size()) << "neither is recorded";
        e->StopRecord();
        const std::vector<std::string> traces = recordingtest::ReplayTraces(log.Path());
        const std::string name = misc::qnstring(file).ToStdString();
        EXPECT_EQ((std::vector<std::string>{"1: LogSystemInformationString()", "2: SaveSimulation(" + name + ")",
                                            "3: SerializeCurrentStock(stream)",
                                            "4: LoadSimulation((loaded simulation from stream))",
                                            "5: DeserializeCurrentStock((stream))"}),
                  traces);
    }
    e->SetProgressHandler(nullptr);

    std::unique_ptr<qnvEngine> three = CutEngine(3, 0);
    three->SetProgressHandler(&progress);
    three->SaveSimulation(stream);
    EXPECT_EQ(progress.steps, 900u) << "300 for each of three nail directions";
    using P3d = cadcam::qnTPoint3d<double>;
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> box(
        new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(P3d(0, 0, 0), P3d(10, 10, 5), 1)));
    three->SetTarget(box, false);
    three->SaveSimulation(stream);
    EXPECT_EQ(progress.steps, 1000u) << "100 more with a target";
    three->SetProgressHandler(nullptr);

    auto meshStock = std::make_unique<qnvEngine>();
    meshStock->SetPrecision(0.5f);
    static_cast<Ardeval::qnvEngineInterface&>(*meshStock)
        .SetStock(Ardeval::qnvInitStockMesh(box), 0.0f, P3(0, 0, 0), P3(0, 0, 0));
    meshStock->SetProgressHandler(&progress);
    meshStock->SaveSimulation(stream);
    EXPECT_EQ(progress.steps, 1000u) << "100 more for an initial mesh with triangles";
    meshStock->SetProgressHandler(nullptr);
}

TEST_F(EnginePersistence, ResettingTheVertexDataOnLoad)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(1, 0);
    const std::vector<Element> cut = Elements(*saved);
    const Bytes snapshot = Snapshot(*saved);
    misc::qnMemoryIOStream stockBytes;
    saved->SerializeCurrentStock(stockBytes);
    const Bytes stock = ToBytes(stockBytes);
    const auto stamped = [](const std::vector<Element>& elements)
    {
        return std::count_if(elements.begin(), elements.end(), [](const Element& x) { return std::get<5>(x) != 0; });
    };
    ASSERT_GT(stamped(cut), 0);
    // setting -> (the stock load resets, the simulation load resets)
    const std::vector<std::tuple<int, bool, bool>> cases = {{-1, true, false}, {0, false, false}, {1, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::get<0>(c));
        settingstest::ScopedSetting<int> setting(&Ardeval::qnvEngineDebug::m_WhenLoadingStockResetVertexData, std::get<0>(c));
        misc::qnMemoryIOStream a, b;
        Feed(a, stock);
        Feed(b, snapshot);
        auto viaStock = std::make_unique<qnvEngine>();
        viaStock->DeserializeCurrentStock(a);
        auto viaSimulation = std::make_unique<qnvEngine>();
        viaSimulation->LoadSimulation(b);
        EXPECT_EQ(stamped(Elements(*viaStock)) == 0, std::get<1>(c));
        EXPECT_EQ(stamped(Elements(*viaSimulation)) == 0, std::get<2>(c));
    }
}

// The stock section read without an engine: the same nails as an engine's
// load, a stock of no engine, and a section without a stock keeps the holder.
TEST_F(EnginePersistence, AStockLoadsFromItsSectionWithoutAnEngine)
{
    for (const std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        std::unique_ptr<qnvEngine> saved = CutEngine(model, 0);
        const std::wstring file = folder.WFile("free.wp");
        saved->SerializeCurrentStock(file);
        auto viaEngine = std::make_unique<qnvEngine>();
        viaEngine->DeserializeCurrentStock(file);

        Progress progress;
        misc::qnAutoPointer<Ardeval::qnvWorkpiece> holder;
        {
            const std::unique_ptr<misc::qnBinInputStream> stream = Ardeval::CreateBinInputStreamForFile(file);
            Ardeval::LoadStockFromBinStream(holder, *stream, true, &progress);
        }
        ASSERT_FALSE(holder.IsNull());
        EXPECT_EQ(progress.messages, std::vector<std::string>{"Loading Stock..."});
        EXPECT_EQ(holder->GetOwner(), nullptr);
        EXPECT_EQ(model == 3, dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(holder.Get()) != nullptr);
        stockelements::Collector loaded;
        Ardeval::NailIteration::Iterate(*holder, loaded);
        EXPECT_EQ(loaded.elements, Elements(*viaEngine));

        // A bound stock cuts like the engine's own.
        auto binder = std::make_unique<qnvEngine>();
        binder->BindWorkpiece(*holder, Ardeval::qnvStockCallbacks());
        EXPECT_EQ(holder->GetOwner(), binder.get());
    }
    auto empty = std::make_unique<qnvEngine>();
    misc::qnMemoryIOStream none;
    empty->SerializeCurrentStock(none);
    none.SetPosition(0);
    misc::qnAutoPointer<Ardeval::qnvWorkpiece> kept;
    {
        const std::unique_ptr<misc::qnBinInputStream> stream =
            Ardeval::CreateBinInputStreamForFile(folder.WFile("free.wp"));
        Ardeval::LoadStockFromBinStream(kept, *stream, false, nullptr);
    }
    Ardeval::qnvWorkpiece* before = kept.Get();
    ASSERT_NE(before, nullptr);
    Ardeval::LoadStockFromBinStream(kept, none, false, nullptr);
    EXPECT_EQ(kept.Get(), before);
    misc::qnMemoryIOStream damaged;
    Feed(damaged, Bytes{1, 2, 3});
    misc::qnAutoPointer<Ardeval::qnvWorkpiece> untouched;
    EXPECT_NE(Caught([&] { Ardeval::LoadStockFromBinStream(untouched, damaged, false, nullptr); }).GetCode(), -1);
    EXPECT_TRUE(untouched.IsNull());
}

TEST_F(EnginePersistence, OlderSnapshotVersionsLackTheirLaterSections)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(1, 0);
    Ardeval::StockRefine::SavedState layout = saved->GetStockRefine()->GetSavedState();
    Ardeval::StockRefinedBox box;
    const float corners[6] = {1, 1, 1, 4, 4, 4};
    std::copy(corners, corners + 6, box.box);
    box.factor = 2;
    layout.autoLayout = {box};
    saved->GetStockRefine()->RestoreSavedState(layout);
    const Bytes snapshot = Snapshot(*saved);
    ASSERT_EQ(std::string(snapshot.begin(), snapshot.begin() + 4), "QNVL");
    // archive version -> (refinement layout boxes, collision meshes)
    const std::vector<std::tuple<std::int32_t, std::size_t, std::size_t>> cases = {
        {701, 0, 0}, {702, 1, 0}, {717, 1, 0}, {718, 1, 2}, {882, 1, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::get<0>(c));
        Bytes older = snapshot;
        const std::int32_t version = std::get<0>(c);
        std::memcpy(older.data() + 4, &version, 4);
        misc::qnMemoryIOStream stream;
        Feed(stream, older);
        auto loaded = std::make_unique<qnvEngine>();
        loaded->LoadSimulation(stream);
        EXPECT_EQ(loaded->GetStockRefine()->GetSavedState().autoLayout.size(), std::get<1>(c));
        EXPECT_EQ(loaded->GetMeshCollisionChecker()->GetMeshCount(), std::get<2>(c));
        EXPECT_EQ(Elements(*loaded), Elements(*saved));
    }
    saved->GetStockRefine()->StopRefine();
}
// The targets section of version 712 or older has no flag byte: the flag is 1.
TEST_F(EnginePersistence, OlderTargetSectionsHaveNoFlagByte)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(1, 0);
    using P3d = cadcam::qnTPoint3d<double>;
    saved->SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>(
                         new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(P3d(2, 2, 0), P3d(18, 18, 6), 1))),
                     false);
    ASSERT_FALSE(saved->GetTargetComparisonHandler()->GetTryToCloseBorders());
    const Bytes snapshot = Snapshot(*saved);
    // The archives' headers: parameters, stock, targets, list, collision meshes.
    const Bytes head = {'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1};
    std::vector<std::size_t> at;
    for (auto i = std::search(snapshot.begin(), snapshot.end(), head.begin(), head.end()); i != snapshot.end();
         i = std::search(i + 1, snapshot.end(), head.begin(), head.end()))
        at.push_back(std::size_t(i - snapshot.begin()));
    ASSERT_EQ(at.size(), 5u);
    Bytes older(snapshot.begin(), snapshot.begin() + std::ptrdiff_t(at[3]) - 1);
    ASSERT_EQ(snapshot[at[3] - 1], 0) << "the flag byte ends the targets section";
    const std::int32_t version = 712;
    std::memcpy(older.data() + at[2] + 4, &version, 4);
    older.insert(older.end(), snapshot.begin() + std::ptrdiff_t(at[3]), snapshot.end());
    misc::qnMemoryIOStream stream;
    Feed(stream, older);
    auto loaded = std::make_unique<qnvEngine>();
    loaded->LoadSimulation(stream);
    ASSERT_EQ(loaded->GetTargets(), 1);
    EXPECT_TRUE(loaded->GetTargetComparisonHandler()->GetTryToCloseBorders());
    EXPECT_EQ(stream.GetRemainingBytes(), 0u) << "every later section read whole";
    EXPECT_EQ(Elements(*loaded), Elements(*saved));
}

// A plain box geometry's record holds no box: the stock and the engine still
// come back spanning that box, through a snapshot and through the stock alone,
// and the loaded engine resets to it.
TEST_F(EnginePersistence, APlainBoxStockLoadsWithItsBox)
{
    using Box = Ardeval::qnvInitStockGeometry::Box;
    const auto corners = [](qnvEngine& e)
    {
        const Box& b = e.GetWorkpiece()->GetInitialGeometry()->GetBoundingBox();
        return std::vector<float>{b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
    };
    const std::vector<float> expected{1, 0, -1, 7, 4, 3};
    for (const std::int32_t model : {1, 3})
    {
        for (const bool wholeSimulation : {true, false})
        {
            SCOPED_TRACE(testing::Message() << model << (wholeSimulation ? " snapshot" : " stock"));
            auto saved = std::make_unique<qnvEngine>();
            saved->ForceDataModel(model);
            saved->SetPrecision(0.5f);
            const Ardeval::qnvInitStockGeometry plain(Box(P3(1, 0, -1), P3(7, 4, 3)));
            saved->SetStock(plain, 3e38f, P3(0, 0, 0), P3(0, 0, 0));
            auto loaded = std::make_unique<qnvEngine>();
            loaded->ForceDataModel(model);
            Transfer(*saved, *loaded, wholeSimulation);
            ASSERT_NE(loaded->GetWorkpiece(), nullptr);
            EXPECT_EQ(expected, corners(*loaded));
            EXPECT_EQ(Elements(*saved), Elements(*loaded));
            if (!wholeSimulation)
                continue;
            loaded->ResetToInitialStock();
            ASSERT_NE(loaded->GetWorkpiece(), nullptr);
            EXPECT_EQ(expected, corners(*loaded)) << "reset to the loaded engine's geometry";
            EXPECT_EQ(Elements(*saved), Elements(*loaded));
        }
    }
}
// Where the snapshot's five archives begin: parameters, stock, targets, list,
// collision meshes.
std::vector<std::size_t> ArchiveStarts(const Bytes& snapshot)
{
    const Bytes head = {'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1};
    std::vector<std::size_t> at;
    for (auto i = std::search(snapshot.begin(), snapshot.end(), head.begin(), head.end()); i != snapshot.end();
         i = std::search(i + 1, snapshot.end(), head.begin(), head.end()))
        at.push_back(std::size_t(i - snapshot.begin()));
    return at;
}

// The snapshot with its targets section replaced.
Bytes WithTargetsSection(const Bytes& snapshot, const Bytes& targets)
{
    const std::vector<std::size_t> at = ArchiveStarts(snapshot);
    EXPECT_EQ(at.size(), 5u);
    Bytes result(snapshot.begin(), snapshot.begin() + std::ptrdiff_t(at[2]));
    result.insert(result.end(), targets.begin(), targets.end());
    result.insert(result.end(), snapshot.begin() + std::ptrdiff_t(at[3]), snapshot.end());
    return result;
}

misc::qnAutoPointer<cadcam::qnTMesh<float>> TargetBox(double top, int k)
{
    using P3d = cadcam::qnTPoint3d<double>;
    return misc::qnAutoPointer<cadcam::qnTMesh<float>>(
        new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(P3d(2, 2, 0), P3d(18, 18, top), k)));
}

const cadcam::qnTMesh<float>* TargetMeshOf(qnvEngine& engine, std::int32_t id)
{
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
    engine.GetTarget(mesh, id);
    return mesh.Get();
}

// The targets are the handler's map of target surfaces: every id with its
// tolerances and colour comes back, a mesh shared by two targets is stored
// once and loads as one mesh, and the comparison flag is kept.
TEST_F(EnginePersistence, TargetsComeBackWithTheirSettingsAndSharedMeshes)
{
    const auto withTargets = [&](bool shareMesh)
    {
        std::unique_ptr<qnvEngine> e = CutEngine(1, 0);
        const auto first = TargetBox(6, 2);
        Ardeval::qnvTargetDescription a, b, c;
        a.mesh = first;
        a.gougeTolerance = -0.25f;
        a.excessTolerance = 0.5f;
        b.mesh = shareMesh ? first : TargetBox(6, 2);
        b.gougeTolerance = -0.125f;
        b.excessTolerance = 0.75f;
        b.color[0] = 0.0f;
        b.color[2] = 1.0f;
        c.mesh = TargetBox(4, 1);
        e->SetTargets({a, b, c}, true);
        e->SetTargetColor(0.2f, 0.4f, 0.6f, 0.8f, 2);
        return e;
    };
    std::unique_ptr<qnvEngine> shared = withTargets(true);
    std::unique_ptr<qnvEngine> distinct = withTargets(false);
    ASSERT_EQ(shared->GetTargets(), 3);
    ASSERT_EQ(TargetMeshOf(*shared, 0), TargetMeshOf(*shared, 1));
    const std::size_t triangles = TargetMeshOf(*shared, 0)->GetTriangles().size();
    // A float mesh stores at least 3 floats per point and 3 indices per triangle.
    EXPECT_GE(Snapshot(*distinct).size(), Snapshot(*shared).size() + 12 * triangles);
    for (qnvEngine* saved : {shared.get(), distinct.get()})
    {
        auto loaded = std::make_unique<qnvEngine>();
        misc::qnMemoryIOStream bytes;
        saved->SaveSimulation(bytes);
        bytes.SetPosition(0);
        loaded->LoadSimulation(bytes);
        const auto& was = saved->GetTargetComparisonHandler()->GetTargets();
        const auto& is = loaded->GetTargetComparisonHandler()->GetTargets();
        ASSERT_EQ(was.size(), is.size());
        for (auto i = was.begin(), j = is.begin(); i != was.end(); ++i, ++j)
        {
            SCOPED_TRACE(i->first);
            EXPECT_EQ(i->first, j->first);
            EXPECT_EQ(i->second.gougeTolerance, j->second.gougeTolerance);
            EXPECT_EQ(i->second.excessTolerance, j->second.excessTolerance);
            EXPECT_EQ(i->second.color, j->second.color);
            const cadcam::qnTMesh<float>* m = TargetMeshOf(*loaded, i->first);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->GetTriangles().size(), TargetMeshOf(*saved, i->first)->GetTriangles().size());
            EXPECT_EQ(m->GetPoints().size(), TargetMeshOf(*saved, i->first)->GetPoints().size());
        }
        EXPECT_EQ(TargetMeshOf(*loaded, 0) == TargetMeshOf(*loaded, 1), saved == shared.get());
        EXPECT_TRUE(loaded->GetTargetComparisonHandler()->GetTryToCloseBorders());
        EXPECT_EQ(Snapshot(*saved), Snapshot(*loaded));
    }
}

// Targets sections up to version 498 are a stock record: its stored mesh is
// target 0 with a new handler's tolerances, a record without one leaves the
// engine without targets, and the sections after it are read whole.
TEST_F(EnginePersistence, OlderTargetSectionsAreAStockWithItsStoredMesh)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(3, 4);
    saved->SetTarget(TargetBox(6, 1), false);
    const Bytes snapshot = Snapshot(*saved);
    const auto mesh = TargetBox(5, 3);
    for (const bool withMesh : {true, false})
    {
        SCOPED_TRACE(withMesh);
        misc::qnMemoryIOStream section;
        Ardeval::SaveStockWithStoredMeshToBinStream(
            saved->GetStockHolder(), withMesh ? mesh : misc::qnAutoPointer<cadcam::qnTMesh<float>>(), section);
        Bytes targets = ToBytes(section);
        const std::int32_t version = 498;
        std::memcpy(targets.data() + 4, &version, 4);
        misc::qnMemoryIOStream stream;
        Feed(stream, WithTargetsSection(snapshot, targets));
        auto loaded = std::make_unique<qnvEngine>();
        loaded->LoadSimulation(stream);
        EXPECT_EQ(stream.GetRemainingBytes(), 0u) << "every later section read whole";
        EXPECT_EQ(Elements(*loaded), Elements(*saved));
        EXPECT_EQ(loaded->GetSimulationList()->GetMoveCount(), saved->GetSimulationList()->GetMoveCount());
        EXPECT_EQ(loaded->GetMeshCollisionChecker()->GetMeshCount(), 2u);
        if (!withMesh)
        {
            EXPECT_EQ(loaded->GetTargets(), 0);
            continue;
        }
        ASSERT_EQ(loaded->GetTargets(), 1);
        const auto& target = loaded->GetTargetComparisonHandler()->GetTargets().at(0);
        EXPECT_EQ(target.gougeTolerance, -0.1f);
        EXPECT_EQ(target.excessTolerance, 0.1f);
        const cadcam::qnTMesh<float>* m = TargetMeshOf(*loaded, 0);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetTriangles().size(), mesh->GetTriangles().size());
        EXPECT_EQ(m->GetPoints(), mesh->GetPoints());
        EXPECT_TRUE(loaded->GetTargetComparisonHandler()->GetTryToCloseBorders()) << "no flag byte up to 712";
    }
    // The same record as a stock file of that version loads its stock and drops the mesh.
    misc::qnMemoryIOStream section;
    Ardeval::SaveStockWithStoredMeshToBinStream(saved->GetStockHolder(), mesh, section);
    Bytes stock = ToBytes(section);
    const std::int32_t version = 498;
    std::memcpy(stock.data() + 4, &version, 4);
    misc::qnMemoryIOStream stream;
    Feed(stream, stock);
    auto loaded = std::make_unique<qnvEngine>();
    loaded->ForceDataModel(3);
    loaded->DeserializeCurrentStock(stream);
    EXPECT_EQ(stream.GetRemainingBytes(), 0u);
    EXPECT_EQ(Elements(*loaded), Elements(*saved));
}

// A targets section whose targets all lack a mesh leaves the engine's
// handler without targets, the old ones included.
TEST_F(EnginePersistence, TargetsWithoutAMeshAreDropped)
{
    std::unique_ptr<qnvEngine> empty = CutEngine(1, 0);
    Ardeval::qnvTargetComparisonHandler::Targets meshless;
    meshless[0].target = misc::qnAutoPointer<Ardeval::qnvSharedTarget>(new Ardeval::qnvSharedTarget());
    meshless[3].target = misc::qnAutoPointer<Ardeval::qnvSharedTarget>(new Ardeval::qnvSharedTarget());
    misc::qnMemoryIOStream section;
    {
        misc::qnBOBoostArchive archive(&section);
        archive << meshless;
        const bool flag = false;
        archive << flag;
    }
    std::unique_ptr<qnvEngine> loaded = CutEngine(1, 0);
    loaded->SetTarget(TargetBox(6, 1), false);
    ASSERT_EQ(loaded->GetTargets(), 1);
    misc::qnMemoryIOStream stream;
    Feed(stream, WithTargetsSection(Snapshot(*empty), ToBytes(section)));
    loaded->LoadSimulation(stream);
    EXPECT_EQ(loaded->GetTargets(), 0);
    EXPECT_EQ(Elements(*loaded), Elements(*empty));
}
// List sections before version 702: an older player record that carries the
// whole list is read without a list record; a current player record is
// followed by its list record as in newer files.
TEST_F(EnginePersistence, OlderListSectionsWithTheListInThePlayer)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(1, 6);
    const Bytes snapshot = Snapshot(*saved);
    const std::vector<std::size_t> at = ArchiveStarts(snapshot);
    ASSERT_EQ(at.size(), 5u);
    const Ardeval::qnvSimulationList& list = *saved->GetSimulationList();
    const Ardeval::qnvSimulationPlayer& player = *saved->GetSimulationPlayer();
    recordstest::LegacyPlayer legacy;
    for (Ardeval::qnvToolMove* move : list.moveList.GetMoves())
        legacy.moves.push_back(move);
    for (std::uint64_t i = 0; i < list.tools.GetCount(); ++i)
        legacy.tools.push_back({list.tools.GetEntries()[i], player.lastToolPositions.at(i)});
    legacy.next = player.nextMoveToSimulate;
    legacy.toolBase = player.activeToolBase;
    legacy.events = &list.events;
    legacy.data = &list.additionalToolData;
    misc::qnMemoryIOStream section;
    {
        Ardeval::qnArdevalBOBoostArchive archive(&section);
        archive << legacy;
    }
    const std::int32_t version = 701;
    // The refinement of archive A follows the list section.
    misc::qnMemoryIOStream listOnly;
    saved->SerializeSimulatedMoveList(listOnly);
    const std::size_t listEnd = at[3] + std::size_t(listOnly.GetSize());
    ASSERT_LT(listEnd, at[4]);
    for (const bool older : {true, false})
    {
        SCOPED_TRACE(older ? "player with the list" : "player and list record");
        Bytes bytes(snapshot.begin(), snapshot.begin() + std::ptrdiff_t(at[3]));
        Bytes listSection = older ? ToBytes(section)
                                  : Bytes(snapshot.begin() + std::ptrdiff_t(at[3]),
                                          snapshot.begin() + std::ptrdiff_t(listEnd));
        std::memcpy(listSection.data() + 4, &version, 4);
        bytes.insert(bytes.end(), listSection.begin(), listSection.end());
        bytes.insert(bytes.end(), snapshot.begin() + std::ptrdiff_t(listEnd), snapshot.end());
        misc::qnMemoryIOStream stream;
        Feed(stream, bytes);
        auto loaded = std::make_unique<qnvEngine>();
        loaded->LoadSimulation(stream);
        EXPECT_EQ(stream.GetRemainingBytes(), 0u);
        // The older layout holds no wire analyzer.
        if (older)
            loaded->GetSimulationList()->wireAnalyzer = saved->GetSimulationList()->wireAnalyzer;
        ExpectSameEngines(*saved, *loaded);
        EXPECT_EQ(loaded->GetSimulationList()->events.GetEntries().size(),
                  saved->GetSimulationList()->events.GetEntries().size())
            << "the marker is gone";
        std::vector<Ardeval::qnvMoveReport> a, b;
        saved->SimulateBufferedCuts(a);
        loaded->SimulateBufferedCuts(b);
        EXPECT_EQ(a.size(), 6u);
        EXPECT_EQ(a.size(), b.size());
        EXPECT_EQ(Elements(*saved), Elements(*loaded));
        saved = CutEngine(1, 6);
    }
}
// Every member of the parameters record, as text, to compare two objects.
std::vector<std::string> ParameterMembers(Ardeval::qnvParameters& p)
{
    std::vector<std::string> m;
    std::ostringstream out;
    const auto color = [&](const Ardeval::qnvColorData& c)
    { out << int(c.red) << ',' << int(c.green) << ',' << int(c.blue) << ',' << int(c.alpha) << ' '; };
    const auto& c = p.collisionColorMode;
    out << c.collisionColoring << c.projectedCollisionColor << c.markCollidingElementsOnly << ' ' << int(p.geometryOption)
        << p.checkStock << ' ';
    for (int type = 1; type <= 4; ++type)
    {
        const auto* b = ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(p.toolBehavior, type);
        out << b->RemovesMaterial << b->IsCollisionChecked << b->RapidCollisionReportSuppressed << b->SimulateHoles
            << b->SimulateThicknessInTurning << b->IsSafetyDistanceChecked << b->AddsMaterial << ' ';
    }
    out << p.toolBehavior.FiveAxisToleranceMode << ' ' << p.turningRotaryAxis << ' ' << p.turningSpindleMode << ' '
        << p.precision << ' ';
    for (const Ardeval::qnvRelaxedFloat* f :
         {&p.collisionTolerance, &p.fluteCollisionTolerance, &p.shaftCollisionTolerance, &p.arborCollisionTolerance,
          &p.holderCollisionTolerance, &p.rapidCollisionTolerance, &p.rapidAccelerationTolerance, &p.cuttingTolerance,
          &p.initialStockTolerance})
        out << f->Get() << ' ';
    out << p.targetsShown << p.toolShown << p.workpieceShown << p.meshDisplayOption << ' ';
    for (const auto* k : {&p.targetColor, &p.secondColor, &p.cuttingEdgeColor, &p.nonCuttingEdgeColor, &p.arborColor,
                          &p.holderColor})
        color(*k);
    const auto& f = p.toolDisplayFrame;
    out << int(p.drawOption) << ' ' << f.position.x << ',' << f.position.y << ',' << f.position.z << ' '
        << (p.displayTool ? cadcam::NameToolKind(&p.displayTool->GetTool()) : "none") << ' '
        << (p.displayTool ? p.displayTool->uniqueId : -1) << ' '
        << p.dataModel << ' ' << p.floatingPointExceptionsRequested;
    m.push_back(out.str());
    out.str("");
    Ardeval::qnvVertexDataVisualizer& v = *p.GetVertexDataVisualizer();
    out << v.GetDrawMode() << ' ' << v.GetRenderSwitch() << ' ' << v.GetEdgesThreshold() << ' '
        << v.GetShowColorEdges() << ' ' << v.GetMeshQuality() << ' ';
    color(v.GetDefaultColor());
    color(v.GetSharpEdgeColor());
    for (qnDravikArdevalColorScheme* scheme :
         {v.GetToolColorScheme(), v.GetOperationColorScheme(), v.GetDeviationColorScheme(), v.GetToolPathColorScheme(),
          v.GetHeightChangeColorScheme(), v.GetOrientationChangeColorScheme(), v.GetChunksColorScheme()})
    {
        auto& r = dynamic_cast<Ardeval::qnvColorSchemeSerializationInterface&>(*scheme);
        out << '[' << r.GetPersistentFlag() << ' ' << r.GetLowValue() << ' ' << r.GetHighValue() << ' '
            << r.GetOffsetValue();
        for (const auto& entry : r.GetEntries())
        {
            out << ' ' << entry.first << ':';
            color(entry.second);
        }
        out << ']';
    }
    m.push_back(out.str());
    out.str("");
    const auto& e = p.experimentalSettings;
    out << e.m_subVolumeSize << e.m_eliminateTVertices << e.m_solidStampingMaxAngle5x << ' ' << e.m_solidStampingMaxError
        << e.m_disable2dHoleOptimization << e.m_decimationQuality << e.m_targetsFinal << e.m_fastMeshDecimation
        << e.m_refineFactorParallelNails << e.m_suppressRedrawOnWorkpieceDrawModeChange << e.m_useSweepDist
        << e.m_sweepDistMoveRange << e.m_correctStampingRotation << e.m_contourPointsMustLieOnWorkpieceGrid
        << e.m_disableParallelTriangulation << e.m_enableSharpEdges << e.m_useTurningToolOctree;
    m.push_back(out.str());
    return m;
}

// Every member a fresh object has otherwise.
void ChangeEveryParameter(Ardeval::qnvParameters& p)
{
    p.collisionColorMode = {false, true, true};
    p.geometryOption = 3;
    p.checkStock = true;
    for (int type = 1; type <= 4; ++type)
    {
        auto* b = ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(p.toolBehavior, type);
        b->RemovesMaterial = type % 2 == 0;
        b->SimulateHoles = true;
        b->IsSafetyDistanceChecked = type == 3;
    }
    p.toolBehavior.FiveAxisToleranceMode = 2;
    p.turningRotaryAxis = 1;
    p.turningSpindleMode = 1;
    p.precision = 0.25f;
    float value = 0.5f;
    for (Ardeval::qnvRelaxedFloat* f :
         {&p.collisionTolerance, &p.fluteCollisionTolerance, &p.shaftCollisionTolerance, &p.arborCollisionTolerance,
          &p.holderCollisionTolerance, &p.rapidCollisionTolerance, &p.rapidAccelerationTolerance, &p.cuttingTolerance,
          &p.initialStockTolerance})
        f->Set(value += 0.125f);
    p.targetsShown = !p.targetsShown;
    p.toolShown = !p.toolShown;
    p.workpieceShown = !p.workpieceShown;
    p.meshDisplayOption = !p.meshDisplayOption;
    std::uint8_t k = 10;
    for (auto* c : {&p.targetColor, &p.secondColor, &p.cuttingEdgeColor, &p.nonCuttingEdgeColor, &p.arborColor,
                    &p.holderColor})
    {
        *c = Ardeval::qnvColorData(k, std::uint8_t(k + 1), std::uint8_t(k + 2), std::uint8_t(k + 3));
        k = std::uint8_t(k + 10);
    }
    p.drawOption = 5;
    p.toolDisplayFrame.position = P3(1, 2, 3);
    p.displayTool = misc::qnAutoPointer<Ardeval::qnvTool>(new Ardeval::qnvTool(
        Ardeval::qnvTool::ToolPointer(Ardeval::qnGenericToolHelper::ConvertToGenericTool(*enginetooltest::EndMill(), 0.01f)),
        4, Ardeval::TB_GENERIC));
    p.dataModel = 3;
    p.floatingPointExceptionsRequested = true;
    Ardeval::qnvVertexDataVisualizer& v = *p.GetVertexDataVisualizer();
    v.GetDrawModeRef() = 4;
    v.GetRenderSwitchRef() = !v.GetRenderSwitch();
    v.GetEdgesThresholdRef() = 33.0f;
    v.GetShowColorEdgesRef() = !v.GetShowColorEdges();
    v.GetMeshQualityRef() = 7;
    v.GetDefaultColor() = Ardeval::qnvColorData(1, 2, 3, 4);
    v.GetSharpEdgeColor() = Ardeval::qnvColorData(5, 6, 7, 8);
    auto& deviation = dynamic_cast<Ardeval::qnvColorSchemeSerializationInterface&>(*v.GetDeviationColorScheme());
    deviation.GetEntries() = {{-1.0f, Ardeval::qnvColorData(9, 9, 9)}, {2.5f, Ardeval::qnvColorData(1, 200, 3, 40)}};
    deviation.GetPersistentFlagRef() = !deviation.GetPersistentFlag();
    deviation.GetLowValueRef() = -3.0f;
    deviation.GetHighValueRef() = 4.0f;
    deviation.GetOffsetValueRef() = 0.75f;
    auto& e = p.experimentalSettings;
    e.m_subVolumeSize = 16;
    e.m_eliminateTVertices = true;
    e.m_solidStampingMaxAngle5x = 2.0f;
    e.m_solidStampingMaxError = 0.01f;
    e.m_decimationQuality = 0.5f;
    e.m_refineFactorParallelNails = 3;
    e.m_sweepDistMoveRange = 9;
    e.m_useTurningToolOctree = true;
}

// The parameters file holds every member of the record: a fresh engine
// loading it has each of them; the older class versions read their own
// layouts into the same members and leave what they lack as it was.
TEST_F(EnginePersistence, ParametersKeepEveryMemberOfTheirRecord)
{
    auto saved = std::make_unique<qnvEngine>();
    Ardeval::qnvParameters& p = *saved->GetParameters();
    ChangeEveryParameter(p);
    const Ardeval::qnvParameters fresh;
    ASSERT_NE(ParameterMembers(p), ParameterMembers(const_cast<Ardeval::qnvParameters&>(fresh)));
    const std::wstring file = folder.WFile("every.par");
    saved->SaveParameters(file);
    engine->LoadParameters(file);
    EXPECT_EQ(ParameterMembers(p), ParameterMembers(*engine->GetParameters()));
    std::unique_ptr<qnvEngine> again = CutEngine(1, 0);
    ChangeEveryParameter(*again->GetParameters());
    again->GetParameters()->dataModel = 1;
    auto loaded = std::make_unique<qnvEngine>();
    Transfer(*again, *loaded, true);
    EXPECT_EQ(ParameterMembers(*again->GetParameters()), ParameterMembers(*loaded->GetParameters()));

    const auto older = [&](auto wrapper)
    {
        misc::qnMemoryIOStream bytes;
        {
            misc::qnBOBoostArchive archive(&bytes);
            archive << wrapper;
        }
        bytes.SetPosition(0);
        Ardeval::qnvParameters read;
        misc::qnBIBoostArchive archive(&bytes);
        archive >> read;
        EXPECT_EQ(bytes.GetRemainingBytes(), 0u);
        return ParameterMembers(read);
    };
    const std::vector<std::string> all = ParameterMembers(p);
    // Version 3 lacks the experimental settings; 2 the behaviour's leading int
    // and the behaviour object; 1 carries no collision colouring flag.
    const std::vector<std::string> v3 = older(OlderParameters<3>{&p});
    EXPECT_EQ(v3[0], all[0]);
    EXPECT_EQ(v3[1], all[1]);
    EXPECT_EQ(v3[2], ParameterMembers(const_cast<Ardeval::qnvParameters&>(fresh))[2]);
    const std::vector<std::string> v2 = older(OlderParameters<2>{&p});
    EXPECT_EQ(v2[1], all[1]);
    Ardeval::qnvParameters expected;
    ChangeEveryParameter(expected);
    expected.toolBehavior.FiveAxisToleranceMode = fresh.toolBehavior.FiveAxisToleranceMode;
    for (int type = 1; type <= 4; ++type)
        ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(expected.toolBehavior, type)->AddsMaterial = false;
    expected.experimentalSettings = fresh.experimentalSettings;
    EXPECT_EQ(v2[0], ParameterMembers(expected)[0]);
    const std::vector<std::string> v1 = older(OlderParameters<1>{&p});
    expected.collisionColorMode.collisionColoring = fresh.collisionColorMode.collisionColoring;
    EXPECT_EQ(v1[0], ParameterMembers(expected)[0]);
}
} // namespace engine_persistence_test
