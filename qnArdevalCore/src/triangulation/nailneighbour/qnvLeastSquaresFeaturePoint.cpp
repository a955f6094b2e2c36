#include <qnArdevalCore/triangulation/nailneighbour/qnvLeastSquaresFeaturePoint.h>

#include <Wm5GMatrix.h>
#include <Wm5GVector.h>
#include <Wm5SingularValueDecomposition.h>

#include <cmath>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Components
{
namespace
{
constexpr double kSingularTolerance = 1e-6;

// A (rows x columns) from the column-major storage: the columns as the rows
// of the transposed matrix, then transposed.
Wm5::GMatrix<double> FromColumns(int rows, int columns, const double* matrix)
{
    if (rows <= 0 || columns <= 0)
        return Wm5::GMatrix<double>(0, 0);
    return Wm5::GMatrix<double>(columns, rows, matrix).Transpose();
}

// The rotation about three axes by the angles.
Wm5::GMatrix<double> Rotation(double a, double b, double c)
{
    const double rx[9] = {1, 0, 0, 0, std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a)};
    const double ry[9] = {std::cos(b), 0, std::sin(b), 0, 1, 0, -std::sin(b), 0, std::cos(b)};
    const double rz[9] = {std::cos(c), -std::sin(c), 0, std::sin(c), std::cos(c), 0, 0, 0, 1};
    return Wm5::GMatrix<double>(3, 3, rx) * Wm5::GMatrix<double>(3, 3, ry) * Wm5::GMatrix<double>(3, 3, rz);
}

double Residual(const Wm5::GMatrix<double>& a, const Wm5::GMatrix<double>& l, const Wm5::GMatrix<double>& d,
                const Wm5::GMatrix<double>& r)
{
    const Wm5::GMatrix<double> p = l * d * r.Transpose();
    double e = 0.0;
    for (int i = 0; i < a.GetNumRows(); ++i)
        for (int j = 0; j < a.GetNumColumns(); ++j)
            e += std::fabs(p(i, j) - a(i, j));
    return e;
}

// A = L D R^T by Wild Magic's decomposition. It returns factors that do not
// multiply back to A for some inputs with axis-aligned rows (the common case
// of a stock's normals), so each result is checked, and a failed one is
// retried on A turned by a fixed rotation (A Q = L D R'^T gives R = Q R').
void Decompose(const Wm5::GMatrix<double>& a, Wm5::GMatrix<double>& l, Wm5::GMatrix<double>& d,
               Wm5::GMatrix<double>& r)
{
    double scale = 0.0;
    for (int i = 0; i < a.GetNumRows(); ++i)
        for (int j = 0; j < a.GetNumColumns(); ++j)
            scale += std::fabs(a(i, j));
    const double tolerance = 1e-9 * (1.0 + scale);
    double best = -1.0;
    const double angles[3][3] = {{0.0, 0.0, 0.0}, {0.308, 0.3, 1.1}, {0.71, -0.43, 0.27}};
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (attempt > 0 && a.GetNumColumns() != 3)
            break;
        const Wm5::GMatrix<double> q =
            attempt == 0 ? Wm5::GMatrix<double>()
                         : Rotation(angles[attempt][0], angles[attempt][1], angles[attempt][2]);
        Wm5::GMatrix<double> tl, td, trT;
        Wm5::SingularValueDecomposition<double>(attempt == 0 ? a : a * q, tl, td, trT);
        const Wm5::GMatrix<double> tr = attempt == 0 ? trT.Transpose() : q * trT.Transpose();
        const double e = Residual(a, tl, td, tr);
        if (best < 0.0 || e < best)
        {
            best = e;
            l = tl;
            d = td;
            r = tr;
        }
        if (e <= tolerance)
            return;
    }
}

Wm5::GMatrix<double> PseudoInvert(const Wm5::GMatrix<double>& d)
{
    Wm5::GMatrix<double> out(d.GetNumColumns(), d.GetNumRows());
    const int n = d.GetNumRows() < d.GetNumColumns() ? d.GetNumRows() : d.GetNumColumns();
    for (int i = 0; i < n; ++i)
        out(i, i) = std::fabs(d(i, i)) >= kSingularTolerance ? 1.0 / d(i, i) : 0.0;
    return out;
}
} // namespace

Vector3f GetMassPoint(const Triangulator::TriangulatorData& data, const std::vector<VertexId>& vertices)
{
    Vector3f sum{0.0f, 0.0f, 0.0f};
    for (VertexId v : vertices)
        for (std::size_t a = 0; a < 3; ++a)
            sum[a] += data.GetPoint(v)[a];
    const float scale = 1.0f / float(vertices.size());
    return {sum[0] * scale, sum[1] * scale, sum[2] * scale};
}

std::vector<double> PseudoInvertDiagonal(int rows, int columns, const std::vector<double>& diagonal)
{
    std::vector<double> out(std::size_t(rows) * std::size_t(columns), 0.0);
    const int n = rows < columns ? rows : columns;
    for (int i = 0; i < n; ++i)
    {
        const double d = diagonal[std::size_t(i) * std::size_t(rows) + std::size_t(i)];
        // Entry (i, i) of the columns x rows result, stored column by column.
        out[std::size_t(i) * std::size_t(columns) + std::size_t(i)] =
            std::fabs(d) >= kSingularTolerance ? 1.0 / d : 0.0;
    }
    return out;
}

std::vector<double> SingularValues(int rows, int columns, const double* matrix)
{
    const Wm5::GMatrix<double> a = FromColumns(rows, columns, matrix);
    Wm5::GMatrix<double> l, d, r;
    Decompose(a, l, d, r);
    std::vector<double> out;
    const int n = rows < columns ? rows : columns;
    for (int i = 0; i < n; ++i)
        out.push_back(d(i, i));
    return out;
}

void SolveLeastSquares(int rows, int columns, const double* matrix, const double* rhs, bool truncate,
                       double* result)
{
    const Wm5::GMatrix<double> a = FromColumns(rows, columns, matrix);
    Wm5::GVector<double> b(rows);
    for (int i = 0; i < rows; ++i)
        b[i] = rhs[i];
    Wm5::GMatrix<double> l, d, r;
    Decompose(a, l, d, r);
    Wm5::GMatrix<double> dPlus = PseudoInvert(d);
    // Without the direction of the smallest singular value the solution
    // stays put along a sharp edge.
    if (truncate && dPlus.GetNumRows() > 2 && dPlus.GetNumColumns() > 2)
        dPlus(2, 2) = 0.0;
    const Wm5::GMatrix<double> aPlus = (r * dPlus) * l.Transpose();
    const Wm5::GVector<double> x = aPlus * b;
    for (int i = 0; i < columns; ++i)
        result[i] = x[i];
}

Vector3f ComputeFeaturePoint(const Triangulator::TriangulatorData& data,
                             const std::vector<VertexId>& vertices, int kind, const StockBox& box)
{
    const Vector3f c = GetMassPoint(data, vertices);
    const int n = int(vertices.size());
    std::vector<double> a(std::size_t(n) * 3u);
    std::vector<double> b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const Vector3f& p = data.GetPoint(vertices[std::size_t(i)]);
        const Vector3f& normal = data.GetNormal(vertices[std::size_t(i)]);
        for (int k = 0; k < 3; ++k)
            a[std::size_t(k) * std::size_t(n) + std::size_t(i)] = double(normal[std::size_t(k)]);
        const float dot = (p[0] - c[0]) * normal[0] + (p[1] - c[1]) * normal[1] + (p[2] - c[2]) * normal[2];
        b[std::size_t(i)] = double(dot);
    }
    double x[3] = {0.0, 0.0, 0.0};
    SolveLeastSquares(n, 3, a.data(), b.data(), kind == kSharpEdge, x);
    Vector3f point{c[0] + float(x[0]), c[1] + float(x[1]), c[2] + float(x[2])};
    bool inside = true;
    for (std::size_t k = 0; k < 3; ++k)
        inside = inside && box[k] <= point[k] && point[k] <= box[k + 3];
    if (inside)
        return point;
    for (std::size_t k = 0; k < 3; ++k)
    {
        // A coordinate that is not a number fails the first test and ends at the minimum.
        if (!(point[k] > box[k]))
            point[k] = box[k];
        if (point[k] > box[k + 3])
            point[k] = box[k + 3];
    }
    return point;
}
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
