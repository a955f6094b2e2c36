// The ball and flat-end intersectors against the brute-force lower envelope
// on the move table, with block maxima on and off and on three interleaved
// intersectors; stamps, kinds and normals of what they lower; report-only
// runs; three threads against one.
#include "ThreeAxisCutSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace three_axis_cut_oracle_test
{
using sioracle::EnvelopeTool;
using sioracle::MoveSequence;
using sioracle::OracleMove;
using sioracle::ToolShape;
using namespace sitest;

namespace
{
constexpr float kDiameter = 4.0f;

// A nail lowered to the envelope, but never below the field's bottom (height
// 0), where an emptied nail stays.
double OnTheField(double original, double envelope)
{
    // The order of the two clamps matters: an original of 9 over an envelope of 6.5 gives 6.5, an
    // envelope of 12 leaves 9, and an envelope of -2 gives 0.
    return std::max(std::min(original, envelope), 0.0);
}

struct Envelope
{
    // The range of heights the oracle accepts for one nail. The samples are already capped by the
    // original height, so starting low at the original and high far below lets the first sample
    // set both correctly.
    double low;
    double high;
    // Set where the nail lies so close to the footprint's rim that rounding may leave it out of
    // the move altogether; an untouched height is then accepted too.
    bool nearRim;
};

// The envelope at the nail and at its neighbours 1e-5 R (the rounding of
// the index bounds) or `sideways` away, each capped by the original height.
Envelope EnvelopeAround(const EnvelopeTool& tool, const std::vector<OracleMove>& moves, double x, double y,
                        double original, double sideways)
{
    // At radius 2 the smallest step is 2e-5; a torus chord larger than that takes over as the
    // step.
    const double e = std::max(1e-5 * tool.radius, sideways);
    const double px[5] = {x, x + e, x - e, x, x};
    const double py[5] = {y, y, y, y + e, y - e};
    Envelope result{original, -1e300, false};
    for (int k = 0; k < 5; ++k)
    {
        const double z = OnTheField(original, sioracle::SequenceEnvelope(tool, moves, px[k], py[k]));
        result.low = std::min(result.low, z);
        result.high = std::max(result.high, z);
    }
    const double d = sioracle::FootprintDistance(moves, x, y);
    // The distance is measured in plan from the moves' paths, so a nail one tool radius away sits
    // exactly on the rim.
    result.nearRim = std::fabs(d - tool.radius) <= std::max(e, 1e-5 * tool.radius);
    return result;
}

// Counts the nails off the oracle and describes the worst few.
struct Comparison
{
    // Counts both kinds of error: nails changed outside the footprint and nails missing the
    // envelope inside it.
    int off = 0;
    int lowered = 0;
    // Only misses inside the footprint feed this; a nail changed outside raises the count but
    // leaves it as it was.
    double worst = 0.0;
    std::string detail;
};

// A nail may lie off the envelope by the index rounding; `chord` widens
// that sideways and vertically (the torus's piecewise linear silhouette).
Comparison CompareWithOracle(const Ardeval::qnvFieldWorkpiece& stock, const EnvelopeTool& tool,
                             const std::vector<OracleMove>& moves, double chord = 0.0)
{
    Comparison c;
    const Ardeval::qnvHeightField2d& field = stock.GetHeightField();
    const auto& sx = field.GetScalingX();
    const auto& sy = field.GetScalingY();
    // Heights in float after the float candidates: a few float steps of the
    // heights involved, beyond the index rounding.
    const double vertical = 1e-5 * tool.radius + 4e-6;
    // For radius 2 and no chord, the vertical tolerance comes to 2.4e-5.
    std::ostringstream out;
    for (int j = 0; j < sy.count; ++j)
    {
        for (int i = 0; i < sx.count; ++i)
        {
            // The position is formed in float and only then widened, so the oracle is asked about
            // the rounded nail position, not the ideal one.
            const double x = double(sx.origin + float(i) * sx.spacing);
            const double y = double(sy.origin + float(j) * sy.spacing);
            // The stock height passes through float so that it can be compared exactly with the
            // stored float: an untouched nail gives equality, and any difference means a write.
            const double original = double(float(sioracle::TableStockHeight(x, y)));
            const double h = double(field.GetHeight(i, j));
            if (h != original)
                ++c.lowered;
            // Beyond the footprint no tolerance applies. At radius 2 a nail farther than 2.00004
            // from the moves must keep its height bit for bit.
            if (sioracle::FootprintDistance(moves, x, y) > tool.radius * (1.0 + 2e-5))
            {
                if (h != original)
                {
                    ++c.off;
                    if (c.off <= 5)
                        out << " outside (" << i << "," << j << ") " << original << " -> " << h;
                }
                continue;
            }
            // The neighbours only where the nail itself is off.
            const double centre = OnTheField(original, sioracle::SequenceEnvelope(tool, moves, x, y));
            // One oracle evaluation settles nearly every nail that matches; the five samples are
            // paid for only when this quick test fails.
            if (std::fabs(h - centre) <= vertical + chord)
                continue;
            const Envelope env = EnvelopeAround(tool, moves, x, y, original, chord);
            double miss = 0.0;
            // Too deep and too high are judged separately. Only a nail left too high can be
            // excused by the rim, and only if it still has its original height; a partly lowered
            // one counts as off.
            if (h < env.low - vertical - chord)
                miss = env.low - h;
            else if (h > env.high + vertical + chord && !(env.nearRim && h == original))
                miss = h - env.high;
            if (miss > 0.0)
            {
                ++c.off;
                if (miss > c.worst)
                    c.worst = miss;
                // The limit of five counts outside nails as well, since both kinds share the same
                // counter and the same text.
                if (c.off <= 5)
                    out << " (" << i << "," << j << ") h " << h << " expected [" << env.low << ", "
                        << env.high << "]";
            }
        }
    }
    c.detail = out.str();
    return c;
}

struct CutCase
{
    // One configuration to run: the tool, whether the stock carries block maxima, and into how
    // many divisions the field is split.
    ToolShape shape;
    bool blockMaxima;
    int interleaving;
};

// Cuts the sequence on a fresh table stock with one intersector per interleave.
std::unique_ptr<Ardeval::qnvFieldWorkpiece> Cut(const CutCase& cut, const std::vector<OracleMove>& moves,
                                                float tipOffset = 0.0f,
                                                float cornerRadius = kTorusCornerRadius)
{
    // All divisions cut this one stock in turn, each with its own intersector that replays the
    // full move list; the comparison sees the field only after the last of them.
    auto stock = MakeTableStock(cut.interleaving, cut.blockMaxima);
    for (int k = 0; k < cut.interleaving; ++k)
    {
        const Ardeval::FieldInterleaving interleaving(cut.interleaving, k);
        auto intersector =
            MakeIntersector(cut.shape, *stock, interleaving, kDiameter, tipOffset, cornerRadius);
        // Checks that the stock's setting reached the intersector; otherwise the runs with and
        // without block maxima could silently exercise the same path.
        EXPECT_EQ(cut.blockMaxima, intersector->UsesBlockMaxima());
        RunMoves(*intersector, moves);
    }
    return stock;
}

void ExpectTableMatchesOracle(const CutCase& cut)
{
    const EnvelopeTool tool = ToolFor(cut.shape, kDiameter);
    for (const MoveSequence& sequence : sioracle::ThreeAxisMoveTable())
    {
        SCOPED_TRACE(sequence.name);
        // Each sequence gets a fresh stock, because the oracle knows only that sequence's moves
        // and earlier cuts would show up as nails too deep.
        const auto stock = Cut(cut, sequence.moves);
        const Comparison c = CompareWithOracle(*stock, tool, sequence.moves);
        EXPECT_EQ(0, c.off) << c.off << " nails off the envelope, worst by " << c.worst << ":" << c.detail;
    }
}
} // namespace

TEST(ThreeAxisCutOracle, BallMatchesTheEnvelopeOnTheMoveTable)
{
    for (bool blockMaxima : {true, false})
    {
        SCOPED_TRACE(blockMaxima ? "block maxima" : "no block maxima");
        ExpectTableMatchesOracle({ToolShape::Ball, blockMaxima, 1});
    }
}

TEST(ThreeAxisCutOracle, FlatEndMatchesTheEnvelopeOnTheMoveTable)
{
    for (bool blockMaxima : {true, false})
    {
        SCOPED_TRACE(blockMaxima ? "block maxima" : "no block maxima");
        ExpectTableMatchesOracle({ToolShape::FlatEnd, blockMaxima, 1});
    }
}

// With three divisions a nail is right only if the division owning it cut it, so a row left out or
// a joint lost between divisions shows up against the same oracle.
TEST(ThreeAxisCutOracle, ThreeInterleavedIntersectorsMatchTheEnvelope)
{
    for (ToolShape shape : {ToolShape::Ball, ToolShape::FlatEnd})
    {
        SCOPED_TRACE(ShapeName(shape));
        ExpectTableMatchesOracle({shape, true, 3});
    }
}

TEST(ThreeAxisCutOracle, TipOffsetLiftsTheElement)
{
    std::vector<MoveSequence> picked;
    for (const MoveSequence& sequence : sioracle::ThreeAxisMoveTable())
    {
        if (sequence.name == "level along X" || sequence.name == "rising 30" ||
            sequence.name == "corner 90 peak")
            picked.push_back(sequence);
    }
    // The sequences are picked by name, so a renamed table entry stops the test here instead of
    // quietly shrinking it.
    ASSERT_EQ(3u, picked.size());
    for (ToolShape shape : {ToolShape::Ball, ToolShape::FlatEnd, ToolShape::Torus})
    {
        SCOPED_TRACE(ShapeName(shape));
        // The offset goes to the oracle here and to the intersector below. 0.75 is exact in float
        // and in double, so both sides use the same value.
        const EnvelopeTool tool = ToolFor(shape, kDiameter, 0.75);
        for (const MoveSequence& sequence : picked)
        {
            SCOPED_TRACE(sequence.name);
            const auto stock = Cut({shape, true, 1}, sequence.moves, 0.75f);
            const double chord = shape == ToolShape::Torus ? TorusChordTolerance(sequence.moves) : 0.0;
            const Comparison c = CompareWithOracle(*stock, tool, sequence.moves, chord);
            EXPECT_EQ(0, c.off) << c.detail;
            // If the lifted tool passed clear of the stock, the comparison would hold without a
            // cut; this rules that out.
            EXPECT_GT(c.lowered, 0);
        }
    }
}

// Chains of up to three moves in any direction and elevation, with vertical
// moves and gaps: what the table does not foresee.
TEST(ThreeAxisCutOracle, RandomChainsMatchTheEnvelope)
{
    const double kPi = 3.14159265358979323846;
    // The fixed seed repeats the chains from run to run. Every draw comes from this one generator,
    // so adding, removing or reordering a draw changes all later chains.
    std::mt19937 random(11u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 240; ++n)
    {
        std::vector<OracleMove> moves;
        sioracle::Point3d p{9.0 + 2.0 * unit(random), 9.0 + 2.0 * unit(random), 7.0 + 2.0 * unit(random)};
        const int count = 1 + int(random() % 3);
        for (int k = 0; k < count; ++k)
        {
            double plan = 360.0 * unit(random), elevation = 150.0 * unit(random) - 75.0;
            const double length = 4.0 * unit(random);
            // Headings exactly along an axis and exactly level moves would practically never come
            // out of the continuous draws, so they are forced now and then.
            if (random() % 6 == 0)
                plan = 90.0 * double(random() % 4);
            if (random() % 8 == 0)
                elevation = 0.0;
            // Only the rise is capped. Length 4 at 75 degrees would climb 14.9 and is held to 3,
            // while the same fall is kept and can end below the field's bottom, where the oracle's
            // clamp to 0 applies.
            sioracle::Point3d q{p.x + length * std::cos(plan * kPi / 180.0),
                                p.y + length * std::sin(plan * kPi / 180.0),
                                p.z + std::min(3.0, length * std::tan(elevation * kPi / 180.0))};
            if (random() % 10 == 0)
                q = {p.x, p.y, p.z + 4.0 * unit(random) - 2.0};
            // The start moves after the end was computed, which opens a gap to the previous move.
            // A vertical move shifted this way becomes a steep slanted one.
            if (random() % 8 == 0)
                p = {p.x + 0.3, p.y - 0.2, p.z};
            moves.push_back({p, q, true});
            p = q;
        }
        // The remainders mix the settings: n = 4 is a ball with block maxima on three divisions, n
        // = 3 a flat end without them on one.
        const ToolShape shape = n % 2 == 0 ? ToolShape::Ball : ToolShape::FlatEnd;
        const CutCase cut{shape, n % 3 != 0, n % 4 == 0 ? 3 : 1};
        SCOPED_TRACE("chain " + std::to_string(n) + ", " + ShapeName(shape));
        const auto stock = Cut(cut, moves);
        const Comparison c = CompareWithOracle(*stock, {shape, kDiameter / 2.0, 0.0}, moves);
        EXPECT_EQ(0, c.off) << c.off << " nails off the envelope, worst by " << c.worst << ":" << c.detail;
    }
}

namespace
{
// Every sequence of both tables with the torus.
void ExpectTorusTablesMatchOracle(bool blockMaxima, int interleaving, bool bothTables,
                                  float cornerRadius = kTorusCornerRadius, const char* picked = "")
{
    EnvelopeTool tool = ToolFor(ToolShape::Torus, kDiameter);
    // The cut and the chord tolerance below take the same float, so for 0.3 the oracle works with
    // the rounded value the intersector sees.
    tool.cornerRadius = cornerRadius;
    std::vector<MoveSequence> table = sioracle::TorusMoveTable();
    if (bothTables)
    {
        const std::vector<MoveSequence> shared = sioracle::ThreeAxisMoveTable();
        table.insert(table.begin(), shared.begin(), shared.end());
    }
    for (const MoveSequence& sequence : table)
    {
        // The match is by substring, so one picked word can select a whole group of sequences.
        if (sequence.name.find(picked) == std::string::npos)
            continue;
        SCOPED_TRACE(sequence.name);
        const auto stock =
            Cut({ToolShape::Torus, blockMaxima, interleaving}, sequence.moves, 0.0f, cornerRadius);
        const Comparison c = CompareWithOracle(*stock, tool, sequence.moves,
                                               TorusChordTolerance(sequence.moves, cornerRadius));
        EXPECT_EQ(0, c.off) << c.off << " nails off the envelope, worst by " << c.worst << ":" << c.detail;
        EXPECT_GT(c.lowered, 0);
    }
}
} // namespace

TEST(ThreeAxisCutOracle, TorusMatchesTheEnvelopeOnBothTables)
{
    ExpectTorusTablesMatchOracle(true, 1, true);
}

TEST(ThreeAxisCutOracle, TorusWithoutBlockMaximaAndOnThreeInterleavesMatchesTheEnvelope)
{
    for (int interleaving : {1, 3})
    {
        SCOPED_TRACE(interleaving);
        // The two settings change together: one division runs without block maxima, three run with
        // them, both on the torus sequences alone.
        ExpectTorusTablesMatchOracle(interleaving == 3, interleaving, false);
    }
}

// A thin corner, and a corner as large as the radius (no flat bottom).
TEST(ThreeAxisCutOracle, TorusOfOtherCornerRadiiMatchesTheEnvelope)
{
    for (float r : {0.3f, 2.0f})
    {
        SCOPED_TRACE(r);
        for (const char* picked : {"corner 45", "corner 160", "then", "there and back 25 at 30", "plunge"})
            ExpectTorusTablesMatchOracle(true, 1, false, r, picked);
    }
}
} // namespace three_axis_cut_oracle_test
