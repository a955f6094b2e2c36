#pragma once
// What a collision test is asked besides whether it touches: the first
// contact point, or the touched chunks. The tests report each contact on a
// nail through the query's nailpoint callback and stop once the query needs
// no further nailpoints. The default query asks for neither, so it never
// needs nailpoints and its callback is empty.
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <functional>

namespace Ardeval
{
class qnvCollisionQuery
{
public:
    // Called with the range of the nail's elements that a contact met.
    using NailpointCallback = std::function<void(qnvElementRange)>;

    qnvCollisionQuery() = default;

    bool NeedsFurtherNailpoints() const { return false; }
    // For the interval [t0, t1] of the segment from `from` to `to` (nail
    // coordinates) on the nail: empty while no further nailpoints are needed.
    NailpointCallback GetNailpointCallback(const float (&interval)[2], const float (&from)[3], const float (&to)[3],
                                           const qnvSurfaceElementList& nail) const;
};
} // namespace Ardeval
