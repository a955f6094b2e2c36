// The face scanners of the intermediate field's four nail setters, over the
// SSE2 lanes and their scalar twin.
#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
#include "SolidIntersection/FaceScanning/qnvFieldCoordinateScanner.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
#define QN_FACE_SCANNER_INSTANCES(isLow, mirrored)                                                           \
    template class qnvFaceScanner<                                                                           \
        qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<isLow, mirrored>>, \
        qnvLanesSSE2>;                                                                                       \
    template class qnvFaceScanner<                                                                           \
        qnvTFieldCoordinateScanner_RangeAndBounding<qnvIntermediateDexelField::NailSetter<isLow, mirrored>>, \
        qnvLanesScalar>;

QN_FACE_SCANNER_INSTANCES(1, 0)
QN_FACE_SCANNER_INSTANCES(0, 1)
QN_FACE_SCANNER_INSTANCES(1, 1)
QN_FACE_SCANNER_INSTANCES(0, 0)
#undef QN_FACE_SCANNER_INSTANCES
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
