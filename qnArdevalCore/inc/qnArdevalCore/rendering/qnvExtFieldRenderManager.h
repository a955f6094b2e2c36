#pragma once
// The render manager of the three-direction stock, as far as the stock core
// and the mesh export reach it. The two invalidations the render-update
// proxies and the stock's region invalidation call, each taking a world
// box, only accumulate the union of the boxes they are given (readable
// through GetInvalidatedBox); the proxies call them from the cutting
// threads, so both take the manager's lock, and a box log can be switched on
// to see every box one by one.
//
// PrepareRender is the export form of the render road: it keeps no render
// sub-volumes between calls and draws nothing. Each call lays a render grid
// over the field (cubes of the selector's edge), triangulates every cube with
// surface through a collect-triangle pool in batches of at most 20 (an
// OpenMP loop with a dynamic schedule, one collect triangle per entry, one
// retry after healing a cube whose triangulation failed, error texts
// rethrown after the loop), repairs T-vertices with the mode of
// GetTVertexRepairMode and hands every finished collect triangle to the
// handler on the calling thread, in batch order.
//
// For chunk detection it also lays the render sub-volume grid over the
// field (edge: the setting SubVolumeSize when set, else 32) and answers
// whether a cube is untouched (in each nail direction every nail through it
// is still the empty or the default nail), computed from the nails on
// request; an index-box invalidation is recorded as a box one.
//
// It owns the border-nail store of the stock refinement. The refinement
// names the cells by its sub-volume layout (SetBorderCellLayout); every
// invalidation erases the entries of the cells whose border nails the box
// may touch (the cells it meets and their lower neighbours), and a new
// layout or a rebuilt render grid clears the store.
#include <qnArdevalCore/rendering/qnvBorderNailStore.h>
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvCollectTrianglePool;
class qnPrimitivesHandler;
class qnRendererSubvolumeSelector;
struct qnTriangulationFilter;

class qnvExtFieldRenderManager
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;

    struct PassOptions
    {
        // 0 none, 1 each alone, 2 through the pending map.
        int repairMode = 2;
        bool fullResolution = false;
        std::uint8_t featureMode = 1;
        std::int32_t meshQuality = 0;
        // 0: the runtime's default.
        int threads = 0;
        // Used when the setting "SubdivisionStrategy5x" is 0.
        std::int32_t strategy = 0;
        // 1 - this is the builder's cosine limit; below 0: "EdgesThreshold".
        float edgesThreshold = -1.0f;
        // Installed into every entry's builder when given.
        const qnTriangulationFilter* filters = nullptr;
    };

    struct PassReport
    {
        std::uint64_t subVolumes = 0;
        std::uint64_t retried = 0;
        std::uint64_t failed = 0;
        std::uint64_t triangles = 0;
        // Wall-clock seconds of the pass's phases: the pool's hand-out, the
        // parallel set-up and Triangulate loop (with the retries), the pool's
        // repair and hand-back, the cycle triangulation and hand-over.
        double setupSeconds = 0.0;
        double triangulateSeconds = 0.0;
        double repairSeconds = 0.0;
        double handOverSeconds = 0.0;
        // Of the parallel loop: the sum of the entries' set-up and Triangulate
        // times, and the sum over the batches of their longest entry (the
        // loop's least wall-clock time on any number of threads).
        double entrySeconds = 0.0;
        double longestEntrySeconds = 0.0;
    };

    explicit qnvExtFieldRenderManager(qnvWorkpiece* workpiece = nullptr);
    ~qnvExtFieldRenderManager();
    qnvExtFieldRenderManager(const qnvExtFieldRenderManager&) = delete;
    qnvExtFieldRenderManager& operator=(const qnvExtFieldRenderManager&) = delete;

    void InvalidateSubVolumesInBox(const Box& box, bool flag);
    void InvalidateRegion(const Box& box);
    // After the stock changed: brings the render data up to date. This form
    // only counts the calls.
    void UpdateAfterCut() { ++m_updateAfterCutCount; }
    std::uint64_t GetUpdateAfterCutCount() const { return m_updateAfterCutCount; }

    // Read between passes, never while cutting threads call.
    const Box& GetInvalidatedBox() const { return m_invalidated; }
    std::uint64_t GetInvalidationCount() const { return m_count; }
    std::uint64_t GetRegionCount() const { return m_regionCount; }
    qnvWorkpiece* GetWorkpiece() const { return m_workpiece; }
    // Keeps every box InvalidateSubVolumesInBox receives (for checks).
    void SetBoxLog(bool on) { m_logBoxes = on; }
    const std::vector<Box>& GetBoxLog() const { return m_boxes; }
    // Forgets the boxes, the log and the counts.
    void Reset();

    // The values the mesh export switches and restores. The strategy is
    // used where the setting "SubdivisionStrategy5x" is 0, the switch where
    // "EliminateTVertices" is unset; the tolerance is kept for the export.
    std::int32_t GetSubdivisionStrategy() const { return m_subdivisionStrategy; }
    void SetSubdivisionStrategy(std::int32_t strategy) { m_subdivisionStrategy = strategy; }
    bool GetEliminateTVertices() const { return m_eliminateTVertices; }
    void SetEliminateTVertices(bool on) { m_eliminateTVertices = on; }
    float GetSubdivisionTolerance() const { return m_subdivisionTolerance; }
    void SetSubdivisionTolerance(float tolerance) { m_subdivisionTolerance = tolerance; }
    // How many passes PrepareRender has run and the strategy and repair
    // mode of the last one, for checks.
    std::uint64_t GetPassCount() const { return m_passes; }
    std::int32_t GetLastPassStrategy() const { return m_lastStrategy; }
    int GetLastPassRepairMode() const { return m_lastRepairMode; }

    // The repair mode from the manager's switch and the selector's
    // select-all flag, with "EliminateTVertices" and "TVertexRepairType5x".
    static int GetTVertexRepairMode(bool eliminate, bool wholeGridSelected);

    PassReport PrepareRender(qnPrimitivesHandler& handler, const qnRendererSubvolumeSelector& selector,
                             const qnTriangulationFilter& filters, bool immediate);

    // The render grid over the stock's field with edge-cell cubes: a cube is
    // without surface when no nail end point of its three rectangles (far
    // sides included) falls into its cells; it is untouched when every nail
    // of its three rectangles is still shared (and `classify` holds; else
    // every cube counts as cut).
    static std::unique_ptr<qnvFieldRenderSubVolumes3d> MakeRenderGrid(qnvExtFieldWorkpiece& stock,
                                                                      std::int32_t edge, bool classify = true);
    // One pass over the grid's cubes (linear indices; every cube with surface
    // when empty).
    static PassReport RunPass(qnvCollectTrianglePool& pool, const qnvFieldRenderSubVolumes3d& grid,
                              qnvExtFieldWorkpiece& stock, qnPrimitivesHandler& handler, const PassOptions& options,
                              std::vector<std::size_t> indices = {});

    using IndexBox = std::array<RangeI, 3>;
    // The grid over the stock's current field (rebuilt when the field changed).
    const qnvFieldRenderSubVolumes3d& GetRenderSubVolumes();
    bool IsRenderSubVolumeUntouched(std::int32_t x, std::int32_t y, std::int32_t z);
    // Nail index ranges X, Y, Z; united into the invalidated box as the
    // world box of those nails.
    void InvalidateSubVolumesInIndexBox(const IndexBox& box);
    std::uint64_t GetIndexBoxCount() const { return m_indexBoxCount; }
    const std::vector<IndexBox>& GetIndexBoxLog() const { return m_indexBoxes; }

    BorderNailStore& GetBorderNailStore() { return m_borderStore; }
    // The cells of the border-nail store; another layout clears the store.
    void SetBorderCellLayout(const SubVolumeLayout& layout);

private:
    // Under m_lock.
    void EraseBorderCellsInBox(const Box& box);

    qnvWorkpiece* m_workpiece;
    std::mutex m_lock;
    Box m_invalidated;
    std::uint64_t m_count = 0;
    std::uint64_t m_regionCount = 0;
    std::uint64_t m_updateAfterCutCount = 0;
    bool m_logBoxes = false;
    std::vector<Box> m_boxes;
    std::int32_t m_subdivisionStrategy = 0;
    bool m_eliminateTVertices = true;
    float m_subdivisionTolerance = 0.0f;
    std::uint64_t m_passes = 0;
    std::int32_t m_lastStrategy = 0;
    int m_lastRepairMode = 0;
    std::unique_ptr<qnvFieldRenderSubVolumes3d> m_renderGrid;
    std::uint64_t m_indexBoxCount = 0;
    std::vector<IndexBox> m_indexBoxes;
    BorderNailStore m_borderStore;
    bool m_hasBorderLayout = false;
    SubVolumeLayout m_borderLayout;
};

// Picks the render sub-volumes of a pass. This form selects every cube of
// the grid whose edge is the setting "SubVolumeSize" (32 while it is unset or
// below 1); it keeps the select-all flag and the second flag (set for an
// export with a tolerance) the repair mode and the export read.
class qnRendererSubvolumeSelector
{
public:
    qnRendererSubvolumeSelector(qnvExtFieldWorkpiece& stock, bool selectAll, bool secondFlag)
        : m_stock(stock), m_selectAll(selectAll), m_secondFlag(secondFlag)
    {
    }
    qnvExtFieldWorkpiece& GetStock() const { return m_stock; }
    bool IsSelectAll() const { return m_selectAll; }
    bool GetSecondFlag() const { return m_secondFlag; }
    static std::int32_t GetSubVolumeEdge();

private:
    qnvExtFieldWorkpiece& m_stock;
    bool m_selectAll;
    bool m_secondFlag;
};
} // namespace Ardeval
