#pragma once
// The fallbacks of the robust triangle check (qnCollPrimitiveGeo::Check) for
// a moving primitive whose kernel recorded a failure: the check of copies
// shrunk and grown by nine fine tolerances, then the motion in finer and
// finer sub-motions, perturbed while it is long and the nesting allows, and
// at last static positions along it. They work on the caller's clone.
#include "collprim/core/qnCheckRes.h"
#include "collprim/model/CollTriangle.h"
#include "collprim/model/qnCollPlacement.h"

namespace cc
{
class qnCollPrimitiveGeo;

namespace BetwPointsExcHandling
{
// The nesting counter of the calling thread, -1 between checks. One per
// operating-system thread: a thread runs one OpenMP thread number at a time,
// so no region size or nesting can leave it out of range.
struct CollCoreStaticData
{
    int nesting = -1;
};

CollCoreStaticData& GetCollCoreStaticData();

// Fills result from the shrunk copy; true while the fine check is still
// needed (a copy failed, or the shrunk answer is not inside the grown one).
bool CheckWithOffsets(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle, qnCheckRes& result);

// Whether the shrunk copy's answer a cannot be taken, given the grown b.
bool OffsetsUndecided(const qnCheckRes& a, const qnCheckRes& b);

// The primitive offset by distance (rough), moved by its motion, checked as
// pieces: the hull of their answers, or the first piece's failure (the
// result then carries it).
qnCheckRes CheckOffsetPrimitive(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle, double distance);

// The stepping check for the primitive's current motion at its fine
// tolerance.
qnCheckRes CheckInSteps(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle);

// Perturbation while the motion is longer than 50 fine steps and the
// nesting allows; else m, 2m, 4m, ... sub-motions (at most nine tries, m the
// travel over the primitive's larger radius, plus 1); else static positions
// one fine step apart.
qnCheckRes SteppedResult(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle,
                         const qnCollMotion& motion, double fineTolerance);

// The primitive grown by half a fine tolerance, moved along the motion
// perturbed by the direction of the nesting level, checked robustly.
qnCheckRes PerturbedResult(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle,
                           const qnCollMotion& motion);

// The perturbed motion: d = fine / 2 x the direction of level (0 to 9) added
// at the start and taken off at the end, on the points and on the axes
// (scaled by the height when it exceeds 1) before they are normalised.
qnCollMotion PerturbedMotion(const qnCollMotion& motion, double height, double fineTolerance, int level);
} // namespace BetwPointsExcHandling
} // namespace cc
