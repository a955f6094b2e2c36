/*
 * Thins polylines in two ways: by dropping points too near the last kept one, and by replacing
 * runs of points with chords that stay within a tolerance. Both constructors walk the source from
 * its first point to its last and append through AppendDistinct; sources of fewer than three
 * points are copied as they are. The tolerance constructor takes its runs from RunEnd, which
 * FindRunEnd also exposes, and may then drop a straight closing vertex. RebuildPolyLine runs that
 * constructor and assigns the result back.
 */
#include "cadcam/qnPolyLineBuilding.h"

#include "SegmentClosestPoint.h"

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
template <typename T> bool IsDuplicateOf(const qnTPoint2d<T>& a, const qnTPoint2d<T>& b)
{
    return (a - b).GetLength2() <= qn2dTolerance<T>::kTolerance2;
}

template <typename T> void AppendDistinct(std::vector<qnTPoint2d<T>>& points, const qnTPoint2d<T>& point)
{
    // Only the last kept point is compared, so a closed polyline can still end on a point equal to
    // its first.
    if (points.empty() || !IsDuplicateOf(points.back(), point))
        points.push_back(point);
}

// Whether the vertex where the last segment meets the first one is straight
// enough to drop: the squared tangent of the turn against the tolerance.
bool IsStraightClosingVertex(const qnTPoint2d<double>& u, const qnTPoint2d<double>& v, double tolerance)
{
    const double dot = u.Dot(v);
    // A turn of 90 degrees or more must leave here, as squaring the dot product below loses its
    // sign and a full reversal would pass as straight.
    if (dot <= 0.0)
        return false;
    const double dot2 = dot * dot;
    // For u = (1, 0) and v = (1, 0.01), dot2 is 1 and the product of the squared lengths 1.0001,
    // so the vertex counts as straight at a tolerance of 0.001 but not at 0.00001.
    return dot2 * tolerance >= std::fabs(dot2 - u.GetLength2() * v.GetLength2());
}

// The same test scaled to the binary magnitude of the products, as float
// rounding leaves nothing finer to compare.
bool IsStraightClosingVertex(const qnTPoint2d<float>& u, const qnTPoint2d<float>& v, float tolerance)
{
    const float dot = u.Dot(v);
    if (dot <= 0.0f)
        return false;
    const float dot2 = dot * dot;
    const float lengths = u.GetLength2() * v.GetLength2();
    int exponent = 0;
    // The exponent gives the power of two above the larger product: for 5 it is 3, so the
    // tolerance is multiplied by 8.
    std::frexp(std::max(std::fabs(dot2), std::fabs(lengths)), &exponent);
    return std::fabs(dot2 - lengths) <= tolerance * std::ldexp(1.0f, exponent);
}

// The chord test and the run search written where the constructor can have
// them inline: nearly every run of a curved polyline ends at its first
// candidate, so the calls cost more than the arithmetic.
template <typename T>
inline bool WithinChord(const std::vector<qnTPoint2d<T>>& points, std::size_t anchor, std::size_t candidate,
                        T tolerance2)
{
    const qnTPoint2d<T>& a = points[anchor];
    const qnTPoint2d<T>& c = points[candidate];
    T t = T(0);
    qnTPoint2d<T> closest;
    // Only the points strictly between the two ends are measured, so neighbouring indices always
    // pass.
    for (std::size_t i = anchor + 1; i < candidate; ++i)
    {
        if (detail::ClosestOnSegment(points[i], a, c, t, closest) > tolerance2)
            return false;
    }
    return true;
}

template <typename T>
inline std::size_t RunEnd(const std::vector<qnTPoint2d<T>>& points, std::size_t anchor, T tolerance,
                          const qnPolyLineProgressHandle& progress, const qnProgressRange& range)
{
    const std::size_t count = points.size();
    const std::size_t last = count - 1;
    // Leaves when at most one segment remains. For any anchor before the last point the result is
    // greater than the anchor, which is what ends the constructor's loop.
    if (anchor + 1 >= last)
        return last;
    const T tolerance2 = tolerance * tolerance;
    // The neighbouring point always fits, so the search starts two ahead.
    for (std::size_t candidate = anchor + 2;; ++candidate)
    {
        // The position follows the candidate's index, not the work done: candidate 5 of 10 points
        // reports the middle of the range.
        if (!progress.IsNull())
            progress->SetPosition(range.lo + (range.hi - range.lo) * static_cast<double>(candidate) /
                                                 static_cast<double>(count));
        // The search is greedy: the first candidate that fails ends the run at the point before
        // it, even if a farther one would fit again.
        if (!WithinChord(points, anchor, candidate, tolerance2))
            return candidate - 1;
        if (candidate == last)
            return candidate;
    }
}
} // namespace

template <typename T>
bool AreWithinChordTolerance(const qn2dPolyLine<T>& source, std::size_t anchor, std::size_t candidate,
                             T tolerance)
{
    return WithinChord(source.GetPoints(), anchor, candidate, tolerance * tolerance);
}

// Gives the same run ends as the tolerance constructor, since both call RunEnd. The source must
// hold at least one point, because the last index is taken as size minus one.
template <typename T>
std::size_t FindRunEnd(const qn2dPolyLine<T>& source, std::size_t anchor, T tolerance,
                       const qnPolyLineProgressHandle& progress, const qnProgressRange& range)
{
    return RunEnd(source.GetPoints(), anchor, tolerance, progress, range);
}

template <typename T>
qn2dPolyLine<T>::qn2dPolyLine(const qn2dPolyLine& source, T minDistance) : qn2dGeometry<T>()
{
    const Points& s = source.m_points;
    const std::size_t n = s.size();
    if (n < 3)
    {
        m_points = s;
        return;
    }
    const std::size_t last = n - 1;
    m_points.reserve(n);
    m_points.push_back(s.front());
    std::size_t i = 0;
    while (i != last)
    {
        std::size_t j = i + 1;
        for (;; ++j)
        {
            // The distance is taken from the last kept point, not from the previous source point,
            // so many short steps add up until one is kept. With abscissas 0, 1, 1.5, 3, 3.2 on a
            // line and a minimum of 1, the points 0, 1 and 3 are kept, then 3.2 replaces 3.
            if ((s[j] - m_points.back()).GetLength() >= minDistance)
                break;
            if (j == last)
            {
                // The end point is kept in place of a kept point too close to it.
                if (m_points.size() >= 2)
                    m_points.pop_back();
                break;
            }
        }
        // With a minimum distance of zero every point passes the test above, and duplicates are
        // dropped only here.
        AppendDistinct(m_points, s[j]);
        i = j;
    }
}

template <typename T>
qn2dPolyLine<T>::qn2dPolyLine(const qn2dPolyLine& source, T tolerance, bool keepStartPoint,
                              const qnPolyLineProgressHandle& progress, const qnProgressRange& range)
    : qn2dGeometry<T>()
{
    const Points& s = source.m_points;
    const std::size_t n = s.size();
    if (n < 3)
    {
        m_points = s;
        return;
    }
    const std::size_t last = n - 1;
    m_points.reserve(n);
    m_points.push_back(s.front());
    std::size_t anchor = 0;
    while (anchor != last)
    {
        anchor = RunEnd(s, anchor, tolerance, progress, range);
        AppendDistinct(m_points, s[anchor]);
    }

    // The start of a closed polyline is always kept by the walk, even in the middle of a straight
    // edge, so it gets its own test here.
    if (!keepStartPoint && m_points.size() >= 3 && m_points.front() == m_points.back())
    {
        // These are the edges leaving and entering the shared vertex, both in the direction of
        // travel. With three points they run opposite ways, the test fails on the negative dot
        // product, and the polyline is not reduced further.
        const point_type u = m_points[1] - m_points[0];
        const point_type v = m_points[m_points.size() - 1] - m_points[m_points.size() - 2];
        if (IsStraightClosingVertex(u, v, tolerance))
        {
            // Both copies of the shared vertex have to go before Close, or the dropped vertex
            // would remain at one end.
            RemovePoint(m_points.end() - 1);
            RemovePoint(m_points.begin());
            Close();
        }
    }

    // One point is left when every run end fell on the start within the duplicate tolerance, as
    // when a closed source folds flat onto a single chord. Such a source gets all its points back
    // instead of shrinking to a point.
    if (m_points.size() == 1)
    {
        if (source.IsClosed())
            m_points = s;
        else
            AppendDistinct(m_points, s.back());
    }
}

void RebuildPolyLine(qn2dPolyLine<float>& polyLine, float tolerance, bool keepStartPoint,
                     qnPolyLineProgressHandle progress)
{
    // The result is built apart because the constructor reads the source's points throughout; if
    // it throws, the polyline is unchanged.
    const qn2dPolyLine<float> simplified(polyLine, tolerance, keepStartPoint, progress,
                                         qnProgressRange{0.0, 1.0});
    polyLine = simplified;
    progress.Reset();
}

void RebuildPolyLine(qn2dPolyLine<double>& polyLine, double tolerance, bool keepStartPoint,
                     qnPolyLineProgressHandle progress)
{
    const qn2dPolyLine<double> simplified(polyLine, tolerance, keepStartPoint, progress,
                                          qnProgressRange{0.0, 1.0});
    polyLine = simplified;
    progress.Reset();
}

// The template bodies are in this source file, so other sources can link only to the float and
// double versions instantiated here.
template qn2dPolyLine<float>::qn2dPolyLine(const qn2dPolyLine<float>&, float);
template qn2dPolyLine<double>::qn2dPolyLine(const qn2dPolyLine<double>&, double);
template qn2dPolyLine<float>::qn2dPolyLine(const qn2dPolyLine<float>&, float, bool,
                                           const qnPolyLineProgressHandle&, const qnProgressRange&);
template qn2dPolyLine<double>::qn2dPolyLine(const qn2dPolyLine<double>&, double, bool,
                                            const qnPolyLineProgressHandle&, const qnProgressRange&);
template bool AreWithinChordTolerance<float>(const qn2dPolyLine<float>&, std::size_t, std::size_t, float);
template bool AreWithinChordTolerance<double>(const qn2dPolyLine<double>&, std::size_t, std::size_t, double);
template std::size_t FindRunEnd<float>(const qn2dPolyLine<float>&, std::size_t, float,
                                       const qnPolyLineProgressHandle&, const qnProgressRange&);
template std::size_t FindRunEnd<double>(const qn2dPolyLine<double>&, std::size_t, double,
                                        const qnPolyLineProgressHandle&, const qnProgressRange&);
} // namespace cadcam
