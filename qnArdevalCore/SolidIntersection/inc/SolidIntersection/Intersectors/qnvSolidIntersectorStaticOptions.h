#pragma once
// The options an intersector is built for, kept unchanged for its lifetime.
// IsCompatible decides whether an intersector built with these options (the
// candidate) may serve calls made with other options (the reference):
// offsets both zero or both non-zero and within 1e-6 of each other, equal
// interleavings, exactly equal cutValue (a NaN never matches), a shared buffer
// where the reference asks for one, and a vertical axis only for a vertical
// reference. radialOffset, use3AxisIntersectors, stampInterpolationFlag and
// additive take no part. Every comparison is in single precision.
#include <qnArdevalCore/stock/FieldInterleaving.h>

namespace Ardeval
{
struct qnvSolidIntersectorStaticOptions
{
    // The interleaved pass over the grid rows that the intersector serves.
    FieldInterleaving interleaving;
    // Every tool surface moved outward (negative: inward); within 1e-6 of 0: none.
    float offset = 0.0f;
    // Radial widening of a revolved profile before it becomes sweepers.
    float radialOffset = 0.0f;
    // Cutting tolerance; the stamp interpolator derives its step count from it.
    float cutValue = 0.0f;
    // Write into the pool's shared intermediate field: every move applies at once.
    bool useSharedBuffer = false;
    // The 3-axis collection was asked for; a cache key, read by no intersector.
    bool use3AxisIntersectors = false;
    // The tool axis is +Z at both ends of the move.
    bool verticalAxis = false;
    bool stampInterpolationFlag = false;
    bool additive = false;

    bool IsCompatible(const qnvSolidIntersectorStaticOptions& reference) const;
};
} // namespace Ardeval
