/*
 * Rounds the corners of a closed polyline. CreateArcs computes one tangent arc per corner, and
 * Build joins the arcs of the selected corners with straight lines. Both index by polyline point,
 * so they must be given the same polyline. BuildRoundedContour runs the two in order.
 */
#include "tools/qnPolyline2dCornerSmoother.h"

#include <cadcam/qn2dLine.h>
#include <cadcam/qnPolyLineHelpers.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
constexpr double kTolerance = 1e-12;
using Point = qnTPoint2d<double>;

[[noreturn]] void FailSmoothing(const char* method, const wchar_t* text)
{
    throw misc::qnException(0, misc::MakeErrorMessage(method, misc::qnstring(text)));
}

Point UnitVector(const Point& from, const Point& to)
{
    Point v = to - from;
    v.Normalize();
    return v;
}
} // namespace

Polyline2dCornerSmoother::Arcs Polyline2dCornerSmoother::CreateArcs(const qn2dPolyLine<double>& polyLine,
                                                                    double radius)
{
    static const char* const kMethod = "Polyline2dCornerSmoother::CreateArcs";
    Arcs arcs;
    if (polyLine.empty())
        return arcs;
    const std::size_t n = polyLine.size();
    if (n < 3)
        FailSmoothing(kMethod, L"Unexpected input polyline's points count.");
    if (!polyLine.IsClosed())
        FailSmoothing(kMethod, L"Input polyline is not closed.");
    if (std::fabs(radius) <= kTolerance)
        FailSmoothing(kMethod, L"Corner radius must be greater than zero.");

    const qn2dPolyLine<double>::Points& P = polyLine.GetPoints();
    arcs.resize(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        // The last point repeats the first, so corner 0 looks back to n-2.
        const Point& previous = i == 0 ? P[n - 2] : P[i - 1];
        const Point& next = P[i + 1];
        const Point u = UnitVector(P[i], previous);
        const Point v = UnitVector(P[i], next);
        // For unit vectors this is the sine of the angle between the edges. Near zero the corner
        // is straight or folded back and no circle fits, so its arc stays null.
        if (std::fabs(v.y * u.x - v.x * u.y) <= kTolerance)
            continue;
        Point b = u + v;
        b.Normalize();
        // k is the signed sine of half the corner angle and c its cosine. At (0, 0) with
        // neighbours (0, 10) and (10, 0) and radius 1, both are 0.707: the centre is (1, 1), the
        // start (0, 1) and the end (1, 0). A negative k marks a clockwise arc.
        const double k = b.x * u.y - b.y * u.x;
        const double s = std::fabs(k);
        const double c = b.x * u.x + b.y * u.y;
        const Point center = P[i] + b * (radius / s);
        const Point start = P[i] + u * (radius * c / s);
        const Point end = P[i] + v * (radius * c / s);
        arcs[i] = ArcPointer(new qn2dArc<double>(center, start, end, k < 0.0));
    }
    // The closing point is corner 0 again, so both entries refer to one arc.
    arcs[n - 1] = arcs[0];
    return arcs;
}

qn2dContour<double> Polyline2dCornerSmoother::Build(const qn2dPolyLine<double>& polyLine, const Arcs& arcs,
                                                    const Selection& selection)
{
    static const char* const kMethod = "Polyline2dCornerSmoother::Build";
    const std::size_t n = polyLine.size();
    Selection sorted(selection);
    // An empty selection means all corners, which then all need an arc. To round the closing
    // corner through an explicit selection, list both 0 and n - 1.
    if (sorted.empty())
    {
        sorted.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            sorted[i] = i;
    }
    // The binary search below relies on this order.
    std::sort(sorted.begin(), sorted.end());
    if (arcs.size() != n)
        FailSmoothing(kMethod, L"Can't build contour. Invalid input data.");

    qn2dContour<double> contour;
    if (n < 2)
        return contour;
    const qn2dPolyLine<double>::Points& P = polyLine.GetPoints();
    const auto isSelected = [&sorted](std::size_t i)
    { return std::binary_search(sorted.begin(), sorted.end(), static_cast<std::uint64_t>(i)); };
    for (std::size_t i = 1; i < n; ++i)
    {
        const bool current = isSelected(i);
        const bool previous = isSelected(i - 1);
        if (current && arcs[i].IsNull())
            FailSmoothing(kMethod, L"Unexpected arc found.");
        if (previous)
        {
            // Matters for corner 0; later corners were already checked as the current one in the
            // pass before.
            if (arcs[i - 1].IsNull())
                FailSmoothing(kMethod, L"Unexpected arc found.");
            contour.AddGeometry(arcs[i - 1]);
        }
        const Point from = previous ? arcs[i - 1]->GetEndPoint() : P[i - 1];
        const Point to = current ? arcs[i]->GetStartPoint() : P[i];
        // Drops the line where two arcs meet, as on an edge of length 2 with radius 1.
        if ((to - from).GetLength() > kTolerance)
            contour.AddGeometry(qn2dContour<double>::GeometryPointer(new qn2dLine<double>(from, to)));
    }
    return contour;
}

qn2dContour<double> BuildRoundedContour(const qn2dPolyLine<double>& polyLine, double radius,
                                        const Polyline2dCornerSmoother::Selection& selection)
{
    // CreateArcs rejects a zero radius, so sharp corners are converted directly.
    if (std::fabs(radius) <= kTolerance)
        return ConvertPolyLineToContour(polyLine);
    return Polyline2dCornerSmoother::Build(polyLine, Polyline2dCornerSmoother::CreateArcs(polyLine, radius),
                                           selection);
}
} // namespace cadcam
