#pragma once
// The per-nail-direction record that turns a changed nail interval into a
// changed world box for the stock's render manager. A nail walker carries one
// beside the nail it changes: it writes the nail's grid indices into nailA and
// nailB, and the interval operations pass world heights (baseOffset + stored
// height) to InvalidateNailInterval. The empty proxy (direction code 0) does
// nothing at the cost of one comparison. A plain value: copying shares the
// render manager and the pending boxes, which the proxy never owns.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvExtFieldRenderManager;
class qnvExtFieldWorkpiece;

class qnvExtFieldRenderUpdateProxy
{
public:
    // 0 empty; 3 nails along X, 2 along Y, 1 along Z (3 - nail direction).
    std::uint32_t directionCode = 0;
    qnvExtFieldRenderManager* renderManager = nullptr;
    // Grid axes of the nail direction: X nails (Y, Z), Y nails (Z, X), Z nails (X, Y).
    ArdevalUtil::qnFieldCoordinateScaling scalingA;
    ArdevalUtil::qnFieldCoordinateScaling scalingB;
    // 0.1 x the spacing of each grid axis; along the nail the smaller one.
    float marginA = 0.0f;
    float marginB = 0.0f;
    float marginNail = 0.0f;
    // World coordinate of height 0 along the nail.
    float baseOffset = 0.0f;
    // The world box's extent along the nail; carried for the walkers only.
    float worldUpper = 0.0f;
    float worldLower = 0.0f;
    // Grid indices of the nail being changed; set by the walker.
    std::int32_t nailA = 0;
    std::int32_t nailB = 0;
    // When set, the boxes are collected here in order instead, for one
    // qnvExtFieldRenderManager::InvalidateNailBoxes of the whole walk: the
    // manager's lock is then taken once, not per interval, by walkers that
    // run side by side.
    std::vector<cadcam::qn3dBoundingBox<float>>* pendingBoxes = nullptr;

    // Every field as in the empty proxy.
    qnvExtFieldRenderUpdateProxy() = default;
    // The proxy of nail direction 0, 1 or 2 (X, Y, Z) over the grid axes of
    // that direction's list surface; the world bounds and the base offset come
    // from the manager's stock, which must be a three-direction stock. Any
    // other direction throws misc::qnException (code 0). The nail indices are
    // left to the walker.
    qnvExtFieldRenderUpdateProxy(qnvExtFieldRenderManager* manager,
                                 const ArdevalUtil::qnFieldCoordinateScaling (&scalings)[2],
                                 std::uint32_t nailDirection);

    // The proxies of nails along X, Y and Z, in that order: empty unless the
    // stock is drawn (wanted), else built over the stock's render manager.
    static void CreateForAllDirections(qnvExtFieldRenderUpdateProxy (&proxies)[3], qnvExtFieldWorkpiece& stock,
                                       bool wanted);

    static qnvExtFieldRenderUpdateProxy& CreateEmpty(qnvExtFieldRenderUpdateProxy& proxy)
    {
        proxy = qnvExtFieldRenderUpdateProxy();
        return proxy;
    }

    bool IsEmpty() const { return directionCode == 0; }

    // Marks the box around nail (i, j) between the world heights from <= to,
    // widened by the margins, as changed for the render manager.
    void InvalidateNailInterval(std::int32_t i, std::int32_t j, float from, float to) const
    {
        if (directionCode != 0)
            InvalidateNonEmpty(i, j, from, to);
    }

private:
    void InvalidateNonEmpty(std::int32_t i, std::int32_t j, float from, float to) const;
};
} // namespace Ardeval
