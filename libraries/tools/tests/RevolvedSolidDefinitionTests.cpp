// Normalisation of revolved profiles (orientation, only the part right of the
// axis kept) and the size queries built on the polygonised profile.
#include "ToolTestSupport.h"

#include <cadcam/qn2dArc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace revolved_solid_definition_tests
{
using namespace tooltest;
using cadcam::qn2dContour;
using cadcam::qnRevolvedSolidDefinition;

namespace
{
using PieceList = std::vector<std::pair<P2, P2>>;

void ExpectPieces(const qn2dContour<double>& contour, const PieceList& expected)
{
    const PieceList actual = Pieces(contour);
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

struct NormalisationCase
{
    const char* name;
    std::vector<P2> input;
    PieceList stored;
};

class RevolvedProfileNormalisation : public ::testing::TestWithParam<NormalisationCase>
{
};

} // namespace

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
    disc.AddGeometry(qn2dContour<double>::GeometryPointer(new cadcam::qn2dLine<double>(P2(-3, 0), P2(3, 0))));
    disc.AddGeometry(
        qn2dContour<double>::GeometryPointer(new cadcam::qn2dArc<double>(P2(0, 0), P2(3, 0), P2(-3, 0), false)));
    const qnRevolvedSolidDefinition<double> solid(disc, kMm);
    ExpectPieces(solid.GetProfile(), {{{0, 0}, {3, 0}}, {{3, 0}, {0, 3}}});
    EXPECT_NEAR(solid.GetMaxRadius(), 3.0, 1e-9);
    EXPECT_NEAR(solid.GetHeight(), 3.0, 1e-9);
    EXPECT_NEAR(solid.GetMinY(), 0.0, 1e-12);
}

TEST(RevolvedSolidDefinition, CallerContourIsLeftUntouched)
{
    const qn2dContour<double> input = LinesThrough({{0, 10}, {5, 10}, {5, 0}, {0, 0}});
    const PieceList before = Pieces(input);
    const qnRevolvedSolidDefinition<double> solid(input, kMm);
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
    solid.ChangeUnits(kInch, false);
    EXPECT_EQ(solid.GetUnits(), kInch);
    ExpectPieces(solid.GetProfile(), {{{4 / 25.4, 2 / 25.4}, {4 / 25.4, 12 / 25.4}}});
    // Relabelling back keeps the numbers.
    solid.ChangeUnits(kMm, true);
    ExpectPieces(solid.GetProfile(), {{{4 / 25.4, 2 / 25.4}, {4 / 25.4, 12 / 25.4}}});
}
} // namespace revolved_solid_definition_tests
