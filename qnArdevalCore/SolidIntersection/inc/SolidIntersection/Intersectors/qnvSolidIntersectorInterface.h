#pragma once
// The contract of every object that removes (or adds) the volume one tool
// element sweeps along one move. The move intersection calls Intersect once
// per move, in move order, and Finish whenever the field must be complete;
// the intersector stays usable after Finish. Intersect fills all six result
// flags every time; after it, reservedPending, bufferPending or runOpen mean
// that Finish must run before the field is read. The options an intersector
// was built for never change. One thread uses an intersector at a time.
#include "SolidIntersection/Intersectors/qnvSolidIntersectionFwd.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorStaticOptions.h"

#include <cstdint>

namespace Ardeval
{
// Per move, from the move intersection; nail writers turn it into the stamp
// of the elements they write.
struct MoveStampInfo
{
    std::int32_t move = -1;
    std::int32_t code = 1;
    bool flagA = false;
    bool flagB = false;
};

struct qnvSolidIntersectResult
{
    // At least one nail interval was changed by this call.
    bool nailsChanged = false;
    // Set by no intersector; callers treat it as pending work.
    bool reservedPending = false;
    // Cut intervals wait in an intermediate field for a flush or Finish.
    bool bufferPending = false;
    // The move touched no nail; the next move starts a new run.
    bool airMove = false;
    // The run's end (end cap, last sweep) is not cut yet.
    bool runOpen = false;
    // The move went through the stamp interpolator.
    bool orientationStepped = false;

    qnvSolidIntersectResult& operator|=(const qnvSolidIntersectResult& other)
    {
        nailsChanged = nailsChanged || other.nailsChanged;
        reservedPending = reservedPending || other.reservedPending;
        bufferPending = bufferPending || other.bufferPending;
        airMove = airMove || other.airMove;
        runOpen = runOpen || other.runOpen;
        orientationStepped = orientationStepped || other.orientationStepped;
        return *this;
    }
};

class qnvSolidIntersectorInterface
{
public:
    virtual ~qnvSolidIntersectorInterface() = default;

    virtual qnvSolidIntersectResult& Intersect(qnvSolidIntersectResult& result,
                                               const qnvRevolvedLinearToolTrace& move,
                                               const MoveStampInfo& stamp,
                                               const qnvIntersectionRequest& request) = 0;
    // Completes open runs and buffered intervals; `nailsChanged` tells whether
    // that changed a nail. Returns the flag.
    virtual bool Finish(bool& nailsChanged) = 0;
    virtual void DebugDraw(qnvDebugDrawGroup& /*group*/) {}

    const qnvSolidIntersectorStaticOptions& GetOptions() const { return m_options; }

    qnvSolidIntersectorInterface(const qnvSolidIntersectorInterface&) = delete;
    qnvSolidIntersectorInterface& operator=(const qnvSolidIntersectorInterface&) = delete;

protected:
    explicit qnvSolidIntersectorInterface(const qnvSolidIntersectorStaticOptions& options)
        : m_options(options)
    {
    }

private:
    const qnvSolidIntersectorStaticOptions m_options;
};
} // namespace Ardeval
