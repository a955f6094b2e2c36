#pragma once
// Boxes for the outside-the-stock decision's tests, and the oracle of
// whether two of them meet.
#include <qnArdevalCore/stock/qnSweepBBoxMove.h>

namespace sweptboxtest
{
inline Ardeval::qnSweepBBox::Box BoxOf(const cadcam::qnTPoint3d<float>& lo,
                                       const cadcam::qnTPoint3d<float>& hi)
{
    Ardeval::qnSweepBBox::Box box;
    box.min = lo;
    box.max = hi;
    return box;
}

// Boxes that touch meet.
inline bool Apart(const Ardeval::qnSweepBBox::Box& a, const Ardeval::qnSweepBBox::Box& b)
{
    return a.max.x < b.min.x || b.max.x < a.min.x || a.max.y < b.min.y || b.max.y < a.min.y ||
           a.max.z < b.min.z || b.max.z < a.min.z;
}
} // namespace sweptboxtest
