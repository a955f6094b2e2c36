#pragma once
// A sphere of radius R whose lowest point rides on moves of a tool whose axis
// turns: its centre runs along p(t) + o(t) R, o the linearly interpolated,
// normalised axis. Stamping in frames of a fixed orientation displaces every
// centre by at most delta from that curve, so a cut lies between the lower
// envelopes of the spheres of radius R + delta and R - delta around the
// curve's centres (dense samples), each capped by the stock's top.
#include <vector>

namespace sioracle
{
struct TurningMove
{
    double start[3];
    double end[3];
    double startAxis[3];
    double endAxis[3];
};

struct EnvelopeBand
{
    double low;
    double high;
};

class TurningSphereOracle
{
public:
    TurningSphereOracle(const std::vector<TurningMove>& moves, double radius, int samplesPerMove = 4000);

    // The band a nail's height must lie in, for a stock top `original`.
    EnvelopeBand Band(double x, double y, double original, double delta) const;

private:
    std::vector<double> m_centres; // x, y, z triples
    double m_radius;
};
} // namespace sioracle
