/*
 * Records a simulation as three linked lists and replays the events between its moves. Moves name
 * their tool by position in the tool list, so a tool has to be appended before the first move that
 * uses it. Events are keyed by a move index, taken from the number of moves stored when they are
 * added. On replay, ApplyEvents picks the events of the context's moveIndex, and they act on the
 * stock, spindle state, wire plane or tool entries that the context points to. Appending a move
 * also feeds the wire analyzer, whose verdict is later handed to the chunk deletion.
 */
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <tools/qnGenericTool.h>
#include <tools/qnWireSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace Ardeval
{
namespace
{
[[noreturn]] void RaiseListError(const char* operation, const char* text)
{
    RaiseQnException((std::string(operation) + ": " + text).c_str());
}

// Yields null both for a missing stock and for another kind of workpiece, so callers need just one
// check.
qnvExtFieldWorkpiece* ThreeDirectionStock(const ReplayContext& context)
{
    return dynamic_cast<qnvExtFieldWorkpiece*>(context.stock);
}
} // namespace

qnvToolList::qnvToolList() = default;
qnvToolList::~qnvToolList() = default;
// Copies the pointers, so both lists refer to the same tool entries; CopyOwnTools is the way to
// get separate ones.
qnvToolList::qnvToolList(const qnvToolList& other) = default;
qnvToolList& qnvToolList::operator=(const qnvToolList& other) = default;

// The list must not be empty, since pop_back on an empty vector is undefined.
void qnvToolList::RemoveLast()
{
    m_tools.pop_back();
}

void qnvToolList::Clear()
{
    m_tools.clear();
}

// Checks the whole new set before the swap, so a null entry raises while the current list is still
// intact.
void qnvToolList::ReplaceEntries(std::vector<qnvToolPointer> tools)
{
    for (const qnvToolPointer& tool : tools)
        if (!tool)
            RaiseListError("Ardeval::qnvToolList::AppendTool", "Can't append null-pointer to tool-list!");
    m_tools.swap(tools);
}

void qnvToolList::AppendTool(const qnvToolPointer& tool)
{
    if (!tool)
        RaiseListError("Ardeval::qnvToolList::AppendTool", "Can't append null-pointer to tool-list!");
    m_tools.push_back(tool);
}

// Gives this list entries of its own, so a later change of behavior here does not reach the other
// list. They are built aside and swapped in last, which keeps the old content if a copy throws.
void qnvToolList::CopyOwnTools(const qnvToolList& other)
{
    std::vector<qnvToolPointer> tools;
    tools.reserve(other.m_tools.size());
    for (const qnvToolPointer& entry : other.m_tools)
    {
        qnvToolPointer copy(new qnvTool(entry->GetToolPtr(), entry->uniqueId, entry->toolType));
        // The constructor receives just the tool, unique id and type; the remaining fields are
        // carried over by hand, so a field added to the entry needs a line here too.
        copy->id = entry->id;
        copy->behavior = entry->behavior;
        std::copy(entry->cuttingParts, entry->cuttingParts + 4, copy->cuttingParts);
        std::copy(entry->moveModes, entry->moveModes + 4, copy->moveModes);
        tools.push_back(copy);
    }
    m_tools.swap(tools);
}

qnvTool& qnvToolList::GetToolEntry(std::uint64_t index)
{
    if (index >= m_tools.size())
        RaiseQnException("Could not get tool-entry from tool-list! Index is not valid!");
    return *m_tools[index];
}

const qnvTool& qnvToolList::GetToolEntry(std::uint64_t index) const
{
    return const_cast<qnvToolList*>(this)->GetToolEntry(index);
}

// A negative toolIdx turns into a huge unsigned value, for example -1 into 2^64 - 1, and is then
// rejected by the bounds check in GetToolEntry.
const qnvTool& qnvToolList::GetToolEntryOfMove(const qnvAdditionalMoveParameters& parameters) const
{
    return GetToolEntry(static_cast<std::uint64_t>(parameters.toolIdx));
}

// The range is half-open: with 5 tools, (1, 3) covers entries 1 and 2, and (5, 5) is valid but
// empty. It points into the vector's storage, so appending or removing tools can invalidate it.
qnvToolList::Range qnvToolList::GetToolRange(std::uint64_t begin, std::uint64_t end) const
{
    if (end < begin)
        RaiseListError("Ardeval::qnvToolList::GetToolRange", "Begin bigger than end!");
    if (end > m_tools.size())
        RaiseListError("Ardeval::qnvToolList::GetToolRange", "Range out of bound!");
    return Range{m_tools.data() + begin, m_tools.data() + end};
}

// When no move exists at the index, as for an event added after the last move, the result is the
// tool count, one past the last valid index.
std::uint64_t ToolChangeEvent::ToolIndexAt(const ReplayContext& context)
{
    const qnvSimulationList& list = *context.simulationList;
    if (context.moveIndex < list.GetMoveCount())
        return static_cast<std::uint64_t>(
            list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(context.moveIndex))
                .GetParameters()
                .toolIdx);
    return list.tools.GetCount();
}

void ToolChangeEvent::Apply(const ReplayContext& context)
{
    // The stock takes the tool through the move it intersects; the index only names it.
    std::uint64_t tool = ToolIndexAt(context);
    context.stock->ResetIntersectionStructure(&tool, context.interleaving);
}

// Reaches the tool through the move at moveIndex and does nothing if there is none. The change is
// written to the list's own entry, so it outlasts this event.
void SetToolBehaviorEvent::Apply(const ReplayContext& context)
{
    qnvSimulationList& list = *context.simulationList;
    if (context.moveIndex >= list.GetMoveCount())
        return;
    const std::int64_t tool =
        list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(context.moveIndex)).GetParameters().toolIdx;
    if (tool < 0 || static_cast<std::uint64_t>(tool) >= list.tools.GetCount())
        return;
    list.tools.GetToolEntry(static_cast<std::uint64_t>(tool)).behavior = behavior;
}

void SetTurningRotaryAxisEvent::Apply(const ReplayContext& context)
{
    qnvExtFieldWorkpiece* stock = ThreeDirectionStock(context);
    if (stock != nullptr && context.spindleState != nullptr)
        context.spindleState->UpdateRotaryAxis(axis, *stock);
}

void SetTurningSpindleModeEvent::Apply(const ReplayContext& context)
{
    if (ThreeDirectionStock(context) != nullptr && context.spindleState != nullptr)
        context.spindleState->mode = mode;
}

void ResetTurningSpindleModeEvent::Apply(const ReplayContext& context)
{
    if (ThreeDirectionStock(context) != nullptr && context.spindleState != nullptr)
        context.spindleState->ResetTurningDetection();
}

// Accepts the bounds in either order: a = 5, b = 2 is stored as low 2 and high 5.
SetWirePlaneInterpolationEvent::SetWirePlaneInterpolationEvent(const cadcam::qnTPoint3d<float>& point,
                                                               float a, float b)
    : point(point), low(a < b ? a : b), high(a < b ? b : a)
{
}

void SetWirePlaneInterpolationEvent::Apply(const ReplayContext& context)
{
    if (context.wirePlane == nullptr)
        return;
    context.wirePlane->point = point;
    context.wirePlane->low = low;
    context.wirePlane->high = high;
}

void DeleteOrKeepChunksEvent::Apply(const ReplayContext& context)
{
    // A zoomed replay skips the events that keep chunks, while those that delete still run.
    if (context.zoomed && keep)
        return;
    if (context.deleteOrKeepChunks == nullptr || context.stock == nullptr)
        RaiseQnException(
            "Ardeval::DeleteOrKeepChunksEvent::Apply: no chunk operation to replay the deletion with");
    qnvSimulationList& list = *context.simulationList;
    context.deleteOrKeepChunks(*context.stock, points, distance, keep, list.wireAnalyzer.IsInfiniteWireOnly(),
                               list, context.chunkState);
}

void qnvEventList::AddEvent(const EventPointer& event, std::uint64_t index)
{
    if (!event)
        RaiseListError("Ardeval::qnvEventList::AddEvent", "Cannot attach null event!");
    m_events.insert(IndexedReplayEvent{index, event});
}

void qnvEventList::ReplaceEntries(Entries entries)
{
    for (const IndexedReplayEvent& entry : entries)
        if (!entry.event)
            RaiseListError("Ardeval::qnvEventList::AddEvent", "Cannot attach null event!");
    m_events.swap(entries);
}

// The search includes k itself: with events at 3 and 7, k = 3 gives 3, k = 4 gives 7 and k = 8
// gives kNoEvent.
std::uint64_t qnvEventList::GetNextEventIndex(std::uint64_t k) const
{
    const auto it = m_events.lower_bound(k);
    return it == m_events.end() ? kNoEvent : it->index;
}

// Events of other kinds run once, but a tool change runs once per interleaving division: with
// divisionCount 4 it is applied with division numbers 0 to 3 before the next event gets its turn.
void qnvEventList::ApplyEvents(const ReplayContext& context) const
{
    const auto range = m_events.equal_range(context.moveIndex);
    const std::int32_t count = context.interleaving.divisionCount;
    for (auto it = range.first; it != range.second; ++it)
    {
        SimulationEvent& event = *it->event;
        if (count == 1 || !event.IsToolChangeEvent())
        {
            event.Apply(context);
            continue;
        }
        // The division number is set on a copy because the caller's context is const and shared by
        // the other events.
        ReplayContext own = context;
        for (std::int32_t n = 0; n < count; ++n)
        {
            own.interleaving.SetDivisionNumber(n);
            event.Apply(own);
        }
    }
}

// Accumulates a verdict over all moves. The flags switch one way here, and the first tool that is
// not a single infinite wire stops the analysis for good.
void qnvWireAnalyzer::AnalyzeMove(const qnvToolTrace& trace, const cadcam::qnTool& tool)
{
    if (analysisStopped)
        return;
    const qnvToolTrace::Frame start = trace.GetStartFrame();
    const qnvToolTrace::Frame end = trace.GetEndFrame();

    const cadcam::qnWireSolidDefinition<double>* wire = nullptr;
    if (const auto* generic = dynamic_cast<const cadcam::qnGenericTool*>(&tool))
    {
        const cadcam::qnGenericTool::PartsList* lists[4] = {
            &generic->GetFirstPartsList(), &generic->GetSecondPartsList(), &generic->GetThirdPartsList(),
            &generic->GetFourthPartsList()};
        std::size_t parts = 0;
        const cadcam::qnGenericTool::PartElement* only = nullptr;
        for (const auto* list : lists)
            for (const auto& part : *list)
            {
                ++parts;
                only = &part;
            }
        // The count has to be tested first, because the pointer is still null when all four lists
        // are empty.
        if (parts == 1 && only->first)
            wire = dynamic_cast<const cadcam::qnWireSolidDefinition<double>*>(
                &only->first->GetSolidDefinition());
    }
    if (wire == nullptr || wire->IsInfinite() == 0)
    {
        analysisStopped = true;
        return;
    }
    infiniteWireSeen = true;
    using Q = MATH::Quaternion<float>;
    // The z of the rotated unit axis is the cosine of its angle to the vertical, so 0.45 lies near
    // 63 degrees: a tilt of 60 gives 0.5 and passes, 70 gives 0.34 and counts as strong. Taking
    // the absolute value treats an upside-down axis like an upright one.
    const float az = Q::Rotate(start.orientation, Q::Point(0, 0, 1)).z;
    const float bz = Q::Rotate(end.orientation, Q::Point(0, 0, 1)).z;
    if (std::fabs(az) < 0.45f || std::fabs(bz) < 0.45f)
        strongTilt = true;
    // There is no tolerance here; a value of 0.9999 at either end already clears the flag.
    if (std::fabs(az) < 1.0f || std::fabs(bz) < 1.0f)
        allVertical = false;
}

// The additional tool data is rebuilt from the copied tool entries instead of being copied.
qnvSimulationList::qnvSimulationList(const qnvSimulationList& other)
    : tools(other.tools), moveList(other.moveList), events(other.events), wireAnalyzer(other.wireAnalyzer),
      heal(other.heal), noHeal(other.noHeal)
{
    std::copy(other.wireSkippingFlags, other.wireSkippingFlags + 3, wireSkippingFlags);
    for (std::uint64_t i = 0; i < tools.GetCount(); ++i)
        additionalToolData.PrecomputeNewTool(tools.GetToolEntry(i));
    // The outer key is the tool's unique id and the inner one the move index, hence the swapped
    // order in the call. This runs after the precomputation, the same sequence as in AppendTool.
    for (const auto& tool : other.additionalToolData.GetBehaviors())
        for (const auto& entry : tool.second)
            additionalToolData.SetToolBehavior(entry.first, tool.first, entry.second);
}

void qnvSimulationList::AppendTool(const qnvToolPointer& tool)
{
    tools.AppendTool(tool);
    try
    {
        additionalToolData.PrecomputeNewTool(*tool);
        // Keyed by the current move count: with 10 moves stored, the behavior is recorded at index
        // 10, that of the next move.
        additionalToolData.SetToolBehavior(GetMoveCount(), tool->uniqueId, tool->behavior);
    }
    catch (...)
    {
        // A tool without its data would fail every later lookup of its moves.
        tools.RemoveLast();
        throw;
    }
}

// The tool lookup comes first, so an invalid index raises before anything is stored.
qnvToolMove& qnvSimulationList::AppendMove(const qnvToolTrace& trace,
                                           const qnvAdditionalMoveParameters& parameters)
{
    const qnvTool& tool = tools.GetToolEntryOfMove(parameters);
    // A stopped analysis reads no more moves.
    if (wireAnalyzer.analysisStopped)
        return moveList.AppendMove(trace, parameters);
    // The analysis works on a copy that is committed after the move is stored; if either step
    // throws, the analyzer does not count a move the list lacks.
    qnvWireAnalyzer analyzed = wireAnalyzer;
    analyzed.AnalyzeMove(trace, tool.GetTool());
    qnvToolMove& move = moveList.AppendMove(trace, parameters);
    wireAnalyzer = analyzed;
    return move;
}

// With moves 0 to 2 stored, the event gets index 3, so a tool change resolves its tool from the
// move appended next.
void qnvSimulationList::AddEvent(const EventPointer& event)
{
    events.AddEvent(event, GetMoveCount());
}

// The index is range-checked but not stored, as the event finds its tool from the move on replay.
// A value equal to the tool count is accepted.
void qnvSimulationList::RememberActiveToolBase(std::uint64_t toolBase)
{
    if (toolBase > tools.GetCount())
        RaiseListError("Ardeval::qnvSimulationList::RememberActiveToolBase",
                       "Active tool-base-index is out of range and can't be saved!");
    events.AddEvent(EventPointer(new ToolChangeEvent()), GetMoveCount());
}

// Tools and moves go together because moves refer to tools by position. The heal settings and wire
// skipping flags keep their values.
void qnvSimulationList::Clear()
{
    tools.Clear();
    additionalToolData.Clear();
    moveList.Clear();
    events.Clear();
    wireAnalyzer.Reset();
}
} // namespace Ardeval
