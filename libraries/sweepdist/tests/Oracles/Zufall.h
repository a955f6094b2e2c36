#pragma once
// Seeded random inputs for the oracle tests: numbers, points in a box, unit
// vectors, unit vectors within an angle of a given axis, tool poses.
#include <sweepdist/prof/Lage.h>

#include <cmath>
#include <random>

namespace orakel
{
class Zufall
{
public:
    explicit Zufall(unsigned seed) : m_rng(seed) {}

    double zahl(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }

    void punkt(double lo, double hi, double* p)
    {
        for (int k = 0; k < 3; ++k)
            p[k] = zahl(lo, hi);
    }

    void einheit(double* v)
    {
        for (;;)
        {
            punkt(-1, 1, v);
            const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (l > 0.1 && l <= 1)
            {
                for (int k = 0; k < 3; ++k)
                    v[k] /= l;
                return;
            }
        }
    }

    // A unit vector at most `winkel` radians from the unit axis a.
    void einheit_nahe(const double* a, double winkel, double* v)
    {
        const double c = std::cos(winkel);
        for (;;)
        {
            einheit(v);
            if (v[0] * a[0] + v[1] * a[1] + v[2] * a[2] >= c)
                return;
        }
    }

    // A tool pose with its reference point in the box [-5, 5]^3.
    prof::Lage lage()
    {
        double o[3], a[3];
        punkt(-5, 5, o);
        einheit(a);
        return prof::Lage(o, a);
    }

private:
    std::mt19937 m_rng;
};
} // namespace orakel
