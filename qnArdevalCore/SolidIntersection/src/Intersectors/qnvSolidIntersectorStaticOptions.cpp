/*
 * Compares two sets of static options; the relation runs one way, so swapping the two sides can
 * change the answer.
 */
#include "SolidIntersection/Intersectors/qnvSolidIntersectorStaticOptions.h"

#include "SolidIntersection/qnvSITolerances.h"

#include <cmath>

namespace Ardeval
{
bool qnvSolidIntersectorStaticOptions::IsCompatible(const qnvSolidIntersectorStaticOptions& reference) const
{
    const bool noOffset = std::fabs(offset) <= SI::kZeroTolerance;
    const bool referenceNoOffset = std::fabs(reference.offset) <= SI::kZeroTolerance;
    if (noOffset != referenceNoOffset)
        return false;
    // Also between two zero offsets: 0.9e-6 and -0.9e-6 do not match.
    if (!(std::fabs(offset - reference.offset) <= SI::kZeroTolerance))
        return false;
    if (interleaving != reference.interleaving)
        return false;
    // Written as a negated equality, so a NaN cut value matches nothing, not even itself.
    if (!(cutValue == reference.cutValue))
        return false;
    // A reference without the shared buffer is accepted either way; only its demand for one is
    // binding.
    if (reference.useSharedBuffer && !useSharedBuffer)
        return false;
    if (verticalAxis && !reference.verticalAxis)
        return false;
    return true;
}
} // namespace Ardeval
