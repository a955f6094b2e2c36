/*
 * Keeps directions, vectors and segments together with flags that say which components count as
 * zero, so that other code can branch on the flags and not on raw floats. Negating, mirroring and
 * turning work on a copy, change its numbers and then bring the affected flags up to date. A
 * vector is snapped after its unit direction is set, because the snapping reads the unit's flags.
 */
#include "SolidIntersection/Sweepers/qnvSIVectorDirections.h"

#include "SolidIntersection/qnvSITolerances.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>

#include <misc/qnException.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// About Z by (s1, c1), then about X by (s2, c2).
Point RotateZThenX(const Point& p, float s1, float c1, float s2, float c2)
{
    // The Z turn runs counterclockwise seen from +Z, the opposite sense of TurnAboutZ: with sine 1
    // and cosine 0, (1, 0) goes to (0, 1) here and to (0, -1) there.
    const float x = p.x * c1 - p.y * s1;
    const float y = p.x * s1 + p.y * c1;
    return Point(x, y * c2 - p.z * s2, y * s2 + p.z * c2);
}

// Clockwise about Z seen from +Z.
void TurnAboutZ(float& x, float& y, float s, float c)
{
    const float turnedX = c * x + s * y;
    const float turnedY = c * y - s * x;
    x = turnedX;
    y = turnedY;
}

bool IsZeroXY(float value)
{
    return std::fabs(value) <= SI::kZeroTolerance;
}
} // namespace

qnvUnitVectorDirections::qnvUnitVectorDirections(const Point& direction)
    : x(direction.x), y(direction.y), z(direction.z)
{
    const float length2 = x * x + y * y + z * z;
    if (std::fabs(length2) <= SI::kZeroTolerance)
    {
        x = 0.0f;
        y = 0.0f;
        z = 0.0f;
    }
    else if (std::fabs(length2 - 1.0f) > SI::kZeroTolerance)
    {
        // The components stay as passed: a wrong length is logged, not corrected.
        QNV_DEBUG_LINE(L"Warning: A qnvUnitVectorDirections got non normalized point!");
    }
    UpdateFlags();
    if (!isVertical)
        UpdateXYDirection();
}

void qnvUnitVectorDirections::UpdateFlags()
{
    yIsZero = IsZeroXY(y);
    xIsZero = IsZeroXY(x);
    // The zero vector also counts as vertical; zIsZero tells it from a real vertical axis.
    isVertical = yIsZero && xIsZero;
    zIsZero = std::fabs(z) <= SI::kZTolerance;
    pointsUp = !zIsZero && z > 0.0f;
}

// Reads isVertical, so UpdateFlags has to run first. Normalizing a horizontal part close to zero
// would give a direction made of rounding noise.
void qnvUnitVectorDirections::UpdateXYDirection()
{
    if (isVertical)
    {
        xyDirection = Direction2d(0.0f, 0.0f);
        return;
    }
    xyDirection = Direction2d(x, y);
    xyDirection.Normalize();
}

qnvUnitVectorDirections qnvUnitVectorDirections::Negated() const
{
    qnvUnitVectorDirections negated(*this);
    negated.x = -x;
    negated.y = -y;
    negated.z = -z;
    // Flipping the signs keeps the direction exactly opposite without normalizing again.
    negated.xyDirection = -xyDirection;
    negated.UpdateFlags();
    return negated;
}

qnvUnitVectorDirections qnvUnitVectorDirections::MirroredZ() const
{
    qnvUnitVectorDirections mirrored(*this);
    mirrored.z = -z;
    mirrored.UpdateFlags();
    return mirrored;
}

qnvUnitVectorDirections qnvUnitVectorDirections::Rotated(float s1, float c1, float s2, float c2) const
{
    qnvUnitVectorDirections rotated(*this);
    const Point turned = RotateZThenX(GetVector(), s1, c1, s2, c2);
    rotated.x = turned.x;
    rotated.y = turned.y;
    rotated.z = turned.z;
    rotated.UpdateFlags();
    // The tilt about X changes the horizontal part, so it is derived anew and cannot simply be
    // turned along as in RotatedAboutZ.
    rotated.UpdateXYDirection();
    return rotated;
}

qnvUnitVectorDirections qnvUnitVectorDirections::RotatedAboutZ(float s, float c) const
{
    qnvUnitVectorDirections rotated(*this);
    if (isVertical)
        return rotated;
    TurnAboutZ(rotated.x, rotated.y, s, c);
    TurnAboutZ(rotated.xyDirection.x, rotated.xyDirection.y, s, c);
    rotated.yIsZero = IsZeroXY(rotated.y);
    rotated.xIsZero = IsZeroXY(rotated.x);
    // A horizontal part of at most about 1.4e-6 may fall inside both bands;
    // it still keeps its direction.
    rotated.isVertical = false;
    return rotated;
}

qnvVectorDirections::qnvVectorDirections(const Point& v) : vector(v)
{
    const float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
    length = static_cast<float>(std::sqrt(static_cast<double>(length2)));
    if (std::fabs(length) <= SI::kZeroTolerance)
        unit = qnvUnitVectorDirections(Point(0.0f, 0.0f, 0.0f));
    else
        unit = qnvUnitVectorDirections(Point(v.x / length, v.y / length, v.z / length));
    // The length stays: a vector of length 1e-7 becomes (0, 0, 0) of length 1e-7.
    SnapVector();
}

// A length within the zero band, slightly negative ones included, is stored as 0, whereas the
// constructor from a point keeps such a length. A length below the band throws.
qnvVectorDirections::qnvVectorDirections(const qnvUnitVectorDirections& unitDirections, float vectorLength)
    : unit(unitDirections), vector(unitDirections.x * vectorLength, unitDirections.y * vectorLength,
                                   unitDirections.z * vectorLength),
      length(vectorLength)
{
    if (std::fabs(vectorLength) <= SI::kZeroTolerance)
        length = 0.0f;
    if (vectorLength < -SI::kZeroTolerance)
        throw misc::qnException(0, L"Length of a direction-vector can't be smaller then 0!");
}

// Sets components to exact zero where the unit direction's flags say so, which keeps vector and
// flags in step.
void qnvVectorDirections::SnapVector()
{
    if (unit.yIsZero)
        vector.y = 0.0f;
    if (unit.xIsZero)
        vector.x = 0.0f;
    if (unit.zIsZero)
        vector.z = 0.0f;
}

qnvVectorDirections qnvVectorDirections::Negated() const
{
    qnvVectorDirections negated(*this);
    negated.unit = unit.Negated();
    negated.vector = -vector;
    negated.SnapVector();
    return negated;
}

qnvVectorDirections qnvVectorDirections::MirroredZ() const
{
    qnvVectorDirections mirrored(*this);
    mirrored.unit = unit.MirroredZ();
    mirrored.vector.z = -vector.z;
    mirrored.SnapVector();
    return mirrored;
}

qnvVectorDirections qnvVectorDirections::Rotated(float s1, float c1, float s2, float c2) const
{
    qnvVectorDirections rotated(*this);
    rotated.unit = unit.Rotated(s1, c1, s2, c2);
    // A rotation preserves length, so the copied length still holds.
    rotated.vector = RotateZThenX(vector, s1, c1, s2, c2);
    rotated.SnapVector();
    return rotated;
}

qnvVectorDirections qnvVectorDirections::RotatedAboutZ(float s, float c) const
{
    qnvVectorDirections rotated(*this);
    rotated.unit = unit.RotatedAboutZ(s, c);
    TurnAboutZ(rotated.vector.x, rotated.vector.y, s, c);
    rotated.SnapVector();
    return rotated;
}

qnvDirectedSegment::qnvDirectedSegment(const Point& startPoint, const Point& endPoint)
    : start(startPoint), end(endPoint), directions(endPoint - startPoint)
{
}

// Both distances run along the unit direction from start and are not clamped to the segment. From
// 5 to 2 on a segment that leaves the origin along +X gives start (5, 0, 0), end (2, 0, 0), length
// 3 and direction -X.
qnvDirectedSegment qnvDirectedSegment::GetSubSegment(float from, float to) const
{
    const qnvUnitVectorDirections& u = directions.unit;
    qnvDirectedSegment piece;
    piece.start = Point(start.x + from * u.x, start.y + from * u.y, start.z + from * u.z);
    piece.end = Point(start.x + to * u.x, start.y + to * u.y, start.z + to * u.z);
    // A negative length would make the constructor throw, so a reversed piece is built with its
    // positive length and then negated.
    if (to - from >= 0.0f)
        piece.directions = qnvVectorDirections(u, to - from);
    else
        piece.directions = qnvVectorDirections(u, from - to).Negated();
    return piece;
}

qnvDirectedSegment qnvDirectedSegment::MirroredZ() const
{
    qnvDirectedSegment mirrored(*this);
    mirrored.start.z = -start.z;
    mirrored.end.z = -end.z;
    mirrored.directions = directions.MirroredZ();
    return mirrored;
}
} // namespace Ardeval
