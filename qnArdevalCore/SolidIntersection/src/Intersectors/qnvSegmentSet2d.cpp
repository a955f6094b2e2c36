/*
 * Keeps a 2D outline as tagged segments whose end points are rounded to a grid and shared in a
 * point set, along with a bounding box. AddSegment marks the set for analysis; Update later works
 * out the winding and whether the outline meets itself, and the line queries call it first.
 * Mirroring, rotating and translating rebuild a set from raw coordinates, while Reverse edits in
 * place. Update and SweepAlong take the segments as a closed chain in order.
 */
#include "SolidIntersection/Intersectors/qnvSegmentSet2d.h"

#include <qnArdevalUtil/qnGLFunctions.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Ardeval
{
namespace
{
// Rounds to a grid of 1e-5, halves away from zero: 1.234567 becomes 1.23457 and -0.000014 becomes
// -0.00001.
double Snap(double v)
{
    const double w = v * 100000.0;
    const float divisor = 100000.0f;
    if (w > 0.0)
        return std::floor(w + 0.5) / divisor;
    return -(std::floor(-(w - 0.5)) / divisor);
}
} // namespace

qnvSegmentSet2d::qnvSegmentSet2d()
{
    ResetBox();
}

qnvSegmentSet2d::qnvSegmentSet2d(const qnvSegmentSet2d& other) : qnvSegmentSet2d()
{
    Assign(other);
}

void qnvSegmentSet2d::ResetBox()
{
    m_dimensions = 2;
    for (int d = 0; d < 2; ++d)
    {
        // An inverted infinite box marks the empty set: the first segment replaces both limits,
        // and the range test in IntersectLine fails for every coordinate.
        m_min[d] = std::numeric_limits<double>::infinity();
        m_max[d] = -std::numeric_limits<double>::infinity();
    }
}

void qnvSegmentSet2d::RoundPoint(double (&p)[2])
{
    p[0] = Snap(p[0]);
    p[1] = Snap(p[1]);
}

void qnvSegmentSet2d::AddSegment(const double (&a)[2], const double (&b)[2], std::int32_t tag)
{
    double sa[2] = {a[0], a[1]};
    double sb[2] = {b[0], b[1]};
    RoundPoint(sa);
    RoundPoint(sb);
    // A segment that snaps to one point leaves no trace, not even the point.
    if (sa[0] == sb[0] && sa[1] == sb[1])
        return;
    // Set nodes never move, so the segments may point into the set.
    const Point* pa = &*m_points.insert(Point{sa[0], sa[1]}).first;
    const Point* pb = &*m_points.insert(Point{sb[0], sb[1]}).first;
    needsAnalysis = true;
    m_segments.push_back(Segment{pa, pb, tag});
    for (int d = 0; d < 2; ++d)
    {
        // The box takes the coordinates before rounding, so it can differ from the stored points
        // by up to half a grid step.
        m_min[d] = std::fmin(m_min[d], std::fmin(a[d], b[d]));
        m_max[d] = std::fmax(m_max[d], std::fmax(a[d], b[d]));
    }
}

void qnvSegmentSet2d::Assign(const qnvSegmentSet2d& source)
{
    if (&source == this)
        return;
    m_points.clear();
    m_segments.clear();
    ResetBox();
    // Segments hold pointers into their own set's points, so they have to be added again rather
    // than copied.
    for (const Segment& s : source.m_segments)
        AddSegment({s.a->x, s.a->y}, {s.b->x, s.b->y}, s.tag);
    // Has to follow the loop, because AddSegment sets needsAnalysis.
    needsAnalysis = source.needsAnalysis;
    simple = source.simple;
    counterClockwise = source.counterClockwise;
    queryCache.clear();
}

namespace
{
// A translation this short in both coordinates is no sweep.
constexpr double kNoSweep = 1e-5;

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

struct RawSegment
{
    double a[2];
    double b[2];
    std::int32_t tag;
};

// Copies coordinates by value, so they survive when the point set behind the segments is cleared.
std::vector<RawSegment> RawCopy(const std::vector<qnvSegmentSet2d::Segment>& segments)
{
    std::vector<RawSegment> raw;
    raw.reserve(segments.size());
    for (const qnvSegmentSet2d::Segment& s : segments)
        raw.push_back(RawSegment{{s.a->x, s.a->y}, {s.b->x, s.b->y}, s.tag});
    return raw;
}

// Whether the segments (p0, p1) and (e, f) touch or cross; collinear
// segments on one line count as touching.
bool SegmentsMeet(const qnvSegmentSet2d::Segment& s, const qnvSegmentSet2d::Segment& t)
{
    const double ux = s.b->x - s.a->x, uy = s.b->y - s.a->y;
    const double vx = t.b->x - t.a->x, vy = t.b->y - t.a->y;
    const double sideF = Cross(ux, uy, t.b->x - s.a->x, t.b->y - s.a->y);
    const double sideE = Cross(ux, uy, t.a->x - s.a->x, t.a->y - s.a->y);
    const double sideP1 = Cross(vx, vy, s.b->x - t.a->x, s.b->y - t.a->y);
    const double sideP0 = Cross(vx, vy, s.a->x - t.a->x, s.a->y - t.a->y);
    // Each segment must have its ends on different sides of the other's line, or on it.
    // (0,0)-(2,0) and (1,-1)-(1,1) give -4 for both products and so meet.
    return sideF * sideE <= 0.0 && sideP1 * sideP0 <= 0.0;
}

} // namespace

void qnvSegmentSet2d::GetBounds(double (&min)[2], double (&max)[2]) const
{
    for (int d = 0; d < 2; ++d)
    {
        min[d] = m_min[d];
        max[d] = m_max[d];
    }
}

double qnvSegmentSet2d::GetSignedArea() const
{
    if (m_segments.empty())
        return 0.0;
    // Sums triangles fanned out from the first point; counter-clockwise ones count positive. For a
    // closed unit square the sum is 2 and the area 1.
    const Point& p0 = *m_segments.front().a;
    double sum = 0.0;
    for (const Segment& s : m_segments)
        sum += Cross(s.a->x - p0.x, s.a->y - p0.y, s.b->x - p0.x, s.b->y - p0.y);
    return 0.5 * sum;
}

bool qnvSegmentSet2d::IsClockwise()
{
    Update();
    return !counterClockwise;
}

void qnvSegmentSet2d::Update()
{
    if (!needsAnalysis)
        return;
    needsAnalysis = false;
    if (m_segments.empty())
        return;
    // A negative area clears the flag too: a toggle made while the set still
    // waited for its update must not survive it.
    const double area = GetSignedArea();
    if (area > 0.0)
        counterClockwise = true;
    else if (area < 0.0)
        counterClockwise = false;
    simple = true;
    queryCache.clear();
    const std::size_t n = m_segments.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        // Starts two further on because neighbours share an end point and would always count as
        // meeting. The first and last segments are neighbours too in a closed chain, hence the
        // exception below.
        for (std::size_t j = i + 2; j < n; ++j)
        {
            if (i == 0 && j == n - 1)
                continue;
            if (SegmentsMeet(m_segments[i], m_segments[j]))
            {
                simple = false;
                return;
            }
        }
    }
}

std::size_t qnvSegmentSet2d::IntersectLine(int axis, const double (&q)[2], std::vector<Crossing>& out)
{
    out.clear();
    Update();
    const double c = q[axis];
    // Also rejects a NaN coordinate. Axis 1 fixes y, which makes the line horizontal; axis 0 fixes
    // x.
    if (!(c >= m_min[axis] && c <= m_max[axis]))
        return 0;
    Crossing crossing;
    for (const Segment& s : m_segments)
    {
        const double f[2] = {s.a->x, s.a->y};
        const double r[2] = {s.b->x, s.b->y};
        if (CrossLine(axis, f, r, q, s.tag, crossing))
            out.push_back(crossing);
    }
    SortCrossings(out);
    return out.size();
}

void qnvSegmentSet2d::SortCrossings(std::vector<Crossing>& crossings)
{
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.offset < b.offset; });
}

std::size_t qnvSegmentSet2d::IntersectHorizontal(const double (&q)[2], std::vector<Crossing>& out)
{
    return IntersectLine(1, q, out);
}

std::size_t qnvSegmentSet2d::IntersectVertical(const double (&q)[2], std::vector<Crossing>& out)
{
    return IntersectLine(0, q, out);
}

template <typename Map> void qnvSegmentSet2d::Rebuild(const std::vector<Segment>& segments, const Map& map)
{
    // The copy comes first because the segments may be this set's own, as in MirrorY or when
    // Rotate is given its own set as target.
    const std::vector<RawSegment> raw = RawCopy(segments);
    m_points.clear();
    m_segments.clear();
    queryCache.clear();
    ResetBox();
    for (const RawSegment& s : raw)
    {
        double a[2], b[2];
        map(s.a, a);
        map(s.b, b);
        AddSegment(a, b, s.tag);
    }
}

void qnvSegmentSet2d::SweepAlong(const double (&t)[2], qnvSegmentSet2d& target) const
{
    // Everything needed from this set is read before target is cleared, so target may be this set.
    const std::vector<RawSegment> raw = RawCopy(m_segments);
    const bool ccw = counterClockwise, isSimple = simple;
    target.Clear();
    target.counterClockwise = ccw;
    target.simple = isSimple;
    if (std::fabs(t[0]) <= kNoSweep && std::fabs(t[1]) <= kNoSweep)
    {
        for (const RawSegment& s : raw)
            target.AddSegment(s.a, s.b, s.tag);
        return;
    }
    const std::size_t n = raw.size();
    std::vector<bool> faces(n);
    // For a counter-clockwise outline this is true where the outer side looks along t. Those
    // segments move by t, the others stay.
    for (std::size_t i = 0; i < n; ++i)
        faces[i] = Cross(t[0], t[1], raw[i].b[0] - raw[i].a[0], raw[i].b[1] - raw[i].a[1]) > 0.0;
    std::size_t p = n;
    for (std::size_t i = 0; i < n && p == n; ++i)
        if (!faces[i] && faces[(i + 1) % n])
            p = i;
    // Either no segment or every segment faces along t, so there is no place to begin and target
    // stays empty.
    if (p == n)
        return;
    bool shifted = false;
    std::size_t i = p;
    // Starts on the last staying segment before a moving one. For a counter-clockwise unit square
    // and t = (1,0), the bottom stays, a bridge runs from (1,0) to (2,0), the right side moves to
    // x = 2, a bridge returns to (1,1), and top and left stay: a 2 by 1 rectangle.
    do
    {
        const std::size_t next = (i + 1) % n;
        const double shift[2] = {shifted ? t[0] : 0.0, shifted ? t[1] : 0.0};
        const double a[2] = {raw[i].a[0] + shift[0], raw[i].a[1] + shift[1]};
        const double b[2] = {raw[i].b[0] + shift[0], raw[i].b[1] + shift[1]};
        target.AddSegment(a, b, raw[i].tag);
        if (faces[i] != faces[next])
        {
            const double other[2] = {shifted ? 0.0 : t[0], shifted ? 0.0 : t[1]};
            const double to[2] = {raw[i].b[0] + other[0], raw[i].b[1] + other[1]};
            // Both bridges take the tag of the staying segment they extend.
            target.AddSegment(b, to, shifted ? raw[next].tag : raw[i].tag);
            shifted = !shifted;
        }
        i = next;
    } while (i != p);
}

void qnvSegmentSet2d::MirrorY()
{
    // Negating y turns the winding round while the segment order stays the same.
    counterClockwise = !counterClockwise;
    Rebuild(m_segments, [](const double (&in)[2], double (&out)[2]) {
        out[0] = in[0];
        out[1] = -in[1];
    });
}

void qnvSegmentSet2d::Reverse()
{
    std::reverse(m_segments.begin(), m_segments.end());
    // Swapping the ends keeps the chain connected: a-b, b-c becomes c-b, b-a.
    for (Segment& s : m_segments)
        std::swap(s.a, s.b);
    counterClockwise = !counterClockwise;
    queryCache.clear();
}

void qnvSegmentSet2d::Rotate(double angle, qnvSegmentSet2d& target)
{
    const double c = std::cos(angle), s = std::sin(angle);
    // Read before the rebuild because target may be this set. A rotation changes neither property,
    // but the segments added also request a new analysis.
    const bool ccw = counterClockwise, isSimple = simple;
    target.Rebuild(m_segments, [c, s](const double (&in)[2], double (&out)[2]) {
        out[0] = in[0] * c - in[1] * s;
        out[1] = in[1] * c + in[0] * s;
    });
    target.counterClockwise = ccw;
    target.simple = isSimple;
    queryCache.clear();
}

void qnvSegmentSet2d::Translate(double dx, double dy, qnvSegmentSet2d& target)
{
    const bool ccw = counterClockwise, isSimple = simple;
    // Results are rounded to the grid again, so a shift of 0.000004 leaves the stored points where
    // they were.
    target.Rebuild(m_segments, [dx, dy](const double (&in)[2], double (&out)[2]) {
        out[0] = in[0] + dx;
        out[1] = in[1] + dy;
    });
    target.counterClockwise = ccw;
    target.simple = isSimple;
    queryCache.clear();
}

void qnvSegmentSet2d::Clear()
{
    ResetBox();
    needsAnalysis = false;
    simple = false;
    counterClockwise = false;
    queryCache.clear();
    m_points.clear();
    m_segments.clear();
}

void qnvSegmentSet2d::DebugDraw() const
{
    using GL = ArdevalUtil::qnGLFunctions;
    // GL_LINES takes vertices in pairs, so each segment is drawn on its own and the outline need
    // not be closed.
    GL::glBegin(GL::GL_LINES);
    for (const Segment& s : m_segments)
    {
        GL::glVertex3d(s.a->x, s.a->y, 0.0);
        GL::glVertex3d(s.b->x, s.b->y, 0.0);
    }
    GL::glEnd();
}
} // namespace Ardeval
