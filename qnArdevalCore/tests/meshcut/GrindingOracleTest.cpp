// The grinding road end to end through the facade against an independent
// model: in a 10 x 10 mm window of the helical groove every nail must equal
// its uncut material minus the union, along its line, of the wheel at 3,600
// poses of the spiral, each pose's interval found exactly as the line
// against the revolved profile; the serial and the parallel form must agree
// nail for nail.
#include "ScopedSettingSupport.h"
#include "comparison/ThreadCountScope.h"
#include "engine/EngineTestSupport.h"
#include "meshcut/GrindingTestSupport.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace GrindingOracleTest
{
using namespace grindingtest;

struct Interval
{
    double lo;
    double hi;
};
using Set = std::vector<Interval>;

struct NailRecord
{
    int direction;
    int i;
    int j;
    // The world coordinates along the two grid axes.
    double a;
    double b;
    Set material;
};

constexpr double kX0 = 4.0;
constexpr float kLength = 16.0f;
constexpr float kSpacing = 0.1f;
// The window: x, y, z ranges.
constexpr double kWindow[3][2] = {{3.0, 13.0}, {-5.0, 5.0}, {10.0, 21.0}};

// The wheel offset by delta (grown for delta > 0, shrunk for delta < 0):
// its radius at the height z along its axis, -delta .. 6 + delta.
double ProfileRadius(double z, double delta)
{
    const double e = kEdgeRadius + delta, inner = kWheelRadius - kEdgeRadius;
    if (z < kEdgeRadius)
        return inner + std::sqrt(std::max(0.0, e * e - (kEdgeRadius - z) * (kEdgeRadius - z)));
    if (z > kWheelWidth - kEdgeRadius)
    {
        const double t = z - (kWheelWidth - kEdgeRadius);
        return inner + std::sqrt(std::max(0.0, e * e - t * t));
    }
    return kWheelRadius + delta;
}

// The offset wheel with its tip at `tip` and its axis along +X against the
// nail line of direction d through (a, b) on its grid axes.
bool WheelInterval(int d, double a, double b, const double (&tip)[3], double delta, Interval& out)
{
    const double e = kEdgeRadius + delta, inner = kWheelRadius - kEdgeRadius;
    if (d == 0)
    {
        const double dy = a - tip[1], dz = b - tip[2];
        const double r = std::sqrt(dy * dy + dz * dz);
        if (r > kWheelRadius + delta)
            return false;
        double zlo = -delta, zhi = kWheelWidth + delta;
        if (r > inner)
        {
            const double w = std::sqrt(std::max(0.0, e * e - (r - inner) * (r - inner)));
            zlo = kEdgeRadius - w;
            zhi = kWheelWidth - kEdgeRadius + w;
        }
        out = {tip[0] + zlo, tip[0] + zhi};
        return true;
    }
    // Y nails at (z = a, x = b), Z nails at (x = a, y = b): the axial height is fixed.
    const double x = d == 1 ? b : a;
    const double off = d == 1 ? a - tip[2] : b - tip[1];
    const double z = x - tip[0];
    if (z < -delta || z > kWheelWidth + delta)
        return false;
    const double rho = ProfileRadius(z, delta);
    const double rem = rho * rho - off * off;
    if (rem < 0.0)
        return false;
    const double centre = d == 1 ? tip[1] : tip[2];
    out = {centre - std::sqrt(rem), centre + std::sqrt(rem)};
    return true;
}

// The quick test of the grown wheel's box.
bool Reaches(int d, double a, double b, const double (&tip)[3], double delta)
{
    const double reach = kWheelRadius + delta;
    if (d == 0)
        return std::fabs(a - tip[1]) <= reach && std::fabs(b - tip[2]) <= reach;
    const double x = d == 1 ? b : a;
    const double off = d == 1 ? a - tip[2] : b - tip[1];
    return x - tip[0] >= -delta && x - tip[0] <= kWheelWidth + delta && std::fabs(off) <= reach;
}

Set Union(Set s)
{
    std::sort(s.begin(), s.end(), [](const Interval& p, const Interval& q) { return p.lo < q.lo; });
    Set out;
    for (const Interval& v : s)
        if (!out.empty() && v.lo <= out.back().hi)
            out.back().hi = std::max(out.back().hi, v.hi);
        else
            out.push_back(v);
    return out;
}

Set Subtract(const Set& from, const Set& cut)
{
    Set out;
    for (Interval m : from)
    {
        for (const Interval& c : cut)
        {
            if (c.hi <= m.lo || c.lo >= m.hi)
                continue;
            if (c.lo > m.lo)
                out.push_back({m.lo, c.lo});
            m.lo = std::max(m.lo, c.hi);
            if (m.lo >= m.hi)
                break;
        }
        if (m.lo < m.hi)
            out.push_back(m);
    }
    return out;
}

// Whether the set has no piece longer than the slack.
bool Negligible(const Set& s, double slack)
{
    return std::all_of(s.begin(), s.end(), [slack](const Interval& v) { return v.hi - v.lo <= slack; });
}

Set MaterialOf(const Ardeval::qnvListSurface& surface, int i, int j)
{
    Set s;
    const Ardeval::qnvSurfaceElementList* nail = surface.GetNail(i, j);
    if (nail == nullptr)
        return s;
    const double base = surface.GetBaseOffset();
    for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
        s.push_back({(*nail)[k].height + base, (*nail)[k + 1].height + base});
    return s;
}

// The nails of the window, every direction.
std::vector<NailRecord> Snapshot(const Ardeval::qnvExtFieldWorkpiece& stock)
{
    std::vector<NailRecord> nails;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& surface = stock.GetSurface(d);
        const auto& su = surface.GetScalingU();
        const auto& sv = surface.GetScalingV();
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        for (int j = 0; j < sv.count; ++j)
        {
            const double b = sv.origin + double(j) * sv.spacing;
            if (b < kWindow[v][0] || b > kWindow[v][1])
                continue;
            for (int i = 0; i < su.count; ++i)
            {
                const double a = su.origin + double(i) * su.spacing;
                if (a < kWindow[u][0] || a > kWindow[u][1])
                    continue;
                nails.push_back({d, i, j, a, b, MaterialOf(surface, i, j)});
            }
        }
    }
    return nails;
}

std::string Text(const Set& s)
{
    std::string t;
    for (const Interval& v : s)
        t += "[" + std::to_string(v.lo) + ", " + std::to_string(v.hi) + "] ";
    return t;
}

struct Verdict
{
    std::size_t changed = 0;
    std::size_t wrong = 0;
    std::size_t differing = 0;
};

// Each nail of `after` against its material in `before` minus the union of
// the wheel at the tips; `twin`, when given, must equal `after` nail for nail.
Verdict Judge(const std::vector<NailRecord>& before, const std::vector<NailRecord>& after,
              const std::vector<std::array<double, 3>>& tips, const std::vector<NailRecord>* twin)
{
    // Within one nail spacing: at least the shrunk wheel's union is cut, at
    // most the grown wheel's (a float's rounding of the heights aside).
    constexpr double kSlack = 1e-3;
    // The nails are independent: the model runs on a few threads of its own.
    std::vector<char> changedNail(before.size(), 0), wrongNail(before.size(), 0), differingNail(before.size(), 0);
    const auto check = [&](std::size_t n)
    {
        const NailRecord& nail = before[n];
        Set exact, shrunk, grown;
        for (const auto& t : tips)
        {
            Interval v;
            const double tip[3] = {t[0], t[1], t[2]};
            if (!Reaches(nail.direction, nail.a, nail.b, tip, kSpacing))
                continue;
            if (WheelInterval(nail.direction, nail.a, nail.b, tip, 0.0, v))
                exact.push_back(v);
            if (WheelInterval(nail.direction, nail.a, nail.b, tip, -kSpacing, v))
                shrunk.push_back(v);
            if (WheelInterval(nail.direction, nail.a, nail.b, tip, kSpacing, v))
                grown.push_back(v);
        }
        const Set expected = Subtract(nail.material, Union(exact));
        const Set most = Subtract(nail.material, Union(shrunk));
        const Set least = Subtract(nail.material, Union(grown));
        changedNail[n] = !Negligible(Subtract(nail.material, expected), kSlack);
        const Set& actual = after[n].material;
        wrongNail[n] = !Negligible(Subtract(actual, most), kSlack) || !Negligible(Subtract(least, actual), kSlack);
        if (twin == nullptr)
            return;
        const Set& p = (*twin)[n].material;
        bool same = actual.size() == p.size();
        for (std::size_t k = 0; same && k < actual.size(); ++k)
            same = actual[k].lo == p[k].lo && actual[k].hi == p[k].hi;
        differingNail[n] = !same;
    };
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back(
            [&, w]
            {
                for (std::size_t n = w; n < before.size(); n += workers)
                    check(n);
            });
    for (std::thread& t : pool)
        t.join();
    Verdict v;
    for (std::size_t n = 0; n < before.size(); ++n)
    {
        v.changed += changedNail[n] ? 1 : 0;
        v.differing += differingNail[n] ? 1 : 0;
        if (wrongNail[n] && ++v.wrong <= 5)
            ADD_FAILURE() << "direction " << before[n].direction << " nail (" << before[n].i << ", " << before[n].j
                          << ") at (" << before[n].a << ", " << before[n].b << "): " << Text(after[n].material)
                          << " before " << Text(before[n].material);
    }
    return v;
}

class GrindingOracle : public enginetest::EngineTest
{
};

TEST_F(GrindingOracle, GrooveNailsMatchTheUnionOfWheelPosesSerialAndParallel)
{
    comparertest::ThreadCountScope threads(4);
    std::unique_ptr<Ardeval::qnvEngine> serial = MakeScene(kLength, kSpacing);
    const std::vector<NailRecord> before = Snapshot(*serial->GetExtFieldWorkpiece());
    {
        settingstest::ScopedSetting<bool> off(&Ardeval::qnvEngineDebug::m_ParallelGrinding, false);
        CutGroove(*serial, kX0, 4);
    }
    std::unique_ptr<Ardeval::qnvEngine> parallel = MakeScene(kLength, kSpacing);
    {
        settingstest::ScopedSetting<bool> on(&Ardeval::qnvEngineDebug::m_ParallelGrinding, true);
        CutGroove(*parallel, kX0, 4);
    }
    const std::vector<NailRecord> cutSerial = Snapshot(*serial->GetExtFieldWorkpiece());
    const std::vector<NailRecord> cutParallel = Snapshot(*parallel->GetExtFieldWorkpiece());
    ASSERT_EQ(before.size(), cutSerial.size());
    ASSERT_EQ(before.size(), cutParallel.size());

    constexpr int kPoses = 3600;
    std::vector<std::array<double, 3>> tips(kPoses);
    for (int k = 0; k < kPoses; ++k)
    {
        const double theta = 2.0 * kPi * k / (kPoses - 1);
        tips[static_cast<std::size_t>(k)] = {kX0 + kAdvancePerTurn * theta / (2.0 * kPi),
                                             -kCentreDistance * std::sin(theta), kCentreDistance * std::cos(theta)};
    }
    const Verdict v = Judge(before, cutSerial, tips, &cutParallel);
    EXPECT_EQ(0u, v.wrong);
    EXPECT_EQ(0u, v.differing);
    EXPECT_GT(v.changed, 1000u);
}

// The same wheel through the five-axis road: a chain of one-degree moves
// along the spiral, the wheel turned about its own axis with it, then a move
// along its axis. Single cuts may stay buffered until the run ends; after it
// every nail must hold the union of the wheel along the moves' chords.
TEST_F(GrindingOracle, FiveAxisChainOfTheWheelCutsTheUnionOfItsPoses)
{
    settingstest::ScopedSetting<std::int32_t> discrete(&Ardeval::qnvEngineDebug::m_Discrete5x, 1);
    std::unique_ptr<Ardeval::qnvEngine> engine = MakeScene(kLength, kSpacing);
    const std::vector<NailRecord> before = Snapshot(*engine->GetExtFieldWorkpiece());
    constexpr int kFirst = -8, kLast = 8;
    constexpr double kDegree = kPi / 180.0, kAxial = 2.0;
    const auto turned = [](double theta, double axial)
    {
        Frame f = WheelFrame(kX0 + axial, theta);
        const MATH::Quaternion<float> turn(static_cast<float>(std::cos(theta / 2)),
                                           static_cast<float>(std::sin(theta / 2)), 0.0f, 0.0f);
        f.orientation = MATH::Quaternion<float>::MultiplyNormalized(turn, f.orientation);
        return f;
    };
    std::vector<std::pair<Frame, Frame>> moves;
    for (int k = kFirst; k < kLast; ++k)
        moves.emplace_back(turned(k * kDegree, 0.0), turned((k + 1) * kDegree, 0.0));
    moves.emplace_back(turned(kLast * kDegree, 0.0), turned(kLast * kDegree, kAxial));
    for (const auto& m : moves)
        engine->Cut(m.first, m.second);
    engine->OnSimulationEnded();

    constexpr int kPosesPerMove = 40;
    std::vector<std::array<double, 3>> tips;
    for (const auto& m : moves)
        for (int k = 0; k <= kPosesPerMove; ++k)
        {
            const double t = double(k) / kPosesPerMove;
            const P3 a = m.first.position, b = m.second.position;
            tips.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)});
        }
    const std::vector<NailRecord> after = Snapshot(*engine->GetExtFieldWorkpiece());
    ASSERT_EQ(before.size(), after.size());
    const Verdict v = Judge(before, after, tips, nullptr);
    EXPECT_EQ(0u, v.wrong);
    EXPECT_GT(v.changed, 1000u);
}
} // namespace GrindingOracleTest
