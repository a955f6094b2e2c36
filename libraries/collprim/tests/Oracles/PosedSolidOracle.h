#pragma once
// The reference the moving-primitive kernels are compared with: a solid posed
// at many values of t, each pose tested against the triangle by brute force,
// independent of the kernels' algebra. A pose touches the triangle when a
// sample of the triangle (a barycentric grid, edges and vertices included)
// lies in the solid by the exact point-in-solid test, or when a sampled
// feature of the solid (its axis segment, rim chords, mantle lines) crosses
// the triangle. Every contact found is a real one; what sampling misses are
// grazing contacts thinner than its spacing, which `grow` (a solid enlarged
// by that much on every side) brings within reach.
//
// The sphere needs no sampling: its centre's exact distance from the
// triangle decides.
#include <cadcam/qnTPoint.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace oracle
{
using cadcam::qnTPoint3d;

struct Triangle
{
    qnTPoint3d<double> a, b, c;
};

// The exact distance of X from the solid triangle.
inline double DistanceToTriangle(const qnTPoint3d<double>& X, const Triangle& t)
{
    // Closest point by the Voronoi regions of the vertices, edges and face.
    const qnTPoint3d<double> ab = t.b - t.a, ac = t.c - t.a, ap = X - t.a;
    const double d1 = ab.Dot(ap), d2 = ac.Dot(ap);
    if (d1 <= 0 && d2 <= 0)
        return (X - t.a).GetLength();
    const qnTPoint3d<double> bp = X - t.b;
    const double d3 = ab.Dot(bp), d4 = ac.Dot(bp);
    if (d3 >= 0 && d4 <= d3)
        return (X - t.b).GetLength();
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return (X - (t.a + ab * (d1 / (d1 - d3)))).GetLength();
    const qnTPoint3d<double> cp = X - t.c;
    const double d5 = ab.Dot(cp), d6 = ac.Dot(cp);
    if (d6 >= 0 && d5 <= d6)
        return (X - t.c).GetLength();
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return (X - (t.a + ac * (d2 / (d2 - d6)))).GetLength();
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return (X - (t.b + (t.c - t.b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))))).GetLength();
    const double denom = 1.0 / (va + vb + vc);
    return (X - (t.a + ab * (vb * denom) + ac * (vc * denom))).GetLength();
}

// The distance between the segments p0p1 and q0q1.
inline double DistanceBetweenSegments(const qnTPoint3d<double>& p0, const qnTPoint3d<double>& p1,
                                      const qnTPoint3d<double>& q0, const qnTPoint3d<double>& q1)
{
    const qnTPoint3d<double> d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = d1.Dot(d1), e = d2.Dot(d2), f = d2.Dot(r);
    const auto clamp = [](double x) { return x < 0 ? 0.0 : (x > 1 ? 1.0 : x); };
    double s, t;
    if (a <= 1e-300 && e <= 1e-300)
        return r.GetLength();
    if (a <= 1e-300)
    {
        s = 0;
        t = clamp(f / e);
    }
    else
    {
        const double c = d1.Dot(r);
        if (e <= 1e-300)
        {
            t = 0;
            s = clamp(-c / a);
        }
        else
        {
            const double b = d1.Dot(d2), denom = a * e - b * b;
            s = denom > 0 ? clamp((b * f - c * e) / denom) : 0.0;
            t = (b * s + f) / e;
            if (t < 0)
            {
                t = 0;
                s = clamp(-c / a);
            }
            else if (t > 1)
            {
                t = 1;
                s = clamp((b - c) / a);
            }
        }
    }
    return (p0 + d1 * s - (q0 + d2 * t)).GetLength();
}

// Whether the segment pq meets the triangle (touching counts); a segment in
// the triangle's plane is left to the triangle's samples.
inline bool SegmentCrossesTriangle(const qnTPoint3d<double>& p, const qnTPoint3d<double>& q,
                                   const Triangle& t)
{
    const qnTPoint3d<double> n = (t.b - t.a).Cross(t.c - t.a);
    const double dp = n.Dot(p - t.a), dq = n.Dot(q - t.a);
    if ((dp > 0 && dq > 0) || (dp < 0 && dq < 0) || dp == dq)
        return false;
    const qnTPoint3d<double> X = p + (q - p) * (dp / (dp - dq));
    const double slack = -1e-12 * n.Dot(n);
    return n.Dot((t.b - t.a).Cross(X - t.a)) >= slack && n.Dot((t.c - t.b).Cross(X - t.b)) >= slack &&
           n.Dot((t.a - t.c).Cross(X - t.c)) >= slack;
}

// A solid cylinder between two centres.
struct PosedCylinder
{
    qnTPoint3d<double> bottom, top;
    double r;
};

inline bool CylinderContains(const PosedCylinder& c, const qnTPoint3d<double>& X, double grow)
{
    const qnTPoint3d<double> axis = c.top - c.bottom;
    const double L = axis.GetLength();
    const qnTPoint3d<double> u = axis * (1.0 / L);
    const double h = (X - c.bottom).Dot(u);
    if (h < -grow || h > L + grow)
        return false;
    const double r = c.r + grow;
    return (X - c.bottom - u * h).GetLength2() <= r * r;
}

class CylinderSampler
{
public:
    // Triangle samples no farther apart than `spacing` (at most `maxGrid` per
    // edge), its edges `edgeRefinement` times denser; rims as `rimSegments`
    // chords. Spacings below the cylinder's smaller dimension keep thin
    // overlaps in reach.
    CylinderSampler(double spacing, int maxGrid, int rimSegments, int edgeRefinement = 8)
        : m_spacing(spacing), m_maxGrid(maxGrid), m_rimSegments(rimSegments), m_edgeRefinement(edgeRefinement)
    {
    }

    bool Touches(const PosedCylinder& c0, const Triangle& t, double grow = 0) const
    {
        PosedCylinder c = c0;
        const qnTPoint3d<double> axis = c.top - c.bottom;
        const double L = axis.GetLength();
        const qnTPoint3d<double> u = axis * (1.0 / L);
        c.bottom = c.bottom - u * grow;
        c.top = c.top + u * grow;
        c.r += grow;
        const double H = L + 2 * grow;
        const qnTPoint3d<double> mid = (c.bottom + c.top) * 0.5;
        if (DistanceToTriangle(mid, t) > std::sqrt(c.r * c.r + 0.25 * H * H))
            return false;
        if (SegmentCrossesTriangle(c.bottom, c.top, t))
            return true;
        // Out of reach of the capsule about the axis segment.
        if (DistanceToTriangle(c.bottom, t) > c.r && DistanceToTriangle(c.top, t) > c.r &&
            DistanceBetweenSegments(c.bottom, c.top, t.a, t.b) > c.r &&
            DistanceBetweenSegments(c.bottom, c.top, t.b, t.c) > c.r &&
            DistanceBetweenSegments(c.bottom, c.top, t.c, t.a) > c.r)
            return false;
        qnTPoint3d<double> e1 = std::fabs(u.x) < 0.6 ? qnTPoint3d<double>(1, 0, 0).Cross(u)
                                                     : qnTPoint3d<double>(0, 1, 0).Cross(u);
        e1 *= 1.0 / e1.GetLength();
        const qnTPoint3d<double> e2 = u.Cross(e1);
        qnTPoint3d<double> prevBottom, prevTop;
        for (int k = 0; k <= m_rimSegments; ++k)
        {
            const double phi = 2 * M_PI * k / m_rimSegments;
            const qnTPoint3d<double> radial = (e1 * std::cos(phi) + e2 * std::sin(phi)) * c.r;
            const qnTPoint3d<double> b = c.bottom + radial, tp = c.top + radial;
            if (SegmentCrossesTriangle(b, tp, t))
                return true;
            if (k > 0 && (SegmentCrossesTriangle(prevBottom, b, t) || SegmentCrossesTriangle(prevTop, tp, t)))
                return true;
            prevBottom = b;
            prevTop = tp;
        }
        const qnTPoint3d<double> corners[3] = {t.a, t.b, t.c};
        for (int e = 0; e < 3; ++e)
        {
            const qnTPoint3d<double>& p = corners[e];
            const qnTPoint3d<double> d = corners[(e + 1) % 3] - p;
            const int n = std::max(
                2, std::min(m_maxGrid * m_edgeRefinement,
                            static_cast<int>(std::ceil(d.GetLength() * m_edgeRefinement / m_spacing))));
            for (int i = 0; i <= n; ++i)
                if (CylinderContains(c, p + d * (double(i) / n), 0))
                    return true;
        }
        const double longest =
            std::max({(t.b - t.a).GetLength(), (t.c - t.b).GetLength(), (t.a - t.c).GetLength()});
        const int K = std::max(2, std::min(m_maxGrid, static_cast<int>(std::ceil(longest / m_spacing))));
        for (int i = 0; i <= K; ++i)
            for (int j = 0; i + j <= K; ++j)
            {
                const qnTPoint3d<double> X =
                    t.a + (t.b - t.a) * (double(i) / K) + (t.c - t.a) * (double(j) / K);
                if (CylinderContains(c, X, 0))
                    return true;
            }
        return false;
    }

private:
    double m_spacing;
    int m_maxGrid;
    int m_rimSegments;
    int m_edgeRefinement;
};

// The samples t_i = i / (count - 1) of [0, 1] at which `touches(t)` holds:
// whether any does, and the first and the last one.
struct SampledContact
{
    bool any = false;
    double first = 1;
    double last = 0;
};

inline SampledContact SampleMotion(const std::function<bool(double)>& touches, int count = 2000)
{
    SampledContact s;
    for (int i = 0; i < count; ++i)
    {
        const double t = double(i) / (count - 1);
        if (touches(t))
        {
            s.any = true;
            s.first = t;
            break;
        }
    }
    if (!s.any)
        return s;
    for (int i = count - 1; i >= 0; --i)
    {
        const double t = double(i) / (count - 1);
        if (touches(t))
        {
            s.last = t;
            break;
        }
    }
    return s;
}
} // namespace oracle
