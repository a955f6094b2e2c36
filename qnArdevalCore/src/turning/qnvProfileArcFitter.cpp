/*
 * Approximates a polyline by lines and arcs within a tolerance. From the current point a greedy
 * scan stretches one geometry for as long as a line or an arc still fits and appends it. The
 * junction with the geometry before it is then moved back while that lowers the summed deviation.
 * Both stages rate spans of point indices with the same deviation measures. The points are read
 * through a raw pointer held in the object, so the polyline must stay alive and unchanged during
 * the call, and one object serves one call at a time.
 */
#include <qnArdevalCore/turning/qnvProfileArcFitter.h>

#include <cadcam/qn2dLine.h>
#include <cadcam/qnThreePointArc.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

namespace Ardeval
{
namespace
{
// Rating of a span without a usable candidate; it exceeds any sensible tolerance, so the ordinary
// comparisons reject it.
constexpr double kNoFit = DBL_MAX;

double SegmentDistance(const qnvProfileArcFitter::Point& a, const qnvProfileArcFitter::Point& b,
                       const qnvProfileArcFitter::Point& p)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0.0 ? (px * dx + py * dy) / l2 : 0.0;
    // Clamping measures to the segment, not to its endless line: for a=(0,0), b=(10,0), p=(12,0),
    // t drops from 1.2 to 1 and the distance is 2, not 0.
    t = std::min(1.0, std::max(0.0, t));
    return std::hypot(px - t * dx, py - t * dy);
}

float RadiusError(const cadcam::qn2dArc<float>& arc, const qnvProfileArcFitter::Point& p)
{
    return std::fabs((p - arc.GetCenter()).GetLength() - arc.GetRadius());
}
} // namespace

misc::qnAutoPointer<qnvProfileArcFitter::Contour> qnvProfileArcFitter::Fit(const cadcam::qn2dPolyLine<float>& polyLine,
                                                                          double tolerance)
{
    misc::qnAutoPointer<Contour> contour(new Contour());
    m_points = polyLine.GetPoints().data();
    m_count = polyLine.size();
    m_tolerance = tolerance;
    m_contour = contour.Get();
    if (m_count < 2)
        return contour;
    std::size_t previous = 0, current = 0;
    while (current != m_count - 1)
    {
        // A single segment deviates by 0, so with a tolerance of zero or more the scan advances by
        // at least one point and the loop ends.
        const std::size_t end = FitNextGeometry(current);
        previous = OptimizeJunction(previous, current, end);
        current = end;
    }
    m_contour = nullptr;
    return contour;
}

bool qnvProfileArcFitter::Coincide(std::size_t a, std::size_t b) const
{
    return (m_points[a] - m_points[b]).GetLength2() < 1e-10f;
}

double qnvProfileArcFitter::LineDeviation(std::size_t s, std::size_t q) const
{
    double worst = 0.0;
    for (std::size_t k = s + 1; k < q; ++k)
    {
        worst = std::max(worst, SegmentDistance(m_points[s], m_points[q], m_points[k]));
        if (worst > m_tolerance)
            break;
    }
    return worst;
}

double qnvProfileArcFitter::ArcDeviation(const cadcam::qn2dArc<float>& arc, std::size_t s, std::size_t q,
                                         double bound) const
{
    // A scan stops past the tolerance, or once 1.5 times its maximum reaches
    // the bound: the value can then no longer win, and a full value that
    // does win is never cut short.
    const float tolerance = static_cast<float>(m_tolerance);
    const auto beaten = [tolerance, bound](float v) { return v > tolerance || 1.5 * v >= bound; };
    float radial = 0.0f;
    for (std::size_t k = s + 1; k < q && !beaten(radial); ++k)
        radial = std::max(radial, RadiusError(arc, m_points[k]));
    float chord = 0.0f;
    // Points can lie on the circle while the edges between them cut well inside it, so edge
    // midpoints are tested too: on radius 10, an edge of length 10 has its midpoint 1.34 off the
    // circle.
    for (std::size_t k = s + 1; k < q && !beaten(chord) && !beaten(radial); ++k)
        chord = std::max(chord, RadiusError(arc, (m_points[k] + m_points[k + 1]) * 0.5f));
    return std::max(radial, chord);
}

qnvProfileArcFitter::ArcFit qnvProfileArcFitter::FindBestArc(std::size_t s, std::size_t q) const
{
    ArcFit best{kNoFit, Arc()};
    if (q - s < 2)
        return best;
    for (std::size_t m = s + 1; m < q; ++m)
    {
        Arc arc;
        try
        {
            // Points on one line are common in profiles: no exception for them.
            arc = cadcam::TryMakeArcThroughThreePoints(m_points[s], m_points[m], m_points[q]);
        }
        catch (const misc::qnException&)
        {
            continue;
        }
        if (arc.IsNull())
            continue;
        // The factor 1.5 makes arcs harder to accept than lines. With tolerance 0.01, a deviation
        // of 0.006 rates 0.009 and is kept, while 0.008 rates 0.012 and leaves the arc null.
        const double value = 1.5 * ArcDeviation(*arc, s, q, best.value);
        if (value < best.value)
        {
            best.value = value;
            if (value < m_tolerance)
                best.arc = arc;
        }
    }
    return best;
}

qnvProfileArcFitter::ArcFit qnvProfileArcFitter::FitArc(std::size_t s, std::size_t q) const
{
    ArcFit fit{kNoFit, Arc()};
    if (q == s + 2)
    {
        // A circle passes through any three points not on one line, so three points prove nothing.
        // The following point is judged as well, and without one the arc is refused.
        if (q == m_count - 1)
            return fit;
        fit = FindBestArc(s, q + 1);
    }
    else
        fit = FindBestArc(s, q);
    if (fit.arc.IsNull())
        return ArcFit{kNoFit, Arc()};
    const float r = fit.arc->GetRadius();
    // Flat arcs and coarse edges are refused: radius 10 needs an arc length of at least 5 and no
    // edge longer than 10.
    bool accepted = r <= 2.0f * fit.arc->GetLength();
    for (std::size_t k = s; accepted && k < q; ++k)
        accepted = (m_points[k + 1] - m_points[k]).GetLength() <= r;
    if (!accepted)
        return ArcFit{kNoFit, Arc()};
    return fit;
}

void qnvProfileArcFitter::EmitLine(std::size_t s, std::size_t q)
{
    m_contour->AddGeometry(Contour::GeometryPointer(new cadcam::qn2dLine<float>(m_points[s], m_points[q])));
}

void qnvProfileArcFitter::EmitArc(const Arc& arc)
{
    m_contour->AddGeometry(Contour::GeometryPointer(arc));
}

std::size_t qnvProfileArcFitter::FitNextGeometry(std::size_t s)
{
    const std::size_t last = m_count - 1;
    std::size_t q = s + 1;
    // g and h keep the line and arc ratings of the previous end point. Starting at 0, they select
    // the line if the scan fails right after a skipped coincident point, when prevArc is still
    // null.
    double g = 0.0, h = 0.0, d = 0.0, e = 0.0;
    Arc prevArc, arc;
    while (true)
    {
        if (Coincide(q, s))
        {
            if (q == s + 1)
            {
                // Back at the start right after it: the point joins the run,
                // or closes it when nothing follows.
                if (q == last)
                {
                    EmitLine(s, q);
                    return q;
                }
                ++q;
                continue;
            }
            d = kNoFit;
            arc = Arc();
            e = kNoFit;
            if (!prevArc.IsNull())
            {
                e = ArcDeviation(*prevArc, s, q);
                if (e <= m_tolerance)
                {
                    // The run has returned to its start, where a line would have no length. If the
                    // previous arc still fits the points, it becomes a full circle that keeps its
                    // turning direction.
                    prevArc->SetSweepAngle(prevArc->GetSweepAngle() < 0.0f ? -360.0f : 360.0f);
                    arc = prevArc;
                }
            }
        }
        else
        {
            d = LineDeviation(s, q);
            const ArcFit fit = FitArc(s, q);
            e = fit.value;
            arc = fit.arc;
        }
        if (d > m_tolerance && e > m_tolerance)
        {
            // The span up to q - 1 was the last that fitted; the better rating wins, and a tie
            // goes to the line.
            if (g <= m_tolerance && (h > m_tolerance || g <= h))
                EmitLine(s, q - 1);
            else
                EmitArc(prevArc);
            return q - 1;
        }
        prevArc = arc;
        g = d;
        h = e;
        if (++q > last)
            break;
    }
    if (d <= m_tolerance && (e > m_tolerance || d <= e))
        EmitLine(s, last);
    else
        EmitArc(arc);
    return last;
}

std::size_t qnvProfileArcFitter::OptimizeJunction(std::size_t p, std::size_t q, std::size_t r)
{
    // The first call has no earlier geometry (p == q), and spans closing on themselves, such as
    // full circles, keep their junction.
    if (p == q || Coincide(p, q) || Coincide(q, r))
        return q;
    const auto best = [this](std::size_t a, std::size_t b, Arc* arc)
    {
        const double line = LineDeviation(a, b);
        const ArcFit fit = FitArc(a, b);
        if (arc != nullptr)
            *arc = line <= fit.value ? Arc() : fit.arc;
        return std::min(line, fit.value);
    };
    double u = best(p, q, nullptr) + best(q, r, nullptr);
    std::size_t junction = q;
    // Stops at the first step that does not improve: from a sum of 0.007, a step to 0.004 is taken
    // and a following 0.005 ends the search.
    for (std::size_t s = q - 1; s > p; --s)
    {
        Arc first, second;
        const double a = best(p, s, &first);
        const double b = best(s, r, &second);
        if (!(a <= m_tolerance && b <= m_tolerance && a + b < u))
            break;
        // The last two geometries are the ones meeting at the junction. Both go, and the
        // replacements are appended in path order.
        m_contour->RemoveGeometry(std::prev(m_contour->end()));
        m_contour->RemoveGeometry(std::prev(m_contour->end()));
        if (first.IsNull())
            EmitLine(p, s);
        else
            EmitArc(first);
        if (second.IsNull())
            EmitLine(s, r);
        else
            EmitArc(second);
        u = a + b;
        junction = s;
    }
    return junction;
}
} // namespace Ardeval
