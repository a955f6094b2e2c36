#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvMemoryFigures.h>
#include <qnArdevalCore/simulation/qnvBlockMerge.h>
#include <qnArdevalCore/simulation/qnvDivisionRendezvous.h>
#include <qnArdevalCore/simulation/qnvRecordStamp.h>
#include <qnArdevalCore/simulation/qnvRunTimeline.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <misc/qnException.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace Ardeval
{
namespace
{
constexpr std::size_t kMaxErrorText = 3000;
// Moves prepared ahead of the cut, and the most pieces a prepared move keeps:
// together they bound the records' memory.
constexpr std::int64_t kPreparedWindow = 2048;
constexpr std::size_t kMaxPreparedPieces = 16;
// A run's records up to this many are kept for the next run's moves (their
// memory, about 2-3 KB a record, is reused instead of faulted in again);
// more are freed at the run's end.
constexpr std::size_t kKeptRecords = 2048;

misc::qnstring Clipped(const std::wstring& text)
{
    return misc::qnstring(text.substr(0, std::min(text.size(), kMaxErrorText)));
}

void LogWorker(const std::wstring& line)
{
    if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        LogLine(line);
}

// The prepared records of one region's windows of moves. Each is made once,
// by whichever division claims it first: every division makes its share
// ahead of the cut (record k of a window for k = t mod n), and a division
// that reaches a record nobody has claimed yet makes it itself, so that no
// division waits for one that starts late. A division that reaches a record
// another is making waits for it; making one takes microseconds. The serial
// of window w is the region's base + w (qnvRecordStamp).
class WindowRecords final : public qnvMultipleMoveSimulation::PreparedRecords
{
public:
    struct Buffers
    {
        qnvMoveSimulation::PreparedMove* records[2];
        std::atomic<std::int64_t>* stamps[2];
    };

    WindowRecords(qnvSimulationList& list, const qnvMoveSimulation::Context& context, std::int64_t first,
                  std::int32_t divisions, std::int64_t serialBase, const Buffers& buffers,
                  qnvBlockMerge& merge)
        : m_list(list), m_context(context), m_first(first), m_divisions(divisions),
          m_stride((kPreparedWindow + divisions - 1) / divisions), m_serialBase(serialBase),
          m_buffers(buffers), m_merge(merge)
    {
        if (divisions > 1)
        {
            qnvMoveSimulation::MakeRecordCommon(context, m_common);
            m_memos.resize(static_cast<std::size_t>(divisions));
        }
    }

    // The records a window needs, per buffer: the stamps of one division's
    // share lie side by side.
    static std::size_t StampCount(std::int32_t divisions)
    {
        return static_cast<std::size_t>((kPreparedWindow + divisions - 1) / divisions * divisions);
    }

    const qnvMoveSimulation::PreparedMove& Ready(std::int64_t move) override
    {
        const Slot slot = At(move);
        if (!qnvRecordStamp::IsMade(*slot.stamp, slot.serial))
            qnvRecordStamp::MakeOnce(*slot.stamp, slot.serial, true, [&] { Prepare(move, *slot.record); });
        return *slot.record;
    }

    void Cut(std::int64_t move) override { m_merge.Cut(move); }

    void Ahead(std::int64_t move) const override
    {
        const char* const record = reinterpret_cast<const char*>(At(move).record);
        for (std::size_t at = 0; at < sizeof(qnvMoveSimulation::PreparedMove); at += 64)
            __builtin_prefetch(record + at);
    }

    // Division t makes move's record unless a division has claimed it.
    void Make(std::int64_t move, std::int32_t t)
    {
        const Slot slot = At(move);
        qnvMoveSimulation::SelectionMemo* const memo =
            m_memos.empty() ? nullptr : &m_memos[static_cast<std::size_t>(t)];
        qnvRecordStamp::MakeOnce(*slot.stamp, slot.serial, false, [&] { Prepare(move, *slot.record, memo); });
    }

private:
    struct Slot
    {
        qnvMoveSimulation::PreparedMove* record;
        std::atomic<std::int64_t>* stamp;
        std::int64_t serial;
    };

    Slot At(std::int64_t move) const
    {
        const std::int64_t w = (move - m_first) / kPreparedWindow, k = (move - m_first) % kPreparedWindow;
        const std::size_t buffer = static_cast<std::size_t>(w % 2);
        return {m_buffers.records[buffer] + k,
                m_buffers.stamps[buffer] + (k % m_divisions) * m_stride + k / m_divisions, m_serialBase + w};
    }

    // A failure is kept in the record: the divisions waiting for it raise it at its cut.
    // A record made out of turn goes without its maker's memo, which only its own division writes.
    void Prepare(std::int64_t move, qnvMoveSimulation::PreparedMove& record,
                 qnvMoveSimulation::SelectionMemo* memo = nullptr) const
    {
        try
        {
            const qnvToolMove& m = m_list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(move));
            qnvMoveSimulation::PrepareMove(m, m_list.tools.GetToolEntryOfMove(m.GetParameters()), m_context,
                                           record, kMaxPreparedPieces, m_divisions > 1,
                                           m_divisions > 1 ? &m_common : nullptr, memo);
        }
        catch (...)
        {
            record.reached = qnvMoveSimulation::PreparedMove::Stage::Selection;
            record.failure = std::current_exception();
        }
    }

    qnvSimulationList& m_list;
    const qnvMoveSimulation::Context& m_context;
    const std::int64_t m_first;
    const std::int64_t m_divisions;
    const std::int64_t m_stride;
    const std::int64_t m_serialBase;
    const Buffers m_buffers;
    qnvBlockMerge& m_merge;
    qnvMoveSimulation::RecordCommon m_common;
    // Per division, written only by that division's own share.
    std::vector<qnvMoveSimulation::SelectionMemo> m_memos;
};
} // namespace

std::int32_t qnvParallelMoveSimulator::WantedThreadCount()
{
    const int setting = qnvEngineDebug::GetInstance()->m_ParallelSolidThreadCount.value;
    if (setting > 0)
        return setting;
    if (omp_in_parallel())
        return omp_get_num_threads();
    misc::qnOpenMPParams::initialize();
    return std::min(4, misc::qnOpenMPParams::GetThreadCount());
}

qnvParallelMoveSimulator::qnvParallelMoveSimulator(std::int32_t threadCount)
{
    if (threadCount <= 0)
    {
        misc::qnOpenMPParams::initialize();
        threadCount = std::min(4, misc::qnOpenMPParams::GetThreadCount());
    }
    m_threadCount = std::max(1, threadCount);
    m_divisions.resize(static_cast<std::size_t>(m_threadCount));
    m_errors.resize(static_cast<std::size_t>(m_threadCount));
    LogWorker(L"Starting parallel-simulator with " + std::to_wstring(m_threadCount) + L" main threads.");
}

void qnvParallelMoveSimulator::CheckThread(std::int32_t t) const
{
    if (t < 0 || t >= m_threadCount)
        RaiseQnException("Ardeval::qnvParallelMoveSimulator: thread number outside the per-thread records");
}

std::int32_t qnvParallelMoveSimulator::AvailableTeamSize(std::int32_t wanted)
{
    wanted = std::max(1, wanted);
    // Outside any region with fixed team sizes the runtime's rules give the
    // team: no probe region, whose idle threads would spin beside the one
    // that runs the moves. Should a region still get fewer threads (another
    // thread's regions under a thread limit), RunRegion sees it and runs the
    // packet as one division.
    if (omp_get_level() == 0 && !omp_get_dynamic())
    {
        if (omp_get_max_active_levels() < 1)
            return 1;
        return std::max(1, std::min(wanted, omp_get_thread_limit()));
    }
    // Nesting and dynamic teams: only the runtime knows.
    std::int32_t team = wanted;
#pragma omp parallel num_threads(wanted)
    {
#pragma omp master
        team = omp_get_num_threads();
    }
    return std::max(1, team);
}

void qnvParallelMoveSimulator::RecordCurrentError(std::int32_t t)
{
    ErrorRecord& record = m_errors[static_cast<std::size_t>(t)];
    try
    {
        throw;
    }
    catch (const misc::qnException& e)
    {
        record = ErrorRecord{true, Clipped(e.GetFullMessage())};
        LogWorker(L"QN-Exception in worker-thread " + std::to_wstring(t) + L": " +
                  static_cast<const std::wstring&>(e.GetFullMessage()));
    }
    catch (const std::exception& e)
    {
        const std::string text = e.what();
        record = ErrorRecord{true, Clipped(std::wstring(text.begin(), text.end()))};
        LogWorker(L"Std-Exception in worker-thread " + std::to_wstring(t) + L": " +
                  std::wstring(text.begin(), text.end()));
    }
    catch (...)
    {
        record = ErrorRecord{true, misc::qnstring()};
        LogWorker(L"Unknown exception in a worker-thread " + std::to_wstring(t) + L"!");
    }
}

void qnvParallelMoveSimulator::ThrowFirstError() const
{
    for (const ErrorRecord& error : m_errors)
        if (error.set)
            throw misc::qnException(0, error.text);
}

std::int32_t qnvParallelMoveSimulator::RunFullTeam(const std::function<void(std::int32_t)>& body)
{
    const std::int32_t n = m_threadCount;
    for (ErrorRecord& error : m_errors)
        error = ErrorRecord();
    std::int32_t team = n;
    ++regionCount;
    QN_RUN_MASTER_MARK(kFork);
#pragma omp parallel num_threads(n)
    {
        // The team size is the same on every thread: all run the body or none.
        if (omp_get_num_threads() == n)
        {
            QN_RUN_MARK(kEnter);
            const std::int32_t t = omp_get_thread_num();
            try
            {
                CheckThread(t);
                qnThreadPriorityGuard priority(true);
                body(t);
            }
            catch (...)
            {
                RecordCurrentError(t);
            }
        }
        else
        {
#pragma omp master
            team = omp_get_num_threads();
        }
    }
    QN_RUN_MASTER_MARK(kJoin);
    if (team == n)
        ThrowFirstError();
    return team;
}

void qnvParallelMoveSimulator::RunDivisions(const std::function<void(std::int32_t)>& body)
{
    const std::int32_t team = RunFullTeam(body);
    if (team != m_threadCount)
        throw misc::qnException(0, L"Ardeval::qnvParallelMoveSimulator: the runtime gave a team of " +
                                       std::to_wstring(team) + L" threads for " +
                                       std::to_wstring(m_threadCount) + L" divisions");
}

std::int64_t qnvParallelMoveSimulator::RunSequentially(
    qnvSimulationPlayer& player, std::int64_t b, std::int64_t end, const qnvMoveSimulation::Context& context,
    qnvWorkpiece& stock, std::vector<qnvMoveSimulation::MoveResult>& results, qnvLoopProgress& progress,
    const qnvMultipleMoveSimulation::ReplayHooks& hooks)
{
    const bool groups = qnvEngineDebug::GetInstance()->m_GroupsEnabled.value;
    const std::size_t before = results.size();
    qnvMultipleMoveSimulation::PrepareRecords(context, 1);
    stock.SetSingleThreaded(groups);
    std::exception_ptr failure;
    try
    {
        qnvMultipleMoveSimulation::IterateOverMoves(player, b, end, context, results, FieldInterleaving(),
                                                    m_divisions[0].scratch, progress, hooks, false);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // Back to the divisions the caller set up for the next packet.
    qnvMultipleMoveSimulation::PrepareRecords(context, m_threadCount);
    stock.SetInterleaving(static_cast<std::uint64_t>(m_threadCount), groups);
    if (failure)
        std::rethrow_exception(failure);
    return static_cast<std::int64_t>(results.size() - before);
}

std::int64_t qnvParallelMoveSimulator::RunRegion(
    qnvSimulationPlayer& player, std::int64_t b, std::int64_t end, const qnvMoveSimulation::Context& context,
    qnvWorkpiece& stock, std::vector<qnvMoveSimulation::MoveResult>& results, qnvLoopProgress& progress,
    const qnvMultipleMoveSimulation::ReplayHooks& hooks, bool releaseRecords)
{
    const std::int32_t n = m_threadCount;
    // Room for every move, so that a division's results stay in place while
    // the others merge them.
    std::vector<const std::vector<qnvMoveSimulation::MoveResult>*> perDivision;
    for (Division& division : m_divisions)
    {
        division.results.clear();
        division.results.reserve(static_cast<std::size_t>(end - b));
        perDivision.push_back(&division.results);
    }
    std::atomic<bool> failed{false};
    // The results' places exist before the region, so that the divisions
    // write their merges without a meeting first; what is not merged goes.
    const std::size_t base = results.size();
    results.resize(base + static_cast<std::size_t>(end - b));
    std::int64_t merged = 0;
    // A division that leaves its moves early releases the others from the
    // meetings inside the moves it no longer reaches.
    qnvDivisionRendezvous rendezvous(n);
    const std::int64_t windows = (end - b + kPreparedWindow - 1) / kPreparedWindow;
    const std::size_t windowSize = static_cast<std::size_t>(std::min(end - b, kPreparedWindow));
    // One window uses one of the two record buffers.
    const std::size_t stampCount = WindowRecords::StampCount(n);
    for (std::int64_t k = 0; k < std::min<std::int64_t>(windows, 2); ++k)
    {
        if (m_prepared[k].size() < windowSize)
            m_prepared[k].resize(windowSize);
        if (m_stampCount[k] < stampCount)
        {
            m_stamps[k].reset(new std::atomic<std::int64_t>[stampCount]);
            for (std::size_t i = 0; i < stampCount; ++i)
                m_stamps[k][i].store(0, std::memory_order_relaxed);
            m_stampCount[k] = stampCount;
        }
    }
    // This region's windows take the next serials, also when it fails.
    const std::int64_t serialBase = m_windowSerial;
    m_windowSerial += windows;
    // Set by a division that stopped in the window; read by all only after
    // the barrier behind that window, so that all leave the loop together.
    std::unique_ptr<std::atomic<bool>[]> stoppedIn(new std::atomic<bool>[static_cast<std::size_t>(windows)]);
    for (std::int64_t w = 0; w < windows; ++w)
        stoppedIn[static_cast<std::size_t>(w)].store(false);
    qnvSimulationList& list = player.GetSimulationList();
    const auto windowStart = [&](std::int64_t w) { return b + w * kPreparedWindow; };
    qnvBlockMerge merge(b, end, std::move(perDivision), results.data() + base, hooks.merged);
    WindowRecords records(
        list, context, b, n, serialBase,
        {{m_prepared[0].data(), m_prepared[1].data()}, {m_stamps[0].get(), m_stamps[1].get()}}, merge);
    // Each division's count of cut moves once it has stopped, and how many have.
    std::unique_ptr<std::atomic<std::size_t>[]> finalCount(
        new std::atomic<std::size_t>[static_cast<std::size_t>(n)]);
    std::atomic<std::int32_t> stopped{0}, finished{0};
    std::atomic<bool> memoryRead{false};
    std::int32_t team = 0;
    try
    {
        team = RunFullTeam(
            [&](std::int32_t t)
            {
                const qnvDivisionRendezvous::Scope meeting(rendezvous);
                // The first division in reads the machine's memory figures
                // while the others still wake up: the memory checks after
                // their first moves then find a recent reading instead of
                // each waiting for one.
                if (!memoryRead.exchange(true, std::memory_order_relaxed))
                    ReadRecentMemoryStatus();
                const std::size_t own = static_cast<std::size_t>(t);
                Division& division = m_divisions[own];
                std::vector<qnvMoveSimulation::MoveResult>& mine = division.results;
                const FieldInterleaving interleaving(n, t);
                // This thread's share of a window's records; a failure is kept in the record.
                const auto prepare = [&](std::int64_t w)
                {
                    const std::int64_t first = windowStart(w), last = std::min(end, first + kPreparedWindow);
                    for (std::int64_t i = first + t; i < last; i += n)
                        records.Make(i, t);
                };
                // Errors stay on this thread until the barriers are passed.
                const auto cut = [&](std::int64_t from, std::int64_t upTo, qnvLoopProgress& reporter)
                {
                    const std::int64_t w = (from - b) / kPreparedWindow;
                    try
                    {
                        if (!qnvMultipleMoveSimulation::IterateOverMoves(player, from, upTo, context, mine,
                                                                         interleaving, division.scratch,
                                                                         reporter, hooks, false, &records))
                        {
                            stoppedIn[static_cast<std::size_t>(w)].store(true);
                            rendezvous.GiveUp();
                        }
                    }
                    catch (...)
                    {
                        RecordCurrentError(t);
                        failed.store(true);
                        stoppedIn[static_cast<std::size_t>(w)].store(true);
                        rendezvous.GiveUp();
                    }
                };
                prepare(0);
                QN_RUN_MARK(kPrepared);
                for (std::int64_t w = 0; w < windows; ++w)
                {
                    QN_RUN_MARK(kArrive);
                    if (w > 0)
                    {
                    // Every division is done with window w - 1, whose buffer
                    // window w + 1 takes, and its stop flag is final.
#pragma omp barrier
                        if (stoppedIn[static_cast<std::size_t>(w - 1)].load())
                            break;
                    }
                    QN_RUN_MARK(kLeave);
                    cut(windowStart(w), std::min(end, windowStart(w + 1)), progress);
                    QN_RUN_MARK(kCut);
                    if (w + 1 < windows)
                        prepare(w + 1);
                }
                QN_RUN_MARK(kArriveEnd);
                // No meeting at the end: the blocks were merged as they were
                // cut. A division that stopped early (an abort, a failure)
                // waits for the others to stop, so that after an abort every
                // division is brought to the furthest one and the merged
                // results cover one prefix.
                const std::size_t full = static_cast<std::size_t>(end - b);
                finalCount[own].store(mine.size(), std::memory_order_relaxed);
                stopped.fetch_add(1, std::memory_order_acq_rel);
                if (mine.size() < full)
                {
                    while (stopped.load(std::memory_order_acquire) < n)
                        std::this_thread::yield();
                    std::size_t m = 0;
                    for (std::int32_t k = 0; k < n; ++k)
                        m = std::max(m,
                                     finalCount[static_cast<std::size_t>(k)].load(std::memory_order_relaxed));
                    qnvLoopProgress silent;
                    if (!failed.load() && mine.size() < m)
                        cut(b + static_cast<std::int64_t>(mine.size()), b + static_cast<std::int64_t>(m),
                            silent);
                }
                QN_RUN_MARK(kLeaveEnd);
                // The last division to finish sees every other's results, flags and errors.
                if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 < n)
                {
                    QN_RUN_MARK(kMerged);
                    QN_RUN_MARK(kReleased);
                    return;
                }
                if (failed.load())
                    return;
                const std::size_t count = mine.size();
                bool same = true;
                for (const Division& other : m_divisions)
                    same &= other.results.size() == count;
                if (!same)
                {
                    m_errors[0] =
                        ErrorRecord{true, misc::qnstring(L"Error in parallel simulation: Threads "
                                                         L"returned results with different list-sizes!")};
                    return;
                }
                merge.MergeRest(count);
                merged = static_cast<std::int64_t>(count);
                QN_RUN_MARK(kMerged);
                // Every division is past its last cut.
                if (releaseRecords && m_prepared[0].size() + m_prepared[1].size() > kKeptRecords)
                    for (auto& buffer : m_prepared)
                        for (qnvMoveSimulation::PreparedMove& record : buffer)
                            record = qnvMoveSimulation::PreparedMove();
                QN_RUN_MARK(kReleased);
            });
    }
    catch (...)
    {
        results.resize(base);
        throw;
    }
    results.resize(base + static_cast<std::size_t>(merged));
    QN_RUN_MASTER_MARK(kRegionDone);
    // A team short of the divisions (a thread limit, a nested region) cannot
    // hold their meetings: the packet runs as one division on this thread.
    if (team != n)
        return RunSequentially(player, b, end, context, stock, results, progress, hooks);
    return merged;
}

void qnvParallelMoveSimulator::Simulate(qnvSimulationPlayer& player, std::int64_t stop,
                                        const qnvMoveSimulation::Context& context, qnvWorkpiece& stock,
                                        std::vector<qnvMoveSimulation::MoveResult>& results,
                                        qnvLoopProgress& progress,
                                        const qnvMultipleMoveSimulation::ReplayHooks& hooks)
{
    qnvSimulationList& list = player.GetSimulationList();
    std::int64_t b = static_cast<std::int64_t>(player.nextMoveToSimulate);
    if (stop <= b)
        return;
    results.reserve(results.size() + static_cast<std::size_t>(stop - b));
    const std::int64_t packet = std::max<std::int64_t>(
        1, packetSize > 0 ? packetSize : qnvEngineDebug::GetInstance()->m_ParallelSolidMovePacketSize.value);
    std::uint64_t nextEvent = list.events.GetNextEventIndex(static_cast<std::uint64_t>(b) + 1);
    const FieldInterleaving all(m_threadCount, 0);
    while (b < stop)
    {
        // A packet ends where events are filed; they are applied between regions.
        std::int64_t end = std::min(stop, b + packet);
        if (nextEvent < static_cast<std::uint64_t>(end))
            end = static_cast<std::int64_t>(nextEvent);
        const std::int64_t done =
            RunRegion(player, b, end, context, stock, results, progress, hooks, end == stop);
        qnvMultipleMoveSimulation::ApplyEventsUpTo(list, static_cast<std::uint64_t>(b + done), nextEvent,
                                                   context, all, hooks);
        const bool stopped = done < end - b;
        b += done;
        if (stopped || progress.IsAborted())
            break;
    }
}

qnvParallelMoveSimulator& GetParallelSimulator(std::unique_ptr<qnvParallelMoveSimulator>& holder)
{
    const std::int32_t wanted =
        qnvParallelMoveSimulator::AvailableTeamSize(qnvParallelMoveSimulator::WantedThreadCount());
    if (!holder || holder->GetThreadCount() != wanted)
        holder.reset(new qnvParallelMoveSimulator(wanted));
    return *holder;
}
} // namespace Ardeval
