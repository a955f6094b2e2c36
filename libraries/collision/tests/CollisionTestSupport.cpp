/*
 * Computes reference answers for pairs of small convex hulls by exhaustive search. BruteForceHull
 * turns points into faces, edges and normals; the other oracles work on that result. Separation,
 * depth and cast all project both hulls onto the same candidate axes, while distance compares
 * surface features directly through the Wm5 library. Cost grows with the fourth power of the point
 * count, so inputs must stay small.
 */
#include "CollisionTestSupport.h"

#include <Wm5DistPoint3Triangle3.h>
#include <Wm5DistSegment3Segment3.h>

#include <algorithm>
#include <cfloat>
#include <set>

namespace collisiontest
{
namespace
{
Wm5::Vector3d ToWm5(const DT_Vec3& p)
{
    return Wm5::Vector3d(p.x, p.y, p.z);
}

double Scale(const std::vector<DT_Vec3>& points)
{
    double s = 0.0;
    for (const DT_Vec3& p : points)
        s = std::max(s, std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z))));
    // The floor of 1 keeps the tolerances from vanishing for points near the origin.
    return std::max(s, 1.0);
}

// Starts inverted so the first point sets both ends. Callers unpack it by position, so lo must
// stay before hi.
struct Interval
{
    double lo = DBL_MAX;
    double hi = -DBL_MAX;
};

Interval Project(const std::vector<DT_Vec3>& points, const DT_Vec3& axis)
{
    Interval range;
    for (const DT_Vec3& p : points)
    {
        const double d = Dot(axis, p);
        range.lo = std::min(range.lo, d);
        range.hi = std::max(range.hi, d);
    }
    return range;
}
} // namespace

OracleHull BruteForceHull(const std::vector<DT_Vec3>& points)
{
    OracleHull hull;
    hull.points = points;
    const int n = static_cast<int>(points.size());
    // Points this close to a plane count as lying on it, which lets rounding leave coplanar points
    // in a face.
    const double eps = 1e-12 * Scale(points);
    std::set<std::array<int, 2>> edges;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k)
            {
                DT_Vec3 normal = Cross(points[j] - points[i], points[k] - points[i]);
                const double length = Length(normal);
                if (length < 1e-12)
                    continue;
                normal = normal / length;
                int above = 0;
                int below = 0;
                for (int m = 0; m < n; ++m)
                {
                    const double d = Dot(normal, points[m] - points[i]);
                    above += d > eps;
                    below += d < -eps;
                }
                // Points on both sides mean the plane cuts through the hull. Otherwise the triple
                // is a face, and the normal is flipped if the others lie above it. Coplanar points
                // yield every triple: a cube's square side gives four triangles and both diagonals
                // as edges, which repeats work but adds nothing outside the surface.
                if (above != 0 && below != 0)
                    continue;
                if (above != 0)
                    normal = -normal;
                hull.faces.push_back({i, j, k});
                hull.normals.push_back(normal);
                edges.insert({i, j});
                edges.insert({j, k});
                edges.insert({i, k});
            }
    hull.edges.assign(edges.begin(), edges.end());
    return hull;
}

std::vector<DT_Vec3> CandidateAxes(const OracleHull& a, const OracleHull& b)
{
    std::vector<DT_Vec3> axes = a.normals;
    axes.insert(axes.end(), b.normals.begin(), b.normals.end());
    for (const auto& ea : a.edges)
        for (const auto& eb : b.edges)
        {
            const DT_Vec3 c = Cross(a.points[ea[1]] - a.points[ea[0]], b.points[eb[1]] - b.points[eb[0]]);
            const double l = Length(c);
            // Parallel edges have no usable cross product; the unit length of the rest makes
            // projections true distances.
            if (l > 1e-12)
                axes.push_back(c / l);
        }
    return axes;
}

bool OracleSeparated(const OracleHull& a, const OracleHull& b)
{
    const std::vector<DT_Vec3> axes = CandidateAxes(a, b);
    // Touching hulls count as not separated: at a scale of 100 the gap must exceed 1e-7.
    const double slack = 1e-9 * std::max(Scale(a.points), Scale(b.points));
    for (const DT_Vec3& axis : axes)
    {
        const auto [loA, hiA] = Project(a.points, axis);
        const auto [loB, hiB] = Project(b.points, axis);
        if (loB > hiA + slack || loA > hiB + slack)
            return true;
    }
    return false;
}

double OracleDistance2(const OracleHull& a, const OracleHull& b)
{
    double best = DBL_MAX;
    const auto vertexFace = [&](const OracleHull& from, const OracleHull& to)
    {
        for (const DT_Vec3& p : from.points)
            for (const auto& f : to.faces)
            {
                const Wm5::Triangle3d triangle(ToWm5(to.points[f[0]]), ToWm5(to.points[f[1]]),
                                               ToWm5(to.points[f[2]]));
                best = std::min(best, Wm5::DistPoint3Triangle3d(ToWm5(p), triangle).GetSquared());
            }
    };
    // Closest points of separated hulls lie on a vertex and a face, in either role, or on two
    // edges. Only surfaces are measured, so a hull inside another would still get a positive
    // distance.
    vertexFace(a, b);
    vertexFace(b, a);
    for (const auto& ea : a.edges)
        for (const auto& eb : b.edges)
        {
            const Wm5::Segment3d sa(ToWm5(a.points[ea[0]]), ToWm5(a.points[ea[1]]));
            const Wm5::Segment3d sb(ToWm5(b.points[eb[0]]), ToWm5(b.points[eb[1]]));
            best = std::min(best, Wm5::DistSegment3Segment3d(sa, sb).GetSquared());
        }
    return best;
}

double OracleDepth(const OracleHull& a, const OracleHull& b, DT_Vec3& axis)
{
    double best = DBL_MAX;
    for (const DT_Vec3& u : CandidateAxes(a, b))
    {
        const auto [loA, hiA] = Project(a.points, u);
        const auto [loB, hiB] = Project(b.points, u);
        // Each axis offers two ways out. With a on [0, 4] and b on [3, 10], moving b by 4 - 3 = 1
        // along u clears a, while moving it along -u takes 10 - 0 = 10.
        if (hiA - loB < best)
        {
            best = hiA - loB;
            axis = u;
        }
        if (hiB - loA < best)
        {
            best = hiB - loA;
            axis = -u;
        }
    }
    return best;
}

bool OracleCastInterval(const OracleHull& a, const OracleHull& b, const DT_Vec3& source,
                        const DT_Vec3& target, double& first, double& last)
{
    first = 0.0;
    last = 1.0;
    const DT_Vec3 r = target - source;
    for (const DT_Vec3& axis : CandidateAxes(a, b))
    {
        const auto [loA, hiA] = Project(a.points, axis);
        const auto [loB, hiB] = Project(b.points, axis);
        const double c = Dot(axis, source);
        const double d = Dot(axis, r);
        // Not separated: loB + c + t d <= hiA and loA <= hiB + c + t d.
        if (d == 0.0)
        {
            if (loB + c > hiA || loA > hiB + c)
                return false;
            continue;
        }
        // With a on [0, 2], b on [0, 1], c = -5 and d = 10, the limits are 0.7 and 0.4, swapped to
        // overlap from 0.4 to 0.7. A negative d yields them already in order.
        double t1 = (hiA - loB - c) / d;
        double t2 = (loA - hiB - c) / d;
        if (t1 > t2)
            std::swap(t1, t2);
        first = std::max(first, t1);
        last = std::min(last, t2);
    }
    // Touching at a single t still counts as a hit. After a false result first and last hold no
    // usable interval.
    return first <= last;
}
} // namespace collisiontest
