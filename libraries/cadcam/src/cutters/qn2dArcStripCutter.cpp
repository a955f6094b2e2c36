/*
 * Works out which parts of a line or arc lie farther than a given distance from a source arc; the
 * region removed is a ring sector between radius r - d and r + d. The constructor fixes the two
 * bounding arcs, and the crossing search, the point test and the outline derive from them. The
 * inflated cutter base drives the sequence: boundary test, crossing parameters, then IsInside for
 * the middle of each interval. The outline is made on demand and also feeds the bounding box.
 */
#include "cadcam/qn2dArcStripCutter.h"

#include "cadcam/qn2dGeometryEqualityChecker.h"
#include "misc/qnFastTrig.h"
#include "cadcam/qnIsIntersect.h"

#include <algorithm>
#include <cmath>

namespace intersect
{
namespace
{
template <typename T> cadcam::qn2dArc<T> WithRadius(const cadcam::qn2dArc<T>& arc, T radius)
{
    cadcam::qn2dArc<T> copy(arc);
    copy.SetRadius(radius);
    return copy;
}

template <typename T> cadcam::qn2dArc<T> MakeInnerArc(const cadcam::qn2dArc<T>& arc, T distance)
{
    const T r = arc.GetRadius();
    // With r = 10, a distance of 3 gives an inner radius of 7, while 12 would give -2 and takes
    // this branch. The zero-radius arc keeps the angles but has both end points at the centre, so
    // the radial sides start at the apex.
    if (distance >= r - cadcam::qn2dTolerance<T>::kTolerance)
    {
        // The strip reaches the centre: a circular sector.
        const cadcam::qnTPoint2d<T>& c = arc.GetCenter();
        return cadcam::qn2dArc<T>(c, T(0), arc.GetStartAngle(), arc.GetSweepAngle(), c, c);
    }
    return WithRadius(arc, r - distance);
}

template <typename T> misc::qnAutoPointer<cadcam::qn2dGeometry<T>> Own(cadcam::qn2dGeometry<T>* geometry)
{
    return misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(geometry);
}
} // namespace

template <typename T>
qn2dArcStripCutter<T>::qn2dArcStripCutter(const cadcam::qn2dArc<T>& arc, T d)
    : distance(d), sourceArc(arc), innerArc(MakeInnerArc(arc, d)),
      outerArc(WithRadius(arc, arc.GetRadius() + d))
{
}

template <typename T> qn2dArcStripCutter<T>::~qn2dArcStripCutter() = default;

template <typename T> void qn2dArcStripCutter<T>::CalculateBoundingBox()
{
    this->isBoundingBoxValid = true;
    this->boundingBox = this->GetOutline().GetBoundingBox();
}

// Each outline piece visits a checker that holds the geometry, and one match is enough. A match
// makes the cutter keep the whole geometry without looking at crossings.
template <typename T>
template <typename G>
bool qn2dArcStripCutter<T>::IsBoundaryElement(const G& geometry) const
{
    qn2dGeometryEqualityChecker<const G> checker(geometry);
    for (const typename cadcam::qn2dContour<T>::GeometryPointer& piece : this->GetOutline())
    {
        piece->AcceptVisitor(checker);
        if (checker.IsEqual())
            return true;
    }
    return false;
}

template <typename T> bool qn2dArcStripCutter<T>::IsOnBoundary(const cadcam::qn2dArc<T>& arc) const
{
    return IsBoundaryElement(arc);
}

template <typename T> bool qn2dArcStripCutter<T>::IsOnBoundary(const cadcam::qn2dLine<T>& line) const
{
    return IsBoundaryElement(line);
}

template <typename T> void qn2dArcStripCutter<T>::CreateOutline()
{
    misc::qnAutoPointer<cadcam::qn2dContour<T>> outline(new cadcam::qn2dContour<T>());
    outline->AddGeometry(Own<T>(new cadcam::qn2dArc<T>(innerArc)));
    // Both sides run from the inner arc outwards and the outer arc keeps its own direction, so
    // consecutive pieces do not necessarily join end to start.
    outline->AddGeometry(Own<T>(new cadcam::qn2dLine<T>(innerArc.GetEndPoint(), outerArc.GetEndPoint())));
    outline->AddGeometry(Own<T>(new cadcam::qn2dArc<T>(outerArc)));
    outline->AddGeometry(Own<T>(new cadcam::qn2dLine<T>(innerArc.GetStartPoint(), outerArc.GetStartPoint())));
    this->boundary = outline;
}

template <typename T>
template <typename G>
std::vector<T> qn2dArcStripCutter<T>::CrossingParameters(const G& geometry) const
{
    std::vector<T> parameters;
    const cadcam::qn2dLine<T> startSide(innerArc.GetStartPoint(), outerArc.GetStartPoint());
    const cadcam::qn2dLine<T> endSide(innerArc.GetEndPoint(), outerArc.GetEndPoint());
    const cadcam::qn2dGeometry<T>& tested = geometry;
    // The inner arc of a sector is a point at the apex: the engine cannot take
    // its parameters, and both radial sides start there and report that crossing.
    if (innerArc.GetRadius() != T(0))
        cadcam::qnIsIntersect::FindIntersection(tested, innerArc, parameters);
    const cadcam::qn2dGeometry<T>* sides[3] = {&outerArc, &startSide, &endSide};
    for (const cadcam::qn2dGeometry<T>* side : sides)
        cadcam::qnIsIntersect::FindIntersection(tested, *side, parameters);
    // The ends close the first and last interval. A line crossing the strip at 0.3 and 0.6 yields
    // 0, 0.3, 0.6, 1.
    parameters.push_back(T(0));
    parameters.push_back(T(1));
    SortUniqueParameters(parameters);
    return parameters;
}

template <typename T>
std::vector<T> qn2dArcStripCutter<T>::GetIntersectionParameters(const cadcam::qn2dArc<T>& arc)
{
    return CrossingParameters(arc);
}

template <typename T>
std::vector<T> qn2dArcStripCutter<T>::GetIntersectionParameters(const cadcam::qn2dLine<T>& line)
{
    return CrossingParameters(line);
}

// Points on the edge count as inside, since each comparison is widened by the tolerance. For a
// sector the inner radius is 0 and the last distance test cannot reject anything.
template <typename T> bool qn2dArcStripCutter<T>::IsInside(const cadcam::qnTPoint2d<T>& point) const
{
    const T tol = cadcam::qn2dTolerance<T>::kTolerance;
    const T sweep = sourceArc.GetSweepAngle();
    // The counter-clockwise angular range [start, start + |sweep|] of the arc.
    T start = sourceArc.GetStartAngle() + std::min(sweep, T(0));
    // A start of 30 with a sweep of -60 gives -30, normalised to 330, and an end of 390. A point
    // at 10 degrees is then lifted to 370 by the loop below and falls within the range.
    misc::NormalizeAngle360(start);
    const T end = start + std::fabs(sweep);
    T angle = cadcam::qnTPoint2d<T>::GetAngleDeg(point - sourceArc.GetCenter());
    while (angle < start - tol)
        angle += T(360);
    if (angle > end + tol)
        return false;
    if ((point - outerArc.GetCenter()).GetLength() > outerArc.GetRadius() + tol)
        return false;
    if ((point - innerArc.GetCenter()).GetLength() < innerArc.GetRadius() - tol)
        return false;
    return true;
}

template class qn2dArcStripCutter<float>;
template class qn2dArcStripCutter<double>;
} // namespace intersect
