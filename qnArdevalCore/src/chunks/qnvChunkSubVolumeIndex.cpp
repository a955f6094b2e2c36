/*
 * Turns sub-volume and nail indices into axis-aligned boxes, one axis at a time. A sub-volume
 * index times the axis edge gives a nail number, the axis scaling turns that into a coordinate,
 * and the two ends are stored in order. An empty index range returns the box just as it was
 * constructed. The queries in the other direction hand over to the axis and layout types.
 */
#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
// The ends are sorted because a negative spacing makes the higher index the lower coordinate,
// which would turn the box inside out.
void SetAxis(cadcam::qn3dBoundingBox<float>& box, int axis, float c0, float c1)
{
    float* lo = axis == 0 ? &box.min.x : axis == 1 ? &box.min.y : &box.min.z;
    float* hi = axis == 0 ? &box.max.x : axis == 1 ? &box.max.y : &box.max.z;
    *lo = std::min(c0, c1);
    *hi = std::max(c0, c1);
}

float NailCoordinate(std::int32_t nail, const ArdevalUtil::qnFieldCoordinateScaling& s)
{
    return static_cast<float>(nail) * s.spacing + s.origin;
}
} // namespace

cadcam::qn3dBoundingBox<float> CreateSubVolumeBoxFromIndexRange(const SubVolumeRange& range,
                                                                const SubVolumeLayout& axes)
{
    cadcam::qn3dBoundingBox<float> box;
    if (range.IsEmpty())
        return box;
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = axes.Get(a);
        SetAxis(box, a, NailCoordinate(range.lo[a] * axis.edge, axis.scaling),
                NailCoordinate((range.hi[a] - 1) * axis.edge, axis.scaling));
    }
    return box;
}

cadcam::qn3dBoundingBox<float> CreateSubVolumeBox(const SubVolumeLayout& axes, std::int32_t i, std::int32_t j,
                                                  std::int32_t k)
{
    cadcam::qn3dBoundingBox<float> box;
    const std::int32_t t[3] = {i, j, k};
    for (int a = 0; a < 3; ++a)
    {
        const SubVolumeAxis& axis = axes.Get(a);
        // The box reaches to the first nail of the next sub-volume: with edge 8, index 2 spans
        // nails 16 to 24, so neighbours share a face.
        SetAxis(box, a, NailCoordinate(t[a] * axis.edge, axis.scaling),
                NailCoordinate((t[a] + 1) * axis.edge, axis.scaling));
    }
    return box;
}

cadcam::qn3dBoundingBox<float> CreateNailBoxFromIndexRange(const std::array<RangeI, 3>& range,
                                                           const qnFieldCoordinateScaling3d& scalings)
{
    cadcam::qn3dBoundingBox<float> box;
    if (range[0].IsEmpty() || range[1].IsEmpty() || range[2].IsEmpty())
        return box;
    const ArdevalUtil::qnFieldCoordinateScaling* s[3] = {&scalings.x, &scalings.y, &scalings.z};
    // The end of a range is exclusive, so 3 to 7 gives a box from nail 3 to nail 6.
    for (int a = 0; a < 3; ++a)
        SetAxis(box, a, NailCoordinate(range[a].begin, *s[a]), NailCoordinate(range[a].end - 1, *s[a]));
    return box;
}

SubVolumeRange ComputeNailIndexRangesForBox(const SubVolumeLayout& axes, const cadcam::qn3dBoundingBox<float>& box)
{
    // The sub-volume grid's own range query is this arithmetic.
    return GetSubVolumeRangeForBox(axes, box.min, box.max);
}

RangeI GetSubVolumeIndexRangeForInterval(const SubVolumeAxis& axis, float low, float high)
{
    RangeI range;
    axis.GetRange(low, high, range.begin, range.end);
    return range;
}
} // namespace Ardeval
