// A three-direction stock about a turning axis through the facade: detected
// as rotational, its profile, its elements while the spindle turns and the
// revolved mesh export.
#include "SettingsTestSupport.h"
#include "ScopedSettingSupport.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <cmath>

namespace EngineRotationalStockTest
{
using namespace enginetest;
using EngineRotationalStock = enginetest::StockEngineTest;

struct ElementCounter final : Ardeval::SurfaceElementFunctor
{
    std::uint64_t count = 0;
    bool operator()(Ardeval::qnvSurfaceElement&) override
    {
        ++count;
        return true;
    }
};

TEST_F(EngineRotationalStock, CylinderAboutXIsTurnedByItsProfile)
{
    engine->ForceDataModel(3);
    engine->SetPrecision(0.5f);
    settingstest::ScopedSetting<bool> show(&Ardeval::qnvEngineDebug::m_ShowDebugMessages, true);
    settingstest::DebugCapture capture;
    engine->SetStockCylinder(20, 5, P3(0, 0, 0), P3(1, 0, 0), kNone, kNoneMax);
    EXPECT_NE(std::string::npos, capture.Text().find("detected X_AXIS"));
    EXPECT_TRUE(engine->IsStockRotational());
    EXPECT_EQ(0, engine->GetTurningRotaryAxis());

    // One closed outline: the rectangle of length and radius, as four lines.
    const std::vector<cadcam::qn2dContour<float>> profile = engine->GetRotationalProfile(0.01f);
    ASSERT_EQ(1u, profile.size());
    ASSERT_EQ(4u, profile[0].size());
    float minX = 1e9f, maxX = -1e9f, maxR = -1e9f;
    for (const auto& member : profile[0])
    {
        const auto* line = dynamic_cast<const cadcam::qn2dLine<float>*>(member.Get());
        ASSERT_NE(nullptr, line);
        for (const cadcam::qnTPoint2d<float>& p : {line->GetStartPoint(), line->GetEndPoint()})
        {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            maxR = std::max(maxR, p.y);
        }
    }
    EXPECT_NEAR(0.0f, minX, 0.5f);
    EXPECT_NEAR(20.0f, maxX, 0.5f);
    EXPECT_NEAR(5.0f, maxR, 0.5f);
    EXPECT_EQ(1u, engine->GetRotationalProfileLinearized(0.01f).size());

    // With the spindle on the elements visited are the rotational field's.
    engine->SetTurningSpindleMode(1);
    Ardeval::qnvExtFieldWorkpiece& stock = *engine->GetExtFieldWorkpiece();
    Ardeval::qnvRotationalField& field = stock.GetRotationalFieldInstance().GetField();
    std::uint64_t expected = 0;
    for (Ardeval::qnvTDexelField1d* nails : {field.radialNails.get(), field.axialNails.get()})
        for (std::int32_t k = 0; k < nails->GetCount(); ++k)
            expected += nails->GetNail(k).size();
    ElementCounter counter;
    EXPECT_EQ(expected, Ardeval::NailIteration::Iterate(stock, counter));
    EXPECT_EQ(expected, counter.count);
    EXPECT_GT(expected, 0u);

    // The mesh export writes the revolved field.
    Ardeval::qnvEngine::MeshHolder mesh;
    engine->GetMesh(mesh, misc::qnstring(), 0.0f);
    ASSERT_FALSE(mesh.IsNull());
    const auto& box = mesh->GetBoundingBox();
    EXPECT_NEAR(0.0f, box.min.x, 0.5f);
    EXPECT_NEAR(20.0f, box.max.x, 0.5f);
    EXPECT_NEAR(5.0f, box.max.y, 0.5f);
    EXPECT_NEAR(-5.0f, box.min.z, 0.5f);
}

TEST_F(EngineRotationalStock, BoxOffTheAxesIsNotRotational)
{
    engine->ForceDataModel(3);
    engine->SetPrecision(0.5f);
    SetBox(P3(10, 10, 10), P3(20, 20, 20));
    EXPECT_FALSE(engine->IsStockRotational());
}
} // namespace EngineRotationalStockTest
