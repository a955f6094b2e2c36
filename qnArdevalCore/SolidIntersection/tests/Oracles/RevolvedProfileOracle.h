#pragma once
// A body of revolution in double, from its radius over the axis and not
// from any face outline: the points whose axial coordinate s (from the
// point along the unit axis) lies in the outline's range and whose distance
// from the axis is at most the outline's radius at s (linear between the
// outline's points). Grown by g, the range widens by g at both ends (the
// end pieces run on there) and the radius by g. Where an axis-parallel line crosses it comes from dense
// sampling of the inside test and bisection of every change.
#include <utility>
#include <vector>

namespace oracle
{
struct RevolvedProfileBody
{
    double point[3];
    double axis[3]; // unit
    // (s, radius), s strictly increasing.
    std::vector<std::pair<double, double>> outline;

    bool Inside(const double (&p)[3], double grow) const;
    // The stretches of the line through `through` along world axis `k`,
    // parameter t in [t0, t1] as that axis' coordinate, that lie inside.
    std::vector<std::pair<double, double>> Crossings(const double (&through)[3], int k, double t0, double t1,
                                                     double grow) const;
};
} // namespace oracle
