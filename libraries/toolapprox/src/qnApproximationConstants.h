#pragma once
// Numbers the profile builders share.
namespace cadcam
{
namespace approx
{
// Lines and arcs this short or small are not made; points this close to the
// axis lie on it.
constexpr double kGeometryEpsilon = 1e-12;
} // namespace approx
} // namespace cadcam
