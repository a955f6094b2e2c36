#pragma once
// Separating-axis test of a float triangle against a box given by centre,
// unit axes (the rows of the matrix) and half extents. No tolerance: touching
// shapes overlap.
#include "cadcam/qnTPoint.h"

namespace cadcam
{
using qnTriangle3f = qnTPoint3d<float>[3];
using qnBoxAxes3f = float[3][3];

// The cheaper aligned path when the axes are exactly the identity.
bool TriangleOverlapsBox(const qnTriangle3f& triangle, const qnTPoint3d<float>& centre, const qnBoxAxes3f& axes,
                         const qnTPoint3d<float>& halfExtents);
bool IsIdentityAxes(const qnBoxAxes3f& axes);
bool TriangleOverlapsAlignedBox(const qnTriangle3f& triangle, const qnTPoint3d<float>& centre,
                                const qnTPoint3d<float>& halfExtents);
bool TriangleOverlapsOrientedBox(const qnTriangle3f& triangle, const qnTPoint3d<float>& centre,
                                 const qnBoxAxes3f& axes, const qnTPoint3d<float>& halfExtents);
} // namespace cadcam
