// The three-axis road of mesh-defined tools: marking, decomposition and the
// sweep of the convex pieces into the nails, driven through SimulateMove on
// real stocks. The oracle casts every nail line through the placed tool
// mesh at 1,000 poses per move and compares the union of the inside
// intervals with what the stock lost, in all three directions of the
// three-direction stock and on the 3-axis stock; 1 and 4 divisions on as
// many threads give the same nails.
// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not); this unit compiles alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "DiagnosticsTestSupport.h"
#include "EngineToolTestSupport.h"
#include "SettingsTestSupport.h"
#include "MeshToolStepSupport.h"

#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/meshcut/qnvMeshToolElementMesh.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>
#include <qnArdevalCore/meshcut/qnvMeshToolSweep.h>
#include <qnArdevalCore/meshproc/qnvOpenMeshHelpers.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvMillingMap.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <exception>
#include <map>
#include <random>

namespace mesh_tool_simulation_test
{
namespace
{
using namespace Ardeval;
using meshtoolstep::Frame;
using meshtoolstep::Point;
using meshtoolstep::Quat;
namespace sim = qnvMeshToolSimulation;
using Result = qnvMoveIntersection::Result;

// Install keys the milling map with this id and ParametersFor hands the same id to SimulateMove,
// so the two must agree for a move to find its tool. The value needs more than 32 bits: cut down
// to its low half it would read 3.
constexpr std::uint64_t kElement = (std::uint64_t(7) << 32) | 3u;

// The profile runs from the lower pole to the upper one, the order Revolve needs for faces that
// look outwards. The centre lies at the tool origin, while BallEnd and TorusEnd have their tip
// there. With 40 segments and 26 arc steps there are 25 rings, so 2 + 40 * 25 = 1002 vertices and
// 2000 triangles.
meshtoolstep::Triangles Sphere(float r, int segments, int arcSteps)
{
    std::vector<std::pair<float, float>> p;
    for (int k = 0; k <= arcSteps; ++k)
    {
        const float a = -0.5f * 3.14159265f + 3.14159265f * float(k) / float(arcSteps);
        // Revolve takes just the height of the first and last profile points and sets them on the
        // axis itself. The explicit zero says the same and avoids the tiny rest that cos leaves at
        // a rounded half pi.
        p.emplace_back(k == 0 || k == arcSteps ? 0.0f : r * std::cos(a), r * std::sin(a));
    }
    return meshtoolstep::Revolve(p, segments);
}

// Declared without a general body: the two specialisations below cover the three-direction stock
// and the 3-axis stock. The map is looked up per interleaving, so an entry made for division (4,
// 0) is not the one that division (4, 1) reads.
template <class TStock> MillingMap& MapOf(TStock& stock, const FieldInterleaving& il);
template <> MillingMap& MapOf(qnvExtFieldWorkpiece& stock, const FieldInterleaving& il)
{
    return stock.GetExtFieldStructures().Get(il).GetMillingMap();
}
template <> MillingMap& MapOf(qnvFieldWorkpiece& stock, const FieldInterleaving& il)
{
    return stock.GetFieldStructures().Get(il).GetMillingMap();
}

// Builds two separate meshes from the same triangles, one for each mesh field of the entry. The
// returned reference points into the stock's own map, so it must not outlive the stock.
template <class TStock>
MillingMapEntry& Install(TStock& stock, const FieldInterleaving& il, const meshtoolstep::Triangles& tool,
                         bool withTolerance = true)
{
    MillingMapKey key;
    key.id = ToolElementUniqueId::FromElementId(kElement);
    MillingMapEntry& entry = MapOf(stock, il)[key];
    entry.mesh = meshtoolstep::MakeToolMesh(tool, withTolerance, 0.01f);
    entry.sweepMesh = meshtoolstep::MakeToolMesh(tool, withTolerance, 0.01f);
    return entry;
}

// The parameters keep the addresses of the trace and the stock, so both must live until
// SimulateMove has returned.
sim::Parameters ParametersFor(qnvWorkpiece& stock, const qnvGeneralLinearToolTrace& trace, const FieldInterleaving& il,
                              std::int32_t moveIndex = 5)
{
    sim::Parameters p;
    p.piece.trace = &trace;
    p.elementId = kElement;
    p.interleaving = il;
    p.stock = &stock;
    p.stamp.moveIndex = moveIndex;
    p.toolTolerance = 1e-4f;
    return p;
}

// Every division on a thread of its own, as the parallel move simulation runs them.
Result RunMove(qnvWorkpiece& stock, const Frame& s, const Frame& e, int divisions, bool cut = true,
               std::int32_t moveIndex = 5)
{
    // One trace on the caller's stack serves the whole team. It outlives the parallel region, as
    // the pointers in the threads' parameters require.
    const qnvGeneralLinearToolTrace trace(s, e);
    Result merged;
    // OpenMP does not let an exception leave a parallel region. The threads therefore store it
    // here and it is thrown again after the join, so a test sees the original exception.
    std::exception_ptr error;
#pragma omp parallel num_threads(divisions)
    {
        try
        {
            // The thread number is the division's index, so the team needs exactly as many threads
            // as there are divisions. ExtRun must have installed the tool under the same pairs
            // (divisions, k).
            sim::Parameters p = ParametersFor(stock, trace, FieldInterleaving(divisions, omp_get_thread_num()), moveIndex);
            p.removesMaterial = cut;
            const Result r = sim::SimulateMove(p);
#pragma omp critical(meshToolSimulationTestMerge)
            merged.Merge(r);
        }
        catch (...)
        {
#pragma omp critical(meshToolSimulationTestMerge)
            // The critical section has the same name as the one around Merge, so the results and
            // the error share one lock. If several threads throw, the last one stored is the one
            // rethrown.
            error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
    return merged;
}

// A block of 16 x 16 x 10 with nails 0.25 apart and one tool entry per division. The division
// count given here must be the one later passed to RunMove, because the entries are found by the
// pair of count and index.
struct ExtRun
{
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    int divisions;
    ExtRun(int d, const meshtoolstep::Triangles& tool) : divisions(d)
    {
        stock = meshtoolstep::MakeBlockStock({0, 0, 0}, {16, 16, 10}, 0.25f);
        if (d > 1)
            stock->SetInterleaving(std::uint64_t(d), true);
        for (int k = 0; k < d; ++k)
            Install(*stock, FieldInterleaving(d, k), tool);
    }
};

// The moves form a chain, each starting where the one before ended. Both frames keep the default
// orientation, so these are pure translations. End points stay 4 or more from the side faces,
// while z from 6.5 to 11 lies around the block's top at 10, so a move can cut deep or miss.
std::vector<std::pair<Frame, Frame>> RandomMoves(std::mt19937& random, int count)
{
    std::uniform_real_distribution<float> xy(4.0f, 12.0f), z(6.5f, 11.0f);
    std::vector<std::pair<Frame, Frame>> moves;
    // The first start lies between z 9.5 and 14, so a tool with its tip at the origin begins at
    // most 0.5 below the top. The oracle casts the start pose too, so a start inside the material
    // is still compared rightly.
    Point at(xy(random), xy(random), z(random) + 3.0f);
    for (int k = 0; k < count; ++k)
    {
        const Point next(xy(random), xy(random), z(random));
        moves.emplace_back(Frame(at, Quat()), Frame(next, Quat()));
        at = next;
    }
    return moves;
}

TEST(MeshToolSimulation, SweptNailsMatchTheCastOracleInAllThreeDirections)
{
    struct Shape
    {
        const char* name;
        meshtoolstep::Triangles triangles;
        float chord;
    };
    // The chord values bound how far the facets stray from the round shape. A ring of radius 3
    // with 40 segments strays 3 * (1 - cos(pi / 40)) = 0.00925, just under 0.01, and the arc steps
    // of both shapes stray less.
    const Shape shapes[] = {{"sphere", Sphere(3.0f, 40, 26), 0.01f},
                            {"torus end", meshtoolstep::TorusEnd(3.0f, 1.0f, 8.0f, 40, 8), 0.01f}};
    std::mt19937 random(21);
    for (const Shape& shape : shapes)
    {
        SCOPED_TRACE(shape.name);
        ExtRun run(1, shape.triangles);
        // Taken once before the first move: Compare works on the sum of the three moves, whereas
        // the copy inside the loop only tells whether a single move cut.
        const auto initial = meshtoolstep::ReadNails(*run.stock);
        const auto moves = RandomMoves(random, 3);
        float longest = 0.0f;
        int cutting = 0;
        for (const auto& m : moves)
        {
            const auto before = meshtoolstep::ReadNails(*run.stock);
            const Result r = RunMove(*run.stock, m.first, m.second, 1);
            EXPECT_EQ(0u, r.flags & Result::kBuffered);
            // A random move may pass above what earlier moves left: only a
            // move that removed material must report the three-axis sweep.
            if (!(before == meshtoolstep::ReadNails(*run.stock)))
            {
                ++cutting;
                EXPECT_NE(0u, r.flags & 64u);
            }
            const Point d = m.second.position - m.first.position;
            longest = std::max(longest, std::sqrt(d.Dot(d)));
        }
        // Guards against a run in which hardly anything is cut and the comparison below would pass
        // without showing much.
        EXPECT_GE(cutting, 2);
        const auto cut = meshtoolstep::ReadNails(*run.stock);
        auto tool = meshtoolstep::MakeToolMesh(shape.triangles);
        const auto swept = meshtoolstep::CastSweep(*run.stock, *tool, moves, 1000);
        // The oracle's poses lie up to longest / 1000 apart, so its union can fall short of the
        // true sweep by about that much. For a longest move of 9 the slack is 0.01 + 0.009 + 0.001
        // = 0.02.
        const auto c = meshtoolstep::Compare(initial, cut, swept, shape.chord + longest / 1000.0f + 1e-3f);
        EXPECT_GT(c.nailsChecked, 1000);
        EXPECT_EQ(0, c.nailsFailed) << "worst miss " << c.worstMiss;
        // The total covers what the count of failed nails leaves out: nails that Compare files as
        // grazing, and a small one-sided shift that stays within the slack on each nail.
        EXPECT_NEAR(c.removedOracle, c.removedStock, 0.01 * c.removedOracle);
    }
}

TEST(MeshToolSimulation, FourDivisionsOnFourThreadsCutWhatOneDoes)
{
    std::mt19937 random(5);
    const auto tool = meshtoolstep::BallEnd(2.5f, 10.0f, 32, 8);
    const auto moves = RandomMoves(random, 4);
    ExtRun one(1, tool), four(4, tool);
    for (const auto& m : moves)
    {
        RunMove(*one.stock, m.first, m.second, 1);
        RunMove(*four.stock, m.first, m.second, 4);
    }
    // The comparison is exact, without a tolerance. Splitting the nails over divisions may
    // therefore not change the arithmetic on a single nail, nor leave a nail out or cut it
    // differently at a division's border.
    EXPECT_TRUE(meshtoolstep::ReadNails(*one.stock) == meshtoolstep::ReadNails(*four.stock));
}

TEST(MeshToolSimulation, ThreeAxisStockTopsFollowTheOracle)
{
    const auto triangles = meshtoolstep::BallEnd(2.5f, 10.0f, 32, 8);
    qnvFieldWorkpiece field;
    field.InitializeFromGeometry(qnvInitStockCube(Point(0, 0, 0), Point(16, 16, 10)), 0.0f, qnvFieldWorkpiece::Box(),
                                 0.25f, qnvFieldWorkpiece::Box());
    Install(field, FieldInterleaving(1, 0), triangles);
    std::mt19937 random(8);
    const auto moves = RandomMoves(random, 3);
    for (const auto& m : moves)
    {
        const Result r = RunMove(field, m.first, m.second, 1);
        // The first test lets a move pass over the block, but here each of the three moves must
        // cut, so the seed matters: another one may give a move that meets no material.
        EXPECT_NE(0u, r.flags & 1u);
        EXPECT_TRUE(r.changedBox.IsInitialized());
    }
    // The oracle: the exact ball end at 1,000 poses per move, its lowest
    // point over each nail line; the mesh is inscribed within its chord error.
    const float radius = 2.5f, chord = radius * (1.0f - std::cos(3.14159265f / 16.0f)) + 0.01f;
    const auto& hf = field.GetHeightField();
    int failed = 0, lowered = 0;
    float worst = 0.0f;
    for (int j = 0; j < hf.GetCountY(); ++j)
        for (int i = 0; i < hf.GetCountX(); ++i)
        {
            const float x = hf.GetScalingX().origin + float(i) * hf.GetScalingX().spacing;
            const float y = hf.GetScalingY().origin + float(j) * hf.GetScalingY().spacing;
            // Starts at the block's top, so a nail no pose reaches keeps 10. The contact distance
            // belongs to the pose that gave the lowest height and decides below whether the nail
            // is judged.
            float expected = 10.0f, contact = 0.0f;
            for (const auto& m : moves)
                for (int k = 0; k <= 1000; ++k)
                {
                    const Point c = m.first.position + (m.second.position - m.first.position) * (float(k) / 1000.0f);
                    const float d2 = (c.x - x) * (c.x - x) + (c.y - y) * (c.y - y);
                    // The tool origin is the tip, so the ball's centre lies one radius above it.
                    // With the tip at z 7 and a nail 1.5 from the axis the height is 7 + 2.5 -
                    // sqrt(6.25 - 2.25) = 7.5. Lines outside the radius get a height too large to
                    // win.
                    const float z = d2 <= radius * radius ? c.z + radius - std::sqrt(radius * radius - d2) : 1e9f;
                    if (z < expected)
                        expected = z, contact = std::sqrt(d2);
                }
            expected = std::max(expected, 0.0f);
            // Nail heights are stored relative to the field's base height, which is added before
            // comparing with world coordinates.
            const float actual = field.GetNail(i, j).height + hf.GetBaseHeight();
            // Where the ball meets the line steeply the inscribed mesh stays apart by more than its chord.
            if (contact > 0.9f * radius)
                continue;
            // Counts nails the oracle lowers by more than the permitted error, so that the check
            // of 100 below proves real cutting and not rounding at the top.
            lowered += expected < 10.0f - chord;
            const float miss = std::fabs(std::min(actual, 10.0f) - expected);
            worst = std::max(worst, miss);
            // The limit is 2.5 * (1 - cos(pi / 16)) + 0.01, about 0.058. It takes the full arc
            // step of 11.25 degrees where the facet's half step would give 0.012, so it leaves
            // room for more than the facets alone.
            failed += miss > chord;
        }
    EXPECT_GT(lowered, 100);
    EXPECT_EQ(0, failed) << "worst " << worst;
}

TEST(MeshToolSimulation, FlagsOfTheThreeAxisRoad)
{
    const auto tool = meshtoolstep::BallEnd(2.0f, 8.0f, 24, 6);
    {
        SCOPED_TRACE("in the air");
        ExtRun run(1, tool);
        const auto before = meshtoolstep::ReadNails(*run.stock);
        const Result r = RunMove(*run.stock, Frame(Point(5, 5, 20), Quat()), Frame(Point(9, 5, 20), Quat()), 1);
        // Compared as a whole and not bit by bit: with the tip at z 20 over a top at 10, no flag
        // at all may be set.
        EXPECT_EQ(0u, r.flags);
        EXPECT_FALSE(r.changedBox.IsInitialized());
        EXPECT_TRUE(before == meshtoolstep::ReadNails(*run.stock));
    }
    {
        SCOPED_TRACE("a cut, marker byte clear");
        ExtRun run(1, tool);
        // The second Install goes to the same key and replaces the meshes ExtRun made by ones with
        // createdWithTolerance false. The loop runs once, for the one division there is.
        for (int k = 0; k < 1; ++k)
            Install(*run.stock, FieldInterleaving(1, 0), tool, false);
        const Result r = RunMove(*run.stock, Frame(Point(5, 5, 12), Quat()), Frame(Point(9, 5, 8), Quat()), 1);
        EXPECT_EQ(1u | 4u | 64u, r.flags);
        ASSERT_TRUE(r.changedBox.IsInitialized());
        // The tool meets the block's top at x 7 - 2 and leaves at 9 + 2.
        EXPECT_GE(r.changedBox.GetMin().x, 4.5f);
        // The tip falls from z 12 to 8 while x goes from 5 to 9, so it reaches the top at z 10
        // halfway, at x 7. The box must begin there or further left.
        EXPECT_LE(r.changedBox.GetMin().x, 7.0f);
        // At the end the tip is at z 8 and the ball's widest circle at z 10, level with the
        // block's top. The cut thus reaches x 9 + 2 = 11.
        EXPECT_GE(r.changedBox.GetMax().x, 10.5f);
        EXPECT_GE(r.changedBox.GetMax().z, 10.0f);
        EXPECT_LE(r.changedBox.GetMin().z, 8.5f);
    }
    {
        SCOPED_TRACE("a check changes nothing and reports the material met");
        ExtRun run(1, tool);
        const auto before = meshtoolstep::ReadNails(*run.stock);
        const Result r = RunMove(*run.stock, Frame(Point(5, 5, 12), Quat()), Frame(Point(9, 5, 8), Quat()), 1, false);
        EXPECT_NE(0u, r.flags & 1u);
        EXPECT_TRUE(before == meshtoolstep::ReadNails(*run.stock));
    }
    {
        SCOPED_TRACE("a zero move");
        ExtRun run(1, tool);
        // The plunge to z 9 clears the tool's volume at the end pose. The next move starts and
        // ends there, so it has no direction to sweep along and nothing left to remove.
        RunMove(*run.stock, Frame(Point(5, 5, 12), Quat()), Frame(Point(5, 5, 9), Quat()), 1);
        const auto before = meshtoolstep::ReadNails(*run.stock);
        const Result r = RunMove(*run.stock, Frame(Point(5, 5, 9), Quat()), Frame(Point(5, 5, 9), Quat()), 1);
        EXPECT_EQ(0u, r.flags & 2u);
        EXPECT_TRUE(before == meshtoolstep::ReadNails(*run.stock)) << "the full volume there is already gone";
    }
}

TEST(MeshToolSimulation, TooManyMovesArriveAsTheExceptionItself)
{
    const auto tool = meshtoolstep::BallEnd(2.0f, 8.0f, 24, 6);
    // With four divisions the exception also has to get out of the team, which RunMove does by
    // storing and rethrowing it.
    for (const int divisions : {1, 4})
    {
        SCOPED_TRACE(divisions);
        ExtRun run(divisions, tool);
        const auto before = meshtoolstep::ReadNails(*run.stock);
        // The limit is 2^30 - 2, so 2^30 - 1 is the first index refused. The move after it uses
        // the limit itself on the same stock and must cut, which shows both that the bound is
        // inclusive and that the refusal leaves the stock usable.
        EXPECT_EQ("Cannot handle more than 1073741822 moves!",
                  enginetooltest::ErrorText(
                      [&] {
                          RunMove(*run.stock, Frame(Point(5, 5, 14), Quat()), Frame(Point(9, 5, 8), Quat()),
                                  divisions, true, 1073741823);
                      }));
        // The stamp of the largest index is written.
        const Result r = RunMove(*run.stock, Frame(Point(5, 5, 14), Quat()), Frame(Point(9, 5, 8), Quat()), divisions,
                                 true, 1073741822);
        EXPECT_NE(0u, r.flags & 1u);
    }
}

TEST(MeshToolSimulation, EmptyMeshAndMissingMesh)
{
    ExtRun run(1, meshtoolstep::BallEnd(2.0f, 8.0f, 12, 3));
    MillingMapKey key;
    key.id = ToolElementUniqueId::FromElementId(kElement);
    // The key is the one ExtRun installed under, so this is the existing entry. Only its mesh is
    // replaced; sweepMesh still holds the ball end.
    MillingMapEntry& entry = MapOf(*run.stock, FieldInterleaving(1, 0))[key];
    entry.mesh = meshtoolstep::MakeToolMesh(meshtoolstep::Triangles(), false, 0.01f);
    const Result r = RunMove(*run.stock, Frame(Point(5, 5, 12), Quat()), Frame(Point(9, 5, 8), Quat()), 1);
    // An empty mesh is not an error: the move returns normally and the bit for a changed stock
    // stays clear. A null mesh, in contrast, ends in an exception.
    EXPECT_EQ(4u, r.flags);
    entry.mesh = misc::qnAutoPointer<qnvMeshToolElementMesh>();
    EXPECT_EQ("Accessing QN_NULL pointer",
              enginetooltest::ErrorText(
                  [&] { RunMove(*run.stock, Frame(Point(5, 5, 12), Quat()), Frame(Point(9, 5, 8), Quat()), 1); }));
}

// The bounds map against an ordered map: keys of a few rows (neighbours and
// colliding slots), the table grown and emptied region after region.
TEST(MeshToolSimulation, NailBoundsMapFindsEveryKeyThroughGrowthAndEmptying)
{
    NailBoundsMap map;
    std::mt19937 random(3);
    // The counts jump up and down on purpose: after a region of 3000 or 20000 the same map must
    // serve 7, none and 500 keys without finding remains of the larger one.
    for (const int count : {1, 40, 3000, 7, 20000, 0, 500})
    {
        std::map<std::int64_t, float> oracle;
        // std::map sorts its keys, so the order in which they first came is kept apart and checked
        // against the iteration below.
        std::vector<std::int64_t> order;
        std::uniform_int_distribution<std::int64_t> key(0, std::max<std::int64_t>(1, 2 * count));
        for (int k = 0; k < 3 * count; ++k)
        {
            // Row-major keys 1001 apart, as a direction's nails are numbered.
            const std::int64_t nail = key(random) % 97 + 1001 * (key(random) % 211);
            const auto found = map.FindOrAdd(nail);
            ASSERT_EQ(oracle.count(nail) == 0, found.second) << nail;
            if (found.second)
            {
                // The largest key is 96 + 1001 * 210 = 210306, below 2^24, so a float holds it
                // exactly and the equality checks are sound.
                found.first->min = float(nail);
                oracle[nail] = float(nail);
                order.push_back(nail);
            }
            else
                ASSERT_EQ(oracle[nail], found.first->min);
        }
        ASSERT_EQ(oracle.size(), map.size());
        std::size_t k = 0;
        for (const auto& item : map)
        {
            // Iteration follows first insertion and not the slot order, which would change
            // whenever the table grows.
            ASSERT_EQ(order[k++], item.first) << "the order the keys came";
            EXPECT_EQ(float(item.first), item.second.min);
        }
        map.clear();
        EXPECT_TRUE(map.empty());
    }
}

TEST(MeshToolSimulation, NailBoundsKeepTheLowestAndHighestHit)
{
    auto stock = meshtoolstep::MakeBlockStock({0, 0, 0}, {4, 4, 4}, 0.5f);
    qnvExtFieldRenderUpdateProxy proxy;
    NailBoundsContext context(*stock, 2, FieldInterleaving(1, 0), proxy, qnvMoveIntersection::MoveStamp(), 0.0f);
    const float a[3] = {0, 0, 1}, b[3] = {0, 1, 0}, c[3] = {1, 0, 0};
    context.AddHit(1, 2, 3.0f, a);
    context.AddHit(1, 2, 1.0f, b);
    context.AddHit(1, 2, 5.0f, c);
    // Repeats the lowest height with another normal. normalMin[1] is 1 only if b from the first
    // hit at this height stays, so an equal hit must not replace it; the last call checks the same
    // for the highest.
    context.AddHit(1, 2, 1.0f, c);
    context.AddHit(1, 2, 5.0f, a);
    ASSERT_EQ(1u, context.GetBounds().size());
    const NailBounds& n = context.GetBounds().begin()->second;
    EXPECT_EQ(1.0f, n.min);
    EXPECT_EQ(5.0f, n.max);
    EXPECT_EQ(1.0f, n.normalMin[1]);
    EXPECT_EQ(1.0f, n.normalMax[0]);
    // A nail crossed at one height only is not written.
    context.AddHit(2, 2, 2.0f, a);
}
} // namespace
} // namespace mesh_tool_simulation_test

namespace mesh_tool_simulation_test
{
namespace
{
TEST(MeshToolSimulation, FiveAxisRoadFromMaterialReportsTheFullVolume)
{
    const auto tool = meshtoolstep::BallEnd(2.0f, 8.0f, 24, 6);
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const int old = settings.m_MeshTools.value;
    // The setting is global to the process, so the old value is put back at the end for the tests
    // that follow. With 2 even a move without rotation takes the five-axis steps.
    settings.m_MeshTools.value = 2;
    for (const int divisions : {1, 4})
    {
        SCOPED_TRACE(divisions);
        ExtRun run(divisions, tool);
        const auto before = meshtoolstep::ReadNails(*run.stock);
        // A pure translation, starting inside the block: the five-axis steps all the same.
        const Result r = RunMove(*run.stock, Frame(Point(5, 5, 8), Quat()), Frame(Point(9, 5, 8), Quat()), divisions);
        EXPECT_NE(0u, r.flags & 2u) << "buffered: only the five-axis steps buffer";
        EXPECT_NE(0u, r.flags & 1u) << "the full volume changed the stock";
        ASSERT_TRUE(r.changedBox.IsInitialized());
        // The start has its tip at x 5, z 8 and radius 2, so the volume there reaches down to x 3.
        // A box made of the later steps alone could begin further right.
        EXPECT_LE(r.changedBox.GetMin().x, 3.5f) << "the start's full volume is in the box";
        EXPECT_FALSE(before == meshtoolstep::ReadNails(*run.stock));
    }
    settings.m_MeshTools.value = old;
}
} // namespace
} // namespace mesh_tool_simulation_test

namespace mesh_tool_simulation_test
{
namespace
{
TEST(MeshToolSimulation, DecompositionsStayOnlyWhenManyFacesAreActiveAndTheStepsAreTimed)
{
    const auto tool = meshtoolstep::BallEnd(2.0f, 4.0f, 24, 6);
    ExtRun run(1, tool);
    MillingMapKey key;
    key.id = ToolElementUniqueId::FromElementId(kElement);
    MillingMapEntry& entry = MapOf(*run.stock, FieldInterleaving(1, 0))[key];
    // The profile table is shared by the whole process, so it is emptied first and the call counts
    // below come from these two moves.
    ClearProfileTable();
    // Submerged: every face facing the move meets material, half the mesh.
    RunMove(*run.stock, Frame(Point(4, 5, 3), Quat()), Frame(Point(8, 5, 3), Quat()), 1);
    EXPECT_EQ(3u, entry.decompositions.size());
    // Grazing the top: a few faces only, released after the sweep.
    RunMove(*run.stock, Frame(Point(4, 12, 9.8f), Quat()), Frame(Point(8, 12, 9.8f), Quat()), 1);
    // The tip at 9.8 dips 0.2 into the block, a footprint of radius sqrt(2 * 2 * 0.2 - 0.04),
    // about 0.87. At y 12 the material is untouched by the first channel, which spans y 3 to 7.
    EXPECT_TRUE(entry.decompositions.empty());
    for (const char* name : {"3xMT", "3xMT Decompose", "3xMT subtract", "MT full volume subtraction"})
        EXPECT_GT(GetProfileEntry(name).Calls, 0) << name;
}
} // namespace
} // namespace mesh_tool_simulation_test

namespace mesh_tool_simulation_test
{
namespace
{
TEST(MeshToolSimulation, TurningModeOnFourDivisionsReturnsWhenOneDivisionIsFree)
{
    // The rotational field is made on demand: every division meets at its
    // barriers although only some rows lie under the tool.
    const auto tool = meshtoolstep::BallEnd(0.1f, 2.0f, 12, 3);
    ExtRun run(4, tool);
    run.stock->GetTurningSpindleState().mode = 1;
    // The tool of radius 0.1 is thinner than the nail spacing of 0.25, so some divisions have no
    // row to work on. One that returned without meeting the barriers would leave the others
    // waiting, and the test would hang instead of failing.
    const Result r = RunMove(*run.stock, Frame(Point(5, 5.0f, 9.95f), Quat()), Frame(Point(5.5f, 5.0f, 9.95f), Quat()), 4);
    EXPECT_EQ(0u, r.flags & 2u);
    EXPECT_TRUE(run.stock->GetRotationalFieldInstance().HasField());
}
} // namespace
} // namespace mesh_tool_simulation_test

namespace mesh_tool_simulation_test
{
namespace
{
TEST(MeshToolSimulation, FiveAxisChoiceIsLoggedWhenAsked)
{
    const auto tool = meshtoolstep::BallEnd(2.0f, 6.0f, 12, 3);
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const bool show = settings.m_ShowDebugMessages.value, debug = settings.m_DebugMoveIntersection.value;
    settings.m_ShowDebugMessages.value = true;
    settings.m_DebugMoveIntersection.value = true;
    {
        ExtRun run(1, tool);
        settingstest::DebugCapture capture;
        // Both moves pass above the block's top at 10, so nothing is cut and just the choice is
        // logged. Equal orientations give 0, and the second move, which ends tilted, gives 1.
        RunMove(*run.stock, Frame(Point(5, 5, 12), Quat()), Frame(Point(9, 5, 12), Quat()), 1);
        const Quat tilt = Quat::FromAxisAngle(10.0f, 1, 0, 0);
        RunMove(*run.stock, Frame(Point(5, 5, 30), Quat()), Frame(Point(9, 5, 30), tilt), 1);
        EXPECT_EQ((std::vector<std::string>{"performing5AxisMotion=0", "performing5AxisMotion=1"}),
                  diagtest::DebugLineTexts(capture.Text()));
    }
    settings.m_ShowDebugMessages.value = show;
    settings.m_DebugMoveIntersection.value = debug;
}
} // namespace
} // namespace mesh_tool_simulation_test
