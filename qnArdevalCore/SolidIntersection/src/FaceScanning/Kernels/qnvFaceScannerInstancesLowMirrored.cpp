// The face scanners over the intermediate field's nail setter of the low end, z-mirrored,
// with the SSE2 lanes and with their scalar twin. One file per nail setter, so
// that no single unit holds up the build.
#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
template class qnvFaceScanner<
    qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<1, 1>>, qnvLanesSSE2>;
template class qnvFaceScanner<
    qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<1, 1>>, qnvLanesScalar>;
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
