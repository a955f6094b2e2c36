// A scan's axes held in locals against the scanner's own index functions:
// the rows' and columns' coordinates, the columns of a coordinate with the
// rounded and the closed bounds, and a row's nails within a window, on grids
// whose columns are interleaved or not, at coordinates on nails, between
// them, beyond the grid, huge and NaN. The plain form is only for columns
// that are not interleaved: on interleaved ones it must differ, or the
// choice between the forms would go unseen.
#include "../../src/qnvSINailLowering.h"
#include "../../src/qnvSIScanAxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace si_scan_axes_test
{
using Ardeval::FieldScanner;
using Ardeval::NailWindow;
namespace SI = Ardeval::SI;

FieldScanner Grid(std::int32_t rowStep, std::int32_t rowOffset, std::int32_t columnStep,
                  std::int32_t columnOffset)
{
    FieldScanner sc;
    sc.rowCount = 40;
    // Rows and columns differ in count, spacing and origin, so mixing up the two axes would show.
    sc.columnCount = 57;
    sc.rowSpacing = 0.1f;
    sc.columnSpacing = 0.25f;
    // The inverse is rounded on its own, and 0.1 has no exact float, so multiplying by it can
    // differ in the last bit from dividing by the spacing. Both sides of the comparison must use
    // the same stored inverse.
    sc.rowInverseSpacing = 1.0f / sc.rowSpacing;
    sc.columnInverseSpacing = 1.0f / sc.columnSpacing;
    sc.rowOrigin = -1.3f;
    sc.columnOrigin = 2.05f;
    sc.rowStep = rowStep;
    sc.rowOffset = rowOffset;
    sc.columnStep = columnStep;
    sc.columnOffset = columnOffset;
    return sc;
}

std::vector<float> Coordinates(const FieldScanner& sc)
{
    std::vector<float> c = {0.0f,
                            -0.0f,
                            1e30f,
                            -1e30f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // On every field column, a hair and half a spacing either side, and beyond both ends.
    const std::int32_t fieldColumns = sc.columnCount * sc.columnStep + sc.columnOffset;
    for (std::int32_t j = -3; j <= fieldColumns + 3; ++j)
    {
        const float y = float(j) * sc.columnSpacing + sc.columnOrigin;
        for (float d : {0.0f, 1e-6f, -1e-6f, 0.5f * sc.columnSpacing, -0.5f * sc.columnSpacing})
            c.push_back(y + d);
        // From 32 upwards neighbouring floats are about 4e-6 apart, so adding 1e-6 above changes
        // nothing there. nextafter still yields the closest value on either side, which is where a
        // rounding difference would show first.
        c.push_back(std::nextafter(y, 1e30f));
        c.push_back(std::nextafter(y, -1e30f));
    }
    return c;
}

// Compares one form of the axes with the scanner's own functions, exactly and without tolerance,
// since one index off would already change which nails are cut. The ASSERT macros need a void
// function and leave only this function on failure; the calling test goes on.
template <bool Plain> void ExpectAsTheScanner(const FieldScanner& sc)
{
    const SI::ScanAxes<Plain> axes(sc);
    // Two indices beyond each end are included, so the coordinates must also agree outside the
    // grid.
    for (std::int32_t a = -2; a < sc.rowCount + 2; ++a)
        ASSERT_EQ(SI::RowCoordinate(sc, a), axes.Row(a)) << "row " << a;
    for (std::int32_t k = -2; k < sc.columnCount + 2; ++k)
        ASSERT_EQ(SI::ColumnCoordinate(sc, k), axes.Column(k)) << "column " << k;
    // The first window keeps its defaults, the second is an ordinary part of the grid, and the
    // third has its first nail after its last and so admits none.
    NailWindow windows[3];
    windows[1].firstNail = 5;
    windows[1].lastNail = 30;
    windows[2].firstNail = 40;
    windows[2].lastNail = 12;
    const std::vector<float> coordinates = Coordinates(sc);
    for (float c : coordinates)
    {
        ASSERT_EQ(SI::FirstColumnAt(sc, c), axes.FirstColumn(c)) << c;
        ASSERT_EQ(SI::LastColumnAt(sc, c), axes.LastColumn(c)) << c;
        ASSERT_EQ(SI::FirstColumnAt(sc, c, SI::Bounds::Closed), axes.FirstColumnClosed(c)) << c;
        ASSERT_EQ(SI::LastColumnAt(sc, c, SI::Bounds::Closed), axes.LastColumnClosed(c)) << c;
    }
    for (const NailWindow& window : windows)
        for (std::size_t i = 0; i < coordinates.size(); i += 3)
            for (std::size_t j = 0; j < coordinates.size(); j += 5)
            {
                const float lo = coordinates[i], hi = coordinates[j];
                ASSERT_EQ(SI::RowNails(sc, lo, hi, window), axes.Nails(lo, hi, window))
                    << "range " << lo << " .. " << hi << ", window " << window.firstNail << " .. "
                    << window.lastNail;
                ASSERT_EQ(SI::RowNails(sc, lo, hi, window, SI::Bounds::Closed),
                          axes.NailsClosed(lo, hi, window))
                    << "closed range " << lo << " .. " << hi << ", window " << window.firstNail << " .. "
                    << window.lastNail;
            }
}

TEST(ScanAxes, LocalAxesGiveTheScannersCoordinatesColumnsAndNails)
{
    struct Case
    {
        const char* name;
        std::int32_t rowStep, rowOffset, columnStep, columnOffset;
    };
    // The last case has step 1 but offset 1. Its columns are shifted, so the plain form must not
    // be chosen for it either.
    const Case cases[] = {{"single structure", 1, 0, 1, 0},
                          {"rows interleaved (columns along the move)", 8, 3, 1, 0},
                          {"rows interleaved, first division", 16, 0, 1, 0},
                          {"columns interleaved", 1, 0, 3, 2},
                          {"columns interleaved, first division", 8, 0, 8, 0},
                          {"one column in a step", 1, 0, 1, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FieldScanner sc = Grid(c.rowStep, c.rowOffset, c.columnStep, c.columnOffset);
        // The general form must hold for each grid, the plain one just where HasPlainColumns
        // allows it.
        ExpectAsTheScanner<false>(sc);
        if (SI::HasPlainColumns(sc))
            ExpectAsTheScanner<true>(sc);
        // The scan's choice of form gives the scanner's columns too.
        bool plainChosen = false;
        SI::WithScanAxes(sc,
                         [&](const auto& axes)
                         {
                             // axes arrives as a const reference, so the type has to be decayed
                             // before it can equal ScanAxes<true>. The flag is set before the loop
                             // because a failing ASSERT leaves just the lambda, and the check
                             // after it still needs the value.
                             plainChosen =
                                 std::is_same<std::decay_t<decltype(axes)>, SI::ScanAxes<true>>::value;
                             for (float y : Coordinates(sc))
                             {
                                 ASSERT_EQ(SI::FirstColumnAt(sc, y), axes.FirstColumn(y)) << y;
                                 ASSERT_EQ(SI::LastColumnAt(sc, y), axes.LastColumn(y)) << y;
                             }
                         });
        EXPECT_EQ(c.columnStep == 1 && c.columnOffset == 0, plainChosen);
    }
}

TEST(ScanAxes, ThePlainFormDiffersOnInterleavedColumns)
{
    const FieldScanner sc = Grid(1, 0, 3, 2);
    ASSERT_FALSE(SI::HasPlainColumns(sc));
    // The plain form is built here against its own rule, which the assert before has just
    // confirmed. Midway between field columns 4 and 5, for instance, the next interleaved column
    // is 1, on field column 1 * 3 + 2 = 5, while counting each field column gives 5.
    const SI::ScanAxes<true> plain(sc);
    std::int32_t differ = 0;
    for (float y : Coordinates(sc))
        differ += plain.FirstColumn(y) != SI::FirstColumnAt(sc, y) ? 1 : 0;
    EXPECT_GT(differ, 0);
}
TEST(ScanAxes, IntegerRoundingGivesTheIndicesOfTheFloatRounding)
{
    // Every float near the integers, the ends of the index range, the
    // specials, and random bit patterns (NaNs, infinities, subnormals).
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::denorm_min(),
                                 -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(),
                                 2147483648.0f,
                                 -2147483648.0f,
                                 8388608.0f,
                                 -8388608.0f,
                                 16777216.0f,
                                 -16777216.0f};
    for (const float base :
         {0.0f, 1.0f, 7.0f, 1000.0f, 8388607.0f, 8388608.0f, 16777215.0f, 2147483520.0f, 2147483648.0f})
    {
        for (const float sign : {1.0f, -1.0f})
        {
            float v = sign * base;
            // Forty steps down and then eighty values upwards cover the 40 floats below the base,
            // the base itself and the 39 above it. Around zero these are subnormals.
            for (int k = 0; k < 40; ++k)
                v = std::nextafter(v, -std::numeric_limits<float>::infinity());
            for (int k = 0; k < 80; ++k, v = std::nextafter(v, std::numeric_limits<float>::infinity()))
                values.push_back(v);
        }
    }
    std::uint32_t bits = 0x2545f491u;
    for (int k = 0; k < 2000000; ++k)
    {
        // Unsigned arithmetic wraps around by definition, and the fixed start value makes each run
        // test the same numbers.
        bits = bits * 1664525u + 1013904223u;
        float v;
        // The bits are copied rather than converted, so any pattern can occur, including NaNs with
        // unusual payloads.
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
        // Most random patterns are huge or tiny. This second value lies within about 2.1 million
        // of zero and mostly has a fraction, the range in which rounding down and up really
        // differ.
        values.push_back(float(std::int32_t(bits)) * 1e-3f);
    }
    int apart = 0;
    for (const float q : values)
    {
        // The results are integer indices, so they can be compared with != even where q is NaN.
        // Floor and ceiling are counted separately, so one value can add two.
        apart += SI::FloorIndexOf(q) != SI::FloorToIndex(q) ? 1 : 0;
        apart += SI::CeilIndexOf(q) != SI::CeilToIndex(q) ? 1 : 0;
        if (apart > 0 && apart < 3)
            ADD_FAILURE() << "q " << q << ": floor " << SI::FloorIndexOf(q) << " against "
                          << SI::FloorToIndex(q) << ", ceil " << SI::CeilIndexOf(q) << " against "
                          << SI::CeilToIndex(q);
    }
    EXPECT_EQ(0, apart);
}

} // namespace si_scan_axes_test
