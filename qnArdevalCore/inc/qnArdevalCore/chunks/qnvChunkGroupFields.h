#pragma once
// What chunk detection asks of a stock before it links the nail points of a
// sub-volume: whether the sub-volume can hold any surface at all. Per stock
// model a set of nail-group fields whose groups have the size of a
// sub-volume summarises the nails of each group; a sub-volume is uniform when
// its extent along the nails of every direction lies inside one interval of
// common air or common material of the group crossing it (the 3-axis stock:
// wholly above the highest or below the lowest top, or no material).
// Writers of nails mark the groups of the sub-volumes they change; a read
// recomputes a marked group once. One thread uses a set of fields.
//
// Sub-volume (x, y, z) covers the nails [x sx, (x + 1) sx] along X and so on;
// its extent along a nail widens by t = 1e-6 x the largest of the three total
// lengths of the sub-volume grid.
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>

#include <qnArdevalGeom/RangeI.h>

#include <cadcam/qnTPoint.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvRotationalField;
class qnvSurfaceElementList;

// Whether [a, b] lies inside one interval of the sorted list: the first
// interval ending at or above b starts at or below a. An extent of width at
// most 1e-6 tests the single value a; a > b is false.
bool HasNailPointInRange(const qnvHeightIntervals& list, float a, float b);

// Sub-volume sizes in nails along X, Y, Z (each at least 1).
using qnvSubVolumeSizes = std::array<std::int32_t, 3>;
// Half-open sub-volume index ranges along X, Y, Z.
using qnvSubVolumeRanges = std::array<RangeI, 3>;

template <typename Stock> class ChunkGroupFields;

template <> class ChunkGroupFields<qnvExtFieldWorkpiece>
{
public:
    using Field = qnvNailGroupField2d<AirMaterialGroup>;
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    // The direction's fields of a stock in Z-only mode cover no nails.
    ChunkGroupFields(qnvExtFieldWorkpiece& stock, const qnvSubVolumeSizes& sizes);

    bool IsSubVolumeUniform(std::int32_t x, std::int32_t y, std::int32_t z);
    // Z groups over (x, y), X groups over (y, z), Y groups over (z, x); each
    // range clamped to the groups that exist.
    void MarkGroupsChanged(const qnvSubVolumeRanges& ranges);

    // Nail direction 0 X, 1 Y, 2 Z.
    Field& GetField(int direction) { return *m_fields[direction]; }
    // The first two scalings of each field: its grid axes.
    const Scaling (&GetScalings(int direction) const)[2] { return m_scalings[direction]; }
    float GetTolerance() const { return m_tolerance; }

private:
    std::unique_ptr<Field> m_fields[3];
    Scaling m_scalings[3][2];
    Scaling m_axes[3];
    qnvSubVolumeSizes m_sizes;
    float m_tolerance = 0.0f;
};

template <> class ChunkGroupFields<qnvFieldWorkpiece>
{
public:
    using Field = qnvNailGroupField2d<HeightGroup>;
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    ChunkGroupFields(qnvFieldWorkpiece& stock, const qnvSubVolumeSizes& sizes);

    bool IsSubVolumeUniform(std::int32_t x, std::int32_t y, std::int32_t z);
    // Groups over (x, y); z is not used.
    void MarkGroupsChanged(const qnvSubVolumeRanges& ranges);

    Field& GetField() { return *m_field; }
    // X, Y and the synthetic Z axis of the stock's uniform adapter.
    const Scaling& GetScaling(int axis) const { return m_axes[axis]; }
    float GetTolerance() const { return m_tolerance; }

private:
    std::unique_ptr<Field> m_field;
    Scaling m_axes[3];
    qnvSubVolumeSizes m_sizes;
    float m_tolerance = 0.0f;
};

template <> class ChunkGroupFields<qnvRotationalField>
{
public:
    using Field = qnvNailGroupField1d<AirMaterialGroup>;
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

    // Groups of the radial nails by size x, of the axial nails by size z.
    ChunkGroupFields(qnvRotationalField& field, const qnvSubVolumeSizes& sizes);

    bool IsSubVolumeUniform(std::int32_t x, std::int32_t y, std::int32_t z);
    // The x range in the first list, the z range in the second.
    void MarkGroupsChanged(const qnvSubVolumeRanges& ranges);

    Field& GetField(int list) { return *m_fields[list]; }
    float GetTolerance() const { return m_tolerance; }

private:
    std::vector<qnvSurfaceElementList*> m_nails[2];
    std::unique_ptr<Field> m_fields[2];
    Scaling m_axes[3];
    float m_baseOffsets[2] = {0.0f, 0.0f};
    qnvSubVolumeSizes m_sizes;
    float m_tolerance = 0.0f;
};

// Chunk detection's bookkeeping of one sub-volume: per axis the pairs of ids
// (smaller first) that touch across its lower face, and the ids touching its
// lower and its upper face.
struct SubVolumeChunkRecord
{
    std::set<std::pair<std::int32_t, std::int32_t>> connections[3];
    std::vector<std::int32_t> faceIds[3][2];

    void Clear();
    // lower true: the lower face's ids on the axis, else the upper face's.
    std::vector<std::int32_t>& GetFaceIds(int axis, bool lower) { return faceIds[axis][lower ? 0 : 1]; }
};

// The 3-axis stock's nail-group field (its single-thread structure's) and
// that field's base offset along Z.
qnvNailGroupField2d<HeightGroup>& GetNailGroupField(qnvFieldWorkpiece& stock);
float GetNailGroupBaseOffset(qnvFieldWorkpiece& stock);
// X, Y, Z of the rotational model: the first 1-D field's scaling, one nail
// with that field's spacing, the second field's scaling.
std::array<ArdevalUtil::qnFieldCoordinateScaling, 3> GetRotationalAxisScalings(const qnvRotationalField& field);
// Direction 0 (z, x, y), 1 (y, z, x), any other a copy: the nail-local
// order turned into world order, without throwing.
cadcam::qnTPoint3d<float> RotateToWorldOrder(const cadcam::qnTPoint3d<float>& src, int direction);
// Set: a copy; clear: (z, y, x).
cadcam::qnTPoint3d<float> SwapXZUnlessSet(const cadcam::qnTPoint3d<float>& src, bool flag);
} // namespace Ardeval
