// Normalisation of revolved profiles (orientation, only the part right of the
// axis kept, stable when set again, values that are not finite refused) and
// the size queries built on the polygonised profile.
#include "ToolTestSupport.h"

#include <cadcam/qn2dArc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace revolved_solid_definition_tests
{
using namespace tooltest;
using cadcam::qn2dContour;
using cadcam::qnRevolvedSolidDefinition;

namespace
{
using PieceList = std::vector<std::pair<P2, P2>>;

// Compares piece by piece, start with start and end with end, so a contour with the right shape
// but the opposite direction fails.
void ExpectPieces(const qn2dContour<double>& contour, const PieceList& expected)
{
    const PieceList actual = Pieces(contour);
    // The sizes must match before the loop, which indexes the actual pieces by the expected count.
    // A failed ASSERT leaves this helper but not the calling test.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("piece " + std::to_string(i));
        EXPECT_NEAR(actual[i].first.x, expected[i].first.x, 1e-12);
        EXPECT_NEAR(actual[i].first.y, expected[i].first.y, 1e-12);
        EXPECT_NEAR(actual[i].second.x, expected[i].second.x, 1e-12);
        EXPECT_NEAR(actual[i].second.y, expected[i].second.y, 1e-12);
    }
}

// The input is a list of vertices to be joined, while the stored form lists each segment as a
// start and an end. An input with n vertices therefore gives n - 1 segments before cutting.
struct NormalisationCase
{
    // This becomes part of the generated test name, so it has to be unique and made of letters,
    // digits and underscores; GoogleTest accepts no spaces there.
    const char* name;
    std::vector<P2> input;
    PieceList stored;
};

class RevolvedProfileNormalisation : public ::testing::TestWithParam<NormalisationCase>
{
};

} // namespace

// Each case runs through both constructors, contour and polyline, and must give one and the same
// stored profile.
TEST_P(RevolvedProfileNormalisation, StoresTheOrientedRightHalf)
{
    const NormalisationCase& c = GetParam();
    const qn2dContour<double> input = LinesThrough(c.input);
    const qnRevolvedSolidDefinition<double> solid(input, kMm);
    ExpectPieces(solid.GetProfile(), c.stored);

    // The polyline form gives the same profile.
    cadcam::qn2dPolyLine<double> polyLine;
    for (const P2& p : c.input)
        polyLine.PushBackPoint(p);
    const qnRevolvedSolidDefinition<double> fromPolyLine(polyLine, kMm);
    ExpectPieces(fromPolyLine.GetProfile(), c.stored);
}

// In the closed cases the base from x = -5 to 5 is cut at (0, 0) and the top at (0, 10). The edge
// at x = -5 disappears, so a closed contour is stored as an open one from the lower axis point to
// the upper. The clockwise twin and the reversed open profile end up with the same pieces as their
// counterparts.
INSTANTIATE_TEST_SUITE_P(
    Profiles, RevolvedProfileNormalisation,
    ::testing::Values(
        NormalisationCase{"AxisToAxisKept",
                          {{0, 0}, {5, 0}, {5, 10}, {0, 10}},
                          {{{0, 0}, {5, 0}}, {{5, 0}, {5, 10}}, {{5, 10}, {0, 10}}}},
        NormalisationCase{"AxisToAxisReversed",
                          {{0, 10}, {5, 10}, {5, 0}, {0, 0}},
                          {{{0, 0}, {5, 0}}, {{5, 0}, {5, 10}}, {{5, 10}, {0, 10}}}},
        NormalisationCase{"ClosedCounterClockwiseAcrossAxis",
                          {{-5, 0}, {5, 0}, {5, 10}, {-5, 10}, {-5, 0}},
                          {{{0, 0}, {5, 0}}, {{5, 0}, {5, 10}}, {{5, 10}, {0, 10}}}},
        NormalisationCase{"ClosedClockwiseAcrossAxis",
                          {{-5, 0}, {-5, 10}, {5, 10}, {5, 0}, {-5, 0}},
                          {{{0, 0}, {5, 0}}, {{5, 0}, {5, 10}}, {{5, 10}, {0, 10}}}},
        // Open profiles off the axis keep their direction.
        NormalisationCase{"OpenOffAxisKept", {{5, 10}, {5, 0}, {3, 0}}, {{{5, 10}, {5, 0}}, {{5, 0}, {3, 0}}}},
        // A segment on the axis cannot be split and stays with the right half.
        NormalisationCase{"SegmentOnAxisKept", {{0, 0}, {0, 5}, {3, 5}}, {{{0, 0}, {0, 5}}, {{0, 5}, {3, 5}}}},
        NormalisationCase{"LeftPartDropped",
                          {{-2, 0}, {4, 0}, {4, 6}},
                          {{{0, 0}, {4, 0}}, {{4, 0}, {4, 6}}}}),
    [](const ::testing::TestParamInfo<NormalisationCase>& info) { return std::string(info.param.name); });

TEST(RevolvedSolidDefinition, ArcCrossingTheAxisIsCut)
{
    // Closed half disc of radius 3 above the X axis: the axis cuts both the
    // base line and the arc.
    qn2dContour<double> disc;
    // The base runs to the right and the arc returns over the top from (3, 0) to (-3, 0), so the
    // two members form one closed loop.
    disc.AddGeometry(qn2dContour<double>::GeometryPointer(new cadcam::qn2dLine<double>(P2(-3, 0), P2(3, 0))));
    disc.AddGeometry(
        qn2dContour<double>::GeometryPointer(new cadcam::qn2dArc<double>(P2(0, 0), P2(3, 0), P2(-3, 0), false)));
    const qnRevolvedSolidDefinition<double> solid(disc, kMm);
    // Pieces are compared by their end points, so the kept quarter of the arc appears as (3, 0) to
    // (0, 3), where it meets the axis.
    ExpectPieces(solid.GetProfile(), {{{0, 0}, {3, 0}}, {{3, 0}, {0, 3}}});
    EXPECT_NEAR(solid.GetMaxRadius(), 3.0, 1e-9);
    EXPECT_NEAR(solid.GetHeight(), 3.0, 1e-9);
    EXPECT_NEAR(solid.GetMinY(), 0.0, 1e-12);
}

TEST(RevolvedSolidDefinition, CallerContourIsLeftUntouched)
{
    // This profile runs downwards and has to be reversed for storage. If the definition turned the
    // caller's geometry in place, the comparison below would show it.
    const qn2dContour<double> input = LinesThrough({{0, 10}, {5, 10}, {5, 0}, {0, 0}});
    const PieceList before = Pieces(input);
    const qnRevolvedSolidDefinition<double> solid(input, kMm);
    // Makes sure a reversal really took place: the input starts at y = 10, the stored profile at y
    // = 0. Without it an unchanged input would prove nothing.
    EXPECT_EQ(Pieces(solid.GetProfile()).front().first.y, 0.0);
    const PieceList after = Pieces(input);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_EQ(after[i].second, before[i].second);
    }
}

TEST(RevolvedSolidDefinition, EmptyProfileHasZeroSizes)
{
    // The two boxes behave differently without a profile. The 3D box is a valid one of zero size
    // at the origin, while the planar box stays uninitialised, so a caller has to ask
    // IsInitialized before reading it.
    const qnRevolvedSolidDefinition<double> solid(kMm);
    EXPECT_EQ(solid.GetHeight(), 0.0);
    EXPECT_EQ(solid.GetMaxRadius(), 0.0);
    EXPECT_EQ(solid.GetMinY(), 0.0);
    EXPECT_FALSE(solid.GetPlanarBoundingBox().IsInitialized());
    const cadcam::qn3dBoundingBox<double> box = solid.GetBoundingBox3d();
    EXPECT_EQ(box.min, cadcam::qnTPoint3d<double>(0, 0, 0));
    EXPECT_EQ(box.max, cadcam::qnTPoint3d<double>(0, 0, 0));
    EXPECT_TRUE(solid.GetPlanarContour().IsNull());
}

TEST(RevolvedSolidDefinition, BoxesOfAnOffsetCylinder)
{
    // A wall at x = 4 from y = 2 to 12. Revolved, it spans -4 to 4 in x and y, and the profile's y
    // becomes z. The planar box is not mirrored and starts at x = 4. The height is 12 - 2 = 10,
    // not the top value 12.
    const qnRevolvedSolidDefinition<double> solid(LinesThrough({{4, 2}, {4, 12}}), kMm);
    const cadcam::qn3dBoundingBox<double> box = solid.GetBoundingBox3d();
    EXPECT_EQ(box.min, cadcam::qnTPoint3d<double>(-4, -4, 2));
    EXPECT_EQ(box.max, cadcam::qnTPoint3d<double>(4, 4, 12));
    const cadcam::qn2dBoundingBox<double> planar = solid.GetPlanarBoundingBox();
    EXPECT_EQ(planar.min, P2(4, 2));
    EXPECT_EQ(planar.max, P2(4, 12));
    EXPECT_EQ(solid.GetHeight(), 10.0);
}

TEST(RevolvedSolidDefinition, UnitChangeScalesAboutTheOrigin)
{
    qnRevolvedSolidDefinition<double> solid(LinesThrough({{4, 2}, {4, 12}}), kMm);
    // With the flag false the numbers are divided by 25.4. The lower end at y = 2 moves to 2 /
    // 25.4 as well, so the offset from the origin is scaled and not just the length.
    solid.ChangeUnits(kInch, false);
    EXPECT_EQ(solid.GetUnits(), kInch);
    ExpectPieces(solid.GetProfile(), {{{4 / 25.4, 2 / 25.4}, {4 / 25.4, 12 / 25.4}}});
    // Relabelling back keeps the numbers.
    solid.ChangeUnits(kMm, true);
    ExpectPieces(solid.GetProfile(), {{{4 / 25.4, 2 / 25.4}, {4 / 25.4, 12 / 25.4}}});
}

namespace
{
// Holds a ready contour instead of vertices, because some of the profiles contain arcs or members
// that do not join, which a vertex list cannot express.
struct ProfileCase
{
    const char* name;
    qn2dContour<double> profile;
};

// Builds a single member from its end points. LinesThrough starts each segment where the last one
// ended, so gaps between members need this instead.
misc::qnAutoPointer<cadcam::qn2dGeometry<double>> Line(double x0, double y0, double x1, double y1)
{
    return misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dLine<double>(P2(x0, y0), P2(x1, y1)));
}

// The difficult cases are those where the whole profile and its right part turn in opposite ways.
// In the first "more area left" case the right triangle has area 4 and the left one 9, a signed
// sum of -5, although the right part alone runs counter-clockwise. A direction taken from the
// whole would change once the left part is gone.
std::vector<ProfileCase> ProfilesAcrossAndBesideTheAxis()
{
    using geometry_test::MakeArc;
    using geometry_test::MakeContour;
    using geometry_test::PolygonContour;
    return {
        {"beside the axis", LinesThrough({{0, 0}, {5, 0}, {5, 10}, {0, 10}})},
        {"beside the axis, reversed", LinesThrough({{0, 10}, {5, 10}, {5, 0}, {0, 0}})},
        {"across, more area left", LinesThrough({{0, 0}, {2, 0}, {-3, 10}, {0, 10}})},
        {"across, more area left, reversed", LinesThrough({{0, 10}, {-3, 10}, {2, 0}, {0, 0}})},
        {"across, more area right", LinesThrough({{0, 0}, {5, 0}, {-1, 10}, {0, 10}})},
        {"across twice", LinesThrough({{0, 0}, {3, 0}, {-4, 5}, {3, 10}, {0, 10}})},
        {"across twice, reversed", LinesThrough({{0, 10}, {3, 10}, {-4, 5}, {3, 0}, {0, 0}})},
        {"from left of the axis", LinesThrough({{-1, 0}, {2, 0}, {2, 10}, {0, 10}})},
        {"to left of the axis, downwards", LinesThrough({{0, 10}, {2, 10}, {2, 0}, {-1, 0}})},
        {"closed, mostly left", PolygonContour<double>({{-8, 0}, {2, 0}, {2, 10}, {-8, 10}})},
        {"closed, mostly left, clockwise", PolygonContour<double>({{-8, 0}, {-8, 10}, {2, 10}, {2, 0}})},
        {"arc across, mostly left",
         MakeContour({MakeArc<double>(-2, 0, 3, 270, 180),
                      misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
                          new cadcam::qn2dLine<double>(P2(-2, 3), P2(0, 3)))})},
        // A spike far out along the top, a gap back, and an end a denormal off
        // the axis, as a fuzzed tool record held it: a rounded area sum took
        // it for clockwise one way round and again the other.
        {"huge spike and a gap", MakeContour({Line(0, 10, 0x1.8p+65, 10), Line(3, 10, 3, 0),
                                              Line(3, 0, 0x0.0000000020000p-1022, 0)})},
        // Slivers of denormal size from the axis out to 21 and back, a tiny
        // arc among them, from a fuzzed chain saw's holder record: no clear
        // turn, so neither way round is reversed.
        {"denormal slivers",
         MakeContour({MakeArc<double>(2.6539841767e-314, 2.6700886302086417e-306, 1.35675105885e-312,
                                      3.492748630263892e-266, -3.492748630263892e-266),
                      Line(21, 0, 20, 5.0520475791301e-310), Line(3.1861838222649046e-58, 3.16e-322, 0, 0)})},
        {"huge spike and a gap, reversed", MakeContour({Line(0x0.0000000020000p-1022, 0, 3, 0), Line(3, 0, 3, 10),
                                                        Line(0x1.8p+65, 10, 0, 10)})},
    };
}
} // namespace

// What a definition stores is what it stores again when given it, so that a
// tool written and read back is the tool that was written.
TEST(RevolvedSolidDefinition, SettingTheStoredProfileAgainKeepsIt)
{
    for (const ProfileCase& c : ProfilesAcrossAndBesideTheAxis())
    {
        SCOPED_TRACE(c.name);
        const qnRevolvedSolidDefinition<double> once(c.profile, kMm);
        // Two empty profiles would compare equal below and hide a lost one. The bounding box check
        // needs a member as well.
        ASSERT_FALSE(once.GetProfile().empty());
        const qnRevolvedSolidDefinition<double> twice(once.GetProfile(), kMm);
        // The members are compared without a tolerance, so a second pass may not shift a value
        // even in its last digit.
        EXPECT_EQ(geometry_test::MembersOf(twice.GetProfile()), geometry_test::MembersOf(once.GetProfile()));
        // Allows for rounding where a member is cut at the axis; anything further left means that
        // a part beyond the axis was kept.
        EXPECT_GE(once.GetProfile().GetBoundingBox().min.x, -1e-12);
    }
}

TEST(RevolvedSolidDefinition, KeptPartOfAProfileAcrossTheAxisRunsFromTheTip)
{
    // The edge from (2, 0) to (-3, 10) meets x = 0 after 2/5 of its length, at y = 4. What follows
    // lies left of the axis or ends on it and is dropped. The kept part still starts at (0, 0),
    // although the input as a whole has a negative signed area.
    const qnRevolvedSolidDefinition<double> solid(LinesThrough({{0, 0}, {2, 0}, {-3, 10}, {0, 10}}), kMm);
    ExpectPieces(solid.GetProfile(), {{{0, 0}, {2, 0}}, {{2, 0}, {0, 4}}});
}

// Nothing orients or splits a NaN: every value that is not finite or above
// 1e150 in size, in any kind of member, is refused, and the stored profile stays.
TEST(RevolvedSolidDefinition, RefusesValuesThatAreNotFinite)
{
    using geometry_test::MakeArc;
    using geometry_test::MakeContour;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A bad x is reported as Radius and a bad y as Height. An arc's radius and sweep belong to
    // neither axis and are reported as Radius. The nested case shows that the check also descends
    // into a contour held as a member.
    const struct
    {
        const char* name;
        qn2dContour<double> profile;
        const wchar_t* message;
    } cases[] = {
        {"NaN radius of a line", LinesThrough({{0, 0}, {nan, 0}, {nan, 10}, {0, 10}}), L"Invalid Radius in profile"},
        {"infinite height", LinesThrough({{0, 0}, {5, 0}, {5, inf}, {0, inf}}), L"Invalid Height in profile"},
        {"minus infinity", LinesThrough({{0, 0}, {-inf, 0}, {5, 10}}), L"Invalid Radius in profile"},
        {"NaN arc radius", MakeContour({MakeArc<double>(0, 5, nan, 270, 180)}), L"Invalid Radius in profile"},
        {"infinite arc centre", MakeContour({MakeArc<double>(0, inf, 5, 270, 180)}),
         L"Invalid Height in profile"},
        {"NaN sweep", MakeContour({MakeArc<double>(0, 5, 5, 270, nan)}), L"Invalid Radius in profile"},
        {"radius above 1e150", LinesThrough({{0, 0}, {2e150, 0}, {2e150, 10}, {0, 10}}),
         L"Invalid Radius in profile"},
        {"height below -1e150", LinesThrough({{0, 0}, {5, 0}, {5, -1.1e150}}), L"Invalid Height in profile"},
        {"nested contour", MakeContour({misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new qn2dContour<double>(
                               LinesThrough({{0, 0}, {4, 0}, {4, nan}})))}),
         L"Invalid Height in profile"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts from a valid profile, so that the refused call has something it could damage.
        qnRevolvedSolidDefinition<double> solid(LinesThrough({{0, 0}, {5, 0}, {5, 10}, {0, 10}}), kMm);
        const auto before = geometry_test::MembersOf(solid.GetProfile());
        // The refused profile is set twice, once to count the error codes and once to read the
        // text. The comparison that follows therefore covers two failed calls.
        EXPECT_EQ(ErrorCodes([&] { solid.SetProfile(c.profile); }).size(), 1u);
        EXPECT_EQ(ErrorMessage([&] { solid.SetProfile(c.profile); }), c.message);
        EXPECT_EQ(geometry_test::MembersOf(solid.GetProfile()), before);
        // The constructor applies the same check, so a definition cannot be created around such a
        // profile either.
        EXPECT_EQ(ErrorMessage([&] { qnRevolvedSolidDefinition<double>(c.profile, kMm); }), c.message);
    }
    // The limit itself is accepted: 1e150 passes where 2e150 is refused. A product of two such
    // coordinates is 1e300, still inside the range of a double.
    const qnRevolvedSolidDefinition<double> largest(LinesThrough({{0, -1e150}, {1e150, -1e150}, {0, 1e150}}), kMm);
    ExpectPieces(largest.GetProfile(), {{{0, -1e150}, {1e150, -1e150}}, {{1e150, -1e150}, {0, 1e150}}});
    // The polyline constructor has to refuse as well, here for a NaN in the y of a middle point.
    cadcam::qn2dPolyLine<double> polyLine;
    for (const P2& p : {P2(0, 0), P2(5, nan), P2(0, 10)})
        polyLine.PushBackPoint(p);
    EXPECT_EQ(ErrorMessage([&] { qnRevolvedSolidDefinition<double>(polyLine, kMm); }),
              L"Invalid Height in profile");
}
} // namespace revolved_solid_definition_tests
