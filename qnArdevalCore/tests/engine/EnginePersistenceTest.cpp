// The engine's save and load operations as a user meets them: cut stocks and
// whole simulations saved, loaded into a fresh engine and compared nail by
// nail, the loaded engine simulating on like the saved one, and damaged or
// missing files leaving the engine exactly as it was.
#include "engine/EnginePersistenceTestSupport.h"

#include <qnArdevalCore/stock/qnvBackgroundRelease.h>

namespace engine_persistence_test
{
// The save falls in the middle of a job: moves are buffered but not yet simulated, and a
// refinement is requested. The engines are compared three times, after the load, after the
// buffered moves and after a new cut, so a difference shows at the step that first brings it out.
TEST_F(EnginePersistence, ASavedSimulationSimulatesOnLikeTheSavedEngine)
{
    for (const std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        std::unique_ptr<qnvEngine> saved = CutEngine(model, 6, model == 1 ? 0.25f : 0.5f);
        // Moves must still be waiting at the save. If all were simulated already, the later
        // SimulateBufferedCuts would have nothing to do and the comparison after it would prove
        // nothing new.
        ASSERT_LT(saved->GetSimulationPlayer()->nextMoveToSimulate, saved->GetSimulationList()->GetMoveCount());
        // A refinement request is pending while the save runs.
        enginetest::RequestIdleRefine(*saved->GetStockRefine());
        const std::wstring file = folder.WFile("pocket" + std::to_string(model) + ".bin");
        saved->SaveSimulation(file);
        // The first byte of the "ZLIB" tag shows that a save to a file is compressed. A save to a
        // stream starts with the archive's own "QNVL" instead.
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
            // The six moves given to CutEngine all come back as reports, in the loaded engine too,
            // so none was lost or simulated twice around the save.
            EXPECT_EQ(reports.size(), 6u);
        }
        ExpectSameEngines(*saved, *loaded);
        for (qnvEngine* e : {saved.get(), loaded.get()})
        {
            // This move was never part of the saved list. It cuts alike only if the load also
            // brought back what a new move depends on, such as the tool.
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
            // The seven x positions 4, 6 up to 16 repeat while z sinks by 0.02 a move: i = 8 gives
            // x = 6 and z = 5.84, the last move, i = 49, gives x = 4 and z = 5.02. Later rounds
            // therefore go over the same tracks a little deeper, below the height of 6 given for
            // the target.
            const float x = 4.0f + float(i % 7) * 2.0f;
            e->Cut(At(x, 4, 6.0f - 0.02f * float(i)), At(x, 16, 6.0f - 0.02f * float(i)));
        }
    }
    ExpectSameEngines(*saved, *loaded);
    std::vector<ArdevalUtil::GougeReport> a, b;
    saved->GetGougeList(0.1f, a);
    loaded->GetGougeList(0.1f, b);
    // Only the number of gouges is compared here, both lists being asked for with the same value
    // of 0.1. The engines themselves were compared just before.
    EXPECT_EQ(a.size(), b.size());
}

// A stock turned about X keeps its turning field through the stock section
// and the whole snapshot, and the next turning move cuts both alike.
TEST_F(EnginePersistence, ATurnedStockKeepsItsTurningField)
{
    // Only the position is set, with y at 0, so each move runs in the XZ plane through the stock's
    // axis. The rest of the frame stays as its constructor leaves it.
    const auto frame = [](float x, float z)
    {
        MATH::Frame<float> f;
        f.position = P3(x, 0, z);
        return f;
    };
    // The first round moves the stock section alone, the second the whole snapshot. Both must
    // carry the turning field, but they differ in what else reaches the loaded engine.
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
        // The stock section brings neither the spindle mode nor the tool, so they are set again
        // before the next turning move. After a whole snapshot they are deliberately not set: the
        // load itself has to restore them, or the cuts below would differ.
        if (!wholeSimulation)
        {
            loaded->SetTurningSpindleMode(1);
            loaded->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
        }
        ASSERT_NE(loaded->GetWorkpiece(), nullptr);
        // The field is compared before any further move. Otherwise the next cuts could cover up a
        // field that was lost in the transfer.
        ExpectSameTurning(Turning(*saved, false, true), Turning(*loaded, false, true));
        EXPECT_EQ(Elements(*saved), Elements(*loaded));

        for (qnvEngine* e : {saved.get(), loaded.get()})
        {
            e->Cut(frame(12, 6), frame(12, 5));
            e->Cut(frame(12, 5), frame(15, 5));
        }
        // Before the new cuts both kinds of transfer were compared with the same flags. From here
        // on the last argument follows the kind of transfer, so a change to the comparison has to
        // be checked for both rounds.
        ExpectSameTurning(Turning(*saved, true, wholeSimulation), Turning(*loaded, true, wholeSimulation));
        EXPECT_EQ(Elements(*saved, wholeSimulation), Elements(*loaded, wholeSimulation));
    }
}

// One stock takes three ways into fresh engines: a file written by the engine, a stream, and the
// stream's bytes put into a file as they are. All three are measured against the same list of
// elements taken before the first save.
TEST_F(EnginePersistence, StocksRoundTripThroughFilesAndStreams)
{
    for (const std::int32_t model : {1, 2, 3})
    {
        SCOPED_TRACE(model);
        std::unique_ptr<qnvEngine> saved = CutEngine(model, 0);
        const std::vector<Element> expected = Elements(*saved);
        // An empty list would equal another empty list, so without this check a load that brought
        // nothing could pass.
        ASSERT_FALSE(expected.empty());

        const std::wstring file = folder.WFile("stock.wp");
        saved->SerializeCurrentStock(file);
        auto fromFile = std::make_unique<qnvEngine>();
        fromFile->DeserializeCurrentStock(file);
        EXPECT_EQ(Elements(*fromFile), expected);

        misc::qnMemoryIOStream first;
        saved->SerializeCurrentStock(first);
        // Writing leaves the position behind the last byte, so the stream has to be rewound before
        // the same object is read.
        first.SetPosition(0);
        auto fromStream = std::make_unique<qnvEngine>();
        // The counter is reached through a pointer, so its value is copied before the load. One
        // load raises it by exactly one.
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

// An engine without a stock can still write a stock section, which then says only that there is
// none. Loading it is not an error and leaves the receiving engine's stock in place, while saving
// a whole simulation without a stock is refused.
TEST_F(EnginePersistence, AStockSectionWithoutStockKeepsTheEnginesStock)
{
    auto empty = std::make_unique<qnvEngine>();
    misc::qnMemoryIOStream stream;
    empty->SerializeCurrentStock(stream);
    // The archive's 9-byte header and the false flag.
    ASSERT_EQ(stream.GetSize(), 10u);
    // The header takes bytes 0 to 8, so index 9 is the flag, and the section ends with it.
    EXPECT_EQ(stream.GetBuffer()[9], 0);
    stream.SetPosition(0);
    Ardeval::qnvWorkpiece* before = engine->GetWorkpiece();
    const std::uint64_t counter = *engine->GetStockChangeCounter();
    engine->DeserializeCurrentStock(stream);
    EXPECT_EQ(engine->GetWorkpiece(), before);
    // The counter rises although the stock object stayed the same. It counts loads of a section
    // here, not replaced stocks, so code watching it may see a change with the same pointer.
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
    // The capture has to exist before the first load, since it is asked below for text written
    // during the loads. The first check needs the warning to be absent, the second needs it to be
    // there.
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
    // This copy makes two holders of the fixture engine's stock. The section without a stock then
    // leaves that stock in place, so the count is still 2 after the load. A section with a stock
    // would have put a new, unshared one there and no warning would come.
    const qnvEngine::WorkpieceHolder shared = engine->GetStockHolder();
    engine->DeserializeCurrentStock(none);
    EXPECT_NE(capture.Text().find(warning + "2"), std::string::npos) << capture.Text();
}

// A load hands the nails of the stock it replaces to the background release
// only when the engine held that stock alone: one shared elsewhere keeps them.
TEST_F(EnginePersistence, ALoadLeavesAStockSharedElsewhereWhole)
{
    for (const std::int32_t model : {1, 3})
    {
        SCOPED_TRACE(model);
        std::unique_ptr<qnvEngine> cut = CutEngine(model, 0);
        const std::vector<Element> expected = Elements(*cut);
        ASSERT_FALSE(expected.empty());
        misc::qnMemoryIOStream stock;
        cut->SerializeCurrentStock(stock);

        // The second holder keeps the old stock alive over the load and is the reason its nails
        // must not be given away.
        const qnvEngine::WorkpieceHolder shared = cut->GetStockHolder();
        stock.SetPosition(0);
        cut->DeserializeCurrentStock(stock);
        // The load has to build a new stock object. Had it filled the old one, the comparison
        // below would look at freshly loaded nails and prove nothing about the replaced ones.
        ASSERT_NE(cut->GetWorkpiece(), shared.Get());
        // The release runs in the background, so the nails are looked at only after it has
        // finished. Without the wait the check could run first and miss nails that are taken away
        // a moment later.
        Ardeval::qnvBackgroundRelease::WaitUntilReleased();
        stockelements::Collector held;
        // The engine no longer refers to the old stock, so its nails are walked directly through
        // the remaining holder.
        Ardeval::NailIteration::Iterate(*shared, held);
        EXPECT_EQ(held.elements, expected);

        // The loaded stock is the engine's alone: the next load gives its
        // nails up and reads the same stock again.
        stock.SetPosition(0);
        cut->DeserializeCurrentStock(stock);
        Ardeval::qnvBackgroundRelease::WaitUntilReleased();
        EXPECT_EQ(Elements(*cut), expected);
    }
}

TEST_F(EnginePersistence, MoveListsAndParametersRoundTrip)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(1, 5);
    const std::wstring moves = folder.WFile("moves.mov");
    saved->SerializeSimulatedMoveList(moves);
    // The move list goes into the fixture's engine, which has its own state. Both the number of
    // moves and the player's next move must come over, since the second decides where simulating
    // goes on.
    engine->DeserializeSimulatedMoveList(moves);
    EXPECT_EQ(engine->GetSimulationList()->GetMoveCount(), saved->GetSimulationList()->GetMoveCount());
    EXPECT_EQ(engine->GetSimulationPlayer()->nextMoveToSimulate, saved->GetSimulationPlayer()->nextMoveToSimulate);
    misc::qnMemoryIOStream a, b;
    saved->SerializeSimulatedMoveList(a);
    engine->SerializeSimulatedMoveList(b);
    // Saving both lists again and comparing the bytes covers the contents of the moves, which the
    // two counts above do not.
    EXPECT_EQ(ToBytes(a), ToBytes(b));

    const std::wstring parameters = folder.WFile("parameters.bin");
    saved->GetParameters()->experimentalSettings.m_subVolumeSize = 16;
    saved->SaveParameters(parameters);
    engine->LoadParameters(parameters);
    EXPECT_EQ(engine->GetParameters()->collisionTolerance, 0.125f);
    EXPECT_EQ(engine->GetParameters()->experimentalSettings.m_subVolumeSize, 16);
}

// A snapshot may be embedded in a longer stream, so loading must not read ahead. A second archive
// and three raw bytes are put behind it, and each is read from where the one before it ended.
TEST_F(EnginePersistence, ASnapshotReadsExactlyItsOwnBytes)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(3, 4);
    misc::qnMemoryIOStream stream;
    saved->SaveSimulation(stream);
    const std::uint64_t end = stream.GetSize();
    {
        // The block ends the archive's life before the raw bytes are written, so whatever it
        // writes on closing stands in front of them.
        misc::qnBOBoostArchive next(&stream);
        next << std::int32_t(77);
    }
    const std::uint8_t record[3] = {9, 8, 7};
    stream.Write(record, 3);
    stream.SetPosition(0);
    engine->LoadSimulation(stream);
    // This is the actual rule: the position is the snapshot's own length, no matter that more
    // bytes follow. The reads below show that those bytes are still usable.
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

// Every load here fails, and after each one the target's snapshot must equal, byte for byte, the
// one taken before. The same target is used throughout, so a trace left by one failure would also
// show in the rounds after it.
TEST_F(EnginePersistence, DamagedFilesLeaveTheEngineAsItWas)
{
    std::unique_ptr<qnvEngine> source = CutEngine(3, 6);
    const Bytes snapshot = Snapshot(*source);
    // The target differs from the source in data model, number of moves and collision tolerance.
    // Any part of the source that was taken over before the failure would therefore change the
    // target's snapshot.
    std::unique_ptr<qnvEngine> target = CutEngine(1, 3);
    target->SetCollisionTolerance(0.5f);
    const Bytes before = Snapshot(*target);
    const std::vector<Element> stockBefore = Elements(*target);

    // The fractions put the break at different depths, from shortly after the start to just before
    // the end. Of a snapshot of 20000 bytes, for example, 0.0005 keeps 10 and 0.999 keeps 19980.
    // The late breaks matter most, as nearly everything has been read by then.
    for (const double at : {0.0005, 0.05, 0.3, 0.6, 0.9, 0.999})
    {
        SCOPED_TRACE(at);
        const Bytes cut(snapshot.begin(), snapshot.begin() + std::ptrdiff_t(double(snapshot.size()) * at));
        persistencetest::WriteFile(folder.File("cut.bin"), cut);
        const misc::qnException error = Caught([&] { target->LoadSimulation(folder.WFile("cut.bin")); });
        // A load from a file reports its own code and keeps the cause in the chain. The load from
        // a stream below is only required to fail, since its code depends on what broke.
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
    // Here the compressed bytes are cut, not the archive inside them, so the fault already lies in
    // the unpacking. The caller still gets the same code as for a cut archive.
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
                    // The address tells which of the two streams is being worked on and so which
                    // load has to read it.
                    if (whole == &stock)
                        target->DeserializeCurrentStock(damaged);
                    else
                        target->DeserializeSimulatedMoveList(damaged);
                });
            EXPECT_NE(error.GetCode(), -1);
            // 10008 belongs to loading a simulation from a file. These two loads pass on the error
            // of the reading itself, so callers must not wait for that code here.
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
    // A missing simulation file has a code of its own, different from the 10008 of a damaged one,
    // so a caller can tell the two apart although the message is the same.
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
        // The archive lives only in this block, so it is finished before the bytes are taken. The
        // cast settles that the record is written as a qnvParameters.
        misc::qnBOBoostArchive archive(&plain);
        archive << static_cast<const Ardeval::qnvParameters&>(*engine->GetParameters());
    }
    Bytes bytes = ToBytes(plain);
    // The header fills bytes 0 to 8 and the tracking byte is 9, which puts the class version at
    // 10. The check stops the test if the layout or the version changes, as the next line would
    // then alter some other byte.
    ASSERT_EQ(bytes[10], 4) << "the tracking byte, then the class version";
    bytes[10] = 9;
    persistencetest::WriteFile(folder.File("future.par"), bytes);
    const misc::qnException foreign = Caught([&] { engine->LoadParameters(folder.WFile("future.par")); });
    EXPECT_EQ(foreign.GetCode(), 0);
    // Position 0 means the message begins with the operation's name. What boost says follows it
    // and is not compared.
    EXPECT_EQ(foreign.GetMessage().find(L"Ardeval::qnvEngine::LoadParameters: "), 0u) << foreign.GetMessage();
    EXPECT_EQ(Snapshot(*engine), before);
}

// The system's limit on file size makes each save break off while writing. The file already there
// must survive with its bytes unchanged, and no other file may remain in the folder.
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
    // By default this signal ends the process when a write goes over the limit. Ignored, it lets
    // the write fail with an error, which the save can then report.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const auto& save : saves)
    {
        SCOPED_TRACE(save.first);
        // The old file is written before the limit is lowered. Its 100 bytes would not fit under
        // the 20 set for the parameters.
        persistencetest::WriteFile(folder.File("old.bin"), old);
        rlimit saved_limit;
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
        // Only the soft limit in this copy is lowered. The hard limit stays, so the process may
        // raise the soft one again afterwards.
        rlimit small = saved_limit;
        // Below every file's size: the parameters' is the smallest.
        small.rlim_cur = save.first == std::string("SaveParameters") ? 20 : 300;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The limit holds for the whole process, including a log that the test output goes to, so
        // it covers just this call and is put back before anything is checked.
        const misc::qnException error = Caught([&] { save.second(folder.WFile("old.bin")); });
        ::setrlimit(RLIMIT_FSIZE, &saved_limit);
        EXPECT_NE(error.GetCode(), -1) << "the write beyond the limit fails";
        EXPECT_EQ(persistencetest::ReadFile(folder.File("old.bin")), old);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.bin"}) << "no half-written file stays";
    }
    std::signal(SIGXFSZ, SIG_DFL);
}
// Two things are followed through the operations: the job type and number of steps given to the
// progress handler, and the records written to a log, which are read back as replayed traces.
TEST_F(EnginePersistence, RecordsAndProgressOfEachOperation)
{
    std::unique_ptr<qnvEngine> e = CutEngine(1, 0);
    Progress progress;
    e->SetProgressHandler(&progress);
    const std::wstring file = folder.WFile("recorded.bin");
    misc::qnMemoryIOStream stream;

    e->SaveSimulation(stream);
    // Saving reports job type 11 and loading 12. The handler keeps the values of the last
    // operation, so each check speaks for the call just before it.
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
        // The count is taken after the four recorded operations. Saving the parameters and the
        // move list must leave it unchanged.
        const std::size_t recorded = log.Records().size();
        EXPECT_EQ(84, log.FirstOpcode());
        e->SaveParameters(folder.WFile("p.bin"));
        misc::qnMemoryIOStream moves;
        e->SerializeSimulatedMoveList(moves);
        EXPECT_EQ(recorded, log.Records().size()) << "neither is recorded";
        // Recording is stopped before the log is replayed, so the replay reads a finished file.
        e->StopRecord();
        const std::vector<std::string> traces = recordingtest::ReplayTraces(log.Path());
        const std::string name = misc::qnstring(file).ToStdString();
        EXPECT_EQ((std::vector<std::string>{"1: LogSystemInformationString()", "2: SaveSimulation(" + name + ")",
                                            "3: SerializeCurrentStock(stream)",
                                            "4: LoadSimulation((loaded simulation from stream))",
                                            "5: DeserializeCurrentStock((stream))"}),
                  traces);
    }
    // The handler is a local object declared after the engine and so destroyed before it. It is
    // taken out here to keep the engine from holding a pointer to a dead object.
    e->SetProgressHandler(nullptr);

    std::unique_ptr<qnvEngine> three = CutEngine(3, 0);
    three->SetProgressHandler(&progress);
    // The stream is not rewound between these saves, as nothing reads it again. Only the number of
    // steps counts.
    three->SaveSimulation(stream);
    EXPECT_EQ(progress.steps, 900u) << "300 for each of three nail directions";
    using P3d = cadcam::qnTPoint3d<double>;
    const misc::qnAutoPointer<cadcam::qnTMesh<float>> box(
        new cadcam::qnTMesh<float>(targetmeshtest::MakeBox(P3d(0, 0, 0), P3d(10, 10, 5), 1)));
    three->SetTarget(box, false);
    three->SaveSimulation(stream);
    // The target adds to the stock's share: 3 times 300 for the directions and 100 for the target
    // make 1000.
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
    // An element counts as stamped when its sixth field, index 5, is not zero. The resetting
    // checked here shows as that field being zero in all elements.
    const auto stamped = [](const std::vector<Element>& elements)
    {
        return std::count_if(elements.begin(), elements.end(), [](const Element& x) { return std::get<5>(x) != 0; });
    };
    // The cut stock must have stamped elements to begin with, or a load that resets and one that
    // does not would look the same.
    ASSERT_GT(stamped(cut), 0);
    // setting -> (the stock load resets, the simulation load resets)
    const std::vector<std::tuple<int, bool, bool>> cases = {{-1, true, false}, {0, false, false}, {1, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::get<0>(c));
        // The setting is static and so holds for every engine. Both loads have to run while this
        // object is alive.
        settingstest::ScopedSetting<int> setting(&Ardeval::qnvEngineDebug::m_WhenLoadingStockResetVertexData, std::get<0>(c));
        misc::qnMemoryIOStream a, b;
        Feed(a, stock);
        Feed(b, snapshot);
        auto viaStock = std::make_unique<qnvEngine>();
        viaStock->DeserializeCurrentStock(a);
        auto viaSimulation = std::make_unique<qnvEngine>();
        viaSimulation->LoadSimulation(b);
        // The left side is true when no element is stamped any more. With -1 that holds for the
        // stock load only, with 0 for neither and with 1 for both.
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
            // The stream lives only in this block, so the file is let go before the next round
            // saves under the same name.
            const std::unique_ptr<misc::qnBinInputStream> stream = Ardeval::CreateBinInputStreamForFile(file);
            Ardeval::LoadStockFromBinStream(holder, *stream, true, &progress);
        }
        ASSERT_FALSE(holder.IsNull());
        EXPECT_EQ(progress.messages, std::vector<std::string>{"Loading Stock..."});
        EXPECT_EQ(holder->GetOwner(), nullptr);
        // The class of the loaded stock follows from the data model: model 3 gives the extended
        // class, model 1 must not.
        EXPECT_EQ(model == 3, dynamic_cast<Ardeval::qnvExtFieldWorkpiece*>(holder.Get()) != nullptr);
        stockelements::Collector loaded;
        Ardeval::NailIteration::Iterate(*holder, loaded);
        EXPECT_EQ(loaded.elements, Elements(*viaEngine));

        // A bound stock cuts like the engine's own.
        auto binder = std::make_unique<qnvEngine>();
        binder->BindWorkpiece(*holder, Ardeval::qnvStockCallbacks());
        // The stock had no owner after the load. Binding enters the engine as its owner, while the
        // holder here still keeps the object.
        EXPECT_EQ(holder->GetOwner(), binder.get());
    }
    auto empty = std::make_unique<qnvEngine>();
    misc::qnMemoryIOStream none;
    empty->SerializeCurrentStock(none);
    none.SetPosition(0);
    misc::qnAutoPointer<Ardeval::qnvWorkpiece> kept;
    {
        // The file is the one left by the last round, so a stock of model 3 is loaded. It is the
        // stock that the empty section must then leave alone.
        const std::unique_ptr<misc::qnBinInputStream> stream =
            Ardeval::CreateBinInputStreamForFile(folder.WFile("free.wp"));
        Ardeval::LoadStockFromBinStream(kept, *stream, false, nullptr);
    }
    Ardeval::qnvWorkpiece* before = kept.Get();
    ASSERT_NE(before, nullptr);
    Ardeval::LoadStockFromBinStream(kept, none, false, nullptr);
    EXPECT_EQ(kept.Get(), before);
    misc::qnMemoryIOStream damaged;
    // Three bytes are fewer than the nine of an archive header, so reading fails before any stock
    // can exist and the holder stays null.
    Feed(damaged, Bytes{1, 2, 3});
    misc::qnAutoPointer<Ardeval::qnvWorkpiece> untouched;
    EXPECT_NE(Caught([&] { Ardeval::LoadStockFromBinStream(untouched, damaged, false, nullptr); }).GetCode(), -1);
    EXPECT_TRUE(untouched.IsNull());
}

TEST_F(EnginePersistence, OlderSnapshotVersionsLackTheirLaterSections)
{
    std::unique_ptr<qnvEngine> saved = CutEngine(1, 0);
    // The saved state is read, given one layout box and handed back, so the snapshot has a
    // refinement layout whose presence can be counted after each load.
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
    // The versions stand on both sides of each change: 701 and 702 for the refinement layout, 717
    // and 718 for the collision meshes. 882 is the version written now.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::get<0>(c));
        Bytes older = snapshot;
        const std::int32_t version = std::get<0>(c);
        // The version follows the four letters of the tag. Only this first header is changed and
        // all data stays in the stream, so a count of 0 shows that the version alone decides
        // whether a section is read.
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
    // The flag must be off in the saved engine. Only then does finding it on after the load show
    // that it came from the rule for old versions and not from the file.
    ASSERT_FALSE(saved->GetTargetComparisonHandler()->GetTryToCloseBorders());
    const Bytes snapshot = Snapshot(*saved);
    // The archives' headers: parameters, stock, targets, list, collision meshes.
    const Bytes head = {'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1};
    // The bytes searched for are the tag, the version 0x0372, which is 882 with the low byte
    // first, and the last header bytes. The positions found are in file order, so index 2 is the
    // targets section and 3 the move list.
    std::vector<std::size_t> at;
    for (auto i = std::search(snapshot.begin(), snapshot.end(), head.begin(), head.end()); i != snapshot.end();
         i = std::search(i + 1, snapshot.end(), head.begin(), head.end()))
        at.push_back(std::size_t(i - snapshot.begin()));
    // The indexes below rely on exactly five headers. A section added to or taken from the
    // snapshot has to stop the test here, before the wrong bytes are changed.
    ASSERT_EQ(at.size(), 5u);
    // The copy ends one byte before the move list. With that list at 5000, it takes bytes 0 to
    // 4998 and leaves out the flag at 4999.
    Bytes older(snapshot.begin(), snapshot.begin() + std::ptrdiff_t(at[3]) - 1);
    ASSERT_EQ(snapshot[at[3] - 1], 0) << "the flag byte ends the targets section";
    const std::int32_t version = 712;
    // Only the targets section's own header becomes 712. The others keep their version, so the
    // missing byte is expected in this one section.
    std::memcpy(older.data() + at[2] + 4, &version, 4);
    older.insert(older.end(), snapshot.begin() + std::ptrdiff_t(at[3]), snapshot.end());
    misc::qnMemoryIOStream stream;
    Feed(stream, older);
    auto loaded = std::make_unique<qnvEngine>();
    loaded->LoadSimulation(stream);
    ASSERT_EQ(loaded->GetTargets(), 1);
    EXPECT_TRUE(loaded->GetTargetComparisonHandler()->GetTryToCloseBorders());
    // Had the load still read a flag byte, it would have taken the first byte of the move list's
    // header and everything behind it would be shifted by one.
    EXPECT_EQ(stream.GetRemainingBytes(), 0u) << "every later section read whole";
    EXPECT_EQ(Elements(*loaded), Elements(*saved));
}

// A plain box geometry's record holds no box: the stock and the engine still
// come back spanning that box, through a snapshot and through the stock alone,
// and the loaded engine resets to it.
TEST_F(EnginePersistence, APlainBoxStockLoadsWithItsBox)
{
    using Box = Ardeval::qnvInitStockGeometry::Box;
    // The box is read from the stock's initial geometry each time, so it can be asked for again
    // after a reset has replaced the stock.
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
            // The data model is set in the receiving engine as well, before the transfer, so both
            // engines start from the same model.
            loaded->ForceDataModel(model);
            Transfer(*saved, *loaded, wholeSimulation);
            ASSERT_NE(loaded->GetWorkpiece(), nullptr);
            EXPECT_EQ(expected, corners(*loaded));
            EXPECT_EQ(Elements(*saved), Elements(*loaded));
            // The reset is checked only after a whole snapshot. A stock-only transfer ends with
            // the comparison above.
            if (!wholeSimulation)
                continue;
            loaded->ResetToInitialStock();
            ASSERT_NE(loaded->GetWorkpiece(), nullptr);
            EXPECT_EQ(expected, corners(*loaded)) << "reset to the loaded engine's geometry";
            // Nothing was cut in this test, so the stock built anew from the geometry must equal
            // the saved one nail by nail.
            EXPECT_EQ(Elements(*saved), Elements(*loaded));
        }
    }
}
} // namespace engine_persistence_test
