#pragma once
// Region tests for the fans of nearest directions that a tool has at a rim
// of its profile or around its axis. The normals are given in the profile
// frame (the query in the half-plane x = 0, y >= 0). The first four write,
// for each normal given, the sign of the fan against it (+1 every direction
// on the positive side, -1 every one on the negative side, 0 mixed), and
// tell whether some direction of the fan lies in the region the normals
// bound; s is the profile slope dr/dz of the flank bounding the fan. The last
// three decide a tie of nearest points for a line query.
namespace prof
{
bool bereich_kante_unten(double s, const double* na, int* sa, const double* nb, int* sb);
bool bereich_kante_oben(double s, const double* na, int* sa, const double* nb, int* sb);
bool bereich_achse_unten(double s, const double* na, int* sa, const double* nb, int* sb);
bool bereich_achse_oben(double s, const double* na, int* sa, const double* nb, int* sb);
// R the region normal, n the face normal.
bool bereich_ebene(const double* R, const double* n);
// A the line direction, B the region normal, C the face normal.
bool bereich_ebene_unten(double s, const double* A, const double* B, const double* C);
bool bereich_ebene_oben(double s, const double* A, const double* B, const double* C);
} // namespace prof
