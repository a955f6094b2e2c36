#include "Oracles/OutlineRegionOracle.h"

#include <algorithm>
#include <cmath>

namespace sioracle
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

bool KeptByAll(const std::vector<P3>& keepBehind, const P3& p)
{
    for (const P3& h : keepBehind)
        if (Dot(p, h) > 0.0)
            return false;
    return true;
}

// The ellipse parameter of a point relative to the center (arcs of a true
// ellipse only, minor > 0).
double PhiOf(const ArcBoundary& arc, double px, double py)
{
    const double alongMinor = px * arc.axis.x + py * arc.axis.y;
    const double alongMajor = px * arc.axis.y - py * arc.axis.x;
    return std::atan2(alongMajor / arc.major, alongMinor / arc.minor);
}

double Forward(double from, double to)
{
    double d = std::fmod(to - from, 2.0 * kPi);
    if (d < 0.0)
        d += 2.0 * kPi;
    return d;
}

bool OnArc(const ArcBoundary& arc, double px, double py)
{
    if (arc.full)
        return true;
    const double s = PhiOf(arc, arc.start.x, arc.start.y);
    const double e = PhiOf(arc, arc.end.x, arc.end.y);
    return Forward(s, PhiOf(arc, px, py)) <= Forward(s, e);
}
} // namespace

P3 Normalized(const P3& v)
{
    const double l = std::sqrt(Dot(v, v));
    return {v.x / l, v.y / l, v.z / l};
}

bool NearBoundary(const Region& region, double x, double y, double radius)
{
    const bool centre = region(x, y);
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            if (region(x + i * radius / 2.0, y + j * radius / 2.0) != centre)
                return true;
    return false;
}

LineCut CutLine(const LineBoundary& line, double coordinate, bool alongY)
{
    LineCut cut;
    // Points of the grid line: (t, coordinate), or (coordinate, t) along y.
    const double dx = alongY ? 0.0 : 1.0, dy = alongY ? 1.0 : 0.0;
    const double ox = alongY ? coordinate : 0.0, oy = alongY ? 0.0 : coordinate;
    // (o + t d - point) . normal >= 0
    const double a = dx * line.normal.x + dy * line.normal.y;
    const double b = (ox - line.point.x) * line.normal.x + (oy - line.point.y) * line.normal.y;
    const double cr = line.direction.x * dy - line.direction.y * dx;
    if (std::fabs(cr) < 1e-12)
        return cut; // parallel to the grid line: a horizontal segment never clips
    const double t = -b / a;
    cut.boundaries.push_back(t);
    if (a > 0.0)
        cut.low = t;
    else
        cut.high = t;
    return cut;
}

LineCut CutLine(const ArcBoundary& arc, double coordinate, bool alongY, double band)
{
    LineCut cut;
    const double ux = arc.axis.y, uy = -arc.axis.x;
    // Points relative to the center: o + t d.
    const double dx = alongY ? 0.0 : 1.0, dy = alongY ? 1.0 : 0.0;
    const double ox = alongY ? coordinate - arc.center.x : -arc.center.x;
    const double oy = alongY ? -arc.center.y : coordinate - arc.center.y;
    // Local coordinates: X along the major direction, Y along the minor.
    const double X0 = ox * ux + oy * uy, X1 = dx * ux + dy * uy;
    const double Y0 = ox * arc.axis.x + oy * arc.axis.y, Y1 = dx * arc.axis.x + dy * arc.axis.y;
    const double M2 = arc.major * arc.major, m2 = arc.minor * arc.minor;
    const double qa = X1 * X1 * m2 + Y1 * Y1 * M2;
    const double qb = 2.0 * (X0 * X1 * m2 + Y0 * Y1 * M2);
    const double qc = X0 * X0 * m2 + Y0 * Y0 * M2 - M2 * m2;
    const double disc = qb * qb - 4.0 * qa * qc;
    const double scale = std::max(arc.major, 1e-12);
    // No crossing, or a touching one: the line is left to the other segments.
    if (qa <= 0.0 || disc <= 0.0)
    {
        cut.ambiguous = true;
        return cut;
    }
    const double root = std::sqrt(disc);
    const double t1 = (-qb - root) / (2.0 * qa), t2 = (-qb + root) / (2.0 * qa);
    if (t2 - t1 < band * 4.0)
        cut.ambiguous = true;
    const auto at = [&](double t) { return P2{ox + t * dx, oy + t * dy}; };
    const P2 p1 = at(t1), p2 = at(t2);
    // Lines through an arc end may count it either way.
    const auto nearEnd = [&](const P2& p)
    {
        const double ds = std::hypot(p.x - arc.start.x, p.y - arc.start.y);
        const double de = std::hypot(p.x - arc.end.x, p.y - arc.end.y);
        return std::min(ds, de) < band * 4.0 + 1e-6 * scale;
    };
    if (!arc.full && (nearEnd(p1) || nearEnd(p2)))
        cut.ambiguous = true;
    const bool lowValid = arc.everyCrossing || OnArc(arc, p1.x, p1.y);
    const bool highValid = arc.everyCrossing || OnArc(arc, p2.x, p2.y);
    if (lowValid && highValid)
    {
        cut.boundaries = {t1, t2};
        if (arc.inverted)
        {
            cut.hasHole = true;
            cut.holeLow = t1;
            cut.holeHigh = t2;
        }
        else
        {
            cut.low = t1;
            cut.high = t2;
        }
    }
    else if (lowValid)
    {
        cut.boundaries = {t1};
        if (arc.inverted)
            cut.high = t1;
        else
            cut.low = t1;
    }
    else if (highValid)
    {
        cut.boundaries = {t2};
        if (arc.inverted)
            cut.low = t2;
        else
            cut.high = t2;
    }
    return cut;
}

bool SweptRim::Contains(double x, double y) const
{
    const P3 n = Normalized(normal);
    const double mx = sweep.x, my = sweep.y;
    const double qx = x - centre.x, qy = y - centre.y;
    if (std::fabs(n.z) > 1e-9)
    {
        // Rim points above a grid point: the plane's height there.
        const auto lift = [&n](double px, double py) { return P3{px, py, -(n.x * px + n.y * py) / n.z}; };
        const P3 p0 = lift(qx, qy), p1 = lift(mx, my);
        const double a = Dot(p1, p1), b = -2.0 * Dot(p0, p1), c = Dot(p0, p0) - radius * radius;
        if (a <= 0.0)
            return false;
        const double disc = b * b - 4.0 * a * c;
        if (disc < 0.0)
            return false;
        const double root = std::sqrt(disc);
        for (const double s : {(-b - root) / (2.0 * a), (-b + root) / (2.0 * a)})
        {
            if (s < 0.0 || s > 1.0)
                continue;
            const P3 p{p0.x - s * p1.x, p0.y - s * p1.y, p0.z - s * p1.z};
            if (KeptByAll(keepBehind, p))
                return true;
        }
        return false;
    }
    // Seen edge-on: the rim projects onto the diameter along e.
    const double exy = std::hypot(n.x, n.y);
    const double ex = -n.y / exy, ey = n.x / exy;
    // q = s m + t e
    const double det = mx * ey - my * ex;
    if (std::fabs(det) < 1e-12)
        return false;
    const double s = (qx * ey - qy * ex) / det;
    const double t = (mx * qy - my * qx) / det;
    if (s < 0.0 || s > 1.0 || std::fabs(t) > radius)
        return false;
    const double z = std::sqrt(std::max(0.0, radius * radius - t * t));
    return KeptByAll(keepBehind, P3{t * ex, t * ey, z}) || KeptByAll(keepBehind, P3{t * ex, t * ey, -z});
}

bool LowerSphere::Contains(double x, double y) const
{
    const double dx = x - centre.x, dy = y - centre.y;
    const double h2 = radius * radius - dx * dx - dy * dy;
    if (h2 < 0.0)
        return false;
    return KeptByAll(keepBehind, P3{dx, dy, -std::sqrt(h2)});
}

// The point of the plane through the centre perpendicular to n above (x, y),
// relative to the centre.
P3 LiftToPlane(const P3& centre, const P3& normal, double x, double y)
{
    const P3 n = Normalized(normal);
    const double dx = x - centre.x, dy = y - centre.y;
    return {dx, dy, -(n.x * dx + n.y * dy) / n.z};
}

bool LowerHalfRing::Contains(double x, double y) const
{
    const P3 p = LiftToPlane(centre, normal, x, y);
    const double d = std::sqrt(Dot(p, p));
    return d >= inner && d <= outer && p.z <= 0.0;
}

bool ProjectedDisc::Contains(double x, double y) const
{
    const P3 p = LiftToPlane(centre, normal, x, y);
    return Dot(p, p) <= radius * radius;
}

bool ConvexPolygon::Contains(double x, double y) const
{
    bool anyPositive = false, anyNegative = false;
    for (std::size_t i = 0; i < corners.size(); ++i)
    {
        const P2& a = corners[i];
        const P2& b = corners[(i + 1) % corners.size()];
        const double c = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        anyPositive = anyPositive || c > 0.0;
        anyNegative = anyNegative || c < 0.0;
    }
    return !(anyPositive && anyNegative);
}
} // namespace sioracle
