#pragma once
// A brute-force coverage test of grid lattice points by a triangle, for the
// scan-conversion tests: every lattice point of the grid is tested against
// the three edge lines in long double. The half-open rule: a point belongs
// when min x <= i < max x, it lies on or above every edge the triangle lies
// above (lower edges) and strictly below every edge the triangle lies below
// (upper edges); vertical edges are decided by the x rule alone. Triangles of
// no area cover nothing.
#include <utility>
#include <vector>

namespace oracle
{
struct Point2
{
    double x;
    double y;
};

std::vector<std::pair<int, int>> CoveredLatticePoints(const Point2& a, const Point2& b, const Point2& c, int countI,
                                                      int countJ);
} // namespace oracle
