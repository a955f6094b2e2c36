#pragma once
// Regula falsi with the Pegasus modification on a bracket [a, c] of f. It
// stops at a point whose |f| is at most `wert` (1e-9 unless given), or when
// the bracket is no wider than `breite` (1e-12 unless given), giving its
// middle. The step count is bounded, so a bracket without a sign change
// ends too.
#include <cmath>

namespace prof
{
namespace intern
{
constexpr int kPegasusSchritte = 200;

template <class F>
double pegasus(F&& f, double a, double fa, double c, double fc, double wert = 1e-9, double breite = 1e-12)
{
    for (int k = 0; k < kPegasusSchritte && std::fabs(c - a) > breite; ++k)
    {
        if (std::fabs(fc) <= wert)
            return c;
        const double nenner = fc - fa;
        const double x = nenner != 0 ? c - (c - a) * fc / nenner : 0.5 * (a + c);
        const double fx = f(x);
        if (std::fabs(fx) <= wert)
            return x;
        if (fx * fc < 0)
        {
            a = c;
            fa = fc;
        }
        else
        {
            fa = fa * fc / (fx + fc);
        }
        c = x;
        fc = fx;
    }
    return 0.5 * (a + c);
}
} // namespace intern
} // namespace prof
