#pragma once
// The scale of a 2D geometry: the largest absolute coordinate it reaches (an
// upper bound for arcs). Size-relative tolerances are formed from it.
#include "cadcam/qn2dGeometryVisitorParam.h"

namespace cadcam
{
template <typename T> class qnScaleCalculator
{
public:
    class qn2dScaleVisitor : public qn2dGeometryConstVisitorParam<T>
    {
    public:
        qn2dScaleVisitor();
        ~qn2dScaleVisitor() override;

        using qn2dGeometryConstVisitorParam<T>::Visit;
        void Visit(const qn2dPolyLine<T>& polyLine) override;
        void Visit(const qn2dContour<T>& contour) override;
        void Visit(const qn2dArc<T>& arc) override;
        void Visit(const qn2dLine<T>& line) override;
        void Visit(const qn2dPoint<T>& point) override;

        T GetScale() const { return m_scale; }

    private:
        T m_scale = T(0);
    };
};

// A closed contour (also nested in a contour) throws "Not implemented".
float GetGeometryScale(const qn2dGeometry<float>& geometry);
double GetGeometryScale(const qn2dGeometry<double>& geometry);

extern template class qnScaleCalculator<float>;
extern template class qnScaleCalculator<double>;
} // namespace cadcam
