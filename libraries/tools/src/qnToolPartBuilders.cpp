/*
 * Builds arbors and holders from a cylinder's size or a list of points. Both routes first make an
 * open polyline of radius and height, then a revolved solid, and finally assign the finished part
 * to the caller's result. The units arrive as an int and must be a valid Units value, because they
 * are cast unchecked.
 */
#include "tools/qnToolPartBuilders.h"

#include <cmath>

namespace cadcam
{
namespace
{
using Units = measures::qnUnitsFactory::Units;

// Shorter cylinders have no body worth describing.
constexpr double kMinCylinderHeight = 1e-6;
// Compared with a squared distance, so it stands for points 1e-12 apart.
constexpr double kDuplicatePoint2 = 1e-24;

qnRevolvedSolidDefinition<double> MakeCylinderSolid(double diameter, double height, int units)
{
    return qnRevolvedSolidDefinition<double>(MakeCylinderProfile(diameter, height), static_cast<Units>(units));
}
} // namespace

qn2dPolyLine<double> MakeCylinderProfile(double diameter, double height)
{
    qn2dPolyLine<double> profile;
    // The absolute value lets a negative height through, which draws the side downwards; a height
    // near zero gives an empty profile.
    if (std::fabs(height) <= kMinCylinderHeight)
        return profile;
    // Only the side is drawn: diameter 10 and height 30 give one line from (5, 0) to (5, 30).
    profile.PushBackPoint(qnTPoint2d<double>(diameter / 2.0, 0.0));
    profile.PushBackPoint(qnTPoint2d<double>(diameter / 2.0, height));
    return profile;
}

void MakeCylinderArbor(qnArborDefinition<double>& result, double diameter, double height, int units)
{
    result = qnArborDefinition<double>(MakeCylinderSolid(diameter, height, units));
}

void MakeCylinderHolder(qnHolderDefinition<double>& result, double diameter, double height, int units)
{
    result = qnHolderDefinition<double>(MakeCylinderSolid(diameter, height, units));
}

qnRevolvedSolidDefinition<double> MakePointsProfile(const qnTPoint2d<double>* points, std::size_t count, int units)
{
    qn2dPolyLine<double> profile;
    for (std::size_t i = 0; i < count; ++i)
    {
        // Measured from the last point kept, so tiny steps add up: after two steps of 0.6e-12 the
        // distance is 1.2e-12 and the point is kept. Equal points that aren't neighbours both
        // stay.
        if (!profile.empty() && (points[i] - profile.GetPoints().back()).GetLength2() <= kDuplicatePoint2)
            continue;
        profile.PushBackPoint(points[i]);
    }
    // Fewer than two remaining points make no line, so the solid gets an empty profile.
    return qnRevolvedSolidDefinition<double>(profile, static_cast<Units>(units));
}

void MakeArborFromPoints(qnArborDefinition<double>& result, const qnTPoint2d<double>* points, std::size_t count,
                         int units)
{
    result = qnArborDefinition<double>(MakePointsProfile(points, count, units));
}

void MakeHolderFromPoints(qnHolderDefinition<double>& result, const qnTPoint2d<double>* points, std::size_t count,
                          int units)
{
    result = qnHolderDefinition<double>(MakePointsProfile(points, count, units));
}
} // namespace cadcam
