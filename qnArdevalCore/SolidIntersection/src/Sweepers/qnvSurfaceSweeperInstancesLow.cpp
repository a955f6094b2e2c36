// The surface sweepers over the intermediate field's nail setters of the low
// end. The instances are spread over three files so that no single unit holds
// up the build.
#include "SolidIntersection/Sweepers/internal/qnvSurfaceSweeperScannerNames.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
template class qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 0>>;
template class qnvRingSurfaceSweeper<qnvFieldScanner<1, 0>>;
template class qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 1>>;
template class qnvRingSurfaceSweeper<qnvFieldScanner<1, 1>>;
template class qnvProfileFiller<qnvFieldScanner<1, 0>>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
