/*
 * Locates a point against a set of geometries by counting what a ray towards larger x meets, and
 * cuts geometry into pieces fit for that count. The arc cutting goes through SplitArcInto, which
 * cuts at multiples of 90 degrees so that a piece's box is spanned by its two ends, up to a
 * tolerance. CountRightRayIntersection zeroes two counters and lets a RightRayIntersectionChecker,
 * which holds pointers to them, add the share of each piece from a list or a box tree.
 * GetPointLocation turns the counters into a location code. Cutting has to come before counting.
 */
#include "cadcam/qnRightRayIntersection.h"

#include "intersection/BoxTreeWalk.h"
#include "intersection/ContourSplit.h"
#include "intersection/GeometryKinds.h"
#include "intersection/RightRayStep.h"
#include "offset/InlineGeometry.h"
#include "queries/LargerScale.h"

#include "cadcam/qnBoxPruning.h"
#include "cadcam/qnGeometryUtils.h"
#include "cadcam/qnIsInside.h"
#include "cadcam/qnMinSquaredDistance.h"
#include "cadcam/qnScaleCalculator.h"
#include "misc/qnConstants.h"
#include "misc/qnFastTrig.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace cadcam
{
namespace
{
// Used in two ways: multiplied by the geometry's scale it is a length tolerance, and unscaled it
// is a margin in degrees in SplitArcInto.
template <typename T> struct SplitTolerance;
template <> struct SplitTolerance<float>
{
    static constexpr float value = 1e-6f;
};
template <> struct SplitTolerance<double>
{
    static constexpr double value = 1e-12;
};

// Hands each piece's centre, ends and direction to add, in travel order.
template <typename T, typename Add> void SplitArcInto(const qn2dArc<T>& arc, T tolerance, Add&& add)
{
    const T delta = SplitTolerance<T>::value;
    const T sweep = arc.GetSweepAngle();
    const T a1 = arc.GetStartAngle();
    const T a2 = a1 + sweep;
    const T lo = std::min(a1, a2);
    const T hi = std::max(a1, a2);
    // Zero for an arc without sweep. Then g stays 0 and the test in the loop cannot hold, as lo
    // equals hi, so the arc comes out as one piece from start to end.
    const T sigma = sweep > T(0) ? T(1) : (sweep < T(0) ? T(-1) : T(0));
    const qnTPoint2d<T>& c = arc.GetCenter();
    const T r = arc.GetRadius();

    // The ends and at most the 17 multiples of 90 degrees in [-720, 720], on the stack.
    qnTPoint2d<T> points[19];
    std::size_t count = 0;
    points[count++] = arc.GetStartPoint();
    // Along the arc's own direction, so the points come in travel order.
    for (int k = -720; k <= 720; k += 90)
    {
        // The sign flips the order for negative sweeps. Start 45 with sweep 180 is cut at 90 and
        // then 180; start 225 with sweep -180 is cut at 180 and then 90. Both give three pieces.
        const T g = static_cast<T>(k) * sigma;
        // Only angles strictly inside the sweep cut it; one that coincides with an end would add a
        // piece of no length.
        if (!(g - delta > lo && hi - delta > g))
            continue;
        // h is the angle from the cut to the nearer end of the arc, and chord the straight length
        // of the piece that would be split off there. A cut leaving a piece no longer than the
        // tolerance is skipped, so a piece may run past an extremum by that much.
        const T h = std::min(g - lo, hi - g);
        const T chord =
            T(2) * r * std::fabs(std::sin(static_cast<T>(h / T(2) * static_cast<T>(misc::kDegToRad))));
        if (chord <= tolerance)
            continue;
        points[count++] = qnTPoint2d<T>(c.x + r * misc::CosDeg(g), c.y + r * misc::SinDeg(g));
    }
    points[count++] = arc.GetEndPoint();

    // Neighbouring pieces get the very same point as end and start, so the chain has no gaps. The
    // last argument is the total number of pieces, known before the first one is handed over.
    for (std::size_t i = 1; i < count; ++i)
        add(c, points[i - 1], points[i], sigma == T(-1), count - 1);
}

template <typename T> std::vector<qn2dArc<T>> SplitArc(const qn2dArc<T>& arc, T tolerance)
{
    std::vector<qn2dArc<T>> pieces;
    SplitArcInto(arc, tolerance,
                 [&pieces](const qnTPoint2d<T>& c, const qnTPoint2d<T>& p, const qnTPoint2d<T>& q, bool cw,
                           std::size_t total) {
                     // Takes effect on the first call; later calls ask for the same capacity and
                     // change nothing.
                     pieces.reserve(total);
                     pieces.emplace_back(c, p, q, cw);
                 });
    return pieces;
}

// add(piece) for every monotone piece of the contour in travel order.
template <typename T, typename Add> void SplitContourInto(const qn2dContour<T>& contour, bool keepLines, Add&& add)
{
    // The tolerance follows the size of the whole contour, not of the single arc, so members are
    // all cut by the same measure.
    SplitterVisitor<T> splitter(GetGeometryScale(contour) * SplitTolerance<T>::value);
    for (const typename qn2dContour<T>::GeometryPointer& member : contour)
    {
        // A line stays whole; the splitter would only copy it.
        if (keepLines && typeid(*member) == typeid(qn2dLine<T>))
        {
            add(member);
            continue;
        }
        member->AcceptVisitor(splitter);
        // The splitter empties its list at the next visit, so add has to take what it needs from a
        // piece during the call.
        for (const misc::qnAutoPointer<qn2dGeometry<T>>& piece : splitter.GetPieces())
            add(piece);
    }
}

template <typename T> qn2dContour<T> SplitContour(const qn2dContour<T>& contour, bool keepLines = false)
{
    qn2dContour<T> result;
    SplitContourInto(contour, keepLines,
                     [&result](const misc::qnAutoPointer<qn2dGeometry<T>>& piece) { result.AddGeometry(piece); });
    return result;
}

// Handler given to the base class of both visitors below.
template <typename T> auto NotImplemented()
{
    return [](const qn2dGeometry<T>&) { detail::ThrowNotImplemented(); };
}
} // namespace

// Keeps the two counter addresses and adds through them later, so both must be valid and outlive
// the checker. The query box covers the ray: from slightly left of the point to 1e308, close to
// the largest double, and one tolerance above and below. A piece whose box misses it is off the
// ray.
template <typename T, template <typename> class P>
RightRayIntersectionChecker<T, P>::RightRayIntersectionChecker(const qnTPoint2d<T>& point, T tolerance,
                                                               std::uint64_t* crossings,
                                                               std::uint64_t* boundary)
    : m_point(point), m_tolerance(tolerance),
      m_queryBox(qnTPoint2d<double>(point.x - 2 * tolerance, point.y - tolerance),
                 qnTPoint2d<double>(1e308, point.y + tolerance)),
      m_crossings(crossings), m_boundary(boundary)
{
}

template <typename T, template <typename> class P>
RightRayIntersectionChecker<T, P>::~RightRayIntersectionChecker() = default;

template <typename T, template <typename> class P>
void RightRayIntersectionChecker<T, P>::ProcessElement(qn2dGeometry<T>& geometry)
{
    Process(geometry);
}

// Orders the ends by y, and by x when the heights are equal, so the result does not depend on the
// direction of travel. For ends (3,1) and (0,5) the low end is (3,1) and the x range is 0 to 3.
// That range comes from the ends alone, which is why an arc has to be cut at its extrema first.
template <typename T, template <typename> class P>
typename RightRayIntersectionChecker<T, P>::PieceFacts
RightRayIntersectionChecker<T, P>::FactsOf(const qn2dGeometry<T>& geometry)
{
    const qnTPoint2d<T>& a = geometry.GetStartPoint();
    const qnTPoint2d<T>& b = geometry.GetEndPoint();
    const bool aIsLow = a.y < b.y || (a.y == b.y && a.x < b.x);
    return PieceFacts{aIsLow ? a : b, aIsLow ? b : a, std::min(a.x, b.x), std::max(a.x, b.x),
                      geometry.GetBoundingBox()};
}

template <typename T, template <typename> class P>
void RightRayIntersectionChecker<T, P>::Process(const qn2dGeometry<T>& geometry)
{
    Process(geometry, FactsOf(geometry));
}

// Adds to the counters without resetting them. The facts must be those FactsOf gives for this same
// geometry; passing them in saves working them out again for repeated queries.
template <typename T, template <typename> class P>
void RightRayIntersectionChecker<T, P>::Process(const qn2dGeometry<T>& geometry, const PieceFacts& facts)
{
    detail::AddRightRayStep(m_point, m_tolerance, geometry, facts, *m_crossings, *m_boundary);
}

RightRayIntersectionCalculatorVisitor::RightRayIntersectionCalculatorVisitor(const qnTPoint2d<double>& point)
    : qn2dGeometryConstVisitorParam<double>(NotImplemented<double>()), m_point(point)
{
}

RightRayIntersectionCalculatorVisitor::~RightRayIntersectionCalculatorVisitor() = default;

// The result is left in m_x, which each visit overwrites.
void RightRayIntersectionCalculatorVisitor::Visit(const qn2dLine<double>& line)
{
    m_x = detail::LineRayAbscissa(m_point, line.GetStartPoint(), line.GetEndPoint());
}

// Solves the circle for x at the point's height and picks one of the two roots. With centre (0,0),
// radius 5 and height 3 the roots are -4 and 4; an arc from 90 to 180 has its middle at 135 and
// takes -4. The arc must already be monotone, since a wider one could hold both roots.
void RightRayIntersectionCalculatorVisitor::Visit(const qn2dArc<double>& arc)
{
    const qnTPoint2d<double>& c = arc.GetCenter();
    const double r = arc.GetRadius();
    const double dy = m_point.y - c.y;
    const double h = r * r - dy * dy;
    // A height slightly beyond the circle's top or bottom makes h negative; zero is used instead,
    // which gives the centre's x and avoids the root of a negative number.
    const double b = h > 0.0 ? std::sqrt(h) : 0.0;
    double middle = arc.GetStartAngle() + arc.GetSweepAngle() / 2.0;
    // Start plus half the sweep can fall outside one turn: 495 has to become 135 before it is
    // compared with 90 and 270.
    misc::NormalizeAngle360(middle);
    // A monotone arc lies within one quarter, so its middle tells the half of the circle.
    m_x = (90.0 <= middle && middle <= 270.0) ? c.x - b : c.x + b;
}

template <typename T>
SplitterVisitor<T>::SplitterVisitor(T tolerance)
    : qn2dGeometryConstVisitorParam<T>(NotImplemented<T>()), m_tolerance(tolerance)
{
}

template <typename T> SplitterVisitor<T>::~SplitterVisitor() = default;

// Replaces the pieces of the previous visit, so GetPieces reflects the last geometry visited only.
template <typename T> void SplitterVisitor<T>::Visit(const qn2dArc<T>& arc)
{
    m_pieces.clear();
    // Each piece made in its own heap object; a refused piece leaves no pieces, as before.
    try
    {
        SplitArcInto(arc, m_tolerance,
                     [this](const qnTPoint2d<T>& c, const qnTPoint2d<T>& p, const qnTPoint2d<T>& q, bool cw,
                            std::size_t) { m_pieces.emplace_back(new qn2dArc<T>(c, p, q, cw)); });
    }
    catch (...)
    {
        m_pieces.clear();
        throw;
    }
}

// A straight line has its extreme coordinates at its ends, so a single copy is the whole result.
template <typename T> void SplitterVisitor<T>::Visit(const qn2dLine<T>& line)
{
    m_pieces.clear();
    m_pieces.emplace_back(new qn2dLine<T>(line));
}

template <typename T> void SplitterVisitor<T>::Visit(const qn2dPoint<T>& point)
{
    m_pieces.clear();
    m_pieces.emplace_back(new qn2dPoint<T>(point));
}

// Here the tolerance is a length chosen by the caller, whereas the contour functions derive theirs
// from the contour's scale.
std::vector<qn2dArc<float>> SplitArcAtExtremumPoints(const qn2dArc<float>& arc, float tolerance)
{
    return SplitArc(arc, tolerance);
}

std::vector<qn2dArc<double>> SplitArcAtExtremumPoints(const qn2dArc<double>& arc, double tolerance)
{
    return SplitArc(arc, tolerance);
}

qn2dContour<float> SplitContourAtExtremumPoints(const qn2dContour<float>& contour)
{
    return SplitContour(contour);
}

qn2dContour<double> SplitContourAtExtremumPoints(const qn2dContour<double>& contour)
{
    return SplitContour(contour);
}

// Lines are passed on through the contour's own pointers instead of being replaced by new objects;
// arcs are cut as in SplitContourAtExtremumPoints.
qn2dContour<double> detail::SplitContourAtExtremumPointsKeepingLines(const qn2dContour<double>& contour)
{
    return SplitContour(contour, true);
}

std::vector<detail::InlineGeometry>
detail::SplitMembersAtExtremumPoints(const std::vector<const qn2dGeometry<double>*>& members)
{
    // A first pass finds one scale for the whole set before anything is cut. A scale of 1000 gives
    // a tolerance of 1e-9, applied to small arcs as well as large ones.
    double scale = 0.0;
    for (const qn2dGeometry<double>* member : members)
        scale = LargerScale(scale, GetGeometryScale(*member));
    // The splitter's pieces, made in place.
    const double tolerance = scale * SplitTolerance<double>::value;
    std::vector<InlineGeometry> result;
    // Mostly enough: an arc of the offset is rarely cut more than once.
    result.reserve(2 * members.size());
    for (const qn2dGeometry<double>* member : members)
    {
        // The exact type test is what makes the static_cast valid. Types other than line and arc
        // are refused here, points included, although SplitterVisitor accepts points.
        if (typeid(*member) == typeid(qn2dLine<double>))
            result.push_back(InlineGeometry::Make<qn2dLine<double>>(static_cast<const qn2dLine<double>&>(*member)));
        else if (typeid(*member) == typeid(qn2dArc<double>))
            SplitArcInto(static_cast<const qn2dArc<double>&>(*member), tolerance,
                         [&result](const qnTPoint2d<double>& c, const qnTPoint2d<double>& p,
                                   const qnTPoint2d<double>& q, bool cw, std::size_t)
                         { result.push_back(InlineGeometry::Make<qn2dArc<double>>(c, p, q, cw)); });
        else
            detail::ThrowNotImplemented();
    }
    return result;
}

// Adds behind whatever pieces already holds, so several contours can be collected in one vector.
void detail::AppendExtremumPiecesKeepingLines(const qn2dContour<double>& contour,
                                              std::vector<misc::qnAutoPointer<qn2dGeometry<double>>>& pieces)
{
    SplitContourInto(contour, true,
                     [&pieces](const misc::qnAutoPointer<qn2dGeometry<double>>& piece) { pieces.push_back(piece); });
}

template <typename T>
void qnIsInside<T>::CountRightRayIntersection(
    const qnTPoint2d<T>& point, const std::vector<boost::shared_ptr<qn2dGeometry<T>>>& geometries,
    T tolerance, std::uint64_t& crossings, std::uint64_t& boundary)
{
    // Ends must span the box, or the end-based facts would miss part of an arc: a half circle from
    // 0 to 180 degrees has both ends at the same height and its top between them. The check
    // precedes the reset, so the counters keep their old values when it throws.
    if (!AllBoxesSpannedByEndPoints(geometries))
        throw misc::qnException(
            0, misc::MakeErrorMessage("cadcam::qnIsInside<double>::CountRightRayIntersection",
                                      misc::qnstring(L"Bad input geomteries. Extremum points of every "
                                                     L"geometry must be in the endpoints.")));
    crossings = 0;
    boundary = 0;
    RightRayIntersectionChecker<T, boost::shared_ptr> checker(point, tolerance, &crossings, &boundary);
    for (const boost::shared_ptr<qn2dGeometry<T>>& geometry : geometries)
        checker.Process(*geometry);
}

// Does the same count but hands the checker only the elements that the walk yields for the query
// box. The elements must be cut at their extrema beforehand, as for the list; that is a
// precondition of this overload, not something it tests.
template <typename T>
template <template <typename> class P>
void qnIsInside<T>::CountRightRayIntersection(const qnTPoint2d<T>& point,
                                              const qnBoundingBoxesTree<qn2dGeometry<T>, P>& tree,
                                              T tolerance, std::uint64_t& crossings, std::uint64_t& boundary)
{
    crossings = 0;
    boundary = 0;
    RightRayIntersectionChecker<T, P> checker(point, tolerance, &crossings, &boundary);
    const auto& elements = tree.GetElements();
    detail::WalkBoxTree(tree, checker.GetQueryBox(),
                        [&](std::size_t i)
                        {
                            checker.Process(*elements[i]);
                            return false;
                        });
}

namespace
{
// Returns 2 on the boundary, 1 inside and 0 outside. Inside follows the even-odd rule: 3 crossings
// give 1 and 2 give 0. A boundary count settles the answer whatever the crossings are.
std::int32_t LocationFromCounts(std::uint64_t crossings, std::uint64_t boundary)
{
    if (boundary != 0)
        return 2;
    return (crossings % 2 == 1) ? 1 : 0;
}
} // namespace

// Goes through the whole list for each point and passes on the exception for geometries that are
// not cut at their extrema.
template <typename T>
std::int32_t
qnIsInside<T>::GetPointLocation(const qnTPoint2d<T>& point,
                                const std::vector<boost::shared_ptr<qn2dGeometry<T>>>& geometries,
                                T tolerance)
{
    std::uint64_t crossings = 0;
    std::uint64_t boundary = 0;
    CountRightRayIntersection(point, geometries, tolerance, crossings, boundary);
    return LocationFromCounts(crossings, boundary);
}

// Suited to many points against the same geometry, since the tree is built once by the caller and
// only read here.
template <typename T>
std::int32_t
qnIsInside<T>::GetPointLocation(const qnTPoint2d<T>& point,
                                const qnBoundingBoxesTree<qn2dGeometry<T>, misc::qnAutoPointer>& tree,
                                T tolerance)
{
    std::uint64_t crossings = 0;
    std::uint64_t boundary = 0;
    CountRightRayIntersection(point, tree, tolerance, crossings, boundary);
    return LocationFromCounts(crossings, boundary);
}

// The counting side exists for double only, while the splitter is also instantiated for float. A
// new element type or pointer template needs its own line here, or its users will fail to link.
template class RightRayIntersectionChecker<double, boost::shared_ptr>;
template class RightRayIntersectionChecker<double, misc::qnAutoPointer>;
template class SplitterVisitor<float>;
template class SplitterVisitor<double>;
template void
qnIsInside<double>::CountRightRayIntersection(const qnTPoint2d<double>&,
                                              const std::vector<boost::shared_ptr<qn2dGeometry<double>>>&,
                                              double, std::uint64_t&, std::uint64_t&);
template void qnIsInside<double>::CountRightRayIntersection<boost::shared_ptr>(
    const qnTPoint2d<double>&, const qnBoundingBoxesTree<qn2dGeometry<double>, boost::shared_ptr>&, double,
    std::uint64_t&, std::uint64_t&);
template void qnIsInside<double>::CountRightRayIntersection<misc::qnAutoPointer>(
    const qnTPoint2d<double>&, const qnBoundingBoxesTree<qn2dGeometry<double>, misc::qnAutoPointer>&, double,
    std::uint64_t&, std::uint64_t&);
template std::int32_t
qnIsInside<double>::GetPointLocation(const qnTPoint2d<double>&,
                                     const std::vector<boost::shared_ptr<qn2dGeometry<double>>>&, double);
template std::int32_t qnIsInside<double>::GetPointLocation(
    const qnTPoint2d<double>&, const qnBoundingBoxesTree<qn2dGeometry<double>, misc::qnAutoPointer>&, double);
} // namespace cadcam
