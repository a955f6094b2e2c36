#pragma once
// A double-precision reference of the direction records, written from their
// rules and not from their code: zero flags from the stored components (the
// float tolerances taken exactly as doubles), the unit record's zeroing and
// warning, unit XY parts, vector lengths and snapping, and rotations as
// matrices.
#include <array>

namespace sioracle
{
using Vec3d = std::array<double, 3>;
using Mat3d = std::array<Vec3d, 3>;

struct DirectionFlags
{
    bool yIsZero;
    bool xIsZero;
    bool isVertical;
    bool zIsZero;
    bool pointsUp;
};

// The five flags of a direction with these components.
DirectionFlags FlagsOf(const Vec3d& v);

struct UnitReference
{
    Vec3d stored; // the components the record keeps
    bool zeroed; // squared length within 1e-6 of 0
    bool warns;  // squared length away from 1 by more than 1e-6
    DirectionFlags flags;
    std::array<double, 2> xyDirection;
};

// What the unit record built from a direction must hold.
UnitReference ReferenceUnit(const Vec3d& direction);

struct VectorReference
{
    double length;
    Vec3d unit;          // (0, 0, 0) for a length within 1e-6 of 0
    Vec3d snappedVector; // zero where the unit's flags say zero
};

VectorReference ReferenceVector(const Vec3d& vector);

// Unit XY part, (0, 0) for a vertical direction.
std::array<double, 2> UnitXY(const Vec3d& v, const DirectionFlags& flags);

// About Z by (s1, c1) counter-clockwise, then about X by (s2, c2).
Mat3d RotationZThenX(double s1, double c1, double s2, double c2);
// Clockwise about Z seen from +Z by the angle of sine s and cosine c.
Mat3d ClockwiseAboutZ(double s, double c);
Vec3d Apply(const Mat3d& m, const Vec3d& v);
} // namespace sioracle
