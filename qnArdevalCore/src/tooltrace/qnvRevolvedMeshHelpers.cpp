/*
 * Prepares the 2D profile of a revolved tool element, with x as the radius and the y axis as the
 * axis of revolution. OffsetProfileAlongX widens a profile while keeping the bottom point of a
 * leading ball arc. OffsetToolContour grows or shrinks a whole contour piece by piece, after
 * ExtendToYAxis has joined each piece to the axis, and restores the original geometry if a step
 * throws. CutContourAtYAxis keeps the part of a contour on one side of the axis. Each of them
 * changes the contour or polyline passed in.
 */
#include "qnArdevalCore/tooltrace/qnvRevolvedMeshHelpers.h"

#include "qnArdevalCore/diagnostics/qnvEngineLog.h"

#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContourContinuousSplitter.h"
#include "cadcam/qn2dContourSplit.h"
#include "cadcam/qn2dGeometryVisitorParam.h"
#include "cadcam/qn2dPolygonOffseter.h"
#include "cadcam/qnGeometryPolygonizer.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>
#include <utility>

namespace cadcam
{
namespace
{
using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;

// The line numbers the engine log has always shown for these two messages.
constexpr int kShrinkWarningLine = 179;
constexpr int kFallbackLine = 195;

// Logging never takes the caller down.
void Log(int sourceLine, const std::wstring& text) noexcept
{
    try
    {
        std::wostringstream line;
        Ardeval::BeginLogLine(line, __FILE__, sourceLine) << text;
        Ardeval::LogLine(line);
    }
    catch (...)
    {
    }
}

// Finds a leading arc without throwing for the other kinds.
class LeadingArcFinder : public qn2dGeometryConstVisitorParam<double>
{
public:
    // The empty handler receives the other geometry kinds, so arc stays null for them.
    LeadingArcFinder() : qn2dGeometryConstVisitorParam<double>([](const qn2dGeometry<double>&) {}) {}
    using qn2dGeometryConstVisitorParam<double>::Visit;
    void Visit(const qn2dArc<double>& a) override { arc = &a; }

    // Not owned: it points into the visited geometry and is valid only while that lives.
    const qn2dArc<double>* arc = nullptr;
};

bool IsBottomQuarterArc(const qn2dArc<double>& arc)
{
    // Angles are in degrees. An arc from 270 starts at its lowest point, and a sweep of at least
    // 90 takes it to its rightmost point; the tiny margins absorb rounding.
    return std::fabs(arc.GetStartAngle() - 270.0) <= 1e-12 && arc.GetSweepAngle() >= 89.999999999999;
}

void AppendLine(qn2dContour<double>& contour, const qnTPoint2d<double>& start, const qnTPoint2d<double>& end)
{
    contour.AddGeometry(GeometryPointer(new qn2dLine<double>(start, end)));
}
} // namespace

void OffsetProfileAlongX(qn2dContour<double>& contour, float offset, float tolerance)
{
    // With a zero offset the profile keeps its arcs; any other accepted offset turns all but the
    // leading bottom arc into line segments.
    if (offset == 0.0f)
        return;
    if (offset < 0.0f)
        throw misc::qnException(0, L"Cannot use OffsetProfileAlongX with negative offset!");
    const double d = static_cast<double>(offset);

    // The rest of the profile, after a leading bottom quarter arc is taken out.
    qn2dContour<double> rest;
    GeometryPointer bottomArc;
    auto member = contour.begin();
    if (member != contour.end())
    {
        LeadingArcFinder finder;
        (*member)->AcceptVisitor(finder);
        if (finder.arc != nullptr && IsBottomQuarterArc(*finder.arc))
        {
            const qn2dArc<double>& arc = *finder.arc;
            double sweep = arc.GetSweepAngle();
            // Splits a longer arc at its rightmost point: a sweep of 120 leaves a 90 degree bottom
            // arc, and the remaining 30 degrees, starting at angle 0, join the rest.
            if (sweep > 90.000000000001)
            {
                rest.AddGeometry(GeometryPointer(
                    new qn2dArc<double>(arc.GetCenter(), arc.GetRadius(), 0.0, sweep - 90.0)));
                sweep = 90.0;
            }
            // A new arc, so that contours sharing the old one keep it: the
            // bottom point stays, the circle grows.
            bottomArc = GeometryPointer(new qn2dArc<double>(arc.GetCenter() + qnTPoint2d<double>(0.0, d),
                                                            arc.GetRadius() + d, arc.GetStartAngle(), sweep));
            ++member;
        }
    }
    for (; member != contour.end(); ++member)
        rest.AddGeometry(*member);

    qn2dPolyLine<double> polyLine;
    Polygonize(rest, polyLine, static_cast<double>(tolerance));
    contour.Clear();
    if (!bottomArc.IsNull())
        contour.AddGeometry(bottomArc);
    // The shift makes the rest meet the end of the enlarged arc. With centre (0, 5), radius 5 and
    // offset 1, the new arc has centre (0, 6) and radius 6, still starts at (0, 0) and ends at (6,
    // 6); the old end (5, 5) moves by (1, 1) to the same point. Without such an arc the profile
    // only moves sideways.
    const qnTPoint2d<double> shift(d, bottomArc.IsNull() ? 0.0 : d);
    const std::vector<qnTPoint2d<double>>& points = polyLine.GetPoints();
    // Written as i + 1 because size() - 1 would wrap around for an empty polyline.
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        AppendLine(contour, points[i] + shift, points[i + 1] + shift);
}

// Adds horizontal caps from the open ends to the axis: (3, 0), (3, 10) becomes (0, 0), (3, 0), (3,
// 10), (0, 10). Polylines that are empty, shrunk to a point or closed stay as they are, and an end
// already on the axis gets no cap.
void ExtendToYAxis(qn2dPolyLine<double>& polyLine)
{
    if (polyLine.empty())
        return;
    const qn2dBoundingBox<double>& box = polyLine.GetBoundingBox();
    if (box.min == box.max)
        return;
    const qnTPoint2d<double> start = polyLine.GetStartPoint();
    // Both ends are copied, because the polyline may be replaced before the second one is used.
    const qnTPoint2d<double> end = polyLine.GetEndPoint();
    const double duplicate2 = qn2dTolerance<double>::kTolerance2;
    if ((start - end).GetLength2() <= duplicate2)
        return;
    const double zero = qn2dTolerance<double>::kTolerance;
    if (std::fabs(start.x) > zero)
    {
        const qnTPoint2d<double> onAxis(0.0, start.y);
        if ((start - onAxis).GetLength2() > duplicate2)
        {
            qn2dPolyLine<double> extended;
            extended.Reserve(polyLine.size() + 2);
            extended.PushBackPoint(onAxis);
            for (const qnTPoint2d<double>& p : polyLine)
                extended.PushBackPoint(p);
            polyLine = extended;
        }
    }
    if (std::fabs(end.x) > zero)
    {
        const qnTPoint2d<double> onAxis(0.0, end.y);
        if ((end - onAxis).GetLength2() > duplicate2)
            polyLine.PushBackPoint(onAxis);
    }
}

// A positive offset grows the contour, a negative one shrinks it. The returned status tells what
// happened: offset and usedOffset for an applied offset, reduced when a shrink was too large,
// fellBack and failure when the original contour was put back. An empty contour or an offset
// within the threshold returns the default status and leaves the contour alone.
ToolContourOffsetStatus OffsetToolContour(qn2dContour<double>& contour, double offset, double tolerance,
                                          double threshold)
{
    ToolContourOffsetStatus status;
    if (contour.empty() || std::fabs(offset) <= threshold)
        return status;
    const bool outward = offset >= 0.0;
    double a = std::fabs(offset);
    // Taken before the try block, since the contour is cleared inside it and the fallback needs
    // the old members.
    const qn2dContour<double>::Members before = contour.GetGeometries();
    // The float constant of the limit, widened.
    const double limitFactor = static_cast<double>(0.99f);

    try
    {
        std::vector<misc::qnAutoPointer<qn2dContour<double>>> pieces;
        qn2dContourContinuousSplitter<double>().Split(contour, pieces, threshold);
        contour.Clear();

        qn2dPolygonOffseter<double, qnOffsetGenerator<double>> offseter;
        offseter.SetSettings(1, 1, outward ? 1 : 0);
        qn2dPolyLine<double> polyLine;
        for (const misc::qnAutoPointer<qn2dContour<double>>& piece : pieces)
        {
            Polygonize(*piece, polyLine, tolerance);
            ExtendToYAxis(polyLine);
            const qn2dBoundingBox<double>& box = polyLine.GetBoundingBox();
            box.CheckInitialized();
            const double radius = box.max.x;
            const double height = box.max.y - box.min.y;
            // Shrinking moves in from the outer radius and from both ends, hence half the height.
            // For radius 5 and height 4 the bounds are about 4.95 and 1.98, so an offset of -3 is
            // cut to about -1.98.
            const double limit = std::min(limitFactor * radius, limitFactor * height / 2.0);
            if (!outward && a > limit)
            {
                std::wostringstream text;
                text.precision(8);
                text << L"Warning: collision-tolerance " << a << L" too big for tool-element with radius "
                     << radius << L" and height " << height << L"! Using tolerance " << limit;
                Log(kShrinkWarningLine, text.str());
                status.reduced = true;
                // A piece that cannot be shrunk at all contributes nothing,
                // but must not take the tolerance from the pieces after it.
                if (limit <= 0.0)
                    continue;
                // The reduced amount also applies to the pieces that follow.
                a = limit;
            }
            if (a <= 0.0)
                continue;
            const misc::qnAutoPointer<qn2dContour<double>> result = offseter.Offset(polyLine, a);
            for (const GeometryPointer& geometry : *result)
                contour.AddGeometry(geometry);
            status.offset = true;
            // Holds the amount for the latest piece; as the amount only ever decreases, that is
            // the smallest one used.
            status.usedOffset = outward ? a : -a;
        }
        return status;
    }
    catch (const misc::qnException& e)
    {
        status.failure = e.GetMessage();
    }
    catch (const std::exception& e)
    {
        const std::string what = e.what();
        // Widens the text byte by byte, which keeps plain ASCII intact but does not decode other
        // encodings.
        status.failure.assign(what.begin(), what.end());
    }
    // Collisions would be checked without the tolerance: always tell.
    Log(kFallbackLine,
        L"Some exceptions occured while offseting the tool-contour, using non-offseted contour!");
    // Pieces finished before the exception may already be in the contour; clearing it first avoids
    // a mix of offset and original geometry.
    contour.Clear();
    for (const GeometryPointer& geometry : before)
        contour.AddGeometry(geometry);
    status.offset = false;
    status.usedOffset = 0.0;
    status.fellBack = true;
    return status;
}

void CutContourAtYAxis(qn2dContour<double>& contour)
{
    if (contour.empty())
        return;
    const qn2dBoundingBox<double> box = contour.GetBoundingBox();
    if (!box.IsInitialized() || box.min == box.max)
        return;
    // A flat profile still needs a cutting line with a direction.
    const double extra = (box.min.y == box.max.y) ? 1.0 : 0.0;
    // The line runs upward at x = 0, so its right side is the one with positive x. A flat profile
    // at y = 5 is cut by a line from 4 to 6.
    const qn2dLine<double> axis(qnTPoint2d<double>(0.0, box.min.y - extra),
                                qnTPoint2d<double>(0.0, box.max.y + extra));
    qn2dContour<double> left;
    qn2dContour<double> right;
    intersect::qn2dContourSplit<double> split(&left, &right, axis, intersect::ImpossibleSplitToSecond);
    contour.AcceptVisitor(split);
    contour.Clear();
    // Only the right part returns to the contour; what the split put into left is dropped. If
    // nothing lies on the right, the contour ends up empty.
    for (const GeometryPointer& geometry : right)
        contour.AddGeometry(geometry);
}
} // namespace cadcam
