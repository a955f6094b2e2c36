#pragma once
// A removal from a nail whose two new end points are given by parts, as a
// buffer of cut intervals holds them: each end's normal, stamp word and first
// flag byte. The end's template is what a fresh cut writes: deviation, chunk
// id and aux id unset, those three parts, the other flag bytes 0. It is built
// only where an element or a report takes it. SubtractStampedInterval gives
// what SubtractInterval gives with the two templates (result, elements,
// reports, render marks); the common cut of a nail of one interval, one end
// moving, is done inline, every other case out of line.
//
// interval_steps holds the steps the interval operations share.
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Ardeval
{
struct qnvCutEnd
{
    const float* normal = nullptr;
    std::int32_t stamp = 0;
    std::uint8_t flag0 = 0;
};

namespace interval_steps
{
// Inverted by less than this, an interval becomes the empty one at `from`.
constexpr float kInvertedTolerance = 1e-4f;
// Template normals this close to flat along the nail are tilted to +-kTilt.
constexpr float kListFlatNormal = 1e-6f;
constexpr float kTilt = 1e-5f;

inline bool IsNaN(float value)
{
    return value != value;
}

// Step 1 of every changing operation: false when the interval is unusable.
inline bool PrepareInterval(float from, float& to)
{
    if (IsNaN(from) || IsNaN(to))
        return false;
    if (from >= to)
    {
        if (!(from - to < kInvertedTolerance))
            return false;
        to = from;
    }
    return true;
}

// The new surface below a removal must face up, the one above it down.
inline bool PrepareLowerNormal(float& n)
{
    if (std::fabs(n) <= kListFlatNormal)
        n = kTilt;
    return n > 0.0f;
}

inline bool PrepareUpperNormal(float& n)
{
    if (std::fabs(n) <= kListFlatNormal)
        n = -kTilt;
    return n < 0.0f;
}

// The removal search on a nail of one interval: lo = first element above
// from, hi = first at or after lo at or above to, then the ends inside
// material snapped outward onto an end point within the tolerance.
inline void SearchOneInterval(const qnvSurfaceElement* e, float from, float to, float tolerance,
                              std::size_t& lo, std::size_t& hi)
{
    const float a = e[0].height, b = e[1].height;
    if (from < a)
        lo = 0;
    else if (from < b)
        lo = 1;
    else
    {
        lo = hi = 2;
        return;
    }
    if (to <= e[lo].height)
        hi = lo;
    else if (lo == 0 && to <= b)
        hi = 1;
    else
        hi = 2;
    if (lo == 1 && std::fabs(a - from) <= tolerance)
        lo = 0;
    if (hi == 1 && std::fabs(b - to) <= tolerance)
        hi = 2;
}

inline void Report(const qnvIntervalContext& c, float a1, float b1, const qnvVertexData* da1,
                   const qnvVertexData* db1, std::int32_t kind1, float a2, float b2, const qnvVertexData* da2,
                   const qnvVertexData* db2, std::int32_t kind2)
{
    // The caller's own do-nothing callback hears nothing: skip the two calls.
    if (c.nailCallback.TargetsDoNothing())
        return;
    c.nailCallback.Call(c.nailCallback.nailA, c.nailCallback.nailB, a1, b1, da1, db1, kind1, a2, b2, da2, db2,
                        kind2);
}

inline void MarkRender(const qnvIntervalContext& c, float lo, float hi)
{
    const qnvExtFieldRenderUpdateProxy& proxy = c.renderProxy;
    proxy.InvalidateNailInterval(proxy.nailA, proxy.nailB, proxy.baseOffset + lo, proxy.baseOffset + hi);
}

// A moved end keeps the move that made it when it moved no further than the
// keep-stamp tolerance; otherwise it becomes the new surface. It keeps its
// chunk id either way.
inline void ReplaceMovedEnd(qnvVertexData& target, float oldHeight, float newHeight, qnvVertexData& data,
                            float keepStampTolerance)
{
    data.chunkId = target.chunkId;
    if (std::fabs(oldHeight - newHeight) > keepStampTolerance || !target.IsStampedByMove())
    {
        target = data;
        return;
    }
    target.normal[0] = data.normal[0];
    target.normal[1] = data.normal[1];
    target.normal[2] = data.normal[2];
    target.flag2 = 0;
}

// The template of a cut end, its normal along the nail already prepared.
inline qnvVertexData CutTemplate(const qnvCutEnd& end, float normalZ)
{
    qnvVertexData data;
    data.deviation = -1;
    data.normal[0] = end.normal[0];
    data.normal[1] = end.normal[1];
    data.normal[2] = normalZ;
    data.stamp = end.stamp;
    data.chunkId = -1;
    data.flag0 = end.flag0;
    data.flag1 = 0;
    data.flag2 = 0;
    data.auxId = -1;
    return data;
}

// SubtractStampedInterval on a usable interval with prepared normals, any nail.
bool SubtractStampedGeneral(qnvSurfaceElementList& nail, float from, float to, const qnvCutEnd& lower,
                            float lowerZ, const qnvCutEnd& upper, float upperZ,
                            const qnvIntervalContext& context);
} // namespace interval_steps

// Inlined: the intermediate field's application makes one call per node.
[[gnu::always_inline]] inline bool SubtractStampedInterval(qnvSurfaceElementList& nail, float from, float to,
                                                           const qnvCutEnd& lower, const qnvCutEnd& upper,
                                                           const qnvIntervalContext& context)
{
    using namespace interval_steps;
    if (!PrepareInterval(from, to))
        return false;
    float lowerZ = lower.normal[2];
    float upperZ = upper.normal[2];
    if (!PrepareLowerNormal(lowerZ) || !PrepareUpperNormal(upperZ))
        return false;
    if (nail.size() != 2)
        return SubtractStampedGeneral(nail, from, to, lower, lowerZ, upper, upperZ, context);
    qnvSurfaceElement* e = nail.data();
    std::size_t lo, hi;
    SearchOneInterval(e, from, to, context.snapTolerance, lo, hi);
    if (lo == 0 && hi == 1)
    {
        // to lies inside the interval: its entry moves up to `to`.
        qnvVertexData data = CutTemplate(upper, upperZ);
        const float old = e[0].height;
        Report(context, old, to, &e[0].vertexData, &data, 0, 0.0f, 0.0f, &e[0].vertexData, &data, 0);
        // The empty proxy (no drawing) marks nothing: no call.
        if (!context.renderProxy.IsEmpty())
            MarkRender(context, old, to);
        e[0].height = to;
        ReplaceMovedEnd(e[0].vertexData, old, to, data, context.keepStampTolerance);
        return true;
    }
    if (lo == 1 && hi == 2)
    {
        // from lies inside the interval: its exit moves down to `from`.
        qnvVertexData data = CutTemplate(lower, lowerZ);
        const float old = e[1].height;
        Report(context, old, from, &e[1].vertexData, &data, 0, 0.0f, 0.0f, &e[1].vertexData, &data, 0);
        if (!context.renderProxy.IsEmpty())
            MarkRender(context, from, old);
        e[1].height = from;
        ReplaceMovedEnd(e[1].vertexData, old, from, data, context.keepStampTolerance);
        return true;
    }
    if (lo == hi && lo != 1)
        return false;
    return SubtractStampedGeneral(nail, from, to, lower, lowerZ, upper, upperZ, context);
}
} // namespace Ardeval
