#pragma once
// The re-simulation behind a refinement pass and the refined results it
// keeps for drawing, as the stock refinement's worker and lock use it.
//
// A thread counts as a refinement thread by identity, not by where it runs:
// the refinement's workers and the threads of the parallel regions the
// refinement opens itself carry a thread-local mark (RefinementThreadMark).
// A caller's own OpenMP threads do not, so their lock requests are never
// treated as refinement work.
#include <qnArdevalUtil/StockRefinedBox.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

namespace ArdevalUtil
{
class RefineNotifier;
}

namespace Ardeval
{
class StockRefine;
class qnvExtFieldWorkpiece;
class qnvWorkpiece;
class qnPrimitivesHandler;
class qnvEngineInterface;
class qnvSimulationList;
struct RefineTask;

// The figures of one pass, summed over its tasks; times in seconds.
struct RefineStatistics
{
    float jobTime = 0.0f;
    float taskTime = 0.0f;
    float stockInitTime = 0.0f;
    float movesPrepareTime = 0.0f;
    float recutTime = 0.0f;
    float deviationTime = 0.0f;
    float redrawTime = 0.0f;
    float collectorTime = 0.0f;
    std::uint64_t triangleCount = 0;
    std::uint64_t edgeCount = 0;
    std::int32_t tasksFinished = 0;
    std::int32_t flaggedTasksFinished = 0;

    // Adds what a task measured: every time but the job time, both counts.
    void AddTaskFigures(const RefineStatistics& task);
};

class StockRefineResimulator
{
public:
    using Pass = std::function<void(const std::vector<StockRefinedBox>&, ArdevalUtil::RefineNotifier*)>;

    // Marks the calling thread as a refinement thread while it lives; nests.
    class RefinementThreadMark
    {
    public:
        RefinementThreadMark();
        ~RefinementThreadMark();
        RefinementThreadMark(const RefinementThreadMark&) = delete;
        RefinementThreadMark& operator=(const RefinementThreadMark&) = delete;
    };

    explicit StockRefineResimulator(StockRefine* owner);
    ~StockRefineResimulator();
    StockRefineResimulator(const StockRefineResimulator&) = delete;
    StockRefineResimulator& operator=(const StockRefineResimulator&) = delete;

    // One pass over the boxes; unwinds with StockRefine::AbortingException
    // when it gives way to an engine call. notifier may be null.
    void Resimulate(const std::vector<StockRefinedBox>& boxes, ArdevalUtil::RefineNotifier* notifier);
    void DiscardRefinedResults();
    bool HasRefinedResults() const;
    // Hands the refined triangles to the renderer; true when it did.
    bool ApplyRefinedResults(qnvExtFieldWorkpiece& stock, qnPrimitivesHandler& renderer);

    static bool IsRefinementThread();

    // Resimulate runs this instead of the real pass while it is set.
    void SetPassForTesting(Pass pass) { m_testPass = std::move(pass); }
    // Called by every sub-volume task with its refined stock once its border
    // nails are restored, before it is redrawn; tasks may call it in parallel.
    using RefinedStockObserver = std::function<void(const RefineTask&, qnvExtFieldWorkpiece&)>;
    // Off: the tasks neither restore nor store border nails (for the benchmark's yardstick).
    void SetBorderExchangeForTesting(bool on) { m_borderExchange = on; }
    void SetRefinedStockObserverForTesting(RefinedStockObserver observer) { m_refinedObserver = std::move(observer); }

    StockRefine* GetOwner() const { return m_owner; }

    // The pass and its job worker. A pass reads the engine only under the
    // refinement lock, works on a snapshot of the simulation list and runs its
    // tasks as jobs of the process-wide worker, one job at a time.
    class CommonRefinedSubVolumesResimulation;
    struct RefineJob;
    class PrimitivesContainer;
    using RefinedResults = qnvFieldSubVolumes<std::shared_ptr<PrimitivesContainer>>;

    // The steps of a pass that other parts supply; tests put doubles here.
    class PassSteps
    {
    public:
        virtual std::vector<RefineTask> SelectTasks(StockRefineResimulator& resimulator,
                                                    const std::vector<StockRefinedBox>& boxes) = 0;
        virtual void RunTask(StockRefineResimulator& resimulator, const RefineTask& task, bool parallel,
                             RefineStatistics& statistics) = 0;
        // Whether the flat face of the task towards its predecessor along the
        // direction can be used now; the task waits while it cannot.
        virtual bool IsFaceReady(StockRefineResimulator& resimulator, const RefineTask& task,
                                 std::int32_t direction) = 0;
        // The engine shows a zoomed view (its zoom stack holds more than one entry).
        virtual bool IsZoomedIn(StockRefineResimulator& resimulator) = 0;

    protected:
        ~PassSteps() = default;
    };
    // Null restores the library's own steps.
    void SetPassSteps(PassSteps* steps) { m_steps = steps; }
    PassSteps& GetPassSteps();

    // Splits the tasks into jobs and runs them one by one; the first failing
    // job ends the run and its exception is thrown.
    void RunTasks(std::vector<RefineTask>& tasks, RefineStatistics& statistics);
    // Posts tasks [first, last] as one job and waits for it or for an abort
    // request; a job that has not started by then never runs.
    void PostJob(std::vector<RefineTask>& tasks, std::int32_t first, std::int32_t last,
                 RefineStatistics& statistics);
    // Sorts every run of tasks of one box group by descending move count.
    void SortTasksByMoveCount(std::vector<RefineTask>& tasks) const;
    // Rebuilds the results empty when the stock or the layout changed.
    void RefreshRefinedGrid();

    // The job the worker runs now, for the face test: its tasks [first, last]
    // (read while the worker's loop holds its task lock) and the tasks that
    // have finished.
    void BeginRunningJob(const std::vector<RefineTask>& tasks, std::int32_t first, std::int32_t last);
    void MarkRunningTaskFinished(const RefineTask& task);
    void EndRunningJob();
    // Whether the running job holds a task of the cell at the factor that has not finished.
    bool IsUnfinishedTaskOfRunningJob(const std::array<std::int32_t, 3>& cell, std::int32_t factor) const;

    // Passes running in the process now, over every engine.
    static std::int32_t GetRunningPassCount();
    // Stops the process-wide job worker after its running job and joins it;
    // jobs still waiting fail. Runs at exit, before static destruction; a
    // later job starts a new worker.
    static void ShutdownJobWorker();
    // Jobs posted to the worker and not taken yet (0 without a worker).
    static std::int32_t GetWaitingJobCount();

    // What the pass works on; valid while it runs.
    qnvEngineInterface* GetEngine() const { return m_engine; }
    ArdevalUtil::RefineNotifier* GetNotifier() const { return m_notifier; }
    qnvExtFieldWorkpiece* GetStock() const { return m_stock; }
    const float* GetFieldBox() const { return m_fieldBox; }
    const SubVolumeLayout& GetLayout() const { return m_layout; }
    bool AreAllStructuresReady() const { return m_allStructuresReady; }
    const std::shared_ptr<qnvSimulationList>& GetSimulationList() const { return m_simulationList; }
    const std::shared_ptr<qnvSubVolumeMoveMap>& GetMoveMap() const { return m_moveMap; }
    bool AreChunksUpdated() const { return m_chunksUpdated; }
    // A pass sets it from its chunk update.
    void SetChunksUpdatedForTesting(bool updated) { m_chunksUpdated = updated; }
    // The results and their lock (tasks store under it shared).
    RefinedResults& GetRefinedResults() { return m_refinedResults; }
    const qnvWorkpiece* GetResultStock() const { return m_resultStock; }
    std::shared_mutex& GetResultsLock() { return m_resultsLock; }
    void MarkResultsPending() { m_resultsPending.fetch_or(1); }
    void SetHasRefinedResults(bool has) { m_hasRefinedResults.store(has); }

    // The sub-volume task and the hand-over of its refined primitives.
    class PrimitivesCollector;
    // Refines one sub-volume into a container stored in the results; a
    // result of a higher factor already there stays.
    void RefineSubVolume(const RefineTask& task, bool parallel, RefineStatistics& statistics);
    // Stores the container in the cell unless the cell holds a higher factor;
    // with "DebugRefine" a stored result of the refined world box is drawn.
    void StoreRefinedResult(std::int32_t x, std::int32_t y, std::int32_t z,
                            const std::shared_ptr<PrimitivesContainer>& container,
                            const cadcam::qn3dBoundingBox<float>* refinedBox = nullptr);
    // What a pass hands its tasks, set without a pass; the results grid is
    // rebuilt for the stock and layout.
    void SetTaskInputsForTesting(qnvEngineInterface* engine, qnvExtFieldWorkpiece* stock,
                                 const SubVolumeLayout& layout, std::shared_ptr<qnvSimulationList> list,
                                 std::shared_ptr<qnvSubVolumeMoveMap> moveMap);

private:
    void RunPass(const std::vector<StockRefinedBox>& boxes);
    // Precondition checks of a pass; false refuses it.
    bool CheckPreconditions();
    void TakeSnapshot();
    void CreateMoveMap(double& seconds);
    void ReleasePassData();
    void LogStatistics(const RefineStatistics& statistics, double preparation, double moveMapTime,
                       bool aborted) const;

    PassSteps* m_steps = nullptr;
    qnvEngineInterface* m_engine = nullptr;
    ArdevalUtil::RefineNotifier* m_notifier = nullptr;
    qnvExtFieldWorkpiece* m_stock = nullptr;
    float m_fieldBox[6] = {0, 0, 0, 0, 0, 0};
    SubVolumeLayout m_layout;
    bool m_allStructuresReady = false;
    std::shared_ptr<qnvSimulationList> m_simulationList;
    std::shared_ptr<qnvSubVolumeMoveMap> m_moveMap;
    // Filled by no step; released with the other two at the end of a pass.
    std::shared_ptr<void> m_passData;
    bool m_chunksUpdated = false;
    const qnvWorkpiece* m_resultStock = nullptr;
    RefinedResults m_refinedResults;
    std::atomic<std::int32_t> m_resultsPending{0};
    std::atomic<bool> m_hasRefinedResults{false};
    mutable std::shared_mutex m_resultsLock;
    mutable std::mutex m_jobMutex;
    const std::vector<RefineTask>* m_jobTasks = nullptr;
    std::int32_t m_jobFirst = 0;
    std::int32_t m_jobLast = -1;
    // x, y, z, factor of the finished tasks of the running job.
    std::set<std::array<std::int32_t, 4>> m_finishedTasks;

private:
    StockRefine* m_owner;
    Pass m_testPass;
    RefinedStockObserver m_refinedObserver;
    bool m_borderExchange = true;
};
} // namespace Ardeval
