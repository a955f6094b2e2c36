#pragma once
// Nail groups: a coarse grid of groups laid over one nail grid, each group
// keeping a small summary of the material of its nails, so that box and
// scan-range queries read one record per group instead of every nail.
//
// Kinds: AirGroup (the heights that are air in every nail of the group),
// AirMaterialGroup (the common air and the common material of the group's
// nails plus one nail of overlap into the next column and row) over the nails
// of a list surface, and HeightGroup (highest and lowest top) over the 3-axis
// height field. A field may cover only the rows offset, offset + stride, ...
// of its grid; its row index r is grid row r x stride + offset. Heights are
// relative to the grid's base offset; x and y are the grid's own coordinates.
//
// Summaries are lazy: whoever changes nails marks their groups
// (MarkGroupChanged), and the next read of a marked group recomputes it once
// and clears the mark. Nothing but a read clears a mark.
//
// Queries are conservative: a region is free only when the summaries prove
// it, bounds may be larger than the material they hold. A box covers the nail
// columns [floor((x0 - origin) / spacing), ceil((x1 - origin) / spacing)), so
// a nail exactly on x1 (or y1) is outside it. Queries recompute the groups
// they read, so a field belongs to one thread (its intersection structure's).
// Nothing here throws except the layout check and the allocation.
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <qnArdevalGeom/RangeI.h>
#include <qnArdevalGeom/qnvBox.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvSurfaceElementList;
class qnvHeightField2d;

// The grid a field covers and how it is cut into groups; fields in the order
// of the layout record.
struct qnvNailGroupLayout
{
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    Scaling first;
    std::int32_t groupWidth = 1;
    std::int32_t groupsPerRow = 0;
    float groupExtent = 0.0f;
    float rowOfGroupsExtent = 0.0f;
    Scaling second;
    std::int32_t rowStride = 1;
    std::int32_t rowOffset = 0;
    std::int32_t rows = 0;
    float rowSpacing = 0.0f;
    float rowsLength = 0.0f;
    float rowsOrigin = 0.0f;
    std::int32_t groupHeight = 1;
    std::int32_t groupsPerColumn = 0;
    float groupHeightExtent = 0.0f;
    float columnOfGroupsExtent = 0.0f;

    // Throws misc::qnException for a negative count, a stride below 1, an
    // offset outside [0, stride) or a group size below 1.
    static qnvNailGroupLayout Make(const Scaling& first, const Scaling& second, std::int32_t rowStride,
                                   std::int32_t rowOffset, std::int32_t groupWidth, std::int32_t groupHeight);
    // The layout of a per-thread intersection structure: the interleaving's
    // rows, group width "GroupSize" and height "GroupSize" / stride (each at
    // least 1), so a group covers about the same area for any thread count.
    static qnvNailGroupLayout ForInterleaving(const Scaling& first, const Scaling& second,
                                              const FieldInterleaving& interleaving);
    // "GroupSize", at least 1.
    static std::int32_t GetGroupSize();
    // "GroupSize" over the interleaving's division count (integer division), at least 1.
    static std::int32_t GetGroupSizeForInterleaving(const FieldInterleaving& interleaving);
};

// The grid nails a rectangle's corners fall on by floor (x0, x1 columns of
// the first axis, y0, y1 grid rows of the second; a coordinate that is not a
// number gives the far index). Fields whose axes share origins and spacings
// share them (SharesNailRectangles).
struct qnvNailRectangle
{
    std::int64_t i0, i1, r0, r1;
};
qnvNailRectangle GetNailRectangle(const qnvNailGroupLayout& layout, float x0, float y0, float x1, float y1);
bool SharesNailRectangles(const qnvNailGroupLayout& a, const qnvNailGroupLayout& b);

// A box's nails on a grid before a division picks its rows: columns
// [i0, i1) clamped to the grid, grid rows [y0, y1) as they fall (ceiling at
// the top). Made once for every division whose layout has these axes.
struct qnvBoxNails
{
    ArdevalUtil::qnFieldCoordinateScaling first, second;
    std::int64_t i0 = 0, i1 = 0, y0 = 0, y1 = 0;
};
qnvBoxNails GetBoxNails(const ArdevalUtil::qnFieldCoordinateScaling& first,
                        const ArdevalUtil::qnFieldCoordinateScaling& second, float x0, float y0, float x1,
                        float y1);

// Sorted, disjoint {low, high} pairs.
using qnvHeightIntervals = std::vector<std::pair<float, float>>;

struct AirGroup
{
    qnvHeightIntervals air;
    // Always empty in this kind.
    qnvHeightIntervals material;
    bool changed = true;
};

struct AirMaterialGroup
{
    qnvHeightIntervals air;
    qnvHeightIntervals material;
    bool changed = true;
};

struct HeightGroup
{
    float highest = 0.0f;
    float lowest = 0.0f;
    bool changed = true;
};

// The nails of a field a kind reads: the cells of a list surface, or the height field.
template <typename Group> struct qnvNailGroupSource
{
    using type = const std::vector<qnvSurfaceElementList*>;
};
template <> struct qnvNailGroupSource<HeightGroup>
{
    using type = const qnvHeightField2d;
};

// Half-open nail columns x field rows.
struct qnvNailRange
{
    RangeI columns;
    RangeI rows;

    bool IsEmpty() const { return columns.IsEmpty() || rows.IsEmpty(); }
    bool operator==(const qnvNailRange& o) const { return columns == o.columns && rows == o.rows; }
    bool operator!=(const qnvNailRange& o) const { return !(*this == o); }
};

// An oriented box prepared for height ranges over rectangles: every axis
// turned to point down (d_k), the lowest vertex V and the highest W, the
// face constants, and per face the rectangle corner (0 (x0, y0), 1 (x0, y1),
// 2 (x1, y0), 3 (x1, y1)) where the face plane is lowest (lower faces) or
// highest (upper faces).
struct qnvPreparedOrientedBox
{
    qnvBox3 box;
    float down[3][3];
    float lowest[3];
    float highest[3];
    float lowerConstant[3];
    float upperConstant[3];
    int lowerCorner[3];
    int upperCorner[3];

    static qnvPreparedOrientedBox Prepare(const qnvBox3& box);
};

// The heights {lower, upper} of the prepared box over the rectangle
// [x0, x1] x [y0, y1] of `box`, clipped to its [z0, z1]; empty when upper <
// lower. Bounds from outside: lower is never above and upper never below the
// box's true extremes there. It does not decide whether the box reaches the
// rectangle. All in float.
std::pair<float, float> GetOrientedBoxHeightRange(const qnvPreparedOrientedBox& prepared,
                                                  const qnvAlignedBox3& box);

template <typename Group> class qnvNailGroupField2d
{
public:
    using Source = typename qnvNailGroupSource<Group>::type;
    using BoxPair = std::pair<qnvAlignedBox3, qnvAlignedBox3>;

    struct GroupRange
    {
        std::int32_t gi0;
        std::int32_t gi1;
        std::int32_t gj0;
        std::int32_t gj1;
    };

    // Every group starts empty and changed. Logs the allocation when both
    // "PrintMemorySizes" and "ShowDebugMessages" are on. A height-group field
    // takes the array of a gone one of its size that its thread built, and
    // leaves its own for later ones while the nail slabs' reserve is held
    // (qnvNailSlabStore::HoldReserve); the last hold's going frees them.
    qnvNailGroupField2d(const qnvNailGroupLayout& layout, Source* source, float baseOffset);
    ~qnvNailGroupField2d();
    // The arrays kept so (0 for the other kinds).
    static std::size_t GetSpareArrayCount();
    qnvNailGroupField2d(const qnvNailGroupField2d&) = delete;
    qnvNailGroupField2d& operator=(const qnvNailGroupField2d&) = delete;

    // Marks the group of nail (i, r); a nail outside the field is ignored.
    void MarkGroupChanged(std::int32_t i, std::int32_t r);
    void MarkAllGroupsChanged();
    // Marks the groups [gi0, gi1) x [gj0, gj1), clamped to the field.
    void MarkGroupsChanged(const GroupRange& range);
    // Marks every group that holds a nail of the rectangle (grid coordinates).
    void MarkRectangleChanged(float x0, float y0, float x1, float y1);
    // The groups MarkRectangleChanged of every rectangle {x0, y0, x1, y1}
    // marks, each run of groups of a row written once: overlapping
    // rectangles (the boxes of a run of moves) cost a range each, not their
    // groups.
    void MarkRectanglesChanged(const std::array<float, 4>* rectangles, std::size_t count);
    // The same from the rectangles' nails (GetNailRectangle of a layout that shares them).
    void MarkRectanglesChanged(const qnvNailRectangle* rectangles, std::size_t count);
    bool IsGroupChanged(std::int32_t gi, std::int32_t gj) const { return m_groups[Index(gi, gj)].changed; }
    // A changed flag marks every group.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }

    // The half-open group ranges a rectangle touches, clamped to the field.
    GroupRange GetGroupRange(float x0, float y0, float x1, float y1) const;
    GroupRange GetGroupRange(const qnvNailRectangle& nails) const;
    // Recomputes the summary of group (gi, gj) into `group` (the flag is the caller's).
    void UpdateGroup(Group& group, std::int32_t gi, std::int32_t gj) const;
    // The summary, recomputed first when it is marked. Inline: the air
    // test walks every group of a move's box through it.
    const Group& GetCurrentGroup(std::int32_t gi, std::int32_t gj)
    {
        Group& g = m_groups[Index(gi, gj)];
        if (g.changed)
        {
            UpdateGroup(g, gi, gj);
            g.changed = false;
        }
        return g;
    }
    const Group& GetGroup(std::int32_t gi, std::int32_t gj) const { return m_groups[Index(gi, gj)]; }

    // The nails [i0, i1) x [r0, r1) of a box, clamped to the field.
    qnvNailRange GetNailRange(const qnvAlignedBox3& box) const;

    bool IsBoxFree(const qnvAlignedBox3& box);
    // The same for the box's nails on this layout's axes (FitsLayout) and its heights [z0, z1].
    bool IsBoxFree(const qnvBoxNails& nails, float z0, float z1);
    bool FitsLayout(const qnvBoxNails& nails) const;
    // Free for the part of [z0, z1] that the oriented box occupies above each group.
    bool IsBoxFree(const qnvAlignedBox3& box, const qnvBox3& orientedBox);
    // A box holding all material of the box; the empty box when there is none.
    qnvAlignedBox3 GetMaterialBounds(const qnvAlignedBox3& box);
    // The same, counting only heights that the oriented box occupies.
    qnvAlignedBox3 GetMaterialBounds(const qnvAlignedBox3& box, const qnvBox3& orientedBox);
    // The material bounds as above, and the union of the oriented box's
    // overlaps with every contributing group's material box.
    BoxPair GetMaterialAndOverlapBounds(const qnvAlignedBox3& box, const qnvBox3& orientedBox);
    // The accumulated range joined with the nails of the box that may hold material.
    qnvNailRange AccumulateScanRange(const qnvAlignedBox3& box, const qnvNailRange& accumulated);
    qnvNailRange AccumulateScanRange(const qnvAlignedBox3& box, const qnvBox3& orientedBox,
                                     const qnvNailRange& accumulated);
    // The range shrunk to the groups holding material at or above h.
    qnvNailRange ShrinkScanRange(const qnvNailRange& range, float h);
    // The same with inclusive last indices.
    void ShrinkScanRange(std::int32_t& firstColumn, std::int32_t& lastColumn, std::int32_t& firstRow,
                         std::int32_t& lastRow, float h);

    const qnvNailGroupLayout& GetLayout() const { return m_layout; }
    float GetBaseOffset() const { return m_baseOffset; }
    Source* GetSource() const { return m_source; }
    std::int32_t GetRowLength() const { return m_rowLength; }
    std::size_t GetGroupCount() const { return m_groups.size(); }
    // Bytes of summaries the log names (48 per list group, 8 per height group).
    std::uint64_t GetContentBytes() const;

private:
    struct BoxRanges;

    // Marks the group ranges rangeOf(0 .. count - 1) as MarkRectangleChanged would.
    template <typename RangeOf> void MarkGroupRangesChanged(std::size_t count, const RangeOf& rangeOf);

    std::size_t Index(std::int32_t gi, std::int32_t gj) const
    {
        return static_cast<std::size_t>(gi) +
               static_cast<std::size_t>(gj) * static_cast<std::size_t>(m_layout.groupsPerRow);
    }
    BoxRanges RangesOf(const qnvAlignedBox3& box) const;
    BoxRanges RangesOf(const qnvBoxNails& nails, float z0, float z1) const;
    qnvAlignedBox3 GroupRectangle(const BoxRanges& r, std::int32_t gi, std::int32_t gj) const;
    // Whether the group cannot hold material in [z0, z1], or (with a
    // prepared box) in the part of it the box occupies over the group.
    bool IsGroupFree(const BoxRanges& r, std::int32_t gi, std::int32_t gj,
                     const qnvPreparedOrientedBox* prepared);
    void Peel(BoxRanges& r, const qnvPreparedOrientedBox* prepared);
    qnvAlignedBox3 CollectBounds(const qnvAlignedBox3& box, const qnvPreparedOrientedBox* prepared,
                                 qnvAlignedBox3* overlap);
    qnvNailRange Accumulate(const qnvAlignedBox3& box, const qnvPreparedOrientedBox* prepared,
                            const qnvNailRange& accumulated);

    qnvNailGroupLayout m_layout;
    float m_baseOffset;
    bool m_active = true;
    std::vector<Group> m_groups;
    Source* m_source;
    std::int32_t m_rowLength;
    // The thread that built the field (its array's first toucher).
    std::uint64_t m_builder = 0;
};

// The one-dimensional form over a line of nails: group g covers nails
// g x width onward and one nail further (the nail neighbours' common air and
// material). The air groups of the rotational field's 1-D fields are their
// GroupTable.
template <typename Group> class qnvNailGroupField1d
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    using Source = const std::vector<qnvSurfaceElementList*>;

    // Throws misc::qnException for a negative count or a width below 1.
    qnvNailGroupField1d(const Scaling& axis, std::int32_t groupWidth, Source* source);

    void MarkGroupChanged(std::int32_t i);
    void MarkAllGroupsChanged();
    void UpdateGroup(Group& group, std::int32_t g) const;
    const Group& GetCurrentGroup(std::int32_t g);
    // Whether every group over [a0, a1] is air for [b0, b1].
    bool IsRangeFree(float a0, float b0, float a1, float b1);

    const Scaling& GetAxis() const { return m_axis; }
    std::int32_t GetGroupWidth() const { return m_groupWidth; }
    std::int32_t GetGroupCount() const { return static_cast<std::int32_t>(m_groups.size()); }

private:
    Scaling m_axis;
    std::int32_t m_groupWidth;
    std::vector<Group> m_groups;
    Source* m_source;
};

extern template class qnvNailGroupField2d<AirGroup>;
extern template class qnvNailGroupField2d<AirMaterialGroup>;
extern template class qnvNailGroupField2d<HeightGroup>;
extern template class qnvNailGroupField1d<AirMaterialGroup>;
} // namespace Ardeval
