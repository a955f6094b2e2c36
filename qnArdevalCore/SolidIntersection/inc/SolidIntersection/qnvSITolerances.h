#pragma once
// The fixed tolerances of the solid intersection, in single precision. The
// XY and Z tolerances must stay apart: a z component counts as zero ten times
// further from zero than an x or y component.
#include <cmath>

namespace Ardeval
{
namespace SI
{
// A length, a radius, an x or y component or an offset this close to 0 is 0.
constexpr float kZeroTolerance = 1e-6f;
// A z component this close to 0 makes a direction horizontal.
constexpr float kZTolerance = 1e-5f;
// A move is perpendicular to the tool axis when the dot product of the unit
// directions lies this close to 0.
constexpr float kPerpendicularTolerance = 1e-5f;
// A move is parallel to the tool axis when the squared cross product of the
// unit directions stays below this.
constexpr float kParallelCrossTolerance2 = 1e-10f;

// All three components within kZeroTolerance of 0: no usable orientation.
inline bool IsNullVector(float x, float y, float z)
{
    return std::fabs(x) <= kZeroTolerance && std::fabs(y) <= kZeroTolerance && std::fabs(z) <= kZeroTolerance;
}
} // namespace SI
} // namespace Ardeval
