#pragma once
// Shared helpers of the outline tests: direction records from double vectors
// and the conversion of a comparison into a test failure.
#include "FaceScanning/OutlineScan.h"

#include "SolidIntersection/FaceScanning/qnvSweepDirections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace sitest
{
using Point = cadcam::qnTPoint3d<float>;

// The grid of the outline tests: 160 x 160 nails 0.125 apart from -10, the
// rows in two divisions (this one the second), margins 0.002 and 0.003.
inline const Ardeval::qnvSweepGrid& OutlineGrid()
{
    static const Ardeval::qnvSweepGrid grid = MakeGrid(160, 160, 0.125f, -10.0f, 2, 1, 0.002f, 0.003f);
    return grid;
}
// Nails this close to a region's boundary are not compared.
constexpr double kOutlineBand = 0.012;
// A point where the outline tests place their faces.
constexpr sioracle::P3 kOutlineCentre{0.3, -0.4, 1.0};

inline sioracle::P3 Unit(double x, double y, double z)
{
    return sioracle::Normalized(sioracle::P3{x, y, z});
}

inline Point ToPoint(const sioracle::P3& p)
{
    return Point(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

inline sioracle::P3 ToP3(const Point& p)
{
    return {p.x, p.y, p.z};
}

inline Ardeval::qnvUnitVectorDirections UnitRecord(const sioracle::P3& unit)
{
    return Ardeval::qnvUnitVectorDirections(ToPoint(unit));
}

inline Ardeval::qnvVectorDirections VectorRecord(const sioracle::P3& v)
{
    return Ardeval::qnvVectorDirections(ToPoint(v));
}

inline Ardeval::qnvSweepDirections Directions(const sioracle::P3& move, const sioracle::P3& orientationUnit)
{
    return Ardeval::qnvSweepDirections(VectorRecord(move), UnitRecord(orientationUnit));
}

// Scans the collection (transposed collections column by column) and expects
// it to equal the region away from its boundary; an empty region must leave
// every nail unset. Returns the nails inside the region.
inline int ExpectOutline(const qnvSegmentCollection& collection, const Ardeval::qnvSweepGrid& grid,
                         bool transposed, const sioracle::Region& region, double band, bool expectEmpty)
{
    const NailSet nails = ScanOutline(collection, grid, transposed);
    const Comparison c = CompareWithRegion(nails, grid, region, band);
    for (const std::string& m : c.mismatches)
        ADD_FAILURE() << m << " (" << nails.Count() << " nails set, " << c.inside << " inside)";
    if (expectEmpty)
    {
        EXPECT_EQ(0, c.inside) << "the region should be empty";
    }
    return c.inside;
}
} // namespace sitest
