#pragma once
// The answer of a check: whether the primitive collides and, along a motion,
// the range [start, end] of the motion parameter in which it does. The empty
// result is {false, 1, 0}. A result that carries an exception carries no
// answer: callers look at the exception first, and decide by `collides`,
// never by the interval alone. Copies never share an exception: copying makes
// a new one from the recorded one.
#include "collprim/core/qnCollCoreException.h"

#include <misc/qnAutoPointer.h>

namespace cc
{
struct qnCheckRes
{
    bool collides = false;
    double start = 1.0;
    double end = 0.0;
    misc::qnAutoPointer<CollCoreException> exception;

    qnCheckRes() = default;
    qnCheckRes(bool collides, double start, double end) : collides(collides), start(start), end(end) {}
    qnCheckRes(const qnCheckRes& other);
    qnCheckRes(qnCheckRes&& other) noexcept = default;
    qnCheckRes& operator=(const qnCheckRes& other);
    qnCheckRes& operator=(qnCheckRes&& other) noexcept = default;
    virtual ~qnCheckRes();

    bool HasException() const { return !exception.IsNull(); }
    void SetException(CollError error);

    // 0: the empty result; 2: {true, [interval[0], interval[1]]}; any other
    // code: the empty result with the exception 7001.
    static qnCheckRes FromContactCode(int code, const double* interval);

    // The overlap of two colliding results (touching counts), else the empty
    // result; exceptions are not taken over.
    qnCheckRes Intersect(const qnCheckRes& other) const;

    // Widens this result to the hull of itself and a colliding piece; a piece
    // that does not collide changes nothing.
    void MergeHull(const qnCheckRes& piece);
};
} // namespace cc
