#pragma once

#include <qnArdevalCore/triangulation/nailneighbour/qnvTriangulatorData.h>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Triangulator
{
// True when every valid half-edge sits exactly once in the slots, at its
// start vertex, in the slot its section direction names. Read vertex by
// vertex, so a consistent graph is confirmed without a slot search per
// half-edge; any doubt leaves the caller to its search.
inline bool SlotsMatchSectionDirections(const TriangulatorData& data)
{
    const HalfEdgeGra& graph = data.heGraph;
    const std::int64_t ids = graph.GetNumberOfHalfEdgeIds();
    if (std::uint64_t(ids) > data.polygonInfo.sectionDirection.size())
        return false;
    const VertexId* ends = graph.GetHalfEdgeEndsUNCHECKED();
    const std::int32_t* directions = data.polygonInfo.sectionDirection.data();
    std::int64_t valid = 0;
    for (HalfEdgeId h = 0; h < ids; ++h)
        valid += ends[h] != -1 ? 1 : 0;
    std::int64_t placed = 0;
    const std::int64_t vertices = graph.GetNumberOfVertices();
    for (VertexId v = 0; v < vertices; ++v)
    {
        const std::int32_t length = graph.GetNumberOfSlotsUNCHECKED(v);
        for (std::int32_t s = 0; s < length; ++s)
        {
            const HalfEdgeId h = graph.GetHalfEdgeFromSlot(v, s);
            if (h == INVALID_HALF_EDGE)
                continue;
            // Valid: inside the ids and not removed; its start is its twin's end.
            if (h < 0 || h >= ids || ends[h] == -1 || ends[HalfEdgeGra::GetTwinHalfEdge(h)] != v ||
                directions[h] != s)
                return false;
            ++placed;
        }
    }
    // Each placed half-edge is distinct (its slot is fixed by its direction),
    // so equal counts mean every valid one was found.
    return placed == valid;
}

// The section check and the polygon set-up in one pass over the vertices,
// for the graph the linking leaves: vertices of eight slots with links in the
// first four only. A link found in the slot its direction names is the way
// back of the half-edge arriving through it, so that half-edge's successor is
// the next occupied link slot in the vertex's turning sense: the successors
// the id-order set-up gives, each written once. False when any vertex or
// half-edge is otherwise (successors may then be partly written); the caller
// checks and sets up apart.
inline bool SetPolygonInformationWhereSlotsMatchSectionDirections(TriangulatorData& data)
{
    const HalfEdgeGra& graph = data.heGraph;
    const std::int64_t ids = graph.GetNumberOfHalfEdgeIds();
    TriangulatorData::PolygonInfo& info = data.polygonInfo;
    if (std::uint64_t(ids) > info.sectionDirection.size() || std::uint64_t(ids) > info.successor.size() ||
        std::uint64_t(ids) > info.predecessor.size())
        return false;
    const VertexId* ends = graph.GetHalfEdgeEndsUNCHECKED();
    const std::int32_t* directions = info.sectionDirection.data();
    std::int32_t* successors = info.successor.data();
    std::int32_t* predecessors = info.predecessor.data();
    // Ids neither removed nor free: at least the half-edges with an end, so
    // placing as many means every one with an end was placed.
    const std::int64_t valid = graph.GetNumberOfValidHalfEdges();
    std::int64_t placed = 0;
    const std::int64_t vertices = graph.GetNumberOfVertices();
    for (VertexId v = 0; v < vertices; ++v)
    {
        if (!graph.HasOnlyTheInitialSlotsUNCHECKED(v))
            return false;
        const HalfEdgeId* slots = graph.GetLinkSlotsUNCHECKED(v);
        int occupied = 0;
        for (std::int32_t s = 0; s < 4; ++s)
        {
            const HalfEdgeId h = slots[s];
            if (h == INVALID_HALF_EDGE)
                continue;
            if (h < 0 || h >= ids || ends[h] == -1 || ends[HalfEdgeGra::GetTwinHalfEdge(h)] != v ||
                directions[h] != s)
                return false;
            ++occupied;
        }
        placed += occupied;
        if (occupied < 2)
            continue;
        const std::int32_t step = data.GetOrientation(v) ? 1 : 3;
        for (std::int32_t s = 0; s < 4; ++s)
        {
            if (slots[s] == INVALID_HALF_EDGE)
                continue;
            std::int32_t k = (s + step) & 3;
            while (slots[k] == INVALID_HALF_EDGE)
                k = (k + step) & 3;
            const HalfEdgeId arriving = HalfEdgeGra::GetTwinHalfEdge(slots[s]);
            successors[arriving] = slots[k];
            predecessors[slots[k]] = arriving;
        }
    }
    return placed == valid;
}
} // namespace Triangulator
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
