#include <qnArdevalCore/simulation/qnvParallelMoveSimulator.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>

#include <misc/qnException.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <exception>
#include <string>

namespace Ardeval
{
namespace
{
constexpr std::size_t kMaxErrorText = 3000;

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

std::int64_t qnvParallelMoveSimulator::RunRegion(qnvSimulationPlayer& player, std::int64_t b,
                                                 std::int64_t end, const qnvMoveSimulation::Context& context,
                                                 qnvLoopProgress& progress,
                                                 const qnvMultipleMoveSimulation::ReplayHooks& hooks)
{
    const std::int32_t n = m_threadCount;
    for (std::int32_t t = 0; t < n; ++t)
    {
        m_results[static_cast<std::size_t>(t)].clear();
        m_errors[static_cast<std::size_t>(t)] = ErrorRecord();
    }
    // Each division is one iteration: with fewer threads than divisions the
    // iterations run one after another, and every division is still cut.
    // Nothing thrown leaves an iteration.
    const auto runDivisions = [&](std::int64_t from, const std::vector<std::int64_t>* upTo, bool report)
    {
        ++regionCount;
#pragma omp parallel for num_threads(n) schedule(static, 1)
        for (std::int32_t t = 0; t < n; ++t)
        {
            try
            {
                CheckThread(t);
                qnThreadPriorityGuard priority(true);
                const std::size_t own = static_cast<std::size_t>(t);
                const std::int64_t start = upTo == nullptr ? from : from + (*upTo)[own];
                const std::int64_t stop =
                    upTo == nullptr ? end : from + *std::max_element(upTo->begin(), upTo->end());
                qnvLoopProgress silent;
                qnvMultipleMoveSimulation::IterateOverMoves(player, start, stop, context, m_results[own],
                                                            FieldInterleaving(n, t), m_scratch[own],
                                                            report ? progress : silent, hooks, false);
            }
            catch (const misc::qnException& e)
            {
                m_errors[static_cast<std::size_t>(t)] = ErrorRecord{true, Clipped(e.GetFullMessage())};
                LogWorker(L"QN-Exception in worker-thread " + std::to_wstring(t) + L": " +
                          static_cast<const std::wstring&>(e.GetFullMessage()));
            }
            catch (const std::exception& e)
            {
                const std::string text = e.what();
                m_errors[static_cast<std::size_t>(t)] =
                    ErrorRecord{true, Clipped(std::wstring(text.begin(), text.end()))};
                LogWorker(L"Std-Exception in worker-thread " + std::to_wstring(t) + L": " +
                          std::wstring(text.begin(), text.end()));
            }
            catch (...)
            {
                m_errors[static_cast<std::size_t>(t)] = ErrorRecord{true, misc::qnstring()};
                LogWorker(L"Unknown exception in a worker-thread " + std::to_wstring(t) + L"!");
            }
        }
        for (const ErrorRecord& error : m_errors)
            if (error.set)
                throw misc::qnException(0, error.text);
    };
    runDivisions(b, nullptr, true);

    // After an abort the divisions may have stopped at different moves: bring
    // every one to the furthest, so the merged results cover one prefix.
    std::vector<std::int64_t> counts(static_cast<std::size_t>(n));
    for (std::int32_t t = 0; t < n; ++t)
        counts[static_cast<std::size_t>(t)] =
            static_cast<std::int64_t>(m_results[static_cast<std::size_t>(t)].size());
    const std::int64_t m = *std::max_element(counts.begin(), counts.end());
    if (*std::min_element(counts.begin(), counts.end()) != m)
        runDivisions(b, &counts, false);
    for (const auto& own : m_results)
        if (static_cast<std::int64_t>(own.size()) != m)
            RaiseQnException(
                "Error in parallel simulation: Threads returned results with different list-sizes!");
    return m;
}

void qnvParallelMoveSimulator::Simulate(qnvSimulationPlayer& player, std::int64_t stop,
                                        const qnvMoveSimulation::Context& context, qnvWorkpiece& stock,
                                        std::vector<qnvMoveSimulation::MoveResult>& results,
                                        qnvLoopProgress& progress,
                                        const qnvMultipleMoveSimulation::ReplayHooks& hooks)
{
    (void)stock;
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
        const std::int64_t done = RunRegion(player, b, end, context, progress, hooks);

        const std::size_t base = results.size();
        results.resize(base + static_cast<std::size_t>(done));
        const std::int32_t n = m_threadCount;
#pragma omp parallel for num_threads(n) schedule(static)
        for (std::int64_t d = 0; d < done; ++d)
        {
            qnvMoveSimulation::MoveResult merged = m_results[0][static_cast<std::size_t>(d)];
            for (std::int32_t t = 1; t < n; ++t)
                merged.Merge(m_results[static_cast<std::size_t>(t)][static_cast<std::size_t>(d)]);
            results[base + static_cast<std::size_t>(d)] = merged;
        }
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
    const std::int32_t wanted = qnvParallelMoveSimulator::WantedThreadCount();
    if (!holder || holder->GetThreadCount() != wanted)
        holder.reset(new qnvParallelMoveSimulator(wanted));
    return *holder;
}
} // namespace Ardeval
