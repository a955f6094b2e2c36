/*
 * Turns mesh triangles into nail points of an IntermediateNailBuffer, with flat normals,
 * interpolated normals, or normals corrected for a sweeping motion. RasterizeTriangle first calls
 * Prepare, which rejects triangles whose bounds meet no node of the window, stores the facet
 * normal and zeroes the count. The base class then scans the triangle, and AddPointAt offers the
 * nodes inside the window to the buffer and counts those it takes. Normals, velocities and
 * positions are kept in the order u, v, nail axis, so that they can be combined.
 */
#include <qnArdevalCore/meshcut/IntermediateNailBufferRasterizers.h>

#include <qnArdevalCore/stock/IntermediateNailBuffer.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace detail
{
namespace
{
// std::floor and std::ceil, exactly, without the library call in the range
// grid indices take (every double there below 2^52 in magnitude converts
// to an integer and back unchanged).
double FloorOf(double x)
{
    // The test is negated so that NaN also goes to the library call and not to the integer cast,
    // which is undefined for it.
    if (!(std::fabs(x) < 4.0e15))
        return std::floor(x);
    // The cast cuts towards zero, which is one too high for negative fractions: -2.5 becomes -2
    // and is then lowered to -3.
    const double t = static_cast<double>(static_cast<std::int64_t>(x));
    return t > x ? t - 1.0 : t;
}

double CeilOf(double x)
{
    if (!(std::fabs(x) < 4.0e15))
        return std::ceil(x);
    // Here positive fractions need the step: 2.5 becomes 2 and then 3, while -2.5 is already right
    // at -2.
    const double t = static_cast<double>(static_cast<std::int64_t>(x));
    return t < x ? t + 1.0 : t;
}

// ceil(x / c) from zero up, truncated below zero.
std::int32_t SlotRows(double x, std::int32_t c)
{
    return static_cast<std::int32_t>(x >= 0.0 ? std::ceil(x / c) : std::trunc(x / c));
}
} // namespace

// The axes follow the nail direction cyclically: nails along z (2) give u = x and v = y, nails
// along x (0) give u = y and v = z. This keeps the frame right-handed, as the cross product in the
// sweep rasterizer needs.
NailBufferTarget::NailBufferTarget(IntermediateNailBuffer& target)
    : buffer(&target), uAxis((target.GetNailDirection() + 1) % 3), vAxis((target.GetNailDirection() + 2) % 3),
      nailAxis(target.GetNailDirection())
{
    const qnvListSurface& surface = target.GetSurface();
    const ArdevalUtil::qnFieldCoordinateScaling& u = surface.GetScalingU();
    const ArdevalUtil::qnFieldCoordinateScaling& v = surface.GetScalingV();
    const FieldInterleaving& slot = target.GetInterleaving();
    columnSpacing = u.spacing;
    columnOrigin = u.origin;
    rows = GridAxis{v.spacing, v.origin, slot.divisionCount, slot.divisionNumber};

    const qnvExtFieldWorkpiece& stock = target.GetWorkpiece();
    const bool world = stock.HasWorldBox();
    const Point lo = world ? stock.GetWorldBoxMin() : stock.GetFieldBox().min;
    const Point hi = world ? stock.GetWorldBoxMax() : stock.GetFieldBox().max;
    // The window is half-open: a box from 0 to 10 with origin 0 and spacing 1 gives an end of 10,
    // so column 9 is the last.
    columnBegin = static_cast<std::int32_t>(std::ceil((Axis(lo, uAxis) - columnOrigin) / columnSpacing));
    columnEnd = static_cast<std::int32_t>(std::ceil((Axis(hi, uAxis) - columnOrigin) / columnSpacing));
    // Converts grid rows to rows of this slot. With 3 divisions and number 1 the slot has grid
    // rows 1, 4, 7; a box starting at grid row 5 gives (5 - 1) / 3, rounded up to 2, which is grid
    // row 7.
    rowBegin = SlotRows(std::ceil((Axis(lo, vAxis) - rows.origin) / rows.spacing) - slot.divisionNumber,
                        slot.divisionCount);
    rowEnd = SlotRows(std::ceil((Axis(hi, vAxis) - rows.origin) / rows.spacing) - slot.divisionNumber,
                      slot.divisionCount);
    // The buffer takes no node beyond its grid.
    columnBegin = std::max(columnBegin, 0);
    rowBegin = std::max(rowBegin, 0);
    columnEnd = std::min(columnEnd, target.GetWidth());
    rowEnd = std::min(rowEnd, target.GetRows());
}

// After a false result the triangle must be skipped, because facetNormal and count still belong to
// an earlier one.
bool NailBufferTarget::Prepare(const Point& a, const Point& b, const Point& c)
{
    const float uMin = std::min({Axis(a, uAxis), Axis(b, uAxis), Axis(c, uAxis)});
    const float uMax = std::max({Axis(a, uAxis), Axis(b, uAxis), Axis(c, uAxis)});
    const double c0 = CeilOf((uMin - columnOrigin) / columnSpacing);
    if (c0 >= columnEnd)
        return false;
    // c0 is the first column at or after the triangle's near side, c1 the last at or before its
    // far side. From 2.2 to 2.8 in grid units they are 3 and 2: the triangle lies between columns
    // and is dropped.
    const double c1 = FloorOf((uMax - columnOrigin) / columnSpacing);
    if (c1 < columnBegin || c1 < c0)
        return false;
    const float vMin = std::min({Axis(a, vAxis), Axis(b, vAxis), Axis(c, vAxis)});
    const float vMax = std::max({Axis(a, vAxis), Axis(b, vAxis), Axis(c, vAxis)});
    // GridAxis::GetLastBlockIndex (vMin) and GetFirstBlockIndex (vMax), term for term.
    const double size = static_cast<double>(rows.size);
    const std::int64_t r0 = static_cast<std::int64_t>(
        CeilOf((CeilOf((static_cast<double>(vMin) - rows.origin) / rows.spacing) - rows.offset) / size));
    if (r0 >= rowEnd)
        return false;
    const std::int64_t r1 = static_cast<std::int64_t>(
        FloorOf((FloorOf((static_cast<double>(vMax) - rows.origin) / rows.spacing) - rows.offset) / size));
    if (r1 < rowBegin || r1 < r0)
        return false;
    // The length of the cross product is twice the triangle's area, so slivers are dropped before
    // the division below.
    const Point n = (b - a).Cross(c - a);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (length < 1e-6f)
        return false;
    facetNormal[0] = Axis(n, uAxis) / length;
    facetNormal[1] = Axis(n, vAxis) / length;
    facetNormal[2] = Axis(n, nailAxis) / length;
    count = 0;
    return true;
}

void NailBufferTarget::Choose(const float (&interpolated)[3], float (&out)[3]) const
{
    // The interpolated normal is used only if it points to the same side along the nail as the
    // facet. With 0.9 for the facet and -0.1 interpolated, the product is negative and the facet
    // normal is taken, as it is for a product of zero.
    const float(&from)[3] = facetNormal[2] * interpolated[2] > 0.0f ? interpolated : facetNormal;
    out[0] = from[0];
    out[1] = from[1];
    out[2] = from[2];
}
} // namespace detail

namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

const Scaling& Columns(const IntermediateNailBuffer& b)
{
    return b.GetSurface().GetScalingU();
}
const Scaling& Rows(const IntermediateNailBuffer& b)
{
    return b.GetSurface().GetScalingV();
}
} // namespace

IntermediateNailBufferTriangleFlatRasterizer::IntermediateNailBufferTriangleFlatRasterizer(
    IntermediateNailBuffer& buffer)
    : qnTriangleToHeightFieldRasterizer(Columns(buffer), Rows(buffer), buffer.GetInterleaving(), true,
                                        buffer.GetNailOrigin()),
      m_target(buffer)
{
}

bool IntermediateNailBufferTriangleFlatRasterizer::RasterizeTriangle(const Point& a, const Point& b, const Point& c)
{
    if (!m_target.Prepare(a, b, c))
        return false;
    const Point* v[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
    {
        const Point p = m_target.ToFrame(*v[k]);
        m_vertices[k] = ToGrid(GridPoint(p.x, p.y, p.z));
    }
    Rasterize(m_vertices[0], m_vertices[1], m_vertices[2]);
    return m_target.count != 0;
}

void IntermediateNailBufferTriangleFlatRasterizer::AddPointAt(std::int32_t i, std::int32_t j, float height,
                                                              const float (&)[3])
{
    // Prepare tests only the bounds, so a triangle that passed can still cover nodes outside the
    // window.
    if (!m_target.InWindow(i, j))
        return;
    if (m_target.buffer->AddNailPoint(i, j, height, m_target.facetNormal, m_target.facetNormal[2]) != 0)
        ++m_target.count;
}

IntermediateNailBufferTriangleSmoothedRasterizer::IntermediateNailBufferTriangleSmoothedRasterizer(
    IntermediateNailBuffer& buffer)
    : qnTriangleToHeightFieldSmoothedRasterizer(Columns(buffer), Rows(buffer), buffer.GetInterleaving(),
                                                buffer.GetNailOrigin()),
      m_target(buffer)
{
}

bool IntermediateNailBufferTriangleSmoothedRasterizer::RasterizeTriangle(const Point& a, const Point& b,
                                                                        const Point& c, const Point& na,
                                                                        const Point& nb, const Point& nc)
{
    if (!m_target.Prepare(a, b, c))
        return false;
    // The qualified name reaches the base class; a plain call would find this method again.
    qnTriangleToHeightFieldSmoothedRasterizer::RasterizeTriangle(m_target.ToFrame(a), m_target.ToFrame(b),
                                                                 m_target.ToFrame(c), m_target.ToFrame(na),
                                                                 m_target.ToFrame(nb), m_target.ToFrame(nc));
    return m_target.count != 0;
}

void IntermediateNailBufferTriangleSmoothedRasterizer::AddPointAt(std::int32_t i, std::int32_t j, float height,
                                                                  const float (&normal)[3])
{
    if (!m_target.InWindow(i, j))
        return;
    float chosen[3];
    m_target.Choose(normal, chosen);
    // The last argument stays the facet's nail component even when the chosen normal is the
    // interpolated one.
    if (m_target.buffer->AddNailPoint(i, j, height, chosen, m_target.facetNormal[2]) != 0)
        ++m_target.count;
}

IntermediateNailBufferSweepTriangleRasterizer::IntermediateNailBufferSweepTriangleRasterizer(
    IntermediateNailBuffer& buffer, const double (&linearVelocity)[3], const double (&angularVelocity)[3])
    : IntermediateNailBufferTriangleSmoothedRasterizer(buffer)
{
    const int axes[3] = {m_target.uAxis, m_target.vAxis, m_target.nailAxis};
    for (int k = 0; k < 3; ++k)
    {
        m_linear[k] = static_cast<float>(linearVelocity[axes[k]]);
        m_angular[k] = static_cast<float>(angularVelocity[axes[k]]);
    }
}

void IntermediateNailBufferSweepTriangleRasterizer::AddPointAt(std::int32_t i, std::int32_t j, float height,
                                                               const float (&normal)[3])
{
    if (!m_target.InWindow(i, j))
        return;
    float n[3];
    m_target.Choose(normal, n);
    IntermediateNailBuffer& buffer = *m_target.buffer;
    const int r = buffer.AddNailPoint(i, j, height, n, m_target.facetNormal[2]);
    if (r == 0)
        return;
    if (r == 2)
    {
        const GridAxis& rows = m_target.rows;
        // The node's position in the buffer's frame. The slot row is turned back into a grid row
        // (j = 2, size 3 and offset 1 give 7), and the nail origin is added because height is
        // relative to it.
        const float p[3] = {static_cast<float>(m_target.columnOrigin + i * m_target.columnSpacing),
                            static_cast<float>(rows.origin + (static_cast<double>(j) * rows.size + rows.offset) *
                                                                 rows.spacing),
                            height + buffer.GetNailOrigin()};
        const float* w = m_angular;
        // Linear velocity plus angular velocity cross position: turning at (0, 0, 1) moves the
        // point (2, 0, 0) at (0, 2, 0).
        const float vel[3] = {m_linear[0] + w[1] * p[2] - w[2] * p[1], m_linear[1] + w[2] * p[0] - w[0] * p[2],
                              m_linear[2] + w[0] * p[1] - w[1] * p[0]};
        const float v2 = vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2];
        // A point almost at rest has no direction of motion to correct for, and v2 is a divisor
        // below.
        if (v2 > 1e-6f)
        {
            // Removes the part of the normal along the velocity. For n = (0.6, 0, 0.8) and
            // velocity (2, 0, 0), f is 0.3 and m is (0, 0, 0.8), which is stored as (0, 0, 1).
            const float f = (n[0] * vel[0] + n[1] * vel[1] + n[2] * vel[2]) / v2;
            const float m[3] = {n[0] - f * vel[0], n[1] - f * vel[1], n[2] - f * vel[2]};
            const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
            // A normal parallel to the velocity leaves almost nothing to normalize, so the point
            // keeps the one it was added with.
            if (length > 1e-6f)
            {
                const float unit[3] = {m[0] / length, m[1] / length, m[2] / length};
                buffer.SetNailPointNormal(i, j, unit);
            }
        }
    }
    ++m_target.count;
}
} // namespace Ardeval
