#pragma once
// The length below which the profile tools see no difference: a point this
// close to a surface counts as on it, a radius or height this small as zero.
namespace prof
{
namespace intern
{
constexpr double kAufFlaeche = 1e-9;
} // namespace intern
} // namespace prof
