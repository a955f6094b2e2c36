/*
 * Classifies how a contour meets a straight line at each intersection record: passing through,
 * touching, or running along it. qnvContourElements first flattens the contour into lines and arcs
 * with radians, boxes and lengths. The classifier then compares the sides of the line towards
 * which the tangents point. Code 1 is a crossing and 2 a touch; 3 and 4 belong to stretches on the
 * line, where 3 means that the contour leaves on the side opposite to the one it came from. A
 * record at a vertex involves both adjoining elements, and a stretch may use up several records,
 * reported through stretchEnd.
 */
#include <qnArdevalCore/turning/qnvContourCrossingClassifier.h>

#include <qnArdevalCore/engine/qnArdevalException.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dArcOrLineVisitor.h>
#include <cadcam/qn2dLine.h>

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace
{
template <typename T> T Epsilon()
{
    return cadcam::qn2dTolerance<T>::kTolerance;
}

template <typename T> T DistanceSquared(const cadcam::qnTPoint2d<T>& a, const cadcam::qnTPoint2d<T>& b)
{
    const T dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace

// ---------------------------------------------------------------- elements

template <typename T> typename qnvContourElement<T>::Point qnvContourElement<T>::TangentAt(T t) const
{
    // The tangent is not normalised: for a line it has the element's length whatever t is, for an
    // arc the length of the radius.
    if (!isArc)
        return Point(end.x - start.x, end.y - start.y);
    const T eps = Epsilon<T>();
    Point v;
    // At the ends the stored points are used instead of a rotation, so no trigonometric rounding
    // enters where the side of the line is most delicate.
    if (std::fabs(t - T(1)) <= eps)
        v = Point(end.x - center.x, end.y - center.y);
    else if (std::fabs(t) <= eps)
        v = Point(start.x - center.x, start.y - center.y);
    else
    {
        const T angle = sweepAngle * t;
        const T c = std::cos(angle), s = std::sin(angle);
        const Point r(start.x - center.x, start.y - center.y);
        v = Point(c * r.x - s * r.y, s * r.x + c * r.y);
    }
    // The radius vector is turned a quarter towards the sweep. For a radius vector (2, 0) a
    // positive sweep gives (0, 2) and a negative one (0, -2).
    return sweepAngle < T(0) ? Point(v.y, -v.x) : Point(-v.y, v.x);
}

template <typename T> void qnvContourElements<T>::Assign(const cadcam::qn2dContour<T>& contour)
{
    m_elements.clear();
    m_length = T(0);
    // The box starts inverted so that the first element replaces it; an empty contour keeps it
    // that way.
    m_lower = Point(std::numeric_limits<T>::max(), std::numeric_limits<T>::max());
    m_upper = Point(-std::numeric_limits<T>::max(), -std::numeric_limits<T>::max());
    const T toRadians = T(misc::kPi / 180.0);
    for (const typename cadcam::qn2dContour<T>::GeometryPointer& member : contour)
    {
        cadcam::qn2dArcOrLineVisitor<T> kind;
        member->AcceptVisitor(kind);
        Element e;
        if (const cadcam::qn2dLine<T>* line = kind.GetLine())
        {
            e.start = line->GetStartPoint();
            e.end = line->GetEndPoint();
            e.length = std::hypot(e.end.x - e.start.x, e.end.y - e.start.y);
            e.lower = Point(std::min(e.start.x, e.end.x), std::min(e.start.y, e.end.y));
            e.upper = Point(std::max(e.start.x, e.end.x), std::max(e.start.y, e.end.y));
        }
        else
        {
            const cadcam::qn2dArc<T>& arc = *kind.GetArc();
            e.isArc = true;
            e.start = arc.GetStartPoint();
            e.end = arc.GetEndPoint();
            e.center = arc.GetCenter();
            e.radius = arc.GetRadius();
            e.startAngle = arc.GetStartAngle() * toRadians;
            e.sweepAngle = arc.GetSweepAngle() * toRadians;
            e.length = std::fabs(e.sweepAngle) * e.radius;
            // The box of the full circle encloses the arc whatever its sweep, which saves
            // searching for the extreme points.
            e.lower = Point(e.center.x - e.radius, e.center.y - e.radius);
            e.upper = Point(e.center.x + e.radius, e.center.y + e.radius);
        }
        m_length += e.length;
        m_lower = Point(std::min(m_lower.x, e.lower.x), std::min(m_lower.y, e.lower.y));
        m_upper = Point(std::max(m_upper.x, e.upper.x), std::max(m_upper.y, e.upper.y));
        m_elements.push_back(e);
    }
    // The contour's box is that of its geometry, tighter than the circles.
    if (!m_elements.empty())
    {
        const auto& box = contour.GetBoundingBox();
        m_lower = box.min;
        m_upper = box.max;
    }
    // Closure is tested by exact equality without tolerance, so even a rounding gap between the
    // last end and the first start makes the contour open.
    m_closed = !m_elements.empty() && m_elements.back().end.x == m_elements.front().start.x &&
               m_elements.back().end.y == m_elements.front().start.y;
}

// Reflects the stored geometry about the x axis. The order of the elements stays the same, so the
// direction of travel turns round and GetSignedArea changes sign.
template <typename T> void qnvContourElements<T>::MirrorY()
{
    for (Element& e : m_elements)
    {
        e.start.y = -e.start.y;
        e.end.y = -e.end.y;
        e.center.y = -e.center.y;
        e.startAngle = -e.startAngle;
        e.sweepAngle = -e.sweepAngle;
        // Negation swaps the bounds, so the old upper value is read before it is overwritten: the
        // range 1 to 3 becomes -3 to -1.
        const T lowerY = -e.upper.y;
        e.upper.y = -e.lower.y;
        e.lower.y = lowerY;
    }
    const T lowerY = -m_upper.y;
    m_upper.y = -m_lower.y;
    m_lower.y = lowerY;
}

// Sums the cross products of the chords and adds the circular segment between each arc and its
// chord. Two half circles of radius 1 about the origin have zero cross products and add pi each,
// so half the sum is pi. Counter-clockwise travel is positive, and the contour has to be closed
// for the result to be an area.
template <typename T> T qnvContourElements<T>::GetSignedArea() const
{
    T twice = T(0);
    for (const Element& e : m_elements)
    {
        twice += e.start.x * e.end.y - e.start.y * e.end.x;
        if (e.isArc)
            twice += e.radius * e.radius * (e.sweepAngle - std::sin(e.sweepAngle));
    }
    return twice / T(2);
}

// ---------------------------------------------------------------- classifier

template <typename T>
qnvContourCrossingClassifier<T>::qnvContourCrossingClassifier(const qnvContourElements<T>& contour,
                                                              const Point& lineStart, const Point& lineEnd,
                                                              const Records& records)
    : m_contour(contour), m_records(records)
{
    Point d(lineEnd.x - lineStart.x, lineEnd.y - lineStart.y);
    const T length = std::hypot(d.x, d.y);
    // A line of zero length keeps a zero direction and normal instead of dividing by zero.
    if (length != T(0))
        d = Point(d.x / length, d.y / length);
    m_direction = d;
    m_normal = Point(-d.y, d.x);
}

// To start a new stretch, stretchEnd must be the end iterator of the records; any other value
// means that a stretch is already open. If the record opens one, stretchEnd comes back as its last
// record and tangent as the tangent there.
template <typename T>
int qnvContourCrossingClassifier<T>::Classify(Iterator current, Point& tangent, Iterator& stretchEnd,
                                              Point& stretchTangent) const
{
    bool closes = false;
    return ClassifyImpl(current, tangent, stretchEnd, stretchTangent, closes);
}

template <typename T>
int qnvContourCrossingClassifier<T>::ClassifyImpl(Iterator current, Point& tangent, Iterator& stretchEnd,
                                                  Point& stretchTangent, bool& closesStretch) const
{
    closesStretch = false;
    const T eps = Epsilon<T>();
    const std::int32_t index = current->element;
    const qnvContourElement<T>& e = m_contour[static_cast<std::size_t>(index)];
    T t = current->elementParameter;
    // A parameter that rounding has pushed just outside 0 to 1 is put back on the end of the
    // element.
    if (std::fabs(t) <= eps && t < T(0))
        t = T(0);
    if (std::fabs(t - T(1)) <= eps && t > T(1))
        t = T(1);
    tangent = e.TangentAt(t);
    const T tolerance = e.isArc ? T(1.5) * eps : eps;
    const std::int32_t count = static_cast<std::int32_t>(m_contour.size());
    // Vertices are recognised by distance and not by parameter. The neighbour index wraps at both
    // ends, so the first element follows the last.
    if (DistanceSquared(e.start, current->point) <= tolerance * tolerance)
        return ClassifyVertex(index == 0 ? count - 1 : index - 1, index, tangent, current, stretchEnd,
                              stretchTangent, closesStretch);
    if (DistanceSquared(e.end, current->point) <= tolerance * tolerance)
        return ClassifyVertex(index, index + 1 == count ? 0 : index + 1, tangent, current, stretchEnd,
                              stretchTangent, closesStretch);
    return ClassifyInterior(e, tangent);
}

template <typename T>
int qnvContourCrossingClassifier<T>::ClassifyInterior(const qnvContourElement<T>& element, const Point& tangent) const
{
    const T eps = Epsilon<T>();
    if (std::fabs(Side(tangent)) > eps)
        return 1;
    // The tangent lies along the line here. If it does so at both ends of the element too, the
    // element counts as running along the line; otherwise it touches at this point.
    if (std::fabs(Side(element.TangentAt(T(0)))) <= eps && std::fabs(Side(element.TangentAt(T(1)))) <= eps)
        return 4;
    return 2;
}

// Gives the side of a tangent, but zero for a straight element whose far end is also an
// intersection record. Both ends are then on the line, so the element lies on it even if rounding
// left a small side value.
template <typename T>
T qnvContourCrossingClassifier<T>::SideAtFarEnd(Iterator current, const Point& tangent,
                                                const qnvContourElement<T>& element, bool atEnd) const
{
    const T side = Side(tangent);
    if (element.isArc || side == T(0))
        return side;
    const Point& far = atEnd ? element.end : element.start;
    const T eps2 = Epsilon<T>() * Epsilon<T>();
    for (Iterator r = current + 1; r != m_records.end(); ++r)
        if (DistanceSquared(r->point, far) <= eps2)
            return T(0);
    for (Iterator r = m_records.begin(); r != current; ++r)
        if (DistanceSquared(r->point, far) <= eps2)
            return T(0);
    return side;
}

template <typename T>
int qnvContourCrossingClassifier<T>::ClassifyVertex(std::int32_t a, std::int32_t b, Point& tangent, Iterator current,
                                                    Iterator& stretchEnd, Point& stretchTangent,
                                                    bool& closesStretch) const
{
    const qnvContourElement<T>& A = m_contour[static_cast<std::size_t>(a)];
    const qnvContourElement<T>& B = m_contour[static_cast<std::size_t>(b)];
    Point tB = B.TangentAt(T(0)), tA = A.TangentAt(T(1));
    T sB = SideAtFarEnd(current, tB, B, true), sA = SideAtFarEnd(current, tA, A, false);
    // Both tangents follow the direction of travel, so equal signs mean that the contour goes
    // through. Sides 0.5 and 0.3 give a crossing, 0.5 and -0.3 a touch.
    if (sA * sB > T(0))
        return 1;
    if (sA * sB < T(0))
        return 2;
    // A zero side at the vertex may just be an arc that is tangent there, so its other end is
    // tried. A straight element has the same tangent at both ends and stays zero.
    if (sA == T(0))
        tA = A.TangentAt(T(0));
    if (sB == T(0))
        tB = B.TangentAt(T(1));
    sB = SideAtFarEnd(current, tB, B, true);
    sA = SideAtFarEnd(current, tA, A, false);
    if (sA * sB > T(0))
        return 1;
    // When exactly one neighbouring record is an interior crossing on a or b, the touch becomes a
    // crossing; with both or neither it remains a touch.
    if (sA * sB < T(0))
        return IsInteriorCrossingNext(current, a, b) == IsInteriorCrossingPrevious(current, a, b) ? 2 : 1;
    if (sA == T(0) && sB == T(0))
        return 4;
    // The line runs along exactly one of A and B; t* belongs to the one that leaves it.
    const Point leaving = sB == T(0) ? tA : tB;
    // This vertex ends a stretch that is already open. The tangent stored when it was opened is
    // compared with the one here: the same side gives 3, opposite sides give 4.
    if (stretchEnd != m_records.end())
    {
        closesStretch = true;
        return Side(stretchTangent) * Side(leaving) > T(0) ? 3 : 4;
    }
    stretchTangent = leaving;
    // Marking the stretch as open before the scan makes the nested calls take the closing branch,
    // so they do not start a scan of their own.
    stretchEnd = current;
    int result = 0;
    for (Iterator r = current + 1; r != m_records.end(); ++r)
    {
        Point scratch(T(0), T(0));
        bool closes = false;
        const int code = ClassifyImpl(r, scratch, stretchEnd, stretchTangent, closes);
        // Vertices inside the stretch give 4 and let the scan go on. It stops at the first record
        // off the line, and the last accepted record supplies the result.
        if (code != 3 && code != 4)
            break;
        result = code;
        tangent = scratch;
        stretchEnd = r;
        // A later record that meets the line again starts a stretch of its own.
        if (closes)
            break;
    }
    // An opened stretch needs at least one later record to end it, so finding none is an error.
    if (result == 0)
        throw qnArdevalException(kRevolvedIntersectionMultiplicity);
    return result;
}

template <typename T>
bool qnvContourCrossingClassifier<T>::IsInteriorCrossing(Iterator record, std::int32_t a, std::int32_t b) const
{
    const T eps = Epsilon<T>();
    const T m = record->elementParameter;
    // Records of other elements and those at an element's end are refused, because a vertex is not
    // an interior crossing.
    if ((record->element != a && record->element != b) || std::fabs(m) <= eps || std::fabs(m - T(1)) <= eps)
        return false;
    Point scratch(T(0), T(0));
    Point scratchTangent(T(0), T(0));
    // A valid iterator instead of the end marks a stretch as open, so this check cannot begin
    // scanning for one.
    Iterator scratchEnd = record;
    return Classify(record, scratch, scratchEnd, scratchTangent) == 1;
}

template <typename T>
bool qnvContourCrossingClassifier<T>::IsInteriorCrossingNext(Iterator current, std::int32_t a, std::int32_t b) const
{
    return current + 1 != m_records.end() && IsInteriorCrossing(current + 1, a, b);
}

template <typename T>
bool qnvContourCrossingClassifier<T>::IsInteriorCrossingPrevious(Iterator current, std::int32_t a,
                                                                 std::int32_t b) const
{
    return current != m_records.begin() && IsInteriorCrossing(current - 1, a, b);
}

// The member templates are defined in this source file, so the types to be used elsewhere have to
// be instantiated here.
template struct qnvContourElement<float>;
template struct qnvContourElement<double>;
template class qnvContourElements<float>;
template class qnvContourElements<double>;
template class qnvContourCrossingClassifier<float>;
template class qnvContourCrossingClassifier<double>;
} // namespace Ardeval
