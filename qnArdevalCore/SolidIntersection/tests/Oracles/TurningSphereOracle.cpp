/*
 * Samples the centre path of a sphere once in the constructor and, for a queried nail, scans all
 * stored centres for the lowest underside of a slightly larger and a slightly smaller sphere.
 */
#include "Oracles/TurningSphereOracle.h"

#include <algorithm>
#include <cmath>

namespace sioracle
{
TurningSphereOracle::TurningSphereOracle(const std::vector<TurningMove>& moves, double radius, int samples)
    : m_radius(radius)
{
    for (const TurningMove& m : moves)
    {
        for (int k = 0; k <= samples; ++k)
        {
            const double t = double(k) / samples;
            double o[3], length = 0.0;
            for (int c = 0; c < 3; ++c)
            {
                o[c] = m.startAxis[c] + (m.endAxis[c] - m.startAxis[c]) * t;
                length += o[c] * o[c];
            }
            // The chord between two unit axes is shorter than 1, so without this division the
            // centre would come nearer to the tip than the radius.
            length = std::sqrt(length);
            for (int c = 0; c < 3; ++c)
                m_centres.push_back(m.start[c] + (m.end[c] - m.start[c]) * t + o[c] / length * radius);
        }
    }
}

EnvelopeBand TurningSphereOracle::Band(double x, double y, double original, double delta) const
{
    EnvelopeBand band{original, original};
    // Delta must not exceed the radius. With radius 2, delta 0.1 and a centre at height 5 right
    // over the nail, low is 5 - 2.1 = 2.9 and high is 5 - 1.9 = 3.1.
    const double ro = m_radius + delta, ri = m_radius - delta;
    for (std::size_t k = 0; k + 2 < m_centres.size(); k += 3)
    {
        const double dx = m_centres[k] - x, dy = m_centres[k + 1] - y, z = m_centres[k + 2];
        const double d2 = dx * dx + dy * dy;
        if (d2 <= ro * ro)
            band.low = std::min(band.low, z - std::sqrt(ro * ro - d2));
        // A nail between the two radii lowers only low here; high keeps the stock top.
        if (d2 <= ri * ri)
            band.high = std::min(band.high, z - std::sqrt(ri * ri - d2));
    }
    return band;
}
} // namespace sioracle
