// The box merger: runs along one axis, split along the next.
#include <qnArdevalCore/rendering/qnvBoundingBoxMerger.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
float MinOf(const qnvBoundingBoxMerger::Box& box, int axis)
{
    return axis == 0 ? box.min.x : axis == 1 ? box.min.y : box.min.z;
}

float MaxOf(const qnvBoundingBoxMerger::Box& box, int axis)
{
    return axis == 0 ? box.max.x : axis == 1 ? box.max.y : box.max.z;
}
} // namespace

// Replaces boxes with the merged ones, in the order the runs are found. Only the first axes axes
// are compared.
void qnvBoundingBoxMerger::Merge(std::vector<Box>& boxes, int axes) const
{
    std::vector<Box> out;
    out.reserve(boxes.size());
    MergeRange(boxes, 0, boxes.size(), 0, axes, out);
    boxes.swap(out);
}

void qnvBoundingBoxMerger::MergeRange(std::vector<Box>& work, std::size_t begin, std::size_t end, int axis,
                                      int axes, std::vector<Box>& out) const
{
    // Stable, so boxes already in order stay so.
    std::stable_sort(work.begin() + static_cast<std::ptrdiff_t>(begin), work.begin() + static_cast<std::ptrdiff_t>(end),
                     [axis](const Box& a, const Box& b) { return MinOf(a, axis) < MinOf(b, axis); });
    std::size_t runBegin = begin;
    while (runBegin < end)
    {
        float runMax = MaxOf(work[runBegin], axis);
        std::size_t runEnd = runBegin + 1;
        // Compared with the greatest end so far, not the previous box's: after 0 to 10 and 1 to 2,
        // a box starting at 9 still joins. Gaps up to the tolerance are bridged.
        while (runEnd < end && MinOf(work[runEnd], axis) <= m_tolerance + runMax)
        {
            runMax = std::max(runMax, MaxOf(work[runEnd], axis));
            ++runEnd;
        }
        // Boxes that form a run on this axis may still lie apart on the next, so the run is split
        // there first. Only a run on the last axis, or a single box, goes to the output.
        if (runEnd - runBegin > 1 && axis + 1 < axes)
            MergeRange(work, runBegin, runEnd, axis + 1, axes, out);
        else
        {
            Box merged = work[runBegin];
            for (std::size_t i = runBegin + 1; i < runEnd; ++i)
                merged += work[i];
            out.push_back(merged);
        }
        runBegin = runEnd;
    }
}
} // namespace Ardeval
