/*
 * Turns the simulation list, its tools, moves and events and the player into archive records,
 * through free functions that Boost.Serialization picks by overload. Where reading differs from
 * writing, serialize passes to save or load through split_free. An object held by pointer may
 * first go through save_construct_data and load_construct_data, which carry what its constructor
 * needs, and then through its ordinary record. Fields are stored without names, so a load must
 * read them in the order its save wrote them, with version branches for older layouts. The tool,
 * move and event lists are read into locals and handed over by a Replace call once the read has
 * succeeded.
 */
#pragma once
// Archive records of the simulation list and what hangs off it: the tool
// behaviours, the tools with their elements, the tool list, the behaviour
// table of the additional tool data, the wire analyzer, the move list, the
// event list with its seven events, the player (with the layout of class
// versions 0 and 1, which carried the whole simulated state) and the old tool
// container entry of those files. The move cache is never stored: its record
// refuses, as the cache's own save and load do.
//
// A tool is written through its auto pointer with construction data (the
// cadcam tool's units and its record through the archive's cadcam writer,
// the tool index, the branch) and rebuilt from them, so its elements come
// from the cadcam tool; a branch other than 0 to 4 and 20 is refused, as is
// an element count above the elements the tool was built with. Events are
// written through auto pointers with their data as construction data.
//
// What a loaded list would later dereference is refused while reading: an
// empty tool entry or event (with the texts of AppendTool and AddEvent) and
// a move without trace ("Ardeval::qnvMoveList::load: move without trace");
// an empty move entry is a released slot. Move counts are checked against the
// input before anything is reserved.
#include "qnArdevalCore/persistence/qnMoveRecords.h"
#include "qnArdevalCore/persistence/qnTurningRecords.h"

#include "qnArdevalCore/simulation/qnMoveCache.h"
#include "qnArdevalCore/simulation/qnvMoveList.h"
#include "qnArdevalCore/simulation/qnvSimulationList.h"
#include "qnArdevalCore/simulation/qnvSimulationPlayer.h"
#include "qnArdevalCore/tooltrace/qnvTool.h"

#include <moves/qnBinCadcamTypes.h>
#include <misc/qnmiscException.h>
#include <tools/qnTool.h>

#include <boost/serialization/map.hpp>
#include <boost/serialization/utility.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace Ardeval
{
namespace OldToolListLoader
{
// A tool and its last position, as older simulation-list files kept them.
struct OldToolContainerEntry
{
    misc::qnAutoPointer<qnvTool> tool;
    // The player's load splits the entry: the tool goes to the tool list and this position to the
    // same index of lastToolPositions.
    MATH::Frame<float> lastPosition;
};
} // namespace OldToolListLoader

namespace listrecords
{
// Above this archive file version the tool behaviour carries its leading int.
constexpr std::int32_t kBehaviorIntFileVersion = 675;

// Asked before a read tool is constructed. Saving does not ask it, so a new branch value must be
// admitted here too, or its files could be written but not read back.
inline bool IsKnownBranch(std::int32_t branch)
{
    // With the values 0 to 4 and 20, a stored 4 or 20 passes, while 5, 19 and -1 are refused.
    return (branch >= TB_REVOLVED && branch <= TB_OPTIC_DIAMOND) || branch == TB_GENERIC;
}

// Every pointer record takes its 2-byte class id at least.
template <class Archive> void CheckCount(Archive& archive, std::int64_t count)
{
    // A stream that cannot tell its length reports kUnknownRemaining; then only a negative count
    // is refused.
    const std::uint64_t remaining = archive.GetStream()->GetRemainingBytes();
    // With 100 bytes left a count of 50 passes and 51 throws. The sign is tested on its own
    // because a stream of unknown length skips the size test, and -1 would otherwise reach the
    // reservation as a huge unsigned number.
    if (count < 0 || (remaining != misc::qnBinInputStream::kUnknownRemaining && std::uint64_t(count) > remaining / 2))
        throw qnmiscException(misc::kUnexpectedEndOfBinaryLogStream);
}

// The moves read for a list: each checked, then taken over (a move named by
// two entries gains two references).
template <class Archive> std::vector<qnvToolMoveRef> TakeMoves(Archive& archive, const std::vector<qnvToolMove*>& moves)
{
    // A separate pass, so that a refusal comes before the archive is told of any adoption and
    // before any reference exists. Null entries pass.
    for (const qnvToolMove* move : moves)
        if (move != nullptr && move->GetTrace() == nullptr)
            moverecords::Refuse(L"Ardeval::qnvMoveList::load", L"move without trace");
    std::vector<qnvToolMoveRef> refs;
    // With the room reserved, push_back cannot reallocate, and so cannot fail for memory, between
    // NoteAdopted and the storing of the reference.
    refs.reserve(moves.size());
    for (qnvToolMove* move : moves)
    {
        // Told once for each entry, so a move named by two entries is noted twice, matching its
        // two references.
        if (move != nullptr)
            archive.NoteAdopted(move);
        // Null entries are kept as null references: the result has as many entries as the input,
        // and a move keeps its stored index.
        refs.push_back(qnvToolMoveRef(move));
    }
    return refs;
}

} // namespace listrecords
} // namespace Ardeval

namespace boost
{
namespace serialization
{
// ---------------------------------------------------------------- behaviours

template <class Archive>
void save(Archive& archive, const ArdevalUtil::qnvToolElementBehavior& block, const unsigned int)
{
    // The order is the one load reads. IsSafetyDistanceChecked stands last because only records of
    // version 2 and up have it; a further field belongs after it, with a new class version.
    archive << block.RemovesMaterial;
    archive << block.IsCollisionChecked;
    archive << block.RapidCollisionReportSuppressed;
    archive << block.SimulateHoles;
    archive << block.SimulateThicknessInTurning;
    archive << block.IsSafetyDistanceChecked;
}

template <class Archive>
void load(Archive& archive, ArdevalUtil::qnvToolElementBehavior& block, const unsigned int version)
{
    // Version 0 stores no flags, version 1 the first five and version 2 all six. A flag that is
    // not stored keeps the value the block had before the call.
    if (version >= 1)
    {
        archive >> block.RemovesMaterial;
        archive >> block.IsCollisionChecked;
        archive >> block.RapidCollisionReportSuppressed;
        archive >> block.SimulateHoles;
        archive >> block.SimulateThicknessInTurning;
    }
    if (version >= 2)
        archive >> block.IsSafetyDistanceChecked;
}

template <class Archive>
void serialize(Archive& archive, ArdevalUtil::qnvToolElementBehavior& block, const unsigned int version)
{
    split_free(archive, block, version);
}

template <class Archive> void save(Archive& archive, const ArdevalUtil::qnvToolBehavior& behavior, const unsigned int)
{
    archive << behavior.FiveAxisToleranceMode;
    archive << behavior.Flute;
    archive << behavior.Shaft;
    archive << behavior.Arbor;
    archive << behavior.Holder;
}

template <class Archive> void load(Archive& archive, ArdevalUtil::qnvToolBehavior& behavior, const unsigned int)
{
    // The archive's file version decides here, not the class version: a file of version 675 starts
    // with the flute block, one of version 676 with the int. Without the int the mode keeps the
    // value it already had.
    if (archive.GetFileVersion() > Ardeval::listrecords::kBehaviorIntFileVersion)
        archive >> behavior.FiveAxisToleranceMode;
    archive >> behavior.Flute;
    archive >> behavior.Shaft;
    archive >> behavior.Arbor;
    archive >> behavior.Holder;
}

template <class Archive>
void serialize(Archive& archive, ArdevalUtil::qnvToolBehavior& behavior, const unsigned int version)
{
    split_free(archive, behavior, version);
}

// ---------------------------------------------------------------- tools

template <class Archive> void save(Archive&, const Ardeval::qnvToolElement&, const unsigned int) {}

// The element was built by its tool; older records carry its indices and its block of the tool's behaviour.
template <class Archive> void load(Archive& archive, Ardeval::qnvToolElement& element, const unsigned int version)
{
    // Versions 0 to 2 begin with the packed indices, version 0 adds one int, and then come three
    // floats. The unused values must still be read, or the next field would start at the wrong
    // byte.
    if (version <= 2)
    {
        std::int32_t packed = 0;
        archive >> packed;
        // The two indices share one int as first * 4 + second: a stored 14 gives 14 / 4 = 3 and 14
        // % 4 = 2.
        element.SetIndices(packed / 4, packed % 4);
        if (version == 0)
        {
            std::int32_t ignored = 0;
            archive >> ignored;
        }
        float unused[3] = {0.0f, 0.0f, 0.0f};
        for (float& value : unused)
            archive >> value;
    }
    // Only versions 2 and 3 carry a block for each element. It is written into the owning tool's
    // behaviour, in the part chosen by the element type. The tool's load reads its elements before
    // its own behaviour, so a tool record of version 2 or later replaces what is set here.
    if (version == 2 || version == 3)
    {
        // The tool is the one being read, not a constant one.
        auto& tool = const_cast<Ardeval::qnvTool&>(element.GetOwningTool());
        archive >> *ArdevalUtil::qnvToolBehavior::GetToolElementBehavior(tool.behavior, element.GetElementType());
    }
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvToolElement& element, const unsigned int version)
{
    split_free(archive, element, version);
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::qnvTool* tool, const unsigned int)
{
    // Tested before the first write, so a tool without a cadcam tool adds no construction data to
    // the archive.
    if (tool->GetToolPtr().IsNull())
        throw misc::qnException(0, misc::qnstring(L"Accessing QN_NULL pointer"));
    const cadcam::qnTool& cadcamTool = tool->GetTool();
    // The units go ahead of the tool record because ReadTool takes them as an argument and so must
    // have them first.
    const std::int32_t units = static_cast<std::int32_t>(cadcamTool.GetUnits());
    const auto writer = archive.GetCadcamWriter();
    writer->WriteInt(units);
    writer->WriteTool(cadcamTool);
    const std::int32_t index = tool->uniqueId;
    const std::int32_t branch = tool->toolType;
    archive << index;
    archive << branch;
}

// Boost passes raw storage here: until the placement new at the end, the pointer must not be read
// through. All values are therefore gathered in locals first, and an error on the way leaves no
// tool constructed.
template <class Archive>
void load_construct_data(Archive& archive, Ardeval::qnvTool* tool, const unsigned int version)
{
    misc::qnConstructLoaded(archive, [&]() {
        std::int32_t units = 0;
        archive >> units;
        cadcam::qnTool* read = nullptr;
        archive.GetCadcamReader()->ReadTool(read, units);
        // Wrapped at once, because the reads and the branch test that follow can throw and would
        // leave a raw pointer without an owner.
        const Ardeval::qnvTool::ToolPointer cadcamTool(read);
        std::int32_t index = 0;
        std::int32_t branch = Ardeval::TB_GENERIC;
        // Version 0 has no index here; the tool is built with 0 and its load reads uniqueId from
        // the record body instead.
        if (version >= 1)
            archive >> index;
        // Records below version 4 have no branch and keep TB_GENERIC, which passes the test below.
        if (version >= 4)
            archive >> branch;
        if (!Ardeval::listrecords::IsKnownBranch(branch))
            throw misc::qnException(0, misc::qnstring(L"Unknown tool branch in tool serialization."));
        ::new (tool) Ardeval::qnvTool(cadcamTool, index, branch);
    });
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvTool& tool, const unsigned int)
{
    // Stored as 64 bits whatever the platform's size type is, since load reads a 64-bit value.
    const std::uint64_t count = tool.GetElementCount();
    archive << count;
    // Elements are written as objects, not as pointers, because the reading side already has them
    // from the tool's constructor and only fills them in.
    for (const auto& element : tool.GetElements())
        archive << *element;
    archive << tool.id;
    archive << tool.behavior;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvTool& tool, const unsigned int version)
{
    // Records below version 3 store no count and always hold four elements.
    std::uint64_t count = 4;
    if (version >= 3)
        archive >> count;
    // Must come before the loop, which uses the count as an index bound. A smaller count is
    // accepted: with 3 stored for a tool of 4 elements, the last stays as the constructor made it.
    if (count > tool.GetElementCount())
        Ardeval::moverecords::Refuse(L"Ardeval::qnvTool::load", L"element count exceeds the tool's elements");
    for (std::uint64_t i = 0; i < count; ++i)
        archive >> tool.GetElementForLoading(i);
    archive >> tool.id;
    // Completes the construction data of version 0, which lacks the index. Later versions must not
    // read it here, as the constructor has already received it.
    if (version == 0)
        archive >> tool.uniqueId;
    // Versions 0 and 1 have no tool behaviour; the one from construction stays, apart from blocks
    // the elements may have set.
    if (version >= 2)
        archive >> tool.behavior;
}

template <class Archive> void serialize(Archive& archive, Ardeval::qnvTool& tool, const unsigned int version)
{
    split_free(archive, tool, version);
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvToolList& list, const unsigned int)
{
    archive << list.GetEntries();
}

template <class Archive> void load(Archive& archive, Ardeval::qnvToolList& list, const unsigned int)
{
    // Read into a local, so a read that throws leaves the list's entries as they were.
    std::vector<Ardeval::qnvToolPointer> tools;
    archive >> tools;
    list.ReplaceEntries(std::move(tools));
}

template <class Archive> void serialize(Archive& archive, Ardeval::qnvToolList& list, const unsigned int version)
{
    split_free(archive, list, version);
}

template <class Archive>
void serialize(Archive& archive, Ardeval::OldToolListLoader::OldToolContainerEntry& entry, const unsigned int)
{
    archive & entry.tool;
    archive & entry.lastPosition;
}

template <class Archive>
void save(Archive& archive, const Ardeval::qnvAdditionalToolData& data, const unsigned int)
{
    archive << data.GetBehaviors();
}

template <class Archive> void load(Archive& archive, Ardeval::qnvAdditionalToolData& data, const unsigned int)
{
    // Cleared before reading: if the read throws, the table is left empty, not filled with entries
    // of the earlier state.
    data.Clear();
    std::map<std::int32_t, Ardeval::qnvAdditionalToolData::BehaviorMap> behaviors;
    archive >> behaviors;
    data.ReplaceBehaviors(std::move(behaviors));
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvAdditionalToolData& data, const unsigned int version)
{
    split_free(archive, data, version);
}

// The & operator writes or reads depending on the archive, so one function serves both directions
// and the order of these lines is the record's layout.
template <class Archive> void serialize(Archive& archive, Ardeval::qnvWireAnalyzer& analyzer, const unsigned int)
{
    archive & analyzer.strongTilt;
    archive & analyzer.allVertical;
    archive & analyzer.analysisStopped;
    archive & analyzer.infiniteWireSeen;
}

template <class Archive> void save(Archive& archive, const Ardeval::MoveCache& cache, const unsigned int version)
{
    cache.save(archive, version);
}

template <class Archive> void load(Archive& archive, Ardeval::MoveCache& cache, const unsigned int version)
{
    cache.load(archive, version);
}

template <class Archive> void serialize(Archive& archive, Ardeval::MoveCache& cache, const unsigned int version)
{
    split_free(archive, cache, version);
}

// A stored cache is refused before one is built for it.
template <class Archive> void load_construct_data(Archive& archive, Ardeval::MoveCache*, const unsigned int)
{
    misc::qnConstructLoaded(archive, [] {
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::MoveCache::load",
                                                          L"Serialization of move cache is not implemented yet."));
    });
}

// ---------------------------------------------------------------- moves

template <class Archive> void save(Archive& archive, const Ardeval::qnvMoveList& list, const unsigned int)
{
    // The count is written by hand as 32 bits, followed by one pointer record for each entry, null
    // entries included, so that released slots keep their place.
    const std::int32_t count = list.GetMoveCount();
    archive << count;
    for (const Ardeval::qnvToolMove* move : list.GetMoves())
        archive << move;
    // The accessor is not const, hence the cast; the counts are only read.
    archive << const_cast<Ardeval::qnvMoveList&>(list).GetLockCounts();
    // A null pointer is stored as such. A list that holds a cache reaches the cache's own save,
    // which refuses, so a list can be written only while it has none.
    const Ardeval::MoveCache* cache = list.GetMoveCache().get();
    archive << cache;
    const bool caching = list.GetCachingMode();
    archive << caching;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvMoveList& list, const unsigned int version)
{
    std::vector<Ardeval::qnvToolMove*> moves;
    std::vector<std::int32_t> lockCounts;
    bool caching = false;
    // Version 0 is a plain vector of moves: its lock counts stay empty and caching stays off.
    if (version >= 1)
    {
        std::int32_t count = 0;
        archive >> count;
        // Tested before the cast to unsigned below and before memory is taken.
        Ardeval::listrecords::CheckCount(archive, count);
        // The reservation is only a head start; push_back still grows the vector if the bound is
        // below the count.
        moves.reserve(static_cast<std::size_t>(
            misc::BoundedReservation(static_cast<std::uint64_t>(count), sizeof(Ardeval::qnvToolMove*))));
        for (std::int32_t i = 0; i < count; ++i)
        {
            Ardeval::qnvToolMove* move = nullptr;
            archive >> move;
            moves.push_back(move);
        }
        archive >> lockCounts;
        // Read to keep the place in the stream. Only a null pointer gets past this, as a stored
        // cache throws in load_construct_data, so there is nothing to hand on.
        Ardeval::MoveCache* cache = nullptr;
        archive >> cache;
        archive >> caching;
    }
    else
        archive >> moves;
    // TakeMoves runs before ReplaceLoadedMoves is entered, so a move without trace is refused
    // while the list still has its earlier content.
    list.ReplaceLoadedMoves(Ardeval::listrecords::TakeMoves(archive, moves), std::move(lockCounts), caching);
}

template <class Archive> void serialize(Archive& archive, Ardeval::qnvMoveList& list, const unsigned int version)
{
    split_free(archive, list, version);
}

// ---------------------------------------------------------------- events

template <class Archive> void save(Archive&, const Ardeval::SimulationEvent&, const unsigned int) {}

// Version 0 stored a bool, which is read and dropped; later versions store nothing for the base.
template <class Archive> void load(Archive& archive, Ardeval::SimulationEvent&, const unsigned int version)
{
    if (version == 0)
    {
        bool ignored = false;
        archive >> ignored;
    }
}

template <class Archive>
void serialize(Archive& archive, Ardeval::SimulationEvent& event, const unsigned int version)
{
    split_free(archive, event, version);
}

// The event's own record is only its base. base_object also registers the relation between the two
// classes, which Boost needs to write and read an event through a pointer to the base.
#define QNV_EVENT_BASE_RECORD(Kind)                                                                            \
    template <class Archive> void serialize(Archive& archive, Kind& event, const unsigned int)                \
    {                                                                                                          \
        archive& base_object<Ardeval::SimulationEvent>(event);                                                 \
    }
// The first two kinds carry no data. The other five have a pair of construct data functions below,
// which must agree on the order of their fields.
QNV_EVENT_BASE_RECORD(Ardeval::ToolChangeEvent)
QNV_EVENT_BASE_RECORD(Ardeval::ResetTurningSpindleModeEvent)
QNV_EVENT_BASE_RECORD(Ardeval::SetTurningSpindleModeEvent)
QNV_EVENT_BASE_RECORD(Ardeval::SetTurningRotaryAxisEvent)
QNV_EVENT_BASE_RECORD(Ardeval::SetToolBehaviorEvent)
QNV_EVENT_BASE_RECORD(Ardeval::SetWirePlaneInterpolationEvent)
QNV_EVENT_BASE_RECORD(Ardeval::DeleteOrKeepChunksEvent)
#undef QNV_EVENT_BASE_RECORD

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::SetTurningSpindleModeEvent* event, const unsigned int)
{
    archive << event->mode;
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::SetTurningSpindleModeEvent* event, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        std::int32_t mode = 0;
        archive >> mode;
        ::new (event) Ardeval::SetTurningSpindleModeEvent(mode);
    });
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::SetTurningRotaryAxisEvent* event, const unsigned int)
{
    archive << event->axis;
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::SetTurningRotaryAxisEvent* event, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        std::int32_t axis = 0;
        archive >> axis;
        ::new (event) Ardeval::SetTurningRotaryAxisEvent(axis);
    });
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::SetToolBehaviorEvent* event, const unsigned int)
{
    archive << event->behavior;
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::SetToolBehaviorEvent* event, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        // In a file of version 675 or less the tolerance mode is not stored, and the event gets
        // the one a default-constructed behaviour has.
        ArdevalUtil::qnvToolBehavior behavior;
        archive >> behavior;
        ::new (event) Ardeval::SetToolBehaviorEvent(behavior);
    });
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::SetWirePlaneInterpolationEvent* event, const unsigned int)
{
    archive << event->point;
    archive << event->low;
    archive << event->high;
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::SetWirePlaneInterpolationEvent* event, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        cadcam::qnTPoint3d<float> point;
        // These are low and high in the order they were saved, and they reach the constructor in
        // that order.
        float first = 0.0f;
        float second = 0.0f;
        archive >> point;
        archive >> first;
        archive >> second;
        ::new (event) Ardeval::SetWirePlaneInterpolationEvent(point, first, second);
    });
}

template <class Archive>
void save_construct_data(Archive& archive, const Ardeval::DeleteOrKeepChunksEvent* event, const unsigned int)
{
    archive << event->spindleState;
    // Holds the place of an int that the layout has between the spindle state and the points; load
    // reads it and drops it.
    const std::int32_t placeholder = 0;
    archive << placeholder;
    archive << event->points;
    archive << event->distance;
    archive << event->keep;
}

template <class Archive>
void load_construct_data(Archive& archive, Ardeval::DeleteOrKeepChunksEvent* event, const unsigned int)
{
    misc::qnConstructLoaded(archive, [&]() {
        Ardeval::qnvTurningSpindleState state;
        std::int32_t placeholder = 0;
        std::vector<cadcam::qnTPoint3d<float>> points;
        float distance = 0.0f;
        bool keep = false;
        archive >> state;
        archive >> placeholder;
        archive >> points;
        archive >> distance;
        archive >> keep;
        // This event is made empty and then filled. All reads are done by now, so a truncated
        // record throws before an event exists.
        auto* made = ::new (event) Ardeval::DeleteOrKeepChunksEvent();
        made->spindleState = state;
        made->points.swap(points);
        made->distance = distance;
        made->keep = keep;
    });
}

template <class Archive>
void save(Archive& archive, const Ardeval::qnvEventList::IndexedReplayEvent& entry, const unsigned int)
{
    archive << entry.index;
    archive << entry.event;
}

template <class Archive>
void load(Archive& archive, Ardeval::qnvEventList::IndexedReplayEvent& entry, const unsigned int)
{
    archive >> entry.index;
    archive >> entry.event;
    // Refused while the entry is still a local of the reading loop, so an empty event never enters
    // the set.
    if (!entry.event)
        throw misc::qnException(
            0, misc::qnstring(L"Ardeval::qnvEventList::AddEvent: Cannot attach null event!"));
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvEventList::IndexedReplayEvent& entry, const unsigned int version)
{
    split_free(archive, entry, version);
}

// The multiset of the event list: the collection record, read element by
// element into a new set at its end position, so that equal move indices keep
// their stored order.
template <class Archive> void save(Archive& archive, const Ardeval::qnvEventList::Entries& entries, const unsigned int)
{
    const collection_size_type count(entries.size());
    archive << count;
    // Part of the collection layout after the count. load reads it only to move past it.
    const item_version_type itemVersion(version<Ardeval::qnvEventList::IndexedReplayEvent>::value);
    archive << itemVersion;
    for (const auto& entry : entries)
        archive << entry;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvEventList::Entries& entries, const unsigned int)
{
    collection_size_type count;
    archive >> count;
    item_version_type itemVersion(0);
    archive >> itemVersion;
    entries.clear();
    // The hint matters for equal keys: if two events A and B are both stored for move 5, B is
    // inserted at the end and stays behind A, so they replay in the order they were saved.
    for (std::size_t i = 0; i < count; ++i)
    {
        Ardeval::qnvEventList::IndexedReplayEvent entry;
        archive >> entry;
        entries.insert(entries.end(), entry);
    }
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvEventList::Entries& entries, const unsigned int version)
{
    split_free(archive, entries, version);
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvEventList& events, const unsigned int)
{
    archive << events.GetEntries();
}

template <class Archive> void load(Archive& archive, Ardeval::qnvEventList& events, const unsigned int)
{
    // Filled completely before ReplaceEntries is called, so a failed read does not touch the event
    // list.
    Ardeval::qnvEventList::Entries entries;
    archive >> entries;
    events.ReplaceEntries(std::move(entries));
}

template <class Archive> void serialize(Archive& archive, Ardeval::qnvEventList& events, const unsigned int version)
{
    split_free(archive, events, version);
}

// ---------------------------------------------------------------- list and player

template <class Archive> void serialize(Archive& archive, Ardeval::qnvSimulationList& list, const unsigned int)
{
    // The order of the members is the file layout. They are read in place, each replaced by its
    // own record's load.
    archive & list.moveList;
    archive & list.tools;
    archive & list.events;
    archive & list.additionalToolData;
    archive & list.wireAnalyzer;
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvSimulationPlayer& player, const unsigned int)
{
    // Only the player's own position is written; the list has its own record.
    archive << player.nextMoveToSimulate;
    archive << player.activeToolBase;
    archive << player.lastToolPositions;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvSimulationPlayer& player, const unsigned int version)
{
    // From version 2 on the record holds just these three fields, and the list the player works on
    // is not touched.
    if (version >= 2)
    {
        archive >> player.nextMoveToSimulate;
        archive >> player.activeToolBase;
        archive >> player.lastToolPositions;
        return;
    }
    // The older layout: the player carried the list's state itself.
    Ardeval::qnvSimulationList& list = player.GetSimulationList();
    // Versions 0 and 1 share this order: moves, tool entries, next move, tool base, events;
    // version 1 adds the behaviour table at the end.
    std::vector<Ardeval::qnvToolMove*> moves;
    archive >> moves;
    // Taken over before the next read, so that references already hold the moves if a later part
    // of the record throws.
    std::vector<Ardeval::qnvToolMoveRef> taken = Ardeval::listrecords::TakeMoves(archive, moves);
    std::vector<Ardeval::OldToolListLoader::OldToolContainerEntry> entries;
    archive >> entries;
    std::uint64_t next = 0;
    std::uint64_t toolBase = 0;
    archive >> next;
    archive >> toolBase;
    Ardeval::qnvEventList::Entries events;
    archive >> events;
    std::map<std::int32_t, Ardeval::qnvAdditionalToolData::BehaviorMap> behaviors;
    // For version 0 the map stays empty, and the replacement below then empties the list's table.
    if (version == 1)
    {
        Ardeval::qnvAdditionalToolData data;
        archive >> data;
        behaviors = data.GetBehaviors();
    }
    std::vector<Ardeval::qnvToolPointer> tools;
    std::vector<MATH::Frame<float>> positions;
    tools.reserve(entries.size());
    positions.reserve(entries.size());
    // Both vectors grow together, so the position at index 2 belongs to the tool at index 2.
    for (const auto& entry : entries)
    {
        tools.push_back(entry.tool);
        positions.push_back(entry.lastPosition);
    }
    // Refusals first, so that a refused file changes nothing.
    Ardeval::qnvToolList toolList;
    // The temporary lists run the checks of ReplaceEntries; the real ones are assigned only after
    // both have passed.
    toolList.ReplaceEntries(std::move(tools));
    Ardeval::qnvEventList eventList;
    eventList.ReplaceEntries(std::move(events));
    // The older layout has no lock counts and no caching flag, hence the empty vector and false.
    list.moveList.ReplaceLoadedMoves(std::move(taken), {}, false);
    list.tools = toolList;
    list.events = eventList;
    list.additionalToolData.ReplaceBehaviors(std::move(behaviors));
    // The player's own fields come last, after the list has taken over the state they refer to.
    player.lastToolPositions.swap(positions);
    player.nextMoveToSimulate = next;
    player.activeToolBase = toolBase;
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvSimulationPlayer& player, const unsigned int version)
{
    split_free(archive, player, version);
}
} // namespace serialization
} // namespace boost
