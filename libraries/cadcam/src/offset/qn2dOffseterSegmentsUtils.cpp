/*
 * Prepares segments for joining into an outline: cuts them where they cross a contour, and drops
 * those that are too short or repeat another one. SplitAtContourCrossings collects the crossing
 * parameters of a segment and hands them to a fresh qnSplitGeometryVisitor, which cuts a line or
 * an arc into consecutive pieces.
 */
#include "cadcam/qn2dOffseterSegmentsUtils.h"

#include "misc/qnFastTrig.h"
#include "cadcam/qnGeometryEvaluator.h"
#include "cadcam/qnIntersectionEngine.h"
#include "cadcam/qnScaleCalculator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
constexpr double kLastParameter = 0.999999999999;
} // namespace

qn2dOffseterSegmentsUtils::qnSplitGeometryVisitor::qnSplitGeometryVisitor(
    const std::vector<double>& parameters)
    : qn2dGeometryConstVisitorParam<double>([](const qn2dGeometry<double>&)
                                            { detail::ThrowNotImplemented(); })
{
    m_parameters.reserve(parameters.size());
    // Cuts within 1e-12 of either end are left out, as they would only split off a piece of no
    // length. Repeated parameters may stay; the visits skip them.
    for (double t : parameters)
        if (t - 1e-12 > 0.0 && t < kLastParameter)
            m_parameters.push_back(t);
    std::sort(m_parameters.begin(), m_parameters.end());
}

qn2dOffseterSegmentsUtils::qnSplitGeometryVisitor::~qnSplitGeometryVisitor() = default;

void qn2dOffseterSegmentsUtils::qnSplitGeometryVisitor::Visit(const qn2dLine<double>& line)
{
    Point p = line.GetStartPoint();
    const std::size_t count = m_parameters.size();
    // The extra round with t = 1 adds the last piece. A line of length 10 cut at 0.25, 0.25 and
    // 0.6 gives 0 to 2.5, 2.5 to 6 and 6 to 10; the repeated cut adds nothing because p has not
    // moved on.
    for (std::size_t k = 0; k <= count; ++k)
    {
        const double t = k < count ? m_parameters[k] : 1.0;
        const Point q = qnGeometryEvaluator::GetPointFromParameter(line, t);
        if ((q - p).GetLength2() > 1e-24)
        {
            m_output.push_back(GeometryPointer(new qn2dLine<double>(p, q)));
            p = q;
        }
    }
}

void qn2dOffseterSegmentsUtils::qnSplitGeometryVisitor::Visit(const qn2dArc<double>& arc)
{
    const double w = arc.GetSweepAngle();
    const double s = arc.GetStartAngle();
    double a = 0.0;
    const std::size_t count = m_parameters.size();
    for (std::size_t k = 0; k <= count; ++k)
    {
        const double t = k < count ? m_parameters[k] : 1.0;
        const double d = w * t;
        if (std::fabs(d - a) > 1e-12)
        {
            // Both a and d are offsets from the arc's start angle. An arc from 350 over 90
            // degrees, cut at 0.5, becomes 350 over 45 and, with 395 normalized, 35 over 45. A
            // negative sweep gives negative pieces and so keeps its direction.
            double start = s + a;
            misc::NormalizeAngle360(start);
            m_output.push_back(
                GeometryPointer(new qn2dArc<double>(arc.GetCenter(), arc.GetRadius(), start, d - a)));
            a = d;
        }
    }
}

qn2dOffseterSegmentsUtils::Segments
qn2dOffseterSegmentsUtils::SplitAtContourCrossings(const Segments& segments,
                                                   const qn2dContour<double>& contour)
{
    Segments result;
    result.reserve(segments.size());
    std::vector<double> parameters;
    for (const GeometryPointer& segment : segments)
    {
        parameters.clear();
        for (const auto& member : contour)
            for (const auto& record : FindIntersections(*segment, *member))
                parameters.push_back(record.firstParameter);
        if (parameters.empty())
        {
            // An uncrossed segment is passed on as the same object, not a copy, so a later change
            // to it also reaches the input.
            result.push_back(segment);
            continue;
        }
        qnSplitGeometryVisitor splitter(parameters);
        segment->AcceptVisitor(splitter);
        result.insert(result.end(), splitter.GetOutput().begin(), splitter.GetOutput().end());
    }
    return result;
}

qn2dOffseterSegmentsUtils::Segments
qn2dOffseterSegmentsUtils::RemoveDegenerateAndDuplicateSegments(const Segments& segments)
{
    // The largest scale has to be known before any length is judged: at a scale of 1000, segments
    // up to 1e-9 long are dropped.
    double scale = 0.0;
    for (const GeometryPointer& segment : segments)
        scale = std::max(scale, GetGeometryScale(*segment));
    const double bound = 1e-12 * scale;

    // The end points as an unordered pair: equal keys are exactly the segments
    // that repeat a kept one in the same or the opposite direction.
    using Key = std::array<double, 4>;
    auto less = [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    std::set<Key> kept;
    Segments result;
    result.reserve(segments.size());
    for (const GeometryPointer& segment : segments)
    {
        if (std::fabs(segment->GetLength()) <= bound)
            continue;
        Point a = segment->GetStartPoint();
        Point b = segment->GetEndPoint();
        // Ordering the ends makes direction irrelevant: (3, 1) to (0, 2) and its reverse both give
        // the key 0, 2, 3, 1. Coordinates are compared exactly, and the first segment with a key
        // is kept.
        if (less(b, a))
            std::swap(a, b);
        if (kept.insert(Key{a.x, a.y, b.x, b.y}).second)
            result.push_back(segment);
    }
    return result;
}
} // namespace cadcam
