#pragma once
// Where a vertical nail line meets the volume a solid tool element sweeps
// along a chain of straight moves of one orientation, solved in double and
// independent of the scanning code: per position the line's crossing with
// the element (a frustum between two radii along its axis, or a sphere,
// optionally cut to the half on the tip side of its equator), over dense
// positions along each move, refined around the extremes.
#include "Oracles/SweptFaceOracle.h"

#include <vector>

namespace sioracle
{
struct SolidElement
{
    enum Kind
    {
        frustum,
        halfSphere,
        sphere
    };
    Kind kind;
    // Frustum: radius at the base point and at height along the axis.
    // Spheres: r0 is the radius; the base point is the centre.
    double r0;
    double r1;
    double height;
};

struct SolidMove
{
    Vec3 start;
    Vec3 end;
};

// The crossing of the line (x, y) with the element at base point b and unit
// axis a; false when the line misses it.
bool ElementCrossing(const SolidElement& element, const Vec3& b, const Vec3& a, double x, double y, double& lower,
                     double& upper);

struct Envelope
{
    bool covered = false;
    double lowest = 0.0;
    double highest = 0.0;
};

// Over every position of every move (a zero-length move is its one position).
Envelope SweptEnvelope(const SolidElement& element, const Vec3& axis, const std::vector<SolidMove>& moves, double x,
                       double y);
// Whether (x, y) lies within `reach` of the moves' ground tracks.
bool NearMoves(const std::vector<SolidMove>& moves, double x, double y, double reach);
} // namespace sioracle
