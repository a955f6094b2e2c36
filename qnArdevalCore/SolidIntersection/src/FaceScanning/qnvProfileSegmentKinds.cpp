/*
 * Sorts a profile segment with height dz and radii rStart and rEnd by comparing its length, radius
 * change and height with the grid spacing h, so that short, steep and flat pieces can be told
 * apart.
 */
#include "SolidIntersection/FaceScanning/qnvProfileSegmentKinds.h"

#include "SolidIntersection/qnvSITolerances.h"

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
// Less than 0.9 grid spacings is too short to reach a nail of its own.
float ReducedSpacing(float h)
{
    return 0.9f * h;
}

bool IsShorterThan(float dz, float dr, float reduced)
{
    return dr * dr + dz * dz <= reduced * reduced;
}
} // namespace

bool IsNegligibleProfileSegment(float dz, float rStart, float rEnd, float h)
{
    return IsShorterThan(dz, std::fabs(rStart - rEnd), ReducedSpacing(h));
}

bool IsCylinderLikeProfileSegment(float dz, float rStart, float rEnd, float h)
{
    const float reduced = ReducedSpacing(h);
    const float dr = std::fabs(rStart - rEnd);
    if (IsShorterThan(dz, dr, reduced) || dr > dz + SI::kZeroTolerance)
        return false;
    if (dr <= reduced)
        return true;
    return dr <= std::max(std::max(std::fabs(dz), std::fabs(rStart)), std::fabs(rEnd)) * 1e-5f;
}

bool IsRingLikeProfileSegment(float dz, float rStart, float rEnd, float h)
{
    const float reduced = ReducedSpacing(h);
    const float dr = std::fabs(rStart - rEnd);
    // With h = 1 the limit is 0.9: dz 0.5 with a radius change of 2 is a ring, while 2 and 2 is
    // neither ring nor cylinder.
    return !IsShorterThan(dz, dr, reduced) && dz < dr && std::fabs(dz) <= reduced;
}
} // namespace Ardeval
