// Additive mode seen from the stock volume: a move of an ordinary tool takes
// material away, and the same move with the flute switched to adding
// material puts material back.
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalMath/Quaternion.h>

#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

namespace
{
using Point3 = cadcam::qnTPoint3d<float>;
constexpr measures::qnUnitsFactory::Units kMillimeters = measures::qnUnitsFactory::Millimeters;

void SetUpAdditiveTestEngine(Ardeval::qnvEngine& engine)
{
    engine.Reset();
    engine.SetPrecision(1.0f);
    engine.ForceDataModel(3);
    // The block spans 20 x 20 x 10, a nominal volume of 4000, with its bottom at z = 0.
    engine.SetStockCube(Point3(-10, -10, 0), Point3(10, 10, 10), Point3(0, 0, 0), Point3(20, 20, 20));
    engine.SetTool(misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(
                       4.0, cadcam::qnHolderDefinition<double>(kMillimeters), 10.0, 10.0,
                       cadcam::qnArborDefinition<double>(kMillimeters), kMillimeters)),
                   0);
    engine.ForceCorrectMaterialRemovalFlag(true);
}

// The path runs along x through the middle of the block, at y = 0 and z = 5, from one side face to
// the other with the tool axis along +z. Both moves of the test go through here, so the flute
// setting is the one thing that differs between them.
void CutAcrossStock(Ardeval::qnvEngine& engine)
{
    const MATH::Quaternion<float> up = MATH::QuaternionFromDirectionAndSpin(Point3(0, 0, 1), 0.0f);
    engine.Cut(MATH::Frame<float>(Point3(-10, 0, 5), up), MATH::Frame<float>(Point3(10, 0, 5), up));
}
} // namespace

TEST(AdditiveTests, StockVolume)
{
    Ardeval::qnvEngine engine;
    SetUpAdditiveTestEngine(engine);
    const float vol_Init = engine.GetCurrentStockVolume();

    CutAcrossStock(engine);
    const float vol_Cutting = engine.GetCurrentStockVolume();

    ArdevalUtil::qnvToolBehavior behavior;
    // The current behavior is read first and written back with one flag changed, so the other
    // settings stay as the engine had them.
    engine.GetToolbehavior(behavior, true);
    behavior.Flute.AddsMaterial = true;
    engine.SetToolbehavior(behavior, true);
    CutAcrossStock(engine);
    const float vol_Adding = engine.GetCurrentStockVolume();

    // Just the direction of each change is checked. The added volume need not bring the stock back
    // to vol_Init.
    ASSERT_LT(vol_Cutting, vol_Init);
    ASSERT_GT(vol_Adding, vol_Cutting);
}
