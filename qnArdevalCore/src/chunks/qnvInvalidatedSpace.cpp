/*
 * Keeps track of which part of the grid has to be examined again after the stock changed, as one
 * index range per axis for nails and for sub-volumes. InitializeFromSubVolumes has to run first
 * and marks everything invalid. InvalidateSpace then widens the ranges box by box until
 * ConsumeInvalidSubVolumes hands them out and empties them. Two helpers derive such boxes from a
 * recorded stock change.
 */
#include <qnArdevalCore/chunks/qnvInvalidatedSpace.h>

#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
InvalidatedSpace::Ranges EmptyRanges()
{
    return {RangeI::Empty(), RangeI::Empty(), RangeI::Empty()};
}

InvalidatedSpace::Ranges WholeRanges(const SubVolumeLayout& axes, bool subVolumes)
{
    InvalidatedSpace::Ranges r;
    for (int a = 0; a < 3; ++a)
        r[static_cast<std::size_t>(a)] = RangeI(0, subVolumes ? axes.Get(a).count : axes.Get(a).scaling.count);
    return r;
}
} // namespace

InvalidatedSpace::InvalidatedSpace()
    : invalidSubVolumeRanges(EmptyRanges()), outdatedVolumeRanges(EmptyRanges()), invalidNailRanges(EmptyRanges())
{
    SubVolumeAxis zero;
    zero.edge = 0;
    subVolumeAxes = MakeSubVolumeLayout(zero, zero, zero);
}

void InvalidatedSpace::InitializeFromSubVolumes(const SubVolumeLayout& axes)
{
    subVolumeAxes = axes;
    for (int a = 0; a < 3; ++a)
        fieldScalings[static_cast<std::size_t>(a)] = axes.Get(a).scaling;
    // Everything starts out invalid, so the first consumer receives the whole grid.
    invalidSubVolumeRanges = WholeRanges(axes, true);
    outdatedVolumeRanges = WholeRanges(axes, true);
    invalidNailRanges = WholeRanges(axes, false);
    initialized = true;
}

void InvalidatedSpace::InvalidateSpace(const cadcam::qn3dBoundingBox<float>& box)
{
    if (!initialized)
        throw misc::qnException(0, L"Ardeval::InvalidatedSpace::InvalidateSpace: ChunkDetection: invalidated "
                                   L"space not initialized (programmers error");
    // Only a box without any extent is dropped here. One that is flat on a single axis, like the
    // turning box, goes on.
    if (!box.IsInitialized() || box.min == box.max)
        return;
    cadcam::qn3dBoundingBox<float> widened;
    for (int a = 0; a < 3; ++a)
    {
        // The margin of 1.1 spacings reaches past the neighbouring grid line and gives flat boxes
        // a thickness. With spacing 0.5, the interval 2 to 3 becomes 1.45 to 3.55.
        const float w = 1.1f * fieldScalings[static_cast<std::size_t>(a)].spacing;
        const float lo = box.min[static_cast<std::size_t>(a)] - w, hi = box.max[static_cast<std::size_t>(a)] + w;
        widened.min[static_cast<std::size_t>(a)] = std::min(lo, hi);
        widened.max[static_cast<std::size_t>(a)] = std::max(lo, hi);
    }
    Ranges nails;
    qnFieldCoordinateScaling3d::GetIndexRangesForBox(fieldScalings[0], fieldScalings[1], fieldScalings[2], widened,
                                                     nails[0], nails[1], nails[2]);
    const SubVolumeRange sub = ComputeNailIndexRangesForBox(subVolumeAxes, widened);
    Ranges subVolumes;
    for (int a = 0; a < 3; ++a)
        subVolumes[static_cast<std::size_t>(a)] = RangeI(sub.lo[a], sub.hi[a]);
    UniteRanges(invalidNailRanges, nails);
    UniteRanges(invalidSubVolumeRanges, subVolumes);
}

// Hands over the sub-volume ranges and resets them together with the nail ranges. The outdated
// volume ranges are left untouched.
InvalidatedSpace::Ranges InvalidatedSpace::ConsumeInvalidSubVolumes()
{
    const Ranges taken = invalidSubVolumeRanges;
    invalidSubVolumeRanges = EmptyRanges();
    invalidNailRanges = EmptyRanges();
    return taken;
}

bool InvalidatedSpace::HasInvalidSubVolumes() const
{
    return !invalidSubVolumeRanges[0].IsEmpty() && !invalidSubVolumeRanges[1].IsEmpty() &&
           !invalidSubVolumeRanges[2].IsEmpty();
}

// Each axis keeps a single hull, so gaps are swallowed: [0, 2) and [5, 7) unite to [0, 7). More
// may be marked than was changed, but never less.
void UniteRanges(InvalidatedSpace::Ranges& into, const InvalidatedSpace::Ranges& other)
{
    for (std::size_t a = 0; a < 3; ++a)
    {
        into[a].begin = std::min(into[a].begin, other[a].begin);
        into[a].end = std::max(into[a].end, other[a].end);
    }
}

cadcam::qn3dBoundingBox<float> TurningInvalidationBox(const qnvStockChangeRegion& change)
{
    const float a0 = change.rotationalMin[0], b0 = change.rotationalMin[1];
    const float a1 = change.rotationalMax[0], b1 = change.rotationalMax[1];
    cadcam::qn3dBoundingBox<float> box;
    // Reordered, the empty turning box would span all space and invalidate
    // the whole turning grid on every milling change.
    if (a0 == 3e38f && b0 == 3e38f && a1 == -3e38f && b1 == -3e38f)
        return box;
    // The corners are sorted per axis, and the middle coordinate is the same constant in both, so
    // the box is flat there until InvalidateSpace widens it.
    box.min.Set(std::min(a0, a1), 1e-6f, std::min(b0, b1));
    box.max.Set(std::max(a0, a1), 1e-6f, std::max(b0, b1));
    return box;
}

cadcam::qn3dBoundingBox<float> MillingInvalidationBox(const qnvStockChangeRegion& change)
{
    cadcam::qn3dBoundingBox<float> box;
    box.min.Set(change.minCorner[0], change.minCorner[1], change.minCorner[2]);
    box.max.Set(change.maxCorner[0], change.maxCorner[1], change.maxCorner[2]);
    return box;
}
} // namespace Ardeval
