/*
 * Tests one triangle against the material of a turned part stored as nails around the x axis,
 * where only x and the radius sqrt(y*y + z*z) matter. For radial nails the triangle is clipped to
 * a slab around each nail, the slab piece is reduced to a range of radii, and that range is
 * searched in the nail's sorted heights. For axial nails the triangle has to come near the axis
 * first, and its x range is then searched in the nails close to the axis. Both stop as soon as the
 * query needs no more contacts.
 */
#include <qnArdevalCore/collision/qnvRotationalTriangleTests.h>

#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvTurningPrismSubtraction.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using RotP3 = cadcam::qnTPoint3d<float>;

// Corners are widened to double before any clipping, so the products of coordinates below are not
// rounded to float.
struct RotD3
{
    double x, y, z;
};

RotD3 ToDouble(const RotP3& p)
{
    return RotD3{double(p.x), double(p.y), double(p.z)};
}

RotD3 Lerp(const RotD3& a, const RotD3& b, double t)
{
    return RotD3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

double RadiusOf(const RotD3& p)
{
    return std::sqrt(p.y * p.y + p.z * p.z);
}

// A convex polygon of at most five corners: the triangle clipped to a slab.
struct RotPolygon
{
    RotD3 p[8];
    int n = 0;
};

// The part of `in` on the side x >= bound (sign 1) or x <= bound (sign -1).
void ClipAgainst(const RotPolygon& in, double bound, double sign, RotPolygon& out)
{
    // Edges are walked in order, so the result stays convex and keeps the corner order. `out` is
    // reset first and therefore must not be the same object as `in`.
    out.n = 0;
    for (int k = 0; k < in.n; ++k)
    {
        const RotD3& a = in.p[k];
        const RotD3& b = in.p[(k + 1) % in.n];
        const double da = sign * (a.x - bound), db = sign * (b.x - bound);
        // A corner exactly on the bound is kept here and gives no crossing below, which needs
        // strictly opposite signs, so it is not added twice. With da = -1 and db = 3 the crossing
        // lies at t = -1 / -4 = 0.25.
        if (da >= 0.0)
            out.p[out.n++] = a;
        if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0))
            out.p[out.n++] = Lerp(a, b, da / (da - db));
    }
}

// The polygon's nearest and farthest radius and the points that have them.
struct RadialExtent
{
    double nearest = 0.0, farthest = 0.0;
    RotD3 nearPoint{0.0, 0.0, 0.0}, farPoint{0.0, 0.0, 0.0};
};

// The point of the triangle on the axis, when its (y, z) shadow holds the
// origin with some area.
bool AxisPoint(const RotD3 (&t)[3], RotD3& point)
{
    const double area = (t[1].y - t[0].y) * (t[2].z - t[0].z) - (t[2].y - t[0].y) * (t[1].z - t[0].z);
    const double scale = std::max({std::fabs(t[1].y - t[0].y), std::fabs(t[2].y - t[0].y),
                                   std::fabs(t[1].z - t[0].z), std::fabs(t[2].z - t[0].z)});
    // The limit scales with the square of the extent, so it does not depend on the triangle's
    // size. The negated comparison also rejects NaN.
    if (!(std::fabs(area) > 1e-12 * scale * scale))
        return false;
    const auto cross = [](const RotD3& a, const RotD3& b) { return a.y * b.z - a.z * b.y; };
    // Barycentric weights of the origin in the shadow. Corners (1, 0), (-1, 1), (-1, -1) have area
    // 4 and weights 0.5, 0.25, 0.25, which then blend the three x values.
    const double w0 = cross(t[1], t[2]) / area, w1 = cross(t[2], t[0]) / area, w2 = cross(t[0], t[1]) / area;
    if (w0 < 0.0 || w1 < 0.0 || w2 < 0.0)
        return false;
    point = RotD3{w0 * t[0].x + w1 * t[1].x + w2 * t[2].x, 0.0, 0.0};
    return true;
}

// The polygon's radial extent; `axis` is the triangle's point on the axis
// if it has one (a convex polygon of the triangle holds it when its shadow
// holds the origin).
RadialExtent ExtentOf(const RotPolygon& poly, const RotD3* axis)
{
    // The start values lose to any real radius, so the first corner replaces both. An empty
    // polygon would return them unchanged; the callers pass at least one corner.
    RadialExtent e;
    e.nearest = 1e300;
    e.farthest = -1.0;
    for (int k = 0; k < poly.n; ++k)
    {
        const RotD3& a = poly.p[k];
        const RotD3& b = poly.p[(k + 1) % poly.n];
        const double r = RadiusOf(a);
        // The radius is convex along an edge, so the farthest point is a corner, while the nearest
        // can lie anywhere on an edge.
        if (r > e.farthest)
        {
            e.farthest = r;
            e.farPoint = a;
        }
        // The edge's point nearest the axis, in the (y, z) shadow.
        const double wy = b.y - a.y, wz = b.z - a.z;
        const double ww = wy * wy + wz * wz;
        double t = 0.0;
        // An edge parallel to the axis has a shadow of zero length; t stays 0 and its first corner
        // stands for the whole edge.
        if (ww > 0.0)
            t = std::clamp(-(a.y * wy + a.z * wz) / ww, 0.0, 1.0);
        const RotD3 q = Lerp(a, b, t);
        const double rq = RadiusOf(q);
        if (rq < e.nearest)
        {
            e.nearest = rq;
            e.nearPoint = q;
        }
    }
    if (axis != nullptr && poly.n >= 3)
    {
        // Inside the shadow of a convex polygon: same side of every edge.
        double sign = 0.0;
        bool inside = true;
        for (int k = 0; k < poly.n && inside; ++k)
        {
            const RotD3& a = poly.p[k];
            const RotD3& b = poly.p[(k + 1) % poly.n];
            const double c = a.y * b.z - a.z * b.y;
            // The origin on this edge's line tells no side. If that holds for every edge, the
            // shadow has no area, sign stays 0 and the result from the edges stands.
            if (c == 0.0)
                continue;
            if (sign == 0.0)
                sign = c;
            else if ((c > 0.0) != (sign > 0.0))
                inside = false;
        }
        if (inside && sign != 0.0)
        {
            e.nearest = 0.0;
            e.nearPoint = *axis;
        }
    }
    return e;
}

// The whole intervals of the nail that meet [from, to] (nail heights):
// false when none does.
bool FindMetIntervals(const qnvSurfaceElementList& nail, double from, double to, qnvElementRange& range)
{
    // The negated comparison turns away a reversed range as well as NaN.
    if (nail.size() < 2 || !(from <= to))
        return false;
    const qnvSurfaceElement* first = nail.data();
    const qnvSurfaceElement* last = first + nail.size();
    const auto below = [](const qnvSurfaceElement& e, double v) { return double(e.height) < v; };
    const auto above = [](double v, const qnvSurfaceElement& e) { return v < double(e.height); };
    std::size_t lo = std::size_t(std::lower_bound(first, last, from, below) - first);
    std::size_t hi = std::size_t(std::upper_bound(first, last, to, above) - first);
    // Entries sit at even indices and exits at odd ones, so rounding lo down and hi up keeps
    // intervals whole. For heights 2, 5, 8, 9 and the range 6 to 8.5, lo is 2 and hi goes from 3
    // to 4. An interval that ends exactly at `from` still counts.
    lo &= ~std::size_t(1);
    hi = (hi + 1) & ~std::size_t(1);
    hi = std::min(hi, nail.size() & ~std::size_t(1));
    if (lo >= hi)
        return false;
    range = qnvElementRange{lo, hi};
    return true;
}

// The point of the segment from `near` to `far` (radii rNear < r) at radius r.
RotD3 PointAtRadius(const RotD3& nearP, const RotD3& farP, double r)
{
    const double ay = nearP.y, az = nearP.z, wy = farP.y - ay, wz = farP.z - az;
    const double a = wy * wy + wz * wz, b = 2.0 * (ay * wy + az * wz), c = ay * ay + az * az - r * r;
    if (!(a > 0.0))
        return farP;
    // The larger root is where the segment leaves the circle of radius r on its way outward. From
    // (1, 0) to (3, 0) with r = 2: a = 4, b = 4, c = -3, so t = (-4 + 8) / 8 = 0.5.
    const double t = (-b + std::sqrt(std::max(b * b - 4.0 * a * c, 0.0))) / (2.0 * a);
    return Lerp(nearP, farP, std::clamp(t, 0.0, 1.0));
}

void AddContact(qnvCollisionQuery& query, const qnvSurfaceElementList& nail, qnvElementRange range,
                const RotD3& point, double height)
{
    // Start and end coincide, so the contact is a single spot. `height` counts without the base
    // offset, while `point` is in field coordinates.
    const float interval[2] = {float(height), float(height)};
    const float p[3] = {float(point.x), float(point.y), float(point.z)};
    query.AddNailpoint(interval, p, p, nail, range);
}

std::int64_t NailFloorIndex(double q)
{
    // Clamped before the cast, because converting a double outside the integer's range is
    // undefined. The callers then limit the index to the existing nails.
    return std::int64_t(std::floor(std::clamp(q, -2.0e9, 2.0e9)));
}

std::int64_t NailCeilIndex(double q)
{
    return std::int64_t(std::ceil(std::clamp(q, -2.0e9, 2.0e9)));
}
} // namespace

bool RotationalFieldNailTriangleTest(const qnvTurningTriangle& triangle, const qnvRotationalTriangleContext& context,
                                     qnvCollisionQuery& query)
{
    const qnvTDexelField1d& nails = *context.field->radialNails;
    const ArdevalUtil::qnFieldCoordinateScaling& scaling = nails.scaling;
    if (scaling.count <= 0 || !(scaling.spacing > 0.0f))
        return false;
    const RotD3 t[3] = {ToDouble(triangle.p[0]), ToDouble(triangle.p[1]), ToDouble(triangle.p[2])};
    const double s = double(context.safetyDistance);
    // Between two nails the material is that of either: each nail answers
    // for a spacing on both sides, and the band reaches s farther.
    const double reach = double(scaling.spacing) + s;
    const double xMin = std::min({t[0].x, t[1].x, t[2].x}), xMax = std::max({t[0].x, t[1].x, t[2].x});
    const double origin = double(scaling.origin), h = double(scaling.spacing);
    // With origin 0, spacing 0.5, s = 0.1 and a triangle from x = 1 to 1.2, reach is 0.6 and the
    // nails run from ceil(0.8) = 1 to floor(3.6) = 3.
    const std::int64_t first = std::max<std::int64_t>(0, NailCeilIndex((xMin - reach - origin) / h));
    const std::int64_t last = std::min<std::int64_t>(scaling.count - 1, NailFloorIndex((xMax + reach - origin) / h));
    RotD3 axisPoint{0.0, 0.0, 0.0};
    const bool onAxis = AxisPoint(t, axisPoint);
    RotPolygon whole, lower;
    whole.n = 3;
    for (int k = 0; k < 3; ++k)
        whole.p[k] = t[k];
    bool hit = false;
    for (std::int64_t k = first; k <= last; ++k)
    {
        const qnvSurfaceElementList& nail = nails.GetNail(k);
        if (nail.empty())
            continue;
        const double x = origin + double(k) * h;
        RotPolygon slab;
        ClipAgainst(whole, x - reach, 1.0, lower);
        ClipAgainst(lower, x + reach, -1.0, slab);
        if (slab.n == 0)
            continue;
        // The axis point may only pull the nearest radius to 0 for slabs that contain it.
        const bool axisInSlab = onAxis && axisPoint.x >= x - reach && axisPoint.x <= x + reach;
        const RadialExtent e = ExtentOf(slab, axisInSlab ? &axisPoint : nullptr);
        const double base = double(nails.baseOffset);
        qnvElementRange range{0, 0};
        if (!FindMetIntervals(nail, e.nearest - s - base, e.farthest + s - base, range))
            continue;
        hit = true;
        // A query that wants no contacts is answered by the first hit, before any contact point is
        // worked out.
        if (!query.NeedsFurtherNailpoints())
            return true;
        // The slab's point nearest the first interval met.
        const double entry = double(nail[range.first].height) + base;
        RotD3 point = e.nearPoint;
        double radius = e.nearest;
        // The triangle starts below the material, so the contact moves outward to the entry
        // radius. If even the farthest point stays below the entry, the hit came from the safety
        // distance alone and that farthest point is reported.
        if (e.nearest < entry)
        {
            radius = std::min(entry, e.farthest);
            point = e.farthest > entry ? PointAtRadius(e.nearPoint, e.farPoint, entry) : e.farPoint;
        }
        AddContact(query, nail, range, point, radius - base);
        if (!query.NeedsFurtherNailpoints())
            return true;
    }
    return hit;
}

bool RotationalFieldAxisTriangleTest(const qnvTurningTriangle& triangle, const qnvRotationalTriangleContext& context,
                                     qnvPolygonScanLists& /*extra*/, qnvCollisionQuery& query)
{
    const qnvTDexelField1d& nails = *context.field->axialNails;
    const ArdevalUtil::qnFieldCoordinateScaling& scaling = nails.scaling;
    if (scaling.count <= 0 || !(scaling.spacing > 0.0f))
        return false;
    const RotD3 t[3] = {ToDouble(triangle.p[0]), ToDouble(triangle.p[1]), ToDouble(triangle.p[2])};
    RotPolygon whole;
    whole.n = 3;
    for (int k = 0; k < 3; ++k)
        whole.p[k] = t[k];
    RotD3 axisPoint{0.0, 0.0, 0.0};
    const bool onAxis = AxisPoint(t, axisPoint);
    const RadialExtent e = ExtentOf(whole, onAxis ? &axisPoint : nullptr);
    const double minimum = double(context.tolerance), s = double(context.safetyDistance);
    // Axial nails are tested only for a triangle that comes within the tolerance of the axis; the
    // safety distance does not widen this condition.
    if (e.nearest > minimum)
        return false;
    const double xMin = std::min({t[0].x, t[1].x, t[2].x}) - s, xMax = std::max({t[0].x, t[1].x, t[2].x}) + s;
    const double origin = double(scaling.origin), h = double(scaling.spacing), base = double(nails.baseOffset);
    // The nail index counts radial positions here, and only nails within tolerance plus safety
    // distance on either side of the axis are visited.
    const std::int64_t last = std::min<std::int64_t>(scaling.count - 1, NailFloorIndex((minimum + s - origin) / h));
    bool hit = false;
    for (std::int64_t k = std::max<std::int64_t>(0, NailCeilIndex((-minimum - s - origin) / h)); k <= last; ++k)
    {
        const qnvSurfaceElementList& nail = nails.GetNail(k);
        qnvElementRange range{0, 0};
        if (!FindMetIntervals(nail, xMin - base, xMax - base, range))
            continue;
        hit = true;
        if (!query.NeedsFurtherNailpoints())
            return true;
        // The height is pulled into the first interval met, so it lies on material even if the
        // near point's x does not; the reported point stays the triangle's own.
        const double x = std::clamp(e.nearPoint.x, double(nail[range.first].height) + base,
                                    double(nail[range.first + 1].height) + base);
        AddContact(query, nail, range, e.nearPoint, x - base);
        if (!query.NeedsFurtherNailpoints())
            return true;
    }
    return hit;
}
} // namespace Ardeval
