#pragma once
// Tool profiles that are conic sections: r(z) = sqrt(p0*(z - p1)^2 + p2^2),
// a hyperbola for p0 > 0, an ellipse for p0 < 0, a line parallel to the axis
// for p0 = 0. A profile point is (z, r), height first. `para` prints five
// lines to stderr and throws prof::WerkzeugFehler when it cannot bracket the
// nearest point; `para_schnitt` throws it when no equation is left.
namespace prof
{
double para_radius(const double* para, double z);
// (z - Q.z) + r'(z) * (r(z) - Q.r): zero where the segment from (z, r(z)) to
// Q is perpendicular to the profile.
double para_funktion(const double* Q, const double* para, double z);
// The distance from Q to the profile; *z gets the height of the nearest point.
double para(const double* Q, const double* para, double* z);
// The same for the axis point (z, 0); callers guarantee p0 != -1.
double para_achse(const double* para, double z, double* z_stern);
// Heights where the profile meets the line r = a*z + b with a*z + b >= 0.
int para_schnitt(const double* para, double a, double b, double* z);
} // namespace prof
