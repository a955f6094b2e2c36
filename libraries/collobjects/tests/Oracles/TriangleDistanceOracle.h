/*
 * SetDistance takes the least distance over all pairs of triangles from two sets. TriangleTriangle
 * reduces each pair to point-triangle and segment-segment distances, which work on plain V3 dot
 * products and keep no state. The searches start from 1e300, so an empty set gives that value
 * back.
 */
#pragma once
// Brute-force distances between points, segments and triangles, kept apart
// from the collision library they check: closest points by Voronoi regions,
// and two triangles' distance as the least of their vertex-face and
// edge-edge distances (exact for triangles that do not cross).
#include <array>
#include <cmath>
#include <vector>

namespace collobjects_oracle
{
struct V3
{
    double x, y, z;
};
inline V3 operator-(const V3& a, const V3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator+(const V3& a, const V3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator*(const V3& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(const V3& a, const V3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Length(const V3& a)
{
    return std::sqrt(Dot(a, a));
}

using Tri = std::array<V3, 3>;

inline double PointTriangle(const V3& p, const Tri& t)
{
    const V3 ab = t[1] - t[0], ac = t[2] - t[0], ap = p - t[0];
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    // The nearest feature is looked for among corners and edges first; a point that passes every
    // test lies over the face. Here it is nearest to t[0].
    if (d1 <= 0 && d2 <= 0)
        return Length(ap);
    const V3 bp = p - t[1];
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return Length(bp);
    // vc is the unscaled weight of corner t[2]; when it is not positive, the point projects
    // outside edge ab.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return Length(p - (t[0] + ab * (d1 / (d1 - d3))));
    const V3 cp = p - t[2];
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return Length(cp);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return Length(p - (t[0] + ac * (d2 / (d2 - d6))));
    const double va = d3 * d6 - d5 * d4;
    // Edge bc in the same way: d4 - d3 measures from t[1], d5 - d6 from t[2], and their sum is the
    // squared edge length.
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return Length(p - (t[1] + (t[2] - t[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    // The three weights add up to the squared length of the cross product of ab and ac, so the
    // triangle must have an area.
    const double denom = 1.0 / (va + vb + vc);
    return Length(p - (t[0] + ab * (vb * denom) + ac * (vc * denom)));
}

// Dense sampling of both parameters: slow and plain on purpose.
inline double SegmentSegment(const V3& p0, const V3& p1, const V3& q0, const V3& q1)
{
    const V3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r), c = Dot(d1, r), b = Dot(d1, d2);
    const auto clamp = [](double x) { return x < 0 ? 0.0 : (x > 1 ? 1.0 : x); };
    double best = 1e300;
    // The interior stationary point and the four clamped edge optima.
    const double denom = a * e - b * b;
    std::vector<std::pair<double, double>> candidates;
    // Parallel segments have no single stationary point, so they rely on the edge candidates. The
    // squared distance is convex in both parameters, so its minimum is either inside the unit
    // square or on its border, and these candidates are enough.
    if (denom > 1e-300)
        candidates.push_back({clamp((b * f - c * e) / denom), clamp((a * f - b * c) / denom)});
    // One parameter is fixed at an end and the other solved for and clamped. The test on e covers
    // a segment that has shrunk to a point.
    for (double s : {0.0, 1.0})
        candidates.push_back({s, e > 1e-300 ? clamp((b * s + f) / e) : 0.0});
    for (double t : {0.0, 1.0})
        candidates.push_back({a > 1e-300 ? clamp((b * t - c) / a) : 0.0, t});
    for (const auto& st : candidates)
        best = std::fmin(best, Length(p0 + d1 * st.first - (q0 + d2 * st.second)));
    return best;
}

inline double TriangleTriangle(const Tri& a, const Tri& b)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i)
    {
        // Six corner-to-triangle and nine edge-to-edge distances are compared; the modulo closes
        // the third edge back to corner 0.
        best = std::fmin(best, PointTriangle(a[i], b));
        best = std::fmin(best, PointTriangle(b[i], a));
        for (int j = 0; j < 3; ++j)
            best = std::fmin(best, SegmentSegment(a[i], a[(i + 1) % 3], b[j], b[(j + 1) % 3]));
    }
    return best;
}

inline double SetDistance(const std::vector<Tri>& a, const std::vector<Tri>& b)
{
    double best = 1e300;
    for (const Tri& s : a)
        for (const Tri& t : b)
            best = std::fmin(best, TriangleTriangle(s, t));
    return best;
}
} // namespace collobjects_oracle
