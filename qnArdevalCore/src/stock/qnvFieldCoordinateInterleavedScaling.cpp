/*
 * Derives the scaling of one interleaved division of an axis: the division owns every
 * divisionCount-th nail, beginning with nail divisionNumber.
 */
#include <qnArdevalCore/stock/qnvFieldCoordinateInterleavedScaling.h>

namespace Ardeval
{
template <class TScaling>
qnvFieldCoordinateInterleavedScaling<TScaling>::qnvFieldCoordinateInterleavedScaling(
    const TScaling& axis, const FieldInterleaving& division)
    : scaling(axis), interleaving(division)
{
    const std::int32_t s = division.divisionCount;
    const std::int32_t o = division.divisionNumber;
    // The first count % s divisions hold one nail more: 10 nails in 3 divisions give 4, 3 and 3.
    divisionScaling.count = axis.count / s + (o < axis.count % s ? 1 : 0);
    divisionScaling.spacing = static_cast<float>(s) * axis.spacing;
    divisionScaling.length = static_cast<float>(divisionScaling.count) * divisionScaling.spacing;
    divisionScaling.origin = static_cast<float>(o) * axis.spacing + axis.origin;
}

template struct qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>;
} // namespace Ardeval
