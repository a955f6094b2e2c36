#pragma once
// Takes the tool intervals of a rasterised mesh-tool segment (consecutive
// element pairs of each segment nail) out of the stock's nails with the same
// grid indices, or in test mode only reports what they meet. Only the rows of
// the caller's interleave are walked, so threads with different offsets never
// share a row; each marks groups only in its own intersection structure.
// Segment nails outside the stock's grid are skipped. Result: whether any
// interval removed (or met) material.
#include <qnArdevalCore/stock/FieldInterleaving.h>

namespace Ardeval
{
class qnvListSurfaceSegment;
class qnvExtFieldWorkpiece;
class qnvFieldWorkpiece;
class qnvExtFieldRenderUpdateProxy;
class qnvAbstractNailCallback;

// Three-direction stock, nail direction 0 (X), 1 (Y) or 2 (Z). Callers run
// 2, 1, 0 and OR the results.
bool SubtractSegmentNailDir0(qnvExtFieldWorkpiece& stock, const qnvListSurfaceSegment& segment,
                             float snapTolerance, const FieldInterleaving& interleave,
                             const qnvExtFieldRenderUpdateProxy& renderUpdate, bool cut,
                             qnvAbstractNailCallback& callback);
bool SubtractSegmentNailDir1(qnvExtFieldWorkpiece& stock, const qnvListSurfaceSegment& segment,
                             float snapTolerance, const FieldInterleaving& interleave,
                             const qnvExtFieldRenderUpdateProxy& renderUpdate, bool cut,
                             qnvAbstractNailCallback& callback);
bool SubtractSegmentNailDir2(qnvExtFieldWorkpiece& stock, const qnvListSurfaceSegment& segment,
                             float snapTolerance, const FieldInterleaving& interleave,
                             const qnvExtFieldRenderUpdateProxy& renderUpdate, bool cut,
                             qnvAbstractNailCallback& callback);
// 3-axis stock: cutting lowers a nail's top to the interval's lower end, or
// to the stock's bottom when that end lies below it, when that is below the
// top; testing reports contact when the top lies within the interval.
bool SubtractSegment(qnvFieldWorkpiece& stock, const qnvListSurfaceSegment& segment, float snapTolerance,
                     const FieldInterleaving& interleave, const qnvExtFieldRenderUpdateProxy& renderUpdate,
                     bool cut, qnvAbstractNailCallback& callback);

// The first row >= j0 with row mod step = offset.
std::int32_t FirstInterleavedRow(std::int32_t j0, const FieldInterleaving& interleave);
} // namespace Ardeval
