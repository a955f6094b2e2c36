/*
 * Checks the records of tools, behaviours, moves, events, the whole simulation list and its
 * player. Round trips save, load, compare and in several cases save again to get the same bytes;
 * records laid out by hand cover older versions, exact layouts and input that must be refused. In
 * those hand-made records the order matters: a class preamble stands only before the first object
 * of its class, and class ids follow the order in which the archive met the classes. Refusals are
 * mostly checked by the text of the exception, through MessageOf.
 */
#include "persistence/LegacyPlayerSupport.h"
#include "persistence/RecordsTestSupport.h"

#include "EngineToolTestSupport.h"

#include <qnArdevalCore/persistence/qnSimulationListRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>

#include <tools/qnWireTool.h>

#include <boost/serialization/version.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace SimulationListRecordsTest
{
using recordstest::LegacyPlayer;
}

namespace SimulationListRecordsTest
{
using namespace persistencetest;
using namespace recordstest;
using Behavior = ArdevalUtil::qnvToolBehavior;
using enginetooltest::EndMill;
using enginetooltest::MakeGeneric;
using enginetooltest::ToolPointer;

// The start that the current save writes as well, since tests compare whole saved buffers with
// bytes built on it. Tests of old files begin with Int32(493) and a byte instead.
testsupport::ByteBuilder Header()
{
    testsupport::ByteBuilder b;
    b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
    return b;
}

// Spreads the lowest three bits of `mark` over three element types, so a block loaded into the
// wrong place shows up. Marked(5) sets the flute and arbor flags but not the shaft's; higher bits
// have no effect. The mode and the holder flag are the same for every mark.
Behavior Marked(int mark)
{
    Behavior b;
    b.FiveAxisToleranceMode = 2;
    b.Flute.RemovesMaterial = mark & 1;
    b.Shaft.IsCollisionChecked = (mark & 2) != 0;
    b.Arbor.SimulateHoles = (mark & 4) != 0;
    b.Holder.IsSafetyDistanceChecked = true;
    return b;
}

// What the record keeps of a behaviour: the leading int and six bytes of each block.
void ExpectSameStored(const Behavior& a, const Behavior& b)
{
    EXPECT_EQ(a.FiveAxisToleranceMode, b.FiveAxisToleranceMode);
    for (int type = 1; type <= 4; ++type)
    {
        const auto* x = Behavior::GetToolElementBehavior(a, type);
        const auto* y = Behavior::GetToolElementBehavior(b, type);
        // Stops after six bytes because AddsMaterial, the seventh, is not in the record and may
        // differ after a load.
        EXPECT_EQ(0, std::memcmp(x, y, 6)) << "element type " << type;
    }
}

// Index and branch go through the constructor and come back as uniqueId and toolType, while the
// identifier and the behaviour are set afterwards. The record has the same split between
// construction data and the rest.
qnvToolPointer Tool(const ToolPointer& cadcam, int index, int branch, int id, int mark)
{
    qnvToolPointer tool(new qnvTool(cadcam, index, branch));
    tool->id = id;
    tool->behavior = Marked(mark);
    return tool;
}

ToolPointer Wire()
{
    return ToolPointer(new cadcam::qnWireTool(0.25f, 40.0f, enginetooltest::kMm, true));
}

// The bytes of a cadcam tool as the archive's cadcam writer puts them.
Bytes CadcamToolBytes(const cadcam::qnTool& tool)
{
    misc::qnMemoryIOStream stream;
    {
        // The writer must be gone before the buffer is copied, hence the inner scope.
        cadcam::qnBOCadcamTypes writer(&stream, 0);
        writer.WriteTool(tool);
    }
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

// A tool pointer record of the given version up to its construction data:
// class id 0, tracked, the version, object id 0, units and the end mill.
testsupport::ByteBuilder ToolHead(std::uint32_t version, std::int32_t index, const std::int32_t* branch)
{
    testsupport::ByteBuilder b = Header();
    b.Int16(0).Byte(1).UInt32(version).UInt32(0);
    b.Int32(static_cast<std::int32_t>(enginetooltest::kMm));
    // The tool's bytes go in with no length in front, so the reader finds the next field only by
    // reading the tool completely.
    for (std::uint8_t byte : CadcamToolBytes(*EndMill()))
        b.Byte(byte);
    // Version 0 has no index here, and `index` is then ignored; the caller adds it after the
    // identifier.
    if (version >= 1)
        b.Int32(index);
    // Null leaves the branch out, as the records of versions 0 to 2 in these tests need.
    if (branch != nullptr)
        b.Int32(*branch);
    return b;
}

// Appends one behaviour of the current layout, 38 bytes: the preamble, the leading int, one
// preamble for the element blocks and four times six flags. As it always writes both preambles, it
// fits only the first behaviour of an archive.
void BehaviorBytes(testsupport::ByteBuilder& b, const Behavior& behavior)
{
    b.Byte(0).UInt32(0).Int32(behavior.FiveAxisToleranceMode);
    for (int type = 1; type <= 4; ++type)
    {
        // The four blocks share one class, so its preamble with version 2 appears once, before the
        // first.
        if (type == 1)
            b.Byte(0).UInt32(2);
        const auto* block = Behavior::GetToolElementBehavior(behavior, type);
        b.Bool(block->RemovesMaterial).Bool(block->IsCollisionChecked).Bool(block->RapidCollisionReportSuppressed);
        b.Bool(block->SimulateHoles).Bool(block->SimulateThicknessInTurning).Bool(block->IsSafetyDistanceChecked);
    }
}

// Goes through LoadedPointer, so a record that loads must also be used up to its last byte.
std::unique_ptr<qnvTool> LoadedTool(const Bytes& bytes)
{
    return LoadedPointer<qnvTool>(bytes);
}

TEST(SimulationRecordsTools, ToolListReloadsBranchesIndicesIdentifiersAndBehaviours)
{
    qnvToolList list;
    // Index and identifier differ for each tool, so a load that mixed them up would not pass.
    list.AppendTool(Tool(EndMill(), 0, TB_REVOLVED, 17, 5));
    list.AppendTool(Tool(Wire(), 1, TB_WIRE, -3, 2));
    list.AppendTool(Tool(ToolPointer(MakeGeneric(2, 1, 0, 1)), 2, TB_GENERIC, 9, 7));
    const Bytes bytes = SavedValue(list);
    qnvToolList back;
    LoadValue(bytes, back);
    ASSERT_EQ(3u, back.GetCount());
    for (std::uint64_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const qnvTool& a = list.GetToolEntry(i);
        const qnvTool& b = back.GetToolEntry(i);
        EXPECT_EQ(a.toolType, b.toolType);
        EXPECT_EQ(a.uniqueId, b.uniqueId);
        EXPECT_EQ(a.id, b.id);
        ExpectSameStored(a.behavior, b.behavior);
        const auto& toolA = a.GetTool();
        const auto& toolB = b.GetTool();
        EXPECT_EQ(typeid(toolA), typeid(toolB));
        // The loaded entry must own a cadcam tool of its own and not refer to the one that was
        // saved.
        EXPECT_NE(&a.GetTool(), &b.GetTool());
        // Rebuilt from the cadcam tool: as many elements of each type.
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(a.GetTypeBounds()[k], b.GetTypeBounds()[k]);
        EXPECT_EQ(CadcamToolBytes(a.GetTool()), CadcamToolBytes(b.GetTool()));
    }
    // Saving the loaded list again also covers fields that the loop above does not compare.
    EXPECT_EQ(bytes, SavedValue(back));
}

TEST(SimulationRecordsTools, OlderToolRecordsAndTheirElements)
{
    // Version 2: four elements, the identifier and the behaviour; no branch, so generic.
    {
        // The index 6 is part of the construction data here and has to come back as uniqueId.
        testsupport::ByteBuilder b = ToolHead(2, 6, nullptr);
        b.Byte(0).UInt32(4); // four empty element records of version 4
        b.Int32(44);
        BehaviorBytes(b, Marked(3));
        const auto tool = LoadedTool(b.Get());
        EXPECT_EQ(TB_GENERIC, tool->toolType);
        EXPECT_EQ(6, tool->uniqueId);
        EXPECT_EQ(44, tool->id);
        ExpectSameStored(Marked(3), tool->behavior);
    }
    // Version 0: no index in the construction data, the index after the identifier.
    {
        testsupport::ByteBuilder b = ToolHead(0, 0, nullptr);
        b.Byte(0).UInt32(4);
        // Identifier first, then index: 12 must end up in id and 8 in uniqueId. No behaviour
        // follows in this version.
        b.Int32(12).Int32(8);
        const auto tool = LoadedTool(b.Get());
        EXPECT_EQ(8, tool->uniqueId);
        EXPECT_EQ(12, tool->id);
    }
    // Element records of versions 0 to 3 inside a version-1 tool.
    for (std::uint32_t elementVersion = 0; elementVersion <= 3; ++elementVersion)
    {
        SCOPED_TRACE(elementVersion);
        testsupport::ByteBuilder b = ToolHead(1, 5, nullptr);
        for (int e = 0; e < 4; ++e)
        {
            if (e == 0)
                b.Byte(0).UInt32(elementVersion);
            if (elementVersion <= 2)
            {
                // One number packs the tool's id and the element index as 4 * id + index. For e =
                // 1 it is 4 * 31 + 2 = 126, which the load splits into 126 / 4 = 31 and 126 % 4 =
                // 2. The index runs against e, so it cannot be confused with the position in the
                // list.
                b.Int32(4 * (30 + e) + (3 - e));
                // Only version 0 has this extra integer. A load that kept it in the stream would
                // read it as the first of the floats.
                if (elementVersion == 0)
                    b.Int32(-99);
                b.Float(1.0f).Float(2.0f).Float(3.0f);
            }
            // Version 2 holds both the packed number with its floats and the behaviour block,
            // version 3 the block alone.
            if (elementVersion >= 2)
            {
                if (e == 0)
                    b.Byte(0).UInt32(2);
                // Each of the first four flags is true for one element only, so both a shifted
                // flag and a shifted element show. The fifth is true for every element and the
                // sixth for none.
                b.Bool(e == 0).Bool(e == 1).Bool(e == 2).Bool(e == 3).Bool(true).Bool(false);
            }
        }
        b.Int32(71);
        const auto tool = LoadedTool(b.Get());
        EXPECT_EQ(71, tool->id);
        for (std::uint64_t e = 0; e < 4; ++e)
        {
            const qnvToolElement& element = tool->GetElements()[e];
            // Version 3 stores no packed number, so there is nothing from the file to compare.
            if (elementVersion <= 2)
            {
                EXPECT_EQ(30 + int(e), element.GetToolUniqueId());
                EXPECT_EQ(3 - int(e), element.GetElementIndex());
            }
            const auto& block = element.GetDefaultBehavior();
            // Versions 0 and 1 store no block, and the flags checked here are then expected to be
            // false.
            const bool stored = elementVersion >= 2;
            EXPECT_EQ(stored && e == 0, block.RemovesMaterial);
            EXPECT_EQ(stored && e == 3, block.SimulateHoles);
            EXPECT_EQ(stored, block.SimulateThicknessInTurning);
        }
    }
}

TEST(SimulationRecordsTools, RefusedToolRecords)
{
    const std::int32_t branches[] = {5, -1, 19, 21};
    for (std::int32_t branch : branches)
    {
        SCOPED_TRACE(branch);
        testsupport::ByteBuilder b = ToolHead(4, 0, &branch);
        // The rest of the record is complete, with no elements, identifier 0 and a behaviour, so
        // the branch is the only reason to refuse it.
        b.UInt64(0).Int32(0);
        BehaviorBytes(b, Behavior());
        EXPECT_EQ(L"Unknown tool branch in tool serialization.", MessageOf([&] { LoadedTool(b.Get()); }));
    }
    // An end mill has four elements; five are refused before anything is read into them.
    const std::int32_t revolved = TB_REVOLVED;
    testsupport::ByteBuilder more = ToolHead(4, 0, &revolved);
    more.UInt64(5).Byte(0).UInt32(4);
    EXPECT_EQ(L"Ardeval::qnvTool::load: element count exceeds the tool's elements",
              MessageOf([&] { LoadedTool(more.Get()); }));
    testsupport::ByteBuilder huge = ToolHead(4, 0, &revolved);
    // Nothing follows this count of 2^40. The same message as for five shows that the count is
    // compared with the tool's elements before anything is read or reserved for it.
    huge.UInt64(std::uint64_t(1) << 40);
    EXPECT_EQ(L"Ardeval::qnvTool::load: element count exceeds the tool's elements",
              MessageOf([&] { LoadedTool(huge.Get()); }));
    // A smaller count reads those and leaves the rest as built.
    testsupport::ByteBuilder fewer = ToolHead(4, 3, &revolved);
    // Element records of version 4 are empty, so the two elements add only their shared preamble,
    // and the 5 right after it is the identifier.
    fewer.UInt64(2).Byte(0).UInt32(4).Int32(5);
    BehaviorBytes(fewer, Marked(1));
    EXPECT_EQ(5, LoadedTool(fewer.Get())->id);

    // An old file whose tool record holds no tool.
    testsupport::ByteBuilder none;
    // Written from scratch and not through ToolHead, because a file of this age lacks the four
    // letters that Header puts first.
    none.Int32(493).Byte(1);
    none.Int16(0).Byte(1).UInt32(4).UInt32(0).Int32(static_cast<std::int32_t>(enginetooltest::kMm));
    none.Int32(9999).Int32(0).Int32(0);
    EXPECT_EQ(L"Can't create qnvTool for null-tool!", MessageOf([&] { LoadedTool(none.Get()); }));
}

TEST(SimulationRecordsTools, BehaviourTableWireAnalyzerAndMoveCache)
{
    qnvAdditionalToolData data;
    data.SetToolBehavior(0, 0, Marked(1));
    // The first argument becomes the key of the inner map and the second that of the outer one, so
    // both calls land under outer key 0.
    data.SetToolBehavior(10, 0, Marked(6));
    qnvAdditionalToolData back;
    // An entry under outer key 4 that the load must remove; the size check below would find two
    // outer entries if it only added.
    back.SetToolBehavior(3, 4, Marked(2));
    LoadValue(SavedValue(data), back);
    ASSERT_EQ(1u, back.GetBehaviors().size());
    const auto& entries = back.GetBehaviors().at(0);
    ASSERT_EQ(2u, entries.size());
    ExpectSameStored(Marked(1), entries.at(0));
    ExpectSameStored(Marked(6), entries.at(10));
    // There is no entry for 12, so the lookup falls back to the nearest one before it, at 10.
    ExpectSameStored(Marked(6), back.GetToolBehavior(12, 0));
    EXPECT_FALSE(back.HasElementData(MakeToolElementId(0, 0)));

    const Bytes wire = SavedValue(qnvWireAnalyzer());
    EXPECT_EQ((Header().Byte(0).UInt32(0).Bytes({0, 1, 0, 0}).Get()), wire);

    qnvMoveList moves;
    // Even an empty cache makes the save throw; only a list whose cache is null can be written.
    moves.SetMoveCache(std::make_shared<MoveCache>());
    EXPECT_EQ(L"Ardeval::MoveCache::save: Serialization of move cache is not implemented yet.",
              MessageOf([&] { SavedValue(moves); }));
    moves.SetMoveCache(nullptr);
    testsupport::ByteBuilder stored = Header();
    // A list of version 1 without moves and with an empty integer list, so the load gets as far as
    // the cache pointer.
    stored.Byte(0).UInt32(1).Int32(0).UInt64(0).UInt32(0);
    stored.Int16(2).Byte(1).UInt32(0).UInt32(0); // a move cache object, after the list and its integer list
    qnvMoveList loaded;
    EXPECT_EQ(L"Ardeval::MoveCache::load: Serialization of move cache is not implemented yet.",
              MessageOf([&] { LoadValue(stored.Get(), loaded); }));
}

// A list with every trace kind, three tools, all seven events and behaviour changes.
struct FullList
{
    qnvSimulationList list;
    FullList()
    {
        // The engine keeps converted (generic) tools; the branch says what they were.
        list.AppendTool(Tool(ToolPointer(MakeGeneric(2, 1, 1, 0)), 0, TB_REVOLVED, 1, 1));
        list.AppendTool(Tool(ToolPointer(MakeGeneric(1, 0, 0, 1)), 1, TB_WIRE, 2, 2));
        list.AppendTool(Tool(ToolPointer(MakeGeneric(1, 1, 1, 1)), 2, TB_GENERIC, 3, 4));
        // The components give 0.64 + 0.04 + 0.16 + 0.16 = 1, so this is a unit quaternion, as is
        // the one in `b`.
        const Quat turn(0.8f, 0.2f, -0.4f, 0.4f);
        const Frame a(Point(1.5f, -2.25f, 3.0f), turn);
        const Frame b(Point(-4.0f, 5.125f, 1e-7f), Quat(0.6f, 0.0f, 0.8f, 0.0f));
        const qnvGeneralLinearToolTrace general(a, b);
        const qnvGrindingThreadToolTrace grinding(b, a, 2);
        const qnvRevolvedLinearToolTrace revolved(Point(1, 2, 3), Point(0, 0.6f, 0.8f), Point(-1, 0, 9),
                                                  Point(1, 0, 0));
        const qnvTwoPointHelixToolTrace helix(a, b, Point(0.5f, 0.25f, 0), Point(0, 0, -1));
        const qnvSweepHelixToolTrace sweep(a, -270.5f, Point(1, 1, 0), Point(0, 1, 0), -2.5f, 0.125f);
        const qnvThreadToolTrace thread(a, b, 1.75f, -0.3f, 1, false);
        const qnvToolTrace* traces[] = {&general, &grinding, &revolved, &helix, &sweep, &thread};
        // Twelve moves use each of the six traces twice and each of the three tools four times.
        // Moves 0, 4 and 8 are rapid.
        for (int i = 0; i < 12; ++i)
        {
            qnvAdditionalMoveParameters p;
            p.sequenceNumber = i;
            p.moveId = 0.5f * float(i);
            // The text is as long as the move's index, so move 0 covers the empty string.
            p.text = misc::qnstring(std::wstring(static_cast<std::size_t>(i), L'm'));
            p.toolIdx = i % 3;
            p.operationId = 10 + i;
            p.rapid = i % 4 == 0;
            // Odd moves also carry the kept mark, which must not come back from a load;
            // ExpectSameLists masks it out on the saved side.
            list.AppendMove(*traces[i % 6], p).SetFlags(std::uint32_t(i) | (i % 2 ? qnvToolMove::kKeptMark : 0u));
            // Marked(11) equals Marked(3), since only the lowest three bits count, but still
            // differs from the Marked(1) of move 0.
            if (i == 0 || i == 10)
                list.additionalToolData.SetToolBehavior(std::uint64_t(i), 1, Marked(i + 1));
        }
        list.events.AddEvent(EventPointer(new ToolChangeEvent()), 0);
        // Three events share index 3, so that the round trip can show they keep the order in which
        // they were added.
        list.events.AddEvent(EventPointer(new SetTurningSpindleModeEvent(2)), 3);
        list.events.AddEvent(EventPointer(new SetTurningRotaryAxisEvent(1)), 3);
        list.events.AddEvent(EventPointer(new ResetTurningSpindleModeEvent()), 3);
        list.events.AddEvent(EventPointer(new SetToolBehaviorEvent(Marked(5))), 5);
        list.events.AddEvent(EventPointer(new SetWirePlaneInterpolationEvent(Point(0, 0, 1), 4.0f, -1.0f)), 7);
        // The raw pointer is kept to fill in the fields; ownership passes to the list with the
        // AddEvent call below.
        auto* chunks = new DeleteOrKeepChunksEvent();
        chunks->points = {Point(1, 2, 3), Point(-4, 5, 0.5f)};
        chunks->distance = 0.75f;
        chunks->keep = true;
        chunks->spindleState.rotaryAxis = 2;
        chunks->spindleState.mode = 1;
        list.events.AddEvent(EventPointer(chunks), 11);
        list.wireAnalyzer.allVertical = false;
        list.wireAnalyzer.infiniteWireSeen = true;
    }
};

void ExpectSameEvents(const qnvEventList& a, const qnvEventList& b)
{
    // The loop tests only x against its end and moves y along, so unequal counts must stop the
    // function here.
    ASSERT_EQ(a.GetCount(), b.GetCount());
    auto x = a.GetEntries().begin();
    auto y = b.GetEntries().begin();
    for (; x != a.GetEntries().end(); ++x, ++y)
    {
        EXPECT_EQ(x->index, y->index);
        const SimulationEvent& e = *x->event;
        const SimulationEvent& f = *y->event;
        // Equal types are what makes the static_casts below valid. Tool changes and spindle resets
        // carry no data of their own, so for them this is the whole comparison.
        ASSERT_EQ(typeid(e), typeid(f));
        if (const auto* m = dynamic_cast<const SetTurningSpindleModeEvent*>(&e))
        {
            EXPECT_EQ(m->mode, static_cast<const SetTurningSpindleModeEvent&>(f).mode);
        }
        if (const auto* r = dynamic_cast<const SetTurningRotaryAxisEvent*>(&e))
        {
            EXPECT_EQ(r->axis, static_cast<const SetTurningRotaryAxisEvent&>(f).axis);
        }
        if (const auto* t = dynamic_cast<const SetToolBehaviorEvent*>(&e))
            ExpectSameStored(t->behavior, static_cast<const SetToolBehaviorEvent&>(f).behavior);
        if (const auto* w = dynamic_cast<const SetWirePlaneInterpolationEvent*>(&e))
        {
            const auto& v = static_cast<const SetWirePlaneInterpolationEvent&>(f);
            ExpectSameBits(w->point, v.point);
            EXPECT_EQ(Bits(w->low), Bits(v.low));
            EXPECT_EQ(Bits(w->high), Bits(v.high));
        }
        if (const auto* c = dynamic_cast<const DeleteOrKeepChunksEvent*>(&e))
        {
            const auto& d = static_cast<const DeleteOrKeepChunksEvent&>(f);
            ASSERT_EQ(c->points.size(), d.points.size());
            for (std::size_t i = 0; i < c->points.size(); ++i)
                ExpectSameBits(c->points[i], d.points[i]);
            EXPECT_EQ(Bits(c->distance), Bits(d.distance));
            EXPECT_EQ(c->keep, d.keep);
            EXPECT_EQ(c->spindleState.rotaryAxis, d.spindleState.rotaryAxis);
            EXPECT_EQ(c->spindleState.mode, d.spindleState.mode);
        }
    }
}

// A failed ASSERT leaves only this function, not the calling test, and needs the return type void.
void ExpectSameLists(const qnvSimulationList& a, const qnvSimulationList& b)
{
    ASSERT_EQ(a.GetMoveCount(), b.GetMoveCount());
    for (std::int32_t i = 0; i < a.moveList.GetMoveCount(); ++i)
    {
        SCOPED_TRACE(i);
        // Throws for a released slot, so both lists must hold all of their moves.
        const qnvToolMove& x = a.moveList.GetMoveUnsafe(i);
        const qnvToolMove& y = b.moveList.GetMoveUnsafe(i);
        ExpectSameTrace(*x.GetTrace(), *y.GetTrace());
        // The used and kept marks are not carried over. They are masked on the saved side only, so
        // a loaded move that still had one of them would fail.
        EXPECT_EQ(x.GetFlags() & ~(qnvToolMove::kUsedMark | qnvToolMove::kKeptMark), y.GetFlags());
        EXPECT_EQ(std::wstring(x.GetParameters().text), std::wstring(y.GetParameters().text));
        EXPECT_EQ(x.GetParameters().operationId, y.GetParameters().operationId);
        EXPECT_EQ(x.GetParameters().rapid, y.GetParameters().rapid);
        EXPECT_EQ(Bits(x.GetParameters().moveId), Bits(y.GetParameters().moveId));
    }
    ASSERT_EQ(a.tools.GetCount(), b.tools.GetCount());
    for (std::uint64_t i = 0; i < a.tools.GetCount(); ++i)
    {
        EXPECT_EQ(a.tools.GetToolEntry(i).toolType, b.tools.GetToolEntry(i).toolType);
        EXPECT_EQ(a.tools.GetToolEntry(i).id, b.tools.GetToolEntry(i).id);
        ExpectSameStored(a.tools.GetToolEntry(i).behavior, b.tools.GetToolEntry(i).behavior);
    }
    ExpectSameEvents(a.events, b.events);
    // Compares only the number of outer entries; what the entries hold is checked in the behaviour
    // table test.
    ASSERT_EQ(a.additionalToolData.GetBehaviors().size(), b.additionalToolData.GetBehaviors().size());
    EXPECT_EQ(a.wireAnalyzer.allVertical, b.wireAnalyzer.allVertical);
    EXPECT_EQ(a.wireAnalyzer.infiniteWireSeen, b.wireAnalyzer.infiniteWireSeen);
}

TEST(SimulationRecordsLists, EmptyListWritesItsCountsAndTheWireAnalyzer)
{
    const qnvSimulationList list;
    testsupport::ByteBuilder b = Header();
    b.Byte(0).UInt32(0);                                  // the list
    // The move count is 32 bits wide, while the collections have a 64-bit count followed by the
    // version of their items, which is written even when there are none.
    b.Byte(0).UInt32(1).Int32(0).UInt64(0).UInt32(0);    // moves: count, integer list
    b.Int16(-1).Bool(false);                              // no cache, caching off
    // Tools, events and behaviour table, each around its collection object.
    b.Byte(0).UInt32(0).Byte(0).UInt32(0).UInt64(0).UInt32(1); // auto pointers: item version 1
    b.Byte(0).UInt32(0).Byte(0).UInt32(0).UInt64(0).UInt32(0);
    b.Byte(0).UInt32(0).Byte(0).UInt32(0).UInt64(0).UInt32(0);
    b.Byte(0).UInt32(0).Bytes({0, 1, 0, 0});              // wire analyzer
    // Compares the whole buffer, so one added or missing preamble anywhere in an empty list fails
    // here.
    EXPECT_EQ(b.Get(), SavedValue(list));
}

TEST(SimulationRecordsLists, FullListRoundTripsWithIdenticalBytes)
{
    const FullList full;
    const Bytes once = SavedValue(full.list);
    qnvSimulationList back;
    LoadValue(once, back);
    ExpectSameLists(full.list, back);
    // Equal bytes show that a load loses nothing the record holds, including fields that
    // ExpectSameLists skips, such as sequenceNumber and toolIdx.
    EXPECT_EQ(once, SavedValue(back));
    // Events of one index in filing order.
    std::vector<std::string> at3;
    for (const auto& entry : back.events.GetEntries())
        if (entry.index == 3)
        {
            // Binding the event to a reference first lets typeid give the type of the object
            // itself, not that of the base class.
            const auto& event = *entry.event;
            at3.push_back(typeid(event).name());
        }
    EXPECT_EQ((std::vector<std::string>{typeid(SetTurningSpindleModeEvent).name(),
                                        typeid(SetTurningRotaryAxisEvent).name(),
                                        typeid(ResetTurningSpindleModeEvent).name()}),
              at3);
    EXPECT_EQ(1, KeyCount(once, "qnvToolMoveSimulationList::DeleteOrKeepChunksEvent"));
}

TEST(SimulationRecordsLists, EventsWriteTheirDataAsConstructionData)
{
    // A tool change and a spindle reset: framing and the empty base part only.
    for (SimulationEvent* event : {static_cast<SimulationEvent*>(new ToolChangeEvent()),
                                   static_cast<SimulationEvent*>(new ResetTurningSpindleModeEvent())})
    {
        qnvEventList events;
        events.AddEvent(EventPointer(event), 4);
        const Bytes bytes = SavedValue(events);
        // The list owns the event by now but keeps it alive, so the raw pointer can still be asked
        // for its type.
        const std::string key = dynamic_cast<ToolChangeEvent*>(event) != nullptr
                                    ? "qnvToolMoveSimulationList::ToolChangeEvent"
                                    : "qnvToolMoveSimulationList::ResetTurningSpindleModeEvent";
        testsupport::ByteBuilder b = Header();
        b.Byte(0).UInt32(0).Byte(0).UInt32(0).UInt64(1).UInt32(0);       // list, set, one entry
        b.Byte(0).UInt32(0).UInt64(4);                                   // entry, index
        b.Byte(0).UInt32(1);                                             // auto pointer, version 1
        // Class ids count every class the archive met: list, set, entry, auto pointer.
        b.Int16(4).WString(std::u16string(key.begin(), key.end())).Byte(1).UInt32(0).UInt32(0);
        b.Byte(0).UInt32(1);                                             // the event base part
        // The event's base part took class id 5, hence 6 here. Object id 1 follows the event's 0.
        b.Int16(6).Byte(1).UInt32(0).UInt32(1);                          // the count block, empty
        EXPECT_EQ(b.Get(), bytes) << key;
    }
    // The chunk event's placeholder is 0 in every file written.
    auto* chunks = new DeleteOrKeepChunksEvent();
    chunks->points = {Point(1, 2, 3)};
    qnvEventList events;
    events.AddEvent(EventPointer(chunks), 0);
    const Bytes bytes = SavedValue(events);
    testsupport::ByteBuilder tail;
    tail.Byte(0).UInt32(1).Int32(0).Bool(false).Bool(false).Int32(0); // spindle state
    tail.Int32(0);                                                     // placeholder
    const Bytes& t = tail.Get();
    // Looks for the spindle state and the zero behind it anywhere in the bytes, so the test does
    // not depend on what is written before them.
    EXPECT_NE(bytes.end(), std::search(bytes.begin(), bytes.end(), t.begin(), t.end()));
}

TEST(SimulationRecordsLists, SharedMovesAndReleasedSlots)
{
    qnvToolMoveRef move(new qnvToolMove(qnvGeneralLinearToolTrace(Frame(), Frame()), qnvAdditionalMoveParameters(), 0));
    // The first and the last slot share one move, and the middle one is empty, like a slot whose
    // move was released.
    std::vector<qnvToolMoveRef> refs = {move, qnvToolMoveRef(), move};
    qnvMoveList list;
    list.ReplaceLoadedMoves(refs, {}, false);
    const Bytes bytes = SavedValue(list);
    qnvMoveList back;
    LoadValue(bytes, back);
    ASSERT_EQ(3, back.GetMoveCount());
    // The same address, not merely equal contents: the second slot must refer to the object
    // already loaded instead of getting a copy.
    EXPECT_EQ(back.GetMoves()[0], back.GetMoves()[2]);
    // One reference for each of the two slots; a count of 3 would mean that the load kept one of
    // its own and the move would never be freed.
    EXPECT_EQ(2, back.GetMoves()[0]->GetReferenceCount());
    EXPECT_EQ(nullptr, back.GetMoves()[1]);
    EXPECT_EQ(L"Ardeval::qnvMoveList::GetMoveUnsafe: The move was released by move caching.",
              MessageOf([&] { back.GetMoveUnsafe(1); }));
}

TEST(SimulationRecordsLists, VersionOnePlayerFillsTheListAndKeepsTheWireAnalyzer)
{
    const FullList full;
    // Writes the player layout of version 1, in which moves, tools, events and behaviours are part
    // of the player's own record.
    LegacyPlayer legacy;
    for (qnvToolMove* move : full.list.moveList.GetMoves())
        legacy.moves.push_back(move);
    // Tool i is placed at x = i, so the third loaded position must have x = 2.
    for (std::uint64_t i = 0; i < full.list.tools.GetCount(); ++i)
        legacy.tools.push_back({full.list.tools.GetEntries()[i], Frame(Point(float(i), 0, 0), Quat())});
    legacy.next = 9;
    legacy.toolBase = 1;
    // Events and behaviour data are only pointed to, so `full` has to live until the save is done.
    legacy.events = &full.list.events;
    legacy.data = &full.list.additionalToolData;
    const Bytes bytes = SavedValue(legacy);

    qnvSimulationList list;
    // Set before the load because the old layout has no wire analyzer: the load must leave this
    // flag as it is.
    list.wireAnalyzer.strongTilt = true;
    qnvSimulationPlayer player(list);
    LoadValue(bytes, player);
    EXPECT_EQ(9u, player.nextMoveToSimulate);
    EXPECT_EQ(1u, player.activeToolBase);
    ASSERT_EQ(3u, player.lastToolPositions.size());
    EXPECT_EQ(2.0f, player.lastToolPositions[2].position.x);
    EXPECT_TRUE(list.wireAnalyzer.strongTilt);
    // ExpectSameLists compares the analyzer too, so it is copied over here to limit the check to
    // what the record carried.
    list.wireAnalyzer = full.list.wireAnalyzer;
    ExpectSameLists(full.list, list);

    // The current player: the two counters and the positions only.
    const Bytes current = SavedValue(player);
    testsupport::ByteBuilder b = Header();
    b.Byte(0).UInt32(2).UInt64(9).UInt64(1).Byte(0).UInt32(0).UInt64(3).UInt32(0);
    // Compares only the leading part, up to the count of the positions and their item version; the
    // three frames behind it are not checked.
    EXPECT_EQ(0, std::memcmp(b.Get().data(), current.data(), b.Get().size()));
}

TEST(SimulationRecordsLists, EntriesTheListWouldDereferenceAreRefused)
{
    // A tool list with an empty entry.
    testsupport::ByteBuilder tools = Header();
    // A class id of -1 stands for a null pointer, so this is a well-formed list whose single entry
    // holds no tool.
    tools.Byte(0).UInt32(0).Byte(0).UInt32(0).UInt64(1).UInt32(1).Byte(0).UInt32(1).Int16(-1);
    qnvToolList toolList;
    EXPECT_EQ(L"Ardeval::qnvToolList::AppendTool: Can't append null-pointer to tool-list!",
              MessageOf([&] { LoadValue(tools.Get(), toolList); }));
    // An event list with an empty event.
    testsupport::ByteBuilder events = Header();
    events.Byte(0).UInt32(0).Byte(0).UInt32(0).UInt64(1).UInt32(0);
    // An entry at index 2 whose auto pointer is null.
    events.Byte(0).UInt32(0).UInt64(2).Byte(0).UInt32(1).Int16(-1);
    qnvEventList eventList;
    EXPECT_EQ(L"Ardeval::qnvEventList::AddEvent: Cannot attach null event!",
              MessageOf([&] { LoadValue(events.Get(), eventList); }));
    // The same in the version-1 player layout: no moves, no tools, one empty event.
    testsupport::ByteBuilder player = Header();
    player.Byte(0).UInt32(1);
    // An empty move list, an empty tool list and the two counters, so the event list on the next
    // line is the first part with anything in it.
    player.Byte(0).UInt32(0).UInt64(0).UInt32(0).Byte(0).UInt32(0).UInt64(0).UInt32(0).UInt64(0).UInt64(0);
    player.Byte(0).UInt32(0).UInt64(1).UInt32(0).Byte(0).UInt32(0).UInt64(2).Byte(0).UInt32(1).Int16(-1);
    qnvSimulationList list;
    qnvSimulationPlayer reader(list);
    EXPECT_EQ(L"Ardeval::qnvEventList::AddEvent: Cannot attach null event!",
              MessageOf([&] { LoadValue(player.Get(), reader); }));
    // A move without trace; counts beyond the input.
    testsupport::ByteBuilder moves = Header();
    moves.Byte(0).UInt32(1).Int32(1);
    // Class id 1 follows the list's 0; then come the tracking byte, version 3, object id 0 and -1
    // for the missing trace.
    moves.Int16(1).Byte(1).UInt32(3).UInt32(0).Int16(-1);
    // The rest of the move is complete, so the missing trace is the only thing to object to.
    moves.Byte(0).UInt32(0).Int32(-1).Float(0).WString(u"").UInt64(0).Int32(-1).Bool(false).UInt64(0);
    moves.UInt64(0).UInt32(0).Int16(-1).Bool(false);
    qnvMoveList moveList;
    EXPECT_EQ(L"Ardeval::qnvMoveList::load: move without trace", MessageOf([&] { LoadValue(moves.Get(), moveList); }));
    // A negative count, one too large for the input and the largest 32-bit value. Only 15 bytes
    // follow the count, so 1000 moves cannot be there.
    for (std::int32_t count : {-1, 1000, 0x7FFFFFFF})
    {
        testsupport::ByteBuilder claim = Header();
        claim.Byte(0).UInt32(1).Int32(count).UInt64(0).UInt32(0).Int16(-1).Bool(false);
        // MessageOf returns only the text, so the exception is caught here to compare its code.
        try
        {
            LoadValue(claim.Get(), moveList);
            ADD_FAILURE() << count;
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(2018, e.GetCode()) << count;
        }
    }
}
} // namespace SimulationListRecordsTest

namespace SimulationListRecordsTest
{
TEST(SimulationRecordsTools, OlderBehaviourRecordsKeepWhatTheyDoNotHold)
{
    // Archive file version 493 (at most 675): no leading int; element blocks of version 1: five bytes.
    testsupport::ByteBuilder b;
    b.Int32(493).Byte(1);
    b.Byte(0).UInt32(0);
    for (int type = 1; type <= 4; ++type)
    {
        if (type == 1)
            b.Byte(0).UInt32(1);
        // Five flags per block, where the current layout has six: IsSafetyDistanceChecked is the
        // one not stored.
        b.Bool(type == 1).Bool(false).Bool(false).Bool(type == 4).Bool(true);
    }
    Behavior behavior;
    // These values are set before the load to tell kept fields from overwritten ones. The mode,
    // the safety flag and AddsMaterial are not in this record and must survive, while the shaft's
    // collision flag is stored as false and must change.
    behavior.FiveAxisToleranceMode = 2;
    behavior.Flute.IsSafetyDistanceChecked = true;
    behavior.Holder.AddsMaterial = true;
    behavior.Shaft.IsCollisionChecked = true;
    LoadValue(b.Get(), behavior);
    EXPECT_EQ(2, behavior.FiveAxisToleranceMode);
    EXPECT_TRUE(behavior.Flute.RemovesMaterial);
    EXPECT_TRUE(behavior.Flute.IsSafetyDistanceChecked); // byte 6 kept
    EXPECT_TRUE(behavior.Holder.AddsMaterial);           // byte 7 kept
    EXPECT_TRUE(behavior.Holder.SimulateHoles);
    EXPECT_FALSE(behavior.Shaft.IsCollisionChecked); // byte 2 read
    EXPECT_TRUE(behavior.Arbor.SimulateThicknessInTurning);

    // The current file version carries the int, then blocks of version 2.
    testsupport::ByteBuilder current = Header();
    BehaviorBytes(current, Marked(7));
    Behavior back;
    LoadValue(current.Get(), back);
    ExpectSameStored(Marked(7), back);
    // Also proves that BehaviorBytes matches what a save writes, which the other hand-made records
    // rely on.
    EXPECT_EQ(current.Get(), SavedValue(back));
}

TEST(SimulationRecordsLists, VersionZeroEventBaseHoldsABoolThatIsIgnored)
{
    const std::string key = "qnvToolMoveSimulationList::ToolChangeEvent";
    testsupport::ByteBuilder b = Header();
    b.Byte(0).UInt32(0).Byte(0).UInt32(0).UInt64(1).UInt32(0);
    b.Byte(0).UInt32(0).UInt64(4).Byte(0).UInt32(1);
    b.Int16(4).WString(std::u16string(key.begin(), key.end())).Byte(1).UInt32(0).UInt32(0);
    b.Byte(0).UInt32(0).Bool(true); // the base part of version 0
    // A load that left the bool unread would take this class id one byte too early and fail.
    b.Int16(6).Byte(1).UInt32(0).UInt32(1);
    qnvEventList events;
    // LoadValue also checks that nothing is left over, so the bool must really have been read.
    LoadValue(b.Get(), events);
    ASSERT_EQ(1u, events.GetCount());
    EXPECT_EQ(4u, events.GetEntries().begin()->index);
    EXPECT_TRUE(events.GetEntries().begin()->event->IsToolChangeEvent());
}
} // namespace SimulationListRecordsTest
