#include "Oracles/RevolvedFaceOracle.h"

#include <algorithm>
#include <cmath>

namespace sioracle
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

double SegmentDistance(const TessellatedOutline::V& a, const TessellatedOutline::V& b, double x, double y)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(a.x + t * dx - x, a.y + t * dy - y);
}

double Orient(const TessellatedOutline::V& a, const TessellatedOutline::V& b, const TessellatedOutline::V& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool SegmentsMeet(const TessellatedOutline::V& a, const TessellatedOutline::V& b,
                  const TessellatedOutline::V& c, const TessellatedOutline::V& d)
{
    const double o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
    return o1 * o2 <= 0.0 && o3 * o4 <= 0.0;
}

struct Frame
{
    double w[3], u[3], s0;
};

Frame NailFrame(const RevolvedFace& f, double x, double y)
{
    const double w0[3] = {x - f.point[0], y - f.point[1], -f.point[2]};
    Frame fr;
    fr.s0 = w0[0] * f.axis[0] + w0[1] * f.axis[1] + w0[2] * f.axis[2];
    for (int k = 0; k < 3; ++k)
    {
        fr.w[k] = w0[k] - fr.s0 * f.axis[k];
        fr.u[k] = (k == 2 ? 1.0 : 0.0) - f.axis[2] * f.axis[k];
    }
    return fr;
}

double Dot(const double (&a)[3], const double (&b)[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Roots z of the unbounded surface with r(s) >= -slack, and s(z) for each.
void SurfaceRoots(const RevolvedFace& f, const Frame& fr, double slack, std::vector<double>& zs)
{
    zs.clear();
    const double az = f.axis[2];
    if (f.x1 == f.x0)
    {
        if (az == 0.0)
            return;
        zs.push_back((f.x0 - fr.s0) / az);
        return;
    }
    const double k = (f.r1 - f.r0) / (f.x1 - f.x0);
    const double g = f.r0 + k * (fr.s0 - f.x0), h = k * az;
    const double A = Dot(fr.u, fr.u) - h * h;
    const double B = 2.0 * (Dot(fr.w, fr.u) - g * h);
    const double C = Dot(fr.w, fr.w) - g * g;
    std::vector<double> roots;
    if (std::fabs(A) < 1e-12)
    {
        if (B != 0.0)
            roots.push_back(-C / B);
    }
    else
    {
        const double disc = B * B - 4.0 * A * C;
        if (disc < 0.0)
            return;
        const double sq = std::sqrt(disc);
        roots.push_back((-B - sq) / (2.0 * A));
        roots.push_back((-B + sq) / (2.0 * A));
    }
    for (double z : roots)
        if (g + h * z >= -slack)
            zs.push_back(z);
}
} // namespace

void TessellatedOutline::MoveTo(double x, double y)
{
    points.push_back({x, y});
}

void TessellatedOutline::LineTo(double x, double y)
{
    points.push_back({x, y});
}

void TessellatedOutline::ArcTo(double cx, double cy, double angle)
{
    const V s = points.back();
    const double r = std::hypot(s.x - cx, s.y - cy);
    const double a0 = std::atan2(s.y - cy, s.x - cx);
    const int steps = std::max(8, int(std::fabs(angle) / (2.0 * kPi) * 512.0));
    for (int i = 1; i <= steps; ++i)
    {
        const double a = a0 + angle * double(i) / double(steps);
        points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
}

bool TessellatedOutline::Contains(double x, double y) const
{
    bool inside = false;
    const std::size_t n = points.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const V& a = points[i];
        const V& b = points[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

double TessellatedOutline::DistanceToBoundary(double x, double y) const
{
    double d = 1e300;
    const std::size_t n = points.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        d = std::min(d, SegmentDistance(points[j], points[i], x, y));
    return d;
}

bool TessellatedOutline::IsSimple() const
{
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 2; j < n; ++j)
        {
            if (i == 0 && j == n - 1)
                continue;
            if (SegmentsMeet(points[i], points[(i + 1) % n], points[j], points[(j + 1) % n]))
                return false;
        }
    return true;
}

std::vector<double> RevolvedFace::Crossings(double x, double y, double slack) const
{
    const Frame fr = NailFrame(*this, x, y);
    std::vector<double> zs, out;
    SurfaceRoots(*this, fr, slack, zs);
    const double lo = std::min(x0, x1) - slack, hi = std::max(x0, x1) + slack;
    for (double z : zs)
    {
        const double s = fr.s0 + z * axis[2];
        if (s < lo || s > hi)
            continue;
        if (x1 == x0)
        {
            const double p[3] = {fr.w[0] + z * fr.u[0], fr.w[1] + z * fr.u[1], fr.w[2] + z * fr.u[2]};
            const double rho = std::sqrt(Dot(p, p));
            if (rho < std::min(r0, r1) - slack || rho > std::max(r0, r1) + slack)
                continue;
        }
        out.push_back(z);
    }
    return out;
}

void RevolvedFace::OutwardNormal(double x, double y, double z, double (&n)[3]) const
{
    const double d[3] = {x - point[0], y - point[1], z - point[2]};
    const double s = Dot(d, axis);
    if (x1 == x0)
    {
        // Shrinking radius: the ring tops the wider part at smaller x.
        const double side = r0 > r1 ? 1.0 : -1.0;
        for (int k = 0; k < 3; ++k)
            n[k] = side * axis[k];
        return;
    }
    // grad (|perp|^2 - r(s)^2) = 2 perp - 2 r(s) k axis.
    const double k = (r1 - r0) / (x1 - x0), r = r0 + k * (s - x0);
    double len = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        n[i] = (d[i] - s * axis[i]) - r * k * axis[i];
        len += n[i] * n[i];
    }
    len = std::sqrt(len);
    for (double& c : n)
        c /= len;
}

bool RevolvedFace::CrossesEndDisc(double x, double y, double slack) const
{
    if (axis[2] == 0.0)
        return false;
    const Frame fr = NailFrame(*this, x, y);
    for (int k = 0; k < 2; ++k)
    {
        const double zc = ((k == 0 ? x0 : x1) - fr.s0) / axis[2];
        const double p[3] = {fr.w[0] + zc * fr.u[0], fr.w[1] + zc * fr.u[1], fr.w[2] + zc * fr.u[2]};
        if (std::sqrt(Dot(p, p)) <= (k == 0 ? r0 : r1) + slack)
            return true;
    }
    return false;
}

bool RevolvedFace::PassesThrough(double x, double y, double margin) const
{
    if (x1 == x0)
        return false;
    const Frame fr = NailFrame(*this, x, y);
    std::vector<double> zs;
    SurfaceRoots(*this, fr, 0.0, zs);
    if (zs.size() != 2 || std::fabs(zs[1] - zs[0]) < margin)
        return false;
    for (double root : zs)
    {
        const double s = fr.s0 + root * axis[2];
        if (s < std::min(x0, x1) + margin || s > std::max(x0, x1) - margin)
            return false;
    }
    return true;
}

bool RevolvedFace::CleanTop(double x, double y, double margin, double& z) const
{
    if (x1 == x0)
    {
        const Frame fr = NailFrame(*this, x, y);
        std::vector<double> zs;
        SurfaceRoots(*this, fr, 0.0, zs);
        if (zs.empty())
            return false;
        z = zs.back();
        const double p[3] = {fr.w[0] + z * fr.u[0], fr.w[1] + z * fr.u[1], fr.w[2] + z * fr.u[2]};
        const double rho = std::sqrt(Dot(p, p));
        return rho > std::min(r0, r1) + margin && rho < std::max(r0, r1) - margin;
    }
    // The top crossing inside the segment with the solid right below it:
    // the face is seen from above there.
    const Frame fr = NailFrame(*this, x, y);
    std::vector<double> zs;
    SurfaceRoots(*this, fr, 0.0, zs);
    if (zs.empty() || (zs.size() == 2 && std::fabs(zs[1] - zs[0]) < margin))
        return false;
    z = *std::max_element(zs.begin(), zs.end());
    const double s = fr.s0 + z * axis[2];
    if (s < std::min(x0, x1) + margin || s > std::max(x0, x1) - margin)
        return false;
    const double below = z - margin, k = (r1 - r0) / (x1 - x0);
    const double p[3] = {fr.w[0] + below * fr.u[0], fr.w[1] + below * fr.u[1], fr.w[2] + below * fr.u[2]};
    const double r = r0 + k * (fr.s0 + below * axis[2] - x0);
    return r > 0.0 && Dot(p, p) < r * r;
}
} // namespace sioracle
