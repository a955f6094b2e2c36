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
        const HalfEdgeId* inlineSlots = graph.GetInlineSlotsUNCHECKED(v);
        for (std::int32_t s = 0; s < length; ++s)
        {
            const HalfEdgeId h = s < HalfEdgeGra::kInlineSlots ? inlineSlots[s] : graph.GetHalfEdgeFromSlot(v, s);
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
} // namespace Triangulator
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
