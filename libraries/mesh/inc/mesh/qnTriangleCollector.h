#pragma once
// Collects triangles one at a time as a soup (three points per triangle),
// dropping degenerate ones and refusing infinite coordinates; a mesh's
// SetFromCollector then joins coincident points into an indexed mesh.
#include "mesh/qnTTriangle.h"

#include <cmath>
#include <limits>

namespace cadcam
{
namespace detail
{
// misc::qnException 3514 "Operation failed because meshes have infinity points".
[[noreturn]] void ThrowInfinityPoints();

template <typename T> struct qnCollectorLimits;
template <> struct qnCollectorLimits<float>
{
    static constexpr double huge = 3e38;
};
template <> struct qnCollectorLimits<double>
{
    static constexpr double huge = 1e308;
};
} // namespace detail

template <typename T> class qnTriangleCollector
{
public:
    using point_type = qnTPoint3d<T>;
    using triangle_type = qnTTriangle<T, point_type, point_type>;
    using PointVector = std::vector<point_type>;
    using TriangleVector = std::vector<triangle_type>;

    misc::qnAutoPointer<TriangleVector> triangles;
    misc::qnAutoPointer<PointVector> points;
    T tolerance;

    explicit qnTriangleCollector(T tol)
        : triangles(new TriangleVector()), points(new PointVector()), tolerance(tol)
    {
    }
    ~qnTriangleCollector()
    {
        points.Reset();
        triangles.Reset();
    }
    qnTriangleCollector(const qnTriangleCollector&) = default;
    qnTriangleCollector& operator=(const qnTriangleCollector&) = default;

    // Skips triangles with two close corners or a vanishing cross product;
    // throws 3514 for a coordinate above the huge limit (NaN passes).
    void AddTriangle(const point_type& p0, const point_type& p1, const point_type& p2,
                     const point_type& normal)
    {
        if (AreClose(p0, p1) || AreClose(p1, p2) || AreClose(p2, p0))
            return;
        if (IsHuge(p0) || IsHuge(p1) || IsHuge(p2))
            detail::ThrowInfinityPoints();
        const point_type a = p2 - p1;
        const point_type b = p0 - p1;
        const point_type c = a.Cross(b);
        const T tiny = TinyLimit();
        if (std::fabs(c.x) < tiny && std::fabs(c.y) < tiny && std::fabs(c.z) < tiny)
            return;
        PointVector& pts = *points;
        TriangleVector& tris = *triangles;
        // Room first, so that a failed allocation leaves both arrays as they were.
        if (pts.capacity() < pts.size() + 3)
            pts.reserve(pts.size() < 16 ? 48 : pts.size() * 2);
        if (tris.capacity() == tris.size())
            tris.reserve(tris.size() < 16 ? 16 : tris.size() * 2);
        pts.push_back(p0);
        pts.push_back(p1);
        pts.push_back(p2);
        const std::uint32_t n = static_cast<std::uint32_t>(pts.size());
        tris.emplace_back(n - 3, n - 2, n - 1, normal);
    }

    // With the normal of the corner order's right-hand rule, (p2 - p1) x (p0 - p1).
    void AddTriangle(const point_type& p0, const point_type& p1, const point_type& p2)
    {
        AddTriangle(p0, p1, p2, (p2 - p1).Cross(p0 - p1));
    }

    // The square root of the smallest positive normalised T.
    static T TinyLimit()
    {
        static const T tiny = std::sqrt(std::numeric_limits<T>::min());
        return tiny;
    }

private:
    bool AreClose(const point_type& a, const point_type& b) const
    {
        const double t = static_cast<double>(tolerance);
        return std::fabs(static_cast<double>(a.x) - static_cast<double>(b.x)) <= t &&
               std::fabs(static_cast<double>(a.y) - static_cast<double>(b.y)) <= t &&
               std::fabs(static_cast<double>(a.z) - static_cast<double>(b.z)) <= t;
    }
    static bool IsHuge(const point_type& p)
    {
        const double h = detail::qnCollectorLimits<T>::huge;
        return std::fabs(static_cast<double>(p.x)) > h || std::fabs(static_cast<double>(p.y)) > h ||
               std::fabs(static_cast<double>(p.z)) > h;
    }
};

extern template class qnTriangleCollector<float>;
extern template class qnTriangleCollector<double>;
} // namespace cadcam
