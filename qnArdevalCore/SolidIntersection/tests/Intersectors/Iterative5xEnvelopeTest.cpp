// The iterative cylinder intersection of single nails against dense sampling
// of the frozen cylinders along the move: over axis turns from 0.01 to 150
// degrees, translations along and across the axis and all three nail
// directions, every entry and exit lies on the sampled envelope and no cut
// reaches beyond it. The only misses allowed are those the domain test makes
// by design (a contact the shell reaches only between two of the five
// frames, or after the last sign change); each is listed and checked to lie
// wholly outside the domain and the fixed parameters.
#include "Oracles/MovingCylinderOracle.h"

#include "SolidIntersection/Intersectors/qnvIterative5xCylinderIntersector.h"

#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace iterative5x_envelope_test
{
using namespace Ardeval;
using Iterative5x::NailInterval;
using Iterative5x::qnvIterative5xCylinderIntersector;

namespace
{
using P3 = cadcam::qnTPoint3d<float>;

constexpr double kPi = 3.14159265358979323846;
constexpr int kSamples = 10000;

struct V3
{
    double x, y, z;
};

V3 Unit(V3 v)
{
    const double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// a rotated about the unit n (perpendicular to a) by angle.
V3 Turn(V3 a, V3 n, double angle)
{
    const V3 q = Cross(n, a);
    return {a.x * std::cos(angle) + q.x * std::sin(angle), a.y * std::cos(angle) + q.y * std::sin(angle),
            a.z * std::cos(angle) + q.z * std::sin(angle)};
}

struct Move
{
    std::string name;
    V3 p0, a0, p1, a1;
};

// A tilted start axis, so that no frame vector lines up with a nail direction.
std::vector<Move> MoveTable()
{
    const V3 a0 = Unit({0.25, -0.15, 1.0});
    const V3 n = Unit(Cross(a0, {1.0, 0.3, 0.0}));
    const V3 across = Unit(Cross(n, a0));
    const V3 p0 = {-3.0, 2.0, -8.0};
    std::vector<Move> moves;
    for (double degrees : {0.01, 10.0, 45.0, 80.0, 100.0, 150.0})
    {
        const V3 a1 = Turn(a0, n, degrees * kPi / 180.0);
        const struct
        {
            const char* name;
            V3 m;
        } shifts[] = {
            {"along", {10 * a0.x, 10 * a0.y, 10 * a0.z}},
            {"across", {10 * across.x, 10 * across.y, 10 * across.z}},
            {"out of plane", {4 * n.x + 3 * across.x, 4 * n.y + 3 * across.y, 4 * n.z + 3 * across.z}}};
        for (const auto& s : shifts)
            moves.push_back({std::to_string(degrees) + " degrees, " + s.name,
                             p0,
                             a0,
                             {p0.x + s.m.x, p0.y + s.m.y, p0.z + s.m.z},
                             a1});
    }
    return moves;
}

sioracle::MovingCylinder OracleOf(const Move& m, double radius, double zBottom, double zTop)
{
    return {{m.p0.x, m.p0.y, m.p0.z},
            {m.a0.x, m.a0.y, m.a0.z},
            {m.p1.x, m.p1.y, m.p1.z},
            {m.a1.x, m.a1.y, m.a1.z},
            radius,
            zBottom,
            zTop};
}

qnvRevolvedLinearToolTrace TraceOf(const Move& m)
{
    return qnvRevolvedLinearToolTrace(
        P3(float(m.p0.x), float(m.p0.y), float(m.p0.z)), P3(float(m.a0.x), float(m.a0.y), float(m.a0.z)),
        P3(float(m.p1.x), float(m.p1.y), float(m.p1.z)), P3(float(m.a1.x), float(m.a1.y), float(m.a1.z)));
}

// The oracle sees the float trace the intersector reads.
Move Rounded(const Move& m)
{
    const auto r = [](V3 v) { return V3{double(float(v.x)), double(float(v.y)), double(float(v.z))}; };
    return {m.name, r(m.p0), r(m.a0), r(m.p1), r(m.a1)};
}

// The domain as the search bounds it, from the shell reach at five frames;
// false when the search never starts.
bool SearchDomain(const sioracle::MovingCylinder& c, const double (&o)[3], const double (&e)[3],
                  sioracle::TInterval& domain)
{
    double reach[5];
    for (int k = 0; k < 5; ++k)
        reach[k] = sioracle::ShellReach(c, 0.25 * k, o, e);
    bool started = reach[0] >= 0.0;
    domain = {0.0, 1.0};
    for (int k = 0; k < 4; ++k)
    {
        if (!((reach[k] < 0.0) != (reach[k + 1] < 0.0)) || reach[k] * reach[k + 1] >= 0.0)
            continue;
        double lo = 0.25 * k, hi = 0.25 * (k + 1);
        const bool rising = reach[k] < 0.0;
        for (int i = 0; i < 60; ++i)
        {
            const double mid = 0.5 * (lo + hi);
            ((sioracle::ShellReach(c, mid, o, e) < 0.0) == rising ? lo : hi) = mid;
        }
        (started ? domain.high : domain.low) = 0.5 * (lo + hi);
        started = true;
    }
    return started;
}

// Whether the nail stays farther from the path of the reference point than
// any point of the cylinder reaches from it.
bool FarFromSweep(const sioracle::MovingCylinder& c, const double (&o)[3], int D, double grow)
{
    const double reach = std::max(std::fabs(c.zBottom), std::fabs(c.zTop)) + c.radius + grow;
    double m[3] = {c.p1[0] - c.p0[0], c.p1[1] - c.p0[1], c.p1[2] - c.p0[2]};
    const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    const int steps = 64;
    double nearest = 1e300;
    for (int k = 0; k <= steps; ++k)
    {
        double q = 0.0;
        for (int a = 0; a < 3; ++a)
            if (a != D)
            {
                const double d = c.p0[a] + m[a] * k / steps - o[a];
                q += d * d;
            }
        nearest = std::min(nearest, std::sqrt(q));
    }
    return nearest > reach + len / steps + 1e-3;
}

struct Stats
{
    int hits = 0;
    int byDesign = 0;
    int failures = 0;
};

// Whether every piece of `inner` lies in one piece of `outer`, up to tol.
bool CoveredBy(const std::vector<sioracle::TInterval>& inner, const std::vector<sioracle::TInterval>& outer,
               double tol)
{
    for (const auto& i : inner)
        if (std::none_of(outer.begin(), outer.end(),
                         [&](const sioracle::TInterval& o)
                         { return o.low <= i.low + tol && o.high >= i.high - tol; }))
            return false;
    return true;
}

std::string Describe(const std::vector<sioracle::TInterval>& v)
{
    std::ostringstream s;
    for (const auto& p : v)
        s << "[" << p.low << ", " << p.high << "] ";
    return s.str();
}

void CheckNail(qnvIterative5xCylinderIntersector& cyl, int D, const sioracle::MovingCylinder& c, double grow,
               const float (&P)[3], Stats& stats, std::ostringstream& byDesign)
{
    const double o[3] = {P[0], P[1], P[2]};
    double e[3] = {0, 0, 0};
    e[D] = 1.0;
    std::vector<NailInterval> out;
    const bool hit = cyl.Intersect(D, P, out);
    EXPECT_EQ(hit, !out.empty());
    if (FarFromSweep(c, o, D, grow))
    {
        if (hit)
            ADD_FAILURE() << "direction " << D << " nail (" << P[0] << ", " << P[1] << ", " << P[2]
                          << ") cut far from the move";
        stats.failures += hit ? 1 : 0;
        return;
    }
    std::vector<sioracle::TInterval> cut;
    for (const NailInterval& r : out)
        cut.push_back({r.sMin, r.sMax});
    std::sort(cut.begin(), cut.end(), [](const auto& x, const auto& y) { return x.low < y.low; });
    std::vector<sioracle::TInterval> merged;
    for (const auto& i : cut)
        if (!merged.empty() && i.low <= merged.back().high)
            merged.back().high = std::max(merged.back().high, i.high);
        else
            merged.push_back(i);
    // Dense samples only where a coarse pass, grown by its own travel, shows contact.
    std::vector<sioracle::TInterval> windows;
    const int coarse = 200;
    const double coarseGrow = sioracle::SampleTravel(c, coarse) + grow;
    for (int k = 0; k <= coarse; ++k)
    {
        double lo, hi;
        if (sioracle::FrozenChord(c, double(k) / coarse, coarseGrow, o, e, lo, hi))
            windows.push_back({double(k - 1) / coarse, double(k + 1) / coarse});
    }
    const auto may = windows.empty() ? windows : sioracle::SweptChords(c, kSamples, grow, o, e, windows);
    const auto must = windows.empty() ? windows : sioracle::SweptChords(c, kSamples, -grow, o, e, windows);
    const double tol = 2e-3;
    const auto fail = [&](const std::string& what)
    {
        if (++stats.failures <= 5)
            ADD_FAILURE() << "direction " << D << " nail (" << P[0] << ", " << P[1] << ", " << P[2]
                          << "): " << what << ": cut " << Describe(cut) << "must " << Describe(must) << "may "
                          << Describe(may);
    };
    if (hit)
    {
        ++stats.hits;
        if (!CoveredBy(cut, may, tol))
            fail("cuts outside the swept envelope");
        for (const NailInterval& r : out)
            for (const float* n : {r.normalMin, r.normalMax})
                if (std::fabs(n[0] * n[0] + n[1] * n[1] + n[2] * n[2] - 1.0f) > 1e-4f)
                    fail("normal not of unit length");
        // The stock refuses an end whose normal points the wrong way along the nail.
        for (const NailInterval& r : out)
            if (r.normalMin[D] < -1e-6f || r.normalMax[D] > 1e-6f)
                fail("normal on the wrong side along the nail");
    }
    if (CoveredBy(must, merged, tol))
        return;
    // By design the search sees only its domain and the eleven fixed
    // parameters: what the nail misses must lie wholly beyond them.
    sioracle::TInterval domain;
    std::vector<sioracle::TInterval> seen;
    const bool hasDomain = SearchDomain(c, o, e, domain);
    if (hasDomain)
    {
        seen.push_back(domain);
        for (int i = 0; i <= 10; ++i)
            seen.push_back({i / 10.0, i / 10.0});
    }
    const auto visible = seen.empty() ? std::vector<sioracle::TInterval>()
                                      : sioracle::SweptChords(c, kSamples, -grow, o, e, seen);
    if (!CoveredBy(visible, merged, tol))
    {
        fail("misses part of the envelope the search sees");
        return;
    }
    ++stats.byDesign;
    byDesign << " (" << D << ": " << P[0] << ", " << P[1] << ", " << P[2] << "; ";
    if (hasDomain)
        byDesign << "beyond the domain " << domain.low << " to " << domain.high << ")";
    else
        byDesign << "no frame reaches the shell)";
}

void CheckMove(const Move& exact, double radius, double zBottom, double zTop, double spacing)
{
    const Move m = Rounded(exact);
    SCOPED_TRACE(m.name);
    qnvIterative5xCylinderIntersector cyl(radius, zBottom, zTop);
    cyl.SetTrace(TraceOf(m));
    const sioracle::MovingCylinder c = OracleOf(m, radius, zBottom, zTop);
    const double grow = sioracle::SampleTravel(c, kSamples) + 1e-4;
    Stats stats;
    std::ostringstream byDesign;
    const int half = int(std::lround(36.0 / spacing));
    for (int D = 0; D < 3 && stats.failures <= 5; ++D)
        for (int i = -half; i <= half; ++i)
            for (int j = -half; j <= half; ++j)
            {
                float P[3];
                P[D] = -60.0f;
                P[(D + 1) % 3] = float(i * spacing);
                P[(D + 2) % 3] = float(j * spacing);
                CheckNail(cyl, D, c, grow, P, stats, byDesign);
            }
    EXPECT_GT(stats.hits, 20) << "the move must cut";
    if (stats.byDesign > 0)
        std::cout << "[ listed   ]" << byDesign.str() << "\n";
    std::cout << "[ moves    ] " << m.name << ": " << stats.hits << " nails cut, " << stats.byDesign
              << " domain misses\n";
}
} // namespace

TEST(Iterative5xEnvelope, EveryNailOnTheSampledEnvelope)
{
    for (const Move& m : MoveTable())
        CheckMove(m, 5.0, 0.0, 20.0, 4.0);
}

// A cylinder that starts above the tool's reference point: both caps away from it.
TEST(Iterative5xEnvelope, RaisedCylinder)
{
    const std::vector<Move> moves = MoveTable();
    for (std::size_t k = 4; k < moves.size(); k += 9)
        CheckMove(moves[k], 3.0, 6.0, 14.0, 3.0);
}
} // namespace iterative5x_envelope_test
