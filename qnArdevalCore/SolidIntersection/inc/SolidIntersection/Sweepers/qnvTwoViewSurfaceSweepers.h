#pragma once
// The surface sweepers over the intermediate field's four nail setters and
// their two-view pairs. Type 1 pairs the plain setters and hands both views
// the scene as it is: the low ends keep the lowest, the high ends the
// highest height of the surface's lower faces. Type 2 pairs the mirrored
// setters and hands both views the z-mirrored scene, so both ends take the
// upper faces. Instantiated once in the library.
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"
#include "SolidIntersection/Sweepers/qnvSurfaceSweepers.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
template <int isLow, int mirrored>
using qnvFieldScanner =
    qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<isLow, mirrored>>;

using qnvTwoViewCylinderSurfaceSweeper =
    qnvTwoViewSweeper<qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 0>>,
                      qnvCylinderSurfaceSweeper<qnvFieldScanner<0, 0>>, qnvAsIs, qnvAsIs>;
using qnvTwoViewMirroredCylinderSurfaceSweeper =
    qnvTwoViewSweeper<qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 1>>,
                      qnvCylinderSurfaceSweeper<qnvFieldScanner<0, 1>>, qnvMirroredZ, qnvMirroredZ>;
using qnvTwoViewRingSurfaceSweeper =
    qnvTwoViewSweeper<qnvRingSurfaceSweeper<qnvFieldScanner<1, 0>>,
                      qnvRingSurfaceSweeper<qnvFieldScanner<0, 0>>, qnvAsIs, qnvAsIs>;
using qnvTwoViewMirroredRingSurfaceSweeper =
    qnvTwoViewSweeper<qnvRingSurfaceSweeper<qnvFieldScanner<1, 1>>,
                      qnvRingSurfaceSweeper<qnvFieldScanner<0, 1>>, qnvMirroredZ, qnvMirroredZ>;

#define QN_SURFACE_SWEEPER_EXTERNS(isLow, mirrored)                                                          \
    extern template class qnvCylinderSurfaceSweeper<qnvFieldScanner<isLow, mirrored>>;                       \
    extern template class qnvRingSurfaceSweeper<qnvFieldScanner<isLow, mirrored>>;
QN_SURFACE_SWEEPER_EXTERNS(1, 0)
QN_SURFACE_SWEEPER_EXTERNS(0, 1)
QN_SURFACE_SWEEPER_EXTERNS(1, 1)
QN_SURFACE_SWEEPER_EXTERNS(0, 0)
#undef QN_SURFACE_SWEEPER_EXTERNS
extern template class qnvProfileFiller<qnvFieldScanner<1, 0>>;
extern template class qnvProfileFiller<qnvFieldScanner<0, 0>>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
