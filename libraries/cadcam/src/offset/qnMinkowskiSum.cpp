/*
 * Computes the outline traced by a tool shape moved around the outside of a closed source contour.
 * Tools are broken into convex pieces, and each piece becomes a map from normal direction to the
 * tool point that touches there. A visitor looks up the source's lines and arcs in that map and
 * emits shifted copies, while reflected tool outlines are placed at the joints. The pooled
 * segments are then split, cleared of duplicates and connected. The lookup needs closed tools to
 * run counter-clockwise and the source clockwise, so that their left normals agree at the contact.
 */
#include "cadcam/qnMinkowskiSum.h"

#include "cadcam/qn2dConvexDecomposition.h"
#include "cadcam/qn2dOffseterSegmentsConnector.h"
#include "cadcam/qn2dOffseterSegmentsUtils.h"
#include "cadcam/qn2dReflector.h"
#include "cadcam/qn2dTranslator.h"
#include "misc/qnFastTrig.h"
#include "cadcam/qnGeometryCopy.h"
#include "cadcam/qnGeometryPolygonizer.h"
#include "cadcam/qnParallelSegmentsEliminator.h"
#include "cadcam/qnPointHelpers.h"
#include "cadcam/qnPolyLineHelpers.h"
#include "cadcam/qnScaleCalculator.h"
#include "cadcam/qnSplitGeometries.h"
#include "cadcam/qnThreePointArc.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
using UnitCircle = qn2dOffsetShape::UnitCircle;

[[noreturn]] void ThrowSumError(const char* operation, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(operation, misc::qnstring(text)));
}

double Round(double angle)
{
    return RoundToMultiple(angle, 0.1);
}

double Normalized(double angle)
{
    return misc::NormalizeAngle360(angle);
}

Point LeftNormal(const Point& v)
{
    return Point(-v.y, v.x);
}

// The key of a direction angle: rounded to 0.1 degrees, in [0, 360). An
// angle outside [0, 360) is rounded again after normalising, because a
// multiple of 0.1 moved by 360 is not the same double as the multiple itself
// (400.3 - 360 is one ulp beside 40.3). Sides, arcs and corners take their
// keys from this one computation, so that one direction lands on one entry.
double AngleKey(double angle)
{
    // For example 359.97 rounds to 360, normalises to 0 and so shares its key with 0.02.
    const double key = Normalized(Round(angle));
    return Normalized(Round(key));
}

double DirectionKey(const Point& v)
{
    return AngleKey(Point::GetAngleDeg(v));
}

// The distance travelled from angle e to angle f along a direction of turning.
double TravelledAngle(double e, double f, bool counterClockwise)
{
    // Going from 350 to 10 is 20 counter-clockwise and 340 clockwise. Equal angles give 0, so a
    // full circle looks like no movement here and SplitArcByShape has to tell them apart.
    return misc::Mod(counterClockwise ? f - e : e - f, 360.0);
}

// The signed turn from angle a to angle b, in [-180, 180).
double Turn(double a, double b)
{
    return misc::Mod(b - a + 180.0, 360.0) - 180.0;
}

void AddSideEntry(UnitCircle& unitCircle, double key, const Point& p, double direction)
{
    const auto found = unitCircle.find(key);
    if (found == unitCircle.end())
    {
        unitCircle.emplace(key, qn2dOffsetShape::UnitCircleEntry{p, Point(0.0, 0.0), 0.0, direction});
        return;
    }
    // Two sides can round to one key. The point nearer to the origin wins, and the direction of
    // the first side stays.
    if (p.GetLength() < found->second.point.GetLength() - 1e-12)
        found->second.point = p;
}

// Enters each side of a tool under the direction of its left normal. Points are stored negated,
// because the tool's reference point sits at contact minus tool point when the two touch. Geometry
// other than lines and arcs ends in ThrowNotImplemented.
class FillUnitCircleVisitor : public qn2dGeometryConstVisitorParam<double>
{
public:
    explicit FillUnitCircleVisitor(UnitCircle& unitCircle)
        : qn2dGeometryConstVisitorParam<double>([](const qn2dGeometry<double>&)
                                                { detail::ThrowNotImplemented(); }),
          m_unitCircle(&unitCircle)
    {
    }

    using qn2dGeometryConstVisitorParam<double>::Visit;

    void Visit(const qn2dLine<double>& line) override
    {
        const Point& s = line.GetStartPoint();
        const Point& e = line.GetEndPoint();
        // Normalised like the corner keys: a side whose normal rounds up to
        // 360 must share its entry with the corner that follows it.
        const double direction = Point::GetAngleDeg(LeftNormal(e - s));
        // A side from (-1,-1) to (1,-1) has its left normal at 90 and midpoint (0,-1). It is
        // stored as (0,1) under key 90, so a source line with normal 90 moves up by 1.
        AddSideEntry(*m_unitCircle, AngleKey(direction), -((s + e) * 0.5), direction);
    }

    void Visit(const qn2dArc<double>& arc) override
    {
        const double first = arc.GetStartAngle() + 180.0;
        const double b = Round(first);
        const double c = Round(b + arc.GetSweepAngle());
        double key = b;
        double direction = first;
        Point p = arc.GetStartPoint();
        // Entries are valid upwards from their key, so a clockwise arc is entered at its end.
        // Start 90 with sweep -90 gives b = 270 and c = 180, and 180 becomes the key.
        if (b > c + 1e-12)
        {
            key = c;
            direction = first + arc.GetSweepAngle();
            p = arc.GetEndPoint();
        }
        key = AngleKey(key);
        direction = Normalized(direction);
        AddSideEntry(*m_unitCircle, key, -p, direction);
        // The entry may be an older one that kept its own point; centre and radius are written in
        // either case. Contact then lies at base plus radius along the normal.
        qn2dOffsetShape::UnitCircleEntry& entry = (*m_unitCircle)[key];
        entry.base = -arc.GetCenter();
        entry.radius = arc.GetRadius();
        entry.direction = direction;
    }

private:
    UnitCircle* m_unitCircle;
};
} // namespace

qn2dOffsetShape::qn2dOffsetShape(const qn2dContour<double>& contour)
    : m_contour(qnGeometryCopy::CopyContour(contour))
{
    if (!m_contour.empty() && m_contour.IsClosed() && !m_contour.IsCounterClockwise())
        m_contour.Reverse();
    FillUnitCircle();
}

// Builds the direction map. An entry's point holds for its own direction; its base and radius hold
// for the directions after it, up to the next key. For a square from (-1,-1) to (1,1), key 90 has
// point (0,1) and base (-1,1), the negated corner (1,-1), which serves up to key 180.
void qn2dOffsetShape::FillUnitCircle()
{
    if (m_contour.empty())
        ThrowSumError("cadcam::qn2dOffsetShape::FillUnitCircle", L"Tool profile should not be empty.");
    const bool closed = m_contour.IsClosed();
    FillUnitCircleVisitor sides(m_unitCircle);
    for (auto it = m_contour.begin(); it != m_contour.end(); ++it)
    {
        const qn2dGeometry<double>& g = **it;
        // The side goes in before the corner at its end, so that after a line the corner step
        // finds the line's entry and only adds to it.
        g.AcceptVisitor(sides);
        auto nextIt = std::next(it);
        if (nextIt == m_contour.end())
        {
            if (!closed)
            {
                // Behind the end of an open piece there is no contact.
                const double direction = Point::GetAngleDeg(
                    LeftNormal(qn2dGeometryTangentCalc<double>::GetDirection(g, 1.0)));
                // After a final line this is the line's own entry, so its point survives and the
                // line itself still makes contact. The radius of -1 makes the visitors skip the
                // directions that follow.
                UnitCircleEntry& entry = m_unitCircle[AngleKey(direction)];
                entry.radius = -1.0;
                entry.direction = direction;
                return;
            }
            nextIt = m_contour.begin();
        }
        const double direction =
            Point::GetAngleDeg(LeftNormal(qn2dGeometryTangentCalc<double>::GetDirection(g, 1.0)));
        const double e = AngleKey(direction);
        const double f =
            DirectionKey(LeftNormal(qn2dGeometryTangentCalc<double>::GetDirection(**nextIt, 0.0)));
        if (std::fabs(e - f) > 1e-12)
        {
            const Point vertex = -g.GetEndPoint();
            const auto inserted = m_unitCircle.emplace(e, UnitCircleEntry{});
            // No side has this direction: the corner itself is the farthest point there.
            if (inserted.second)
                inserted.first->second.point = vertex;
            // Past the side's direction the contact stays on this corner until the next key, and
            // radius 0 means no further shift along the normal.
            inserted.first->second.base = vertex;
            inserted.first->second.radius = 0.0;
            inserted.first->second.direction = direction;
        }
    }
}

qn2dOffsetShape::UnitCircle::const_iterator qn2dOffsetShape::FindEntry(double angle) const
{
    // upper_bound finds the first key above the angle, so the entry before it covers the angle:
    // with keys 0, 90, 180 and 270, 135 leads to 90.
    auto it = m_unitCircle.upper_bound(Round(angle));
    // Directions below the first key belong to the last one (around 360).
    if (it == m_unitCircle.begin())
        return std::prev(m_unitCircle.end());
    return std::prev(it);
}

qn2dOffsetShape::Offset qn2dOffsetShape::GetOffsetAt(double angle) const
{
    // Cyclic: directions below the first key belong to the last one.
    const auto before = [this](UnitCircle::const_iterator it)
    { return std::prev(it == m_unitCircle.begin() ? m_unitCircle.end() : it); };
    const double key = AngleKey(angle);
    auto entry = before(m_unitCircle.upper_bound(key));
    // Rounding can put an angle on the wrong side of a key. With direction 40.04 stored under key
    // 40, the angle 39.98 also gets key 40, but its turn of -0.06 shows that the entry before
    // still applies.
    const double turn = Turn(entry->second.direction, angle);
    // A direction that rounds onto a key from before the entry's own
    // direction still lies in the range of the entry before.
    if (entry->first == key && turn < -1e-12)
    {
        entry = before(entry);
        return Offset{entry->second.base.x, entry->second.base.y, entry->second.radius};
    }
    // The side's own point only for the side's own direction.
    if (std::fabs(entry->first - angle) <= 1e-12 && std::fabs(turn) <= 1e-12)
        return Offset{entry->second.point.x, entry->second.point.y, 0.0};
    return Offset{entry->second.base.x, entry->second.base.y, entry->second.radius};
}

// Lists keys inside the range of normals an arc sweeps, in the arc's own order; contact passes to
// another part of the tool there. With keys 0, 90, 180 and 270, start 200 and sweep -150 cover 50
// to 200 and give 180, then 90.
std::vector<double> qn2dOffsetShape::GetSplitAngles(double startNormal, double sweep) const
{
    std::vector<double> result;
    if (m_unitCircle.empty())
        return result;
    double a = startNormal;
    double z = Normalized(startNormal + sweep);
    if (sweep < 0.0)
        std::swap(a, z);
    const bool fullTurn = std::fabs(sweep) >= 360.0 - 1e-12;
    const auto first = FindEntry(a);
    const auto last = FindEntry(z);
    auto it = first;
    for (;;)
    {
        const double k = it->first;
        // A full turn covers every direction; only its start is no split.
        const bool inRange = fullTurn || misc::IsAngleInArcDeg(a, z, k);
        if (inRange && std::fabs(k - a) > 1e-12 && std::fabs(k - z) > 1e-12)
            result.push_back(k);
        // Tested after the entry has been looked at, so the last one is included. A full turn
        // starts and ends in the same entry and must not stop here.
        if (!fullTurn && it == last)
            break;
        if (++it == m_unitCircle.end())
            it = m_unitCircle.begin();
        if (fullTurn && it == first)
            break;
    }
    if (fullTurn)
    {
        // Around the whole circle the walk starts after the start direction.
        const auto after = std::find_if(result.begin(), result.end(), [&](double k) { return k > a; });
        std::rotate(result.begin(), after, result.end());
    }
    if (sweep < 0.0)
        std::reverse(result.begin(), result.end());
    return result;
}

qnMinkowskiSum::qnGeometryOffsetterVisitor::qnGeometryOffsetterVisitor(const qn2dOffsetShape& shape,
                                                                       Segments& output)
    : qn2dGeometryConstVisitorParam<double>([](const qn2dGeometry<double>&)
                                            { detail::ThrowNotImplemented(); }),
      m_shape(shape), m_output(&output)
{
}

qnMinkowskiSum::qnGeometryOffsetterVisitor::~qnGeometryOffsetterVisitor() = default;

void qnMinkowskiSum::qnGeometryOffsetterVisitor::Visit(const qn2dLine<double>& line)
{
    const Point& s = line.GetStartPoint();
    const Point& e = line.GetEndPoint();
    const Point n = LeftNormal(e - s);
    const qn2dOffsetShape::Offset o = m_shape.GetOffsetAt(Point::GetAngleDeg(n));
    if (o.radius == -1.0)
        return;
    Point offset(o.x, o.y);
    // Contact on a tool arc: the base is the negated centre, and the radius along the unit normal
    // leads to the touching point. LeftNormal keeps the line's length, hence the Normalize.
    if (std::fabs(o.radius) > 1e-12)
    {
        Point unit = n;
        unit.Normalize();
        offset += unit * o.radius;
    }
    m_output->push_back(GeometryPointer(new qn2dLine<double>(s + offset, e + offset)));
}

std::vector<qn2dArc<double>>
qnMinkowskiSum::qnGeometryOffsetterVisitor::SplitArcByShape(const qn2dArc<double>& arc) const
{
    const double s = arc.GetStartAngle();
    const double w = arc.GetSweepAngle();
    const bool counterClockwise = w > 1e-12;
    // GetSplitAngles works on left normals. Those of a counter-clockwise arc point at its centre,
    // half a turn from the radius angle, and are turned back after the query; those of a clockwise
    // arc equal the radius angle.
    const double startNormal = counterClockwise ? Normalized(s + 180.0) : s;
    std::vector<double> angles = m_shape.GetSplitAngles(startNormal, w);
    if (!angles.empty() && angles.back() == 0.0)
        angles.back() = 360.0;
    if (counterClockwise)
        for (double& angle : angles)
            angle = Normalized(angle + 180.0);
    angles.push_back(Normalized(s + w));

    std::vector<qn2dArc<double>> pieces;
    const double total = std::fabs(w);
    double travelled = 0.0;
    double e = s;
    for (std::size_t k = 0; k < angles.size(); ++k)
    {
        const double f = angles[k];
        // Measured in the arc's own sense, so that a piece may exceed a half
        // turn and a full circle ends where it starts.
        double d = TravelledAngle(e, f, counterClockwise);
        // A full circle without cuts has f equal to e, so d is 0 with 360 still to go, and the
        // rest of the sweep is used instead. The margin of 180 keeps small rounding differences
        // from triggering this.
        if (k + 1 == angles.size() && travelled + d < total - 180.0)
            d = total - travelled;
        if (d > 0.0)
        {
            pieces.emplace_back(arc.GetCenter(), arc.GetRadius(), e, counterClockwise ? d : -d);
            travelled += d;
        }
        e = Normalized(f);
    }
    return pieces;
}

void qnMinkowskiSum::qnGeometryOffsetterVisitor::Visit(const qn2dArc<double>& arc)
{
    const std::vector<qn2dArc<double>> pieces = SplitArcByShape(arc);
    const double R = arc.GetRadius();
    const bool grows = arc.GetSweepAngle() < -1e-12;
    for (std::size_t i = 0; i < pieces.size(); ++i)
    {
        const qn2dArc<double>& piece = pieces[i];
        // At an inner cut the contact can jump from one end of a tool side to the other, leaving a
        // gap between neighbouring pieces that the reflected outline covers. The arc's own end is
        // handled in OffsetByShape.
        if (i > 0)
            AddReflectedShapeAt(piece.GetStartPoint(), m_shape.GetContour(), *m_output);
        const double sweep = piece.GetSweepAngle();
        // The middle of a piece lies between two keys, so one lookup serves the whole piece; its
        // ends can sit on a key, where the answer may differ.
        double mid = piece.GetStartAngle() + sweep / 2.0;
        if (sweep > 1e-12)
            mid = Normalized(mid + 180.0);
        const qn2dOffsetShape::Offset o = m_shape.GetOffsetAt(mid);
        if (o.radius == -1.0)
            continue;
        // A convex (clockwise) part of the source grows, a concave part shrinks.
        const double radius = grows ? R + o.radius : R - o.radius;
        // With R = 5 and a tool radius of 2 a clockwise piece gets 7 and a counter-clockwise one
        // 3. With R = 1 the latter gives -1: the tool does not fit into the hollow and no arc is
        // emitted.
        if (radius > 1e-12)
            m_output->push_back(GeometryPointer(new qn2dArc<double>(piece.GetCenter() + Point(o.x, o.y),
                                                                    radius, piece.GetStartAngle(), sweep)));
    }
}

void qnMinkowskiSum::AddReflectedShapeAt(const Point& point, const qn2dContour<double>& contour,
                                         Segments& output)
{
    const auto reflected = qn2dReflector::ReflectContour(contour);
    const auto placed = qn2dTranslator::TranslateContour(*reflected, point);
    for (const GeometryPointer& g : *placed)
        output.push_back(g);
}

void qnMinkowskiSum::OffsetGeometries(const qn2dContour<double>& source, const qn2dOffsetShape& shape,
                                      Segments& output)
{
    for (const GeometryPointer& g : source)
    {
        qnGeometryOffsetterVisitor visitor(shape, output);
        g->AcceptVisitor(visitor);
    }
}

qnMinkowskiSum::Segments qnMinkowskiSum::OffsetByShape(const qn2dContour<double>& source,
                                                       const qn2dOffsetShape& shape)
{
    Segments output;
    OffsetGeometries(source, shape, output);
    // Inner cuts of arcs get the outline in its given sense, the ends of the source's members get
    // it reversed. In a closed source each end is also the next start, so every joint receives
    // one.
    qn2dContour<double> reversed = qnGeometryCopy::CopyContour(shape.GetContour());
    reversed.Reverse();
    for (const GeometryPointer& g : source)
        AddReflectedShapeAt(g->GetEndPoint(), reversed, output);
    return output;
}

double qnMinkowskiSum::GetMaxScale(const std::vector<qn2dContour<double>>& contours)
{
    double scale = 0.0;
    for (const qn2dContour<double>& contour : contours)
        scale = std::max(scale, GetGeometryScale(contour));
    return scale;
}

std::vector<qn2dContour<double>>
qnMinkowskiSum::SplitToConvexShapes(const std::vector<qn2dContour<double>>& toolShapes)
{
    std::vector<qn2dContour<double>> pieces;
    for (const qn2dContour<double>& tool : toolShapes)
    {
        qn2dPolyLine<double> polygon;
        Polygonize(tool, polygon, 0.001);
        if (qn2dConvexDecomposition::IsPolyLineConvex(polygon))
        {
            // A convex tool goes in as it came, arcs included; only a non-convex one is replaced
            // by straight-sided pieces from its polygon.
            pieces.push_back(tool);
            continue;
        }
        std::vector<qn2dPolyLine<double>> convex;
        qn2dConvexDecomposition::Solve(polygon, convex);
        for (const qn2dPolyLine<double>& piece : convex)
            pieces.push_back(ConvertPolyLineToContour(piece));
    }
    return pieces;
}

qn2dContour<double>& qnMinkowskiSum::OffsetOutside(qn2dContour<double>& result,
                                                   const qn2dContour<double>& source,
                                                   const std::vector<qn2dContour<double>>& toolShapes)
{
    if (!source.IsClosed())
        ThrowSumError("cadcam::qnMinkowskiSum::OffsetOutside", L"Invalid source contour.");
    for (const qn2dContour<double>& tool : toolShapes)
        if (!tool.IsClosed())
            ThrowSumError("cadcam::qnMinkowskiSum::OffsetOutside", L"Invalid offset contour.");

    // The working source runs clockwise: the left normal of every line points outwards.
    qn2dContour<double> working = qnGeometryCopy::CopyContour(source);
    qn2dPolyLine<double> polygon;
    Polygonize(working, polygon, static_cast<double>(0.01f));
    if (polygon.GetSignedArea() >= 0.0 && !working.empty())
        working.Reverse();

    Segments segments;
    // The direction map needs normals that advance steadily round the outline, as they do on a
    // convex piece. The segments of all pieces are pooled and go through the later steps together.
    for (const qn2dContour<double>& piece : SplitToConvexShapes(toolShapes))
    {
        const qn2dOffsetShape shape(piece);
        const Segments offset = OffsetByShape(working, shape);
        segments.insert(segments.end(), offset.begin(), offset.end());
    }

    const double tolerance = 1e-12 * std::max(GetMaxScale(toolShapes), GetGeometryScale(source));
    // The order matters: segments are cut at crossings before duplicates are compared, and
    // duplicates are gone before the rest is connected end to end.
    segments = qnSplitGeometries::Split(segments, tolerance);
    segments = qn2dOffseterSegmentsUtils::SplitAtContourCrossings(segments, working);
    segments = qn2dOffseterSegmentsUtils::RemoveDegenerateAndDuplicateSegments(segments);
    // result is first written here, so the exceptions thrown for open contours leave it as it was.
    result = qn2dOffseterSegmentsConnector::ConnectSegments(segments);
    qnParallelSegmentsEliminator::Eliminate(result, 1e-6, false);
    return result;
}
} // namespace cadcam
