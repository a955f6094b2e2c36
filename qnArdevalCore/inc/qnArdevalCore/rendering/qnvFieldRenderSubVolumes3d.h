#pragma once
// The render sub-volume grid of the three-direction stock: cubes of nails
// over the field's three axes (x fastest, then y, then z), one render record
// per cube. A uniform cube (air or material in all three directions) needs
// no triangles; a sentinel-only one has nothing but the shared sentinel nails
// in the directions not known to be uniform; a changed one must be
// triangulated again before the next drawing.
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <cstdint>

namespace Ardeval
{
struct qnBaseRenderSubVolume
{
    bool zUniform = false;
    bool yUniform = false;
    bool xUniform = false;
    bool uniform = false;
    bool changed = true;
    bool empty = true;
    bool sentinelOnly = false;
    std::uint64_t triangleCount = 0;
    std::uint64_t listedCount = 0;
    // 1 after an ordinary build, above 1 for refined triangles, 0 before any.
    std::int32_t refineFactor = 0;
    // The last invalidation came from a change of the stock, not only of its rendering.
    bool fullUpdate = true;
};

template <typename Element = qnBaseRenderSubVolume, typename SX = ArdevalUtil::qnFieldCoordinateScaling,
          typename SY = SX, typename SZ = SX>
class qnvFieldRenderSubVolumes3d : public qnvFieldSubVolumes3d<SX, SY, SZ, Element>
{
    using Base = qnvFieldSubVolumes3d<SX, SY, SZ, Element>;

public:
    using Scaling = SX;

    // No nails, spacing 1: an empty grid.
    qnvFieldRenderSubVolumes3d()
        : Base(SX(0, 1.0f, 0.0f, 0.0f), SY(0, 1.0f, 0.0f, 0.0f), SZ(0, 1.0f, 0.0f, 0.0f), 1, 1, 1)
    {
    }
    qnvFieldRenderSubVolumes3d(const SX& x, const SY& y, const SZ& z, std::int32_t sizeX, std::int32_t sizeY,
                               std::int32_t sizeZ)
        : Base(x, y, z, sizeX, sizeY, sizeZ)
    {
    }
    qnvFieldRenderSubVolumes3d(const SX& x, const SY& y, const SZ& z, std::int32_t size)
        : Base(x, y, z, size, size, size)
    {
    }

    // The sub-volume size along X (all three are equal in the render grid).
    std::int32_t GetEdgeLength() const { return this->axes.Get(0).edge; }
    const SX& GetScaling(int axis) const { return this->fieldScalings.Get(axis); }

    // Copies every record into the target, resized to this grid's count; the
    // target's axis records stay.
    void CopyRenderSubVolumes(qnvFieldRenderSubVolumes3d& target) const { target.elements = this->elements; }

    // The sub-volumes [first, end) of the nails [lo, hi) along an axis,
    // clamped to [0, count]; empty (end <= first) for an empty nail range.
    void GetSubVolumeIndexRange(int axis, std::int32_t lo, std::int32_t hi, std::int32_t& first,
                                std::int32_t& end) const
    {
        const SubVolumeAxis& a = this->axes.Get(axis);
        first = FloorDivide(lo, a.edge);
        end = FloorDivide(static_cast<std::int64_t>(hi) - 1, a.edge) + 1;
        if (first < 0)
            first = 0;
        if (end > a.count)
            end = a.count;
        // The rule alone would give one sub-volume for an empty range inside it.
        if (hi <= lo)
            end = first;
    }

private:
    static std::int32_t FloorDivide(std::int64_t n, std::int32_t d)
    {
        std::int64_t q = n / d;
        if ((n % d != 0) && ((n < 0) != (d < 0)))
            --q;
        return static_cast<std::int32_t>(q < INT32_MIN ? INT32_MIN : q > INT32_MAX ? INT32_MAX : q);
    }
};
} // namespace Ardeval
