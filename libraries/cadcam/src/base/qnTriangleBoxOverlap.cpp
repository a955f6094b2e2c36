/*
 * Decides whether a triangle and a box overlap by searching for a separating axis: one on which
 * their projections are strictly apart proves they do not. Both variants try 13 axes: the triangle
 * normal, the three box axes and the nine cross products of box axes with triangle edges. When
 * none separates them the answer is overlap, and because the comparisons are strict, mere contact
 * counts as well.
 */
#include "cadcam/qnTriangleBoxOverlap.h"

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
using V = qnTPoint3d<float>;

// Whether the projections on `a` are strictly apart; `radius` is the box's.
inline bool Separates(const V& a, const qnTriangle3f& t, const V& centre, float radius)
{
    const float p0 = a.Dot(t[0]);
    const float p1 = a.Dot(t[1]);
    const float p2 = a.Dot(t[2]);
    const float lo = std::min(p0, std::min(p1, p2));
    const float hi = std::max(p0, std::max(p1, p2));
    const float c = a.Dot(centre);
    // The axis needs no unit length as long as the radius comes from the same axis: both sides
    // then scale alike.
    return lo > c + radius || hi < c - radius;
}

inline float AlignedRadius(const V& a, const V& h)
{
    // Half the length of the box's projection on `a`; h = (1, 2, 3) and a = (1, -1, 0) give 1 + 2
    // + 0 = 3.
    return std::fabs(a.x) * h.x + std::fabs(a.y) * h.y + std::fabs(a.z) * h.z;
}

inline float OrientedRadius(const V& a, const V (&u)[3], const V& h)
{
    return std::fabs(a.Dot(u[0])) * h.x + std::fabs(a.Dot(u[1])) * h.y + std::fabs(a.Dot(u[2])) * h.z;
}

// The triangle's plane: one value on the normal, so only the box can stick out.
inline bool PlaneSeparates(const V& n, const V& v0, const V& centre, float radius)
{
    const float d = n.Dot(v0);
    const float c = n.Dot(centre);
    return d > c + radius || d < c - radius;
}
} // namespace

bool IsIdentityAxes(const qnBoxAxes3f& axes)
{
    // Compared exactly, so axes off by a rounding error take the oriented test, which covers them
    // too.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (axes[r][c] != (r == c ? 1.0f : 0.0f))
                return false;
    return true;
}

bool TriangleOverlapsBox(const qnTriangle3f& triangle, const qnTPoint3d<float>& centre, const qnBoxAxes3f& axes,
                         const qnTPoint3d<float>& halfExtents)
{
    return IsIdentityAxes(axes) ? TriangleOverlapsAlignedBox(triangle, centre, halfExtents)
                                : TriangleOverlapsOrientedBox(triangle, centre, axes, halfExtents);
}

bool TriangleOverlapsAlignedBox(const qnTriangle3f& t, const qnTPoint3d<float>& centre,
                                const qnTPoint3d<float>& h)
{
    const V e1 = t[1] - t[0];
    const V e2 = t[2] - t[0];
    const V n = e1.Cross(e2);
    if (PlaneSeparates(n, t[0], centre, AlignedRadius(n, h)))
        return false;

    for (int axis = 0; axis < 3; ++axis)
    {
        // On a coordinate axis the projection is the coordinate itself: a triangle from 3 to 5
        // misses a box with centre 0 and half extent 2, as 3 > 0 + 2.
        const float lo = std::min(t[0][axis], std::min(t[1][axis], t[2][axis]));
        const float hi = std::max(t[0][axis], std::max(t[1][axis], t[2][axis]));
        if (lo > centre[axis] + h[axis] || hi < centre[axis] - h[axis])
            return false;
    }

    const V edges[3] = {e1, t[2] - t[1], t[0] - t[2]};
    const V unit[3] = {V(1, 0, 0), V(0, 1, 0), V(0, 0, 1)};
    for (const V& u : unit)
        for (const V& e : edges)
        {
            // An edge parallel to u gives a zero vector; projections and radius are then all 0 and
            // the axis separates nothing.
            const V a = u.Cross(e);
            if (Separates(a, t, centre, AlignedRadius(a, h)))
                return false;
        }
    return true;
}

bool TriangleOverlapsOrientedBox(const qnTriangle3f& t, const qnTPoint3d<float>& centre, const qnBoxAxes3f& axes,
                                 const qnTPoint3d<float>& h)
{
    // The rows of the matrix are the box axes.
    const V u[3] = {V(axes[0][0], axes[0][1], axes[0][2]), V(axes[1][0], axes[1][1], axes[1][2]),
                    V(axes[2][0], axes[2][1], axes[2][2])};
    const V e1 = t[1] - t[0];
    const V e2 = t[2] - t[0];
    const V n = e1.Cross(e2);
    if (PlaneSeparates(n, t[0], centre, OrientedRadius(n, u, h)))
        return false;

    // The half extent serves directly as radius, which holds only for unit axes perpendicular to
    // each other.
    for (int i = 0; i < 3; ++i)
        if (Separates(u[i], t, centre, h[static_cast<std::size_t>(i)]))
            return false;

    const V edges[3] = {e1, e2, t[2] - t[1]};
    for (const V& e : edges)
        for (const V& axis : u)
        {
            const V a = e.Cross(axis);
            if (Separates(a, t, centre, OrientedRadius(a, u, h)))
                return false;
        }
    return true;
}
} // namespace cadcam
