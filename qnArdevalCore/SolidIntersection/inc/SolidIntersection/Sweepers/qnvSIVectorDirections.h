#pragma once
// Direction records that carry, beside the vector, the zero flags and the
// unit horizontal part every scanning branch tests, computed once with fixed
// single-precision tolerances: x and y count as zero within 1e-6, z within
// 1e-5. The unit record does not normalise (a direction whose squared length
// lies within 1e-6 of 0 becomes the zero direction; one away from 1 by more
// than 1e-6 is kept and logged when ShowDebugMessages is on). xyDirection is
// (0, 0) for a vertical record. The vector record snaps a component to 0 where
// its unit part's flag says zero; a length within 1e-6 of 0 is 0 and one below
// -1e-6 is refused. Every operation returns a copy with its flags recomputed;
// RotatedAboutZ never makes a record vertical. All arithmetic is in float.
// Plain trivially copyable values.
#include <cadcam/qnTPoint.h>

namespace Ardeval
{
class qnvUnitVectorDirections
{
public:
    using Point = cadcam::qnTPoint3d<float>;
    using Direction2d = cadcam::qnTPoint2d<float>;

    // The zero record: every zero flag set, pointsUp false.
    qnvUnitVectorDirections() { UpdateFlags(); }
    // From a direction expected to have length 1.
    explicit qnvUnitVectorDirections(const Point& direction);

    // The five flags from x, y, z; xyDirection is left alone.
    void UpdateFlags();

    qnvUnitVectorDirections Negated() const;
    // z negated; x, y and xyDirection kept.
    qnvUnitVectorDirections MirroredZ() const;
    // Turned about Z by (s1, c1), then about X by (s2, c2).
    qnvUnitVectorDirections Rotated(float s1, float c1, float s2, float c2) const;
    // Turned clockwise about Z, seen from +Z, by the angle of sine s and cosine c.
    qnvUnitVectorDirections RotatedAboutZ(float s, float c) const;

    // xyDirection, or (0, 1) for a vertical record.
    Direction2d GetXYDirection() const { return isVertical ? Direction2d(0.0f, 1.0f) : xyDirection; }
    Point GetVector() const { return Point(x, y, z); }

    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    Direction2d xyDirection;
    bool yIsZero = false;
    bool xIsZero = false;
    bool isVertical = false;
    bool zIsZero = false;
    bool pointsUp = false;

private:
    void UpdateXYDirection();
};

class qnvVectorDirections
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    // The null vector: zero unit record, length 0.
    qnvVectorDirections() = default;
    explicit qnvVectorDirections(const Point& vector);
    // vector = unit * length, not snapped; a length within 1e-6 of 0 is stored
    // as 0, one below -1e-6 throws misc::qnException.
    qnvVectorDirections(const qnvUnitVectorDirections& unit, float length);

    qnvVectorDirections Negated() const;
    qnvVectorDirections MirroredZ() const;
    qnvVectorDirections Rotated(float s1, float c1, float s2, float c2) const;
    qnvVectorDirections RotatedAboutZ(float s, float c) const;

    Point GetEndPoint(const Point& start) const { return start + vector; }

    qnvUnitVectorDirections unit;
    Point vector;
    float length = 0.0f;

private:
    void SnapVector();
};

// A straight move or piece of wire with the directions of end - start.
class qnvDirectedSegment
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    qnvDirectedSegment() = default;
    qnvDirectedSegment(const Point& startPoint, const Point& endPoint);

    // The piece between the distances `from` and `to` along the unit
    // direction (not fractions of the segment); reversed when to < from.
    qnvDirectedSegment GetSubSegment(float from, float to) const;
    qnvDirectedSegment MirroredZ() const;

    Point start;
    Point end;
    qnvVectorDirections directions;
};
} // namespace Ardeval
