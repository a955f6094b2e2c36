/*
 * Checks the outline of a revolved tool part and reports each broken rule through a hook, which
 * the arbor, holder, cutting and non-cutting classes turn into their own error codes. Validate
 * flattens the contour to a polyline, drops repeated points, then tests the extents, the open ends
 * and the running direction in that order. Separately, ProcessProfile splits a polyline into
 * vertical and sloped segments and hands each to a handler. An exception from a hook ends the
 * validation, so the first broken rule decides the error.
 */
#include "tools/qnToolPartProfileValidation.h"

#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cmath>

namespace cadcam
{
namespace
{
// Both are single-precision constants widened to double.
constexpr double kPolygonizeTolerance = static_cast<double>(0.01f);
// Ends that differ by no more than this in y make a segment horizontal, and in x make it vertical.
constexpr double kFlatSegment = static_cast<double>(1e-6f);

constexpr double kValidationEps = 1e-12;
// This is the square of kValidationEps, so squared lengths can be compared without taking a root.
constexpr double kValidationDuplicatePoint2 = 1e-24;
constexpr double kProfileHeight = 1e-6;
constexpr double kNegativeX = -1e-6;

using Point = qnTPoint2d<double>;

bool SamePoint(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// Whether the polyline's segment at middle height, the rightmost such, runs
// downwards. Walks the segments whose ends straddle (or touch) the middle
// height and keeps the one whose smaller end X is largest.
bool IsMiddleSegmentDescending(const qn2dPolyLine<double>& polyLine)
{
    const std::vector<Point>& p = polyLine.GetPoints();
    if (p.size() < 2)
        return false;
    double minY = p.front().y;
    double maxY = p.front().y;
    for (const Point& q : p)
    {
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    // The points (0,0), (5,0), (5,10), (0,10) have their middle at 5, keep the side at x = 5 and
    // give false; in reverse order they give true.
    const double middle = (minY + maxY) / 2.0;
    // A segment whose smaller X is -1 or less can never be kept.
    double keptValue = -1.0;
    const Point* keptStart = nullptr;
    const Point* keptEnd = nullptr;
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
    {
        const double d0 = p[i].y - middle;
        const double d1 = p[i + 1].y - middle;
        // A positive product means both ends lie strictly on one side of the middle; zero means an
        // end lies exactly on it.
        if (d0 * d1 > 0.0)
            continue;
        const double value = std::min(p[i].x, p[i + 1].x);
        // On a tie within the tolerance the earlier segment stays.
        if (value > keptValue + kValidationEps)
        {
            keptValue = value;
            keptStart = &p[i];
            keptEnd = &p[i + 1];
        }
    }
    return keptStart != nullptr && keptStart->y > keptEnd->y + kValidationEps;
}
} // namespace

template <typename T> void qnProfileToShapeIf<T>::ProcessProfile(const qn2dPolyLine<T>& profile) const
{
    const auto& p = profile.GetPoints();
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
    {
        const T x0 = p[i].x, y0 = p[i].y;
        const T x1 = p[i + 1].x, y1 = p[i + 1].y;
        // Horizontal steps have no height to revolve into a side surface, so neither handler sees
        // them.
        if (std::fabs(y0 - y1) <= static_cast<T>(kFlatSegment))
            continue;
        // The sign is kept, so a handler can tell a rising segment from a falling one.
        const T dy = y1 - y0;
        if (std::fabs(x0 - x1) <= static_cast<T>(kFlatSegment))
            OnVerticalSegment(x0, dy, y0);
        else
            OnSlopedSegment(x0, x1, dy, y0);
    }
}

template class qnProfileToShapeIf<double>;

void qnProfileValidation::OnVerticalSegment(const double&, const double& dy, const double&) const
{
    // ProcessProfile has already dropped flat segments, so what fails here is a falling one, such
    // as dy = -3 from y = 5 to y = 2.
    if (dy < kFlatSegment)
        OnInvalidHeight();
}

void qnProfileValidation::OnSlopedSegment(const double&, const double&, const double& dy, const double&) const
{
    if (dy < kFlatSegment)
        OnInvalidHeight();
}

// An empty contour, or one that shrinks to a single point, passes without any hook being called.
void qnToolPartProfileValidation::Validate(const qn2dContour<double>& profile) const
{
    if (profile.empty())
        return;
    qn2dPolyLine<double> polygon;
    qn2dGeometryPolygonizer<double> polygonizer(polygon, kPolygonizeTolerance);
    profile.AcceptVisitor(polygonizer);
    const std::vector<Point>& p = polygon.GetPoints();
    if (p.size() < 2)
        return;

    qn2dPolyLine<double> kept;
    kept.PushBackPoint(p.front());
    for (std::size_t i = 1; i < p.size(); ++i)
    {
        // Compares with the previous raw point, even if that one was dropped itself.
        if (std::fabs(p[i].x - p[i - 1].x) <= kValidationEps && std::fabs(p[i].y - p[i - 1].y) <= kValidationEps)
            continue;
        // Compares with the last kept point, so consecutive kept points are more than 1e-12 apart.
        if ((p[i] - kept.GetPoints().back()).GetLength2() > kValidationDuplicatePoint2)
            kept.PushBackPoint(p[i]);
    }
    if (kept.size() < 2)
        return;

    const qn2dBoundingBox<double>& box = kept.GetBoundingBox();
    // The outline has to span y = 1e-6: one from 0 to 20 passes, one that starts at 5 does not.
    if (box.min.y > kProfileHeight || box.max.y < kProfileHeight)
        OnProfileNotReachingHeight(kProfileHeight);
    if (box.min.x < kNegativeX)
        OnNegativeX();
    // A single segment has no other segment that its end caps could cross.
    if (kept.size() >= 3)
    {
        try
        {
            CheckEnds(kept);
        }
        catch (const qncadcamException& e)
        {
            // The specific end error becomes the cause of the general contour error.
            OnInvalidContour(e);
        }
    }
    if (IsMiddleSegmentDescending(kept))
        OnDescendingMiddleSegment();
}

void qnToolPartProfileValidation::OnInvalidHeight() const
{
    throw qncadcamException(kInvalidHeightInProfile);
}

void qnToolPartProfileValidation::OnInvalidContour(const misc::qnException& cause) const
{
    throw qncadcamException(kToolPartContourNotValid, &cause);
}

// Throws on the first bad end. The first point is treated as the start and the last as the finish,
// so reversing the points can change the outcome.
void qnToolPartProfileValidation::CheckEnds(const qn2dPolyLine<double>& profile) const
{
    const std::vector<Point>& p = profile.GetPoints();
    if (p.size() < 2)
        return;
    const std::size_t n = p.size() - 1;
    const Point& first = p.front();
    const Point& last = p.back();

    // With both ends on the axis the outline needs no caps.
    if (std::fabs(first.x) <= kValidationEps && std::fabs(last.x) <= kValidationEps)
        return;
    // Exactly equal ends mean a closed outline, again without caps.
    if (SamePoint(first, last))
        return;

    // An open end must not start by running back towards the axis (or end by
    // running away from it) along a horizontal.
    const Point& second = p[1];
    // Starting (5,0) to (3,0) throws, while (3,0) to (5,0) passes; negative X is mirrored.
    if (std::fabs(first.y - second.y) <= kValidationEps &&
        ((first.x > kValidationEps && first.x > second.x + kValidationEps) || (first.x < -kValidationEps && first.x < second.x - kValidationEps)))
        throw qncadcamException(kFirstSegmentOfToolPartProfileShouldNotBeParallelWithOx);
    const Point& beforeLast = p[n - 1];
    // Ending (3,10) to (5,10) throws, while (5,10) to (3,10) passes.
    if (std::fabs(last.y - beforeLast.y) <= kValidationEps &&
        ((last.x > kValidationEps && last.x > beforeLast.x + kValidationEps) || (last.x < -kValidationEps && last.x < beforeLast.x - kValidationEps)))
        throw qncadcamException(kLastSegmentOfToolPartProfileShouldNotBeParallelWithOx);

    // Ends at equal height would put both caps on the same horizontal, so the crossing tests are
    // left out.
    if (p.size() < 3 || std::fabs(first.y - last.y) <= kValidationEps)
        return;

    // The caps closing the open ends towards the axis must not cross the profile.
    const Point firstOnAxis(0.0, first.y);
    // Starts at 1 because segment 0 shares the first point with the cap and would always count as
    // touching it.
    for (std::size_t i = 1; i < n; ++i)
    {
        if (SamePoint(p[i], p[i + 1]))
            continue;
        if (SegmentsIntersect(first, firstOnAxis, p[i], p[i + 1]))
            throw qncadcamException(kHorizontalLinePassingThroughFirstPointOfToolPartContourShouldNot);
    }
    const Point lastOnAxis(0.0, last.y);
    // Walks backwards from the segment before the last, which shares its end with the cap. At
    // least three points make n - 1 at least 1, and stopping at 1 keeps both the unsigned index
    // and p[i - 1] in range.
    for (std::size_t i = n - 1; i >= 1; --i)
    {
        if (!SamePoint(p[i], p[i - 1]) && SegmentsIntersect(last, lastOnAxis, p[i], p[i - 1]))
            throw qncadcamException(kHorizontalLinePassingThroughLastPointOfToolPartContourShouldNot);
    }
}

void qnArborValidation::OnInvalidRadius() const
{
    throw qncadcamException(kInvalidRadiusInArborProfile);
}

void qnArborValidation::OnNegativeX() const
{
    throw qncadcamException(kArborProfileMustHaveOnlyPositiveXValues);
}

// Nests two levels: the general tool part error is outermost, the arbor error is its cause, and
// the original error lies deepest.
void qnArborValidation::OnInvalidPartContour(const misc::qnException& cause) const
{
    const qncadcamException partError(kToolArborContourNotValid, &cause);
    throw qncadcamException(kToolPartContourNotValid, &partError);
}

void qnHolderValidation::OnInvalidRadius() const
{
    throw qncadcamException(kInvalidRadiusInHolderProfile);
}

void qnHolderValidation::OnNegativeX() const
{
    throw qncadcamException(kHolderProfileMustHaveOnlyPositiveXValues);
}

void qnHolderValidation::OnInvalidPartContour(const misc::qnException& cause) const
{
    const qncadcamException partError(kToolHolderContourNotValid, &cause);
    throw qncadcamException(kToolPartContourNotValid, &partError);
}

void qnCuttingPartValidation::OnInvalidRadius() const
{
    throw qncadcamException(kInvalidRadiusInCuttingPartProfile);
}

void qnCuttingPartValidation::OnNegativeX() const
{
    throw qncadcamException(kCuttingPartProfileMustHaveOnlyPositiveXValues);
}

// Uses one level only, with the original error directly below the cutting part error.
void qnCuttingPartValidation::OnInvalidPartContour(const misc::qnException& cause) const
{
    throw qncadcamException(kToolCuttingPartContourNotValid, &cause);
}

void qnNonCuttingPartValidation::OnInvalidRadius() const
{
    throw qncadcamException(kInvalidRadiusInNonCuttingPartProfile);
}

void qnNonCuttingPartValidation::OnInvalidPartContour(const misc::qnException& cause) const
{
    throw qncadcamException(kToolNonCuttingPartContourNotValid, &cause);
}

// Intersects the two infinite lines by determinants, then requires the point to lie within both
// segments. For (5,0)-(0,0) and (3,-2)-(3,10), det is -60 and the point is (3,0), so they
// intersect.
bool SegmentsIntersect(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b, const qnTPoint2d<double>& c,
                       const qnTPoint2d<double>& d)
{
    const double abx = a.x - b.x, aby = a.y - b.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double det = abx * cdy - aby * cdx;
    // Parallel segments give false even when they overlap, and so does a zero-length one, such as
    // the cap of an end already on the axis.
    if (std::fabs(det) <= kValidationEps)
        return false;
    const double u = a.x * b.y - a.y * b.x;
    const double v = c.x * d.y - c.y * d.x;
    const double x = (u * cdx - abx * v) / det;
    const double y = (u * cdy - aby * v) / det;
    // Widening the range by the tolerance makes touching ends count as an intersection.
    auto within = [](double value, double e0, double e1) {
        return value >= std::min(e0, e1) - kValidationEps && value <= std::max(e0, e1) + kValidationEps;
    };
    return within(x, a.x, b.x) && within(y, a.y, b.y) && within(x, c.x, d.x) && within(y, c.y, d.y);
}
} // namespace cadcam
