// Run builds an OpenMesh mesh here, whose property arrays grow by a copy of a
// default vector with unset components: g++ reports it once inlined. And
// moving a bridge list held in place copies its used elements only, where
// g++ sees a copy of unbounded length out of the in-place buffer.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif

#include <meshtools/qnMeshGapByPlaneSliceFixer.h>
#include <meshtools/qnLoopTriangulator.h>
#include <meshtools/qnSimpleLoopTriangulator.h>
#include <meshtools/qnTriangleCollector.h>

#include <mesh/qnOrientedMeshBuilder.h>
#include <mesh/qnTriangleCollector.h>
#include <misc/qnException.h>
#include <misc/qnHugePages.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace meshtools
{
namespace
{
using Point = qnMeshGapByPlaneSliceFixer::Point;
constexpr std::uint32_t kNone = qnMeshGapByPlaneSliceFixer::kNone;

double Dot(const Point& a, const Point& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double Distance2(const Point& a, const Point& b)
{
    const double x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

Point Widen(const Ardeval::qnvOpenMesh::Point& p)
{
    return Point(double(p[0]), double(p[1]), double(p[2]));
}

[[noreturn]] void Throw(const wchar_t* method, const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(L"meshtools::qnMeshGapByPlaneSliceFixer::") + method + L": " + text);
}

bool IsInserted(const qnMeshGapByPlaneSliceFixer::SlicePoint& p)
{
    return (p.edgeCode & 0x7FFFFFFFu) == 0x7FFFFFFFu;
}

// prev if free, else next.
void LinkTo(qnMeshGapByPlaneSliceFixer::SlicePoint& p, std::uint32_t other)
{
    if (p.prev == kNone)
        p.prev = other;
    else
        p.next = other;
}
} // namespace

qnMeshGapByPlaneSliceFixer::qnMeshGapByPlaneSliceFixer(const qnMeshGapByPlaneSliceFixer& other)
    : families(other.families), planes(other.planes), bridges(other.bridges), bridgeTable(other.bridgeTable),
      queue(other.queue), visitStamps(other.visitStamps), visitStamp(other.visitStamp),
      maximumGap2(other.maximumGap2), sumOfSquaredSpacings(other.sumOfSquaredSpacings), undirected(other.undirected),
      bridgePoints(other.bridgePoints)
{
    // The copied planes' entries point into the other queue: find their own.
    for (Plane& plane : planes)
        plane.queued = false;
    for (UngapQueue::iterator it = queue.begin(); it != queue.end(); ++it)
    {
        planes[it->second].queueEntry = it;
        planes[it->second].queued = true;
    }
}

qnMeshGapByPlaneSliceFixer& qnMeshGapByPlaneSliceFixer::operator=(const qnMeshGapByPlaneSliceFixer& other)
{
    if (this != &other)
    {
        qnMeshGapByPlaneSliceFixer copy(other);
        families.swap(copy.families);
        planes.swap(copy.planes);
        bridges.swap(copy.bridges);
        bridgeTable.swap(copy.bridgeTable);
        // Swapping keeps the iterators valid in their new owner.
        queue.swap(copy.queue);
        visitStamps.swap(copy.visitStamps);
        visitStamp = copy.visitStamp;
        maximumGap2 = copy.maximumGap2;
        sumOfSquaredSpacings = copy.sumOfSquaredSpacings;
        undirected = copy.undirected;
        bridgePoints.swap(copy.bridgePoints);
    }
    return *this;
}

// ---------------------------------------------------------------- visit stamps

void qnMeshGapByPlaneSliceFixer::InitVisit(std::size_t count)
{
    visitStamp = 0;
    visitStamps.clear();
    visitStamps.resize(count, 0u);
    ++visitStamp;
}

void qnMeshGapByPlaneSliceFixer::ResetVisited()
{
    ++visitStamp;
}

void qnMeshGapByPlaneSliceFixer::Visit(std::uint32_t i)
{
    if (i >= visitStamps.size())
    {
        const std::size_t capacity = visitStamps.capacity();
        std::size_t grown = capacity;
        if (!(visitStamps.size() < capacity && i < capacity))
            grown = std::max<std::size_t>(std::size_t(i) + 1u, 2u * capacity);
        visitStamps.reserve(grown);
        visitStamps.resize(grown, 0u);
    }
    visitStamps[i] = visitStamp;
}

bool qnMeshGapByPlaneSliceFixer::WasVisited(std::uint32_t i) const
{
    return i < visitStamps.size() && visitStamps[i] == visitStamp;
}

// ---------------------------------------------------------------- slicing

void qnMeshGapByPlaneSliceFixer::AddFamily(const Point& normal, double offset, double spacing, std::uint32_t count)
{
    PlaneFamily family;
    family.firstPlane = std::uint32_t(planes.size());
    family.planeCount = count;
    family.normal = normal;
    family.offset = offset;
    family.spacing = spacing;
    const std::uint32_t index = std::uint32_t(families.size());
    for (std::uint32_t k = 0; k < count; ++k)
    {
        Plane plane;
        plane.family = index;
        plane.normal = normal;
        plane.distance = offset + double(k) * spacing;
        planes.push_back(plane);
    }
    families.push_back(family);
}

inline std::uint32_t qnMeshGapByPlaneSliceFixer::LayerOf(const PlaneFamily& family, const Point& p) const
{
    // The layer is ceil(steps); the tests on steps itself give the same
    // answers (NaN included) and leave a whole number of at most planeCount
    // to round up without a call.
    const double steps = (Dot(family.normal, p) - family.offset) / family.spacing;
    // Below the first plane counts as its layer; the margins keep every vertex above it.
    if (!(steps > 0.0))
        return family.firstPlane;
    if (steps > double(family.planeCount))
        return family.firstPlane + family.planeCount;
    const std::uint32_t whole = std::uint32_t(steps);
    return family.firstPlane + whole + (double(whole) < steps ? 1u : 0u);
}

void qnMeshGapByPlaneSliceFixer::SliceMesh(const Mesh& mesh)
{
    const std::uint32_t edgeCount = std::uint32_t(mesh.n_edges());
    // The point array itself: the property lookup of each point is a type check.
    const Mesh::Point* meshPoints = mesh.points();
    for (PlaneFamily& family : families)
    {
        family.vertexLayers.clear();
        family.vertexLayers.reserve(mesh.n_vertices());
        for (std::size_t v = 0; v < mesh.n_vertices(); ++v)
            family.vertexLayers.push_back(LayerOf(family, Widen(meshPoints[v])));
        const std::uint32_t end = family.firstPlane + family.planeCount;
        for (std::uint32_t e = 0; e < edgeCount; ++e)
        {
            const Mesh::EdgeHandle eh{int(e)};
            const Mesh::VertexHandle vA = mesh.to_vertex_handle(mesh.halfedge_handle(eh, 0));
            const Mesh::VertexHandle vB = mesh.to_vertex_handle(mesh.halfedge_handle(eh, 1));
            const std::uint32_t layerA = family.vertexLayers[std::size_t(vA.idx())];
            const std::uint32_t layerB = family.vertexLayers[std::size_t(vB.idx())];
            if (layerA == layerB)
                continue;
            const bool up = layerA > layerB;
            const Point L = Widen(meshPoints[(up ? vB : vA).idx()]), H = Widen(meshPoints[(up ? vA : vB).idx()]);
            const double nL = Dot(family.normal, L), nH = Dot(family.normal, H);
            const std::uint32_t from = std::min(layerA, layerB), to = std::min(std::max(layerA, layerB), end);
            for (std::uint32_t k = from; k < to; ++k)
            {
                Plane& plane = planes[k];
                const double t = (plane.distance - nL) / (nH - nL);
                SlicePoint point;
                point.position = Point(L.x + (H.x - L.x) * t, L.y + (H.y - L.y) * t, L.z + (H.z - L.z) * t);
                point.edgeCode = (up ? kUpwards : 0u) | e;
                plane.edgeMap[e] = std::uint32_t(plane.points.size());
                plane.points.push_back(point);
            }
        }
        for (std::uint32_t k = family.firstPlane; k < end; ++k)
        {
            Plane& plane = planes[k];
            for (SlicePoint& point : plane.points)
            {
                const std::uint32_t e = point.edgeCode & 0x7FFFFFFFu;
                if (e >= edgeCount)
                    continue;
                for (int side = 0; side < 2; ++side)
                {
                    const Mesh::HalfedgeHandle h = mesh.halfedge_handle(Mesh::EdgeHandle(int(e)), side);
                    if (!mesh.face_handle(h).is_valid())
                        continue;
                    const Mesh::HalfedgeHandle n1 = mesh.next_halfedge_handle(h);
                    auto found = plane.edgeMap.find(std::uint32_t(mesh.edge_handle(n1).idx()));
                    if (found == plane.edgeMap.end())
                        found = plane.edgeMap.find(std::uint32_t(mesh.edge_handle(mesh.next_halfedge_handle(n1)).idx()));
                    if (found == plane.edgeMap.end())
                        continue;
                    const bool upwards = (point.edgeCode & kUpwards) != 0u;
                    if (upwards != (side == 0))
                        point.prev = found->second;
                    else
                        point.next = found->second;
                }
            }
        }
    }
}

// ---------------------------------------------------------------- ungapping

void qnMeshGapByPlaneSliceFixer::Unqueue(Plane& plane)
{
    if (plane.queued)
        queue.erase(plane.queueEntry);
    plane.queued = false;
    plane.bestPair[0] = plane.bestPair[1] = kNone;
}

bool qnMeshGapByPlaneSliceFixer::IsTrivialLoop(std::uint32_t planeIndex, std::uint32_t a, std::uint32_t b) const
{
    const Plane& plane = planes[planeIndex];
    const Point& pa = plane.points[a].position;
    const Point& pb = plane.points[b].position;
    if (pa.x == pb.x && pa.y == pb.y && pa.z == pb.z)
        return false;
    const double length = std::sqrt(Distance2(pa, pb));
    const Point u((pb.x - pa.x) / length, (pb.y - pa.y) / length, (pb.z - pa.z) / length);
    std::uint32_t came = kNone, s = a;
    // A chain can hold each point once: more steps mean a loop not through b.
    for (std::size_t steps = 0; steps <= plane.points.size(); ++steps)
    {
        const Point& p = plane.points[s].position;
        const Point w(p.x - pa.x, p.y - pa.y, p.z - pa.z);
        const Point c(u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x);
        if (Dot(c, c) > 1e-6)
            return false;
        const SlicePoint& sp = plane.points[s];
        const std::uint32_t step = sp.prev != came ? sp.prev : sp.next;
        if (step == b)
            return true;
        if (step == kNone)
            return false;
        came = s;
        s = step;
    }
    return false;
}

void qnMeshGapByPlaneSliceFixer::FindBestUngappingPair(std::uint32_t planeIndex)
{
    Plane& plane = planes[planeIndex];
    Unqueue(plane);
    const std::size_t n = plane.openEnds.size();
    if (n == 0)
        return;
    double best = 1e308;
    std::uint32_t bi = kNone, bj = kNone;
    for (std::size_t i = 0; i < n; ++i)
    {
        const SlicePoint& P = plane.points[plane.openEnds[i]];
        if (!undirected && P.next != kNone)
            continue;
        for (std::size_t j = undirected ? i + 1 : 0; j < n; ++j)
        {
            const SlicePoint& Q = plane.points[plane.openEnds[j]];
            if (!undirected && Q.prev != kNone)
                continue;
            const double d = Distance2(P.position, Q.position);
            if (!(d < best))
                continue;
            if (!(d < maximumGap2 || IsInserted(P) || IsInserted(Q)))
                continue;
            if (IsTrivialLoop(planeIndex, plane.openEnds[i], plane.openEnds[j]))
                continue;
            best = d;
            bi = std::uint32_t(i);
            bj = std::uint32_t(j);
        }
    }
    if (bi == kNone || !(best < std::max(maximumGap2, sumOfSquaredSpacings)))
        return;
    plane.bestPair[0] = bi;
    plane.bestPair[1] = bj;
    plane.queueEntry = queue.insert(queue.end(), UngapQueue::value_type(best, planeIndex));
    plane.queued = true;
}

void qnMeshGapByPlaneSliceFixer::UngapSlices(std::uint32_t firstPlane, std::uint32_t skipped)
{
    sumOfSquaredSpacings = 0.0;
    for (const PlaneFamily& family : families)
        sumOfSquaredSpacings += family.spacing * family.spacing;
    for (std::uint32_t r = firstPlane; std::size_t(r) + skipped < planes.size(); ++r)
    {
        Plane& plane = planes[r];
        plane.openEnds.clear();
        for (std::uint32_t k = 0; k < plane.points.size(); ++k)
            if (plane.points[k].prev == kNone || plane.points[k].next == kNone)
                plane.openEnds.push_back(k);
        FindBestUngappingPair(r);
    }
    while (!queue.empty())
    {
        const std::uint32_t r = queue.begin()->second;
        queue.erase(queue.begin());
        Plane& plane = planes[r];
        plane.queued = false;
        std::uint32_t i = plane.bestPair[0];
        const std::uint32_t j = plane.bestPair[1];
        plane.bestPair[0] = plane.bestPair[1] = kNone;
        const std::uint32_t pIndex = plane.openEnds[i], qIndex = plane.openEnds[j];
        SlicePoint& Q = plane.points[qIndex];
        LinkTo(Q, pIndex);
        if (Q.prev != kNone && Q.next != kNone)
        {
            plane.openEnds.erase(plane.openEnds.begin() + std::ptrdiff_t(j));
            if (j < i)
                --i;
        }
        SlicePoint& P = plane.points[pIndex];
        LinkTo(P, qIndex);
        if (P.prev != kNone && P.next != kNone)
            plane.openEnds.erase(plane.openEnds.begin() + std::ptrdiff_t(i));
        FindBestUngappingPair(r);
        // The joining segment crosses the planes of the other families.
        const Point A0 = plane.points[pIndex].position, B0 = plane.points[qIndex].position;
        for (std::uint32_t f = 0; f < families.size(); ++f)
        {
            if (f == plane.family)
                continue;
            const PlaneFamily& family = families[f];
            Point A = A0, B = B0;
            double a = Dot(family.normal, A), b = Dot(family.normal, B);
            if (a > b)
            {
                std::swap(A, B);
                std::swap(a, b);
            }
            const double lo = std::ceil((a - family.offset + 1e-6) / family.spacing);
            const double hi = std::ceil((b - family.offset - 1e-6) / family.spacing);
            for (double k = std::max(lo, 0.0); k < hi && k < double(family.planeCount); k += 1.0)
            {
                const std::uint32_t index = family.firstPlane + std::uint32_t(k);
                Plane& other = planes[index];
                const double t = (other.distance - a) / (b - a);
                SlicePoint point;
                point.position = Point(A.x + (B.x - A.x) * t, A.y + (B.y - A.y) * t, A.z + (B.z - A.z) * t);
                point.edgeCode = kInserted;
                other.openEnds.push_back(std::uint32_t(other.points.size()));
                other.points.push_back(point);
                Unqueue(other);
                FindBestUngappingPair(index);
            }
        }
    }
}

void qnMeshGapByPlaneSliceFixer::FixChainingDirection()
{
    for (Plane& plane : planes)
    {
        ResetVisited();
        std::vector<SlicePoint>& points = plane.points;
        const std::uint32_t n = std::uint32_t(points.size());
        for (std::uint32_t j = 0; j < n; ++j)
        {
            if ((points[j].prev != kNone && points[j].next != kNone) || WasVisited(j))
                continue;
            std::uint32_t b = kNone;
            for (std::uint32_t c = j; c != kNone;)
            {
                if (WasVisited(c))
                    Throw(L"FixChainingDirection", L"inconsistent linking..");
                Visit(c);
                SlicePoint& p = points[c];
                if (p.next == b)
                    std::swap(p.prev, p.next);
                else if (p.prev != b)
                    Throw(L"FixChainingDirection", L"inconsistent linking..");
                b = c;
                c = p.next;
            }
        }
        for (std::uint32_t j = 0; j < n; ++j)
        {
            if (WasVisited(j) || points[j].prev == kNone)
                continue;
            std::uint32_t b = kNone;
            for (std::uint32_t c = j, steps = 0; c != kNone && steps <= n; ++steps)
            {
                Visit(c);
                SlicePoint& p = points[c];
                if (p.next == b)
                    std::swap(p.prev, p.next);
                b = c;
                c = p.next;
                if (c == j)
                    break;
            }
        }
    }
}

void qnMeshGapByPlaneSliceFixer::ReleaseSlicingTables()
{
    for (Plane& plane : planes)
    {
        boost::unordered_map<std::uint32_t, std::uint32_t>().swap(plane.edgeMap);
        std::vector<std::uint32_t>().swap(plane.openEnds);
    }
}

// ---------------------------------------------------------------- output

void qnMeshGapByPlaneSliceFixer::CollectPolyLines(std::uint32_t planeIndex,
                                                  std::vector<cadcam::qn3dPolyLine<double>>& out)
{
    const std::vector<SlicePoint>& points = planes[planeIndex].points;
    ResetVisited();
    const auto append = [](cadcam::qn3dPolyLine<double>& line, const Point& p)
    {
        if (line.size() == 0 || Distance2(line.GetPoints().back(), p) > 1e-24)
            line.AddPoint(p);
    };
    const auto walk = [&](std::uint32_t start)
    {
        out.emplace_back();
        cadcam::qn3dPolyLine<double>& line = out.back();
        std::uint32_t came = kNone, s = start;
        for (;;)
        {
            append(line, points[s].position);
            Visit(s);
            const std::uint32_t step = points[s].prev != came ? points[s].prev : points[s].next;
            if (step == start)
            {
                append(line, points[start].position);
                return;
            }
            // Links that lead back into the walk elsewhere would never end it.
            if (step == kNone || WasVisited(step))
                return;
            came = s;
            s = step;
        }
    };
    for (std::uint32_t k = 0; k < points.size(); ++k)
        if (!WasVisited(k) && points[k].prev != kNone && points[k].next == kNone)
            walk(k);
    for (std::uint32_t k = 0; k < points.size(); ++k)
        if (!WasVisited(k))
            walk(k);
}

void qnMeshGapByPlaneSliceFixer::Slice(const Mesh& mesh, const Point& normal, const Point& point, double planeDist,
                                       unsigned count, bool ungap, double maximumGap, bool directed,
                                       std::vector<std::vector<cadcam::qn3dPolyLine<double>>>& out)
{
    if (std::fabs(planeDist) <= 1e-12)
        Throw(L"Slice", L"planeDist can't be 0");
    qnMeshGapByPlaneSliceFixer fixer;
    fixer.maximumGap2 = maximumGap * maximumGap;
    fixer.undirected = !directed;
    fixer.InitVisit(mesh.n_edges());
    double start = Dot(normal, point);
    double lo = 1e308, hi = -1e308;
    const Mesh::Point* meshPoints = mesh.points();
    for (std::size_t v = 0; v < mesh.n_vertices(); ++v)
    {
        const double h = Dot(normal, Widen(meshPoints[v]));
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    // A plane count that does not fit (a far or non-finite plane) is refused,
    // never converted.
    const auto planes = [](double value)
    {
        if (!(value >= 0.0 && value <= double(std::numeric_limits<std::uint32_t>::max())))
            Throw(L"Slice", L"too many planes");
        return std::uint32_t(value);
    };
    std::uint32_t below = 0;
    if (start > lo - planeDist)
    {
        below = planes(std::ceil((start - (lo - planeDist)) / planeDist));
        start -= double(below) * planeDist;
    }
    std::uint32_t total = planes(double(count) + double(below));
    if (hi + 2.0 * planeDist > double(total) * planeDist + start)
        total = planes(double(total) +
                       std::ceil((hi + 2.0 * planeDist - (double(total) * planeDist + start)) / planeDist));
    fixer.AddFamily(normal, start, planeDist, total);
    fixer.SliceMesh(mesh);
    if (ungap)
        fixer.UngapSlices(below, total - below - std::uint32_t(count));
    out.clear();
    out.resize(total);
    for (std::uint32_t k = 0; k < count; ++k)
        fixer.CollectPolyLines(below + k, out[k]);
}

// ---------------------------------------------------------------- Run

qnMeshGapByPlaneSliceFixer::Result qnMeshGapByPlaneSliceFixer::Run(const cadcam::qnTMesh<double>& mesh,
                                                                   double maximumGap, double planeDist,
                                                                   misc::qnAutoPointer<qnLoopTriangulator> triangulator,
                                                                   bool ignoreDirection)
{
    if (!(planeDist > 1e-12))
        Throw(L"Run", L"planeDist can't be 0");
    // Refused before the slicing rather than after it.
    qnLoopTriangulator& target = *triangulator;
    return RunWith(mesh, maximumGap, planeDist, &target, ignoreDirection);
}

qnMeshGapByPlaneSliceFixer::Result qnMeshGapByPlaneSliceFixer::Run(const cadcam::qnTMesh<double>& mesh,
                                                                   double maximumGap, double planeDist,
                                                                   bool ignoreDirection)
{
    return RunWith(mesh, maximumGap, planeDist, nullptr, ignoreDirection);
}

qnMeshGapByPlaneSliceFixer::Result qnMeshGapByPlaneSliceFixer::RunWith(const cadcam::qnTMesh<double>& mesh,
                                                                       double maximumGap, double planeDist,
                                                                       qnLoopTriangulator* triangulator,
                                                                       bool ignoreDirection)
{
    // NaN, zero and negative distances would make the plane counts undefined.
    if (!(planeDist > 1e-12))
        Throw(L"Run", L"planeDist can't be 0");
    // What a step no longer needs is freed before the next one allocates
    // (the OpenMesh mesh after the slicing, the fixer before the builder
    // orients the triangles): the later tables then reuse its memory
    // instead of fresh pages.
    cadcam::qnOrientedMeshBuilder<double> builder(0, 0, 0);
    {
        qnMeshGapByPlaneSliceFixer fixer;
        fixer.maximumGap2 = maximumGap * maximumGap;
        fixer.undirected = ignoreDirection;
        {
            Mesh openMesh;
            Ardeval::qnTriangleCollector::ImportToOpenMesh(openMesh, mesh);
            fixer.InitVisit(openMesh.n_edges());
            fixer.InitPlanes(openMesh, planeDist);
            fixer.SliceMesh(openMesh);
        }
        fixer.UngapSlices(0, 0);
        fixer.ReleaseSlicingTables();
        if (ignoreDirection)
            fixer.FixChainingDirection();
        fixer.CreateAndConnectBridges();
        if (triangulator)
            fixer.OutputAllLoops(*triangulator);
        else
            fixer.FanLoops(builder);
    }
    if (triangulator)
        return triangulator->CreateMesh(mesh.GetUnits());
    cadcam::qnTriangleCollector<double> triangles(1e-12);
    builder.FillCollector(triangles);
    return Result(new cadcam::qnTMesh<double>(triangles.points, triangles.triangles, mesh.GetUnits()));
}

void qnMeshGapByPlaneSliceFixer::InitPlanes(const Mesh& mesh, double spacing)
{
    Point lo(1e308, 1e308, 1e308), hi(-1e308, -1e308, -1e308);
    const Mesh::Point* meshPoints = mesh.points();
    for (std::size_t v = 0; v < mesh.n_vertices(); ++v)
    {
        const Point p = Widen(meshPoints[v]);
        for (std::size_t a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    double counts[3] = {0.0, 0.0, 0.0};
    for (std::size_t a = 0; a < 3; ++a)
    {
        lo[a] -= spacing / 2.0;
        hi[a] += spacing / 2.0;
        // No vertex: no plane.
        const double count = std::ceil((hi[a] - lo[a]) / spacing + 3.0);
        counts[a] = count > 0.0 ? count : 0.0;
    }
    // Plane indices fill 31 bits of a crossing code.
    if (!(counts[0] + counts[1] + counts[2] < double(kChainEnd)))
        Throw(L"InitPlanes", L"too many planes");
    for (std::size_t a = 0; a < 3; ++a)
    {
        Point normal(0.0, 0.0, 0.0);
        normal[a] = 1.0;
        AddFamily(normal, lo[a] - spacing, spacing, std::uint32_t(counts[a]));
    }
}

// ---------------------------------------------------------------- bridges

std::uint32_t qnMeshGapByPlaneSliceFixer::LayerIndex(std::uint32_t family, const Point& p) const
{
    return LayerOf(families[family], p);
}

const qnMeshGapByPlaneSliceFixer::BridgeList* qnMeshGapByPlaneSliceFixer::GetBridges(std::uint32_t a, std::uint32_t b) const
{
    return bridgeTable.Find(PairKey(a, b));
}

namespace
{
// The pair keys of one plane are consecutive numbers: taken modulo the slot
// count they form long runs, which linear probing must walk through.
inline std::size_t SlotOf(std::uint64_t key, std::size_t mask)
{
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdULL;
    key ^= key >> 33;
    return std::size_t(key) & mask;
}
} // namespace

void qnMeshGapByPlaneSliceFixer::BridgeTable::Rehash(std::size_t slotCount)
{
    std::size_t size = 16;
    while (size < slotCount)
        size *= 2;
    slots.assign(size, kFree);
    const std::size_t mask = size - 1;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        std::size_t s = SlotOf(entries[i].first, mask);
        while (slots[s] != kFree)
            s = (s + 1) & mask;
        slots[s] = std::uint32_t(i);
    }
}

void qnMeshGapByPlaneSliceFixer::BridgeTable::reserve(std::size_t count)
{
    entries.reserve(count);
    // At most half full.
    if (2 * count > slots.size())
        Rehash(2 * count);
}

const qnMeshGapByPlaneSliceFixer::BridgeList* qnMeshGapByPlaneSliceFixer::BridgeTable::Find(std::uint64_t key) const
{
    if (slots.empty())
        return nullptr;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t s = SlotOf(key, mask);; s = (s + 1) & mask)
    {
        if (slots[s] == kFree)
            return nullptr;
        if (entries[slots[s]].first == key)
            return &entries[slots[s]].second;
    }
}

qnMeshGapByPlaneSliceFixer::BridgeList& qnMeshGapByPlaneSliceFixer::BridgeTable::operator[](std::uint64_t key)
{
    if (2 * (entries.size() + 1) > slots.size())
        Rehash(2 * slots.size());
    const std::size_t mask = slots.size() - 1;
    for (std::size_t s = SlotOf(key, mask);; s = (s + 1) & mask)
    {
        if (slots[s] == kFree)
        {
            // Fewer lists than bridges, whose indices are 32 bits as well.
            slots[s] = std::uint32_t(entries.size());
            entries.emplace_back(key, BridgeList());
            return entries.back().second;
        }
        if (entries[slots[s]].first == key)
            return entries[slots[s]].second;
    }
}

void qnMeshGapByPlaneSliceFixer::CollectBridges(BridgeLists& lists, std::vector<double>* positions,
                                                std::vector<Point>* crossingPoints)
{
    const std::uint32_t familyCount = std::uint32_t(families.size());
    if (familyCount != 3)
        Throw(L"CreateBridges", L"three plane families expected");
    // The direction of the line of families f and g, the same for both orders.
    Point line[3][3];
    for (std::uint32_t f = 0; f < 3; ++f)
        for (std::uint32_t g = 0; g < 3; ++g)
            line[f][g] = families[std::min(f, g)].normal.Cross(families[std::max(f, g)].normal);
    bridges.clear();
    bridgeTable.clear();
    std::vector<ChainElement> pending[3];
    std::vector<std::uint32_t> layers[3];
    std::size_t cursor[3] = {0, 0, 0};
    std::vector<std::uint32_t> chain;
    // One plane's bridges with their pair keys, sorted into lists when the
    // plane is done.
    struct Listed
    {
        std::uint64_t key;
        std::uint32_t bridge;
    };
    std::vector<Listed> listed;
    // Per crossed plane its count, then where its list goes; and the planes
    // one plane's chains cross.
    std::vector<std::uint32_t> counts(planes.size(), 0u);
    std::vector<std::uint32_t> crossedPlanes;
    lists.ids.clear();
    lists.groups.clear();
    if (positions)
        positions->clear();
    if (crossingPoints)
        crossingPoints->clear();
    // Room for about as many bridges as cut points (a sphere has fewer):
    // growing by doubling writes each table about twice, in fresh pages,
    // while room not reached is never touched; the room asks for huge pages.
    std::size_t cutPoints = 0;
    for (const Plane& plane : planes)
        cutPoints += plane.points.size();
    misc::ReserveOnHugePages(bridges, cutPoints);
    misc::ReserveOnHugePages(lists.ids, cutPoints);
    misc::ReserveOnHugePages(lists.groups, cutPoints);
    if (positions)
        misc::ReserveOnHugePages(*positions, cutPoints);
    if (crossingPoints)
        misc::ReserveOnHugePages(*crossingPoints, cutPoints);

    const auto process = [&](std::uint32_t d, std::uint32_t k)
    {
        Plane& plane = planes[d];
        const std::vector<SlicePoint>& points = plane.points;
        const std::uint32_t fd = plane.family;
        // The walk by next links, marked as it goes; a link into a visited
        // point other than the start ends it as an open chain.
        chain.clear();
        bool closed = false;
        for (std::uint32_t s = k;;)
        {
            // Visit without its growth, which a plane's points seldom need.
            if (s < visitStamps.size())
                visitStamps[s] = visitStamp;
            else
                Visit(s);
            chain.push_back(s);
            const std::uint32_t next = points[s].next;
            if (next == k)
            {
                closed = true;
                break;
            }
            if (next == kNone || WasVisited(next))
                break;
            s = next;
        }
        const std::size_t segments = closed ? chain.size() : chain.size() - 1;
        const auto segmentEnd = [&](std::size_t i) { return i + 1 < chain.size() ? chain[i + 1] : k; };
        for (std::uint32_t g = 0; g < 3; ++g)
        {
            pending[g].clear();
            layers[g].clear();
            cursor[g] = 0;
            if (g == fd)
                continue;
            const PlaneFamily& family = families[g];
            // A segment's end layer is the next one's start layer.
            std::uint32_t next = segments > 0 ? LayerOf(family, points[chain[0]].position) : 0u;
            for (std::size_t i = 0; i < segments; ++i)
            {
                const Point& S = points[chain[i]].position;
                const Point& E = points[segmentEnd(i)].position;
                const std::uint32_t h = next, m = LayerOf(family, E);
                next = m;
                if (h == m)
                    continue;
                const bool up = h < m;
                const double nS = Dot(family.normal, S), nE = Dot(family.normal, E);
                for (std::uint32_t n = 0, count = up ? m - h : h - m; n < count; ++n)
                {
                    const std::uint32_t crossed = up ? h + n : h - 1 - n;
                    const double t = (planes[crossed].distance - nS) / (nE - nS);
                    const Point X = S + (E - S) * t;
                    ChainElement e;
                    e.point = chain[i];
                    e.crossing = (up ? kUpwards : 0u) | crossed;
                    e.bridge = std::uint32_t(bridges.size());
                    e.t = t;
                    e.position = Dot(X, line[fd][g]);
                    pending[g].push_back(e);
                    Bridge b;
                    b.planeA = d;
                    b.planeB = crossed;
                    bridges.push_back(b);
                    if (positions)
                        positions->push_back(e.position);
                    // BridgePoint's sum: E is the point after S.
                    if (crossingPoints)
                        crossingPoints->push_back(S * (1.0 - t) + E * t);
                    layers[g].push_back(up ? crossed : crossed + 1);
                }
            }
            layers[g].push_back(LayerOf(family, points[closed ? k : chain.back()].position));
        }
        std::vector<ChainElement>& elements = plane.elements;
        const std::size_t first = elements.size();
        ChainElement start;
        if (closed)
            start.crossing = kChainEnd;
        else
            start.point = k;
        elements.push_back(start);
        for (std::size_t i = 0; i < segments; ++i)
        {
            for (;;)
            {
                double best = 2.0;
                std::uint32_t g = kNone;
#pragma GCC unroll 3
                for (std::uint32_t f = 0; f < 3; ++f)
                    if (cursor[f] < pending[f].size() && pending[f][cursor[f]].point == chain[i] &&
                        pending[f][cursor[f]].t < best)
                    {
                        best = pending[f][cursor[f]].t;
                        g = f;
                    }
                if (g == kNone)
                    break;
                const ChainElement& e = pending[g][cursor[g]];
                Bridge& b = bridges[e.bridge];
                const std::uint32_t third = 3 - fd - g;
                b.elementA = std::uint32_t(elements.size());
                b.planeC = layers[third][cursor[third]];
                elements.push_back(e);
                listed.push_back({PairKey(d, e.crossing & ~kUpwards), e.bridge});
                ++cursor[g];
            }
        }
        ChainElement end;
        end.crossing = kChainEnd;
        if (closed)
        {
            end.bridge = std::uint32_t(first);
            elements[first].bridge = std::uint32_t(elements.size());
        }
        else
            end.point = chain.back();
        elements.push_back(end);
    };

    for (std::uint32_t d = 0; d < planes.size(); ++d)
    {
        listed.clear();
        planes[d].elements.clear();
        ResetVisited();
        const std::vector<SlicePoint>& points = planes[d].points;
        for (std::uint32_t k = 0; k < points.size(); ++k)
            if (points[k].prev == kNone && points[k].next != kNone && !WasVisited(k))
                process(d, k);
        for (std::uint32_t k = 0; k < points.size(); ++k)
            if (!WasVisited(k) && (points[k].prev != kNone || points[k].next != kNone))
                process(d, k);
        // Every list of plane d comes from plane d's chains: sorted plane by
        // plane, each list keeps its order and the lists come in key order.
        // A stable counting sort by the crossed plane, over the planes met.
        crossedPlanes.clear();
        for (const Listed& l : listed)
            if (counts[std::uint32_t(l.key)]++ == 0u)
                crossedPlanes.push_back(std::uint32_t(l.key));
        std::sort(crossedPlanes.begin(), crossedPlanes.end());
        std::uint32_t next = std::uint32_t(lists.ids.size());
        for (const std::uint32_t c : crossedPlanes)
        {
            lists.groups.push_back({PairKey(d, c), next, counts[c]});
            next += counts[c];
            counts[c] = lists.groups.back().first;
        }
        lists.ids.resize(next);
        for (const Listed& l : listed)
            lists.ids[counts[std::uint32_t(l.key)]++] = l.bridge;
        for (const std::uint32_t c : crossedPlanes)
            counts[c] = 0u;
    }
}

void qnMeshGapByPlaneSliceFixer::CreateBridges()
{
    bridgePoints.clear();
    BridgeLists lists;
    CollectBridges(lists, nullptr, nullptr);
    bridgeTable.reserve(lists.groups.size());
    for (const BridgeGroup& group : lists.groups)
    {
        BridgeList& list = bridgeTable[group.key];
        list.reserve(group.count);
        list.insert(list.end(), lists.ids.begin() + std::ptrdiff_t(group.first),
                    lists.ids.begin() + std::ptrdiff_t(group.first + group.count));
    }
}

void qnMeshGapByPlaneSliceFixer::ConnectBridges()
{
    std::vector<BridgeSpan> lower, upper;
    for (const BridgeTable::value_type& entry : bridgeTable)
    {
        const std::uint32_t f = std::uint32_t(entry.first >> 32), k = std::uint32_t(entry.first);
        if (entry.second.empty() || f == k)
            continue;
        const BridgeSpan span{entry.first, entry.second.data(), std::uint32_t(entry.second.size())};
        if (f < k)
            lower.push_back(span);
        else
            upper.push_back({PairKey(k, f), span.ids, span.count});
    }
    // The positions in bridge order, read once: bridges follow their
    // elements, while the lists jump between chains.
    std::vector<double> positions(bridges.size());
    for (std::size_t b = 0; b < bridges.size(); ++b)
        positions[b] = planes[bridges[b].planeA].elements[bridges[b].elementA].position;
    MatchBridges(lower, upper, positions);
}

void qnMeshGapByPlaneSliceFixer::CreateAndConnectBridges()
{
    BridgeLists lists;
    std::vector<double> positions;
    CollectBridges(lists, &positions, &bridgePoints);
    std::vector<BridgeSpan> lower, upper;
    for (const BridgeGroup& group : lists.groups)
    {
        const std::uint32_t f = std::uint32_t(group.key >> 32), k = std::uint32_t(group.key);
        if (f == k)
            continue;
        const std::uint32_t* ids = lists.ids.data() + group.first;
        if (f < k)
            lower.push_back({group.key, ids, group.count});
        else
            upper.push_back({PairKey(k, f), ids, group.count});
    }
    MatchBridges(lower, upper, positions);
}

void qnMeshGapByPlaneSliceFixer::MatchBridges(std::vector<BridgeSpan>& lower, std::vector<BridgeSpan>& upper,
                                              const std::vector<double>& positions)
{
    // The pairs f < k with both lists, in the order of a dense table: found
    // by joining both halves sorted by the pair f < k, not by a lookup per
    // pair in the map.
    struct Pair
    {
        std::uint64_t key;
        BridgeSpan forward;
        BridgeSpan backward;
    };
    // The lists come in key order (CreateBridges' do): then the upper half,
    // in the order of its second plane, comes sorted out of a stable
    // counting sort by its first.
    const auto byKey = [](const BridgeSpan& a, const BridgeSpan& b) { return a.key < b.key; };
    if (!std::is_sorted(lower.begin(), lower.end(), byKey))
        std::sort(lower.begin(), lower.end(), byKey);
    {
        std::size_t highest = 0;
        for (const BridgeSpan& list : upper)
            highest = std::max(highest, std::size_t(list.key >> 32));
        std::vector<std::uint32_t> starts(highest + 2, 0u);
        for (const BridgeSpan& list : upper)
            ++starts[std::size_t(list.key >> 32) + 1];
        for (std::size_t r = 1; r < starts.size(); ++r)
            starts[r] += starts[r - 1];
        std::vector<BridgeSpan> counted(upper.size());
        for (const BridgeSpan& list : upper)
            counted[starts[std::size_t(list.key >> 32)]++] = list;
        upper.swap(counted);
    }
    if (!std::is_sorted(upper.begin(), upper.end(), byKey))
        std::sort(upper.begin(), upper.end(), byKey);
    std::vector<Pair> pairs;
    for (std::size_t i = 0, j = 0; i < lower.size() && j < upper.size();)
    {
        if (lower[i].key < upper[j].key)
            ++i;
        else if (upper[j].key < lower[i].key)
            ++j;
        else
        {
            pairs.push_back({lower[i].key, lower[i], upper[j]});
            ++i;
            ++j;
        }
    }
    const auto position = [&](std::uint32_t bridge) { return positions[bridge]; };
    for (const Pair& pair : pairs)
    {
        const std::uint32_t k = std::uint32_t(pair.key);
        const std::uint32_t* const forward = pair.forward.ids;
        const std::uint32_t* const forwardEnd = forward + pair.forward.count;
        const std::uint32_t* const backward = pair.backward.ids;
        const std::uint32_t* const backwardEnd = backward + pair.backward.count;
        for (const std::uint32_t* g = forward; g != forwardEnd; ++g)
        {
            const std::uint32_t G = *g;
            const double H = position(G);
            double best = 1e-4;
            std::uint32_t found = kNone;
            for (const std::uint32_t* c = backward; c != backwardEnd; ++c)
            {
                const double p = position(*c);
                if ((H - p) * (H - p) < best)
                {
                    best = (H - p) * (H - p);
                    found = *c;
                }
            }
            if (found == kNone)
                continue;
            const double p = position(found);
            bool closer = false;
            for (const std::uint32_t* o = forward; o != forwardEnd; ++o)
                closer = closer || (position(*o) - p) * (position(*o) - p) < best;
            if (closer)
                continue;
            bridges[G].elementB = bridges[found].elementA;
            planes[k].elements[bridges[found].elementA].bridge = G;
        }
    }
}

// ---------------------------------------------------------------- blocks

qnMeshGapByPlaneSliceFixer::Block qnMeshGapByPlaneSliceFixer::GetBlockIndicesFromPoint(const Point& p,
                                                                                     std::uint32_t plane,
                                                                                     bool side) const
{
    Block block;
    const std::uint32_t own = planes[plane].family;
    for (std::uint32_t f = 0; f < 3; ++f)
        block[f] = f == own ? plane + (side ? 1u : 0u) : LayerOf(families[f], p);
    return block;
}

bool qnMeshGapByPlaneSliceFixer::PointTouchesBlock(const Point& p, std::uint32_t plane, const Block& block) const
{
    const std::uint32_t own = planes[plane].family;
    if (block[own] != plane && block[own] != plane + 1)
        return false;
    for (std::uint32_t f = 0; f < 3; ++f)
        if (f != own && LayerOf(families[f], p) != block[f])
            return false;
    return true;
}

bool qnMeshGapByPlaneSliceFixer::IsDirectionForward(std::uint32_t plane, std::uint32_t element,
                                                    const Block& block) const
{
    const std::uint32_t crossing = planes[plane].elements[element].crossing;
    const std::uint32_t crossed = crossing & ~kUpwards;
    return ((crossing & kUpwards) != 0u) != (crossed == block[planes[crossed].family]);
}

std::uint32_t qnMeshGapByPlaneSliceFixer::GetNextElement(std::uint32_t plane, std::uint32_t element,
                                                         bool forward) const
{
    const std::vector<ChainElement>& elements = planes[plane].elements;
    const std::uint32_t next = forward ? element + 1 : element - 1;
    if (IsClosedChainEnd(elements[next]))
        return forward ? elements[next].bridge + 1 : elements[next].bridge - 1;
    return next;
}

std::uint32_t qnMeshGapByPlaneSliceFixer::GetEdgeInt(std::uint32_t plane, std::uint32_t element, bool forward) const
{
    const ChainElement& e = planes[plane].elements[element];
    if (!IsBridgeElement(e) || !forward)
        return e.point;
    return planes[plane].points[e.point].next;
}

void qnMeshGapByPlaneSliceFixer::SwitchOverBridge(std::uint32_t& plane, std::uint32_t& element) const
{
    const Bridge& b = bridges[planes[plane].elements[element].bridge];
    if (plane == b.planeA)
    {
        plane = b.planeB;
        element = b.elementB;
    }
    else
    {
        plane = b.planeA;
        element = b.elementA;
    }
}

void qnMeshGapByPlaneSliceFixer::OutputEdgeInt(std::uint32_t plane, std::uint32_t point,
                                               qnLoopTriangulator& triangulator) const
{
    unsigned ids[3] = {kNone, kNone, kNone};
    ids[planes[plane].family] = plane;
    CountLoopPoint(planes[plane].points[point].position);
    triangulator.AddPointToCurrentLoop(planes[plane].points[point].position, ids);
}

void qnMeshGapByPlaneSliceFixer::CountLoopPoint(const Point& p) const
{
    if (loopPoints == 0 || Distance2(loopLast, p) > 1e-24)
        ++loopDistinct;
    ++loopPoints;
    loopLast = p;
}

void qnMeshGapByPlaneSliceFixer::EndOrDropLoop(qnLoopTriangulator& triangulator) const
{
    // A loop that ends at a crossing without partner may hold a point or
    // two only: it has no triangle, and a triangulator may refuse to close
    // it, so it is begun anew instead, which discards it.
    if (LoopCanClose())
        triangulator.EndLoop();
    else
        triangulator.BeginLoop();
}

qnMeshGapByPlaneSliceFixer::Point qnMeshGapByPlaneSliceFixer::BridgePoint(std::uint32_t bridge) const
{
    const Bridge& b = bridges[bridge];
    const Plane& plane = planes[b.planeA];
    const ChainElement& e = plane.elements[b.elementA];
    const Point& P = plane.points[e.point].position;
    const Point& N = plane.points[plane.points[e.point].next].position;
    return P * (1.0 - e.t) + N * e.t;
}

void qnMeshGapByPlaneSliceFixer::OutputBridge(std::uint32_t bridge, qnLoopTriangulator& triangulator) const
{
    const Bridge& b = bridges[bridge];
    unsigned ids[3] = {kNone, kNone, kNone};
    ids[planes[b.planeA].family] = b.planeA;
    ids[planes[b.planeB].family] = b.planeB;
    const Point p = BridgePoint(bridge);
    CountLoopPoint(p);
    triangulator.AddPointToCurrentLoop(p, ids);
}

// ---------------------------------------------------------------- loops

void qnMeshGapByPlaneSliceFixer::OutputLoop(std::uint32_t r, std::uint32_t e, const Block& block,
                                            qnLoopTriangulator& triangulator)
{
    triangulator.BeginLoop();
    loopPoints = loopDistinct = 0;
    if (IsClosedChainEnd(planes[r].elements[e]))
        Throw(L"OutputLoop", L"Can't output starting from ClosedChainStartEnd element");
    // The bridge elements passed: two crossings matched to one element of
    // another plane can lead a loop round without its start.
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& passed = loopPassed;
    passed.clear();
    std::uint32_t c = r, a = e;
    for (;;)
    {
        bool forward = false;
        if (!IsBridgeElement(planes[c].elements[a]))
            forward = (planes[c].elements[a].crossing & kUpwards) != 0u;
        else
        {
            MarkBridgeVisited(planes[c].elements[a].bridge, block);
            SwitchOverBridge(c, a);
            if (a == kNone)
            {
                EndOrDropLoop(triangulator);
                return;
            }
            forward = IsDirectionForward(c, a, block);
        }
        const Plane& plane = planes[c];
        const std::uint32_t d = GetNextElement(c, a, forward);
        const ChainElement& A = plane.elements[a];
        const ChainElement& D = plane.elements[d];
        if (!(IsBridgeElement(A) && IsBridgeElement(D) && A.point == D.point))
        {
            const std::uint32_t last = GetEdgeInt(c, d, !forward);
            std::uint32_t s = GetEdgeInt(c, a, forward);
            for (std::size_t steps = 0; s != kNone && steps <= plane.points.size(); ++steps)
            {
                OutputEdgeInt(c, s, triangulator);
                if (s == last)
                    break;
                s = forward ? plane.points[s].next : plane.points[s].prev;
            }
        }
        if (!IsBridgeElement(D))
        {
            EndOrDropLoop(triangulator);
            return;
        }
        MarkBridgeVisited(D.bridge, block);
        OutputBridge(D.bridge, triangulator);
        const std::pair<std::uint32_t, std::uint32_t> here(c, d);
        if ((c == r && d == e) || std::find(passed.begin(), passed.end(), here) != passed.end())
        {
            EndOrDropLoop(triangulator);
            return;
        }
        passed.push_back(here);
        a = d;
    }
}

namespace
{
// The starts of the loops of open chains: every chain start or end element
// whose inward neighbour is a crossing, with the blocks on both sides of its
// plane: f(plane, element, neighbour's bridge, block).
template <typename F> void ForEachOpenLoopStart(const qnMeshGapByPlaneSliceFixer& fixer, F&& f)
{
    using Fixer = qnMeshGapByPlaneSliceFixer;
    for (std::uint32_t r = 0; r < fixer.planes.size(); ++r)
    {
        const std::vector<Fixer::ChainElement>& elements = fixer.planes[r].elements;
        for (std::uint32_t i = 0; i < elements.size(); ++i)
        {
            if (!Fixer::IsChainStartOrEnd(elements[i]))
                continue;
            const std::uint32_t b = elements[i].crossing == kNone ? i + 1 : i - 1;
            if (!Fixer::IsBridgeElement(elements[b]))
                continue;
            const Point& p = fixer.planes[r].points[elements[i].point].position;
            for (const bool side : {false, true})
                f(r, i, elements[b].bridge, fixer.GetBlockIndicesFromPoint(p, r, side));
        }
    }
}

// The starts of the loops around crossings: every crossing element with the
// blocks of its four quadrants: f(plane, element, bridge, block); ahead(bridge)
// fetches what a loop from a bridge a few elements on will read first.
template <typename F, typename Ahead>
void ForEachCrossingLoopStart(const qnMeshGapByPlaneSliceFixer& fixer, F&& f, Ahead&& ahead)
{
    using Fixer = qnMeshGapByPlaneSliceFixer;
    for (std::uint32_t r = 0; r < fixer.planes.size(); ++r)
    {
        const std::vector<Fixer::ChainElement>& elements = fixer.planes[r].elements;
        // The bridges a plane's elements name after matching lie all over
        // the bridge list, and a loop from one starts at its two elements:
        // the bridge is fetched well ahead, its elements when it has come.
        constexpr std::uint32_t kAhead = 16;
        for (std::uint32_t j = 0; j < elements.size(); ++j)
        {
            if (j + kAhead < elements.size() && Fixer::IsBridgeElement(elements[j + kAhead]))
                __builtin_prefetch(&fixer.bridges[elements[j + kAhead].bridge]);
            if (j + kAhead / 2 < elements.size() && Fixer::IsBridgeElement(elements[j + kAhead / 2]))
                ahead(fixer.bridges[elements[j + kAhead / 2].bridge]);
            if (!Fixer::IsBridgeElement(elements[j]))
                continue;
            for (std::uint32_t q = 0; q < 4; ++q)
                f(r, j, elements[j].bridge, fixer.GetBlockIndicesFromBridge(elements[j].bridge, q));
        }
    }
}
} // namespace

void qnMeshGapByPlaneSliceFixer::OutputOpenLoops(qnLoopTriangulator& triangulator)
{
    ForEachOpenLoopStart(*this,
                         [&](std::uint32_t r, std::uint32_t i, std::uint32_t bridge, const Block& block)
                         {
                             if (!WasBridgeVisited(bridge, block))
                                 OutputLoop(r, i, block, triangulator);
                         });
}

void qnMeshGapByPlaneSliceFixer::OutputClosedLoops(qnLoopTriangulator& triangulator)
{
    ForEachCrossingLoopStart(
        *this,
        [&](std::uint32_t r, std::uint32_t j, std::uint32_t bridge, const Block& block)
        {
            if (!WasBridgeVisited(bridge, block))
                OutputLoop(r, j, block, triangulator);
        },
        [&](const Bridge& b)
        {
            __builtin_prefetch(&planes[b.planeA].elements[b.elementA]);
            if (b.elementB != kNone)
                __builtin_prefetch(&planes[b.planeB].elements[b.elementB]);
        });
}

void qnMeshGapByPlaneSliceFixer::OutputAllLoops(qnLoopTriangulator& triangulator)
{
    OutputOpenLoops(triangulator);
    OutputClosedLoops(triangulator);
}

namespace
{
using FanVertex = qnMeshGapByPlaneSliceFixer::FanVertex;

// Whether one of a's planes holds b and c as well.
bool SharePlane(const FanVertex& a, const FanVertex& b, const FanVertex& c)
{
#pragma GCC unroll 2
    for (const std::uint32_t id : a.ids)
        if ((b.ids[0] == id || b.ids[1] == id) && (c.ids[0] == id || c.ids[1] == id))
            return true;
    return false;
}

} // namespace

namespace
{
// The fan of FanPolygon, handing each triangle's corners to emit(a, b, c).
template <typename Emit> void Fan(std::vector<FanVertex>& polygon, Emit&& emit)
{
    const std::size_t n = polygon.size();
    if (n < 3)
        return;
    if (n >= 4)
    {
        const auto at = [&](std::size_t i) -> const FanVertex& { return polygon[i % n]; };
        std::size_t start = 0;
        if (!SharePlane(at(0), at(1), at(2)) && !SharePlane(at(0), at(n - 2), at(n - 1)))
            start = 0;
        else if (!SharePlane(at(n - 1), at(0), at(1)) && !SharePlane(at(1), at(2), at(3)))
            start = 1;
        else if (n >= 5)
        {
            for (std::size_t l = 2; l + 3 <= n; ++l)
                if (!SharePlane(at(l - 2), at(l - 1), at(l)) && !SharePlane(at(l), at(l + 1), at(l + 2)))
                {
                    start = l;
                    break;
                }
        }
        std::rotate(polygon.begin(), polygon.begin() + std::ptrdiff_t(start), polygon.end());
    }
    FanVertex apex = polygon[0];
    std::size_t l = 2;
    while (l < polygon.size())
    {
        if (!SharePlane(apex, polygon[l - 1], polygon[l]))
        {
            emit(apex, polygon[l - 1], polygon[l]);
            ++l;
        }
        else
        {
            const FanVertex last = polygon.back();
            emit(apex, polygon[l - 1], last);
            apex = last;
            polygon.pop_back();
        }
    }
}
} // namespace

void qnMeshGapByPlaneSliceFixer::FanPolygon(std::vector<FanVertex>& polygon,
                                            cadcam::qnOrientedMeshBuilder<double>& builder)
{
    Fan(polygon, [&](const FanVertex& a, const FanVertex& b, const FanVertex& c)
        { builder.AddTriangle(a.position, b.position, c.position); });
}

void qnMeshGapByPlaneSliceFixer::FindLoopsAndOutputMesh(cadcam::qnTriangleCollector<double>& triangles)
{
    cadcam::qnOrientedMeshBuilder<double> builder(0, 0, 0);
    FanLoops(builder);
    builder.FillCollector(triangles);
}

void qnMeshGapByPlaneSliceFixer::FanLoops(cadcam::qnOrientedMeshBuilder<double>& builder)
{
    // A matched crossing has two bridges and is a corner of four blocks:
    // about one triangle per bridge. More would only spread the builder's
    // tables over more cache lines.
    builder.Reserve(bridges.size());
    std::vector<std::uint32_t> loop;
    std::vector<FanVertex> polygon;
    std::vector<std::uint32_t> vertexOfBridge(bridges.size(), kNone);
    // The crossings' points as CreateAndConnectBridges computed them.
    const bool pointed = bridgePoints.size() == bridges.size();
    // The element fields the walk reads, in a third of the room: the
    // elements around a crossing then mostly share a cache line.
    struct Slim
    {
        std::uint32_t point, crossing, bridge;
    };
    std::vector<std::vector<Slim>> slim(planes.size());
    for (std::size_t r = 0; r < planes.size(); ++r)
    {
        slim[r].reserve(planes[r].elements.size());
        for (const ChainElement& e : planes[r].elements)
            slim[r].push_back({e.point, e.crossing, e.bridge});
    }
    // GetNextElement and IsDirectionForward on the slim lists.
    const auto nextElement = [&](std::uint32_t plane, std::uint32_t element, bool forward)
    {
        const std::uint32_t next = forward ? element + 1 : element - 1;
        const Slim& n = slim[plane][next];
        if (n.point == kNone)
            return forward ? n.bridge + 1 : n.bridge - 1;
        return next;
    };
    // The family of each plane, read without touching the planes' records.
    std::vector<std::uint8_t> familyOf(planes.size());
    for (std::size_t r = 0; r < planes.size(); ++r)
        familyOf[r] = std::uint8_t(planes[r].family);
    const auto directionForward = [&](std::uint32_t crossing, const Block& block)
    {
        const std::uint32_t crossed = crossing & ~kUpwards;
        return ((crossing & kUpwards) != 0u) != (crossed == block[familyOf[crossed]]);
    };
    // TouchesBlock and the visit mask of a bridge, by familyOf.
    const auto compared = [&](const Bridge& b, std::uint32_t& ea, std::uint32_t& eb)
    {
        const std::uint32_t fa = familyOf[b.planeA];
        ea = fa == 0 ? 0u : 1u;
        eb = fa == 0 ? std::uint32_t(familyOf[b.planeB]) : 2u;
    };
    const auto touches = [&](const Bridge& b, const Block& block)
    {
        std::uint32_t ea = 0, eb = 0;
        compared(b, ea, eb);
        return (block[ea] == b.planeA || block[ea] == b.planeA + 1) &&
               (block[eb] == b.planeB || block[eb] == b.planeB + 1) && block[3 - ea - eb] == b.planeC;
    };
    const auto visitMask = [&](const Bridge& b, const Block& block)
    {
        std::uint32_t ea = 0, eb = 0;
        compared(b, ea, eb);
        return 1u << (2u * (block[ea] != b.planeA ? 1u : 0u) + (block[eb] != b.planeB ? 1u : 0u));
    };
    const auto isBridge = [](const Slim& e) { return e.crossing != kNone && e.crossing != kChainEnd; };

    // From the first bridge around the block; a start chain point (pass 1)
    // is (startPlane, startPoint).
    const auto trace = [&](std::uint32_t first, const Block& block, std::uint32_t startPlane, std::uint32_t startPoint)
    {
        const bool open = startPlane != kNone;
        loop.clear();
        std::uint32_t previous = kNone, current = first;
        std::uint32_t endPlane = kNone, endPoint = kNone;
        for (;;)
        {
            // Each bridge is taken once per block, so a loop is no longer.
            if (loop.size() > bridges.size())
                return;
            loop.push_back(current);
            const Bridge& b = bridges[current];
            // The point a crossing not yet welded will need, fetched while
            // the loop is traced.
            if (vertexOfBridge[current] == kNone)
            {
                if (pointed)
                    __builtin_prefetch(&bridgePoints[current]);
                else
                {
                    const ChainElement& e = planes[b.planeA].elements[b.elementA];
                    __builtin_prefetch(&planes[b.planeA].points[e.point]);
                }
            }
            std::uint32_t candidates[4];
            std::uint32_t candidateCount = 0;
            const std::uint32_t sides[2][2] = {{b.planeA, b.elementA}, {b.planeB, b.elementB}};
#pragma GCC unroll 2
            for (int side = 0; side < 2 && endPlane == kNone; ++side)
            {
                const std::uint32_t plane = sides[side][0], element = sides[side][1];
                if (element == kNone)
                    continue;
                const std::uint32_t across = side == 0 ? b.planeB : b.planeA;
#pragma GCC unroll 2
                for (int a = 0; a < 2; ++a)
                {
                    const bool after = a != 0;
                    const Slim& X = slim[plane][nextElement(plane, element, after)];
                    if (isBridge(X))
                    {
                        if ((X.crossing & ~kUpwards) != across || directionForward(X.crossing, block) != after)
                            candidates[candidateCount++] = X.bridge;
                    }
                    else if (open && X.point != kNone && !(plane == startPlane && X.point == startPoint) &&
                             PointTouchesBlock(planes[plane].points[X.point].position, plane, block))
                    {
                        endPlane = plane;
                        endPoint = X.point;
                        break;
                    }
                }
            }
            if (endPlane != kNone)
                break;
            std::uint32_t next = kNone;
            bool closed = false;
            // The candidates' bridges lie anywhere in the list: all are
            // fetched before the first is tested.
            for (std::uint32_t c = 0; c < candidateCount; ++c)
                __builtin_prefetch(&bridges[candidates[c]]);
            for (std::uint32_t c = 0; c < candidateCount; ++c)
            {
                const std::uint32_t candidate = candidates[c];
                if (candidate == previous)
                    continue;
                if (candidate == first)
                {
                    closed = true;
                    break;
                }
                Bridge& n = bridges[candidate];
                if (touches(n, block) && (n.visitMask & visitMask(n, block)) == 0u)
                {
                    n.visitMask |= visitMask(n, block);
                    next = candidate;
                    __builtin_prefetch(&slim[n.planeA][n.elementA]);
                    if (n.elementB != kNone)
                        __builtin_prefetch(&slim[n.planeB][n.elementB]);
                    break;
                }
            }
            if (closed)
                break;
            if (next == kNone)
                return;
            previous = current;
            current = next;
        }
        polygon.clear();
        if (open)
            polygon.push_back({planes[startPlane].points[startPoint].position, {startPlane, kNone}});
        for (const std::uint32_t bridge : loop)
        {
            // Only a crossing not welded yet needs its point: its lookups
            // are started here, all corners' at once.
            polygon.push_back({Point(), {bridges[bridge].planeA, bridges[bridge].planeB}, bridge});
            if (vertexOfBridge[bridge] == kNone)
            {
                polygon.back().position = pointed ? bridgePoints[bridge] : BridgePoint(bridge);
                builder.PrefetchPoint(polygon.back().position);
            }
        }
        if (endPlane != kNone)
            polygon.push_back({planes[endPlane].points[endPoint].position, {endPlane, kNone}});
        // A crossing is welded when a triangle first uses it, in the order
        // AddTriangle would weld the corners, so the builder's points come
        // out as from FanPolygon.
        const auto vertex = [&](const FanVertex& v)
        {
            if (v.bridge == kNone)
                return builder.AddPoint(v.position);
            std::uint32_t& slot = vertexOfBridge[v.bridge];
            if (slot == kNone)
                slot = builder.AddPoint(v.position);
            return slot;
        };
        Fan(polygon,
            [&](const FanVertex& a, const FanVertex& b, const FanVertex& c)
            {
                const std::uint32_t i0 = vertex(a);
                const std::uint32_t i1 = vertex(b);
                const std::uint32_t i2 = vertex(c);
                builder.AddIndexedTriangle(i0, i1, i2);
            });
    };

    ForEachOpenLoopStart(*this,
                         [&](std::uint32_t r, std::uint32_t i, std::uint32_t bridge, const Block& block)
                         {
                             if (MarkBlockVisited(bridge, block))
                                 trace(bridge, block, r, planes[r].elements[i].point);
                         });
    // ForEachCrossingLoopStart on the slim lists, a bridge's families read
    // once for its four quadrants.
    for (std::uint32_t r = 0; r < planes.size(); ++r)
    {
        const std::vector<Slim>& elements = slim[r];
        const std::uint32_t count = std::uint32_t(elements.size());
        constexpr std::uint32_t kAhead = 16;
        for (std::uint32_t j = 0; j < count; ++j)
        {
            if (j + kAhead < count && isBridge(elements[j + kAhead]))
                __builtin_prefetch(&bridges[elements[j + kAhead].bridge]);
            if (j + kAhead / 2 < count && isBridge(elements[j + kAhead / 2]))
            {
                const Bridge& b = bridges[elements[j + kAhead / 2].bridge];
                __builtin_prefetch(&slim[b.planeA][b.elementA]);
                if (b.elementB != kNone)
                    __builtin_prefetch(&slim[b.planeB][b.elementB]);
            }
            if (!isBridge(elements[j]))
                continue;
            const std::uint32_t id = elements[j].bridge;
            Bridge& b = bridges[id];
            const std::uint32_t fa = familyOf[b.planeA], fb = familyOf[b.planeB];
            for (std::uint32_t q = 0; q < 4; ++q)
            {
                Block block;
                block[fa] = b.planeA + ((q >> 1) & 1u);
                block[fb] = b.planeB + (q & 1u);
                block[3 - fa - fb] = b.planeC;
                const std::uint32_t mask = visitMask(b, block);
                if ((b.visitMask & mask) != 0u)
                    continue;
                b.visitMask |= mask;
                trace(id, block, kNone, kNone);
            }
        }
    }
}
} // namespace meshtools
