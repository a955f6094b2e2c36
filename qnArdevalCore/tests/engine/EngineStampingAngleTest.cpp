// The facade's stamping angle on the three-direction stock: a flat end mill
// D8 whose axis turns by 40 degrees about y along a level move is stamped
// in frames at most that angle apart (1 degree by default and for a limit
// of 0; the settings file's "5xSolidStampingMaxAngle" wins while it is set),
// and every Z nail lies within the stamping's error of the exact cut: the
// moving-cylinder oracle, whose axis turns at a constant rate as the move's
// frames do.
#include "EngineToolTestSupport.h"
#include "Oracles/MovingCylinderOracle.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace engine_stamping_angle_test
{

namespace
{
using enginetest::kNone;
using enginetest::kNoneMax;
using enginetest::P3;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTop = 10.0;
constexpr double kRadius = 4.0;
constexpr double kFluteLength = 20.0;
constexpr double kTipZ = 7.5;
// The axis turns from -kTilt to +kTilt degrees about y.
constexpr double kTilt = 20.0;
constexpr float kSpacing = 0.2f;
constexpr int kOracleSamples = 4000;
// Marks a case that leaves the facade's angle at its default.
constexpr float kDefaultAngle = -1.0f;

MATH::Frame<float> Tilted(double x, double degrees)
{
    MATH::Frame<float> f;
    f.position = P3(float(x), 10.0f, float(kTipZ));
    f.orientation = MATH::Quaternion<float>::FromAxisAngle(float(degrees), 0.0f, 1.0f, 0.0f);
    return f;
}
const MATH::Frame<float> kStart = Tilted(4.0, -kTilt), kEnd = Tilted(16.0, kTilt);

sioracle::MovingCylinder Exact()
{
    const double s = std::sin(kTilt * kPi / 180.0), c = std::cos(kTilt * kPi / 180.0);
    return {{4.0, 10.0, kTipZ}, {-s, 0.0, c}, {16.0, 10.0, kTipZ}, {s, 0.0, c}, kRadius, 0.0, kFluteLength};
}

// How far the stamped cut may lie from the exact one. A stamp holds the
// orientation of its first frame over its step; against the exact tool at
// the same tip position it is turned by at most the step angle (the limit:
// the frames are even in the move parameter, as the exact turn is) plus the
// largest angle between the frames' linearly interpolated axis and the
// exact one. A tool point rho from the tip then lies at most rho times that
// angle off; rho reaches the highest tool point inside the stock. The
// oracle's own sampling and the float heights add theirs.
double StampingError(double limitDegrees)
{
    const double half = kTilt * kPi / 180.0;
    double interpolation = 0.0;
    for (int k = 0; k <= 10000; ++k)
    {
        const double u = -1.0 + k / 5000.0;
        interpolation = std::max(interpolation, std::fabs(std::atan(u * std::tan(half)) - u * half));
    }
    const double height = (kTop - kTipZ + kRadius * std::sin(half)) / std::cos(half);
    const double rho = std::hypot(kRadius, height);
    return rho * (limitDegrees * kPi / 180.0 + interpolation) + sioracle::SampleTravel(Exact(), kOracleSamples) +
           1e-4;
}

// The exact cut's lowest point over the Z nail at (x, y), at most the top.
double ExactTop(double x, double y)
{
    const double origin[3] = {x, y, 0.0}, up[3] = {0.0, 0.0, 1.0};
    const std::vector<sioracle::TInterval> chords = sioracle::SweptChords(Exact(), kOracleSamples, 0.0, origin, up);
    return chords.empty() ? kTop : std::min(kTop, chords.front().low);
}

class StampingAngle : public enginetest::StockEngineTest
{
protected:
    // A new engine on the box 20 x 20 x 10 with the end mill; the facade's
    // angle set unless it is kDefaultAngle.
    void SetUpCut(float facadeAngle, const std::string& settings = std::string())
    {
        WriteIni("[DebugEngine]\nShowDebugMessages=1\nPrintSolidStampingStats=1\n" + settings);
        RecreateEngine();
        engine->ForceDataModel(2);
        engine->SetPrecision(kSpacing);
        engine->SetStockCube(P3(0, 0, 0), P3(20, 20, float(kTop)), kNone, kNoneMax);
        engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnEndMill(
                            2.0 * kRadius, enginetooltest::Holder(40, 40), 30, kFluteLength,
                            enginetooltest::Arbor(10, 50), enginetooltest::kMm)),
                        1);
        if (facadeAngle != kDefaultAngle)
        {
            ArdevalUtil::qnvExperimentalSettings experimental;
            engine->GetExperimentalSettings(experimental);
            experimental.m_solidStampingMaxAngle5x = facadeAngle;
            engine->SetExperimentalSettings(experimental);
        }
    }

    // The steps of the move's stamping, from the statistics line its cut logs.
    int CutAndCountSteps()
    {
        settingstest::DebugCapture capture;
        engine->Cut(kStart, kEnd);
        engine->GetCurrentStockVolume();
        const std::string text = capture.Text();
        const std::string key = "Stamping-Steps ---  Total: ";
        const std::size_t at = text.find(key);
        EXPECT_NE(std::string::npos, at) << text;
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
    }

    const Ardeval::qnvListSurface& ZNails()
    {
        const auto* stock = dynamic_cast<const Ardeval::qnvExtFieldWorkpiece*>(engine->GetWorkpiece());
        EXPECT_NE(nullptr, stock);
        return stock->GetSurface(2);
    }

    // The top of every Z nail (U major), -1 for a nail without material.
    std::vector<double> Tops()
    {
        const Ardeval::qnvListSurface& z = ZNails();
        std::vector<double> tops;
        for (int i = 0; i < z.GetScalingU().count; ++i)
        {
            for (int j = 0; j < z.GetScalingV().count; ++j)
            {
                const Ardeval::qnvSurfaceElementList* nail = z.GetNail(i, j);
                tops.push_back(nail != nullptr && nail->size() >= 2
                                   ? double(z.GetBaseOffset()) + double((*nail)[nail->size() - 1].height)
                                   : -1.0);
            }
        }
        return tops;
    }

    // The Z nails off the exact cut of the tops `uncut`: a nail passes when
    // its top lies within the exact tops over it and over eight points
    // `tolerance` around it, widened by `tolerance`; a nail without
    // material stays without.
    int CountOffNails(const std::vector<double>& uncut, double tolerance, std::string& first)
    {
        const Ardeval::qnvListSurface& z = ZNails();
        const auto& su = z.GetScalingU();
        const auto& sv = z.GetScalingV();
        const std::vector<double> tops = Tops();
        const double d = tolerance, e = tolerance / std::sqrt(2.0);
        const double ox[8] = {d, -d, 0.0, 0.0, e, e, -e, -e}, oy[8] = {0.0, 0.0, d, -d, e, -e, e, -e};
        int off = 0;
        std::size_t k = 0;
        for (int i = 0; i < su.count; ++i)
        {
            for (int j = 0; j < sv.count; ++j, ++k)
            {
                const double x = double(su.GetCoordinate(i)), y = double(sv.GetCoordinate(j));
                const double top = tops[k], before = uncut[k];
                const auto exact = [&](double px, double py) { return std::min(before, ExactTop(px, py)); };
                // Beyond the tool's reach (its radius and the flute's lean
                // inside the stock) nothing is cut. The grid is the same
                // for every case: its exact tops are kept.
                if (m_exact.size() != tops.size())
                    m_exact.assign(tops.size(), std::nan(""));
                if (std::isnan(m_exact[k]))
                    m_exact[k] = std::fabs(y - 10.0) > kRadius + 2.0 ? kTop : ExactTop(x, y);
                const double expected = before < 0.0 ? before : std::min(before, m_exact[k]);
                if (std::fabs(top - expected) <= tolerance)
                    continue;
                double lo = expected, hi = expected;
                for (int n = 0; n < 8 && before >= 0.0; ++n)
                {
                    const double t = exact(x + ox[n], y + oy[n]);
                    lo = std::min(lo, t);
                    hi = std::max(hi, t);
                }
                if (before >= 0.0 && lo - tolerance <= top && top <= hi + tolerance)
                    continue;
                if (off++ == 0)
                {
                    std::ostringstream text;
                    text.precision(9);
                    text << "nail " << i << ", " << j << " at (" << x << ", " << y << "): " << top << ", exact "
                         << expected << " in [" << lo << ", " << hi << "]";
                    first = text.str();
                }
            }
        }
        return off;
    }

private:
    std::vector<double> m_exact;
};
} // namespace

TEST_F(StampingAngle, TheTurningAxisStaysWithinTheStampingErrorOfTheExactCut)
{
    const struct
    {
        const char* name;
        float facadeAngle;
        // The limit the frames follow.
        double limit;
    } cases[] = {{"setting unset, facade default", kDefaultAngle, 1.0},
                 {"facade 0.1 degrees", 0.1f, 0.1},
                 {"facade 1 degree", 1.0f, 1.0},
                 {"facade 5 degrees", 5.0f, 5.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUpCut(c.facadeAngle);
        const std::vector<double> uncut = Tops();
        engine->Cut(kStart, kEnd);
        engine->GetCurrentStockVolume();
        std::string first;
        EXPECT_EQ(0, CountOffNails(uncut, StampingError(c.limit), first)) << first;
    }
}

// A new chain stamps every frame: trunc(40 / limit) + 2 of them, give or
// take one for the float angle. A facade angle that cannot bound the step
// (0, negative, infinite, NaN) takes 1 degree.
TEST_F(StampingAngle, TheFrameCountFollowsTheLimit)
{
    const struct
    {
        const char* name;
        float facadeAngle;
        const char* settings;
        double limit;
    } cases[] = {
        {"facade default", kDefaultAngle, "", 1.0},
        {"facade 0.1 degrees", 0.1f, "", 0.1},
        {"facade 1 degree", 1.0f, "", 1.0},
        {"facade 5 degrees", 5.0f, "", 5.0},
        {"facade 0 takes 1 degree", 0.0f, "", 1.0},
        {"facade NaN takes 1 degree", NAN, "", 1.0},
        {"facade infinity takes 1 degree", INFINITY, "", 1.0},
        {"facade negative takes 1 degree", -2.0f, "", 1.0},
        {"the settings file's angle wins", 0.1f, "5xSolidStampingMaxAngle=2\n", 2.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUpCut(c.facadeAngle, c.settings);
        const int steps = CutAndCountSteps();
        const double frames = 2.0 * kTilt / c.limit + 2.0;
        EXPECT_GE(steps, int(frames) - 1);
        EXPECT_LE(steps, int(frames));
    }
}
} // namespace engine_stamping_angle_test
