#pragma once
// A removal from a nail whose two new end points are given by parts, as a
// buffer of cut intervals holds them: each end's normal, stamp word and first
// flag byte. The end's template is what a fresh cut writes: deviation, chunk
// id and aux id unset, those three parts, the other flag bytes 0. It is built
// only where an element or a report takes it, so that the common cut of a
// nail of one interval (one end moves) needs one template and no call.
#include <cstdint>

namespace Ardeval
{
class qnvSurfaceElementList;
struct qnvIntervalContext;

struct qnvCutEnd
{
    const float* normal = nullptr;
    std::int32_t stamp = 0;
    std::uint8_t flag0 = 0;
};

// nail.SubtractInterval(from, to, lowerTemplate, upperTemplate, context) with
// the templates of lower and upper: the same result, elements, reports and
// render marks.
bool SubtractStampedInterval(qnvSurfaceElementList& nail, float from, float to, const qnvCutEnd& lower,
                             const qnvCutEnd& upper, const qnvIntervalContext& context);
} // namespace Ardeval
