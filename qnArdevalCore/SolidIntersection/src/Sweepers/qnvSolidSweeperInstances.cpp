// The solid sweepers of the two-sided intersector's two views.
#include "SolidIntersection/Sweepers/internal/qnvSolidSweepersImpl.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
template class qnvEndDisc<qnvLowScanner>;
template class qnvEndDisc<qnvHighScanner>;
template class qnvCylinderSweeper<qnvLowScanner>;
template class qnvCylinderSweeper<qnvHighScanner>;
template class qnvHalfSphereSweeper<qnvLowScanner>;
template class qnvHalfSphereSweeper<qnvHighScanner>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
