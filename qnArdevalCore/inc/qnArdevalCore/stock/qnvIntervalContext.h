#pragma once
// What the nail interval operations need besides the nail: the snap
// tolerance within which an interval end joins an existing end point, the
// keep-stamp tolerance below which a moved end point keeps the move that
// made it, the forwarding nail callback (its grid indices and height offset
// set by the walker) and the render-update proxy (its indices and base offset
// set by the walker). Built by every caller that cuts, adds or probes.
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

namespace Ardeval
{
struct qnvIntervalContext
{
    // Normally the stock's nail-point merge tolerance.
    float snapTolerance = 0.0f;
    // 0 or the snap tolerance.
    float keepStampTolerance = 0.0f;
    qnvNailCallbackCaller nailCallback;
    qnvExtFieldRenderUpdateProxy renderProxy;

    qnvIntervalContext() = default;
    qnvIntervalContext(float snap, float keepStamp) : snapTolerance(snap), keepStampTolerance(keepStamp) {}
};
} // namespace Ardeval
