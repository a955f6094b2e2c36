#include <meshtools/qnMeshGapByPlaneSliceFixer.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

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
      maximumGap2(other.maximumGap2), sumOfSquaredSpacings(other.sumOfSquaredSpacings), undirected(other.undirected)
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

std::uint32_t qnMeshGapByPlaneSliceFixer::LayerOf(const PlaneFamily& family, const Point& p) const
{
    const double steps = std::ceil((Dot(family.normal, p) - family.offset) / family.spacing);
    // Below the first plane counts as its layer; the margins keep every vertex above it.
    if (!(steps > 0.0))
        return family.firstPlane;
    if (steps > double(family.planeCount))
        return family.firstPlane + family.planeCount;
    return family.firstPlane + std::uint32_t(steps);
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
    std::uint32_t below = 0;
    if (start > lo - planeDist)
    {
        below = std::uint32_t(std::ceil((start - (lo - planeDist)) / planeDist));
        start -= double(below) * planeDist;
    }
    std::uint32_t total = std::uint32_t(count) + below;
    if (hi + 2.0 * planeDist > double(total) * planeDist + start)
        total += std::uint32_t(std::ceil((hi + 2.0 * planeDist - (double(total) * planeDist + start)) / planeDist));
    fixer.AddFamily(normal, start, planeDist, total);
    fixer.SliceMesh(mesh);
    if (ungap)
        fixer.UngapSlices(below, total - below - std::uint32_t(count));
    out.clear();
    out.resize(total);
    for (std::uint32_t k = 0; k < count; ++k)
        fixer.CollectPolyLines(below + k, out[k]);
}
} // namespace meshtools
