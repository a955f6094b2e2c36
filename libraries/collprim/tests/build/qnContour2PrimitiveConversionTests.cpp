/*
 * Converts plane profiles, with x as the radius and y as the height, into primitive lists and
 * compares these piece by piece with expected kinds and dimensions. Profiles enter as contours or
 * polylines directly, or inside a solid definition that the converter visits. The polyline entry
 * stretches heights by 1e-12, the contour entry does not, which is why expectations for the same
 * shape differ. The remaining tests cover what is refused, how concave fillets are replaced by
 * cones, and whether a stretched hollow piece still collides correctly.
 */
#include <collprim/build/Solid2PrimitiveConverter.h>
#include <collprim/build/qnCollPrimitiveList.h>
#include <collprim/build/qnContour2PrimitiveConversion.h>
#include <collprim/hollow/CollisionHollowGeometry.h>
#include <collprim/hollow/qnCollSplitters.h>
#include <collprim/kinds/qnCollCone.h>
#include <collprim/kinds/qnCollCylinder.h>
#include <collprim/kinds/qnCollTorus.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <misc/qnException.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnWireSolidDefinition.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace qn_contour2_primitive_conversion_tests
{
namespace
{
using P2 = cadcam::qnTPoint2d<double>;
using Contour = cadcam::qn2dContour<double>;
constexpr auto kMm = measures::qnUnitsFactory::Millimeters;
const cc::qnTolerance kTolerance(kMm, 0.01);

// An empty partner that lives as long as the program: its object type is not
// known here, so it is never destroyed.
misc::qnAutoPointer<collision::qnCollObject<double>>& NoPartner()
{
    // A static pointer has no destructor to run at exit, unlike a static object. Each call returns
    // the same partner.
    static auto* partner = new misc::qnAutoPointer<collision::qnCollObject<double>>();
    return *partner;
}

void AddLine(Contour& c, P2 a, P2 b)
{
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dLine<double>(a, b)));
}

// Both a and b have to lie at the same distance from the centre; the flag picks which of the two
// arcs between them is meant. About (3, 1) from (3, 0) to (4, 1), false gives the convex quarter.
void AddArc(Contour& c, P2 centre, P2 a, P2 b, bool clockwise)
{
    c.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
        new cadcam::qn2dArc<double>(centre, a, b, clockwise)));
}

Contour Lines(std::vector<P2> points)
{
    Contour c;
    // Starts at the second point, so n points give n - 1 lines, and none or one gives an empty
    // contour.
    for (size_t i = 1; i < points.size(); ++i)
        AddLine(c, points[i - 1], points[i]);
    return c;
}

cadcam::qn2dPolyLine<double> PolyLine(std::vector<P2> points)
{
    return cadcam::qn2dPolyLine<double>(points.begin(), points.end());
}

Contour BullNose()
{
    // A flat bottom out to radius 3, a quarter round of radius 1, then a wall at radius 4 up to
    // height 10.
    Contour c;
    AddLine(c, {0, 0}, {3, 0});
    AddArc(c, {3, 1}, {3, 0}, {4, 1}, false);
    AddLine(c, {4, 1}, {4, 10});
    return c;
}

// A primitive as the table expects it: type number, offset, height and the
// radii that tell it (radius, or bottom and top, or outer and tube).
struct Expected
{
    int type;
    double offset;
    // The top, counted from the same zero as the offset: a cylinder from 1 to 10 has offset 1 and
    // height 10.
    double height;
    // Compared for types 0, 2 and 12 only; a cone, type 3, is checked by kind, offset and height,
    // so its entries leave both radii out.
    double a = 0;
    double b = 0;
};

void ExpectList(const cc::qnCollPrimitiveList& list, const std::vector<Expected>& expected, double eps = 1e-9)
{
    // Ends the helper on a wrong count, before the loop could index past either list.
    ASSERT_EQ(list.GetCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(i);
        const cc::qnCollPrimitiveGeo& p = *list.GetPrimitive(static_cast<int>(i));
        const Expected& e = expected[i];
        // Fatal, because the casts below are to references and would throw std::bad_cast on
        // another kind.
        ASSERT_EQ(cc::TellPrimitiveType(p), e.type);
        EXPECT_NEAR(p.GetOffset(), e.offset, eps);
        EXPECT_NEAR(p.GetHeight(), e.height, eps);
        if (e.type == 2)
        {
            EXPECT_NEAR(dynamic_cast<const cc::qnCollCylinder&>(p).GetParams().GetRadius(), e.a, eps);
        }
        if (e.type == 0)
        {
            EXPECT_NEAR(dynamic_cast<const cc::qnCollTorus&>(p).GetParams().GetOuterRadius(), e.a, eps);
            EXPECT_NEAR(dynamic_cast<const cc::qnCollTorus&>(p).GetParams().GetTubeRadius(), e.b, eps);
        }
        if (e.type == 12)
        {
            // The radii of the hole at its bottom and top; the outer wall is not compared.
            const auto& hollow = dynamic_cast<const cc::CollisionHollowGeometry&>(p);
            EXPECT_NEAR(hollow.GetInterior().GetBottomRadius(), e.a, eps);
            EXPECT_NEAR(hollow.GetInterior().GetTopRadius(), e.b, eps);
        }
    }
}

struct ConversionCase
{
    const char* name;
    std::function<void(cc::qnCollPrimitiveList&)> convert;
    std::vector<Expected> expected;
};

TEST(Contour2PrimitiveConversion, Profiles)
{
    using Conv = cc::qnContour2PrimitiveConversion;
    // The bull nose gives a torus over its whole tube, 0 to 2, although the arc ends at height 1
    // where the cylinder starts, so the two pieces overlap. An offset of 2.5 moves bottoms and
    // tops alike: 0 to 2 becomes 2.5 to 4.5.
    const ConversionCase cases[] = {
        {"vertical line, contour",
         [](auto& l) {
             Conv::ConvertContour(Lines({{5, 0}, {5, 20}}), 0, 0, l, 0.01, true);
         },
         {{2, 0, 20, 5}}},
        {"vertical line, polyline, stretched",
         [](auto& l) {
             Conv::ConvertPolyLine(PolyLine({{5, 0}, {5, 20}}), 0, 0, l, 0.01, true);
         },
         {{2, 0, 20 + 1e-12, 5}}},
        {"bull nose",
         [](auto& l) { Conv::ConvertContour(BullNose(), 0, 0, l, 0.01, true); },
         {{0, 0, 2, 4, 1}, {2, 1, 10, 4}}},
        {"bull nose at an offset",
         [](auto& l) { Conv::ConvertContour(BullNose(), 2.5, 0, l, 0.01, true); },
         {{0, 2.5, 4.5, 4, 1}, {2, 3.5, 12.5, 4}}},
        {"hollow, the falling piece collected first",
         [](auto& l) {
             // The wall rises at radius 5 to height 10, then the profile falls inwards to radius 3
             // at height 8. The falling line bounds a hole 2 deep, which leaves a solid cylinder
             // up to 8 and a hollow piece above it whose hole widens from 3 to 5.
             Conv::ConvertContour(Lines({{5, 0}, {5, 10}, {3, 8}}), 0, 0, l, 0.01, true);
         },
         {{2, 0, 8, 5}, {12, 8, 10, 3, 5}}},
        {"on the axis",
         [](auto& l) {
             // Both lines run at radius 0 and enclose nothing, so the list stays empty instead of
             // getting pieces without thickness.
             Conv::ConvertContour(Lines({{0, 0}, {0, 10}, {0, 3}}), 0, 0, l, 0.01, true);
         },
         {}},
        {"horizontal and a cone",
         [](auto& l) {
             // The line from (0, 0) to (1, 0) has no height and adds no primitive; the only piece
             // is the cone from radius 1 to 3.
             Conv::ConvertPolyLine(PolyLine({{0, 0}, {1, 0}, {3, 4}}), 0, 0, l, 0.01, true);
         },
         {{3, 0, 4 + 1e-12}}},
    };
    for (const ConversionCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        cc::qnCollPrimitiveList list(kTolerance);
        c.convert(list);
        // A fatal failure in the helper returns only from the helper, so the remaining cases still
        // run.
        ExpectList(list, c.expected);
    }
}

TEST(Contour2PrimitiveConversion, RefusedArc)
{
    cc::qnCollPrimitiveList list(kTolerance);
    Contour wide;
    // 200 degrees about (2, 5).
    const cadcam::qn2dArc<double> arc(P2(2, 5), 3, 260, 200);
    // The pointer needs an object from the heap, while arc lives on the stack, hence the copy.
    wide.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dArc<double>(arc)));
    try
    {
        cc::qnContour2PrimitiveConversion::ConvertContour(wide, 0, 0, list, 0.01, true);
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetMessage(),
                  misc::qnstring(L"Sweep angle more than 180 degrees is not supported in conversion"));
    }
}

// A concave fillet from (2, 3) round (3, 3) up to (3, 4), then straight up.
TEST(Contour2PrimitiveConversion, ConcaveFilletIsRetried)
{
    Contour fillet;
    AddLine(fillet, {2, 0}, {2, 3});
    // Clockwise from (2, 3) to (3, 4), this quarter bulges towards the material, so the tube of a
    // torus cannot stand for it as it does for the bull nose.
    AddArc(fillet, {3, 3}, {2, 3}, {3, 4}, true);
    AddLine(fillet, {3, 4}, {3, 8});
    cc::qnCollPrimitiveList list(kTolerance);
    cc::qnContour2PrimitiveConversion::ConvertContour(fillet, 0, 0, list, 0.01, true);
    // The wall below, at least two steps for the fillet, and the wall above. Fatal, since the
    // lines below index into the list.
    ASSERT_GE(list.GetCount(), 4) << "the fillet as a stack of cones";
    EXPECT_EQ(cc::TellPrimitiveType(*list.GetPrimitive(0)), 2);
    EXPECT_NEAR(list.GetPrimitive(0)->GetHeight(), 3, 1e-9);
    // Runs over the fillet's steps only, without the walls at both ends. Each step has to start
    // where the piece below it ends, so the stack has no gap there.
    for (int i = 1; i + 1 < list.GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        const int type = cc::TellPrimitiveType(*list.GetPrimitive(i));
        // A step whose radii nearly agree comes out as a cylinder, so type 2 is as good as a cone
        // here.
        EXPECT_TRUE(type == 2 || type == 3);
        EXPECT_NEAR(list.GetPrimitive(i)->GetOffset(), list.GetPrimitive(i - 1)->GetHeight(), 1e-6);
    }
    EXPECT_NEAR(list.GetHighest()->GetHeight(), 8, 1e-6);

    // Through the polyline entry the failing span becomes one cone.
    cc::qnCollPrimitiveList retried(kTolerance);
    std::vector<P2> points{{2, 0}, {2, 3}};
    // Sixteen chords over the same quarter circle. It starts at k = 1 because k = 0 would repeat
    // (2, 3); k = 8 gives about (2.293, 3.707), and k = 16 ends at (3, 4), where the upper wall
    // begins.
    for (int k = 1; k <= 16; ++k)
    {
        const double a = M_PI - k * M_PI / 32;
        points.push_back({3 + std::cos(a), 3 + std::sin(a)});
    }
    points.push_back({3, 8});
    cc::qnContour2PrimitiveConversion::ConvertPolyLine(PolyLine(points), 0, 0, retried, 0.01, true);
    // The two walls and at least one piece for the fillet; how many pieces the walls or the fillet
    // take is left open.
    ASSERT_GE(retried.GetCount(), 3);
    EXPECT_NEAR(retried.GetHighest()->GetHeight(), 8 + 1e-12, 1e-6);
    // Pieces that follow one another from 0 to 8 have lengths that add up to 8; a gap would lower
    // the sum and an overlap would raise it. The stretch of 1e-12 per piece vanishes in the 1e-6
    // allowed.
    double covered = 0;
    for (int i = 0; i < retried.GetCount(); ++i)
        covered += retried.GetPrimitive(i)->GetHeight() - retried.GetPrimitive(i)->GetOffset();
    EXPECT_NEAR(covered, 8, 1e-6);
}

TEST(Solid2PrimitiveConverter, RevolvedSolids)
{
    cc::Solid2PrimitiveConverter converter(kTolerance, 1.5, NoPartner());
    // Before the first visit there is no list at all, not an empty one.
    EXPECT_TRUE(converter.GetPrimitiveList().IsNull());

    const cadcam::qnRevolvedSolidDefinition<double> bullNose(BullNose(), kMm);
    bullNose.AcceptVisitor(converter);
    // Held across the second visit, so that the last check can show it was not overwritten.
    const misc::qnAutoPointer<cc::qnCollPrimitiveList> first = converter.GetPrimitiveList();
    // The arc sends this profile through the contour entry, so the heights carry no stretch. The
    // converter's 1.5 is added to bottoms and tops: the cylinder from 1 to 10 becomes 2.5 to 11.5.
    ExpectList(*first, {{0, 1.5, 3.5, 4, 1}, {2, 2.5, 11.5, 4}});

    // Without an arc through the polyline at the single-precision 0.01:
    // heights stretched by 1e-12.
    const cadcam::qnRevolvedSolidDefinition<double> stepped(Lines({{0, 0}, {2, 0}, {2, 3}, {3, 5}, {3, 9}}),
                                                            kMm);
    stepped.AcceptVisitor(converter);
    // The flat bottom adds nothing. The profile's heights 3, 5 and 9 become 4.5, 6.5 and 10.5;
    // only the tops are stretched, the bottoms stay as they are.
    ExpectList(*converter.GetPrimitiveList(),
               {{2, 1.5, 4.5 + 1e-12, 2}, {3, 4.5, 6.5 + 1e-12}, {2, 6.5, 10.5 + 1e-12, 3}});
    EXPECT_EQ(first->GetCount(), 2) << "each visit makes a new list";
}

// A solid of no known kind.
class UnknownSolid : public cadcam::qnSolidDefinition<double>
{
public:
    UnknownSolid() : cadcam::qnSolidDefinition<double>(kMm) {}
    void Scale(const Units&, const double&) override {}
    double GetHeight() const override { return 0.0; }
    cadcam::qn2dBoundingBox<double> GetPlanarBoundingBox() const override { return {}; }
    cadcam::qn3dBoundingBox<double> GetBoundingBox3d() const override { return {}; }
    ContourPointer GetPlanarContour() const override { return ContourPointer(); }
    void AcceptVisitor(cadcam::qnSolidDefinitionVisitorGetter<double>& v) override
    {
        // The argument's static type selects the overload, so this reaches the converter's Visit
        // for the base class, whose refusal has a text of its own.
        v.Visit(static_cast<const cadcam::qnSolidDefinition<double>&>(*this));
    }
    void AcceptVisitor(cadcam::qnSolidDefinitionVisitorGetter<double>& v) const override
    {
        v.Visit(static_cast<const cadcam::qnSolidDefinition<double>&>(*this));
    }
};

// Through the polyline entry the hollow piece is stretched in place; its
// hollow tool is rebuilt before the next check.
TEST(Contour2PrimitiveConversion, StretchedHollowIsRebuilt)
{
    cc::qnCollPrimitiveList list(kTolerance);
    cc::qnContour2PrimitiveConversion::ConvertPolyLine(PolyLine({{5, 0}, {5, 10}, {3, 8}}), 0, 0, list, 0.01,
                                                       true);
    ExpectList(list, {{2, 0, 8 + 1e-12, 5}, {12, 8, 10 + 1e-12, 3, 5}});
    auto& hollow = dynamic_cast<cc::CollisionHollowGeometry&>(*list.GetPrimitive(1));
    // The narrow 1e-15 tests the stretch itself: a hole left at height 2 would be off by 1e-12 and
    // fail.
    EXPECT_NEAR(hollow.GetInterior().GetHeight(), 2 + 1e-12, 1e-15);
    // The checks below need a placement. With the reference point at the origin and the axis along
    // z, triangle heights are profile heights, and the piece occupies 8 to 10.
    hollow.SetPosition(
        cc::qnCollPosition(cadcam::qnTPoint3d<double>(0, 0, 0), cadcam::qnTPoint3d<double>(0, 0, 1)));
    // At height 9.5 the hole's radius is 3 + 2 * 1.5 / 2 = 4.5, and at 9.6 it is 4.6. Radii of 4.8
    // to 4.9 therefore lie in the material between the hole and the outer wall at 5, while the
    // second triangle stays within about 0.1 of the axis, in the open hole.
    const double wall[3][3] = {{4.8, 0, 9.5}, {4.9, 0, 9.5}, {4.8, 0.1, 9.6}};
    const double hole[3][3] = {{0, 0, 9.5}, {0.1, 0, 9.5}, {0, 0.1, 9.6}};
    EXPECT_TRUE(hollow.CheckMain(cc::CollTriangle(wall[0], wall[1], wall[2])).collides);
    EXPECT_FALSE(hollow.CheckMain(cc::CollTriangle(hole[0], hole[1], hole[2])).collides);
}

TEST(Solid2PrimitiveConverter, RefusedKinds)
{
    cc::Solid2PrimitiveConverter converter(kTolerance, 0, NoPartner());
    // Takes the solid by const reference, so the const AcceptVisitor runs. All four solids go to
    // the same converter, which therefore has to accept another visit after it has thrown.
    const auto expectRefusal = [&](const cadcam::qnSolidDefinition<double>& solid, const wchar_t* text)
    {
        try
        {
            solid.AcceptVisitor(converter);
            ADD_FAILURE();
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(e.GetCode(), 0);
            EXPECT_EQ(e.GetMessage(), misc::qnstring(text));
        }
    };
    expectRefusal(cadcam::qnWireSolidDefinition<double>(1, 1, kMm, 0),
                  L"cc::Solid2PrimitiveConverter::Visit: Not implemented");
    expectRefusal(cadcam::qnTurningSolidDefinition<double>(kMm, 6),
                  L"cc::Solid2PrimitiveConverter::Visit: Not implemented");
    expectRefusal(cadcam::qnExtrudedSolidDefinition<double>(kMm),
                  L"cc::Solid2PrimitiveConverter::Visit: Not implemented");
    // The text differs from the three above: those kinds have a Visit that refuses them, while
    // this solid arrives as the plain base class.
    expectRefusal(UnknownSolid(), L"cc::Solid2PrimitiveConverter::Visit: Visit called for base class");
}
} // namespace
} // namespace qn_contour2_primitive_conversion_tests
