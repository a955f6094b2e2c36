/*
 * Turns clipped grid lines into a flat set of nail flags and checks that set against an analytic
 * region. Both scans start from an all-zero set, reset one interval list for each line they visit,
 * let the segments clip it and pass it to Mark, which writes the flags. A transposed scan swaps
 * the axes while clipping, but the flags stay indexed by column and row, so the comparison need
 * not know the scan direction.
 */
#include "FaceScanning/OutlineScan.h"

#include <algorithm>
#include <climits>
#include <sstream>

namespace sitest
{
using Ardeval::SI::FaceScanning::qnvColumnIntervals;

int NailSet::Count() const
{
    return static_cast<int>(std::count(kept.begin(), kept.end(), 1));
}

Ardeval::qnvSweepGrid MakeGrid(int columns, int rows, float spacing, float origin, int divisionCount,
                               int divisionNumber, float stepA, float stepB)
{
    // The third argument is the distance from the first nail to the last, one spacing less than
    // count times spacing: 160 nails 0.125 apart span 19.875, not 20.
    const ArdevalUtil::qnFieldCoordinateScaling x(columns, spacing, static_cast<float>(columns - 1) * spacing,
                                                  origin);
    const ArdevalUtil::qnFieldCoordinateScaling y(rows, spacing, static_cast<float>(rows - 1) * spacing,
                                                  origin);
    Ardeval::qnvSweepGrid grid;
    grid.firstAxis = x;
    grid.rowAxis = Ardeval::qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
        y, Ardeval::FieldInterleaving(divisionCount, divisionNumber));
    grid.stepA = stepA;
    grid.stepB = stepB;
    return grid;
}

double NailX(const Ardeval::qnvSweepGrid& grid, int i)
{
    return static_cast<double>(grid.firstAxis.origin) + i * static_cast<double>(grid.firstAxis.spacing);
}

double NailY(const Ardeval::qnvSweepGrid& grid, int j)
{
    // A local row is first turned into its row on the undivided axis. With two divisions and
    // number 1, local row 3 is row 7, which from origin -10 at spacing 0.125 lies at -9.125.
    const auto& r = grid.rowAxis;
    return static_cast<double>(r.scaling.origin) +
           (static_cast<double>(j) * r.interleaving.divisionCount + r.interleaving.divisionNumber) *
               static_cast<double>(r.scaling.spacing);
}

namespace
{
NailSet EmptySet(const Ardeval::qnvSweepGrid& grid)
{
    NailSet set;
    set.columns = grid.firstAxis.count;
    set.rows = grid.rowAxis.divisionScaling.count;
    set.kept.assign(static_cast<std::size_t>(set.columns) * set.rows, 0);
    return set;
}

float LineCoordinate(const Ardeval::qnvSweepGrid& grid, int line, bool transposed)
{
    return transposed ? static_cast<float>(line) * grid.firstAxis.spacing + grid.firstAxis.origin
                      : grid.rowAxis.GetRowCoordinate(line);
}

void Mark(NailSet& set, qnvColumnIntervals& intervals, int line, bool transposed)
{
    const int across = transposed ? set.rows : set.columns;
    // The two cuts leave only nails 0 to across - 1, which keeps the index below inside the flag
    // array. Intervals exclude their first value and include their last: {3, 5} marks nails 4 and
    // 5.
    intervals.KeepUpTo(across - 1);
    intervals.KeepAbove(-1);
    for (const auto& interval : intervals.intervals)
        for (int k = interval.first + 1; k <= interval.last; ++k)
        {
            const int i = transposed ? line : k;
            const int j = transposed ? k : line;
            set.kept[static_cast<std::size_t>(j) * set.columns + i] = 1;
        }
}
} // namespace

NailSet ScanOutline(const qnvSegmentCollection& collection, const Ardeval::qnvSweepGrid& grid,
                    bool transposed)
{
    NailSet set = EmptySet(grid);
    const int lines = transposed ? set.columns : set.rows;
    if (collection.firstRow >= collection.lastRow)
        return set;
    qnvColumnIntervals intervals;
    const int from = std::max(collection.firstRow, -1) + 1;
    const int to = std::min(collection.lastRow, lines - 1);
    for (int line = from; line <= to; ++line)
    {
        const float coordinate = LineCoordinate(grid, line, transposed);
        intervals.Reset();
        for (const qnvSegment* s : collection.segments)
            if (s->CoversRow(line))
                s->ClipRow(intervals, coordinate, line, transposed);
        // This has to be asked before Mark, whose cuts to the grid would turn an unbounded line
        // into a full one. Such a line is listed apart and sets no flags.
        if (intervals.IsUnbounded())
        {
            set.unboundedLines.push_back(line);
            continue;
        }
        Mark(set, intervals, line, transposed);
    }
    return set;
}

NailSet ScanSegment(qnvSegment& segment, const Ardeval::qnvSweepGrid& grid, bool transposed, bool inverted)
{
    NailSet set = EmptySet(grid);
    const int lines = transposed ? set.columns : set.rows;
    qnvColumnIntervals intervals;
    for (int line = 0; line < lines; ++line)
    {
        if (!segment.CoversRow(line))
            continue;
        const float coordinate = LineCoordinate(grid, line, transposed);
        intervals.Reset();
        if (inverted)
            segment.ClipRowInverted(intervals, coordinate, line, transposed);
        else
            segment.ClipRow(intervals, coordinate, line, transposed);
        // Unlike ScanOutline there is no test for unbounded lines here: a line that the segment
        // leaves unclipped comes out with all its nails set.
        Mark(set, intervals, line, transposed);
    }
    return set;
}

Comparison CompareWithRegion(const NailSet& nails, const Ardeval::qnvSweepGrid& grid,
                             const sioracle::Region& region, double band)
{
    Comparison result;
    for (int j = 0; j < nails.rows; ++j)
        for (int i = 0; i < nails.columns; ++i)
        {
            const double x = NailX(grid, i), y = NailY(grid, j);
            const bool expected = region(x, y);
            const bool actual = nails.Has(i, j);
            // The band excuses disagreements only. A nail close to the boundary on which both
            // sides agree still counts in compared and inside.
            if (expected != actual && sioracle::NearBoundary(region, x, y, band))
                continue;
            ++result.compared;
            result.inside += expected ? 1 : 0;
            // The texts stop at eight, so the size of the list tells whether something differs,
            // not how many nails do.
            if (expected != actual && result.mismatches.size() < 8)
            {
                std::ostringstream text;
                text << "nail (" << i << ", " << j << ") at (" << x << ", " << y << ") "
                     << (expected ? "missing" : "not in the region");
                result.mismatches.push_back(text.str());
            }
        }
    return result;
}
} // namespace sitest
