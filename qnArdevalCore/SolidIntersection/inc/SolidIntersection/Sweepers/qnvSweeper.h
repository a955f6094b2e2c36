#pragma once
// One element of a revolved tool profile that removes, from the nails of one
// intersector side, the volume it sweeps along straight moves of constant
// orientation. Placed by SetPosition; StartSweep stamps the start (or the
// joint with the previous sweep); Sweep scans to the end position and leaves
// the sweeper open; FinishSweep stamps the end and leaves it placed. The
// intersector's sweeper list owns every sweeper and reads its three sizes.
#include "SolidIntersection/Intersectors/qnvSolidIntersectionFwd.h"

namespace Ardeval
{
class qnvSolidPosition;
class qnvSweepDirections;

namespace SI
{
namespace Solid
{
class qnvSweeper
{
public:
    virtual ~qnvSweeper() = default;

    virtual void SetPosition(const qnvSolidPosition& position) = 0;
    virtual void StartSweep(const qnvSweepDirections& directions) = 0;
    virtual void Sweep(const qnvSweepDirections& directions, const qnvSolidPosition& end) = 0;
    virtual void FinishSweep() = 0;
    virtual void SetBottomCapEnabled(bool enabled) { bottomCapEnabled = enabled; }
    virtual void SetTopCapEnabled(bool enabled) { topCapEnabled = enabled; }
    virtual bool IsConeSweeper() const { return false; }
    virtual float GetTopRadius() const = 0;
    virtual float GetBottomRadius() const = 0;
    virtual void DebugDraw(qnvDebugDrawGroup& group) = 0;

    // The element's largest radius, the axial distance of its lower end from
    // the tool tip, and its axial extent.
    float largestRadius = 0.0f;
    float distToTip = 0.0f;
    float height = 0.0f;
    bool bottomCapEnabled = true;
    bool topCapEnabled = true;

protected:
    qnvSweeper(float largestRadius_, float distToTip_, float height_, bool bottomCap, bool topCap)
        : largestRadius(largestRadius_), distToTip(distToTip_), height(height_), bottomCapEnabled(bottomCap),
          topCapEnabled(topCap)
    {
    }
    qnvSweeper(const qnvSweeper&) = default;
    qnvSweeper& operator=(const qnvSweeper&) = default;
};
} // namespace Solid
} // namespace SI
} // namespace Ardeval
