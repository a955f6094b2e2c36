#pragma once
// The scan conversion every triangle-to-height-field rasteriser shares: which
// nodes (i, j) of one nail direction's grid a triangle covers, and the height
// of its plane there. R is the derived rasteriser: the scans are compiled per
// R and call its slots through R, so a final R has no virtual call at all.
//
// Grid: columns along the first grid axis, rows along the second, heights
// along the nail. The rows may be interleaved: division k of n holds the real
// rows k, k + n, ... and row j counts within them. Coverage is half-open
// (on or above the lower edge, strictly below the upper; on or right of the
// first column bound, strictly left of the last), edges are walked in 32.32
// fixed point with the fractions rounded up, so a node on an edge two
// triangles share is reported by one of them. Only 0 <= i < column count and
// 0 <= j < row count are reported. Triangles with a coordinate that is not
// finite or beyond 2^40 grid units report nothing.
#include <qnArdevalCore/stock/FieldInterleaving.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cadcam/qnTPoint.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace Ardeval
{
namespace detail
{
// An edge ordinate in 32.32 fixed point: floor and the fraction rounded up.
struct FixedOrdinate
{
    std::int64_t whole;
    std::uint32_t fraction;

    static FixedOrdinate From(double v)
    {
        // Keeps the integer part in range; usable coordinates stay far inside.
        v = std::max(-1125899906842624.0, std::min(1125899906842624.0, v));
        const double w = std::floor(v);
        const double f = std::ceil((v - w) * 4294967296.0);
        if (f >= 4294967296.0)
            return {static_cast<std::int64_t>(w) + 1, 0u};
        return {static_cast<std::int64_t>(w), static_cast<std::uint32_t>(f)};
    }
    void Add(const FixedOrdinate& step)
    {
        const std::uint32_t sum = fraction + step.fraction;
        whole += step.whole + (sum < fraction ? 1 : 0);
        fraction = sum;
    }
    // ceil of the value.
    std::int64_t Ceil() const { return whole + (fraction != 0u ? 1 : 0); }
};

inline bool UsableGridPoint(const cadcam::qnTPoint3d<double>& p)
{
    constexpr double limit = 1099511627776.0;
    return std::fabs(p.x) <= limit && std::fabs(p.y) <= limit && std::isfinite(p.z);
}

// (x, then y), strictly.
inline bool GridAfter(const cadcam::qnTPoint3d<double>& a, const cadcam::qnTPoint3d<double>& b)
{
    return a.x > b.x || (a.x == b.x && a.y > b.y);
}
} // namespace detail

template <class R> class qnTriangleToHeightFieldRasterizer
{
public:
    using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
    using GridPoint = cadcam::qnTPoint3d<double>;

    // The bound of flat in-plane components: the single-precision 1e-6.
    static constexpr double kFlat = static_cast<double>(1e-6f);

    qnTriangleToHeightFieldRasterizer(const Scaling& columns, const Scaling& rows, bool originFlag,
                                      double heightOrigin)
        : qnTriangleToHeightFieldRasterizer(columns, rows, FieldInterleaving(), originFlag, heightOrigin)
    {
    }
    qnTriangleToHeightFieldRasterizer(const Scaling& columns, const Scaling& rows, const FieldInterleaving& division,
                                      bool originFlag, double heightOrigin)
        : m_columnCount(columns.count), m_rowCount(InterleavedCount(rows.count, division)),
          m_columnOrigin(columns.origin), m_rowOrigin(InterleavedOrigin(rows, division)),
          m_heightOrigin(heightOrigin), m_columnsPerUnit(PerUnit(columns, 1)),
          m_rowsPerUnit(PerUnit(rows, division.divisionCount)), m_originFlag(originFlag)
    {
    }
    // Grid and target; the vertices and normals start at zero.
    qnTriangleToHeightFieldRasterizer(const qnTriangleToHeightFieldRasterizer& other)
        : m_columnCount(other.m_columnCount), m_rowCount(other.m_rowCount), m_columnOrigin(other.m_columnOrigin),
          m_rowOrigin(other.m_rowOrigin), m_heightOrigin(other.m_heightOrigin),
          m_columnsPerUnit(other.m_columnsPerUnit), m_rowsPerUnit(other.m_rowsPerUnit),
          m_originFlag(other.m_originFlag)
    {
    }
    qnTriangleToHeightFieldRasterizer& operator=(const qnTriangleToHeightFieldRasterizer&) = delete;
    virtual ~qnTriangleToHeightFieldRasterizer() = default;

    // A covered node; normal in the grid frame, valid during the call.
    virtual void AddPointAt(std::int32_t i, std::int32_t j, float height, const float (&normal)[3]) = 0;
    // A covered node of a triangle in the lower, resp. upper bounding plane.
    virtual void AddMinNailAt(std::int32_t i, std::int32_t j) = 0;
    virtual void AddMaxNailAt(std::int32_t i, std::int32_t j) = 0;

    GridPoint ToGrid(const GridPoint& p) const
    {
        if (m_originFlag)
            return GridPoint((p.x - m_columnOrigin) * m_columnsPerUnit, (p.y - m_rowOrigin) * m_rowsPerUnit,
                             p.z - m_heightOrigin);
        return GridPoint(p.x * m_columnsPerUnit, p.y * m_rowsPerUnit, p.z);
    }

    void Rasterize(const GridPoint& a, const GridPoint& b, const GridPoint& c)
    {
        PointSink sink{static_cast<R&>(*this), m_triangleNormal};
        Scan(a, b, c, false, sink);
    }
    void RasterizeMinNails(const GridPoint& a, const GridPoint& b, const GridPoint& c)
    {
        MinSink sink{static_cast<R&>(*this)};
        Scan(a, b, c, true, sink);
    }
    void RasterizeMaxNails(const GridPoint& a, const GridPoint& b, const GridPoint& c)
    {
        MaxSink sink{static_cast<R&>(*this)};
        Scan(a, b, c, true, sink);
    }

    // The working copy of the current triangle, in grid units.
    GridPoint (&Vertices())[3] { return m_vertices; }
    const GridPoint (&Vertices() const)[3] { return m_vertices; }
    void SetTriangleNormal(float x, float y, float z)
    {
        m_triangleNormal[0] = x;
        m_triangleNormal[1] = y;
        m_triangleNormal[2] = z;
    }
    const float (&GetTriangleNormal() const)[3] { return m_triangleNormal; }
    const double (&GetPlaneNormal() const)[3] { return m_planeNormal; }

    std::int32_t GetColumnCount() const { return m_columnCount; }
    std::int32_t GetRowCount() const { return m_rowCount; }
    double GetColumnOrigin() const { return m_columnOrigin; }
    double GetRowOrigin() const { return m_rowOrigin; }
    double GetHeightOrigin() const { return m_heightOrigin; }
    double GetColumnsPerUnit() const { return m_columnsPerUnit; }
    double GetRowsPerUnit() const { return m_rowsPerUnit; }
    bool GetOriginFlag() const { return m_originFlag; }
    std::int32_t GetCurrentColumn() const { return m_column; }
    std::int32_t GetCurrentRow() const { return m_row; }

    static std::int32_t InterleavedCount(std::int32_t count, const FieldInterleaving& d)
    {
        return count / d.divisionCount + (d.divisionNumber < count % d.divisionCount ? 1 : 0);
    }

protected:
    // The scan with a sink that is told, per column with covered nodes inside
    // the grid, its first such node (Column(i, j)), then each of them in turn
    // (Node(i, j, height), NextRow()).
    template <class Sink>
    void Scan(const GridPoint& first, const GridPoint& second, const GridPoint& third, bool flatCoverage, Sink& sink)
    {
        if (!detail::UsableGridPoint(first) || !detail::UsableGridPoint(second) ||
            !detail::UsableGridPoint(third))
            return;
        // Stable sort by (x, y): equal points keep their argument order.
        const GridPoint* lo = &first;
        const GridPoint* hi = &second;
        if (detail::GridAfter(*lo, *hi))
            std::swap(lo, hi);
        const GridPoint *pa, *pb, *pc;
        if (detail::GridAfter(*hi, third))
        {
            pc = hi;
            if (detail::GridAfter(*lo, third))
                pa = &third, pb = lo;
            else
                pa = lo, pb = &third;
        }
        else
            pa = lo, pb = hi, pc = &third;
        const GridPoint& A = *pa;
        const GridPoint& B = *pb;
        const GridPoint& C = *pc;

        double n[3] = {(B.y - A.y) * (C.z - A.z) - (B.z - A.z) * (C.y - A.y),
                       (B.z - A.z) * (C.x - A.x) - (B.x - A.x) * (C.z - A.z),
                       (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x)};
        if (n[2] == 0.0)
            return;
        const double scale = 1.0 / std::max(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6);
        for (int k = 0; k < 3; ++k)
            m_planeNormal[k] = n[k] * scale;
        const bool flat = flatCoverage || (std::fabs(m_planeNormal[0]) <= kFlat && std::fabs(m_planeNormal[1]) <= kFlat);
        const double l = flat ? 0.0 : -m_planeNormal[0] / m_planeNormal[2];
        const double h = flat ? 0.0 : -m_planeNormal[1] / m_planeNormal[2];

        // The split point on AC at x = B.x; a flat scan gives it A's height.
        const double t = C.x > A.x ? (B.x - A.x) / (C.x - A.x) : 0.0;
        const GridPoint M(B.x, A.y + (B.x - A.x) * (C.y - A.y) / (C.x - A.x),
                          flat ? A.z : A.z + t * (C.z - A.z));
        const bool bLower = M.y > B.y;
        const GridPoint& lower = bLower ? B : M;
        const GridPoint& upper = bLower ? M : B;

        std::int64_t column = static_cast<std::int64_t>(std::ceil(A.x));
        if (B.x - A.x > 0.0)
            ScanHalf(A, lower, A, upper, A, column, static_cast<std::int64_t>(std::ceil(B.x)), flat ? A.z : 0.0, flat,
                     l, h, sink);
        if (C.x - B.x > 0.0)
            ScanHalf(lower, C, upper, C, lower, column, static_cast<std::int64_t>(std::ceil(C.x)),
                     flat ? lower.z : 0.0, flat, l, h, sink);
    }

private:
    struct PointSink
    {
        R& r;
        const float (&normal)[3];
        void Column(std::int64_t, std::int64_t) {}
        void Node(std::int32_t i, std::int32_t j, double z) { r.AddPointAt(i, j, static_cast<float>(z), normal); }
        void NextRow() {}
    };
    struct MinSink
    {
        R& r;
        void Column(std::int64_t, std::int64_t) {}
        void Node(std::int32_t i, std::int32_t j, double) { r.AddMinNailAt(i, j); }
        void NextRow() {}
    };
    struct MaxSink
    {
        R& r;
        void Column(std::int64_t, std::int64_t) {}
        void Node(std::int32_t i, std::int32_t j, double) { r.AddMaxNailAt(i, j); }
        void NextRow() {}
    };

    static double PerUnit(const Scaling& s, std::int32_t n)
    {
        if (s.count < 2 || !(s.length > 0.0f))
            return 0.0;
        return 1.0 / ((double(s.length) / double(s.count - 1)) * n);
    }
    static double InterleavedOrigin(const Scaling& s, const FieldInterleaving& d)
    {
        if (s.count < 2)
            return s.origin;
        return double(s.origin) + d.divisionNumber * (double(s.length) / double(s.count - 1));
    }

    // Columns [column, end) between two edges; base is the point the heights start from.
    template <class Sink>
    void ScanHalf(const GridPoint& lowFrom, const GridPoint& lowTo, const GridPoint& upFrom, const GridPoint& upTo,
                  const GridPoint& base, std::int64_t& column, std::int64_t end, double flatHeight, bool flat,
                  double l, double h, Sink& sink)
    {
        // Columns outside the grid report nothing: start at the first inside
        // (the start ordinates are evaluated freshly there) and stop at the last.
        column = std::max<std::int64_t>(column, 0);
        end = std::min<std::int64_t>(end, m_columnCount);
        if (column >= end)
            return;
        const double lowSlope = (lowTo.y - lowFrom.y) / (lowTo.x - lowFrom.x);
        const double upSlope = (upTo.y - upFrom.y) / (upTo.x - upFrom.x);
        detail::FixedOrdinate lower = detail::FixedOrdinate::From(lowFrom.y + (double(column) - lowFrom.x) * lowSlope);
        detail::FixedOrdinate upper = detail::FixedOrdinate::From(upFrom.y + (double(column) - upFrom.x) * upSlope);
        const detail::FixedOrdinate lowStep = detail::FixedOrdinate::From(lowSlope);
        const detail::FixedOrdinate upStep = detail::FixedOrdinate::From(upSlope);

        std::int64_t firstRow = lower.Ceil();
        double columnHeight =
            flat ? flatHeight : base.z + (double(column) - base.x) * l + (double(firstRow) - base.y) * h;
        for (;;)
        {
            const std::int64_t rowEnd = upper.Ceil();
            {
                const std::int64_t jBegin = std::max<std::int64_t>(firstRow, 0);
                const std::int64_t jEnd = std::min<std::int64_t>(rowEnd, m_rowCount);
                if (jBegin < jEnd)
                {
                    m_column = static_cast<std::int32_t>(column);
                    sink.Column(column, jBegin);
                    double z = columnHeight + double(jBegin - firstRow) * h;
                    for (std::int64_t j = jBegin; j < jEnd; ++j)
                    {
                        m_row = static_cast<std::int32_t>(j);
                        sink.Node(m_column, m_row, z);
                        sink.NextRow();
                        z += h;
                    }
                }
            }
            if (++column >= end)
                break;
            lower.Add(lowStep);
            upper.Add(upStep);
            const std::int64_t nextFirst = lower.Ceil();
            columnHeight += l + h * double(nextFirst - firstRow);
            firstRow = nextFirst;
        }
    }

protected:
    GridPoint m_vertices[3];
    double m_planeNormal[3] = {0.0, 0.0, 0.0};
    float m_triangleNormal[3] = {0.0f, 0.0f, 0.0f};

private:
    std::int32_t m_columnCount;
    std::int32_t m_rowCount;
    double m_columnOrigin;
    double m_rowOrigin;
    double m_heightOrigin;
    double m_columnsPerUnit;
    double m_rowsPerUnit;
    bool m_originFlag;
    std::int32_t m_column = 0;
    std::int32_t m_row = 0;
};
} // namespace Ardeval
