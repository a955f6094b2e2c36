#pragma once
// Whether a tool element with a hole still needs the mesh algorithm: it does
// until a chain of sideways moves (same axis, no advance along it, each move
// starting where the last ended) has carried it farther than the radius from
// where the chain began. A broken chain starts over.
#include "SolidIntersection/Intersectors/ToolElementUniqueId.h"

#include <map>

namespace Ardeval
{
class qnvGeneralLinearToolTrace;

class qnvToolWithHoleTracker
{
public:
    bool NeedsMeshAlgo(const qnvGeneralLinearToolTrace& trace, const ToolElementUniqueId& id, float radius,
                       float tolerance);
    void Clear() { m_chains.clear(); }
    bool IsEmpty() const { return m_chains.empty(); }

    // Sideways within the tolerance: the same axis at both ends and an
    // advance along it of at most the tolerance.
    static bool IsLateralMove(const qnvGeneralLinearToolTrace& trace, float tolerance);

private:
    struct Chain
    {
        float start[3];
        float axis[3];
        float lastEnd[3];
        bool left;
    };
    std::map<ToolElementUniqueId, Chain> m_chains;
};
} // namespace Ardeval
