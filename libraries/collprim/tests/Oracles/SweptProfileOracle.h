#pragma once
// The reference of the kinds the swept-profile library checks: the solid of
// revolution posed as the swept-profile motion poses it (a motion of its own,
// built here from the raw end positions) at 2,000 sampled parameters, and
// the triangle sampled densely (a barycentric grid, its edges finer) and
// each sample tested against the profile in closed form. Only the pose comes
// from the library; the solid is the test's own. A solid `grow`n by the
// sample spacing brings grazing contacts within reach.
#include "Oracles/PosedSolidOracle.h"

#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Lage.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace oracle
{
// Heights zLo to zHi in the tool frame; the outer profile radius, and an
// inner one for a solid with a hole about the axis (material lies between).
struct RevolvedSolid
{
    double zLo;
    double zHi;
    std::function<double(double)> outer;
    std::function<double(double)> inner;

    bool Contains(const double* P, double grow) const
    {
        const double z = P[2];
        if (z < zLo - grow || z > zHi + grow)
            return false;
        const double zc = std::min(zHi, std::max(zLo, z));
        const double rho = std::sqrt(P[0] * P[0] + P[1] * P[1]);
        if (rho > outer(zc) + grow)
            return false;
        return !inner || rho >= inner(zc) - grow;
    }
};

inline prof::Bewegung LiftedMotion(const qnTPoint3d<double>& P0, const qnTPoint3d<double>& A0,
                                   const qnTPoint3d<double>& P1, const qnTPoint3d<double>& A1, double lift)
{
    const double s[3] = {P0.x + A0.x * lift, P0.y + A0.y * lift, P0.z + A0.z * lift};
    const double e[3] = {P1.x + A1.x * lift, P1.y + A1.y * lift, P1.z + A1.z * lift};
    const double a0[3] = {A0.x, A0.y, A0.z};
    const double a1[3] = {A1.x, A1.y, A1.z};
    return prof::Bewegung(s, a0, e, a1);
}

class TriangleSamples
{
public:
    TriangleSamples(const Triangle& t, int grid)
    {
        const qnTPoint3d<double> V[3] = {t.a, t.b, t.c};
        for (int i = 0; i <= grid; ++i)
            for (int j = 0; i + j <= grid; ++j)
                Add(t.a + (t.b - t.a) * (double(i) / grid) + (t.c - t.a) * (double(j) / grid));
        const int fine = 4 * grid;
        for (int e = 0; e < 3; ++e)
            for (int i = 0; i < fine; ++i)
                Add(V[e] + (V[(e + 1) % 3] - V[e]) * (double(i) / fine));
    }

    bool Touches(const RevolvedSolid& solid, const prof::Lage& pose, double grow) const
    {
        for (const qnTPoint3d<double>& X : m_points)
        {
            const double w[3] = {X.x, X.y, X.z};
            double local[3];
            prof::nach_lokal(pose, w, local);
            if (solid.Contains(local, grow))
                return true;
        }
        return false;
    }

private:
    void Add(const qnTPoint3d<double>& X) { m_points.push_back(X); }
    std::vector<qnTPoint3d<double>> m_points;
};

inline SampledContact SampleProfMotion(const prof::Motion& motion, const RevolvedSolid& solid,
                                       const TriangleSamples& samples, double grow, int count = 2000)
{
    return SampleMotion(
        [&](double t)
        {
            prof::Lage pose;
            motion.lage(t, pose);
            return samples.Touches(solid, pose, grow);
        },
        count);
}

// The profiles of the kinds.
inline RevolvedSolid FilledTorusSolid(double R, double r)
{
    return {0, 2 * r, [=](double z) { return R + std::sqrt(std::max(0.0, r * r - (z - r) * (z - r))); }, {}};
}

inline RevolvedSolid ConeSolid(double r1, double r2, double H)
{
    return {0, H, [=](double z) { return r1 + (r2 - r1) * z / H; }, {}};
}
} // namespace oracle
