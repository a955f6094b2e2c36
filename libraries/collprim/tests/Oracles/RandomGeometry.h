#pragma once
// Seeded random inputs for the primitive tests: numbers, unit vectors, unit
// vectors turned from a given one by a given angle, triangles about a point.
#include "Oracles/PosedSolidOracle.h"

#include <cmath>
#include <random>

namespace oracle
{
using cadcam::qnTPoint3d;
class RandomGeometry
{
public:
    explicit RandomGeometry(unsigned seed) : m_rng(seed) {}

    double Number(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_rng); }

    qnTPoint3d<double> InBox(double half)
    {
        return qnTPoint3d<double>(Number(-half, half), Number(-half, half), Number(-half, half));
    }

    qnTPoint3d<double> Unit()
    {
        for (;;)
        {
            const qnTPoint3d<double> v = InBox(1);
            const double l = v.GetLength();
            if (l > 0.1 && l <= 1)
                return v * (1.0 / l);
        }
    }

    // The unit vector a turned by `angle` radians towards a random direction.
    qnTPoint3d<double> Turned(const qnTPoint3d<double>& a, double angle)
    {
        qnTPoint3d<double> w = Unit().Cross(a);
        while (w.GetLength() < 0.1)
            w = Unit().Cross(a);
        w *= 1.0 / w.GetLength();
        return a * std::cos(angle) + w * std::sin(angle);
    }

    // A triangle whose vertices lie within `size` of `centre`.
    Triangle Around(const qnTPoint3d<double>& centre, double size)
    {
        return {centre + InBox(size), centre + InBox(size), centre + InBox(size)};
    }

    std::mt19937& Engine() { return m_rng; }

private:
    std::mt19937 m_rng;
};
} // namespace oracle
