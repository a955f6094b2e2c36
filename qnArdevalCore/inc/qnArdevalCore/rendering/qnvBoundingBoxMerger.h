#pragma once
// Merges float boxes that touch or overlap, within a tolerance, into their
// unions, in place. Along the first axis the boxes are sorted by their
// minimum and cut into runs: a box joins the run while its minimum is at
// most the tolerance plus the largest maximum already in it. A run of one
// box, or any run on the last axis considered, is written as the union of
// its boxes; a longer run on an earlier axis is split the same way along the
// next axis. Merge3d considers x, y and z, Merge2d x and y only. Boxes that
// do not merge keep their order when they come sorted by their minima.
#include <cadcam/qnBoundingBox.h>

#include <vector>

namespace Ardeval
{
class qnvBoundingBoxMerger
{
public:
    using Box = cadcam::qn3dBoundingBox<float>;

    explicit qnvBoundingBoxMerger(float tolerance) : m_tolerance(tolerance) {}

    void Merge3d(std::vector<Box>& boxes) const { Merge(boxes, 3); }
    void Merge2d(std::vector<Box>& boxes) const { Merge(boxes, 2); }

private:
    void Merge(std::vector<Box>& boxes, int axes) const;
    void MergeRange(std::vector<Box>& work, std::size_t begin, std::size_t end, int axis, int axes,
                    std::vector<Box>& out) const;

    float m_tolerance;
};
} // namespace Ardeval
