#pragma once
// Decides for one nail direction and interleaving when the intersections
// buffered there must reach the nails before the next move is intersected.
// This form holds the tracker's state and its reset; the decision
// (FlushNeededBeforeIntersection, RegisterIntersection) comes with the move
// intersection. Reset forgets the plane and the registered elements and
// keeps the tolerance and the last plane values; it cannot fail.
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace Ardeval
{
class MoveIntersectionFlushTracker
{
public:
    // scale: the coordinate magnitude of the list surface.
    explicit MoveIntersectionFlushTracker(float scale) : tolerance(scale * 1e-5f)
    {
        registered.max_load_factor(1.0f);
    }

    void Reset()
    {
        planeSet = false;
        flushNeeded = false;
        registered.clear();
    }

    float tolerance;
    bool planeSet = false;
    float planeOffset = 3e38f;
    float planeNormal[3] = {0.0f, 0.0f, 1.0f};
    bool flushNeeded = false;
    // Axial extent {lower, upper} of every registered element, by element id.
    std::unordered_map<std::uint64_t, std::pair<float, float>> registered{16};
};
} // namespace Ardeval
