#pragma once
// The per-move request the move intersection hands to an intersector with
// every move. Copying it copies field by field; its caller keeps the caller's
// copy rule, so a copy whose source forwarded into its own do-nothing
// callback forwards into the copy's own. The render-update proxy is the nail
// direction's, owned by the move intersection; null stands for the empty
// proxy, which records nothing.
#include "SolidIntersection/Intersectors/qnvNailCallback.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorStaticOptions.h"

namespace Ardeval
{
namespace SI
{
class qnvSIScanShare;
}

struct qnvIntersectionRequest
{
    qnvSolidIntersectorStaticOptions options;
    // Apply this move's cuts at once instead of buffering them.
    bool applyImmediately = false;
    // Every changed or met nail piece is reported through it.
    qnvNailCallbackCaller caller;
    const qnvExtFieldRenderUpdateProxy* renderUpdate = nullptr;
    // False: report-only; nothing is written, contacts are only reported.
    bool cut = true;
    // Handed to the stamp interpolator.
    float stampStep = 0.0f;
    // Material is added instead of removed.
    bool additive = false;
    // The row set-up the divisions of a parallel run share for this move
    // (null: each scan makes its own); not owned.
    SI::qnvSIScanShare* scanShare = nullptr;

    qnvIntersectionRequest() = default;
    explicit qnvIntersectionRequest(const qnvSolidIntersectorStaticOptions& staticOptions)
        : options(staticOptions)
    {
    }
};
} // namespace Ardeval
