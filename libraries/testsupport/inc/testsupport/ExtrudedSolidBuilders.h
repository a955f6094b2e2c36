#pragma once
// Extruded tool solids of closed polygons (one profile contour each, in the
// given order) for the tests and benchmarks that cut with polygon tools.
#include <testsupport/GeometryBuilders.h>

#include <tools/qnExtrudedSolidDefinition.h>

#include <vector>

namespace geometry_test
{
inline cadcam::qnExtrudedSolidDefinition<double>
ExtrudedPolygonSolid(const std::vector<std::vector<cadcam::qnTPoint2d<double>>>& polygons)
{
    std::vector<cadcam::qn2dContour<double>> contours;
    for (const auto& points : polygons)
        contours.push_back(PolygonContour<double>(points));
    return cadcam::MakeExtrudedSolid(contours, 1.0, 0.0, measures::qnUnitsFactory::Millimeters);
}
} // namespace geometry_test
