// Cutting while the view is zoomed onto half of the stock, with a buffered
// move outside the zoom box, leaves the stock's box as it was.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalMath/Quaternion.h>

#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

#include <vector>

namespace Ardeval
{
namespace
{
using float3d = cadcam::qnTPoint3d<float>;
// Cuts a 20 by 20 by 10 block twice, once directly before the zoom and once through the buffer
// after it, and compares the stock's bounding box from before and after. Setup, moves and box
// queries all act on one engine, so their order matters: stock and tool first, then cut, zoom,
// buffered cut and simulation.
constexpr measures::qnUnitsFactory::Units kMillimeters = measures::qnUnitsFactory::Millimeters;

void SetupStockAndTool(qnvEngine& ardeval)
{
    ardeval.Reset();
    ardeval.SetPrecision(1.0f);
    ardeval.SetStockCube(float3d(-10, -10, 0), float3d(10, 10, 10), float3d(0, 0, 0), float3d(0, 0, 0));
    misc::qnAutoPointer<cadcam::qnTool> tool(new cadcam::qnEndMill(2.0, cadcam::qnHolderDefinition<double>(kMillimeters),
                                                                   10.0, 10.0,
                                                                   cadcam::qnArborDefinition<double>(kMillimeters),
                                                                   kMillimeters));
    ardeval.SetTool(tool, 0);
    ardeval.ForceCorrectMaterialRemovalFlag(true);
}

MATH::Frame<float> At(float x, float y)
{
    // The direction is +z and the height stays at 5, so the moves run halfway up a stock that
    // reaches from z 0 to 10.
    return MATH::Frame<float>(float3d(x, y, 5), MATH::QuaternionFromDirectionAndSpin(float3d(0, 0, 1), 0.0f));
}

void CutLine(qnvEngine& ardeval, float y)
{
    ardeval.Cut(At(-10, y), At(10, y));
}

void BufferedCutLine(qnvEngine& ardeval, float y)
{
    ardeval.BufferedCut(At(-10, y), At(10, y));
}
} // namespace

TEST(DynamicZoomTests, DynamicZoomCut)
{
    qnvEngine ardeval;
    SetupStockAndTool(ardeval);
    float3d leftBottom_Before, rightTop_Before;
    ardeval.GetCurrentStockBoundingBox(leftBottom_Before, rightTop_Before);

    CutLine(ardeval, 3);
    // The zoom box covers y from -10 to 0, so the line already cut at y 3 and the buffered one at
    // y 6 both lie outside it.
    ardeval.IncreaseZoomToBB(float3d(-10, -10, 0), float3d(10, 0, 10));
    BufferedCutLine(ardeval, 6);
    std::vector<qnvMoveReport> reports;
    ardeval.SimulateBufferedCuts(reports);

    float3d leftBottom_After, rightTop_After;
    ardeval.GetCurrentStockBoundingBox(leftBottom_After, rightTop_After);
    ASSERT_EQ(leftBottom_Before, leftBottom_After);
    ASSERT_EQ(rightTop_Before, rightTop_After);
}
} // namespace Ardeval
