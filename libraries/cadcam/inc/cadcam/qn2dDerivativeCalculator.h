#pragma once
// Unit tangents in the direction of travel where a 2D geometry leaves its
// start point and where it arrives at its end point. A degenerate geometry
// gives (0, 0).
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qn2dPoint.h"

namespace cadcam
{
template <typename T> class qn2dDerivativeCalculator : public qn2dGeometryConstVisitor<T>
{
public:
    qn2dDerivativeCalculator();
    ~qn2dDerivativeCalculator() override = default;

    void Visit(const qn2dCurve<T>& curve) override;
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

    qn2dPoint<T> GetStartDerivative() const { return m_startDerivative; }
    qn2dPoint<T> GetEndDerivative() const { return m_endDerivative; }

private:
    void SetDirections(const qnTPoint2d<T>& start, const qnTPoint2d<T>& end);

    qn2dPoint<T> m_startDerivative;
    qn2dPoint<T> m_endDerivative;
};

extern template class qn2dDerivativeCalculator<double>;

// The start and end tangents of one geometry, as plain vectors.
qnTPoint2d<double> GetStartDerivative(const qn2dGeometry<double>& geometry);
qnTPoint2d<double> GetEndDerivative(const qn2dGeometry<double>& geometry);
} // namespace cadcam
