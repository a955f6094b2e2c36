#include <testsupport/SplitTestSupport.h>

#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvToolElementType.h>

namespace tool_element_profile_data_tests
{
namespace
{
using namespace split_test;
using Ardeval::qnvToolElementType;
using cadcam::ToolElementProfileData;

TEST(ToolElementTypeTest, NeighboursAndNames)
{
    struct Case
    {
        int type;
        int below;
        int above;
        const wchar_t* name;
    };
    const Case cases[] = {
        {1, 0, 2, L"Cutting"},
        {2, 1, 3, L"Shaft"},
        {3, 2, 4, L"Arbor"},
        {4, 3, 0, L"Holder"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(qnvToolElementType::GetElementBelow(c.type), c.below) << c.type;
        EXPECT_EQ(qnvToolElementType::GetElementAbove(c.type), c.above) << c.type;
        EXPECT_EQ(std::wstring(qnvToolElementType::ToString(c.type)), c.name);
    }
    EXPECT_EQ(std::wstring(qnvToolElementType::ToString(0)), L"None");
    EXPECT_EQ(std::wstring(qnvToolElementType::ToString(9)), L"Invalid");
    for (int type : {0, 5, -1})
    {
        geometry_test::ExpectRootMessage([&] { qnvToolElementType::GetElementBelow(type); },
                                         L"Unknown element type in qnvToolElementType::GetElementBelow!");
        geometry_test::ExpectRootMessage([&] { qnvToolElementType::GetElementAbove(type); },
                                         L"Unknown element type in qnvToolElementType::GetElementAbove!");
    }
}

// A stepped mill: radius 2 up to height 1, a taper to radius 3 at height 3, then straight to 5.
Contour SteppedProfile()
{
    return MakeContour({L(0, 0, 2, 0), L(2, 0, 2, 1), L(2, 1, 3, 3), L(3, 3, 3, 5), L(3, 5, 0, 5)});
}

TEST(ToolElementProfileDataTest, MeasuresOfAShiftedProfile)
{
    const ToolElementProfileData data(SteppedProfile(), qnvToolElementType::Shaft, 1.0);
    EXPECT_EQ(data.GetElementType(), 2);
    EXPECT_FLOAT_EQ(data.GetDiameter(), 6.0f);
    EXPECT_FLOAT_EQ(data.GetHeight(), 5.0f);
    EXPECT_FLOAT_EQ(data.GetBottom(), 1.0f);
    // The first end at full radius is the top of the taper.
    EXPECT_FLOAT_EQ(data.GetFullRadiusHeight(), 4.0f);
    EXPECT_FALSE(data.OverlapsNeighbour());
    EXPECT_FALSE(data.HasHole());
    ExpectPointNear(data.GetProfile().GetStartPoint(), 0, 1);
}

TEST(ToolElementProfileDataTest, FullRadiusThroughAnArc)
{
    // A ball end of radius 2 reaches its full radius at the ball's centre height.
    const ToolElementProfileData ball(MakeContour({A(0, 2, 2, 270, 90), L(2, 2, 2, 6), L(2, 6, 0, 6)}), 1, 0.0);
    EXPECT_FLOAT_EQ(ball.GetDiameter(), 4.0f);
    EXPECT_FLOAT_EQ(ball.GetFullRadiusHeight(), 2.0f);
}

TEST(ToolElementProfileDataTest, MaxRadiusBelowIsCachedPerHeight)
{
    ToolElementProfileData data(SteppedProfile(), 1, 1.0);
    struct Case
    {
        float height;
        float radius;
    };
    // Piece ends: (2,1), (2,2), (3,4), (3,6), (0,6).
    const Case cases[] = {{0.5f, 0.0f}, {1.0f, 0.0f}, {1.5f, 2.0f}, {2.5f, 2.0f}, {4.0f, 2.0f}, {4.5f, 3.0f}, {100.0f, 3.0f}};
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases)
            EXPECT_FLOAT_EQ(data.GetMaxRadiusBelow(c.height), c.radius) << c.height << " pass " << pass;
}

TEST(ToolElementProfileDataTest, MaxRadiusBelowCountsEndsBelowZeroHeight)
{
    ToolElementProfileData data(SteppedProfile(), 1, -10.0);
    // Ends: (2,-10), (2,-9), (3,-7), (3,-5), (0,-5).
    EXPECT_FLOAT_EQ(data.GetMaxRadiusBelow(-9.5f), 2.0f);
    EXPECT_FLOAT_EQ(data.GetMaxRadiusBelow(-6.0f), 3.0f);
    EXPECT_FLOAT_EQ(data.GetMaxRadiusBelow(-20.0f), 0.0f);
}

TEST(ToolElementProfileDataTest, HoleAndEmptyProfiles)
{
    const ToolElementProfileData undercut(
        MakeContour({L(0, 0, 3, 0), L(3, 0, 3, 2), L(3, 2, 2, 1), L(2, 1, 2, 4), L(2, 4, 0, 4)}), 1, 0.0);
    EXPECT_TRUE(undercut.HasHole());

    ToolElementProfileData empty(Contour(), 3, 2.0);
    EXPECT_EQ(empty.GetDiameter(), 0.0f);
    EXPECT_EQ(empty.GetHeight(), 0.0f);
    EXPECT_EQ(empty.GetBottom(), 0.0f);
    EXPECT_EQ(empty.GetFullRadiusHeight(), 0.0f);
    EXPECT_FALSE(empty.HasHole());
    EXPECT_FALSE(empty.OverlapsNeighbour());
    EXPECT_EQ(empty.GetMaxRadiusBelow(5.0f), 0.0f);
}

TEST(ToolElementProfileDataTest, NeighboursOverlapOnlyByReachingIn)
{
    // The profile spans heights 1 to 6.
    ToolElementProfileData data(SteppedProfile(), 2, 1.0);
    struct Case
    {
        const char* name;
        Contour below;
        Contour above;
        bool overlaps;
    };
    const Case cases[] = {
        {"none", Contour(), Contour(), false},
        {"below touching", MakeContour({L(1, 0, 1, 1)}), Contour(), false},
        {"below within 1e-12", MakeContour({L(1, 0, 1, 1 + 5e-13)}), Contour(), false},
        {"below reaching in", MakeContour({L(1, 0, 1, 1.5)}), Contour(), true},
        {"above touching", Contour(), MakeContour({L(1, 6, 1, 9)}), false},
        {"above reaching in", Contour(), MakeContour({L(1, 5.9, 1, 9)}), true},
        {"around the whole element", MakeContour({L(1, -1, 1, 10)}), Contour(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        data.ComputeMeasures(c.below, c.above);
        EXPECT_EQ(data.OverlapsNeighbour(), c.overlaps);
    }
}

TEST(ToolElementProfileDataTest, GetContourGivesAnIndependentCopy)
{
    const ToolElementProfileData data(SteppedProfile(), 1, 0.0);
    Contour copy;
    copy.AddGeometry(L(9, 9, 9, 8));
    data.GetContour(copy);
    ASSERT_EQ(copy.size(), 5u);
    EXPECT_EQ(DescribeAll(copy), DescribeAll(data.GetProfile()));
    copy.GetGeometries().front()->Reverse();
    EXPECT_EQ(Describe(*data.GetProfile().GetGeometries().front()), "line (0,0)-(2,0)");
}
} // namespace
} // namespace tool_element_profile_data_tests
