// The point matcher: the two- and four-point rules, the border walk of
// ConnectPoints (against the walk as first written, where that one ends),
// the cost-guided walk, random faces, and the debug path.
#include "../ScopedSettingSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvPointMatchingWindow.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace point_matcher_test
{

namespace PointMatcherTest
{
using Ardeval::qnvMatchingPoint;
using Ardeval::qnvNailNeighbours::NailLinks;
namespace PointMatcher = Ardeval::PointMatcher;
using Pairs = std::vector<std::int32_t>;

qnvMatchingPoint At(float x, float y, float nx, float ny, std::int32_t tag, std::int32_t move = -1)
{
    qnvMatchingPoint p;
    p.position[0] = x;
    p.position[1] = y;
    p.normal[0] = nx;
    p.normal[1] = ny;
    p.tag = tag;
    p.moveIndex = move;
    return p;
}

const float kFace[6] = {0, 0, 0, 10, 10, 10};

// Checks that every point has a partner other than itself and that the partner points back. The
// test for negative values has to come before the cast to an unsigned type, and both range tests
// before p[j] is read. An empty list passes.
bool IsInvolution(const Pairs& p)
{
    for (std::size_t i = 0; i < p.size(); ++i)
    {
        const std::int32_t j = p[i];
        if (j < 0 || std::size_t(j) >= p.size() || std::size_t(j) == i || p[std::size_t(j)] != std::int32_t(i))
            return false;
    }
    return true;
}

TEST(PointMatcher, TwoPointsAreAlwaysPartners)
{
    NailLinks links;
    const qnvMatchingPoint points[2] = {At(0, 5, 1, 0, 3), At(10, 5, -1, 0, 1)};
    Pairs pairs(2, -1);
    links.MatchPoints(pairs.data(), points, 2, kFace, 2, nullptr);
    EXPECT_EQ(Pairs({1, 0}), pairs);
    // The array has only two entries while the count says 3, so this also relies on the parity
    // being checked before any point is read.
    geometry_test::ExpectRootMessage([&] { links.MatchPoints(pairs.data(), points, 3, kFace, 2, nullptr); },
                                     L"Ardeval::qnvNailNeighbours::NailLinks::MatchPoints: odd number of points");
}

TEST(PointMatcher, FourPointsCutByOneMoveAlongTwoEdges)
{
    NailLinks links;
    // 0 and 2 cut by move 7; 0 faces its neighbour 1.
    qnvMatchingPoint points[4] = {At(2, 0, 1, 0, 5, 7), At(10, 3, 0, 1, 5), At(8, 10, -1, 0, 9, 7),
                                  At(0, 7, 0, -1, 9)};
    Pairs pairs(4, -1);
    // Points 0 and 1 share tag 5, points 2 and 3 share tag 9, and 0 and 2 share move 7. That is
    // enough to pair 0 with 3 and 1 with 2 without any costs.
    links.MatchPoints(pairs.data(), points, 4, kFace, 2, nullptr);
    EXPECT_EQ(Pairs({3, 2, 1, 0}), pairs) << "tags (5, 5, 9, 9) join across at once";
    EXPECT_TRUE(links.costs.empty()) << "no stage ran";

    // Points 0 and 1 no longer share a tag, so the shortcut does not apply. Points 0 and 2 still
    // share move 7, which gives the move stage something to work with.
    points[1].tag = 6;
    links.MatchPoints(pairs.data(), points, 4, kFace, 2, nullptr);
    EXPECT_EQ(Pairs({3, 2, 1, 0}), pairs) << "tags (5, 6, 9, 9): the move stage joins 1 to 2";
    EXPECT_EQ(4u, links.costs.size()) << "the move stage completed; the geometric stage did not run";

    // Without the shared move the geometric stage works on (1, 0, 3, 2).
    points[2].moveIndex = 8;
    links.MatchPoints(pairs.data(), points, 4, kFace, 2, nullptr);
    // MatchByNormals takes its input from the matcher's members, so the test fills them by hand.
    // It changes fromStart in place through the pairs pointer, and starting from neighbours paired
    // with each other is what makes the result comparable.
    Pairs fromStart = {1, 0, 3, 2};
    NailLinks reference;
    reference.pointCount = 4;
    reference.points = points;
    reference.pairs = fromStart.data();
    std::copy(kFace, kFace + 6, reference.faceBox);
    reference.faceAxis = 2;
    reference.MatchByNormals();
    EXPECT_EQ(fromStart, pairs);
    // Four points give 4 * 4 costs, the sign that the geometric stage ran; the move stage alone
    // left 4.
    EXPECT_EQ(16u, links.costs.size());
}

TEST(PointMatcher, ConnectPointsTable)
{
    // The result counts the joins made on the walk. In the first case 1 waits, the nested pair 2
    // and 3 is jumped, and 4 is joined to 1, leaving their old partners 0 and 5 to each other: one
    // join. The second case makes the same change while walking past the end of the list, from 5
    // over 7 to 0.
    const struct
    {
        Pairs pairs;
        std::int32_t from, to;
        std::int32_t result;
        Pairs expected;
    } cases[] = {
        {{1, 0, 3, 2, 5, 4, 7, 6}, 1, 4, 1, {5, 4, 3, 2, 1, 0, 7, 6}},
        {{1, 0, 3, 2, 5, 4, 7, 6}, 5, 0, 1, {5, 4, 3, 2, 1, 0, 7, 6}},
        {{1, 0, 7, 6, 5, 4, 3, 2}, 1, 4, 2, {7, 2, 1, 4, 3, 6, 5, 0}},
        {{1, 0, 7, 6, 5, 4, 3, 2}, 5, 0, 2, {7, 2, 1, 4, 3, 6, 5, 0}},
        // A jump over a nested pair lands on the target with no point
        // waiting: the walk ends there.
        {{7, 6, 3, 2, 5, 4, 1, 0}, 0, 4, 1, {1, 0, 3, 2, 5, 4, 7, 6}},
        {{1, 0, 3, 2, 5, 4}, 0, 2, 0, {1, 0, 3, 2, 5, 4}},
        {{1, 0, 3, 2}, 1, 1, 0, {1, 0, 3, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        Pairs p = c.pairs;
        EXPECT_EQ(c.result, PointMatcher::ConnectPoints(p.data(), std::int32_t(p.size()), c.from, c.to));
        EXPECT_EQ(c.expected, p);
    }
}

// The walk as first written: no end at the target without a waiting point.
// Answers false when it has not ended after `limit` steps.
bool FirstWalk(Pairs& pairs, std::int32_t from, std::int32_t to, std::int32_t& result, int limit)
{
    const std::int32_t n = std::int32_t(pairs.size());
    // Here k counts the points the walk stops at, without the jumped ones. At an odd count the
    // point starts waiting in prev, at an even count it is joined to the waiting one, so k / 2 is
    // the number of joins so far.
    std::int32_t k = 0, c = from, prev = -1;
    for (int step = 0; step < limit; ++step)
    {
        const std::int32_t p = pairs[std::size_t(c)];
        // Both are forward distances around the border. Adding n first keeps the remainder from
        // going negative when the target or partner has a smaller index: from 5 to 0 with n = 8
        // gives 3.
        const std::int32_t stretch = (to - c + n) % n, toPartner = (p - c + n) % n;
        // A pair that lies wholly before the target is jumped. The comparison is strict, so a
        // point whose partner is the target itself is not jumped but handled below.
        if (toPartner > 0 && toPartner < stretch)
        {
            c = (p + 1) % n;
            continue;
        }
        ++k;
        if (k % 2 == 1)
        {
            // The point about to wait already has the target as its partner, so there is nothing
            // left to join. As k is odd here, k / 2 drops this point and counts the finished joins
            // only.
            if (p == to)
            {
                result = k / 2;
                return true;
            }
            prev = c;
            c = (c + 1) % n;
            continue;
        }
        // The old partners p and q of the two joined points are held in locals before the writes,
        // since the writes replace them. If c and prev are partners already, then p is prev and q
        // is c, and the four writes change nothing.
        const std::int32_t q = pairs[std::size_t(prev)];
        pairs[std::size_t(p)] = q;
        pairs[std::size_t(q)] = p;
        pairs[std::size_t(c)] = prev;
        pairs[std::size_t(prev)] = c;
        if (c == to)
        {
            result = k / 2;
            return true;
        }
        c = (c + 1) % n;
    }
    // On this exit the joins made so far remain in pairs and result is untouched, so a caller must
    // use neither.
    return false;
}

// Calls f once for each way to pair n points on a circle without crossings: (1, 0, 3, 2) and (3,
// 2, 1, 0) for n = 4. All calls share one working array that is overwritten afterwards, so f has
// to copy what it wants to change or keep.
void ForEachNonCrossingPairing(std::int32_t n, const std::function<void(const Pairs&)>& f)
{
    // Pair point lo with an odd-distance partner and fill both sides.
    std::function<void(Pairs&, std::int32_t, std::int32_t, const std::function<void()>&)> fill =
        [&](Pairs& p, std::int32_t lo, std::int32_t hi, const std::function<void()>& then)
    {
        // An empty range is complete, so control goes to whatever still has to be filled, and
        // finally to f.
        if (lo >= hi)
        {
            then();
            return;
        }
        // Steps of two leave an even number of points on either side of m, without which the rest
        // could not be paired.
        for (std::int32_t m = lo + 1; m < hi; m += 2)
        {
            p[std::size_t(lo)] = m;
            p[std::size_t(m)] = lo;
            // The inside is filled first and its continuation fills the right side, so every inner
            // pairing is combined with every outer one. The lambda may capture m by reference
            // because it runs before this call returns.
            fill(p, lo + 1, m, [&] { fill(p, m + 1, hi, then); });
        }
    };
    Pairs p(std::size_t(n), -1);
    fill(p, 0, n, [&] { f(p); });
}

TEST(PointMatcher, ConnectPointsEndsLikeTheFirstWalkWhereThatEnds)
{
    // The counts guard against an empty comparison: the test must have met many walks that end and
    // at least one that does not.
    int ended = 0, endless = 0;
    for (std::int32_t n = 2; n <= 12; n += 2)
    {
        ForEachNonCrossingPairing(n,
                                  [&](const Pairs& start)
                                  {
                                      for (std::int32_t from = 0; from < n; ++from)
                                          for (std::int32_t to = 0; to < n; ++to)
                                          {
                                              // Both walks change their list in place, so each
                                              // needs its own copy of the start.
                                              Pairs first = start, mine = start;
                                              std::int32_t firstResult = -1;
                                              const bool ends = FirstWalk(first, from, to, firstResult, 8 * n);
                                              const std::int32_t result =
                                                  PointMatcher::ConnectPoints(mine.data(), n, from, to);
                                              // This holds for every start and target, also where
                                              // the first walk circles; there it is the only check
                                              // on the pairs. A failed assertion leaves just this
                                              // lambda, so later pairings are still tried.
                                              ASSERT_TRUE(IsInvolution(mine));
                                              if (ends)
                                              {
                                                  ++ended;
                                                  ASSERT_EQ(firstResult, result) << n << " " << from << " " << to;
                                                  ASSERT_EQ(first, mine);
                                              }
                                              else
                                                  ++endless;
                                          }
                                  });
    }
    EXPECT_GT(ended, 1000);
    EXPECT_GT(endless, 0) << "the first walk did circle on some";
}

TEST(PointMatcher, ConnectPointsByCostStopsAtABlockedJoinAndTakesCheapNestedPoints)
{
    // The table has one row of n entries per point, so 2 * 4 + 1 is the cost of joining point 2 to
    // the waiting point 1.
    std::vector<float> costs(16, PointMatcher::kUnset);
    Pairs pairs = {1, 0, 3, 2};
    costs[2 * 4 + 1] = PointMatcher::kBlocked;
    EXPECT_EQ(-1, PointMatcher::ConnectPointsByCost(pairs.data(), 4, 1, 2, costs.data()));
    EXPECT_EQ(Pairs({1, 0, 3, 2}), pairs) << "the blocked pair stays";
    // An unset cost does not hold up a join. The blocked call left the pairs alone, so the walk
    // can be repeated on the same list.
    costs[2 * 4 + 1] = PointMatcher::kUnset;
    EXPECT_EQ(1, PointMatcher::ConnectPointsByCost(pairs.data(), 4, 1, 2, costs.data()));
    EXPECT_EQ(Pairs({3, 2, 1, 0}), pairs);

    // From 1 to 6 over (1, 0, 3, 2, 5, 4, 7, 6), 1 waiting: 2 is nested but
    // no dearer to 1 than to its partner 3, so it is taken; later 4 is
    // nested and dearer to the waiting 3 than to 5, so it is jumped.
    std::vector<float> eight(64, 1.0f);
    // Row 2, column 3 makes point 2 dear to its own partner; row 4, column 3 makes point 4 dear to
    // 3, which is waiting by then. All other costs are equal.
    eight[2 * 8 + 3] = 5.0f;
    eight[4 * 8 + 3] = 5.0f;
    pairs = {1, 0, 3, 2, 5, 4, 7, 6};
    Pairs plain = pairs;
    // Joining 1 to 2 leaves 0 with 3. Then 3 waits, 4 and 5 are jumped, and joining 3 to 6 leaves
    // 0 with 7: two joins.
    EXPECT_EQ(2, PointMatcher::ConnectPointsByCost(pairs.data(), 8, 1, 6, eight.data()));
    EXPECT_EQ(Pairs({7, 2, 1, 6, 5, 4, 3, 0}), pairs);
    EXPECT_EQ(1, PointMatcher::ConnectPoints(plain.data(), 8, 1, 6));
    EXPECT_EQ(Pairs({7, 6, 3, 2, 5, 4, 1, 0}), plain) << "the plain walk keeps both nested pairs";
}

TEST(PointMatcher, IsPointWithinTolerance)
{
    const float a[3] = {1, 2, 3}, b[3] = {1, 2, 3}, c[3] = {1, 2, 3.5f}, z[3] = {0, 0, 0}, nz[3] = {-0.0f, 0, 0};
    EXPECT_TRUE(Ardeval::IsPointWithinTolerance(a, b, 0.0f));
    // Negative zero equals zero as a number but not bit by bit, so this fails if the comparison is
    // ever done on raw memory. The checks further down show that a difference equal to the
    // tolerance still passes.
    EXPECT_TRUE(Ardeval::IsPointWithinTolerance(z, nz, 0.0f));
    EXPECT_FALSE(Ardeval::IsPointWithinTolerance(a, c, 0.0f));
    EXPECT_TRUE(Ardeval::IsPointWithinTolerance(a, c, 0.5f));
    EXPECT_FALSE(Ardeval::IsPointWithinTolerance(a, c, 0.49f));
}

// n border points in walk order on the face [0, 10]^2 of axis 2.
std::vector<qnvMatchingPoint> RandomFace(std::mt19937& random, std::int32_t n, std::int32_t moves)
{
    std::uniform_real_distribution<float> t(0.0f, 4.0f), angle(0.0f, 6.2831853f);
    std::uniform_int_distribution<std::int32_t> move(-1, moves - 1);
    std::vector<float> ts;
    for (std::int32_t i = 0; i < n; ++i)
        ts.push_back(t(random));
    // The values are positions along the border, one unit per side, so sorting them gives the walk
    // order the matcher works on.
    std::sort(ts.begin(), ts.end());
    std::vector<qnvMatchingPoint> points;
    for (float s : ts)
    {
        // The whole part selects the side and the rest the place on it: 1.25 gives side 1, f = 2.5
        // and the point (10, 2.5). The minimum catches a value rounded up to 4.
        const int side = std::min(3, int(s));
        const float f = 10.0f * (s - float(side));
        const float x = side == 0 ? f : side == 1 ? 10.0f : side == 2 ? 10.0f - f : 0.0f;
        const float y = side == 0 ? 0.0f : side == 1 ? f : side == 2 ? 10.0f : 10.0f - f;
        const float a = angle(random);
        points.push_back(At(x, y, std::cos(a), std::sin(a), side, move(random)));
    }
    return points;
}

TEST(PointMatcher, RandomFacesAlwaysGiveAnInvolution)
{
    std::mt19937 random(10000);
    NailLinks links;
    for (int round = 0; round < 10000; ++round)
    {
        const std::int32_t n = 2 * (1 + std::int32_t(random() % 8));
        // Up to 16 points share at most four move numbers, so faces with several points of one
        // move are common. No move list is passed, so the numbers serve only to tell which points
        // belong together.
        const std::vector<qnvMatchingPoint> points = RandomFace(random, n, 1 + std::int32_t(random() % 4));
        Pairs pairs(std::size_t(n), -1);
        links.MatchPoints(pairs.data(), points.data(), n, kFace, 2, nullptr);
        ASSERT_TRUE(IsInvolution(pairs)) << "round " << round;
    }
}

TEST(PointMatcher, DebugPathRecordsTheFacesThatHoldThePoint)
{
    NailLinks links;
    const std::vector<qnvMatchingPoint> points = {At(2, 0, 1, 0, 0), At(10, 3, 0, 1, 1), At(8, 10, -1, 0, 2),
                                                  At(0, 7, 0, -1, 3)};
    Pairs pairs(4, -1);
    // The point lies on the upper x bound and on the lower z bound, so the record expected below
    // shows that the bounds belong to the box.
    const float onBound[3] = {10, 5, 0};
    links.SetDebugPoint(onBound);
    links.MatchPoints(pairs.data(), points.data(), 4, kFace, 2, nullptr);
    ASSERT_EQ(1u, links.GetDebugRecords().size());
    // This refers into the matcher's own list and must not be read after the last SetDebugPoint,
    // which empties that list.
    const Ardeval::qnvPointMatchingRecord& record = links.GetDebugRecords()[0];
    EXPECT_EQ(pairs, record.partners);
    EXPECT_EQ(2, record.axis);
    EXPECT_EQ(10.0f, record.box[3]);
    ASSERT_EQ(4u, record.points.size());
    EXPECT_EQ(8.0f, record.points[2].position[0]);
    // The pointer is null again after the call, so a later face that is not recorded cannot write
    // into this record.
    EXPECT_EQ(nullptr, links.recording);

    const float elsewhere[6] = {20, 20, 20, 30, 30, 30};
    links.MatchPoints(pairs.data(), points.data(), 4, elsewhere, 2, nullptr);
    EXPECT_EQ(1u, links.GetDebugRecords().size()) << "a box without the point records nothing";
    links.MatchPoints(pairs.data(), points.data(), 2, kFace, 2, nullptr);
    EXPECT_EQ(1u, links.GetDebugRecords().size()) << "two points are paired before any record";

    // The window writes its page into the log folder.
    const settingstest::ScopedSetting<misc::qnstring> folder(&Ardeval::qnvEngineDebug::m_LogFilesLocation,
                                                             misc::qnstring(testing::TempDir()));
    // The window is a single shared instance that outlives the test, so its contents are checked
    // only after ShowDebugWindow has filled it.
    Ardeval::qnvPointMatchingWindow& window = Ardeval::qnvPointMatchingWindow::GetInstance();
    EXPECT_TRUE(links.ShowDebugWindow());
    EXPECT_TRUE(window.IsOpen());
    EXPECT_TRUE(window.IsVisible());
    ASSERT_EQ(1u, window.GetRecords().size());
    EXPECT_EQ(record.partners, window.GetRecords()[0].partners);

    // Clearing the point stops the recording but keeps the existing record, so the count stays at
    // 1 instead of dropping to 0.
    links.ClearDebugPoint();
    links.MatchPoints(pairs.data(), points.data(), 4, kFace, 2, nullptr);
    EXPECT_EQ(1u, links.GetDebugRecords().size()) << "no recording without a debug point";
    links.SetDebugPoint(onBound);
    EXPECT_TRUE(links.GetDebugRecords().empty()) << "a new debug point discards the records";
    // With no records left the call reports false and hides the window, yet the window's own
    // records stay as they were.
    EXPECT_FALSE(links.ShowDebugWindow());
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(1u, window.GetRecords().size()) << "the window keeps what it was last shown";
}
} // namespace PointMatcherTest
} // namespace point_matcher_test
