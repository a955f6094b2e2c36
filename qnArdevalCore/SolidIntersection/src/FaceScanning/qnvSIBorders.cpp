/*
 * Describes plane shapes row by row: for a given x, GetInterval returns the y values a border
 * admits, and GetRange the span of x it covers. Borders that limit one side return intervals
 * reaching to kMax or everything, so a single border need not enclose its shape. Divisions by a
 * direction component are prepared in the constructors, and the lookups test the degenerate
 * directions before using them. MakeUpwardPlane stands apart and builds a plane from a point and
 * two edge vectors.
 */
#include "SolidIntersection/FaceScanning/qnvSIBorders.h"

#include <cmath>

namespace Ardeval
{
namespace SI
{
namespace
{
constexpr float kMax = qnvSIInterval::kMax;
} // namespace

// ---------------------------------------------------------------- sphere

qnvBordersSphere::qnvBordersSphere(const qnvSIPoint2& center_, float radius_, float radiusSquared_)
    : center(center_), radius(radius_), radiusSquared(radiusSquared_)
{
}

qnvSIInterval qnvBordersSphere::GetRange() const
{
    return qnvSIInterval::Make(center.x - radius, center.x + radius);
}

qnvSIInterval qnvBordersSphere::GetInterval(float x) const
{
    const float d = x - center.x;
    // The negated comparison also turns a NaN row into an empty interval. For radius 5 and a row 3
    // off the centre, s is 4.
    if (!(d * d <= radiusSquared))
        return qnvSIInterval::Empty();
    const float s = std::sqrt(radiusSquared - d * d);
    return qnvSIInterval::Make(center.y - s, center.y + s);
}

// ---------------------------------------------------------------- band

qnvBordersLineSegments::qnvBordersLineSegments(const qnvSIPoint2& start_, const qnvSIPoint2& end_,
                                               const qnvSIPoint2& direction_, float halfWidth_)
    : direction(direction_), start(start_), end(end_), halfWidth(halfWidth_),
      slope(direction_.y / direction_.x), columnHalfWidth(std::fabs(halfWidth_ / direction_.x))
{
}

qnvSIInterval qnvBordersLineSegments::GetRange() const
{
    // The band's ends are square, so their corners reach past start and end by this much in x.
    // With direction (0.6, 0.8), half width 5, start.x = 0 and end.x = 6 the range is -4 to 10.
    const float e = std::fabs(direction.y) * halfWidth;
    if (direction.x >= 0.0f)
        return qnvSIInterval::Make(start.x - e, end.x + e);
    return qnvSIInterval::Make(end.x - e, start.x + e);
}

qnvSIInterval qnvBordersLineSegments::GetInterval(float x) const
{
    // slope and columnHalfWidth were divided by direction.x, so this test must come before their
    // use.
    if (direction.x == 0.0f)
        return qnvSIInterval::Everything();
    const float y = (x - start.x) * slope + start.y;
    // The width across the band is stretched to its width along y: half width 3 with direction.x =
    // 0.6 gives 5. The ends of the band are not applied here; they enter through GetRange.
    return qnvSIInterval::Make(y - columnHalfWidth, y + columnHalfWidth);
}

// ---------------------------------------------------------------- half disc

qnvBordersHalfSphere::qnvBordersHalfSphere(const qnvSIPoint2& center_, float radius_, float radiusSquared_,
                                           const qnvSIPoint2& direction_)
    : center(center_), radius(radius_), radiusSquared(radiusSquared_), direction(direction_)
{
}

qnvSIInterval qnvBordersHalfSphere::GetRange() const
{
    // On the side the half disc faces, the arc reaches the full radius; on the other, only the
    // ends of the diameter count. Direction (0.6, 0.8) with radius 5 gives -4 to +5 around the
    // centre.
    const float e = std::fabs(direction.y) * radius;
    if (direction.x >= 0.0f)
        return qnvSIInterval::Make(center.x - e, center.x + radius);
    return qnvSIInterval::Make(center.x - radius, center.x + e);
}

qnvSIInterval qnvBordersHalfSphere::GetInterval(float x) const
{
    const float u = x - center.x;
    if (u * u > radiusSquared)
        return qnvSIInterval::Empty();
    const float s = std::sqrt(radiusSquared - u * u);
    // Each circle crossing bounds the interval only if it lies on the half the direction points
    // to; otherwise that end stays open. With direction (0, 1), radius 5 and u = 3, the upper end
    // is center.y + 4 and the lower end is -kMax.
    const float low = -s * direction.y + u * direction.x >= 0.0f ? center.y - s : -kMax;
    const float high = s * direction.y + u * direction.x >= 0.0f ? center.y + s : kMax;
    return qnvSIInterval::Make(low, high);
}

// ---------------------------------------------------------------- edge

qnvBordersLineSegment::qnvBordersLineSegment(const qnvSIPoint2& a, const qnvSIPoint2& b,
                                             const qnvSIPoint2& inside)
    : center((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f), normal(b.y - a.y, a.x - b.x), vertical(a.x == b.x),
      below(false), rowLow(a.x < b.x ? a.x : b.x), rowHigh(a.x < b.x ? b.x : a.x)
{
    // Turns the normal towards the inside point, which decides the admitted side. For a = (0, 0),
    // b = (4, 0) and inside (2, 1) the normal (0, -4) becomes (0, 4), so the rows run upwards from
    // the edge.
    if ((inside.x - a.x) * normal.x + (inside.y - a.y) * normal.y < 0.0f)
        normal = -normal;
    below = normal.y <= 0.0f;
    if (!vertical)
        slope = (a.y - b.y) / (a.x - b.x);
}

qnvBordersLineSegment::qnvBordersLineSegment(const qnvSIPoint2& center_, const qnvSIPoint2& normal_,
                                             float halfLength)
    : center(center_), normal(normal_), vertical(normal_.y == 0.0f), below(normal_.y <= 0.0f),
      rowLow(center_.x - std::fabs(normal_.y) * halfLength),
      rowHigh(center_.x + std::fabs(normal_.y) * halfLength)
{
    if (!vertical)
    {
        // Rebuilds the edge's two ends from its normal. Normal (0.6, 0.8) with half length 5 gives
        // the offset (-4, 3), hence slope -0.75 and a range of 4 either side of the centre.
        const qnvSIPoint2 along(-normal.y * halfLength, normal.x * halfLength);
        const qnvSIPoint2 p = center + along;
        const qnvSIPoint2 q = center - along;
        slope = (p.y - q.y) / (p.x - q.x);
    }
}

qnvSIInterval qnvBordersLineSegment::GetRange() const
{
    return qnvSIInterval::Make(rowLow, rowHigh);
}

qnvSIInterval qnvBordersLineSegment::GetInterval(float x) const
{
    // A vertical edge has no single y per row and no computed slope, so it limits nothing here.
    if (vertical)
        return qnvSIInterval::Everything();
    const float y = (x - center.x) * slope + center.y;
    return below ? qnvSIInterval::Make(-kMax, y) : qnvSIInterval::Make(y, kMax);
}

// ---------------------------------------------------------------- half-ellipse

qnvBordersHalfEllipse::qnvBordersHalfEllipse(const qnvSIPoint3& axis_, const qnvSIPoint2& direction_,
                                             float signSource, float factor, float radius,
                                             const qnvSIPoint2& center_, bool isStart_)
    : axis(axis_), direction(direction_), sign(signSource >= 0.0f ? 1 : -1), center(center_),
      isStart(isStart_), minor(std::fabs(factor * radius)), minorSquared(minor * minor), major(radius),
      majorSquared(radius * radius), mostlyY(std::fabs(axis_.x) <= std::fabs(axis_.y)),
      slope(mostlyY ? -direction_.x / direction_.y : -direction_.y / direction_.x),
      slopeSquared(slope * slope), directionYNonNegative(direction_.y >= 0.0f),
      pairInside((sign == -1 && isStart_) || (sign == 1 && !isStart_)),
      singleOpensUp(isStart_ == directionYNonNegative), rowHalfWidth(std::fabs(radius * direction_.y))
{
}

qnvSIInterval qnvBordersHalfEllipse::GetRange() const
{
    // ext is the signed x of the arc's extreme point, while rowHalfWidth covers the ends of the
    // cap line. The arc widens the range on one side only: with direction (1, 0), mostlyY false,
    // sign 1 and minor radius 2, the range is center.x to center.x + 2.
    float ext;
    if (!mostlyY)
    {
        ext = float(sign) * std::sqrt(slopeSquared * majorSquared + minorSquared) * direction.x;
    }
    else
    {
        const float s = slope >= 0.0f ? float(-sign) : float(sign);
        ext = s * std::sqrt(slopeSquared * minorSquared + majorSquared) * direction.y;
    }
    const float h = rowHalfWidth;
    if (h >= std::fabs(ext))
        return qnvSIInterval::Make(center.x - h, center.x + h);
    if (ext >= 0.0f)
        return qnvSIInterval::Make(center.x - h, center.x + ext);
    return qnvSIInterval::Make(center.x + ext, center.x + h);
}

// Which side of the cap line the row lies on, for rows that miss the half-ellipse.
qnvSIInterval qnvBordersHalfEllipse::BaseSet(float w) const
{
    // Here the cap line runs along x and q would divide by zero, so the row is judged by whether
    // it meets the cap's length.
    if (mostlyY && slope == 0.0f)
        return std::fabs(w) <= major ? qnvSIInterval::Everything() : qnvSIInterval::Empty();
    // q is where the row crosses the minor axis, and its sign tells the side of the cap line. A
    // row with q = 0 admits everything for both values of isStart.
    const float q = mostlyY ? -w / slope : w;
    if (isStart)
        return q >= 0.0f ? qnvSIInterval::Everything() : qnvSIInterval::Empty();
    return q > 0.0f ? qnvSIInterval::Empty() : qnvSIInterval::Everything();
}

qnvSIInterval qnvBordersHalfEllipse::GetInterval(float x) const
{
    const float t_x = direction.x, t_y = direction.y;
    // In the ellipse's own frame x - center.x equals alpha * t_y + beta * t_x, with alpha along
    // the major and beta along the minor radius. Dividing by one component expresses one unknown
    // through the other; mostlyY says which, and slope was prepared for the same choice.
    const float w = (x - center.x) / (mostlyY ? t_y : t_x);
    const float k = slope;
    const auto halfLine = [this](float y)
    { return singleOpensUp ? qnvSIInterval::Make(y, kMax) : qnvSIInterval::Make(-kMax, y); };

    // With no minor radius the half-ellipse collapses onto its cap line, so the row is intersected
    // with that segment instead.
    if (minor == 0.0f)
    {
        if (!mostlyY && k == 0.0f)
            return BaseSet(w);
        const float q = mostlyY ? w : -w / k;
        if (std::fabs(q) <= major)
            return halfLine(center.y - q * t_x);
        return BaseSet(w);
    }

    // Factored as m2·M2·(denominator − w²): expanded, two large products
    // cancel in float near the ellipse's extreme row.
    const float denominator =
        mostlyY ? minorSquared * slopeSquared + majorSquared : majorSquared * slopeSquared + minorSquared;
    const float d = minorSquared * majorSquared * (denominator - w * w);
    if (d < 0.0f)
        return BaseSet(w);
    const float root = std::sqrt(d);
    float alpha[2], beta[2];
    if (mostlyY)
    {
        beta[0] = (-k * w * minorSquared + root) / denominator;
        beta[1] = (-k * w * minorSquared - root) / denominator;
        alpha[0] = k * beta[0] + w;
        alpha[1] = k * beta[1] + w;
    }
    else
    {
        alpha[0] = (-k * w * majorSquared + root) / denominator;
        alpha[1] = (-k * w * majorSquared - root) / denominator;
        beta[0] = k * alpha[0] + w;
        beta[1] = k * alpha[1] + w;
    }
    const float y0 = center.y - alpha[0] * t_x + beta[0] * t_y;
    const float y1 = center.y - alpha[1] * t_x + beta[1] * t_y;
    // Keeps the crossings on the half that sign selects. With direction (0, 1), mostlyY true,
    // radii 5 and 3, and a row 4 off the centre, beta is 1.8 and -1.8; sign 1 keeps the first, and
    // with isStart set the interval opens upwards from center.y + 1.8.
    const bool valid0 = float(sign) * beta[0] >= 0.0f;
    const bool valid1 = float(sign) * beta[1] >= 0.0f;
    // Two kept crossings mean the row enters and leaves through the arc, so the admitted part is
    // either between them or outside them. Coinciding crossings are treated as a single one.
    if (valid0 && valid1 && y0 != y1)
    {
        const float lo = y0 < y1 ? y0 : y1;
        const float hi = y0 < y1 ? y1 : y0;
        if (pairInside)
            return qnvSIInterval::Make(lo, hi);
        return qnvSIInterval::WithHole(-kMax, kMax, lo, hi);
    }
    if (valid0)
        return halfLine(y0);
    if (valid1)
        return halfLine(y1);
    return BaseSet(w);
}

bool qnvBordersHalfEllipse::IsOpenBelow() const
{
    return direction.x == 0.0f || isStart == (direction.x > 0.0f);
}

bool qnvBordersHalfEllipse::IsOpenAbove() const
{
    return direction.x == 0.0f || isStart == (direction.x < 0.0f);
}

// ---------------------------------------------------------------- plane

qnvSIPlane MakeUpwardPlane(const qnvSIPoint3& point, const qnvSIPoint3& e1, const qnvSIPoint3& e2)
{
    qnvSIPlane plane;
    // The cross product is flipped as a whole so that its z is not negative, and the distance is
    // taken after the flip to match. Neither is normalised: edges (0, 2, 0) and (2, 0, 0) through
    // a point at z = 3 give normal (0, 0, 4) and distance 12. Parallel edges give a zero normal.
    float n[3] = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    if (n[2] < 0.0f)
    {
        n[0] = -n[0];
        n[1] = -n[1];
        n[2] = -n[2];
    }
    plane.normal[0] = n[0];
    plane.normal[1] = n[1];
    plane.normal[2] = n[2];
    plane.distance = n[0] * point.x + n[1] * point.y + n[2] * point.z;
    return plane;
}
} // namespace SI
} // namespace Ardeval
