#pragma once
// The grinding scene through the facade: a three-direction cylinder stock
// along X, a revolved wheel (diameter 60, 6 wide, 1 mm edge radii) with its
// axis along X, and the helical groove one full turn with 2 mm advance cuts
// at 1 mm depth, as quarter-turn grinding moves.
#include "EngineToolTestSupport.h"

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>

#include <cmath>
#include <memory>

namespace grindingtest
{
using Frame = MATH::Frame<float>;
using P3 = cadcam::qnTPoint3d<float>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kWheelRadius = 30.0;
constexpr double kWheelWidth = 6.0;
constexpr double kEdgeRadius = 1.0;
constexpr double kStockRadius = 20.0;
constexpr double kDepth = 1.0;
// Wheel axis to stock axis.
constexpr double kCentreDistance = kWheelRadius + kStockRadius - kDepth;
constexpr double kAdvancePerTurn = 2.0;

// The wheel's half profile: radius x against height y along its axis.
inline cadcam::qn2dContour<double> WheelProfile()
{
    using L = cadcam::qn2dLine<double>;
    using Pt = cadcam::qnTPoint2d<double>;
    const double r = kWheelRadius, e = kEdgeRadius, w = kWheelWidth;
    cadcam::qn2dContour<double> c;
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new L(Pt(0, 0), Pt(r - e, 0))));
    c.AddGeometry(geometry_test::MakeArc<double>(r - e, e, e, 270, 90));
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new L(Pt(r, e), Pt(r, w - e))));
    c.AddGeometry(geometry_test::MakeArc<double>(r - e, w - e, e, 0, 90));
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new L(Pt(r - e, w), Pt(0, w))));
    return c;
}

inline enginetooltest::ToolPointer Wheel()
{
    cadcam::qnToolShaft::PartList parts;
    parts.emplace_back(new cadcam::qnCuttingPartDefinition<double>(
        cadcam::qnRevolvedSolidDefinition<double>(WheelProfile(), enginetooltest::kMm)));
    return enginetooltest::ToolPointer(new cadcam::qnGenericRevolvedTool(
        enginetooltest::Holder(), enginetooltest::Arbor(), parts, enginetooltest::kMm));
}

// The wheel's tip on the groove's helix at turn angle theta (radians) from
// +Z towards -Y, its axis along +X; the wheel spans x0 + advance .. + 6.
inline Frame WheelFrame(double x0, double theta)
{
    Frame f;
    f.position = P3(static_cast<float>(x0 + kAdvancePerTurn * theta / (2.0 * kPi)),
                    static_cast<float>(-kCentreDistance * std::sin(theta)),
                    static_cast<float>(kCentreDistance * std::cos(theta)));
    const float h = static_cast<float>(std::sqrt(0.5));
    f.orientation = MATH::Quaternion<float>(h, 0.0f, h, 0.0f);
    return f;
}

// A stock of the length along X at the spacing, the turning axis X and the wheel.
inline std::unique_ptr<Ardeval::qnvEngine> MakeScene(float length, float spacing)
{
    auto engine = std::make_unique<Ardeval::qnvEngine>();
    engine->ForceDataModel(3);
    engine->SetPrecision(spacing);
    engine->SetStockCylinder(length, static_cast<float>(kStockRadius), P3(0, 0, 0), P3(1, 0, 0),
                             P3(3e38f, 3e38f, 3e38f), P3(-3e38f, -3e38f, -3e38f));
    engine->SetTurningRotaryAxis(0);
    engine->SetTool(Wheel(), 1);
    return engine;
}

// One full turn as `moves` equal grinding moves.
inline void CutGroove(Ardeval::qnvEngine& engine, double x0, int moves)
{
    for (int k = 0; k < moves; ++k)
        engine.ThreadCut(WheelFrame(x0, 2.0 * kPi * k / moves), WheelFrame(x0, 2.0 * kPi * (k + 1) / moves));
}
} // namespace grindingtest
