#pragma once
// An independent model of a closed region of the plane bounded by straight
// pieces and circular arcs, for differential tests of the cuts of line
// fields: which stretches of an axis-parallel line lie in the region,
// boundary included. Each line is met analytically with every piece
// (line-line and line-circle crossings, pieces lying on the line by their
// ends); between consecutive meeting points the midpoint decides, by its
// distance from the boundary (within 1e-9 is inside) or else by the parity
// of the crossings of a ray in a fixed oblique direction. Single points are
// not stretches. Nothing of the code under test is used.
#include <utility>
#include <vector>

namespace oracle
{
struct PlaneRegionPiece
{
    bool isArc = false;
    // Start and end point.
    double ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    // Arcs: centre, radius, start angle and signed sweep in radians.
    double cx = 0.0, cy = 0.0, radius = 0.0, startAngle = 0.0, sweep = 0.0;
};

class PlaneRegionOracle
{
public:
    using Stretch = std::pair<double, double>;

    explicit PlaneRegionOracle(std::vector<PlaneRegionPiece> boundary);

    // The region mirrored about the x axis (y negated).
    PlaneRegionOracle MirroredY() const;

    // The stretches of the line y = c (across = 1, coordinates along x) or
    // x = c (across = 0, coordinates along y) that lie in the region,
    // sorted and merged.
    std::vector<Stretch> CoveredStretches(int across, double c) const;

    // Whether the point lies in the region or on its boundary (within 1e-9).
    bool Contains(double x, double y) const;
    double DistanceToBoundary(double x, double y) const;

    const std::vector<PlaneRegionPiece>& Boundary() const { return m_boundary; }

private:
    std::vector<PlaneRegionPiece> m_boundary;
};
} // namespace oracle
