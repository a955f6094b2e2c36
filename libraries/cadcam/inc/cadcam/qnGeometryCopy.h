#pragma once
// Deep copies of 2D geometries: a new object of the same kind whose members
// are new objects too, held by an auto pointer or a boost shared pointer.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometry.h"

#include <boost/shared_ptr.hpp>
#include <misc/qnAutoPointer.h>

#include <vector>

namespace cadcam
{
namespace qnGeometryCopy
{
using AutoGeometry = misc::qnAutoPointer<qn2dGeometry<double>>;
using SharedGeometry = boost::shared_ptr<qn2dGeometry<double>>;

// Holder is misc::qnAutoPointer or boost::shared_ptr of qn2dGeometry<T>.
template <typename T, typename Holder> class qn2dGeometryCopyVisitor : public qn2dGeometryConstVisitor<T>
{
public:
    qn2dGeometryCopyVisitor() = default;
    ~qn2dGeometryCopyVisitor() override = default;

    void Visit(const qn2dCurve<T>& curve) override;
    void Visit(const qn2dPolyLine<T>& polyLine) override;
    void Visit(const qn2dClosedContour<T>& closedContour) override;
    void Visit(const qn2dContour<T>& contour) override;
    void Visit(const qn2dArc<T>& arc) override;
    void Visit(const qn2dLine<T>& line) override;
    void Visit(const qn2dPoint<T>& point) override;

    const Holder& GetResult() const { return m_result; }

private:
    Holder m_result;
};

extern template class qn2dGeometryCopyVisitor<double, AutoGeometry>;
extern template class qn2dGeometryCopyVisitor<double, SharedGeometry>;

// The new object is owned by the returned holder alone.
template <typename Holder = AutoGeometry> Holder Copy(const qn2dGeometry<double>& geometry);
extern template AutoGeometry Copy<AutoGeometry>(const qn2dGeometry<double>&);
extern template SharedGeometry Copy<SharedGeometry>(const qn2dGeometry<double>&);

// A new contour whose members (nested contours included) are deep copies; its caches start dirty.
qn2dContour<double> CopyContour(const qn2dContour<double>& contour);
std::vector<qn2dContour<double>> CopyContours(const std::vector<qn2dContour<double>>& contours);
} // namespace qnGeometryCopy
} // namespace cadcam
