// Bull-nose cuts on the 3-axis stock through the public interface against
// the brute-force lower envelope of the swept torus (the envelope oracle of
// the intersector tests, sampled along every move): two short falling moves
// that chain (cut one by one, buffered, and with a volume query between them
// that ends the chain), helices of circular sweep cuts and random walks of
// short buffered moves. Every nail lies within the torus scans' chord error
// of the envelope, neither above (material left inside the tool) nor below.
#include "EngineToolTestSupport.h"
#include "Oracles/ThreeAxisEnvelopeOracle.h"
#include "engine/EngineStockTestSupport.h"

#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHeightField2d.h>

#include <testsupport/HelixOracle.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace engine_bull_nose_cut_test
{

namespace
{
using enginetest::kNone;
using enginetest::kNoneMax;
using enginetest::P3;
using Frame = MATH::Frame<float>;

constexpr double kTop = 10.0;
constexpr double kCornerRadius = 2.0;
const sioracle::EnvelopeTool kTorus{sioracle::ToolShape::Torus, 5.0, 0.0, kCornerRadius};

Frame At(double x, double y, double z)
{
    Frame f;
    f.position = P3(float(x), float(y), float(z));
    return f;
}

sioracle::OracleMove Move(const Frame& a, const Frame& b)
{
    return {{a.position.x, a.position.y, a.position.z}, {b.position.x, b.position.y, b.position.z}, true};
}

// How far the cut may lie from the envelope, in height and sideways: the
// sagitta of the torus scans' silhouette chords (at most twice the spacing)
// on the tube, stretched by the steepest slope of the moves, plus the chord
// error of a linearised arc and the float rounding of heights.
double Tolerance(double spacing, double steepest, double arcChord = 0.0)
{
    const double chord = 2.0 * spacing;
    return chord * chord / (8.0 * kCornerRadius) * (1.0 + steepest) + arcChord + 1e-4;
}

class BullNoseCut : public enginetest::StockEngineTest
{
protected:
    // The 20 x 20 x 10 box at the spacing and the bull mill D10, corner radius 2.
    void SetUpStock(float spacing)
    {
        RecreateEngine();
        engine->ForceDataModel(1);
        engine->SetPrecision(spacing);
        engine->SetStockCube(P3(0, 0, 0), P3(20, 20, float(kTop)), kNone, kNoneMax);
        engine->SetTool(enginetooltest::ToolPointer(new cadcam::qnBullMill(
                            10, enginetooltest::Holder(), 40, 35, enginetooltest::Arbor(), kCornerRadius,
                            cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender(10, 35, enginetooltest::kMm),
                            enginetooltest::kMm)),
                        1);
    }

    // The nails off the envelope of the moves: a nail passes when its height
    // lies within the envelope over it and over eight points `tolerance`
    // around it, widened by `tolerance`.
    int CountOffNails(const std::vector<sioracle::OracleMove>& moves, double tolerance, std::string& first)
    {
        const auto* stock = dynamic_cast<const Ardeval::qnvFieldWorkpiece*>(engine->GetWorkpiece());
        EXPECT_NE(nullptr, stock);
        if (stock == nullptr)
            return -1;
        const Ardeval::qnvHeightField2d& field = stock->GetHeightField();
        const auto& sx = field.GetScalingX();
        const auto& sy = field.GetScalingY();
        const double z0 = double(stock->GetFieldOrigin().z);
        const auto envelope = [&](double x, double y)
        { return std::min(kTop, sioracle::SequenceEnvelope(kTorus, moves, x, y)); };
        const double d = tolerance, e = tolerance / std::sqrt(2.0);
        const double ox[8] = {d, -d, 0.0, 0.0, e, e, -e, -e}, oy[8] = {0.0, 0.0, d, -d, e, -e, e, -e};
        int off = 0;
        for (int j = 0; j < field.GetCountY(); ++j)
        {
            for (int i = 0; i < field.GetCountX(); ++i)
            {
                const double x = double(sx.GetCoordinate(i)), y = double(sy.GetCoordinate(j));
                const double h = z0 + double(field.GetHeight(i, j));
                const double expected = envelope(x, y);
                if (std::fabs(h - expected) <= tolerance)
                    continue;
                double lo = expected, hi = expected;
                for (int k = 0; k < 8; ++k)
                {
                    const double z = envelope(x + ox[k], y + oy[k]);
                    lo = std::min(lo, z);
                    hi = std::max(hi, z);
                }
                if (lo - tolerance <= h && h <= hi + tolerance)
                    continue;
                if (off++ == 0)
                {
                    std::ostringstream text;
                    text.precision(9);
                    text << "nail " << i << ", " << j << " at (" << x << ", " << y << "): " << h
                         << ", envelope " << expected << " in [" << lo << ", " << hi << "]";
                    first = text.str();
                }
            }
        }
        return off;
    }

    void ExpectOnEnvelope(const std::vector<sioracle::OracleMove>& moves, double tolerance)
    {
        std::string first;
        EXPECT_EQ(0, CountOffNails(moves, tolerance, first)) << first;
    }

    void SimulateBuffered()
    {
        std::vector<Ardeval::qnvMoveReport> reports;
        engine->SimulateBufferedCuts(reports);
    }
};

double SteepestSlope(const std::vector<sioracle::OracleMove>& moves)
{
    double steepest = 0.0;
    for (const sioracle::OracleMove& m : moves)
    {
        const double l = std::hypot(m.end.x - m.start.x, m.end.y - m.start.y);
        if (l > 0.0)
            steepest = std::max(steepest, std::fabs(m.end.z - m.start.z) / l);
    }
    return steepest;
}
} // namespace

// The joint of two falling moves, each 0.22 long: the cap at the joint must
// cut what neither move's side covers (the nail at (15.2, 4.2) lies there).
TEST_F(BullNoseCut, TwoShortFallingMovesLeaveTheEnvelopeOnEveryRoad)
{
    const Frame a = At(13.167038, 6.95646667, 8.39240551), b = At(13.3000259, 7.13005066, 8.37341785),
                end = At(13.423624, 7.30930103, 8.35443038);
    const std::vector<sioracle::OracleMove> moves{Move(a, b), Move(b, end)};
    enum class Road
    {
        Single,
        Buffered,
        VolumeBetween
    };
    const struct
    {
        const char* name;
        Road road;
    } cases[] = {{"one by one", Road::Single},
                 {"buffered", Road::Buffered},
                 {"a volume query between", Road::VolumeBetween}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUpStock(0.2f);
        if (c.road == Road::Buffered)
        {
            engine->BufferedCut(a, b);
            engine->BufferedCut(b, end);
            SimulateBuffered();
        }
        else
        {
            engine->Cut(a, b);
            if (c.road == Road::VolumeBetween)
                engine->GetCurrentStockVolume();
            engine->Cut(b, end);
        }
        engine->GetCurrentStockVolume();
        ExpectOnEnvelope(moves, Tolerance(0.2, SteepestSlope(moves)));
    }
}

// Helices about a vertical axis, each the oracle's dense polyline of the exact
// path; the engine cuts chords within its arc tolerance of it.
TEST_F(BullNoseCut, HelicesLeaveTheEnvelope)
{
    const struct
    {
        float spacing;
        double radius, sweep, height;
    } cases[] = {{0.2f, 1.0, 180.0, -0.3}, {0.2f, 3.1, 360.0, -0.6}, {0.1f, 1.7, 240.0, -0.4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "spacing " << c.spacing << ", radius " << c.radius << ", sweep "
                                          << c.sweep);
        SetUpStock(c.spacing);
        const P3 centre(10, 10, 8.6f), start(float(10 + c.radius), 10, 8.6f), axis(0, 0, 1);
        engine->CircularSweepCut(At(start.x, start.y, start.z), float(c.sweep), centre, axis, float(c.height),
                                 0.0f);
        const oracle::HelixPath path = oracle::HelixPath::Sweep(start, c.sweep, centre, axis, c.height, 0.0);
        // Pieces of a quarter degree: their sagitta is below 1e-5.
        const int pieces = int(std::ceil(c.sweep * 4.0));
        std::vector<sioracle::OracleMove> moves;
        for (int k = 0; k < pieces; ++k)
        {
            const oracle::D3 p = path.At(double(k) / pieces), q = path.At(double(k + 1) / pieces);
            moves.push_back({{p.x, p.y, p.z}, {q.x, q.y, q.z}, true});
        }
        // The engine's arc chords: within a tenth of the spacing and 1e-4 of the longest stock side.
        const double arcChord = std::min(double(c.spacing) / 10.0, 1e-4 * 20.0) + 1e-5;
        engine->GetCurrentStockVolume();
        ExpectOnEnvelope(moves, Tolerance(c.spacing, SteepestSlope(moves), arcChord));
    }
}

// Walks of 24 buffered moves of 0.1 to 0.4, turning by up to 0.3 radians
// and falling or rising by up to 0.03 each, from a seeded generator.
TEST_F(BullNoseCut, RandomWalksLeaveTheEnvelope)
{
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
    {
        SCOPED_TRACE(seed);
        SetUpStock(0.2f);
        std::mt19937 random(seed);
        // Uniform in [lo, hi] from the generator's own 32 bits.
        const auto uniform = [&random](double lo, double hi)
        { return lo + (hi - lo) * (double(random()) + 0.5) / 4294967296.0; };
        double x = 7.0, y = 7.0, z = 8.6, heading = 0.9;
        std::vector<sioracle::OracleMove> moves;
        for (int k = 0; k < 24; ++k)
        {
            heading += uniform(-0.3, 0.3);
            const double length = uniform(0.1, 0.4);
            const Frame from = At(x, y, z),
                        to = At(x + length * std::cos(heading), y + length * std::sin(heading),
                                z + uniform(-0.03, 0.02));
            engine->BufferedCut(from, to);
            moves.push_back(Move(from, to));
            x = to.position.x;
            y = to.position.y;
            z = to.position.z;
        }
        SimulateBuffered();
        engine->GetCurrentStockVolume();
        ExpectOnEnvelope(moves, Tolerance(0.2, SteepestSlope(moves)));
    }
}
} // namespace engine_bull_nose_cut_test
