/*
 * Remembers whether the last visited geometry was an arc or a line, storing only its address and
 * clearing the other pointer. The geometry must therefore outlive the visitor's use of it.
 */
#include "cadcam/qn2dArcOrLineVisitor.h"

namespace cadcam
{
template <typename T>
qn2dArcOrLineVisitor<T>::qn2dArcOrLineVisitor()
    : qn2dGeometryConstVisitorParam<T>([](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); })
{
}

template <typename T> qn2dArcOrLineVisitor<T>::~qn2dArcOrLineVisitor() = default;

template <typename T> void qn2dArcOrLineVisitor<T>::Visit(const qn2dArc<T>& arc)
{
    m_arc = &arc;
    m_line = nullptr;
}

template <typename T> void qn2dArcOrLineVisitor<T>::Visit(const qn2dLine<T>& line)
{
    m_line = &line;
    m_arc = nullptr;
}

template class qn2dArcOrLineVisitor<float>;
template class qn2dArcOrLineVisitor<double>;
} // namespace cadcam
