#pragma once
// The healing pass of the three-direction stock. Its three nail directions
// describe the same material; after operations that write them apart the
// copies can disagree. The pass checks the render sub-volumes that cover a
// box, heals the failing ones with the cell healer's first method, retries
// what still fails with the second, and with throwOnFailure refuses a stock
// that keeps disagreeing.
//
// Checking runs in parallel and only reads; the heals run afterwards on the
// calling thread in (X, Y, Z) box order, so the nails and the failing boxes
// are the same for every thread count.
#include <cadcam/qnBoundingBox.h>

#include <array>
#include <cstdint>
#include <vector>

class qnIProgressHandlerBase;

namespace Ardeval
{
class qnvExtFieldWorkpiece;

// Half-open nail index ranges {x0, x1, y0, y1, z0, z1}: sub-volume k of s
// nails covers [k s, (k + 1) s + 1), its shared upper layer included.
using qnvHealNailBox = std::array<std::int32_t, 6>;

// Nothing while "Heal" is off. Otherwise checks the sub-volumes (g, i, j)
// of every first-axis index g whose second- and third-axis indices meet the
// box; parallel unless "HealParallel" is off or a parallel region is already
// active. A handler gets job type 2 and the first-axis count as step count.
// With throwOnFailure the first box (in order) that still fails after the
// second method throws "Stock cannot be imported properly! ...". The boxes
// the first method could not heal are appended to `failing` when given.
void HealStockInBox(qnvExtFieldWorkpiece& stock, bool throwOnFailure, qnIProgressHandlerBase* handler,
                    const cadcam::qn3dBoundingBox<float>& box, std::vector<qnvHealNailBox>* failing = nullptr);
} // namespace Ardeval
