#pragma once
// The check of the revolved-stock contour tests that the engine refuses a
// contour with exactly the expected text: the refused call is a recorded
// success, another text, another exception type or no exception at all a
// fatal failure of the calling test, reported at this check's position.
#include <cadcam/qn2dContour.h>
#include <misc/qnstring.h>

namespace Ardeval
{
class qnvEngine;

namespace SetStockRevolved
{
// Sets the contour as a stock revolved about X.
void ExpectSetStockRevolvedError(qnvEngine& ardeval, const cadcam::qn2dContour<float>& contour,
                                 const misc::qnstring& expectedText);
} // namespace SetStockRevolved
} // namespace Ardeval
