#pragma once
// Decides for one nail direction and interleaving when the intersections
// buffered there must reach the nails before the next move is intersected.
// Buffering goes on while the moves stay in one plane across the tool axis
// and the axial extents of different elements do not overlap. Reset (the
// flush) forgets the plane and the registered elements and keeps the
// tolerance and the last plane values. Used by one thread; nothing throws.
//
// Protocol: ask FlushNeededBeforeIntersection before intersecting an element
// move; when true, flush (which resets); after an intersection that changed
// or buffered anything, RegisterIntersection.
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace Ardeval
{
class MoveIntersectionFlushTracker
{
public:
    // One element's move as the move intersection describes it.
    struct Description
    {
        qnvRevolvedLinearToolTrace trace;
        bool flushCheck = false;
        bool collisionCheck = false;
        std::uint64_t elementId = 0;
        // The element's box in tool coordinates: min x, y, z, max x, y, z.
        float box[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        float offset = 0.0f;

        // [min z - offset, max z + offset].
        std::pair<float, float> AxialInterval() const { return {box[2] - offset, box[5] + offset}; }
    };

    // scale: the coordinate magnitude of the list surface.
    explicit MoveIntersectionFlushTracker(float scale) : tolerance(scale * 1e-5f)
    {
        registered.max_load_factor(1.0f);
    }

    // False when neither check flag is set.
    bool FlushNeededBeforeIntersection(const Description& description) const;
    void RegisterIntersection(const Description& description);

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

private:
    bool FlushCheck(const Description& description) const;
};
} // namespace Ardeval
