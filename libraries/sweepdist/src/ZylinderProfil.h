#pragma once
// The classification of a point in a cylinder's meridian half-plane, shared
// by its point and line-point evaluations: the distance, the profile
// direction and the touch point, or the two kinds of answers without a
// direction (a fixed depth on the medial axis, a tie on a rim bisector).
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
        RandUnten,
        RandOben
    } art;
    double dist;
    double dir[3];
    double T[3];
};
} // namespace intern
} // namespace prof
