// The revolved road on the three-direction stock: a ball end mill cut along
// a table of moves through the list surfaces' two-sided intersectors, every
// nail of every direction against a plain interval model that subtracts,
// move by move, what the swept tool covers on that nail line (the solid
// oracle, solved in the surface's own axes); and the road's skip, cache,
// failure and orientation cases.
#include "Oracles/NailIntervalOracle.h"
#include "Oracles/SweptSolidOracle.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace list_surface_revolved_road_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
constexpr float kRadius = 2.0f;
constexpr float kLength = 10.0f;
constexpr float kSpacing = 0.5f;
constexpr float kTop = 8.0f;

using roadtest::At;

using roadtest::Tilted;

struct Fixture : roadtest::ExtFieldRoadSetup
{
    explicit Fixture(bool allDirections)
        : ExtFieldRoadSetup(enginetooltest::BallEnd(kRadius, kLength), 10.0f, kTop, kSpacing, allDirections)
    {
        parameters.stamp.moveIndex = 3;
    }

    mi::Result Cut(const MATH::Frame<float>& a, const MATH::Frame<float>& b)
    {
        traces.emplace_back(a, b);
        const mi::LinearizedToolTraceSegment piece{&traces.back(), chordTolerance};
        ++parameters.stamp.moveIndex;
        return mi::IntersectMove_Revolved(piece, traces.back(), parameters);
    }

    std::size_t CachedIntersectors(int direction)
    {
        return stock.GetSurface(direction)
            .GetIntersectionStructures()
            .Get(FieldInterleaving())
            .GetSolidIntersectorMap()
            .GetEntryCount();
    }

    std::vector<qnvGeneralLinearToolTrace> traces;
    float chordTolerance = 0.0f;
};

using roadtest::ScopedInt;

double Axis(const Point& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

// A world point or direction in the axes of nail direction d.
sioracle::Vec3 InSurfaceAxes(const Point& p, int d)
{
    return {Axis(p, (d + 1) % 3), Axis(p, (d + 2) % 3), Axis(p, d)};
}

struct ToolMove
{
    Point start, end;
    bool tilted;
};

// What the ball end mill covers on the nail line (u, v) of direction d along
// one move: the tip half of the ball and the shank above its centre.
sioracle::Envelope Covered(const ToolMove& m, int d, double u, double v)
{
    qnvRevolvedLinearToolTrace revolved;
    const qnvGeneralLinearToolTrace trace(m.tilted ? Tilted(m.start) : At(m.start),
                                          m.tilted ? Tilted(m.end) : At(m.end));
    trace.ToRevolvedLinearTrace(revolved);
    const Point a = revolved.GetStoredStartDirection();
    const Point c0 = m.start + a * kRadius, c1 = m.end + a * kRadius;
    const std::vector<sioracle::SolidMove> moves{{InSurfaceAxes(c0, d), InSurfaceAxes(c1, d)}};
    const sioracle::Vec3 axis = InSurfaceAxes(a, d);
    const sioracle::SolidElement ball{sioracle::SolidElement::halfSphere, kRadius, kRadius, 0.0};
    const sioracle::SolidElement shank{sioracle::SolidElement::frustum, kRadius, kRadius, kLength - kRadius};
    const sioracle::Envelope b = sioracle::SweptEnvelope(ball, axis, moves, u, v);
    const sioracle::Envelope s = sioracle::SweptEnvelope(shank, axis, moves, u, v);
    if (!b.covered)
        return s;
    if (!s.covered)
        return b;
    // The tool is convex: its sweep meets the line in one interval.
    return {true, std::min(b.lowest, s.lowest), std::max(b.highest, s.highest)};
}

struct NailModel
{
    int i, j;
    double u, v;
    oracle::NailIntervalOracle model;
    bool border = false;
};

// The nails of direction d before the cut.
std::vector<NailModel> ModelsOf(const qnvListSurface& surface)
{
    std::vector<NailModel> models;
    for (int j = 0; j < surface.GetCountV(); ++j)
        for (int i = 0; i < surface.GetCountU(); ++i)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            models.push_back(
                {i, j, surface.GetScalingU().origin + i * surface.GetScalingU().spacing,
                 surface.GetScalingV().origin + j * surface.GetScalingV().spacing,
                 nail != nullptr ? oracle::NailIntervalOracle(*nail) : oracle::NailIntervalOracle()});
        }
    return models;
}

struct CutCase
{
    const char* name;
    std::vector<ToolMove> moves;
};

// Checks every nail of every direction in use; returns the number of nails
// the cut changed per direction.
std::vector<int> ExpectOracleNails(Fixture& f, const CutCase& c,
                                   const std::vector<std::vector<NailModel>>& before)
{
    f.stock.FlushPendingCuts();
    std::vector<int> changed(before.size(), 0);
    for (int d = 0; d < int(before.size()); ++d)
    {
        if (before[d].empty())
            continue;
        const qnvListSurface& surface = f.stock.GetSurface(d);
        const float base = surface.GetBaseOffset();
        int compared = 0, faults = 0;
        std::string first;
        for (NailModel n : before[d])
        {
            const std::vector<std::pair<float, float>> initial = n.model.Intervals();
            for (const ToolMove& m : c.moves)
            {
                const sioracle::Envelope e = Covered(m, d, n.u, n.v);
                // A line the rim grazes may go either way in float.
                for (int k = 0; k < 4 && !n.border; ++k)
                {
                    const double a = k * 1.5707963267948966 + 0.7853981633974483;
                    n.border = Covered(m, d, n.u + 0.02 * std::cos(a), n.v + 0.02 * std::sin(a)).covered !=
                               e.covered;
                }
                if (e.covered)
                    n.model.Subtract(float(e.lowest - base), float(e.highest - base));
            }
            const qnvSurfaceElementList* nail = surface.GetNail(n.i, n.j);
            if (nail == nullptr)
            {
                ADD_FAILURE() << "no nail at " << n.i << ", " << n.j;
                continue;
            }
            const oracle::NailIntervalOracle got(*nail);
            if (got.Intervals() != initial)
                ++changed[d];
            if (n.border)
                continue;
            ++compared;
            const std::string fault = n.model.MaterialDiffersBeyond(*nail, 2e-3f);
            if (!fault.empty() && faults++ == 0)
            {
                std::ostringstream text;
                text << "direction " << d << " nail (" << n.i << ", " << n.j << "): " << fault;
                first = text.str();
            }
        }
        EXPECT_GT(compared, int(before[d].size()) / 2) << c.name << " direction " << d;
        EXPECT_EQ(faults, 0) << c.name << ": " << first;
    }
    return changed;
}

const CutCase kCases[] = {
    {"level along x", {{Point(1, 5, 6), Point(9, 5, 6), false}}},
    {"descending diagonal", {{Point(2.1f, 2.3f, 7.6f), Point(7.7f, 8.2f, 5.0f), false}}},
    {"plunge", {{Point(5.1f, 4.9f, 11), Point(5.1f, 4.9f, 4), false}}},
    {"tilted axis along y", {{Point(4.3f, 1, 5), Point(4.3f, 9, 5), true}}},
    {"past the side wall", {{Point(10.5f, 1, 3), Point(10.5f, 9, 3.5f), false}}},
    {"a chain of three moves",
     {{Point(1, 3, 6), Point(6, 3, 6), false},
      {Point(6, 3, 6), Point(6, 8, 4.5f), false},
      {Point(6, 8, 4.5f), Point(2.2f, 7.1f, 4.5f), false}}},
};
} // namespace

TEST(ListSurfaceRevolvedRoad, EveryNailMatchesTheSweptToolModel)
{
    for (const bool all : {true, false})
        for (const CutCase& c : kCases)
        {
            SCOPED_TRACE(std::string(c.name) + (all ? ", three directions" : ", Z only"));
            Fixture f(all);
            std::vector<std::vector<NailModel>> before;
            for (int d = all ? 0 : 2; d < 3; ++d)
                before.push_back(ModelsOf(f.stock.GetSurface(d)));
            if (!all)
                before.insert(before.begin(), 2, std::vector<NailModel>());
            for (const ToolMove& m : c.moves)
            {
                const mi::Result r =
                    f.Cut(m.tilted ? Tilted(m.start) : At(m.start), m.tilted ? Tilted(m.end) : At(m.end));
                EXPECT_NE(r.flags & (mi::Result::kIntersected | mi::Result::kBuffered), 0u);
                EXPECT_TRUE(r.changedBox.IsInitialized());
            }
            const std::vector<int> changed = ExpectOracleNails(f, c, before);
            for (int d = all ? 0 : 2; d < 3; ++d)
                EXPECT_GT(changed[d], 0) << "direction " << d;
            // A Z-only stock builds no intersector for the unused directions.
            EXPECT_EQ(f.CachedIntersectors(2), 1u);
        }
}

TEST(ListSurfaceRevolvedRoad, PieceInEmptyStockBuildsNoIntersector)
{
    Fixture f(true);
    const mi::Result r = f.Cut(At(Point(2, 5, 12)), At(Point(8, 5, 12)));
    EXPECT_EQ(r.flags, 0u);
    EXPECT_FALSE(r.changedBox.IsInitialized());
    for (int d = 0; d < 3; ++d)
        EXPECT_EQ(f.CachedIntersectors(d), 0u) << d;
    // An additive element is skipped only when it misses the stock's box.
    f.parameters.additive = true;
    f.Cut(At(Point(2, 5, 30)), At(Point(8, 5, 30)));
    EXPECT_EQ(f.CachedIntersectors(2), 0u);
}

// Pieces of one element share an intersector until a keyed option changes.
TEST(ListSurfaceRevolvedRoad, CachedIntersectorsFollowTheKeyedOptions)
{
    Fixture f(false);
    f.Cut(At(Point(1, 5, 6)), At(Point(4, 5, 6)));
    f.Cut(At(Point(4, 5, 6)), At(Point(7, 5, 6)));
    EXPECT_EQ(f.CachedIntersectors(2), 1u);
    f.chordTolerance = 0.001f;
    f.Cut(At(Point(7, 5, 6)), At(Point(7, 8, 6)));
    EXPECT_EQ(f.CachedIntersectors(2), 2u);
    f.parameters.offset = 0.05f;
    f.Cut(At(Point(7, 8, 6)), At(Point(3, 8, 6)));
    EXPECT_EQ(f.CachedIntersectors(2), 3u);
    f.parameters.unbuffered = true;
    f.Cut(At(Point(3, 8, 6)), At(Point(3, 2, 6)));
    EXPECT_EQ(f.CachedIntersectors(2), 4u);
}

// A failed creation is remembered: the next lookup builds nothing and the
// road reports that it has no intersector.
TEST(ListSurfaceRevolvedRoad, FailedCreationIsRememberedAndReported)
{
    Fixture f(false);
    f.chordTolerance = -0.01f;
    EXPECT_EQ(enginetooltest::ErrorText([&] { f.Cut(At(Point(1, 5, 6)), At(Point(4, 5, 6))); }),
              "Cannot use OffsetProfileAlongX with negative offset!");
    EXPECT_EQ(enginetooltest::ErrorText([&] { f.Cut(At(Point(4, 5, 6)), At(Point(7, 5, 6))); }),
              "Could not create intersector in IntersectRevolvedMove_ListSurface()!");
    EXPECT_EQ(f.CachedIntersectors(2), 1u);
}

// A piece that turns the tool goes through the list surfaces unless
// "Discrete5x" asks for the iterative 5-axis road.
TEST(ListSurfaceRevolvedRoad, TurningPieceAndDiscrete5x)
{
    {
        Fixture f(true);
        ScopedInt setting(qnvEngineDebug::GetInstance()->m_Discrete5x.value, 0);
        const mi::Result r = f.Cut(At(Point(2, 5, 6)), Tilted(Point(8, 5, 6)));
        EXPECT_NE(r.flags & (mi::Result::kIntersected | mi::Result::kBuffered), 0u);
        f.stock.FlushPendingCuts();
        EXPECT_LT(f.stock.GetHeightAt(5.0f, 5.0f), 6.5f);
    }
    {
        Fixture f(true);
        ScopedInt setting(qnvEngineDebug::GetInstance()->m_Discrete5x.value, 1);
        // The iterative road takes profiles of vertical and horizontal lines only.
        EXPECT_EQ(enginetooltest::ErrorText([&] { f.Cut(At(Point(2, 5, 6)), Tilted(Point(8, 5, 6))); }),
                  "Cones are not yet supported in iterative 5ax!");
        // A piece of constant orientation still takes the list surfaces.
        EXPECT_NE(f.Cut(At(Point(2, 5, 6)), At(Point(8, 5, 6))).flags, 0u);
    }
}

// A tool with a hole under its centre takes the mesh algorithm until a
// chain of sideways moves has carried it farther than its radius.
TEST(ListSurfaceRevolvedRoad, ToolWithAHoleTakesTheMeshRoadUntilItHasMovedAway)
{
    qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    ScopedInt meshTools(settings.m_MeshTools.value, 1);
    struct HoleFixture : roadtest::ExtFieldRoadSetup
    {
        HoleFixture()
            : ExtFieldRoadSetup(
                  cadcam::qnRevolvedSolidDefinition<double>(
                      geometry_test::LinesThrough({{0, 3}, {1, 3}, {1, 0}, {2, 0}, {2, 10}, {0, 10}}),
                      enginetooltest::kMm),
                  10.0f, kTop, kSpacing, false)
        {
            parameters.simulateHoles = true;
            parameters.toolTolerance = 0.01f;
        }
        bool NeedsMesh(const Point& a, const Point& b)
        {
            const qnvGeneralLinearToolTrace trace(At(a), At(b));
            return mi::NeedsMeshAlgorithm({&trace, 0.0f}, stock, parameters);
        }
    };
    HoleFixture f;
    ASSERT_TRUE(f.data.GetToolElementProfileData(f.parameters.toolElement->GetElementId()).HasHole());
    EXPECT_TRUE(f.NeedsMesh(Point(5, 5, 12), Point(5, 5, 6))) << "plunge";
    EXPECT_TRUE(f.NeedsMesh(Point(5, 5, 6), Point(6, 5, 6))) << "1 mm from the plunge";
    EXPECT_FALSE(f.NeedsMesh(Point(6, 5, 6), Point(8, 5, 6))) << "3 mm away";
    // The mesh road hands the piece to the mesh-tool simulation, which asks
    // the per-direction structures this bare stock was not given.
    const qnvGeneralLinearToolTrace plunge(At(Point(3, 3, 12)), At(Point(3, 3, 6)));
    EXPECT_EQ(enginetooltest::ErrorText(
                  [&] {
                      mi::IntersectMove_Revolved({&plunge, 0.0f}, plunge, f.parameters);
                  }),
              "Single-core intersection-structures are null. Could not get intersection-structures!");

    // Without simulated holes, with "MeshTools" 0 or with the optimisation off.
    f.parameters.simulateHoles = false;
    EXPECT_FALSE(f.NeedsMesh(Point(5, 5, 12), Point(5, 5, 6)));
    f.parameters.simulateHoles = true;
    {
        ScopedInt off(settings.m_MeshTools.value, 0);
        EXPECT_FALSE(f.NeedsMesh(Point(5, 5, 12), Point(5, 5, 6)));
    }
    f.parameters.disable2dHoleOptimization = true;
    EXPECT_TRUE(f.NeedsMesh(Point(6, 5, 6), Point(8, 5, 6)));
}

// The linear road records its pieces in the last-cut tracker of the
// interleaving's whole-stock structure; a stock not set up has none.
TEST(ListSurfaceRevolvedRoad, LastCutTrackerIsTheWholeStockStructures)
{
    Fixture f(true);
    f.stock.SetInterleaving(2, true);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(mi::DefaultRoads().lastCutTracker(f.stock, FieldInterleaving(2, k)),
                  &f.stock.GetExtFieldStructures().Get(FieldInterleaving(2, k)).GetLastCutTracker());
    qnvExtFieldWorkpiece bare;
    EXPECT_EQ(mi::DefaultRoads().lastCutTracker(bare, FieldInterleaving()), nullptr);
}

// An additive pass of the element along its cut's path gives the material
// back (the cached intersector of its cuts serves it), and the whole-stock
// structure's material box sees it.
TEST(ListSurfaceRevolvedRoad, AdditivePassRefillsTheCutAndMovesTheMaterialBoxOn)
{
    Fixture f(true);
    const float top =
        f.stock.GetExtFieldStructures().Get(FieldInterleaving()).GetMaterialBox(FieldInterleaving())[5];
    f.Cut(At(Point(1, 5, 6)), At(Point(9, 5, 6)));
    f.stock.FlushPendingCuts();
    EXPECT_LT(f.stock.GetHeightAt(5.0f, 5.0f), 6.5f);
    const std::uint64_t generation = f.stock.GetMaterialGeneration();
    f.parameters.additive = true;
    const mi::Result r = f.Cut(At(Point(1, 5, 6)), At(Point(9, 5, 6)));
    EXPECT_NE(r.flags & (mi::Result::kIntersected | mi::Result::kBuffered), 0u);
    EXPECT_GT(f.stock.GetMaterialGeneration(), generation);
    // A cut elsewhere right after, without a flush in between: nothing of
    // the additive pass may wait in the shared intersector to be written
    // as a cut.
    f.parameters.additive = false;
    f.Cut(At(Point(1, 2, 6)), At(Point(9, 2, 6)));
    f.stock.FlushPendingCuts();
    EXPECT_GT(f.stock.GetHeightAt(5.0f, 5.0f), kTop - 1e-3f);
    EXPECT_LT(f.stock.GetHeightAt(5.0f, 2.0f), 6.5f);
    EXPECT_EQ(f.CachedIntersectors(2), 1u);
    EXPECT_GE(f.stock.GetExtFieldStructures().Get(FieldInterleaving()).GetMaterialBox(FieldInterleaving())[5],
              top - 1e-3f);
}

// A move with the flush check set finds every direction's buffered work
// written first, and the flush is counted once per direction.
TEST(ListSurfaceRevolvedRoad, FlushCheckWritesTheBufferedMovesFirst)
{
    Fixture f(true);
    const auto top = [&f]
    {
        // Z nail at (5, 5), read without a flush.
        const qnvListSurface& z = f.stock.GetSurface(2);
        const int i = int(std::lround((5.0f - z.GetScalingU().origin) / z.GetScalingU().spacing));
        const int j = int(std::lround((5.0f - z.GetScalingV().origin) / z.GetScalingV().spacing));
        const qnvSurfaceElementList& nail = *z.GetNail(i, j);
        return nail.empty() ? -1.0f : nail[nail.size() - 1].height + z.GetBaseOffset();
    };
    const std::uint64_t before = mi::GetListSurfaceFlushCount();
    f.Cut(At(Point(1, 5, 6)), At(Point(9, 5, 6)));
    EXPECT_GT(top(), kTop - 1e-3f) << "buffered";
    f.Cut(At(Point(1, 2, 6)), At(Point(9, 2, 6)));
    EXPECT_EQ(mi::GetListSurfaceFlushCount(), before) << "no check, no flush";

    f.parameters.flushCheck = true;
    f.Cut(At(Point(1, 8, 6)), At(Point(9, 8, 6)));
    EXPECT_EQ(mi::GetListSurfaceFlushCount(), before + 3);
    EXPECT_LT(top(), 6.5f) << "the first move is in the nails";
    f.Cut(At(Point(1, 7, 6)), At(Point(9, 7, 6)));
    EXPECT_EQ(mi::GetListSurfaceFlushCount(), before + 6);
}
} // namespace list_surface_revolved_road_test
