#pragma once
// Small visitors of the contour offsetter: the parallel curve of one line or
// arc, and the twin test of two geometries (same kind, same ends in the same
// order and, for arcs, the same middle and turning sense).
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <boost/shared_ptr.hpp>

namespace cadcam
{
// Builds the parallel line or arc between precomputed new end points. A
// positive distance lies to the right of the direction of travel.
template <typename T, template <typename> class P> class qn2dLineArcOffsetter : public qn2dGeometryConstVisitorParam<T>
{
public:
    qn2dLineArcOffsetter(T distance, const qnTPoint2d<T>& newStart, const qnTPoint2d<T>& newEnd);
    ~qn2dLineArcOffsetter() override;

    using qn2dGeometryConstVisitorParam<T>::Visit;
    // Empty when the offset radius collapses or the new ends coincide.
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;

    const P<qn2dGeometry<T>>& GetResult() const { return m_result; }

private:
    T m_distance;
    qnTPoint2d<T> m_newStart;
    qnTPoint2d<T> m_newEnd;
    P<qn2dGeometry<T>> m_result;
};

extern template class qn2dLineArcOffsetter<double, boost::shared_ptr>;

// Compares the reference geometry with the visited one.
template <typename T> class TwinCheckVisitor : public qn2dGeometryConstVisitorParam<T>
{
public:
    explicit TwinCheckVisitor(const qn2dGeometry<T>& reference);
    ~TwinCheckVisitor() override;

    using qn2dGeometryConstVisitorParam<T>::Visit;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

    bool GetResult() const { return m_result; }

private:
    const qn2dGeometry<T>& m_reference;
    bool m_result = false;
};

extern template class TwinCheckVisitor<double>;

// Compares the visited geometry with a template of kind G; any other kind is no twin.
template <typename G> class IsTemplateGeometryWithinToleranceVisitor
    : public qn2dGeometryConstVisitorParam<double>
{
public:
    explicit IsTemplateGeometryWithinToleranceVisitor(const G& templateGeometry);
    ~IsTemplateGeometryWithinToleranceVisitor() override;

    using qn2dGeometryConstVisitorParam<double>::Visit;
    void Visit(const qn2dContour<double>& contour) override;
    void Visit(const qn2dArc<double>& arc) override;
    void Visit(const qn2dLine<double>& line) override;
    void Visit(const qn2dPoint<double>& point) override;

    bool GetResult() const { return m_result; }

private:
    const G& m_template;
    bool m_result = false;
};

extern template class IsTemplateGeometryWithinToleranceVisitor<qn2dPoint<double>>;
extern template class IsTemplateGeometryWithinToleranceVisitor<qn2dLine<double>>;
extern template class IsTemplateGeometryWithinToleranceVisitor<qn2dArc<double>>;
extern template class IsTemplateGeometryWithinToleranceVisitor<qn2dContour<double>>;

bool IsTwin(const qn2dGeometry<double>& a, const qn2dGeometry<double>& b);
} // namespace cadcam
