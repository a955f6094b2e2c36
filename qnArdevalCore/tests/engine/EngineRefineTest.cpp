/*
 * Checks an engine's refinement calls from three sides: what they pass on to its StockRefine, what
 * they write to a recording and when they refuse to run. A PassDouble attached to the StockRefine
 * takes the place of the pass, counts starts and completions, keeps the regions and can run given
 * work or throw a given failure. Blocking calls can be checked right after they return, while
 * automatic refinement runs beside the test and has to be waited for. Where only the request
 * matters, a huge delay keeps the pass from starting.
 */
#include "engine/EngineCutTestSupport.h"
#include "RecordingTestSupport.h"
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include "engine/RefinePassDouble.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace engine_refine_test
{
using Ardeval::StockRefine;
using Ardeval::StockRefinedBox;
using enginecuttest::At;
using refinetest::Box;
using refinetest::PassDouble;
using State = StockRefine::RefineState;
using settingstest::WaitFor;

namespace
{
using Regions = std::vector<StockRefinedBox>;
// About 1.07 billion, still within int32: a start with this delay stays pending for the whole
// test, so its requested state can be checked without racing the pass.
constexpr std::int32_t kForeverDelay = 1 << 30;

// The region expected in place of an empty layout. All box values are 1e30, far from any stock in
// these tests; the other members keep their defaults.
StockRefinedBox DefaultRegion()
{
    StockRefinedBox region;
    for (float& v : region.box)
        v = 1e30f;
    return region;
}

std::wstring CutHistoryMessage(const wchar_t* operation)
{
    // The blanks and tabs are part of the expected text, which is compared in full. Only the
    // operation name at the end varies.
    return std::wstring(L"This feature is not enabled without cut history. \t\t\t\t   "
                        L"Please call SetNoCutHistory(false) or try to avoid this feature! \t\t\t\t   "
                        L"Problem occured while calling: ") +
           operation;
}

class EngineRefine : public enginetest::EngineTest
{
protected:
    void MakeEngine(const std::string& settings = std::string())
    {
        // The settings are written before the engine is made, so that the new engine starts with
        // them.
        WriteIni("[DebugEngine]\n" + settings);
        // Destroys the old engine first; assigning alone would build the new one while the old one
        // still lives.
        engine.reset();
        engine = std::make_unique<Ardeval::qnvEngine>();
    }
    void SetUp() override
    {
        enginetest::EngineTest::SetUp();
        MakeEngine();
    }
    void TearDown() override
    {
        // The engine goes before the base fixture clears up the surroundings it was made in.
        engine.reset();
        enginetest::EngineTest::TearDown();
    }
    // The reference belongs to the current engine, so fetch it anew after MakeEngine().
    StockRefine& Refinement() { return *engine->GetStockRefine(); }
    // The first opcode a call records (and the second after a record of
    // opcode and int32), with what it throws while recording.
    std::vector<std::int32_t> RecordedOpcodes(const std::function<void()>& call, std::string* thrown = nullptr)
    {
        recordingtest::FlushedRecording log(*engine, "refine");
        // A throw from the call is caught and turned into text, so the recording is still read and
        // stopped for calls that are refused.
        const std::string text = recordingtest::ThrownText(call);
        if (thrown != nullptr)
            *thrown = text;
        const std::vector<std::uint8_t> bytes = log.Records();
        engine->StopRecord();
        std::vector<std::int32_t> codes{recordingtest::Int32At(bytes, 0)};
        // The record of opcode 246 takes 8 bytes, 4 for the opcode and 4 for an int32, so the next
        // opcode starts at offset 8. Records after any other first opcode are not looked at.
        if (codes[0] == 246)
            codes.push_back(recordingtest::Int32At(bytes, 8));
        return codes;
    }

    std::unique_ptr<Ardeval::qnvEngine> engine;
};

// Does nothing when called; the test only checks which notifier object is held.
struct NullNotifier : ArdevalUtil::RefineNotifier
{
    void OnRedrawNeeded() override {}
    void OnRefineStarted(bool) override {}
    void OnRefineCompleted() override {}
    void OnRefineAborted() override {}
};

TEST_F(EngineRefine, EachOperationForwardsAndRecordsItselfAsTheOutermostCall)
{
    const misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier(new NullNotifier());
    engine->SetRefineNotifier(notifier);
    EXPECT_EQ(Refinement().GetRefineNotifier().Get(), notifier.Get());
    engine->SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>());
    EXPECT_TRUE(Refinement().GetRefineNotifier().IsNull());
    // The calls up to here and below run without a recording first, to check the forwarding alone;
    // the second half repeats them with one.
    engine->Refine({});
    engine->StartRefine({Box(1.0f)}, kForeverDelay);
    EXPECT_TRUE(Refinement().IsRefineRequested());
    engine->StopRefine();
    EXPECT_FALSE(Refinement().IsRefineRequested());
    EXPECT_FALSE(engine->IsAutoRefining());
    engine->StartAutoRefine(kForeverDelay, {Box(2.0f)});
    EXPECT_TRUE(engine->IsAutoRefining());
    engine->UpdateAutoRefineLayout({Box(3.0f)});
    EXPECT_EQ(Refinement().GetSavedState().autoLayout, Regions{Box(3.0f)});
    engine->StopAutoRefine();
    EXPECT_FALSE(engine->IsAutoRefining());

    using Codes = std::vector<std::int32_t>;
    EXPECT_EQ(RecordedOpcodes([&] { engine->SetRefineNotifier(notifier); }), Codes{242});
    EXPECT_EQ(Refinement().GetRefineNotifier().Get(), notifier.Get());
    EXPECT_EQ(RecordedOpcodes([&] { engine->Refine({}); }), Codes{243});
    EXPECT_FALSE(engine->IsRefining());
    EXPECT_EQ(RecordedOpcodes([&] { engine->StartRefine({Box(1.0f)}, kForeverDelay); }), Codes{244});
    EXPECT_TRUE(Refinement().IsRefineRequested());
    EXPECT_TRUE(engine->IsRefining()) << "waiting out its delay";
    EXPECT_EQ(RecordedOpcodes([&] { engine->StopRefine(); }), Codes{245});
    EXPECT_FALSE(engine->IsRefining());
    // Starting automatic refinement writes two records, its own 246 and then 247, the code that a
    // layout update writes by itself.
    EXPECT_EQ(RecordedOpcodes([&] { engine->StartAutoRefine(kForeverDelay, {Box(2.0f)}); }), (Codes{246, 247}));
    EXPECT_EQ(RecordedOpcodes([&] { engine->UpdateAutoRefineLayout({Box(3.0f)}); }), Codes{247});
    EXPECT_EQ(RecordedOpcodes([&] { engine->StopAutoRefine(); }), Codes{248});
    engine->SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier>());

    // Inside another recorded call nothing is recorded, and nothing refused.
    recordingtest::FlushedRecording log(*engine, "refine_nested");
    {
        // Plays the part of an outer recorded call, which makes the StopRefine() inside it a
        // nested one.
        Ardeval::qnvBinRecorderCallGuard outer(engine->GetRecorderHolder());
        EXPECT_EQ(recordingtest::ThrownText([&] { engine->StopRefine(); }), "");
    }
    EXPECT_TRUE(log.Records().empty());
    engine->StopRecord();
}

TEST_F(EngineRefine, WithoutCutHistoryTheStartsThrowAfterRecording)
{
    engine->SetNoCutHistory(true);
    struct Case
    {
        const wchar_t* operation;
        std::function<void()> call;
    };
    const Case cases[] = {
        {L"Ardeval::qnvEngine::Refine", [&] { engine->Refine({Box(1.0f)}); }},
        {L"Ardeval::qnvEngine::StartRefine", [&] { engine->StartRefine({Box(1.0f)}, 0); }},
        {L"Ardeval::qnvEngine::StartAutoRefine", [&] { engine->StartAutoRefine(0, {Box(1.0f)}); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.operation, c.operation + std::wcslen(c.operation)));
        // Refused without a recording first; the same call is then repeated with one.
        EXPECT_EQ(enginetest::MessageOf(c.call), CutHistoryMessage(c.operation));
        // While recording the call is recorded first, then refused.
        std::string thrown;
        EXPECT_NE(-1, RecordedOpcodes(c.call, &thrown)[0]);
        EXPECT_EQ(thrown, misc::qnstring(CutHistoryMessage(c.operation)).ToStdString());
    }
    // None of the refused calls left a refinement or the automatic mode switched on.
    EXPECT_EQ(Refinement().GetState(), State::Stopped);
    EXPECT_FALSE(engine->IsAutoRefining());
}

TEST_F(EngineRefine, AnEmptyRegionListRefinesNothing)
{
    PassDouble pass(Refinement());
    engine->Refine({});
    engine->StartRefine({}, 0);
    EXPECT_EQ(Refinement().GetState(), State::Stopped);
    EXPECT_FALSE(Refinement().IsRefineRequested());
    // Level 1 or -1 is never refined either.
    engine->Refine({Box(1.0f, 1), Box(1.0f, -1)});
    // Covers all three calls above: neither empty lists nor regions of these levels reached a
    // pass.
    EXPECT_EQ(pass.started.load(), 0);

    // Automatic refinement differs here: an empty list is accepted, the mode goes on and the far
    // region is stored as its layout.
    engine->StartAutoRefine(0, {});
    EXPECT_TRUE(engine->IsAutoRefining());
    EXPECT_EQ(Refinement().GetSavedState().autoLayout, Regions{DefaultRegion()});
}

TEST_F(EngineRefine, RefineBlocksUntilDoneAndRethrowsThePassFailure)
{
    PassDouble pass(Refinement());
    engine->Refine({Box(1.0f)});
    // Refine() returns after its pass is over, so the counter can be read without waiting.
    ASSERT_EQ(pass.completed.load(), 1);
    EXPECT_EQ(pass.Passes()[0], Regions{Box(1.0f)});

    // The failure is raised within the pass, and the same text must come out of the Refine() call.
    pass.failure = [] { throw misc::qnException(0, misc::qnstring(L"refinement broke")); };
    EXPECT_EQ(enginetest::MessageOf([&] { engine->Refine({Box(1.0f)}); }), L"refinement broke");
}

TEST_F(EngineRefine, AutoRefineDelayAndSuppression)
{
    MakeEngine("RefineDelay=7\n");
    engine->StartAutoRefine(0, {Box(1.0f)});
    // A delay of 0 in the call falls back to the 7 from the settings; the 9 passed next takes
    // precedence over it.
    EXPECT_EQ(Refinement().GetSavedState().autoDelay, 7);
    engine->StartAutoRefine(9, {Box(1.0f)});
    EXPECT_EQ(Refinement().GetSavedState().autoDelay, 9);
    // Leaving the cut history behind switches automatic refinement off.
    engine->SetNoCutHistory(false);
    EXPECT_FALSE(engine->IsAutoRefining());

    MakeEngine("SuppressRefine=1\n");
    // With the suppressing setting the start is ignored without an exception.
    engine->StartAutoRefine(0, {Box(1.0f)});
    EXPECT_FALSE(engine->IsAutoRefining());
}

TEST_F(EngineRefine, AnUnchangedLayoutDoesNotRestartTheRefinement)
{
    PassDouble pass(Refinement());
    engine->StartAutoRefine(0, {Box(1.0f)});
    // The first automatic pass runs beside the test, so its finishing time has to be awaited
    // before it can serve as the reference.
    ASSERT_TRUE(WaitFor([&] { return Refinement().GetLastAutoRefineTime() != StockRefine::kNever; }));
    const std::int64_t done = Refinement().GetLastAutoRefineTime();
    engine->UpdateAutoRefineLayout({Box(1.0f)});
    EXPECT_EQ(Refinement().GetLastAutoRefineTime(), done);
    engine->UpdateAutoRefineLayout({Box(2.0f)});
    // Exactly two completions, one per distinct layout: a pass for the unchanged layout would have
    // taken the second place.
    ASSERT_TRUE(WaitFor([&] { return pass.completed.load() == 2; }));
    EXPECT_EQ(pass.Passes()[1], Regions{Box(2.0f)});
}

class EngineRefineCut : public enginecuttest::CutEngineTest
{
};

// One thread cutting while automatic passes read the stock under the
// refinement lock; run under ThreadSanitizer.
TEST_F(EngineRefineCut, StressCuttingWhileAutomaticRefinementRuns)
{
    MakeEngine();
    StockRefine& refine = *engine->GetStockRefine();
    PassDouble pass(refine);
    // Short passes without pauses, so that many of them can meet the cuts.
    pass.steps = 5;
    pass.stepMilliseconds = 0;
    float lastVolume = 0.0f;
    // Reading the volume makes each pass go through the stock that the main thread is cutting.
    pass.work = [&] { lastVolume = engine->GetWorkpiece()->GetVolume(); };
    engine->StartAutoRefine(0, {Box(20.0f)});
    const float before = engine->GetCurrentStockVolume();
    for (int i = 0; i < 60; ++i)
    {
        // Sixty rows at a spacing of 0.3, from y = 1 up to 1 + 0.3 * 59 = 18.7.
        const float y = 1.0f + 0.3f * float(i);
        engine->Cut(At(2, y, 9), At(18, y, 9));
        // After cuts 20, 40 and 60 the cutting rests, which gives an automatic pass time to start.
        if (i % 20 == 19)
            std::this_thread::sleep_for(std::chrono::milliseconds(70));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(70));
    // Stopped before the volumes are compared, so that `lastVolume` is read after the automatic
    // passes.
    engine->StopAutoRefine();
    const float after = engine->GetCurrentStockVolume();
    EXPECT_LT(after, before);
    EXPECT_GT(pass.started.load(), 0);
    // Cutting only removes material, so no pass may have seen more than the starting volume.
    EXPECT_LE(lastVolume, before);
}

TEST(ConvertRefineLayout, EmptyBecomesTheFarRegionOthersAreCopied)
{
    // An empty layout yields one region rather than none, with factor and group 0.
    const std::vector<Ardeval::StockRefinedBox> far = Ardeval::ConvertRefineLayout({});
    ASSERT_EQ(1u, far.size());
    for (float v : far[0].box)
        EXPECT_EQ(1e30f, v);
    EXPECT_EQ(0, far[0].factor);
    EXPECT_EQ(0, far[0].group);

    // The two regions differ in each box value, 0 to 5 against 10 to 15, and in factor and group,
    // so a mixed-up or incomplete copy is noticed.
    std::vector<Ardeval::StockRefinedBox> regions(2);
    for (int i = 0; i < 6; ++i)
    {
        regions[0].box[i] = float(i);
        regions[1].box[i] = float(10 + i);
    }
    regions[0].factor = 2;
    regions[1].factor = 4;
    regions[1].group = 7;
    const std::vector<Ardeval::StockRefinedBox> copy = Ardeval::ConvertRefineLayout(regions);
    // Ends the test on a size mismatch, before the loop indexes the copy.
    ASSERT_EQ(regions.size(), copy.size());
    for (std::size_t i = 0; i < regions.size(); ++i)
        EXPECT_TRUE(regions[i] == copy[i]) << i;
}
} // namespace
} // namespace engine_refine_test
