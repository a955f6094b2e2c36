/*
 * Finds the highest point of a stock or mesh above a plane, looking only inside a region of closed
 * polylines projected along the plane's normal. For an extended field workpiece, a render pass
 * feeds triangles to the handler, while a cycle filter and a shared maximum discard cycles that
 * cannot beat the best height so far. A mesh sends its triangles straight to the same handler, and
 * a plain field workpiece does the search itself. Region and projected points must come from the
 * same direction, because both are expressed in the axes that GetPlaneAxes derives from it.
 */
#include <qnArdevalCore/triangulation/qnRemainingStockHeight.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/rendering/qnSubvolumeSelectors.h>
#include <qnArdevalCore/rendering/qnTriangulationFilter.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <Brenvik/CycleCollection.h>

#include <cadcam/qnIsInside.h>
#include <cadcam/qnIsIntersect.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace StockHeight
{
namespace
{
using P2 = cadcam::qnTPoint2d<float>;
// A distance in the projection plane: points this close outside a triangle edge still count as
// inside.
constexpr float kHeightLocationTolerance = 1e-6f;
// Compared with squared distances, so it merges points up to 1e-6 apart.
constexpr float kHeightSameSquared = 1e-12f;

// Visits a node before its children and has no early exit, so a visitor that is done has to return
// at once by itself, as the one in Accept does.
template <typename F> void ForEachRegionPolyLine(const Region& region, const F& visit)
{
    for (const ArdevalUtil::qnPolyLine2dTreeNode& node : region)
    {
        visit(node.polyline);
        ForEachRegionPolyLine(node.children, visit);
    }
}

float HeightSquared(const P2& a, const P2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Twice the signed area of o, a, b, positive when they turn counterclockwise: (0,0), (1,0), (0,1)
// gives 1.
float HeightCross(const P2& o, const P2& a, const P2& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Whether the point lies inside the triangle or within the tolerance of it.
bool InHeightTriangle(const P2& p, const P2 (&t)[3])
{
    // The sign of the area makes the test independent of the triangle's winding.
    const float area = HeightCross(t[0], t[1], t[2]);
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    for (int e = 0; e < 3; ++e)
    {
        const P2& a = t[e];
        const P2& b = t[(e + 1) % 3];
        // The cross product is distance times edge length, so the tolerance is scaled by the
        // length instead of dividing. An edge of length zero then rejects nothing and causes no
        // division by zero.
        const float length = std::sqrt(HeightSquared(a, b));
        // The signed distance to the edge's line, positive inside.
        if (sign * HeightCross(a, b, p) < -kHeightLocationTolerance * length)
            return false;
    }
    return true;
}

// The point where segment a-b meets segment c-d, if they meet.
bool HeightSegmentsMeet(const P2& a, const P2& b, const P2& c, const P2& d, P2& at)
{
    // Solves a + t*r = c + s*s' for both parameters. For (0,0)-(2,0) and (1,-1)-(1,1) the
    // denominator is 4, t and s are both 0.5, and the point is (1,0).
    const float rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const float denominator = rx * sy - ry * sx;
    // Parallel segments count as not meeting, even when they overlap. SearchExactly loses nothing
    // by that, since it tries the polyline's own points separately.
    if (std::fabs(denominator) <= 1e-12f)
        return false;
    const float qx = c.x - a.x, qy = c.y - a.y;
    const float t = (qx * sy - qy * sx) / denominator;
    const float s = (qx * ry - qy * rx) / denominator;
    if (t < 0.0f || t > 1.0f || s < 0.0f || s > 1.0f)
        return false;
    at = P2(a.x + t * rx, a.y + t * ry);
    return true;
}
} // namespace

// The direction is normalised first, so its length does not scale the axes. MakeRegion and
// HeightFrame both come through here, which puts region and points in the same plane coordinates.
void GetPlaneAxes(const Point& direction, Point& u, Point& v)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // A zero direction goes as it is, for the axes' own refusal.
    const Point unit = length > 0.0f ? Point(direction.x / length, direction.y / length, direction.z / length)
                                     : direction;
    ArdevalUtil::GetPerpendicularAxes(unit, u, v);
}

// The direction is stored as given, not normalised. The region is kept by pointer, so the caller's
// tree must outlive the frame.
HeightFrame::HeightFrame(const Point& direction, float offset, const Region& regionTree)
    : n{direction.x, direction.y, direction.z}, o(offset), region(&regionTree)
{
    Point a, b;
    GetPlaneAxes(direction, a, b);
    u[0] = a.x, u[1] = a.y, u[2] = a.z;
    v[0] = b.x, v[1] = b.y, v[2] = b.z;
}

// The first comparison turns most callers away without taking the lock. It is repeated under the
// lock because another thread may have stored a higher value in between. A NaN height fails both
// tests and changes nothing.
bool SharedMaximum::Raise(float h)
{
    if (!(h > Get()))
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    if (!(h > m_value.load(std::memory_order_relaxed)))
        return false;
    m_value.store(h, std::memory_order_relaxed);
    // Forwarded while the lock is held, so the cube filter receives the raised values in
    // increasing order.
    if (m_cube != nullptr)
        m_cube->RaiseMaximum(h);
    return true;
}

// Returns whether the cycle may still raise the maximum. The tests run from cheap to costly: the
// vertices, the box corners, then the box's outline against the region.
bool qnMaxHeightCycleFilter::Accept(const Brenvik::Cycle& cycle) const
{
    // The cycle's triangles may reach beyond its outline: a feature vertex or
    // a centroid fan lies anywhere in the cell box, so the box stands for the
    // cycle where its outline cannot (the vertices' box without a cell box).
    float low[3] = {3e38f, 3e38f, 3e38f}, high[3] = {-3e38f, -3e38f, -3e38f};
    bool above = false, found = false;
    for (const Brenvik::VertexRef& ref : cycle.vertices)
    {
        if (ref.vertex == nullptr)
            continue;
        const float(&p)[3] = ref.vertex->position;
        for (int a = 0; a < 3; ++a)
        {
            low[a] = std::min(low[a], p[a]);
            high[a] = std::max(high[a], p[a]);
        }
        const float h = m_frame.Height(p);
        if (!(h > m_maximum.Get()))
            continue;
        above = true;
        if (m_frame.InRegion(p))
        {
            // A vertex inside the region is a height really reached, so it may raise the maximum
            // before any triangle exists. The cycle must then be accepted, since the handler still
            // has to find the position belonging to that height.
            m_maximum.Raise(h);
            found = true;
        }
    }
    if (found)
        return true;
    // A box with fewer than three dimensions or with reversed limits is ignored, which leaves the
    // bounds of the vertices.
    if (cycle.box.dimension == 3 && cycle.box.min[0] <= cycle.box.max[0] && cycle.box.min[1] <= cycle.box.max[1] &&
        cycle.box.min[2] <= cycle.box.max[2])
        for (int a = 0; a < 3; ++a)
        {
            low[a] = std::min(low[a], cycle.box.min[a]);
            high[a] = std::max(high[a], cycle.box.max[a]);
        }
    // With neither a usable vertex nor a valid box, low keeps its start value above high and the
    // cycle is dropped.
    if (!(low[0] <= high[0]))
        return false;
    // Corners of the box, in a fixed order; they do not raise the maximum.
    static const int kCorners[8][3] = {{0, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0},
                                       {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
    P2 projected[8];
    for (int k = 0; k < 8; ++k)
    {
        const int* c = kCorners[k];
        const float p[3] = {c[0] != 0 ? high[0] : low[0], c[1] != 0 ? high[1] : low[1],
                            c[2] != 0 ? high[2] : low[2]};
        if (!(m_frame.Height(p) > m_maximum.Get()))
            continue;
        above = true;
        if (m_frame.InRegion(p))
            return true;
    }
    // Height is linear in the position, so over the box it peaks at a corner. If no corner exceeds
    // the maximum, nothing within the box can.
    if (!above)
        return false;
    // The outline needs all eight corners, including those that were too low above.
    for (int k = 0; k < 8; ++k)
    {
        const int* c = kCorners[k];
        const float p[3] = {c[0] != 0 ? high[0] : low[0], c[1] != 0 ? high[1] : low[1],
                            c[2] != 0 ? high[2] : low[2]};
        projected[k] = m_frame.Plane(p);
    }
    // The box's outline in the plane, its convex hull, against the region's polylines.
    std::sort(projected, projected + 8, [](const P2& l, const P2& r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
    // Monotone chain: the first pass builds the lower side from the sorted points, the second the
    // upper side from the reversed ones. Popping on a zero cross product also removes duplicates,
    // so a box seen along one of its axes yields four points from eight. The passes add at most 8
    // entries each, which fits the 16.
    P2 hull[16];
    int count = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        const int start = count;
        for (int k = 0; k < 8; ++k)
        {
            const P2& q = projected[pass == 0 ? k : 7 - k];
            while (count >= start + 2 && HeightCross(hull[count - 2], hull[count - 1], q) <= 0.0f)
                --count;
            hull[count++] = q;
        }
        // The last point of a pass is the first of the next one, so it is dropped here to keep it
        // from appearing twice.
        --count;
    }
    cadcam::qn2dPolyLine<float> polygon;
    for (int k = 0; k < count; ++k)
        if (polygon.size() == 0 || HeightSquared(hull[k], polygon.GetPoints().back()) > kHeightSameSquared)
            polygon.PushBackPoint(hull[k]);
    // Seen edge-on it covers no area; the handler tries its triangles' corners.
    if (polygon.size() < 3)
        return true;
    // The first point is repeated to close the outline for the tests below.
    polygon.PushBackPoint(polygon.GetPoints().front());
    bool meets = false;
    // A region point inside the outline covers a region smaller than the box; the intersection
    // test covers crossing borders. A box wholly inside the region was accepted earlier through a
    // vertex or corner above the maximum.
    ForEachRegionPolyLine(*m_frame.region,
                    [&](const cadcam::qn2dPolyLine<float>& line)
                    {
                        if (meets)
                            return;
                        for (const P2& p : line.GetPoints())
                            if (cadcam::qnIsInside<float>::GetPointLocation(p, polygon, kHeightLocationTolerance) != 0)
                            {
                                meets = true;
                                return;
                            }
                        meets = cadcam::qnIsIntersect::IsIntersect(line, polygon);
                    });
    return meets;
}

// The collected cycles must be turned into triangles before the list is read. Selector and shared
// maximum are optional and are informed once, after the whole list has been tried.
void qnMaxHeightPrimitivesHandler::HandlePrimitives(qnvCollectTriangle& collectTriangle)
{
    collectTriangle.builder.TriangulateCycleCollection();
    for (const Brenvik::CubeTriangle& t : collectTriangle.builder.GetTriangleList().GetTriangles())
        TryTriangle(t.vertices[0].position, t.vertices[1].position, t.vertices[2].position);
    if (m_selector != nullptr)
        m_selector->SetThreshold(m_maxHeight);
    if (m_shared != nullptr)
        m_shared->Raise(m_maxHeight);
}

// Tries the corners and searches exactly only if an outside corner is still higher than the best
// height. With a maximum of 5, an inside corner at 6 and an outside one at 7, the maximum becomes
// 6 and the search runs; with the outside corner at 5.5 it does not.
void qnMaxHeightPrimitivesHandler::TryTriangle(const float (&a)[3], const float (&b)[3], const float (&c)[3])
{
    const CornerRef corners[3] = {&a, &b, &c};
    float failed = -3e38f;
    // Every corner is tried, also after one failed: a corner inside the
    // region may be the highest point, which the exact search does not try.
    for (const CornerRef corner : corners)
    {
        const float(&p)[3] = *corner;
        const float h = m_frame.Height(p);
        if (!(h > m_maxHeight))
            continue;
        if (m_frame.InRegion(p))
        {
            m_maxHeight = h;
            m_position = Point(p[0], p[1], p[2]);
        }
        else
            failed = std::max(failed, h);
    }
    // Inside the region the triangle reaches no higher than its highest
    // outside corner: the search pays only while that one is above.
    if (failed > m_maxHeight)
        SearchExactly(corners);
}

// Interpolates the height with barycentric weights. For corners (0,0), (1,0), (0,1) with heights
// 1, 2, 3, the point (0.25,0.25) has weights 0.5, 0.25, 0.25 and height 1.75. The triangle must
// have area, which SearchExactly checks beforehand.
void qnMaxHeightPrimitivesHandler::TryPoint(const P2& at, const P2 (&t)[3], const float (&heights)[3])
{
    const float area = HeightCross(t[0], t[1], t[2]);
    const float w0 = HeightCross(at, t[1], t[2]) / area;
    const float w1 = HeightCross(t[0], at, t[2]) / area;
    const float w2 = 1.0f - w0 - w1;
    const float h = w0 * heights[0] + w1 * heights[1] + w2 * heights[2];
    if (!(h > m_maxHeight))
        return;
    m_maxHeight = h;
    const float* n = m_frame.n;
    // The direction need not have unit length, so the way back divides by its square. With n =
    // (0,0,2), offset 0 and h = 6, along is 1.5 and z comes out as 3.
    const float n2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // Back into the world: the plane coordinates along u and v, the height along n.
    const float along = n2 > 0.0f ? (h + m_frame.o) / n2 : 0.0f;
    const float* u = m_frame.u;
    const float* v = m_frame.v;
    m_position = Point(at.x * u[0] + at.y * v[0] + along * n[0], at.x * u[1] + at.y * v[1] + along * n[1],
                       at.x * u[2] + at.y * v[2] + along * n[2]);
}

// Over the part of the triangle inside the region, a linear height peaks at a triangle corner, a
// region point or a crossing of the two borders. TryTriangle has already tried the corners, so the
// other two kinds remain.
void qnMaxHeightPrimitivesHandler::SearchExactly(const CornerRef (&corners)[3])
{
    P2 t[3];
    float heights[3];
    int count = 0;
    for (const CornerRef corner : corners)
    {
        const float(&p)[3] = *corner;
        const P2 q = m_frame.Plane(p);
        if (count > 0 && HeightSquared(q, t[count - 1]) <= kHeightSameSquared)
            continue;
        t[count] = q;
        heights[count] = m_frame.Height(p);
        ++count;
    }
    // Triangles that are degenerate or seen nearly edge-on stop here, as TryPoint divides by this
    // area.
    if (count < 3 || std::fabs(HeightCross(t[0], t[1], t[2])) <= 1e-6f)
        return;
    ForEachRegionPolyLine(*m_frame.region,
                    [&](const cadcam::qn2dPolyLine<float>& line)
                    {
                        const auto& points = line.GetPoints();
                        // Writing k + 1 on the left keeps an empty polyline from wrapping the
                        // unsigned size.
                        for (std::size_t k = 0; k + 1 < points.size(); ++k)
                        {
                            const P2& from = points[k];
                            const P2& to = points[k + 1];
                            // Only the end point is tried: in a closed polyline the start point is
                            // the end of another segment.
                            const bool toInside = InHeightTriangle(to, t);
                            if (toInside)
                                TryPoint(to, t, heights);
                            // The triangle is convex, so a segment with both ends inside stays
                            // inside, and its height peaks at an end that is tried anyway.
                            if (toInside && InHeightTriangle(from, t))
                                continue;
                            for (int e = 0; e < 3; ++e)
                            {
                                P2 at;
                                if (HeightSegmentsMeet(from, to, t[e], t[(e + 1) % 3], at))
                                    TryPoint(at, t, heights);
                            }
                        }
                    });
}

// Throws if a projected polyline is open, because an inside test needs closed borders.
Region MakeRegion(const Point& direction, const std::vector<ArdevalUtil::qnPolyLine3dTreeNode>& roots)
{
    Point u, v;
    GetPlaneAxes(direction, u, v);
    Region region = ArdevalUtil::ProjectTree(roots, u, v);
    if (!ArdevalUtil::AreAllClosed(region))
        throw qnArdevalException(kOpenPolylineInsideTest);
    return region;
}

Region MakeRegion(const Point& direction, const std::vector<cadcam::qn3dPolyLine<float>>& polylines)
{
    // A flat list becomes a tree of roots without children, so both overloads share one path.
    std::vector<ArdevalUtil::qnPolyLine3dTreeNode> roots(polylines.size());
    for (std::size_t k = 0; k < polylines.size(); ++k)
        roots[k].polyline = polylines[k];
    return MakeRegion(direction, roots);
}

namespace
{
float HeightSearchPass(qnvExtFieldWorkpiece& stock, const Point& direction, float offset, const Region& region,
                 Point& position)
{
    const float n[3] = {direction.x, direction.y, direction.z};
    qnvWorkpiece::Scaling scalings[3];
    stock.GetFieldScaling(scalings[0], scalings[1], scalings[2]);
    // The filter set owns the cube filter; the raw pointer is kept so that SharedMaximum can raise
    // its limit during the pass.
    auto* cube = new qnCubeFilterMaxHeight(-3e38f, n, offset, scalings[0], scalings[1], scalings[2]);
    qnTriangulationFilter filters;
    filters.cubeFilter = misc::qnAutoPointer<qnCubeFilterBase>(cube);
    const HeightFrame frame(direction, offset, region);
    SharedMaximum shared(cube);
    filters.cycleFilter = misc::qnAutoPointer<qnBasicCycleFilter>(new qnMaxHeightCycleFilter(frame, shared));
    qnHeightSortedSubvolumeSelector selector(stock, n, offset, region);
    qnMaxHeightPrimitivesHandler handler(frame, &selector, &shared);
    stock.GetRenderManager().PrepareRender(handler, selector, filters, false);
    position = handler.GetPosition();
    return handler.GetMaxHeight();
}
} // namespace

float ComputeMaxStockHeight(qnvExtFieldWorkpiece& stock, const Point& direction, float offset,
                            const std::vector<cadcam::qn3dPolyLine<float>>& polylines, Point& position)
{
    // The temporary region lives until this full expression ends, so the frame's pointer to it
    // stays valid throughout the pass.
    return HeightSearchPass(stock, direction, offset, MakeRegion(direction, polylines), position);
}

float ComputeMaxStockHeight(qnvExtFieldWorkpiece& stock, const Point& direction, float offset,
                            const std::vector<ArdevalUtil::qnPolyLine3dTreeNode>& roots, Point& position)
{
    return HeightSearchPass(stock, direction, offset, MakeRegion(direction, roots), position);
}

// Converts the input to double and leaves the search to the workpiece. If that throws a
// misc::qnException, the result is 0 and the position stays unchanged.
float ComputeRemainingStockHeightField(qnvFieldWorkpiece& stock, const Point& direction, float offset,
                                       const std::vector<cadcam::qn3dPolyLine<float>>& polylines, Point& position)
{
    qnvFieldWorkpiece::PolyLines region;
    region.reserve(polylines.size());
    for (const cadcam::qn3dPolyLine<float>& line : polylines)
    {
        cadcam::qn3dPolyLine<double> copy;
        for (const Point& p : line.GetPoints())
            copy.AddPoint(cadcam::qnTPoint3d<double>(p.x, p.y, p.z));
        region.push_back(copy);
    }
    const cadcam::qnTPoint3d<double> n(direction.x, direction.y, direction.z);
    const double n2 = n.x * n.x + n.y * n.y + n.z * n.z;
    // The point of the plane nearest the origin: for n = (0,0,2) and offset 4 it is (0,0,2), whose
    // product with n is again 4. A tiny offset or a zero direction uses the origin.
    const cadcam::qnTPoint3d<double> planePoint = std::fabs(offset) > 1e-6f && n2 > 0.0
                                                      ? n * (double(offset) / n2)
                                                      : cadcam::qnTPoint3d<double>(0.0, 0.0, 0.0);
    try
    {
        cadcam::qnTPoint3d<double> top;
        const float height = stock.GetMaxHeightAbovePlaneInPolygon(n, planePoint, region, &top);
        // The value -3e38f marks that no height was found; it is returned as it is, and the
        // position is not written.
        if (height != -3e38f)
            position = Point(float(top.x), float(top.y), float(top.z));
        return height;
    }
    catch (const misc::qnException& error)
    {
        QNV_DEBUG_LINE(L"ERROR: qnvEngine::GetRemainingStockHeight() " << error.GetMessage().c_str());
        return 0.0f;
    }
}

// The region must have been made for the same direction. One handler serves the whole mesh, so its
// best height carries over and lower triangles drop out at the corner test.
float ComputeMaxMeshHeight(const cadcam::qnTMesh<float>& mesh, const Point& direction, float offset,
                           const Region& region, Point& position)
{
    const HeightFrame frame(direction, offset, region);
    qnMaxHeightPrimitivesHandler handler(frame, nullptr, nullptr);
    const auto& points = mesh.GetPoints();
    for (const auto& t : mesh.GetTriangles())
    {
        float corners[3][3];
        for (int k = 0; k < 3; ++k)
        {
            const cadcam::qnTPoint3d<float>& p = points.at(std::size_t(t.indices[k]));
            corners[k][0] = p.x, corners[k][1] = p.y, corners[k][2] = p.z;
        }
        handler.TryTriangle(corners[0], corners[1], corners[2]);
    }
    position = handler.GetPosition();
    return handler.GetMaxHeight();
}
} // namespace StockHeight
} // namespace Ardeval
