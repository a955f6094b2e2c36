#pragma once
// The feature point of a polygon whose vertex normals disagree: the point
// that best fits the vertices' tangent planes in the least-squares sense,
// solved by a singular value decomposition about the polygon's mass point.
// For a sharp edge the smallest singular value is dropped, so the point
// does not slide along the edge; the result is clamped into the stock box.
// Matrices are dense doubles stored column by column.
#include <qnArdevalCore/triangulation/nailneighbour/qnvTriangulatorData.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Components
{
// Feature kinds of a polygon.
enum FeatureKind : int
{
    kSharpEdge = 0,
    kCorner = 1,
    kSmooth = 2
};

// Minimum x, y, z, then maximum x, y, z.
using StockBox = std::array<float, 6>;

// The average of the positions (float sums times 1 / n); the list is not empty.
Vector3f GetMassPoint(const Triangulator::TriangulatorData& data, const std::vector<VertexId>& vertices);
// Least-squares solution of matrix x = rhs for a rows x columns matrix
// stored column by column; with truncate the third singular value counts
// as zero. Writes columns entries to result.
void SolveLeastSquares(int rows, int columns, const double* matrix, const double* rhs, bool truncate,
                       double* result);
// For the diagonal rows x columns matrix D (column by column), the
// columns x rows matrix with 1 / D(i, i) where |D(i, i)| >= 1e-6, else 0.
std::vector<double> PseudoInvertDiagonal(int rows, int columns, const std::vector<double>& diagonal);
// The singular values of the decomposition, in the order it hands them.
std::vector<double> SingularValues(int rows, int columns, const double* matrix);
// The feature point of the vertices for a sharp edge or a corner, in the box.
Vector3f ComputeFeaturePoint(const Triangulator::TriangulatorData& data,
                             const std::vector<VertexId>& vertices, int kind, const StockBox& box);
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
