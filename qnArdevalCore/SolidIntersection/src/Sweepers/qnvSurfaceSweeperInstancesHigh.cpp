// The surface sweepers over the intermediate field's nail setters of the high
// end. The instances are spread over three files so that no single unit holds
// up the build.
#include "SolidIntersection/Sweepers/internal/qnvSurfaceSweeperScannerNames.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
template class qnvCylinderSurfaceSweeper<qnvFieldScanner<0, 1>>;
template class qnvRingSurfaceSweeper<qnvFieldScanner<0, 1>>;
template class qnvCylinderSurfaceSweeper<qnvFieldScanner<0, 0>>;
template class qnvRingSurfaceSweeper<qnvFieldScanner<0, 0>>;
template class qnvProfileFiller<qnvFieldScanner<0, 0>>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
