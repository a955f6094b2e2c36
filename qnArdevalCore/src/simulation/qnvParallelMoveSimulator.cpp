#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvDivisionRendezvous.h>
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

namespace Ardeval
{
namespace
{
constexpr std::size_t kMaxErrorText = 3000;
// Moves prepared ahead of the cut, and the most pieces a prepared move keeps:
// together they bound the records' memory.
constexpr std::int64_t kPreparedWindow = 2048;
constexpr std::size_t kMaxPreparedPieces = 16;

misc::qnstring Clipped(const std::wstring& text)
{
    return misc::qnstring(text.substr(0, std::min(text.size(), kMaxErrorText)));
}

void LogWorker(const std::wstring& line)
{
    if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        LogLine(line);
}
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
    m_scratch.resize(static_cast<std::size_t>(m_threadCount));
    m_results.resize(static_cast<std::size_t>(m_threadCount));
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
                                                    m_scratch[0], progress, hooks, false);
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
    for (auto& own : m_results)
        own.clear();
    std::atomic<bool> aborted{false}, failed{false};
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
    for (std::int64_t k = 0; k < std::min<std::int64_t>(windows, 2); ++k)
        if (m_prepared[k].size() < windowSize)
            m_prepared[k].resize(windowSize);
    // Set by a division that stopped in the window; read by all only after
    // the barrier behind that window, so that all leave the loop together.
    std::unique_ptr<std::atomic<bool>[]> stoppedIn(new std::atomic<bool>[static_cast<std::size_t>(windows)]);
    for (std::int64_t w = 0; w < windows; ++w)
        stoppedIn[static_cast<std::size_t>(w)].store(false);
    qnvSimulationList& list = player.GetSimulationList();
    const auto windowStart = [&](std::int64_t w) { return b + w * kPreparedWindow; };
    const auto windowRecords = [&](std::int64_t w) { return m_prepared[w % 2].data(); };
    std::int32_t team = 0;
    try
    {
        team = RunFullTeam(
            [&](std::int32_t t)
            {
                const qnvDivisionRendezvous::Scope meeting(rendezvous);
                const std::size_t own = static_cast<std::size_t>(t);
                std::vector<qnvMoveSimulation::MoveResult>& mine = m_results[own];
                const FieldInterleaving interleaving(n, t);
                // This thread's share of a window's records; a failure is kept in the record.
                const auto prepare = [&](std::int64_t w)
                {
                    const std::int64_t first = windowStart(w), last = std::min(end, first + kPreparedWindow);
                    qnvMoveSimulation::PreparedMove* records = windowRecords(w);
                    for (std::int64_t i = first + t; i < last; i += n)
                    {
                        const qnvToolMove& move = list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(i));
                        qnvMoveSimulation::PrepareMove(
                            move, list.tools.GetToolEntryOfMove(move.GetParameters()), context,
                            records[i - first], kMaxPreparedPieces, n > 1);
                    }
                };
                // Errors stay on this thread until the barriers are passed.
                const auto cut = [&](std::int64_t from, std::int64_t upTo, qnvLoopProgress& reporter)
                {
                    const std::int64_t w = (from - b) / kPreparedWindow;
                    try
                    {
                        if (!qnvMultipleMoveSimulation::IterateOverMoves(
                                player, from, upTo, context, mine, interleaving, m_scratch[own], reporter,
                                hooks, false, windowRecords(w) + (from - windowStart(w))))
                        {
                            aborted.store(true);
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
                // Window w is prepared, and every division is done with window w - 1.
#pragma omp barrier
                    QN_RUN_MARK(kLeave);
                    if (w > 0 && stoppedIn[static_cast<std::size_t>(w - 1)].load())
                        break;
                    cut(windowStart(w), std::min(end, windowStart(w + 1)), progress);
                    QN_RUN_MARK(kCut);
                    if (w + 1 < windows)
                        prepare(w + 1);
                }
                QN_RUN_MARK(kArriveEnd);
            // Every division is past its cuts: results, flags and errors are final.
#pragma omp barrier
                QN_RUN_MARK(kLeaveEnd);
                if (aborted.load())
                {
                    // The divisions may have stopped at different moves: bring every
                    // one to the furthest, so the merged results cover one prefix.
                    std::size_t m = 0;
                    for (const auto& other : m_results)
                        m = std::max(m, other.size());
#pragma omp barrier
                    qnvLoopProgress silent;
                    if (!failed.load() && mine.size() < m)
                        cut(b + static_cast<std::int64_t>(mine.size()), b + static_cast<std::int64_t>(m),
                            silent);
#pragma omp barrier
                }
                if (failed.load())
                    return;
                // Every division reads the same sizes, so all take the same way.
                const std::size_t count = mine.size();
                bool same = true;
                for (const auto& other : m_results)
                    same &= other.size() == count;
                if (!same)
                {
                    if (t == 0)
                        m_errors[own] =
                            ErrorRecord{true, misc::qnstring(L"Error in parallel simulation: Threads "
                                                             L"returned results with different list-sizes!")};
                    return;
                }
                if (t == 0)
                    merged = static_cast<std::int64_t>(count);
                // Round robin: no result is written by two threads.
                for (std::size_t d = own; d < count; d += static_cast<std::size_t>(n))
                {
                    qnvMoveSimulation::MoveResult sum = m_results[0][d];
                    for (std::int32_t k = 1; k < n; ++k)
                        sum.Merge(m_results[static_cast<std::size_t>(k)][d]);
                    results[base + d] = sum;
                }
                QN_RUN_MARK(kMerged);
                // Every division is past its last cut (the barrier above): the
                // records this thread made are freed here, beside the others.
                if (releaseRecords)
                    for (auto& records : m_prepared)
                        for (std::size_t i = own; i < records.size(); i += static_cast<std::size_t>(n))
                            records[i] = qnvMoveSimulation::PreparedMove();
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
