// A joint ball's row between two half-line regions, taken without the
// interval algebra, against that algebra as the joint's general road applies
// it: both complements, the split of two bounded holes, the intersection and
// its ranges. Every pair of regions from a table of half lines, bounded
// sets, sets with holes, empty and whole rows, with finite, huge, infinite,
// signed-zero and NaN ends, each region held or not.
#include "../../src/qnvSIJointRegions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace si_joint_regions_test
{
using I = Ardeval::SI::qnvScalarInterval<float>;
using Ardeval::SI::BoundedOutsideHalfLines;
using Ardeval::SI::IsHalfLine;

// A region that runs to kMax or -kMax is open on that side, so a half line is a row with one such
// end and one ordinary finite end.
constexpr float kMax = I::kMax;

struct Range
{
    float lo, hi;
};

// The general road: the ranges of the row outside both regions, or false
// when the part is unbounded (the ball's chord then bounds it).
bool GeneralRanges(const I* previousEnd, const I* start, std::vector<Range>& ranges)
{
    // The caller reuses one vector for each pair, so the ranges of the pair before must go first.
    ranges.clear();
    // A missing region excludes nothing: the whole row is neutral in the intersection below.
    I set = I::Everything();
    if (previousEnd != nullptr)
    {
        set = *previousEnd;
        set.Complement();
    }
    I outside = I::Everything();
    if (start != nullptr)
    {
        outside = *start;
        outside.Complement();
    }
    bool bounded = true;
    const auto write = [&](I part, const I& outsidePart)
    {
        part.IntersectWith(outsidePart);
        // Ranges written by an earlier half stay in the vector, so a caller may read them only
        // when the result is true.
        if (part.IsUnbounded())
        {
            bounded = false;
            return;
        }
        part.ForEachRange([&](float lo, float hi) { ranges.push_back({lo, hi}); });
    };
    // Two separate holes would leave three stretches, more than one interval with a single inner
    // hole can hold. Cutting the row between them leaves at most one hole in each half. Holes that
    // overlap or touch merge into one and take the plain road.
    if (set.HasInnerHole() && outside.HasInnerHole() &&
        (set.holeHigh < outside.holeLow || outside.holeHigh < set.holeLow))
    {
        // The cut is the upper end of the lower hole: holes 1 .. 2 and 7 .. 9 give 2, so the first
        // half keeps only the hole 1 .. 2 and the second only 7 .. 9.
        const float split = set.holeHigh < outside.holeLow ? set.holeHigh : outside.holeHigh;
        for (const I& half : {I::Make(-kMax, split), I::Make(split, kMax)})
        {
            // IntersectWith changes its object, so each half starts from fresh copies.
            I part = set, outsidePart = outside;
            part.IntersectWith(half);
            outsidePart.IntersectWith(half);
            write(part, outsidePart);
        }
    }
    else
        write(set, outside);
    return bounded;
}

// Comparing with == would let -0.0 pass for 0.0; the bytes tell them apart.
bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::vector<I> Regions()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both signed zeros are here for the bitwise comparison, and the neighbours of kMax are the
    // largest ends that still count as finite.
    const std::vector<float> ends = {-3.25f,
                                     -0.0f,
                                     0.0f,
                                     1.5f,
                                     7.75f,
                                     1e30f,
                                     -1e30f,
                                     std::nextafter(kMax, 0.0f),
                                     -std::nextafter(kMax, 0.0f),
                                     kMax,
                                     -kMax,
                                     inf,
                                     -inf,
                                     nan};
    std::vector<I> regions = {I::Empty(), I::Everything()};
    for (float c : ends)
    {
        // As an axis move stores them, and as raw values with the same ends.
        regions.push_back(I::Make(c, kMax));
        regions.push_back(I::Make(-kMax, c));
        regions.push_back(I::WithHole(c, kMax, kMax, -kMax));
        regions.push_back(I::WithHole(-kMax, c, kMax, -kMax));
        // Many pairs are reversed on purpose, such as 7.75 with 2.0. The last two forms put the
        // hole against an open end: with c = 1.5 and d = 9.0 the first of them leaves only 1.5 ..
        // 9.
        for (float d : {-1.0f, 2.0f, 9.0f, kMax, nan})
        {
            regions.push_back(I::Make(c, d));
            regions.push_back(I::WithHole(-kMax, kMax, c, d));
            regions.push_back(I::WithHole(c, kMax, d, kMax));
            regions.push_back(I::WithHole(-kMax, c, -kMax, d));
        }
    }
    return regions;
}

TEST(JointRegions, HalfLineRowsGiveTheRangesOfTheIntervalAlgebra)
{
    const std::vector<I> regions = Regions();
    // The pointers refer into regions, which must not change from here on; null stands for a side
    // without a region.
    std::vector<const I*> choices = {nullptr};
    for (const I& r : regions)
        choices.push_back(&r);
    std::vector<Range> ranges;
    int taken = 0, bounded = 0;
    for (const I* previousEnd : choices)
        for (const I* start : choices)
        {
            // The short road is only defined for half lines or missing regions, so other pairs are
            // left out and not counted.
            if ((previousEnd != nullptr && !IsHalfLine(*previousEnd)) ||
                (start != nullptr && !IsHalfLine(*start)))
                continue;
            float lo = 0.0f, hi = 0.0f;
            const bool fast = BoundedOutsideHalfLines(previousEnd, start, lo, hi);
            const bool general = GeneralRanges(previousEnd, start, ranges);
            // The text is built only when an assertion fails, as the streamed part is not
            // evaluated otherwise.
            const auto describe = [&]
            {
                ::testing::Message m;
                m << "previous end ";
                if (previousEnd != nullptr)
                    m << previousEnd->low << " .. " << previousEnd->high;
                else
                    m << "none";
                m << ", start ";
                if (start != nullptr)
                    m << start->low << " .. " << start->high;
                else
                    m << "none";
                return m;
            };
            ASSERT_EQ(general, fast) << describe();
            ++taken;
            if (!fast)
                continue;
            ++bounded;
            // The short road reports an empty row by lo > hi. A previous end up to 1.5 and a start
            // from 7.75 leave 1.5 .. 7.75; swapping the two ends gives lo 7.75 and hi 1.5, so
            // nothing is left. Equal ends still count as one range, of a single point.
            if (lo <= hi)
            {
                // This has to stop the test, since the next check reads ranges[0].
                ASSERT_EQ(1u, ranges.size()) << describe();
                EXPECT_TRUE(SameBits(ranges[0].lo, lo) && SameBits(ranges[0].hi, hi))
                    << describe() << ": " << ranges[0].lo << " .. " << ranges[0].hi << " against " << lo
                    << " .. " << hi;
            }
            else
                ASSERT_TRUE(ranges.empty()) << describe();
        }
    // The table reaches both answers.
    EXPECT_GT(bounded, 100);
    EXPECT_GT(taken - bounded, 100);
}

// A half line needs exactly one open end, a finite other end and no hole. Even a hole wholly
// outside the set, 7 .. 9 beside an end at 5, disqualifies it.
TEST(JointRegions, OnlyHalfLinesWithFiniteEndsAreTaken)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        I region;
        bool halfLine;
    };
    const Case cases[] = {{"a start region forward", I::Make(2.5f, kMax), true},
                          {"an end region forward", I::Make(-kMax, 2.5f), true},
                          {"a signed zero end", I::Make(-0.0f, kMax), true},
                          {"the whole row", I::Everything(), false},
                          {"the empty row", I::Empty(), false},
                          {"a bounded set", I::Make(1.0f, 2.0f), false},
                          {"a half line with a hole", I::WithHole(-kMax, 5.0f, 1.0f, 2.0f), false},
                          {"an outer hole", I::WithHole(-kMax, 5.0f, 7.0f, 9.0f), false},
                          {"a NaN end", I::WithHole(nan, kMax, kMax, -kMax), false},
                          {"an infinite end", I::WithHole(-inf, kMax, kMax, -kMax), false},
                          {"an end at max", I::WithHole(-kMax, kMax, kMax, -kMax), false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.halfLine, IsHalfLine(c.region)) << c.name;
}
} // namespace si_joint_regions_test
