#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dSelfIntersectionChecker.h>
#include <cadcam/qn2dSelfintersectionResolver.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace selfintersection_resolver_tests
{
namespace
{
using namespace geometry_test;
using PolyLine = cadcam::qn2dPolyLine<double>;
using Point = cadcam::qnTPoint2d<double>;
using Resolver = cadcam::qn2dSelfintersectionResolver<PolyLine>;
using Loops = std::vector<PolyLine>;

const std::wstring kPrefix = L"cadcam::qn2dSelfintersectionResolver<class cadcam::qn2dPolyLine<double> >::";

Loops Resolve(const Loops& input, double shift = 0.0, bool firstLoopOnly = false)
{
    Resolver resolver;
    Loops output;
    resolver.Resolve(input, output, shift, firstLoopOnly);
    return output;
}

using Pairs = std::vector<std::pair<double, double>>;

TEST(SelfintersectionResolverTest, SimpleInputComesBackPrepared)
{
    // Clockwise, not crossing: only prepared, not re-oriented.
    const PolyLine square = PolyLineOf({{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}});
    const Loops same = Resolve({square});
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(PointsOf(same[0]), PointsOf(square));

    // A spike out and back along one line goes, with the repeat it leaves.
    const Loops spiked = Resolve({PolyLineOf({{0, 0}, {4, 0}, {4, 4}, {6, 6}, {4, 4}, {0, 4}, {0, 0}})});
    ASSERT_EQ(spiked.size(), 1u);
    EXPECT_EQ(PointsOf(spiked[0]), (Pairs{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}));

    // A segment of 1e-9 goes; a spike at the first point takes the closing point along.
    const Loops tiny = Resolve({PolyLineOf({{0, 0}, {2, 0}, {2, 2}, {2, 2 + 1e-9}, {0, 2}, {0, 0}})});
    ASSERT_EQ(tiny.size(), 1u);
    EXPECT_EQ(tiny[0].size(), 5u);
    const Loops firstSpike =
        Resolve({PolyLineOf({{-1, 0}, {0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {-1, 0}})});
    ASSERT_EQ(firstSpike.size(), 1u);
    EXPECT_EQ(PointsOf(firstSpike[0]), (Pairs{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}));

    // Nothing left to resolve.
    EXPECT_TRUE(Resolve({}).empty());
    EXPECT_TRUE(Resolve({PolyLineOf({{0, 0}, {1, 0}, {0, 0}}), PolyLineOf({{5, 5}})}).empty());
    // What the output held stays in front.
    Resolver resolver;
    Loops output{PolyLineOf({{9, 9}})};
    resolver.Resolve({square}, output, 0.0, false);
    ASSERT_EQ(output.size(), 2u);
    EXPECT_EQ(output[0].size(), 1u);
}

TEST(SelfintersectionResolverTest, InvalidInput)
{
    ExpectRootMessage(
        [] {
            Resolve({PolyLineOf({{0, 0}, {1, 0}, {1, 1}})});
        },
        kPrefix + L"PrepareInput: Can't process open polyLine.");
    ExpectCadcamCode([] { Resolve({PolyLine()}); }, cadcam::kEmptyContourCantBeCheckedForCloseness);
    // Removing the spike before the closing point turns the closing corner into one.
    ExpectRootMessage(
        [] {
            Resolve({PolyLineOf({{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 0}, {-1, 0}, {0, 0}})});
        },
        kPrefix + L"PrepareInput: Can't delete touched lines.");
}

TEST(SelfintersectionResolverTest, BowTieGivesOneLoopThroughTheCrossingTwice)
{
    const PolyLine bowTie = PolyLineOf({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}});
    const Loops loops = Resolve({bowTie});
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(PointsOf(loops[0]), (Pairs{{0, 0}, {1, 1}, {2, 0}, {2, 2}, {1, 1}, {0, 2}, {0, 0}}));
    // The crossing is one vertex: both visits are the same point exactly.
    EXPECT_EQ(loops[0].begin()[1], loops[0].begin()[4]);

    const double d = 0.01;
    const Loops shifted = Resolve({bowTie}, d);
    ASSERT_EQ(shifted.size(), 1u);
    const Point a = shifted[0].begin()[1];
    const Point b = shifted[0].begin()[4];
    EXPECT_NE(a, b);
    EXPECT_NEAR((a - Point(1, 1)).GetLength(), d, 1e-12);
    EXPECT_NEAR((b - Point(1, 1)).GetLength(), d, 1e-12);
    EXPECT_FALSE(cadcam::HasSelfIntersections(shifted[0]));
}

TEST(SelfintersectionResolverTest, SelfTouchingLoopIsPulledApart)
{
    // Two squares meeting at the corner (1, 1), walked as one loop.
    const PolyLine touching =
        PolyLineOf({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}, {0, 0}});
    ASSERT_TRUE(cadcam::HasSelfIntersections(touching));
    const Loops loops = Resolve({touching});
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_EQ(PointsOf(loops[0]), PointsOf(touching));

    const double d = 1e-3;
    const Loops apart = Resolve({touching}, d);
    ASSERT_EQ(apart.size(), 1u);
    EXPECT_EQ(apart[0].size(), touching.size());
    EXPECT_FALSE(cadcam::HasSelfIntersections(apart[0]));
    // Each visit of the corner moves by d along the bisector of its own turn.
    const double s = d / std::sqrt(2.0);
    EXPECT_NEAR(apart[0].begin()[2].x, 1 + s, 1e-12);
    EXPECT_NEAR(apart[0].begin()[2].y, 1 - s, 1e-12);
    EXPECT_NEAR(apart[0].begin()[6].x, 1 - s, 1e-12);
    EXPECT_NEAR(apart[0].begin()[6].y, 1 + s, 1e-12);

    const PolyLine outer = Resolver::ResolveOuterLoop(touching, d);
    EXPECT_EQ(PointsOf(outer), PointsOf(apart[0]));
    EXPECT_TRUE(Resolver::ResolveOuterLoop(PolyLineOf({{0, 0}, {1, 0}, {0, 0}}), d).empty());
}

TEST(SelfintersectionResolverTest, SeveralPolyLinesAndRepeatedEdges)
{
    // Two overlapping squares: their outlines cross twice.
    const PolyLine a = PolyLineOf({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
    const PolyLine b = PolyLineOf({{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}});
    const Loops all = Resolve({a, b});
    ASSERT_GE(all.size(), 2u);
    std::size_t points = 0;
    for (const PolyLine& loop : all)
    {
        EXPECT_TRUE(loop.IsClosed());
        points += loop.size() - 1;
    }
    // Every one of the 12 pieces is walked exactly once.
    EXPECT_EQ(points, 12u);
    // The first loop starts at the leftmost vertex, and alone with the flag.
    const Loops first = Resolve({a, b}, 0.0, true);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(PointsOf(first[0]), PointsOf(all[0]));
    EXPECT_EQ(first[0].begin()[0], Point(0, 0));

    // The same square twice: each edge is a duplicate and is travelled twice.
    const Loops twice = Resolve({a, a});
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice[0].size(), 5u);
    EXPECT_EQ(twice[1].size(), 5u);
}
} // namespace
} // namespace selfintersection_resolver_tests
