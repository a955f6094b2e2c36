/*
 * Splits a point's offset from the base point into an axial part and a radial remainder and
 * compares the latter with the outline's radius there. Crossings sees the body through Inside
 * alone, walking it along a line and bisecting each change, so both methods share one definition
 * of the body, grown or not.
 */
#include "Oracles/RevolvedProfileOracle.h"

#include <algorithm>
#include <cmath>

namespace oracle
{
bool RevolvedProfileBody::Inside(const double (&p)[3], double grow) const
{
    const double d[3] = {p[0] - point[0], p[1] - point[1], p[2] - point[2]};
    const double s = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
    if (outline.empty() || s < outline.front().first - grow || s > outline.back().first + grow)
        return false;
    const double r[3] = {d[0] - s * axis[0], d[1] - s * axis[1], d[2] - s * axis[2]};
    const double rho = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    // Past the ends the end pieces run on, so a convex body stays convex.
    std::size_t i = 0;
    // Stops at the last piece at the latest: with outline s values 0, 1, 3 and grow 2, a point at
    // s = 5 ends at i = 1 and extends the piece from 1 to 3.
    while (i + 2 < outline.size() && s > outline[i + 1].first)
        ++i;
    const auto& a = outline[i];
    // With a single outline point, a and b coincide and its radius holds throughout.
    const auto& b = outline[std::min(i + 1, outline.size() - 1)];
    const double radius =
        b.first > a.first ? a.second + (b.second - a.second) * (s - a.first) / (b.first - a.first) : a.second;
    return rho <= radius + grow;
}

std::vector<std::pair<double, double>> RevolvedProfileBody::Crossings(const double (&through)[3], int k,
                                                                      double t0, double t1, double grow) const
{
    const auto at = [&](double t)
    {
        double p[3] = {through[0], through[1], through[2]};
        p[k] = t;
        return Inside(p, grow);
    };
    // The change between a and b (inside(a) != inside(b)), to 1e-10.
    const auto edge = [&](double a, double b)
    {
        const bool ia = at(a);
        for (int i = 0; i < 60 && b - a > 1e-10; ++i)
        {
            const double m = 0.5 * (a + b);
            (at(m) == ia ? a : b) = m;
        }
        return 0.5 * (a + b);
    };
    std::vector<std::pair<double, double>> out;
    // Steps are at most 2e-3 long; a stretch or gap lying wholly between two samples goes
    // unnoticed.
    const int steps = int(std::ceil((t1 - t0) / 2e-3));
    bool inside = at(t0);
    double start = t0;
    for (int i = 1; i <= steps; ++i)
    {
        const double a = t0 + (t1 - t0) * (i - 1) / steps, b = t0 + (t1 - t0) * i / steps;
        if (at(b) == inside)
            continue;
        const double e = edge(a, b);
        if (inside)
            out.emplace_back(start, e);
        else
            start = e;
        inside = !inside;
    }
    if (inside)
        out.emplace_back(start, t1);
    return out;
}
} // namespace oracle
