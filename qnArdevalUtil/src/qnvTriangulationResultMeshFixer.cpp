#include "qnArdevalUtil/qnvTriangulationResultMeshFixer.h"

#include "qnArdevalUtil/qnvCloseParallelEdgeFinder.h"
#include "qnArdevalUtil/qnvLogStream.h"
#include "qnvLargeArrays.h"

#include <misc/qnException.h>
#include <misc/qnTimer.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <sstream>
#include <stdexcept>

namespace Ardeval
{
namespace
{
using Fixer = qnvTriangulationResultMeshFixer<float>;
using SimpleChangeableMesh::Edge;
using SimpleChangeableMesh::HalfEdge;
using SimpleChangeableMesh::MultiDirectedEdgeGraph;
using SimpleChangeableMesh::TriangleHandle;
using SimpleChangeableMesh::VertexHandle;

[[noreturn]] void ThrowFixerError(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}

// Puts the smaller handle first, so both directions of a side reach the same edge: (7, 3) and (3,
// 7) both give Edge{3, 7}.
Edge FixerEdgeOf(VertexHandle a, VertexHandle b)
{
    return a < b ? Edge{a, b} : Edge{b, a};
}

// The graph is a working copy that the hole searches empty as they go, which is why they can take
// the mesh as const.
void FillGraph(const Fixer::EditMesh& mesh, MultiDirectedEdgeGraph& graph)
{
    Fixer::HoleFinding::GraphAsHalfEdgeContainer sink(graph);
    mesh.CollectUnmatchedHalfEdges(sink);
}

// A total order of float coordinates in which exactly the equal ones tie:
// -0 joins +0, and a NaN ties only with the same bits.
constexpr std::uint32_t kNoPoint = ~std::uint32_t(0);

// Only a hint to the processor: where the builtin is not available this does nothing and the merge
// gives the same result.
void Prefetch(const void* p)
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Negative values get all bits inverted, the others get the top bit set, so keys rise with the
// value: -1 gives 0x407FFFFF, 0 gives 0x80000000, 1 gives 0xBF800000. Zero needs its own branch,
// since the bits of -0 would otherwise become 0x7FFFFFFF and the two zeros would stay separate
// points.
std::uint32_t CoordinateKey(float f)
{
    if (f == 0)
        return 0x80000000u;
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}
} // namespace

// ------------------------------------------------------------ merging

std::uint64_t Fixer::MergeIdenticalVertices(cadcam::qnContainerMeshF& mesh)
{
    const cadcam::qnContainerMeshF& source = mesh;
    const cadcam::qnContainerMeshF::PointVector& points = source.GetPoints();
    const cadcam::qnContainerMeshF::TriangleVector& triangles = source.GetTriangles();
    const std::size_t n = points.size();
    // Indices are checked before anything is built, because the remapping at the end reads
    // newIndex without a bounds check. A bad index throws while the mesh is still unchanged.
    for (const auto& t : triangles)
    {
        if (t.indices[0] >= n || t.indices[1] >= n || t.indices[2] >= n)
            throw std::out_of_range("invalid vector<T> subscript");
    }
    // The limit keeps point indices within 32 bits and below the all-ones value, so a filled slot
    // can't equal kEmptySlot, whatever its hash half is.
    if (n >= kNoPoint)
        ThrowFixerError(L"Too many points to merge");
    // Open addressing over the coordinate keys: the first appearance of a
    // point takes the next new index, later equal points look it up. A slot
    // holds the upper half of the hash beside the index, so a probe reads the
    // stored point only when the halves agree; the slot of a point some steps
    // ahead is prefetched, so the misses of the table overlap.
    const auto keyOf = [&points](std::size_t i) {
        return std::array<std::uint32_t, 3>{CoordinateKey(points[i].x), CoordinateKey(points[i].y),
                                            CoordinateKey(points[i].z)};
    };
    const auto hashOf = [&keyOf](std::size_t i) {
        const std::array<std::uint32_t, 3> k = keyOf(i);
        std::uint64_t h = (std::uint64_t(k[0]) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(k[1]) * 0xC2B2AE3D27D4EB4Full) ^
                          (std::uint64_t(k[2]) * 0x165667B19E3779F9ull);
        // Slots come from the low bits, but the low bits of a product depend only on the low bits
        // of its factors, and round coordinates have none set: the key of 1.0 ends in 23 zero
        // bits. Folding upper bits down spreads such points over the table.
        return h ^ (h >> 29);
    };
    // A power of two lets a mask replace the modulo, and a size of at least 2 * n leaves free
    // slots, without which the probe loop might not end. For n = 10 the size grows from 16 to 32.
    std::size_t tableSize = 16;
    while (tableSize < 2 * n)
        tableSize *= 2;
    constexpr std::uint64_t kEmptySlot = ~std::uint64_t(0);
    std::vector<std::uint64_t> table;
    LargeArrays::Fill(table, tableSize, kEmptySlot);
    std::vector<std::uint32_t> newIndex;
    LargeArrays::Fill(newIndex, n, std::uint32_t(0));
    std::vector<std::uint32_t> kept;
    LargeArrays::Reserve(kept, n);
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < std::min(n, kAhead); ++i)
        Prefetch(&table[static_cast<std::size_t>(hashOf(i)) & (tableSize - 1)]);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (i + kAhead < n)
            Prefetch(&table[static_cast<std::size_t>(hashOf(i + kAhead)) & (tableSize - 1)]);
        const std::uint64_t h = hashOf(i);
        const std::uint64_t tag = h & 0xFFFFFFFF00000000ull;
        std::size_t slot = static_cast<std::size_t>(h) & (tableSize - 1);
        for (;; slot = (slot + 1) & (tableSize - 1))
        {
            const std::uint64_t at = table[slot];
            if (at == kEmptySlot)
            {
                table[slot] = tag | i;
                // New indices follow the order of first appearance: points P, Q, P give kept = {0,
                // 1} and newIndex = {0, 1, 0}.
                newIndex[i] = static_cast<std::uint32_t>(kept.size());
                kept.push_back(static_cast<std::uint32_t>(i));
                break;
            }
            // The low half of a slot is the index of a kept point. Equal upper halves can still
            // belong to different points, so the keys decide, and on a mismatch the probe moves
            // on.
            const std::uint32_t j = static_cast<std::uint32_t>(at);
            if ((at & 0xFFFFFFFF00000000ull) == tag && keyOf(j) == keyOf(i))
            {
                newIndex[i] = newIndex[j];
                break;
            }
        }
    }
    const std::size_t distinct = kept.size();
    if (distinct == n)
        return 0;
    auto newPoints = cadcam::qnContainerMeshF::PointVectorPtr(new cadcam::qnContainerMeshF::PointVector());
    LargeArrays::Reserve(*newPoints, distinct);
    for (std::uint32_t i : kept)
        newPoints->push_back(points[i]);
    // New arrays: meshes sharing the old ones keep points and indices that agree.
    auto newTriangles = cadcam::qnContainerMeshF::TriangleVectorPtr(new cadcam::qnContainerMeshF::TriangleVector());
    LargeArrays::Reserve(*newTriangles, triangles.size());
    newTriangles->assign(triangles.begin(), triangles.end());
    // Triangles keep their number and order. One whose corners were merged stays in the list with
    // a repeated index.
    for (auto& t : *newTriangles)
    {
        for (std::uint32_t& index : t.indices)
            index = newIndex[index];
    }
    mesh.SetData(newPoints, newTriangles);
    return n - distinct;
}

// --------------------------------------------------- unmatched and holes

std::vector<HalfEdge> Fixer::GetAllUnmatchedHalfEdges(const EditMesh& mesh)
{
    std::vector<HalfEdge> out;
    HoleFinding::VectorAsHalfEdgeContainer sink(out);
    mesh.CollectUnmatchedHalfEdges(sink);
    return out;
}

// Keeps the half-edges whose undirected edge carries exactly one triangle, in input order and with
// repeats intact.
std::vector<HalfEdge> Fixer::FilterUnmatchedHalfEdges(const EditMesh& mesh, const std::vector<HalfEdge>& halfEdges)
{
    std::vector<HalfEdge> out;
    for (const HalfEdge& h : halfEdges)
    {
        if (mesh.GetConstEdgeData(FixerEdgeOf(h.from, h.to)).GetNumberOfTriangles() == 1)
            out.push_back(h);
    }
    return out;
}

std::vector<HalfEdge> Fixer::GetUnmatchedHalfEdgesStartingAtVertex(const EditMesh& mesh, VertexHandle v)
{
    return FilterUnmatchedHalfEdges(mesh, mesh.GetHalfEdgesFrom(v));
}

// Peels closed walks off the graph: each step removes one outgoing half-edge and follows it until
// the start vertex is reached again. Only that return ends a walk, so it may pass another vertex
// twice where holes touch, and the result is then one longer hole.
std::vector<Fixer::Hole> Fixer::HoleFinding::FindHolesInMesh(const EditMesh& mesh)
{
    MultiDirectedEdgeGraph graph;
    FillGraph(mesh, graph);
    std::vector<Hole> holes;
    while (!graph.IsEmpty())
    {
        const VertexHandle start = graph.GetSmallestVertex();
        Hole hole;
        VertexHandle v = start;
        do
        {
            // Unmatched half-edges balance at every vertex, so a walk only
            // gets stuck on a broken graph.
            const VertexHandle w = graph.GetHalfEdgesFrom(v).at(0);
            graph.RemoveHalfEdge(v, w);
            hole.push_back(HalfEdge{v, w});
            v = w;
        } while (v != start);
        holes.push_back(std::move(hole));
    }
    return holes;
}

// Searches for three-cycles directly, so a small slit can be found even where it touches a larger
// hole. Each pass removes either a found cycle or the half-edge from a to b that belongs to none,
// so the graph shrinks until the loop ends.
std::vector<Fixer::Hole> Fixer::GetAllHolesWithLengthThree(const EditMesh& mesh)
{
    MultiDirectedEdgeGraph graph;
    FillGraph(mesh, graph);
    std::vector<Hole> holes;
    Hole cycle;
    while (!graph.IsEmpty())
    {
        const VertexHandle a = graph.GetSmallestVertex();
        const VertexHandle b = graph.GetSmallestTarget(a);
        if (graph.FindTriangleCycle(a, b, cycle))
        {
            for (const HalfEdge& h : cycle)
                graph.RemoveHalfEdge(h.from, h.to);
            holes.push_back(cycle);
        }
        else
            graph.RemoveHalfEdge(a, b);
    }
    return holes;
}

// Requires a closed chain without self-loops: 0 to 1, 1 to 2, 2 to 0 passes, while 0 to 1, 1 to 2,
// 2 to 3 fails at the last entry because 3 is not the first start.
bool Fixer::HoleIsValid(const Hole& hole)
{
    if (hole.size() < 3)
        return false;
    for (std::size_t i = 0; i < hole.size(); ++i)
    {
        if (hole[i].from == hole[i].to || hole[i].to != hole[(i + 1) % hole.size()].from)
            return false;
    }
    return true;
}

// ------------------------------------------------------------ T-vertices

bool Fixer::GetTVertexOfHole(const EditMesh& mesh, const Hole& hole, TVertexRecord& record)
{
    if (hole.size() != 3)
        ThrowFixerError(L"Invalid hole: hole with a length of three expected");
    const std::vector<SimpleChangeableMesh::Point>& points = mesh.GetVertices();
    // Only the start of each half-edge is read, so the hole is taken to be a closed chain; segment
    // i runs from corner i to the next one.
    const VertexHandle c[3] = {hole[0].from, hole[1].from, hole[2].from};
    CloseParallelEdgeFinder::Edge<float> segments[3];
    for (int i = 0; i < 3; ++i)
        segments[i] = CloseParallelEdgeFinder::Edge<float>{points.at(c[i]), points.at(c[(i + 1) % 3])};
    // An overlapping pair raises the counters of both its segments. In a flat slit the long side
    // overlaps both short ones, which only meet each other at the T-vertex, giving 2, 1, 1. With
    // corners at x = 0, 10 and 4, segment 0 is the long one and corner 2 lies on it. No overlap,
    // one overlap or all three fit no z and return false.
    int count[3] = {0, 0, 0};
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : pairs)
    {
        if (CloseParallelEdgeFinder::HasCommonSegment(segments[p[0]], segments[p[1]]))
        {
            ++count[p[0]];
            ++count[p[1]];
        }
    }
    for (int z = 0; z < 3; ++z)
    {
        if (count[z] == 2 && count[(z + 1) % 3] == 1 && count[(z + 2) % 3] == 1)
        {
            // Segment z joins corners z and z + 1, so corner z + 2 is the one that lies on it.
            record = TVertexRecord{c[(z + 2) % 3], c[(z + 1) % 3], c[z]};
            return true;
        }
    }
    return false;
}

std::vector<Fixer::TVertexRecord> Fixer::FindTVertices(const EditMesh& mesh)
{
    std::vector<TVertexRecord> records;
    for (const Hole& hole : GetAllHolesWithLengthThree(mesh))
    {
        TVertexRecord record;
        if (GetTVertexOfHole(mesh, hole, record))
            records.push_back(record);
    }
    return records;
}

// Splits the triangle on the long edge at the T-vertex, so its halves meet the short sides of the
// slit. With long edge 1 to 2, opposite corner 3 and T-vertex 4, the new triangles are (3, 1, 4)
// and (3, 4, 2). The result counts the records skipped, not those fixed.
std::uint64_t Fixer::FixTVertices(EditMesh& mesh, const std::vector<TVertexRecord>& records)
{
    std::uint64_t skipped = 0;
    for (const TVertexRecord& r : records)
    {
        const Edge longEdge = FixerEdgeOf(r.longEdgeFrom, r.longEdgeTo);
        const SimpleChangeableMesh::EdgeData& data = mesh.GetConstEdgeData(longEdge);
        // The records were collected before the first split, so an earlier one may have changed
        // this edge. With a count other than one there is no single triangle to split.
        if (data.GetNumberOfTriangles() != 1)
        {
            ++skipped;
            continue;
        }
        const TriangleHandle d = data.GetTriangle(0);
        const VertexHandle e = mesh.GetVertexOppositeToEdge(d, longEdge);
        // The slit's own triangle (three collinear corners): splitting it
        // would give triangles with two equal corners.
        if (e == r.tVertex)
        {
            ++skipped;
            continue;
        }
        mesh.RemoveTriangle(d);
        mesh.AddTriangle(e, r.longEdgeFrom, r.tVertex);
        mesh.AddTriangle(e, r.tVertex, r.longEdgeTo);
    }
    return skipped;
}

void Fixer::FindAndFixTVertices(EditMesh& mesh)
{
    FixTVertices(mesh, FindTVertices(mesh));
}

// ------------------------------------------- overused edges and pairs

std::vector<Edge> Fixer::FindOverusedEdges(const EditMesh& mesh)
{
    std::vector<Edge> out;
    // Collecting first means the edges are not changed while they are being walked. Edges with
    // three or five triangles are left out, since the pair search works on exactly four.
    mesh.GetEdges().ForEachEdge([&out](const Edge& e, const SimpleChangeableMesh::EdgeData& data) {
        if (data.GetNumberOfTriangles() == 4)
            out.push_back(e);
    });
    return out;
}

// Succeeds only if exactly two of the four triangles take part in a match; two separate pairs or
// three mutual matches return false and leave the outputs untouched. The sets also sort: for
// handles 7, 2, 9, 4 with 7 and 4 matching, t1 = 4, t2 = 7, other1 = 2 and other2 = 9.
bool Fixer::DetermineMatchingTrianglesPairOnOverusedEdge(const EditMesh& mesh,
                                                         const std::vector<TriangleHandle>& triangles,
                                                         TriangleHandle& t1, TriangleHandle& t2,
                                                         TriangleHandle& other1, TriangleHandle& other2)
{
    const TriangleHandle t[4] = {triangles.at(0), triangles.at(1), triangles.at(2), triangles.at(3)};
    const SimpleChangeableMesh::Triangle* r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = &mesh.GetTriangle(t[i]);
    std::set<TriangleHandle> matched;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (SimpleChangeableMesh::CompareTriangles(*r[i], *r[j]) == -1)
            {
                matched.insert(t[i]);
                matched.insert(t[j]);
            }
    if (matched.size() != 2)
        return false;
    std::set<TriangleHandle> rest;
    for (TriangleHandle h : t)
        if (matched.count(h) == 0)
            rest.insert(h);
    if (rest.size() != 2)
        return false;
    t1 = *matched.begin();
    t2 = *matched.rbegin();
    other1 = *rest.begin();
    other2 = *rest.rbegin();
    return true;
}

void Fixer::BuildQuadsAroundOverusedEdge(const EditMesh& mesh, TriangleHandle t1, TriangleHandle t2,
                                         TriangleHandle other1, TriangleHandle other2, const Edge& edge, Quad& quadA,
                                         Quad& quadB, TriangleHandle& partner1, TriangleHandle& partner2)
{
    partner1 = mesh.ChooseCompatibleTriangle(t1, edge, other1, other2);
    partner2 = mesh.ChooseCompatibleTriangle(t2, edge, other1, other2);
    const auto build = [&mesh, &edge](TriangleHandle t, TriangleHandle partner, Quad& quad) {
        quad.clear();
        const VertexHandle apex = mesh.GetVertexOppositeToEdge(t, edge);
        const SimpleChangeableMesh::TriangleVertices v = mesh.GetTriangleVertices(t);
        const std::size_t k = static_cast<std::size_t>(std::find(v.begin(), v.end(), apex) - v.begin());
        // The corners go around the quad with the shared edge as its diagonal, at positions 1 and
        // 3. For triangle (5, 8, 6) on edge 5-6 the apex is 8 and k = 1, giving 8, 6, the
        // partner's opposite corner, 5.
        quad = {apex, v[(k + 1) % 3], mesh.GetVertexOppositeToEdge(partner, edge), v[(k + 2) % 3]};
    };
    build(t1, partner1, quadA);
    build(t2, partner2, quadB);
}

void Fixer::FixStandaloneDoubleSidedTriangle(EditMesh& mesh, const Edge& edge)
{
    const std::vector<TriangleHandle> triangles = mesh.GetConstEdgeData(edge).GetTriangles();
    TriangleHandle t1 = 0, t2 = 0, other1 = 0, other2 = 0;
    if (!DetermineMatchingTrianglesPairOnOverusedEdge(mesh, triangles, t1, t2, other1, other2))
        return;
    Quad quadA, quadB;
    TriangleHandle partner1 = 0, partner2 = 0;
    BuildQuadsAroundOverusedEdge(mesh, t1, t2, other1, other2, edge, quadA, quadB, partner1, partner2);
    // Both quads are tested before the first flip, so either both are flipped or the mesh stays as
    // it was.
    if (!mesh.AllLoopEdgesAreRegular(quadA) || !mesh.AllLoopEdgesAreRegular(quadB))
        return;
    mesh.FlipEdge(quadA, edge, t1, partner1);
    mesh.FlipEdge(quadB, edge, t2, partner2);
}

void Fixer::FixStandaloneDoubleSidedTriangles(EditMesh& mesh)
{
    for (const Edge& e : FindOverusedEdges(mesh))
        FixStandaloneDoubleSidedTriangle(mesh, e);
}

// Deletes the matched pair instead of flipping, which leaves the other two triangles on the edge.
// Edges without a clear pair stay as they are.
void Fixer::RemoveStandaloneDoubleSidedTriangles(EditMesh& mesh)
{
    for (const Edge& e : FindOverusedEdges(mesh))
    {
        // A pair removed on an earlier edge of the list may have taken two of
        // this edge's triangles.
        const SimpleChangeableMesh::EdgeData* data = mesh.GetEdges().FindEdge(e);
        if (data == nullptr || data->GetNumberOfTriangles() != 4)
            continue;
        TriangleHandle t1 = 0, t2 = 0, other1 = 0, other2 = 0;
        if (DetermineMatchingTrianglesPairOnOverusedEdge(mesh, data->GetTriangles(), t1, t2, other1, other2))
        {
            mesh.RemoveTriangle(t1);
            mesh.RemoveTriangle(t2);
        }
    }
}

void Fixer::CloseSingleMissingTriangles(EditMesh& mesh)
{
    for (const Hole& hole : HoleFinding::FindHolesInMesh(mesh))
    {
        // The corners are added in reverse so that the new sides run against the hole's
        // half-edges: 1 to 2, 2 to 3, 3 to 1 is filled by (3, 2, 1). Holes of other lengths stay
        // open.
        if (hole.size() == 3)
            mesh.AddTriangle(hole[2].from, hole[1].from, hole[0].from);
    }
}

// ------------------------------------------------------------ the repair

void Fixer::FixMesh(MeshPtr mesh, bool log)
{
    cadcam::qnTMesh<float>& target = *mesh;
    // Edges are pairs of vertex handles, so equal points under different indices would make
    // touching triangles look unconnected; the merge must therefore precede the EditMesh. The
    // timer starts after it, so the logged times leave the merge out.
    MergeIdenticalVertices(target);
    qnPerformanceTimer timer;
    timer.Start();
    EditMesh edit(target);
    const double tCreate = timer.GetElapsed();
    const MeshStatistics before(edit);
    const double tAnalysis = timer.GetElapsed();
    const bool overused = before.edges.attachedTriangles.Has3OrGreaterIsIrregular > 0;
    if (overused)
        FixStandaloneDoubleSidedTriangles(edit);
    const bool unmatched = before.edges.numUnmatchedEdges > 0;
    // The decision rests on the statistics from before the flips, but the search itself sees the
    // mesh after them.
    if (unmatched)
        FixTVertices(edit, FindTVertices(edit));
    const double tFix = timer.GetElapsed();
    // Degenerated triangles alone also cause a new export, though no fix step runs for them. If
    // none of the conditions holds, target keeps the arrays it has after merging.
    if (before.triangles.numDegeneratedTriangles > 0 || overused || unmatched)
    {
        const EditMesh::MeshPtr result = edit.CreateMesh();
        target.SetData(result->GetPointArray(), result->GetTriangleArray());
    }
    const double tTotal = timer.GetElapsed();
    // The second statistics are computed only for the log and after tTotal is read, so they do not
    // count in the times.
    if (log)
        LogFixResults(overused, before, MeshStatistics(edit), tCreate, tAnalysis, tFix, tTotal);
}

void Fixer::LogFixResults(bool repairFlag, const MeshStatistics&, const MeshStatistics&, double tCreate,
                          double tAnalysis, double tFix, double tTotal)
{
    ArdevalUtil::WriteUtilDebugLine(
        __FILE__, __LINE__, repairFlag ? L"Mesh Analysis (prior repair)" : L"Mesh Analysis (repair not needed)", L"");
    if (repairFlag)
        ArdevalUtil::WriteUtilDebugLine(__FILE__, __LINE__, L"Mesh Analysis (post repair)", L"");
    // The readings are cumulative, so phases are differences: 2, 5, 9 and 10 print as create 2,
    // analysis 3, fix 4 and copy 1.
    std::wostringstream times;
    times << L"Time spent: " << tTotal << L" || " << L"Create EdgeMesh " << tCreate << L", " << L"Mesh Analysis "
          << (tAnalysis - tCreate) << L", " << L"Fix Results " << (tFix - tAnalysis) << L", "
          << L"Copy to result mesh " << (tTotal - tFix);
    ArdevalUtil::WriteUtilDebugLine(__FILE__, __LINE__, times.str(), L"");
}
} // namespace Ardeval
