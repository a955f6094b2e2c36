#pragma once
// Polyline approximation of 2D geometries: arcs become chords whose sagitta
// stays within the tolerance, everything else is copied point by point, and
// a closed contour gives a closed polyline. A point that coincides with the
// output's last point (squared distance within 1e-24, float 1e-12) is not
// appended again.
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qn2dPolyLine.h"

namespace cadcam
{
template <typename T> class qn2dGeometryPolygonizer : public qn2dGeometryConstVisitor<T>
{
public:
    // Appends to what the output already holds.
    qn2dGeometryPolygonizer(qn2dPolyLine<T>& output, T tolerance) : m_output(output), m_tolerance(tolerance) {}
    ~qn2dGeometryPolygonizer() override = default;

    void Visit(const qn2dCurve<T>& curve) override;
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

private:
    void Append(const qnTPoint2d<T>& point);

    qn2dPolyLine<T>& m_output;
    T m_tolerance;
};

extern template class qn2dGeometryPolygonizer<float>;
extern template class qn2dGeometryPolygonizer<double>;

// Empties the output first: it then holds the approximation of this one geometry.
void Polygonize(const qn2dGeometry<float>& geometry, qn2dPolyLine<float>& output, float tolerance);
void Polygonize(const qn2dGeometry<double>& geometry, qn2dPolyLine<double>& output, double tolerance);
} // namespace cadcam
