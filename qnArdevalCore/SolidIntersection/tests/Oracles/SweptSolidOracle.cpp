/*
 * Cuts the vertical line at each height where it could enter or leave the element, tests the
 * middle of each gap between cuts, and joins the inside gaps into one lower-to-upper crossing.
 * SweptEnvelope repeats that for positions along each move, keeps the best sample for the lowest
 * and the highest crossing, and refines each around its neighbours. NearMoves stands apart and
 * measures in plan view only.
 */
#include "Oracles/SweptSolidOracle.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace sioracle
{
namespace
{
// What Inside needs of one line and one element position: the point at height z has axial
// coordinate s0 + z * az, so no further dot product is needed per height.
struct Frame
{
    Vec3 w0; // line point at z = 0 minus the base point
    double s0, az;
};

bool Inside(const SolidElement& e, const Frame& f, double z)
{
    const double wx = f.w0.x, wy = f.w0.y, wz = f.w0.z + z;
    const double s = f.s0 + z * f.az;
    const double q = wx * wx + wy * wy + wz * wz;
    const double eps = 1e-12;
    if (e.kind == SolidElement::frustum)
    {
        if (s < -eps || s > e.height + eps)
            return false;
        const double r = e.r0 + (e.r1 - e.r0) * s / e.height;
        // By Pythagoras q - s * s is the squared distance from the axis, since s is measured along
        // a unit axis.
        return q - s * s <= r * r + eps;
    }
    if (e.kind == SolidElement::halfSphere && s > eps)
        return false;
    return q <= e.r0 * e.r0 + eps;
}

// Gives std::sort and the loops a small container over the caller's array, without allocating.
// push_back does not check the capacity: ElementCrossing pushes at most six values (two outer
// bounds, two caps, two roots) into its eight.
struct FixedCuts
{
    explicit FixedCuts(double* store) : v(store) {}
    void push_back(double x) { v[n++] = x; }
    double* begin() { return v; }
    double* end() { return v + n; }
    std::size_t size() const { return n; }
    double& operator[](std::size_t i) { return v[i]; }
    double* v;
    std::size_t n = 0;
};

void AddRoots(double qa, double qb, double qc, FixedCuts& out)
{
    // A vanishing leading term leaves a linear equation with one root, or none when the linear
    // term vanishes as well.
    if (std::fabs(qa) < 1e-14)
    {
        if (std::fabs(qb) > 1e-14)
            out.push_back(-qc / qb);
        return;
    }
    const double d = qb * qb - 4.0 * qa * qc;
    if (d < 0.0)
        return;
    const double s = std::sqrt(d);
    out.push_back((-qb - s) / (2.0 * qa));
    out.push_back((-qb + s) / (2.0 * qa));
}
} // namespace

bool ElementCrossing(const SolidElement& e, const Vec3& b, const Vec3& a, double x, double y, double& lower,
                     double& upper)
{
    Frame f;
    f.w0 = {x - b.x, y - b.y, -b.z};
    f.s0 = f.w0.x * a.x + f.w0.y * a.y + f.w0.z * a.z;
    f.az = a.z;
    double cutStore[8];
    FixedCuts cuts(cutStore);
    const double big = 1e5;
    cuts.push_back(-big);
    cuts.push_back(big);
    // With a level axis s is constant along the line, so the caps add no cut and the midpoint test
    // alone decides whether the line lies between them.
    if (std::fabs(a.z) > 1e-14)
    {
        // A full sphere gets the equator cut too; it merely splits the inside into two touching
        // gaps, which the loop below joins again.
        const double sLo = e.kind == SolidElement::frustum ? 0.0 : -e.r0;
        const double sHi = e.kind == SolidElement::frustum ? e.height : 0.0;
        cuts.push_back((sLo - f.s0) / a.z);
        cuts.push_back((sHi - f.s0) / a.z);
    }
    const double q0 = f.w0.x * f.w0.x + f.w0.y * f.w0.y + f.w0.z * f.w0.z;
    if (e.kind == SolidElement::frustum)
    {
        const double k = (e.r1 - e.r0) / e.height;
        const double rc = e.r0 + k * f.s0, rk = k * a.z;
        // Solves |w|^2 - s^2 = (rc + rk z)^2 for z. For an upright cylinder both leading terms
        // vanish, no root is added, and the caps alone bound the crossing.
        AddRoots(1.0 - a.z * a.z - rk * rk, 2.0 * (f.w0.z - f.s0 * a.z - rc * rk), q0 - f.s0 * f.s0 - rc * rc, cuts);
    }
    else
        AddRoots(1.0, 2.0 * f.w0.z, q0 - e.r0 * e.r0, cuts);
    std::sort(cuts.begin(), cuts.end());
    bool found = false;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
    {
        // Equal cuts form no gap, so a line that only touches the element at one point counts as a
        // miss.
        if (!(cuts[i + 1] > cuts[i]) || !Inside(e, f, 0.5 * (cuts[i] + cuts[i + 1])))
            continue;
        if (!found)
            lower = cuts[i];
        upper = cuts[i + 1];
        found = true;
    }
    return found;
}

namespace
{
// Golden-section refinement of the smallest f on [a, b].
double Refine(const std::function<double(double)>& f, double a, double b)
{
    // Because g * g = 1 - g, one inner point of the old interval is also an inner point of the
    // shortened one, so each pass costs a single new evaluation.
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = f(c), fd = f(d);
    for (int i = 0; i < 60 && b - a > 1e-12; ++i)
    {
        if (fc < fd)
        {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = f(c);
        }
        else
        {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = f(d);
        }
    }
    return std::min(fc, fd);
}
} // namespace

Envelope SweptEnvelope(const SolidElement& e, const Vec3& axis, const std::vector<SolidMove>& moves, double x,
                       double y)
{
    Envelope env;
    // Larger than any crossing height or its negative, so a position that misses never wins either
    // minimum search.
    constexpr double kMiss = 1e30;
    for (const SolidMove& m : moves)
    {
        const auto at = [&](double t) {
            return Vec3{m.start.x + t * (m.end.x - m.start.x), m.start.y + t * (m.end.y - m.start.y),
                        m.start.z + t * (m.end.z - m.start.z)};
        };
        const auto low = [&](double t) {
            double lo, hi;
            return ElementCrossing(e, at(t), axis, x, y, lo, hi) ? lo : kMiss;
        };
        const auto negHigh = [&](double t) {
            double lo, hi;
            return ElementCrossing(e, at(t), axis, x, y, lo, hi) ? -hi : kMiss;
        };
        const int n = 120;
        int bestLow = -1, bestHigh = -1;
        double vLow = kMiss, vHigh = kMiss;
        for (int i = 0; i <= n; ++i)
        {
            const double t = double(i) / n;
            const double l = low(t), h = negHigh(t);
            if (l < vLow)
                vLow = l, bestLow = i;
            if (h < vHigh)
                vHigh = h, bestHigh = i;
        }
        // A position misses for low exactly when it misses for negHigh, so this check covers
        // bestHigh as well.
        if (bestLow < 0)
            continue;
        const auto window = [&](int i, const std::function<double(double)>& f) {
            const double a = std::max(0.0, double(i - 1) / n), b = std::min(1.0, double(i + 1) / n);
            // Keeps the sample's own value, because the refinement may run into positions that
            // miss and return something worse.
            return std::min(f(double(i) / n), Refine(f, a, b));
        };
        vLow = window(bestLow, low);
        vHigh = window(bestHigh, negHigh);
        // The first covering move sets both limits, so the zero defaults of Envelope never enter
        // the minimum or maximum.
        if (!env.covered)
        {
            env.lowest = vLow;
            env.highest = -vHigh;
        }
        env.lowest = std::min(env.lowest, vLow);
        env.highest = std::max(env.highest, -vHigh);
        env.covered = true;
    }
    return env;
}
} // namespace sioracle

namespace sioracle
{
bool NearMoves(const std::vector<SolidMove>& moves, double x, double y, double reach)
{
    for (const SolidMove& m : moves)
    {
        const double dx = m.end.x - m.start.x, dy = m.end.y - m.start.y;
        const double l2 = dx * dx + dy * dy;
        // A vertical or zero-length move has no ground track, so its start point stands for it.
        double t = l2 > 0.0 ? ((x - m.start.x) * dx + (y - m.start.y) * dy) / l2 : 0.0;
        t = std::max(0.0, std::min(1.0, t));
        const double ex = m.start.x + t * dx - x, ey = m.start.y + t * dy - y;
        if (ex * ex + ey * ey <= reach * reach)
            return true;
    }
    return false;
}
} // namespace sioracle
