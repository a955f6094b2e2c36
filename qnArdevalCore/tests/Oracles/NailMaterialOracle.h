#pragma once
// A brute-force model of the material of a nail grid for the nail-group and
// volume tests: every nail of the rows offset, offset + stride, ... is read
// one by one, with no summaries. A nail counts as inside a box when
// x0 <= x < x1 and y0 <= y < y1 (the grid coordinates origin + k spacing);
// its material inside is the part of its intervals within [z0, z1] and,
// given an oriented box, within the exact span of the vertical line through
// the nail inside that box. Heights are relative to the grid's base.
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <qnArdevalGeom/qnvBox.h>

#include <functional>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvHeightField2d;
class qnvListSurface;
} // namespace Ardeval

namespace oracle
{
using Intervals = std::vector<std::pair<float, float>>;

struct NailGrid
{
    ArdevalUtil::qnFieldCoordinateScaling first;
    ArdevalUtil::qnFieldCoordinateScaling second;
    int stride = 1;
    int offset = 0;
    // The material of nail (column, grid row).
    std::function<Intervals(int, int)> material;

    int Rows() const;
};

// A top h > 0 holds [0, h].
NailGrid FromHeightField(const Ardeval::qnvHeightField2d& field, int stride = 1, int offset = 0);
NailGrid FromListSurface(const Ardeval::qnvListSurface& surface, int stride = 1, int offset = 0);

struct MaterialInBox
{
    // The nails (column, field row) holding material inside.
    std::vector<std::pair<int, int>> nails;
    // The exact bounds of that material; empty when there is none.
    Ardeval::qnvAlignedBox3 bounds = Ardeval::qnvAlignedBox3::Empty();

    bool Any() const { return !nails.empty(); }
};

MaterialInBox ScanBox(const NailGrid& grid, const Ardeval::qnvAlignedBox3& box);
MaterialInBox ScanShape(const NailGrid& grid, const Ardeval::qnvAlignedBox3& box,
                        const Ardeval::qnvBox3& orientedBox);

// Where the vertical line through (x, y) runs inside the oriented box; false
// when it misses.
bool VerticalSpan(const Ardeval::qnvBox3& box, double x, double y, double& lo, double& hi);

// The whole volume recomputed nail by nail in double, times the two
// spacings: the 3-axis tops (only positive ones hold material) with every
// border nail at half weight, or the summed material lengths of a list surface.
double FullVolume(const Ardeval::qnvHeightField2d& field);
double FullVolume(const Ardeval::qnvListSurface& surface);

// Whether `outer` holds `inner` up to the tolerance.
bool Contains(const Ardeval::qnvAlignedBox3& outer, const Ardeval::qnvAlignedBox3& inner, float tolerance);
} // namespace oracle
