// The polygon intersector on a list surface: swept prisms against the
// analytic box and the brute-force prism oracle, the run and result tables,
// and buffered runs against the same moves written one by one.
#include "DebugMessageCapture.h"
#include "ExceptionMessage.h"
#include "Oracles/SweptPolygonOracle.h"
#include "PolygonSupport.h"

#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"

#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>

#include <misc/qnException.h>
#include <testsupport/AllocationCounting.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace polygon_intersector_test
{
namespace
{
using namespace Ardeval;
using namespace sitest;

constexpr int kN = PolygonStock::kNails;

// Square x in [-0.9, 1.1], z in [3, 5] facing +X: at position (px, 0, 0)
// it covers world y in [-1.1, 0.9], z in [3, 5] at x = px.
std::vector<P2d> Square()
{
    // The facing orientation turns local x into world y with the opposite sign, which is how
    // [-0.9, 1.1] becomes [-1.1, 0.9]. As the range is not symmetric about zero, a swapped sign
    // would move the box and fail the check.
    return {P2d(-0.9, 3.0), P2d(1.1, 3.0), P2d(1.1, 5.0), P2d(-0.9, 5.0)};
}

// Frames made here share one orientation and differ in x alone, so a move between two of them is a
// pure translation along X and sweeps a box.
Frame AtX(float x)
{
    return Frame(P3(x, 0.0f, 0.0f), FacingX());
}

// Every nail: cut to [3, 5] inside the box x in (x0, x1), y in (-1.1, 0.9), whole elsewhere.
void ExpectSweptBox(const PolygonStock& stock, double x0, double x1)
{
    // Counts the nails expected to be cut, so that a box which falls between all the nails cannot
    // pass as a success.
    int cut = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
        {
            const double x = PolygonStock::Coordinate(i), y = PolygonStock::Coordinate(j);
            const bool inside = x > x0 && x < x1 && y > -1.1 && y < 0.9;
            double low = 0.0, high = 0.0;
            const bool removed = stock.Removed(i, j, low, high);
            // The heights below mean something only on a nail that was really cut, so a wrong
            // answer here ends the check. The assertion leaves this helper alone; the calling test
            // runs on.
            ASSERT_EQ(removed, inside) << "nail " << i << ", " << j;
            if (!inside)
                continue;
            ++cut;
            EXPECT_NEAR(low, 3.0, 1e-5) << "nail " << i << ", " << j;
            EXPECT_NEAR(high, 5.0, 1e-5) << "nail " << i << ", " << j;
        }
    EXPECT_GT(cut, 0);
}

// Stops at the first nail with something removed. The heights are required by the call and are not
// looked at.
bool IsWhole(const PolygonStock& stock)
{
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
        {
            double low, high;
            if (stock.Removed(i, j, low, high))
                return false;
        }
    return true;
}

// The expected results of a move. The first byte reports that material was met, and it is the sole
// difference between kBuffered and kBufferedAfterFlush: a buffered move leaves it false until its
// run is written, unless writing an earlier run during the same call changed the stock.
const ResultBytes kBuffered{{false, true, true, false, true, false}};
const ResultBytes kBufferedAfterFlush{{true, true, true, false, true, false}};
const ResultBytes kChanged{{true, false, false, false, false, false}};
const ResultBytes kUnchanged{{false, false, false, false, false, false}};
} // namespace

TEST(PolygonIntersector, SquareSweptAlongXIsItsAnalyticBox)
{
    PolygonStock stock;
    const auto solid = ExtrudedSolid({Square()});
    qnvPolygonIntersector intersector(PolygonParameters(solid, stock));
    ASSERT_EQ(intersector.GetPolygonCount(), 1u);
    // Without a flush argument the move is only buffered. The stock therefore has to be whole
    // after it, and the box appears with the explicit Flush, whose return value tells whether
    // something changed.
    EXPECT_EQ(Bytes(Cut(intersector, AtX(-2.1f), AtX(1.9f))), kBuffered);
    EXPECT_TRUE(IsWhole(stock)) << "a buffered move writes nothing";
    EXPECT_TRUE(intersector.Flush(true));
    ExpectSweptBox(stock, -2.1, 1.9);
    EXPECT_FALSE(intersector.Flush(true)) << "nothing pending";
}

namespace
{
// One sweep of a polygon: it is placed at start with a fixed orientation and carried along travel,
// which is split into the given number of equal moves.
struct HexagonCase
{
    const char* name;
    std::vector<P2d> polygon;
    Quat orientation;
    P3 start;
    P3 travel;
    int moves;
};

// The world direction of a local axis. The oracle takes the three axes instead of the quaternion,
// so it does no rotation arithmetic of its own.
sioracle::Vec3 Rotated(const Quat& q, float x, float y, float z)
{
    const P3 v = Quat::Rotate(q, P3(x, y, z));
    return {v.x, v.y, v.z};
}

// Cuts the case as one buffered run of `moves` equal moves, then checks every
// nail one-sidedly against the oracle grown and shrunk by a margin.
void ExpectPrismOracle(const HexagonCase& c)
{
    SCOPED_TRACE(c.name);
    PolygonStock stock;
    const auto solid = ExtrudedSolid({c.polygon});
    qnvPolygonIntersector intersector(PolygonParameters(solid, stock));
    for (int k = 0; k < c.moves; ++k)
    {
        // The end of one move and the start of the next come from the same expression with the
        // same fraction, 1/3 and then 2/3 for three moves. They are equal to the last bit, so
        // rounding opens no gap inside the run.
        const P3 a = c.start + c.travel * (float(k) / float(c.moves));
        const P3 b = c.start + c.travel * (float(k + 1) / float(c.moves));
        Cut(intersector, Frame(a, c.orientation), Frame(b, c.orientation));
    }
    intersector.Flush(true);

    // The oracle gets the whole travel as one straight sweep from the start position, however many
    // moves the intersector was given. The split into moves must not show in the result.
    sioracle::PlacedPolygon placed;
    for (const P2d& p : c.polygon)
        placed.points.push_back({p.x, p.y});
    placed.origin = {c.start.x, c.start.y, c.start.z};
    placed.xAxis = Rotated(c.orientation, 1, 0, 0);
    placed.yAxis = Rotated(c.orientation, 0, 1, 0);
    placed.zAxis = Rotated(c.orientation, 0, 0, 1);
    const sioracle::Vec3 travel{c.travel.x, c.travel.y, c.travel.z};
    // The oracle samples heights 0 to 10 in 4000 steps, so its interval ends are known to about
    // one step, 0.0025. The tolerance adds 1e-4 to that. The margin is a separate matter: it
    // shrinks and grows the polygon by 0.02.
    constexpr double kMargin = 0.02, kSample = 10.0 / 4000.0, kTolerance = kSample + 1e-4;
    int covered = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
        {
            const double x = PolygonStock::Coordinate(i), y = PolygonStock::Coordinate(j);
            const auto inner = sioracle::SweptPrismCover(placed, travel, x, y, 0.0, 10.0, 4000, -kMargin);
            const auto outer = sioracle::SweptPrismCover(placed, travel, x, y, 0.0, 10.0, 4000, kMargin);
            double low = 0.0, high = 0.0;
            const bool removed = stock.Removed(i, j, low, high);
            // A nail that meets even the shrunk prism must be cut, and at least over the height
            // found for that prism.
            if (inner.covered)
            {
                ++covered;
                ASSERT_TRUE(removed) << "nail " << i << ", " << j;
                EXPECT_LE(low, inner.lowest + kTolerance) << "nail " << i << ", " << j;
                EXPECT_GE(high, inner.highest - kTolerance) << "nail " << i << ", " << j;
            }
            // The other direction: whatever was removed must lie within the grown prism. A nail
            // that meets the grown prism but not the shrunk one may be cut or whole, which leaves
            // room for rounding at the edges.
            if (removed)
            {
                ASSERT_TRUE(outer.covered) << "nail " << i << ", " << j;
                EXPECT_GE(low, outer.lowest - kTolerance) << "nail " << i << ", " << j;
                EXPECT_LE(high, outer.highest + kTolerance) << "nail " << i << ", " << j;
            }
        }
    EXPECT_GT(covered, 20);
}
} // namespace

TEST(PolygonIntersector, RotatedHexagonMatchesBruteForcePrism)
{
    const Quat tilted = Quat::MultiplyNormalized(Quat::FromAxisAngle(37.0f, 1.0f, 2.0f, 3.0f), Quat());
    const Quat steep = Quat::FromAxisAngle(70.0f, 1.0f, 0.0f, 0.0f);
    // The first two cases differ only in the number of moves, so a failure of the second alone
    // points to the joining of moves rather than to the sweep. The others travel against the
    // polygon's normal and tilt its plane close to horizontal.
    const HexagonCase cases[] = {
        {"tilted, one move", Hexagon(0.3, 0.0, 1.2, 10.0), tilted, P3(-1.0f, 0.5f, 5.0f),
         P3(2.0f, -0.6f, 0.8f), 1},
        {"tilted, a run of three", Hexagon(0.3, 0.0, 1.2, 10.0), tilted, P3(-1.0f, 0.5f, 5.0f),
         P3(2.0f, -0.6f, 0.8f), 3},
        {"against the normal", Hexagon(0.0, 0.5, 1.0, 0.0), tilted, P3(1.0f, 0.0f, 4.0f),
         P3(-2.2f, 0.7f, -0.5f), 2},
        {"nearly horizontal plane", Hexagon(0.0, 0.0, 1.5, 25.0), steep, P3(0.0f, -1.0f, 5.0f),
         P3(0.5f, 1.5f, 1.5f), 2},
    };
    for (const HexagonCase& c : cases)
        ExpectPrismOracle(c);
}

TEST(PolygonIntersector, ClockwiseAndCounterClockwiseGiveTheSameNails)
{
    const std::vector<P2d> ccw = Hexagon(0.3, 0.0, 1.2, 10.0);
    // The same hexagon clockwise, from another vertex.
    std::vector<P2d> cw;
    // Walks the vertices backwards from the fourth one: k = 0 to 5 gives 3, 2, 1, 0, 5, 4.
    for (int k = 0; k < 6; ++k)
        cw.push_back(ccw[(9 - k) % 6]);
    const Quat q = Quat::FromAxisAngle(37.0f, 1.0f, 2.0f, 3.0f);
    PolygonStock a, b;
    const auto solidA = ExtrudedSolid({ccw});
    const auto solidB = ExtrudedSolid({cw});
    qnvPolygonIntersector ia(PolygonParameters(solidA, a)), ib(PolygonParameters(solidB, b));
    // The area is positive although this contour was handed in clockwise, so the sweeper holds it
    // with its direction turned round.
    EXPECT_GT(ib.GetLowerSweeper(0).GetPolygon().GetSignedArea(), 0.0);
    // Both moves rise in x, fall in y and rise in z, and they share f1. No travel component
    // changes sign between them.
    const Frame f0(P3(-1.0f, 0.5f, 5.0f), q), f1(P3(1.0f, -0.1f, 5.8f), q), f2(P3(1.5f, -1.0f, 6.0f), q);
    for (qnvPolygonIntersector* i : {&ia, &ib})
    {
        Cut(*i, f0, f1);
        Cut(*i, f1, f2);
        i->Flush(true);
    }
    int cut = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
        {
            // The interval lists are compared for exact equality, without a tolerance: vertex
            // order and starting vertex may not change even the last bit of a height.
            ASSERT_EQ(a.Nail(i, j), b.Nail(i, j)) << "nail " << i << ", " << j;
            // An untouched nail is one interval, so any other count means it was split or removed.
            // A nail merely shortened at one end keeps one interval and is not counted, which
            // makes this a lower bound.
            cut += a.Nail(i, j).size() != 1;
        }
    EXPECT_GT(cut, 20);
}

TEST(PolygonIntersector, RefusesOtherSolidsAndFindsEveryContour)
{
    PolygonStock stock;
    const cadcam::qnRevolvedSolidDefinition<double> revolved(ClosedContour(Square()),
                                                             measures::qnUnitsFactory::Millimeters);
    EXPECT_EQ("qnvPolygonIntersector can only handle extruded and mesh Solids!",
              sitest::Message([&] { qnvPolygonIntersector i(PolygonParameters(revolved, stock)); }));
    // The pool belongs to the stock's surface and outlives the intersectors, so its count of used
    // fields can be read both after the failed construction and after the destruction further
    // down.
    auto& pool = stock.surface.GetIntersectionStructures().Get(FieldInterleaving()).GetFieldPool();
    EXPECT_EQ(pool.GetUsedCount(), 0u) << "a refused solid reserves no field";

    const std::vector<P2d> second = {P2d(3, 1), P2d(4, 1), P2d(4, 2)};
    const auto two = ExtrudedSolid({Square(), second});
    {
        // The inner block ends the life of this intersector, which is what gives its field back
        // before the last expectation. While it lives, both contours together use a single field.
        qnvPolygonIntersector intersector(PolygonParameters(two, stock));
        ASSERT_EQ(intersector.GetPolygonCount(), 2u);
        EXPECT_EQ(intersector.GetLowerSweeper(0).GetEdgeCount(), 4u);
        EXPECT_EQ(intersector.GetLowerSweeper(1).GetEdgeCount(), 3u);
        EXPECT_EQ(intersector.GetUpperSweeper(1).GetEdgeCount(), 3u);
        EXPECT_FALSE(intersector.GetLowerSweeper(1).IsMirrored());
        EXPECT_TRUE(intersector.GetUpperSweeper(1).IsMirrored());
        EXPECT_EQ(pool.GetUsedCount(), 1u);
    }
    EXPECT_EQ(pool.GetUsedCount(), 0u) << "the field goes back to the pool";
}

namespace
{
// A mesh solid reduced to its planar contour. The contour is copied, so the caller's one need not
// outlive the solid; a null pointer leaves it unset, which is the case that yields no polygon.
class PlanarMeshSolid : public cadcam::qnMeshSolidDefinition<double>
{
public:
    explicit PlanarMeshSolid(const cadcam::qn2dContour<double>* contour)
        : qnMeshSolidDefinition<double>(measures::qnUnitsFactory::Millimeters)
    {
        if (contour)
            SetPlanarContour(ContourPointer(new cadcam::qn2dContour<double>(*contour)));
    }
};
} // namespace

TEST(PolygonIntersector, MeshSolidsCutThroughTheirPlanarContour)
{
    {
        // The capture has to stand before the intersector, because the message is written while
        // that is being constructed.
        DebugMessageCapture capture(true);
        PolygonStock stock;
        const PlanarMeshSolid none(nullptr);
        qnvPolygonIntersector intersector(PolygonParameters(none, stock));
        EXPECT_EQ(intersector.GetPolygonCount(), 0u);
        const auto lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("No planar contour for mesh-solid, ignoring!"), std::string::npos);
        // An intersector without polygons still accepts moves: even a flushed one reports no
        // change and leaves the stock alone.
        EXPECT_EQ(Bytes(Cut(intersector, AtX(-2.1f), AtX(1.9f), Flush::afterMove)), kUnchanged);
        EXPECT_TRUE(IsWhole(stock));
    }
    PolygonStock stock;
    const cadcam::qn2dContour<double> square = ClosedContour(Square());
    const PlanarMeshSolid mesh(&square);
    qnvPolygonIntersector intersector(PolygonParameters(mesh, stock));
    ASSERT_EQ(intersector.GetPolygonCount(), 1u);
    EXPECT_EQ(Bytes(Cut(intersector, AtX(-2.1f), AtX(1.9f), Flush::afterMove)), kChanged);
    ExpectSweptBox(stock, -2.1, 1.9);
}

TEST(PolygonIntersector, ContinuingMovesStayInOneRun)
{
    PolygonStock stock;
    const auto solid = ExtrudedSolid({Square()});
    qnvPolygonIntersector intersector(PolygonParameters(solid, stock));
    // The second move starts exactly where this one ends and goes on in the same direction, the
    // two conditions for staying in the run that the next test breaks one at a time.
    EXPECT_EQ(Bytes(Cut(intersector, AtX(-2.1f), AtX(-1.1f))), kBuffered);
    EXPECT_TRUE(intersector.GetLowerSweeper(0).IsStartCapDone());
    EXPECT_EQ(Bytes(Cut(intersector, AtX(-1.1f), AtX(-0.1f))), kBuffered);
    EXPECT_TRUE(IsWhole(stock)) << "no flush between the moves of a run";
    // The first move only sets up the checker and each later move of the run is checked against
    // it, so a run of n moves shows n - 1 checks.
    EXPECT_EQ(intersector.GetUndercutChecker().GetCheckCount(), 1)
        << "the second move was checked, not reset";
    EXPECT_TRUE(intersector.GetLowerSweeper(0).IsStartCapDone()) << "no start cap at the move border";
    EXPECT_TRUE(intersector.HasPendingCut());
    EXPECT_TRUE(intersector.Flush(true));
    EXPECT_FALSE(intersector.GetLowerSweeper(0).IsStartCapDone()) << "end cap written, a new run follows";
    // One box over both moves, with no material left standing at their border x = -1.1.
    ExpectSweptBox(stock, -2.1, -0.1);
}

TEST(PolygonIntersector, RunEndsAtSignChangeAndJumpWithTheFlushReported)
{
    // In the first case the second move begins where the first ended but runs back; in the second
    // it keeps the direction but begins at 0.9, a jump of 2 from -1.1. Either one is enough to end
    // the run.
    const struct
    {
        const char* name;
        Frame second[2];
        double firstRunEnd;
    } cases[] = {
        {"x travel turns back", {AtX(-1.1f), AtX(-2.6f)}, -1.1},
        {"jump", {AtX(0.9f), AtX(1.9f)}, -1.1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PolygonStock stock;
        const auto solid = ExtrudedSolid({Square()});
        qnvPolygonIntersector intersector(PolygonParameters(solid, stock));
        Cut(intersector, AtX(-2.1f), AtX(-1.1f));
        // The first run is written before the second move is swept, and that
        // change is reported with the buffered move.
        EXPECT_EQ(Bytes(Cut(intersector, c.second[0], c.second[1])), kBufferedAfterFlush);
        // The stock shows the first run alone. The second move is still buffered: when turning
        // back to -2.6, the part below -2.1 is not cut yet.
        ExpectSweptBox(stock, -2.1, c.firstRunEnd);
        EXPECT_EQ(intersector.GetUndercutChecker().GetCheckCount(), 0)
            << "a new run starts at the second move";
        // The sweeper already stands at the end of the second move, so that move has been swept
        // into the new run and was not dropped with the flush.
        EXPECT_TRUE(intersector.GetLowerSweeper(0).GetFrame().position == c.second[1].position);
        EXPECT_TRUE(intersector.Flush(true));
    }
    // A run whose flush changes nothing reports nothing of it.
    PolygonStock stock;
    const auto solid = ExtrudedSolid({Square()});
    qnvPolygonIntersector intersector(PolygonParameters(solid, stock));
    // Lifting the frames by 30 puts the square at heights 33 to 35, above the stock. The jump to
    // the next move still forces a flush, but it removes nothing, so the first result byte stays
    // false.
    const Frame high0(P3(-2.1f, 0.0f, 30.0f), FacingX()), high1(P3(-1.1f, 0.0f, 30.0f), FacingX());
    Cut(intersector, high0, high1);
    EXPECT_EQ(Bytes(Cut(intersector, AtX(0.9f), AtX(1.9f))), kBuffered);
}

TEST(PolygonIntersector, FlushFlagsReportTheChangeAlone)
{
    // The expected bytes and the expected state of the stock are kept apart because they can
    // disagree: the probe reports contact and yet leaves all nails whole.
    const struct
    {
        const char* name;
        Flush flush;
        bool cut;
        float z;
        ResultBytes expected;
        bool whole;
    } cases[] = {
        {"after move", Flush::afterMove, true, 0.0f, kChanged, false},
        {"immediately", Flush::immediately, true, 0.0f, kChanged, false},
        {"above the stock", Flush::afterMove, true, 30.0f, kUnchanged, true},
        // A probe that meets material reports it and leaves the stock as it is.
        {"report only", Flush::afterMove, false, 0.0f, kChanged, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PolygonStock stock;
        const auto solid = ExtrudedSolid({Square()});
        qnvPolygonIntersector intersector(PolygonParameters(solid, stock));
        const Frame a(P3(-2.1f, 0.0f, c.z), FacingX()), b(P3(1.9f, 0.0f, c.z), FacingX());
        EXPECT_EQ(Bytes(Cut(intersector, a, b, c.flush, c.cut)), c.expected);
        EXPECT_EQ(IsWhole(stock), c.whole);
        if (!c.whole)
            ExpectSweptBox(stock, -2.1, 1.9);
        // Holds for every row of the table, also for the probe and the miss: a move with a flush
        // flag leaves nothing behind for a later Flush to write.
        EXPECT_FALSE(intersector.HasPendingCut());
        EXPECT_FALSE(intersector.Flush(true)) << "nothing left pending";
        EXPECT_FALSE(intersector.GetUndercutChecker().IsResetPending()) << "the checker starts at that move";
    }
}

TEST(PolygonIntersector, SameParametersFollowTheMapRule)
{
    PolygonStock stock;
    const auto solid = ExtrudedSolid({Square()});
    qnvPolygonIntersectorParameters p = PolygonParameters(solid, stock);
    qnvPolygonIntersector intersector(p);
    EXPECT_TRUE(intersector.HasSameParameters(p));
    qnvPolygonIntersectorParameters other = p;
    other.options.offset = 0.5f;
    EXPECT_FALSE(intersector.HasSameParameters(other));
    // Starts again from the original parameters, so that the shared buffer is the only difference
    // and the offset changed above cannot cause the refusal.
    other = p;
    other.options.useSharedBuffer = true;
    EXPECT_FALSE(intersector.HasSameParameters(other));
}

namespace
{
using Moves = std::vector<std::pair<Frame, Frame>>;

// Every nail of a buffered run against the same moves flushed one by one:
// the same end heights (caps at the move borders lie inside the run).
void ExpectDeferralEquivalence(const std::vector<P2d>& polygon, const Moves& run)
{
    // Two stocks are cut from the same solid, one by a buffering intersector and one by an
    // intersector that writes after each move. They share no surface, so neither can hide a fault
    // in the other.
    PolygonStock buffered, immediate;
    const auto solid = ExtrudedSolid({polygon});
    qnvPolygonIntersector b(PolygonParameters(solid, buffered)), i(PolygonParameters(solid, immediate));
    for (const auto& move : run)
    {
        EXPECT_EQ(Bytes(Cut(b, move.first, move.second)), kBuffered);
        Cut(i, move.first, move.second, Flush::immediately);
    }
    // Shows that the moves really formed a single run: four moves must give 3 checks, eight must
    // give 7. If the run had been broken, the comparison below would say little about buffering.
    EXPECT_EQ(b.GetUndercutChecker().GetCheckCount(), int(run.size()) - 1) << "one run";
    b.Flush(true);
    int cut = 0;
    for (int x = 0; x < kN; ++x)
        for (int y = 0; y < kN; ++y)
        {
            const Intervals nb = buffered.Nail(x, y), ni = immediate.Nail(x, y);
            // Equal interval counts are asserted first, because the loop below indexes both lists
            // by the length of one.
            ASSERT_EQ(nb.size(), ni.size()) << "nail " << x << ", " << y;
            for (std::size_t k = 0; k < nb.size(); ++k)
            {
                EXPECT_NEAR(nb[k].first, ni[k].first, 1e-4) << "nail " << x << ", " << y;
                EXPECT_NEAR(nb[k].second, ni[k].second, 1e-4) << "nail " << x << ", " << y;
            }
            cut += nb.size() != 1;
        }
    EXPECT_GT(cut, 20);
}
} // namespace

TEST(PolygonIntersector, BufferedRunsEqualMovesWrittenOneByOne)
{
    {
        SCOPED_TRACE("straight sweep in four moves");
        const Quat q = Quat::FromAxisAngle(37.0f, 1.0f, 2.0f, 3.0f);
        Moves run;
        const P3 start(-1.0f, 0.5f, 5.0f), travel(2.0f, -0.6f, 0.8f);
        // Each quarter of the travel ends with the fraction the next one starts with, so the four
        // moves meet exactly.
        for (int k = 0; k < 4; ++k)
            run.emplace_back(Frame(start + travel * (k / 4.0f), q),
                             Frame(start + travel * ((k + 1) / 4.0f), q));
        ExpectDeferralEquivalence(Hexagon(0.3, 0.0, 1.2, 10.0), run);
    }
    {
        SCOPED_TRACE("helix thread in eight moves");
        // A thread profile in the plane through the helix axis, carried round
        // it tangentially: X travel keeps falling, Y travel rising.
        const std::vector<P2d> thread = {P2d(-0.6, 4.0), P2d(0.6, 4.0), P2d(0.0, 4.8)};
        // Nine frames bound the eight moves, and neighbouring moves use the very same frame, so
        // neither position nor orientation can jump between them.
        std::vector<Frame> frames;
        for (int k = 0; k <= 8; ++k)
        {
            // The angle runs from 10 to 80 degrees in steps of 8.75. Staying inside the first
            // quarter keeps the signs of the X and Y travel; past 90 degrees Y would turn back and
            // end the run. The rotation takes degrees, the sine and cosine radians.
            const float a = 10.0f + 70.0f * float(k) / 8.0f;
            const float r = a * 3.14159265f / 180.0f;
            frames.emplace_back(P3(3.0f * std::cos(r), 3.0f * std::sin(r), 0.4f * r),
                                Quat::FromAxisAngle(a, 0.0f, 0.0f, 1.0f));
        }
        Moves run;
        for (int k = 0; k < 8; ++k)
            run.emplace_back(frames[k], frames[k + 1]);
        ExpectDeferralEquivalence(thread, run);
    }
}

TEST(PolygonIntersector, InterleavedIntersectorsTogetherCutLikeOne)
{
    // Each division's intersector writes only its own rows.
    const Quat q = Quat::FromAxisAngle(37.0f, 1.0f, 2.0f, 3.0f);
    const Frame f0(P3(-1.0f, 0.5f, 5.0f), q), f1(P3(1.0f, -0.1f, 5.8f), q);
    const auto solid = ExtrudedSolid({Hexagon(0.3, 0.0, 1.2, 10.0)});
    PolygonStock single, divided;
    qnvPolygonIntersector one(PolygonParameters(solid, single));
    Cut(one, f0, f1, Flush::afterMove);
    constexpr int kDivisions = 3;
    // The surface needs a structure for each division before the first divided intersector is
    // built on it.
    divided.surface.GetIntersectionStructures().Resize(kDivisions);
    for (int k = 0; k < kDivisions; ++k)
    {
        qnvPolygonIntersectorParameters p = PolygonParameters(solid, divided);
        p.options.interleaving = FieldInterleaving(kDivisions, k);
        qnvPolygonIntersector part(p);
        // The local row count is (kN - k) / kDivisions rounded up, since division k owns rows k, k
        // + 3, k + 6 and so on. Ten rows would be shared out as 4, 3 and 3.
        EXPECT_EQ(part.GetSweepGrid().rowAxis.divisionScaling.count, (kN - k + kDivisions - 1) / kDivisions);
        // The part lives for one pass of the loop, so its rows are written with the move and not
        // left pending.
        Cut(part, f0, f1, Flush::afterMove);
    }
    int cut = 0;
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
        {
            // Exact equality again: the division of the rows may decide who writes a nail, but not
            // what is written.
            ASSERT_EQ(single.Nail(i, j), divided.Nail(i, j)) << "nail " << i << ", " << j;
            cut += single.Nail(i, j).size() != 1;
        }
    EXPECT_GT(cut, 20);
}

TEST(PolygonIntersector, WarmMovesAllocateNothing)
{
    // The same buffered run and flushed moves twice: the second pass finds
    // every buffer, node block and nail already sized.
    const Quat q = Quat::FromAxisAngle(37.0f, 1.0f, 2.0f, 3.0f);
    PolygonStock stock;
    const auto solid = ExtrudedSolid({Hexagon(0.3, 0.0, 1.2, 10.0), Square()});
    // Stock and intersector are created outside the counted loop and serve both passes. Building
    // them inside would allocate in each pass and the second count could not be zero.
    qnvPolygonIntersector intersector(PolygonParameters(solid, stock));
    std::size_t counts[2] = {0, 0};
    for (std::size_t& count : counts)
    {
        // A fresh counter for each pass, read before it goes out of scope, keeps the two counts
        // separate.
        testsupport::AllocationCounter counter;
        for (int k = 0; k < 4; ++k)
            Cut(intersector, Frame(P3(-1.0f + 0.5f * k, 0.5f, 5.0f), q),
                Frame(P3(-0.5f + 0.5f * k, 0.5f, 5.2f), q));
        intersector.Flush(true);
        Cut(intersector, AtX(-2.1f), AtX(1.9f), Flush::afterMove);
        Cut(intersector, AtX(1.9f), AtX(-2.1f), Flush::immediately);
        count = counter.Count();
    }
    // The first pass must allocate, otherwise a counter that does not work would let the zero
    // expected of the second pass succeed.
    EXPECT_GT(counts[0], 0u) << "the counter counts";
    EXPECT_EQ(counts[1], 0u);
}
} // namespace polygon_intersector_test
