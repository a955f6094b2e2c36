/*
 * Keeps the points, the half-edge graph and the polygon links of a triangulation in step. The
 * per-vertex arrays share the vertex index; section direction, successor and predecessor share the
 * half-edge id, with -1 for not set. Pairs are first added with their section directions, from
 * which SetHalfEdgePolygonInformationFromSectionDirection derives the successors. Edits that add
 * or remove an edge inside a polygon come after that, since they splice the links already there.
 */
#include <qnArdevalCore/triangulation/nailneighbour/qnvTriangulatorData.h>

#include "qnvNailNeighbourErrors.h"

#include <algorithm>
#include <stdexcept>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace
{
[[noreturn]] void ThrowDataError(const char* method, const wchar_t* text)
{
    ThrowQualifiedError("Ardeval::NailNeighbourTriangulator::Triangulator::TriangulatorData", method, text);
}
} // namespace

// Resizes to n bits and fills only the new ones. Growing from 5 to 70 bits with true takes 3
// words: bits 5 to 31 are set singly, word 1 at once, bits 64 to 69 singly. On shrinking no fill
// loop runs; for 40 bits the last word then keeps its low 8.
void BitArray::ResizeWords(std::uint64_t n, bool value)
{
    const std::uint64_t old = m_count;
    m_words.resize(std::size_t((n + 31u) / 32u), 0u);
    m_count = n;
    std::uint64_t i = old;
    for (; i < n && (i & 31u) != 0; ++i)
        Set(i, value);
    for (; i + 32u <= n; i += 32u)
        m_words[std::size_t(i >> 5)] = value ? ~0u : 0u;
    for (; i < n; ++i)
        Set(i, value);
    // Bits beyond the count stay clear, so a later growth starts from clear words.
    if (n < old && (n & 31u) != 0)
        m_words.back() &= (1u << (n & 31u)) - 1u;
}

namespace Triangulator
{
bool TriangulatorData::ReservePoints(std::uint64_t n)
{
    bool grew = heGraph.ReserveVertices(n);
    if (points.capacity() < n)
    {
        points.reserve(std::size_t(n));
        normals.reserve(std::size_t(n));
        orientationFlags.Reserve(n);
        moveIndices.reserve(std::size_t(n));
        featureFlags.Reserve(n);
        grew = true;
    }
    return grew;
}

// The arrays are resized, not merely reserved, so they can be longer than the id range and hold -1
// for ids not yet used.
bool TriangulatorData::ReserveHalfEdges(std::uint64_t n)
{
    bool grew = heGraph.ReserveHalfEdges(n);
    if (polygonInfo.sectionDirection.size() < n)
    {
        polygonInfo.sectionDirection.resize(std::size_t(n), -1);
        polygonInfo.successor.resize(std::size_t(n), -1);
        polygonInfo.predecessor.resize(std::size_t(n), -1);
        grew = true;
    }
    return grew;
}

// Only grows. New entries lie at the origin with a zero normal and no move. The graph is left
// alone, whereas AddPoint also registers its vertex there.
bool TriangulatorData::ResizePointArrays(std::uint64_t n)
{
    if (points.size() >= n)
        return false;
    points.resize(std::size_t(n), Vector3f{0.0f, 0.0f, 0.0f});
    normals.resize(std::size_t(n), Vector3f{0.0f, 0.0f, 0.0f});
    orientationFlags.Resize(n, false);
    moveIndices.resize(std::size_t(n), -1);
    featureFlags.Resize(n, false);
    return true;
}

// The per-vertex arrays each gain one entry, so the returned index is valid in all of them and in
// the graph.
VertexId TriangulatorData::AddPoint(const Vector3f& position, const Vector3f& normal, bool orientation)
{
    points.push_back(position);
    normals.push_back(normal);
    orientationFlags.PushBack(orientation);
    moveIndices.push_back(-1);
    featureFlags.PushBack(false);
    const VertexId v = static_cast<VertexId>(points.size() - 1);
    heGraph.AssureValidVertex(v);
    return v;
}

// Plain mean of the positions, so a vertex listed twice counts twice. An empty list throws before
// the division by its size.
Vector3f TriangulatorData::CalculateMiddlePoint(const std::vector<VertexId>& vertices) const
{
    if (vertices.empty())
        throw misc::qnException(0, L"Require non-empty set of points for which to calculate middle point");
    Vector3f sum{0.0f, 0.0f, 0.0f};
    for (VertexId v : vertices)
        for (int a = 0; a < 3; ++a)
            sum[std::size_t(a)] += points[std::size_t(v)][std::size_t(a)];
    const float scale = 1.0f / float(vertices.size());
    return {sum[0] * scale, sum[1] * scale, sum[2] * scale};
}

// The modulo closes the ring: three half-edges are linked 0 to 1, 1 to 2 and 2 to 0.
void TriangulatorData::SetPolygonSuccessors(const std::vector<HalfEdgeId>& polygon)
{
    for (std::size_t i = 0; i < polygon.size(); ++i)
        SetSuccessor(polygon[i], polygon[(i + 1) % polygon.size()]);
}

namespace
{
// Shared by the checked and the unchecked entry, so the link loop's call
// is one call deep.
inline HalfEdgePair AddPairWithSectionDirection(HalfEdgeGra& graph, TriangulatorData::PolygonInfo& info,
                                                VertexId a, VertexId b, std::int32_t directionA,
                                                std::int32_t directionB)
{
    graph.AssureValidVertex(a);
    graph.AssureValidVertex(b);
    HalfEdgePair pair;
    // -1 stands for no direction. When both are given they also serve as slot numbers, which puts
    // each half-edge in the slot its direction names.
    if (directionA == -1 && directionB == -1)
        pair = graph.AddHalfEdge(a, b);
    else if (directionA != -1 && directionB != -1)
        pair = graph.AddHalfEdgeWithAssignedSlotNumber(a, b, directionA, directionB);
    else
        ThrowDataError(
            "SAddHalfEdgePairWithSectionDirectionUNCHECKED",
            L"Adding HalfEdgePair: Either none or both of the requested half-edges must have a valid "
            L"section-direction");
    if (HalfEdgeGra::AddHalfEdgeSucceeded(pair))
    {
        // Written even when -1, so an id used before does not keep an old direction.
        info.sectionDirection[std::size_t(pair.first)] = directionA;
        info.sectionDirection[std::size_t(pair.second)] = directionB;
    }
    return pair;
}
} // namespace

// Does not grow the arrays: info must already cover the ids the graph hands out, for example after
// ReserveHalfEdges.
HalfEdgePair TriangulatorData::SAddHalfEdgePairWithSectionDirectionUNCHECKED(HalfEdgeGra& graph,
                                                                             PolygonInfo& info, VertexId a,
                                                                             VertexId b,
                                                                             std::int32_t directionA,
                                                                             std::int32_t directionB)
{
    return AddPairWithSectionDirection(graph, info, a, b, directionA, directionB);
}

HalfEdgePair TriangulatorData::AddHalfEdgePairWithSectionDirection(VertexId a, VertexId b,
                                                                   std::int32_t directionA,
                                                                   std::int32_t directionB)
{
    // The arrays must cover the new ids; reserved ids already have entries
    // of -1, so only what the id range outgrows is added.
    // They grow by half again, as the builders add their pairs one by one.
    const std::size_t needed = std::size_t(heGraph.GetNumberOfHalfEdgeIds()) + 2u;
    // With 10 ids and 10 entries, 12 are needed and the arrays grow to 15.
    if (polygonInfo.sectionDirection.size() < needed)
    {
        const std::size_t size = std::max(needed, polygonInfo.sectionDirection.size() * 3u / 2u);
        polygonInfo.sectionDirection.resize(size, -1);
        polygonInfo.successor.resize(size, -1);
        polygonInfo.predecessor.resize(size, -1);
    }
    return AddPairWithSectionDirection(heGraph, polygonInfo, a, b, directionA, directionB);
}

// Draws an edge between the ends of h1 and h2. In a polygon a, b, c, d with h1 = a and h2 = c, the
// links become a, first, d and c, second, b, so one polygon turns into two.
HalfEdgePair TriangulatorData::AddHalfEdgePairAsSuccessorsOf(HalfEdgeId h1, HalfEdgeId h2)
{
    if (h1 < 0 || h1 >= heGraph.GetNumberOfHalfEdgeIds() || h2 < 0 || h2 >= heGraph.GetNumberOfHalfEdgeIds())
        throw std::out_of_range("invalid vector<T> subscript");
    // The old successors are read first, because the linking below overwrites them.
    const HalfEdgeId s1 = GetNextHalfEdge(h1);
    const HalfEdgeId s2 = GetNextHalfEdge(h2);
    const HalfEdgePair pair = AddHalfEdgePair(heGraph.GetHalfEdgeEnd(h1), heGraph.GetHalfEdgeEnd(h2));
    if (!HalfEdgeGra::AddHalfEdgeSucceeded(pair))
        ThrowDataError("AddHalfEdgePairAsSuccessorsOf", L"Could not add half-edge pair");
    SetSuccessor(h1, pair.first);
    SetSuccessor(pair.first, s2);
    SetSuccessor(h2, pair.second);
    SetSuccessor(pair.second, s1);
    return pair;
}

// Removes an edge and joins the polygons beside it: the predecessor of each half leads on to the
// successor of the other. The four links are read before the pair goes, and if one of them is -1
// none is rewritten.
void TriangulatorData::RemoveHalfEdgePair(HalfEdgeId h)
{
    const HalfEdgeId t = HalfEdgeGra::GetTwinHalfEdge(h);
    const HalfEdgeId lo = h < t ? h : t;
    const HalfEdgeId hi = h < t ? t : h;
    const HalfEdgeId succLo = GetNextHalfEdge(lo), predLo = GetPrevHalfEdge(lo);
    const HalfEdgeId succHi = GetNextHalfEdge(hi), predHi = GetPrevHalfEdge(hi);
    heGraph.RemoveHalfEdge(h);
    if (succLo != -1 && predLo != -1 && succHi != -1 && predHi != -1)
    {
        SetSuccessor(predLo, succHi);
        SetSuccessor(predHi, succLo);
    }
}

// Zero comes back only while the direction array is empty; once it has entries, even reserved
// ones, a graph without valid half-edges is an error.
std::int64_t TriangulatorData::GetNumberOfHalfEdges() const
{
    const std::int64_t n = heGraph.GetNumberOfValidHalfEdges();
    if (n == 0 && !polygonInfo.sectionDirection.empty())
        ThrowDataError("GetNumberOfHalfEdges", L"Bang");
    return n;
}

// The twin of a half-edge i arriving at v leaves v from the slot its direction names. Turning from
// that slot, up or down by the vertex's orientation, the first link with a direction becomes the
// successor of i. If there is none, i keeps the successor entry it had. The direction, successor
// and predecessor arrays must cover all ids, as the raw pointers are not checked.
void TriangulatorData::SetHalfEdgePolygonInformationFromSectionDirection()
{
    const std::int64_t ids = heGraph.GetNumberOfHalfEdgeIds();
    // Raw arrays: the successor writes are int32 stores the compiler would
    // otherwise let alias every array read in the walk.
    const VertexId* ends = heGraph.GetHalfEdgeEndsUNCHECKED();
    const std::int32_t* directions = polygonInfo.sectionDirection.data();
    std::int32_t* successors = polygonInfo.successor.data();
    std::int32_t* predecessors = polygonInfo.predecessor.data();
    for (HalfEdgeId i = 0; i < ids; ++i)
    {
        const VertexId v = ends[i];
        if (v < 0)
            continue;
        const HalfEdgeId t = HalfEdgeGra::GetTwinHalfEdge(i);
        const std::int32_t start = directions[t];
        if (start < 0)
            continue;
        const bool forward = orientationFlags.Get(std::uint64_t(v));
        const std::int32_t length = std::int32_t(heGraph.GetNumberOfSlots(v));
        // A nail point's vertex: links in slots 0 to 3 of its 8, the rest
        // empty. The walk then turns among the four link slots alone, as
        // the empty ones would be passed over anyway.
        if (start < HalfEdgeGra::kLinkSlots && heGraph.HasOnlyTheInitialSlotsUNCHECKED(v))
        {
            const HalfEdgeId* links = heGraph.GetLinkSlotsUNCHECKED(v);
            // Adding 3 modulo 4 is one step back. From start 1 with links in slots 0 and 1 only,
            // forward visits 2, 3, 0 and backward reaches 0 at once.
            const std::int32_t step = forward ? 1 : 3;
            for (std::int32_t k = (start + step) & 3; k != start; k = (k + step) & 3)
            {
                const HalfEdgeId n = links[k];
                if (n != INVALID_HALF_EDGE && directions[n] != -1)
                {
                    successors[i] = n;
                    predecessors[n] = i;
                    break;
                }
            }
            continue;
        }
        // A direction outside the list would never come round.
        if (start >= length)
            throw std::out_of_range("invalid vector<T> subscript");
        std::int32_t c = start;
        for (;;)
        {
            c = forward ? (c + 1 == length ? 0 : c + 1) : (c == 0 ? length - 1 : c - 1);
            if (c == start)
                break;
            const HalfEdgeId n = heGraph.GetHalfEdgeFromSlot(v, c);
            if (n != INVALID_HALF_EDGE && directions[n] != -1)
            {
                successors[i] = n;
                predecessors[n] = i;
                break;
            }
        }
    }
}
} // namespace Triangulator
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
