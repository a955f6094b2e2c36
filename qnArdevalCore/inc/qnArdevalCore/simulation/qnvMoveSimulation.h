#pragma once
// The simulation of one tool move: which elements of the tool take part and
// in which order, and per element the engagement, safety, collision and
// cutting passes, each one call of the move intersection. The results of
// the passes are gathered per element kind into a MoveResult; the engine
// applies NonParallelPostProcessing to it afterwards.
//
// Which passes run depends only on the move, the tool, its behaviour and the
// settings, never on the interleaving, so every thread of a parallel batch
// reaches the same passes in the same order. The records that span moves
// (delayed collision cuts and the rapid-move trackers) are kept per
// interleaving in MoveSimulationRecords.
//
// Failures are misc::qnException thrown to the caller; nails written before
// stay written and the result holds what was added so far.
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/tooltrace/qnvCollisionHandling.h>
#include <qnArdevalCore/tooltrace/qnvDelayedCuts.h>

#include <SolidIntersection/Intersectors/qnvSIScanShare.h>

#include <cadcam/qnBoundingBox.h>

#include <boost/container/small_vector.hpp>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ArdevalUtil
{
class qnvExperimentalSettings;
}

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvTool;
class qnvToolElement;
class qnvToolMove;
class qnvMoveList;
class qnvAdditionalToolData;
class qnvAbstractNailCallback;
class qnvAdditionalMoveParameters;
class qnvToolTrace;

namespace qnvMoveSimulation
{
struct MoveResult
{
    std::uint32_t elementFlags[4] = {0, 0, 0, 0};
    std::uint32_t flags = 0;
    cadcam::qn3dBoundingBox<float> changedBox;
    cadcam::qn2dBoundingBox<float> profileBox;

    // Kinds outside 1..4 only reach the common word.
    void AddElementResult(std::int32_t kind, std::uint32_t word, const cadcam::qn3dBoundingBox<float>& box,
                          const cadcam::qn2dBoundingBox<float>& profile);
    void Merge(const MoveResult& other);
    bool operator==(const MoveResult& other) const;
};

// The flag word stored in a tool move.
std::uint32_t MoveFlagsFromResult(const MoveResult& result);
// Consecutive results into consecutive moves from the first index.
void SetMoveFlagsFromResults(qnvMoveList& moves, std::int32_t first, const std::vector<MoveResult>& results);

// Per element the accumulated rapid length and the last end position, and
// the end of the last move of each element that removes material.
struct RapidCutTracker
{
    struct Entry
    {
        float length = 0.0f;
        cadcam::qnTPoint3d<float> last;
    };
    std::unordered_map<std::uint64_t, Entry> rapid;
    std::unordered_map<std::uint64_t, cadcam::qnTPoint3d<float>> lastCutEnds;
};

// What persists between moves for one interleaving.
struct InterleavingRecords
{
    DelayedCutMap delayedCuts;
    RapidCutTracker rapid;
    // The element cuts that went straight from their prepared record.
    std::uint64_t plainCuts = 0;
};

// The records of the single structure (1, 0) and of each division of a
// parallel pass. They stand beside the stock's intersection structures;
// whoever clears, resets or resizes those performs the delayed cuts first
// (PerformAllDelayedCuts).
class MoveSimulationRecords
{
public:
    InterleavingRecords& Get(const FieldInterleaving& interleaving);
    // Divisions of other counts are performed and dropped first by the caller.
    void SetDivisionCount(std::int32_t count);
    std::int32_t GetDivisionCount() const { return static_cast<std::int32_t>(m_divisions.size()); }
    InterleavingRecords& Single() { return m_single; }
    std::vector<InterleavingRecords>& Divisions() { return m_divisions; }

private:
    InterleavingRecords m_single;
    std::vector<InterleavingRecords> m_divisions;
};

// The settings the move simulation reads; FromEngine reads the engine's.
struct SimulationSettings
{
    bool openCaps = true;
    bool delayCollisionCuts = true;
    bool cutWithFullCollisionElement = true;
    bool safeCollisionChecking = false;
    std::int32_t forceSimulateHoles = -1;
    bool disable2dHoleOptimization = false;
    bool useTurningNailGroups = false;
    std::int32_t useTurningToolOctree = -1;
    bool debugMoveIntersection = false;
    bool showDebugMessages = false;
    // Draws the sweep boxes of every simulated move.
    bool debugSweepBBoxes = false;
    // A plain cut (qnvMoveIntersection::IsPlainCut) goes straight from the
    // prepared record to the intersectors; off: through every pass's road.
    // Both give the same results.
    bool plainCuts = true;

    static SimulationSettings FromEngine();
};

struct Context
{
    qnvWorkpiece* workpiece = nullptr;
    std::int32_t turningRotaryAxis = 0;
    // The effective tolerances of the engine parameters, filled by the caller.
    qnvCollisionHandling::CollisionTolerances tolerances;
    float approximationTolerance = 0.0f;
    float toolMinimalTolerance = 0.0f;
    bool projectedCollisionColor = false;
    bool markCollidingElementsOnly = false;
    bool smoothAnimation = false;
    bool zoomed = false;
    bool engagementTracking = false;
    qnvCollisionHandling::SafetyDistances safetyDistances;
    void* chunkState = nullptr;
    const qnvAdditionalToolData* additionalToolData = nullptr;
    bool forceCorrectMaterialRemoval = false;
    qnvAbstractNailCallback* cutCallbacks[4] = {};
    qnvAbstractNailCallback* collisionCallbacks[4] = {};
    qnvAbstractNailCallback* engagementCallbacks[4] = {};
    float wireClipNormal[3] = {0.0f, 0.0f, 1.0f};
    float wireClipLow = 0.0f;
    float wireClipHigh = 0.0f;
    // The engine parameters' experimental settings, the simulation options:
    // their stamping angle and error limit the step of a turning tool axis,
    // their stamping correction and lathe octree reach every pass. Null: no
    // limit of its own (the stamping takes its default angle), both off.
    const ArdevalUtil::qnvExperimentalSettings* toleranceBlock = nullptr;
    bool cutHistoryDisabled = false;

    MoveSimulationRecords* records = nullptr;
    SimulationSettings settings;
    qnvMoveIntersection::Settings intersectionSettings;
    const qnvMoveIntersection::Roads* roads = nullptr; // null: the default roads
};

// What every division reads alike of one move: its behaviour, the elements
// that take part in their order, its linear pieces, its step and each
// element's pass parameters but the interleaving. Made from the move, the
// tool, the tool data and the stock's geometry alone, never from nails or
// records, so that one thread may make it for all. A failure is kept and
// raised by the cut where the move itself would have raised it.
struct PreparedMove
{
    // How far the making got: where a kept failure is raised.
    enum class Stage
    {
        Selection, // behaviour and elements: raised before the three-direction sync
        Pieces,    // order, pieces, step: raised after it
        Elements,  // the parameters of element failedElement
        Done
    };
    // Records are made for every move of a run: the few elements of a tool
    // live inside them.
    const ArdevalUtil::qnvToolBehavior* behavior = nullptr;
    boost::container::small_vector<const qnvToolElement*, 4> elements;
    // Pieces beyond the maker's limit are not kept: each division makes them.
    qnvCollisionHandling::LinearizedMove linearizedMove;
    bool piecesKept = true;
    float stepTolerance = 0.0f;
    boost::container::small_vector<qnvMoveIntersection::Parameters, 1> parameters;
    // Per element, its revolved pieces' shapes at the cutting offset (none
    // for other elements or pieces not kept).
    boost::container::small_vector<qnvMoveIntersection::RevolvedPieceShapes, 1> shapes;
    // Per element, whether its only pass is a plain cut
    // (qnvMoveIntersection::IsPlainCut): then its parameters hold that
    // pass's, and the divisions cut it straight from its shapes.
    boost::container::small_vector<bool, 1> plain;
    // Where the move ends: the last cut's end of each element that removes material.
    cadcam::qnTPoint3d<float> endPosition;
    Stage reached = Stage::Selection;
    std::size_t failedElement = 0;
    std::exception_ptr failure;
    // Each element's row set-up of the move's scans, made by the first
    // division that scans it; the parameters point into it.
    SI::qnvSIScanShares scanShares;
    // The context's callbacks that hear of the move, in the context's order
    // (cut, collision, engagement; kinds 1 to 4): one of the do-nothing kind
    // itself has nothing to hear and is left out. Read with the context the
    // record was made with.
    qnvAbstractNailCallback* notified[12] = {};
    std::uint8_t notifiedCount = 0;
};

struct Scratch
{
    PreparedMove prepared;
    // The pieces of a prepared move that did not keep them.
    qnvCollisionHandling::LinearizedMove linearizedMove;
    qnvCollisionHandling::LinearizedMove partMove;
};

// The result must start empty; it gathers the due delayed cuts and every pass.
void SimulateMove(const qnvToolMove& move, const qnvTool& tool, const Context& context,
                  const FieldInterleaving& interleaving, Scratch& scratch, MoveResult& result);

// SimulateMove in two steps: PrepareMove, once for all divisions (it keeps
// its failure instead of raising it), then SimulatePreparedMove on every
// division with the same record. Together they give SimulateMove's results,
// callbacks and failures.
// A move of more than maxPieces linear pieces keeps none. withShapes: the
// record keeps its revolved pieces' shapes too, worth their making where
// several divisions read one record. The record is read with the context it
// was made with.
// What every record made with one context reads alike of the context and
// of the stock's geometry, read once for the records of a run
// (MakeRecordCommon). A record made with another context reads its own.
struct RecordCommon
{
    const Context* context = nullptr;
    qnvAbstractNailCallback* notified[12] = {};
    std::uint8_t notifiedCount = 0;
    // False: the stock's reading failed, and each record meets that itself.
    bool stockRead = false;
    qnvMoveIntersection::FarBounds far;
    float stockExtent = 0.0f;
};
void MakeRecordCommon(const Context& context, RecordCommon& common);

// One maker's memo of the last selection its records made: the elements a
// tool's behaviour selects, their solids and their step depend only on the
// tool, that very behaviour and the tool data, which stay while a run's
// records are made. Kept for one run's records and one context only.
struct SelectionMemo
{
    const qnvTool* tool = nullptr;
    const ArdevalUtil::qnvToolBehavior* behavior = nullptr;
    boost::container::small_vector<const qnvToolElement*, 4> elements;
    boost::container::small_vector<const cadcam::qnSolidDefinition<double>*, 4> solids;
    // Each element's revolved profile data (null: none).
    boost::container::small_vector<const cadcam::ToolElementProfileData*, 4> profiles;
    // The step, known per order: as selected (0) and reversed (1).
    bool stepKnown[2] = {};
    float step[2] = {};
    // The behaviour last looked up, the same for the tool number's moves in [from, until).
    const ArdevalUtil::qnvToolBehavior* found = nullptr;
    std::int32_t foundTool = 0;
    std::uint64_t from = 0, until = 0;
};

void PrepareMove(const qnvToolMove& move, const qnvTool& tool, const Context& context, PreparedMove& prepared,
                 std::size_t maxPieces = static_cast<std::size_t>(-1), bool withShapes = false,
                 const RecordCommon* common = nullptr, SelectionMemo* memo = nullptr);
void SimulatePreparedMove(const qnvToolMove& move, const qnvTool& tool, const Context& context,
                          const FieldInterleaving& interleaving, const PreparedMove& prepared,
                          Scratch& scratch, MoveResult& result);

// The consistency checks of a result and the change tracking of the stock.
void NonParallelPostProcessing(const MoveResult& result, qnvWorkpiece& stock, bool smoothAnimation);
// The same with the stock's kind looked up once for a run of results.
struct PostProcessingTarget
{
    explicit PostProcessingTarget(qnvWorkpiece& stock);
    qnvExtFieldWorkpiece* threeDirection = nullptr;
    qnvFieldWorkpiece* threeAxis = nullptr;
};
void NonParallelPostProcessing(const MoveResult& result, const PostProcessingTarget& target,
                               bool smoothAnimation);
// The milling boxes of a run of results, marked in the stock together: the
// 3-axis stock's sub-volumes and the three-direction stock's nail groups, the
// marks the results one by one would make. Room for the run is made first,
// so gathering cannot fail; what is gathered and not flushed is marked box
// by box at the end, also while an exception passes.
class RunMarks
{
public:
    RunMarks(const PostProcessingTarget& target, std::size_t results);
    ~RunMarks();
    RunMarks(const RunMarks&) = delete;
    RunMarks& operator=(const RunMarks&) = delete;

    void Add(const cadcam::qn3dBoundingBox<float>& box) { m_boxes.push_back(box); }
    // Marks the gathered boxes merged and empties the list.
    void Flush();
    const PostProcessingTarget& GetTarget() const { return m_target; }

private:
    const PostProcessingTarget& m_target;
    std::vector<cadcam::qn3dBoundingBox<float>> m_boxes;
};
// NonParallelPostProcessing with the milling box gathered in `marks`.
void NonParallelPostProcessing(const MoveResult& result, RunMarks& marks, bool smoothAnimation);

// Every queued cut of every interleaving, then of the single structure; the
// united result is post-processed and returned.
MoveResult PerformAllDelayedCuts(MoveSimulationRecords& records, qnvWorkpiece& stock,
                                 const qnvMoveIntersection::Settings& settings,
                                 const qnvMoveIntersection::Roads& roads);
bool HasNoDelayedCuts(MoveSimulationRecords& records);
// Performs the delayed cuts, then the stock's own flush; the flags of the
// cuts are in the result.
MoveResult FlushPendingCuts(MoveSimulationRecords& records, qnvWorkpiece& stock,
                            const qnvMoveIntersection::Settings& settings,
                            const qnvMoveIntersection::Roads& roads);

// The elements that take part, in the order they are simulated.
void SelectToolElements(const qnvTool& tool, const ArdevalUtil::qnvToolBehavior& behavior,
                        const qnvAdditionalToolData& data, std::vector<const qnvToolElement*>& selected);
bool IsEmptyToolElement(const qnvToolElement& element, const qnvAdditionalToolData& data);
// Turning applies on a three-direction stock only, by the move's spindle bytes.
bool GetTurningMode(const qnvToolMove& move, const qnvTool& tool,
                    const ArdevalUtil::qnvToolBehavior& behavior, const qnvWorkpiece& stock);
// The same for a move not appended yet: its record and trace.
bool GetTurningMode(const qnvAdditionalMoveParameters& record, const qnvToolTrace& trace, const qnvTool& tool,
                    const ArdevalUtil::qnvToolBehavior& behavior, const qnvWorkpiece& stock);
} // namespace qnvMoveSimulation
} // namespace Ardeval
