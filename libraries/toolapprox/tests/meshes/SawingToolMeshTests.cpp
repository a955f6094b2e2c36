// Chain saw meshes: the blade against an outline built here from the saw's
// dimensions alone (corner arcs, straight part, taper or tangent side), its
// section values, the blade messages, coarse tolerances and the holder
// placed on the blade.
#include "MeshTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnSawingToolMeshCreator.h>
#include <toolapprox/qnToolMeshCreator.h>

#include <tools/qnToolPartBuilders.h>

namespace sawing_tool_mesh_tests
{
namespace
{
using namespace approxtest;
using namespace meshtest;
using SawCreator = cadcam::qnSawingToolMeshCreator<double>;

// Inputs for one saw, shared by the tool under test and by the independent outline, so that both
// describe the same blade. The defaults give a blade narrowing from half width 50 to 40 with
// tangent sides.
struct SawDimensions
{
    double r = 20.0;
    // 0 takes the half lower width from width, 100 / 2 = 50. 1 takes it from r, so the centres of
    // both corner arcs fall on the middle line.
    int lowerWidthMode = 0;
    // 0 runs the side vertically up to straight and then in a taper to the upper corner. Otherwise
    // one line goes from the upper corner to its point of contact with the corner arc.
    int sideMode = 1;
    double width = 100.0;
    double thickness = 5.0;
    double length = 500.0;
    // Shapes the outline only in side mode 0; the tangent side ignores it.
    double straight = 300.0;
    double upperWidth = 80.0;
};

// Points are radius and height, starting at radius 6 instead of on the axis. The blade and holder
// test repeats the same four points as its exact solid, so both places must change together.
cadcam::qnHolderDefinition<double> SawHolder(Units units = kMm)
{
    const P2 points[] = {{6.0, 0.0}, {23.0, 0.0}, {25.0, 2.0}, {25.0, 30.0}};
    cadcam::qnHolderDefinition<double> holder(units);
    cadcam::MakeHolderFromPoints(holder, points, 4, units);
    return holder;
}

// The saw itself stays in millimetres whatever units the holder has, which lets a test create a
// mismatch on purpose.
cadcam::qnChainSawTool MakeSaw(const SawDimensions& d, Units holderUnits = kMm)
{
    return cadcam::qnChainSawTool(SawHolder(holderUnits), d.r, d.lowerWidthMode, d.sideMode, d.width,
                                  d.thickness, d.length, d.straight, d.upperWidth, kMm);
}

// The blade's section at offset 0, counter-clockwise, arcs within 1e-7.
std::vector<P2> ExactOutline(const SawDimensions& d)
{
    const double h = d.lowerWidthMode == 1 ? d.r : d.width / 2.0;
    const double g = d.upperWidth / 2.0;
    // The arc touches both the bottom at z = 0 and the vertical at x = h. By default the centre is
    // (50 - 20, 20) = (30, 20).
    const P2 centre(h - d.r, d.r);
    const P2 upper(g, d.length);
    // The arc ends where the side leaves it: at its right end for a taper,
    // else where the tangent from the upper corner touches it.
    double end = 0.0;
    if (d.sideMode != 0)
    {
        const P2 toUpper = upper - centre;
        // The direction to the upper corner, less the angle at the centre between that direction
        // and the contact radius. By default the corner is 10 across and 480 up from the centre,
        // giving 1.5500 - 1.5291, about 0.0208 rad, so the arc runs slightly past its right end.
        // The corner must lie outside the circle, or acos has no value.
        end = std::atan2(toUpper.y, toUpper.x) - std::acos(d.r / toUpper.GetLength());
    }
    std::vector<P2> right;
    const int samples = 1000;
    for (int i = 0; i <= samples; ++i)
    {
        // Runs from the lowest point of the arc at -90 degrees to its end, both included, so the
        // bottom edge and the side attach at exact points.
        const double angle = -kPi / 2.0 + (end + kPi / 2.0) * i / samples;
        right.push_back(P2(centre.x + d.r * std::cos(angle), centre.y + d.r * std::sin(angle)));
    }
    if (d.sideMode == 0)
        right.push_back(P2(h, d.straight));
    right.push_back(upper);
    std::vector<P2> outline(right);
    // The right half runs upward, so its mirror image is appended from top to bottom to keep the
    // ring counter-clockwise. The closing edge is implied. In lower width mode 1 the first and
    // last points coincide, which adds nothing to area or perimeter.
    for (auto it = right.rbegin(); it != right.rend(); ++it)
        outline.push_back(P2(-it->x, it->y));
    return outline;
}

// Sums the cross products of neighbouring points, starting with the closing edge from last to
// first. The result is positive for a counter-clockwise ring, as ExactOutline returns.
double Area(const std::vector<P2>& polygon)
{
    double twice = 0.0;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        twice += polygon[j].Cross(polygon[i]);
    return twice / 2.0;
}

double Perimeter(const std::vector<P2>& polygon)
{
    double length = 0.0;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++)
        length += Distance(polygon[j], polygon[i]);
    return length;
}

misc::qnAutoPointer<Mesh> MeshOf(const cadcam::qnTool& tool, double tolerance, double offset, int mask,
                                 double extension = 0.0)
{
    cadcam::qnToolMeshCreator<double> creator(tolerance, offset, mask, extension);
    tool.AcceptBranchVisitor(creator);
    return creator.CreateMesh(false);
}

TEST(SawingToolMesh, BladeAndHolderInEveryModeAgainstTheExactSaw)
{
    for (const int lowerWidthMode : {0, 1})
        for (const int sideMode : {0, 1})
        {
            SawDimensions d;
            d.lowerWidthMode = lowerWidthMode;
            d.sideMode = sideMode;
            const cadcam::qnChainSawTool saw = MakeSaw(d);
            const std::vector<P2> outline = ExactOutline(d);
            const double bladeVolume = Area(outline) * d.thickness;
            const RevolvedSolid holder(LinesThrough({{6, 0}, {23, 0}, {25, 2}, {25, 30}}));
            for (const double tolerance : {1e-2, 1e-3})
                for (const double offset : {0.0, 0.05})
                    for (const int mask : {1, 8, 9, 15})
                    {
                        SCOPED_TRACE("modes " + std::to_string(lowerWidthMode) + "/" +
                                     std::to_string(sideMode) + ", tolerance " + std::to_string(tolerance) +
                                     ", offset " + std::to_string(offset) + ", mask " + std::to_string(mask));
                        // Made directly because the section values are needed; the dispatcher is
                        // used below for the separate holder mesh.
                        SawCreator creator(saw, tolerance, offset, mask, 0.0,
                                           cadcam::qnToolMeshAuxiliaryPointer());
                        const misc::qnAutoPointer<Mesh> mesh = creator.CreateMesh(false);
                        EXPECT_EQ(OpenEdgeReport(*mesh), "");
                        EXPECT_EQ(NormalDisagreements(*mesh), 0u);
                        // Height of the blade after the offset, from its raised bottom to its top.
                        // The holder is placed on this height, not on the nominal length.
                        const double extent = creator.GetSection().zE - creator.GetSection().z0;
                        const misc::qnAutoPointer<Mesh> holderMesh = MeshOf(saw, tolerance, offset, 8);
                        const double holderVolume = SignedVolume(*holderMesh);
                        EXPECT_GT(holderVolume, 0.0);
                        const bool blade = (mask & 1) != 0;
                        const bool withHolder = (mask & 8) != 0;
                        // Mask 15 also sets the shaft and arbor bits. Taking off the holder alone
                        // therefore checks that these two add no volume to a saw.
                        const double volume = SignedVolume(*mesh) - (withHolder ? holderVolume : 0.0);
                        if (blade)
                        {
                            // Each corner's chords lose at most tolerance x arc length; the
                            // offset takes a strip along the outline and the two side faces.
                            const double chords = 2.0 * tolerance * kPi * d.r * d.thickness;
                            // The factor 1.5 leaves room beyond a plain strip of offset times
                            // perimeter. The thickness loses the offset on both faces, 5 - 0.1 =
                            // 4.9 at offset 0.05.
                            const double shrunk = (Area(outline) - 1.5 * Perimeter(outline) * offset) *
                                                  (d.thickness - 2.0 * offset);
                            // Chords of the convex corners run inside them and the offset only
                            // shrinks the blade, so the exact volume is an upper limit.
                            EXPECT_LE(volume, bladeVolume + 1e-6);
                            EXPECT_GE(volume, shrunk - chords);
                        }
                        else
                        {
                            EXPECT_NEAR(volume, 0.0, 1e-6);
                        }
                        double outside = 0.0;
                        for (const P3& p : mesh->GetPoints())
                        {
                            // The blade's thickness lies along y, centred on 0, while the outline
                            // lives in x and z.
                            const double thick = std::fabs(p.y) - d.thickness / 2.0;
                            // A vertex beyond a side face or above the blade gets a huge distance,
                            // so that it can be accepted only as part of the holder.
                            const double fromBlade =
                                thick > tolerance || p.z > d.length + tolerance
                                    ? 1e300
                                    : std::max(OutsidePolygon(P2(p.x, p.z), outline), thick);
                            // Subtracting extent moves the vertex into the holder's own heights,
                            // which start at 0.
                            const double fromHolder = holder.Outside(P2(std::hypot(p.x, p.y), p.z - extent));
                            // A vertex needs to belong to just one of the two bodies, hence the
                            // smaller distance. A part that is not selected counts as 1e300 and so
                            // can't excuse a stray vertex.
                            outside = std::max(outside, std::min(blade ? fromBlade : 1e300,
                                                                 withHolder ? fromHolder : 1e300));
                        }
                        EXPECT_LE(outside, tolerance);
                        if (!blade)
                        {
                            // The holder stands at extent and its bottom face moves inward, which
                            // here is upward, by the offset.
                            EXPECT_NEAR(mesh->GetBoundingBox().GetMin().z, extent + offset, 1e-9);
                        }
                        if (!withHolder)
                        {
                            EXPECT_NEAR(mesh->GetBoundingBox().GetMax().z, creator.GetSection().zE, 1e-9);
                        }
                    }
        }
}

void ExpectSection(const cadcam::qnSawBladeSection& s, const cadcam::qnSawBladeSection& e)
{
    EXPECT_NEAR(s.z0, e.z0, 1e-12);
    EXPECT_NEAR(s.r, e.r, 1e-12);
    EXPECT_NEAR(s.zA, e.zA, 1e-12);
    EXPECT_NEAR(s.zS, e.zS, 1e-12);
    EXPECT_NEAR(s.zU, e.zU, 1e-12);
    EXPECT_NEAR(s.zE, e.zE, 1e-12);
    EXPECT_NEAR(s.t, e.t, 1e-12);
    EXPECT_NEAR(s.xU, e.xU, 1e-12);
    EXPECT_NEAR(s.xA, e.xA, 1e-12);
    EXPECT_NEAR(s.xB, e.xB, 1e-12);
    EXPECT_NEAR(s.xL, e.xL, 1e-12);
}

TEST(SawingToolMesh, SectionValues)
{
    SawDimensions taper;
    taper.sideMode = 0;
    const SawCreator plain(MakeSaw(taper), 1e-2, 0.0, 1, 0.0, cadcam::qnToolMeshAuxiliaryPointer());
    // The arc ends at height 20, the straight part at 300 and the blade at 500. Half the thickness
    // is 2.5, the half widths are 40 above and 50 below, and the arc centre lies at 50 - 20 = 30.
    ExpectSection(plain.GetSection(), {0, 20, 20, 300, 500, 500, 2.5, 40, 50, 30, 50});

    // Lower width of the corner radius: the corners meet at the bottom centre.
    SawDimensions pointed = taper;
    pointed.lowerWidthMode = 1;
    const SawCreator meeting(MakeSaw(pointed), 1e-2, 0.0, 1, 0.0, cadcam::qnToolMeshAuxiliaryPointer());
    ExpectSection(meeting.GetSection(), {0, 20, 20, 300, 500, 500, 2.5, 40, 20, 0, 20});
    const Mesh& blade = meeting.GetBladeMesh();
    EXPECT_EQ(OpenEdgeReport(blade), "");
    std::size_t bottomVertices = 0;
    for (const P3& p : blade.GetPoints())
        if (p.z == 0.0)
        {
            ++bottomVertices;
            EXPECT_EQ(p.x, 0.0);
        }
    // One vertex on each side face: the corners of the left and right half share their bottom
    // point instead of leaving two at the same place.
    EXPECT_EQ(bottomVertices, 2u);

    // With an offset the side follows the tangent to the smaller corner circle.
    SawDimensions side;
    const double o = 0.5;
    const SawCreator tangent(MakeSaw(side), 1e-2, o, 1, 0.0, cadcam::qnToolMeshAuxiliaryPointer());
    // Horizontal distance from the arc centre to the upper corner, 10 here, as used for the
    // distance between them.
    const double m = 40.0 - 50.0 + 20.0;
    // Angle of the contact radius: -0.0208 + 0.0417, about 0.0208 rad, the same value that
    // ExactOutline reaches by another formula.
    const double alpha =
        std::atan2(50.0 - 20.0 - 40.0, 480.0) + std::asin(20.0 / std::sqrt(480.0 * 480.0 + m * m));
    // The centre stays at height 20 and the radius shrinks to 19.5, so the contact point lies at
    // about 20.406. The top comes down by about 0.490, slightly less than the offset.
    const double zA = 20.0 + std::sin(alpha) * (20.0 - o);
    const double top = 500.0 - std::tan((kPi / 2.0 - alpha) / 2.0) * o;
    ExpectSection(tangent.GetSection(),
                  {o, 20, zA, zA, top, top, 2.5 - o, 40 - o, 30 + std::cos(alpha) * (20 - o), 30, 50 - o});
}

TEST(SawingToolMesh, BladeMessages)
{
    const auto message = [](const SawDimensions& d, double tolerance, double offset)
    {
        return ErrorMessage(
            [&] { SawCreator(MakeSaw(d), tolerance, offset, 1, 0.0, cadcam::qnToolMeshAuxiliaryPointer()); });
    };
    const SawDimensions plain;
    EXPECT_EQ(message(plain, 0.0, 0.0), L" Profile Tolerance must be greater than zero. ");
    SawDimensions shortBlade;
    // The upper corner is then at (40, 21), 10 across and 1 above the arc centre (30, 20). That is
    // inside the circle of radius 20, so no tangent exists.
    shortBlade.length = 21.0;
    EXPECT_EQ(
        message(shortBlade, 1e-2, 0.0),
        L" Tool can not be constructed. The upper tool width is to small for the choosen tool height. ");
    // Half the thickness is 2.5, so an offset of 2.6 would leave nothing.
    EXPECT_EQ(message(plain, 1e-2, 2.6), L" Blade thickness is not big enough for the coll det tolernace.");
    SawDimensions narrow;
    // Half of it is 1, below the offset 1.5, while the thickness and the corner radius still allow
    // that offset. This way the width check alone is met.
    narrow.upperWidth = 2.0;
    EXPECT_EQ(message(narrow, 1e-2, 1.5),
              L" Lower/ upper blade width is not big enough for the coll det tolernace.");
    SawDimensions smallCorner;
    smallCorner.r = 1.0;
    // An offset equal to the radius is already refused, while 0.999 below leaves a radius of 0.001
    // and passes with an empty message.
    EXPECT_EQ(message(smallCorner, 1e-2, 1.0),
              L" Corner radius is not big enough for the coll det tolernace.");
    EXPECT_EQ(message(smallCorner, 1e-2, 1.5),
              L" Corner radius is not big enough for the coll det tolernace.");
    EXPECT_EQ(message(smallCorner, 1e-2, 0.999), L"");

    const cadcam::qnGenericSawingTool generic;
    EXPECT_EQ(ErrorMessage([&] { MeshOf(generic, 1e-2, 0.0, 1); }),
              L"qnSawingToolMeshCreator: Not implemented!");
}

TEST(SawingToolMesh, DegenerateCornersAndPartsStayClosed)
{
    struct Case
    {
        const char* name;
        SawDimensions d;
        double tolerance;
        double offset;
        double extension;
    };
    SawDimensions taper;
    taper.sideMode = 0;
    SawDimensions noStraight = taper;
    // Equal to the corner radius, so the straight part has no length left above the arc.
    noStraight.straight = 20.0;
    SawDimensions noTaper = taper;
    // Equal to the blade length, so the taper has no height and the side steps from 50 to 40 at
    // the top.
    noTaper.straight = 500.0;
    SawDimensions widening = taper;
    // The half lower width becomes 20 against 40 above, so the blade widens upward.
    widening.lowerWidthMode = 1;
    // In the first case a single chord across a quarter circle of radius 20 errs by 20 x (1 - cos
    // 45°), about 5.9, well under 15. In the second, 50 exceeds even the diameter 40.
    const Case cases[] = {
        {"one chord per corner", SawDimensions(), 15.0, 0.0, 0.0},
        {"tolerance above the corner diameter", SawDimensions(), 50.0, 0.05, 0.0},
        {"no straight part", noStraight, 1e-2, 0.0, 0.0},
        {"no taper length", noTaper, 1e-2, 0.05, 0.0},
        {"extension on a narrowing blade", taper, 1e-2, 0.05, 10.0},
        {"extension on a widening taper", widening, 1e-2, 0.05, 10.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const misc::qnAutoPointer<Mesh> mesh = MeshOf(MakeSaw(c.d), c.tolerance, c.offset, 1, c.extension);
        const std::vector<P2> outline = ExactOutline(c.d);
        EXPECT_EQ(OpenEdgeReport(*mesh), "");
        EXPECT_EQ(NormalDisagreements(*mesh), 0u);
        EXPECT_GT(SignedVolume(*mesh), 0.0);
        for (const P3& p : mesh->GetPoints())
        {
            // Stops at the first such point, because comparisons with an undefined coordinate
            // would tell nothing about the shape.
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
            // The outline describes the blade without extension, so an extended one is judged by
            // its top instead: 500 + 10 - 0.05 = 509.95.
            if (c.extension == 0.0)
            {
                EXPECT_LE(OutsidePolygon(P2(p.x, p.z), outline), c.tolerance);
            }
        }
        if (c.extension > 0.0)
        {
            EXPECT_NEAR(mesh->GetBoundingBox().GetMax().z, c.d.length + c.extension - c.offset, 1e-9);
        }
    }
}

TEST(SawingToolMesh, HolderInOtherUnitsFailsAtTheMerge)
{
    const cadcam::qnChainSawTool saw = MakeSaw(SawDimensions(), kInch);
    // The holder is merged even when the blade is not selected, so mask 8 is enough to meet the
    // mismatch.
    EXPECT_EQ(ErrorMessage([&] { MeshOf(saw, 1e-2, 0.0, 8); }),
              L"Could not merge two meshes with different units type");
    // Without the holder the blade alone is made in the saw's units.
    EXPECT_EQ(MeshOf(saw, 1e-2, 0.0, 1)->GetUnits(), kMm);
}
} // namespace
} // namespace sawing_tool_mesh_tests
