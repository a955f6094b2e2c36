// What is the torus's own: its row buffers (capacity, the open sides a
// vertical or sloped move leaves), the junction cap stamped with the move
// that ends there and cut only outside both moves' covered rows, a cap under
// fully covered rows cutting nothing, three interleaved intersectors against
// one, and random chains against the envelope.
#include "ThreeAxisCutSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace solid_torus_intersector_test
{
using Ardeval::FieldInterleaving;
using Ardeval::qnvSolidTorusIntersector;
using sioracle::OracleMove;
using sioracle::ToolShape;
using namespace sitest;

namespace
{
constexpr float kDiameter = 4.0f;

int Visited(const qnvSolidTorusIntersector& torus)
{
    int n = 0;
    for (int k = 0; k < 8; ++k)
        n += torus.GetScanner(k).visitedNails;
    return n;
}

void Cut(qnvSolidTorusIntersector& torus, const OracleMove& m, int stamp, bool cut = true)
{
    Ardeval::qnvIntersectionRequest request(torus.GetOptions());
    request.cut = cut;
    Ardeval::qnvSolidIntersectResult result;
    torus.IntersectPositions(result, Position(m.start), Position(m.end), Stamp(stamp), request);
}
} // namespace

TEST(SolidTorusIntersector, BuffersOfVerticalAndSlopedMoves)
{
    auto stock = MakeTableStock();
    qnvSolidTorusIntersector torus(*stock, OptionsFor(FieldInterleaving()), kDiameter, 0.8f, 3.0f, 0.0f);
    EXPECT_FLOAT_EQ(1.2f, torus.GetTubeCentreRadius());
    EXPECT_EQ(int(kDiameter / kTableSpacing) + 3, torus.GetBuffer(3).capacity);
    struct Case
    {
        const char* name;
        OracleMove move;
        bool startOpen, endOpen;
    };
    // Buffers of pair i: start i, end i + 2.
    const Case cases[] = {{"retract", M(5, 5, 8, 5, 5, 12), true, false},
                          {"plunge", M(5, 5, 12, 5, 5, 8), false, true},
                          {"zero length", M(5, 5, 8, 5, 5, 8), true, false}};
    int pair = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Cut(torus, c.move, 0);
        const auto& start = torus.GetBuffer(pair);
        const auto& end = torus.GetBuffer(pair + 2);
        EXPECT_EQ(0, start.count);
        EXPECT_EQ(0, end.count);
        EXPECT_EQ(c.startOpen, start.openBelow && start.openAbove);
        EXPECT_EQ(c.startOpen, start.openBelow || start.openAbove);
        EXPECT_EQ(c.endOpen, end.openBelow && end.openAbove);
        EXPECT_EQ(c.endOpen, end.openBelow || end.openAbove);
        pair = 1 - pair;
        EXPECT_EQ(pair, torus.GetBufferIndex());
    }
    // Rising along y, not swapped: dx = 0 in the scan frame.
    Cut(torus, M(10, 5, 8, 10, 11, 9), 1);
    const auto& start = torus.GetBuffer(pair);
    const auto& end = torus.GetBuffer(pair + 2);
    EXPECT_TRUE(start.openBelow && start.openAbove);
    EXPECT_FALSE(end.openBelow || end.openAbove);
    EXPECT_GT(start.count, 30);
    EXPECT_LE(start.count, start.capacity);
    // The profile falls from R to 0 across the move.
    const Ardeval::SI::qnvSITorusProfile& profile = torus.GetProfileTable();
    ASSERT_GE(profile.points.size(), 3u);
    EXPECT_NEAR(2.0f, profile.points.front().x, 1e-5);
    EXPECT_NEAR(0.0f, profile.points.back().x, 1e-5);
    bool changed = false;
    torus.Finish(changed);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(0, torus.GetBuffer(k).count);
}

// A vertical move closes one of its buffers: after a retract the cap at its
// top cuts nothing, so a level move from there visits only its own body.
TEST(SolidTorusIntersector, ARetractLeavesNoCapAtItsTop)
{
    const OracleMove retract = M(10, 10, 9, 10, 10, 9.5), level = M(10, 10, 9.5, 14, 10, 9.5);
    auto stock = MakeTableStock();
    qnvSolidTorusIntersector chained(*stock, OptionsFor(FieldInterleaving()), kDiameter, 0.8f, 0.0f, 0.0f);
    Cut(chained, retract, 0);
    const int afterRetract = Visited(chained);
    Cut(chained, level, 1);
    auto fresh = MakeTableStock();
    qnvSolidTorusIntersector alone(*fresh, OptionsFor(FieldInterleaving()), kDiameter, 0.8f, 0.0f, 0.0f);
    Cut(alone, level, 1);
    // Alone, the level move's start cap covers the disc behind its start.
    const int body = Visited(chained) - afterRetract;
    EXPECT_GT(body, 0);
    EXPECT_GT(Visited(alone) - body, 600);
}

// Two level moves forming a corner in the same orientation: the joint is cut
// once, by the second move's cap, stamped with the first move's number, and
// only outside both moves' covered rows.
TEST(SolidTorusIntersector, JunctionCapCarriesTheEarlierMovesStamp)
{
    const std::vector<OracleMove> corner = {M(4, 6, 8.5, 10, 6, 8.5), M(10, 6, 8.5, 14, 10, 8.5)};
    auto stock = MakeTableStock();
    auto torus = MakeIntersector(ToolShape::Torus, *stock, FieldInterleaving(), kDiameter);
    RunMoves(*torus, corner);
    int checked = 0;
    for (int j = 40; j < 60; ++j)
    {
        for (int i = 100; i < 121; ++i)
        {
            // Beyond the first move's end and behind the second move's start.
            const double x = NailX(i) - 10.0, y = NailX(j) - 6.0;
            const bool behindSecond = x * 0.7071 + y * 0.7071 < 0.0;
            if (x <= 0.0 || !behindSecond || std::hypot(x, y) >= 1.99)
                continue;
            const Ardeval::qnvSurfaceElement& e = stock->GetNail(i, j);
            if (double(e.height) == Original(i, j))
                continue;
            EXPECT_EQ(0, MoveOf(e)) << i << "," << j;
            ++checked;
        }
    }
    EXPECT_GT(checked, 50);
}

// A cap whose rows both moves' covered parts fill cuts nothing: a straight
// level move split in two leaves the field of the whole move, and the joint
// cap (stamped with the first move) lowers no nail ahead of the joint.
TEST(SolidTorusIntersector, ACapUnderFullyCoveredRowsCutsNothing)
{
    auto whole = MakeTableStock();
    RunMoves(*MakeIntersector(ToolShape::Torus, *whole, FieldInterleaving(), kDiameter),
             {M(4, 10, 8.5, 12, 10, 8.5)});
    auto split = MakeTableStock();
    RunMoves(*MakeIntersector(ToolShape::Torus, *split, FieldInterleaving(), kDiameter),
             {M(4, 10, 8.5, 8, 10, 8.5), M(8, 10, 8.5, 12, 10, 8.5)});
    const std::vector<OracleMove> path = {M(4, 10, 8.5, 12, 10, 8.5)};
    int ahead = 0;
    for (int j = 0; j < kTableNails; ++j)
        for (int i = 0; i < kTableNails; ++i)
        {
            // On the rim the tube's square root magnifies the last bit.
            if (std::fabs(sioracle::FootprintDistance(path, NailX(i), NailX(j)) - kDiameter / 2.0) > 1e-4)
            {
                ASSERT_NEAR(whole->GetNailHeight(i, j), split->GetNailHeight(i, j), 1e-5) << i << "," << j;
            }
            const Ardeval::qnvSurfaceElement& e = split->GetNail(i, j);
            if (double(e.height) != Original(i, j) && i > 80)
                ahead += MoveOf(e) == 0;
        }
    EXPECT_EQ(0, ahead);
}

TEST(SolidTorusIntersector, ThreeInterleavedIntersectorsAgreeWithOne)
{
    std::vector<OracleMove> moves;
    for (const sioracle::MoveSequence& sequence : sioracle::TorusMoveTable())
        if (sequence.name.find("corner 75") != std::string::npos ||
            sequence.name.find("then") != std::string::npos)
            moves.insert(moves.end(), sequence.moves.begin(), sequence.moves.end());
    auto one = MakeTableStock(1, true);
    RunMoves(*MakeIntersector(ToolShape::Torus, *one, FieldInterleaving(), kDiameter), moves);
    auto three = MakeTableStock(3, true);
    for (int k = 0; k < 3; ++k)
        RunMoves(*MakeIntersector(ToolShape::Torus, *three, FieldInterleaving(3, k), kDiameter), moves);
    double worst = 0.0;
    int lowered = 0;
    for (int j = 0; j < kTableNails; ++j)
        for (int i = 0; i < kTableNails; ++i)
        {
            const float a = one->GetNailHeight(i, j), b = three->GetNailHeight(i, j);
            // The rim's nails: the rounding of either grid decides.
            if (std::fabs(sioracle::FootprintDistance(moves, NailX(i), NailX(j)) - kDiameter / 2.0) > 1e-4)
                worst = std::max(worst, std::fabs(double(a) - double(b)));
            lowered += double(a) != Original(i, j);
        }
    EXPECT_LE(worst, 1e-4);
    EXPECT_GT(lowered, 1000);
}

// Chains of up to three moves in any direction and elevation, with vertical
// moves, tiny moves and gaps.
TEST(SolidTorusIntersector, RandomChainsStayWithinTheChordOfTheEnvelope)
{
    const double kPi = 3.14159265358979323846;
    const sioracle::EnvelopeTool tool = ToolFor(ToolShape::Torus, kDiameter);
    std::mt19937 random(29u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 40; ++n)
    {
        std::vector<OracleMove> moves;
        sioracle::Point3d p{9.0 + 2.0 * unit(random), 9.0 + 2.0 * unit(random), 7.5 + 1.5 * unit(random)};
        const int count = 1 + int(random() % 3);
        for (int k = 0; k < count; ++k)
        {
            double plan = 360.0 * unit(random), elevation = 120.0 * unit(random) - 60.0;
            double length = 3.0 * unit(random);
            if (random() % 6 == 0)
                plan = 90.0 * double(random() % 4);
            if (random() % 6 == 0)
                length = 0.01 * unit(random);
            sioracle::Point3d q{p.x + length * std::cos(plan * kPi / 180.0),
                                p.y + length * std::sin(plan * kPi / 180.0),
                                p.z + std::min(2.0, length * std::tan(elevation * kPi / 180.0))};
            if (random() % 8 == 0)
                q = {p.x, p.y, p.z + 2.0 * unit(random) - 1.0};
            moves.push_back({p, q, true});
            p = q;
        }
        SCOPED_TRACE("chain " + std::to_string(n));
        auto stock = MakeTableStock(1, n % 2 == 0);
        RunMoves(*MakeIntersector(ToolShape::Torus, *stock, FieldInterleaving(), kDiameter), moves);
        const double chord = TorusChordTolerance(moves) + 1e-5 * tool.radius + 4e-6;
        int off = 0;
        for (int j = 40; j < 161; ++j)
            for (int i = 40; i < 161; ++i)
            {
                const double x = NailX(i), y = NailX(j);
                const double d = sioracle::FootprintDistance(moves, x, y);
                const double h = stock->GetNailHeight(i, j);
                if (d > tool.radius * (1.0 + 2e-5))
                {
                    off += h != Original(i, j);
                    continue;
                }
                const double env = std::min(Original(i, j), sioracle::SequenceEnvelope(tool, moves, x, y));
                if (std::fabs(h - env) <= chord || std::fabs(d - tool.radius) <= 1e-4)
                    continue;
                // Sideways by the chord: the rim of a steep stretch.
                double lo = env, hi = env;
                for (int q = 0; q < 4; ++q)
                {
                    const double ox = q == 0 ? chord : q == 1 ? -chord : 0.0;
                    const double oy = q == 2 ? chord : q == 3 ? -chord : 0.0;
                    const double z =
                        std::min(Original(i, j), sioracle::SequenceEnvelope(tool, moves, x + ox, y + oy));
                    lo = std::min(lo, z);
                    hi = std::max(hi, z);
                }
                if (h < lo - chord || h > hi + chord)
                    ++off;
            }
        EXPECT_EQ(0, off);
    }
}

// A zero-length move touches no nail itself: its own start cap cuts the
// torus there once and the end of the run adds nothing (its end rows are closed).
TEST(SolidTorusIntersector, AZeroLengthMoveCutsOneCap)
{
    auto stock = MakeTableStock();
    qnvSolidTorusIntersector torus(*stock, OptionsFor(FieldInterleaving()), kDiameter, 0.8f, 0.0f, 0.0f);
    Cut(torus, M(10, 10, 8.5, 10, 10, 8.5), 0);
    const int visited = Visited(torus);
    int footprint = 0;
    for (int j = 0; j < kTableNails; ++j)
        for (int i = 0; i < kTableNails; ++i)
            footprint += std::hypot(NailX(i) - 10.0, NailX(j) - 10.0) <= 2.0;
    EXPECT_NEAR(double(footprint), double(visited), 8.0);
    bool changed = false;
    torus.Finish(changed);
    EXPECT_EQ(visited, Visited(torus));
    EXPECT_FALSE(changed);
}

// A move along the column axis: the row at A = x - Rc belongs to the left
// rim with t = 0, cut to zc - r with the normal (0, 0, r).
TEST(SolidTorusIntersector, AxisMoveRowAtTheTubeCentreRadius)
{
    auto stock = MakeTableStock();
    qnvSolidTorusIntersector torus(*stock, OptionsFor(FieldInterleaving()), kDiameter, 0.8f, 0.0f, 0.0f);
    Cut(torus, M(10, 5, 8.5, 10, 15, 8.5), 0);
    ASSERT_EQ(10.0f - 1.2f, float(88) * kTableSpacing);
    const Ardeval::qnvSurfaceElement& e = stock->GetNail(88, 100);
    EXPECT_FLOAT_EQ(8.5f, e.height);
    EXPECT_EQ(0.0f, e.vertexData.normal[0]);
    EXPECT_EQ(0.0f, e.vertexData.normal[1]);
    EXPECT_FLOAT_EQ(0.8f, e.vertexData.normal[2]);
    // The flat bottom between the rims.
    EXPECT_EQ(1.0f, stock->GetNail(100, 100).vertexData.normal[2]);
    // A rim row: the normal points to the tube's centre line.
    const Ardeval::qnvSurfaceElement& rim = stock->GetNail(80, 100);
    EXPECT_GT(rim.vertexData.normal[0], 0.0f);
    EXPECT_LT(rim.vertexData.normal[2], 0.8f);
}
} // namespace solid_torus_intersector_test
