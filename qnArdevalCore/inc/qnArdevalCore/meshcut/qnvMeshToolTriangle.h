#pragma once
// A triangle of a mesh-tool surface in world coordinates: three points, then
// a normal that tells the outside. The normal need not be unit: built from
// three points it is the cross product (p1 - p0) x (p2 - p0).
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
struct qnvMeshToolTriangle
{
    using Point = cadcam::qnTPoint3d<float>;

    Point m_p[3];
    Point normal;

    qnvMeshToolTriangle() = default;
    qnvMeshToolTriangle(const Point& p0, const Point& p1, const Point& p2) : m_p{p0, p1, p2} { ComputeNormal(); }
    qnvMeshToolTriangle(const Point& p0, const Point& p1, const Point& p2, const Point& n) : m_p{p0, p1, p2}, normal(n)
    {
    }

    void ComputeNormal()
    {
        const Point& a = m_p[0];
        const Point& b = m_p[1];
        const Point& c = m_p[2];
        normal = Point((b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                       (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                       (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
    }
    void FlipNormal() { normal = Point(-normal.x, -normal.y, -normal.z); }
};
} // namespace Ardeval
