#pragma once
// Turns the revolved cutting profile of a tool part (x the radius, y the
// height above the tool tip) into one sweeper per usable line or arc and
// gives them to the intersector in profile order. Arcs centred on the axis
// become half or whole spheres; other arcs and curves are polygonised within
// the tolerance. Neighbours that meet (squared distance within 1e-24) scan
// no end disc at their joint. Short lines, zero-radius upright lines and
// (solid type 0) flat lines build nothing. Until the intersector takes them
// the sweepers are held in owning pointers: a failing element releases the
// ones built before it and the intersector receives none. The two-sided
// road appends the profile filler, when the solid type has one.
#include <cadcam/qn2dContour.h>

namespace Ardeval
{
class qnvSolidIntersectorOneSide;
class qnvSolidIntersectorTwoSides;

struct qnvToolContourToSISweepersParameters
{
    double polygonizationTolerance = 0.0;
    int solidType = 0;
};

template <class Intersector> class qnvToolPartContourToSISweepers
{
public:
    static void Create(const cadcam::qn2dContour<double>& contour, Intersector& intersector,
                       const qnvToolContourToSISweepersParameters& parameters);
};

extern template class qnvToolPartContourToSISweepers<qnvSolidIntersectorOneSide>;
extern template class qnvToolPartContourToSISweepers<qnvSolidIntersectorTwoSides>;
} // namespace Ardeval
