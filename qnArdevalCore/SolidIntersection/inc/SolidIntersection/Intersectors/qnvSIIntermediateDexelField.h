#pragma once
// The per-move buffer of the intersectors that cannot write straight into the
// stock. While a tool element sweeps one move, the face scanners offer nail by
// nail where the swept solid begins (low) and ends (high) along the nail; the
// field keeps per cell the lowest low and the highest high, each with its
// normal and the move's stamp, and afterwards applies the buffered intervals
// to the list surface of its nail direction in one pass: cut, added, or only
// tested against the material.
//
// A field covers one interleaving of the surface: cell (i, j) is surface nail
// (i, j x divisionCount + divisionNumber). Nodes come from blocks that are
// reused once every node has been released; the pending list holds the nodes
// written since the last application, most recently first written first.
// A block's nodes are not made up front: a node's page is first touched when
// the node is taken, by the thread that writes the field. A field that goes
// while the nail slabs' reserve is held (an engine lives) leaves its blocks,
// cell index and nail cache to the next field of the same size on the same
// thread (a bounded store, emptied when the last hold goes), so that a new
// stock's fields fault no page in again.
//
// Nail pointers are cached (fields of at most 1,000,000 cells) for as long as
// the surface's generation count stays the same: anything that replaces the
// surface's nail lists bumps it, and the next application drops the cache.
//
// A move index above 1073741822 in a node being applied throws
// misc::qnException "Cannot handle more than 1073741822 moves!"; that node is
// released with its nail unchanged and the nodes after it go back onto the
// pending list, so the field stays consistent and a later application or
// release can finish them. One thread uses a field at a time; the
// process-wide statistics are atomic, fields of several threads add to them.
#include "SolidIntersection/Intersectors/qnvNailCallback.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorInterface.h"

#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvFieldCoordinateInterleavedScaling.h>
#include <qnArdevalCore/stock/qnvTDimensionalContainer2d.h>

#include <qnArdevalGeom/RangeI.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace Ardeval
{
class qnvListSurface;
class qnvIntersectionStructure;
class qnvSurfaceElementList;
class qnvExtFieldRenderUpdateProxy;
struct qnvNailGroupLayout;

namespace SI
{
class qnvIntermediateDexelField
{
public:
    using Geometry = qnvTDimensionalContainer2d<
        ArdevalUtil::qnFieldCoordinateScaling,
        qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>>;

    // Fields above this many cells keep no nail cache.
    static constexpr std::int64_t kMaxCachedCells = 1000000;
    static constexpr std::int32_t kMinBlockSize = 16384;

    struct BufferedNail
    {
        std::int32_t i = 0;
        std::int32_t j = 0;
        bool lowSet = false;
        bool highSet = false;
        float low = 0.0f;
        float lowNormal[3] = {0.0f, 0.0f, 0.0f};
        float high = 0.0f;
        float highNormal[3] = {0.0f, 0.0f, 0.0f};
        // Each end's move stamp as its place in the field's stamp table
        // (StampOf; 0 the default stamp), so that a node fills one cache line.
        std::uint32_t lowStamp = 0;
        std::uint32_t highStamp = 0;
        BufferedNail* next = nullptr;
    };

    // A stamp of the field's table: as set, and as a cut end writes it (its
    // stamp word and first flag; beyond: a move past what stamps can hold).
    struct TableStamp
    {
        MoveStampInfo info;
        std::int32_t word = 0;
        std::uint8_t flag0 = 0;
        bool beyond = false;
    };

    // A cell of the index: its node and copies of the ends the node holds
    // (NaN while unset), so that an offer the held end refuses reads these
    // 16 bytes and not the node. `h >= low` (`h <= high`) is false against
    // NaN, so the copies only refuse where the node would; what they let
    // through the node decides as before.
    struct IndexCell
    {
        BufferedNail* node = nullptr;
        float low = std::numeric_limits<float>::quiet_NaN();
        float high = std::numeric_limits<float>::quiet_NaN();
    };

    template <typename Counter> struct TNailStats
    {
        Counter lowAccepted{0};
        Counter lowRejected{0};
        Counter highAccepted{0};
        Counter highRejected{0};
        Counter appliedChanged{0};
        Counter appliedUnchanged{0};
    };
    using NailStats = TNailStats<std::uint32_t>;
    using GlobalNailStats = TNailStats<std::atomic<std::uint32_t>>;

    // The adapter the face scanners write through. isLow chooses the end;
    // mirrored says the scanner works on z-mirrored geometry: the negated
    // height is offered and the normal is written back unmirrored.
    template <int isLow, int mirrored> class NailSetter
    {
    public:
        explicit NailSetter(qnvIntermediateDexelField* field_ = nullptr) : field(field_) {}

        float* SetHeight(std::int32_t i, std::int32_t j, float h) const
        {
            const float value = mirrored ? -h : h;
            return isLow ? field->SetHeight_Low(i, j, value) : field->SetHeight_High(i, j, value);
        }
        // The normal (x, y, z) as the scanner computed it, into the end's slot.
        static void WriteNormal(float* slot, float x, float y, float z)
        {
            constexpr bool negateXY = isLow == mirrored;
            slot[0] = negateXY ? -x : x;
            slot[1] = negateXY ? -y : y;
            slot[2] = isLow ? z : -z;
        }
        // SetHeight for the 4 x blocks cells (firstI + k, j) in order, heights[k]
        // skipped where its block's mask bit is set: slots[k] gets what
        // SetHeight would have returned.
        void SetRowBlocks(std::int32_t firstI, std::int32_t j, const float* heights, const std::int32_t* masks,
                          std::int64_t blocks, float** slots) const
        {
            field->template OfferRowBlocks<isLow != 0, mirrored != 0>(firstI, j, heights, masks, blocks, slots);
        }

        // SetRowBlocks for the count cells (firstI + k, j) of one height h,
        // with the normal (x, y, z) written into every returned slot at once.
        void SetRowConstant(std::int32_t firstI, std::int32_t j, float h, std::int64_t count, float x, float y,
                            float z) const
        {
            float normal[3];
            WriteNormal(normal, x, y, z);
            field->template OfferLineConstant<isLow != 0>(firstI, j, 1, 0, mirrored ? -h : h, count, normal);
        }
        // The same for the count cells (i, firstJ + k) of a column.
        void SetColumnConstant(std::int32_t i, std::int32_t firstJ, float h, std::int64_t count, float x, float y,
                               float z) const
        {
            float normal[3];
            WriteNormal(normal, x, y, z);
            field->template OfferLineConstant<isLow != 0>(i, firstJ, 0, 1, mirrored ? -h : h, count, normal);
        }

        qnvIntermediateDexelField* field;
    };

    qnvIntermediateDexelField(qnvListSurface& surface, qnvIntersectionStructure* owner,
                              const Geometry& geometry);
    ~qnvIntermediateDexelField();
    qnvIntermediateDexelField(const qnvIntermediateDexelField&) = delete;
    qnvIntermediateDexelField& operator=(const qnvIntermediateDexelField&) = delete;

    void Reset();
    // The stamp the ends offered from now on take; a stamp equal to the
    // current one takes no new place in the table.
    void SetMoveInfo(const MoveStampInfo& info)
    {
        const MoveStampInfo& current = m_stamps[m_stamp].info;
        if (info.move == current.move && info.code == current.code && info.flagA == current.flagA &&
            info.flagB == current.flagB)
            return;
        AddStamp(info);
    }
    // The stamp of a node's end (its lowStamp or highStamp).
    const MoveStampInfo& StampOf(std::uint32_t stamp) const { return m_stamps[stamp].info; }
    std::size_t GetStampTableSize() const { return m_stamps.size(); }
    // The table is compacted when it reaches this many places.
    static constexpr std::size_t kMinStampCompaction = 4096;
    qnvNailCallbackCaller& GetNailCallbackCaller() { return m_caller; }

    // Offers an end at cell (i, j), 0 <= i < countI, 0 <= j < rowCount. The
    // end's normal slot when the offer replaced the held end (a strictly
    // lower low, a strictly higher high), else null.
    float* SetHeight_Low(std::int32_t i, std::int32_t j, float h)
    {
        IndexCell& cell = CellOf(i, j);
        if (h >= cell.low)
        {
            ++m_stats.lowRejected;
            return nullptr;
        }
        BufferedNail& node = NodeOf(cell, i, j);
        if (node.lowSet && !(h < node.low))
        {
            ++m_stats.lowRejected;
            return nullptr;
        }
        ++m_stats.lowAccepted;
        if (!node.highSet && !node.lowSet)
            Push(node);
        node.low = h;
        cell.low = h;
        node.lowStamp = m_stamp;
        node.lowSet = true;
        return node.lowNormal;
    }
    float* SetHeight_High(std::int32_t i, std::int32_t j, float h)
    {
        IndexCell& cell = CellOf(i, j);
        if (h <= cell.high)
        {
            ++m_stats.highRejected;
            return nullptr;
        }
        BufferedNail& node = NodeOf(cell, i, j);
        if (node.highSet && !(h > node.high))
        {
            ++m_stats.highRejected;
            return nullptr;
        }
        ++m_stats.highAccepted;
        if (!node.highSet && !node.lowSet)
            Push(node);
        node.high = h;
        cell.high = h;
        node.highStamp = m_stamp;
        node.highSet = true;
        return node.highNormal;
    }

    // The row form of SetHeight_Low / SetHeight_High (negated when mirrored):
    // the same offers in the same order, with the field's state held in
    // locals, because the flag stores to a node may alias every member.
    template <bool low, bool mirrored>
    void OfferRowBlocks(std::int32_t firstI, std::int32_t j, const float* heights, const std::int32_t* masks,
                        std::int64_t blocks, float** slots)
    {
        IndexCell* row = m_index.data() + static_cast<std::size_t>(firstI) +
                         static_cast<std::size_t>(j) * static_cast<std::size_t>(m_countI);
        const std::uint32_t stamp = m_stamp;
        BufferedNail* pending = m_pending;
        std::uint32_t accepted = 0, rejected = 0;
        for (std::int64_t k = 0; k < blocks; ++k)
        {
            const std::int32_t mask = masks[k];
            for (std::int64_t l = 4 * k; l < 4 * k + 4; ++l)
            {
                slots[l] = nullptr;
                if ((mask >> (l - 4 * k)) & 1)
                    continue;
                const float h = mirrored ? -heights[l] : heights[l];
                IndexCell& cell = row[l];
                if (low ? h >= cell.low : h <= cell.high)
                {
                    ++rejected;
                    continue;
                }
                BufferedNail* node = cell.node;
                if (node == nullptr)
                {
                    // A new block may fail to allocate: the nodes taken so far stay pending.
                    if (m_free == 0)
                    {
                        m_pending = pending;
                        NextBlock();
                    }
                    cell.node = node = TakeNode(firstI + static_cast<std::int32_t>(l), j);
                }
                const bool set = low ? node->lowSet : node->highSet;
                if (set && !(low ? h < node->low : h > node->high))
                {
                    ++rejected;
                    continue;
                }
                ++accepted;
                if (!node->highSet && !node->lowSet)
                {
                    node->next = pending;
                    pending = node;
                }
                if (low)
                {
                    node->low = h;
                    cell.low = h;
                    node->lowStamp = stamp;
                    node->lowSet = true;
                    slots[l] = node->lowNormal;
                }
                else
                {
                    node->high = h;
                    cell.high = h;
                    node->highStamp = stamp;
                    node->highSet = true;
                    slots[l] = node->highNormal;
                }
            }
        }
        m_pending = pending;
        CountOffers(low, accepted, rejected);
    }

    // SetHeight_Low / SetHeight_High of the end h, in order, for the count
    // cells (i + k di, j + k dj) of a row (di 1, dj 0) or a column (0, 1),
    // the normal written into each accepted end at once.
    template <bool low>
    void OfferLineConstant(std::int32_t i, std::int32_t j, std::int32_t di, std::int32_t dj, float h,
                           std::int64_t count, const float (&normal)[3])
    {
        IndexCell* cell = m_index.data() + static_cast<std::size_t>(i) +
                          static_cast<std::size_t>(j) * static_cast<std::size_t>(m_countI);
        const std::ptrdiff_t stride = dj != 0 ? static_cast<std::ptrdiff_t>(m_countI) : di;
        const std::uint32_t stamp = m_stamp;
        const float n0 = normal[0], n1 = normal[1], n2 = normal[2];
        BufferedNail* pending = m_pending;
        std::uint32_t accepted = 0;
        for (std::int64_t l = 0; l < count; ++l, cell += stride)
        {
            if (low ? h >= cell->low : h <= cell->high)
                continue;
            BufferedNail* node = cell->node;
            if (node == nullptr)
            {
                // A new block may fail to allocate: the nodes taken so far stay pending.
                if (m_free == 0)
                {
                    m_pending = pending;
                    NextBlock();
                }
                const std::int32_t k = static_cast<std::int32_t>(l);
                cell->node = node = TakeNode(i + k * di, j + k * dj);
            }
            const bool lowSet = node->lowSet, highSet = node->highSet;
            if (low ? lowSet && !(h < node->low) : highSet && !(h > node->high))
                continue;
            ++accepted;
            if (!highSet && !lowSet)
            {
                node->next = pending;
                pending = node;
            }
            float* slot;
            if (low)
            {
                node->low = h;
                cell->low = h;
                node->lowStamp = stamp;
                node->lowSet = true;
                slot = node->lowNormal;
            }
            else
            {
                node->high = h;
                cell->high = h;
                node->highStamp = stamp;
                node->highSet = true;
                slot = node->highNormal;
            }
            slot[0] = n0;
            slot[1] = n1;
            slot[2] = n2;
        }
        m_pending = pending;
        const std::uint32_t rejected = static_cast<std::uint32_t>(count) - accepted;
        CountOffers(low, accepted, rejected);
    }

    // Apply every pending node; nodes with one end are released when
    // dropIncomplete, else kept pending.
    void ReportToSurface(const qnvExtFieldRenderUpdateProxy& proxy, bool dropIncomplete);
    void ApplyToSurfaceAdditive(const qnvExtFieldRenderUpdateProxy& proxy, bool dropIncomplete,
                                bool additive);

    // {min x, min y, min z, max x, max y, max z}; the empty box is
    // (3e38, 3e38, 3e38, -3e38, -3e38, -3e38).
    void GetChangedBox(float (&box)[6]) const;
    bool HasChanged() const { return m_changed; }
    void LogStatistics() const;
    static void LogGlobalStatistics();
    static void ResetGlobalStatistics();
    static NailStats GetGlobalStatistics();

    // The node of cell (i, j), taken from the blocks when the cell has none.
    BufferedNail& GetNode(std::int32_t i, std::int32_t j) { return NodeOf(CellOf(i, j), i, j); }

    std::int32_t GetCountI() const { return m_countI; }
    std::int32_t GetRowCount() const { return m_rowCount; }
    std::int32_t GetBlockSize() const { return m_blockSize; }
    std::size_t GetBlockCount() const { return m_blocks.size(); }
    // Blocks, indexes and caches of gone fields kept for later ones, and their bytes.
    static std::size_t GetSpareCount();
    static std::uint64_t GetSpareBytes();
    // Most bytes the spares keep; the oldest go beyond.
    static constexpr std::uint64_t kMaxSpareBytes = std::uint64_t(192) << 20;
    // For tests: the next `count` blocks come, then taking one throws
    // std::bad_alloc as a full heap would (a negative count: never).
    static void FailBlocksAfter(std::int64_t count);
    std::int32_t GetNodesInUse() const { return m_inUse; }
    bool HasNailCache() const { return !m_nailCache.empty(); }
    const NailStats& GetStatistics() const { return m_stats; }
    const RangeI& GetChangedRangeI() const { return m_changedI; }
    const RangeI& GetChangedRangeJ() const { return m_changedJ; }
    const BufferedNail* GetPendingHead() const { return m_pending; }
    const Geometry& GetGeometry() const { return m_geometry; }

private:
    void CountOffers(bool low, std::uint32_t accepted, std::uint32_t rejected)
    {
        if (low)
        {
            m_stats.lowAccepted += accepted;
            m_stats.lowRejected += rejected;
        }
        else
        {
            m_stats.highAccepted += accepted;
            m_stats.highRejected += rejected;
        }
    }

    IndexCell& CellOf(std::int32_t i, std::int32_t j)
    {
        return m_index[static_cast<std::size_t>(i) +
                       static_cast<std::size_t>(j) * static_cast<std::size_t>(m_countI)];
    }
    BufferedNail& NodeOf(IndexCell& cell, std::int32_t i, std::int32_t j)
    {
        if (cell.node == nullptr)
            cell.node = TakeNode(i, j);
        return *cell.node;
    }
    void Push(BufferedNail& node)
    {
        node.next = m_pending;
        m_pending = &node;
    }
    BufferedNail* TakeNode(std::int32_t i, std::int32_t j)
    {
        if (m_free == 0)
            NextBlock();
        // Block memory is raw or left by earlier nodes: a taken node starts
        // as a new one, so that an end whose normal nobody writes reads zero.
        BufferedNail* node = new (m_currentData + --m_free) BufferedNail();
        node->i = i;
        node->j = j;
        ++m_inUse;
        return node;
    }
    // Moves on to the next block (a new one after the last), all of it free.
    void NextBlock();
    void Release(BufferedNail& node);
    // Every node released: the blocks are reused from the first.
    void RecycleBlocks();
    void Apply(const qnvExtFieldRenderUpdateProxy& proxy, bool dropIncomplete, bool modify, bool additive);
    // Appends info as the current stamp, compacting the table first when full.
    void AddStamp(const MoveStampInfo& info);
    // Back to the default and the current stamp, for a field without nodes.
    void ResetStamps();
    // Makes the group indices and marks fit the layout of the owner's groups.
    void FitGroupMarks(const qnvNailGroupLayout& layout);

    qnvListSurface* m_surface;
    Geometry m_geometry;
    qnvIntersectionStructure* m_owner;
    std::int32_t m_countI;
    std::int32_t m_rowCount;
    bool m_changed = false;
    RangeI m_changedI;
    RangeI m_changedJ;
    float m_lowestApplied = 3e38f;
    float m_highestApplied = -3e38f;
    float m_pointTolerance;
    // The stamps nodes' ends name: 0 the default one, m_stamp the current.
    std::vector<TableStamp> m_stamps;
    std::uint32_t m_stamp = 0;
    std::size_t m_stampCompaction = kMinStampCompaction;
    // Blocks of m_blockSize nodes each, made as their nodes are taken, with
    // the number of the thread that took each (the one that touches its pages).
    struct NodeBlock
    {
        BufferedNail* nodes;
        std::uint64_t toucher;
    };
    std::vector<NodeBlock> m_blocks;
    std::size_t m_current = 0;
    // The nodes of m_blocks[m_current]; null before the first block.
    BufferedNail* m_currentData = nullptr;
    std::int32_t m_blockSize = 0;
    std::int32_t m_free = 0;
    std::int32_t m_inUse = 0;
    std::vector<IndexCell> m_index;
    std::vector<qnvSurfaceElementList*> m_nailCache;
    // The thread that made the index and the cache.
    std::uint64_t m_toucher = 0;
    // The application that last marked each column and row of the field
    // changed on the surface: a later nail of the same application whose
    // column and row are both marked needs no mark.
    std::vector<std::uint32_t> m_columnMarks;
    std::vector<std::uint32_t> m_rowMarks;
    std::uint32_t m_markStamp = 0;
    // The same for the owner's nail groups (a group marked once per
    // application), with each column's and row's group index (-1 outside the
    // groups' layout) for the layout {width, height, columns, rows} they were
    // made for.
    std::vector<std::uint32_t> m_groupMarks;
    std::vector<std::int32_t> m_groupOfColumn;
    std::vector<std::int32_t> m_groupOfRow;
    std::int32_t m_groupLayout[4] = {0, 0, -1, -1};
    std::size_t m_groupsPerRow = 0;
    std::uint64_t m_cacheGeneration = 0;
    BufferedNail* m_pending = nullptr;
    qnvNailCallbackCaller m_caller;
    NailStats m_stats;
};
} // namespace SI
} // namespace Ardeval
