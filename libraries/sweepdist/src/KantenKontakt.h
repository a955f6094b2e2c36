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
void ein_aus_setzen(const Kante& kante, const double* D, const double* e, double f, const double* Q1,
                    const double* Q2, double w_ein, double w_aus, double& t_ein, int skip_ein,
                    double& lambda_ein, double& t_aus, int skip_aus, double& lambda_aus);
} // namespace intern
} // namespace prof
