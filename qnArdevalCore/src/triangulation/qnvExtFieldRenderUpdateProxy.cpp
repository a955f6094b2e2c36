#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>

#include <algorithm>

namespace Ardeval
{
void qnvExtFieldRenderUpdateProxy::InvalidateNonEmpty(std::int32_t i, std::int32_t j, float from,
                                                      float to) const
{
    const float a = static_cast<float>(i) * scalingA.spacing + scalingA.origin;
    const float b = static_cast<float>(j) * scalingB.spacing + scalingB.origin;
    const float rangeA[2] = {a - marginA, a + marginA};
    const float rangeB[2] = {b - marginB, b + marginB};
    const float rangeNail[2] = {from - marginNail, to + marginNail};
    const float* world[3];
    switch (directionCode)
    {
    case 3: // nails along X
        world[0] = rangeNail;
        world[1] = rangeA;
        world[2] = rangeB;
        break;
    case 2: // along Y
        world[0] = rangeB;
        world[1] = rangeNail;
        world[2] = rangeA;
        break;
    default: // along Z
        world[0] = rangeA;
        world[1] = rangeB;
        world[2] = rangeNail;
        break;
    }
    cadcam::qn3dBoundingBox<float> box;
    box.min.Set(std::min(world[0][0], world[0][1]), std::min(world[1][0], world[1][1]),
                std::min(world[2][0], world[2][1]));
    box.max.Set(std::max(world[0][0], world[0][1]), std::max(world[1][0], world[1][1]),
                std::max(world[2][0], world[2][1]));
    if (renderManager == nullptr)
        return;
    renderManager->InvalidateSubVolumesInBox(box, false);
    renderManager->InvalidateRegion(box);
}
} // namespace Ardeval
