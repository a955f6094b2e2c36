#pragma once
// Double-precision models of the regions that face outlines must cover on the
// grid plane, written from the geometry and not from the segment code:
//
// - one boundary piece on one grid line (a row y = const, or a column
//   x = const for transposed scans): a straight line with its face side, or an
//   elliptic arc that bounds the face where the line crosses it;
// - whole faces: the region a rim arc of a circle sweeps along a vector, the
//   lower surface of a sphere cut by planes through its centre, the lower half
//   of a flat ring, a projected disc, a convex polygon.
//
// Membership is exact in double. Nails near a boundary are told apart by
// NearBoundary: a point is near when the region changes within a small
// square around it.
#include <functional>
#include <vector>

namespace sioracle
{
struct P2
{
    double x = 0.0;
    double y = 0.0;
};

struct P3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline P3 Sub(const P3& a, const P3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline double Dot(const P3& a, const P3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline P3 Cross(const P3& a, const P3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
P3 Normalized(const P3& v);

using Region = std::function<bool(double x, double y)>;

// Whether the region takes different values within the square of half-size
// `radius` around (x, y) (sampled on a 5 x 5 grid).
bool NearBoundary(const Region& region, double x, double y, double radius);

// --- One boundary piece on one grid line ---------------------------------

// The face on the side of `normal` of the line through `point` along `direction`.
struct LineBoundary
{
    P2 point;
    P2 direction;
    P2 normal;
};

// An arc of the ellipse center + minor cos(phi) axis + major sin(phi) (axis.y,
// -axis.x), from the end point start to the end point end (relative to the
// center) with phi increasing, or the whole ellipse.
struct ArcBoundary
{
    P2 center;
    double major = 0.0;
    double minor = 0.0;
    P2 axis;
    P2 start;
    P2 end;
    bool full = false;
    bool inverted = false;
    // A crossing counts as on the arc wherever it lies (inverted arcs with level ends).
    bool everyCrossing = false;
};

// What one boundary keeps of the grid line at `coordinate` (a row y = c, or a
// column x = c when alongY): the allowed stretch as [low, high] over the
// line's free coordinate (infinite ends as +-1e300), possibly with a hole.
// `ambiguous` marks lines that touch the ellipse or pass within `band` of an
// arc end, where rounding may decide which crossings count.
struct LineCut
{
    double low = -1e300;
    double high = 1e300;
    bool hasHole = false;
    double holeLow = 0.0;
    double holeHigh = 0.0;
    bool ambiguous = false;
    std::vector<double> boundaries;

    bool Keeps(double t) const { return t >= low && t <= high && !(hasHole && t > holeLow && t < holeHigh); }
};

LineCut CutLine(const LineBoundary& line, double coordinate, bool alongY);
LineCut CutLine(const ArcBoundary& arc, double coordinate, bool alongY, double band);

// --- Whole faces -----------------------------------------------------------

// The rim of the circle of `radius` around `centre` perpendicular to the unit
// `normal`, restricted to the rim points p with (p - centre) . h <= 0 for every
// h of `keepBehind`, swept along `sweep`: the points q of the grid plane for
// which q - s sweep.xy is the projection of a kept rim point for some s in
// [0, 1].
struct SweptRim
{
    P3 centre;
    P3 normal;
    double radius = 0.0;
    std::vector<P3> keepBehind;
    P3 sweep;

    bool Contains(double x, double y) const;
};

// The lower surface of the sphere (points below the centre) restricted to the
// points p with (p - centre) . h <= 0 for every h, projected.
struct LowerSphere
{
    P3 centre;
    double radius = 0.0;
    std::vector<P3> keepBehind;

    bool Contains(double x, double y) const;
};

// The flat ring between the radii around `centre` perpendicular to `normal`,
// its part below the centre, projected.
struct LowerHalfRing
{
    P3 centre;
    P3 normal;
    double inner = 0.0;
    double outer = 0.0;

    bool Contains(double x, double y) const;
};

// The disc of `radius` around `centre` perpendicular to `normal`, projected.
struct ProjectedDisc
{
    P3 centre;
    P3 normal;
    double radius = 0.0;

    bool Contains(double x, double y) const;
};

// A convex polygon, corners in either order; its boundary belongs to it.
struct ConvexPolygon
{
    std::vector<P2> corners;

    bool Contains(double x, double y) const;
};
} // namespace sioracle
