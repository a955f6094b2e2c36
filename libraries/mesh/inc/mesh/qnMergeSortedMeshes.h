#pragma once
// Merges several meshes whose points are each sorted in the tolerant order
// into one destination in a single pass, joining points that coincide within
// the precision across the inputs, so that seams share their points.
#include "mesh/qnContainerMesh.h"

#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
// Every source is checked (units 3512, precision 3515) before the destination
// is touched, so a mismatch leaves it as it was.
void MergeSortedMeshes(qnContainerMeshD& destination, const std::vector<const qnContainerMeshD*>& sources);

// A sequence of auto pointers to meshes; an empty auto pointer throws
// "Accessing QN_NULL pointer" before anything changes.
template <typename Iterator> void MergeSortedMeshes(qnContainerMeshD& destination, Iterator first, Iterator last)
{
    if (first == last)
        return;
    std::vector<const qnContainerMeshD*> sources;
    for (Iterator it = first; it != last; ++it)
        sources.push_back(&**it);
    MergeSortedMeshes(destination, sources);
}
} // namespace cadcam
