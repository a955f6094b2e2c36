#pragma once
// The render manager of the three-direction stock. Once the stock is
// initialised it keeps a render instance: the render records of the
// sub-volume grid, the nail-group tiles that tell uniform sub-volumes from
// those with surface, the sub-volume ranges changed since the last drawing,
// the triangle pool and the render group ids. Cuts mark their sub-volumes
// (InvalidateSubVolumes, under one process-wide critical section, so that
// cutting and chunk-detection workers invalidate concurrently) and
// UpdateAfterCut re-evaluates uniformity; PrepareRender triangulates what a
// selector picks and hands it to a consumer.
//
// The box invalidations also still accumulate the union of their boxes
// (GetInvalidatedBox, with an optional box log) for the checks of the cutting
// roads.
//
// For chunk detection it answers whether a render cube is untouched (in each
// nail direction every nail through it is still the empty or the default
// nail), computed from the nails on request; an index-box invalidation is
// recorded as a box one.
//
// It owns the border-nail store of the stock refinement. The refinement
// names the cells by its sub-volume layout (SetBorderCellLayout); every
// invalidation erases the entries of the cells whose border nails the box
// may touch (the cells it meets and their lower neighbours), and a new
// layout or a new render instance clears the store.
#include <qnArdevalCore/rendering/qnvBorderNailStore.h>
#include <qnArdevalCore/rendering/qnvDeferredRenderOperations.h>
#include <qnArdevalCore/rendering/qnvFieldRenderSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>
#include <qnArdevalMath/Quaternion.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnAutoPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class qnIProgressHandlerBase;

namespace ArdevalUtil
{
class qnvAbstractRendererBase;
class qnGLResourceManager;
} // namespace ArdevalUtil

namespace ArdevalUtil
{
class qnvExperimentalSettings;
}

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;
class qnvCollectTrianglePool;
class qnPrimitivesHandler;
class qnvGLRenderTarget;
class qnvWorkpieceTexture;
class qnSubvolumeSelectorBase;
class qnvDebugDrawGroup;
struct qnTriangulationFilter;

class qnvExtFieldRenderManager
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;

    struct PassReport
    {
        std::uint64_t subVolumes = 0;
        // Of PrepareRender: the selected sub-volumes and the heals tried.
        std::uint64_t selected = 0;
        std::uint64_t localHeals = 0;
        std::uint64_t longHeals = 0;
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

    // The render state of an initialised three-direction stock: the render
    // records, per nail direction a tiling of its surface into tiles of
    // size x size nails (one tile per row of sub-volumes along the nails,
    // each with the heights that are air and those that are material in all
    // its nails), the sub-volume ranges changed since the last drawing, the
    // heal counters and the reserved render group ids.
    class RenderInstance
    {
    public:
        using Grid = qnvFieldRenderSubVolumes3d<>;
        using Tiling = qnvNailGroupField2d<AirMaterialGroup>;

        RenderInstance(qnvExtFieldWorkpiece& stock, std::int32_t size, ArdevalUtil::qnGLResourceManager* resources,
                       bool forceDisplayLists);
        ~RenderInstance();
        RenderInstance(const RenderInstance&) = delete;
        RenderInstance& operator=(const RenderInstance&) = delete;

        // Refreshes the three tiles over the sub-volume when marked and sets
        // its uniformity flags; a record that stops being uniform is changed.
        void UpdateSubVolumeUniformity(std::int32_t i, std::int32_t j, std::int32_t k);
        // The uniformity flags and then sentinelOnly: set when every nail
        // through the sub-volume, in each direction not uniform there, is a
        // shared sentinel nail.
        void RefreshSubVolumeFlags(std::int32_t i, std::int32_t j, std::int32_t k);
        // Refreshes every marked X-nail tile. The tile (j, k) serves the
        // sub-volumes (i, j, k) of every i: a parallel refresh over i runs
        // this first, so that its workers touch only their own Y and Z tiles.
        void RefreshXNailTiles();
        std::int32_t GetTriangleGroupId(std::int32_t i, std::int32_t j, std::int32_t k) const;
        std::int32_t GetEdgeGroupId(std::int32_t i, std::int32_t j, std::int32_t k) const;
        std::int32_t GetWholeMeshGroup() const { return wholeMeshGroup; }
        // Forgets the sub-volume's triangles.
        void DropSubVolume(std::int32_t i, std::int32_t j, std::int32_t k);
        // "Healed Subvolumes: ..." with "ShowHealStats" and "ShowDebugMessages".
        void LogHealStatistics() const;
        // The tilings of the Z, Y and X nails (0 X, 1 Y, 2 Z).
        Tiling& GetTiling(int direction) { return *tilings[direction]; }
        // Whether the instance was laid over the stock's current field.
        bool Fits(const qnvExtFieldWorkpiece& stock, std::int32_t size) const;
        // The GL renderer pair, made on first use (vertex buffers with
        // "UseVBOs5Axis" on GL 1.4 and later, unless display lists are forced).
        qnvGLRenderTarget& GetGLRenderers();
        ArdevalUtil::qnvAbstractRendererBase& GetRenderer();
        qnvCollectTrianglePool& GetTrianglePool() { return *trianglePool; }

        // The debug display of one sub-volume: the "NailData" group of index
        // triangle group base + m, created when missing.
        qnvDebugDrawGroup& GetDebugGroup(std::int32_t i, std::int32_t j, std::int32_t k);
        void ClearDebugGroup(std::int32_t index);
        // Without any debug switch, or clipped away by "ClipDisplay", the
        // group is removed; otherwise it is drawn anew.
        void UpdateSubVolumeDebugGroup(std::int32_t index, std::int32_t i, std::int32_t j, std::int32_t k);
        void DrawSubVolumeDebug(qnvDebugDrawGroup& group, std::int32_t i, std::int32_t j, std::int32_t k);
        // After the sub-volume's triangles were replaced.
        void RedrawSubVolumeDebug(std::int32_t i, std::int32_t j, std::int32_t k);
        // With "ShowNailGroups": the nail groups of every interleaving of the
        // nail directions shown ("ShowXNails", ...) compiled into the GL pair's
        // extra list, each direction turned into place and in its colour.
        void CompileNailGroupsList();
        // The share of the sub-volume's box that the Z nails fill.
        float GetMaterialValue(std::int32_t i, std::int32_t j, std::int32_t k) const;

        // Copied from the settings of the same names by ReadRenderSettings.
        struct DebugSwitches
        {
            bool segments = false, points = false, crossSections = false, normals = false, cubes = false;
            bool subVolumes = false, subVolumesForTurning = false, indices = false, material = false;
            bool materialValue = false, defects = false, undercuts = false;
            bool any = false;
        } debug;

        qnvExtFieldWorkpiece* stock;
        Grid subVolumes;
        // Indexed by nail direction.
        std::unique_ptr<Tiling> tilings[3];
        // X, Y and Z sub-volume ranges changed since the last drawing.
        RangeI changedRanges[3];
        bool edgesDrawn = false;
        misc::qnAutoPointer<qnvDeferredRenderOperations> commandList;
        // Raised by the triangulation workers, hence atomic.
        struct HealStatistics
        {
            std::atomic<std::int32_t> triangulated{0};
            std::atomic<std::int32_t> local{0};
            std::atomic<std::int32_t> longHeals{0};
            std::atomic<std::int32_t> failed{0};
        } healStatistics;
        std::int32_t triangleGroupBase = 0;
        std::int32_t wholeMeshGroup = 0;
        ArdevalUtil::qnGLResourceManager* resourceManager;
        bool forceDisplayLists;
        std::unique_ptr<qnvGLRenderTarget> glRenderers;
        std::unique_ptr<qnvCollectTrianglePool> trianglePool;
    };
    using RefinedTriangles = Brenvik::BuildCubeTrianglesTriangleList;
    using RefinedTriangleGrid = qnvFieldSubVolumes<RefinedTriangles>;
    using Frame = MATH::Frame<float>;

    explicit qnvExtFieldRenderManager(qnvWorkpiece* workpiece = nullptr);
    ~qnvExtFieldRenderManager();

    // Sub-volume size: m_subVolumeSize, or "SubVolumeSize" when set.
    void ApplyExperimentalSettings(const ArdevalUtil::qnvExperimentalSettings& settings);
    // A power of two; another size throws and changes nothing.
    void SetSubVolumeSize(std::int32_t size);
    std::int32_t GetSubVolumeSize() const { return m_subVolumeSize; }
    // The size as loaded with the stock, without the power-of-two test.
    void LoadSubVolumeSize(std::int32_t size);
    void SetSuppressCreationLog(bool on) { m_suppressCreationLog = on; }
    void SetCommandList(const misc::qnAutoPointer<qnvDeferredRenderOperations>& list);

    // Builds the render instance and the refined-triangle grid once; the
    // stock must be initialised and have all three nail directions.
    void CreateInstance(bool forceDisplayLists = false);
    // Null until CreateInstance.
    RenderInstance* GetRenderInstance() const { return m_instance.Get(); }
    // The instance, made first when missing.
    RenderInstance& GetRenderSubVolumes();
    void SetGLResourceManager(ArdevalUtil::qnGLResourceManager* resources);
    // Written and emptied by the renderer selector only.
    std::vector<std::int32_t>& GetDeferredList() { return m_deferred; }
    const misc::qnAutoPointer<RenderInstance>& GetSharedRenderInstance() const { return m_instance; }
    // Drops the instance and the refined triangles; with a command list the
    // groups of every drawn sub-volume and the whole-mesh group are queued
    // for deletion first.
    void RebuildSubVolumes();
    // Queues (triangle, edge) visibility pairs of the drawn sub-volumes with surface.
    void QueueGroupVisibility(bool visible);
    // Follows the stock visualiser's colouring kind. A texture set (may be
    // null) textures the drawing in the kinds 11 and 12: entering them, or
    // a new set (force), rebuilds the instance with display lists forced
    // and installs the set on its fresh target; leaving them rebuilds it
    // plain. Without a visualiser it throws "Accessing QN_NULL pointer".
    void UpdateColouringKind(qnvWorkpieceTexture* texture, bool force);
    std::int32_t GetLastColouringKind() const { return m_lastColouringKind; }

    // Applies the pending cuts and brings every record's uniformity and
    // sentinel flag up to date.
    void UpdateAfterCut();
    void InvalidateAllSubVolumes();
    // Nail index ranges X, Y, Z; under one process-wide critical section.
    void InvalidateSubVolumes(const RangeI& x, const RangeI& y, const RangeI& z, bool renderOnly);
    void SetAllSentinelOnly(bool on);
    bool HasChangedRegion() const;
    std::int32_t GetRenderCount() const { return m_renderCount; }
    void SetDisableParallelTriangulation(bool on) { m_disableParallelTriangulation = on; }
    // The edge-sharpening switch handed to the sub-volume triangulations;
    // on unless the experimental settings turn it off.
    void SetEnableSharpEdges(bool on) { m_enableSharpEdges = on; }
    bool GetEnableSharpEdges() const { return m_enableSharpEdges; }
    // The handler PrepareRender reports to (job JobDrawStockMesh, a step per
    // sub-volume); a pass stops at the first report that finds it aborted,
    // and one started aborted does nothing. Null: no reports, no stop.
    void SetProgressHandler(qnIProgressHandlerBase* handler) { m_progressHandler = handler; }
    qnIProgressHandlerBase* GetProgressHandler() const { return m_progressHandler; }
    // Every sub-volume triangulated cell by cell, untouched ones too, so that
    // every nail end point is a vertex (the surface checks).
    void SetFullResolution(bool on) { m_fullResolution = on; }

    void SetLastMove(const Frame& start, const Frame& end);
    bool IsLastMoveKnown() const { return m_lastMoveKnown; }
    // Whether the last move may have reached the sub-volume with minimum corner c.
    bool IsSubVolumeReachedByLastMove(const cadcam::qnTPoint3d<float>& c, float sx, float sy, float sz) const;

    void StoreRefinedTriangles(std::int32_t i, std::int32_t j, std::int32_t k, RefinedTriangles& triangles,
                               RefinedTriangles::AuxiliaryList& auxiliary);
    void ResetRefinedTriangles(std::int32_t i, std::int32_t j, std::int32_t k);
    bool HasRefinedTriangles(std::int32_t i, std::int32_t j, std::int32_t k);
    std::uint64_t CountRefinedTriangles() const;
    const RefinedTriangleGrid* GetRefinedTriangleGrid() const { return m_refined.get(); }
    qnvExtFieldRenderManager(const qnvExtFieldRenderManager&) = delete;
    qnvExtFieldRenderManager& operator=(const qnvExtFieldRenderManager&) = delete;

    void InvalidateSubVolumesInBox(const Box& box, bool flag);
    void InvalidateRegion(const Box& box);
    // For every box, InvalidateSubVolumesInBox (box, false) and then
    // InvalidateRegion (box), with the same end state, under one lock and
    // one critical section for all of them.
    void InvalidateNailBoxes(const std::vector<Box>& boxes);
    // How often UpdateAfterCut ran (the chunk detection's checks read it).
    std::uint64_t GetUpdateAfterCutCount() const { return m_updatesAfterCut; }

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

    // Draws the instance's groups through its GL renderer pair ("OpenGLCalls"
    // of the manager's construction, "ShowTriangles" narrowing triangles,
    // nothing with "ShowFilledTriangles" off). With blending on, the
    // triangle groups go back to front along the view direction; the order
    // is sorted again when the view, the grid or the instance's group base
    // changes.
    void Render(bool triangles, bool polygonOffset);
    static void ReadRenderSettings(RenderInstance& instance);
    // The triangles of the last drawing that counted them.
    std::int64_t GetDrawnTriangleCount() const { return m_drawnTriangles; }
    const std::vector<std::int32_t>& GetDrawGroupIds() const { return m_drawOrder.groupIds; }

    // Triangulates the sub-volumes the selector picks, in batches of at most
    // 20, heals those that fail, repairs T-vertices and hands each finished
    // sub-volume to the consumer in batch order. Without commit the render
    // records and changed ranges are restored afterwards and the pending
    // cuts are always applied first.
    PassReport PrepareRender(qnPrimitivesHandler& consumer, qnSubvolumeSelectorBase& selector,
                             const qnTriangulationFilter& filter, bool commit);
    // Asked before every triangulation of a sub-volume (attempt 0 the first,
    // 1 after the local heal, 2 after the long heal); true makes it fail. May
    // throw. For checks.
    using TriangulationProbe = std::function<bool(std::int32_t linearIndex, int attempt)>;
    void SetTriangulationProbe(TriangulationProbe probe) { m_probe = std::move(probe); }
    // Triangulates the render sub-volume (x, y, z) once more on its own, the
    // point matcher recording every face matching whose box holds the point,
    // and hands the records to the point-matching window. Nothing is drawn or
    // marked; true when the window shows a page.
    bool DebugPointMatching(std::int32_t x, std::int32_t y, std::int32_t z, const float point[3]);


    using IndexBox = std::array<RangeI, 3>;
    bool IsRenderSubVolumeUntouched(std::int32_t x, std::int32_t y, std::int32_t z);
    // Nail index ranges X, Y, Z: InvalidateSubVolumes over them, and their
    // world box united into the invalidated box.
    void InvalidateSubVolumesInIndexBox(const IndexBox& box);
    std::uint64_t GetIndexBoxCount() const { return m_indexBoxCount; }
    const std::vector<IndexBox>& GetIndexBoxLog() const { return m_indexBoxes; }

    BorderNailStore& GetBorderNailStore() { return m_borderStore; }
    // The cells of the border-nail store; another layout clears the store.
    void SetBorderCellLayout(const SubVolumeLayout& layout);

private:
    friend struct StockRecordAccess;
    // UpdateAfterCut's work; also run when the instance is made.
    void RefreshAfterCut();
    // Under m_lock.
    void EraseBorderCellsInBox(const Box& box);
    qnvExtFieldWorkpiece* GetThreeDirectionStock() const;
    // Clears sentinelOnly over the box's sub-volumes.
    void ClearSentinelOnlyInBox(const Box& box);
    // InvalidateSubVolumes's work; the caller holds its critical section.
    void MarkSubVolumes(const RangeI& x, const RangeI& y, const RangeI& z, bool renderOnly);

    qnvWorkpiece* m_workpiece;
    std::mutex m_lock;
    Box m_invalidated;
    std::uint64_t m_count = 0;
    std::uint64_t m_regionCount = 0;
    std::uint64_t m_updatesAfterCut = 0;
    bool m_logBoxes = false;
    std::vector<Box> m_boxes;
    std::int32_t m_subdivisionStrategy = 0;
    bool m_eliminateTVertices = true;
    float m_subdivisionTolerance = 0.0f;
    std::uint64_t m_passes = 0;
    std::int32_t m_lastStrategy = 0;
    int m_lastRepairMode = 0;
    std::unique_ptr<qnvFieldRenderSubVolumes3d<>> m_renderGrid;
    std::uint64_t m_indexBoxCount = 0;
    std::vector<IndexBox> m_indexBoxes;
    BorderNailStore m_borderStore;
    bool m_hasBorderLayout = false;
    SubVolumeLayout m_borderLayout;

    qnIProgressHandlerBase* m_progressHandler = nullptr;
    bool m_lastMoveKnown = false;
    Frame m_lastMoveStart;
    Frame m_lastMoveEnd;
    std::int32_t m_subVolumeSize = 32;
    std::int32_t m_lastColouringKind = -1;
    bool m_suppressCreationLog = false;
    std::int32_t m_renderCount = 0;
    bool m_disableParallelTriangulation = false;
    // The engine's geometry option, stored and restored with the stock.
    bool m_geometryOption = false;
    bool m_enableSharpEdges = true;
    bool m_fullResolution = false;
    misc::qnAutoPointer<qnvDeferredRenderOperations> m_commandList;
    std::unique_ptr<RefinedTriangleGrid> m_refined;
    misc::qnAutoPointer<RenderInstance> m_instance;
    std::vector<std::int32_t> m_deferred;
    ArdevalUtil::qnGLResourceManager* m_resources = nullptr;
    TriangulationProbe m_probe;
    bool m_glCallsEnabled = true;
    std::int64_t m_drawnTriangles = 0;
    struct DrawOrder
    {
        std::int32_t dimensions[3] = {-1, -1, -1};
        std::int32_t groupBase = -1;
        std::vector<std::array<std::int32_t, 3>> triples;
        std::vector<std::int32_t> groupIds;
        float view[3] = {0.0f, 0.0f, 0.0f};
    } m_drawOrder;
};

// The debug colour ramp from blue (0) over cyan, green and yellow to red (1).
void MaterialValueToColor(float x, unsigned char (&rgb)[3]);

} // namespace Ardeval
