#pragma once
// What the rotational field instance asks of the renderer that draws the
// rotational field while the turning spindle is on: built over the field
// with square sub-volumes of n x n nails, the turning axis, the edge value,
// the render context and a segment count; it keeps the edge value it was
// built with, deletes its render groups through a render target or queues
// them in the engine's deferred lists, marks sub-volumes changed and renders.
//
// Renderers are made through `factory`. This engine has no drawing of the
// rotational field yet: the default factory throws "Not available in this
// engine: qnvRotationalFieldRenderer"; tests install their own.
#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <memory>

namespace ArdevalUtil
{
class qnvAbstractRendererBase;
}

namespace Ardeval
{
class qnvRotationalField;
class qnvVertexDataVisualizer;
struct qnvDeferredRenderOperations;

class qnvRotationalFieldRenderer
{
public:
    struct Parameters
    {
        std::int32_t nailsPerSubVolume = 1;
        std::int32_t turningAxis = 0;
        float edgeValue = 0.0f;
        void* renderContext = nullptr;
        std::int32_t segments = 48;
    };
    using Factory = std::unique_ptr<qnvRotationalFieldRenderer> (*)(qnvRotationalField& field,
                                                                   const Parameters& parameters);
    static Factory factory;

    virtual ~qnvRotationalFieldRenderer() = default;
    virtual float GetEdgeValue() const = 0;
    virtual void SetRenderFlag(bool flag) = 0;
    virtual void DeleteGroups(ArdevalUtil::qnvAbstractRendererBase& target) = 0;
    virtual void QueueGroupDeletions(qnvDeferredRenderOperations& lists) = 0;
    virtual void QueueVisibilityChanges(qnvDeferredRenderOperations& lists, bool visible) = 0;
    virtual void MarkAllChanged() = 0;
    // The sub-volumes meeting the box of the turning plane, on both sides of the axis.
    virtual void MarkChanged(const cadcam::qn2dBoundingBox<float>& profileBox) = 0;
    // The visualiser may be null: no per-vertex colours.
    virtual void Render(ArdevalUtil::qnvAbstractRendererBase* target, qnvVertexDataVisualizer* visualiser) = 0;

protected:
    qnvRotationalFieldRenderer() = default;
};
} // namespace Ardeval
