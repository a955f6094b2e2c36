#pragma once
// The common part of the nail setters through which intersectors and
// conversions write a stock's nails.
#include "SolidIntersection/Intersectors/qnvNailCallback.h"

#include <cstdint>

namespace Ardeval
{
// What every nail setter carries: the callback chain it reports changes to
// (a fresh one forwards to its own do-nothing callback), three index words
// of the nail-set machinery (-1, 1, 0 until a setter uses them), whether a
// setter changed a nail, and the setter calls and changed nails so far.
class qnvNailSetAdapterBase
{
public:
    virtual ~qnvNailSetAdapterBase() = default;

    qnvNailCallbackCaller caller;
    std::int32_t nailIndex = -1;
    std::int32_t indexStep = 1;
    std::int32_t indexOffset = 0;
    // Mutable: the face kernels hold their setter by const reference.
    mutable bool changed = false;
    mutable std::int32_t nailsVisited = 0;
    mutable std::int32_t nailsLowered = 0;
};
} // namespace Ardeval
