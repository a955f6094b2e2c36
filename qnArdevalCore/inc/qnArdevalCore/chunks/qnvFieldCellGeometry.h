#pragma once
// Small single-precision geometry of one grid cell that the chunk code shares
// with the section walk and the turning healing. Pure functions, safe in
// parallel regions.
#include <cadcam/qnTPoint.h>

#include <cstdint>

namespace Ardeval
{
// a >= b; false when either is NaN.
inline bool IsNotBelow(float a, float b)
{
    return a >= b;
}

// Two surface rays leaving the border of a cell: A from pointA along
// (nA.y, -nA.x), B from pointB along (-nB.y, nB.x), each starting on its
// side (0 bottom y = min, 1 right x = max, 2 top y = max, 3 left x = min).
// tA and tB are their parameters where they meet, 3e38 where they never do,
// then shortened to the first other side each reaches. Returns 2 when a side
// shortened one of them, else 1.
std::int32_t ClipRayPairInCell(const cadcam::qnTPoint2d<float>& pointA, const cadcam::qnTPoint2d<float>& nA,
                               std::int16_t sideA, const cadcam::qnTPoint2d<float>& pointB,
                               const cadcam::qnTPoint2d<float>& nB, std::int16_t sideB,
                               const cadcam::qnTPoint2d<float>& cellMin, const cadcam::qnTPoint2d<float>& cellMax,
                               float& tA, float& tB);

// Normalises in place and returns the length; the zero vector throws
// qncadcamException 2189 and is left as it is.
float NormalizeVector2d(cadcam::qnTPoint2d<float>& v);
} // namespace Ardeval
