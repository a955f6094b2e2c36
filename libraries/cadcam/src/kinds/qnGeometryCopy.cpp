#include "cadcam/qnGeometryCopy.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPoint.h"
#include "cadcam/qn2dPolyLine.h"

namespace cadcam
{
namespace qnGeometryCopy
{
template <typename T, typename Holder> void qn2dGeometryCopyVisitor<T, Holder>::Visit(const qn2dCurve<T>&)
{
    detail::ThrowNotImplemented();
}

template <typename T, typename Holder>
void qn2dGeometryCopyVisitor<T, Holder>::Visit(const qn2dPolyLine<T>& polyLine)
{
    m_result = Holder(new qn2dPolyLine<T>(polyLine));
}

template <typename T, typename Holder>
void qn2dGeometryCopyVisitor<T, Holder>::Visit(const qn2dClosedContour<T>& closedContour)
{
    // The contour constructor, not the copy constructor: it deep-copies the members.
    m_result = Holder(new qn2dClosedContour<T>(static_cast<const qn2dContour<T>&>(closedContour)));
}

template <typename T, typename Holder>
void qn2dGeometryCopyVisitor<T, Holder>::Visit(const qn2dContour<T>& contour)
{
    m_result = Holder(new qn2dContour<T>(CopyContour(contour)));
}

template <typename T, typename Holder> void qn2dGeometryCopyVisitor<T, Holder>::Visit(const qn2dArc<T>& arc)
{
    m_result = Holder(new qn2dArc<T>(arc));
}

template <typename T, typename Holder> void qn2dGeometryCopyVisitor<T, Holder>::Visit(const qn2dLine<T>& line)
{
    m_result = Holder(new qn2dLine<T>(line));
}

template <typename T, typename Holder>
void qn2dGeometryCopyVisitor<T, Holder>::Visit(const qn2dPoint<T>& point)
{
    m_result = Holder(new qn2dPoint<T>(point));
}

template class qn2dGeometryCopyVisitor<double, AutoGeometry>;
template class qn2dGeometryCopyVisitor<double, SharedGeometry>;

template <typename Holder> Holder Copy(const qn2dGeometry<double>& geometry)
{
    qn2dGeometryCopyVisitor<double, Holder> visitor;
    geometry.AcceptVisitor(visitor);
    return visitor.GetResult();
}

template AutoGeometry Copy<AutoGeometry>(const qn2dGeometry<double>&);
template SharedGeometry Copy<SharedGeometry>(const qn2dGeometry<double>&);

qn2dContour<double> CopyContour(const qn2dContour<double>& contour)
{
    qn2dContour<double> copy;
    for (const AutoGeometry& member : contour)
    {
        qn2dGeometryCopyVisitor<double, AutoGeometry> visitor;
        (*member).AcceptVisitor(visitor);
        copy.AddGeometry(visitor.GetResult());
    }
    return copy;
}

std::vector<qn2dContour<double>> CopyContours(const std::vector<qn2dContour<double>>& contours)
{
    std::vector<qn2dContour<double>> copies;
    copies.reserve(contours.size());
    for (const qn2dContour<double>& contour : contours)
        copies.push_back(CopyContour(contour));
    return copies;
}
} // namespace qnGeometryCopy
} // namespace cadcam
