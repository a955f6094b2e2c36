/*
 * Checks that the state of StockRefine survives a save and a load, that records of versions 0 and
 * 1 are converted to the current layout, and that saving and loading work with the engine lock and
 * the worker thread. The tests put a state in with RestoreSavedState or by loading bytes, and read
 * the outcome with GetSavedState. Where automatic refinement is switched on, the delay is far
 * longer than the test runs, so no pass changes the state in between.
 */
#include "persistence/RecordsTestSupport.h"

#include <qnArdevalCore/persistence/qnRefinementRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace RefinementRecordsTest
{
using namespace persistencetest;
using namespace recordstest;
using Boxes = std::vector<StockRefinedBox>;

// The upper corner lies 10 above the lower one on each axis: Refined(1, 4, 2) has the box 1, 2, 3,
// 11, 12, 13.
StockRefinedBox Refined(float at, std::int32_t factor, std::int32_t group)
{
    StockRefinedBox b;
    for (int i = 0; i < 3; ++i)
    {
        b.box[i] = at + float(i);
        b.box[i + 3] = at + 10.0f + float(i);
    }
    b.factor = factor;
    b.group = group;
    return b;
}

// For comparing boxes whose order does not matter. Only box[0] decides, so the boxes of one list
// need different values there.
Boxes Sorted(Boxes boxes)
{
    std::sort(boxes.begin(), boxes.end(),
              [](const StockRefinedBox& a, const StockRefinedBox& b) { return a.box[0] < b.box[0]; });
    return boxes;
}

TEST(SimulationRecordsRefinement, StateRoundTripsAndForcesTheNextAutomaticPass)
{
    StockRefine refine(nullptr);
    StockRefine::SavedState state;
    state.requestedActive = true;
    // Delays no test outlives: the worker starts but never runs a pass.
    state.requestedDelay = 1000000;
    state.requestedBoxes = {Refined(1, 4, 2), Refined(-7, 2, 0)};
    state.autoActive = true;
    state.autoDelay = 2000000;
    state.autoLayout = {Refined(3, 8, 1), Refined(5, -1, 3), Refined(9, 2, 0)};
    refine.RestoreSavedState(state);
    const Bytes bytes = Written([&](misc::qnBOBoostArchive& archive) {
        const StockRefine& saved = refine;
        archive << saved;
    });
    StockRefine back(nullptr);
    LoadValue(bytes, back);
    const StockRefine::SavedState loaded = back.GetSavedState();
    EXPECT_TRUE(loaded.requestedActive);
    EXPECT_EQ(1000000, loaded.requestedDelay);
    EXPECT_EQ(Sorted(state.requestedBoxes), Sorted(loaded.requestedBoxes));
    EXPECT_TRUE(loaded.autoActive);
    EXPECT_EQ(2000000, loaded.autoDelay);
    EXPECT_EQ(state.autoLayout, loaded.autoLayout); // layout order kept
    // The time of the last automatic pass reads 0 after a load, as if none had run yet.
    EXPECT_EQ(0, back.GetLastAutoRefineTime());
}

TEST(SimulationRecordsRefinement, OlderVersionsConvertTheKeptMap)
{
    for (std::uint32_t version : {0u, 1u})
    {
        SCOPED_TRACE(version);
        testsupport::ByteBuilder b;
        b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
        b.Byte(0).UInt32(version);
        // Version 0 has this integer before the map and six floats behind it. A load that did not
        // skip the integer would read the map four bytes too early, and unread floats would fail
        // LoadValue's check for remaining bytes.
        if (version == 0)
            b.Int32(-5);
        b.Byte(0).UInt32(0).UInt64(2).UInt32(0); // the map: two entries
        // Entry (key, (box, factor)); the first entry carries the preambles.
        b.Byte(0).UInt32(0).Int32(9).Byte(0).UInt32(0).Byte(0).UInt32(0).Byte(0).UInt32(0);
        b.Float(0).Float(1).Float(2).Float(10).Float(11).Float(12).Int32(3);
        // Key 4 is stored after key 9 on purpose, so the order checked below cannot simply be the
        // order in the file.
        b.Int32(4).Float(5).Float(6).Float(7).Float(15).Float(16).Float(17).Int32(-1);
        if (version == 0)
            b.Float(0).Float(0).Float(0).Float(1).Float(1).Float(1);
        StockRefine refine(nullptr);
        StockRefine::SavedState before;
        // This box must be gone after the load: the old record holds no requested boxes, and the
        // load has to clear them rather than leave them.
        before.requestedBoxes = {Refined(1, 4, 2)};
        refine.RestoreSavedState(before);
        LoadValue(b.Get(), refine);
        const StockRefine::SavedState loaded = refine.GetSavedState();
        EXPECT_TRUE(loaded.requestedBoxes.empty());
        ASSERT_EQ(2u, loaded.autoLayout.size());
        // Key order: 4 before 9; the group of converted entries is 0.
        EXPECT_EQ(5.0f, loaded.autoLayout[0].box[0]);
        EXPECT_EQ(-1, loaded.autoLayout[0].factor);
        EXPECT_EQ(0.0f, loaded.autoLayout[1].box[0]);
        EXPECT_EQ(12.0f, loaded.autoLayout[1].box[5]);
        EXPECT_EQ(3, loaded.autoLayout[1].factor);
        for (const StockRefinedBox& box : loaded.autoLayout)
            EXPECT_EQ(0, box.group);
    }
}

TEST(SimulationRecordsRefinement, SavingWaitsForTheEngineLockAndLoadingStartsTheWorker)
{
    StockRefine refine(nullptr);
    StockRefine::SavedState state;
    state.autoActive = true;
    state.autoDelay = 1000000;
    state.autoLayout = {Refined(3, 8, 1)};
    refine.RestoreSavedState(state);
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    std::thread engineCall(
        [&]
        {
            StockRefine::ScopedLock lock = refine.LockForEngineCall();
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Set while the lock is still held, since `lock` is destroyed only when the lambda
            // ends. Whoever gets the lock next therefore sees true.
            released = true;
        });
    // Without this wait the save could take the lock first and finish while `released` is still
    // false.
    while (!held)
        std::this_thread::yield();
    const Bytes bytes = Written([&](misc::qnBOBoostArchive& archive) {
        const StockRefine& saved = refine;
        archive << saved;
    });
    // The record was written only once the other call had let go.
    EXPECT_TRUE(released);
    engineCall.join();

    StockRefine back(nullptr);
    // Shows that it is the load that starts the worker, not the constructor.
    ASSERT_EQ(StockRefine::RefineState::Stopped, back.GetState());
    LoadValue(bytes, back);
    EXPECT_NE(StockRefine::RefineState::Stopped, back.GetState());
    EXPECT_EQ(state.autoLayout, back.GetSavedState().autoLayout);
    // A second load finds the worker running and keeps it.
    LoadValue(bytes, back);
    EXPECT_NE(StockRefine::RefineState::Stopped, back.GetState());
}
} // namespace RefinementRecordsTest
