#pragma once
// The volume a wire capsule (a segment thickened by a radius) sweeps along a
// move, brute force and in double, independent of the scanning code: the
// wire positions of the move are a chain of segments, and between two
// consecutive ones dense positions interpolate both ends linearly. Along any
// line the covered set is the union of the capsule-line intervals over all
// positions, merged.
#include <vector>

namespace sioracle
{
struct WireVec
{
    double x = 0.0, y = 0.0, z = 0.0;
};

struct WireSeg
{
    WireVec start;
    WireVec end;
};

struct LineInterval
{
    double low;
    double high;
};

// The parameters s of origin + s direction (unit) within radius of the
// segment; false when the line misses the capsule.
bool CapsuleLineInterval(const WireSeg& wire, double radius, const WireVec& origin, const WireVec& direction,
                         double& low, double& high);

class WireSweepOracle
{
public:
    // positions: the wire at the step borders, the move's start first;
    // samples: dense positions per step (>= 1).
    WireSweepOracle(std::vector<WireSeg> positions, int samples);

    // The merged covered intervals of the line for capsules of that radius.
    std::vector<LineInterval> Cover(const WireVec& origin, const WireVec& direction, double radius) const;
    // Half the largest distance two neighbouring samples' ends lie apart: the
    // samples' union grown by it holds every position in between.
    double SamplingGap() const;
    const std::vector<WireSeg>& Samples() const { return samples; }

private:
    std::vector<WireSeg> samples;
};

// Whether every interval of `inner`, shrunk by tol at both ends, lies in the
// union of `outer`.
bool CoveredBy(const std::vector<LineInterval>& inner, const std::vector<LineInterval>& outer, double tol);
// The intervals clipped to [low, high].
std::vector<LineInterval> Clip(const std::vector<LineInterval>& intervals, double low, double high);
} // namespace sioracle
