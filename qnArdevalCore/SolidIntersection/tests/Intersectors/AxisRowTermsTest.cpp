// A ball's and a flat end's row terms along the column axis, and a flat
// disc's row columns, four rows at a time against one row's, bit for bit:
// rows inside the tool, on its rim and beyond it (NaN terms), moves rising,
// falling and level, forward and back, grids whose rows are interleaved,
// and caps far beyond the grid that clamp the columns to the int32 ends.
#include "../../src/qnvSIAxisRowTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace si_axis_row_terms_test
{
using Ardeval::FieldScanner;
namespace SI = Ardeval::SI;

// The grids the row-term tests run on: plain rows, interleaved ones, and
// column origins so far off that every column clamps to the int32 ends.
struct GridCase
{
    std::int32_t rowStep, rowOffset;
    float columnOrigin;
};
// Columns come from (coordinate - columnOrigin) times an inverse spacing of 10, so an origin of
// 3e9 puts them near -3e10 and one of -3e9 near 3e10, both far outside int32. The first three
// grids keep ordinary column numbers.
constexpr GridCase kGridCases[] = {{1, 0, 0.0f}, {3, 2, -0.37f}, {8, 5, 1.5f}, {1, 0, 3e9f}, {2, 1, -3e9f}};

// Builds a scanner that has only its geometry set, as the row terms read no nails here. Rows are
// interleaved through rowStep and rowOffset, while the column step and offset are not set.
FieldScanner Grid(std::int32_t rowStep, std::int32_t rowOffset, float columnOrigin)
{
    FieldScanner sc;
    sc.rowCount = 300;
    sc.columnCount = 1001;
    sc.rowSpacing = 0.1f;
    sc.columnSpacing = 0.1f;
    // Each inverse is derived from its spacing, so that turning a coordinate into an index and an
    // index into a coordinate agree.
    sc.rowInverseSpacing = 1.0f / sc.rowSpacing;
    sc.columnInverseSpacing = 1.0f / sc.columnSpacing;
    sc.rowOrigin = 0.05f;
    sc.columnOrigin = columnOrigin;
    sc.rowStep = rowStep;
    sc.rowOffset = rowOffset;
    return sc;
}

// Every bit, but a NaN of the normal or the height only as a NaN: the
// compiler may negate the radius before or after its product (-r * q), and
// so a NaN's sign is its choice. A row with a NaN there lies off the ball
// (its caps are NaN too, and it holds no nail).
bool SameBits(const SI::SphereAxisRowTerms& a, const SI::SphereAxisRowTerms& b)
{
    // These three must match by bits even where they are NaN, so a NaN of another sign or payload
    // fails here, unlike in the normals and z0.
    const float fa[] = {a.d, a.lowCap, a.highCap};
    const float fb[] = {b.d, b.lowCap, b.highCap};
    // x != x holds for a NaN alone: two NaNs pass, one NaN against a number fails, and 0.0 against
    // -0.0 fails because the bits differ.
    const auto same = [](float x, float y)
    { return std::memcmp(&x, &y, sizeof x) == 0 || (x != x && y != y); };
    return std::memcmp(fa, fb, sizeof fa) == 0 && same(a.normal1, b.normal1) && same(a.normal2, b.normal2) &&
           same(a.z0, b.z0) && a.c0 == b.c0 && a.c1 == b.c1;
}

// Prints each float with its bits in hex, because %g rounds to six digits and would show two
// neighbouring floats as the same number.
std::string Text(const SI::SphereAxisRowTerms& t)
{
    const float f[] = {t.d, t.lowCap, t.highCap, t.normal1, t.normal2, t.z0};
    std::string text;
    for (const float v : f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        // The longest text, such as -1.17549e-38 with its eight hex digits and brackets, takes 24
        // characters and the ending null, so 40 is enough.
        char word[40];
        std::snprintf(word, sizeof word, "%g (%08x) ", double(v), unsigned(bits));
        text += word;
    }
    return text + std::to_string(t.c0) + " " + std::to_string(t.c1);
}

// The start row moves on by one, not by four, so a row in the middle of the range is compared in
// each of the four lanes. The counters show at the end that the random moves reached the special
// rows.
TEST(AxisRowTerms, FourRowsAtATimeAsOneRowsBitForBit)
{
    std::mt19937 random(1677);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::size_t rows = 0, outside = 0, clamped = 0;
    for (const GridCase& c : kGridCases)
    {
        SCOPED_TRACE(testing::Message() << "rows " << c.rowStep << " from " << c.rowOffset
                                        << ", columns from " << c.columnOrigin);
        const FieldScanner sc = Grid(c.rowStep, c.rowOffset, c.columnOrigin);
        const SI::ScanAxes<true> axes(sc);
        for (int m = 0; m < 300; ++m)
        {
            const float r = 0.3f + 6.0f * unit(random);
            // Every fourth move is level, the others tilt by up to 0.3 radians either way. As m %
            // 4 == 0 implies an even m, the level moves all run forward.
            const float elevation = m % 4 == 0 ? 0.0f : 0.6f * (unit(random) - 0.5f);
            const bool forward = m % 2 == 0;
            // The slope changes its sign with the direction: an elevation of 0.2 gives about 0.203
            // forward and -0.203 backward.
            const float h = (forward ? 1.0f : -1.0f) * std::tan(elevation);
            const float sinE = std::sin(elevation), cosE = std::cos(elevation);
            const float lowY = 100.0f * unit(random) - 10.0f;
            // The values are given in member order and are all floats, so two swapped entries
            // would still compile. Values that depend on each other, such as r and r * r or sinE
            // and cosE, are taken from the same draw to describe a possible move.
            const SI::SphereAxisMove move{10.0f * unit(random),
                                          r,
                                          r * r,
                                          std::fabs(r * sinE),
                                          h >= 0.0f ? 1.0f : -1.0f,
                                          lowY,
                                          20.0f * unit(random) - 2.0f,
                                          lowY + 30.0f * unit(random),
                                          h,
                                          sinE,
                                          cosE,
                                          forward ? 1.0f : -1.0f};
            // Rows across the ball and past its rim on both sides.
            const float x0 = move.cA - 1.3f * r, x1 = move.cA + 1.3f * r;
            // A tool near the grid's start reaches to negative rows, which are cut off here.
            const std::int32_t a0 = std::max(0, SI::FirstRowAt(sc, x0));
            // Four rows are taken from a onwards, so the last start is rowCount - 4: with 300
            // rows, 296 reads rows 296 to 299.
            const std::int32_t a1 = std::min(sc.rowCount - 4, SI::LastRowAt(sc, x1));
            for (std::int32_t a = a0; a <= a1; ++a)
            {
                SI::SphereAxisRowLanes lanes;
                SI::SphereAxisRows(axes, move, a, lanes);
                for (int i = 0; i < 4; ++i)
                {
                    const SI::SphereAxisRowTerms four = lanes.Row(i);
                    const SI::SphereAxisRowTerms one = SI::SphereAxisRow(axes, move, a + i);
                    ASSERT_TRUE(SameBits(four, one)) << "move " << m << ", row " << a + i << ": "
                                                     << Text(four) << " against " << Text(one);
                    ++rows;
                    if (std::isnan(one.z0))
                    {
                        // A row off the ball must carry NaN in its low cap and INT_MIN in both
                        // columns, in the single-row form too, so that callers see one fixed
                        // pattern.
                        ASSERT_TRUE(std::isnan(one.lowCap) && one.c0 == INT_MIN && one.c1 == INT_MIN);
                        ++outside;
                    }
                    // Each row adds 0 or 1. Rows off the ball have INT_MIN columns and count here
                    // as well as in outside.
                    clamped +=
                        one.c0 == INT_MIN || one.c0 == INT_MAX || one.c1 == INT_MIN || one.c1 == INT_MAX;
                }
            }
        }
    }
    // Without these floors a change of the ranges above could leave the comparison with no rows
    // beyond the rim or at the clamp, and the test would still pass.
    EXPECT_GT(rows, 100000u);
    EXPECT_GT(outside, 1000u);
    EXPECT_GT(clamped, 1000u);
}
// Every bit of a flat end's row, a NaN only as a NaN (see SameBits).
bool SameRow(const Ardeval::SI::qnvSIScanShare::Row& a, const Ardeval::SI::qnvSIScanShare::Row& b)
{
    const auto same = [](float x, float y)
    { return std::memcmp(&x, &y, sizeof x) == 0 || (x != x && y != y); };
    // The caps are compared by bits even when NaN, the normal and height by the looser rule. Of
    // the joint ranges only the count is compared.
    return a.firstColumn == b.firstColumn && a.lastColumn == b.lastColumn && same(a.normal[0], b.normal[0]) &&
           same(a.normal[1], b.normal[1]) && same(a.normal[2], b.normal[2]) && same(a.height, b.height) &&
           a.oneHeight == b.oneHeight && std::memcmp(&a.lowCap, &b.lowCap, sizeof a.lowCap) == 0 &&
           std::memcmp(&a.highCap, &b.highCap, sizeof a.highCap) == 0 && a.jointRanges == b.jointRanges;
}

// The caps and jointRanges are compared but not printed, so two equal texts in a failure message
// point to one of those.
std::string RowText(const Ardeval::SI::qnvSIScanShare::Row& row)
{
    const float f[] = {row.normal[0], row.normal[1], row.normal[2], row.height};
    std::string text;
    for (const float v : f)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        char word[40];
        std::snprintf(word, sizeof word, "%g (%08x) ", double(v), unsigned(bits));
        text += word;
    }
    return text + std::to_string(row.firstColumn) + " " + std::to_string(row.lastColumn) +
           (row.oneHeight ? " one height" : "");
}

// The same scheme as for the ball, but the four rows are written to an array of whole share rows
// instead of lanes.
TEST(AxisRowTerms, AFlatEndsRowsFourAtATimeAsOneRowsBitForBit)
{
    std::mt19937 random(1681);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::size_t rows = 0, outside = 0, clamped = 0, tilted = 0;
    for (const GridCase& c : kGridCases)
    {
        SCOPED_TRACE(testing::Message() << "rows " << c.rowStep << " from " << c.rowOffset
                                        << ", columns from " << c.columnOrigin);
        const FieldScanner sc = Grid(c.rowStep, c.rowOffset, c.columnOrigin);
        for (int m = 0; m < 300; ++m)
        {
            const float r = 0.3f + 6.0f * unit(random);
            const float elevation = m % 4 == 0 ? 0.0f : 0.6f * (unit(random) - 0.5f);
            const bool forward = m % 2 == 0;
            const float slope = (forward ? 1.0f : -1.0f) * std::tan(elevation);
            // The direction decides the sign of a zero slope: forward gives 1, backward -1. A
            // slope other than zero gives its own sign either way.
            const float sign = forward ? (slope >= 0.0f ? 1.0f : -1.0f) : (slope > 0.0f ? 1.0f : -1.0f);
            const float sinE = std::sin(elevation);
            const float h = 100.0f * unit(random) - 10.0f;
            // Again in member order. The second height is the first plus up to 30, so the two are
            // never in falling order.
            const SI::CylinderAxisMove move{
                10.0f * unit(random), r * r, h, h + 30.0f * unit(random), sign, std::fabs(sinE) * slope, sinE,
                std::cos(elevation)};
            // Rows across the tool and past its rim on both sides.
            const std::int32_t a0 = std::max(0, SI::FirstRowAt(sc, move.x0 - 1.3f * r));
            const std::int32_t a1 = std::min(sc.rowCount - 4, SI::LastRowAt(sc, move.x0 + 1.3f * r));
            for (std::int32_t a = a0; a <= a1; ++a)
            {
                Ardeval::SI::qnvSIScanShare::Row four[4];
                SI::CylinderAxisRows(sc, move, a, four);
                for (int i = 0; i < 4; ++i)
                {
                    const Ardeval::SI::qnvSIScanShare::Row one = SI::CylinderAxisRow(sc, move, a + i);
                    ASSERT_TRUE(SameRow(four[i], one)) << "move " << m << ", row " << a + i << ": "
                                                       << RowText(four[i]) << " against " << RowText(one);
                    ++rows;
                    if (std::isnan(one.height))
                    {
                        // Beyond the rim the height is NaN, and the row must then not claim one
                        // height and must hold INT_MIN in both columns.
                        ASSERT_TRUE(!one.oneHeight && one.firstColumn == INT_MIN &&
                                    one.lastColumn == INT_MIN);
                        ++outside;
                    }
                    // Counts rows whose normal leans across the rows; a NaN component would count
                    // too, since NaN != 0 is true.
                    tilted += one.normal[0] != 0.0f;
                    clamped += one.firstColumn == INT_MAX || one.lastColumn == INT_MAX ||
                               one.firstColumn == INT_MIN || one.lastColumn == INT_MIN;
                }
            }
        }
    }
    EXPECT_GT(rows, 100000u);
    EXPECT_GT(outside, 1000u);
    EXPECT_GT(clamped, 1000u);
    EXPECT_GT(tilted, 10000u);
}

// Only the column ends are compared here, so plain integer equality is enough and no NaN rule is
// needed.
TEST(AxisRowTerms, AFlatDiscsRowColumnsFourAtATimeAsOneRowsBitForBit)
{
    std::mt19937 random(1682);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::size_t rows = 0, beyond = 0, rim = 0;
    for (const GridCase& c : kGridCases)
    {
        SCOPED_TRACE(testing::Message() << "rows " << c.rowStep << " from " << c.rowOffset
                                        << ", columns from " << c.columnOrigin);
        const FieldScanner sc = Grid(c.rowStep, c.rowOffset, c.columnOrigin);
        const SI::ScanAxes<true> axes(sc);
        for (int m = 0; m < 300; ++m)
        {
            const float r = 0.3f + 6.0f * unit(random);
            const float cx = 10.0f * unit(random), cy = 100.0f * unit(random) - 10.0f;
            const std::int32_t a0 = std::max(0, SI::FirstRowAt(sc, cx - 1.3f * r));
            const std::int32_t a1 = std::min(sc.rowCount - 4, SI::LastRowAt(sc, cx + 1.3f * r));
            for (std::int32_t a = a0; a <= a1; ++a)
            {
                std::int32_t low[4], high[4];
                SI::FlatDiscColumnsInLanes(axes, cx, cy, r * r, a, low, high);
                for (int i = 0; i < 4; ++i)
                {
                    std::int32_t oneLow = 0, oneHigh = 0;
                    SI::FlatDiscColumns(axes, cx, cy, r * r, a + i, oneLow, oneHigh);
                    ASSERT_EQ(oneLow, low[i]) << "disc " << m << ", row " << a + i;
                    ASSERT_EQ(oneHigh, high[i]) << "disc " << m << ", row " << a + i;
                    ++rows;
                    const float d = SI::RowCoordinate(sc, a + i) - cx;
                    if (std::fabs(d) >= r)
                        ++beyond;
                    // Beyond the rim the row keeps the centre's columns only.
                    if (std::fabs(d) > r && std::fabs(c.columnOrigin) < 1e3f)
                    {
                        // A difference of at most 1 means two neighbouring columns at the most,
                        // and an inverted, empty range passes as well. The far origins are left
                        // out because their clamped columns say nothing about the centre.
                        ASSERT_LE(oneHigh - oneLow, 1) << "disc " << m << ", row " << a + i;
                        ++rim;
                    }
                }
            }
        }
    }
    // The rim count is lower than the one beyond because it skips the two grids with far origins.
    EXPECT_GT(rows, 100000u);
    EXPECT_GT(beyond, 10000u);
    EXPECT_GT(rim, 5000u);
}
} // namespace si_axis_row_terms_test
