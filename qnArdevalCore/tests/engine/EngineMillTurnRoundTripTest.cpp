// A mill-turn job through the facade: a cylinder turned with a round insert
// (facing, roughing, a groove), milled with end mills (a flat and a cross
// hole) and turned once more. After each phase every nail of the three
// directions is held against a model of the part built here on its own:
// point membership (the cylinder less the revolved discs swept by the
// insert's centre and the cylinders swept by the end mills), walked along
// each nail line and its crossings found by bisection.
#include "EngineToolTestSupport.h"
#include "engine/EngineStockTestSupport.h"
#include "turning/MillTurnFieldSupport.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace EngineMillTurnRoundTripTest
{
using namespace enginetest;
using EngineMillTurnRoundTrip = enginetest::StockEngineTest;
using V3 = millturn::V3;

constexpr double kLength = 30.0, kRadius = 4.9;

double SegmentParameter(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay, dd = dx * dx + dy * dy;
    return dd > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / dd, 0.0, 1.0) : 0.0;
}

// The disc of the insert swept by its centre in the turning plane (x, r).
struct TurnMove
{
    double x0, r0, x1, r1, radius;
    bool Removes(double x, double r) const
    {
        const double t = SegmentParameter(x, r, x0, r0, x1, r1);
        return std::hypot(x - x0 - t * (x1 - x0), r - r0 - t * (r1 - r0)) < radius;
    }
};

// A flat end mill along Z, as long as the stock is high, its tip moved
// from a to b: the points above the lowest tip over the part of the move
// whose circle holds them.
struct MillMove
{
    V3 a, b;
    double radius;
    bool Removes(const V3& p) const
    {
        const double dx = b[0] - a[0], dy = b[1] - a[1], ex = p[0] - a[0], ey = p[1] - a[1];
        const double qa = dx * dx + dy * dy, qb = -2.0 * (ex * dx + ey * dy), qc = ex * ex + ey * ey - radius * radius;
        double t0 = 0.0, t1 = 1.0;
        if (qa == 0.0)
        {
            if (qc >= 0.0)
                return false;
        }
        else
        {
            const double disc = qb * qb - 4.0 * qa * qc;
            if (disc <= 0.0)
                return false;
            t0 = std::max(0.0, (-qb - std::sqrt(disc)) / (2.0 * qa));
            t1 = std::min(1.0, (-qb + std::sqrt(disc)) / (2.0 * qa));
            if (t0 >= t1)
                return false;
        }
        const double tip = std::min(a[2] + t0 * (b[2] - a[2]), a[2] + t1 * (b[2] - a[2]));
        return p[2] > tip;
    }
};

struct Part
{
    std::vector<TurnMove> turned;
    std::vector<MillMove> milled;
    bool Holds(const V3& p) const
    {
        const double r = std::hypot(p[1], p[2]);
        if (p[0] < 0.0 || p[0] > kLength || r > kRadius)
            return false;
        for (const TurnMove& m : turned)
            if (m.Removes(p[0], r))
                return false;
        for (const MillMove& m : milled)
            if (m.Removes(p))
                return false;
        return true;
    }
    // The material along q + t e_d over [lo, hi]: sampled, each crossing bisected.
    std::vector<std::pair<double, double>> Along(V3 q, int d, double lo, double hi) const
    {
        std::vector<std::pair<double, double>> out;
        const double step = 0.05;
        auto at = [&](double t)
        {
            q[d] = t;
            return Holds(q);
        };
        auto crossing = [&](double a, double b)
        {
            const bool inA = at(a);
            for (int k = 0; k < 30; ++k)
            {
                const double m = 0.5 * (a + b);
                (at(m) == inA ? a : b) = m;
            }
            return 0.5 * (a + b);
        };
        bool inside = at(lo);
        double start = lo;
        for (double t = lo; t < hi;)
        {
            const double next = std::min(hi, t + step);
            if (at(next) != inside)
            {
                const double c = crossing(t, next);
                if (inside)
                    out.emplace_back(start, c);
                start = c;
                inside = !inside;
            }
            t = next;
        }
        if (inside)
            out.emplace_back(start, hi);
        return out;
    }
};

// Nails whose intervals differ from the part's by more than the slack at an
// end, or in number (pieces not longer than the slack left out on both sides).
int CountNailsOffThePart(const Ardeval::qnvExtFieldWorkpiece& stock, const Part& part, double slack,
                         const char* phase)
{
    int bad = 0;
    for (int d = 0; d < 3; ++d)
    {
        const Ardeval::qnvListSurface& s = stock.GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const double lo = d == 0 ? -1.0 : -kRadius - 1.0, hi = d == 0 ? kLength + 1.0 : kRadius + 1.0;
        for (int j = 0; j < s.GetCountV(); ++j)
            for (int i = 0; i < s.GetCountU(); ++i)
            {
                V3 q{0.0, 0.0, 0.0};
                q[u] = double(s.GetScalingU().origin) + i * double(s.GetScalingU().spacing);
                q[v] = double(s.GetScalingV().origin) + j * double(s.GetScalingV().spacing);
                std::vector<std::pair<double, double>> want, have;
                for (const auto& iv : part.Along(q, d, lo, hi))
                    if (iv.second - iv.first > slack)
                        want.push_back(iv);
                if (const Ardeval::qnvSurfaceElementList* nail = s.GetNail(i, j))
                    for (std::size_t k = 0; k + 1 < nail->size(); k += 2)
                    {
                        const double a = double((*nail)[k].height) + s.GetBaseOffset();
                        const double b = double((*nail)[k + 1].height) + s.GetBaseOffset();
                        if (b - a > slack)
                            have.emplace_back(a, b);
                    }
                bool same = want.size() == have.size();
                for (std::size_t k = 0; same && k < want.size(); ++k)
                    same = std::fabs(want[k].first - have[k].first) <= slack &&
                           std::fabs(want[k].second - have[k].second) <= slack;
                if (!same && ++bad <= 6)
                {
                    std::string w, h;
                    for (const auto& iv : want)
                        w += " [" + std::to_string(iv.first) + "," + std::to_string(iv.second) + "]";
                    for (const auto& iv : have)
                        h += " [" + std::to_string(iv.first) + "," + std::to_string(iv.second) + "]";
                    ADD_FAILURE() << phase << ": direction " << d << " at (" << q[0] << ", " << q[1] << ", "
                                  << q[2] << "): want" << w << ", have" << h;
                }
            }
    }
    return bad;
}

// Nails of two one-dimensional fields on one grid that differ by more than the slack.
int CountDifferentNails(const Ardeval::qnvTDexelField1d& a, const Ardeval::qnvTDexelField1d& b, double slack)
{
    int bad = 0;
    for (std::int32_t k = 0; k < a.GetCount(); ++k)
    {
        const auto x = millturn::Intervals(a.GetNail(k), 0.0f);
        const auto y = millturn::Intervals(b.GetNail(k), 0.0f);
        bool same = x.size() == y.size();
        for (std::size_t m = 0; same && m < x.size(); ++m)
            same = std::fabs(x[m].first - y[m].first) <= slack && std::fabs(x[m].second - y[m].second) <= slack;
        if (!same)
        {
            std::string w, h;
            for (const auto& iv : x)
                w += " [" + std::to_string(iv.first) + "," + std::to_string(iv.second) + "]";
            for (const auto& iv : y)
                h += " [" + std::to_string(iv.first) + "," + std::to_string(iv.second) + "]";
            ADD_FAILURE() << "nail " << k << ": field" << w << ", conversion" << h;
        }
        bad += same ? 0 : 1;
    }
    return bad;
}

MATH::Frame<float> At(double x, double y, double z)
{
    MATH::Frame<float> f;
    f.position = P3(float(x), float(y), float(z));
    return f;
}

TEST_F(EngineMillTurnRoundTrip, EveryPhaseMatchesThePartModel)
{
    const float spacing = 0.25f;
    engine->ForceDataModel(3);
    engine->SetPrecision(spacing);
    engine->SetStockCylinder(float(kLength), float(kRadius), P3(0, 0, 0), P3(1, 0, 0), kNone, kNoneMax);
    ASSERT_TRUE(engine->IsStockRotational());
    Ardeval::qnvExtFieldWorkpiece& stock = *engine->GetExtFieldWorkpiece();
    const double slack = stock.GetTolerance() + spacing * std::sqrt(2.0) + 1e-3;
    Part part;

    // The insert's centre moves in the plane y = 0; its radius is 5.
    auto turn = [&](const std::vector<std::pair<double, double>>& path)
    {
        for (std::size_t k = 0; k + 1 < path.size(); ++k)
        {
            engine->Cut(At(path[k].first, 0, path[k].second), At(path[k + 1].first, 0, path[k + 1].second));
            part.turned.push_back({path[k].first, path[k].second, path[k + 1].first, path[k + 1].second, 5.0});
        }
    };
    auto mill = [&](const std::vector<V3>& path, double radius)
    {
        for (std::size_t k = 0; k + 1 < path.size(); ++k)
        {
            engine->Cut(At(path[k][0], path[k][1], path[k][2]), At(path[k + 1][0], path[k + 1][1], path[k + 1][2]));
            part.milled.push_back({path[k], path[k + 1], radius});
        }
    };

    // Turning: facing the far end, roughing to radius 4.2, a groove to 2.6.
    engine->SetTurningSpindleMode(1);
    engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 1);
    turn({{33.6, 11.0}, {33.6, 1.0}});
    turn({{34.0, 9.2}, {14.1, 9.2}, {14.1, 11.0}});
    turn({{6.9, 11.0}, {6.9, 7.6}});
    EXPECT_TRUE(stock.FlushPendingCuts());
    EXPECT_EQ(0, CountNailsOffThePart(stock, part, slack, "turned"));

    // Milling after turning cuts the turned shape: a flat at z = 3.1 over the
    // roughed part and the groove's edge, then a hole across at x = 19.1.
    engine->SetTurningSpindleMode(0);
    engine->SetTool(enginetooltest::EndMill(), 2);
    mill({{9.1, 0.0, 8.0}, {9.1, 0.0, 3.1}, {25.1, 0.0, 3.1}, {25.1, 0.0, 8.0}}, 5.0);
    engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnEndMill(3, enginetooltest::Holder(40, 40), 30, 20,
                                                                       enginetooltest::Arbor(10, 50), enginetooltest::kMm)),
                    3);
    mill({{19.1, 0.1, 8.0}, {19.1, 0.1, -8.0}}, 1.5);
    stock.FlushPendingCuts();
    EXPECT_EQ(0, CountNailsOffThePart(stock, part, slack, "milled"));

    // Turning again starts from the milled shape: one more pass to radius 3.6
    // turns the flat away where it reaches and cuts through the hole.
    engine->SetTurningSpindleMode(1);
    engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnRoundTurningTool()), 4);
    turn({{34.0, 8.6}, {22.1, 8.6}, {22.1, 11.0}});
    engine->OnSimulationEnded();
    stock.FlushPendingCuts();
    EXPECT_EQ(0, CountNailsOffThePart(stock, part, slack, "turned again"));

    // The field equals the full conversion of the final stock.
    Ardeval::qnvRotationalField& field = stock.GetRotationalFieldInstance().GetUpdatedField();
    const Ardeval::qnvRotationalConversionViews views = Ardeval::qnvRotationalConversionViews::Create(stock, 0);
    Ardeval::qnvRotationalConversionState state = Ardeval::qnvRotationalConversionState::WholeStock(views);
    const auto scalings = field.GetScalings();
    Ardeval::qnvRotationalField fresh(scalings.first, 0.0f, scalings.second, 0.0f);
    fresh.ClearNails();
    Ardeval::qnvConvert3dToRotational::ConvertFully(views, state, fresh);
    fresh.ClipToPositiveRadius();
    const double diagonal = spacing * std::sqrt(2.0);
    EXPECT_EQ(0, CountDifferentNails(*field.radialNails, *fresh.radialNails, diagonal));
    // The axial nails are rebuilt from the parallel nails' ends and normals;
    // beside the cross hole near the axis, where no turned surface is, two
    // such rebuilds of a stock (the field's before the last pass, the fresh
    // one after it) each lie within a cell diagonal of the part, not of
    // each other.
    EXPECT_EQ(0, CountDifferentNails(*field.axialNails, *fresh.axialNails, 2.0 * diagonal));
}
} // namespace EngineMillTurnRoundTripTest
