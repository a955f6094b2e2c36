// A scan gathers its rows' group marks and makes them in runs: the groups
// marked must be those the rows mark one by one, whatever the rows' order,
// spans and group rows, and every gathered mark must be made by the time
// the gathering ends (also when the scan leaves by an exception).
#include "NailLoweringTestSupport.h"

#include "../../src/qnvSINailLowering.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace gathered_group_marks_test
{
using Ardeval::FieldInterleaving;
using Ardeval::FieldScanner;
using namespace Ardeval::SI;
using namespace sitest;

namespace
{
// One row of group marks: row a, nails k0 to k1 with both ends included, so k0 == k1 is a single
// nail.
struct Row
{
    std::int32_t a, k0, k1;
};

// Tells how many groups are marked, so that the tests can prove their comparisons are not between
// empty sets.
std::size_t Count(const std::vector<bool>& marks)
{
    std::size_t n = 0;
    for (const bool m : marks)
        n += m ? 1 : 0;
    return n;
}

// Rows as scans make them: runs of neighbouring rows with spans that
// overlap, touch or lie apart, rows going back, single nails, spans beyond
// the field on either side.
std::vector<Row> RandomRows(std::mt19937& random, std::int32_t rows, std::int32_t columns)
{
    // One draw from 0 to 9 chooses the kind of step: 0 to 4 go to the next row, 5 goes back, 6
    // skips ahead, and 7 to 9 stay on the row.
    std::uniform_int_distribution<int> pick(0, 9);
    std::vector<Row> out;
    std::int32_t a = std::uniform_int_distribution<std::int32_t>(0, rows - 1)(random);
    std::int32_t k0 = std::uniform_int_distribution<std::int32_t>(0, columns - 1)(random);
    const int count = std::uniform_int_distribution<int>(1, 60)(random);
    for (int i = 0; i < count; ++i)
    {
        const int kind = pick(random);
        if (kind < 5)
            a += 1;
        else if (kind < 6)
            a -= std::uniform_int_distribution<std::int32_t>(1, 20)(random);
        else if (kind < 7)
            a += std::uniform_int_distribution<std::int32_t>(2, 40)(random);
        // Kind 8 throws the span anywhere, up to 40 nails outside the field. The others drift by
        // at most 30 from the last start, so neighbouring spans often overlap.
        if (kind == 8)
            k0 = std::uniform_int_distribution<std::int32_t>(-40, columns + 40)(random);
        else
            k0 += std::uniform_int_distribution<std::int32_t>(-30, 30)(random);
        const std::int32_t length =
            kind == 9 ? 0 : std::uniform_int_distribution<std::int32_t>(0, 140)(random);
        // Just the stored row is held at 0 or above. The running row may stay negative, and then
        // several rows in succession land on row 0.
        out.push_back({std::max(a, 0), k0, k0 + length});
    }
    return out;
}
} // namespace

TEST(GatheredGroupMarks, MarkTheGroupsTheRowsMarkOneByOne)
{
    std::mt19937 random(1650);
    std::size_t marked = 0;
    // Both interleavings, (1, 0) and (3, 1), run with both scan directions.
    for (const int count : {1, 3})
    {
        for (const bool swapped : {true, false})
        {
            const FieldInterleaving interleaving(count, count > 1 ? 1 : 0);
            // Two equal stocks, one for each way of marking, so that neither way can hide what the
            // other missed.
            auto gathered = MakeTableStock(count), oneByOne = MakeTableStock(count);
            FieldScanner sg = ScannerOf(*gathered, swapped, interleaving);
            FieldScanner so = ScannerOf(*oneByOne, swapped, interleaving);
            for (int run = 0; run < 300; ++run)
            {
                SCOPED_TRACE(testing::Message()
                             << "interleaving " << count << ", swapped " << swapped << ", run " << run);
                // Marks left by the previous run would cover a missing one, so both stocks start
                // each run without marks.
                ClearGroupMarks(*gathered, interleaving);
                ClearGroupMarks(*oneByOne, interleaving);
                const std::vector<Row> rows = RandomRows(random, sg.rowCount, sg.columnCount);
                if (swapped)
                {
                    // The block matters: the gathering ends at its brace, and its last marks must
                    // be made before they are read below.
                    GatheredGroupMarks<true> marks(sg);
                    for (const Row& r : rows)
                        marks.Add(r.a, r.k0, r.k1);
                }
                else
                {
                    GatheredGroupMarks<false> marks(sg);
                    for (const Row& r : rows)
                        marks.Add(r.a, r.k0, r.k1);
                }
                for (const Row& r : rows)
                {
                    if (swapped)
                        MarkGroupsChanged<true>(so, r.a, r.k0, r.k1);
                    else
                        MarkGroupsChanged<false>(so, r.a, r.k0, r.k1);
                }
                const std::vector<bool> expected = GroupMarks(*oneByOne, interleaving);
                ASSERT_EQ(expected, GroupMarks(*gathered, interleaving));
                marked += Count(expected);
            }
        }
    }
    // There are 2 x 2 x 300 = 1200 runs, so this asks for more than 8 marked groups per run on
    // average. Empty results on both sides would otherwise pass.
    EXPECT_GT(marked, 10000u);
}

TEST(GatheredGroupMarks, AScanLeftByAnExceptionStillMarksItsRows)
{
    auto stock = MakeTableStock(1), expected = MakeTableStock(1);
    FieldScanner sc = ScannerOf(*stock, true), so = ScannerOf(*expected, true);
    ClearGroupMarks(*stock, {});
    ClearGroupMarks(*expected, {});
    // Two neighbouring rows with overlapping spans and then one far away, so the exception comes
    // after both a continued run and a fresh start.
    const Row rows[] = {{4, 10, 90}, {5, 12, 95}, {40, 0, 3}};
    // The throw stands in the same block as the gathering, so unwinding destroys it before the
    // marks are compared.
    EXPECT_THROW(
        {
            GatheredGroupMarks<true> marks(sc);
            for (const Row& r : rows)
                marks.Add(r.a, r.k0, r.k1);
            throw std::runtime_error("left");
        },
        std::runtime_error);
    for (const Row& r : rows)
        MarkGroupsChanged<true>(so, r.a, r.k0, r.k1);
    const std::vector<bool> marks = GroupMarks(*expected, {});
    // The reference itself must hold marks, or equality would prove nothing.
    EXPECT_GT(Count(marks), 2u);
    EXPECT_EQ(marks, GroupMarks(*stock, {}));
}
} // namespace gathered_group_marks_test
