#pragma once
// Scans segment collections the way the face scanner walks them, without
// heights: every grid line of the collection's range (rows of the interleaved
// axis, or first-axis columns for transposed collections) is reset, clipped
// by the segments that cover it and, unless unbounded, cut to the grid. The
// result says which nails a face would set, for comparison with the regions
// of the outline oracle.
#include "Oracles/OutlineRegionOracle.h"

#include "SolidIntersection/FaceScanning/qnvSegmentCollection.h"

#include <string>
#include <vector>

namespace sitest
{
using Ardeval::SI::FaceScanning::qnvSegment;
using Ardeval::SI::FaceScanning::qnvSegmentCollection;

struct NailSet
{
    int columns = 0; // first-axis nails
    int rows = 0;    // local rows of the division
    std::vector<char> kept;
    std::vector<int> unboundedLines;

    bool Has(int i, int j) const { return kept[static_cast<std::size_t>(j) * columns + i] != 0; }
    int Count() const;
};

// A grid of columns x rows nails, spacing and origin shared by both axes, the
// rows interleaved by (count, number), with the two margins.
Ardeval::qnvSweepGrid MakeGrid(int columns, int rows, float spacing, float origin, int divisionCount,
                               int divisionNumber, float stepA, float stepB);

// The nail coordinates in double.
double NailX(const Ardeval::qnvSweepGrid& grid, int i);
double NailY(const Ardeval::qnvSweepGrid& grid, int j);

NailSet ScanOutline(const qnvSegmentCollection& collection, const Ardeval::qnvSweepGrid& grid,
                    bool transposed);
// One segment on every grid line of its range, unbounded lines included;
// `inverted` uses ClipRowInverted.
NailSet ScanSegment(qnvSegment& segment, const Ardeval::qnvSweepGrid& grid, bool transposed, bool inverted);

struct Comparison
{
    int compared = 0;
    int inside = 0;
    std::vector<std::string> mismatches;
};

// Every nail against the region, except those near its boundary.
Comparison CompareWithRegion(const NailSet& nails, const Ardeval::qnvSweepGrid& grid,
                             const sioracle::Region& region, double band);
} // namespace sitest
