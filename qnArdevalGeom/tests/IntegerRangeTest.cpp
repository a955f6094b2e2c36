#include <qnArdevalGeom/Range3I.h>

#include <gtest/gtest.h>

#include <climits>

namespace integer_range_test
{
using Ardeval::Idx2I;
using Ardeval::Idx3I;
using Ardeval::Range2I;
using Ardeval::Range3I;
using Ardeval::RangeI;

TEST(IntegerRange, SetEmptyAndSetInfiniteGiveTheCanonicalBoundsAndReturnTheRange)
{
    RangeI r(3, 7);
    RangeI& e = r.SetEmpty();
    EXPECT_EQ(&r, &e);
    EXPECT_EQ(INT_MAX, r.begin);
    EXPECT_EQ(INT_MIN, r.end);
    RangeI& f = r.SetInfinite();
    EXPECT_EQ(&r, &f);
    EXPECT_EQ(INT_MIN, r.begin);
    EXPECT_EQ(INT_MAX, r.end);
    EXPECT_EQ(RangeI::Full(), r);
    EXPECT_EQ(RangeI::Empty(), RangeI(2, 9).SetEmpty());
}

TEST(IntegerRange, IncludeGrowsToHoldTheValue)
{
    struct Case
    {
        RangeI start;
        std::int32_t v;
        RangeI expect;
    };
    const Case cases[] = {
        {RangeI::Empty(), 5, RangeI(5, 6)},    {RangeI(0, 3), 7, RangeI(0, 8)}, {RangeI(2, 3), -4, RangeI(-4, 3)},
        {RangeI(0, 10), 4, RangeI(0, 10)},     {RangeI(0, 3), 3, RangeI(0, 4)},
        {RangeI(0, 3), INT_MAX, RangeI(0, INT_MAX)}, // saturates instead of wrapping
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "[" << c.start.begin << ", " << c.start.end << ") + " << c.v);
        RangeI r = c.start;
        EXPECT_EQ(&r, &r.Include(c.v));
        EXPECT_EQ(c.expect, r);
    }
}

TEST(IntegerRange, GetSizeCountsMembersIn64Bits)
{
    EXPECT_EQ(0, RangeI(3, 3).GetSize());
    EXPECT_EQ(0, RangeI(5, 2).GetSize());
    EXPECT_EQ(0, RangeI::Empty().GetSize());
    EXPECT_EQ(4, RangeI(-1, 3).GetSize());
    EXPECT_EQ(4294967295LL, RangeI::Full().GetSize());
    EXPECT_EQ(2147483648LL, RangeI(-1, INT_MAX).GetSize());
}

TEST(IntegerRange, IntersectKeepsTheCommonPartOrTakesAnEmptyOperand)
{
    struct Case
    {
        RangeI a, b, expect;
        bool empty;
    };
    const Case cases[] = {
        {RangeI(0, 10), RangeI(7, 2), RangeI(7, 2), true},
        {RangeI(0, 10), RangeI(12, 20), RangeI(12, 10), true},
        {RangeI(0, 10), RangeI(5, 20), RangeI(5, 10), false},
        {RangeI::Full(), RangeI(-3, 8), RangeI(-3, 8), false},
        {RangeI(-3, 8), RangeI::Full(), RangeI(-3, 8), false},
        {RangeI(0, 10), RangeI::Empty(), RangeI::Empty(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "[" << c.a.begin << ", " << c.a.end << ") & [" << c.b.begin << ", "
                                        << c.b.end << ")");
        RangeI r = c.a;
        EXPECT_EQ(&r, &r.Intersect(c.b));
        EXPECT_EQ(c.expect, r);
        EXPECT_EQ(c.empty, r.IsEmpty());
    }
}

TEST(IntegerRange, UniteTreatsEveryEmptyRangeAsNeutral)
{
    // Widening by the bounds of [5, 3) would give [0, 3) either way round.
    EXPECT_EQ(RangeI(0, 2), RangeI(0, 2).Unite(RangeI(5, 3)));
    EXPECT_EQ(RangeI(0, 2), RangeI(5, 3).Unite(RangeI(0, 2)));
    EXPECT_EQ(RangeI(0, 2), RangeI(0, 2).Unite(RangeI::Empty()));
    EXPECT_EQ(RangeI(0, 2), RangeI::Empty().Unite(RangeI(0, 2)));
    EXPECT_EQ(RangeI(-1, 9), RangeI(4, 9).Unite(RangeI(-1, 2)));
    // A union after an intersection of disjoint ranges does not grow.
    RangeI cut = RangeI(0, 2);
    cut.Intersect(RangeI(7, 9));
    EXPECT_EQ(RangeI(3, 4), RangeI(3, 4).Unite(cut));
}

TEST(IntegerRange, SubtractCutsWhereTheRemainderIsARectangle)
{
    const Range2I S(Idx2I(10, 10), Idx2I(20, 20));
    struct Case
    {
        const char* what;
        Range2I r;
        Range2I expect;
    };
    const Case cases[] = {
        {"inside S", Range2I(Idx2I(12, 12), Idx2I(18, 18)), Range2I(Idx2I(12, 20), Idx2I(18, 10))},
        {"corner overlap", Range2I(Idx2I(15, 15), Idx2I(25, 25)), Range2I(Idx2I(15, 15), Idx2I(25, 25))},
        {"S inside R on both axes", Range2I(Idx2I(0, 0), Idx2I(30, 30)), Range2I(Idx2I(0, 0), Idx2I(30, 30))},
        {"x inside S.x, lower y part in S.y", Range2I(Idx2I(12, 15), Idx2I(18, 30)),
         Range2I(Idx2I(12, 20), Idx2I(18, 30))},
        {"x inside S.x, upper y part in S.y", Range2I(Idx2I(12, 0), Idx2I(18, 15)),
         Range2I(Idx2I(12, 0), Idx2I(18, 10))},
        {"y inside S.y, lower x part in S.x", Range2I(Idx2I(15, 11), Idx2I(30, 19)),
         Range2I(Idx2I(20, 11), Idx2I(30, 19))},
        {"y inside S.y, upper x part in S.x", Range2I(Idx2I(0, 11), Idx2I(15, 19)),
         Range2I(Idx2I(0, 11), Idx2I(10, 19))},
        {"apart", Range2I(Idx2I(30, 30), Idx2I(40, 40)), Range2I(Idx2I(30, 30), Idx2I(40, 40))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Range2I r = c.r;
        EXPECT_EQ(&r, &r.Subtract(S));
        EXPECT_EQ(c.expect, r);
    }
    // An empty S.x never cuts along y.
    Range2I r(Idx2I(12, 12), Idx2I(18, 18));
    Range2I emptyX = S;
    emptyX.x.SetEmpty();
    EXPECT_EQ(Range2I(Idx2I(12, 12), Idx2I(18, 18)), r.Subtract(emptyX));
}

TEST(IntegerRange, ContainsIsFalseOnEveryEndBound)
{
    const Range3I box(Idx3I(0, 0, 0), Idx3I(2, 3, 4));
    EXPECT_TRUE(box.Contains(Idx3I(0, 0, 0)));
    EXPECT_TRUE(box.Contains(Idx3I(1, 2, 3)));
    const Idx3I ends[] = {Idx3I(2, 0, 0), Idx3I(0, 3, 0), Idx3I(0, 0, 4), Idx3I(2, 3, 4), Idx3I(-1, 0, 0)};
    for (const Idx3I& p : ends)
    {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
        EXPECT_FALSE(box.Contains(p));
    }
}
} // namespace integer_range_test
