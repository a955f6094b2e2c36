/*
 * Triangulates closed loops of 3D points by cutting each loop along its cheapest diagonals and
 * fanning what is left. Points and plane ids of the current loop sit in parallel arrays, and
 * polygons are lists of positions in them, so a cut copies indices and no points. A loop is fed
 * between BeginLoop and EndLoop; EndLoop splits and fans it and passes the triangles to the
 * builder, which outlives the loop and is read by CreateMesh. For each polygon, FindBestEdge
 * scores the diagonals that AreVerticesCompatible admits, and the lowest total penalty wins.
 */
#include <meshtools/qnPlaneDetectTriangulator.h>
#include <meshtools/qnSimpleLoopTriangulator.h>

#include <misc/qnException.h>

#include <cmath>
#include <limits>
#include <string>

namespace meshtools
{
namespace
{
using Point = qnPlaneDetectTriangulator::Point;
using Polygon = qnPlaneDetectTriangulator::Polygon;

// The conditions keep the line numbers they are known by.
[[noreturn]] void AssertFailed(int line, const char* condition)
{
    const std::string text = std::string("libraries/meshtools/src/qnPlaneDetectTriangulator (") +
                             std::to_string(line) + "): QN_ASSERT failed (" + condition + ")";
    throw misc::qnException(0, misc::qnstring(text));
}

bool Equal(const Point& a, const Point& b)
{
    return a == b;
}

bool IsZero(const Point& a)
{
    return a.x == 0.0 && a.y == 0.0 && a.z == 0.0;
}

// Divides without a check, so callers first rule out a zero vector with Equal or IsZero.
Point Unit(const Point& v)
{
    const double length = v.GetLength();
    return Point(v.x / length, v.y / length, v.z / length);
}

std::size_t Prev(std::size_t i, std::size_t n)
{
    return (i + 2 * n - 1) % n;
}

std::size_t Next(std::size_t i, std::size_t n)
{
    return (i + 2 * n + 1) % n;
}

// Positions a, a+1, ... up to b, wrapping past the end.
template <typename F> void ForCyclicRange(std::size_t a, std::size_t b, std::size_t n, F&& f)
{
    // The start is reduced modulo n, so callers may pass a position one past the end; b must be
    // below n, or the loop never meets it. With n = 5, a = 5 and b = 1, f gets 0 and 1.
    for (std::size_t p = a % n;; p = (p + 1) % n)
    {
        f(p);
        if (p == b)
            return;
    }
}

Point Project(const Point& v, const Point& n, double c)
{
    return Point::ProjectOnPlane(v, n, c);
}

// t places the foot of the perpendicular along the segment, 0 at S and 1 at T; outside that range
// the nearer end counts. For S = (0, 0, 0), T = (2, 0, 0) and X = (3, 1, 0), t is 6 / 4 = 1.5, so
// the distance to T is returned, about 1.41.
double SegmentDistance(const Point& X, const Point& S, const Point& T)
{
    const Point d = T - S;
    const double l2 = d.GetLength2();
    if (l2 == 0.0)
        return (X - T).GetLength();
    const double t = (X - S).Dot(d) / l2;
    if (t < 0.0)
        return (X - S).GetLength();
    if (t > 1.0)
        return (X - T).GetLength();
    return (X - (S + d * t)).GetLength();
}

// The summed distances from one side of the sharpest corner of the
// projected points to the other; 10 without a corner.
double PartDeviation(const std::vector<Point>& F)
{
    const std::size_t m = F.size();
    if (!(m >= 3))
        AssertFailed(651, "projectedPoints.size() >= 3");
    Point previous = F[1] - F[0];
    double lowest = 1e308;
    std::size_t corner = 0;
    bool found = false;
    for (std::size_t k = 2; k < m; ++k)
    {
        const Point step = F[k] - F[k - 1];
        // A repeated projected point has no direction; skipping it keeps zero out of Unit and
        // leaves previous at the last real step.
        if (IsZero(step))
            continue;
        const Point w = Unit(step);
        if (w.Dot(previous) < lowest)
        {
            lowest = w.Dot(previous);
            corner = k - 1;
            found = true;
        }
        previous = w;
    }
    if (!found)
        return 10.0;
    // corner lies between 1 and m - 2, so both sides have a segment. The points of the longer side
    // are measured against the segments of the other: with m = 6, corner 2 takes points 2 to 5
    // against segments 0-1 and 1-2, corner 4 takes points 0 to 4 against segment 4-5.
    std::size_t from = corner, to = m - 1, lineFrom = 0, lineTo = corner;
    if (!(corner < m / 2))
    {
        from = 0;
        to = corner;
        lineFrom = corner;
        lineTo = m - 1;
    }
    double sum = 0.0;
    for (std::size_t p = from; p <= to; ++p)
    {
        double currMinDist = std::numeric_limits<double>::infinity();
        for (std::size_t s = lineFrom; s < lineTo; ++s)
        {
            const double d = SegmentDistance(F[p], F[s], F[s + 1]);
            if (d < currMinDist)
                currMinDist = d;
        }
        if (!std::isfinite(currMinDist))
            AssertFailed(798, "isfinite(currMinDist)");
        if (!(currMinDist >= 0.0))
            AssertFailed(799, "currMinDist >= 0.0");
        sum += currMinDist;
        if (!std::isfinite(sum))
            AssertFailed(802, "isfinite(sum)");
        if (!(sum >= 0.0))
            AssertFailed(803, "sum >= 0.0");
    }
    if (!std::isfinite(sum))
        AssertFailed(807, "isfinite(sum)");
    if (!(sum >= 0.0))
        AssertFailed(808, "sum >= 0.0");
    return sum;
}

// Whether the cyclic range a+1 .. b lies in one plane through P.
bool IsSidePlanar(const std::vector<Point>& vertices, const Polygon& polygon, std::size_t a, std::size_t b,
                  const Point& P)
{
    const std::size_t n = polygon.size();
    const Point A = vertices[polygon[a]];
    const Point D = vertices[polygon[b]] - A;
    if (IsZero(D))
        return false;
    const double d2 = D.GetLength2();
    double best = 0.0;
    Point X;
    bool found = false;
    ForCyclicRange(a + 1, b, n,
                   [&](std::size_t p)
                   {
                       const Point& Y = vertices[polygon[p]];
                       const double off = (Y - A).Cross(D).GetLength2() / d2;
                       if (off > best)
                       {
                           best = off;
                           X = Y;
                           found = true;
                       }
                   });
    // With all vertices on the line through both ends the plane is undetermined, and this counts
    // as not planar.
    if (!found)
        return false;
    const Point N = D.Cross(X - A);
    const double length = N.GetLength();
    bool planar = true;
    ForCyclicRange(a + 1, b, n,
                   [&](std::size_t p)
                   {
                       // Dividing by the length of N turns the product into a distance, so 0.001
                       // is in the units of the points. The negated comparison also makes a NaN
                       // count as not planar.
                       if (!(std::fabs(N.Dot(vertices[polygon[p]] - P)) / length < 0.001))
                           planar = false;
                   });
    return planar;
}
} // namespace

qnPlaneDetectTriangulator::qnPlaneDetectTriangulator()
    : qnPlaneDetectTriangulator(false, TriangulationFeatureImportance())
{
}

qnPlaneDetectTriangulator::qnPlaneDetectTriangulator(bool builderFlag, const TriangulationFeatureImportance& importance)
    : m_builderFlag(builderFlag), m_importance(importance), m_builder(new Builder(0, 0, builderFlag ? 1 : 0))
{
}

qnPlaneDetectTriangulator::~qnPlaneDetectTriangulator() = default;

// The builder is left alone: triangles of finished loops stay, while the points of an unfinished
// loop are dropped.
void qnPlaneDetectTriangulator::BeginLoop()
{
    m_vertices.clear();
    m_indices.clear();
    m_planes.clear();
    m_polys.clear();
    m_polys.emplace_back();
}

void qnPlaneDetectTriangulator::AddPointToCurrentLoop(const Point& point, const unsigned planeIds[3])
{
    // Points before the first BeginLoop start a loop of their own.
    if (m_polys.empty())
        m_polys.emplace_back();
    m_polys.back().push_back(m_vertices.size());
    m_vertices.push_back(point);
    m_planes.push_back(PlaneIds(planeIds[0], planeIds[1], planeIds[2]));
}

// After a loop was cut, m_polys holds several polygons, so a second call without BeginLoop throws.
// A loop of fewer than three points passes the checks and adds no triangle.
void qnPlaneDetectTriangulator::EndLoop()
{
    if (!(m_polys.size() == 1))
        AssertFailed(300, "m_polys.size() == 1");
    if (!(m_planes.size() == m_vertices.size()))
        AssertFailed(301, "m_planes.size() == m_vertices.size()");
    FillIndices();
    if (!(m_indices.size() % 3 == 0))
        AssertFailed(306, "m_indices.size() % 3 == 0");
    Builder& builder = *m_builder;
    for (std::size_t t = 0; t < m_indices.size(); t += 3)
        builder.AddTriangle(m_vertices[m_indices[t]], m_vertices[m_indices[t + 1]], m_vertices[m_indices[t + 2]]);
}

misc::qnAutoPointer<qnLoopTriangulator::Mesh> qnPlaneDetectTriangulator::CreateMesh(Units units)
{
    return CreateMeshFromBuilder(*m_builder, units);
}

void qnPlaneDetectTriangulator::AddTriangle(std::size_t a, std::size_t b, std::size_t c)
{
    m_indices.push_back(a);
    m_indices.push_back(b);
    m_indices.push_back(c);
}

void qnPlaneDetectTriangulator::FillIndices()
{
    if (!(m_polys.size() == 1))
        AssertFailed(334, "m_polys.size() == 1");
    // Splitting appends the cut-off pieces, which are split in turn.
    for (std::size_t p = 0; p < m_polys.size(); ++p)
        SplitPolygonIterative(m_vertices, m_planes, m_polys[p], m_polys);
    for (const Polygon& polygon : m_polys)
        for (std::size_t i = 2; i < polygon.size(); ++i)
            AddTriangle(polygon[0], polygon[i - 1], polygon[i]);
}

void qnPlaneDetectTriangulator::SplitPolygonIterative(const std::vector<Point>& vertices,
                                                      const std::vector<PlaneIds>& planes, Polygon& polygon,
                                                      Polygons& polygons) const
{
    // Each round keeps one side of the cut in polygon and appends the other, so polygon shrinks
    // until it is a triangle or no diagonal is admitted.
    for (;;)
    {
        const std::size_t n = polygon.size();
        if (n < 4)
            return;
        const boost::optional<std::pair<std::size_t, std::size_t>> edge = FindBestEdge(vertices, planes, polygon);
        if (!edge)
            return;
        const std::size_t i = edge->first, j = edge->second;
        // Rotation puts the diagonal's first end at position 0 and the other at k. With n = 6, i =
        // 1 and j = 4 the order becomes 1, 2, 3, 4, 5, 0 and k is 15 % 6 = 3; polygon keeps 1, 2,
        // 3, 4 and the piece gets 4, 5, 0, 1.
        Polygon rotated(n);
        for (std::size_t p = 0; p < n; ++p)
            rotated[p] = polygon[(p + i) % n];
        const std::size_t k = (j + 2 * n - i) % n;
        if (!(k > 1 && k + 1 < n))
        {
            polygon.swap(rotated);
            return;
        }
        // The tail is copied before resize drops it. Both ends go into both sides, so the pieces
        // share the diagonal as an edge, run in opposite directions.
        Polygon piece(rotated.begin() + std::ptrdiff_t(k), rotated.end());
        piece.push_back(rotated[0]);
        rotated.resize(k + 1);
        polygon.swap(rotated);
        polygons.push_back(std::move(piece));
    }
}

boost::optional<std::pair<std::size_t, std::size_t>> qnPlaneDetectTriangulator::FindBestEdge(
    const std::vector<Point>& vertices, const std::vector<PlaneIds>& planes, const Polygon& polygon) const
{
    boost::optional<std::pair<std::size_t, std::size_t>> result;
    const std::size_t n = polygon.size();
    double best = 1e308;
    // i stays below j, so each diagonal is scored once: five vertices give 0-2, 0-3, 1-3, 1-4 and
    // 2-4.
    for (std::size_t i = 0; i + 2 <= n; ++i)
    {
        const Point& P = vertices[polygon[i]];
        const Point& before = vertices[polygon[Prev(i, n)]];
        const Point& after = vertices[polygon[Next(i, n)]];
        // A vertex that coincides with a neighbour has no direction for Unit, so no diagonal
        // starts here; it can still be the far end of one from a lower position.
        if (Equal(before, P) || Equal(after, P))
            continue;
        const Point u1 = Unit(before - P), u2 = Unit(after - P);
        // From position 0 the last position is a neighbour.
        const std::size_t end = i == 0 ? n - 1 : n;
        for (std::size_t j = i + 2; j < end; ++j)
        {
            if (!AreVerticesCompatible(planes, polygon, i, j))
                continue;
            const double total = CalcEdgePenalty(vertices, polygon, P, u1, u2, i, j).Total(m_importance);
            // Strictly below, so the first of equal totals stays and a NaN total is never taken.
            if (total < best)
            {
                best = total;
                result = std::make_pair(i, j);
            }
        }
    }
    return result;
}

bool qnPlaneDetectTriangulator::AreVerticesCompatible(const std::vector<PlaneIds>& planes, const Polygon& polygon,
                                                      std::size_t i, std::size_t j)
{
    const std::size_t n = polygon.size();
    const std::size_t lo = std::min(i, j), hi = std::max(i, j);
    // A side cut off by the diagonal that lies, with its first end, on one plane.
    const auto onOnePlane = [&](std::size_t end, std::size_t from, std::size_t to)
    {
        // Ids are compared slot by slot: a plane in slot 0 of one vertex does not match the same
        // id in slot 1 of another. Vertices without plane ids match nothing, so they never rule
        // out a diagonal.
        for (int f = 0; f < 3; ++f)
        {
            const unsigned id = planes[polygon[end]][f];
            if (id == kNoPlane)
                continue;
            bool all = true;
            ForCyclicRange(from, to, n, [&](std::size_t p) { all = all && planes[polygon[p]][f] == id; });
            if (all)
                return true;
        }
        return false;
    };
    return !onOnePlane(lo, lo + 1, hi) && !onOnePlane(hi, hi + 1, lo);
}

double qnPlaneDetectTriangulator::CalcPlanePenalty(const std::vector<Point>& vertices, const Polygon& polygon,
                                                   std::size_t i, std::size_t j)
{
    const Point& P = vertices[polygon[i]];
    return IsSidePlanar(vertices, polygon, i, j, P) && IsSidePlanar(vertices, polygon, j, i, P) ? -1.0 : 1.0;
}

// Looks along the diagonal: both sides are projected onto the plane through A at right angles to
// it, where A and B fall on one point. A flat side that contains the diagonal folds onto a line,
// out and back, so it adds almost nothing.
double qnPlaneDetectTriangulator::CalcDeviation(const std::vector<Point>& vertices, const Polygon& polygon,
                                                std::size_t i, std::size_t j)
{
    const Point& A = vertices[polygon[i]];
    const Point& B = vertices[polygon[j]];
    if (Equal(A, B))
        return 10.0;
    const std::size_t n = polygon.size();
    const Point normal = Unit(B - A);
    const double c = normal.Dot(A);
    // Every diagonal of every loop projects its sides: one buffer per thread.
    static thread_local std::vector<Point> projected;
    // The range includes both ends of the diagonal, which gives PartDeviation the three points it
    // demands. The buffer still holds the previous side until it is cleared.
    const auto part = [&](std::size_t from, std::size_t to)
    {
        projected.clear();
        ForCyclicRange(from, to, n, [&](std::size_t p) { projected.push_back(Project(vertices[polygon[p]], normal, c)); });
        return PartDeviation(projected);
    };
    const double forwardDev = part(i, j);
    if (!std::isfinite(forwardDev))
        AssertFailed(849, "isfinite(forwardDev)");
    const double backwardDev = part(j, i);
    if (!std::isfinite(backwardDev))
        AssertFailed(870, "isfinite(backwardDev)");
    const double penaltyValueSum = forwardDev + backwardDev;
    if (!std::isfinite(penaltyValueSum))
        AssertFailed(880, "isfinite(penaltyValueSum)");
    if (!(penaltyValueSum >= 0.0))
        AssertFailed(881, "penaltyValueSum >= 0.0");
    return penaltyValueSum;
}

Penalty qnPlaneDetectTriangulator::CalcEdgePenalty(const std::vector<Point>& vertices, const Polygon& polygon,
                                                   const Point& P, const Point& u1, const Point& u2, std::size_t i,
                                                   std::size_t j)
{
    const std::size_t n = polygon.size();
    const Point& Q = vertices[polygon[j]];
    const Point& before = vertices[polygon[Prev(j, n)]];
    const Point& after = vertices[polygon[Next(j, n)]];
    Penalty penalty;
    Point w1, w2;
    if (Equal(before, Q) || Equal(after, Q))
        penalty.direction = 2.0;
    else
    {
        w1 = Unit(before - Q);
        w2 = Unit(after - Q);
        // Neighbours on the same side of the diagonal are paired: before P with after Q, after P
        // with before Q. Each term is 0 for parallel directions, 1 at right angles and 2 for
        // opposite ones.
        penalty.direction = std::fabs(u1.Dot(w2) - 1.0) + std::fabs(u2.Dot(w1) - 1.0);
    }
    penalty.angle = std::exp(-u1.Dot(u2)) + std::exp(-w1.Dot(w2));
    if (Equal(Q, P))
        penalty.projectedDirection = 2.0;
    else
    {
        const Point normal = Unit(Q - P);
        const double c = normal.Dot(P);
        const Point m[4] = {Project(u1, normal, c), Project(u2, normal, c), Project(w1, normal, c),
                            Project(w2, normal, c)};
        if (IsZero(m[0]) || IsZero(m[1]) || IsZero(m[2]) || IsZero(m[3]))
            penalty.projectedDirection = 2.0;
        else
            penalty.projectedDirection = std::fabs(Unit(m[1]).Dot(Unit(m[2])) - 1.0) +
                                         std::fabs(Unit(m[0]).Dot(Unit(m[3])) - 1.0);
    }
    penalty.plane = CalcPlanePenalty(vertices, polygon, i, j);
    penalty.deviation = CalcDeviation(vertices, polygon, i, j);
    return penalty;
}
} // namespace meshtools
