/*
 * Applies the affine part of a 3x3 matrix to points, lines, arcs, polylines and contours.
 * TransformContour sends each member through a visitor that appends the mapped copy to the output
 * contour, and a nested contour leads back into TransformContour. Polylines take a detour through
 * a contour of lines and are polygonised again. Curves, closed contours and single points as
 * members raise an error.
 */
#include "cadcam/qnContourTransformation.h"

#include "cadcam/qnGeometryPolygonizer.h"
#include "cadcam/qnPolyLineHelpers.h"

#include <cmath>
#include <misc/qnConstants.h>

namespace cadcam
{
namespace
{
template <typename T> qnTPoint2d<T> Map(const qnTMatrix3x3<T>& M, const qnTPoint2d<T>& p)
{
    // The matrix is stored row by row, with the shift in m[2] and m[5]. The third row is not read,
    // so there is no perspective division. Rows {1, 0, 5} and {0, 1, -2} take (1, 1) to (6, -1).
    return qnTPoint2d<T>(M.m[0] * p.x + M.m[1] * p.y + M.m[2], M.m[3] * p.x + M.m[4] * p.y + M.m[5]);
}

// The single-precision 0.01 widened: a contour of lines polygonises to its points anyway.
constexpr double kPolyLineTolerance = 0.009999999776482582;
} // namespace

qnTPoint2d<float> TransformPoint(const qnTMatrix3x3<float>& matrix, const qnTPoint2d<float>& point)
{
    return Map(matrix, point);
}
qnTPoint2d<double> TransformPoint(const qnTMatrix3x3<double>& matrix, const qnTPoint2d<double>& point)
{
    return Map(matrix, point);
}

qn2dLine<double> TransformLine(const qn2dLine<double>& line, const qnTMatrix3x3<double>& matrix)
{
    return qn2dLine<double>(Map(matrix, line.GetStartPoint()), Map(matrix, line.GetEndPoint()));
}

qn2dArc<double> TransformArc(const qn2dArc<double>& arc, const qnTMatrix3x3<double>& matrix)
{
    const qnTPoint2d<double> c = Map(matrix, arc.GetCenter());
    const qnTPoint2d<double> S = Map(matrix, arc.GetStartPoint());
    const qnTPoint2d<double> E = Map(matrix, arc.GetEndPoint());
    // Measured after mapping, so a uniform scale is included. The map must scale equally in all
    // directions, since otherwise the image of a circle is not a circle and the radius would
    // depend on the start point.
    const double radius = (S - c).GetLength();
    // atan2 covers -180 to 180 degrees; negative values are moved up by a full turn, so -90
    // becomes 270.
    double start = std::atan2(S.y - c.y, S.x - c.x) * misc::kRadToDeg;
    if (start < 0.0)
        start += 360.0;
    // The comparison asks whether the determinant m[0]*m[4] - m[1]*m[3] is negative. Negating x
    // gives m[0] = -1 and m[4] = 1, so 0 > -1 holds and a sweep of 90 becomes -90.
    const double* m = matrix.m;
    // A mirroring map turns the direction of travel.
    const double sweep = m[3] * m[1] > m[0] * m[4] ? -arc.GetSweepAngle() : arc.GetSweepAngle();
    return qn2dArc<double>(c, radius, start, sweep, S, E);
}

qn2dPolyLine<double> TransformPolyLine(const qn2dPolyLine<double>& polyLine, const qnTMatrix3x3<double>& matrix)
{
    const qn2dContour<double> transformed = TransformContour(ConvertPolyLineToContour(polyLine), matrix);
    qn2dPolyLine<double> result;
    Polygonize(transformed, result, kPolyLineTolerance);
    return result;
}

void qn2dContourTransformationVisitor<double>::Visit(const qn2dCurve<double>&)
{
    detail::ThrowNotImplemented();
}

void qn2dContourTransformationVisitor<double>::Visit(const qn2dPolyLine<double>& polyLine)
{
    m_output.AddGeometry(
        qn2dContour<double>::GeometryPointer(new qn2dPolyLine<double>(TransformPolyLine(polyLine, m_matrix))));
}

void qn2dContourTransformationVisitor<double>::Visit(const qn2dClosedContour<double>&)
{
    detail::ThrowNotImplemented();
}

void qn2dContourTransformationVisitor<double>::Visit(const qn2dContour<double>& contour)
{
    // A nested contour stays a single nested member; its pieces are not merged into the outer
    // contour.
    m_output.AddGeometry(
        qn2dContour<double>::GeometryPointer(new qn2dContour<double>(TransformContour(contour, m_matrix))));
}

void qn2dContourTransformationVisitor<double>::Visit(const qn2dArc<double>& arc)
{
    m_output.AddGeometry(qn2dContour<double>::GeometryPointer(new qn2dArc<double>(TransformArc(arc, m_matrix))));
}

void qn2dContourTransformationVisitor<double>::Visit(const qn2dLine<double>& line)
{
    m_output.AddGeometry(qn2dContour<double>::GeometryPointer(new qn2dLine<double>(TransformLine(line, m_matrix))));
}

void qn2dContourTransformationVisitor<double>::Visit(const qn2dPoint<double>&)
{
    detail::ThrowNotImplemented();
}

qn2dContour<double> TransformContour(const qn2dContour<double>& contour, const qnTMatrix3x3<double>& matrix)
{
    qn2dContour<double> result;
    // The visitor appends to result, so the members come out in their original order and an empty
    // contour gives an empty one.
    qn2dContourTransformationVisitor<double> visitor(result, matrix);
    for (const qn2dContour<double>::GeometryPointer& member : contour)
        (*member).AcceptVisitor(visitor);
    return result;
}
} // namespace cadcam
