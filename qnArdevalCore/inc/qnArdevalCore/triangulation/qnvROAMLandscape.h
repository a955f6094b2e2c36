#pragma once
// One adaptive surface of the 3-axis stock (its top or its bottom face) as a
// grid of patches sharing one node pool. UpdateRegion brings a rectangle of
// grid vertices up to date after the stock changed: variances of the patches
// concerned, their trees refined (splits only, unless the threshold changed,
// which rebuilds the whole surface), and their triangles collected again,
// with the patches outside the rectangle that forced splits reached.
//
// The variance and collection phases are handed to workers, each taking
// every T-th entry of the job list; with more than one worker each runs on a
// thread of its own, joined in index order. The landscape runs one worker,
// on the calling thread; tessellation always runs there, as forced splits
// reach into neighbouring patches.
#include <qnArdevalCore/triangulation/qnvROAMPatch.h>

#include <boost/thread/thread.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvROAMLandscape;

struct qnvROAMThreadJob
{
    qnvROAMLandscape* landscape = nullptr;
    std::int32_t threadCount = 1;
    std::vector<std::int32_t> patches;
};

namespace Roam
{
class qnvROAMThread
{
public:
    qnvROAMThread(qnvROAMThreadJob& job, std::int32_t index, bool threaded) : m_job(job), m_index(index), m_threaded(threaded) {}
    // Joins the worker's thread first when it has one.
    virtual ~qnvROAMThread();
    qnvROAMThread(const qnvROAMThread&) = delete;
    qnvROAMThread& operator=(const qnvROAMThread&) = delete;

    virtual void Run() = 0;
    // On the calling thread when not threaded, else on a new thread.
    void Start();
    void Join();

    std::int32_t GetIndex() const { return m_index; }
    bool IsThreaded() const { return m_threaded; }

protected:
    // The entries index, index + T, index + 2T, ... of the job list.
    template <typename F> void ForEachOwnEntry(F&& f) const
    {
        const std::size_t step = static_cast<std::size_t>(m_job.threadCount);
        for (std::size_t k = static_cast<std::size_t>(m_index); k < m_job.patches.size(); k += step)
            f(m_job.patches[k]);
    }

    qnvROAMThreadJob& m_job;
    std::int32_t m_index;
    bool m_threaded;
    std::shared_ptr<boost::thread> m_thread;
};

class qnvROAMThreadVariance final : public qnvROAMThread
{
public:
    using qnvROAMThread::qnvROAMThread;
    void Run() override;
};

class qnvROAMThreadBuildPrimitive final : public qnvROAMThread
{
public:
    using qnvROAMThread::qnvROAMThread;
    void Run() override;
};

// One phase: job.threadCount workers of the kind, started in index order and
// joined in index order.
template <typename Worker> void RunWorkers(qnvROAMThreadJob& job)
{
    const std::int32_t count = job.threadCount < 1 ? 1 : job.threadCount;
    job.threadCount = count;
    const bool threaded = count > 1;
    std::vector<std::unique_ptr<Worker>> workers;
    workers.reserve(static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k)
        workers.emplace_back(new Worker(job, k, threaded));
    for (const std::unique_ptr<Worker>& worker : workers)
        worker->Start();
    for (const std::unique_ptr<Worker>& worker : workers)
        worker->Join();
}
} // namespace Roam

class qnvROAMLandscape
{
public:
    // The worker count of an update: one, so no thread is started.
    static constexpr std::int32_t kThreadCount = 1;

    // Throws qnvException "Invalid ROAM patch size" or "Invalid field size".
    qnvROAMLandscape(qnvROAMTerrain& terrain, const qnvROAMGeometry& geometry, const qnvROAMNodeTemplates& templates,
                     const qnvROAMParameters& parameters, const qnvROAMHeightLookup& lookup, bool isTop,
                     std::uint8_t* holeMarkers);
    ~qnvROAMLandscape();
    qnvROAMLandscape(const qnvROAMLandscape&) = delete;
    qnvROAMLandscape& operator=(const qnvROAMLandscape&) = delete;

    // A new threshold rebuilds the whole surface at the next update.
    void SetVarianceThreshold(float threshold);
    // Grid-vertex rectangle; x0 >= x1 or y0 >= y1 does nothing. Coordinates
    // are clamped into the field.
    void UpdateRegion(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    // x = -1: every patch in index order; otherwise the patch at column
    // x div 32, row y div 32, none when that lies outside the patch grid.
    void AddToMesh(qnvROAMMeshCollector& collector, std::int32_t x, std::int32_t y);
    void FillBuffers(qnvLightMesh& mesh, std::int32_t x, std::int32_t y);
    void WriteTriangles(qnvSTLExport& writer);

    std::uint8_t* GetChangedMarkers() { return m_changedMarkers.data(); }
    const std::uint8_t* GetChangedMarkers() const { return m_changedMarkers.data(); }
    std::uint8_t* GetTreeEvents() { return m_treeEvents.data(); }
    std::uint8_t* GetHoleMarkers() { return m_holeMarkers; }
    const std::uint8_t* GetHoleMarkers() const { return m_holeMarkers; }
    std::int32_t PatchIndex(std::int32_t column, std::int32_t row) const { return column + row * m_geometry.patchesX; }
    Roam::qnvROAMPatchSmooth& GetPatch(std::int32_t index) { return *m_patches[static_cast<std::size_t>(index)]; }
    const Roam::qnvROAMPatchSmooth& GetPatch(std::int32_t index) const
    {
        return *m_patches[static_cast<std::size_t>(index)];
    }
    std::int32_t GetPatchCount() const { return static_cast<std::int32_t>(m_patches.size()); }
    qnvROAMTreeNodePool& GetPool() { return *m_pool; }
    float GetVarianceThreshold() const { return m_threshold; }
    bool IsFullRebuildPending() const { return m_fullRebuildPending; }
    bool IsTop() const { return m_isTop; }
    // First column, first row, last column, last row of the last update.
    const std::int32_t (&GetLastPatchRange() const)[4] { return m_range; }
    // The job list of the last update's collection phase.
    const std::vector<std::int32_t>& GetLastJob() const { return m_lastJob; }
    // An update leaves alone the patches of its job whose heights, variances
    // and trees are as they were when it last did their work, since doing it
    // again gives the same variances, splits and triangles (on by default;
    // off, every patch of the job is done again).
    void SetKeepUnchangedPatches(bool keep);
    bool KeepsUnchangedPatches() const { return m_keepUnchanged; }
    // The patches of the job list the last update left alone.
    std::int32_t GetLastKeptCount() const { return m_lastKept; }

    const qnvROAMTerrain& GetTerrain() const { return m_terrain; }
    const qnvROAMGeometry& GetGeometry() const { return m_geometry; }
    const qnvROAMNodeTemplates& GetTemplates() const { return m_templates; }
    const qnvROAMParameters& GetParameters() const { return m_parameters; }
    const qnvROAMHeightLookup& GetLookup() const { return m_lookup; }

private:
    template <typename F> void ForSelected(std::int32_t x, std::int32_t y, F&& f);
    bool SelectPatch(std::int32_t x, std::int32_t y, std::int32_t& index) const;
    void LinkRoots();
    // Stores the heights of the patch's vertices; true when they equal those
    // stored before, bit for bit.
    bool CaptureWindow(std::int32_t patch);

    qnvROAMTerrain& m_terrain;
    const qnvROAMGeometry& m_geometry;
    const qnvROAMNodeTemplates& m_templates;
    const qnvROAMParameters& m_parameters;
    const qnvROAMHeightLookup& m_lookup;
    bool m_isTop;
    std::vector<std::unique_ptr<Roam::qnvROAMPatchSmooth>> m_patches;
    std::unique_ptr<qnvROAMTreeNodePool> m_pool;
    float m_threshold = 0.0f;
    bool m_fullRebuildPending = true;
    std::vector<std::uint8_t> m_changedMarkers;
    std::vector<std::uint8_t> m_ownHoleMarkers;
    std::uint8_t* m_holeMarkers = nullptr;
    std::int32_t m_range[4] = {0, 0, -1, -1};
    std::vector<std::int32_t> m_lastJob;
    // Per patch: the tree events (Roam::qnvROAMTreeEvent), the heights of its
    // vertices as of its last variance computation (patchVertexCount each,
    // made at the first update), and during an update whether its heights
    // were compared and stored, and whether it is kept.
    std::vector<std::uint8_t> m_treeEvents;
    std::vector<float> m_windows;
    enum : std::uint8_t
    {
        kCaptured = 1,
        kKept = 2
    };
    std::vector<std::uint8_t> m_kept;
    bool m_keepUnchanged = true;
    std::int32_t m_lastKept = 0;
};
} // namespace Ardeval
