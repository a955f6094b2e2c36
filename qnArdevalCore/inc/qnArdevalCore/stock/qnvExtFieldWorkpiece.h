#pragma once
// The three-direction stock ("5x-Model"): one list surface of nails along X,
// one along Y and one along Z, so that walls and undercuts of any
// orientation are held. In Z-only mode (model kind 2, the default) only the
// Z surface is sized and filled; SetDirectionMode (true) before
// initialisation switches on all three (model kind 3).
//
// Sizing: InitializeSaveWorld lays a nail board over the box that overhangs
// it by 0.143497 precisions on every side (or snaps a nail just inside each
// border, or centres an odd count); InitializeWorldFromScaling takes the
// three axes as given. Direction d has the grid axes (d + 1) mod 3 and
// (d + 2) mod 3 and its heights relative to the field origin along d.
//
// Region queries run on each field in its own frame (grid axes first, nail
// axis last) through the calling thread's nail-group field of that surface,
// Z first, then Y, then X, with early exits; they never flush. Between
// SetInterleaving and SetSingleThreaded IsBoxEmpty answers from the stock's
// box alone: a thread sees only its share of the nails, and a box free of
// its share's material may hold another share's, so a move that one thread
// skipped would leave its intersectors in another state than the threads
// that cut it (and the single thread of a one-thread pass) leave theirs;
// every thread count then ends with the same nails. GetVolume,
// GetStockBoundingBox, GetSubVolumes and the triangulation reads flush
// first. Whoever writes nails marks their groups and volume tiles
// (MarkAllNailsChanged after whole-field writes).
//
// Memory figures are 64-bit byte counts. Failures throw misc::qnException.
#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvHealLock.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Ardeval
{
class qnvIntersectionStructure;
class qnvExtFieldIntersectionStructure;
class qnvExtFieldRenderManager;
class qnvUpdatedRenderable_RotationalFieldInstance;
class qnvMeshCollisionChecker;
class qnCachedSubvolume;
class qnvMoveListView;
class qnvToolElement;
class MoveIntersectionFlushTracker;
struct qnvDexelFieldView;
struct AirGroup;
template <typename Group> class qnvNailGroupField2d;

// One point of a nail as the surface extraction reads it; position and unit
// normal in world order.
struct qnvNailPoint
{
    std::uint64_t key = 0;
    std::uint64_t index = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    std::uint32_t colour = 0;
    const qnvVertexData* vertexData = nullptr;
    std::uint64_t entry = 0;
    const qnvSurfaceElement* element = nullptr;
    // The element's cell along its nail.
    std::int32_t cell = 0;
};

// The elements [first, last) of one nail with heights in a range; a null
// nail for a cell outside the grid.
struct qnvNailRun
{
    const qnvSurfaceElementList* nail = nullptr;
    std::size_t first = 0;
    std::size_t last = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
};

// A point on the border of a cell range, for the render manager.
struct qnvBorderPoint
{
    std::uint64_t key = 0;
    float position[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t offset[2] = {0, 0};
    std::size_t element = 0;
};
// Keeps the first record per key.
using qnvBorderPointSet = std::unordered_map<std::uint64_t, qnvBorderPoint>;

class qnvExtFieldWorkpiece : public qnvWorkpiece
{
public:
    // The per-axis overhang of the nail board beyond the box, in precisions.
    static constexpr float kBoardOverhang = 0.143497f;
    // Bytes the memory estimate counts per nail.
    static constexpr std::uint64_t kNailBytes = 44;

    class GeoDispatcher final : public qnvInitStockGeometryVisitor
    {
    public:
        explicit GeoDispatcher(qnvExtFieldWorkpiece& workpiece);
        void Visit(const qnvInitStockRevolved& geometry) override;
        void Visit(const qnvInitStockOffsettedMesh& geometry) override;
        void Visit(const qnvInitStockMesh& geometry) override;
        void Visit(const qnvInitStockCylinder& geometry) override;
        void Visit(const qnvInitStockCube& geometry) override;
        void Visit(const qnvInitStockGeometry& geometry) override;
        bool IsBoxStock() const { return m_isBoxStock; }

    private:
        qnvExtFieldWorkpiece& m_workpiece;
        bool m_closeOpenZBottom;
        bool m_isBoxStock = false;
    };

    qnvExtFieldWorkpiece();
    ~qnvExtFieldWorkpiece() override;

    void Accept(qnvWorkpieceVisitor& visitor) override { visitor.Visit(*this); }
    void Accept(qnvWorkpieceConstVisitor& visitor) const override { visitor.Visit(*this); }
    bool SupportsFiveAxis() const override { return true; }

    // Before initialisation: true for X, Y and Z fields (model kind 3), false for Z alone (2).
    void SetDirectionMode(bool allDirections);
    bool IsAllDirections() const { return m_allDirections; }
    void SetTemporary(bool temporary) { m_temporary = temporary; }
    bool IsTemporary() const { return m_temporary; }
    void SetHealAfterAddVolume(bool heal) { m_healAfterAddVolume = heal; }
    void SetCloseOpenZBottom(bool close) { m_closeOpenZBottom = close; }
    bool GetCloseOpenZBottom() const { return m_closeOpenZBottom; }
    bool IsRenderPrepared() const { return m_renderPrepared; }
    void SetRenderPrepared(bool prepared) { m_renderPrepared = prepared; }
    bool IsBoxStock() const { return m_isBoxStock; }
    bool IsInitialized() const { return m_initialized; }

    // Switches and turning state the engine sets up with the stock.
    void SetCheckStock(bool check) { m_checkStock = check; }
    bool GetCheckStock() const { return m_checkStock; }
    void SetSecondSwitch(bool on) { m_secondSwitch = on; }
    bool GetSecondSwitch() const { return m_secondSwitch; }
    void SetSmoothing(bool smoothing) { m_smoothing = smoothing; }
    bool GetSmoothing() const { return m_smoothing; }
    // The rotational model of the stock, which also holds the turning spindle state.
    qnvUpdatedRenderable_RotationalFieldInstance& GetRotationalFieldInstance() const { return *m_rotational; }
    qnvTurningSpindleState& GetTurningSpindleState();
    const qnvTurningSpindleState& GetTurningSpindleState() const;

    // 0 X, 1 Y, 2 Z; another value throws "Ardeval::qnvExtFieldWorkpiece::GetSurface: Unknown nail
    // direction!".
    qnvListSurface& GetSurface(int direction);
    const qnvListSurface& GetSurface(int direction) const;
    VolumeGrid& GetVolumeGrid(int direction);
    static bool IsNotTooThin(const Box& box);
    void ResetVolumeTrackers();
    // The Z nail at the truncated cell, or null outside the grid.
    const qnvSurfaceElementList* GetZNailAt(float i, float j) const;

    void Initialize(const Box& box, float precision, bool snapToBorder) override
    {
        InitializeSaveWorld(box, precision, snapToBorder);
    }
    void InitializeSaveWorld(const Box& box, float precision, bool snapToBorder);
    // InitializeSaveWorld's first check: a box whose smallest extent is
    // below 1e-4 of its largest throws "...InitializeSaveWorld: Too thin stock!".
    static void CheckStockThickness(const Box& box);
    void InitializeWorldFromScaling(const Scaling& x, const Scaling& y, const Scaling& z, Box& worldBox,
                                    float precision);
    // A nail just inside each border and one more just outside; throws
    // "Unable to snap nail board to borders" when ten narrowing rounds fail.
    static Scaling SnapScaling(float min, float extent, float precision);

    void GetFieldScaling(Scaling& x, Scaling& y, Scaling& z) const override;
    float GetMinSpacing() const override;
    float GetMaxSpacing() const;
    // 4 x 44 bytes per nail of the three grids, in 64 bits (saturating).
    std::uint64_t EstimateMemory(float precision, const Box& stockBox, const Box& additiveBox) override;
    std::uint64_t EstimateSubVolumeMemory() override;
    std::uint64_t GetMemoryUsage() const;
    // Elements over all cells of the three surfaces, shared nails once per cell.
    std::uint64_t GetNumberOfNailPoints() const;
    void PrintNailStatistics() const;
    void SetProgressHandler(qnIProgressHandlerBase* handler) override;
    void ReleaseIntersectionBuffers() override;

    void SetInterleaving(const std::uint64_t& divisionCount, bool groupsEnabled) override;
    void SetSingleThreaded(bool groupsEnabled) override;
    void ResetIntersectionStructure(void* ignored, const FieldInterleaving& interleaving) override;
    void ClearIntersectionStructures() override;
    bool FlushPendingCuts() override;
    MoveIntersectionFlushTracker& GetIntersectionData(int direction, const FieldInterleaving& interleaving);
    // Finishes the one structure of the direction and interleaving and resets its tracker.
    void FlushNailDirection(int direction, const FieldInterleaving& interleaving);
    // The AirGroup field of a surface's structure of the interleaving (Get's errors).
    qnvNailGroupField2d<AirGroup>& GetNailGroups(int direction, const FieldInterleaving& interleaving);
    // After a whole-field write: every group, sub-volume bit and volume tile is out of date.
    void MarkAllNailsChanged();

    // Throws "Cannot add volume to non-initialized qnvExtFieldWorkpiece!" before initialisation.
    using qnvWorkpiece::AddVolume;
    void AddVolume(const qnvInitStockGeometry& geometry, float tolerance) override;
    void ClipToWorldBox();
    void ClipForAdditiveMove(const Box& sweptBox);
    // Rounds half away from zero to n decimals.
    static double RoundToDecimals(double x, int n);

    bool IsShapeEmpty(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                      const FieldInterleaving& interleaving) override;
    bool IsOrientedBoxEmpty(const qnvBox3& orientedBox, const FieldInterleaving& interleaving) override;
    bool IsBoxEmpty(const qnvAlignedBox3& box, const FieldInterleaving& interleaving) override;
    qnvAlignedBox3 GetMaterialBox(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                  const FieldInterleaving& interleaving) override;
    qnvAlignedBox3 GetMaterialBoxInOrientedBox(const qnvBox3& orientedBox,
                                               const FieldInterleaving& interleaving) override;
    qnvAlignedBox3 GetMaterialBoxInBox(const qnvAlignedBox3& box,
                                       const FieldInterleaving& interleaving) override;
    BoxPair GetMaterialBoxes(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                             const FieldInterleaving& interleaving) override;
    BoxPair GetMaterialBoxesInOrientedBox(const qnvBox3& orientedBox,
                                          const FieldInterleaving& interleaving) override;
    // The mean of the three directions' volumes (the Z volume alone in Z-only mode).
    float GetVolume() override;
    void GetStockBoundingBox(Point& min, Point& max) override;
    void ComputeNailBoundingBox(Point& min, Point& max, int step, int start);
    Box GetFullRangeBox() const;
    // -100 outside the Z grid or over an empty nail.
    float GetHeightAt(float x, float y) override;
    Triangulation GetSubVolumeAt(const Point& point) override;
    SubVolumes GetSubVolumes() override;
    void GetDeviationExtent(float& min, float& max) override;
    void ResetSurfaceMoves() override;
    void ResetDeviation() override;
    void SetDeviation(float value) override;
    void FreeMemory() override;

    // The triangulator stand-in until the marching-segments triangulator exists.
    void ResetTriangulator() override;
    void MarkAllSubVolumes(bool set);

    // The render bookkeeping: the manager the render-update proxies report
    // to, held for the stock's life.
    qnvExtFieldRenderManager& GetRenderManager() const { return *m_renderManager; }
    // Marks a world box changed: for the render manager, for the rotational
    // field (an update is due, the render sub-volumes are marked), in the three per-direction changed
    // regions and in the nail groups of every intersection structure of the
    // three directions.
    void InvalidateRegion(const Box& box);
    // InvalidateRegion of the nail-field box grown by twice the precision.
    void InvalidateAll();
    // Each kept in its direction's coordinates: X (y, z, x), Y (z, x, y), Z (x, y, z).
    const Box& GetChangedRegion(int direction) const { return m_changedRegions[direction]; }
    void ResetChangedRegions();
    // InvalidateRegion without telling the rotational field: a box of
    // nails that turning changes were written into.
    void InvalidateTurnedRegion(const Box& box);
    // InvalidateRegion in two parts, for a run of boxes: all but the nail
    // groups box by box, then the nail groups of every box merged (the same
    // groups as box by box).
    void InvalidateRegionLeavingNailGroups(const Box& box);
    void MarkNailGroupsChanged(const Box& box);
    // The same for every box; with this many boxes or more on a stock of
    // divisions, the structures are marked on the divisions' threads.
    void MarkNailGroupsChanged(const std::vector<Box>& boxes);
    static constexpr std::size_t kParallelMarkBoxes = 64;
    // Whether a whole-grid heal (HealAll or the healing pass) has run on the
    // stock; atomic because the refinement's background thread reads it.
    bool IsHealed() const { return m_healed.load(std::memory_order_acquire); }
    void SetHealed(bool healed) { m_healed.store(healed, std::memory_order_release); }
    // The healing pass over the field box (see diagnostics/qnvStockHealing.h).
    void HealStock(bool throwOnFailure, qnIProgressHandlerBase* handler);
    Triangulation GetTriangulation(int subVolume) override;
    // Throws "No triangulator" and "Invalid subvolume".
    qnvLightMesh* TriangulateSubVolume(qnSTLWriterPrimitivesHandler* target, const Point& origin,
                                       int subVolume) override;
    // The cell healer over the cell range {i0, i1, j0, j1, k0, k1} (clamped
    // to the grid), only with three directions: HealCells runs the corner
    // pass (true when every corner agrees or was healed; true at once while
    // "Heal" is off), HealCellsSecondPass the nail pass while "Heal" is on,
    // HealAll both over the whole grid. Each resets the heal statistics,
    // logs them after, and holds the heal lock exclusively throughout.
    void HealAll();
    bool HealCells(const std::array<std::int32_t, 6>& cells);
    bool HealCellsSecondPass(const std::array<std::int32_t, 6>& cells);
    qnvHealLock& GetHealLock() const { return m_healLock; }
    // The untouched stock's extent along the direction (0 X, 1 Y, 2 Z): the
    // world range of the surface's full nail, only when it holds one interval.
    bool GetInitialStockExtent(int direction, float& lo, float& hi) const;
    // Whether the surface extraction may skip z nails under wire cuts; off
    // unless set.
    void SetZNailSkippingWireEDM(bool on) { m_zNailSkippingWireEDM = on; }
    bool GetZNailSkippingWireEDM() const { return m_zNailSkippingWireEDM; }
    // The render manager's triangulation mode (its cube-test kind) and
    // tolerance; 0 and 0 until the stock holds a render manager that sets them.
    void GetRenderTriangulationSettings(std::int32_t& mode, float& tolerance) const
    {
        mode = 0;
        tolerance = 0.0f;
    }
    // Appends the points of nail (a, b) of the direction whose cells lie in [c, d).
    // With an owner engine that uses sweep-distance normals, an element cut
    // by a stepped move (orientation changing) gets the exact normal of the
    // swept tool once (flag2); the moves are read through the given view,
    // else through one of the owner's list made for the call.
    void CollectNailPoints(int direction, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                           std::vector<qnvNailPoint>& points, std::atomic<std::uint64_t>& counter,
                           qnvMoveListView* moves = nullptr);
    // The id under which the element's mesh is registered with the
    // collision checker kept beside the single-core structure (created on
    // first use); the first call registers it with the one safety level
    // max(safety distance, 0), later ones return that id. A missing single-core structure throws as Get does.
    std::int32_t GetCollisionMeshId(const qnvToolElement& element, double safetyDistance);
    // The whole-stock structures, one per interleaving (the intersectors and
    // caches of elements not cut through the list surfaces). Driven with the
    // surfaces' containers by the interleaving, reset, clear and flush
    // operations; built anew when the stock is set up.
    using ExtFieldStructures =
        InterleavedIntersectionStructures<qnvExtFieldIntersectionStructure, qnvExtFieldWorkpiece>;
    ExtFieldStructures& GetExtFieldStructures() { return *m_extFieldStructures; }
    // Bumped whenever material may have grown (added volume, additive cuts),
    // so that the structures' material boxes are recomputed. Any thread.
    void NoteMaterialAdded() { m_materialGeneration.fetch_add(1, std::memory_order_relaxed); }
    std::uint64_t GetMaterialGeneration() const
    {
        return m_materialGeneration.load(std::memory_order_relaxed);
    }

    // Replaces the checker and forgets the ids.
    void SetMeshCollisionChecker(std::unique_ptr<qnvMeshCollisionChecker> checker);
    qnvMeshCollisionChecker* GetMeshCollisionChecker() const { return m_collisionChecker.get(); }
    // The nail points of the cells i..i+n, j..j+n, k..k+n of the three
    // fields; nails beyond a grid's end are left out.
    std::shared_ptr<qnCachedSubvolume> CreateCachedSubvolume(std::int32_t i, std::int32_t j, std::int32_t k,
                                                             std::int32_t n, qnvMoveListView* moves = nullptr);
    // The runs of the nails of the direction over the grid cells [a, a + d] x
    // [b, b + e] (clamped to the grid) with heights in the cells [c, c + f]:
    // every cell row by row, or (border) the first and last row, then the
    // first and last column without their corners.
    void GatherNails(int direction, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                     std::int32_t e, std::int32_t f, bool border, std::vector<qnvNailRun>& runs) const;
    // The points of the border nails of the cell range {i0, i1, j0, j1, k0, k1} of every field.
    void CollectBorderPoints(qnvBorderPointSet& points, const std::array<std::int32_t, 6>& cells) const;
    std::uint64_t GetEnhancedNormalCount() const { return m_enhancedNormalCount.load(); }
    std::uint64_t GetExaminedNormalCount() const { return m_examinedNormalCount.load(); }

private:
    // Calls mark(structure, direction) for every intersection structure whose nail groups a change marks.
    template <typename Mark> void ForEachNailGroupStructure(const Mark& mark);
    bool m_zNailSkippingWireEDM = false;
    void ResizeSurfaceStructures(std::uint64_t count, bool groupsEnabled, bool single);
    // Z, then X and Y in three-direction mode.
    template <typename F> void ForEachActiveSurface(F&& f)
    {
        f(*m_surfaceZ);
        if (m_allDirections)
        {
            f(*m_surfaceX);
            f(*m_surfaceY);
        }
    }

    friend struct StockRecordAccess;
    VolumeGrid m_volume[3];
    std::mutex m_mutex;
    bool m_healAfterAddVolume = false;
    bool m_closeOpenZBottom = true;
    std::unique_ptr<qnvListSurface> m_surfaceZ;
    std::unique_ptr<qnvListSurface> m_surfaceX;
    std::unique_ptr<qnvListSurface> m_surfaceY;
    bool m_renderPrepared = false;
    bool m_temporary = false;
    bool m_allDirections = false;
    bool m_initialized = false;
    // Set up by the engine with the stock.
    bool m_checkStock = false;
    bool m_secondSwitch = true;
    bool m_smoothing = false;
    bool m_isBoxStock = false;
    std::unique_ptr<qnvMeshCollisionChecker> m_collisionChecker;
    std::map<std::uint64_t, std::int32_t> m_collisionIds;
    // The view the normal enhancement reads the moves through (the given
    // one, or `own` made of the owner's list); null when none is due.
    qnvMoveListView* NormalEnhancementMoves(qnvMoveListView* given, std::unique_ptr<qnvMoveListView>& own) const;
    // The element's normal (the nail's frame of the direction) replaced
    // once by the exact one when its move was stepped.
    void EnhanceElementNormal(qnvVertexData& data, int direction, const float (&position)[3],
                              qnvMoveListView& moves);
    // CollectNailPoints with the enhancement's view decided (null: none).
    void AppendNailPoints(int direction, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                          std::vector<qnvNailPoint>& points, std::atomic<std::uint64_t>& counter,
                          qnvMoveListView* enhancementMoves);
    std::atomic<std::uint64_t> m_enhancedNormalCount{0};
    std::atomic<std::uint64_t> m_examinedNormalCount{0};
    std::atomic<std::uint64_t> m_materialGeneration{0};
    // Set by SetInterleaving, cleared by SetSingleThreaded.
    bool m_interleavedPass = false;
    std::unique_ptr<ExtFieldStructures> m_extFieldStructures;
    mutable qnvHealLock m_healLock;
    std::unique_ptr<qnvExtFieldRenderManager> m_renderManager;
    Box m_changedRegions[3];
    std::atomic<bool> m_healed{false};
    std::unique_ptr<qnvUpdatedRenderable_RotationalFieldInstance> m_rotational;
    // Stored and restored with the stock only.
    std::uint8_t m_storedMode = 0;
    std::uint8_t m_storedSecondMode = 0;
};
} // namespace Ardeval
