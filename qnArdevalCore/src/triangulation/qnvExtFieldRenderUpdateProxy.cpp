/*
 * Turns a changed stretch of one nail into a world-space box and hands it to the render manager
 * for invalidation. Each proxy serves one nail direction; CreateForAllDirections fills three of
 * them from the stock's surfaces, or makes them empty when no updates are wanted.
 * InvalidateNonEmpty maps the two grid indices through the stored scalings, then either queues the
 * box in pendingBoxes or invalidates at once.
 */
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
float Component(const cadcam::qnTPoint3d<float>& p, std::uint32_t axis)
{
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}
} // namespace

qnvExtFieldRenderUpdateProxy::qnvExtFieldRenderUpdateProxy(
    qnvExtFieldRenderManager* manager, const ArdevalUtil::qnFieldCoordinateScaling (&scalings)[2],
    std::uint32_t nailDirection)
{
    if (nailDirection > 2)
        throw misc::qnException(
            0, L"Unexpected nail-direction in qnvExtFieldRenderUpdateProxy::qnvExtFieldRenderUpdateProxy!");
    // Directions 0, 1 and 2 become codes 3, 2 and 1, the values the switch in InvalidateNonEmpty
    // tests.
    directionCode = 3 - nailDirection;
    renderManager = manager;
    scalingA = scalings[0];
    scalingB = scalings[1];
    marginA = 0.1f * scalingA.spacing;
    marginB = 0.1f * scalingB.spacing;
    // Spacings of 2 and 1 give margins of 0.2 and 0.1, so the box grows by 0.1 along the nail.
    marginNail = std::min(marginA, marginB);
    qnvExtFieldWorkpiece* stock =
        manager == nullptr ? nullptr : dynamic_cast<qnvExtFieldWorkpiece*>(manager->GetWorkpiece());
    if (stock == nullptr)
        return;
    baseOffset = stock->GetSurface(static_cast<int>(nailDirection)).GetBaseOffset();
    worldUpper = Component(stock->GetWorldBoxMax(), nailDirection);
    worldLower = Component(stock->GetWorldBoxMin(), nailDirection);
}

void qnvExtFieldRenderUpdateProxy::CreateForAllDirections(qnvExtFieldRenderUpdateProxy (&proxies)[3],
                                                          qnvExtFieldWorkpiece& stock, bool wanted)
{
    for (std::uint32_t d = 0; d < 3; ++d)
    {
        if (!wanted)
        {
            CreateEmpty(proxies[d]);
            continue;
        }
        const qnvListSurface& surface = stock.GetSurface(static_cast<int>(d));
        const ArdevalUtil::qnFieldCoordinateScaling scalings[2] = {surface.GetScalingU(), surface.GetScalingV()};
        proxies[d] = qnvExtFieldRenderUpdateProxy(&stock.GetRenderManager(), scalings, d);
    }
}

void qnvExtFieldRenderUpdateProxy::InvalidateNonEmpty(std::int32_t i, std::int32_t j, float from,
                                                      float to) const
{
    // With i = 4, spacing 0.5 and origin 10, a is 12 and rangeA runs from 11.95 to 12.05.
    const float a = static_cast<float>(i) * scalingA.spacing + scalingA.origin;
    const float b = static_cast<float>(j) * scalingB.spacing + scalingB.origin;
    const float rangeA[2] = {a - marginA, a + marginA};
    const float rangeB[2] = {b - marginB, b + marginB};
    const float rangeNail[2] = {from - marginNail, to + marginNail};
    const float* world[3];
    // The grid axes follow the nail axis in cyclic order, so for Y nails the first index runs
    // along Z and the second along X.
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
    // Sorting each pair keeps min at or below max even if from lies above to.
    box.min.Set(std::min(world[0][0], world[0][1]), std::min(world[1][0], world[1][1]),
                std::min(world[2][0], world[2][1]));
    box.max.Set(std::max(world[0][0], world[0][1]), std::max(world[1][0], world[1][1]),
                std::max(world[2][0], world[2][1]));
    // This test comes before the queue, so a proxy without a manager records no boxes either.
    if (renderManager == nullptr)
        return;
    if (pendingBoxes != nullptr)
    {
        pendingBoxes->push_back(box);
        return;
    }
    renderManager->InvalidateSubVolumesInBox(box, false);
    renderManager->InvalidateRegion(box);
}
} // namespace Ardeval
