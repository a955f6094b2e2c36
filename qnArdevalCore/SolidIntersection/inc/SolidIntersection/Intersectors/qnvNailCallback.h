#pragma once
// The per-nail report of the whole engine. Every operation that changes a
// piece of a nail, or only finds what a tool would meet there, reports it once
// through OnNail: the nail's grid indices, then two groups of {from, to,
// attributes at from, attributes at to, kind}. A group whose heights are equal
// describes no material. Kinds: 0 an interval end moved (old, new height),
// 1 a 3-axis top lowered (new, old), 2 a whole interval removed, 3 a hole cut
// inside one interval, 4 as 1 but report-only (the height stays), 5 and 6 the
// intervals a query meets (5: the one that begins below it), 7 the one interval
// that holds the whole queried interval.
//
// Nail walkers embed a qnvNailCallbackCaller, a value that carries the nail
// being processed and the base height of its direction, and forward through
// it: Call adds heightOffset to all four heights. A caller never points at
// nothing: by default, and whenever it is copied from a caller that forwarded
// into its own do-nothing callback, it forwards into its own.
//
// Callbacks are owned by whoever registered them and destroyed through their
// concrete type; requests, intersectors and walkers only point at them.
#include "SolidIntersection/Intersectors/qnvSolidIntersectionFwd.h"

#include <cstdint>

namespace Ardeval
{
class qnvAbstractNailCallback
{
public:
    virtual void OnNail(std::int32_t nailA, std::int32_t nailB, float from1, float to1,
                        const qnvVertexData* fromAttributes1, const qnvVertexData* toAttributes1,
                        std::int32_t kind1, float from2, float to2, const qnvVertexData* fromAttributes2,
                        const qnvVertexData* toAttributes2, std::int32_t kind2) = 0;
    // Before a batch of `count` moves is simulated.
    virtual void OnStartMoves(std::uint64_t count) = 0;
    // Before the move is intersected.
    virtual void OnNewMove(const qnvToolMove& move) = 0;
    // The nail direction that the following OnNail calls describe.
    virtual void SetNailDirection(const qnvCoordinateSelector& direction) = 0;

    // The cuts of every move must be applied when that move is simulated.
    bool needsImmediateResults = false;
    // The callback may be called from several threads at once.
    bool allowsParallelMoves = true;

protected:
    qnvAbstractNailCallback() = default;
    qnvAbstractNailCallback(const qnvAbstractNailCallback&) = default;
    qnvAbstractNailCallback& operator=(const qnvAbstractNailCallback&) = default;
    // Not virtual: owners destroy callbacks through their concrete type.
    ~qnvAbstractNailCallback() = default;
};

class qnvNailCallbackDoNothing : public qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*,
                std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const qnvToolMove&) override {}
    void SetNailDirection(const qnvCoordinateSelector&) override {}
};

class qnvNailCallbackCaller final
{
public:
    qnvNailCallbackCaller() noexcept : target(&doNothing) {}
    // Forwards to `callback`, or to the own do-nothing callback when it is null.
    explicit qnvNailCallbackCaller(qnvAbstractNailCallback* callback, float offset = 0.0f) noexcept
        : target(callback != nullptr ? callback : &doNothing), heightOffset(offset)
    {
    }
    qnvNailCallbackCaller(const qnvNailCallbackCaller& other) noexcept
        : doNothing(other.doNothing), target(other.AdoptedTarget(*this)), heightOffset(other.heightOffset),
          nailA(other.nailA), nailB(other.nailB)
    {
    }
    qnvNailCallbackCaller& operator=(const qnvNailCallbackCaller& other) noexcept
    {
        doNothing = other.doNothing;
        target = other.AdoptedTarget(*this);
        heightOffset = other.heightOffset;
        nailA = other.nailA;
        nailB = other.nailB;
        return *this;
    }

    // Forwards one report to the target with heightOffset added to the four
    // heights; indices, attributes and kinds pass unchanged.
    virtual void Call(std::int32_t indexA, std::int32_t indexB, float from1, float to1,
                      const qnvVertexData* fromAttributes1, const qnvVertexData* toAttributes1,
                      std::int32_t kind1, float from2, float to2, const qnvVertexData* fromAttributes2,
                      const qnvVertexData* toAttributes2, std::int32_t kind2) const
    {
        target->OnNail(indexA, indexB, from1 + heightOffset, to1 + heightOffset, fromAttributes1,
                       toAttributes1, kind1, from2 + heightOffset, to2 + heightOffset, fromAttributes2,
                       toAttributes2, kind2);
    }

    qnvAbstractNailCallback* GetTarget() const noexcept { return target; }
    // A null callback aims the caller at its own do-nothing callback.
    void SetTarget(qnvAbstractNailCallback* callback) noexcept
    {
        target = callback != nullptr ? callback : &doNothing;
    }
    const qnvNailCallbackDoNothing& GetDoNothing() const noexcept { return doNothing; }
    bool TargetsDoNothing() const noexcept { return target == &doNothing; }

private:
    // The target a copy into `copy` gets: this caller's own do-nothing
    // callback becomes the copy's own.
    qnvAbstractNailCallback* AdoptedTarget(qnvNailCallbackCaller& copy) const noexcept
    {
        return TargetsDoNothing() ? &copy.doNothing : target;
    }

    qnvNailCallbackDoNothing doNothing;
    qnvAbstractNailCallback* target;

public:
    // Base height of the nail direction: elements store heights relative to it.
    float heightOffset = 0.0f;
    // Grid indices of the nail being processed; walkers set them per nail.
    std::int32_t nailA = 0;
    std::int32_t nailB = 0;
};
} // namespace Ardeval
