#pragma once
// Row borders of the three-axis scans: small 2D shapes in the scan plane
// (x = row coordinate, y = column coordinate, already exchanged for a swapped
// move) that answer two questions: over which row coordinates the shape is
// described (GetRange, never with a hole) and which columns it covers at a
// row coordinate (GetInterval). The ending borders add whether the rows
// beyond their range on either side are left to the other borders of the row
// (IsOpenBelow/IsOpenAbove true) or lie wholly inside the shape. Borders are
// value objects built per move on the stack and queried once per row; they
// only produce numbers, the consumers round them to nail indices.
//
// MakeUpwardPlane: the unnormalised plane through a point spanned by two
// edges, its normal turned to point up.
#include "SolidIntersection/FaceScanning/qnvScalarInterval.h"

#include <cadcam/qnTPoint.h>

namespace Ardeval
{
namespace SI
{
using qnvSIPoint2 = cadcam::qnTPoint2d<float>;
using qnvSIPoint3 = cadcam::qnTPoint3d<float>;

template <typename Interval> class qnvBordersBase
{
public:
    virtual Interval GetRange() const = 0;
    virtual Interval GetInterval(float x) const = 0;

protected:
    qnvBordersBase() = default;
    qnvBordersBase(const qnvBordersBase&) = default;
    qnvBordersBase& operator=(const qnvBordersBase&) = default;
    ~qnvBordersBase() = default;
};

template <typename Interval> class qnvBordersEndingBase : public qnvBordersBase<Interval>
{
public:
    virtual bool IsOpenBelow() const = 0;
    virtual bool IsOpenAbove() const = 0;

protected:
    qnvBordersEndingBase() = default;
    qnvBordersEndingBase(const qnvBordersEndingBase&) = default;
    qnvBordersEndingBase& operator=(const qnvBordersEndingBase&) = default;
    ~qnvBordersEndingBase() = default;
};

using qnvSIInterval = qnvScalarInterval<float>;

// The disc: rows [cx - r, cx + r]; at x the chord, empty outside.
class qnvBordersSphere final : public qnvBordersBase<qnvSIInterval>
{
public:
    qnvBordersSphere(const qnvSIPoint2& center, float radius, float radiusSquared);
    qnvSIInterval GetRange() const override;
    qnvSIInterval GetInterval(float x) const override;

    qnvSIPoint2 center;
    float radius;
    float radiusSquared;
};

// The band of half-width halfWidth about the line through start along the
// unit direction, its rows limited by the cross-sections at start and end;
// a band along the column axis covers every column of its rows.
class qnvBordersLineSegments final : public qnvBordersBase<qnvSIInterval>
{
public:
    qnvBordersLineSegments(const qnvSIPoint2& start, const qnvSIPoint2& end, const qnvSIPoint2& direction,
                           float halfWidth);
    qnvSIInterval GetRange() const override;
    qnvSIInterval GetInterval(float x) const override;

    qnvSIPoint2 direction;
    qnvSIPoint2 start;
    qnvSIPoint2 end;
    float halfWidth;
    float slope;
    float columnHalfWidth;
};

// The half disc on the side of direction together with everything behind
// its diameter.
class qnvBordersHalfSphere final : public qnvBordersEndingBase<qnvSIInterval>
{
public:
    qnvBordersHalfSphere(const qnvSIPoint2& center, float radius, float radiusSquared,
                         const qnvSIPoint2& direction);
    qnvSIInterval GetRange() const override;
    qnvSIInterval GetInterval(float x) const override;
    bool IsOpenBelow() const override { return direction.x >= 0.0f; }
    bool IsOpenAbove() const override { return direction.x <= 0.0f; }

    qnvSIPoint2 center;
    float radius;
    float radiusSquared;
    qnvSIPoint2 direction;
};

// A half-plane bounded by one edge, rows limited to the edge.
class qnvBordersLineSegment final : public qnvBordersEndingBase<qnvSIInterval>
{
public:
    // The side of the line a -> b that holds `inside`.
    qnvBordersLineSegment(const qnvSIPoint2& a, const qnvSIPoint2& b, const qnvSIPoint2& inside);
    // The normal's side of the segment through center perpendicular to normal.
    qnvBordersLineSegment(const qnvSIPoint2& center, const qnvSIPoint2& normal, float halfLength);
    qnvSIInterval GetRange() const override;
    qnvSIInterval GetInterval(float x) const override;
    bool IsOpenBelow() const override { return normal.x >= 0.0f; }
    bool IsOpenAbove() const override { return normal.x <= 0.0f; }

    qnvSIPoint2 center;
    qnvSIPoint2 normal;
    bool vertical;
    bool below;
    float rowLow;
    float rowHigh;
    float slope = 0.0f;
};

// One half of the ellipse that the circle of `radius` perpendicular to a
// sloped move projects to: semi-axes radius across the move and
// |factor x radius| along it, the half bulging along +direction when
// signSource >= 0. The row set is the row's part on the move's side of the
// curve: ahead of it at the start, behind it at the end.
class qnvBordersHalfEllipse final : public qnvBordersEndingBase<qnvSIInterval>
{
public:
    qnvBordersHalfEllipse(const qnvSIPoint3& axis, const qnvSIPoint2& direction, float signSource,
                          float factor, float radius, const qnvSIPoint2& center, bool isStart);
    qnvSIInterval GetRange() const override;
    qnvSIInterval GetInterval(float x) const override;
    bool IsOpenBelow() const override;
    bool IsOpenAbove() const override;

    qnvSIPoint3 axis;
    qnvSIPoint2 direction;
    int sign;
    qnvSIPoint2 center;
    bool isStart;
    float minor;
    float minorSquared;
    float major;
    float majorSquared;
    bool mostlyY;
    float slope;
    float slopeSquared;
    bool directionYNonNegative;
    bool pairInside;
    bool singleOpensUp;
    float rowHalfWidth;

private:
    qnvSIInterval BaseSet(float w) const;
};

struct qnvSIPlane
{
    float normal[3];
    float distance;
};

// normal = edge1 x edge2, negated when its z is negative; distance = point . normal.
qnvSIPlane MakeUpwardPlane(const qnvSIPoint3& point, const qnvSIPoint3& edge1, const qnvSIPoint3& edge2);
} // namespace SI
} // namespace Ardeval
