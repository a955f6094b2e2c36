#pragma once
// Brute-force material intervals of a closed triangle mesh along one line
// parallel to a coordinate axis: every triangle is intersected with the line
// in double (a point on an edge counts for the triangles whose edge is a
// top-left edge of the projection, so a shared edge counts once), the
// crossings are sorted and paired by parity, and intervals that touch (a gap
// up to the tolerance) are joined.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace oracle
{
using Triangle3 = std::array<std::array<double, 3>, 3>;
using Intervals = std::vector<std::pair<double, double>>;

// Where the line along axis `nail` through the point whose other two
// coordinates are (u, v), in the order (nail + 1) % 3, (nail + 2) % 3, crosses
// the triangles, sorted; triangles parallel to the line are not crossed.
inline std::vector<double> RayCrossings(const std::vector<Triangle3>& triangles, int nail, double u, double v)
{
    const int a = (nail + 1) % 3, b = (nail + 2) % 3;
    std::vector<double> crossings;
    for (const Triangle3& t : triangles)
    {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k)
        {
            x[k] = t[k][a] - u;
            y[k] = t[k][b] - v;
        }
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
        if (area == 0.0)
            continue;
        const double s = area > 0 ? 1.0 : -1.0;
        double w[3];
        bool inside = true;
        for (int k = 0; k < 3 && inside; ++k)
        {
            const int p = (k + 1) % 3, q = (k + 2) % 3;
            // Edge p -> q, weight of vertex k at the origin.
            w[k] = s * (x[p] * y[q] - y[p] * x[q]);
            if (w[k] < 0.0)
                inside = false;
            else if (w[k] == 0.0)
            {
                const double ex = s * (x[q] - x[p]), ey = s * (y[q] - y[p]);
                const bool topLeft = (ey == 0.0 && ex < 0.0) || ey > 0.0;
                inside = topLeft;
            }
        }
        if (!inside)
            continue;
        const double sum = w[0] + w[1] + w[2];
        crossings.push_back((w[0] * t[0][nail] + w[1] * t[1][nail] + w[2] * t[2][nail]) / sum);
    }
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

// The crossings of that line paired by parity into material intervals.
inline Intervals RayIntervals(const std::vector<Triangle3>& triangles, int nail, double u, double v, double joinGap)
{
    const std::vector<double> crossings = RayCrossings(triangles, nail, u, v);
    Intervals out;
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2)
    {
        if (!out.empty() && crossings[k] - out.back().second <= joinGap)
            out.back().second = crossings[k + 1];
        else
            out.emplace_back(crossings[k], crossings[k + 1]);
    }
    return out;
}
} // namespace oracle
