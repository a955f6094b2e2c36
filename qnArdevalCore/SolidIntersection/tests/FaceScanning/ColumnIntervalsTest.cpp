/*
 * Checks the operations that narrow a list of column intervals, in two ways. Tables give a list,
 * one operation and the exact list expected after it. A random test applies sequences of the same
 * operations to a list and to a plain set of column numbers, and compares the columns held after
 * each step. All expected values rest on one convention: an interval leaves out its first and
 * includes its last, so (0, 5) holds columns 1 to 5.
 */
#include "SolidIntersection/FaceScanning/qnvColumnIntervals.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace column_intervals_test
{
using Ardeval::SI::FaceScanning::qnvColumnInterval;
using Ardeval::SI::FaceScanning::qnvColumnIntervals;

namespace
{
using List = std::vector<qnvColumnInterval>;

// Lists are compared in this form, so a failed row prints both in full, as {(0, 5)(7, 9)}.
std::string Describe(const List& list)
{
    std::ostringstream text;
    text << "{";
    for (const auto& i : list)
        text << "(" << i.first << ", " << i.last << ")";
    text << "}";
    return text.str();
}

qnvColumnIntervals Make(const List& list)
{
    qnvColumnIntervals c;
    c.intervals = list;
    return c;
}

// The random test casts the numbers 0 to 2 to this type, so a further value also needs that range
// widened and a branch in the test's keep rule.
enum class Op
{
    KeepUpTo,
    KeepAbove,
    CutOut
};

// b is read for CutOut alone; rows of the other operations carry 0 there.
struct Case
{
    const char* name;
    Op op;
    List before;
    int a;
    int b;
    List after;
};

void Apply(qnvColumnIntervals& c, Op op, int a, int b)
{
    switch (op)
    {
    case Op::KeepUpTo:
        c.KeepUpTo(a);
        break;
    case Op::KeepAbove:
        c.KeepAbove(a);
        break;
    case Op::CutOut:
        c.CutOut(a, b);
        break;
    }
}

void RunTable(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvColumnIntervals list = Make(c.before);
        Apply(list, c.op, c.a, c.b);
        // EXPECT rather than ASSERT, so a failed row doesn't stop the rows after it.
        EXPECT_EQ(Describe(c.after), Describe(list.intervals));
    }
}
} // namespace

// The bound itself is kept: 8 turns (7, 9) into (7, 8), which still holds column 8. With 0, (0, 5)
// would shrink to (0, 0), which holds no column, so it must vanish from the list.
TEST(ColumnIntervals, KeepUpTo)
{
    RunTable({
        {"cuts the last interval", Op::KeepUpTo, {{0, 5}, {7, 9}}, 8, 0, {{0, 5}, {7, 8}}},
        {"drops the interval above", Op::KeepUpTo, {{0, 5}, {7, 9}}, 6, 0, {{0, 5}}},
        {"keeps nothing", Op::KeepUpTo, {{0, 5}, {7, 9}}, 0, 0, {}},
        {"beyond the last interval", Op::KeepUpTo, {{0, 5}, {7, 9}}, 20, 0, {{0, 5}, {7, 9}}},
        {"unbounded row", Op::KeepUpTo, {{INT_MIN, INT_MAX}}, 3, 0, {{INT_MIN, 3}}},
    });
}

// The bound itself goes: 9 leaves nothing of (7, 9), as 9 is its last column.
TEST(ColumnIntervals, KeepAbove)
{
    RunTable({
        {"cuts the first interval", Op::KeepAbove, {{0, 5}, {7, 9}}, 3, 0, {{3, 5}, {7, 9}}},
        {"keeps nothing", Op::KeepAbove, {{0, 5}, {7, 9}}, 9, 0, {}},
        {"drops the interval below", Op::KeepAbove, {{0, 5}, {7, 9}}, 6, 0, {{7, 9}}},
        {"below the first interval", Op::KeepAbove, {{0, 5}, {7, 9}}, -4, 0, {{0, 5}, {7, 9}}},
        {"unbounded row", Op::KeepAbove, {{INT_MIN, INT_MAX}}, -3, 0, {{-3, INT_MAX}}},
    });
}

// The cut takes columns a + 1 to b: 2 and 4 remove 3 and 4 from (0, 9), leaving (0, 2) and (4, 9).
// With a at or above b that range is empty and the list must stay unchanged.
TEST(ColumnIntervals, CutOut)
{
    RunTable({
        {"splits an interval", Op::CutOut, {{0, 9}}, 2, 4, {{0, 2}, {4, 9}}},
        {"in a gap", Op::CutOut, {{0, 5}, {10, 15}}, 6, 8, {{0, 5}, {10, 15}}},
        {"empty cut", Op::CutOut, {{0, 9}}, 3, 3, {{0, 9}}},
        {"inverted cut", Op::CutOut, {{0, 9}}, 5, 3, {{0, 9}}},
        {"covers everything", Op::CutOut, {{2, 5}}, 0, 9, {}},
        {"cuts the top of an interval", Op::CutOut, {{0, 9}}, 5, 12, {{0, 5}}},
        {"cuts the bottom of an interval", Op::CutOut, {{0, 9}}, -2, 4, {{4, 9}}},
        {"across two intervals", Op::CutOut, {{0, 5}, {7, 12}}, 3, 9, {{0, 3}, {9, 12}}},
        {"across three, the middle one removed",
         Op::CutOut,
         {{0, 5}, {7, 9}, {11, 15}},
         3,
         13,
         {{0, 3}, {13, 15}}},
        {"beyond the list", Op::CutOut, {{0, 5}}, 7, 9, {{0, 5}}},
        {"below the list", Op::CutOut, {{5, 9}}, 0, 3, {{5, 9}}},
        // Ends on interval ends: nothing empty is left behind.
        {"from the first interval's start", Op::CutOut, {{2, 5}, {7, 9}}, 2, 8, {{8, 9}}},
        {"to the last interval's end", Op::CutOut, {{0, 3}, {5, 8}}, 2, 8, {{0, 2}}},
        {"exactly two intervals", Op::CutOut, {{0, 3}, {5, 8}}, 0, 8, {}},
        {"unbounded row", Op::CutOut, {{INT_MIN, INT_MAX}}, -1, 1, {{INT_MIN, -1}, {1, INT_MAX}}},
    });
}

TEST(ColumnIntervals, ResetAndUnbounded)
{
    qnvColumnIntervals c;
    EXPECT_FALSE(c.IsUnbounded());
    c.Reset();
    EXPECT_TRUE(c.IsUnbounded());
    c.KeepUpTo(4);
    // Closing the upper end alone isn't enough; the row stops being unbounded once KeepAbove
    // closes the lower end too.
    EXPECT_TRUE(c.IsUnbounded());
    c.KeepAbove(-4);
    EXPECT_FALSE(c.IsUnbounded());
    c.CutOut(-4, 4);
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_FALSE(c.IsUnbounded());
}

// Random operation sequences against a set of columns.
TEST(ColumnIntervals, OperationsMatchASetOfColumns)
{
    std::mt19937 random(5u);
    std::uniform_int_distribution<int> column(-12, 12);
    std::uniform_int_distribution<int> op(0, 2);
    for (int trial = 0; trial < 4000; ++trial)
    {
        qnvColumnIntervals list;
        // No operation adds columns, so each trial starts again from a full list. It holds -14 to
        // 15, since -15 is left out, and the set is filled to match.
        list.intervals = {{-15, 15}};
        std::set<int> model;
        for (int c = -14; c <= 15; ++c)
            model.insert(c);
        for (int step = 0; step < 6; ++step)
        {
            const int a = column(random), b = column(random);
            const Op o = static_cast<Op>(op(random));
            Apply(list, o, a, b);
            for (auto it = model.begin(); it != model.end();)
            {
                // For an inverted cut no column is both above a and at most b, so the set keeps
                // everything, as the list must.
                const bool keep = o == Op::KeepUpTo    ? *it <= a
                                  : o == Op::KeepAbove ? *it > a
                                                       : !(*it > a && *it <= b);
                it = keep ? std::next(it) : model.erase(it);
            }
            std::set<int> actual;
            int previousLast = INT_MIN;
            for (const auto& i : list.intervals)
            {
                ASSERT_LT(i.first, i.last) << "no empty interval: " << Describe(list.intervals);
                // Equal ends pass, because (0, 2) and (2, 4) touch without sharing a column.
                ASSERT_LE(previousLast, i.first) << "sorted and disjoint: " << Describe(list.intervals);
                previousLast = i.last;
                for (int c = i.first + 1; c <= i.last; ++c)
                    actual.insert(c);
            }
            ASSERT_EQ(model, actual) << Describe(list.intervals);
        }
    }
}
} // namespace column_intervals_test
