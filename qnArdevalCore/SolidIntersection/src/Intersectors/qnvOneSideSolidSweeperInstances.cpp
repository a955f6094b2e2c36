// The face scanners and solid sweepers of the one-sided intersector's
// workpiece adapter, over the SSE2 lanes and their scalar twin.
#include "SolidIntersection/FaceScanning/internal/qnvFaceScannerImpl.h"
#include "SolidIntersection/Intersectors/qnvOneSideSolidSweepers.h"
#include "SolidIntersection/Sweepers/internal/qnvSolidSweepersImpl.h"

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
template class qnvFaceScanner<Solid::qnvAdapterScanner, qnvLanesSSE2>;
template class qnvFaceScanner<Solid::qnvAdapterScanner, qnvLanesScalar>;
} // namespace FaceScanning

namespace Solid
{
template class qnvEndDisc<qnvAdapterScanner>;
template class qnvCylinderSweeper<qnvAdapterScanner>;
template class qnvHalfSphereSweeper<qnvAdapterScanner>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
