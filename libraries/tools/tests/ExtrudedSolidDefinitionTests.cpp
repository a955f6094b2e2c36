// Extruded solid definitions: boxes per profile plane, the polylines derived
// from the contours, unit changes and the extruded-solid builder.
#include "ToolTestSupport.h"

#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnSolidDefinitionCloner.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>

namespace extruded_solid_definition_tests
{
using namespace tooltest;
using namespace cadcam;

namespace
{
using P3 = qnTPoint3d<double>;

qn3dPoint<double> Vec(double x, double y, double z)
{
    return qn3dPoint<double>(P3(x, y, z));
}

// A closed 10 by 4 rectangle of four lines. The unequal sides let the box checks show which
// contour axis lands on which space axis.
qn2dContour<double> Square()
{
    return LinesThrough({{0, 0}, {10, 0}, {10, 4}, {0, 4}, {0, 0}});
}

qnPlanarProfile Profile(std::vector<qn2dContour<double>> contours, double offset,
                        const qn3dPoint<double>& normal)
{
    qnPlanarProfile profile;
    profile.contours = std::move(contours);
    profile.offset = offset;
    profile.normal = normal;
    return profile;
}

// The default tolerance of 0 makes EXPECT_NEAR demand exact equality; pass a tolerance once a unit
// conversion has rounded the values.
void ExpectBox(const qn3dBoundingBox<double>& box, const P3& min, const P3& max, double tolerance = 0.0)
{
    EXPECT_NEAR(box.min.x, min.x, tolerance);
    EXPECT_NEAR(box.min.y, min.y, tolerance);
    EXPECT_NEAR(box.min.z, min.z, tolerance);
    EXPECT_NEAR(box.max.x, max.x, tolerance);
    EXPECT_NEAR(box.max.y, max.y, tolerance);
    EXPECT_NEAR(box.max.z, max.z, tolerance);
}
} // namespace

TEST(ExtrudedSolidDefinition, BoxFollowsTheProfilePlane)
{
    struct Case
    {
        const char* name;
        qn3dPoint<double> normal;
        P3 min;
        P3 max;
    };
    // Offset 2 and extrusion z of -3 span 2 down to -1 along the normal in the first three rows,
    // so the extrusion's z component follows the normal, not world z. The contour's x and y go to
    // x and y for the z normal, to x and z for the y normal, and to y and z for the x normal.
    const Case cases[] = {
        {"z normal", Vec(0, 0, 1), P3(0, 0, -1), P3(10, 4, 2)},
        {"y normal", Vec(0, 1, 0), P3(0, -1, 0), P3(10, 2, 4)},
        {"x normal", Vec(1, 0, 0), P3(-1, 0, 0), P3(2, 10, 4)},
        // Only the three unit axes select a plane.
        {"reversed z normal", Vec(0, 0, -1), P3(0, 0, 0), P3(0, 0, 0)},
        {"slanted normal", Vec(0, 0.6, 0.8), P3(0, 0, 0), P3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnExtrudedSolidDefinition<double> solid(Profile({Square()}, 2, c.normal), Vec(0, 0, -3), kMm);
        ExpectBox(solid.GetBoundingBox3d(), c.min, c.max);
        EXPECT_EQ(solid.GetHeight(), -3.0);
        // The planar box covers the contours alone. Offset, extrusion and normal leave it
        // unchanged, even where the 3d box collapses to the origin.
        const qn2dBoundingBox<double> planar = solid.GetPlanarBoundingBox();
        EXPECT_EQ(planar.min, P2(0, 0));
        EXPECT_EQ(planar.max, P2(10, 4));
    }
}

TEST(ExtrudedSolidDefinition, SidewaysExtrusionWidensThePlaneAxes)
{
    const qnExtrudedSolidDefinition<double> solid(Profile({Square()}, 0, Vec(0, 0, 1)), Vec(-2, 3, 5), kMm);
    // The box joins the profile with its shifted copy. In x, 0..10 and -2..8 give -2..10; in y,
    // 0..4 and 3..7 give 0..7.
    ExpectBox(solid.GetBoundingBox3d(), P3(-2, 0, 0), P3(10, 7, 5));
}

TEST(ExtrudedSolidDefinition, WithoutContoursThePlanarBoxIsEmpty)
{
    const qnExtrudedSolidDefinition<double> solid(kMm);
    EXPECT_FALSE(solid.GetPlanarBoundingBox().IsInitialized());
    EXPECT_TRUE(solid.GetPlanarContour().IsNull());
    EXPECT_EQ(solid.GetPolyLines().size(), 0u);
    // The definition built from units alone has the y axis as its normal, one of the three
    // directions that select a plane.
    EXPECT_EQ(solid.GetPlanarProfile().normal.GetPosition(), P3(0, 1, 0));
}

TEST(ExtrudedSolidDefinition, PolylinesAreClosedAndShortOnesDropped)
{
    const qn2dContour<double> open = LinesThrough({{0, 0}, {4, 0}, {4, 3}});
    const qn2dContour<double> segment = LinesThrough({{0, 0}, {5, 5}});
    const qnExtrudedSolidDefinition<double> solid(
        Profile({open, qn2dContour<double>(), segment, Square()}, 1.5, Vec(0, 0, 1)), Vec(0, 0, 2), kMm);

    const std::vector<qn2dPolyLine<double>>& polyLines = solid.GetPolyLines();
    // The empty contour and the single segment leave no placeholder, so polyline indices do not
    // match contour indices: polyLines[1] comes from contours[3].
    ASSERT_EQ(polyLines.size(), 2u);
    // Two lines have three points, and closing repeats the first one as a fourth. The square
    // already ends at its start, so it keeps its five points.
    EXPECT_EQ(polyLines[0].size(), 4u);
    EXPECT_TRUE(polyLines[0].IsClosed());
    EXPECT_EQ(polyLines[1].size(), 5u);
    EXPECT_EQ(solid.GetPolyLineOffset(), 1.5);
    EXPECT_EQ(solid.GetPolyLineNormal().GetPosition(), P3(0, 0, 1));
    // The profile itself keeps every contour as given.
    EXPECT_EQ(solid.GetPlanarProfile().contours.size(), 4u);
    EXPECT_EQ(solid.GetPlanarProfile().contours[0].size(), 2u);
}

TEST(ExtrudedSolidDefinition, ArcsArePolygonisedRelativeToTheirSize)
{
    qn2dContour<double> circle;
    circle.AddGeometry(
        qn2dContour<double>::GeometryPointer(new qn2dArc<double>(P2(0, 0), 0.001, 0.0, 360.0)));
    const qnExtrudedSolidDefinition<double> solid(Profile({circle}, 0, Vec(0, 1, 0)), Vec(0, 0, 1), kMm);
    ASSERT_EQ(solid.GetPolyLines().size(), 1u);
    const qn2dPolyLine<double>& polyLine = solid.GetPolyLines()[0];
    // A tiny circle still gets a fine polygon: the tolerance follows its box.
    EXPECT_GT(polyLine.size(), 20u);
    // The polygon's points stay within 1e-6 of the radius 0.001, a thousandth of it.
    for (const P2& p : polyLine)
        EXPECT_NEAR(p.GetLength(), 0.001, 1e-6);
}

TEST(ExtrudedSolidDefinition, SetPlanarProfileDerivesThePolylinesAgain)
{
    qnExtrudedSolidDefinition<double> solid(Profile({Square()}, 0, Vec(0, 1, 0)), Vec(0, 0, 1), kMm);
    // The second contour is open, so its polyline shows that the new profile goes through the same
    // closing step as the constructor's profile.
    solid.SetPlanarProfile(Profile({Square(), LinesThrough({{0, 0}, {1, 0}, {1, 1}})}, 7, Vec(1, 0, 0)));
    EXPECT_EQ(solid.GetPolyLines().size(), 2u);
    EXPECT_EQ(solid.GetPolyLineOffset(), 7.0);
    EXPECT_EQ(solid.GetPolyLineNormal().GetPosition(), P3(1, 0, 0));
    solid.SetExtrusion(Vec(0, 0, 4));
    EXPECT_EQ(solid.GetExtrusionData().GetPosition(), P3(0, 0, 4));
    // With the x normal, offset 7 and extrusion 4 give 7..11 in x. The square's 10 and 4 go to y
    // and z, and the smaller triangle lies inside them.
    ExpectBox(solid.GetBoundingBox3d(), P3(7, 0, 0), P3(11, 10, 4));
}

TEST(ExtrudedSolidDefinition, PolylineProfileIsKeptAsGiven)
{
    qn2dPolyLine<double> open;
    for (const P2& p : {P2(0, 0), P2(3, 0), P2(3, 2)})
        open.PushBackPoint(p);
    qnPlanarPolyLineProfile profile;
    profile.polyLines = {open};
    profile.offset = -1;
    profile.normal = Vec(0, 0, 1);
    // A profile given as polylines is not closed, unlike one given as contours. The contours are
    // derived from it here: three points become two line pieces. In z, offset -1 plus extrusion 2
    // gives -1..1.
    const qnExtrudedSolidDefinition<double> solid(profile, Vec(0, 0, 2), kInch);

    ASSERT_EQ(solid.GetPolyLines().size(), 1u);
    EXPECT_EQ(solid.GetPolyLines()[0].size(), 3u);
    EXPECT_FALSE(solid.GetPolyLines()[0].IsClosed());
    ASSERT_EQ(solid.GetPlanarProfile().contours.size(), 1u);
    EXPECT_EQ(Pieces(solid.GetPlanarProfile().contours[0]).size(), 2u);
    EXPECT_EQ(solid.GetPlanarProfile().offset, -1.0);
    EXPECT_EQ(solid.GetPolyLineOffset(), -1.0);
    ExpectBox(solid.GetBoundingBox3d(), P3(0, 0, -1), P3(3, 2, 1));
}

TEST(ExtrudedSolidDefinition, UnitChangeKeepsTheNormalAndTheBox)
{
    // The extrusion's x of 1 widens the box to 11, so the sideways part has to be converted as
    // well as the height.
    qnExtrudedSolidDefinition<double> solid(Profile({Square()}, 2, Vec(0, 0, 1)), Vec(1, 0, -3), kMm);
    solid.ChangeUnits(kInch, false);
    const double f = 1.0 / 25.4;
    // The normal is a direction. Scaled by 1 / 25.4 it would no longer be a unit axis, and the box
    // would lose its plane.
    EXPECT_EQ(solid.GetPlanarProfile().normal.GetPosition(), P3(0, 0, 1));
    EXPECT_EQ(solid.GetPolyLineNormal().GetPosition(), P3(0, 0, 1));
    ExpectBox(solid.GetBoundingBox3d(), P3(0, 0, -1 * f), P3(11 * f, 4 * f, 2 * f), 1e-12);
    EXPECT_NEAR(solid.GetHeight(), -3 * f, 1e-15);
    EXPECT_NEAR(solid.GetPolyLineOffset(), 2 * f, 1e-15);
    ASSERT_EQ(solid.GetPolyLines().size(), 1u);
    EXPECT_NEAR(solid.GetPolyLines()[0].GetBoundingBox().max.x, 10 * f, 1e-12);

    solid.ChangeUnits(kMm, false);
    // Converting back multiplies rounded values, so the box is compared with a tolerance instead
    // of exactly.
    ExpectBox(solid.GetBoundingBox3d(), P3(0, 0, -1), P3(11, 4, 2), 1e-12);

    // A relabelling changes nothing but the units.
    solid.ChangeUnits(kInch, true);
    EXPECT_EQ(solid.GetUnits(), kInch);
    ExpectBox(solid.GetBoundingBox3d(), P3(0, 0, -1), P3(11, 4, 2), 1e-12);
}

TEST(ExtrudedSolidDefinition, MakeExtrudedSolidClosesContoursWithoutTouchingTheCallers)
{
    const qn2dContour<double> open = LinesThrough({{0, 0}, {4, 0}, {4, 3}});
    const qn2dContour<double> closedSquare = Square();
    qn2dContour<double> circle;
    circle.AddGeometry(qn2dContour<double>::GeometryPointer(new qn2dArc<double>(P2(0, 0), 1.0, 0.0, 360.0)));
    const qn2dContour<double> segment = LinesThrough({{0, 0}, {2, 0}});

    // The contours come first, then the height, the offset and the units. The result always gets
    // the y normal and an extrusion along its own z, so the height of 6 appears in y: 1.5 + 6 =
    // 7.5.
    const qnExtrudedSolidDefinition<double> solid =
        MakeExtrudedSolid({open, qn2dContour<double>(), closedSquare, circle, segment}, 6.0, 1.5, kInch);

    EXPECT_EQ(solid.GetUnits(), kInch);
    const qnPlanarProfile& profile = solid.GetPlanarProfile();
    // The single closed arc has one element and is left out; the segment gets
    // a closing line back onto itself.
    ASSERT_EQ(profile.contours.size(), 3u);
    // The two open lines get a third that closes them, while the closed square keeps its four. The
    // empty contour is dropped, which makes the segment contours[2].
    EXPECT_EQ(profile.contours[0].size(), 3u);
    EXPECT_EQ(profile.contours[1].size(), 4u);
    EXPECT_EQ(profile.contours[2].size(), 2u);
    // The caller's contour still has two lines, so the closing line went into a separate contour.
    EXPECT_EQ(open.size(), 2u);
    EXPECT_EQ(profile.offset, 1.5);
    EXPECT_EQ(profile.normal.GetPosition(), P3(0, 1, 0));
    EXPECT_EQ(solid.GetExtrusionData().GetPosition(), P3(0, 0, 6));
    EXPECT_EQ(solid.GetHeight(), 6.0);
    // The degenerate segment polygonises to too few points to be kept.
    EXPECT_EQ(solid.GetPolyLines().size(), 2u);
    ExpectBox(solid.GetBoundingBox3d(), P3(0, 1.5, 0), P3(10, 7.5, 4));
}

TEST(ExtrudedSolidDefinition, PartsCloneTheDefinition)
{
    const qnExtrudedSolidDefinition<double> solid(Profile({Square()}, 2, Vec(0, 0, 1)), Vec(0, 0, -3), kMm);
    qnCuttingPartDefinition<double> part(solid);
    const qnCuttingPartDefinition<double> copy(part);
    // Only one of the two parts is converted. If they shared a definition, the copy's height would
    // change to -3 / 25.4 as well.
    part.ChangeUnits(kInch, false);
    EXPECT_EQ(copy.GetSolidDefinition().GetUnits(), kMm);
    EXPECT_EQ(copy.GetHeight(), -3.0);
    EXPECT_NEAR(part.GetHeight(), -3.0 / 25.4, 1e-15);
    EXPECT_NE(&copy.GetSolidDefinition(), static_cast<const qnSolidDefinition<double>*>(&solid));

    // The extractor accepts revolved solids only. Visiting an extruded one raises an error with a
    // single code instead of returning an empty result.
    cadcam::qnRevolvedSolidExtractor<double> extractor;
    EXPECT_EQ(ErrorCodes([&] { solid.AcceptVisitor(extractor); }),
              std::vector<int>{kCouldntHandleExtrudedSolidDefinition});
}
} // namespace extruded_solid_definition_tests
