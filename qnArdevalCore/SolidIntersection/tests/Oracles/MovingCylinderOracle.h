#pragma once
// A solid cylinder whose base point travels straight while its axis turns at
// a constant rate in one plane, brute force and in double, independent of
// the iterative intersector: the axis at t is the start axis rotated about
// the plane normal by t times the true angle (Rodrigues), and the swept set
// along a line is the union of the frozen cylinders' chords over dense
// samples of t.
#include <vector>

namespace sioracle
{
struct MovingCylinder
{
    double p0[3], a0[3], p1[3], a1[3];
    double radius, zBottom, zTop;
};

struct TInterval
{
    double low, high;
};

// The frozen cylinder at t, grown by `grow` in radius and at both caps
// (negative shrinks), against origin + s dir (dir unit): false on a miss.
bool FrozenChord(const MovingCylinder& c, double t, double grow, const double (&origin)[3],
                 const double (&dir)[3], double& low, double& high);

// Merged chords of samples + 1 parameters evenly over [0, 1], only those
// within one of the windows (all when windows is empty).
std::vector<TInterval> SweptChords(const MovingCylinder& c, int samples, double grow,
                                   const double (&origin)[3], const double (&dir)[3],
                                   const std::vector<TInterval>& windows = {});

// The farthest any point of the cylinder travels between two neighbouring samples.
double SampleTravel(const MovingCylinder& c, int samples);

// R minus the distance between the line and the cylinder's axis line at t:
// >= 0 exactly when the line meets the infinite shell (or runs parallel inside it).
double ShellReach(const MovingCylinder& c, double t, const double (&origin)[3], const double (&dir)[3]);

// The true angle between the axes, in radians.
double TurnAngle(const MovingCylinder& c);
} // namespace sioracle
