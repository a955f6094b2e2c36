#pragma once
// Real roots of quadratic, cubic and quartic equations, in ascending order,
// and a root polisher. The counts follow the closed forms: quadsolve gives 3
// when every t solves 0 = 0, kubsolve never gives 0. kubsolve and quartsolve
// print one line to stderr and throw prof::MathFehler for a leading
// coefficient of exactly 0; quartsolve also when its resolvent cubic has no
// positive root. No function allocates.
namespace prof
{
int quadsolve(double a, double b, double c, double* t);
int kubsolve(double a, double b, double c, double d, double* x);
int quartsolve(double a, double b, double c, double d, double e, double* x);
// How often quartsolve has been called on this thread: a count for tests
// that check which paths of a query solve a quartic.
long quartsolve_aufrufe();

// koeff: grad + 1 coefficients, constant term first (grad at most 5).
// Returns the root near x after at most n steps; throws prof::MathFehler
// when the derivative falls below 1e-30 before the value does.
double nullstelle_verbessern(int grad, const double* koeff, double x, int n);
} // namespace prof
