/*
 * Checks a closed scalar interval that can carry one inner hole, through construction, Normalize,
 * Complement, IntersectWith and the listing of its ranges. The operations change the interval in
 * place, so the tables copy an input, apply one operation and compare the four stored fields. One
 * hole is the most an interval can store, which makes some results smaller than the exact set; the
 * tables fix which part is given up.
 */
#include "SolidIntersection/FaceScanning/qnvScalarInterval.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace scalar_interval_test
{
using Interval = Ardeval::SI::qnvScalarInterval<float>;

namespace
{
constexpr float kMax = Interval::kMax;
// No hole is stored as an inverted hole, the same crossed pair of ends that marks an empty
// interval.
const float kNone[2] = {kMax, -kMax};

Interval Hole(float a, float b, float h0, float h1)
{
    return Interval::WithHole(a, b, h0, h1);
}

// Compares the stored fields and not the sets they describe, so a leftover hole that removes
// nothing still fails.
void ExpectSame(const Interval& expected, const Interval& actual)
{
    EXPECT_EQ(expected.low, actual.low);
    EXPECT_EQ(expected.high, actual.high);
    EXPECT_EQ(expected.holeLow, actual.holeLow);
    EXPECT_EQ(expected.holeHigh, actual.holeHigh);
}

// Collects the ranges in the order in which ForEachRange reports them, so the comparisons also
// check that order.
std::vector<std::pair<float, float>> Ranges(const Interval& s)
{
    std::vector<std::pair<float, float>> out;
    s.ForEachRange([&](float lo, float hi) { out.emplace_back(lo, hi); });
    return out;
}

struct Case
{
    const char* name;
    Interval input;
    Interval expected;
};
} // namespace

TEST(ScalarInterval, SetStoresWithoutHoleAndEmptiesInverted)
{
    ExpectSame(Hole(1, 3, kNone[0], kNone[1]), Interval::Make(1, 3));
    // Inverted ends are replaced by the standard empty form; 3 and 1 are not kept.
    ExpectSame(Interval::Empty(), Interval::Make(3, 1));
    ExpectSame(Hole(kMax, -kMax, kMax, -kMax), Interval::Empty());
    ExpectSame(Hole(-kMax, kMax, kMax, -kMax), Interval::Everything());
    EXPECT_TRUE(Interval::Empty().IsEmpty());
    // Equal ends are a single point, since both ends belong to the interval.
    EXPECT_FALSE(Interval::Make(2, 2).IsEmpty());
}

TEST(ScalarInterval, Normalize)
{
    // A hole reaching over an end moves that end: 0..10 with hole -1..2 becomes 2..10. One that is
    // inverted or lies outside is reset to the no-hole form, and one that covers the interval
    // leaves the standard empty form.
    const Case cases[] = {
        {"hole over the low end", Hole(0, 10, -1, 2), Interval::Make(2, 10)},
        {"hole over the high end", Hole(0, 10, 8, 12), Interval::Make(0, 8)},
        {"inner hole stays", Hole(0, 10, 3, 4), Hole(0, 10, 3, 4)},
        {"hole over everything", Hole(0, 10, -1, 12), Interval::Empty()},
        {"inverted hole", Hole(0, 10, 5, 4), Interval::Make(0, 10)},
        {"hole below the set", Hole(5, 10, 1, 2), Interval::Make(5, 10)},
        {"hole above the set", Hole(0, 5, 7, 9), Interval::Make(0, 5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Interval s = c.input;
        s.Normalize();
        ExpectSame(c.expected, s);
    }
}

TEST(ScalarInterval, Complement)
{
    // An end at kMax or -kMax has nothing beyond it, so a half-line turns into the other
    // half-line. The complement of 0..10 with hole 3..4 would need three pieces, so the inner
    // piece 3..4 is dropped. For 1..kMax with hole 3..4 two pieces suffice: up to 1, and 3..4,
    // stored as -kMax..4 with hole 1..3.
    const Case cases[] = {
        {"bounded", Interval::Make(2, 5), Hole(-kMax, kMax, 2, 5)},
        {"empty", Interval::Empty(), Interval::Everything()},
        {"everything", Interval::Everything(), Interval::Empty()},
        {"upper half-line", Interval::Make(3, kMax), Interval::Make(-kMax, 3)},
        {"lower half-line", Interval::Make(-kMax, 3), Interval::Make(3, kMax)},
        {"bounded with hole loses the inner piece", Hole(0, 10, 3, 4), Hole(-kMax, kMax, 0, 10)},
        {"everything with hole", Hole(-kMax, kMax, 3, 4), Interval::Make(3, 4)},
        {"upper half-line with hole", Hole(1, kMax, 3, 4), Hole(-kMax, 4, 1, 3)},
        {"lower half-line with hole", Hole(-kMax, 9, 3, 4), Hole(3, kMax, 4, 9)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Interval s = c.input;
        s.Complement();
        ExpectSame(c.expected, s);
    }
}

TEST(ScalarInterval, IntersectWith)
{
    struct Pair
    {
        const char* name;
        Interval a;
        Interval b;
        Interval expected;
    };
    // Holes 2..3 and 6..7 merge into 2..7, so 3..6 is lost although both inputs contain it: the
    // result can be smaller than the true intersection. A hole is judged against the new ends,
    // which is why 2..3 disappears once the interval is 5..8.
    const Pair cases[] = {
        {"plain overlap", Interval::Make(0, 10), Interval::Make(5, 20), Interval::Make(5, 10)},
        {"disjoint", Interval::Make(0, 1), Interval::Make(2, 3), Interval::Empty()},
        {"touching ends meet", Interval::Make(0, 2), Interval::Make(2, 3), Interval::Make(2, 2)},
        {"the other's hole is taken", Interval::Make(0, 10), Hole(-kMax, kMax, 4, 6), Hole(0, 10, 4, 6)},
        {"the other's hole cuts an end", Interval::Make(0, 10), Hole(-kMax, kMax, 8, 12),
         Interval::Make(0, 8)},
        {"two holes become their hull", Hole(0, 10, 2, 3), Hole(0, 10, 6, 7), Hole(0, 10, 2, 7)},
        {"a hole outside the result is dropped", Hole(0, 10, 2, 3), Interval::Make(5, 8),
         Interval::Make(5, 8)},
        {"empty stays empty", Interval::Empty(), Hole(-kMax, kMax, 1, 2), Interval::Empty()},
    };
    for (const Pair& c : cases)
    {
        SCOPED_TRACE(c.name);
        Interval s = c.a;
        s.IntersectWith(c.b);
        // An empty result keeps its crossed ends.
        if (c.expected.IsEmpty())
            EXPECT_TRUE(s.IsEmpty());
        else
            ExpectSame(c.expected, s);
    }
}

TEST(ScalarInterval, WritesOneOrTwoRangesInOrder)
{
    using R = std::vector<std::pair<float, float>>;
    // The merged hole 2..7 leaves 0..2 and 7..10, with no range for the stretch between the two
    // original holes.
    Interval twoHoles = Hole(0, 10, 2, 3);
    twoHoles.IntersectWith(Hole(0, 10, 6, 7));
    EXPECT_EQ(R({{0, 2}, {7, 10}}), Ranges(twoHoles));
    EXPECT_EQ(R({{1, 4}}), Ranges(Interval::Make(1, 4)));
    // For an empty interval the callback is not called at all.
    EXPECT_EQ(R(), Ranges(Interval::Empty()));
    // An outer hole is ignored.
    EXPECT_EQ(R({{1, 4}}), Ranges(Hole(1, 4, 6, 7)));
    EXPECT_EQ(R({{-kMax, 3}, {4, kMax}}), Ranges(Hole(-kMax, kMax, 3, 4)));
}
} // namespace scalar_interval_test
