/*
 * Builds a field from an axial and a radial scaling, with one changed flag, initially false, per
 * axial count for the ortho nails and per radial count for the parallel ones; negative counts give
 * none.
 */
#include <qnArdevalCore/turning/qnvTurningFieldWithoutExtField.h>

#include <algorithm>

namespace Ardeval
{
qnvTurningFieldWithoutExtField::qnvTurningFieldWithoutExtField(
    const ArdevalUtil::qnFieldCoordinateScaling& axialScaling,
    const ArdevalUtil::qnFieldCoordinateScaling& radialScaling)
    : field(axialScaling, 0.0f, radialScaling, 0.0f),
      changedOrthoNails(static_cast<std::size_t>(std::max(axialScaling.count, 0)), false),
      changedParallelNails(static_cast<std::size_t>(std::max(radialScaling.count, 0)), false)
{
}

// The bit vectors go first, then the two fields.
qnvTurningFieldWithoutExtField::~qnvTurningFieldWithoutExtField()
{
    changedOrthoNails.clear();
    changedParallelNails.clear();
}
} // namespace Ardeval
