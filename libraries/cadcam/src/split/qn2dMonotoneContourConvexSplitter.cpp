/*
 * Divides a contour that runs upward in y into consecutive convex or y-convex parts. SplitConvex
 * and SplitYConvex pick a checker and hand it to SplitWith, which sets the tolerances and visits
 * the members in order. The Visit overloads break them down into lines and counter-clockwise arcs,
 * and PlaceGeometry appends each to the current part or starts a new one. The checker remembers
 * the direction reached so far, so members must arrive in contour order. m_checker, m_parts and
 * the tolerances are shared state, so one splitter object can run one split at a time.
 */
#include "cadcam/qn2dMonotoneContourConvexSplitter.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dDerivativeCalculator.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPolyLine.h"
#include "cadcam/qnGeometryPolygonizer.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
constexpr double kTolerance = 1e-12;
// The single-precision value of 1e-6, as the derived point tolerance has always used.
constexpr double kRelativePointTolerance = 9.999999974752427e-7;

// Clears the checker pointer however the split ends.
template <typename Checker> class CheckerScope
{
public:
    // Holds a reference to the member pointer itself. The checker is a local variable of the
    // calling function, so the pointer must be cleared before that function ends, also when a
    // visit throws.
    CheckerScope(Checker*& slot, Checker& checker) : m_slot(slot) { m_slot = &checker; }
    ~CheckerScope() { m_slot = nullptr; }
    // A copy would clear the pointer in its own destructor while the split is still running.
    CheckerScope(const CheckerScope&) = delete;
    CheckerScope& operator=(const CheckerScope&) = delete;

private:
    Checker*& m_slot;
};
} // namespace

template <typename T>
qn2dMonotoneContourConvexSplitter<T>::ConvexChecker::ConvexChecker(const qn2dContour<T>& contour)
{
    qn2dDerivativeCalculator<T> calculator;
    contour.AcceptVisitor(calculator);
    m_direction = calculator.GetStartDerivative();
}

// Accepts geometry whose start and end directions both turn left from the previous end direction
// by at most a quarter turn. After (1, 0), the direction (0, 1) passes and (0, -1) does not. A
// half circle starting along (1, 0) ends along (-1, 0) and is refused as well.
template <typename T> bool qn2dMonotoneContourConvexSplitter<T>::ConvexChecker::Check(const qn2dGeometry<T>& geometry)
{
    qn2dDerivativeCalculator<T> calculator;
    geometry.AcceptVisitor(calculator);
    const qnTPoint2d<T> s = calculator.GetStartDerivative().GetPosition();
    const qnTPoint2d<T> e = calculator.GetEndDerivative().GetPosition();
    const qnTPoint2d<T> t = m_direction.GetPosition();
    const bool accepted = s.Cross(t) <= T(kTolerance) && s.Dot(t) >= T(-kTolerance) && e.Cross(t) <= T(kTolerance) &&
                          e.Dot(t) >= T(-kTolerance);
    // Updated after a refusal too, because the refused geometry opens the next part and its
    // successor is compared with it.
    m_direction.SetPosition(e);
    return accepted;
}

// Looks at the sign of the x direction alone. Within a part the path may change once from right to
// left; turning right again ends the part. Lines with x directions 1, -1, 1 give accept, accept,
// refuse, and the third sets the state back to moving right.
template <typename T> bool qn2dMonotoneContourConvexSplitter<T>::YConvexChecker::Check(const qn2dGeometry<T>& geometry)
{
    qn2dDerivativeCalculator<T> calculator;
    geometry.AcceptVisitor(calculator);
    const T sx = calculator.GetStartDerivative().GetPosition().x;
    const T ex = calculator.GetEndDerivative().GetPosition().x;
    if (m_movingRight)
    {
        if (sx >= T(-kTolerance) && ex >= T(-kTolerance))
            return true;
        if (ex >= T(-kTolerance))
        {
            m_movingRight = true;
            return false;
        }
        m_movingRight = false;
        return true;
    }
    if (sx <= T(kTolerance) && ex <= T(kTolerance))
        return true;
    m_movingRight = ex >= T(-kTolerance);
    return false;
}

template <typename T>
typename qn2dMonotoneContourConvexSplitter<T>::PartsPointer qn2dMonotoneContourConvexSplitter<T>::SplitWith(
    CheckerBase& checker, const qn2dContour<T>& contour, T polygonizationTolerance, T pointTolerance)
{
    m_polygonizationTolerance = polygonizationTolerance;
    InitPointTolerance(contour, pointTolerance);
    CheckerScope<CheckerBase> scope(m_checker, checker);
    return SplitWithChecker(contour);
}

template <typename T>
typename qn2dMonotoneContourConvexSplitter<T>::PartsPointer qn2dMonotoneContourConvexSplitter<T>::SplitConvex(
    const qn2dContour<T>& contour, T polygonizationTolerance, T pointTolerance)
{
    // An empty contour has no start direction for the checker, so the result is one part holding
    // an empty copy.
    if (contour.empty())
        return PartsPointer(new Parts(1, ContourPointer(new qn2dContour<T>(contour))));
    ConvexChecker checker(contour);
    return SplitWith(checker, contour, polygonizationTolerance, pointTolerance);
}

template <typename T>
typename qn2dMonotoneContourConvexSplitter<T>::PartsPointer qn2dMonotoneContourConvexSplitter<T>::SplitYConvex(
    const qn2dContour<T>& contour, T polygonizationTolerance, T pointTolerance)
{
    if (contour.empty())
        return PartsPointer(new Parts(1, ContourPointer(new qn2dContour<T>(contour))));
    YConvexChecker checker;
    return SplitWith(checker, contour, polygonizationTolerance, pointTolerance);
}

// A tolerance of zero or less asks for a derived one, taken from the longer side of the bounding
// box: 200 by 50 gives about 2e-4.
template <typename T>
void qn2dMonotoneContourConvexSplitter<T>::InitPointTolerance(const qn2dContour<T>& contour, T requestedTolerance)
{
    if (requestedTolerance > T(0))
    {
        m_pointTolerance = requestedTolerance;
        return;
    }
    const qn2dBoundingBox<T>& box = contour.GetBoundingBox();
    box.CheckInitialized();
    m_pointTolerance = std::max(box.max.x - box.min.x, box.max.y - box.min.y) * T(kRelativePointTolerance);
}

template <typename T>
typename qn2dMonotoneContourConvexSplitter<T>::PartsPointer
qn2dMonotoneContourConvexSplitter<T>::SplitWithChecker(const qn2dContour<T>& contour)
{
    m_parts.clear();
    if (!contour.empty())
    {
        // Starting from the contour's own start point keeps the first member from looking like a
        // gap.
        m_currentEndPoint.SetPosition(contour.GetStartPoint());
        for (const auto& member : contour)
            (*member).AcceptVisitor(*this);
    }
    if (!m_parts.empty() && m_parts.back()->empty())
        m_parts.pop_back();
    // If all members were skipped as points or tiny pieces, the list is empty, unlike the single
    // part returned for an empty contour.
    PartsPointer result(new Parts(m_parts));
    m_parts.clear();
    return result;
}

template <typename T>
void qn2dMonotoneContourConvexSplitter<T>::PlaceGeometry(const misc::qnAutoPointer<qn2dGeometry<T>>& geometry)
{
    // Visiting outside SplitConvex or SplitYConvex has no shape test to ask.
    if (m_checker == nullptr)
        throw misc::qnException(0, misc::MakeErrorMessage("cadcam::qn2dMonotoneContourConvexSplitter::PlaceGeometry",
                                                           L"No split is running."));
    if (m_parts.empty())
        m_parts.push_back(ContourPointer(new qn2dContour<T>()));
    const qnTPoint2d<T>& start = geometry->GetStartPoint();
    const qnTPoint2d<T>& end = m_currentEndPoint.GetPosition();
    bool accepted = false;
    // A gap always starts a new part; the checker is not asked.
    if (std::fabs(start.x - end.x) <= m_pointTolerance && std::fabs(start.y - end.y) <= m_pointTolerance)
        accepted = m_checker->Check(*geometry);
    // The refused geometry goes into the new part. If the current part is still empty it is used
    // instead, so a refused first member leaves no empty part behind.
    if (!accepted && !m_parts.back()->empty())
        m_parts.push_back(ContourPointer(new qn2dContour<T>()));
    m_currentEndPoint.SetPosition(geometry->GetEndPoint());
    m_parts.back()->AddGeometry(geometry);
}

// The chords go through the line overload one by one, so each is checked for running upward and
// may start a part of its own.
template <typename T> void qn2dMonotoneContourConvexSplitter<T>::VisitPolygonized(const qn2dGeometry<T>& geometry)
{
    qn2dPolyLine<T> polyLine;
    Polygonize(geometry, polyLine, m_polygonizationTolerance);
    Visit(polyLine);
}

template <typename T> void qn2dMonotoneContourConvexSplitter<T>::Visit(const qn2dCurve<T>& curve)
{
    VisitPolygonized(curve);
}

template <typename T> void qn2dMonotoneContourConvexSplitter<T>::Visit(const qn2dPolyLine<T>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        Visit(qn2dLine<T>(points[i], points[i + 1]));
}

template <typename T> void qn2dMonotoneContourConvexSplitter<T>::Visit(const qn2dClosedContour<T>& closedContour)
{
    Visit(static_cast<const qn2dContour<T>&>(closedContour));
}

template <typename T> void qn2dMonotoneContourConvexSplitter<T>::Visit(const qn2dContour<T>& contour)
{
    for (const auto& member : contour)
        (*member).AcceptVisitor(*this);
}

// Arcs with almost no radius or sweep are dropped. A clockwise arc bends right, against the left
// turns that ConvexChecker accepts, so it is replaced by chords. Other arcs are placed whole
// without a test of their y direction, so they must already be y-monotone.
template <typename T> void qn2dMonotoneContourConvexSplitter<T>::Visit(const qn2dArc<T>& arc)
{
    const T sweep = arc.GetSweepAngle();
    if (std::fabs(arc.GetRadius()) <= T(kTolerance) || std::fabs(sweep) <= T(kTolerance))
        return;
    if (sweep < T(-kTolerance))
    {
        VisitPolygonized(arc);
        return;
    }
    PlaceGeometry(misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dArc<T>(arc)));
}

// A line within the point tolerance in both x and y is dropped without moving m_currentEndPoint;
// the next start is still compared with the last placed end. Horizontal lines pass, falling ones
// throw.
template <typename T> void qn2dMonotoneContourConvexSplitter<T>::Visit(const qn2dLine<T>& line)
{
    const qnTPoint2d<T>& s = line.GetStartPoint();
    const qnTPoint2d<T>& e = line.GetEndPoint();
    if (std::fabs(s.x - e.x) <= m_pointTolerance && std::fabs(s.y - e.y) <= m_pointTolerance)
        return;
    if (e.y < s.y - T(kTolerance))
        throw misc::qnException(0, misc::qnstring(L"Line is not y-monotone! Can't split contour into convex parts."));
    PlaceGeometry(misc::qnAutoPointer<qn2dGeometry<T>>(new qn2dLine<T>(line)));
}

template <typename T> void qn2dMonotoneContourConvexSplitter<T>::Visit(const qn2dPoint<T>&)
{
}

template class qn2dMonotoneContourConvexSplitter<double>;
} // namespace cadcam
