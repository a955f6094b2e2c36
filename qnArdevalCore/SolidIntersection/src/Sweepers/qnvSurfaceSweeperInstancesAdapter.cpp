// The surface sweepers over the one-sided intersector's workpiece adapter. The
// instances are spread over three files so that no single unit holds up the
// build.
#include "SolidIntersection/Sweepers/internal/qnvSurfaceSweeperScannerNames.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
template class qnvCylinderSurfaceSweeper<qnvAdapterScanner>;
template class qnvRingSurfaceSweeper<qnvAdapterScanner>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
