#pragma once
// The classification of a point in a tool's meridian half-plane, shared by
// the point and line-point evaluations of the cylinders and cones: the
// distance, the profile direction and the touch point, or the answers
// without a direction (a fixed depth on the medial axis, a point on the
// axis segment of a tall cone's medial axis, a tie on a rim bisector).
namespace prof
{
namespace intern
{
struct Profilklasse
{
    enum Art
    {
        Richtung,
        Fest,
        Achse,
        RandUnten,
        RandOben
    } art;
    double dist;
    double dir[3];
    double T[3];
};
} // namespace intern
} // namespace prof
