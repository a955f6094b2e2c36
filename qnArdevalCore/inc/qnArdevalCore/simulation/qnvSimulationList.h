#pragma once
// The engine's record of everything needed to simulate its moves again: the
// tools with their additional data, the moves, and the state changes filed
// between moves as events under move indices. An event filed after n moves
// is replayed after move n - 1 and before move n.
//
// Events are applied on one thread between parallel regions: a tool change
// resets the intersection structure of every interleaving of the run, every
// other event is applied once. No barrier is involved, so a failing event
// cannot leave other threads waiting.
//
// Failures throw misc::qnException with code 0 before anything changes.
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>

#include <cadcam/qnTPoint.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <vector>

namespace cadcam
{
class qnTool;
}

namespace Ardeval
{
class qnvTool;
class qnvToolMove;
class qnvToolTrace;
class qnvAdditionalMoveParameters;
class qnvWorkpiece;
class qnvSimulationList;

using qnvToolPointer = misc::qnAutoPointer<qnvTool>;

class qnvToolList
{
public:
    // A range [begin, end) of tool entries.
    struct Range
    {
        const qnvToolPointer* first = nullptr;
        const qnvToolPointer* last = nullptr;
        const qnvToolPointer* begin() const { return first; }
        const qnvToolPointer* end() const { return last; }
        std::uint64_t size() const { return static_cast<std::uint64_t>(last - first); }
    };

    // Out of line: the entries are deleted where qnvTool is complete.
    qnvToolList();
    ~qnvToolList();
    qnvToolList(const qnvToolList& other);
    qnvToolList& operator=(const qnvToolList& other);

    // An empty pointer throws "Ardeval::qnvToolList::AppendTool: Can't append null-pointer to tool-list!".
    void AppendTool(const qnvToolPointer& tool);
    // The entries become new tool objects copied from other's, so that what
    // is written into a tool (behaviour events) reaches no tool of other.
    void CopyOwnTools(const qnvToolList& other);
    // Throws "Could not get tool-entry from tool-list! Index is not valid!".
    qnvTool& GetToolEntry(std::uint64_t index);
    const qnvTool& GetToolEntry(std::uint64_t index) const;
    const qnvTool& GetToolEntryOfMove(const qnvAdditionalMoveParameters& parameters) const;
    Range GetToolRange(std::uint64_t begin, std::uint64_t end) const;
    void RemoveLast();
    void Clear();
    std::uint64_t GetCount() const { return m_tools.size(); }
    const std::vector<qnvToolPointer>& GetEntries() const { return m_tools; }
    // The entries of a list read back; an empty one throws as AppendTool does.
    void ReplaceEntries(std::vector<qnvToolPointer> tools);

private:
    std::vector<qnvToolPointer> m_tools;
};

// Where the engine keeps the wire plane interpolation until its parameters
// record exists; the replay writes it.
struct WirePlaneInterpolation
{
    cadcam::qnTPoint3d<float> point;
    float low = 0.0f;
    float high = 0.0f;
};

// The chunk operation of a replayed chunk deletion: stock, points, distance,
// keep, wire flag, simulation list, chunk state.
using DeleteOrKeepChunksFunction = void (*)(qnvWorkpiece& stock,
                                            const std::vector<cadcam::qnTPoint3d<float>>& points,
                                            float distance, bool keep, bool wire, qnvSimulationList& list,
                                            void* chunkState);

struct ReplayContext
{
    std::uint64_t moveIndex = 0;
    qnvSimulationList* simulationList = nullptr;
    qnvWorkpiece* stock = nullptr;
    void* chunkState = nullptr;
    FieldInterleaving interleaving;
    bool zoomed = false;
    // The three-direction stock's spindle state; turning events without it do nothing.
    qnvTurningSpindleState* spindleState = nullptr;
    WirePlaneInterpolation* wirePlane = nullptr;
    DeleteOrKeepChunksFunction deleteOrKeepChunks = nullptr;
};

class SimulationEvent
{
public:
    virtual ~SimulationEvent() = default;
    virtual bool IsToolChangeEvent() const { return false; }
    virtual void Apply(const ReplayContext& context) = 0;
};
using EventPointer = misc::qnAutoPointer<SimulationEvent>;

class ToolChangeEvent final : public SimulationEvent
{
public:
    bool IsToolChangeEvent() const override { return true; }
    void Apply(const ReplayContext& context) override;
    // The tool index the structure is reset for: that of move moveIndex, else the number of tools.
    static std::uint64_t ToolIndexAt(const ReplayContext& context);
};

class SetToolBehaviorEvent final : public SimulationEvent
{
public:
    explicit SetToolBehaviorEvent(const ArdevalUtil::qnvToolBehavior& behavior) : behavior(behavior) {}
    void Apply(const ReplayContext& context) override;
    ArdevalUtil::qnvToolBehavior behavior;
};

class SetTurningRotaryAxisEvent final : public SimulationEvent
{
public:
    explicit SetTurningRotaryAxisEvent(std::int32_t axis) : axis(axis) {}
    void Apply(const ReplayContext& context) override;
    std::int32_t axis;
};

class SetTurningSpindleModeEvent final : public SimulationEvent
{
public:
    explicit SetTurningSpindleModeEvent(std::int32_t mode) : mode(mode) {}
    void Apply(const ReplayContext& context) override;
    std::int32_t mode;
};

class ResetTurningSpindleModeEvent final : public SimulationEvent
{
public:
    void Apply(const ReplayContext& context) override;
};

class SetWirePlaneInterpolationEvent final : public SimulationEvent
{
public:
    // low and high are ordered here.
    SetWirePlaneInterpolationEvent(const cadcam::qnTPoint3d<float>& point, float a, float b);
    void Apply(const ReplayContext& context) override;
    cadcam::qnTPoint3d<float> point;
    float low;
    float high;
};

class DeleteOrKeepChunksEvent final : public SimulationEvent
{
public:
    void Apply(const ReplayContext& context) override;
    // Carried and persisted only.
    qnvTurningSpindleState spindleState;
    std::vector<cadcam::qnTPoint3d<float>> points;
    float distance = 0.0f;
    bool keep = false;
};

// A marker of saved lists.
class SpecialTreskalBranchChecker final : public SimulationEvent
{
public:
    void Apply(const ReplayContext&) override {}
};

class qnvEventList
{
public:
    static constexpr std::uint64_t kNoEvent = std::numeric_limits<std::uint64_t>::max();

    // An event and the move index it is filed under.
    struct IndexedReplayEvent
    {
        std::uint64_t index = 0;
        EventPointer event;
    };
    // By move index only, so that equal indices keep their filing order
    // (a multiset inserts at the upper end of equal elements).
    struct IndexedReplayEventLess
    {
        using is_transparent = void;
        bool operator()(const IndexedReplayEvent& a, const IndexedReplayEvent& b) const { return a.index < b.index; }
        bool operator()(const IndexedReplayEvent& a, std::uint64_t b) const { return a.index < b; }
        bool operator()(std::uint64_t a, const IndexedReplayEvent& b) const { return a < b.index; }
    };
    using Entries = std::multiset<IndexedReplayEvent, IndexedReplayEventLess>;

    // An empty pointer throws "Ardeval::qnvEventList::AddEvent: Cannot attach null event!".
    // Goes after every event with the same index.
    void AddEvent(const EventPointer& event, std::uint64_t index);
    // The smallest filed index not below k, else kNoEvent.
    std::uint64_t GetNextEventIndex(std::uint64_t k) const;
    // Every event filed under the context's move index, in filing order. With
    // an interleaving of c > 1 divisions a tool change is applied for each
    // division 0..c-1, any other event once. Runs on one thread.
    void ApplyEvents(const ReplayContext& context) const;
    bool HasEventsAt(std::uint64_t index) const { return m_events.count(index) != 0; }
    std::uint64_t GetCount() const { return m_events.size(); }
    void Clear() { m_events.clear(); }
    // Index and event in order.
    const Entries& GetEntries() const { return m_events; }
    // The entries of a list read back; an empty event throws as AddEvent does.
    void ReplaceEntries(Entries entries);

private:
    Entries m_events;
};

struct qnvWireAnalyzer
{
    bool strongTilt = false;
    bool allVertical = true;
    bool analysisStopped = false;
    bool infiniteWireSeen = false;

    void Reset() { *this = qnvWireAnalyzer(); }
    void AnalyzeMove(const qnvToolTrace& trace, const cadcam::qnTool& tool);
    // All moves so far are infinite-wire moves, and there was one.
    bool IsInfiniteWireOnly() const { return infiniteWireSeen && !analysisStopped; }
};

class qnvSimulationList
{
public:
    qnvSimulationList() = default;
    // Shares the tools, moves and events; the additional data is computed again.
    qnvSimulationList(const qnvSimulationList& other);
    qnvSimulationList& operator=(const qnvSimulationList&) = delete;

    // The tool is appended only when its additional data could be computed;
    // a failure rethrows and leaves the list as it was.
    void AppendTool(const qnvToolPointer& tool);
    qnvToolMove& AppendMove(const qnvToolTrace& trace, const qnvAdditionalMoveParameters& parameters);
    void AddEvent(const EventPointer& event);
    // A tool base above the number of tools throws
    // "Ardeval::qnvSimulationList::RememberActiveToolBase: Active tool-base-index is out of range and can't
    // be saved!". The tool change is filed under the current number of moves.
    void RememberActiveToolBase(std::uint64_t toolBase);
    void Clear();

    std::uint64_t GetMoveCount() const { return static_cast<std::uint64_t>(moveList.GetMoveCount()); }

    qnvToolList tools;
    qnvAdditionalToolData additionalToolData;
    qnvMoveList moveList;
    qnvEventList events;
    qnvWireAnalyzer wireAnalyzer;
    // The three switches the surface extraction's wire-EDM z-nail skipping
    // reads (the first and third must be clear, the second widens the
    // columns to the sub-volume); all clear unless set.
    bool wireSkippingFlags[3] = {false, false, false};
    // The refinement heals a refined stock only when its snapshot asks for
    // it: heal set and noHeal clear. Both clear unless set.
    bool heal = false;
    bool noHeal = false;
};
} // namespace Ardeval
