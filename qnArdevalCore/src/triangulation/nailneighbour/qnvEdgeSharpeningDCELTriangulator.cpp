/*
 * Turns the polygons of a half-edge graph into triangles while restoring sharp edges and corners.
 * Each closed polygon is split by a diagonal, fanned around its middle, or fanned around a
 * computed feature point. Edges that separate two feature points are then flipped to connect them,
 * and the resulting loops of three are emitted. The passes share one set of unvisited bits, reset
 * at the start of each walk over the graph, and a few buffers reused from polygon to polygon, so
 * calls on one object must not overlap. Checking and repairing the graph are separate entry points
 * that use the same walk.
 */
#include <qnArdevalCore/triangulation/nailneighbour/qnvEdgeSharpeningDCELTriangulator.h>

#include "qnvNailNeighbourErrors.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <cmath>
#include <map>
#include <utility>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Components
{
namespace
{
[[noreturn]] void ThrowTriangulatorError(const char* method, const wchar_t* text)
{
    ThrowQualifiedError("Ardeval::NailNeighbourTriangulator::Components::qnvEdgeSharpeningDCELTriangulator",
                        method, text);
}

float Dot(const Vector3f& a, const Vector3f& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Calls visit(i) for every valid id i below n whose bit is set, in id order;
// the bits are read afresh after each visit, which may clear or add bits.
template <typename Visit>
void ForEachUnvisitedValid(const BitArray& bits, const HalfEdgeGra& g, std::int64_t n, Visit&& visit)
{
    // Rounded up to whole words: 33 ids need two.
    const std::size_t words = std::size_t((n + 31) / 32);
    for (std::size_t k = 0; k < words; ++k)
    {
        std::uint32_t done = 0;
        for (;;)
        {
            // Ids already handed out in this word are masked even if their bit is still set, as
            // happens when a walk is given up, so the loop cannot stall on one id.
            const std::uint32_t w = bits.GetWord(k) & ~done;
            // Also needed because counting trailing zeros of zero is undefined.
            if (w == 0)
                break;
            const int b = __builtin_ctz(w);
            const HalfEdgeId i = HalfEdgeId(k * 32u + std::size_t(b));
            if (i >= n)
                break;
            // Marks bit b and all below it: b = 3 gives 15. A bit set again below b is therefore
            // not visited, which keeps the order rising.
            done |= b == 31 ? ~0u : (2u << b) - 1u;
            if (g.IsValidHalfEdge(i))
                visit(i);
        }
    }
}

// An edge whose end normals agree this much is smooth without further test.
constexpr float kSmoothEdgeDot = 0.9f;
// Normals whose smallest pairwise dot product exceeds this span no feature.
constexpr float kSmoothPolygonDot = 0.9f;
// A normal this far out of the plane of the two most different normals makes a corner.
constexpr float kCornerAxisDot = 0.6f;
} // namespace

qnvEdgeSharpeningDCELTriangulator::qnvEdgeSharpeningDCELTriangulator(
    const NailNeighbourTriangulationParameters& parameters)
    : stockBox(parameters.box)
{
}

bool qnvEdgeSharpeningDCELTriangulator::BuildTriangles(TriangulatorData& td)
{
    // The order matters: the flips look for the feature flags set by the triangulation, and
    // triangles are read off only after the last change to the graph.
    QNV_DEBUG_LINE(L"TriangulateGraph");
    const bool result = TriangulateGraph(td);
    QNV_DEBUG_LINE(L"FlipSharpFeatureEdges");
    FlipSharpFeatureEdges(td);
    QNV_DEBUG_LINE(L"AddTriangles");
    AddTriangles(td);
    return result;
}

bool qnvEdgeSharpeningDCELTriangulator::HasValidPolygonSize(const std::vector<HalfEdgeId>& polygon)
{
    if (polygon.size() == 1)
        QNV_DEBUG_LINE(
            L"Should not happen, implementation error: Found \"closed\" polygon with one half-edge");
    else if (polygon.size() == 2)
        QNV_DEBUG_LINE(L"Should not happen, implementation error: Found closed polygon with two half-edges");
    // Two half-edges enclose no area, so a polygon needs three.
    return polygon.size() >= 3;
}

bool qnvEdgeSharpeningDCELTriangulator::FindPolygon(TriangulatorData& td, HalfEdgeId h,
                                                    std::vector<HalfEdgeId>& polygon)
{
    if (!td.heGraph.IsValidHalfEdge(h))
        ThrowTriangulatorError("FindPolygon", L"Called FindPolygon with invalid Halfedge.");
    // Cleared here, so one buffer can serve many calls. When the answer is false it still holds
    // the half-edges walked so far, not a polygon.
    polygon.clear();
    return WalkPolygon(td, h, [&polygon](HalfEdgeId c) { polygon.push_back(c); }) == kClosed;
}

template <typename Keep>
int qnvEdgeSharpeningDCELTriangulator::WalkPolygon(TriangulatorData& td, HalfEdgeId h, Keep&& keep)
{
    // Fetched once for the whole walk, so keep must not change the graph.
    const std::int32_t* next = td.polygonInfo.successor.data();
    HalfEdgeId c = h;
    int steps = 0;
    for (;;)
    {
        // Called before the step, so h comes first and is not repeated when the loop closes.
        keep(c);
        c = next[std::size_t(c)];
        if (c == INVALID_HALF_EDGE)
            break;
        if (++steps > kMaxWalk)
            return kTooLong;
        // Meeting a cleared half-edge before returning to h means two polygons share it, and the
        // successors are inconsistent. The start must therefore still be unvisited when the walk
        // begins.
        if (!IsUnvisited(c))
        {
            QNV_DEBUG_LINE(L"Used Halfedge twice.");
            ThrowTriangulatorError("FindPolygon", L"Used half-edge twice");
        }
        // The start is cleared last, when the walk comes back to it: h0, h1, h2 clears h1, h2, h0.
        ClearUnvisited(c);
        if (c == h)
            return kClosed;
    }
    // An open chain: marked backwards from h as well.
    HalfEdgeId current = h;
    for (;;)
    {
        ClearUnvisited(current);
        const HalfEdgeId previous = td.GetPrevHalfEdge(current);
        if (previous == INVALID_HALF_EDGE)
            break;
        // The forward walk ended, so the way back must end too. Without this check a ring of
        // predecessors would loop forever.
        if (previous == h)
            ThrowTriangulatorError("FindPolygon",
                                   L"Inconsistent half-edge graph! Found acyclic successor-chain with "
                                   L"cyclic predecessor-chain.");
        current = previous;
    }
    return kOpen;
}

bool qnvEdgeSharpeningDCELTriangulator::TriangulateGraph(TriangulatorData& td)
{
    // Taken before any insertion. Half-edges added during the pass with ids from n upwards are not
    // visited, so the new triangles are not split again.
    const std::int64_t n = td.heGraph.GetNumberOfHalfEdgeIds();
    ResetUnvisited(std::uint64_t(n));
    ForEachUnvisitedValid(unvisited, td.heGraph, n, [&](HalfEdgeId i) {
        // Open chains are skipped; their half-edges were still marked, so they are not walked
        // again from another start.
        if (FindPolygon(td, i, m_walk))
            TriangulatePolygon(td, m_walk);
    });
    return true;
}

bool qnvEdgeSharpeningDCELTriangulator::TriangulatePolygon(TriangulatorData& td,
                                                           const std::vector<HalfEdgeId>& polygon)
{
    if (polygon.size() < 3 && !HasValidPolygonSize(polygon))
        return false;
    std::vector<VertexId> vertices = GetPolygonVertices(td, polygon);
    const int kind = ClassifyPolygonFeature(td, vertices);
    if (kind == kSmooth)
        TriangulateSmoothPolygon(td, polygon, vertices);
    else
        InsertFeatureVertex(td, polygon, vertices, kind);
    // Whoever made the list, its storage serves the next polygon's.
    m_vertexBuffer = std::move(vertices);
    return true;
}

VertexId qnvEdgeSharpeningDCELTriangulator::InsertFeatureVertex(TriangulatorData& td,
                                                                const std::vector<HalfEdgeId>& polygon,
                                                                const std::vector<VertexId>& vertices,
                                                                int kind)
{
    const Vector3f p = ComputeFeaturePoint(td, vertices, kind, stockBox);
    const VertexId v = InsertFanVertex(td, polygon, p);
    // The flag is what makes the flipping pass consider this vertex.
    td.SetFeatureFlag(v, true);
    return v;
}

std::vector<VertexId>
qnvEdgeSharpeningDCELTriangulator::GetPolygonVertices(TriangulatorData& td,
                                                      const std::vector<HalfEdgeId>& polygon)
{
    // Takes over the storage kept from the last polygon; the member is empty until
    // TriangulatePolygon hands it back.
    std::vector<VertexId> ids = std::move(m_vertexBuffer);
    ids.resize(polygon.size());
    const HalfEdgeGra& g = td.heGraph;
    const VertexId* ends = g.GetHalfEdgeEndsUNCHECKED();
    const HalfEdgeId n = HalfEdgeId(g.GetNumberOfHalfEdgeIds());
    for (std::size_t i = 0; i < polygon.size(); ++i)
    {
        const HalfEdgeId h = polygon[i];
        // The checked read throws for an id out of range.
        ids[i] = h >= 0 && h < n ? ends[std::size_t(h ^ 1)] : g.GetHalfEdgeStart(h);
    }
    return ids;
}

void qnvEdgeSharpeningDCELTriangulator::FlipChosenEdge(TriangulatorData& td,
                                                       const std::vector<HalfEdgeId>& candidates)
{
    // Several edges competing for the same new connection would create it twice, so none of them
    // is flipped.
    if (candidates.size() != 1)
        return;
    const HalfEdgeId a = candidates.front();
    // Both must be read while the edge still exists. They end in the two vertices opposite the
    // edge, so once the edge is gone the new pair joins exactly those.
    const HalfEdgeId b = td.GetNextHalfEdge(a);
    const HalfEdgeId c = td.GetNextHalfEdge(HalfEdgeGra::GetTwinHalfEdge(a));
    td.RemoveHalfEdgePair(a);
    td.AddHalfEdgePairAsSuccessorsOf(b, c);
}

void qnvEdgeSharpeningDCELTriangulator::FlipSharpFeatureEdges(TriangulatorData& td)
{
    // Collected first and flipped afterwards, because the loop reads raw pointers into the graph
    // that a change could invalidate. The key holds the smaller vertex first, so both directions
    // of a connection meet in one entry.
    std::map<std::pair<VertexId, VertexId>, std::vector<HalfEdgeId>> candidates;
    const HalfEdgeGra& g = td.heGraph;
    const std::int64_t n = g.GetNumberOfHalfEdgeIds();
    const VertexId* ends = g.GetHalfEdgeEndsUNCHECKED();
    const std::int32_t* next = td.polygonInfo.successor.data();
    const auto endOf = [&](HalfEdgeId h) { return h >= 0 && h < n ? ends[std::size_t(h)] : VertexId(-1); };
    // Twins sit at i and i + 1, so steps of two visit each edge once.
    for (HalfEdgeId i = 0; i < n; i += 2)
    {
        // Pure reads: the end of c is tested before d is looked at.
        if (ends[std::size_t(i)] == -1)
            continue;
        const VertexId e = endOf(next[std::size_t(i)]);
        if (e == -1 || !td.IsFeaturePoint(e))
            continue;
        const VertexId f = endOf(next[std::size_t(i) + 1]);
        if (f == -1 || !td.IsFeaturePoint(f))
            continue;
        // An edge between the two feature points is already there, and flipping would double it.
        if (!g.GetHalfEdgeExistsDEBUG(e, f))
            candidates[{e < f ? e : f, e < f ? f : e}].push_back(i);
        else
            QNV_DEBUG_LINE(L"could not flip edge, it already exists (during the first loop!)");
    }
    for (const auto& entry : candidates)
        FlipChosenEdge(td, entry.second);
}

void qnvEdgeSharpeningDCELTriangulator::AddTriangles(TriangulatorData& td)
{
    const std::int64_t n = td.heGraph.GetNumberOfHalfEdgeIds();
    ResetUnvisited(std::uint64_t(n));
    // Each triangle uses three half-edges: a tetrahedron has 12 and yields 4.
    td.byTriangle.triangles.reserve(td.byTriangle.triangles.size() +
                                    std::size_t(td.heGraph.GetNumberOfValidHalfEdges() / 3));
    // The walk of FindPolygon, keeping only the first three half-edges.
    ForEachUnvisitedValid(unvisited, td.heGraph, n, [&](HalfEdgeId i) {
        HalfEdgeId first[3] = {0, 0, 0};
        std::size_t size = 0;
        if (WalkPolygon(td, i, [&first, &size](HalfEdgeId c) {
                if (size < 3)
                    first[size] = c;
                ++size;
            }) != kClosed)
            return;
        if (size == 3)
            td.AddTriangleVertices(td.heGraph.GetHalfEdgeEnd(first[2]), td.heGraph.GetHalfEdgeEnd(first[0]),
                                   td.heGraph.GetHalfEdgeEnd(first[1]));
        else
            QNV_DEBUG_LINE(L"Polygon of length " << size);
    });
}

bool qnvEdgeSharpeningDCELTriangulator::CheckGraph(TriangulatorData& td)
{
    const std::int64_t n = td.heGraph.GetNumberOfHalfEdgeIds();
    ResetUnvisited(std::uint64_t(n));
    bool result = true;
    for (HalfEdgeId i = 0; i < n; ++i)
    {
        // FindPolygon clears what it walks, so each polygon is examined once. Open chains do not
        // count as errors.
        if (!IsUnvisited(i) || !td.heGraph.IsValidHalfEdge(i) || !FindPolygon(td, i, m_walk))
            continue;
        if (HasValidPolygonSize(m_walk))
            continue;
        if (m_walk.size() != 2)
        {
            QNV_DEBUG_LINE(L"invalid poly of other size than 2");
            QNV_DEBUG_LINE(L"poly.size()=" << m_walk.size());
        }
        result = false;
    }
    return result;
}

void qnvEdgeSharpeningDCELTriangulator::RepairGraph(TriangulatorData& td)
{
    std::vector<HalfEdgeId> invalid;
    // Removing an edge joins the polygons on its two sides, which can leave a new one that is too
    // small, so the check runs again until it passes.
    while (!CheckGraph(td))
    {
        QNV_DEBUG_LINE(L"In RepairGraph, CheckGraph was unsuccessful");
        const std::int64_t n = td.heGraph.GetNumberOfHalfEdgeIds();
        // The check used up the bits, so they must be set again before the second walk.
        ResetUnvisited(std::uint64_t(n));
        invalid.clear();
        for (HalfEdgeId i = 0; i < n; ++i)
        {
            if (!IsUnvisited(i) || !td.heGraph.IsValidHalfEdge(i))
                continue;
            if (!FindPolygon(td, i, m_walk))
            {
                if (m_walk.size() != 1)
                {
                    QNV_DEBUG_LINE(L"poly size not 1");
                    QNV_DEBUG_LINE(L"poly.size()=" << m_walk.size());
                }
                continue;
            }
            if (HasValidPolygonSize(m_walk))
                continue;
            if (m_walk.size() != 2)
            {
                QNV_DEBUG_LINE(L"invalid poly size not 2");
                QNV_DEBUG_LINE(L"poly.size()=" << m_walk.size());
                ThrowTriangulatorError("RepairGraph", L"invalid poly size not 2");
            }
            // Only noted here and removed after the walk, so that no polygon changes while others
            // are still being followed.
            invalid.push_back(m_walk.front());
        }
        QNV_DEBUG_LINE(L"Invalid:");
        for (std::size_t i = 0; i < invalid.size(); ++i)
        {
            const HalfEdgeId h = invalid[i];
            QNV_DEBUG_LINE(L"i=" << i << L", invalidPolyHesToDelete[i]=" << h);
            QNV_DEBUG_LINE(L"succ=" << td.GetNextHalfEdge(h));
            // Two listed polygons can lie on both sides of one edge; the first removal then takes
            // the second entry with it.
            if (td.heGraph.IsValidHalfEdge(h))
                td.RemoveHalfEdgePair(h);
        }
    }
    QNV_DEBUG_LINE(L"Repair completed");
}

bool qnvEdgeSharpeningDCELTriangulator::IsFeatureFreeEdge(const TriangulatorData& td, VertexId a, VertexId b)
{
    const Vector3f& pa = td.GetPoint(a);
    const Vector3f& pb = td.GetPoint(b);
    const Vector3f d{pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    const Vector3f minusD{-d[0], -d[1], -d[2]};
    // Positive when both normals lean towards each other or both away, negative when one leans
    // along the edge and the other against it. With d = (1,0,0), x components of 0.6 and -0.6 give
    // 0.36, free of a feature; 0.8 and 0.6 give -0.48, a feature.
    const float product = Dot(d, td.GetNormal(a)) * Dot(minusD, td.GetNormal(b));
    // The small margin lets a flat edge, whose product is zero up to rounding, pass.
    return double(product) > -1e-6;
}

bool qnvEdgeSharpeningDCELTriangulator::IsFeatureFreePolygon(const TriangulatorData& td,
                                                             const std::vector<VertexId>& u)
{
    const std::size_t k = u.size();
    for (std::size_t i = 0; i < k; ++i)
    {
        // The last vertex is paired with the first to close the ring.
        const VertexId next = u[i + 1 < k ? i + 1 : 0];
        if (Dot(td.GetNormal(next), td.GetNormal(u[i])) > kSmoothEdgeDot)
            continue;
        if (!IsFeatureFreeEdge(td, u[i], next))
            return false;
    }
    return true;
}

int qnvEdgeSharpeningDCELTriangulator::ClassifyPolygonFeature(const TriangulatorData& td,
                                                              const std::vector<VertexId>& vertices)
{
    // The cheap test along the edges settles smooth polygons before all pairs of normals are
    // compared.
    if (IsFeatureFreePolygon(td, vertices))
        return kSmooth;
    const auto normal = [&](std::size_t i) -> const Vector3f& { return td.GetNormal(vertices[i]); };
    const std::size_t k = vertices.size();
    // Above any dot product of unit normals, so the first pair is taken. Ties keep the earlier
    // pair.
    float smallest = 3.4028235e38f;
    std::size_t b = 0, c = 0;
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = i + 1; j < k; ++j)
        {
            const float dot = Dot(normal(i), normal(j));
            if (dot < smallest)
            {
                smallest = dot;
                b = i;
                c = j;
            }
        }
    if (smallest > kSmoothPolygonDot)
        return kSmooth;
    // The direction of the edge where the two most different faces meet. On a cube, normals x, x,
    // y, y give axis z and nothing along it, a sharp edge; x, y, z give a third normal along it, a
    // corner. The axis is not scaled: for unit normals 30 degrees apart its length is 0.5, so no
    // third one reaches 0.6.
    const Vector3f axis = Cross(normal(b), normal(c));
    for (std::size_t j = 0; j < k; ++j)
        if (j != b && j != c && std::fabs(Dot(axis, normal(j))) > kCornerAxisDot)
            return kCorner;
    return kSharpEdge;
}

std::vector<Vector3f>
qnvEdgeSharpeningDCELTriangulator::GetVertexNormals(const TriangulatorData& td,
                                                    const std::vector<VertexId>& vertices)
{
    std::vector<Vector3f> out;
    out.reserve(vertices.size());
    for (VertexId v : vertices)
        out.push_back(td.GetNormal(v));
    return out;
}

Vector3f qnvEdgeSharpeningDCELTriangulator::GetAverageNormal(const TriangulatorData& td,
                                                             const std::vector<VertexId>& vertices)
{
    Vector3f sum{0.0f, 0.0f, 0.0f};
    for (VertexId v : vertices)
        for (std::size_t a = 0; a < 3; ++a)
            sum[a] += td.GetNormal(v)[a];
    const float length = std::sqrt(Dot(sum, sum));
    // Normals that cancel out have no average; the first vertex's normal stands in, so the list
    // must not be empty.
    if (length == 0.0f)
        return td.GetNormal(vertices.front());
    return {sum[0] / length, sum[1] / length, sum[2] / length};
}

VertexId qnvEdgeSharpeningDCELTriangulator::InsertFanVertex(TriangulatorData& td,
                                                            const std::vector<HalfEdgeId>& polygon,
                                                            const Vector3f& point)
{
    const std::size_t k = polygon.size();
    // The new vertex starts with a zero normal.
    const VertexId v = AddVertex(td, point, Vector3f{0.0f, 0.0f, 0.0f});
    m_pairs.clear();
    m_pairs.reserve(k);
    for (std::size_t i = 0; i < k; ++i)
    {
        const HalfEdgePair pair = AddHalfEdgePair(td, v, td.heGraph.GetHalfEdgeStart(polygon[i]));
        m_pairs.push_back(pair);
        // The first half-edge of each pair leads from the new vertex to the start of polygon[i]
        // and the second leads back. The previous polygon edge now turns off into the second
        // instead of running on.
        td.SetSuccessor(pair.first, polygon[i]);
        // Adding k before subtracting keeps the unsigned index from wrapping: i = 0 with k = 5
        // gives 4.
        td.SetSuccessor(polygon[(i + k - 1) % k], pair.second);
    }
    for (std::size_t i = 0; i < k; ++i)
        td.SetSuccessor(m_pairs[(i + 1) % k].second, m_pairs[i].first);
    return v;
}

VertexId qnvEdgeSharpeningDCELTriangulator::InsertFeatureVertexAt(TriangulatorData& td,
                                                                  const std::vector<HalfEdgeId>& polygon,
                                                                  const Vector3f& point)
{
    const VertexId v = InsertFanVertex(td, polygon, point);
    td.SetFeatureFlag(v, true);
    return v;
}

VertexId qnvEdgeSharpeningDCELTriangulator::InsertCentroidVertex(TriangulatorData& td,
                                                                 const std::vector<HalfEdgeId>& polygon)
{
    m_centreIds.clear();
    for (HalfEdgeId h : polygon)
        m_centreIds.push_back(td.heGraph.GetHalfEdgeStart(h));
    // Not flagged as a feature, so the flipping pass does not join edges to it.
    return InsertFanVertex(td, polygon, td.CalculateMiddlePoint(m_centreIds));
}

void qnvEdgeSharpeningDCELTriangulator::TriangulateSmoothPolygon(TriangulatorData& td,
                                                                 const std::vector<HalfEdgeId>& polygon,
                                                                 const std::vector<VertexId>&)
{
    if (polygon.size() < 3)
        ThrowTriangulatorError("TriangulateSmoothPolygon", L"Tried to triangulate polygon of invalid size.");
    // A polygon of three is already a triangle and stays as it is.
    if (polygon.size() == 4)
        SplitQuadrangle(td, polygon);
    else if (polygon.size() >= 5)
        InsertCentroidVertex(td, polygon);
}

void qnvEdgeSharpeningDCELTriangulator::SplitQuadrangle(TriangulatorData& td,
                                                        const std::vector<HalfEdgeId>& p)
{
    const HalfEdgeGra& g = td.heGraph;
    const VertexId r0 = g.GetHalfEdgeStart(p[0]), r1 = g.GetHalfEdgeStart(p[1]);
    const VertexId r2 = g.GetHalfEdgeStart(p[2]), r3 = g.GetHalfEdgeStart(p[3]);
    // The diagonal whose end normals agree better is used, so the cut follows the surface instead
    // of crossing a bend. On a tie it is r0 to r2.
    if (NormalDot(td, r2, r0) >= NormalDot(td, r3, r1))
    {
        // Runs from r2 to r0 and closes p[0], p[1] into a triangle; its twin does the same for
        // p[2], p[3].
        const HalfEdgePair pair = AddHalfEdgePair(td, r2, r0);
        td.SetSuccessor(p[1], pair.first);
        td.SetSuccessor(pair.first, p[0]);
        td.SetSuccessor(p[3], pair.second);
        td.SetSuccessor(pair.second, p[2]);
    }
    else
    {
        // The other diagonal, from r1 to r3, closes p[3], p[0]; its twin closes p[1], p[2].
        const HalfEdgePair pair = AddHalfEdgePair(td, r1, r3);
        td.SetSuccessor(p[0], pair.first);
        td.SetSuccessor(pair.first, p[3]);
        td.SetSuccessor(p[2], pair.second);
        td.SetSuccessor(pair.second, p[1]);
    }
}
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
