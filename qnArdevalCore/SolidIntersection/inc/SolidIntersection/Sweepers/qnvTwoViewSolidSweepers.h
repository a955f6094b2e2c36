#pragma once
// The solid sweepers over the intermediate field's nail setters and their
// two-view pairs: the first view writes the lowest heights into the nodes'
// lower ends, the second sees the scene mirrored in z and writes the
// highest into the upper ends. Instantiated once in the library.
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"
#include "SolidIntersection/Sweepers/qnvSolidSweepers.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
using qnvLowScanner = qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<1, 0>>;
using qnvHighScanner = qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<0, 1>>;

using qnvTwoViewCylinderSweeper =
    qnvTwoViewSweeper<qnvCylinderSweeper<qnvLowScanner>, qnvCylinderSweeper<qnvHighScanner>, qnvAsIs, qnvMirroredZ>;
using qnvTwoViewHalfSphereSweeper = qnvTwoViewSweeper<qnvHalfSphereSweeper<qnvLowScanner>,
                                                      qnvHalfSphereSweeper<qnvHighScanner>, qnvAsIs, qnvMirroredZ>;

extern template class qnvEndDisc<qnvLowScanner>;
extern template class qnvEndDisc<qnvHighScanner>;
extern template class qnvCylinderSweeper<qnvLowScanner>;
extern template class qnvCylinderSweeper<qnvHighScanner>;
extern template class qnvHalfSphereSweeper<qnvLowScanner>;
extern template class qnvHalfSphereSweeper<qnvHighScanner>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
