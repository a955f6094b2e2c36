#pragma once
// The intermediate field of a square grid with one lower-end and one
// upper-end scanner over all of it, shared by the sweeper benchmarks; the
// upper view is mirrored in z or not.
#include "SolidIntersection/Sweepers/qnvTwoViewSurfaceSweepers.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <memory>

namespace sweeperbench
{
template <int highMirrored> struct SweeperBenchField
{
    using Field = Ardeval::SI::qnvIntermediateDexelField;
    using LowScanner = Ardeval::SI::Solid::qnvFieldScanner<1, 0>;
    using HighScanner = Ardeval::SI::Solid::qnvFieldScanner<0, highMirrored>;

    SweeperBenchField(int count, float spacing) : surface(Ardeval::qnvCoordinateSelector(2u))
    {
        using Ardeval::FieldInterleaving;
        const ArdevalUtil::qnFieldCoordinateScaling axis(count, spacing, float(count - 1) * spacing, 0.0f);
        grid.firstAxis = axis;
        grid.rowAxis = Ardeval::qnvFieldCoordinateInterleavedScaling<ArdevalUtil::qnFieldCoordinateScaling>(
            axis, FieldInterleaving(1, 0));
        grid.stepA = grid.stepB = 1e-6f;
        surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, 0.0f, 100.0f);
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
        field = std::make_unique<Field>(surface, nullptr, geometry);
        lowSetter = Field::NailSetter<1, 0>(field.get());
        highSetter = Field::NailSetter<0, highMirrored>(field.get());
        low = LowScanner(&lowSetter, &grid);
        high = HighScanner(&highSetter, &grid);
        low.xRange = high.xRange = Ardeval::RangeI(0, count);
        low.yRange = high.yRange = Ardeval::RangeI(0, grid.rowAxis.divisionScaling.count);
    }

    Ardeval::qnvSweepGrid grid;
    Ardeval::qnvListSurface surface;
    Field::Geometry geometry;
    std::unique_ptr<Field> field;
    Field::NailSetter<1, 0> lowSetter;
    Field::NailSetter<0, highMirrored> highSetter;
    LowScanner low;
    HighScanner high;
};
} // namespace sweeperbench
