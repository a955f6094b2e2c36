#pragma once
// Numbers the profile builders share.
namespace cadcam
{
namespace approx
{
// Lines and arcs this short or small are not made; points this close to the
// axis lie on it.
constexpr double kGeometryEpsilon = 1e-12;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kPi = 3.141592653589793;
} // namespace approx
} // namespace cadcam
