/*
 * Measures a stock against a set of target surfaces and serves two cached record lists, one for
 * gouges and one for excess. InitPartComparer copies the targets and has the factory build a
 * comparer that fits the stock; later queries are dispatched by stock type to that comparer. The
 * comparer keeps a pointer to m_targets, so it is dropped before that map changes. A change of
 * tolerance, offset or deviations invalidates the lists, and the next request searches again.
 * qnvPendingTargets holds target descriptions until the engine has a workpiece, then hands them to
 * the handler.
 */
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>

#include <qnArdevalCore/comparison/qnvDistToolComparer.h>
#include <qnArdevalCore/comparison/qnvFieldWorkPieceComparerDistTool.h>
#include <qnArdevalCore/comparison/qnvWorkpieceComparerFactory.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvSharedTarget.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnTimer.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iomanip>
#include <string>
#include <utility>

namespace Ardeval
{
namespace
{
// Runs the form of an operation that fits the stock model.
template <typename OnField, typename OnExt> class StockDispatch : public qnvWorkpieceVisitor
{
public:
    StockDispatch(OnField onField, OnExt onExt) : m_onField(std::move(onField)), m_onExt(std::move(onExt)) {}
    void Visit(qnvFieldWorkpiece& stock) override { m_onField(stock); }
    void Visit(qnvExtFieldWorkpiece& stock) override { m_onExt(stock); }

private:
    OnField m_onField;
    OnExt m_onExt;
};

// Lets the stock's Accept choose the Visit overload, so callers write one callable per stock model
// and test no types. The visitor lives only for this call, which is why the callers' lambdas can
// capture their locals by reference.
template <typename OnField, typename OnExt> void Dispatch(qnvWorkpiece& stock, OnField onField, OnExt onExt)
{
    StockDispatch<OnField, OnExt> dispatch(std::move(onField), std::move(onExt));
    stock.Accept(dispatch);
}

// Gives null when the comparer is of another class; callers then skip the operation and leave
// their outputs as they were.
template <typename Comparer> Comparer* As(qnvWorkpieceComparer& comparer)
{
    return dynamic_cast<Comparer*>(&comparer);
}

// Read while a handler is constructed, and used as the starting maximum of both lists.
std::int32_t InitialReportSize()
{
    return qnvEngineDebug::GetInstance()->m_MaxNumberOfGougesToReport.value;
}

// Mode 1 puts the smallest deviation first, mode 2 the largest, and mode 3 keeps the order the
// comparer delivered. Other modes sort by move; the unsigned cast turns -1 into 4294967295, which
// puts it behind real indices. std::sort is not stable, so records with equal keys may come out in
// either order.
void SortReport(std::vector<ArdevalUtil::GougeReport>& list, std::int32_t mode)
{
    using Record = ArdevalUtil::GougeReport;
    switch (mode)
    {
    case 1:
        std::sort(list.begin(), list.end(), [](const Record& a, const Record& b) { return a.deviation < b.deviation; });
        break;
    case 2:
        std::sort(list.begin(), list.end(), [](const Record& a, const Record& b) { return a.deviation > b.deviation; });
        break;
    case 3:
        break;
    default:
        // Unmachined areas (-1) last.
        std::sort(list.begin(), list.end(),
                  [](const Record& a, const Record& b)
                  { return static_cast<std::uint32_t>(a.moveIndex) < static_cast<std::uint32_t>(b.moveIndex); });
        break;
    }
}

// Keeps only the text of the exception; its type is lost and the error code becomes 0.
[[noreturn]] void RethrowAsLibraryError(const std::exception& e)
{
    throw misc::qnException(0, std::string(e.what()));
}
} // namespace

// Forwards to the comparer class that belongs to the stock type. Library exceptions pass
// unchanged, while other std::exception types are converted, so callers need to handle one family
// of errors.
void CallGetGougeReport(qnvWorkpieceComparer& comparer, qnvWorkpiece& stock, const qnvSimulationList& list,
                        float deviationOffset, std::vector<ArdevalUtil::GougeReport>& report,
                        qnIProgressHandlerBase* handler, bool isGouge)
{
    try
    {
        Dispatch(
            stock,
            [&](qnvFieldWorkpiece& field)
            {
                if (auto* c = As<qnvFieldWorkPieceComparerDistTool>(comparer))
                    c->GetGougeReport(field, list, deviationOffset, report, handler, isGouge);
            },
            [&](qnvExtFieldWorkpiece& ext)
            {
                if (auto* c = As<qnvDistToolComparer>(comparer))
                    c->GetGougeReport(ext, list, deviationOffset, report, handler, isGouge);
            });
    }
    catch (const misc::qnException&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        RethrowAsLibraryError(e);
    }
}

// lastMax starts equal to the maximum, so BuildReportList sees a change of size only after a
// caller has altered the maximum.
qnvTargetComparisonHandler::qnvTargetComparisonHandler()
    : maxGougeReportSize(InitialReportSize()), maxExcessReportSize(InitialReportSize())
{
    m_gouge.lastMax = maxGougeReportSize;
    m_excess.lastMax = maxExcessReportSize;
}

qnvTargetComparisonHandler::~qnvTargetComparisonHandler()
{
    // Released while m_targets still exists: the comparer points to that map, and its base
    // destructor waits for a worker that may be reading it.
    m_comparer = misc::qnAutoPointer<qnvWorkpieceComparer>();
}

// Checks each target before touching any member, so a null target throws while the previous
// comparer and targets are still in place.
void qnvTargetComparisonHandler::InitPartComparer(const Targets& targets, qnvWorkpiece& stock, bool tryToCloseBorders)
{
    for (const auto& entry : targets)
    {
        if (entry.second.target.IsNull())
            misc::ThrowNullPointerAccess();
        // Only the yes or no leaves the inner block, so the resource accessor is gone before the
        // check below can throw.
        bool hasMesh = false;
        {
            const auto resource = entry.second.target->GetTargetResourcePointer();
            hasMesh = resource.Get() != nullptr && !resource->IsNull();
        }
        if (!hasMesh)
            throw misc::qnException(
                0, misc::qnstring(L"Ardeval::qnvTargetComparisonHandler::InitPartComparer: Cannot set null target!"));
    }
    // The old comparer has to go first, because it refers to the map that is about to be
    // overwritten.
    m_comparer = misc::qnAutoPointer<qnvWorkpieceComparer>();
    // A caller may pass m_targets itself, in which case there is nothing to copy.
    if (&targets != &m_targets)
        m_targets = targets;
    m_tryToCloseBorders = tryToCloseBorders;
    RebuildComparer(stock);
}

// The new comparer receives the address of m_targets, not a copy. For an empty map CreateComparer
// throws, and the handler is left without a comparer.
void qnvTargetComparisonHandler::RebuildComparer(qnvWorkpiece& stock)
{
    m_comparer = misc::qnAutoPointer<qnvWorkpieceComparer>();
    m_comparer = misc::qnAutoPointer<qnvWorkpieceComparer>(
        qnvWorkpieceComparerFactory::CreateComparer(stock, m_targets, m_tryToCloseBorders));
    Reset();
}

// Without a comparer there is nothing to replace, so the answer is false; NeedsUpdate answers true
// in the same state.
bool qnvTargetComparisonHandler::NeedsNewComparer(const qnvWorkpiece& stock) const
{
    if (m_comparer.IsNull())
        return false;
    return !qnvWorkpieceComparerFactory::IsRightComparerForStockType(*m_comparer, stock);
}

// Default tolerances and the deviation offset survive; the comparer is dropped before the map it
// points to is emptied.
void qnvTargetComparisonHandler::ClearTargets()
{
    m_comparer = misc::qnAutoPointer<qnvWorkpieceComparer>();
    m_targets.clear();
    ClearLists();
}

// An id of -1 asks for the default directly, and an id that is not in the map falls back to it as
// well.
float qnvTargetComparisonHandler::GetGougeTolerance(std::int32_t id) const
{
    const auto found = id == -1 ? m_targets.end() : m_targets.find(id);
    return found != m_targets.end() ? found->second.gougeTolerance : m_defaultGougeTolerance;
}

// Follows the same lookup rule as GetGougeTolerance.
float qnvTargetComparisonHandler::GetExcessTolerance(std::int32_t id) const
{
    const auto found = id == -1 ? m_targets.end() : m_targets.find(id);
    return found != m_targets.end() ? found->second.excessTolerance : m_defaultExcessTolerance;
}

namespace
{
// The value for id -1 (default and every target) or for one target; true
// when anything changed. A NaN always differs.
template <typename Member>
bool SetTolerance(std::map<std::int32_t, qnvTargetSurface>& targets, float& defaultValue, Member member, float value,
                  std::int32_t id)
{
    if (id == -1)
    {
        if (value == defaultValue)
            return false;
        defaultValue = value;
        for (auto& entry : targets)
            entry.second.*member = value;
        return true;
    }
    // An unknown id changes nothing and returns false, so the caller keeps its list valid.
    const auto found = targets.find(id);
    if (found == targets.end() || found->second.*member == value)
        return false;
    found->second.*member = value;
    return true;
}
} // namespace

// Only the gouge list is marked invalid. Its records stay in place until the next GetGougeList
// call replaces them, and the excess list is unaffected.
void qnvTargetComparisonHandler::SetGougeTolerance(float value, std::int32_t id)
{
    if (SetTolerance(m_targets, m_defaultGougeTolerance, &qnvTargetSurface::gougeTolerance, value, id))
        m_gouge.valid = false;
}

void qnvTargetComparisonHandler::SetExcessTolerance(float value, std::int32_t id)
{
    if (SetTolerance(m_targets, m_defaultExcessTolerance, &qnvTargetSurface::excessTolerance, value, id))
        m_excess.valid = false;
}

// The offset goes into both searches and is subtracted from each finished record, so neither list
// can be kept when it changes.
void qnvTargetComparisonHandler::SetDeviationOffset(float value)
{
    if (value == m_deviationOffset)
        return;
    m_deviationOffset = value;
    ClearLists();
}

// Colour plays no part in the lists, so they stay valid. Here -1 has no special meaning and is
// looked up like other ids.
void qnvTargetComparisonHandler::SetTargetColor(std::uint32_t color, std::int32_t id)
{
    const auto found = m_targets.find(id);
    if (found != m_targets.end())
        found->second.color = color;
}

bool qnvTargetComparisonHandler::NeedsUpdate() const
{
    return m_comparer.IsNull() || m_comparer->IsOutdated();
}

void qnvTargetComparisonHandler::PrepareWorkpiece(qnvWorkpiece& stock)
{
    if (!m_comparer.IsNull())
        m_comparer->PrepareWorkpiece(stock);
}

// Both lists are emptied on success and in each handler below, since their records may no longer
// match the stock's deviations. An aborted run keeps its own exception type, so a caller can tell
// it from an error. Without a comparer the call does nothing, and the lists stay.
void qnvTargetComparisonHandler::CalculateDeviations(qnvWorkpiece& stock, const qnvSimulationList& list,
                                                     qnDravikArdevalProgressHandler* handler)
{
    if (m_comparer.IsNull())
        return;
    qnvWorkpieceComparer& comparer = *m_comparer;
    try
    {
        Dispatch(
            stock,
            [&](qnvFieldWorkpiece& field)
            {
                if (auto* c = As<qnvFieldWorkPieceComparerDistTool>(comparer))
                    c->CalculateDeviations(field, handler);
            },
            [&](qnvExtFieldWorkpiece& ext)
            {
                if (auto* c = As<qnvDistToolComparer>(comparer))
                    c->CalculateDeviations(ext, list, handler);
            });
    }
    catch (const qnAbortedOperationException&)
    {
        ClearLists();
        throw;
    }
    catch (const misc::qnException&)
    {
        ClearLists();
        throw;
    }
    catch (const std::exception& e)
    {
        ClearLists();
        RethrowAsLibraryError(e);
    }
    ClearLists();
}

// Returns 0 when there is no comparer or it does not fit the stock, and then leaves closest,
// closestNormal and targetId untouched; a caller should not read 0 alone as a point on the target.
// The simulation list, normal and moveIndex are used only for the qnvExtFieldWorkpiece form.
float qnvTargetComparisonHandler::GetPointDeviation(qnvWorkpiece& stock, const qnvSimulationList& list,
                                                    const Point3& point, const Point3& normal, std::int32_t moveIndex,
                                                    Point3& closest, Point3& closestNormal, std::int32_t& targetId)
{
    if (m_comparer.IsNull())
        return 0.0f;
    qnvWorkpieceComparer& comparer = *m_comparer;
    float result = 0.0f;
    try
    {
        Dispatch(
            stock,
            [&](qnvFieldWorkpiece& field)
            {
                if (auto* c = As<qnvFieldWorkPieceComparerDistTool>(comparer))
                    result = c->GetPointDeviation(field, point, closest, closestNormal, targetId);
            },
            [&](qnvExtFieldWorkpiece& ext)
            {
                if (auto* c = As<qnvDistToolComparer>(comparer))
                    result =
                        c->GetPointDeviation(ext, list, point, normal, moveIndex, closest, closestNormal, targetId);
            });
    }
    catch (const misc::qnException&)
    {
        throw;
    }
    catch (const std::exception& e)
    {
        RethrowAsLibraryError(e);
    }
    return result;
}

// For callers that need the deviation and target id but not the closest point, which is computed
// and dropped.
float qnvTargetComparisonHandler::GetPointDeviation(qnvWorkpiece& stock, const qnvSimulationList& list,
                                                    const Point3& point, const Point3& normal, std::int32_t moveIndex,
                                                    std::int32_t& targetId)
{
    Point3 closest, closestNormal;
    return GetPointDeviation(stock, list, point, normal, moveIndex, closest, closestNormal, targetId);
}

// The returned reference is to the handler's own list: a later request, a reset or a new offset
// changes its contents, so copy it to keep it.
const qnvTargetComparisonHandler::ReportList&
qnvTargetComparisonHandler::GetGougeList(qnvWorkpiece& stock, const qnvSimulationList& list,
                                         qnDravikArdevalProgressHandler* handler)
{
    RunReportList(m_gouge, maxGougeReportSize, gougeReportMode, stock, list, handler, true);
    return m_gouge.list;
}

const qnvTargetComparisonHandler::ReportList&
qnvTargetComparisonHandler::GetExcessList(qnvWorkpiece& stock, const qnvSimulationList& list,
                                          qnDravikArdevalProgressHandler* handler)
{
    RunReportList(m_excess, maxExcessReportSize, excessReportMode, stock, list, handler, false);
    return m_excess.list;
}

// Wraps BuildReportList in log lines and a timer. The threshold logged is the default one, even if
// single targets have their own. When the build throws, the closing line is not written.
void qnvTargetComparisonHandler::RunReportList(ListState& state, std::int32_t max, std::int32_t mode,
                                               qnvWorkpiece& stock, const qnvSimulationList& list,
                                               qnDravikArdevalProgressHandler* handler, bool isGouge)
{
    const wchar_t* const name = isGouge ? L"GetGougeList" : L"GetExcessList";
    QNV_DEBUG_LINE(L"Begin - " << name << L" Threshold : " << std::setprecision(8)
                               << (isGouge ? m_defaultGougeTolerance : m_defaultExcessTolerance) << L" Offset :"
                               << m_deviationOffset << L" )");
    QNV_DEBUG_LINE(L"Max " << (isGouge ? L"gouge" : L"excess") << L" report size = " << max
                           << (isGouge ? L"   |   gouge report mode = " : L"   |   gouge excess mode = ") << mode);
    qnPerformanceTimer timer;
    timer.Start();
    BuildReportList(state, max, mode, stock, list, handler, isGouge);
    const double seconds = timer.Stop();
    QNV_DEBUG_LINE(name << L"( ) - Done in " << std::setprecision(8) << seconds << L"sec.");
}

// Decides between reusing, shortening and rebuilding a cached list. found is the full count of the
// last search, while the list itself may have been cut to lastMax records.
void qnvTargetComparisonHandler::BuildReportList(ListState& state, std::int32_t max, std::int32_t mode,
                                                 qnvWorkpiece& stock, const qnvSimulationList& list,
                                                 qnDravikArdevalProgressHandler* handler, bool isGouge)
{
    // A cut list cannot grow back. With 25 found and lastMax 10, a maximum of 20 needs a new
    // search; with lastMax 30 the list already holds all 25, and a maximum of 40 does not.
    const bool enlarge = max > state.lastMax && state.lastMax < state.found;
    // The mode settles both the order and which records survive a cut, so a new mode also needs a
    // new search.
    state.valid = state.valid && !enlarge && mode == state.lastMode;
    bool fresh = false;
    if (state.valid)
    {
        // Nothing to cut: the size is unchanged, or the maximum covers all that was found. With 25
        // found and lastMax 10, a maximum of 5 goes on to be shortened instead.
        if (max == state.lastMax || max >= state.found)
            return;
    }
    // Mode 3 is never cut short: its maximum asks for nothing less than all.
    else if (max > 0 || mode == 3)
    {
        // Returns with valid still false, so a search runs once a comparer exists.
        if (m_comparer.IsNull())
        {
            state.list.clear();
            return;
        }
        if (handler != nullptr)
            handler->SetJobType(isGouge ? 3 : 4);
        CallGetGougeReport(*m_comparer, stock, list, m_deviationOffset, state.list, handler, isGouge);
        // Sorting has to precede the cut in FinishReportList, so that mode 2 with a maximum of 10
        // keeps the ten largest deviations. It also has to precede the rewriting of moveIndex,
        // because the default mode sorts by position in the move list.
        SortReport(state.list, mode);
        // Taken before the cut, so later calls know how many records a larger maximum could bring.
        state.found = static_cast<std::int32_t>(state.list.size());
        // Set only after the search returned; if it throws, the list stays invalid and the next
        // call tries again.
        state.valid = true;
        fresh = true;
    }
    // Also reached without a search when an invalid list is asked for with a maximum of 0 or less
    // outside mode 3. The list then stays invalid, and a later positive maximum starts a search.
    FinishReportList(state, max, mode, list, fresh);
    state.lastMax = max;
    state.lastMode = mode;
}

// Cuts the list to the maximum and, for a fresh one, turns raw search records into their final
// form. Cutting first saves that work for records that would be dropped.
void qnvTargetComparisonHandler::FinishReportList(ListState& state, std::int32_t max, std::int32_t mode,
                                                  const qnvSimulationList& list, bool fresh) const
{
    ReportList& records = state.list;
    if (records.empty())
    {
        QNV_DEBUG_LINE(L"no gouges found !!!");
        return;
    }
    if (mode != 3 && max < state.found)
    {
        // A negative maximum counts as 0; cast directly to an unsigned type it would become a huge
        // limit and cut nothing.
        const std::size_t limit = static_cast<std::size_t>(std::max<std::int32_t>(max, 0));
        if (limit < records.size())
        {
            QNV_DEBUG_LINE(L"G&E output list is not displayed completely! " << max << L" elements out of "
                                                                            << records.size() << L".");
            records.resize(limit);
        }
    }
    // A fresh list of mode 3 is complete whatever the maximum: it is finished too.
    if (!fresh)
        return;
    // From here on a list is processed once per search. A second pass would take the offset off
    // again, turning 0.30 with offset 0.10 into 0.20 and then 0.10, and would use an already
    // replaced moveIndex as a position.
    const std::uint64_t moves = list.GetMoveCount();
    for (std::size_t j = 0; j < records.size(); ++j)
    {
        ArdevalUtil::GougeReport& record = records[j];
        record.deviation -= m_deviationOffset;
        // GetMoveUnsafe relies on this range check. Records outside it, such as -1 for unmachined
        // areas, keep their index and get no description or operation id here.
        if (record.moveIndex >= 0 && static_cast<std::uint64_t>(record.moveIndex) < moves)
        {
            const qnvToolMove& move = list.moveList.GetMoveUnsafe(record.moveIndex);
            record.description = move.GetParameters().text;
            record.operationId = list.tools.GetToolEntryOfMove(move.GetParameters()).uniqueId;
            // moveIndex changes meaning here, from a position in moveList to the moveId of that
            // move.
            record.moveIndex = static_cast<std::int32_t>(move.GetParameters().moveId);
        }
        if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        {
            std::wostringstream number;
            if (record.moveIndex == -1)
                number << L"none - unmachined area";
            else
                number << record.moveIndex;
            QNV_LOG_LINE(L"G&E list (" << j << L") size: " << std::setprecision(8) << record.deviation << L" move: "
                                       << number.str() << L" " << L" desc: " << record.description.c_str()
                                       << L" ");
        }
    }
}

// Makes the comparer treat its deviations as outdated and its stock as unprepared, then drops the
// lists derived from them.
void qnvTargetComparisonHandler::Reset()
{
    if (!m_comparer.IsNull())
        m_comparer->Update();
    ClearLists();
}

// found, lastMax and lastMode keep their old values; with valid false they cannot prevent a new
// search, which sets them again.
void qnvTargetComparisonHandler::ClearLists()
{
    m_gouge.valid = false;
    m_excess.valid = false;
    m_gouge.list.clear();
    m_excess.list.clear();
}

// Puts channel 0 in the lowest byte and channel 3 in the highest. For example {1.0, 0.5, 0.0, 1.0}
// gives 255, 128, 0 and 255, packed as 0xFF0080FF.
std::uint32_t qnvPendingTargets::PackColor(const float rgba[4])
{
    std::uint32_t packed = 0;
    for (int channel = 0; channel < 4; ++channel)
    {
        const double scaled = std::round(static_cast<double>(rgba[channel]) * 255.0);
        // NaN gives 0.
        const double clamped = scaled >= 255.0 ? 255.0 : scaled > 0.0 ? scaled : 0.0;
        packed |= static_cast<std::uint32_t>(clamped) << (8 * channel);
    }
    return packed;
}

// Descriptions without a mesh do not count towards the limit, in line with Apply, which skips
// them.
void qnvPendingTargets::CheckTargetCount(const std::vector<qnvTargetDescription>& targets, const char* operation)
{
    const std::size_t withMesh = static_cast<std::size_t>(std::count_if(
        targets.begin(), targets.end(), [](const qnvTargetDescription& d) { return !d.mesh.IsNull(); }));
    if (withMesh > kMaxTargets)
        throw misc::qnException(0, std::string(operation) + ": At most 64 targets are supported!");
}

// Replaces whatever was pending. If the engine has no workpiece yet, the targets wait here for a
// later Apply.
void qnvPendingTargets::SetTargets(const std::vector<qnvTargetDescription>& targets, bool tryToCloseBorders)
{
    m_targets = targets;
    m_tryToCloseBorders = tryToCloseBorders;
    Apply();
}

// Can be called repeatedly: with no workpiece or nothing pending it returns at once, and an
// existing handler keeps its targets.
void qnvPendingTargets::Apply()
{
    if (!m_engine.HasWorkpiece() || m_targets.empty())
        return;
    // Checked before the handler is created, so too many targets leave the engine unchanged and
    // the descriptions pending.
    CheckTargetCount(m_targets, "Ardeval::qnvPendingTargets::Apply");
    misc::qnAutoPointer<qnvTargetComparisonHandler>& handler = m_engine.GetTargetComparisonHandler();
    if (handler.IsNull())
        handler = misc::qnAutoPointer<qnvTargetComparisonHandler>(new qnvTargetComparisonHandler());
    qnvTargetComparisonHandler::Targets targets;
    // Ids count only descriptions with a mesh: for mesh, none, mesh the targets get ids 0 and 1,
    // not 0 and 2.
    std::int32_t id = 0;
    for (const qnvTargetDescription& description : m_targets)
    {
        if (description.mesh.IsNull())
            continue;
        qnvTargetSurface& target = targets[id++];
        target.target = misc::qnAutoPointer<qnvSharedTarget>(new qnvSharedTarget());
        {
            // The slot holds a heap-allocated pointer object, so the previous one is deleted
            // before it is replaced. The block ends the accessor's life before InitPartComparer
            // reads the same resource.
            auto slot = target.target->GetResourceSlotPointer();
            delete *slot;
            *slot = new qnvSharedTarget::TargetPointer(description.mesh);
        }
        target.gougeTolerance = description.gougeTolerance;
        target.excessTolerance = description.excessTolerance;
        target.color = PackColor(description.color);
    }
    // Cleared before the hand-over, so targets that InitPartComparer rejects are not tried again
    // by the next Apply. If no description had a mesh, the map is empty and the call ends in
    // CreateComparer's exception.
    m_targets.clear();
    handler->InitPartComparer(targets, *m_engine.GetStockHolder(), m_tryToCloseBorders);
}
} // namespace Ardeval
