#include "EngineToolTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/tooltrace/SweepDistAdapter.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <sweepdist/SweepDist/Begrenzungen.h>
#include <sweepdist/SweepDist/Bewegung.h>
#include <sweepdist/SweepDist/Fehler.h>
#include <sweepdist/SweepDist/Formen.h>
#include <sweepdist/SweepDist/KombiniertesWerkzeug.h>
#include <sweepdist/SweepDist/Werkzeugscheibe.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <memory>

namespace sweep_dist_adapter_test
{
namespace
{
using Ardeval::SweepDistAdapter::MotionCreator;
using Ardeval::SweepDistAdapter::ToolCreator;
using Contour = cadcam::qn2dContour<double>;
using Pt = cadcam::qnTPoint2d<double>;

void Line(Contour& c, double x0, double y0, double x1, double y1)
{
    c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<double>(Pt(x0, y0), Pt(x1, y1))));
}

const SweepDist::Werkzeugscheibe& Slice(const SweepDist::KombiniertesWerkzeug& tool, int i)
{
    return dynamic_cast<const SweepDist::Werkzeugscheibe&>(tool.teil(i));
}

std::unique_ptr<SweepDist::KombiniertesWerkzeug> Convert(const Contour& contour)
{
    ToolCreator::ContourToToolConverter converter;
    return converter.Convert(contour);
}

} // namespace

TEST(SweepDistAdapter, FlatEndMillIsOneCylinderSlice)
{
    Contour c;
    Line(c, 0, 0, 5, 0);
    Line(c, 5, 0, 5, 20);
    const auto tool = Convert(c);
    ASSERT_EQ(1, tool->anzahl_teile());
    const SweepDist::Werkzeugscheibe& s = Slice(*tool, 0);
    EXPECT_DOUBLE_EQ(0.0, s.z_unten());
    EXPECT_DOUBLE_EQ(20.0, s.z_oben());
    const auto* cylinder = dynamic_cast<const SweepDist::Zylinder*>(&s.werkzeug());
    ASSERT_NE(nullptr, cylinder);
    EXPECT_DOUBLE_EQ(5.0, cylinder->radius());
    ASSERT_NE(nullptr, dynamic_cast<const SweepDist::Kreisscheibe*>(s.begrenzung_unten()));
    ASSERT_NE(nullptr, dynamic_cast<const SweepDist::Kreisscheibe*>(s.begrenzung_oben()));
}

TEST(SweepDistAdapter, BallEndMeetsItsShaftAtARim)
{
    Contour c;
    c.AddGeometry(Contour::GeometryPointer(new cadcam::qn2dArc<double>(Pt(0, 3), Pt(0, 0), Pt(3, 3), false)));
    Line(c, 3, 3, 3, 10);
    const auto tool = Convert(c);
    ASSERT_EQ(2, tool->anzahl_teile());
    const SweepDist::Werkzeugscheibe& ball = Slice(*tool, 0);
    EXPECT_NE(nullptr, dynamic_cast<const SweepDist::Kugel*>(&ball.werkzeug()));
    EXPECT_EQ(nullptr, ball.begrenzung_unten()) << "radius 0 at the bottom: no boundary, open below";
    EXPECT_DOUBLE_EQ(3.0, ball.z_oben());
    EXPECT_NEAR(3.0, ball.werkzeug().radius(3.0), 1e-12);
    EXPECT_NE(nullptr, dynamic_cast<const SweepDist::Kreisrand*>(ball.begrenzung_oben()));
    const SweepDist::Werkzeugscheibe& shaft = Slice(*tool, 1);
    EXPECT_DOUBLE_EQ(3.0, shaft.z_unten());
    EXPECT_NE(nullptr, dynamic_cast<const SweepDist::Kreisrand*>(shaft.begrenzung_unten()));
    EXPECT_NE(nullptr, dynamic_cast<const SweepDist::Kreisscheibe*>(shaft.begrenzung_oben()));
}

TEST(SweepDistAdapter, StepGivesAnAnnulusAndConesKeepTheirSlope)
{
    Contour c;
    Line(c, 3, 0, 3, 5);
    Line(c, 3, 5, 6, 5);
    Line(c, 6, 5, 6, 10);
    Line(c, 6, 10, 4, 12);
    const auto tool = Convert(c);
    ASSERT_EQ(3, tool->anzahl_teile());
    const auto* annulus =
        dynamic_cast<const SweepDist::KreisscheibeMitLoch*>(Slice(*tool, 1).begrenzung_unten());
    ASSERT_NE(nullptr, annulus);
    EXPECT_DOUBLE_EQ(3.0, annulus->radius_innen());
    EXPECT_DOUBLE_EQ(6.0, annulus->radius_aussen());
    const SweepDist::Werkzeugscheibe& cone = Slice(*tool, 2);
    EXPECT_NE(nullptr, dynamic_cast<const SweepDist::Cone*>(&cone.werkzeug()));
    EXPECT_NEAR(6.0, cone.werkzeug().radius(10.0), 1e-12);
    EXPECT_NEAR(4.0, cone.werkzeug().radius(12.0), 1e-12);
}

TEST(SweepDistAdapter, RefusedProfilesLeaveNothing)
{
    Contour curve;
    Line(curve, 3, 0, 3, 5);
    curve.AddGeometry(Contour::GeometryPointer(new geometry_test::TestCurve()));
    ToolCreator::ContourToToolConverter converter;
    EXPECT_EQ(
        "Ardeval::SweepDistAdapter::ToolCreator::ContourToToolConverter::Visit: Curves are not supported in "
        "SweepDist",
        enginetooltest::ErrorText([&] { converter.Convert(curve); }));

    // A flat arc gives an empty slice after two good ones: the library
    // refuses it, and the shapes made so far go with the failure.
    Contour flat;
    Line(flat, 3, 0, 3, 5);
    Line(flat, 3, 5, 3, 8);
    flat.AddGeometry(
        Contour::GeometryPointer(new cadcam::qn2dArc<double>(Pt(6, 8), Pt(3, 8), Pt(9, 8), true)));
    EXPECT_THROW(converter.Convert(flat), SweepDist::Werkzeugfehler);
    // A vertical line on the axis is a cone of slope 0.
    Contour axis;
    Line(axis, 3, 0, 3, 5);
    Line(axis, 0, 5, 0, 9);
    EXPECT_THROW(converter.Convert(axis), SweepDist::Werkzeugfehler);
    EXPECT_TRUE(converter.GetRecords().empty() || converter.GetRecords().size() == 1u);
}

TEST(SweepDistAdapter, ToolsStackTheirRemovingElements)
{
    using namespace enginetooltest;
    // Flute: radius 1 over [0, 10]; shaft: radius 2 over [10, 20].
    const Ardeval::qnvTool tool(ToolPointer(MakeGeneric(1, 1, 0, 0)), 0, 20);
    Ardeval::qnvAdditionalToolData data;
    data.PrecomputeNewTool(tool);
    ArdevalUtil::qnvToolBehavior behavior;
    EXPECT_EQ(0, ToolCreator::CreateTool(tool, data, behavior)->anzahl_teile()) << "nothing removes material";
    behavior.Flute.RemovesMaterial = true;
    const auto flute = ToolCreator::CreateTool(tool, data, behavior);
    ASSERT_EQ(1, flute->anzahl_teile());
    EXPECT_DOUBLE_EQ(1.0, flute->radius(5.0));
    behavior.Shaft.RemovesMaterial = true;
    const auto both = ToolCreator::CreateTool(tool, data, behavior);
    ASSERT_EQ(2, both->anzahl_teile());
    EXPECT_NE(nullptr,
              dynamic_cast<const SweepDist::KreisscheibeMitLoch*>(Slice(*both, 1).begrenzung_unten()));
    EXPECT_DOUBLE_EQ(20.0, Slice(*both, 1).z_oben());
}

TEST(SweepDistAdapter, MotionsOfLinearTraces)
{
    using Frame = Ardeval::qnvToolTrace::Frame;
    const Frame start(cadcam::qnTPoint3d<float>(1, 2, 3), MATH::Quaternion<float>());
    const Frame end(cadcam::qnTPoint3d<float>(4, 5, 6), MATH::Quaternion<float>());
    const Ardeval::qnvGeneralLinearToolTrace linear(start, end);
    const auto motion = MotionCreator::CreateMotion(linear);
    ASSERT_NE(nullptr, motion);
    EXPECT_DOUBLE_EQ(1.0, motion->start()[0]);
    EXPECT_DOUBLE_EQ(6.0, motion->ende()[2]);
    EXPECT_DOUBLE_EQ(1.0, motion->achse_start()[2]);

    const Ardeval::qnvTwoPointHelixToolTrace helix(start, end, cadcam::qnTPoint3d<float>(0, 0, 0),
                                                   cadcam::qnTPoint3d<float>(0, 0, 1));
    EXPECT_EQ(nullptr, MotionCreator::CreateMotion(helix));
}
} // namespace sweep_dist_adapter_test
