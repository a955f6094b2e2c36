#pragma once
// How a segment of a revolved tool profile is swept, before any sweeper is
// made for it. A segment is given by its height extent dz >= 0 and its start
// and end radii (the caller clamps them at 0); h is the grid spacing of the
// field and h' = 0.9 h. With dr = |rStart - rEnd| and L^2 = dr^2 + dz^2:
// negligible when L^2 <= h'^2 (no sweeper); cylinder-like when it is not
// negligible, dr <= dz + 1e-6 and dr <= h' or dr <= 1e-5 max(|dz|, |rStart|,
// |rEnd|); ring-like when it is not negligible, dz < dr and |dz| <= h'.
// Single precision.
namespace Ardeval
{
bool IsNegligibleProfileSegment(float dz, float rStart, float rEnd, float h);
bool IsCylinderLikeProfileSegment(float dz, float rStart, float rEnd, float h);
bool IsRingLikeProfileSegment(float dz, float rStart, float rEnd, float h);
} // namespace Ardeval
