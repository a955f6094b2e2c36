/*
 * Turns an elliptic arc into limits on the columns of single grid rows. The setters store the arc
 * and derive its squares, axis ratio and row range; GetRowCrossings then solves one row for a left
 * and a right crossing, and Clip narrows the interval list with them. Arc ends and extreme points
 * are held relative to the centre, which is added only for row ranges and final columns. The
 * derived fields must stay in step with the arc, so an arc is changed through a setter or
 * Transpose, or restored whole by LoadShape.
 */
#include "SolidIntersection/FaceScanning/qnvEllipseSegment.h"

#include "SolidIntersection/FaceScanning/qnvSILineShare.h"

#include "FaceScanningGeometry.h"

#include <qnArdevalCore/tooltrace/qnvPosition.h>
#include <qnArdevalCore/tooltrace/qnvSectorHelpers.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace Ardeval
{
namespace SI
{
namespace FaceScanning
{
qnvEllipseSegment::qnvEllipseSegment(const qnvSweepGrid* grid) : qnvSegment(grid) {}

// The arc runs clockwise from start to end, as the touch cases in GetRowCrossings assume. Neither
// inverted nor acceptLevelChord is set here, so both keep their values when a new arc is stored.
void qnvEllipseSegment::SetArc(const Vector2d& centerPoint, float majorAxis, float minorAxisLength,
                               const Vector2d& axis, const Vector2d& start, const Vector2d& end)
{
    minorAxis = GetNonZeroDirection2d(axis);
    center = centerPoint;
    major = majorAxis;
    majorSquared = majorAxis * majorAxis;
    minor = minorAxisLength;
    minorSquared = minorAxisLength * minorAxisLength;
    // Taken from the axis in use: a replaced null axis must not give an
    // infinite ratio.
    axisMostlyX = std::fabs(minorAxis.x) >= std::fabs(minorAxis.y);
    // Dividing by the larger component keeps the ratio between -1 and 1: axis (0.6, 0.8) gives 0.6
    // / 0.8 = 0.75.
    axisRatio = axisMostlyX ? minorAxis.y / minorAxis.x : minorAxis.x / minorAxis.y;
    axisRatioSquared = axisRatio * axisRatio;
    arcStart = start;
    arcEnd = end;
    isFull = false;
    ComputeArcRowRange(false);
}

void qnvEllipseSegment::SetFlatArc(const Vector2d& centerPoint, float majorAxis, const Vector2d& axis,
                                   const Vector2d& start, const Vector2d& end)
{
    SetArc(centerPoint, majorAxis, 0.0f, axis, start, end);
}

void qnvEllipseSegment::SetHalf(const Vector2d& centerPoint, float majorAxis, float minorAxisLength,
                                const Vector2d& axis)
{
    // These are the ends of the major axis: axis (0, 1) with major 5 gives (-5, 0) and (5, 0).
    // They are built from the axis as passed, not from the normalised copy, so the caller must
    // pass a unit vector.
    SetArc(centerPoint, majorAxis, minorAxisLength, axis, Vector2d(-axis.y, axis.x) * majorAxis,
           Vector2d(axis.y, -axis.x) * majorAxis);
}

void qnvEllipseSegment::SetFull(const Vector2d& centerPoint, float majorAxis, float minorAxisLength,
                                const Vector2d& axis)
{
    SetHalf(centerPoint, majorAxis, minorAxisLength, axis);
    // Set after SetHalf, because SetArc clears the flag and takes the row range from the half arc
    // alone. The range is then taken again from both extreme points.
    isFull = true;
    Vector2d lowest, highest;
    GetExtremePoints(lowest, highest);
    ComputeRowRange(center.y + lowest.y, center.y + highest.y, false);
}

void qnvEllipseSegment::GetExtremePoints(Vector2d& lowest, Vector2d& highest) const
{
    GetEllipseTangentPoints(Vector2d(1.0f, 0.0f), lowest, highest, major, minor, minorAxis);
    if (lowest.y > highest.y)
        std::swap(lowest, highest);
}

// Starts from the heights of the two arc ends and widens the range to an extreme point only if the
// arc passes through it. Ends (-5, 0) and (5, 0) with only the highest point (0, 3) on the arc
// give center.y to center.y + 3.
void qnvEllipseSegment::ComputeArcRowRange(bool transposed)
{
    if (std::fabs(major) <= kZeroTolerance)
    {
        // Equal bounds stand for an empty range.
        SetRowRange(0, 0);
        return;
    }
    float ymin = std::min(arcStart.y, arcEnd.y);
    float ymax = std::max(arcStart.y, arcEnd.y);
    Vector2d lowest, highest;
    GetExtremePoints(lowest, highest);
    // A whole ellipse holds both points whatever its arc ends say.
    if ((isFull || IsBetweenVectors(lowest, arcStart, arcEnd, 0.0f, 0.0f)) && lowest.y < ymin)
        ymin = lowest.y;
    if ((isFull || IsBetweenVectors(highest, arcStart, arcEnd, 0.0f, 0.0f)) && highest.y >= ymax)
        ymax = highest.y;
    ComputeRowRange(center.y + ymin, center.y + ymax, transposed);
}

// Solves the row in the ellipse's own axes and turns the two roots back into grid x. With centre
// (0, 0), axis (0, 1), major 5, minor 3 and y = 1.8: t = 1.8, e = 9, D = 225 * (9 - 3.24) = 1296,
// s = 36 / 9 = 4 and k = 0, so the crossings are -4 and 4.
qnvEllipseSegment::RowCrossings qnvEllipseSegment::GetRowCrossings(float y) const
{
    RowCrossings result;
    if (std::fabs(major) <= kZeroTolerance)
        return result;
    const float a = y - center.y;
    const float b = axisMostlyX ? -minorAxis.x : minorAxis.y;
    // b is the larger axis component in size, so the quotient stays finite. With u along the major
    // and v along the minor axis, the row becomes u = h * v + t for an axis mostly along x,
    // otherwise v = h * u + t.
    const float t = a / b;
    const float c = t * t;
    const float m2 = minorSquared;
    const float M2 = majorSquared;
    const float h = axisRatio;
    const float h2 = axisRatioSquared;
    // The discriminant in its factored form m2·M2·(e − c): expanded, its two
    // large products cancel in float and a row just inside a flat ellipse's
    // lowest point reads as a touch.
    const float e = axisMostlyX ? m2 * h2 + M2 : M2 * h2 + m2;
    float D = m2 * M2 * (e - c);
    // A row slightly outside the ellipse thus counts as a touch, with both roots in one point.
    if (D < 0.0f)
        D = 0.0f;
    Vector2d p1, p2;
    if (axisMostlyX)
    {
        const float s = std::sqrt(D) / e;
        const float k = -(h * t * m2 / e);
        p1 = Vector2d(h * (s + k) + t, s + k);
        p2 = Vector2d(h * (k - s) + t, k - s);
    }
    else
    {
        const float s = std::sqrt(D) / e;
        const float k = -(h * t * M2 / e);
        p1 = Vector2d(s + k, h * (s + k) + t);
        p2 = Vector2d(k - s, h * (k - s) + t);
    }
    float x1 = p1.x * minorAxis.y + p1.y * minorAxis.x;
    float x2 = p2.x * minorAxis.y + p2.y * minorAxis.x;
    if (x1 > x2)
        std::swap(x1, x2);
    if (isFull)
    {
        result.lowValid = true;
        result.highValid = true;
    }
    else
    {
        const float tol = std::min(minor * 1e-4f, kZeroTolerance);
        if (std::fabs(x1 - x2) > tol)
        {
            // Two separate crossings are each tested against the arc. Only an inverted arc with
            // level ends and acceptLevelChord set takes both untested.
            if (arcStart.y != arcEnd.y || !acceptLevelChord || !inverted)
            {
                result.lowValid = IsBetweenVectors(Vector2d(x1, a), arcStart, arcEnd, 0.0f, 0.0f);
                result.highValid = IsBetweenVectors(Vector2d(x2, a), arcStart, arcEnd, 0.0f, 0.0f);
            }
            else
            {
                result.lowValid = true;
                result.highValid = true;
            }
        }
        else if (SamePoint(Vector2d(x1, a), arcStart))
        {
            // A touch at an arc end gives one border only. Going clockwise, an arc that starts at
            // the top heads right and so bounds the row on its high side; one that starts at the
            // bottom heads left. For the arc's end the sides are exchanged.
            if (arcStart.y >= 0.0f)
                result.highValid = true;
            else
                result.lowValid = true;
        }
        else if (SamePoint(Vector2d(x1, a), arcEnd))
        {
            if (arcEnd.y >= 0.0f)
                result.lowValid = true;
            else
                result.highValid = true;
        }
        else
        {
            result.lowValid = true;
            result.highValid = true;
        }
    }
    if (result.lowValid)
        result.xLow = x1 + center.x;
    if (result.highValid)
        result.xHigh = x2 + center.x;
    return result;
}

// The low crossing is the left border of the ellipse, the high one its right border. With only a
// low crossing at x = 2, the columns from 2 upwards stay, or those up to 2 if inverted. Without a
// valid crossing the intervals stay as they are.
void qnvEllipseSegment::Clip(qnvColumnIntervals& intervals, float y, bool transposed, bool isInverted) const
{
    const RowCrossings r = GetRowCrossings(y);
    if (r.lowValid && r.highValid)
    {
        if (isInverted)
            intervals.CutOut(GetUpperColumn(r.xLow, transposed), GetLowerColumn(r.xHigh, transposed));
        else
        {
            intervals.KeepUpTo(GetUpperColumn(r.xHigh, transposed));
            intervals.KeepAbove(GetLowerColumn(r.xLow, transposed));
        }
    }
    else if (r.lowValid)
    {
        if (isInverted)
            intervals.KeepUpTo(GetUpperColumn(r.xLow, transposed));
        else
            intervals.KeepAbove(GetLowerColumn(r.xLow, transposed));
    }
    else if (r.highValid)
    {
        if (isInverted)
            intervals.KeepAbove(GetLowerColumn(r.xHigh, transposed));
        else
            intervals.KeepUpTo(GetUpperColumn(r.xHigh, transposed));
    }
}

void qnvEllipseSegment::ClipRow(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t,
                                bool transposed) const
{
    Clip(intervals, rowCoordinate, transposed, inverted);
}

void qnvEllipseSegment::ClipRowInverted(qnvColumnIntervals& intervals, float rowCoordinate, std::int32_t,
                                        bool transposed)
{
    Clip(intervals, rowCoordinate, transposed, !inverted);
}

std::wstring qnvEllipseSegment::ToString() const
{
    std::wostringstream text;
    if (isFull)
        text << L"Full Ellipse";
    text << L"Ellipse: [" << arcStart.x << L"," << arcStart.y << L"] to [" << arcEnd.x << L"," << arcEnd.y
         << L"] inverted: " << (inverted ? 1 : 0) << L" major: " << major << L" minor: " << minor;
    return text.str();
}

// The key takes the same 14 floats and three flags that SaveShape writes. A new field that affects
// the crossings has to enter all three methods, or arcs that differ only in it would get equal
// keys.
bool qnvEllipseSegment::AddShareKey(qnvSIShareKey& key) const
{
    AddBaseKey(key, 2u);
    for (const Vector2d* p : {&minorAxis, &center, &arcStart, &arcEnd})
    {
        key.Add(p->x);
        key.Add(p->y);
    }
    for (const float v : {minor, minorSquared, major, majorSquared, axisRatio, axisRatioSquared})
        key.Add(v);
    key.Add((axisMostlyX ? 1u : 0u) | (acceptLevelChord ? 2u : 0u) | (isFull ? 4u : 0u));
    return true;
}

// Writes 15 words after the base part, 14 floats bit for bit and one word of flags, and returns
// the position behind them. A full ellipse with its axis mostly along x has flags 1 | 4 = 5.
std::uint32_t* qnvEllipseSegment::SaveShape(std::uint32_t* out) const
{
    out = SaveBase(out);
    const float v[14] = {minorAxis.x, minorAxis.y,  center.x,  center.y,        arcStart.x,
                         arcStart.y,  arcEnd.x,     arcEnd.y,  minor,           minorSquared,
                         major,       majorSquared, axisRatio, axisRatioSquared};
    std::memcpy(out, v, sizeof v);
    out[14] = (axisMostlyX ? 1u : 0u) | (acceptLevelChord ? 2u : 0u) | (isFull ? 4u : 0u);
    return out + 15;
}

// Reads in the order of SaveShape. Derived values are restored rather than computed again, so they
// keep their exact bits.
const std::uint32_t* qnvEllipseSegment::LoadShape(const std::uint32_t* in)
{
    in = LoadBase(in);
    float v[14];
    std::memcpy(v, in, sizeof v);
    minorAxis = Vector2d(v[0], v[1]);
    center = Vector2d(v[2], v[3]);
    arcStart = Vector2d(v[4], v[5]);
    arcEnd = Vector2d(v[6], v[7]);
    minor = v[8];
    minorSquared = v[9];
    major = v[10];
    majorSquared = v[11];
    axisRatio = v[12];
    axisRatioSquared = v[13];
    const std::uint32_t flags = in[14];
    axisMostlyX = (flags & 1u) != 0;
    acceptLevelChord = (flags & 2u) != 0;
    isFull = (flags & 4u) != 0;
    return in + 15;
}

void qnvEllipseSegment::Transpose()
{
    std::swap(center.x, center.y);
    std::swap(arcStart.x, arcStart.y);
    std::swap(arcEnd.x, arcEnd.y);
    // The mirror reverses the turning sense.
    std::swap(arcStart, arcEnd);
    std::swap(minorAxis.x, minorAxis.y);
    // The ratio needs no update: axis (0.6, 0.8) has 0.6 / 0.8, and the swapped (0.8, 0.6), now
    // mostly along x, has the same quotient.
    axisMostlyX = !axisMostlyX;
    // Comes last, since the extreme points are found from the swapped axis and ends.
    ComputeArcRowRange(true);
}
} // namespace FaceScanning
} // namespace SI
} // namespace Ardeval
