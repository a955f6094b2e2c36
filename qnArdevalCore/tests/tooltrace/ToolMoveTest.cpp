/*
 * Checks qnvToolMove as a reference-counted holder of a cloned trace, a parameter set and a flag
 * word. A move starts with a count of 0, so the tests that create one with new call AddReference
 * first and treat the last ReleaseReference as its deletion. The threaded tests create moves on
 * one thread, join it, and then read and release them elsewhere, which exercises the chunk storage
 * that the moves are allocated from. The store of kept chunks is shared between threads, so the
 * chunk test drains it before it starts counting.
 */
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include "ToolTraceTestSupport.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace tool_move_test
{
using namespace Ardeval;
using namespace tracetest;

namespace
{
// Counts its own destruction.
struct CountedMove : qnvToolMove
{
    // Holds a reference to the caller's counter, so that int has to outlive the move.
    explicit CountedMove(int& deaths_) : deaths(deaths_) {}
    // Runs when ReleaseReference deletes the object through its base, which works because the base
    // destructor is virtual.
    ~CountedMove() override { ++deaths; }
    int& deaths;
};
} // namespace

TEST(ToolMove, DefaultsAndParameters)
{
    const qnvToolMove empty;
    EXPECT_EQ(nullptr, empty.GetTrace());
    EXPECT_EQ(0u, empty.GetFlags());
    // Construction takes no reference: the count stays 0 until someone calls AddReference, so a
    // move on the stack like this one is never deleted by counting.
    EXPECT_EQ(0, empty.GetReferenceCount());
    const qnvAdditionalMoveParameters& p = empty.GetParameters();
    EXPECT_EQ(-1, p.sequenceNumber);
    EXPECT_EQ(0.0f, p.moveId);
    EXPECT_TRUE(p.text.empty());
    EXPECT_EQ(-1, p.toolIdx);
    EXPECT_EQ(-1, p.operationId);
    EXPECT_FALSE(p.rapid);
    EXPECT_TRUE(p.turningAutoSelect);
    EXPECT_FALSE(p.turning);

    struct Case
    {
        int mode;
        bool autoSelect;
        bool turning;
    };
    // Mode 0 is the case that shows both flags are written: turningAutoSelect is true by default,
    // and the call has to clear it even though no mode bit is set.
    for (const Case& c : {Case{1, false, true}, Case{2, true, false}, Case{0, false, false}})
    {
        SCOPED_TRACE(c.mode);
        qnvAdditionalMoveParameters q;
        q.SetSpindleModeFlags(c.mode);
        EXPECT_EQ(c.autoSelect, q.turningAutoSelect);
        EXPECT_EQ(c.turning, q.turning);
    }
}

TEST(ToolMove, OwnsAPrivateCopyOfItsTrace)
{
    qnvGeneralLinearToolTrace trace(At(1, 2, 3), At(4, 5, 6));
    qnvAdditionalMoveParameters parameters;
    parameters.text = L"cut";
    parameters.toolIdx = 7;
    // The flag value has the top bit set as well as the two lowest, so losing bits at either end
    // of the 32-bit word would show.
    const qnvToolMove move(trace, parameters, 0x80000003u);
    // Changes the source after the move was built. The move must still report the old end (4, 5,
    // 6), which it could not do if it kept a pointer to this trace.
    trace.SetEndFrame(At(9, 9, 9));
    ASSERT_NE(nullptr, move.GetTrace());
    EXPECT_NE(static_cast<const qnvToolTrace*>(&trace), move.GetTrace());
    EXPECT_EQ(P(4, 5, 6), move.GetTrace()->GetEndFrame().position);
    EXPECT_EQ(L"cut", move.GetParameters().text);
    EXPECT_EQ(7, move.GetParameters().toolIdx);
    EXPECT_EQ(0x80000003u, move.GetFlags());
    // The kind is kept.
    const qnvThreadToolTrace thread(At(0, 1, 0), At(2, 1, 0), 1.0f, 0.25f, 2, true);
    const qnvToolMove threadMove(thread, parameters, 0);
    // The cast gives null if the copy was made as some other kind, so the thread's own fields are
    // read only after the check below.
    const auto* copy = dynamic_cast<const qnvThreadToolTrace*>(threadMove.GetTrace());
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(copy->IsNotAHelix());
    EXPECT_EQ(0.25f, copy->GetOffset());
}

TEST(ToolMove, ReferenceCounting)
{
    int deaths = 0;
    CountedMove* move = new CountedMove(deaths);
    // AddReference and ReleaseReference return the count after the change, here 1, 2, 1 and 0. The
    // step to 0 deletes the object, so the pointer must not be used after it.
    EXPECT_EQ(1, move->AddReference());
    EXPECT_EQ(2, move->AddReference());
    EXPECT_EQ(1, move->ReleaseReference());
    EXPECT_EQ(0, deaths);
    EXPECT_EQ(0, move->ReleaseReference());
    EXPECT_EQ(1, deaths);

    // Shared across threads: the last release deletes once.
    CountedMove* shared = new CountedMove(deaths);
    // This reference is held for the whole run. Without it the count could fall to 0 between one
    // thread's release and another's add, and the move would be deleted while still in use.
    shared->AddReference();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [shared]
            {
                for (int i = 0; i < 10000; ++i)
                {
                    shared->AddReference();
                    shared->ReleaseReference();
                }
            });
    for (std::thread& t : threads)
        t.join();
    // 80000 balanced pairs leave just the reference taken before the threads started; a lost
    // update in the counter would give another number or an early deletion.
    EXPECT_EQ(1, shared->GetReferenceCount());
    shared->ReleaseReference();
    EXPECT_EQ(2, deaths);
}

// Moves live in chunks their maker's thread fills; they are deleted in any
// order on other threads, after their maker has ended, and each keeps its own
// trace of its kind until then.
TEST(ToolMove, MovesOutliveTheThreadThatMadeThemAndKeepTheirTraces)
{
    constexpr int kMoves = 3000;
    std::vector<qnvToolMove*> moves;
    // Only this thread writes to the vector, and the others read it after the join, so it needs no
    // lock.
    std::thread maker(
        [&moves]
        {
            qnvAdditionalMoveParameters parameters;
            for (int i = 0; i < kMoves; ++i)
            {
                parameters.sequenceNumber = i;
                qnvToolMove* move =
                    i % 3 == 0 ? new qnvToolMove(
                                     qnvThreadToolTrace(At(0, 1, 0), At(float(i), 1, 0), 1.0f, 0.5f, 2, true),
                                     parameters, 0)
                               : new qnvToolMove(qnvGeneralLinearToolTrace(At(0, 0, 0), At(float(i), 2, 3)),
                                                 parameters, 0);
                // One reference per move, held by its entry in the vector; the single
                // ReleaseReference later in the test deletes it.
                move->AddReference();
                moves.push_back(move);
            }
        });
    maker.join();
    // A trace taken over replaces the one inside.
    moves[5]->SetTrace(std::make_unique<qnvGeneralLinearToolTrace>(At(0, 0, 0), At(-5, -5, -5)));
    // An ASSERT in here leaves only the lambda, so the test goes on with the next move.
    const auto expectMove = [&moves](int i)
    {
        const qnvToolMove& move = *moves[static_cast<std::size_t>(i)];
        EXPECT_EQ(i, move.GetParameters().sequenceNumber);
        ASSERT_NE(nullptr, move.GetTrace());
        if (i == 5)
            EXPECT_EQ(P(-5, -5, -5), move.GetTrace()->GetEndFrame().position);
        else if (i % 3 == 0)
            EXPECT_NE(nullptr, dynamic_cast<const qnvThreadToolTrace*>(move.GetTrace()));
        else
            EXPECT_EQ(P(float(i), 2, 3), move.GetTrace()->GetEndFrame().position);
    };
    // Every other move first, from two threads, then the rest.
    std::vector<std::thread> releasers;
    // Thread 0 releases moves 0, 4, 8 and so on, thread 1 releases 1, 5, 9 and so on. The two sets
    // are disjoint, so no move is released twice, while neighbouring moves are freed concurrently.
    for (int t = 0; t < 2; ++t)
        releasers.emplace_back(
            [&moves, t]
            {
                for (int i = t; i < kMoves; i += 4)
                    moves[static_cast<std::size_t>(i)]->ReleaseReference();
            });
    for (std::thread& t : releasers)
        t.join();
    // Moves 2, 6, 10 and so on are still held. Their parameters and traces must be intact although
    // the moves next to them are gone.
    for (int i = 2; i < kMoves; i += 4)
        expectMove(i);
    // Releases what is left, the indices with remainder 2 or 3, from the back: 2999, 2998, 2995,
    // 2994 and so on. Together with the two threads this covers each index exactly once.
    for (int i = kMoves - 1; i >= 0; --i)
        if (i % 4 >= 2)
            moves[static_cast<std::size_t>(i)]->ReleaseReference();
    // Made again on this thread after all went.
    qnvToolMove* again = new qnvToolMove(qnvGeneralLinearToolTrace(At(0, 0, 0), At(1, 1, 1)),
                                         qnvAdditionalMoveParameters(), 7);
    again->AddReference();
    EXPECT_EQ(7u, again->GetFlags());
    EXPECT_EQ(P(1, 1, 1), again->GetTrace()->GetEndFrame().position);
    again->ReleaseReference();
}

// The chunks of moves that went wait for the next moves, up to a bound,
// instead of going back to the heap; the next moves of any thread take them.
TEST(ToolMove, EmptyChunksAreKeptForLaterMoves)
{
    // Clears the low address bits to get the start of the chunk a move lies in. This relies on
    // kChunkBytes being a power of two and on chunks being aligned to their own size. If a chunk
    // had 0x10000 bytes, address 0x12345678 would give 0x12340000.
    const auto chunkOf = [](const qnvToolMove* move)
    { return reinterpret_cast<std::uintptr_t>(move) & ~std::uintptr_t(qnvToolMove::kChunkBytes - 1); };
    // Fills the vector from a thread of its own and joins it before returning, so the maker has
    // ended by the time the caller looks at the moves or at the store.
    const auto make = [](std::vector<qnvToolMove*>& moves, int count)
    {
        std::thread maker(
            [&moves, count]
            {
                for (int i = 0; i < count; ++i)
                {
                    moves.push_back(
                        new qnvToolMove(qnvGeneralLinearToolTrace(At(0, 0, 0), At(float(i), 1, 2)),
                                        qnvAdditionalMoveParameters(), 0));
                    moves.back()->AddReference();
                }
            });
        maker.join();
    };
    // More chunks than are kept: every kept one is taken, and fresh ones besides.
    const int perChunk = int(qnvToolMove::kChunkBytes / sizeof(qnvToolMove));
    // perChunk is an upper bound, since anything else stored in a chunk leaves room for fewer
    // moves. perChunk * (kKeptChunks + 3) moves therefore need at least kKeptChunks + 3 chunks.
    std::vector<qnvToolMove*> first;
    make(first, perChunk * int(qnvToolMove::kKeptChunks + 3));
    std::set<std::uintptr_t> firstChunks;
    for (const qnvToolMove* move : first)
        firstChunks.insert(chunkOf(move));
    ASSERT_GT(firstChunks.size(), qnvToolMove::kKeptChunks);
    // Holds even if earlier tests left chunks in the store, because this batch needs more than the
    // store can hold.
    EXPECT_EQ(0u, qnvToolMove::GetKeptChunkCount());
    for (qnvToolMove* move : first)
        move->ReleaseReference();
    // More chunks than the bound became empty, so the store is exactly full and the surplus is not
    // counted.
    EXPECT_EQ(qnvToolMove::kKeptChunks, qnvToolMove::GetKeptChunkCount());
    // The next moves live in the kept chunks, which they take off the store.
    std::vector<qnvToolMove*> second;
    make(second, 3 * perChunk);
    std::set<std::uintptr_t> secondChunks;
    for (const qnvToolMove* move : second)
    {
        secondChunks.insert(chunkOf(move));
        EXPECT_EQ(1u, firstChunks.count(chunkOf(move)));
    }
    // The subtraction is unsigned, so it relies on the second batch using no more chunks than the
    // store held. The equality also shows that the chunks came off the store, which their
    // addresses alone would not prove.
    EXPECT_EQ(qnvToolMove::kKeptChunks - secondChunks.size(), qnvToolMove::GetKeptChunkCount());
    for (std::size_t i = 0; i < second.size(); ++i)
        EXPECT_EQ(P(float(i), 1, 2), second[i]->GetTrace()->GetEndFrame().position);
    for (qnvToolMove* move : second)
        move->ReleaseReference();
    EXPECT_EQ(qnvToolMove::kKeptChunks, qnvToolMove::GetKeptChunkCount());
}

TEST(ToolMove, FlagsFromResult)
{
    struct Case
    {
        std::uint32_t result;
        std::uint32_t flags;
    };
    // Single bits come first, then combinations. Bit 0 and the bits from 0x200 upwards give no
    // flag; the others map one to one, but not in order: 0x2 gives 0x2 while 0x4 gives 0x1. The
    // last case sets all nine low bits and expects the union of their flags, 0x7 + 0x300 + 0x70000
    // = 0x70307.
    const Case cases[] = {
        {0x1u, 0x0u},       {0x2u, 0x2u},    {0x4u, 0x1u},        {0x8u, 0x4u},
        {0x10u, 0x100u},    {0x20u, 0x200u}, {0x40u, 0x10000u},   {0x80u, 0x20000u},
        {0x100u, 0x40000u}, {0x200u, 0x0u},  {0xFFFFFE00u, 0x0u}, {0x1FFu, 0x70307u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.result);
        EXPECT_EQ(c.flags, ToolMoveFlagsFromResult(c.result));
    }
}
} // namespace tool_move_test
