/*
 * Checks how coordinates become grid indices and how those indices bound segments and collections
 * of them. GetFloorIndex maps a coordinate to the grid line at or below it, on a plain axis or on
 * the interleaved rows of one division. Line segments add or subtract a margin before taking that
 * index, which gives ranges that exclude their first index and include their last. A collection
 * joins the ranges of its segments, and must be told to update when a segment's range changes
 * after it was added.
 */
#include "FaceScanning/OutlineScan.h"

#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"
#include "SolidIntersection/FaceScanning/qnvLineSegment.h"
#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace segment_grid_test
{
using Ardeval::qnvFieldCoordinateInterleavedScaling;
using Ardeval::qnvSweepGrid;
using Ardeval::SI::FaceScanning::GetFloorIndex;
using Ardeval::SI::FaceScanning::qnvColumnIntervals;
using Ardeval::SI::FaceScanning::qnvEllipseSegment;
using Ardeval::SI::FaceScanning::qnvLineSegment;
using Ardeval::SI::FaceScanning::qnvSegmentCollection;
using ArdevalUtil::qnFieldCoordinateScaling;
using V = cadcam::qnTPoint2d<float>;

TEST(InterleavedScaling, DivisionRowsAndCoordinates)
{
    struct Case
    {
        // A division owns the rows number, number + divisions, and so on. Of 10 rows, division 0
        // of 3 has 0, 3, 6 and 9, hence 4, and the other two have 3 each.
        int count, divisions, number;
        int rows;
        float origin;
    };
    // 10 rows of spacing 0.5 from 2.
    const Case cases[] = {{10, 1, 0, 10, 2.0f},
                          {10, 3, 0, 4, 2.0f},
                          {10, 3, 1, 3, 2.5f},
                          {10, 3, 2, 3, 3.0f},
                          {2, 4, 3, 0, 3.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.divisions << " divisions, number " << c.number);
        // The plain axis has length 4.5, the distance from its first row to its last: 9 gaps of
        // 0.5.
        const qnvFieldCoordinateInterleavedScaling<qnFieldCoordinateScaling> axis(
            qnFieldCoordinateScaling(c.count, 0.5f, 4.5f, 2.0f),
            Ardeval::FieldInterleaving(c.divisions, c.number));
        EXPECT_EQ(c.rows, axis.divisionScaling.count);
        EXPECT_EQ(0.5f * c.divisions, axis.divisionScaling.spacing);
        // Here the length is rows times spacing, not the distance between the outer rows: 4 * 1.5
        // = 6 for division 0 of 3. A division without rows has length 0 but keeps its origin.
        EXPECT_EQ(c.rows * 0.5f * c.divisions, axis.divisionScaling.length);
        EXPECT_EQ(c.origin, axis.divisionScaling.origin);
        for (int i = 0; i < c.rows; ++i)
        {
            // Local row 2 of division 1 of 3 is global row 2 * 3 + 1 = 7, at coordinate 5.5.
            EXPECT_EQ(i * c.divisions + c.number, axis.GetFieldRow(i));
            EXPECT_EQ(static_cast<float>(i * c.divisions + c.number) * 0.5f + 2.0f, axis.GetRowCoordinate(i));
        }
    }
}

TEST(SegmentGrid, FloorIndicesOnTheInterleavedAxis)
{
    // Division count 3, number 1: global rows 1, 4, 7 are local rows 0, 1, 2.
    const qnvFieldCoordinateInterleavedScaling<qnFieldCoordinateScaling> axis(
        qnFieldCoordinateScaling(12, 0.25f, 2.75f, -1.0f), Ardeval::FieldInterleaving(3, 1));
    const struct
    {
        int globalRow;
        int local;
    } cases[] = {{1, 0}, {4, 1}, {7, 2}, {3, 0}, {0, -1}, {2, 0}, {-1, -1}, {-2, -1}, {-3, -2}, {10, 3}};
    // Rows of other divisions go to the nearest own row below, and negative ones must round down
    // too: row -3 gives (-3 - 1) / 3 and so -2, where plain integer division would give -1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "global row " << c.globalRow);
        // 0.25 and -1 are exact in binary, so the coordinate lies exactly on the row.
        const float coordinate = static_cast<float>(c.globalRow) * 0.25f - 1.0f;
        EXPECT_EQ(c.local, GetFloorIndex(coordinate, axis));
    }
    const qnFieldCoordinateScaling plain(12, 0.25f, 2.75f, -1.0f);
    EXPECT_EQ(4, GetFloorIndex(0.0f, plain));
    EXPECT_EQ(3, GetFloorIndex(-1e-6f, plain));
    // The origin is subtracted in float: a coordinate a denormal below the
    // nail rounds onto it.
    EXPECT_EQ(4, GetFloorIndex(std::nextafter(0.0f, -1.0f), plain));
    EXPECT_EQ(-1, GetFloorIndex(-1.1f, plain));
    // INT_MIN is the answer for NaN and for indices that do not fit an int. The interleaved axis
    // has to pass it on without shifting or dividing it.
    EXPECT_EQ(INT_MIN, GetFloorIndex(std::nanf(""), plain));
    EXPECT_EQ(INT_MIN, GetFloorIndex(1e30f, plain));
    EXPECT_EQ(INT_MIN, GetFloorIndex(std::nanf(""), axis));
}

// The floor index against floor() in double: coordinates on and beside grid
// lines, far outside the int range, signed zeros, infinities and NaN, on a
// plain axis and on interleaved ones.
TEST(SegmentGrid, FloorIndicesAgreeWithTheDoubleFloor)
{
    const auto expected = [](float coordinate, const qnFieldCoordinateScaling& s) -> std::int64_t
    {
        // The origin is subtracted in float, as GetFloorIndex does, and the rest is done in
        // double. Subtracting in double would give other indices for coordinates that round onto a
        // grid line.
        const double q =
            std::floor(static_cast<double>(coordinate - s.origin) / static_cast<double>(s.spacing));
        // The negated form also catches NaN, for which both comparisons are false.
        if (!(q >= static_cast<double>(INT_MIN) && q <= static_cast<double>(INT_MAX)))
            return INT_MIN;
        return static_cast<std::int64_t>(q);
    };
    const auto interleaved =
        [&](float coordinate, const qnvFieldCoordinateInterleavedScaling<qnFieldCoordinateScaling>& axis)
    {
        // Worked in 64 bits, so that subtracting the division number near INT_MIN cannot overflow.
        std::int64_t g = expected(coordinate, axis.scaling);
        if (g == INT_MIN)
            return std::int64_t(INT_MIN);
        const std::int64_t count = axis.interleaving.divisionCount;
        g -= axis.interleaving.divisionNumber;
        // Adding 1 - count makes the truncating division round down: with count 3, -4 becomes -6
        // and gives -2, and -3 becomes -5 and gives -1.
        if (g < 0)
            g += 1 - count;
        const std::int64_t local = g / count;
        return local < INT_MIN || local > INT_MAX ? std::int64_t(INT_MIN) : local;
    };
    std::mt19937 random(20270103u);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<std::uint32_t> bits;
    const qnFieldCoordinateScaling axes[] = {qnFieldCoordinateScaling(12, 0.25f, 2.75f, -1.0f),
                                             qnFieldCoordinateScaling(1001, 0.1f, 100.0f, -0.05f),
                                             qnFieldCoordinateScaling(40, 1e-4f, 3.9e-3f, 7.0f),
                                             qnFieldCoordinateScaling(10, 1.0f, 9.0f, 0.0f)};
    int inRange = 0;
    for (int trial = 0; trial < 200000; ++trial)
    {
        const qnFieldCoordinateScaling& plain = axes[trial % 4];
        float c;
        // Half of the trials lie on a grid line, a quarter at thousandths of a spacing, a fifth
        // are arbitrary bit patterns and the rest come from the special values.
        const int kind = pick(random);
        if (kind < 50)
            c = plain.origin +
                plain.spacing * static_cast<float>(static_cast<int>(bits(random) % 4001) - 2000);
        else if (kind < 75)
            c = plain.origin +
                (static_cast<float>(bits(random) % 200001) - 100000.0f) * 1e-3f * plain.spacing;
        else if (kind < 95)
        {
            // Any 32-bit pattern is allowed, including NaNs, infinities and denormals, which a
            // uniform range of floats would hardly produce.
            const std::uint32_t word = bits(random);
            std::memcpy(&c, &word, sizeof c);
        }
        else
        {
            // The large values surround the ends of the int range: 2147483520 is the last float
            // below 2^31, and -2147483904 the first one below -2^31.
            const float special[] = {0.0f,
                                     -0.0f,
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::nanf(""),
                                     2147483520.0f,
                                     -2147483648.0f,
                                     2147483648.0f,
                                     -2147483904.0f};
            c = special[bits(random) % 9];
        }
        // Moves about a third of the grid-based coordinates by one float step, to just beside the
        // line, where a rounded quotient could land on the wrong index.
        if (kind < 75 && pick(random) < 30)
            c = std::nextafter(c, pick(random) < 50 ? -1e30f : 1e30f);
        const std::int64_t want = expected(c, plain);
        inRange += want != INT_MIN ? 1 : 0;
        ASSERT_EQ(want, GetFloorIndex(c, plain)) << "coordinate " << c << " on axis " << trial % 4;
        const int divisions = 1 + trial % 8;
        // Axis, division count and division number all derive from the trial: trial 13 takes axis
        // 1, 6 divisions and number 13 / 4 % 6 = 3.
        const qnvFieldCoordinateInterleavedScaling<qnFieldCoordinateScaling> axis(
            plain, Ardeval::FieldInterleaving(divisions, trial / 4 % divisions));
        ASSERT_EQ(interleaved(c, axis), GetFloorIndex(c, axis)) << "coordinate " << c << ", " << divisions;
    }
    // Ensures that most trials compare real indices and not just the INT_MIN answer.
    EXPECT_GT(inRange, 100000);
}

// A boundary exactly on a grid line with zero margin: the line is the last of
// a range and not its first; with a margin, both sides keep the nail on it.
TEST(SegmentGrid, MarginRuleOnGridAlignedBoundaries)
{
    struct Case
    {
        const char* name;
        float margin;
        float boundary;
        int upper; // GetUpperColumn
        int lower; // GetLowerColumn
    };
    // Columns at i * 0.5 - 2: column 5 lies at 0.5.
    const Case cases[] = {
        {"on a nail, no margin", 0.0f, 0.5f, 5, 5},
        {"on a nail, margin", 0.01f, 0.5f, 5, 4},
        {"inside the margin above a nail", 0.01f, 0.505f, 5, 4},
        {"beyond the margin above a nail", 0.01f, 0.52f, 5, 5},
        {"inside the margin below a nail", 0.01f, 0.495f, 5, 4},
        {"beyond the margin below a nail", 0.01f, 0.48f, 4, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The column margin goes into stepA; the row margin stays 0 here.
        const qnvSweepGrid grid = sitest::MakeGrid(20, 20, 0.5f, -2.0f, 1, 0, c.margin, 0.0f);
        qnvLineSegment line(&grid);
        EXPECT_EQ(c.upper, line.GetUpperColumn(c.boundary, false));
        EXPECT_EQ(c.lower, line.GetLowerColumn(c.boundary, false));
        // A vertical line there, face to the right: the nail on it belongs to the face
        // exactly when it lies above the lower index.
        line.Set(V(c.boundary, -1.0f), V(c.boundary, 1.0f), false);
        qnvColumnIntervals row;
        row.Reset();
        line.ClipRow(row, 0.0f, 0, false);
        ASSERT_EQ(1u, row.intervals.size());
        // The first index of an interval is excluded, so a face right of the line begins at column
        // lower + 1. The inverted clip below sets last, which is included.
        EXPECT_EQ(c.lower, row.intervals[0].first);
        // Clipping narrows the row in place, so the open interval has to be restored before the
        // second clip.
        row.Reset();
        line.ClipRowInverted(row, 0.0f, 0, false);
        EXPECT_EQ(c.upper, row.intervals[0].last);
    }
    // Ranges: a coordinate on a row line with zero margin ends a range there
    // and starts one after it.
    const qnvSweepGrid grid = sitest::MakeGrid(20, 20, 0.5f, -2.0f, 1, 0, 0.0f, 0.0f);
    qnvLineSegment line(&grid);
    // (0.5 + 2) / 0.5 = 5 and (1.5 + 2) / 0.5 = 7 leave rows 6 and 7 in the range.
    line.ComputeRowRange(0.5f, 1.5f, false);
    EXPECT_EQ(5, line.firstRow);
    EXPECT_EQ(7, line.lastRow);
    EXPECT_FALSE(line.CoversRow(5));
    EXPECT_TRUE(line.CoversRow(7));
    // With margins the range grows, the inner range shrinks; the row margin is stepB.
    const qnvSweepGrid wide = sitest::MakeGrid(20, 20, 0.5f, -2.0f, 1, 0, 0.3f, 0.01f);
    qnvLineSegment w(&wide);
    // With margin 0.01 the quotients are 4.98 and 7.02, so rows 5 to 7 are covered. The inner
    // range moves both ends the other way, to 5.02 and 6.98, which leaves row 6.
    w.ComputeRowRange(0.5f, 1.5f, false);
    EXPECT_EQ(4, w.firstRow);
    EXPECT_EQ(7, w.lastRow);
    w.ComputeInnerRowRange(0.5f, 1.5f, false);
    EXPECT_EQ(5, w.firstRow);
    EXPECT_EQ(6, w.lastRow);
    // Transposed, the rows lie on the first axis with stepA.
    w.ComputeRowRange(0.5f, 1.5f, true);
    EXPECT_EQ(4, w.firstRow);
    EXPECT_EQ(7, w.lastRow);
}

TEST(SegmentCollection, RangesAddClearAndTranspose)
{
    const qnvSweepGrid grid = sitest::MakeGrid(20, 20, 0.5f, -2.0f, 1, 0, 0.0f, 0.0f);
    qnvLineSegment a(&grid), b(&grid), c(&grid);
    a.SetRowRange(3, 7);
    // Equal ends are an empty range, because the first row is excluded. Adding this segment stores
    // it but leaves the collection's range at its empty values INT_MAX and INT_MIN.
    b.SetRowRange(5, 5);
    c.SetRowRange(1, 4);
    qnvSegmentCollection collection;
    EXPECT_TRUE(collection.IsEmpty());
    collection.Add(&b);
    EXPECT_EQ(1u, collection.segments.size());
    EXPECT_EQ(INT_MAX, collection.firstRow);
    EXPECT_EQ(INT_MIN, collection.lastRow);
    collection.Add(&a);
    collection.Add(&c);
    EXPECT_EQ(1, collection.firstRow);
    EXPECT_EQ(7, collection.lastRow);
    // The collection holds pointers, so it sees the new range of a, but its own range changes at
    // UpdateRange. The range 0..0 is empty and must not pull firstRow down to 0, so c alone
    // decides.
    a.SetRowRange(0, 0);
    collection.UpdateRange();
    EXPECT_EQ(1, collection.firstRow);
    EXPECT_EQ(4, collection.lastRow);
    collection.Clear();
    EXPECT_TRUE(collection.segments.empty());
    EXPECT_TRUE(collection.IsEmpty());

    // Transpose turns the segments and ranges them on the first axis.
    const qnvSweepGrid skew = sitest::MakeGrid(20, 20, 0.5f, -2.0f, 2, 1, 0.0f, 0.0f);
    qnvLineSegment line(&skew);
    line.Set(V(0.1f, 0.2f), V(3.1f, 1.2f), false);
    collection.Add(&line);
    collection.Transpose();
    EXPECT_EQ(GetFloorIndex(0.1f, skew.firstAxis), collection.firstRow);
    EXPECT_EQ(GetFloorIndex(3.1f, skew.firstAxis), collection.lastRow);
    // The copy of a collection starts empty.
    const qnvSegmentCollection copy(collection);
    EXPECT_TRUE(copy.segments.empty());
    EXPECT_TRUE(copy.IsEmpty());
}
} // namespace segment_grid_test
