/*
 * Builds convex hulls in the plane and reads intervals off them. ConvexStretch cuts a hull with a
 * line, while ConvexSliceRadii cuts a body with a plane, hulls the crossings through Hull2 and
 * measures that hull's nearest and farthest distance from the axis. ConvexRadiusStretches calls
 * the slice repeatedly along x to find where a given radius is met. ConvexStretch relies on its
 * points being in hull order, so they should come from ConvexHull; nothing is kept between calls.
 */
#include "Oracles/TurningSweepOracle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oracle
{
namespace
{
// Twice the signed area of the triangle o, a, b: positive when the path turns left at a, zero when
// the three are collinear.
double Cross(const TurningPlanePoint& o, const TurningPlanePoint& a, const TurningPlanePoint& b)
{
    return (a.x - o.x) * (b.r - o.r) - (a.r - o.r) * (b.x - o.x);
}

// A point of a slice across the X axis, which itself passes through (0, 0).
struct P2
{
    double y = 0.0, z = 0.0;
};

double Cross2(const P2& o, const P2& a, const P2& b)
{
    return (a.y - o.y) * (b.z - o.z) - (a.z - o.z) * (b.y - o.y);
}

// Monotone chain over y, then z. Collinear input shrinks to its two ends, and one or two distinct
// points come back as they are, so callers must accept hulls that are not polygons.
std::vector<P2> Hull2(std::vector<P2> points)
{
    std::sort(points.begin(), points.end(),
              [](const P2& a, const P2& b) { return a.y < b.y || (a.y == b.y && a.z < b.z); });
    points.erase(std::unique(points.begin(), points.end(),
                             [](const P2& a, const P2& b) { return a.y == b.y && a.z == b.z; }),
                 points.end());
    if (points.size() < 3)
        return points;
    std::vector<P2> hull(2 * points.size());
    std::size_t k = 0;
    for (const P2& p : points)
    {
        // Popping at zero as well as at right turns drops points in the middle of an edge.
        while (k >= 2 && Cross2(hull[k - 2], hull[k - 1], p) <= 0.0)
            --k;
        hull[k++] = p;
    }
    // Keeps the second pass from popping the finished lower chain: it may only remove points it
    // has added itself.
    const std::size_t lower = k + 1;
    for (std::size_t i = points.size() - 1; i-- > 0;)
    {
        while (k >= lower && Cross2(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    // The second pass ends on the first point again, so that repeated entry is cut off.
    hull.resize(k - 1);
    return hull;
}

// Distance of the origin from the segment, by projecting and clamping to its ends. For (3, -1) to
// (3, 1) t is 0.5 and the result 3; a segment of zero length uses t = 0 and gives the distance of
// its point.
double SegmentDistance(const P2& a, const P2& b)
{
    const double dy = b.y - a.y, dz = b.z - a.z, dd = dy * dy + dz * dz;
    double t = dd > 0.0 ? -(a.y * dy + a.z * dz) / dd : 0.0;
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(a.y + t * dy, a.z + t * dz);
}
} // namespace

std::vector<TurningPlanePoint> ConvexHull(std::vector<TurningPlanePoint> points)
{
    std::sort(points.begin(), points.end(), [](const TurningPlanePoint& a, const TurningPlanePoint& b)
              { return a.x < b.x || (a.x == b.x && a.r < b.r); });
    points.erase(std::unique(points.begin(), points.end(), [](const TurningPlanePoint& a, const TurningPlanePoint& b)
                             { return a.x == b.x && a.r == b.r; }),
                 points.end());
    if (points.size() < 3)
        return points;
    std::vector<TurningPlanePoint> hull(2 * points.size());
    std::size_t k = 0;
    for (const TurningPlanePoint& p : points)
    {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0.0)
            --k;
        hull[k++] = p;
    }
    const std::size_t lower = k + 1;
    for (std::size_t i = points.size() - 1; i-- > 0;)
    {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

bool ConvexStretch(const std::vector<TurningPlanePoint>& hull, int across, double c, Stretch& stretch)
{
    // Starts as an empty range, so lo <= hi below holds only once the line has met something.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const auto coordinate = [across](const TurningPlanePoint& p) { return across == 0 ? p.x : p.r; };
    const auto along = [across](const TurningPlanePoint& p) { return across == 0 ? p.r : p.x; };
    const std::size_t n = hull.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        const TurningPlanePoint& a = hull[i];
        const TurningPlanePoint& b = hull[(i + 1) % n];
        const double ca = coordinate(a), cb = coordinate(b);
        if (ca == c)
        {
            lo = std::min(lo, along(a));
            hi = std::max(hi, along(a));
        }
        // Strict, since corners on the line are taken by the test above; this also rules out a
        // zero divisor. For the triangle (0, 0), (4, 0), (0, 4) and x = 1, the crossings are r = 0
        // and r = 3.
        if ((ca - c) * (cb - c) < 0.0)
        {
            const double t = (c - ca) / (cb - ca);
            const double v = along(a) + t * (along(b) - along(a));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // A line through a single corner still counts and yields a stretch of zero length.
    if (!(lo <= hi))
        return false;
    stretch = Stretch(lo, hi);
    return true;
}

namespace
{
// In a convex slice the farthest point is a corner and the nearest lies on an edge, unless the
// axis passes through the slice, which makes the minimum 0.
bool SliceRadii(std::vector<P2>& slice, double& rMin, double& rMax)
{
    if (slice.empty())
        return false;
    const std::vector<P2> hull = Hull2(slice);
    rMax = 0.0;
    for (const P2& p : hull)
        rMax = std::max(rMax, std::hypot(p.y, p.z));
    rMin = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < hull.size(); ++i)
        rMin = std::min(rMin, SegmentDistance(hull[i], hull[(i + 1) % hull.size()]));
    // A point or segment has no interior, and its cross products would also vanish for an origin
    // merely in line with it.
    if (hull.size() >= 3)
    {
        bool inside = true;
        const P2 origin;
        for (std::size_t i = 0; i < hull.size(); ++i)
            inside = inside && Cross2(hull[i], hull[(i + 1) % hull.size()], origin) >= 0.0;
        if (inside)
            rMin = 0.0;
    }
    return true;
}

// Adds nothing when an end lies on the plane; both callers add such points themselves, once each.
void AddCrossing(const SpacePoint& a, const SpacePoint& b, double x0, std::vector<P2>& slice)
{
    if ((a[0] - x0) * (b[0] - x0) < 0.0)
    {
        const double t = (x0 - a[0]) / (b[0] - a[0]);
        slice.push_back({a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
}
} // namespace

bool ConvexSliceRadii(const std::vector<SpacePoint>& body, double x0, double& rMin, double& rMax)
{
    std::vector<P2> slice;
    for (std::size_t i = 0; i < body.size(); ++i)
    {
        if (body[i][0] == x0)
            slice.push_back({body[i][1], body[i][2]});
        // Pairs that are not edges do no harm: their crossings lie inside the convex body and
        // leave the hull of the slice unchanged.
        for (std::size_t j = i + 1; j < body.size(); ++j)
            AddCrossing(body[i], body[j], x0, slice);
    }
    return SliceRadii(slice, rMin, rMax);
}

// The list must contain all edges of the convex body, or the slice comes out too small. It saves
// visiting every pair of points.
bool ConvexSliceRadii(const std::vector<SpacePoint>& body, const std::vector<std::pair<int, int>>& edges, double x0,
                      double& rMin, double& rMax)
{
    std::vector<P2> slice;
    for (const SpacePoint& p : body)
    {
        if (p[0] == x0)
            slice.push_back({p[1], p[2]});
    }
    for (const auto& e : edges)
        AddCrossing(body[std::size_t(e.first)], body[std::size_t(e.second)], x0, slice);
    return SliceRadii(slice, rMin, rMax);
}

// Polygon point i has index 2i and its copy 2i + 1. For three points, i = 2 wraps round and gives
// (4, 0), (5, 1) and (4, 5).
std::vector<std::pair<int, int>> PrismEdges(int polygonPoints)
{
    std::vector<std::pair<int, int>> edges;
    for (int i = 0; i < polygonPoints; ++i)
    {
        const int j = (i + 1) % polygonPoints;
        edges.emplace_back(2 * i, 2 * j);
        edges.emplace_back(2 * i + 1, 2 * j + 1);
        edges.emplace_back(2 * i, 2 * i + 1);
    }
    return edges;
}

std::vector<Stretch> ConvexRadiusStretches(const std::vector<SpacePoint>& body, double rho, int samples)
{
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0;
    for (const SpacePoint& p : body)
    {
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
    }
    const auto meets = [&](double x)
    {
        double lo = 0.0, hi = 0.0;
        return ConvexSliceRadii(body, x, lo, hi) && lo <= rho + 1e-9 && rho <= hi + 1e-9;
    };
    const auto refine = [&](double a, double b)
    {
        // meets(a) != meets(b): the change between them.
        const bool at = meets(a);
        for (int k = 0; k < 50; ++k)
        {
            // Moves the end that answers like the midpoint, so the change stays between a and b
            // through all 50 halvings.
            const double m = 0.5 * (a + b);
            (meets(m) == at ? a : b) = m;
        }
        return 0.5 * (a + b);
    };
    std::vector<Stretch> stretches;
    // A body without points leaves the range inverted.
    if (!(x0 <= x1))
        return stretches;
    const double step = (x1 - x0) / samples;
    bool inside = meets(x0);
    double start = x0;
    for (int i = 1; i <= samples; ++i)
    {
        // The last sample is exactly x1, so rounding cannot carry it beyond the body.
        const double x = i == samples ? x1 : x0 + step * i;
        const bool now = meets(x);
        // Only a differing answer at neighbouring samples is noticed, so a stretch or gap that
        // fits between two of them goes unseen. Over a range of 10 with 20000 samples that means
        // narrower than 0.0005.
        if (now == inside)
            continue;
        const double change = refine(x - step, x);
        if (inside)
            stretches.emplace_back(start, change);
        else
            start = change;
        inside = now;
    }
    // A stretch still open at the end of the body is closed there.
    if (inside)
        stretches.emplace_back(start, x1);
    return stretches;
}

std::vector<Stretch> MergeStretches(std::vector<Stretch> stretches)
{
    std::sort(stretches.begin(), stretches.end());
    std::vector<Stretch> merged;
    for (const Stretch& s : stretches)
    {
        // Touching stretches join too, and the max keeps a nested one from shortening its holder:
        // (0, 5), (1, 2), (5, 6) becomes (0, 6).
        if (!merged.empty() && s.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, s.second);
        else
            merged.push_back(s);
    }
    return merged;
}
} // namespace oracle
