/*
 * Checks the arithmetic beneath render tracking without a stock. Proxies filled in by hand turn a
 * nail index and an interval into a world box, which is read back from a manager, once for each
 * direction code. The second test covers the scaling's floor index, including rounding, saturation
 * and NaN, as well as its comparison and coordinate functions.
 */
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace render_update_proxy_test
{
using ArdevalUtil::qnFieldCoordinateScaling;
using P = cadcam::qnTPoint3d<float>;

TEST(RenderUpdateProxy, NailBoxesReachTheirWorldAxes)
{
    struct DirectionCase
    {
        std::uint32_t code;
        P lo;
        P hi;
    };
    // Nail (2, 3): first grid coordinate 2 +- 0.1, second 16 +- 0.2, along the nail [5, 7] +- 0.1.
    const DirectionCase cases[] = {
        {1, P(1.9f, 15.8f, 4.9f), P(2.1f, 16.2f, 7.1f)},
        {2, P(15.8f, 4.9f, 1.9f), P(16.2f, 7.1f, 2.1f)},
        {3, P(4.9f, 1.9f, 15.8f), P(7.1f, 2.1f, 16.2f)},
    };
    // Code 1 maps (A, B, nail) to (x, y, z), code 2 to (z, x, y) and code 3 to (y, z, x). Each
    // case has a fresh manager, so its box holds this one interval and no union with earlier
    // cases.
    for (const DirectionCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        Ardeval::qnvExtFieldRenderManager manager;
        Ardeval::qnvExtFieldRenderUpdateProxy proxy;
        proxy.directionCode = c.code;
        proxy.renderManager = &manager;
        proxy.scalingA = qnFieldCoordinateScaling(10, 1.0f, 9.0f, 0.0f);
        // The arguments are count, spacing, length and start, so index 3 lies at 10 + 3 * 2 = 16.
        proxy.scalingB = qnFieldCoordinateScaling(10, 2.0f, 18.0f, 10.0f);
        proxy.marginA = 0.1f;
        proxy.marginB = 0.2f;
        proxy.marginNail = 0.1f;
        proxy.InvalidateNailInterval(2, 3, 5.0f, 7.0f);
        const cadcam::qn3dBoundingBox<float>& box = manager.GetInvalidatedBox();
        EXPECT_NEAR(c.lo.x, box.min.x, 1e-5f);
        EXPECT_NEAR(c.lo.y, box.min.y, 1e-5f);
        EXPECT_NEAR(c.lo.z, box.min.z, 1e-5f);
        EXPECT_NEAR(c.hi.x, box.max.x, 1e-5f);
        EXPECT_NEAR(c.hi.y, box.max.y, 1e-5f);
        EXPECT_NEAR(c.hi.z, box.max.z, 1e-5f);
    }
    Ardeval::qnvExtFieldRenderUpdateProxy empty;
    Ardeval::qnvExtFieldRenderUpdateProxy::CreateEmpty(empty);
    EXPECT_EQ(0u, empty.directionCode);
    EXPECT_EQ(nullptr, empty.renderManager);
    EXPECT_EQ(0, empty.scalingA.count);
    EXPECT_EQ(1.0f, empty.scalingB.spacing);
    // There is no manager to ask afterwards; the call only has to return without using the null
    // pointer.
    empty.InvalidateNailInterval(1, 1, 0.0f, 1.0f);
}

TEST(FieldCoordinateScaling, FloorIndex)
{
    struct FloorCase
    {
        float coordinate;
        float spacing;
        float base;
        int index;
    };
    // Negative values round down, not towards zero: -0.5 gives -1. Seven times 0.1f rounds to
    // exactly 0.7f, so that coordinate belongs to node 7 and not 6. Values beyond the int range
    // saturate, and NaN gives INT_MIN.
    const FloorCase cases[] = {
        {2.5f, 1.0f, 0.0f, 2},
        {3.0f, 1.0f, 0.0f, 3},
        {-0.5f, 1.0f, 0.0f, -1},
        {-2.0f, 1.0f, 0.0f, -2},
        {0.3f, 0.1f, 0.0f, 3},
        {0.7f, 0.1f, 0.0f, 7},
        {10.0f, 0.5f, 9.0f, 2},
        {8.9f, 0.5f, 9.0f, -1},
        {1e30f, 1.0f, 0.0f, INT_MAX},
        {-1e30f, 1.0f, 0.0f, INT_MIN},
        {std::nanf(""), 1.0f, 0.0f, INT_MIN},
    };
    for (const FloorCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.coordinate) + " / " + std::to_string(c.spacing));
        const int index = qnFieldCoordinateScaling::GetFloorIndex(c.coordinate, c.spacing, c.base);
        EXPECT_EQ(c.index, index);
        // Saturated results name no real node, and index + 1 would overflow for INT_MAX.
        if (index != INT_MAX && index != INT_MIN)
        {
            EXPECT_LE(c.base + index * c.spacing, c.coordinate) << "the node lies at or below";
            EXPECT_GT(c.base + (index + 1) * c.spacing, c.coordinate);
        }
    }
    EXPECT_EQ(qnFieldCoordinateScaling(3, 0.5f, 1.0f, -2.0f), qnFieldCoordinateScaling(3, 0.5f, 1.0f, -2.0f));
    // Only the start differs, so equality has to take it into account.
    EXPECT_NE(qnFieldCoordinateScaling(3, 0.5f, 1.0f, -2.0f), qnFieldCoordinateScaling(3, 0.5f, 1.0f, -1.0f));
    // Index 2 lies at -2 + 2 * 0.5 = -1.
    EXPECT_FLOAT_EQ(-1.0f, qnFieldCoordinateScaling(3, 0.5f, 1.0f, -2.0f).GetCoordinate(2));
}
} // namespace render_update_proxy_test
