#pragma once
// Blocks of nails over the field of a three-direction stock. Every operation
// that works region by region (rendering, chunks, the move cache, linking,
// refinement) divides the field the same way: `edge` nails per sub-volume
// along each axis, the last one along an axis possibly shorter, one element
// per sub-volume with x running fastest, then y, then z.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
// One value per axis, X, Y, Z.
template <typename TX, typename TY = TX, typename TZ = TX> struct qnvTDimensionalContainer3d
{
    TX x;
    TY y;
    TZ z;
};

// Three-way access for triples of one type; other numbers throw
// "Index out of range in qnvTDimensionalContainer3d::Get!".
template <typename T> T& Get(qnvTDimensionalContainer3d<T, T, T>& values, int axis);
template <typename T> const T& Get(const qnvTDimensionalContainer3d<T, T, T>& values, int axis);
[[noreturn]] void ThrowContainerIndexOutOfRange();

template <typename T> T& Get(qnvTDimensionalContainer3d<T, T, T>& values, int axis)
{
    switch (axis)
    {
    case 0:
        return values.x;
    case 1:
        return values.y;
    case 2:
        return values.z;
    default:
        ThrowContainerIndexOutOfRange();
    }
}

template <typename T> const T& Get(const qnvTDimensionalContainer3d<T, T, T>& values, int axis)
{
    return Get(const_cast<qnvTDimensionalContainer3d<T, T, T>&>(values), axis);
}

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
        : axes{SubVolumeAxis::Divide(scalingX, edgeX), SubVolumeAxis::Divide(scalingY, edgeY),
               SubVolumeAxis::Divide(scalingZ, edgeZ)},
          fieldScalings{scalingX, scalingY, scalingZ}
    {
        elements.assign(ElementCount(), initial);
    }
    explicit qnvFieldSubVolumes3d(const SubVolumeLayout& layout, const T& initial = T())
        : qnvFieldSubVolumes3d(layout.x.scaling, layout.y.scaling, layout.z.scaling, layout.x.edge,
                               layout.y.edge, layout.z.edge, initial)
    {
    }
    qnvFieldSubVolumes3d(const qnvFieldSubVolumes3d&) = default;
    qnvFieldSubVolumes3d& operator=(const qnvFieldSubVolumes3d&) = default;
    virtual ~qnvFieldSubVolumes3d() = default;

    std::int32_t GetCountX() const { return axes.x.count; }
    std::int32_t GetCountY() const { return axes.y.count; }
    std::int32_t GetCountZ() const { return axes.z.count; }
    std::size_t ElementCount() const
    {
        if (axes.x.count <= 0 || axes.y.count <= 0 || axes.z.count <= 0)
            return 0;
        return static_cast<std::size_t>(axes.x.count) * static_cast<std::size_t>(axes.y.count) *
               static_cast<std::size_t>(axes.z.count);
    }
    std::size_t IndexOf(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        return static_cast<std::size_t>(x) +
               static_cast<std::size_t>(axes.x.count) *
                   (static_cast<std::size_t>(y) +
                    static_cast<std::size_t>(axes.y.count) * static_cast<std::size_t>(z));
    }
    void CoordinatesOf(std::size_t index, std::int32_t& x, std::int32_t& y, std::int32_t& z) const
    {
        const auto cx = static_cast<std::size_t>(axes.x.count), cy = static_cast<std::size_t>(axes.y.count);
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
        const SubVolumeAxis& a = Get(axes, axis);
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
    qnvTDimensionalContainer3d<SX, SY, SZ> fieldScalings;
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
