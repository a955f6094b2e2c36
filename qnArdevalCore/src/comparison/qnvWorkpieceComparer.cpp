/*
 * Provides what the comparers share: a worker thread with error hand-over, a distance calculator
 * built from the target meshes, one-time stock preparation, and the lookup from a vertex stamp to
 * a tool id. StartWorker returns once the thread is running, and JoinWorker waits for its end and
 * throws what went wrong there. The target map is only pointed to, so its owner must keep it alive
 * as long as the comparer.
 */
#include <qnArdevalCore/comparison/qnvWorkpieceComparer.h>

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvVertexData.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <mesh/qnDistToolMeshPoint.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnThreadParams.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <omp.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace Ardeval
{
// The worker's thread and its start handshake. Whatever the body throws is
// kept as text for the first join: an exception leaving a thread body would
// end the process.
class qnvComparerWorker
{
public:
    boost::thread thread;
    boost::condition_variable started;
    boost::mutex mutex;
    // Guarded by the mutex; it tells a real start from a spurious wakeup.
    bool workerStarted = false;
    // Written by the worker and read only after the join, so neither this nor the text needs the
    // mutex.
    bool failed = false;
    misc::qnstring error;
};

namespace
{
// The worker's team size from the configured thread count, as the
// distance calculator sizes its per-thread histories by it.
void SetWorkerThreadsFromSettings()
{
    const std::int32_t count = qnvWorkpieceComparer::ConfiguredThreadCount();
    QNV_DEBUG_LINE(L"omp_set_num_threads(" << count << L")");
    // In OpenMP this setting belongs to the calling thread, so it has to be made on the thread
    // that later opens the parallel regions.
    omp_set_num_threads(count);
}
} // namespace

std::int32_t qnvWorkpieceComparer::ConfiguredThreadCount()
{
    misc::qnOpenMPParams::initialize();
    return misc::qnOpenMPParams::GetThreadCount();
}

qnvWorkpieceComparer::qnvWorkpieceComparer(const std::map<std::int32_t, qnvTargetSurface>* targets)
    : m_targets(targets)
{
}

// Waits for a running worker, which uses this object, but drops its error, as a destructor should
// not throw.
qnvWorkpieceComparer::~qnvWorkpieceComparer()
{
    if (m_worker && m_worker->thread.joinable())
        m_worker->thread.join();
}

void qnvWorkpieceComparer::Update()
{
    m_outdated = true;
    m_stockPrepared = false;
}

// An error of the previous worker that JoinWorker has not collected is discarded with the old
// object. The new thread's reference to its worker object stays valid, because that object is
// replaced only after a join.
void qnvWorkpieceComparer::StartWorker(WorkerBody body)
{
    // A worker still running holds this comparer: it ends before the next starts.
    if (m_worker && m_worker->thread.joinable())
        m_worker->thread.join();
    m_worker.reset(new qnvComparerWorker);
    qnvComparerWorker& worker = *m_worker;
    const std::map<std::int32_t, qnvTargetSurface>* targets = m_targets;
    // Held while the thread is created, so the worker cannot set its flag before wait releases the
    // mutex, and the notification cannot be missed.
    boost::unique_lock<boost::mutex> lock(worker.mutex);
    worker.workerStarted = false;
    worker.thread = boost::thread(
        [this, &worker, targets, body]()
        {
            {
                const boost::lock_guard<boost::mutex> guard(worker.mutex);
                worker.workerStarted = true;
            }
            worker.started.notify_all();
            try
            {
                body(*this, targets);
            }
            catch (const misc::qnException& e)
            {
                worker.error = e.GetMessage();
                worker.failed = true;
            }
            catch (const std::exception& e)
            {
                worker.error = misc::qnstring(L"std::exception") + misc::qnstring(misc::AnsiToWide(e.what()));
                worker.failed = true;
            }
            catch (...)
            {
                worker.error = misc::qnstring(L"Unknown exception.");
                worker.failed = true;
            }
        });
    while (!worker.workerStarted)
        worker.started.wait(lock);
}

// A failure is reported once: after the join the thread is no longer joinable, and a second call
// returns at once.
void qnvWorkpieceComparer::JoinWorker()
{
    if (!m_worker || !m_worker->thread.joinable())
        return;
    m_worker->thread.join();
    if (m_worker->failed)
    {
        m_worker->failed = false;
        throw misc::qnException(0, m_worker->error);
    }
}

// An empty map leaves the present calculator in place, and a null mesh throws before anything is
// replaced.
void qnvWorkpieceComparer::CreateDistCalcMesh(MeshMap meshes)
{
    if (meshes.empty())
    {
        QNV_DEBUG_LINE(L"Target does not contain a mesh!");
        return;
    }
    std::uint64_t triangles = 0;
    for (const auto& entry : meshes)
    {
        if (entry.second == nullptr)
            misc::ThrowNullPointerAccess();
        triangles += entry.second->GetNumberOfTriangles();
    }
    // One handle per 2048 triangles, but at least 100: 50,000 triangles give 24 and so 100, while
    // 1,000,000 give 488.
    const std::int32_t maxHandles = static_cast<std::int32_t>(std::max<std::uint64_t>(100, triangles / 2048));
    const std::int32_t maxDepth = 16;
    QNV_DEBUG_LINE(L"Creating DistCalcMesh - maxHandles: " << maxHandles << L" maxDepth: " << maxDepth);
    {
        const qnvDurationLogger duration("Creating DistCalcMesh");
        SetWorkerThreadsFromSettings();
        const distTool::qnDistToolMeshPoint::MeshMap calculatorMeshes(meshes.begin(), meshes.end());
        m_distCalcMesh = distTool::CreateDistToolMeshPoint(calculatorMeshes, maxHandles, maxDepth);
    }
    // Deviations computed with the previous calculator no longer apply.
    m_outdated = true;
}

// The returned map holds raw pointers. The owning pointers go into kept, which must live as long
// as the meshes are in use.
qnvWorkpieceComparer::MeshMap
qnvWorkpieceComparer::ReadTargetMeshes(const std::map<std::int32_t, qnvTargetSurface>& targets,
                                       std::vector<qnvSharedTarget::TargetPointer>& kept)
{
    MeshMap meshes;
    for (const auto& entry : targets)
    {
        if (entry.second.target.IsNull())
            misc::ThrowNullPointerAccess();
        qnvSharedTarget::TargetPointer mesh;
        {
            const auto resource = entry.second.target->GetTargetResourcePointer();
            if (resource.Get() != nullptr)
                mesh = *resource;
        }
        if (mesh.IsNull())
            misc::ThrowNullPointerAccess();
        kept.push_back(mesh);
        meshes[entry.first] = mesh.Get();
    }
    return meshes;
}

// Works once until Update clears the flag. The flag is set last, so a throw leaves the stock to be
// prepared again.
void qnvWorkpieceComparer::PrepareWorkpiece(qnvWorkpiece& stock)
{
    if (m_stockPrepared)
        return;
    stock.FlushPendingCuts();
    stock.ResetDeviation();
    m_stockPrepared = true;
}

// Without a calculator it returns 0 and leaves nearest, normal and targetId unset.
float qnvWorkpieceComparer::QueryDistance(const Point& p, Point& nearest, Point& normal,
                                          std::int32_t& targetId) const
{
    if (m_distCalcMesh.IsNull())
        return 0.0f;
    return m_distCalcMesh->FindNearestWithMeshKey(p, nearest, normal, targetId);
}

std::int32_t qnvWorkpieceComparer::GetOperationId(const qnvVertexData* nail, const qnvSimulationList& list)
{
    if (nail == nullptr)
        return -1;
    const std::uint32_t stamp = static_cast<std::uint32_t>(nail->stamp);
    // Stamps 0 to 3 belong to no move; without this check the subtraction below would wrap around.
    if (stamp <= 3)
        return -1;
    // Four stamps share a move: 4 to 7 give move 0, and stamp 9 gives 9 / 4 - 1 = 1.
    const std::uint64_t move = stamp / 4 - 1;
    if (move >= list.GetMoveCount())
        return -1;
    const qnvToolMove& toolMove = list.moveList.GetMoveUnsafe(static_cast<std::int32_t>(move));
    return list.tools.GetToolEntryOfMove(toolMove.GetParameters()).uniqueId;
}
} // namespace Ardeval
