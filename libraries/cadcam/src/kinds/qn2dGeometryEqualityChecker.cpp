#include "cadcam/qn2dGeometryEqualityChecker.h"

namespace intersect
{
namespace
{
template <typename T> bool SameLine(const cadcam::qn2dLine<T>& a, const cadcam::qn2dLine<T>& b)
{
    const cadcam::qnTPoint2d<T>& as = a.GetStartPoint();
    const cadcam::qnTPoint2d<T>& ae = a.GetEndPoint();
    const cadcam::qnTPoint2d<T>& bs = b.GetStartPoint();
    const cadcam::qnTPoint2d<T>& be = b.GetEndPoint();
    if (as.x == bs.x && as.y == bs.y && ae.x == be.x && ae.y == be.y)
        return true;
    return as.x == be.x && as.y == be.y && ae.x == bs.x && ae.y == bs.y;
}

template <typename T> bool SameCircle(const cadcam::qn2dArc<T>& a, const cadcam::qn2dArc<T>& b)
{
    return a.GetCenter().x == b.GetCenter().x && a.GetCenter().y == b.GetCenter().y &&
           a.GetRadius() == b.GetRadius();
}
} // namespace

template <typename G>
qn2dGeometryEqualityChecker<G>::qn2dGeometryEqualityChecker(const Reference& reference)
    : Base([](const cadcam::qn2dGeometry<T>&) { cadcam::detail::ThrowNotImplemented(); }),
      m_reference(reference)
{
}

template <typename G> qn2dGeometryEqualityChecker<G>::~qn2dGeometryEqualityChecker() = default;

template <typename G> void qn2dGeometryEqualityChecker<G>::Visit(const cadcam::qn2dArc<T>& arc)
{
    if constexpr (std::is_same<Reference, cadcam::qn2dArc<T>>::value)
        m_isEqual = SameCircle(m_reference, arc);
    else
        m_isEqual = false;
}

template <typename G> void qn2dGeometryEqualityChecker<G>::Visit(const cadcam::qn2dLine<T>& line)
{
    if constexpr (std::is_same<Reference, cadcam::qn2dLine<T>>::value)
        m_isEqual = SameLine(m_reference, line);
    else
        m_isEqual = false;
}

bool IsSameLine(const cadcam::qn2dLine<float>& a, const cadcam::qn2dLine<float>& b)
{
    return SameLine(a, b);
}

bool IsSameLine(const cadcam::qn2dLine<double>& a, const cadcam::qn2dLine<double>& b)
{
    return SameLine(a, b);
}

template class qn2dGeometryEqualityChecker<const cadcam::qn2dArc<float>>;
template class qn2dGeometryEqualityChecker<const cadcam::qn2dArc<double>>;
template class qn2dGeometryEqualityChecker<const cadcam::qn2dLine<float>>;
template class qn2dGeometryEqualityChecker<const cadcam::qn2dLine<double>>;
} // namespace intersect
