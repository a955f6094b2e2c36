/*
 * Answers small questions about polylines and converts them. The length checks send float and
 * double overloads to shared templates, the conversions build one contour per polyline, and the
 * vertex search reports where on a segment the polyline's vertices lie. Nothing is kept between
 * calls.
 */
#include "cadcam/qnPolyLineHelpers.h"

#include "cadcam/qnIntersectionHelpers.h"
#include "cadcam/qnMinSquaredDistance.h"

#include <cmath>

namespace cadcam
{
namespace
{
template <typename T> bool GeometryLengthWithin(const qn2dGeometry<T>& geometry, T tolerance)
{
    return std::fabs(geometry.GetLength()) <= tolerance;
}

// Stops at the first partial sum above the tolerance, so a long polyline is seldom walked to its
// end. With fewer than two points the loop does not run and the answer is true.
template <typename T> bool PolyLineLengthWithin(const qn2dPolyLine<T>& polyLine, T tolerance)
{
    const typename qn2dPolyLine<T>::Points& points = polyLine.GetPoints();
    T sum = T(0);
    for (std::size_t i = 1; i < points.size(); ++i)
    {
        sum += (points[i] - points[i - 1]).GetLength();
        if (std::fabs(sum) > tolerance)
            return false;
    }
    return true;
}

double LargestCornerCoordinate(const qn2dBoundingBox<double>& box)
{
    return std::fmax(std::fmax(std::fabs(box.min.x), std::fabs(box.min.y)),
                     std::fmax(std::fabs(box.max.x), std::fabs(box.max.y)));
}
} // namespace

bool IsLengthWithin(const qn2dGeometry<float>& geometry, float tolerance)
{
    return GeometryLengthWithin(geometry, tolerance);
}
bool IsLengthWithin(const qn2dGeometry<double>& geometry, double tolerance)
{
    return GeometryLengthWithin(geometry, tolerance);
}
bool IsLengthWithin(const qn2dPolyLine<float>& polyLine, float tolerance)
{
    return PolyLineLengthWithin(polyLine, tolerance);
}
bool IsLengthWithin(const qn2dPolyLine<double>& polyLine, double tolerance)
{
    return PolyLineLengthWithin(polyLine, tolerance);
}

qn2dContour<double> ConvertPolyLineToContour(const qn2dPolyLine<double>& polyLine)
{
    qn2dContour<double> contour;
    polyLine.FillContour(contour);
    return contour;
}

std::vector<qn2dContour<double>> ConvertPolyLinesToContours(const std::vector<qn2dPolyLine<double>>& polyLines)
{
    std::vector<qn2dContour<double>> contours;
    ConvertPolyLinesToContours(polyLines, contours);
    return contours;
}

void ConvertPolyLinesToContours(const std::vector<qn2dPolyLine<double>>& polyLines,
                                std::vector<qn2dContour<double>>& contours)
{
    // Old contents are dropped first, so contour i belongs to polyline i.
    contours.clear();
    contours.reserve(polyLines.size());
    for (const qn2dPolyLine<double>& polyLine : polyLines)
        contours.push_back(ConvertPolyLineToContour(polyLine));
}

// Parameters are appended in vertex order, neither sorted nor freed of duplicates; a closed
// polyline that repeats its first point can add that parameter twice.
void CollectVertexParametersOnSegment(const qnTPoint2d<double>& A, const qnTPoint2d<double>& B,
                                      const qn2dPolyLine<double>& polyLine, std::vector<double>& parameters)
{
    qn2dBoundingBox<double> segmentBox(A, B);
    const qn2dBoundingBox<double>& polyBox = polyLine.GetBoundingBox();
    // The tolerance grows with the coordinates, as rounding does: a largest coordinate of 1000
    // gives 1e-9.
    const double tol =
        1e-12 * std::fmax(LargestCornerCoordinate(polyBox), LargestCornerCoordinate(segmentBox));
    segmentBox.min.x -= tol;
    segmentBox.min.y -= tol;
    segmentBox.max.x += tol;
    segmentBox.max.y += tol;
    // Cheap rejection before the vertex loop. Boxes that just touch go on, and the negated form
    // also returns when a bound is NaN.
    if (!(segmentBox.max.x >= polyBox.min.x && segmentBox.min.x <= polyBox.max.x &&
          segmentBox.max.y >= polyBox.min.y && segmentBox.min.y <= polyBox.max.y))
        return;
    const double tol2 = tol * tol;
    for (const qnTPoint2d<double>& vertex : polyLine)
    {
        double t;
        qnTPoint2d<double> closest;
        if (qnMinSquaredDistance::GetClosestPointOnSegment(vertex, A, B, t, closest) <= tol2)
            parameters.push_back(GetProjectionParameter(A, B, vertex));
    }
}
} // namespace cadcam
