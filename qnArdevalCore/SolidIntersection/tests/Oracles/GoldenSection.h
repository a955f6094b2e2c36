#pragma once
// The smallest value of f on [a, b] by golden-section search, for a function
// with one minimum there; 60 steps or until the bracket is below 1e-12.
#include <algorithm>
#include <cmath>

namespace sioracle
{
template <class F> double GoldenMinimum(const F& f, double a, double b)
{
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = b - golden * (b - a), d = a + golden * (b - a);
    double fc = f(c), fd = f(d);
    for (int it = 0; it < 60 && b - a > 1e-12; ++it)
    {
        if (fc < fd)
        {
            b = d;
            d = c;
            fd = fc;
            c = b - golden * (b - a);
            fc = f(c);
        }
        else
        {
            a = c;
            c = d;
            fc = fd;
            d = a + golden * (b - a);
            fd = f(d);
        }
    }
    return std::min(fc, fd);
}
} // namespace sioracle
