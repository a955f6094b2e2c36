/*
 * Turns a 2d profile, with x as radius and y as height, into primitives appended to a list.
 * Falling elements are first set aside as chords of the inner wall; then rising lines become
 * cones, hollowed where a chord lies opposite, and rising arcs become tori. An arc that fits no
 * torus sets m_failed and its start point, and the caller recovers: a contour conversion turns
 * that arc into a polygon, a polyline conversion goes on from the failing point. A polyline
 * conversion ends by visiting its new primitives to stretch them slightly.
 */
#include "collprim/build/qnContour2PrimitiveConversion.h"

#include "collprim/build/qnCollPrimitiveList.h"
#include "collprim/hollow/CollisionHollowGeometry.h"
#include "collprim/kinds/qnCollCone.h"
#include "collprim/kinds/qnCollCylinder.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qnPolyLineArcFitter.h>
#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cc
{
using cadcam::qnTPoint2d;
using Point = qnTPoint2d<double>;

namespace
{
constexpr double kEps = 1e-12;
// Height up to which a segment counts as flat and yields no primitive. The float literal makes it
// slightly smaller than the double 1e-6.
constexpr double kFlat = static_cast<double>(1e-6f);
// Smallest radius given to the cones made from lines; a point on the axis is moved out to it.
constexpr double kThin = 1e-9;
// Half a turn in degrees, with a margin so that rounding does not turn an exact half circle into a
// larger arc.
constexpr double kHalfTurn = 180.000000000001;
constexpr double kArcFitRadius = 1000;
constexpr double kStretch = 1e-12;

[[noreturn]] void ThrowNotImplemented()
{
    throw misc::qnException(0, L"Not implemented");
}

[[noreturn]] void ThrowUnknown()
{
    throw misc::qnException(0, L"visitor called for unknown geometry, please implement visitor function");
}

// The point where the segment from a to b reaches the height y.
Point AtHeight(const Point& a, const Point& b, double y)
{
    // Divides by the height difference, so a and b must differ in y; callers cut strictly between
    // the two ends. From (2, 0) to (4, 10) at y = 5, t is 0.5 and the point is (3, 5).
    const double t = (y - a.y) / (b.y - a.y);
    return Point(a.x + (b.x - a.x) * t, y);
}

cadcam::qn2dContour<double> SegmentsOf(const cadcam::qn2dPolyLine<double>::Points& points)
{
    // n points give n - 1 lines; a single point gives an empty contour.
    cadcam::qn2dContour<double> contour;
    for (size_t i = 1; i < points.size(); ++i)
        contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(
            new cadcam::qn2dLine<double>(points[i - 1], points[i])));
    return contour;
}
} // namespace

qnContour2PrimitiveConversion::qnContour2PrimitiveConversion(qnCollPrimitiveList& list, double offset,
                                                             int mode, double fitTolerance, bool refuse,
                                                             bool fallback)
    : m_list(list), m_mode(mode), m_offset(offset), m_failed(false), m_fallback(fallback),
      m_pointTolerance(std::fabs(list.GetTolerance().GetValue())), m_fitTolerance(std::fabs(fitTolerance)),
      m_refuse(refuse)
{
}

qnContour2PrimitiveConversion::~qnContour2PrimitiveConversion() = default;

void qnContour2PrimitiveConversion::ConvertContour(const cadcam::qn2dContour<double>& contour, double offset,
                                                   int mode, qnCollPrimitiveList& list, double fitTolerance,
                                                   bool refuse)
{
    qnContour2PrimitiveConversion conversion(list, offset, mode, fitTolerance, refuse, true);
    // The class is a visitor of several families; the cast picks the one for 2d geometry.
    contour.AcceptVisitor(static_cast<cadcam::qn2dGeometryConstVisitor<double>&>(conversion));
}

void qnContour2PrimitiveConversion::ConvertPolyLine(const cadcam::qn2dPolyLine<double>& polyLine,
                                                    double offset, int mode, qnCollPrimitiveList& list,
                                                    double fitTolerance, bool refuse)
{
    // Fallback is off here, which ends the recursion: a contour conversion may start a polyline
    // conversion, but that one handles its failures itself.
    qnContour2PrimitiveConversion conversion(list, offset, mode, fitTolerance, refuse, false);
    conversion.ConvertPolyLineSteps(polyLine);
}

void qnContour2PrimitiveConversion::ConvertPolyLineSteps(const cadcam::qn2dPolyLine<double>& P)
{
    const auto& points = P.GetPoints();
    if (points.empty())
        return;
    // Marks where this call's primitives begin, so that the closing loop does not stretch those
    // added earlier.
    const int k = m_list.GetCount();
    std::vector<Point> W(points.begin(), points.end());
    bool falls = false;
    for (size_t i = 1; i < W.size() && !falls; ++i)
        falls = W[i].y < W[i - 1].y - kEps;
    const cadcam::qnPolyLineArcFitter fitter(kArcFitRadius, true);
    const auto fitAndConvert = [&]
    {
        const cadcam::qn2dPolyLine<double> working(W.begin(), W.end());
        const misc::qnAutoPointer<cadcam::qn2dContour<double>> fitted =
            fitter.Fit2dPolyline(working, m_fitTolerance);
        ConvertElements(*fitted);
    };
    // A falling step means the profile has an inner wall. Its segments are then converted as plain
    // lines, which cannot fail, so no retry is needed.
    if (falls)
        ConvertElements(SegmentsOf(points));
    else
    {
        fitAndConvert();
        // Elements before the failing arc are already in the list. The points up to its start are
        // dropped, its first segment becomes a cone, and the rest is fitted anew. With points 0 to
        // 9 and a failure at 4, the cone spans 4 to 5 and the next fit begins at 5. At least one
        // point goes per round, so the loop ends.
        while (m_failed)
        {
            const Point F = m_failure->GetPosition();
            double best = m_pointTolerance;
            size_t first = W.size();
            for (size_t i = 0; i < W.size(); ++i)
            {
                const double d = (W[i] - F).GetLength();
                if (d < best)
                {
                    best = d;
                    first = i;
                }
            }
            // No working point lies closer to the failure than the point tolerance, so there is
            // nowhere to resume.
            if (first == W.size())
                throw misc::qnException(
                    0, L"Contour to primitive conversion failed, but could not find point of failure");
            W.erase(W.begin(), W.begin() + static_cast<std::ptrdiff_t>(first));
            const Point p0 = W.front();
            W.erase(W.begin());
            // The failure lies at the last point, so no segment is left to replace the arc.
            if (W.empty())
                throw qncadcamException(2230);
            const Point& p1 = W.front();
            if (std::fabs(p1.y - p0.y) > kFlat)
                m_list.AddCone(p0.x, p1.x, p1.y - p0.y + kStretch, p0.y + m_offset, m_mode);
            m_failed = false;
            fitAndConvert();
        }
    }
    for (int i = k; i < m_list.GetCount(); ++i)
        m_list.GetPrimitive(i)->AcceptVisitor(static_cast<qnCollPrimitiveGeoVisitor&>(*this));
}

void qnContour2PrimitiveConversion::ConvertElements(const cadcam::qn2dContour<double>& K)
{
    m_chords.clear();
    // Rising elements wait until all chords are gathered, because a line can have its inner wall
    // anywhere later in the contour.
    std::vector<const cadcam::qn2dGeometry<double>*> rising;
    for (const auto& g : K)
    {
        const Point& s = g->GetStartPoint();
        const Point& e = g->GetEndPoint();
        if (s.y > e.y + kEps)
        {
            // A falling arc is reduced to its straight chord. Pieces on the axis bound no cavity
            // and are dropped.
            if (!(std::fabs(s.x) <= kEps && std::fabs(e.x) <= kEps))
                m_chords.emplace_back(s, e);
        }
        else
            rising.push_back(g.Get());
    }
    for (const cadcam::qn2dGeometry<double>* g : rising)
    {
        g->AcceptVisitor(static_cast<cadcam::qn2dGeometryConstVisitor<double>&>(*this));
        if (!m_failed)
            continue;
        // Without fallback the flag stays set and the remaining elements are left for the retry in
        // ConvertPolyLineSteps.
        if (!m_fallback)
            return;
        cadcam::qn2dPolyLine<double> polygon;
        cadcam::Polygonize(*g, polygon, m_pointTolerance);
        m_failed = false;
        ConvertPolyLine(polygon, m_offset, m_mode, m_list, m_fitTolerance, m_refuse);
    }
}

void qnContour2PrimitiveConversion::Fail(const Point& at)
{
    m_failed = true;
    m_failure = misc::qnAutoPointer<cadcam::qn2dPoint<double>>(new cadcam::qn2dPoint<double>(at));
}

void qnContour2PrimitiveConversion::Visit(const cadcam::qn2dCurve<double>&)
{
    ThrowNotImplemented();
}

void qnContour2PrimitiveConversion::Visit(const cadcam::qn2dPolyLine<double>& polyLine)
{
    // Unlike ConvertPolyLineSteps, this fits no arcs; each segment is converted as a line.
    ConvertElements(SegmentsOf(polyLine.GetPoints()));
}

void qnContour2PrimitiveConversion::Visit(const cadcam::qn2dClosedContour<double>& contour)
{
    ConvertElements(contour);
}

void qnContour2PrimitiveConversion::Visit(const cadcam::qn2dContour<double>& contour)
{
    ConvertElements(contour);
}

void qnContour2PrimitiveConversion::Visit(const cadcam::qn2dArc<double>& arc)
{
    const double sweep = std::fabs(arc.GetSweepAngle());
    if (m_refuse && sweep > kHalfTurn)
        throw misc::qnException(0, L"Sweep angle more than 180 degrees is not supported in conversion");
    const Point& s = arc.GetStartPoint();
    const Point& e = arc.GetEndPoint();
    const Point& c = arc.GetCenter();
    const double rho = arc.GetRadius();
    if (e.y < s.y - kEps)
    {
        Fail(s);
        return;
    }
    // The centre may not lie further out than either end, so the arc must bulge away from the
    // axis. Other arcs, and those of more than half a turn when they are not refused, end in Fail.
    if (c.x <= s.x + kEps && c.x <= e.x + kEps && sweep <= kHalfTurn)
    {
        const double outer = rho + c.x;
        // Heights of start and end above the bottom of the full circle. Centre (7, 3) and radius
        // 3: the arc from (7, 0) to (10, 3) has 0 and 3 and becomes a whole torus of outer radius
        // 10, while the arc from (10, 3) to (7, 6) has 3 and 6 and becomes a truncated one.
        const double hb = s.y - (c.y - rho);
        const double ht = e.y - s.y + hb;
        if (std::fabs(hb) <= kEps && std::fabs(ht - rho) <= kEps)
            m_list.AddTorus(outer, rho, s.y + m_offset);
        else
            m_list.AddTruncatedTorus(outer, rho, s.y + m_offset, hb, ht, m_mode);
        return;
    }
    Fail(s);
}

void qnContour2PrimitiveConversion::Visit(const cadcam::qn2dLine<double>& line)
{
    Line(line.GetStartPoint(), line.GetEndPoint());
}

// Converts one rising line together with the inner wall opposite it, cutting both to their common
// height range. Line (5, 0) to (5, 10) with chord (3, 8) to (3, 2): the parts from 0 to 2 and from
// 8 to 10 go through Line again and, if no other chord faces them, come out solid; the part from 2
// to 8 becomes radius 5 with an interior of radius 3.
void qnContour2PrimitiveConversion::Line(Point s, Point e)
{
    if (std::fabs(e.y - s.y) <= kFlat)
        return;
    if (std::fabs(e.x) <= kEps && std::fabs(s.x) <= kEps)
        return;
    auto partner = m_chords.end();
    double widest = 0;
    for (auto it = m_chords.begin(); it != m_chords.end(); ++it)
    {
        const Point& cs = it->GetStartPoint();
        const Point& ce = it->GetEndPoint();
        // Chords run downwards, so cs is the upper end; this skips chords that share no height
        // with the line.
        if (!(cs.y > s.y + kEps && ce.y < e.y - kEps))
            continue;
        // The cross product is positive when the chord's lower end lies outside the line, and such
        // a chord cannot be its inner wall. For the line (5, 0) to (5, 10), the end (3, 2) gives
        // -20 and stays, (6, 2) gives 10 and is skipped.
        if ((e.y - s.y) * (ce.x - s.x) - (e.x - s.x) * (ce.y - s.y) > kEps)
            continue;
        const double w = std::max(cs.x, ce.x);
        // The widest chord is the wall nearest to the line; on a tie the earlier one stays.
        if (partner == m_chords.end() || w > widest + kEps)
        {
            partner = it;
            widest = w;
        }
    }
    if (partner == m_chords.end())
    {
        if (std::fabs(e.y - s.y) > kThin)
            m_list.AddCone(std::max(s.x, kThin), std::max(e.x, kThin), e.y - s.y, s.y + m_offset, m_mode);
        return;
    }
    // Copied because the erase, and the changes to m_chords further down, would invalidate the
    // iterator.
    Point cs = partner->GetStartPoint();
    Point ce = partner->GetEndPoint();
    m_chords.erase(partner);
    if (ce.y < s.y - kEps)
    {
        const Point cut = AtHeight(cs, ce, s.y);
        // What the chord has below the line goes back into the list, for another line to find.
        m_chords.emplace_back(cut, ce);
        ce = cut;
    }
    else if (ce.y > s.y + kEps)
    {
        const Point cut = AtHeight(s, e, ce.y);
        Line(s, cut);
        s = cut;
    }
    if (cs.y > e.y + kEps)
    {
        const Point cut = AtHeight(cs, ce, e.y);
        m_chords.emplace_back(cs, cut);
        cs = cut;
    }
    else if (cs.y < e.y - kEps)
    {
        const Point cut = AtHeight(s, e, cs.y);
        Line(cut, e);
        e = cut;
    }
    const double Ob = std::max(s.x, kThin);
    double Ot = std::max(e.x, kThin);
    const double h = e.y - s.y;
    // The cuts can leave a sliver too thin for a cone; it is dropped along with its piece of
    // chord.
    if (!(std::fabs(h) > kThin))
        return;
    // The interior must follow its cone directly. ApplyInterior takes the last primitive that is
    // not hollow yet, and since both have the height h it fits without a split.
    m_list.AddCone(Ob, Ot, h, s.y + m_offset, m_mode);
    if (std::fabs(Ot - Ob) <= kEps)
        Ot = Ob;
    // The interior is held within the outer radius at both ends. cs, the chord's upper end, gives
    // the top radius and ce the bottom one.
    const double It = std::min(Ot, std::max(cs.x, kThin));
    const double Ib = std::min(Ob, std::max(ce.x, kThin));
    if (std::fabs(It - Ib) <= kEps)
        m_list.AddInteriorCylinder(It, h);
    else
        m_list.AddInteriorCone(Ib, It, h);
}

void qnContour2PrimitiveConversion::Visit(const cadcam::qn2dPoint<double>&)
{
    ThrowNotImplemented();
}

void qnContour2PrimitiveConversion::Visit(qnCollMesh&)
{
    throw misc::qnException(0, L"cc::qnContour2PrimitiveConversion::Visit: not implemented yet");
}

// Stretches the outer geometry and the interior alike, so that the cavity keeps spanning the full
// height.
void qnContour2PrimitiveConversion::Visit(CollisionHollowGeometry& hollow)
{
    hollow.MarkForRebuild();
    hollow.GetGeometry().AcceptVisitor(static_cast<qnCollPrimitiveGeoVisitor&>(*this));
    hollow.MarkForRebuild();
    hollow.GetInterior().AcceptVisitor(static_cast<CollisionInteriorGeometryVisitor&>(*this));
}

// These kinds keep their dimensions; the stretch applies to cylinders, cones and interiors, also
// inside a hollow.
void qnContour2PrimitiveConversion::Visit(qnCollTruncatedBarrelAdvanced&) {}
void qnContour2PrimitiveConversion::Visit(qnCollTruncatedBarrel&) {}
void qnContour2PrimitiveConversion::Visit(qnCollTruncatedTorus&) {}
void qnContour2PrimitiveConversion::Visit(qnCollTruncatedSphere&) {}
void qnContour2PrimitiveConversion::Visit(qnCollLens&) {}
void qnContour2PrimitiveConversion::Visit(qnCollBarrelAdvanced&) {}
void qnContour2PrimitiveConversion::Visit(qnCollBarrel&) {}
void qnContour2PrimitiveConversion::Visit(qnCollTorus&) {}
void qnContour2PrimitiveConversion::Visit(qnCollSphere&) {}

void qnContour2PrimitiveConversion::Visit(qnCollCylinder& c)
{
    const qnCollCylinderParams& p = c.GetParams();
    // p refers to the parameters of c, so the complete new set is built before it replaces them. A
    // height of 10 becomes 10.000000000001 and everything else is kept.
    const qnCollCylinderParams taller(p.GetOffset(), p.GetRadius(), p.GetHeight() + kStretch,
                                      p.GetTolerance(), p.GetMode());
    c.AssignParams(taller);
}

void qnContour2PrimitiveConversion::Visit(qnCollCone& c)
{
    const qnCollConeParams& p = c.GetParams();
    // Both end radii stay the same over the greater height, so the slope changes by a negligible
    // amount.
    const qnCollConeParams taller(p.GetOffset(), p.GetBottomRadius(), p.GetTopRadius(),
                                  p.GetConeHeight() + kStretch, p.GetTolerance(), p.GetMode());
    c.AssignParams(taller);
}

void qnContour2PrimitiveConversion::Visit(qnCollPrimitiveGeo&)
{
    ThrowUnknown();
}

void qnContour2PrimitiveConversion::Visit(CollisionInteriorCone& g)
{
    g = CollisionInteriorCone(g.GetBottomRadius(), g.GetTopRadius(), g.GetHeight() + kStretch);
}

void qnContour2PrimitiveConversion::Visit(CollisionInteriorCylinder& g)
{
    g = CollisionInteriorCylinder(g.GetRadius(), g.GetHeight() + kStretch);
}

void qnContour2PrimitiveConversion::Visit(CollisionInteriorGeometry&)
{
    ThrowUnknown();
}
} // namespace cc
