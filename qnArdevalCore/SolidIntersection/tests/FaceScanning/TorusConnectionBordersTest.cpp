// The extended row sets, the torus silhouette and its profile, the
// connection curve and its borders: the crossing counts and the forms they
// give, the complement and intersection tables, the silhouette's halves for
// rising, level and falling moves, the profile lookups beyond its ends and
// the debug line of a row without crossing.
#include "DebugMessageCapture.h"

#include "SolidIntersection/FaceScanning/qnvSIBordersTorusConnection.h"
#include "SolidIntersection/FaceScanning/qnvSIExtendedInterval.h"
#include "SolidIntersection/FaceScanning/qnvSITorusSilhouette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace Ardeval::SI;

namespace
{
// Marks an unbounded end. Reversed pairs have a meaning too: a hole from kMax to -kMax is no hole,
// and low kMax with high -kMax is the empty set.
constexpr float kMax = qnvSIExtInterval::kMax;
using Pieces = std::vector<std::pair<float, float>>;

// Flattens a set into its pieces, whichever form holds them, so that sets can be compared by
// content alone.
Pieces PiecesOf(const qnvSIExtInterval& s)
{
    Pieces out;
    s.ForEachPiece([&](float a, float b) { out.emplace_back(a, b); });
    return out;
}

// The pieces must be disjoint and in ascending order, since their ends are passed on as one sorted
// sequence. An unbounded end is written out as -kMax or kMax, so the count of values is even. No
// pieces give a count of zero, the empty set.
qnvSIExtInterval FromPieces(const Pieces& pieces)
{
    std::vector<float> values;
    for (const auto& p : pieces)
    {
        values.push_back(p.first);
        values.push_back(p.second);
    }
    qnvSIExtInterval s;
    s.BuildFromSorted(values.data(), values.size());
    return s;
}

// Compares the stored fields and not just the content. The list argument names only the pieces
// from the third on, since the first two live in low, high and the hole between them; an empty
// argument means that no list may exist.
void ExpectForm(const qnvSIExtInterval& s, float low, float holeLow, float holeHigh, float high,
                const Pieces& list)
{
    EXPECT_EQ(low, s.low);
    EXPECT_EQ(high, s.high);
    EXPECT_EQ(holeLow, s.holeLow);
    EXPECT_EQ(holeHigh, s.holeHigh);
    if (list.empty())
    {
        EXPECT_FALSE(s.HasList());
        return;
    }
    // These assertions leave the helper before a missing list is dereferenced or a short one is
    // indexed past its end.
    ASSERT_TRUE(s.HasList());
    ASSERT_EQ(list.size(), s.pieces->size());
    for (std::size_t k = 0; k < list.size(); ++k)
    {
        EXPECT_EQ(list[k].first, (*s.pieces)[k].low);
        EXPECT_EQ(list[k].second, (*s.pieces)[k].high);
    }
}

// A zigzag between columns 0 and 2 of the scan plane, one run per segment:
// the row at 1 crosses it once per segment, at 0.5, 1.5, ...
qnvSITorusConnectionCurve Zigzag(int segments)
{
    // The points are (0, 0), (2, 1), (0, 2) and so on, one more than there are segments. Segment k
    // passes column 1 halfway, at k + 0.5, which is where the expected values of the border tests
    // come from.
    qnvSITorusConnectionCurve curve;
    for (int k = 0; k <= segments; ++k)
        curve.points.emplace_back(k % 2 == 0 ? 0.0f : 2.0f, float(k));
    for (int k = 0; k < segments; ++k)
        curve.runs.push_back({k, k + 1});
    // The first segment goes from column 0 to column 2. Only this first direction is stored,
    // because the runs alternate from there.
    curve.firstRunIncreasing = true;
    curve.minX = 0.0f;
    curve.maxX = segments > 0 ? 2.0f : 0.0f;
    return curve;
}

// Rising move with R 2, r 0.8 along (L, 0, H).
std::vector<qnvSIPoint3> Silhouette(float L, float H, std::vector<qnvSIPoint3>* normals = nullptr)
{
    // The first argument is the radius of the tube's centre circle, R - r = 2 - 0.8 = 1.2, and the
    // second the tube's radius. The third equals the limit on the distance between neighbouring
    // points that the test of the halves checks.
    qnvSITorusSilhouette silhouette(1.2f, 0.8f, 0.2f, 6e-6f);
    std::vector<qnvSIPoint3> points, n;
    silhouette.Build(points, n, qnvSIPoint3(L, 0.0f, H));
    if (normals)
        *normals = n;
    return points;
}
} // namespace

TEST(SIExtendedInterval, BuildFromSortedHoldsTwoPiecesWithoutAList)
{
    struct Case
    {
        std::vector<float> values;
        float low, holeLow, holeHigh, high;
        Pieces list;
    };
    // Sorted values open and close pieces in turn, and an odd count leaves the last piece
    // unbounded. So {1, 2, 3} is [1, 2] and [3, max), held as low 1, hole 2 to 3 and high kMax. A
    // fifth value starts a third piece, the first one that needs the list.
    const Case cases[] = {
        {{}, kMax, kMax, -kMax, -kMax, {}},
        {{1}, 1, kMax, -kMax, kMax, {}},
        {{1, 2}, 1, kMax, -kMax, 2, {}},
        {{1, 2, 3}, 1, 2, 3, kMax, {}},
        {{1, 2, 3, 4}, 1, 2, 3, 4, {}},
        {{1, 2, 3, 4, 5}, 1, 2, 3, 4, {{5, kMax}}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 1, 2, 3, 4, {{5, 6}, {7, 8}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.values.size());
        qnvSIExtInterval s;
        s.BuildFromSorted(c.values.data(), c.values.size());
        ExpectForm(s, c.low, c.holeLow, c.holeHigh, c.high, c.list);
    }
}

TEST(SIExtendedInterval, ComplementTable)
{
    struct Case
    {
        const char* name;
        qnvSIExtInterval set;
        Pieces expected;
    };
    // Gaps become pieces and pieces become gaps, with shared end points. Three bounded pieces
    // therefore give four, and each unbounded end takes one away, which leaves two when both ends
    // are unbounded.
    const Case cases[] = {
        {"empty", qnvSIExtInterval::Empty(), {{-kMax, kMax}}},
        {"everything", qnvSIExtInterval::Everything(), {}},
        {"[1, 2]", qnvSIInterval::Make(1, 2), {{-kMax, 1}, {2, kMax}}},
        {"[1, max)", qnvSIInterval::Make(1, kMax), {{-kMax, 1}}},
        {"(-max, 2]", qnvSIInterval::Make(-kMax, 2), {{2, kMax}}},
        {"[0, 1] and [2, 3]", FromPieces({{0, 1}, {2, 3}}), {{-kMax, 0}, {1, 2}, {3, kMax}}},
        {"(-max, 1] and [2, max)", FromPieces({{-kMax, 1}, {2, kMax}}), {{1, 2}}},
        {"three pieces", FromPieces({{0, 1}, {2, 3}, {4, 5}}), {{-kMax, 0}, {1, 2}, {3, 4}, {5, kMax}}},
        {"three pieces, unbounded ends", FromPieces({{-kMax, 1}, {2, 3}, {4, kMax}}), {{1, 2}, {3, 4}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Works on a copy, as the original set is needed to check that a second complement
        // restores it.
        qnvSIExtInterval s = c.set;
        s.Complement();
        EXPECT_EQ(c.expected, PiecesOf(s));
        // A list only for three or more pieces.
        EXPECT_EQ(c.expected.size() >= 3, s.HasList());
        s.Complement();
        EXPECT_EQ(PiecesOf(c.set), PiecesOf(s));
    }
    // [1, 2]'s complement is held as everything with the hole [1, 2].
    qnvSIExtInterval s = qnvSIInterval::Make(1, 2);
    s.Complement();
    ExpectForm(s, -kMax, 1, 2, kMax, {});
}

TEST(SIExtendedInterval, IntersectionTable)
{
    struct Case
    {
        const char* name;
        Pieces a, b, expected;
    };
    // What matters is how the holes combine. Holes 1 to 2 and 5 to 6 stay apart, so two sets
    // without a list give three pieces and need one. Holes 2 to 4 and 3 to 5 merge into 2 to 5,
    // and two pieces remain. The operands are also swapped, since either side may carry the list.
    const Case cases[] = {
        {"list with an interval", {{0, 1}, {2, 3}, {4, 5}}, {{0.5f, 4.5f}}, {{0.5f, 1}, {2, 3}, {4, 4.5f}}},
        {"interval with a list", {{0.5f, 4.5f}}, {{0, 1}, {2, 3}, {4, 5}}, {{0.5f, 1}, {2, 3}, {4, 4.5f}}},
        {"holes apart, this one first", {{0, 1}, {2, 10}}, {{0, 5}, {6, 9}}, {{0, 1}, {2, 5}, {6, 9}}},
        {"holes apart, the other first", {{0, 5}, {6, 9}}, {{0, 1}, {2, 10}}, {{0, 1}, {2, 5}, {6, 9}}},
        {"holes overlapping", {{0, 2}, {4, 10}}, {{0, 3}, {5, 10}}, {{0, 2}, {5, 10}}},
        {"two lists",
         {{0, 1}, {2, 3}, {4, 5}},
         {{0.5f, 2.5f}, {2.7f, 2.8f}, {4.5f, 6}},
         {{0.5f, 1}, {2, 2.5f}, {2.7f, 2.8f}, {4.5f, 5}}},
        {"nothing in common", {{0, 1}, {2, 3}, {4, 5}}, {{1.5f, 1.8f}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSIExtInterval s = FromPieces(c.a);
        s.IntersectWith(FromPieces(c.b));
        EXPECT_EQ(c.expected, PiecesOf(s));
        EXPECT_EQ(c.expected.size() >= 3, s.HasList());
    }
    qnvSIExtInterval s = FromPieces({{0, 1}, {2, 3}, {4, 5}});
    s.IntersectWith(qnvSIInterval::Make(0.5f, 4.5f));
    // Checks the storage as well: the first two pieces, [0.5, 1] and [2, 3], sit in the fields,
    // and only the clipped third piece is in the list.
    ExpectForm(s, 0.5f, 1, 2, 3, {{4, 4.5f}});
}

TEST(SIExtendedInterval, CopiesOwnTheirLists)
{
    qnvSIExtInterval a = FromPieces({{0, 1}, {2, 3}, {4, 5}});
    qnvSIExtInterval b = a;
    ASSERT_TRUE(b.HasList());
    // Different list objects are what lets b be cut down in the next step without changing a.
    EXPECT_NE(a.pieces.get(), b.pieces.get());
    b.IntersectWith(qnvSIInterval::Make(0, 1));
    EXPECT_EQ(Pieces({{0, 1}, {2, 3}, {4, 5}}), PiecesOf(a));
    // A set without list releases the target's list.
    a = qnvSIExtInterval(qnvSIInterval::Make(7, 8));
    EXPECT_FALSE(a.HasList());
    // Reversed bounds, low above high, count as empty.
    a.Set(3, 2);
    EXPECT_TRUE(a.IsEmpty());
}

TEST(TorusSilhouette, HalvesOfRisingLevelAndFallingMoves)
{
    struct Case
    {
        const char* name;
        float L, H;
        // Along sign of the points, first across value, across value at the front.
        float alongSign, firstAcross, frontZ;
    };
    const float R = 2.0f, r = 0.8f;
    // Sine of the 45 degree slope. At the front the normal is perpendicular to the move, so its
    // downward part is 1 / sqrt(2) and the point lies 0.8 * 0.707 = 0.566 below the centre plane.
    const float sinE = 1.0f / std::sqrt(2.0f);
    // A level move has its silhouette on the bottom circle of the tube, so it starts at the centre
    // circle's 1.2 across and lies at -r. The sloped moves start at the outer radius 2, and the
    // falling one has both the along and the across sign reversed.
    const Case cases[] = {{"rising 45", 1, 1, 1, R, -r * sinE},
                          {"level", 1, 0, 1, 1.2f, -r},
                          {"falling 45", 1, -1, -1, -R, -r * sinE}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<qnvSIPoint3> normals;
        const std::vector<qnvSIPoint3> points = Silhouette(c.L, c.H, &normals);
        // The counts are asserted because the code below reads the first and last point and
        // indexes the normals with the points' index.
        ASSERT_GE(points.size(), 3u);
        ASSERT_EQ(points.size(), normals.size());
        EXPECT_NEAR(c.firstAcross, points.front().y, 1e-5);
        EXPECT_NEAR(0.0f, points.back().y, 1e-5);
        EXPECT_NEAR(c.frontZ, points.back().z, 1e-5);
        for (std::size_t k = 0; k < points.size(); ++k)
        {
            const qnvSIPoint3& p = points[k];
            EXPECT_GE(c.alongSign * p.x, -1e-6f);
            // On the torus: (sqrt(x^2 + y^2) - Rc)^2 + z^2 = r^2, lower half.
            const float rho = std::sqrt(p.x * p.x + p.y * p.y);
            EXPECT_NEAR(r * r, (rho - 1.2f) * (rho - 1.2f) + p.z * p.z, 1e-5);
            EXPECT_LE(p.z, 1e-6f);
            // The normal is perpendicular to the move.
            const qnvSIPoint3& n = normals[k];
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // Dividing by the length makes the tolerance independent of how long the normals are.
            EXPECT_NEAR(0.0f, (n.x * c.L + n.z * c.H) / length, 1e-5f);
            if (k > 0)
            {
                // Angle order: the across distance falls towards the front.
                EXPECT_LE(std::fabs(p.y), std::fabs(points[k - 1].y) + 1e-6f);
                const qnvSIPoint3 d = p - points[k - 1];
                EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.2f);
            }
        }
    }
}

TEST(TorusProfile, FallsFromRToZeroForEitherHalf)
{
    for (float H : {1.0f, -1.0f})
    {
        SCOPED_TRACE(H);
        std::vector<qnvSIPoint3> normals;
        const std::vector<qnvSIPoint3> points = Silhouette(2.0f, H, &normals);
        qnvSITorusProfile profile;
        // The slope is H / L, and the silhouette was built with L = 2.
        profile.Build(points, normals, H / 2.0f);
        ASSERT_EQ(points.size(), profile.points.size());
        // Positive for the falling move as well, although its silhouette starts at -2 across: the
        // profile holds the distance from the axis without its sign.
        EXPECT_NEAR(2.0f, profile.points.front().x, 1e-5);
        EXPECT_NEAR(0.0f, profile.points.back().x, 1e-5);
        for (std::size_t k = 0; k < points.size(); ++k)
        {
            // Carried back along the slope: z - |along slope|.
            EXPECT_FLOAT_EQ(points[k].z - std::fabs(points[k].x * H / 2.0f), profile.points[k].y);
            // The across component of the normal points towards the axis.
            if (profile.points[k].x > 0.01f)
            {
                // Tested only away from the front, where the across component shrinks to zero and
                // its sign means nothing.
                EXPECT_LT(profile.normals[k].y, 0.0f);
            }
            if (k > 0)
            {
                EXPECT_LE(profile.points[k].x, profile.points[k - 1].x);
            }
        }
    }
}

TEST(TorusProfile, LookupBracketsAndExtrapolatesAtTheEnds)
{
    qnvSITorusProfile profile;
    // Filled by hand with falling distances, as Build delivers them. The normals are plain
    // distinct numbers, so a wrong index shows up in the comparison.
    profile.points = {{2.0f, 0.0f}, {1.5f, -0.5f}, {1.0f, -0.7f}, {0.0f, -0.8f}};
    profile.normals = {{0, 1, 0}, {0, 2, 1}, {0, 3, 2}, {0, 4, 3}};
    struct Case
    {
        float lateral;
        std::size_t k;
        float sign;
    };
    // 1.2 lies between 1.5 and 1.0, so the bracket starts at 1. A value equal to an entry takes
    // the bracket that starts there, except 0.0, the last entry, which has no successor and takes
    // bracket 2. Beyond the table, 2.5 uses the first bracket.
    const Case cases[] = {{1.2f, 1, 1}, {-1.2f, 1, -1}, {1.5f, 1, 1},  {2.5f, 0, 1},
                          {2.0f, 0, 1}, {0.0f, 2, 1},   {-0.5f, 2, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lateral);
        qnvSIPoint3 p[2], n[2];
        profile.Lookup(c.lateral, p, n);
        for (int i = 0; i < 2; ++i)
        {
            // The profile's x comes back as y and its y as z. A negative lateral mirrors only the
            // across parts, of the point and of the normal; the heights stay as they are.
            EXPECT_EQ(c.sign * profile.points[c.k + i].x, p[i].y);
            EXPECT_EQ(profile.points[c.k + i].y, p[i].z);
            EXPECT_EQ(c.sign * profile.normals[c.k + i].y, n[i].y);
            EXPECT_EQ(profile.normals[c.k + i].z, n[i].z);
        }
    }
}

TEST(TorusConnectionCurve, OutlineFromSideToSideInMonotoneRuns)
{
    const std::vector<qnvSIPoint3> points = Silhouette(2.0f, 1.0f);
    // A direction 0.6 radians off the x axis, so that the outline is not aligned with the columns.
    const float c = std::cos(0.6f), s = std::sin(0.6f);
    for (float sign : {1.0f, -1.0f})
    {
        SCOPED_TRACE(sign);
        qnvSITorusConnectionCurve curve;
        curve.Build(points, qnvSIPoint2(c, s), 2.0f, sign);
        // Both side points stand for the first silhouette point.
        ASSERT_EQ(2 * points.size() - 1, curve.points.size());
        // The outline starts at radius 2 at right angles to the direction: 2 * (-sin 0.6, cos 0.6)
        // is about (-1.129, 1.651) for sign 1, and the opposite point for sign -1. It ends at the
        // point reflected through the centre.
        EXPECT_NEAR(sign * 2.0f * -s, curve.points.front().x, 1e-6);
        EXPECT_NEAR(sign * 2.0f * c, curve.points.front().y, 1e-6);
        EXPECT_NEAR(-curve.points.front().x, curve.points.back().x, 1e-6);
        EXPECT_NEAR(-curve.points.front().y, curve.points.back().y, 1e-6);
        // Runs chain the points and alternate their direction.
        ASSERT_FALSE(curve.runs.empty());
        EXPECT_EQ(0, curve.runs.front().first);
        // The last index of a run is inclusive and is also the first index of the next one, so the
        // turning point belongs to both.
        EXPECT_EQ(int(curve.points.size()) - 1, curve.runs.back().last);
        bool increasing = curve.firstRunIncreasing;
        for (std::size_t k = 0; k < curve.runs.size(); ++k)
        {
            const auto& run = curve.runs[k];
            if (k > 0)
            {
                EXPECT_EQ(curve.runs[k - 1].last, run.first);
            }
            for (int i = run.first; i < run.last; ++i)
            {
                const float step = curve.points[std::size_t(i + 1)].x - curve.points[std::size_t(i)].x;
                // Steps of zero are accepted in either direction, so a level step need not end a
                // run.
                EXPECT_TRUE(increasing ? step >= 0.0f : step <= 0.0f) << k << " " << i;
            }
            increasing = !increasing;
        }
        float lo = kMax, hi = -kMax;
        for (const qnvSIPoint2& p : curve.points)
        {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
        }
        // Compared exactly, because the stored limits have to be coordinates of the points
        // themselves and not rounded bounds.
        EXPECT_EQ(lo, curve.minX);
        EXPECT_EQ(hi, curve.maxX);
        // Beyond the range the query is clamped to its extreme: coincident crossings.
        std::vector<qnvSITorusConnectionCurve::Segment> segments;
        curve.Lookup(hi + 5.0f, segments);
        ASSERT_FALSE(segments.empty());
        for (const auto& seg : segments)
            EXPECT_TRUE(seg.first.x == hi || seg.second.x == hi);
    }
}

TEST(TorusConnectionBorder, CrossingCountsAndTheirForms)
{
    // Start of a falling move whose D.B >= 0: no complement for any count.
    struct Case
    {
        int segments;
        float low, holeLow, holeHigh, high;
        Pieces list;
    };
    // The crossings lie at 0.5, 1.5 and so on, and they pair up into pieces from below. Three of
    // them give [0.5, 1.5] and [2.5, max); six give three pieces, the last of them in the list.
    const Case cases[] = {
        {1, 0.5f, kMax, -kMax, kMax, {}},
        {2, 0.5f, kMax, -kMax, 1.5f, {}},
        {3, 0.5f, 1.5f, 2.5f, kMax, {}},
        {4, 0.5f, 1.5f, 2.5f, 3.5f, {}},
        {6, 0.5f, 1.5f, 2.5f, 3.5f, {{4.5f, 5.5f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.segments);
        const qnvSITorusConnectionCurve curve = Zigzag(c.segments);
        const qnvBordersTorusConnection border(qnvSIPoint2(10, 20), qnvSIPoint2(1, 1), -1.0f, true, curve);
        // Confirms that the setup needs no complement. With an even count the left side is false,
        // so complementParity must be true; with an odd count it then holds only if oddOpens is
        // false.
        ASSERT_NE(border.oddOpens && c.segments % 2 == 1, border.complementParity);
        // Column 11 less the origin's 10 is column 1 of the zigzag. The crossings come back raised
        // by the origin's other coordinate, 20.
        qnvSIExtInterval s = border.GetInterval(11.0f);
        const float shift = 20.0f;
        // Unbounded ends and the marks for a missing hole are not positions, so they stay
        // unshifted and still compare equal to kMax.
        const auto moved = [shift](float v) { return v == kMax || v == -kMax ? v : v + shift; };
        Pieces list;
        for (const auto& p : c.list)
            list.emplace_back(moved(p.first), moved(p.second));
        ExpectForm(s, moved(c.low), moved(c.holeLow), moved(c.holeHigh), moved(c.high), list);
        const qnvSIExtInterval range = border.GetRange();
        // The curve's own limits 0 and 2, moved by the origin's 10.
        EXPECT_EQ(10.0f, range.low);
        EXPECT_EQ(12.0f, range.high);
    }
}

TEST(TorusConnectionBorder, ParityComplementsAndOpenSides)
{
    // One crossing at the row: the half-line above it or its complement.
    const qnvSITorusConnectionCurve curve = Zigzag(1);
    struct Case
    {
        const char* name;
        qnvSIPoint2 delta;
        float slope;
        bool isStart;
        bool complemented, openBelow, openAbove;
    };
    // In these rows the open side follows from the first component of the move and the kind of
    // end: a start is open below for a positive one and above for a negative one, and an end the
    // other way round. At zero a start is open on both sides and an end on neither. The complement
    // changes with the sign of D.B and again between start and end, but not with the slope.
    const Case cases[] = {
        {"start, rising, D.B >= 0", {1, 1}, 1, true, false, true, false},
        {"start, rising, D.B < 0", {1, -1}, 1, true, true, true, false},
        {"end, rising, D.B >= 0", {1, 1}, 1, false, true, false, true},
        {"start, falling, D.B >= 0", {-1, 1}, -1, true, false, false, true},
        {"end, falling, D.B < 0", {-1, -1}, -1, false, false, true, false},
        {"start, along the column axis", {0, 1}, 1, true, false, true, true},
        {"end, along the column axis", {0, 1}, 1, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnvBordersTorusConnection border(qnvSIPoint2(0, 0), c.delta, c.slope, c.isStart, curve);
        EXPECT_EQ(c.openBelow, border.IsOpenBelow());
        EXPECT_EQ(c.openAbove, border.IsOpenAbove());
        // The single crossing is at 0.5 and the origin is zero, so the result is one of the two
        // half-lines that meet there.
        const Pieces expected = c.complemented ? Pieces{{-kMax, 0.5f}} : Pieces{{0.5f, kMax}};
        EXPECT_EQ(expected, PiecesOf(border.GetInterval(1.0f)));
    }
}

TEST(TorusConnectionBorder, ARowWithoutCrossingIsReported)
{
    qnvSITorusConnectionCurve curve = Zigzag(2);
    // The points and the column limits stay, so column 1 is still within the curve's range while
    // no run is left to supply a crossing.
    curve.runs.clear();
    const qnvBordersTorusConnection border(qnvSIPoint2(0, 0), qnvSIPoint2(1, 1), -1.0f, true, curve);
    // Has to exist before the query, because the message is written during that call.
    sitest::DebugMessageCapture capture(true);
    const qnvSIExtInterval s = border.GetInterval(1.0f);
    EXPECT_TRUE(s.IsEmpty());
    const std::vector<std::string> lines = capture.Lines();
    // Asserted, since the checks below read the first line; it also rules out a second message for
    // the same row.
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("No intersection in torus-connection where expected!"));
    EXPECT_NE(std::string::npos, lines[0].find("qnvSIBordersTorusConnection"));
}
