#pragma once
// A 3D point transformed as a position by a row-major 4x4 matrix.
#include "cadcam/qnTPoint.h"

namespace cadcam
{
// (x, y, z, 1) times the matrix rows; divided by w' only when w' is not exactly 1.
qnTPoint3d<float> TransformPoint(const float (&matrix)[16], const qnTPoint3d<float>& point);
qnTPoint3d<double> TransformPoint(const double (&matrix)[16], const qnTPoint3d<double>& point);
} // namespace cadcam
