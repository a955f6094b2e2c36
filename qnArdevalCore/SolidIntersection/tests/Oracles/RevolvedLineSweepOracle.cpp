#include "Oracles/RevolvedLineSweepOracle.h"

#include <algorithm>
#include <cmath>

namespace sioracle
{
namespace
{
void Take(Crossings& c, double z)
{
    if (!c.any)
    {
        c.any = true;
        c.lowest = c.highest = z;
        return;
    }
    c.lowest = std::min(c.lowest, z);
    c.highest = std::max(c.highest, z);
}
} // namespace

Crossings SweptRevolvedLineCrossings(const RevolvedLine& line, const AxisMove& move, double x, double y)
{
    Crossings c;
    const double uMin = std::min(0.0, move.length), uMax = std::max(0.0, move.length);
    if (move.axis == 2)
    {
        // r(t) = rho picks t; the band runs along the move.
        const double rho = std::hypot(x - move.start[0], y - move.start[1]);
        const double dr = line.r2 - line.r1;
        if (std::fabs(dr) < 1e-12)
            return c;
        const double t = (rho - line.r1) / dr;
        if (t < 0.0 || t > 1.0)
            return c;
        const double ht = t * line.h;
        Take(c, move.start[2] + move.sign * (ht + uMin));
        Take(c, move.start[2] + move.sign * (ht + uMax));
        return c;
    }
    const double along = move.axis == 0 ? x : y, across = move.axis == 0 ? y : x;
    const double u = (along - move.start[move.axis]) * move.sign;
    const double dy = across - move.start[1 - move.axis];
    const int steps = 1500;
    for (int k = 0; k <= steps; ++k)
    {
        const double t = double(k) / steps;
        const double r = line.r1 + t * (line.r2 - line.r1), ht = t * line.h;
        if (u < ht + uMin || u > ht + uMax || std::fabs(dy) > r)
            continue;
        const double s = std::sqrt(r * r - dy * dy);
        Take(c, move.start[2] - s);
        Take(c, move.start[2] + s);
    }
    return c;
}

bool InsideProfile(const std::vector<std::pair<double, double>>& points, double r, double h)
{
    bool inside = false;
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++)
    {
        const double ri = points[i].first, hi = points[i].second;
        const double rj = points[j].first, hj = points[j].second;
        if ((hi > h) != (hj > h) && r < (rj - ri) * (h - hi) / (hj - hi) + ri)
            inside = !inside;
    }
    return inside;
}
} // namespace sioracle
