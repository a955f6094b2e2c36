#pragma once
// An independent model of arcs, helices and spirals for the tests of the cut
// interpolators and tool traces: the path about the line through a centre
// along a unit axis, turning counter-clockwise about the axis by `angle`
// radians while radius and height along the axis change linearly. Built in
// double from the geometric description alone; distances are measured to a
// dense polyline of the path.
#include <cadcam/qnTPoint.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace oracle
{
struct D3
{
    double x = 0, y = 0, z = 0;
    D3() = default;
    D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    template <typename T> explicit D3(const cadcam::qnTPoint3d<T>& p) : x(p.x), y(p.y), z(p.z) {}
    D3 operator+(const D3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    D3 operator-(const D3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    D3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const D3& o) const { return x * o.x + y * o.y + z * o.z; }
    D3 Cross(const D3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    double Length() const { return std::sqrt(Dot(*this)); }
    D3 Unit() const { return *this * (1.0 / Length()); }
};

inline double DistanceToSegment(const D3& p, const D3& a, const D3& b)
{
    const D3 ab = b - a;
    const double l2 = ab.Dot(ab);
    const double t = l2 > 0 ? std::max(0.0, std::min(1.0, (p - a).Dot(ab) / l2)) : 0.0;
    return (a + ab * t - p).Length();
}

class HelixPath
{
public:
    // From the start by a signed angle (degrees), with height and radius changes.
    template <typename T>
    static HelixPath Sweep(const cadcam::qnTPoint3d<T>& start, double degrees,
                           const cadcam::qnTPoint3d<T>& center, const cadcam::qnTPoint3d<T>& axis,
                           double height, double radiusChange)
    {
        HelixPath h;
        h.c = D3(center);
        h.n = D3(axis).Unit();
        const D3 d = D3(start) - h.c;
        h.h0 = d.Dot(h.n);
        h.h1 = h.h0 + height;
        const D3 radial = d - h.n * h.h0;
        h.r0 = radial.Length();
        h.r1 = h.r0 + radiusChange;
        h.u = radial.Unit();
        h.v = h.n.Cross(h.u);
        h.angle = degrees * 3.14159265358979323846 / 180.0;
        return h;
    }

    // From start to end counter-clockwise about the axis, the angle in [0, 2 pi).
    template <typename T>
    static HelixPath Arc(const cadcam::qnTPoint3d<T>& start, const cadcam::qnTPoint3d<T>& end,
                         const cadcam::qnTPoint3d<T>& center, const cadcam::qnTPoint3d<T>& axis)
    {
        HelixPath h = Sweep(start, 0.0, center, axis, 0.0, 0.0);
        const D3 d = D3(end) - h.c;
        h.h1 = d.Dot(h.n);
        const D3 radial = d - h.n * h.h1;
        h.r1 = radial.Length();
        h.angle = std::atan2(radial.Dot(h.v), radial.Dot(h.u));
        if (h.angle < 0.0)
            h.angle += 2.0 * 3.14159265358979323846;
        return h;
    }

    D3 At(double t) const
    {
        const double r = r0 + (r1 - r0) * t, a = angle * t;
        return c + n * (h0 + (h1 - h0) * t) + (u * std::cos(a) + v * std::sin(a)) * r;
    }

    double Length(int samples = 20000) const
    {
        double length = 0.0;
        for (int i = 0; i < samples; ++i)
            length += (At((i + 1.0) / samples) - At(double(i) / samples)).Length();
        return length;
    }

    // The distance of a point from the path, through a polyline of `samples` pieces.
    double DistanceTo(const D3& p, int samples = 4000) const
    {
        if (m_polyline.size() != std::size_t(samples) + 1)
        {
            m_polyline.clear();
            for (int i = 0; i <= samples; ++i)
                m_polyline.push_back(At(double(i) / samples));
        }
        double best = std::numeric_limits<double>::max();
        for (std::size_t i = 0; i + 1 < m_polyline.size(); ++i)
            best = std::min(best, DistanceToSegment(p, m_polyline[i], m_polyline[i + 1]));
        return best;
    }

    // The largest distance of a chord from the path, sampled along the chord.
    template <typename T>
    double ChordDeviation(const cadcam::qnTPoint3d<T>& a, const cadcam::qnTPoint3d<T>& b) const
    {
        double worst = 0.0;
        for (int k = 0; k <= 8; ++k)
            worst = std::max(worst, DistanceTo(D3(a) + (D3(b) - D3(a)) * (k / 8.0)));
        return worst;
    }

    D3 c, n, u, v;
    double r0 = 0, r1 = 0, h0 = 0, h1 = 0, angle = 0;

private:
    mutable std::vector<D3> m_polyline;
};
} // namespace oracle
