#pragma once
// The common end of every tool's lambda_ein_aus: the translations t = -(dot(Q,
// e) + f) / dot(e, D) at which the two extreme points Q1, Q2 of the tool's
// cut with the swept plane reach the edge line, ordered (the points and
// their slacks swap with them), and the edge parameter of each contact that
// is not skipped checked against [-w - 1e-9, 1 + w + 1e-9]. A parameter out
// of range is stored, printed and thrown as prof::WerkzeugFehler before its
// t is written; so is a direction D that never reaches the edge line
// (dot(e, D) = 0), before anything is written.
namespace prof
{
class Kante;

namespace intern
{
// The extreme points along +e (E1) and -e (E2) of the section of the solid
// of revolution about the z axis swept by the circle of radius `rohr` whose
// centre runs on the horizontal circle of signed radius `kern` at height
// z_kern (a torus; a barrel's arc for kern < 0) with the plane
// dot(n, x) + d = 0, n not vertical, e a unit vector in it: the points
// whose normal cos(th) n + sin(th) e lies in the plane, th found in [0, pi]
// and [-pi, 0]. A plane whose extreme points along n and -n lie on one side,
// or a point on the axis, throws prof::WerkzeugFehler.
void rohr_extreme(double kern, double rohr, double z_kern, const double* n, double d, const double* e,
                  double* E1, double* E2);

void ein_aus_setzen(const Kante& kante, const double* D, const double* e, double f, const double* Q1,
                    const double* Q2, double w_ein, double w_aus, double& t_ein, int skip_ein,
                    double& lambda_ein, double& t_aus, int skip_aus, double& lambda_aus);
} // namespace intern
} // namespace prof
