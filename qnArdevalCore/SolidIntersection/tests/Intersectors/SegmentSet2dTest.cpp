#include "SolidIntersection/Intersectors/qnvSegmentSet2d.h"

#include <gtest/gtest.h>

namespace segment_set2d_test
{
using Ardeval::qnvSegmentSet2d;

TEST(SegmentSet2d, SnapsHalvesAwayFromZero)
{
    const struct
    {
        double in, out;
    } cases[] = {{0.000005, 0.00001}, {-0.000005, -0.00001}, {1.000004, 1.0}, {-2.0000049, -2.0},
                 {0.0, 0.0},          {3.123456, 3.12346}};
    for (const auto& c : cases)
    {
        double p[2] = {c.in, -c.in};
        qnvSegmentSet2d::RoundPoint(p);
        EXPECT_DOUBLE_EQ(p[0], c.out) << c.in;
        EXPECT_DOUBLE_EQ(p[1], -c.out) << c.in;
    }
}

TEST(SegmentSet2d, DegenerateSegmentStoresNothing)
{
    qnvSegmentSet2d set;
    set.AddSegment({0, 0}, {0.000004, 0}, 1);
    EXPECT_TRUE(set.GetSegments().empty());
    EXPECT_TRUE(set.GetPoints().empty());
    EXPECT_FALSE(set.needsAnalysis);
    EXPECT_GT(set.GetBoxMin()[0], set.GetBoxMax()[0]);
}

TEST(SegmentSet2d, MeetingSegmentsShareTheirPoint)
{
    qnvSegmentSet2d set;
    set.AddSegment({1.000004, 2}, {3, 4}, 7);
    set.AddSegment({3.000001, 4}, {5, 6}, 8);
    ASSERT_EQ(set.GetPoints().size(), 3u);
    ASSERT_EQ(set.GetSegments().size(), 2u);
    EXPECT_EQ(set.GetSegments()[0].b, set.GetSegments()[1].a);
    EXPECT_EQ(set.GetSegments()[1].tag, 8);
    EXPECT_TRUE(set.needsAnalysis);
}

TEST(SegmentSet2d, BoxIsRawAndCopyBoxIsSnapped)
{
    qnvSegmentSet2d set;
    set.AddSegment({1.000004, 2}, {3, 4}, 0);
    EXPECT_DOUBLE_EQ(set.GetBoxMin()[0], 1.000004);
    EXPECT_DOUBLE_EQ(set.GetBoxMax()[0], 3.0);
    EXPECT_DOUBLE_EQ(set.GetBoxMin()[1], 2.0);
    EXPECT_DOUBLE_EQ(set.GetBoxMax()[1], 4.0);

    set.queryCache[1] = {1.0};
    qnvSegmentSet2d copy(set);
    EXPECT_DOUBLE_EQ(copy.GetBoxMin()[0], 1.0);
    EXPECT_DOUBLE_EQ(copy.GetBoxMax()[1], 4.0);
    EXPECT_TRUE(copy.queryCache.empty());
    ASSERT_EQ(copy.GetSegments().size(), 1u);
    // The copy's segments point into its own point set.
    EXPECT_EQ(copy.GetPoints().count(*copy.GetSegments()[0].a), 1u);
    EXPECT_NE(copy.GetSegments()[0].a, set.GetSegments()[0].a);
}

TEST(SegmentSet2d, AssignCopiesFlagsOverTheAdditions)
{
    qnvSegmentSet2d source;
    source.AddSegment({0, 0}, {1, 0}, 0);
    source.simple = true;
    source.counterClockwise = true;
    qnvSegmentSet2d target;
    target.AddSegment({5, 5}, {6, 6}, 0);
    target = source;
    EXPECT_TRUE(target.needsAnalysis);
    EXPECT_TRUE(target.simple);
    EXPECT_TRUE(target.counterClockwise);
    EXPECT_EQ(target.GetPoints().size(), 2u);

    source.needsAnalysis = false;
    target.Assign(source);
    EXPECT_FALSE(target.needsAnalysis);
    target.Assign(target);
    EXPECT_EQ(target.GetSegments().size(), 1u);
}
} // namespace segment_set2d_test
