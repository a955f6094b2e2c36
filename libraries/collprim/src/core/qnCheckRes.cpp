/*
 * Carries the outcome of a collision check as a hit flag with its interval, or as an attached
 * exception when no interval was found. Copies clone the exception instead of sharing it.
 */
#include "collprim/core/qnCheckRes.h"

#include <algorithm>

namespace cc
{
namespace
{
misc::qnAutoPointer<CollCoreException> CopyOf(const misc::qnAutoPointer<CollCoreException>& e)
{
    if (e.IsNull())
        return misc::qnAutoPointer<CollCoreException>();
    return misc::qnAutoPointer<CollCoreException>(new CollCoreException(*e));
}
} // namespace

qnCheckRes::qnCheckRes(const qnCheckRes& other)
    : collides(other.collides), start(other.start), end(other.end), exception(CopyOf(other.exception))
{
}

qnCheckRes& qnCheckRes::operator=(const qnCheckRes& other)
{
    if (this == &other)
        return *this;
    collides = other.collides;
    start = other.start;
    end = other.end;
    exception = CopyOf(other.exception);
    return *this;
}

qnCheckRes::~qnCheckRes() = default;

void qnCheckRes::SetException(CollError error)
{
    exception = misc::qnAutoPointer<CollCoreException>(new CollCoreException(error));
}

// Code 0 gives a default result and code 2 reads both interval entries; any other code becomes a
// ProfCollInterval exception without touching the interval.
qnCheckRes qnCheckRes::FromContactCode(int code, const double* interval)
{
    if (code == 0)
        return qnCheckRes();
    if (code == 2)
        return qnCheckRes(true, interval[0], interval[1]);
    qnCheckRes failed;
    failed.SetException(CollError::ProfCollInterval);
    return failed;
}

qnCheckRes qnCheckRes::Intersect(const qnCheckRes& other) const
{
    // Bounds are inclusive: 0 to 0.4 against 0.4 to 1 gives a hit from 0.4 to 0.4.
    if (collides && other.collides && end >= other.start && other.end >= start)
        return qnCheckRes(true, std::max(start, other.start), std::min(end, other.end));
    return qnCheckRes();
}

void qnCheckRes::MergeHull(const qnCheckRes& piece)
{
    // Misses leave the hull alone. Gaps are swallowed: merging 0 to 0.2 with 0.6 to 1 gives 0 to
    // 1.
    if (!piece.collides)
        return;
    collides = true;
    start = std::min(start, piece.start);
    end = std::max(end, piece.end);
}
} // namespace cc
