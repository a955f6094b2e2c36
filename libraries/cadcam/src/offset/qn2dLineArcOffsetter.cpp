#include "cadcam/qn2dLineArcOffsetter.h"

#include "intersection/GeometryKinds.h"
#include "misc/qnFastTrig.h"
#include "offset/GeometryMaker.h"

#include <misc/qnRangeException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
template <typename T> void ThrowNotImplementedFallback(const qn2dGeometry<T>&)
{
    detail::ThrowNotImplemented();
}

// A line's box and ends through its virtual members, which a derived type may override.
struct AnyLine
{
    static const qn2dBoundingBox<double>& Box(const qn2dLine<double>& line) { return line.GetBoundingBox(); }
    static const qnTPoint2d<double>& Start(const qn2dLine<double>& line) { return line.GetStartPoint(); }
    static const qnTPoint2d<double>& End(const qn2dLine<double>& line) { return line.GetEndPoint(); }
};
// The same of a line of exactly the line type, without the virtual calls.
struct ExactLine
{
    static const qn2dBoundingBox<double>& Box(const qn2dLine<double>& line)
    {
        return line.qn2dLine<double>::GetBoundingBox();
    }
    static const qnTPoint2d<double>& Start(const qn2dLine<double>& line)
    {
        return line.qn2dLine<double>::GetStartPoint();
    }
    static const qnTPoint2d<double>& End(const qn2dLine<double>& line)
    {
        return line.qn2dLine<double>::GetEndPoint();
    }
};

template <typename Line> double LineSize(const qn2dLine<double>& line)
{
    const qn2dBoundingBox<double>& box = Line::Box(line);
    return std::max({std::fabs(box.min.x), std::fabs(box.min.y), std::fabs(box.max.x), std::fabs(box.max.y)});
}

double ArcSize(const qn2dArc<double>& arc)
{
    return std::max(std::fabs(arc.GetCenter().x), std::fabs(arc.GetCenter().y)) + arc.GetRadius();
}

bool PointsWithin(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b, double e)
{
    return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e;
}

qnTPoint2d<double> StoredMiddle(const qn2dArc<double>& arc)
{
    const double m = arc.GetStoredStartAngle() + arc.GetStoredSweepAngle() / 2.0;
    return qnTPoint2d<double>(arc.GetCenter().x + arc.GetRadius() * misc::CosDeg(m),
                              arc.GetCenter().y + arc.GetRadius() * misc::SinDeg(m));
}

int Sign(double v)
{
    return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0);
}

template <typename Line = AnyLine> bool AreLinesTwins(const qn2dLine<double>& a, const qn2dLine<double>& b)
{
    const double e = 1e-12 * std::max(LineSize<Line>(a), LineSize<Line>(b));
    return PointsWithin(Line::Start(a), Line::Start(b), e) && PointsWithin(Line::End(a), Line::End(b), e);
}

bool AreArcsTwins(const qn2dArc<double>& a, const qn2dArc<double>& b)
{
    const double e = 1e-12 * std::max(ArcSize(a), ArcSize(b));
    return PointsWithin(a.GetStartPoint(), b.GetStartPoint(), e) &&
           PointsWithin(a.GetEndPoint(), b.GetEndPoint(), e) && PointsWithin(StoredMiddle(a), StoredMiddle(b), e) &&
           Sign(a.GetSweepAngle()) == Sign(b.GetSweepAngle());
}

bool AreContoursTwins(const qn2dContour<double>& a, const qn2dContour<double>& b)
{
    if (a.size() != b.size())
        return false;
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib)
        if (!IsTwin(**ia, **ib))
            return false;
    return true;
}
} // namespace

template <typename T, template <typename> class P>
qn2dLineArcOffsetter<T, P>::qn2dLineArcOffsetter(T distance, const qnTPoint2d<T>& newStart,
                                                 const qnTPoint2d<T>& newEnd)
    : qn2dGeometryConstVisitorParam<T>(&ThrowNotImplementedFallback<T>), m_distance(distance),
      m_newStart(newStart), m_newEnd(newEnd)
{
}

template <typename T, template <typename> class P> qn2dLineArcOffsetter<T, P>::~qn2dLineArcOffsetter() = default;

template <typename T, template <typename> class P> void qn2dLineArcOffsetter<T, P>::Visit(const qn2dLine<T>&)
{
    m_result = detail::MakeGeometry<P<qn2dGeometry<T>>, qn2dLine<T>>(m_newStart, m_newEnd);
}

template <typename T, template <typename> class P> void qn2dLineArcOffsetter<T, P>::Visit(const qn2dArc<T>& arc)
{
    const T sweep = arc.IsReversed() ? -arc.GetStoredSweepAngle() : arc.GetStoredSweepAngle();
    if (sweep < T(-360) || sweep > T(360))
        throw misc::qnRangeException<T>(T(-360), T(360), sweep);
    const T sign = sweep > T(0) ? T(1) : T(-1);
    // The right side of a counter-clockwise arc is its outside.
    const T radius = arc.GetRadius() + sign * m_distance;
    if (radius <= T(1e-12) || (m_newStart.x == m_newEnd.x && m_newStart.y == m_newEnd.y))
        return;
    m_result = detail::MakeGeometry<P<qn2dGeometry<T>>, qn2dArc<T>>(arc.GetCenter(), m_newStart, m_newEnd,
                                                                    sweep < T(0));
}

template class qn2dLineArcOffsetter<double, boost::shared_ptr>;

template <typename T>
TwinCheckVisitor<T>::TwinCheckVisitor(const qn2dGeometry<T>& reference)
    : qn2dGeometryConstVisitorParam<T>(&ThrowNotImplementedFallback<T>), m_reference(reference)
{
}

template <typename T> TwinCheckVisitor<T>::~TwinCheckVisitor() = default;

template <typename T> void TwinCheckVisitor<T>::Visit(const qn2dContour<T>& contour)
{
    IsTemplateGeometryWithinToleranceVisitor<qn2dContour<T>> visitor(contour);
    m_reference.AcceptVisitor(visitor);
    m_result = visitor.GetResult();
}

template <typename T> void TwinCheckVisitor<T>::Visit(const qn2dArc<T>& arc)
{
    IsTemplateGeometryWithinToleranceVisitor<qn2dArc<T>> visitor(arc);
    m_reference.AcceptVisitor(visitor);
    m_result = visitor.GetResult();
}

template <typename T> void TwinCheckVisitor<T>::Visit(const qn2dLine<T>& line)
{
    IsTemplateGeometryWithinToleranceVisitor<qn2dLine<T>> visitor(line);
    m_reference.AcceptVisitor(visitor);
    m_result = visitor.GetResult();
}

template <typename T> void TwinCheckVisitor<T>::Visit(const qn2dPoint<T>& point)
{
    IsTemplateGeometryWithinToleranceVisitor<qn2dPoint<T>> visitor(point);
    m_reference.AcceptVisitor(visitor);
    m_result = visitor.GetResult();
}

template class TwinCheckVisitor<double>;

template <typename G>
IsTemplateGeometryWithinToleranceVisitor<G>::IsTemplateGeometryWithinToleranceVisitor(const G& templateGeometry)
    : qn2dGeometryConstVisitorParam<double>(&ThrowNotImplementedFallback<double>), m_template(templateGeometry)
{
}

template <typename G> IsTemplateGeometryWithinToleranceVisitor<G>::~IsTemplateGeometryWithinToleranceVisitor() = default;

template <typename G> void IsTemplateGeometryWithinToleranceVisitor<G>::Visit(const qn2dContour<double>& contour)
{
    if constexpr (std::is_same<G, qn2dContour<double>>::value)
        m_result = AreContoursTwins(contour, m_template);
    else
        m_result = false;
}

template <typename G> void IsTemplateGeometryWithinToleranceVisitor<G>::Visit(const qn2dArc<double>& arc)
{
    if constexpr (std::is_same<G, qn2dArc<double>>::value)
        m_result = AreArcsTwins(arc, m_template);
    else
        m_result = false;
}

template <typename G> void IsTemplateGeometryWithinToleranceVisitor<G>::Visit(const qn2dLine<double>& line)
{
    if constexpr (std::is_same<G, qn2dLine<double>>::value)
        m_result = AreLinesTwins(line, m_template);
    else
        m_result = false;
}

// Points are never twins.
template <typename G> void IsTemplateGeometryWithinToleranceVisitor<G>::Visit(const qn2dPoint<double>&)
{
    m_result = false;
}

template class IsTemplateGeometryWithinToleranceVisitor<qn2dPoint<double>>;
template class IsTemplateGeometryWithinToleranceVisitor<qn2dLine<double>>;
template class IsTemplateGeometryWithinToleranceVisitor<qn2dArc<double>>;
template class IsTemplateGeometryWithinToleranceVisitor<qn2dContour<double>>;

bool IsTwin(const qn2dGeometry<double>& a, const qn2dGeometry<double>& b)
{
    // Lines and arcs of exactly those types are compared as the visitors compare them.
    const qn2dLine<double>* lineA = nullptr;
    const qn2dArc<double>* arcA = nullptr;
    const qn2dLine<double>* lineB = nullptr;
    const qn2dArc<double>* arcB = nullptr;
    if (detail::IsExactly<qn2dLine<double>>(a))
        lineA = static_cast<const qn2dLine<double>*>(&a);
    else if (detail::IsExactly<qn2dArc<double>>(a))
        arcA = static_cast<const qn2dArc<double>*>(&a);
    if (detail::IsExactly<qn2dLine<double>>(b))
        lineB = static_cast<const qn2dLine<double>*>(&b);
    else if (detail::IsExactly<qn2dArc<double>>(b))
        arcB = static_cast<const qn2dArc<double>*>(&b);
    if ((lineA != nullptr || arcA != nullptr) && (lineB != nullptr || arcB != nullptr))
    {
        if (lineA != nullptr && lineB != nullptr)
            return AreLinesTwins<ExactLine>(*lineA, *lineB);
        if (arcA != nullptr && arcB != nullptr)
            return AreArcsTwins(*arcA, *arcB);
        return false;
    }
    TwinCheckVisitor<double> visitor(a);
    b.AcceptVisitor(visitor);
    return visitor.GetResult();
}
} // namespace cadcam
