#pragma once
// Blocks of nails over the field of a three-direction stock. Every operation
// that works region by region (rendering, chunks, the move cache, linking,
// refinement) divides the field the same way: `edge` nails per sub-volume
// along each axis, the last one along an axis possibly shorter, one element
// per sub-volume with x running fastest, then y, then z. Triples by axis are
// qnvTDimensionalContainer3d (0 X, 1 Y, 2 Z; another number throws
// "Index out of range in qnvTDimensionalContainer3d::Get!").
#include <qnArdevalCore/collision/qnvVolumeComputation.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <type_traits>
#include <vector>

namespace Ardeval
{
struct SubVolumeAxis
{
    ArdevalUtil::qnFieldCoordinateScaling scaling;
    std::int32_t edge = 1;
    std::int32_t count = 0;
    float size = 0.0f;
    float extent = 0.0f;

    // The division of one field axis into blocks of `edge` (at least 1) nails.
    static SubVolumeAxis Divide(const ArdevalUtil::qnFieldCoordinateScaling& scaling, std::int32_t edge);

    // Half-open range [lo, hi) of the sub-volumes meeting [low, high]; empty when lo >= hi.
    void GetRange(float low, float high, std::int32_t& lo, std::int32_t& hi) const;

    // Exact on the ints, by value on the floats (a NaN member differs).
    bool operator==(const SubVolumeAxis& o) const
    {
        return scaling == o.scaling && edge == o.edge && count == o.count && size == o.size &&
               extent == o.extent;
    }
    bool operator!=(const SubVolumeAxis& o) const { return !(*this == o); }
};

using SubVolumeLayout = qnvTDimensionalContainer3d<SubVolumeAxis>;
SubVolumeLayout MakeSubVolumeLayout(const SubVolumeAxis& x, const SubVolumeAxis& y, const SubVolumeAxis& z);
bool operator==(const SubVolumeLayout& a, const SubVolumeLayout& b);
inline bool operator!=(const SubVolumeLayout& a, const SubVolumeLayout& b)
{
    return !(a == b);
}

// Half-open index ranges of sub-volumes, one per axis.
struct SubVolumeRange
{
    std::int32_t lo[3] = {0, 0, 0};
    std::int32_t hi[3] = {0, 0, 0};

    bool IsEmpty() const { return lo[0] >= hi[0] || lo[1] >= hi[1] || lo[2] >= hi[2]; }
};

// The range of the box [min, max] in the layout.
SubVolumeRange GetSubVolumeRangeForBox(const SubVolumeLayout& layout, const cadcam::qnTPoint3d<float>& min,
                                       const cadcam::qnTPoint3d<float>& max);

template <typename SX, typename SY, typename SZ, typename T> class qnvFieldSubVolumes3d
{
public:
    qnvFieldSubVolumes3d(const SX& scalingX, const SY& scalingY, const SZ& scalingZ, std::int32_t edgeX,
                         std::int32_t edgeY, std::int32_t edgeZ, const T& initial = T())
        : axes(MakeSubVolumeLayout(SubVolumeAxis::Divide(scalingX, edgeX),
                                   SubVolumeAxis::Divide(scalingY, edgeY),
                                   SubVolumeAxis::Divide(scalingZ, edgeZ)))
    {
        static_assert(std::is_same<SX, SY>::value && std::is_same<SX, SZ>::value,
                      "one scaling type for all axes");
        fieldScalings.Get(0) = scalingX;
        fieldScalings.Get(1) = scalingY;
        fieldScalings.Get(2) = scalingZ;
        elements.assign(ElementCount(), initial);
    }
    explicit qnvFieldSubVolumes3d(const SubVolumeLayout& layout, const T& initial = T())
        : qnvFieldSubVolumes3d(layout.Get(0).scaling, layout.Get(1).scaling, layout.Get(2).scaling,
                               layout.Get(0).edge, layout.Get(1).edge, layout.Get(2).edge, initial)
    {
    }
    qnvFieldSubVolumes3d(const qnvFieldSubVolumes3d&) = default;
    qnvFieldSubVolumes3d& operator=(const qnvFieldSubVolumes3d&) = default;
    virtual ~qnvFieldSubVolumes3d() = default;

    std::int32_t GetCountX() const { return axes.Get(0).count; }
    std::int32_t GetCountY() const { return axes.Get(1).count; }
    std::int32_t GetCountZ() const { return axes.Get(2).count; }
    std::size_t ElementCount() const
    {
        if (axes.Get(0).count <= 0 || axes.Get(1).count <= 0 || axes.Get(2).count <= 0)
            return 0;
        return static_cast<std::size_t>(axes.Get(0).count) * static_cast<std::size_t>(axes.Get(1).count) *
               static_cast<std::size_t>(axes.Get(2).count);
    }
    std::size_t IndexOf(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        return static_cast<std::size_t>(x) +
               static_cast<std::size_t>(axes.Get(0).count) *
                   (static_cast<std::size_t>(y) +
                    static_cast<std::size_t>(axes.Get(1).count) * static_cast<std::size_t>(z));
    }
    void CoordinatesOf(std::size_t index, std::int32_t& x, std::int32_t& y, std::int32_t& z) const
    {
        const auto cx = static_cast<std::size_t>(axes.Get(0).count),
                   cy = static_cast<std::size_t>(axes.Get(1).count);
        x = static_cast<std::int32_t>(index % cx);
        y = static_cast<std::int32_t>((index / cx) % cy);
        z = static_cast<std::int32_t>(index / (cx * cy));
    }

    T& operator()(std::int32_t x, std::int32_t y, std::int32_t z) { return elements[IndexOf(x, y, z)]; }
    const T& operator()(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        return elements[IndexOf(x, y, z)];
    }
    T& operator[](std::size_t index) { return elements[index]; }
    const T& operator[](std::size_t index) const { return elements[index]; }

    SubVolumeRange GetSubVolumeRangeForBox(const cadcam::qnTPoint3d<float>& min,
                                           const cadcam::qnTPoint3d<float>& max) const
    {
        return Ardeval::GetSubVolumeRangeForBox(axes, min, max);
    }

    // Nails [first, end) of sub-volume s along the axis, clipped to the field.
    void GetNailRange(int axis, std::int32_t s, std::int32_t& first, std::int32_t& end) const
    {
        const SubVolumeAxis& a = axes.Get(axis);
        first = s * a.edge;
        end = first + a.edge;
        if (first < 0)
            first = 0;
        if (end > a.scaling.count)
            end = a.scaling.count;
        if (first > a.scaling.count)
            first = a.scaling.count;
    }

    std::vector<T> elements;
    SubVolumeLayout axes;
    qnvTDimensionalContainer3d<SX> fieldScalings;
};

template <typename T>
using qnvFieldSubVolumes =
    qnvFieldSubVolumes3d<ArdevalUtil::qnFieldCoordinateScaling, ArdevalUtil::qnFieldCoordinateScaling,
                         ArdevalUtil::qnFieldCoordinateScaling, T>;

// Which moves' swept boxes meet each sub-volume: ascending move indices
// without repeats, built in one sweep.
class qnvSubVolumeMoveMap
{
public:
    using Box = cadcam::qnTPoint3d<float>;
    // Supplies the swept box of move i (false: the move has an empty box).
    class BoxSource
    {
    public:
        virtual std::uint64_t GetMoveCount() const = 0;
        virtual bool GetSweptBox(std::uint64_t index, Box& min, Box& max) const = 0;

    protected:
        ~BoxSource() = default;
    };

    // Every box is grown by the tolerance on each side before it is placed.
    qnvSubVolumeMoveMap(const SubVolumeLayout& layout, const BoxSource& boxes, float tolerance);

    const std::vector<std::uint64_t>& GetMoves(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        return moves(x, y, z);
    }
    // Outer capacity x 24 plus every inner vector's capacity in bytes.
    std::uint64_t GetMemorySize() const;

    SubVolumeLayout layout;
    qnvFieldSubVolumes<std::vector<std::uint64_t>> moves;
};
} // namespace Ardeval
