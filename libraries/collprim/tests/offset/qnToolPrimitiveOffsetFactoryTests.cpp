/*
 * Drives the offset factory and the radius visitor over the primitive kinds and compares what they
 * produce with worked-out dimensions. Offset is the common path: a primitive accepts a factory
 * that writes into a fresh list, and that list is returned. An empty list therefore means a quiet
 * refusal, while other refusals arrive as exceptions whose text ErrorMessage hands back. Tests
 * with uneven distances build the factory themselves, because Offset passes one distance three
 * times. The sampling test works with points instead of fixed dimensions and judges them by the
 * profiles behind Inside and InsideAny.
 */
#include "offset/OffsetTestSupport.h"

#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/hollow/CollisionHollowGeometry.h>
#include <collprim/kinds/qnCollBarrel.h>
#include <collprim/kinds/qnCollLens.h>
#include <collprim/kinds/qnCollTruncated.h>
#include <collprim/mesh/qnCollMesh.h>
#include <collprim/offset/qnCollPrimitiveRadiusVisitor.h>
#include <collprim/offset/qnToolPrimitiveOffsetFactory.h>

#include <testsupport/GeometryBuilders.h>

#include <cmath>
#include <functional>

namespace qn_tool_primitive_offset_factory_tests
{
namespace
{
using geometry_test::ErrorMessage;
using testoffset::Inside;
using testoffset::InsideAny;

const cc::qnTolerance kTolerance(measures::qnUnitsFactory::Millimeters, 0.01);
constexpr double kPi = 3.14159265358979323846;

// The factory holds on to the target list, so the list is created first and returned only after
// the visit has filled it. A negative d shrinks the primitive.
cc::qnCollPrimitiveList Offset(cc::qnCollPrimitiveGeo& p, double d, bool rough = false)
{
    cc::qnCollPrimitiveList list(kTolerance);
    cc::qnToolPrimitiveOffsetFactory factory(list, d, d, d);
    factory.SetRough(rough);
    p.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(factory));
    return list;
}

struct Piece
{
    const char* kind;
    double a, b, offset;
};

// Cylinders by radius, height; tori by outer and tube radius.
void ExpectPieces(const cc::qnCollPrimitiveList& list, std::initializer_list<Piece> pieces)
{
    // A wrong count leaves the helper here, before GetPrimitive could be asked for an index past
    // the end. The pieces are compared in list order, so the order in which the factory adds them
    // matters too.
    ASSERT_EQ(list.GetCount(), static_cast<int>(pieces.size()));
    int i = 0;
    for (const Piece& e : pieces)
    {
        SCOPED_TRACE(i);
        const cc::qnCollPrimitiveGeo* p = list.GetPrimitive(i++);
        EXPECT_NEAR(p->GetOffset(), e.offset, 1e-12);
        // Every kind string other than "cylinder" is checked as a torus.
        if (std::string(e.kind) == "cylinder")
        {
            const auto* c = dynamic_cast<const cc::qnCollCylinder*>(p);
            ASSERT_NE(c, nullptr);
            EXPECT_NEAR(c->GetParams().GetRadius(), e.a, 1e-12);
            EXPECT_NEAR(c->GetParams().GetHeight(), e.b, 1e-12);
        }
        else
        {
            const auto* t = dynamic_cast<const cc::qnCollTorus*>(p);
            ASSERT_NE(t, nullptr);
            EXPECT_NEAR(t->GetParams().GetOuterRadius(), e.a, 1e-12);
            EXPECT_NEAR(t->GetParams().GetTubeRadius(), e.b, 1e-12);
        }
    }
}
} // namespace

TEST(PrimitiveRadiusVisitor, RadiiByKind)
{
    // One visitor serves all four kinds, so each visit has to overwrite the radii of the one
    // before.
    cc::qnCollPrimitiveRadiusVisitor radii;
    cc::qnCollCone cone(0, 1, 3, 2, kTolerance, 0);
    cone.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(radii));
    EXPECT_EQ(radii.GetTopRadius(), 3);
    EXPECT_EQ(radii.GetBottomRadius(), 1);
    cc::qnCollTorus torus(0, 5, 1, kTolerance);
    torus.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(radii));
    // A torus reports its outer radius at both ends, not the radius of the tube's centre circle,
    // which would be 4 here.
    EXPECT_EQ(radii.GetTopRadius(), 5);
    EXPECT_EQ(radii.GetBottomRadius(), 5);
    cc::qnCollCylinder cylinder(0, 2, 4, 0, kTolerance);
    cc::CollisionHollowGeometry hollow(cylinder, std::make_unique<cc::CollisionInteriorCylinder>(1, 4));
    hollow.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(radii));
    // The hollow geometry answers with its outer cylinder, radius 2, and not with the hole of
    // radius 1.
    EXPECT_EQ(radii.GetTopRadius(), 2);
    cc::qnCollTruncatedSphere truncated(0, 2, 0.5, 3, 0, kTolerance);
    truncated.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(radii));
    EXPECT_EQ(radii.GetTopRadius(), truncated.GetUpperRadius());
    EXPECT_EQ(radii.GetBottomRadius(), truncated.GetLowerRadius());
}

TEST(PrimitiveOffsetFactory, DerivedDistances)
{
    cc::qnCollPrimitiveList list(kTolerance);
    const struct
    {
        // In these rows the third argument caps both distances: 1 and 1 with a cap of 0.25 become
        // 0.25 and 0.25, while a cap of 5 leaves -1 and 2 as they are.
        double offset, upper, maxLower, L, U;
    } cases[] = {{1, 1, 0.25, 0.25, 0.25}, {-1, 2, 5, -1, 2}, {0.5, 0.5, 0.5, 0.5, 0.5}};
    for (const auto& c : cases)
    {
        const cc::qnToolPrimitiveOffsetFactory factory(list, c.offset, c.upper, c.maxLower);
        EXPECT_EQ(factory.GetLowerOffset(), c.L);
        EXPECT_EQ(factory.GetUpperOffset(), c.U);
    }
}

TEST(PrimitiveOffsetFactory, CylinderModes)
{
    cc::qnCollCylinder cylinder(0, 2, 10, 2, kTolerance);
    // A torus is placed by its lowest point. Outer radius 2.5 and tube 0.5 put the tube centre at
    // radius 2, and offset -0.5 puts it at height 0, right on the bottom rim; 9.5 does the same
    // for the top rim at 10.
    ExpectPieces(Offset(cylinder, 0.5),
                 {{"cylinder", 2.5, 10, 0}, {"torus", 2.5, 0.5, -0.5}, {"torus", 2.5, 0.5, 9.5}});
    // Shrinking needs no rim pieces: both ends move in by 0.5, which leaves height 10 - 2 * 0.5 =
    // 9 starting at 0.5.
    ExpectPieces(Offset(cylinder, -0.5), {{"cylinder", 1.5, 9, 0.5}});
    // Rough replaces the rounded rims by one enclosing cylinder from -0.5 to 10.5.
    ExpectPieces(Offset(cylinder, 0.5, true), {{"cylinder", 2.5, 11, -0.5}});
    cc::qnCollCylinder bottom(1, 2, 10, 3, kTolerance);
    // Mode 3 rounds the bottom rim alone: the cylinder runs from 1 up to 11.5, and the torus is
    // centred at height 1. Mode 4 below is the mirror image, with the cylinder from 0.5 to 11 and
    // the torus centred at 11.
    ExpectPieces(Offset(bottom, 0.5), {{"cylinder", 2.5, 10.5, 1}, {"torus", 2.5, 0.5, 0.5}});
    cc::qnCollCylinder top(1, 2, 10, 4, kTolerance);
    ExpectPieces(Offset(top, 0.5), {{"cylinder", 2.5, 10.5, 0.5}, {"torus", 2.5, 0.5, 10.5}});
    cc::qnCollCylinder other(0, 2, 10, 5, kTolerance);
    // A mode the factory does not handle yields an empty list, not an exception.
    EXPECT_EQ(Offset(other, 0.5).GetCount(), 0);
    // Shrinking more than the radius refuses.
    cc::qnCollCylinder thin(0, 0.2, 10, 0, kTolerance);
    EXPECT_EQ(Offset(thin, -0.5).GetCount(), 0);

    cc::qnCollPrimitiveList list(kTolerance);
    cc::qnToolPrimitiveOffsetFactory uneven(list, 0.5, 1.0, 0.5);
    EXPECT_EQ(
        ErrorMessage([&] { cylinder.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(uneven)); }),
        L"Lower and Upper offset are supported only for rough offset!");
    uneven.SetRough(true);
    cylinder.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(uneven));
    // The list is the one the refused visit was aimed at, so a count of 1 also shows that the
    // refusal added nothing before it threw.
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(PrimitiveOffsetFactory, ConesSpheresAndRefusals)
{
    cc::qnCollSphere sphere(0, 1, kTolerance);
    // A radius of 1 shrunk by 2 would be negative, so no sphere is made.
    EXPECT_EQ(Offset(sphere, -2).GetCount(), 0);
    cc::qnCollCone cone3(0, 1, 2, 3, kTolerance, 3);
    cc::qnCollPrimitiveList list(kTolerance);
    cc::qnToolPrimitiveOffsetFactory uneven(list, 0.5, 1.0, 0.5);
    EXPECT_EQ(ErrorMessage([&] { cone3.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(uneven)); }),
              L"Lower and Upper offset are supported only for rough offset!");
    // Unlike mode 3, mode 1 accepts uneven distances without the rough setting.
    cc::qnCollCone cone1(0, 1, 2, 3, kTolerance, 1);
    cone1.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(uneven));
    ASSERT_EQ(list.GetCount(), 1);
    const auto& radial = dynamic_cast<const cc::qnCollCone&>(*list.GetPrimitive(0));
    // The flank widens by 1 over a height of 3, and the offset goes along its normal. With cos =
    // 0.949 and sin = 0.316 the bottom radius becomes 1.474, the top radius 2.949, and the lower
    // end drops by 0.158.
    const double alpha = std::atan(1.0 / 3.0);
    EXPECT_NEAR(radial.GetParams().GetBottomRadius(), 1 + 0.5 * std::cos(alpha), 1e-12);
    EXPECT_NEAR(radial.GetParams().GetTopRadius(), 2 + 1.0 * std::cos(alpha), 1e-12);
    EXPECT_NEAR(radial.GetOffset(), -0.5 * std::sin(alpha), 1e-12);
    cc::qnToolPrimitiveOffsetFactory spheres(list, 0.5, 1.0, 0.5);
    EXPECT_EQ(
        ErrorMessage([&] { sphere.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(spheres)); }),
        L"Lower and Upper offset are not supported for current primitive!");

    // The kind without a class.
    struct Unknown : cc::qnCollSphere
    {
        Unknown() : cc::qnCollSphere(0, 1, kTolerance) {}
        void AcceptVisitor(cc::qnCollPrimitiveGeoVisitor& v) override
        {
            // The cast picks the Visit overload for the base type, as a kind unknown to the
            // visitor would, and that overload is the one that throws.
            v.Visit(static_cast<cc::qnCollPrimitiveGeo&>(*this));
        }
    } unknown;
    EXPECT_EQ(ErrorMessage([&] { Offset(unknown, 0.5); }), L"Not implemented!");
}

TEST(PrimitiveOffsetFactory, TruncatedModes)
{
    cc::qnCollTruncatedSphere band(0, 2, 0.5, 3, 2, kTolerance);
    // Mode 2 has no exact offset here and gives an empty list; the rough setting gives one piece.
    EXPECT_EQ(Offset(band, 0.1).GetCount(), 0);
    EXPECT_EQ(Offset(band, 0.1, true).GetCount(), 1);
    cc::qnCollTruncatedSphere extended(0, 2, 0.5, 3, 0, kTolerance);
    const cc::qnCollPrimitiveList grown = Offset(extended, 0.1);
    ASSERT_EQ(grown.GetCount(), 1);
    const auto& sphere = dynamic_cast<const cc::qnCollTruncatedSphere&>(*grown.GetPrimitive(0));
    EXPECT_NEAR(sphere.GetRadius(), 2.1, 1e-12);
    EXPECT_NEAR(sphere.GetOffset(), -0.1, 1e-12);
    // The upper height gains 0.1 twice, because the lower end it is paired with moved down by 0.1
    // as well: -0.1 + 3.2 = 3.1.
    EXPECT_NEAR(sphere.GetUpperHeight(), 3.2, 1e-12);
}

// The original surface moved outward by d lies in the union of the positive
// offset; every piece of a negative offset lies inside the original.
TEST(PrimitiveOffsetFactory, OffsetsEncloseAndStayInside)
{
    const double d = 0.3;
    const double slack = 1e-9;
    struct Case
    {
        const char* name;
        // Each sampler works in the half plane of radius and height. The lambdas hold d and alpha
        // by reference, so the table must not outlive this test body.
        std::function<std::unique_ptr<cc::qnCollPrimitiveGeo>()> make;
        // (rho, z) of the surface sample s in [0, 1] moved outward by d.
        std::function<std::pair<double, double>(double, double)> moved;
    };
    // Flank angle of the cone cases, whose radius goes from 1 to 2.5 over a height of 4. The
    // outward normal is (cos alpha, -sin alpha), so a cone that widens upwards is moved slightly
    // down.
    const double alpha = std::atan(1.5 / 4.0);
    const Case cases[] = {
        {"cylinder mode 2", [] { return std::make_unique<cc::qnCollCylinder>(1, 2, 5, 2, kTolerance); },
         [&](double s, double) { return std::make_pair(2 + d, 1 + 5 * s); }},
        {"cylinder rims", [] { return std::make_unique<cc::qnCollCylinder>(1, 2, 5, 2, kTolerance); },
         [&](double s, double)
         {
             // phi turns from straight down at 0 over straight outward at pi / 2 to straight up at
             // pi, so s = 0.5 is where the sample jumps from the rim at height 1 to the one at
             // height 6.
             const double phi = kPi * s; // bottom rim for s < 0.5, top rim after
             return s < 0.5 ? std::make_pair(2 + d * std::sin(phi), 1 - d * std::cos(phi))
                            : std::make_pair(2 + d * std::sin(phi), 6 - d * std::cos(phi));
         }},
        {"cone mode 2", [] { return std::make_unique<cc::qnCollCone>(0.5, 1, 2.5, 4, kTolerance, 2); },
         [&](double s, double)
         { return std::make_pair(1 + 1.5 * s + d * std::cos(alpha), 0.5 + 4 * s - d * std::sin(alpha)); }},
        {"cone rims", [] { return std::make_unique<cc::qnCollCone>(0.5, 1, 2.5, 4, kTolerance, 2); },
         [&](double s, double)
         {
             // The bottom arc starts straight down and ends at phi = pi / 2 - alpha, which is the
             // flank normal. The top arc starts from that same normal at phi = 0, so both connect
             // to the points of the flank case.
             const double phi = (kPi / 2 - alpha) * 2 * (s < 0.5 ? s : s - 0.5);
             return s < 0.5
                        ? std::make_pair(1 + d * std::sin(phi), 0.5 - d * std::cos(phi))
                        : std::make_pair(2.5 + d * std::cos(phi - alpha), 4.5 + d * std::sin(phi - alpha));
         }},
        {"sphere", [] { return std::make_unique<cc::qnCollSphere>(1, 2, kTolerance); },
         [&](double s, double)
         {
             // The lower end at 1 plus radius 2 puts the sphere centre at height 3.
             const double phi = kPi * s;
             return std::make_pair((2 + d) * std::sin(phi), 3 - (2 + d) * std::cos(phi));
         }},
        {"torus", [] { return std::make_unique<cc::qnCollTorus>(1, 3, 1, kTolerance); },
         [&](double s, double)
         {
             // Outer radius 3 less tube 1 gives the centre circle 2, and the lower end at 1 plus
             // tube 1 gives its height 2.
             const double phi = kPi * s - kPi / 2; // outer half of the tube
             return std::make_pair(2 + (1 + d) * std::cos(phi), 2 + (1 + d) * std::sin(phi));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto primitive = c.make();
        const cc::qnCollPrimitiveList grown = Offset(*primitive, d);
        // Without a piece, all 401 samples below would fail and bury the real cause.
        ASSERT_GT(grown.GetCount(), 0);
        for (int i = 0; i <= 400; ++i)
        {
            const auto p = c.moved(i / 400.0, d);
            // A sample needs to lie in one piece only, since the pieces share the surface between
            // them. The slack is the primitive's own fine tolerance.
            EXPECT_TRUE(InsideAny(grown, p.first, p.second, primitive->GetTolerances().fineTolerance))
                << p.first << " " << p.second;
        }
        for (bool rough : {false, true})
        {
            // An empty list is accepted here: the loop then has nothing to compare.
            const cc::qnCollPrimitiveList shrunk = Offset(*primitive, -d, rough);
            for (int k = 0; k < shrunk.GetCount(); ++k)
            {
                const cc::qnCollPrimitiveGeo& piece = *shrunk.GetPrimitive(k);
                for (int i = 0; i <= 60; ++i)
                    for (int j = 0; j <= 60; ++j)
                    {
                        // Height runs from the piece's GetOffset to its GetHeight and radius from
                        // 0 to 6 in steps of 0.1, beyond the widest case with radius 3. Points
                        // count with zero slack for the piece but 1e-9 for the original, so that
                        // rounding on a shared boundary does not fail.
                        const double z =
                            piece.GetOffset() + (piece.GetHeight() - piece.GetOffset()) * i / 60.0;
                        const double rho = 6.0 * j / 60.0;
                        if (Inside(piece, rho, z, 0))
                        {
                            EXPECT_TRUE(Inside(*primitive, rho, z, slack)) << rho << " " << z;
                        }
                    }
            }
        }
    }
}

TEST(PrimitiveOffsetFactory, HollowGeometryShrinksItsHole)
{
    cc::qnCollCylinder outer(0, 3, 6, 0, kTolerance);
    cc::CollisionHollowGeometry hollow(outer, std::make_unique<cc::CollisionInteriorCylinder>(1, 6));
    const cc::qnCollPrimitiveList grown = Offset(hollow, 0.25);
    ASSERT_EQ(grown.GetCount(), 1);
    const auto* h = dynamic_cast<const cc::CollisionHollowGeometry*>(grown.GetPrimitive(0));
    ASSERT_NE(h, nullptr);
    // The solid grows into the hole: radius 1 less 0.25 is 0.75.
    EXPECT_NEAR(h->GetInterior().GetTopRadius(), 0.75, 1e-12);
    // A grown copy whose hole closes keeps only the outer primitive.
    EXPECT_EQ(dynamic_cast<const cc::qnCollCylinder*>(Offset(hollow, 1.5).GetPrimitive(0)) != nullptr, true);
}

// The barrel offsets scale the profile about the arc centre: it keeps its
// height on the tool, the arc radius and the widest radius grow by d.
TEST(PrimitiveOffsetFactory, BarrelsKeepTheirArcCentre)
{
    for (double d : {0.2, -0.2})
    {
        SCOPED_TRACE(d);
        cc::qnCollBarrel barrel(4, 1.5, 2.5, 3, 0.5, kTolerance);
        const cc::qnCollPrimitiveList list = Offset(barrel, d);
        ASSERT_EQ(list.GetCount(), 1);
        const auto& grown = dynamic_cast<const cc::qnCollBarrel&>(*list.GetPrimitive(0));
        EXPECT_NEAR(grown.GetParams().GetMaxRadius(), 2.5 + d, 1e-12);
        // GetRho is expected to stay 3 for both signs of d, while the widest radius becomes 2.7 or
        // 2.3.
        EXPECT_NEAR(grown.GetParams().GetRho(), 3, 1e-12);
        // Only the sum is compared, because the lower end and the centre height above it may both
        // change as long as the centre stays in place.
        EXPECT_NEAR(grown.GetOffset() + grown.GetParams().GetArcCentreHeight(),
                    barrel.GetOffset() + barrel.GetParams().GetArcCentreHeight(), 1e-12);
    }
    cc::qnCollPrimitiveList list(kTolerance);
    cc::qnToolPrimitiveOffsetFactory uneven(list, 0.5, 1.0, 0.5);
    cc::qnCollBarrel barrel(4, 1.5, 2.5, 3, 0.5, kTolerance);
    EXPECT_EQ(
        ErrorMessage([&] { barrel.AcceptVisitor(static_cast<cc::qnCollPrimitiveGeoVisitor&>(uneven)); }),
        L"Lower and Upper offset are not supported for current primitive!");
}
} // namespace qn_tool_primitive_offset_factory_tests
