#include "SolidIntersection/Intersectors/qnvSegmentSet2d.h"

#include <cmath>
#include <limits>

namespace Ardeval
{
namespace
{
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
    for (const Segment& s : source.m_segments)
        AddSegment({s.a->x, s.a->y}, {s.b->x, s.b->y}, s.tag);
    needsAnalysis = source.needsAnalysis;
    simple = source.simple;
    counterClockwise = source.counterClockwise;
    queryCache.clear();
}
} // namespace Ardeval
