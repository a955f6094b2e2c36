#pragma once
// A free-standing rectangular piece of one nail direction of a dexel field:
// a grid of nails laid exactly on the field's nails, covering a box plus a
// margin (one nail below the box, two beyond it). Mesh-tool cutting builds
// material into segments and later subtracts their intervals from the stock.
// Cell (i, j) in the field's indexing lives at (i - iOffset) + (j - jOffset)
// countU. Every cell points at one shared empty nail until written (copy on
// write); nails written are the segment's own, made from its own pool of
// nail slabs (qnvNailSlabStore.h). No lock: concurrent writers take
// different interleaving divisions.
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvListSurfaceSegment
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    // The field's scalings in local order (U, V, W) and the box in that order.
    // Throws "Uninitialized bounding box used" for an unset box and the
    // nail-count message for too many nails.
    qnvListSurfaceSegment(const Scaling (&scalings)[3], const cadcam::qn3dBoundingBox<float>& box);
    virtual ~qnvListSurfaceSegment();
    qnvListSurfaceSegment(const qnvListSurfaceSegment&) = delete;
    qnvListSurfaceSegment& operator=(const qnvListSurfaceSegment&) = delete;

    // The segment scaling of one grid axis for a box [m, m + b] on the field axis s.
    static Scaling MakeSegmentScaling(float m, float b, const Scaling& s);

    // i, j in field indices; outside the segment's ranges throws
    // misc::qnException "Access out of bounds!".
    const qnvSurfaceElementList* GetNail(std::int32_t i, std::int32_t j) const;
    qnvSurfaceElementList* GetNailForWrite(std::int32_t i, std::int32_t j);
    bool IsEmptyNail(const qnvSurfaceElementList* nail) const { return nail == m_empty; }
    // Clips the written nails of the division's rows to [0, range].
    void ClipAll(const FieldInterleaving& interleaving);

    const Scaling& GetFieldScalingU() const { return m_fieldU; }
    const Scaling& GetFieldScalingV() const { return m_fieldV; }
    const Scaling& GetScalingU() const { return m_segmentU; }
    const Scaling& GetScalingV() const { return m_segmentV; }
    std::int32_t GetCountU() const { return m_segmentU.count; }
    std::int32_t GetCountV() const { return m_segmentV.count; }
    std::int32_t GetIOffset() const { return m_iOffset; }
    std::int32_t GetJOffset() const { return m_jOffset; }
    float GetBaseOffset() const { return m_baseOffset; }
    float GetLowerClipHeight() const { return m_lowerClip; }
    float GetRange() const { return m_range; }
    const cadcam::qn3dBoundingBox<float>& GetBox() const { return m_box; }

private:
    std::size_t CellIndex(std::int32_t i, std::int32_t j) const;

    std::vector<qnvSurfaceElementList*> m_cells;
    Scaling m_fieldU;
    Scaling m_fieldV;
    Scaling m_segmentU;
    Scaling m_segmentV;
    float m_baseOffset = 0.0f;
    float m_lowerClip = 0.0f;
    float m_range = 0.0f;
    cadcam::qn3dBoundingBox<float> m_box;
    std::int32_t m_iOffset = 0;
    std::int32_t m_jOffset = 0;
    qnvSurfaceElementList* m_empty = nullptr;
    std::uint32_t m_nailPool = 0;
};

// The three segments of a three-direction field: X (local Y, Z, X), Y (local
// Z, X, Y), Z (local X, Y, Z), built for one world box.
class qnvExtFieldSegment
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    qnvExtFieldSegment(const Scaling& x, const Scaling& y, const Scaling& z,
                       const cadcam::qn3dBoundingBox<float>& worldBox);

    qnvListSurfaceSegment& GetSegment(int direction) { return *m_segments[direction]; }
    const qnvListSurfaceSegment& GetSegment(int direction) const { return *m_segments[direction]; }
    const Scaling& GetFieldScaling(int axis) const { return m_scalings[axis]; }
    // X, Y and Z segments in this order.
    void ClipAll(const FieldInterleaving& interleaving);

private:
    // Kept apart so that no segment moves once built.
    std::vector<std::unique_ptr<qnvListSurfaceSegment>> m_segments;
    Scaling m_scalings[3];
};
} // namespace Ardeval
