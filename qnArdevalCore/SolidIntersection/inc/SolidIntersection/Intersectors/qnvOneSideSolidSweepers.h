#pragma once
// The solid sweepers over the one-sided intersector's workpiece adapter:
// they lower the 3-axis stock's nail tops directly. Instantiated once in the
// library.
#include "SolidIntersection/Intersectors/qnvSolidIntersectorOneSide.h"
#include "SolidIntersection/Sweepers/qnvSolidSweepers.h"
#include "SolidIntersection/Sweepers/qnvSurfaceSweepers.h"

namespace Ardeval
{
namespace SI
{
namespace Solid
{
using qnvAdapterScanner = qnvSolidIntersectorOneSide::Scanner;

extern template class qnvEndDisc<qnvAdapterScanner>;
extern template class qnvCylinderSweeper<qnvAdapterScanner>;
extern template class qnvHalfSphereSweeper<qnvAdapterScanner>;
extern template class qnvConeSweeper<qnvAdapterScanner>;
// The surface kinds of solid type 1.
extern template class qnvCylinderSurfaceSweeper<qnvAdapterScanner>;
extern template class qnvRingSurfaceSweeper<qnvAdapterScanner>;
} // namespace Solid
} // namespace SI
} // namespace Ardeval
