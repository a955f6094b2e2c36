/*
 * Checks the cylinder and cone primitives by placing a tool, handing CheckMain a point, a triangle
 * or a line, and comparing the collision flag and the contact interval. The fixed cases can be
 * worked out by hand from the radii and heights; the random ones are compared with a posed solid
 * of revolution. In the expected results 0 to 1 means contact throughout and the reversed pair 1
 * to 0 means none. Placement is state of the tool, so a check answers for the latest SetPosition,
 * SetMotion or AssignParams.
 */
#include <collprim/kinds/qnCollKessund.h>

#include "SweptTestSupport.h"

#include <sweepdist/prof/Werkzeug.h>

#include <testsupport/DynamicType.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace qn_coll_kessund_tests
{
namespace
{
using cadcam::qnTPoint3d;
using cc::qnCollMotion;
using cc::qnCollPosition;
using testprim::ExpectResult;
using testprim::TestTriangle;

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.04);
const qnTPoint3d<double> kUp(0, 0, 1);

TEST(CollKessund, FreeResultsAndLines)
{
    cc::qnCollCylinderKessund cyl(cc::qnCollCylinder(0.5, 2, 5, 0, kTolerance));
    cc::qnCollConeKessund cone(cc::qnCollCone(0.5, 1, 2, 5, kTolerance, 0));
    // The casts give both elements one type; a braced list of two different pointer types could
    // not be deduced.
    for (cc::qnCollPrimitiveGeo* p :
         {static_cast<cc::qnCollPrimitiveGeo*>(&cyl), static_cast<cc::qnCollPrimitiveGeo*>(&cone)})
    {
        p->SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
        ExpectResult(p->CheckMain(qnTPoint3d<double>(3, 0, 2)), false, 1, 0);
        ExpectResult(p->CheckMain(qnTPoint3d<double>(0.5, 0, 2)), true, 0, 1);
        // Both solids begin at the offset 0.5, so this point on the axis at height 0.4 lies just
        // under them.
        ExpectResult(p->CheckMain(qnTPoint3d<double>(0, 0, 0.4)), false, 1, 0);
    }
    // The kinds differ on a line: the cylinder returns the free result, while the cone throws.
    ExpectResult(
        cyl.CheckMain(cadcam::qn3dLine<double>(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 0, 9))),
        false, 1, 0);
    testprim::ExpectLineRefused(cone, L"Check for qnCollConeKessund with a line not implemented yet");
}

TEST(CollKessund, CopiesOwnTheirTools)
{
    auto first = std::make_unique<cc::qnCollConeKessund>(cc::qnCollCone(0, 1, 2, 5, kTolerance, 0));
    std::unique_ptr<cc::qnCollPrimitiveGeo> copy = first->Clone();
    const auto& second = dynamic_cast<const cc::qnCollConeKessund&>(*copy);
    EXPECT_NE(&first->GetProfTool(), &second.GetProfTool());
    EXPECT_EQ(testsupport::DynamicType(first->GetProfTool()), testsupport::DynamicType(second.GetProfTool()));
    // The reference second points into copy and must not be read after this reset.
    copy.reset();
    first->SetPosition(qnCollPosition(qnTPoint3d<double>(0, 0, 0), kUp));
    // Halfway up the height of 5 the radius is halfway between 1 and 2, so 1.4 lies inside 1.5.
    ExpectResult(first->CheckMain(qnTPoint3d<double>(1.4, 0, 2.5)), true, 0, 1);
}

// Whatever path changed the placement, a check answers for the placement the
// parameters hold, as a variant freshly built there does.
TEST(CollKessund, FollowsEveryPlacementChange)
{
    const qnCollPosition there(qnTPoint3d<double>(10, 0, 0), kUp);
    const qnCollMotion away(qnTPoint3d<double>(0, 0, 0), qnTPoint3d<double>(0, 20, 0), kUp);
    const qnTPoint3d<double> X(10.5, 0, 1);
    TestTriangle tri({{9, -1, 1}, {11, -1, 1}, {10, 1, 1.5}});

    cc::qnCollConeKessund cone(cc::qnCollCone(0, 1, 2, 5, kTolerance, 0));
    cc::qnCollCylinderKessund cyl(cc::qnCollCylinder(0, 2, 5, 0, kTolerance));
    for (cc::qnCollPrimitiveGeo* p :
         {static_cast<cc::qnCollPrimitiveGeo*>(&cone), static_cast<cc::qnCollPrimitiveGeo*>(&cyl)})
    {
        p->SetMotion(away);
        // The motion set before runs at x = 0, more than 10 away from X, so contact shows that the
        // position has replaced it.
        p->SetPosition(there);
        ExpectResult(p->CheckMain(X), true, 0, 1);
        ExpectResult(p->CheckMain(tri.coll), true, 0, 1);
        // A motion that stands still becomes the position.
        p->SetMotion(qnCollMotion(qnTPoint3d<double>(30, 0, 0), qnTPoint3d<double>(30, 0, 0), kUp));
        ExpectResult(p->CheckMain(X), false, 1, 0);
        ExpectResult(p->CheckMain(qnTPoint3d<double>(30.5, 0, 1)), true, 0, 1);
    }
    // An assignment of parameters placed elsewhere.
    cc::qnCollCone placed(0, 1, 2, 5, kTolerance, 0);
    placed.SetPosition(there);
    cone.AssignParams(placed.GetParams());
    // The loop left the cone at x = 30, where X is free; contact here shows that the placement
    // came along with the parameters.
    ExpectResult(cone.CheckMain(X), true, 0, 1);
    cc::qnCollCylinder placedCyl(0, 2, 5, 0, kTolerance);
    placedCyl.SetMotion(away);
    cyl.AssignParams(placedCyl.GetParams());
    // The axis is at y = 20 t and the radius is 2, so |20 t - 10| <= 2 holds from t = 0.4 to 0.6.
    const cc::qnCheckRes r = cyl.CheckMain(qnTPoint3d<double>(0, 10, 1));
    EXPECT_TRUE(r.collides);
    EXPECT_NEAR(r.start, 0.4, 1e-6);
    EXPECT_NEAR(r.end, 0.6, 1e-6);
}

TEST(CollKessund, AgreesWithPosedProfile)
{
    oracle::RandomGeometry rng(36115);
    cc::qnCollConeKessund cone(cc::qnCollCone(0.5, 1, 2.5, 3, kTolerance, 0));
    cc::qnCollCylinderKessund cyl(cc::qnCollCylinder(0.5, 1.5, 3, 0, kTolerance));
    const oracle::RevolvedSolid coneSolid = oracle::ConeSolid(1, 2.5, 3);
    // A cylinder is compared as a cone with two equal radii.
    const oracle::RevolvedSolid cylSolid = oracle::ConeSolid(1.5, 1.5, 3);
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        const qnCollMotion m = testprim::RandomMotion(rng, rng.InBox(1), rng.Number(2, 8), 0);
        const oracle::Triangle tri = rng.Around(m.GetPositionAt(rng.Number(0, 1)).point + kUp * 2, 3);
        testprim::ExpectAgreesMoving(cone, coneSolid, m, tri);
        testprim::ExpectAgreesAtRest(cone, coneSolid, m.GetPositionAt(0.5), tri);
        testprim::ExpectAgreesMoving(cyl, cylSolid, m, tri);
        testprim::ExpectAgreesAtRest(cyl, cylSolid, m.GetPositionAt(0.5), tri);
    }
}
} // namespace
} // namespace qn_coll_kessund_tests
