#pragma once
// Arcs of unit directions as sets of angles, in double, written from their
// definition: the clockwise arc from s to e holds the directions met turning
// clockwise (towards decreasing angle) from s to e. Membership and distance
// to the nearest end let a test compare arc operations away from their ends.
#include <cmath>

namespace sioracle
{
struct AngleArc
{
    double start = 0.0; // angle of the start direction
    double span = 0.0;  // clockwise extent in [0, 2 pi]
    bool full = false;
    bool empty = true;
};

constexpr double kTwoPi = 6.283185307179586476925286766559;

inline double AngleOf(double x, double y)
{
    return std::atan2(y, x);
}

// Clockwise distance from angle a to angle b in [0, 2 pi).
inline double ClockwiseFrom(double a, double b)
{
    double d = std::fmod(a - b, kTwoPi);
    if (d < 0.0)
        d += kTwoPi;
    return d;
}

inline AngleArc ArcFromEnds(double sx, double sy, double ex, double ey, bool full, bool empty)
{
    AngleArc arc;
    arc.full = full;
    arc.empty = empty;
    arc.start = AngleOf(sx, sy);
    arc.span = ClockwiseFrom(arc.start, AngleOf(ex, ey));
    return arc;
}

inline bool Contains(const AngleArc& arc, double angle)
{
    if (arc.full)
        return true;
    if (arc.empty)
        return false;
    return ClockwiseFrom(arc.start, angle) <= arc.span;
}

// Angular distance from the angle to the nearer end of the arc (infinite for
// a full or empty arc).
inline double DistanceToEnds(const AngleArc& arc, double angle)
{
    if (arc.full || arc.empty)
        return 1e300;
    const auto gap = [](double a, double b)
    {
        const double d = ClockwiseFrom(a, b);
        return d < kTwoPi - d ? d : kTwoPi - d;
    };
    const double a = gap(arc.start, angle);
    const double b = gap(arc.start - arc.span, angle);
    return a < b ? a : b;
}
} // namespace sioracle
