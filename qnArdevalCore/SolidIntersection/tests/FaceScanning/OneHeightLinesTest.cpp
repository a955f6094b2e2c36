// Lines of one height (the top of a level move, its side along the move) go
// to a setter that takes them as one run: expanded nail by nail, the runs
// must be the calls, heights bit for bit and normals, that the same scan
// makes into a setter without runs; a line whose height varies is never a run.
#include "FaceScanning/FaceScanFrameSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace one_height_lines_test
{
namespace
{
using namespace sitest;

struct End
{
    std::int32_t i, j;
    float h;
    float n[3];
};

// The recording setter, plus the run calls, recorded as the nails they stand for.
struct RunSetter : RecordingSetter
{
    void SetRowConstant(std::int32_t firstI, std::int32_t j, float h, std::int64_t count, float x, float y,
                        float z) const
    {
        ++runs;
        for (std::int64_t k = 0; k < count; ++k)
            ends.push_back({firstI + std::int32_t(k), j, h, {x, y, z}});
    }
    void SetColumnConstant(std::int32_t i, std::int32_t firstJ, float h, std::int64_t count, float x, float y,
                           float z) const
    {
        ++runs;
        for (std::int64_t k = 0; k < count; ++k)
            ends.push_back({i, firstJ + std::int32_t(k), h, {x, y, z}});
    }
    mutable int runs = 0;
    mutable std::vector<End> ends;
};

template <class Setter> struct Frame
{
    using Scanner = Ardeval::qnvTFieldCoordinateScanner_RangeAndBounding<Setter>;
    Frame(int columns, int rows, float spacing, float origin)
        : grid(MakeGrid(columns, rows, spacing, origin, 1, 0, 0.0f, 0.0f)), scanner(&setter, &grid),
          segment(&grid)
    {
        scanner.xRange = Ardeval::RangeI(0, columns);
        scanner.yRange = Ardeval::RangeI(0, rows);
    }
    // Every line gets the nails (lo, hi].
    template <class Descriptor> void Scan(Descriptor d, int lines, int lo, int hi)
    {
        for (int line = 0; line < lines; ++line)
            segment.rows[line] = {lo, hi};
        segment.SetRowRange(-1, lines - 1);
        collection.Clear();
        collection.Add(&segment);
        qnvSegment* const* begin = collection.segments.data();
        qnvRowKernels<Scanner, qnvLanesSSE2>::ScanFaceRows(scanner, d, begin, begin + collection.segments.size(),
                                                           intervals, collection.firstRow, collection.lastRow,
                                                           scratch);
    }

    Ardeval::qnvSweepGrid grid;
    Setter setter;
    Scanner scanner;
    RowIntervalSegment segment;
    qnvSegmentCollection collection;
    qnvColumnIntervals intervals;
    qnvRowScratch scratch;
};

std::vector<End> EndsOf(const RecordingSetter& s)
{
    std::vector<End> ends;
    for (const RecordingSetter::Call& c : s.calls)
    {
        const float* slot = s.slotOf.at({c.i, c.j});
        ends.push_back({c.i, c.j, c.h, {slot[0], slot[1], slot[2]}});
    }
    return ends;
}

// Scans d in both frames; whether the run setter got its nails as runs.
template <class Descriptor> bool ExpectSameEnds(Descriptor d, int lines, int lo, int hi)
{
    constexpr int kColumns = 45, kRows = 23;
    constexpr float kSpacing = 0.3f, kOrigin = -2.1f;
    Frame<RecordingSetter> plain(kColumns, kRows, kSpacing, kOrigin);
    Frame<RunSetter> runs(kColumns, kRows, kSpacing, kOrigin);
    plain.Scan(d, lines, lo, hi);
    runs.Scan(d, lines, lo, hi);
    std::vector<End> got = runs.setter.ends;
    const std::vector<End> single = EndsOf(runs.setter);
    got.insert(got.end(), single.begin(), single.end());
    const std::vector<End> expected = EndsOf(plain.setter);
    EXPECT_GT(expected.size(), 0u);
    EXPECT_EQ(expected.size(), got.size());
    for (std::size_t k = 0; k < expected.size() && k < got.size(); ++k)
    {
        SCOPED_TRACE(testing::Message() << "nail " << k);
        EXPECT_EQ(expected[k].i, got[k].i);
        EXPECT_EQ(expected[k].j, got[k].j);
        EXPECT_EQ(Bits(expected[k].h), Bits(got[k].h));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(Bits(expected[k].n[c]), Bits(got[k].n[c])) << "normal " << c;
    }
    return runs.setter.runs > 0 && runs.setter.calls.empty();
}

TEST(OneHeightLines, RunsOfferWhatTheNailByNailScanOffers)
{
    // Lines of 0 to 44 nails: empty, tails only, blocks and tails.
    const int ranges[][2] = {{-1, 44}, {3, 3}, {3, 5}, {6, 14}, {10, 31}};
    for (const auto& r : ranges)
    {
        SCOPED_TRACE(testing::Message() << "nails (" << r[0] << ", " << r[1] << "]");
        const bool empty = r[0] == r[1];
        for (float height : {1.25f, -0.0f, 0.0f})
        {
            SCOPED_TRACE(testing::Message() << "plane at " << height);
            if (empty)
                continue;
            EXPECT_TRUE(ExpectSameEnds(qnvHorizontalPlaneSurface{height}, 23, r[0], r[1]));
        }
        if (empty)
            continue;
        const float centre[3] = {1.3f, 0.4f, 0.0f}, swapped[3] = {0.4f, 1.3f, 0.0f};
        const float alongX[2] = {1.0f, 0.0f}, alongY[2] = {0.0f, 1.0f};
        Frame<RecordingSetter> axes(45, 23, 0.3f, -2.1f);
        // Level (either zero) and rising moves.
        for (float rise : {0.0f, -0.0f, 0.25f})
        {
            SCOPED_TRACE(testing::Message() << "rise " << rise);
            const float riseRun[2] = {rise, 1.0f};
            const bool level = rise == 0.0f;
            EXPECT_EQ(level, ExpectSameEnds(qnvRightCylinderSurfaceX(centre, 2.0f, alongX, riseRun,
                                                                      axes.scanner.yAxis),
                                            23, r[0], r[1]))
                << "along X";
            EXPECT_EQ(level, ExpectSameEnds(qnvRightCylinderSurfaceY(swapped, 2.0f, alongY, riseRun,
                                                                      axes.scanner.xAxis),
                                            45, std::min(r[0], 21), std::min(r[1], 22)))
                << "along Y";
        }
    }
}
} // namespace
} // namespace one_height_lines_test
