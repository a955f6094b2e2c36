#pragma once
// Splits a simple closed polygon into the fewest convex pieces whose corners
// are polygon vertices (cuts run along diagonals), by a memoised dynamic
// programme over sub-polygons; every piece comes back as a closed
// counter-clockwise polyline.
#include "cadcam/qn2dPolyLine.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace cadcam
{
class qn2dConvexDecomposition
{
public:
    using PolyLine = qn2dPolyLine<double>;
    using Point = qnTPoint2d<double>;
    // A cut between two vertices of the counter-clockwise vertex list.
    using Diagonal = std::pair<int, int>;
    using Diagonals = std::vector<Diagonal>;

    // The same turn at every corner (straight corners ignored); up to 3 points are convex.
    static bool IsPolyLineConvex(const PolyLine& polyLine);
    // Appends the pieces; the polyline itself is not changed.
    static void Solve(const PolyLine& polyLine, std::vector<PolyLine>& pieces);

    // The cuts of a minimum convex partition of a counter-clockwise simple polygon (no closing point).
    static Diagonals MinimumConvexPartition(const std::vector<Point>& vertices);

private:
    class Partition;

    static void ValidateInput(const PolyLine& polyLine);
    // The counter-clockwise vertex list of a closed polyline.
    static std::vector<Point> Convert(const PolyLine& polyLine);
    static void TracePieces(const std::vector<Point>& vertices, const Diagonals& diagonals,
                            std::vector<PolyLine>& pieces);
    // The sharpest left turn at B scores lowest.
    static double GetAngleCos(const Point& P, const Point& B, const Point& C);
};
} // namespace cadcam
