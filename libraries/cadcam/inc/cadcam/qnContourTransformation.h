#pragma once
// Affine maps of 2D contours: a point (x, y) goes to
// (m00 x + m01 y + m02, m10 x + m11 y + m12); the third row is not used.
// Lines stay lines, arcs stay arcs (a map that mirrors reverses their sweep),
// polylines stay polylines.
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPolyLine.h"

namespace cadcam
{
// Row-major 3x3 matrix in homogeneous 2D coordinates.
template <typename T> struct qnTMatrix3x3
{
    T m[9];

    T operator()(int row, int column) const { return m[row * 3 + column]; }
    static qnTMatrix3x3 Identity() { return qnTMatrix3x3{{T(1), T(0), T(0), T(0), T(1), T(0), T(0), T(0), T(1)}}; }
};

qnTPoint2d<float> TransformPoint(const qnTMatrix3x3<float>& matrix, const qnTPoint2d<float>& point);
qnTPoint2d<double> TransformPoint(const qnTMatrix3x3<double>& matrix, const qnTPoint2d<double>& point);

qn2dLine<double> TransformLine(const qn2dLine<double>& line, const qnTMatrix3x3<double>& matrix);
// Built from the mapped centre and end points; a map that does not keep the
// arc circular fails in the arc constructor's end-point check.
qn2dArc<double> TransformArc(const qn2dArc<double>& arc, const qnTMatrix3x3<double>& matrix);
// The mapped points in order, consecutive coincident ones merged.
qn2dPolyLine<double> TransformPolyLine(const qn2dPolyLine<double>& polyLine, const qnTMatrix3x3<double>& matrix);

// Appends the transformed image of every visited geometry to the output;
// a nested contour becomes one nested member.
template <typename T> class qn2dContourTransformationVisitor;

template <> class qn2dContourTransformationVisitor<double> : public qn2dGeometryConstVisitor<double>
{
public:
    qn2dContourTransformationVisitor(qn2dContour<double>& output, const qnTMatrix3x3<double>& matrix)
        : m_output(output), m_matrix(matrix)
    {
    }
    ~qn2dContourTransformationVisitor() override = default;

    void Visit(const qn2dCurve<double>& curve) override;
    void Visit(const qn2dPolyLine<double>& polyLine) override;
    void Visit(const qn2dClosedContour<double>& closedContour) override;
    void Visit(const qn2dContour<double>& contour) override;
    void Visit(const qn2dArc<double>& arc) override;
    void Visit(const qn2dLine<double>& line) override;
    void Visit(const qn2dPoint<double>& point) override;

private:
    qn2dContour<double>& m_output;
    qnTMatrix3x3<double> m_matrix;
};

// A new contour of transformed copies of the members; a closed contour gives a plain one.
qn2dContour<double> TransformContour(const qn2dContour<double>& contour, const qnTMatrix3x3<double>& matrix);
} // namespace cadcam
