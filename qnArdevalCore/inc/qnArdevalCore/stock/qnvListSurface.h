#pragma once
// One nail direction of a dexel field: a countU x countV grid of nails, cell
// (i, j) at U = originU + i spacingU, V = originV + j spacingV (U, V the grid
// axes of the direction), stored at i + j countU; element heights are
// relative to the base offset along the nail.
//
// Cells point at one of four shared sentinel nails (empty, default, and the
// min and max nails that only a rasteriser run uses) or at a private nail the
// surface owns. Private nails are made from the surface's own pool of nail
// slabs, each thread from a slab of its own; the pool's slabs go back
// whenever the surface gives its nails up. Writes go through GetNailForWrite (or the rasteriser's
// GetNailForRasterWrite), which gives a sentinel cell a private copy first:
// a sentinel never changes through a cell, and an untouched or fully cut
// stock costs one pointer per cell. Only the Init/Clear/Reset/Clip operations
// change sentinels, and so every cell that points at them.
//
// The surface's vertex id creator is reset whenever the grid is laid out
// (Initialize); its ids live in the elements and go with them.
//
// Nail access outside the grid returns null; the unchecked access throws
// std::out_of_range beyond the cell array. The surface takes no lock: one
// thread writes a given cell at a time, and nobody reads a cell being written.
// The changed-column and changed-row flags are the exception: every thread of
// a parallel pass marks them, so each is a byte of its own, set atomically,
// and read once the pass is over.
#include <qnArdevalCore/meshcut/qnvRasterizerDepth.h>
#include <qnArdevalCore/meshcut/qnvStockSubVolume.h>
#include <qnArdevalCore/stock/InterleavedIntersectionStructures.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvCoordinateSelector.h>
#include <qnArdevalCore/stock/qnvNailSlabStore.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/stock/qnvVertexIdCreator.h>

#include <cadcam/qnTPoint.h>
#include <misc/qnAutoPointer.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <vector>

namespace misc
{
class qnBOBoostArchive;
class qnBIBoostArchive;
} // namespace misc

namespace Ardeval
{
class qnvIntersectionStructure;
class qnvTriangleDepthRasterizer;

class qnvListSurface : public detail::qnvRasterizerDepth
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    using Cell = qnvSurfaceElementList*;
    using IntersectionStructures =
        InterleavedIntersectionStructures<qnvIntersectionStructure, qnvListSurface>;
    // The edge of the sub-volumes that Initialize lays out, in nails.
    static constexpr int kDefaultSubVolumeEdge = 16;
    // Bytes the memory accounting counts per element and per private nail.
    static constexpr std::uint64_t kElementBytes = 44;
    static constexpr std::uint64_t kNailBytes = 24;

    // The mesh rasterisers into a surface (qnvListSurfaceRasterizer.h).
    class Rasterizer;
    class SmoothRasterizer;

    explicit qnvListSurface(const qnvCoordinateSelector& direction);
    ~qnvListSurface() override;
    qnvListSurface(const qnvListSurface&) = delete;
    qnvListSurface& operator=(const qnvListSurface&) = delete;

    // The rasterisers' callback. x, y are grid indices; outside the grid
    // these do nothing. AddElementAt appends an element (deviation not set)
    // to the node's nail for a raster write. SetDefaultNailAt marks the lower
    // cap: an empty cell takes the min nail, a max cell the default nail, a
    // private nail gets the min element appended. SetMaxNailAt is its mirror.
    void AddElementAt(float x, float y, float depth, const qnvVertexData* data) override;
    void SetDefaultNailAt(float x, float y) override;
    void SetMaxNailAt(float x, float y) override;
    // Appends at the end, unsorted: the rasteriser keeps the order.
    virtual void AppendElement(qnvSurfaceElementList& nail, const qnvSurfaceElement& element);

    // Lays the grid out (a new grid reallocates the cells, the same grid
    // only resets them), points every cell at the empty nail and empties the
    // sentinels. More than 2147483647 cells (or a negative count) throws
    // misc::qnException "Precision is too high.\nPlease reduce the
    // precision.\n" before anything is allocated, leaving no cells; a failed
    // cell allocation throws "Out of Memory\n".
    void Initialize(const Scaling& scalingU, const Scaling& scalingV, float baseOffset, float range);

    // Heights relative to the base offset; lo below 0 becomes 0, hi below lo
    // becomes lo. Throws "DefaultNail is already initialized" when it has elements.
    void InitDefaultNail(float lo, float hi);
    void InitMinNail(float height);
    void InitMaxNail(float height);
    // World heights: the default nail [lo, hi] in every cell.
    void SetAllToDefault(float lo, float hi);
    void ResetAllToEmpty();
    void ClearSentinelsAndReset();
    // Records of edge x edge nails; edge <= 0 keeps none.
    void SetSubVolumes(int edge, const Scaling& scalingU, const Scaling& scalingV);

    const qnvSurfaceElementList* GetNail(int i, int j) const;
    qnvSurfaceElementList* GetNailForWrite(int i, int j);
    qnvSurfaceElementList* GetNailForRasterWrite(int i, int j);
    // GetNailForWrite for a pass of writes on one thread: a sentinel cell's
    // private copy takes its slot through `taker`, made by NailTaker.
    qnvSurfaceElementList* GetNailForWrite(int i, int j, qnvNailSlabStore::Taker& taker)
    {
        if (!InGrid(i, j))
            return nullptr;
        Cell& cell = CellAt(i, j);
        if (cell == m_empty || cell == m_default)
            cell = NewPrivateNail(taker, *cell);
        return cell;
    }
    // Takes slots of this surface's pool for the calling thread.
    qnvNailSlabStore::Taker NailTaker() const { return qnvNailSlabStore::Taker(m_nailPool); }
    // The cell at the linear index i + j countU, a sentinel cell given a
    // private copy first; std::out_of_range ("invalid vector<T> subscript")
    // at or beyond the cell count.
    qnvSurfaceElementList* GetNailForWriteByIndex(std::size_t index);
    Cell* GetNailSlot(int i, int j);
    qnvSurfaceElementList* GetNailUnchecked(int i, int j) const;
    // A cell at the empty or default nail gets a private copy; the cell's nail.
    qnvSurfaceElementList* EnsurePrivateNail(Cell& cell);
    void ResetNail(int i, int j);
    void ResetNailCell(Cell& cell);
    void ResetNailCellToDefault(Cell& cell);
    // Hands the private nail of one surface's cell to another surface's
    // cell (whose own private nail goes); the source cell is left on the
    // source's empty nail. A sentinel is never handed over: such a source
    // cell only goes to its empty nail.
    static void MoveNail(qnvListSurface& source, Cell& sourceCell, qnvListSurface& target, Cell& targetCell);
    // The default nail takes the elements of `nail`; so does every cell on it.
    void SetDefaultNailElements(const qnvSurfaceElementList& nail);
    // Cells at the min or max nail get private copies (the end of a raster run).
    void MaterializeHalfNails();
    void AddPointAt(int i, int j, float height, const float (&normal)[3]);
    // The default nail's world range when it holds one interval.
    bool GetDefaultNailRange(float& lo, float& hi) const;
    // Whether every cell of the clamped inclusive ranges is at the empty or default nail.
    bool AllCellsShared(int iMin, int iMax, int jMin, int jMax) const;
    // Empties every cell whose node lies outside the (u, v) rectangle.
    void ResetOutside(float minU, float minV, float maxU, float maxV);
    // World heights: every nail and the sentinels clipped to [lo, hi].
    void ClipAllNails(float lo, float hi);
    // Repairs the nail of every cell (qnvSurfaceElementList::Repair with the
    // range along the nail); a shared nail is repaired once. The cells go in
    // contiguous runs to `threads` threads as each becomes free (0: the
    // machine's, one inside a parallel region); a failure is that of the first
    // failing cell in cell order, with every nail before it repaired.
    void RepairNails(int mode, int threads = 0);
    // Some 2 x 2 block of nails holds one element in each nail.
    bool HasOpenBottom() const;
    // Every nail of one element becomes the exit of material from the world
    // height z (emptied when z is at or above it); qncadcamException 2189
    // for a zero normal.
    void CloseOpenBottom(float z);
    // Throws std::out_of_range beyond the changed-column or changed-row flags.
    void MarkCellChanged(int i, int j);
    void SetAllChanged(bool changed);
    // The changed flags of one grid axis (0 columns, 1 rows) alone.
    void SetChangedFlags(int gridAxis, bool changed);
    std::vector<bool> GetChangedFlags(int gridAxis) const
    {
        return FlagsOf(gridAxis == 0 ? m_changedColumns : m_changedRows);
    }
    // World positions of the elements of the nails 1 <= i < countU,
    // 1 <= j < countV; returns the number of elements inserted.
    std::size_t CollectPoints(std::set<std::array<float, 3>>& points) const;

    float GetPointTolerance() const;
    void RaiseExtent(float x);
    // The object, the cell array's capacity and every cell not at the empty or
    // default nail (44 bytes per element of capacity plus 24 per nail).
    std::uint64_t GetMemoryUsage() const;
    // The nail grid in the stock stream (qnListSurfaceRecords.cpp): the cell
    // count, the element counts (class version above 4), two sentinel flags
    // per cell and each own nail's elements. Through a structure-only copy
    // stream only the cell count goes, and a load leaves every cell on the
    // empty nail. A load refuses a cell count other than the grid's before
    // anything changes, and any failure in the cells leaves every cell on
    // the empty nail. Each opens a progress section on the archive's wrapper.
    void Save(misc::qnBOBoostArchive& archive, unsigned int version) const;
    void Load(misc::qnBIBoostArchive& archive, unsigned int version);

    // Frees the nails and the cell array; nail access returns null until the next Initialize.
    void Free();

    // The cell array with the private nails it owns, taken out of a surface:
    // they are freed when this goes, on whichever thread that is. It keeps
    // the sentinels it must not free alive and tells them apart.
    class NailStorage
    {
    public:
        NailStorage() = default;
        NailStorage(NailStorage&& other) noexcept = default;
        NailStorage& operator=(NailStorage&&) = delete;
        NailStorage(const NailStorage&) = delete;
        NailStorage& operator=(const NailStorage&) = delete;
        ~NailStorage();

        std::size_t GetCellCount() const { return m_cells.size(); }

    private:
        friend class qnvListSurface;
        std::vector<Cell> m_cells;
        std::array<std::shared_ptr<qnvSurfaceElementList>, 4> m_sentinels;
    };
    // Gives the cells and their private nails up without freeing a nail: the
    // surface is left as Free leaves it (without Free's debug line).
    NailStorage TakeNailStorage();

    // Finishes every intersection structure (divisions first); whether any changed the surface.
    bool FinishIntersectionStructures();
    void ResetIntersectionStructures();
    IntersectionStructures& GetIntersectionStructures() { return m_structures; }

    // Forward to the rasteriser's three entries; "Accessing QN_NULL pointer" without one.
    void RasterizeTriangle(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                           const cadcam::qnTPoint3d<float>& p2, const cadcam::qnTPoint3d<float>& normal);
    void RasterizeMaxNailTriangle(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                                  const cadcam::qnTPoint3d<float>& p2,
                                  const cadcam::qnTPoint3d<float>& normal);
    void RasterizeMinNailTriangle(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                                  const cadcam::qnTPoint3d<float>& p2,
                                  const cadcam::qnTPoint3d<float>& normal);
    // Nodes per unit length along U and V, and 1.
    cadcam::qnTPoint3d<float> GetRasterScale() const;

    const qnvCoordinateSelector& GetDirection() const { return m_direction; }
    const Scaling& GetScalingU() const { return m_scalingU; }
    const Scaling& GetScalingV() const { return m_scalingV; }
    int GetCountU() const { return m_scalingU.count; }
    int GetCountV() const { return m_scalingV.count; }
    float GetBaseOffset() const { return m_baseOffset; }
    float GetRange() const { return m_lengthW; }
    float GetPrecision() const { return m_precision; }
    float GetExtent() const { return m_extent; }
    bool IsInitialized() const { return m_initialized; }
    // Bumped by everything that frees or replaces nail lists of the cells, so
    // that holders of nail pointers know when theirs may dangle. Not persisted.
    std::uint64_t GetGeneration() const { return m_generation; }
    // Safe from any thread; the readers of const surfaces ask it too.
    qnvVertexIdCreator& GetVertexIdCreator() const { return m_vertexIds; }
    const std::vector<Cell>& GetCells() const { return m_cells; }
    const misc::qnAutoPointer<std::vector<qnvStockSubVolume>>& GetSubVolumes() const { return m_subVolumes; }
    int GetSubVolumeEdge() const { return m_subVolumeEdge; }
    int GetSubVolumeCountU() const { return m_subVolumeCountU; }
    int GetSubVolumeCountV() const { return m_subVolumeCountV; }
    // Copies of the changed flags, one per column and one per row.
    std::vector<bool> GetChangedColumns() const { return FlagsOf(m_changedColumns); }
    std::vector<bool> GetChangedRows() const { return FlagsOf(m_changedRows); }

    const qnvSurfaceElementList* GetEmptyNail() const { return m_empty; }
    const qnvSurfaceElementList* GetDefaultNail() const { return m_default; }
    const qnvSurfaceElementList* GetMinNail() const { return m_min; }
    const qnvSurfaceElementList* GetMaxNail() const { return m_max; }
    bool IsSentinel(const qnvSurfaceElementList* nail) const
    {
        return nail == m_empty || nail == m_default || nail == m_min || nail == m_max;
    }

protected:
    struct RasterCopy
    {
    };
    // The per-thread scratch copy of the rasterisers: the source's cells (all
    // at the empty nail), grid and sentinels (shared), a rasteriser of its own.
    qnvListSurface(const qnvListSurface& source, RasterCopy);
    // Frees the private nails and empties the cell array (a scratch copy's
    // destruction, before the cells could reach its source).
    void ReleaseCells();
    // Empties the cell array without looking at the cells: for a scratch
    // copy that has freed or handed on every nail it made.
    void DropCells();

private:
    friend struct StockRecordAccess;
    using ChangedFlags = std::vector<std::atomic<std::uint8_t>>;

    static std::vector<bool> FlagsOf(const ChangedFlags& flags);
    bool InGrid(int i, int j) const
    {
        return i >= 0 && j >= 0 && i < m_scalingU.count && j < m_scalingV.count &&
               static_cast<std::size_t>(i) +
                       static_cast<std::size_t>(j) * static_cast<std::size_t>(m_scalingU.count) <
                   m_cells.size();
    }
    Cell& CellAt(int i, int j)
    {
        return m_cells[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * m_scalingU.count];
    }
    bool IsPrivate(const qnvSurfaceElementList* nail) const { return nail != nullptr && !IsSentinel(nail); }
    static qnvSurfaceElementList* NewPrivateNail(qnvNailSlabStore::Taker& taker,
                                                 const qnvSurfaceElementList& shared)
    {
        void* const slot = taker.Take();
        try
        {
            return ::new (slot) qnvSurfaceElementList(shared);
        }
        catch (...)
        {
            qnvNailSlabStore::Free(slot);
            throw;
        }
    }
    void FreePrivateNails();
    // The grid node of rasteriser coordinates; false outside the grid.
    bool NodeAt(float x, float y, int& i, int& j) const;
    // One cap of full material at a node: an empty cell takes the cap's
    // sentinel, a cell at the opposite cap the default nail, a private nail
    // the cap's element.
    void MarkCap(float x, float y, Cell cap, Cell oppositeCap);
    void CreateRasterizer();
    static void MakeSentinelElement(qnvSurfaceElement& element, float height, bool entry);

    std::vector<Cell> m_cells;
    Scaling m_rasterScalingU;
    Scaling m_rasterScalingV;
    float m_lengthU = 0.0f;
    float m_lengthV = 0.0f;
    float m_lengthW = 0.0f;
    Scaling m_scalingU;
    Scaling m_scalingV;
    float m_countU = 0.0f;
    float m_countV = 0.0f;
    float m_originU = 0.0f;
    float m_originV = 0.0f;
    float m_baseOffset = 0.0f;
    float m_precision = 0.0f;
    float m_extent = 0.0f;
    misc::qnAutoPointer<std::vector<qnvStockSubVolume>> m_subVolumes;
    int m_subVolumeEdge = 0;
    int m_subVolumeCountU = 0;
    int m_subVolumeCountV = 0;
    misc::qnAutoPointer<qnvTriangleDepthRasterizer> m_rasterizer;
    IntersectionStructures m_structures;
    bool m_initialized = false;
    qnvCoordinateSelector m_direction;
    std::shared_ptr<qnvSurfaceElementList> m_defaultShared;
    std::shared_ptr<qnvSurfaceElementList> m_emptyShared;
    std::shared_ptr<qnvSurfaceElementList> m_minShared;
    std::shared_ptr<qnvSurfaceElementList> m_maxShared;
    qnvSurfaceElementList* m_default;
    qnvSurfaceElementList* m_empty;
    qnvSurfaceElementList* m_min;
    qnvSurfaceElementList* m_max;
    ChangedFlags m_changedColumns;
    ChangedFlags m_changedRows;
    std::uint64_t m_generation = 0;
    mutable qnvVertexIdCreator m_vertexIds{*this};
    // Stored and restored with the surface only.
    std::uint8_t m_storedFlag = 0;
    // The surface's pool of the nail slab store (qnvNailSlabStore.h), which
    // its private nails come from; a number, so that the object keeps its size.
    std::uint32_t m_nailPool = 0;
};
} // namespace Ardeval
