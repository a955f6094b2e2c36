// What the ball and flat-end intersectors leave on the nails they lower:
// stamps of a move that reaches the final height (joints: the earlier move),
// kinds and normals; report-only runs against cutting runs; the end cap an
// interrupted run owes; the cylinder's owed disc; block maxima narrowing
// the scans; three threads against one.
#include "ThreeAxisCutSupport.h"
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace three_axis_intersectors_test
{
using Ardeval::FieldInterleaving;
using sioracle::EnvelopeTool;
using sioracle::MoveSequence;
using sioracle::OracleMove;
using sioracle::ToolShape;
using namespace sitest;

namespace
{
constexpr float kDiameter = 4.0f;
const ToolShape kShapes[] = {ToolShape::Ball, ToolShape::FlatEnd, ToolShape::Torus};

// What the torus's piecewise linear silhouette may add to the rounding.
double ChordOf(const EnvelopeTool& tool, const std::vector<OracleMove>& moves)
{
    // Ball and flat end get no extra tolerance, so a widened check for the torus never loosens
    // theirs.
    return tool.shape == ToolShape::Torus ? TorusChordTolerance(moves) : 0.0;
}

// The nails whose fate the index rounding leaves open: within 1e-5 R of a
// rim of the footprint, or cut by less than a float step (and the chord).
bool Undecided(const EnvelopeTool& tool, const std::vector<OracleMove>& moves, int i, int j)
{
    // Both tests compare against the complete sequence, since a nail missed by one move may be
    // clearly cut by another. At radius 2 the rim band reaches 4e-5 to either side.
    const double d = sioracle::FootprintDistance(moves, NailX(i), NailX(j));
    if (std::fabs(d - tool.radius) <= 2e-5 * tool.radius)
        return true;
    const double env = sioracle::SequenceEnvelope(tool, moves, NailX(i), NailX(j));
    // An envelope this close to the original height may or may not round to a lower float, so
    // either outcome is accepted.
    return std::fabs(env - Original(i, j)) <= 1e-5 + ChordOf(tool, moves);
}

// Whether the move's tool reaches height h over the nail, within the index
// rounding (1e-5 R sideways, or the chord) and a float step of the heights.
bool Reaches(const EnvelopeTool& tool, const OracleMove& move, int i, int j, double h, double chord = 0.0)
{
    // The same five-point sampling as a plain envelope comparison, but for a single move and
    // without a cap by the stock: it asks whether this move explains the height, not whether the
    // height is the lowest.
    const double e = std::max(1e-5 * tool.radius, chord);
    const double x = NailX(i), y = NailX(j);
    const double px[5] = {x, x + e, x - e, x, x};
    const double py[5] = {y, y, y, y + e, y - e};
    // The bounds start inverted, so the first sample sets both of them.
    double lo = 1e300, hi = -1e300;
    for (int k = 0; k < 5; ++k)
    {
        const double z = sioracle::MoveEnvelope(tool, move, px[k], py[k]);
        lo = std::min(lo, z);
        hi = std::max(hi, z);
    }
    // With no chord, samples between 6.5 and 6.6 accept heights from 6.49998 to 6.60002.
    return lo - 2e-5 - chord <= h && h <= hi + 2e-5 + chord;
}

// Lists the nails row by row. The comparison is exact, so any stored height that differs from the
// original counts, however small the cut.
std::vector<std::pair<int, int>> Lowered(const Ardeval::qnvFieldWorkpiece& stock)
{
    std::vector<std::pair<int, int>> out;
    for (int j = 0; j < kTableNails; ++j)
        for (int i = 0; i < kTableNails; ++i)
            if (double(stock.GetNailHeight(i, j)) != Original(i, j))
                out.emplace_back(i, j);
    return out;
}
} // namespace

TEST(ThreeAxisIntersectors, LoweredNailsCarryStampsKindsAndNormals)
{
    const std::vector<MoveSequence> table = sioracle::ThreeAxisMoveTable();
    std::vector<MoveSequence> torusTable;
    // The break keeps a sequence from entering twice when its name contains several of the picked
    // words; names with " at 200" are left out.
    for (const MoveSequence& sequence : sioracle::TorusMoveTable())
        for (const char* picked : {"corner 45 peak", "corner 120 valley", "there and back 25 at 30", "then",
                                   "tiny", "plunge", "zero length"})
            if (sequence.name.find(picked) != std::string::npos &&
                sequence.name.find(" at 200") == std::string::npos)
            {
                torusTable.push_back(sequence);
                break;
            }
    for (ToolShape shape : kShapes)
    {
        const EnvelopeTool tool = ToolFor(shape, kDiameter);
        // The torus on its own sequences: its oracle is the slowest.
        for (const MoveSequence& sequence : shape == ToolShape::Torus ? torusTable : table)
        {
            SCOPED_TRACE(std::string(ShapeName(shape)) + ": " + sequence.name);
            auto stock = MakeTableStock();
            // Stock, intersector and recorder are new for each sequence, so the move index in a
            // stamp always refers to this sequence's own list.
            auto intersector = MakeIntersector(shape, *stock, FieldInterleaving(), kDiameter);
            NailCallbackRecorder recorder;
            RunOptions run;
            run.callback = &recorder;
            RunMoves(*intersector, sequence.moves, run);
            for (const NailReport& r : recorder.reports)
            {
                // A cutting run must report kind 1 in both parts; the report-only test expects 4.
                // Both parts begin at the same height, and the first must span a real interval, so
                // a report of nothing fails.
                ASSERT_EQ(1, r.first.kind);
                ASSERT_EQ(1, r.second.kind);
                ASSERT_LT(r.first.from, r.first.to);
                ASSERT_EQ(r.first.from, r.second.from);
            }
            // Nails with a doubtful stamp are counted rather than asserted one by one, so a
            // systematic error gives one number per sequence instead of thousands of messages.
            int wrong = 0;
            for (const std::pair<int, int>& n : Lowered(*stock))
            {
                const Ardeval::qnvSurfaceElement& e = stock->GetNail(n.first, n.second);
                // A lowered nail has its deviation at -1, a normal that points at least slightly
                // upward, and a stamp whose two lowest bits are clear.
                EXPECT_EQ(-1, e.vertexData.deviation);
                EXPECT_GE(e.vertexData.normal[2], 1e-5f);
                EXPECT_EQ(0, e.vertexData.stamp & 3);
                const int m = MoveOf(e);
                // This has to stop the test, because the index is used on the move list right
                // below.
                ASSERT_TRUE(0 <= m && m < int(sequence.moves.size())) << m;
                // The stamping move's tool reaches the final height there.
                if (!Reaches(tool, sequence.moves[m], n.first, n.second, double(e.height),
                             ChordOf(tool, sequence.moves)))
                    ++wrong;
            }
            EXPECT_EQ(0, wrong);
            // Lowered nails without a single report fail; a sequence that cuts nothing may report
            // nothing.
            EXPECT_FALSE(recorder.reports.empty() && !Lowered(*stock).empty());
        }
    }
}

// Nails only the ball (or disc) at a joint lowers get the earlier move's stamp.
TEST(ThreeAxisIntersectors, JointCapsCarryTheEarlierMovesStamp)
{
    // Two level moves at the same height 8.5 meet at (10, 6) in a right angle. Their caps at the
    // joint give equal heights, so only the stamp tells which move wrote a nail.
    const std::vector<OracleMove> corner = {M(4, 6, 8.5, 10, 6, 8.5), M(10, 6, 8.5, 10, 14, 8.5)};
    for (ToolShape shape : kShapes)
    {
        SCOPED_TRACE(ShapeName(shape));
        auto stock = MakeTableStock();
        auto intersector = MakeIntersector(shape, *stock, FieldInterleaving(), kDiameter);
        RunMoves(*intersector, corner);
        int checked = 0;
        // The outer quarter of the joint disc: beyond both moves' ends.
        for (int j = 41; j < 60; ++j)
        {
            for (int i = 101; i < 120; ++i)
            {
                const double d = std::hypot(NailX(i) - 10.0, NailX(j) - 6.0);
                // The disc has radius 2; the outermost 0.01 is skipped because rounding decides
                // there whether a nail is hit. Nails still at their original height carry no stamp
                // to check.
                if (d >= 1.99 || double(stock->GetNailHeight(i, j)) == Original(i, j))
                    continue;
                // The second move reaches the same height here but does not go lower, so the first
                // move's stamp, index 0, must survive it.
                EXPECT_EQ(0, MoveOf(stock->GetNail(i, j))) << i << "," << j;
                ++checked;
            }
        }
        EXPECT_GT(checked, 200);
    }
}

// Runs the same moves twice on equal stocks, once cutting and once only reporting, and compares
// the set of nails reported with the set of nails lowered.
TEST(ThreeAxisIntersectors, ReportOnlyReportsExactlyWhatACutLowers)
{
    const std::vector<MoveSequence> table = sioracle::ThreeAxisMoveTable();
    std::vector<MoveSequence> torusTable = table;
    const std::vector<MoveSequence> more = sioracle::TorusMoveTable();
    torusTable.insert(torusTable.end(), more.begin(), more.end());
    for (ToolShape shape : kShapes)
    {
        const EnvelopeTool tool = ToolFor(shape, kDiameter);
        for (const MoveSequence& sequence : shape == ToolShape::Torus ? torusTable : table)
        {
            SCOPED_TRACE(std::string(ShapeName(shape)) + ": " + sequence.name);
            auto cut = MakeTableStock();
            // The temporary intersector lives until the end of this statement, so it outlasts the
            // run it is used for.
            RunMoves(*MakeIntersector(shape, *cut, FieldInterleaving(), kDiameter), sequence.moves);
            std::vector<OracleMove> probes = sequence.moves;
            // Only the cut flag differs between the two runs; the geometry and the order of the
            // moves stay the same.
            for (OracleMove& m : probes)
                m.cut = false;
            auto probed = MakeTableStock();
            // This must be a copy. A reference would follow the field through the run, and the
            // comparison below would check the field against itself.
            const auto before = probed->GetHeightField().GetElements();
            NailCallbackRecorder recorder;
            RunOptions run;
            run.callback = &recorder;
            RunMoves(*MakeIntersector(shape, *probed, FieldInterleaving(), kDiameter), probes, run);

            std::set<std::pair<int, int>> reported;
            for (const NailReport& r : recorder.reports)
            {
                ASSERT_EQ(4, r.first.kind);
                ASSERT_EQ(4, r.second.kind);
                // Several moves can report the same nail, so the set reduces the reports to one
                // entry for each nail before the comparison.
                reported.insert({r.nailA, r.nailB});
            }
            const auto& after = probed->GetHeightField().GetElements();
            // Height, stamp and deviation must come through untouched. The normal is left out of
            // this check because a report-only run does write it.
            for (std::size_t k = 0; k < after.size(); ++k)
            {
                ASSERT_EQ(before[k].height, after[k].height);
                ASSERT_EQ(before[k].vertexData.stamp, after[k].vertexData.stamp);
                ASSERT_EQ(before[k].vertexData.deviation, after[k].vertexData.deviation);
            }
            const auto lowered = Lowered(*cut);
            const std::set<std::pair<int, int>> loweredSet(lowered.begin(), lowered.end());
            int differ = 0;
            // A nail in one set but not the other counts unless rounding leaves it open. The sets
            // are compared first, so the slow oracle is asked only about nails where they
            // disagree.
            for (int j = 0; j < kTableNails; ++j)
                for (int i = 0; i < kTableNails; ++i)
                    if (reported.count({i, j}) != loweredSet.count({i, j}) &&
                        !Undecided(tool, sequence.moves, i, j))
                        ++differ;
            EXPECT_EQ(0, differ);
            // Reported nails still receive the tool's normal.
            for (const std::pair<int, int>& n : reported)
                EXPECT_GE(probed->GetNail(n.first, n.second).vertexData.normal[2], 1e-5f);
        }
    }
}

// A cut ending in material, a jump to a move above the stock, Finish: the
// end cap of the cut is there, with the cut's stamp. The cut falls, so that
// its body leaves the front of the end disc to the disc.
TEST(ThreeAxisIntersectors, AMoveAboveTheStockDoesNotLoseTheEndCap)
{
    // The first move falls from 9 to 8.5 and ends at (12, 10) inside the material; the second
    // starts elsewhere at height 13 and stays clear of the stock.
    const std::vector<OracleMove> moves = {M(4, 10, 9, 12, 10, 8.5), M(14, 14, 13, 16, 16, 13)};
    for (ToolShape shape : kShapes)
    {
        SCOPED_TRACE(ShapeName(shape));
        const EnvelopeTool tool = ToolFor(shape, kDiameter);
        auto stock = MakeTableStock(1, true);
        auto intersector = MakeIntersector(shape, *stock, FieldInterleaving(), kDiameter);
        const auto results = RunMoves(*intersector, moves);
        // The second move cuts nothing itself, yet its result reports changed nails: the cap still
        // owed by the first move is written while the second is handled. A caller cannot read an
        // air move as an unchanged field.
        EXPECT_TRUE(results[1].airMove);
        EXPECT_TRUE(results[1].nailsChanged);
        int beyond = 0;
        for (int j = 81; j < 120; ++j)
        {
            // The scan covers the half of the end disc ahead of the first move, which the body of
            // the move does not fully cut because it falls.
            for (int i = 121; i < 140; ++i)
            {
                if (std::hypot(NailX(i) - 12.0, NailX(j) - 10.0) >= 1.99)
                    continue;
                const Ardeval::qnvSurfaceElement& e = stock->GetNail(i, j);
                const double env = sioracle::MoveEnvelope(tool, moves[0], NailX(i), NailX(j));
                // Checked in both directions, so a missing cap fails as well as one cut too deep;
                // the limit is 1e-4, plus the chord for the torus.
                EXPECT_NEAR(std::min(Original(i, j), env), e.height, 1e-4 + ChordOf(tool, moves));
                if (double(e.height) == Original(i, j))
                    continue;
                // The cap is written during the second move but belongs to the first, so its stamp
                // must say move 0.
                EXPECT_EQ(0, MoveOf(e));
                ++beyond;
            }
        }
        // Shows that the cap really lowered nails here; without it, a stock already below the tool
        // would pass.
        EXPECT_GT(beyond, 100);
    }
}

TEST(ThreeAxisIntersectors, BlockMaximaNarrowTheScans)
{
    // A pocket floor at 5 beside a wall at 10 (x < 4): the moves touch the
    // wall and pass over the floor.
    const std::vector<OracleMove> moves = {M(2, 5, 6, 18, 12, 6.5), M(18, 14, 6.5, 2, 15, 6.2)};
    // The tool tip stays between 6 and 6.5, above the floor at 5, so only the wall can be cut, and
    // blocks lying over the floor can be skipped by their maximum.
    for (ToolShape shape : kShapes)
    {
        SCOPED_TRACE(ShapeName(shape));
        // Index 0 is the run without block maxima, index 1 the run with them.
        int visited[2] = {0, 0};
        std::vector<Ardeval::qnvSurfaceElement> fields[2];
        for (int groups = 0; groups < 2; ++groups)
        {
            auto stock = MakeTableStock(1, groups == 1);
            ShapeStock(*stock, [](double x, double) { return x < 4.0 ? 10.0 : 5.0; });
            auto intersector = MakeIntersector(shape, *stock, FieldInterleaving(), kDiameter);
            RunMoves(*intersector, moves);
            // The visits are summed over the intersector's eight scanners, so work shifted from
            // one scanner to another does not pass as a saving.
            for (int k = 0; k < 8; ++k)
                visited[groups] += intersector->GetScanner(k).visitedNails;
            fields[groups] = stock->GetHeightField().GetElements();
        }
        // Less than half the visits must remain. The byte comparison after it makes sure the
        // saving did not come from skipping a nail that had to be cut.
        EXPECT_LT(visited[1], visited[0] / 2);
        ASSERT_EQ(fields[0].size(), fields[1].size());
        EXPECT_EQ(0,
                  std::memcmp(fields[0].data(), fields[1].data(), fields[0].size() * sizeof(fields[0][0])));
    }
}

// Compares a field cut by three divisions in turn with one cut by the same divisions at the same
// time.
TEST(ThreeAxisIntersectors, ThreeThreadsGiveTheFieldOfOne)
{
    std::vector<OracleMove> moves;
    // All sequences are joined into one long list, so the jumps from one sequence to the next are
    // exercised as well.
    for (const MoveSequence& sequence : sioracle::ThreeAxisMoveTable())
        moves.insert(moves.end(), sequence.moves.begin(), sequence.moves.end());
    for (ToolShape shape : kShapes)
    {
        SCOPED_TRACE(ShapeName(shape));
        auto serial = MakeTableStock(3, true);
        auto parallel = MakeTableStock(3, true);
        for (int k = 0; k < 3; ++k)
            RunMoves(*MakeIntersector(shape, *serial, FieldInterleaving(3, k), kDiameter), moves);
        // The intersectors are built before the first thread starts and are declared ahead of the
        // threads, so they outlive every run that uses them.
        std::vector<std::unique_ptr<Ardeval::qnvSolidIntersector>> intersectors;
        for (int k = 0; k < 3; ++k)
            intersectors.push_back(MakeIntersector(shape, *parallel, FieldInterleaving(3, k), kDiameter));
        std::vector<std::thread> threads;
        // The index is captured by value because the loop goes on changing it while the threads
        // run. The stock is shared, with each intersector confined to its own division of it.
        for (int k = 0; k < 3; ++k)
            threads.emplace_back([&, k] { RunMoves(*intersectors[k], moves); });
        // Every thread must be joined before the field is read; until then it may still be written
        // to.
        for (std::thread& t : threads)
            t.join();
        const auto& a = serial->GetHeightField().GetElements();
        const auto& b = parallel->GetHeightField().GetElements();
        ASSERT_EQ(a.size(), b.size());
        // The elements are compared byte for byte, so a different stamp or normal fails just as a
        // different height does.
        EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])));
        // Two untouched fields would also be equal, so at least one nail must have been lowered.
        EXPECT_FALSE(Lowered(*parallel).empty());
    }
}

TEST(ThreeAxisIntersectors, AFinishWritesOnlyTheNailsItNamesBeforehand)
{
    // Every prefix of every sequence, cut buffered by one of three divisions:
    // the nails the finish then changes, found by comparing the field before
    // and after it, lie in the division's rows of the named window.
    int finishesThatCut = 0;
    for (ToolShape shape : kShapes)
        for (const MoveSequence& sequence : sioracle::ThreeAxisMoveTable())
            for (std::size_t length = 1; length <= sequence.moves.size(); ++length)
                for (int k = 0; k < 3; ++k)
                {
                    SCOPED_TRACE(std::string(ShapeName(shape)) + ", " + sequence.name + ", " +
                                 std::to_string(length) + " moves, division " + std::to_string(k));
                    // Stopping after each prefix catches the intersector in every state a sequence
                    // can leave it in, and each prefix starts from a fresh stock.
                    auto stock = MakeTableStock(3, true);
                    auto intersector = MakeIntersector(shape, *stock, FieldInterleaving(3, k), kDiameter);
                    Ardeval::qnvIntersectionRequest request(intersector->GetOptions());
                    for (std::size_t m = 0; m < length; ++m)
                    {
                        // The request is reused for the whole prefix, so the cut flag has to be
                        // set again for each move.
                        request.cut = sequence.moves[m].cut;
                        Ardeval::qnvSolidIntersectResult result;
                        intersector->IntersectPositions(result, Position(sequence.moves[m].start),
                                                        Position(sequence.moves[m].end), Stamp(int(m)),
                                                        request);
                    }
                    // Taken after the last move and copied, so the differences found later come
                    // from the finish alone and not from the moves before it.
                    const std::vector<Ardeval::qnvSurfaceElement> before =
                        stock->GetHeightField().GetElements();
                    // The window starts out empty, with its last index below its first, and both
                    // ends are inclusive.
                    std::int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
                    // The window has to be asked for before the finish, while the buffered cut is
                    // still pending.
                    const bool named = intersector->GetFinishNails(x0, x1, y0, y1);
                    bool changed = false;
                    intersector->Finish(changed);
                    const std::vector<Ardeval::qnvSurfaceElement>& after =
                        stock->GetHeightField().GetElements();
                    int outside = 0, inside = 0;
                    for (int j = 0; j < kTableNails; ++j)
                        for (int i = 0; i < kTableNails; ++i)
                        {
                            // Elements are stored row after row, so nail (5, 2) sits at 2 *
                            // kTableNails + 5.
                            const std::size_t e = std::size_t(j) * kTableNails + std::size_t(i);
                            // The whole element is compared, so a nail whose stamp or normal alone
                            // was written counts as changed.
                            if (std::memcmp(&before[e], &after[e], sizeof before[e]) == 0)
                                continue;
                            // Being inside the window is not enough: division 1 of three owns rows
                            // 1, 4, 7 and so on, and a change in row 2 counts as outside even when
                            // the window spans it.
                            const bool in = named && x0 <= i && i <= x1 && y0 <= j && j <= y1 && j % 3 == k;
                            (in ? inside : outside) += 1;
                        }
                    EXPECT_EQ(outside, 0);
                    // Counts finishes, not nails: one that changes 50 nails adds 1, the same as
                    // one that changes a single nail.
                    finishesThatCut += inside > 0 ? 1 : 0;
                }
    // Not vacuous: many finishes cut.
    EXPECT_GT(finishesThatCut, 20);
}

TEST(ThreeAxisIntersectors, CylinderOwesTheDiscAtTheEndOfFallingAndLevelMoves)
{
    // The cases follow one rule: the disc is owed unless the move ends higher than it starts.
    // Level and zero length moves owe it, a vertical move owes it only downward, and the direction
    // in plan does not matter.
    struct Case
    {
        const char* name;
        OracleMove move;
        bool owed;
    };
    const Case cases[] = {{"rising", M(5, 5, 8, 9, 6, 9), false},
                          {"falling", M(5, 5, 9, 9, 6, 8), true},
                          {"level", M(5, 5, 8, 9, 6, 8), true},
                          {"vertical up", M(5, 5, 8, 5, 5, 9), false},
                          {"plunge", M(5, 5, 9, 5, 5, 8), true},
                          {"zero length", M(5, 5, 8, 5, 5, 8), true},
                          {"along the column axis", M(5, 5, 9, 5, 9, 8), true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stock = MakeTableStock();
        Ardeval::qnvSolidCylinderIntersector cylinder(*stock, OptionsFor(FieldInterleaving()), kDiameter,
                                                      0.0f, 5.0f, 0.0f);
        Ardeval::qnvIntersectionRequest request(cylinder.GetOptions());
        Ardeval::qnvSolidIntersectResult result;
        // The flag is read straight after a single move, with no finish in between, since what is
        // tested is the debt left pending.
        cylinder.IntersectPositions(result, Position(c.move.start), Position(c.move.end), Stamp(0), request);
        EXPECT_EQ(c.owed, cylinder.IsEndDiscOwed());
    }
}

TEST(ThreeAxisIntersectors, CylinderHeightAndSecondSizeChangeNothing)
{
    const std::vector<MoveSequence> table = sioracle::ThreeAxisMoveTable();
    std::vector<Ardeval::qnvSurfaceElement> fields[2];
    for (int k = 0; k < 2; ++k)
    {
        auto stock = MakeTableStock();
        // Only the two arguments after the diameter differ between the runs: 0 and 0.5 against 1.5
        // and 50. Everything else, the stock included, is the same.
        Ardeval::qnvSolidCylinderIntersector cylinder(*stock, OptionsFor(FieldInterleaving()), kDiameter,
                                                      k == 0 ? 0.0f : 1.5f, k == 0 ? 0.5f : 50.0f, 0.0f);
        // The whole table runs on one stock with one intersector, so a difference caused by any
        // sequence stays in the field unless a later cut removes it.
        for (const MoveSequence& sequence : table)
            RunMoves(cylinder, sequence.moves);
        fields[k] = stock->GetHeightField().GetElements();
    }
    EXPECT_EQ(0, std::memcmp(fields[0].data(), fields[1].data(), fields[0].size() * sizeof(fields[0][0])));
}

// Follows the ball's cap buffers through a vertical move up and then down at the same spot. The
// first move uses buffers 0 and 2, the second 1 and 3, and the pair index switches between 0 and 1
// after each.
TEST(ThreeAxisIntersectors, BallCapBuffersOfVerticalMoves)
{
    auto stock = MakeTableStock();
    Ardeval::qnvSolidBallIntersector ball(*stock, OptionsFor(FieldInterleaving()), kDiameter, 0.0f, 0.0f,
                                          0.0f);
    // Capacity: the diameter over the smaller spacing, plus 3.
    EXPECT_EQ(int(kDiameter / kTableSpacing) + 3, ball.GetBuffer(0).capacity);
    Ardeval::qnvIntersectionRequest request(ball.GetOptions());
    Ardeval::qnvSolidIntersectResult result;
    ball.IntersectPositions(result, Position({5, 5, 8}), Position({5, 5, 12}), Stamp(0), request);
    // A retract: no start region, an end region over every row.
    EXPECT_TRUE(ball.GetBuffer(0).openBelow && ball.GetBuffer(0).openAbove);
    // The two buffers of a move carry opposite flags: for the upward move 0 is open on both sides
    // and 2 on neither.
    EXPECT_FALSE(ball.GetBuffer(2).openBelow || ball.GetBuffer(2).openAbove);
    EXPECT_EQ(1, ball.GetPairIndex());
    ball.IntersectPositions(result, Position({5, 5, 12}), Position({5, 5, 8}), Stamp(1), request);
    // Going down swaps the roles within the pair: now the lower numbered buffer, 1, is closed and
    // 3 is open on both sides.
    EXPECT_FALSE(ball.GetBuffer(1).openBelow || ball.GetBuffer(1).openAbove);
    EXPECT_TRUE(ball.GetBuffer(3).openBelow && ball.GetBuffer(3).openAbove);
    EXPECT_EQ(0, ball.GetPairIndex());
    bool changed = false;
    ball.Finish(changed);
    // The finish must leave all four buffers empty, so no cap is carried over into later moves.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(0, ball.GetBuffer(k).count);
}

// The trace entry cuts exactly what the position entry cuts for the same moves.
TEST(ThreeAxisIntersectors, TraceEntryEqualsPositionEntry)
{
    using P = Ardeval::qnvRevolvedLinearToolTrace::Point;
    // Each move starts exactly where the previous one ends, so joints are covered too, and the
    // last is a plunge from 11.5 to 9.
    const std::vector<sioracle::OracleMove> moves = {sitest::M(2, 3, 11, 15, 4, 10.5),
                                                     sitest::M(15, 4, 10.5, 9, 16, 11.5),
                                                     sitest::M(9, 16, 11.5, 9, 16, 9)};
    for (sioracle::ToolShape shape : {sioracle::ToolShape::Ball, sioracle::ToolShape::FlatEnd})
    {
        SCOPED_TRACE(sitest::ShapeName(shape));
        auto byPositions = sitest::MakeTableStock();
        auto byTrace = sitest::MakeTableStock();
        auto a = sitest::MakeIntersector(shape, *byPositions, Ardeval::FieldInterleaving(), 4.0f);
        auto b = sitest::MakeIntersector(shape, *byTrace, Ardeval::FieldInterleaving(), 4.0f);
        sitest::RunMoves(*a, moves);
        Ardeval::qnvIntersectionRequest request(b->GetOptions());
        // The stamps count up from 0 in the order of the moves; the move indices compared below
        // match only if both runs number them alike.
        int index = 0;
        for (const sioracle::OracleMove& m : moves)
        {
            // Both ends get the same upright axis (0, 0, 1), which makes the trace a plain
            // three-axis move like the one given by positions.
            const Ardeval::qnvRevolvedLinearToolTrace trace(
                P(float(m.start.x), float(m.start.y), float(m.start.z)), P(0, 0, 1),
                P(float(m.end.x), float(m.end.y), float(m.end.z)), P(0, 0, 1));
            Ardeval::qnvSolidIntersectResult result;
            b->Intersect(result, trace, sitest::Stamp(index++), request);
        }
        bool changed = false;
        // The trace run is driven by hand, so it has to finish itself; what the last move still
        // owes would otherwise be missing from its field.
        b->Finish(changed);
        const auto& fa = byPositions->GetHeightField();
        const auto& fb = byTrace->GetHeightField();
        int lowered = 0;
        for (int j = 0; j < fa.GetScalingY().count; ++j)
            for (int i = 0; i < fa.GetScalingX().count; ++i)
            {
                // The heights must be exactly equal, with no tolerance: both entries have to
                // arrive at the same float.
                ASSERT_EQ(fa.At(i, j).height, fb.At(i, j).height) << i << ", " << j;
                ASSERT_EQ(fa.At(i, j).vertexData.GetMoveIndex(), fb.At(i, j).vertexData.GetMoveIndex());
                // The comparison adds 1 for a lowered nail and 0 otherwise. The stock height is
                // rounded to float first, so an untouched nail is not counted through a rounding
                // difference.
                lowered += fa.At(i, j).height <
                           float(sioracle::TableStockHeight(
                               double(fa.GetScalingX().origin + float(i) * fa.GetScalingX().spacing),
                               double(fa.GetScalingY().origin + float(j) * fa.GetScalingY().spacing)));
            }
        EXPECT_GT(lowered, 100);
    }
}
} // namespace three_axis_intersectors_test
