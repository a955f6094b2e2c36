#pragma once
// One indexed triangle of a mesh: three point indices and the normal as stored
// (nothing here normalises it), plus the member types shared by meshes and
// triangle collectors.
#include <cadcam/qnTPoint.h>
#include <misc/qnAutoPointer.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cadcam
{
namespace detail
{
// Out of line: keeps the range exception out of this widely used header.
[[noreturn]] void ThrowIndexRange(std::size_t maxIndex, std::size_t index);
} // namespace detail

template <typename T, typename TPoint, typename TNormal> class qnTTriangle
{
public:
    using value_type = T;
    using point_type = TPoint;
    using normal_type = TNormal;

    std::uint32_t indices[3] = {0, 0, 0};
    TNormal normal;

    qnTTriangle() = default;
    qnTTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, const TNormal& n) : indices{i0, i1, i2}, normal(n)
    {
    }

    // Corner 0, 1 or 2; any other corner throws misc::qnIdxRangeException (maximum 2).
    std::uint32_t& operator[](std::size_t corner)
    {
        if (corner > 2)
            detail::ThrowIndexRange(2, corner);
        return indices[corner];
    }
    const std::uint32_t& operator[](std::size_t corner) const
    {
        if (corner > 2)
            detail::ThrowIndexRange(2, corner);
        return indices[corner];
    }

    const TNormal& GetNormal() const { return normal; }
    void SetNormal(const TNormal& n) { normal = n; }
};

// How a mesh reaches the three coordinates of its point type. Point types that
// carry extra data derive from qnTPoint3d; others specialise this.
template <typename TPoint> struct qnMeshPointTraits
{
    template <typename T> static const qnTPoint3d<T>& Position(const TPoint& p)
    {
        return static_cast<const qnTPoint3d<T>&>(p);
    }
    template <typename T> static void SetPosition(TPoint& p, const qnTPoint3d<T>& position)
    {
        static_cast<qnTPoint3d<T>&>(p) = position;
    }
    template <typename T> static TPoint FromPosition(const qnTPoint3d<T>& position)
    {
        TPoint p{};
        SetPosition<T>(p, position);
        return p;
    }
};

template <typename T, typename TPoint, typename TNormal> class qnContainerMeshDefines
{
public:
    using value_type = T;
    using point_type = TPoint;
    using normal_type = TNormal;
    using position_type = qnTPoint3d<T>;
    using triangle_type = qnTTriangle<T, TPoint, TNormal>;
    using PointVector = std::vector<TPoint>;
    using TriangleVector = std::vector<triangle_type>;
    using PointVectorPtr = misc::qnAutoPointer<PointVector>;
    using TriangleVectorPtr = misc::qnAutoPointer<TriangleVector>;
    using PointIterator = typename PointVector::iterator;
    using PointConstIterator = typename PointVector::const_iterator;
};
} // namespace cadcam
