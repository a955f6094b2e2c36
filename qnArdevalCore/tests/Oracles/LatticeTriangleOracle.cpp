/*
 * Lists the grid points a triangle covers by trying columns, then rows, against its three edges,
 * with Cross telling in long double which side of an edge a point lies on. The result is therefore
 * ordered by i, then j, and a triangle of zero area returns an empty list before any point is
 * tried.
 */
#include "Oracles/LatticeTriangleOracle.h"

#include <algorithm>
#include <cmath>

namespace oracle
{
namespace
{
long double Cross(const Point2& a, const Point2& b, long double px, long double py)
{
    return ((long double)b.x - a.x) * (py - a.y) - ((long double)b.y - a.y) * (px - a.x);
}
} // namespace

std::vector<std::pair<int, int>> CoveredLatticePoints(const Point2& a, const Point2& b, const Point2& c, int countI,
                                                      int countJ)
{
    std::vector<std::pair<int, int>> covered;
    const Point2 v[3] = {a, b, c};
    if (Cross(a, b, c.x, c.y) == 0.0L)
        return covered;
    const double minX = std::min({a.x, b.x, c.x});
    const double maxX = std::max({a.x, b.x, c.x});
    for (int i = 0; i < countI; ++i)
    {
        if (!(minX <= i && i < maxX))
            continue;
        for (int j = 0; j < countJ; ++j)
        {
            bool inside = true;
            for (int e = 0; e < 3 && inside; ++e)
            {
                Point2 p = v[e], q = v[(e + 1) % 3];
                const Point2& third = v[(e + 2) % 3];
                if (p.x == q.x)
                    continue;
                // Running the edge from left to right makes a positive Cross mean above it,
                // whatever the winding of the triangle.
                if (p.x > q.x)
                    std::swap(p, q);
                // A point exactly on an edge gives 0, so of two triangles sharing that edge only
                // the one above it takes the point.
                const long double side = Cross(p, q, i, j);
                // The third vertex above the edge makes it a lower edge.
                inside = Cross(p, q, third.x, third.y) > 0.0L ? side >= 0.0L : side < 0.0L;
            }
            if (inside)
                covered.emplace_back(i, j);
        }
    }
    return covered;
}
} // namespace oracle
