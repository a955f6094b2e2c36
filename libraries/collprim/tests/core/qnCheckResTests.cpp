/*
 * Tests qnCheckRes, a collision result made of a flag, an interval and an exception it owns. The
 * tests expect an empty outcome to carry the reversed interval 1 to 0, whether it comes from the
 * default constructor, a contact code or a combination of results. ExpectResult compares flag and
 * interval exactly and ignores the exception, so a failure and a plain miss look alike to it and
 * HasException() is checked apart.
 */
#include <collprim/core/qnCheckRes.h>

#include <gtest/gtest.h>

namespace qn_check_res_tests
{
namespace
{
using cc::qnCheckRes;

void ExpectResult(const qnCheckRes& r, bool collides, double start, double end)
{
    EXPECT_EQ(r.collides, collides);
    EXPECT_EQ(r.start, start);
    EXPECT_EQ(r.end, end);
}

TEST(CheckRes, FreshResultIsEmpty)
{
    const qnCheckRes r;
    ExpectResult(r, false, 1, 0);
    EXPECT_FALSE(r.HasException());
}

TEST(CheckRes, FromContactCode)
{
    // The same interval goes in with each code, so 1 to 0 in the result shows that it was dropped.
    const double interval[2] = {0.25, 0.5};
    ExpectResult(qnCheckRes::FromContactCode(0, interval), false, 1, 0);
    EXPECT_FALSE(qnCheckRes::FromContactCode(0, interval).HasException());
    ExpectResult(qnCheckRes::FromContactCode(2, interval), true, 0.25, 0.5);
    for (int code : {1, -1, 3})
    {
        SCOPED_TRACE(code);
        const qnCheckRes failed = qnCheckRes::FromContactCode(code, interval);
        ExpectResult(failed, false, 1, 0);
        ASSERT_TRUE(failed.HasException());
        EXPECT_EQ(failed.exception->GetCode(), 7001);
        EXPECT_EQ(failed.exception->GetMessage(), L"prof coll interval exception");
    }
}

TEST(CheckRes, IntersectTable)
{
    // The overlap runs from the larger start to the smaller end: 0.6..0.7 with 0.0..0.65 gives
    // 0.6..0.65. For 0.2..0.4 with 0.5..0.8 that would be 0.5..0.4, which must come out as the
    // empty 1..0.
    const struct
    {
        qnCheckRes a, b;
        bool collides;
        double start, end;
    } cases[] = {
        {{true, 0.2, 0.5}, {true, 0.5, 0.8}, true, 0.5, 0.5}, // touching counts
        {{true, 0.2, 0.4}, {true, 0.5, 0.8}, false, 1, 0},
        {{true, 0.1, 0.9}, {true, 0.3, 0.4}, true, 0.3, 0.4},
        {{false, 0.1, 0.9}, {true, 0.3, 0.4}, false, 1, 0},
        {{true, 0.6, 0.7}, {true, 0.0, 0.65}, true, 0.6, 0.65},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.a.start << ".." << c.a.end << " with " << c.b.start << ".." << c.b.end);
        ExpectResult(c.a.Intersect(c.b), c.collides, c.start, c.end);
        ExpectResult(c.b.Intersect(c.a), c.collides, c.start, c.end);
    }
    qnCheckRes failed(true, 0, 1);
    failed.SetException(cc::CollError::ZeroLengthLine);
    EXPECT_FALSE(failed.Intersect(qnCheckRes(true, 0, 1)).HasException());
}

TEST(CheckRes, HullTable)
{
    const struct
    {
        std::vector<qnCheckRes> pieces;
        bool collides;
        double start, end;
    } cases[] = {
        {{{true, 0.1, 0.2}, {true, 0.7, 0.8}}, true, 0.1, 0.8}, // one interval even when apart
        {{{false, 0, 1}, {true, 0.4, 0.5}}, true, 0.4, 0.5},    // pieces that do not collide are ignored
        {{{false, 0, 1}}, false, 1, 0},
        {{}, false, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pieces.size());
        // The empty 1..0 must not show in the hull: 0.1..0.2 replaces it, then 0.7..0.8 only moves
        // the end to 0.8.
        qnCheckRes merged;
        for (const qnCheckRes& piece : c.pieces)
            merged.MergeHull(piece);
        ExpectResult(merged, c.collides, c.start, c.end);
    }
}

TEST(CheckRes, CopiesCarryDistinctExceptions)
{
    qnCheckRes failed;
    failed.SetException(cc::CollError::IntervalNotSetCylinder);
    const qnCheckRes copy(failed);
    ASSERT_TRUE(copy.HasException());
    // Separate objects let either result be destroyed without leaving the other with a dangling
    // pointer.
    EXPECT_NE(copy.exception.Get(), failed.exception.Get());
    EXPECT_EQ(copy.exception->GetCode(), 7000);
    EXPECT_EQ(copy.exception->GetMessage(), L"betw points exception , interval could not be set Cylinder");

    qnCheckRes assigned(true, 0, 1);
    assigned = failed;
    EXPECT_NE(assigned.exception.Get(), failed.exception.Get());
    EXPECT_FALSE(assigned.collides);

    assigned = qnCheckRes(true, 0.5, 0.6);
    EXPECT_FALSE(assigned.HasException()) << "a result without exception empties the target's";
    // An assignment that freed the target's exception before copying the source's would read freed
    // memory when both are one object. The unchanged pointer shows that nothing was released or
    // replaced.
    const cc::CollCoreException* before = failed.exception.Get();
    // Through a second name, as a self-assignment comes about in real code.
    const qnCheckRes& same = failed;
    failed = same;
    EXPECT_EQ(failed.exception.Get(), before);
}
} // namespace
} // namespace qn_check_res_tests
