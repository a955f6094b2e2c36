#pragma once
// Axis-aligned boxes of the geometry library. The empty box has min at +E and
// max at -E (E = 3e38 for float, 1e308 for double), so it is the neutral
// element of the union; reading or inflating it throws.
#include "cadcam/qnTPoint.h"

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace detail
{
[[noreturn]] void ThrowUninitializedBoundingBox();
} // namespace detail

// The sentinel of the empty box: deliberately not the largest finite value.
template <typename T> struct qnEmptyBoxValue;
template <> struct qnEmptyBoxValue<float>
{
    static constexpr float value = 3e38f;
};
template <> struct qnEmptyBoxValue<double>
{
    static constexpr double value = 1e308;
};

template <typename T> class qn3dBoundingBox
{
public:
    using point_type = qnTPoint3d<T>;
    static constexpr T kEmpty = qnEmptyBoxValue<T>::value;

    point_type min;
    point_type max;

    qn3dBoundingBox() : min(kEmpty, kEmpty, kEmpty), max(-kEmpty, -kEmpty, -kEmpty) {}
    // The corners in any order.
    qn3dBoundingBox(const point_type& a, const point_type& b) { SetFromPoints(a, b); }

    void SetFromPoints(const point_type& a, const point_type& b)
    {
        min.Set(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
        max.Set(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    }

    void SetEmpty()
    {
        min.Set(kEmpty, kEmpty, kEmpty);
        max.Set(-kEmpty, -kEmpty, -kEmpty);
    }

    // A NaN coordinate differs from the sentinel, so such a box counts as initialised.
    bool IsInitialized() const
    {
        return !(min.x == kEmpty && min.y == kEmpty && min.z == kEmpty && max.x == -kEmpty &&
                 max.y == -kEmpty && max.z == -kEmpty);
    }

    void CheckInitialized() const
    {
        if (!IsInitialized())
            detail::ThrowUninitializedBoundingBox();
    }

    const point_type& GetMin() const
    {
        CheckInitialized();
        return min;
    }
    const point_type& GetMax() const
    {
        CheckInitialized();
        return max;
    }
    T GetLengthX() const
    {
        CheckInitialized();
        return max.x - min.x;
    }
    T GetLengthY() const
    {
        CheckInitialized();
        return max.y - min.y;
    }
    T GetLengthZ() const
    {
        CheckInitialized();
        return max.z - min.z;
    }
    // The three edge lengths as one vector.
    point_type GetLengths() const
    {
        CheckInitialized();
        return max - min;
    }

    T GetDiagonalLength() const
    {
        const point_type d = GetLengths();
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    }

    // Negative amounts shrink; a strictly negative edge empties the box, a zero edge does not.
    qn3dBoundingBox& Inflate(T dx, T dy, T dz)
    {
        CheckInitialized();
        min.x -= dx;
        min.y -= dy;
        min.z -= dz;
        max.x += dx;
        max.y += dy;
        max.z += dz;
        if (max.x - min.x < T(0) || max.y - min.y < T(0) || max.z - min.z < T(0))
            SetEmpty();
        return *this;
    }

    // Union; no initialisation check, the empty box leaves the other side unchanged.
    qn3dBoundingBox& operator+=(const qn3dBoundingBox& o)
    {
        min.Set(std::min(min.x, o.min.x), std::min(min.y, o.min.y), std::min(min.z, o.min.z));
        max.Set(std::max(max.x, o.max.x), std::max(max.y, o.max.y), std::max(max.z, o.max.z));
        return *this;
    }

    void AddPoint(const point_type& p)
    {
        min.Set(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max.Set(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }

    // Whether o lies inside this box, faces included; a NaN on either side gives false.
    bool IsContain(const qn3dBoundingBox& o) const
    {
        return min.x <= o.min.x && min.y <= o.min.y && min.z <= o.min.z && max.x >= o.max.x &&
               max.y >= o.max.y && max.z >= o.max.z;
    }

    bool operator==(const qn3dBoundingBox& o) const { return min == o.min && max == o.max; }
    bool operator!=(const qn3dBoundingBox& o) const { return !(*this == o); }
};

template <typename T> class qn2dBoundingBox
{
public:
    using point_type = qnTPoint2d<T>;
    static constexpr T kEmpty = qnEmptyBoxValue<T>::value;

    point_type min;
    point_type max;

    qn2dBoundingBox() : min(kEmpty, kEmpty), max(-kEmpty, -kEmpty) {}
    qn2dBoundingBox(const point_type& a, const point_type& b) { SetFromPoints(a, b); }

    void SetFromPoints(const point_type& a, const point_type& b)
    {
        min.Set(std::min(a.x, b.x), std::min(a.y, b.y));
        max.Set(std::max(a.x, b.x), std::max(a.y, b.y));
    }

    void SetEmpty()
    {
        min.Set(kEmpty, kEmpty);
        max.Set(-kEmpty, -kEmpty);
    }

    bool IsInitialized() const
    {
        return !(min.x == kEmpty && min.y == kEmpty && max.x == -kEmpty && max.y == -kEmpty);
    }

    void CheckInitialized() const
    {
        if (!IsInitialized())
            detail::ThrowUninitializedBoundingBox();
    }

    const point_type& GetMin() const
    {
        CheckInitialized();
        return min;
    }
    const point_type& GetMax() const
    {
        CheckInitialized();
        return max;
    }
    T GetLengthX() const
    {
        CheckInitialized();
        return max.x - min.x;
    }
    T GetLengthY() const
    {
        CheckInitialized();
        return max.y - min.y;
    }
    point_type GetLengths() const
    {
        CheckInitialized();
        return max - min;
    }

    T GetDiagonal() const
    {
        const point_type d = GetLengths();
        return std::sqrt(d.x * d.x + d.y * d.y);
    }

    qn2dBoundingBox& Inflate(T dx, T dy)
    {
        CheckInitialized();
        min.x -= dx;
        min.y -= dy;
        max.x += dx;
        max.y += dy;
        if (max.x - min.x < T(0) || max.y - min.y < T(0))
            SetEmpty();
        return *this;
    }

    qn2dBoundingBox& Merge(const qn2dBoundingBox& o)
    {
        min.Set(std::min(min.x, o.min.x), std::min(min.y, o.min.y));
        max.Set(std::max(max.x, o.max.x), std::max(max.y, o.max.y));
        return *this;
    }

    void AddPoint(const point_type& p)
    {
        min.Set(std::min(min.x, p.x), std::min(min.y, p.y));
        max.Set(std::max(max.x, p.x), std::max(max.y, p.y));
    }

    bool operator==(const qn2dBoundingBox& o) const { return min == o.min && max == o.max; }
    bool operator!=(const qn2dBoundingBox& o) const { return !(*this == o); }
};
} // namespace cadcam
