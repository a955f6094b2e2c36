/*
 * Extracts the outer boundary of a contour: going up in height, the member farthest out in x is
 * followed, and level lines bridge the steps between members. The tests compare printed pieces,
 * which run from bottom to top, so the order of the input members matters only for exact ties. The
 * input must stay untouched, since the profile is made of new pieces.
 */
#include <testsupport/SplitTestSupport.h>

#include <cadcam/qnOuterProfile.h>

namespace outer_profile_tests
{
namespace
{
using namespace split_test;
using Strings = std::vector<std::string>;

Strings Outer(const Contour& contour)
{
    return DescribeAll(*cadcam::ExtractOuterProfile(contour));
}

TEST(OuterProfileTest, Table)
{
    struct Case
    {
        const char* name;
        Contour contour;
        Strings profile;
    };
    // In "jump outwards" the lines overlap between heights 1 and 2. The outer one wins from height
    // 1, so the first is cut at (1,1), a level link leads to (2,1), and the second follows whole.
    // In "inner line" the second member shows only above height 2, where the outer one ends.
    // Falling members contribute nothing.
    const Case cases[] = {
        {"empty", Contour(), {}},
        {"one rising line", MakeContour({L(0, 0, 1, 1)}), {"line (0,0)-(1,1)"}},
        {"falling only", MakeContour({L(1, 1, 0, 0)}), {}},
        {"jump outwards", MakeContour({L(1, 0, 1, 2), L(2, 1, 2, 3)}),
         {"line (1,0)-(1,1)", "line (1,1)-(2,1)", "line (2,1)-(2,3)"}},
        {"inner line", MakeContour({L(1, 0, 1, 2), L(0.5, 1, 0.5, 3)}),
         {"line (1,0)-(1,2)", "line (1,2)-(0.5,2)", "line (0.5,2)-(0.5,3)"}},
        {"inner line listed first", MakeContour({L(0.5, 1, 0.5, 3), L(1, 0, 1, 2)}),
         {"line (1,0)-(1,2)", "line (1,2)-(0.5,2)", "line (0.5,2)-(0.5,3)"}},
        {"descending part dropped", MakeContour({L(0, 0, 2, 1), L(2, 1, 1, 0.5), L(1, 0.5, 1, 3)}),
         {"line (0,0)-(2,1)", "line (2,1)-(1,1)", "line (1,1)-(1,3)"}},
        // The top line lies on the last cut height and vanishes.
        {"corner radius", MakeContour({L(0, 0, 1, 0), A(1, 1, 1, 270, 90), L(2, 1, 2, 3), L(2, 3, 0, 3)}),
         {"line (0,0)-(1,0)", "arc c(1,1) r1 270 90", "line (2,1)-(2,3)"}},
        // A point member bounds nothing.
        {"with a point", MakeContour({L(0, 0, 1, 1), GeometryPointer(new cadcam::qn2dPoint<double>(Point(1, 1)))}),
         {"line (0,0)-(1,1)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outer(c.contour), c.profile);
    }
}

TEST(OuterProfileTest, BulgeOfAFullCircleIsFollowedOnItsOuterSide)
{
    // A shaft of radius 1 with a ball of radius 2 around height 4.
    const Contour contour = MakeContour({L(1, 0, 1, 4), A(1, 4, 2, 0, 360), L(1, 4, 1, 8)});
    const auto profile = cadcam::ExtractOuterProfile(contour);
    // The ball spans heights 2 to 6, so the shaft is outermost only up to height 2.
    EXPECT_EQ(DescribeAll(*profile)[0], "line (1,0)-(1,2)");
    EXPECT_TRUE(profile->IsContinuous(1e-9));
    ExpectPointNear(profile->GetEndPoint(), 1, 8);
    // The ball's outer quarter circles up to its widest point and back in.
    double widest = 0;
    for (const GeometryPointer& g : *profile)
    {
        widest = std::max(widest, g->GetBoundingBox().max.x);
        // No piece may lead downwards; level links are allowed, and the small margin absorbs
        // rounding in the arc ends.
        EXPECT_LE(g->GetStartPoint().y, g->GetEndPoint().y + 1e-12);
    }
    EXPECT_NEAR(widest, 3.0, 1e-12);
}

TEST(OuterProfileTest, EqualStartsPreferTheClockwiseTurn)
{
    // Both lines start at (1,0), so x cannot decide there; the one leaning outwards must win in
    // either input order.
    for (const Contour& contour : {MakeContour({L(1, 0, 1, 2), L(1, 0, 2, 2)}), MakeContour({L(1, 0, 2, 2), L(1, 0, 1, 2)})})
        EXPECT_EQ(Outer(contour), Strings({"line (1,0)-(2,2)"}));

    // Equal directions keep the first.
    const Contour same = MakeContour({L(1, 0, 1, 2), L(1, 0, 1, 1)});
    // The first line is kept whole, not broken at height 1 where the second one ends.
    EXPECT_EQ(Outer(same), Strings({"line (1,0)-(1,2)"}));
}

TEST(OuterProfileTest, InputIsLeftUnchanged)
{
    // These lines overlap in height, so the extraction has to trim one of them, and that must
    // happen on a copy.
    const Contour contour = MakeContour({L(1, 0, 1, 2), L(2, 1, 2, 3)});
    const Strings before = DescribeAll(contour);
    const auto profile = cadcam::ExtractOuterProfile(contour);
    EXPECT_EQ(DescribeAll(contour), before);
    for (const GeometryPointer& g : *profile)
        for (const GeometryPointer& m : contour)
            EXPECT_NE(g.Get(), m.Get());
}
} // namespace
} // namespace outer_profile_tests
