/*
 * Saves tool traces, tool moves and interface moves into an in-memory archive, loads them back,
 * and compares both the objects and the raw bytes. Two kinds of input feed the loader: bytes the
 * current writer has just made, and streams assembled by hand with ByteBuilder to stand for older
 * class versions, newer ones and broken records. EveryTraceKind and Parameters supply the sample
 * values, while MoveHead and MoveWithoutTrace build the shared front of a move record, to which a
 * test appends the flag word its version calls for. Since byte offsets and exact sizes are
 * asserted, a change to the record layout shows up here even when a round trip still succeeds.
 */
#include "persistence/RecordsTestSupport.h"

#include <qnArdevalCore/persistence/qnMoveRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>

#include <misc/qnMemoryIOStream.h>
#include <misc/qnmiscException.h>
#include <moves/qnBoostArchives.h>
#include <testsupport/AllocationCounting.h>
#include <testsupport/ByteBuilder.h>

#include <boost/archive/archive_exception.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace MoveRecordsTest
{
using namespace persistencetest;
using namespace recordstest;

// Both rotations are unit quaternions: 0.64 + 0.04 + 0.16 + 0.16 = 1 here, and 0.36 + 0.64 = 1 in
// kEnd. The 1e-7 coordinate of kEnd would show a loss that a comparison with a tolerance would let
// through.
const Quat kTurn(0.8f, 0.2f, -0.4f, 0.4f);
const Frame kStart(Point(1.5f, -2.25f, 3.0f), kTurn);
const Frame kEnd(Point(-4.0f, 5.125f, 1e-7f), Quat(0.6f, 0.0f, 0.8f, 0.0f));

// The order matters: the round-trip test below pairs these entries by index with its table of keys
// and versions. A new kind needs an entry at the same position in both places.
std::vector<std::unique_ptr<qnvToolTrace>> EveryTraceKind()
{
    std::vector<std::unique_ptr<qnvToolTrace>> traces;
    traces.push_back(std::make_unique<qnvGeneralLinearToolTrace>(kStart, kEnd));
    traces.push_back(std::make_unique<qnvGrindingThreadToolTrace>(kEnd, kStart, 2));
    traces.push_back(
        std::make_unique<qnvRevolvedLinearToolTrace>(Point(1, 2, 3), Point(0, 0.6f, 0.8f), Point(-1, 0, 9), Point(1, 0, 0)));
    traces.push_back(
        std::make_unique<qnvTwoPointHelixToolTrace>(kStart, kEnd, Point(0.5f, 0.25f, 0), Point(0, 0, -1)));
    traces.push_back(std::make_unique<qnvSweepHelixToolTrace>(kStart, -270.5f, Point(1, 1, 0), Point(0, 1, 0),
                                                              -2.5f, 0.125f));
    traces.push_back(std::make_unique<qnvThreadToolTrace>(kStart, kEnd, 1.75f, -0.3f, 1, true));
    return traces;
}

// Gives each index its own recognisable values. Index 3 yields sequence number 20, the text "ddd",
// tool index -1, operation id 103 and rapid true. Multiples of 3 cover the negative tool index,
// and index 0 also covers the empty text and the sequence number -1.
qnvAdditionalMoveParameters Parameters(int index)
{
    qnvAdditionalMoveParameters p;
    p.sequenceNumber = 7 * index - 1;
    p.moveId = 0.1f * float(index) + 1.0f;
    p.text = misc::qnstring(std::wstring(static_cast<std::size_t>(index % 21), wchar_t(L'a' + index % 26)));
    p.toolIdx = index % 3 == 0 ? -1 : index;
    p.operationId = 100 + index;
    p.rapid = index % 2 != 0;
    return p;
}

// The float is compared by its bits, so a changed sign of zero or a rounding in the last place
// counts as a difference.
void ExpectSameParameters(const qnvAdditionalMoveParameters& a, const qnvAdditionalMoveParameters& b)
{
    EXPECT_EQ(a.sequenceNumber, b.sequenceNumber);
    EXPECT_EQ(Bits(a.moveId), Bits(b.moveId));
    EXPECT_EQ(std::wstring(a.text), std::wstring(b.text));
    EXPECT_EQ(a.toolIdx, b.toolIdx);
    EXPECT_EQ(a.operationId, b.operationId);
    EXPECT_EQ(a.rapid, b.rapid);
}

// The archive header, then the preamble of a tool move pointer: class id 0,
// tracked, the class version and object id 0.
testsupport::ByteBuilder MoveHead(std::uint32_t version)
{
    // Bytes 5 and 6 are the file version, low byte first: 0x0372. A change to these nine header
    // bytes also moves the fixed offsets used further down.
    testsupport::ByteBuilder b;
    b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
    // No key stands here, unlike in the trace records: the pointer's static type is already the
    // object's own type, so the class id is enough.
    b.Int16(0).Byte(1).UInt32(version).UInt32(0);
    return b;
}

// A move without trace and with the parameters of Parameters(3).
testsupport::ByteBuilder MoveWithoutTrace(std::uint32_t version)
{
    // The flag word is left off on purpose, because its width depends on the class version: the
    // caller appends 8 bytes for version 3, 4 for version 2 and none for versions 0 and 1.
    testsupport::ByteBuilder b = MoveHead(version);
    b.Int16(-1);              // no trace
    b.Byte(0).UInt32(0);      // parameters: class preamble
    // The values of Parameters(3) in stored order. The tool index -1 takes 64 bits in the stream,
    // hence all ones, although the operation id after it takes 32.
    b.Int32(20).Float(0.1f * 3.0f + 1.0f).WString(u"ddd").UInt64(~std::uint64_t(0)).Int32(103).Bool(true);
    return b;
}

TEST(SimulationRecordsTraces, EveryKindRoundTripsBitForBitUnderItsKey)
{
    // Same order as EveryTraceKind. The two-point helix is the odd one: its key is
    // qnvHelixToolTrace, not its class name, and it is the one kind at version 1.
    const struct
    {
        const char* key;
        std::uint32_t version;
    } keys[] = {{"qnvGeneralLinearToolTrace", 0}, {"qnvGrindingThreadToolTrace", 0}, {"qnvRevolvedLinearToolTrace", 0},
                {"qnvHelixToolTrace", 1},         {"qnvSweepHelixToolTrace", 0},     {"qnvThreadToolTrace", 0}};
    const auto traces = EveryTraceKind();
    for (std::size_t k = 0; k < traces.size(); ++k)
    {
        SCOPED_TRACE(keys[k].key);
        // Saved through the base pointer, so that the archive has to write a key naming the
        // derived type. Without the explicit template argument the static type would be the base
        // as well here, but stating it keeps saving and loading visibly alike.
        const Bytes bytes = SavedPointer<qnvToolTrace>(traces[k].get());
        ASSERT_EQ(1, KeyCount(bytes, keys[k].key));
        // Class id 0, the key, tracked, the version, object id 0.
        const std::size_t at = 9 + 2 + 8 + 2 * std::strlen(keys[k].key);
        // The 8 is the key's length field and each character takes two bytes. For
        // qnvThreadToolTrace, with 18 characters, the tracking byte is at 9 + 2 + 8 + 36 = 55 and
        // the version starts at 56.
        EXPECT_EQ(1, bytes[at]);
        EXPECT_EQ(keys[k].version, UInt32At(bytes, at + 1));
        for (const char* never : {"qnvToolTrace", "qnvLinearToolTrace", "qnvAbstractHelixToolTrace"})
            EXPECT_EQ(0, KeyCount(bytes, never)) << never;
        const auto back = LoadedPointer<qnvToolTrace>(bytes);
        ASSERT_NE(nullptr, back);
        ExpectSameTrace(*traces[k], *back);
        // Saving the loaded trace again must give identical bytes, which also catches a difference
        // that ExpectSameTrace might not compare.
        EXPECT_EQ(bytes, SavedPointer<qnvToolTrace>(back.get()));
    }
}

TEST(SimulationRecordsTraces, OnlyMostDerivedKeysAreWrittenOncePerArchive)
{
    const qnvToolMove general(qnvGeneralLinearToolTrace(kStart, kEnd), Parameters(1), 0);
    const qnvToolMove revolved(qnvRevolvedLinearToolTrace(Point(0, 0, 0), Point(0, 0, 1), Point(1, 0, 0), Point(0, 0, 1)),
                               Parameters(2), 0);
    const qnvToolMove second(qnvGeneralLinearToolTrace(kEnd, kStart), Parameters(3), 0);
    const Bytes bytes = Written([&](misc::qnBOBoostArchive& archive) {
        for (const qnvToolMove* move : {&general, &revolved, &second})
            archive << move;
    });
    // Two of the three moves carry this trace kind, yet the key appears once: after the first use
    // the archive refers to the class by its id.
    EXPECT_EQ(1, KeyCount(bytes, "qnvGeneralLinearToolTrace"));
    EXPECT_EQ(1, KeyCount(bytes, "qnvRevolvedLinearToolTrace"));
    EXPECT_EQ(0, KeyCount(bytes, "qnvLinearToolTrace"));
    EXPECT_EQ(0, KeyCount(bytes, "qnvToolTrace"));
}

TEST(SimulationRecordsTraces, VersionZeroTwoPointHelixStandsOnTheBaseWithFramesFirst)
{
    // The expected result is built with today's constructor, so the test states that the version 0
    // layout and the current one describe the same trace.
    const qnvTwoPointHelixToolTrace today(kStart, kEnd, Point(0.5f, -0.25f, 2.0f), Point(0.0f, 0.6f, 0.8f));
    testsupport::ByteBuilder b;
    b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
    // The version 0 after the tracking byte selects the old layout: base part, both frames, then
    // the two points as plain floats. The last 0 is the object id.
    b.Int16(0).WString(u"qnvHelixToolTrace").Byte(1).UInt32(0).UInt32(0);
    b.Byte(0).UInt32(0); // the qnvToolTrace part: preamble, no members
    Frame0(b, kStart, true);
    Frame0(b, kEnd, false);
    b.Float(0.5f).Float(-0.25f).Float(2.0f);
    b.Float(0.0f).Float(0.6f).Float(0.8f);
    const auto old = LoadedPointer<qnvToolTrace>(b.Get());
    ASSERT_NE(nullptr, old);
    ExpectSameTrace(today, *old);
    // Written today it is version 1 on the abstract helix part.
    const auto back = LoadedPointer<qnvToolTrace>(SavedPointer<qnvToolTrace>(&today));
    ExpectSameTrace(today, *back);
}

TEST(SimulationRecordsTraces, ThreadKeepsPitchOffsetAxisAndComesBackWithItsFlagClear)
{
    // The final argument sets the flag that IsNotAHelix reports. It is true here so that the false
    // after loading proves the flag does not survive the stream.
    const qnvThreadToolTrace thread(kStart, kEnd, -0.75f, 0.0625f, 2, true);
    const auto back = LoadedPointer<qnvToolTrace>(SavedPointer<qnvToolTrace>(&thread));
    const auto* loaded = dynamic_cast<const qnvThreadToolTrace*>(back.get());
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(Bits(-0.75f), Bits(loaded->GetPitch()));
    EXPECT_EQ(Bits(0.0625f), Bits(loaded->GetOffset()));
    EXPECT_EQ(2, loaded->GetTurningAxis());
    EXPECT_FALSE(loaded->IsNotAHelix());
}

TEST(SimulationRecordsTraces, InterfaceMovesRoundTripUnderTheirKeys)
{
    using namespace ArdevalUtil;
    const qnLinearMove linear(kStart, kEnd);
    const qnCircularMove circular(kStart, kEnd, Point(1, 2, 3), Point(0, 0, 1));
    const qnCircularSweepMove sweep(kEnd, 123.5f, Point(-1, 0, 0), Point(0, 1, 0), 0.25f, -0.5f);
    {
        // Saved through qnMove, so the key is written. These keys include the namespace, while
        // those of the tool traces do not.
        const Bytes bytes = SavedPointer<qnMove>(&linear);
        EXPECT_EQ(1, KeyCount(bytes, "ArdevalUtil::qnLinearMove"));
        const auto back = LoadedPointer<qnMove>(bytes);
        const auto* l = dynamic_cast<const qnLinearMove*>(back.get());
        ASSERT_NE(nullptr, l);
        ExpectSameBits(kStart, l->GetStart());
        ExpectSameBits(kEnd, l->GetEnd());
    }
    {
        const Bytes bytes = SavedPointer<qnMove>(&circular);
        EXPECT_EQ(1, KeyCount(bytes, "ArdevalUtil::qnCircularMove"));
        const auto back = LoadedPointer<qnMove>(bytes);
        const auto* c = dynamic_cast<const qnCircularMove*>(back.get());
        ASSERT_NE(nullptr, c);
        ExpectSameBits(kStart, c->GetStart());
        ExpectSameBits(kEnd, c->GetEnd());
        ExpectSameBits(Point(1, 2, 3), c->GetCenter());
        ExpectSameBits(Point(0, 0, 1), c->GetNormal());
    }
    {
        const Bytes bytes = SavedPointer<qnMove>(&sweep);
        EXPECT_EQ(1, KeyCount(bytes, "ArdevalUtil::qnCircularSweepMove"));
        const auto back = LoadedPointer<qnMove>(bytes);
        const auto* s = dynamic_cast<const qnCircularSweepMove*>(back.get());
        ASSERT_NE(nullptr, s);
        ExpectSameBits(kEnd, s->GetStart());
        EXPECT_EQ(Bits(123.5f), Bits(s->GetSweepAngle()));
        ExpectSameBits(Point(-1, 0, 0), s->GetCenter());
        ExpectSameBits(Point(0, 1, 0), s->GetNormal());
        EXPECT_EQ(Bits(0.25f), Bits(s->GetHeightChange()));
        EXPECT_EQ(Bits(-0.5f), Bits(s->GetRadiusChange()));
    }
    // A record cut short is a short read, and nothing it built is left behind.
    Bytes cut = SavedPointer<qnMove>(&sweep);
    // Three bytes fewer end the input inside the record, after the object has already been created
    // for the pointer.
    cut.resize(cut.size() - 3);
    EXPECT_THROW(LoadedPointer<qnMove>(cut), misc::qnException);
}

TEST(SimulationRecordsMoves, MovesKeepTraceParametersAndFlagsWithoutTheCacheMarks)
{
    const auto traces = EveryTraceKind();
    for (std::size_t k = 0; k < traces.size(); ++k)
    {
        SCOPED_TRACE(k);
        // Alternates the two cache marks over the trace kinds. Either way the stream and the
        // loaded move must show plain 0x30005, so saving has to mask the marks out while keeping
        // the other bits.
        const std::uint32_t flags = 0x30005u | (k % 2 == 0 ? qnvToolMove::kUsedMark : qnvToolMove::kKeptMark);
        const qnvToolMove move(*traces[k], Parameters(int(k)), flags);
        const Bytes bytes = SavedPointer(&move);
        // The flag word is the record's last 8 bytes.
        EXPECT_EQ(0x30005u, UInt32At(bytes, bytes.size() - 8));
        // The flags fill the low half of a 64-bit word, and the high half must be zero.
        EXPECT_EQ(0u, UInt32At(bytes, bytes.size() - 4));
        const MovePtr back = LoadedMove(bytes);
        ASSERT_NE(nullptr, back);
        // The count is still 0 while back holds the move, so MovePtr itself takes no reference.
        EXPECT_EQ(0, back->GetReferenceCount());
        EXPECT_EQ(0x30005u, back->GetFlags());
        ExpectSameParameters(move.GetParameters(), back->GetParameters());
        ASSERT_NE(nullptr, back->GetTrace());
        ExpectSameTrace(*traces[k], *back->GetTrace());
    }
}

TEST(SimulationRecordsMoves, MoveWithoutTraceWritesTheNullClassId)
{
    // Eight zero bytes complete the version 3 record. The same bytes serve as the expected output
    // and as the input, so writer and reader are checked against one layout.
    const testsupport::ByteBuilder expected = MoveWithoutTrace(3).UInt64(0);
    qnvToolMove move;
    move.GetParameters() = Parameters(3);
    EXPECT_EQ(expected.Get(), SavedPointer(&move));
    const MovePtr back = LoadedMove(expected.Get());
    EXPECT_EQ(nullptr, back->GetTrace());
    ExpectSameParameters(Parameters(3), back->GetParameters());
}

TEST(SimulationRecordsMoves, OlderVersionsGiveTheirFlagWords)
{
    // Version 2 maps a stored 1 to flags 2 and a stored 0 to flags 1; other values, such as -1 and
    // 7, give 0. Versions 0 and 1 store nothing and load as if 0 had been stored. Version 3 takes
    // the word as it is, here with the 31 low bits set.
    const struct
    {
        std::uint32_t version;
        bool stored;
        std::int32_t value;
        std::uint32_t flags;
    } cases[] = {{2, true, 1, 2}, {2, true, 0, 1}, {2, true, -1, 0}, {2, true, 7, 0},
                 {1, false, 0, 1}, {0, false, 0, 1}, {3, true, 0x7FFFFFFF, 0x7FFFFFFFu}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " value " << c.value);
        testsupport::ByteBuilder b = MoveWithoutTrace(c.version);
        if (c.version == 3)
            b.UInt64(std::uint64_t(c.value));
        else if (c.stored)
            b.Int32(c.value);
        const MovePtr back = LoadedMove(b.Get());
        EXPECT_EQ(c.flags, back->GetFlags());
        ExpectSameParameters(Parameters(3), back->GetParameters());
    }
}

TEST(SimulationRecordsMoves, StoredTopBitAndNewerVersionsAreRefused)
{
    // 0x80000005 is bit 31 plus the harmless bits 0 and 2. Together with the 0x7FFFFFFF case above
    // it fixes the limit exactly at the top bit.
    const Bytes topBit = MoveWithoutTrace(3).UInt64(0x80000005u).Get();
    try
    {
        LoadedMove(topBit);
        ADD_FAILURE() << "bit 31 must be refused";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(2157, e.GetCode());
    }
    // Version 4 is one above the current class version. This refusal comes as Boost's own
    // exception type, so a caller that catches misc::qnException alone would not see it.
    EXPECT_THROW(LoadedMove(MoveWithoutTrace(4).UInt64(0).Get()), boost::archive::archive_exception);
}

TEST(SimulationRecordsMoves, SharedMoveIsOneObjectAndSharedTraceIsRefused)
{
    const qnvToolMove move(qnvGeneralLinearToolTrace(kStart, kEnd), Parameters(4), 3);
    // Both writes pass the same address, which is how the archive recognises the object as already
    // stored.
    const Bytes bytes = Written([&](misc::qnBOBoostArchive& archive) {
        const qnvToolMove* p = &move;
        archive << p;
        archive << p;
    });
    const Bytes once = SavedPointer(&move);
    // The second pointer is the class id and an object reference only.
    EXPECT_EQ(once.size() + 2 + 4, bytes.size());
    const auto stream = StreamOf(bytes);
    misc::qnBIBoostArchive archive(stream.get());
    qnvToolMove* first = nullptr;
    qnvToolMove* second = nullptr;
    archive >> first;
    archive >> second;
    EXPECT_EQ(first, second);
    // One owner for both pointers, as they name one object; a second owner would release it twice.
    const MovePtr owner(first);

    // Two moves naming one trace object: the second would own it too.
    testsupport::ByteBuilder b;
    b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
    b.Int16(0).Byte(1).UInt32(3).UInt32(0);          // move 0
    // Ids are handed out in order of appearance: the move has class 0 and object 0, the trace
    // class 1 and object 1. The next move therefore becomes object 2.
    b.Int16(1).WString(u"qnvGeneralLinearToolTrace").Byte(1).UInt32(0).UInt32(1);
    b.Byte(0).UInt32(0).Byte(0).UInt32(0);           // linear and base parts
    Frame0(b, kStart, true);
    Frame0(b, kEnd, false);
    b.Byte(0).UInt32(0).Int32(-1).Float(0).WString(u"").UInt64(0).Int32(-1).Bool(false).UInt64(0);
    b.Int16(0).UInt32(2);                            // move 1, no preamble
    // Object 1 was read with the first move, so the archive would hand back that same pointer. The
    // parameters that follow have no preamble, since their class was described once already.
    b.Int16(1).UInt32(1);                            // trace: a reference to object 1
    b.Int32(-1).Float(0).WString(u"").UInt64(0).Int32(-1).Bool(false).UInt64(0);
    const auto shared = StreamOf(b.Get());
    misc::qnBIBoostArchive reader(shared.get());
    qnvToolMove* a = nullptr;
    qnvToolMove* c = nullptr;
    reader >> a;
    // The first move is owned before the second read throws, so its memory and its trace are
    // released when the test ends.
    const MovePtr ownerA(a);
    ASSERT_NE(nullptr, a->GetTrace());
    EXPECT_EQ(L"Ardeval::qnvToolMove::load: a trace is not a new object of its own",
              MessageOf([&] { reader >> c; }));
}

TEST(SimulationRecordsMoves, CacheBlockCountBeyondTheInputIsAShortReadBeforeReserving)
{
    // An empty block is the 9-byte archive header and a 4-byte count, hence 13 bytes with the
    // count at offset 9.
    misc::qnMemoryIOStream block;
    MoveCache::WriteMoveBlock(block, {});
    ASSERT_EQ(13u, block.GetSize());
    Bytes bytes(block.GetBuffer(), block.GetBuffer() + block.GetSize());
    // Low byte first these make 0x7FFFFFFF, or 2147483647 moves; at 8 bytes for a reference that
    // is about 16 GiB. The 64 bytes added afterwards leave some input behind the count, though far
    // too little for it.
    bytes[9] = 0xFF;
    bytes[10] = 0xFF;
    bytes[11] = 0xFF;
    bytes[12] = 0x7F;
    bytes.resize(bytes.size() + 64, 0xFF);
    const auto stream = StreamOf(bytes);
    MoveCache::MoveRefs moves;
    const testsupport::LargestAllocation watch;
    try
    {
        MoveCache::ReadMoveBlocks(*stream, moves);
        ADD_FAILURE() << "a count beyond the input must fail";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(2018, e.GetCode());
    }
    // The archive's own bookkeeping, not the 16 GiB the count asks for.
    EXPECT_LE(watch.Size(), 4096u);
    // A failed read must leave no partial entries in the caller's list.
    EXPECT_TRUE(moves.empty());
}
} // namespace MoveRecordsTest
