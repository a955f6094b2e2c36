#pragma once
// Between world boxes, nail index ranges and chunk sub-volume index ranges.
// Besides the chunk code the render sub-volumes, the stock refinement, the
// nail-neighbour triangulation and the mesh collision use them, so the
// arithmetic is fixed: nail k at k x spacing + origin (index made float
// first), sub-volume t begins at nail t x edge.
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>

#include <cadcam/qnBoundingBox.h>

#include <array>

namespace Ardeval
{
// From the first nail of sub-volume range.lo to the first nail of
// sub-volume range.hi - 1: the full extent of sub-volume k, shared upper
// layer included, is the range [k, k + 2). An empty range gives the empty box.
cadcam::qn3dBoundingBox<float> CreateSubVolumeBoxFromIndexRange(const SubVolumeRange& range,
                                                                const SubVolumeLayout& axes);
// The same box as the range [t, t + 2) in every axis; never empty.
cadcam::qn3dBoundingBox<float> CreateSubVolumeBox(const SubVolumeLayout& axes, std::int32_t i, std::int32_t j,
                                                  std::int32_t k);
// From the first to the last nail of the ranges (X, Y, Z); an empty range
// gives the empty box.
cadcam::qn3dBoundingBox<float> CreateNailBoxFromIndexRange(const std::array<RangeI, 3>& range,
                                                           const qnFieldCoordinateScaling3d& scalings);
// The sub-volumes whose nails the box meets, clamped to the grid.
SubVolumeRange ComputeNailIndexRangesForBox(const SubVolumeLayout& axes, const cadcam::qn3dBoundingBox<float>& box);
// One axis of ComputeNailIndexRangesForBox.
RangeI GetSubVolumeIndexRangeForInterval(const SubVolumeAxis& axis, float low, float high);
} // namespace Ardeval
