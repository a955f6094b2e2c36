/*
 * Answers support, bounding box and ray queries for a triangle and for a polytope given by indices
 * into a vertex base. Vertices are fetched through GetVertex at each query. The polytope tests all
 * its vertices and needs at least one, as its box starts from vertex 0.
 */
#include "collision/shapes/VertexShapes.h"

#include "SupportScan.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Among equal maxima the lowest index wins.
int BestOfThree(double d0, double d1, double d2)
{
    // Strict comparisons against d2 let earlier indices keep ties: (1, 4, 4) gives 1 and (5, 5, 5)
    // gives 0.
    if (d1 <= d0)
        return d0 < d2 ? 2 : 0;
    return d1 < d2 ? 2 : 1;
}
} // namespace

double DT_Triangle::SupportValue(const DT_Vec3& v) const
{
    const double d0 = Dot(v, GetVertex(0));
    const double d1 = Dot(v, GetVertex(1));
    const double d2 = Dot(v, GetVertex(2));
    return std::max(d0, std::max(d1, d2));
}

DT_Vec3 DT_Triangle::Support(const DT_Vec3& v) const
{
    const DT_Vec3 p[3] = {GetVertex(0), GetVertex(1), GetVertex(2)};
    return p[BestOfThree(Dot(v, p[0]), Dot(v, p[1]), Dot(v, p[2]))];
}

DT_BBox DT_Triangle::GetLocalBBox() const
{
    DT_BBox box = DT_BBox::FromPoint(GetVertex(0));
    box.Include(GetVertex(1));
    box.Include(GetVertex(2));
    return box;
}

bool DT_Triangle::RayCast(const DT_Vec3& source, const DT_Vec3& target, double& param, DT_Vec3& normal) const
{
    const DT_Vec3 p0 = GetVertex(0);
    const DT_Vec3 e1 = GetVertex(1) - p0;
    const DT_Vec3 e2 = GetVertex(2) - p0;
    const DT_Vec3 n = Cross(e1, e2);
    const DT_Vec3 r = target - source;
    const double delta = -Dot(n, r);
    // Parallel to the plane, or a triangle without area.
    if (std::fabs(delta) <= DBL_EPSILON * std::max(std::fabs(n.x), std::max(std::fabs(n.y), std::fabs(n.z))))
        return false;
    // Solves source + lambda * r = p0 + mu * e1 + nu * e2 by Cramer's rule. With p0 at the origin,
    // e1 = x, e2 = y, source (0.25, 0.5, 1) and r (0, 0, -2), delta is 2, lambda 0.5, mu 0.25 and
    // nu 0.5.
    const DT_Vec3 w = source - p0;
    const double lambda = Dot(n, w) / delta;
    // Written as a negated condition so that a NaN also counts as a miss.
    if (!(lambda >= 0.0 && lambda <= param))
        return false;
    const DT_Vec3 c = Cross(w, r);
    const double mu = Dot(e2, c) / delta;
    const double nu = -Dot(e1, c) / delta;
    if (!(mu >= 0.0 && mu <= 1.0 && nu >= 0.0 && mu + nu <= 1.0))
        return false;
    param = lambda;
    // Turned to face the source; its length is twice the triangle's area, not 1.
    normal = delta > 0.0 ? n : -n;
    return true;
}

DT_Polytope::DT_Polytope(const DT_VertexBase& base, std::uint32_t count, const std::uint32_t* indices)
    : m_base(base), m_count(count), m_index(new std::uint32_t[count])
{
    std::copy(indices, indices + count, m_index.get());
}

double DT_Polytope::SupportValue(const DT_Vec3& v) const
{
    double best;
    DT_ScanSupport(
        m_count, [this](std::uint32_t k) { return GetVertex(k); }, v, best);
    return best;
}

DT_Vec3 DT_Polytope::Support(const DT_Vec3& v) const
{
    double best;
    return GetVertex(DT_ScanSupport(
        m_count, [this](std::uint32_t k) { return GetVertex(k); }, v, best));
}

DT_BBox DT_Polytope::GetLocalBBox() const
{
    DT_BBox box = DT_BBox::FromPoint(GetVertex(0));
    for (std::uint32_t k = 1; k < m_count; ++k)
        box.Include(GetVertex(k));
    return box;
}
