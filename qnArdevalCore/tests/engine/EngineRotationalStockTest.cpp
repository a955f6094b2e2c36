// A three-direction stock about a turning axis through the facade: detected
// as rotational, its profile, its elements while the spindle turns, the
// revolved mesh export and the profile of a groove turned with an insert.
#include "EngineToolTestSupport.h"
#include "SettingsTestSupport.h"
#include "ScopedSettingSupport.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <mesh/qnTMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// The groove of a round insert of radius 5 whose centre is plunged at x = 10
// from radius 9 to 6 and then fed to x = 12, in the turning plane (axial x,
// radius r): the stock's rectangle [0, 20] x [0, 5] less the discs about the
// centre's path. Distance of a point to its outline (the signed distances of
// the rectangle and of the swept discs, combined as a difference of sets).
double DistanceToGrooveOutline(double x, double r)
{
    const double rectangle = std::max(std::max(-x, x - 20.0), std::max(-r, r - 5.0));
    const std::pair<double, double> path[3] = {{10.0, 9.0}, {10.0, 6.0}, {12.0, 6.0}};
    double swept = 1e30;
    for (int k = 0; k < 2; ++k)
    {
        const double ax = path[k].first, ar = path[k].second;
        const double dx = path[k + 1].first - ax, dr = path[k + 1].second - ar;
        const double t = std::clamp(((x - ax) * dx + (r - ar) * dr) / (dx * dx + dr * dr), 0.0, 1.0);
        swept = std::min(swept, std::hypot(x - ax - t * dx, r - ar - t * dr) - 5.0);
    }
    return std::fabs(std::max(rectangle, -swept));
}

// Points along a profile member, both ends included.
std::vector<cadcam::qnTPoint2d<float>> Samples(const cadcam::qn2dGeometry<float>& member, int n)
{
    std::vector<cadcam::qnTPoint2d<float>> out;
    const auto* arc = dynamic_cast<const cadcam::qn2dArc<float>*>(&member);
    const cadcam::qnTPoint2d<float> a = member.GetStartPoint(), b = member.GetEndPoint();
    for (int k = 0; k <= n; ++k)
    {
        const float t = float(k) / float(n);
        if (arc == nullptr)
        {
            out.emplace_back(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
            continue;
        }
        const float degrees = arc->GetStartAngle() + t * arc->GetSweepAngle();
        const float radians = degrees * 3.14159265f / 180.0f;
        out.emplace_back(arc->GetCenter().x + arc->GetRadius() * std::cos(radians),
                         arc->GetCenter().y + arc->GetRadius() * std::sin(radians));
    }
    return out;
}

// A turning job with an insert through the facade: the profile read back
// lies on the groove's exact outline and follows all of it, as lines at a
// fine tolerance and with arcs at a coarse one.
TEST_F(EngineRotationalStock, TurnedGrooveProfileFollowsTheInsertsPath)
{
    const float spacing = 0.25f;
    engine->ForceDataModel(3);
    engine->SetPrecision(spacing);
    engine->SetStockCylinder(20, 5, P3(0, 0, 0), P3(1, 0, 0), kNone, kNoneMax);
    engine->SetTurningSpindleMode(1);
    engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
    MATH::Frame<float> above, plunged, fed;
    above.position = P3(10, 0, 9);
    plunged.position = P3(10, 0, 6);
    fed.position = P3(12, 0, 6);
    engine->Cut(above, plunged);
    engine->Cut(plunged, fed);
    engine->OnSimulationEnded();

    // The outline's groove: the arcs below the stock's surface (from the
    // angle whose sine is -0.2 to the bottom, and back up) and the floor.
    std::vector<std::pair<double, double>> groove;
    const double pi = 3.14159265358979, mouth = std::asin(0.2);
    for (int k = 0; k <= 40; ++k)
    {
        const double a = pi + mouth + (0.5 * pi - mouth) * k / 40.0;
        groove.emplace_back(10.0 + 5.0 * std::cos(a), 6.0 + 5.0 * std::sin(a));
        groove.emplace_back(12.0 - 5.0 * std::cos(a), 6.0 + 5.0 * std::sin(a));
        groove.emplace_back(10.0 + 2.0 * k / 40.0, 1.0);
    }
    for (const float tolerance : {0.01f, 0.2f})
    {
        SCOPED_TRACE(tolerance);
        const double slack = tolerance + spacing * std::sqrt(2.0);
        const std::vector<cadcam::qn2dContour<float>> profile = engine->GetRotationalProfile(tolerance);
        ASSERT_EQ(1u, profile.size()) << "the groove stays above the axis";
        std::vector<cadcam::qnTPoint2d<float>> points;
        int arcs = 0;
        for (const auto& member : profile[0])
        {
            arcs += dynamic_cast<const cadcam::qn2dArc<float>*>(member.Get()) != nullptr ? 1 : 0;
            for (const cadcam::qnTPoint2d<float>& p : Samples(*member, 40))
            {
                EXPECT_LE(DistanceToGrooveOutline(p.x, p.y), slack) << p.x << ", " << p.y;
                points.push_back(p);
            }
        }
        for (const auto& g : groove)
        {
            double nearest = 1e30;
            for (const cadcam::qnTPoint2d<float>& p : points)
                nearest = std::min(nearest, std::hypot(p.x - g.first, p.y - g.second));
            EXPECT_LE(nearest, slack) << g.first << ", " << g.second;
        }
        if (tolerance > 0.1f)
        {
            EXPECT_GE(arcs, 1) << "the groove's curves as arcs";
        }
        else
        {
            EXPECT_EQ(0, arcs);
        }
    }
}

TEST_F(EngineRotationalStock, BoxOffTheAxesIsNotRotational)
{
    engine->ForceDataModel(3);
    engine->SetPrecision(0.5f);
    SetBox(P3(10, 10, 10), P3(20, 20, 20));
    EXPECT_FALSE(engine->IsStockRotational());
}
} // namespace EngineRotationalStockTest
