#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<double>;
// 32.32 fixed point: integer part times 2^32 plus the fraction in units of 2^-32.
using Fixed = __int128;

constexpr double kUnit = 4294967296.0;
// Beyond this magnitude a coordinate would not fit the fixed-point parts.
constexpr double kCoordinateLimit = 1099511627776.0;
constexpr double kSlopeLimit = 1125899906842624.0;

bool Usable(const Point& p)
{
    return std::fabs(p.x) <= kCoordinateLimit && std::fabs(p.y) <= kCoordinateLimit && std::isfinite(p.z);
}

// The value with its fraction rounded up to the next unit of 2^-32 (a
// fraction that rounds to 1 carries into the integer part).
Fixed ToFixed(double v)
{
    const double whole = std::floor(v);
    const double fraction = std::ceil((v - whole) * kUnit);
    return Fixed(static_cast<std::int64_t>(whole)) * Fixed(4294967296LL) + Fixed(static_cast<std::int64_t>(fraction));
}

// ceil(v / 2^32) of a fixed-point value: the integer part, plus one when a fraction is left.
std::int64_t CeilRow(Fixed v)
{
    const Fixed floorPart = v >> 32;
    return static_cast<std::int64_t>((v & Fixed(0xFFFFFFFFLL)) != 0 ? floorPart + 1 : floorPart);
}

// One edge of a chain, stepped column by column from its first column.
struct Edge
{
    Fixed start;
    Fixed slope;
    std::int64_t firstColumn;

    Edge(const Point& from, const Point& to, std::int64_t first) : firstColumn(first)
    {
        const double slopeValue = (to.y - from.y) / (to.x - from.x);
        // An edge shorter than one column is evaluated at one column at
        // most, so a steeper slope than this is never stepped.
        slope = ToFixed(std::max(-kSlopeLimit, std::min(kSlopeLimit, slopeValue)));
        start = ToFixed(from.y + (double(first) - from.x) * slopeValue);
    }
    // Exactly the value of (column - firstColumn) single steps.
    Fixed At(std::int64_t column) const { return start + Fixed(column - firstColumn) * slope; }
};

bool Before(const Point& a, const Point& b)
{
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}
} // namespace

void qnTriangleToHeightFieldRasterizer::SetAttributeTriangle(const AttributeVertex& a, const AttributeVertex& b,
                                                             const AttributeVertex& c)
{
    m_attributeTriangle[0] = a;
    m_attributeTriangle[1] = b;
    m_attributeTriangle[2] = c;
}

void qnTriangleToHeightFieldRasterizer::ScanTriangle(const Point& p, const Point& q, const Point& r)
{
    if (!Usable(p) || !Usable(q) || !Usable(r))
        return;
    Point s[3] = {p, q, r};
    std::sort(s, s + 3, Before);
    const Point& p0 = s[0];
    const Point& p1 = s[1];
    const Point& p2 = s[2];

    const Point e1 = p1 - p0;
    const Point e2 = p2 - p0;
    double n[3] = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    if (n[2] == 0.0)
        return;
    const double length = std::max(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1e-6);
    for (int k = 0; k < 3; ++k)
        m_planeNormal[k] = n[k] / length;

    // Linear interpolation of the attribute triangle's values over the plane.
    const AttributeVertex& a = m_attributeTriangle[0];
    const AttributeVertex& b = m_attributeTriangle[1];
    const AttributeVertex& c = m_attributeTriangle[2];
    const double D = (a.y - c.y) * (c.x - b.x) + (a.x - c.x) * (b.y - c.y);
    if (D != 0.0)
    {
        const double waX = (b.y - c.y) / D, wbX = (c.y - a.y) / D;
        const double waY = (c.x - b.x) / D, wbY = (a.x - c.x) / D;
        const double wa0 = ((c.x - b.x) * (0.0 - c.y) + (b.y - c.y) * (0.0 - c.x)) / D;
        const double wb0 = ((c.y - a.y) * (0.0 - c.x) + (a.x - c.x) * (0.0 - c.y)) / D;
        const double wc0 = 1.0 - wa0 - wb0;
        for (int k = 0; k < 3; ++k)
        {
            m_value0[k] = wa0 * a.values[k] + wb0 * b.values[k] + wc0 * c.values[k];
            m_dx[k] = waX * a.values[k] + wbX * b.values[k] - (waX + wbX) * c.values[k];
            m_dy[k] = waY * a.values[k] + wbY * b.values[k] - (waY + wbY) * c.values[k];
        }
    }
    else
    {
        for (int k = 0; k < 3; ++k)
        {
            m_value0[k] = a.values[k];
            m_dx[k] = m_dy[k] = 0.0;
        }
    }

    // Split at p1: the long edge p0-p2 at x = p1.x.
    const double yLong = (p1.x - p0.x) * (p2.y - p0.y) / (p2.x - p0.x) + p0.y;
    const Point onLong(p1.x, yLong, p0.z);
    const bool upperThroughMiddle = yLong <= p1.y;
    const Point& upperMiddle = upperThroughMiddle ? p1 : onLong;
    const Point& lowerMiddle = upperThroughMiddle ? onLong : p1;

    const bool flat = std::fabs(m_planeNormal[0]) <= 1e-6 && std::fabs(m_planeNormal[1]) <= 1e-6;
    const double dzdi = -m_planeNormal[0] / m_planeNormal[2];
    const double dzdj = -m_planeNormal[1] / m_planeNormal[2];

    const auto scanHalf = [&](const Point& lowFrom, const Point& lowTo, const Point& upFrom, const Point& upTo,
                              double xFrom, double xTo, double flatHeight)
    {
        const std::int64_t first = static_cast<std::int64_t>(std::ceil(xFrom));
        const std::int64_t end = static_cast<std::int64_t>(std::ceil(xTo));
        const Edge lower(lowFrom, lowTo, first);
        const Edge upper(upFrom, upTo, first);
        const std::int64_t iEnd = std::min<std::int64_t>(end, m_countI);
        for (std::int64_t i = std::max<std::int64_t>(first, 0); i < iEnd; ++i)
        {
            const std::int64_t jBegin = std::max<std::int64_t>(CeilRow(lower.At(i)), 0);
            const std::int64_t jEnd = std::min<std::int64_t>(CeilRow(upper.At(i)), m_countJ);
            m_column = static_cast<std::int32_t>(i);
            for (std::int64_t j = jBegin; j < jEnd; ++j)
            {
                m_row = static_cast<std::int32_t>(j);
                const double x = double(i), y = double(j);
                const double z = flat ? flatHeight : p0.z + dzdi * (x - p0.x) + dzdj * (y - p0.y);
                for (int k = 0; k < 3; ++k)
                    m_attributes[k] = static_cast<float>(m_value0[k] + x * m_dx[k] + y * m_dy[k]);
                VisitLatticePoint(m_column, m_row, static_cast<float>(z), m_attributes);
            }
        }
    };
    if (p1.x > p0.x)
        scanHalf(p0, lowerMiddle, p0, upperMiddle, p0.x, p1.x, p0.z);
    if (p2.x > p1.x)
        scanHalf(lowerMiddle, p2, upperMiddle, p2, p1.x, p2.x, lowerMiddle.z);
}
} // namespace Ardeval
