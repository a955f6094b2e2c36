#include "toolapprox/qnProfileContourHelpers.h"

#include "qnApproximationConstants.h"

#include <cadcam/qn2dContourSplit.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qnContourOffset.h>
#include <cadcam/qnContourReconstructor.h>
#include <cadcam/qnContourTransformation.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qnPolyLineBuilding.h>
#include <cadcam/qncadcamException.h>
#include <tools/qnRevolvedSolidDefinition.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cadcam
{
namespace
{
using Point = qnTPoint2d<double>;
using GeometryPointer = qn2dContour<double>::GeometryPointer;

// Offset pieces are chained and kept within this distance and length.
constexpr double kJoiningTolerance = 1e-5;
// Points this close to the axis count as lying on it when runs are looked for.
constexpr double kAxisTolerance = 1e-6;
// An offset that swallowed a section clear of the axis is accepted as empty.
constexpr double kVanishedAxisClearance = 1e-5;

bool OnAxis(const Point& p, double tolerance)
{
    return std::fabs(p.x) <= tolerance;
}

bool Coincide(const Point& a, const Point& b)
{
    return (a - b).GetLength2() <= 1e-24;
}

bool HasRunAlongAxis(const qn2dPolyLine<double>::Points& points)
{
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        if (OnAxis(points[i], kAxisTolerance) && OnAxis(points[i + 1], kAxisTolerance))
            return true;
    return false;
}

// Cuts every geometry with the splitting line; the first output gets what
// lies left of it or on it, the second what lies right of it and the lines on it.
void Split(const qn2dGeometry<double>& geometry, const qn2dLine<double>& splittingLine,
           qn2dContour<double>& left, qn2dContour<double>& right)
{
    intersect::qn2dContourSplit<double> splitter(&left, &right, splittingLine,
                                                 intersect::ImpossibleSplitToSecond);
    geometry.AcceptVisitor(splitter);
}
} // namespace

qn2dContour<double> OffsetProfile(const qn2dContour<double>& contour, double chordTolerance, double distance)
{
    if (contour.empty() || std::fabs(distance) <= approx::kGeometryEpsilon)
        return contour;
    qn2dPolyLine<double> polyLine;
    Polygonize(contour, polyLine, chordTolerance);
    return OffsetProfilePolyLine(polyLine, chordTolerance, distance);
}

qn2dContour<double> OffsetProfilePolyLine(const qn2dPolyLine<double>& polyLine, double chordTolerance,
                                          double distance)
{
    if (polyLine.empty() || std::fabs(distance) <= approx::kGeometryEpsilon)
    {
        qn2dContour<double> segments;
        polyLine.FillContour(segments);
        return segments;
    }

    const qn2dPolyLine<double>::Points& points = polyLine.GetPoints();
    const bool closed = (points.front() - points.back()).GetLength2() <= 1e-12;
    // A ring clear of the axis is offset as it is; anything else as the full
    // cross-section.
    const bool mirrored = !closed || HasRunAlongAxis(points);
    const qn2dPolyLine<double> section = mirrored ? MirrorProfile(polyLine) : polyLine;

    qn2dContour<double> offset = OffsetClosedPolyLine(section, -distance);
    if (offset.empty() && mirrored)
    {
        double maxX = points.front().x;
        bool nearAxis = false;
        for (const Point& p : points)
        {
            maxX = std::max(maxX, p.x);
            nearAxis = nearAxis || OnAxis(p, kVanishedAxisClearance);
        }
        // The whole section vanished: a stand-in piece left of the axis lets
        // the fitting succeed and is cut away below, leaving nothing.
        if (distance > maxX && !nearAxis)
            offset.AddGeometry(GeometryPointer(new qn2dLine<double>(Point(-1.0, 0.0), Point(-1.0, 1.0))));
    }

    // qncadcamException 2179 unless exactly one piece remains.
    const GeometryPointer piece = ConnectContoursToPolyLine(offset, chordTolerance, kJoiningTolerance);
    const qn2dBoundingBox<double>& box = piece->GetBoundingBox();
    const double height = box.max.y - box.min.y;
    if (std::fabs(height + approx::kGeometryEpsilon) <= approx::kGeometryEpsilon)
        return qn2dContour<double>();

    const double middle = (box.min.y + box.max.y) * 0.5;
    const double reach = height + approx::kGeometryEpsilon;
    const qn2dLine<double> axis(Point(0.0, middle - reach), Point(0.0, middle + reach));
    qn2dContour<double> mirrorSide;
    qn2dContour<double> result;
    Split(*piece, axis, mirrorSide, result);
    return result;
}

qn2dPolyLine<double> MirrorProfile(const qn2dPolyLine<double>& polyLine)
{
    if (polyLine.empty())
        throw qncadcamException(kEmptyContourCantBeCheckedForCloseness);
    qn2dPolyLine<double> copy;
    for (const Point& p : polyLine)
        copy.PushBackPoint(p);
    if (copy.GetPoints().front() != copy.GetPoints().back() &&
        Coincide(copy.GetPoints().front(), copy.GetPoints().back()))
        copy.Close();

    if (copy.IsClosed())
    {
        // Start at the lowest axis point, so that the mirror image joins there.
        std::size_t candidate = 0;
        bool onAxis = false;
        const qn2dPolyLine<double>::Points& points = copy.GetPoints();
        for (std::size_t i = 0; i < points.size(); ++i)
        {
            if (OnAxis(points[i], approx::kGeometryEpsilon) &&
                points[i].y <= points[candidate].y + approx::kGeometryEpsilon)
            {
                candidate = i;
                onAxis = true;
            }
        }
        if (candidate != 0 && candidate + 1 != points.size())
            copy.SetBegin(copy.begin() + static_cast<std::ptrdiff_t>(candidate));
        if (onAxis)
        {
            // A run along the axis keeps only its first point.
            for (std::size_t i = copy.size() - 1; i >= 1; --i)
            {
                const qn2dPolyLine<double>::Points& run = copy.GetPoints();
                if (i < run.size() && OnAxis(run[i], kAxisTolerance) && OnAxis(run[i - 1], kAxisTolerance))
                    copy.RemovePoint(copy.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    const qn2dPolyLine<double>::Points& points = copy.GetPoints();
    qn2dPolyLine<double> result;
    const auto append = [&result](const Point& p)
    {
        if (!result.empty() && Coincide(result.GetPoints().back(), p))
            return;
        result.PushBackPoint(p);
    };
    for (const Point& p : points)
    {
        if (!result.empty() && OnAxis(p, approx::kGeometryEpsilon) &&
            OnAxis(result.GetPoints().back(), approx::kGeometryEpsilon))
            continue;
        append(p);
    }
    for (std::size_t i = points.size() - 1; i >= 1; --i)
        append(Point(-points[i].x, points[i].y));
    if (!OnAxis(result.GetPoints().back(), approx::kGeometryEpsilon))
        result.PushBackPoint(Point(-points.front().x, points.front().y));
    return result;
}

qn2dContour<double> OffsetClosedPolyLine(const qn2dPolyLine<double>& polyLine, double distance)
{
    qn2dPolyLine<double> ring(polyLine);
    if (!ring.IsClosed())
        ring.Close();
    RebuildPolyLine(ring, 1e-6, false);

    const std::vector<qn2dContour<double>> offsets = OffsetPolyLines({ring}, distance);
    qn2dContour<double> result;
    for (const qn2dContour<double>& contour : offsets)
        for (const GeometryPointer& geometry : contour)
            result.AddGeometry(geometry);
    return result;
}

qn2dContour<double> TranslateAlongAxis(const qn2dContour<double>& contour, double height)
{
    const qnTMatrix3x3<double> shift{{1.0, 0.0, 0.0, 0.0, 1.0, height, 0.0, 0.0, 1.0}};
    return TransformContour(contour, shift);
}

void SplitAtHeight(const qn2dContour<double>& contour, double height, qn2dContour<double>& lower,
                   qn2dContour<double>& upper)
{
    if (contour.empty())
        return;
    // A dimension of the tool that is not finite reaches the profile here,
    // before any split: refused as the revolved profile refuses it.
    CheckProfileValues(contour);
    CheckProfileHeight(height);
    // Beyond the largest x, so that a contour off the axis is cut like any other.
    const double reach = 2.0 * std::max(contour.GetBoundingBox().max.x, 0.0) + 1.0;
    const qn2dLine<double> splittingLine(Point(0.0, height), Point(reach, height));
    for (const GeometryPointer& geometry : contour)
        Split(*geometry, splittingLine, upper, lower);
}
} // namespace cadcam
