/*
 * Offsets contours or polylines by a signed distance through qn2dContourOffsetter, rebuilding
 * polylines before converting them, and finds the largest geometry scale in a set of contours.
 */
#include "cadcam/qnContourOffset.h"

#include "cadcam/qn2dContourOffsetter.h"
#include "cadcam/qnGeometryCopy.h"
#include "cadcam/qnPolyLineBuilding.h"
#include "cadcam/qnPolyLineHelpers.h"
#include "cadcam/qnScaleCalculator.h"

#include <algorithm>
#include <cmath>

namespace cadcam
{
std::vector<qn2dContour<double>> OffsetContours(const std::vector<qn2dContour<double>>& contours, double distance)
{
    if (std::fabs(distance) <= 1e-12)
        return qnGeometryCopy::CopyContours(contours);
    return qn2dContourOffsetter::Offset(contours, distance);
}

std::vector<qn2dContour<double>> OffsetPolyLines(const std::vector<qn2dPolyLine<double>>& polyLines, double distance)
{
    // A negligible distance of either sign converts the polylines as they are, without the rebuild
    // that PrepareContoursFromPolyLines applies.
    if (std::fabs(distance) <= 1e-12 || polyLines.empty())
        return ConvertPolyLinesToContours(polyLines);
    return OffsetContours(PrepareContoursFromPolyLines(polyLines), distance);
}

std::vector<qn2dContour<double>> PrepareContoursFromPolyLines(const std::vector<qn2dPolyLine<double>>& polyLines)
{
    std::vector<qn2dPolyLine<double>> cleaned;
    cleaned.reserve(polyLines.size());
    for (const qn2dPolyLine<double>& polyLine : polyLines)
    {
        // Only the points are carried over to the copy, and the rebuild leaves the caller's
        // polylines unchanged.
        qn2dPolyLine<double> copy;
        for (const auto& point : polyLine.GetPoints())
            copy.PushBackPoint(point);
        RebuildPolyLine(copy, 1e-7, false);
        cleaned.push_back(copy);
    }
    return ConvertPolyLinesToContours(cleaned);
}

double GetMaxContourScale(const std::vector<qn2dContour<double>>& contours)
{
    // Starts at zero, which is also the answer when no contour has any members.
    double scale = 0.0;
    for (const qn2dContour<double>& contour : contours)
        for (const auto& member : contour)
            scale = std::max(scale, GetGeometryScale(*member));
    return scale;
}
} // namespace cadcam
