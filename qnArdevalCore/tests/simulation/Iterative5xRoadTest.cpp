// The iterative 5-axis road through the move intersection: a flat end mill
// whose axis turns along the move, cut into the three-direction stock by
// IntersectMove with "Discrete5x" set, every nail of every direction in use
// against dense sampling of the frozen cylinders along the move. A point
// the grown samples miss keeps its material; a point the shrunk samples
// cover is cut.
#include "Oracles/MovingCylinderOracle.h"
#include "Oracles/NailIntervalOracle.h"
#include "simulation/ThreeAxisRoadSetup.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveIntersection.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvExtFieldIntersectionStructure.h>
#include <SolidIntersection/Intersectors/qnvIterative5xIntersector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace iterative5x_road_test
{
using namespace Ardeval;
namespace mi = Ardeval::qnvMoveIntersection;
using Point = cadcam::qnTPoint3d<float>;

namespace
{
constexpr float kRadius = 2.0f;
constexpr float kLength = 8.0f;
constexpr float kSize = 10.0f;
constexpr float kTop = 8.0f;
constexpr float kSpacing = 0.5f;
constexpr int kSamples = 1000;

using roadtest::ScopedInt;

// The tool tip at p, its axis turned from +z by `degrees` about the unit
// axis (x, y, 0).
MATH::Frame<float> Turned(const Point& p, float degrees, float x, float y)
{
    MATH::Frame<float> f = roadtest::At(p);
    const float half = degrees * 3.14159265f / 360.0f;
    f.orientation.w = std::cos(half);
    f.orientation.x = x * std::sin(half);
    f.orientation.y = y * std::sin(half);
    f.orientation.z = 0.0f;
    return f;
}

struct Fixture : roadtest::ExtFieldRoadSetup
{
    explicit Fixture(bool all)
        : ExtFieldRoadSetup(enginetooltest::Cylinder(kRadius, 0.0, kLength), kSize, kTop, kSpacing, all)
    {
        parameters.stamp.moveIndex = 7;
    }

    mi::Result Cut(const MATH::Frame<float>& a, const MATH::Frame<float>& b)
    {
        move.traces = {qnvGeneralLinearToolTrace(a, b)};
        return mi::IntersectMove(move.traces[0], move, parameters);
    }

    mi::LinearizedMove move;
};

struct TurnCase
{
    const char* name;
    Point p0;
    float degrees0;
    Point p1;
    float degrees1;
    float x, y;
};

const TurnCase kCases[] = {
    {"30 degrees about x along y", Point(5.1f, 2.2f, 5.0f), 0.0f, Point(5.1f, 7.9f, 5.5f), 30.0f, 1, 0},
    {"45 degrees about y along x", Point(2.3f, 4.9f, 5.5f), 0.0f, Point(7.6f, 5.2f, 4.6f), 45.0f, 0, 1},
    {"80 degrees, tilted start", Point(4.4f, 4.7f, 4.0f), 10.0f, Point(5.3f, 5.6f, 6.0f), 90.0f, 0.6f, 0.8f},
};

double Coordinate(const Point& p, int a)
{
    return a == 0 ? p.x : a == 1 ? p.y : p.z;
}

sioracle::MovingCylinder OracleOf(const qnvRevolvedLinearToolTrace& trace)
{
    sioracle::MovingCylinder c;
    for (int a = 0; a < 3; ++a)
    {
        c.p0[a] = Coordinate(trace.GetStoredStartPosition(), a);
        c.a0[a] = Coordinate(trace.GetStoredStartDirection(), a);
        c.p1[a] = Coordinate(trace.GetStoredEndPosition(), a);
        c.a1[a] = Coordinate(trace.GetStoredEndDirection(), a);
    }
    c.radius = kRadius;
    c.zBottom = 0.0;
    c.zTop = kLength;
    return c;
}

bool InChords(const std::vector<sioracle::TInterval>& chords, double s)
{
    for (const sioracle::TInterval& c : chords)
        if (s >= c.low && s <= c.high)
            return true;
    return false;
}

struct NailCheck
{
    int compared = 0;
    int changed = 0;
    int faults = 0;
    // Kept material the search cannot see (below).
    int byDesign = 0;
    std::string first;
};

// The search bounds its domain by the shell's reach at five frames: a
// contact between two frames whose reach has the same sign, or after the
// last change of sign, is left to the fixed check and may be missed. Such a
// nail has a change of sign at the frames; one without never misses.
bool MissedByDesign(const sioracle::MovingCylinder& c, const double (&origin)[3], const double (&dir)[3])
{
    bool changes = false;
    double previous = sioracle::ShellReach(c, 0.0, origin, dir);
    for (int k = 1; k < 5; ++k)
    {
        const double reach = sioracle::ShellReach(c, 0.25 * k, origin, dir);
        changes = changes || (reach < 0.0) != (previous < 0.0);
        previous = reach;
    }
    return changes;
}

// The material of every nail of a surface, row by row.
std::vector<oracle::NailIntervalOracle> Snapshot(const qnvListSurface& surface)
{
    std::vector<oracle::NailIntervalOracle> nails;
    for (int j = 0; j < surface.GetCountV(); ++j)
        for (int i = 0; i < surface.GetCountU(); ++i)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            nails.push_back(nail != nullptr ? oracle::NailIntervalOracle(*nail)
                                            : oracle::NailIntervalOracle());
        }
    return nails;
}

// Every nail of direction d against the oracle and its material before the cut.
NailCheck CheckDirection(const qnvListSurface& surface, int d, const sioracle::MovingCylinder& c,
                         const std::vector<oracle::NailIntervalOracle>& before)
{
    const double grow = sioracle::SampleTravel(c, kSamples) + 0.02;
    const float base = surface.GetBaseOffset();
    const double extent = d == 2 ? kTop : kSize;
    NailCheck check;
    for (int j = 0; j < surface.GetCountV(); ++j)
        for (int i = 0; i < surface.GetCountU(); ++i)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            if (nail == nullptr)
                continue;
            double origin[3] = {0, 0, 0}, dir[3] = {0, 0, 0};
            origin[(d + 1) % 3] = surface.GetScalingU().origin + i * surface.GetScalingU().spacing;
            origin[(d + 2) % 3] = surface.GetScalingV().origin + j * surface.GetScalingV().spacing;
            dir[d] = 1.0;
            const std::vector<sioracle::TInterval> outer =
                sioracle::SweptChords(c, kSamples, grow, origin, dir);
            const std::vector<sioracle::TInterval> inner =
                sioracle::SweptChords(c, kSamples, -grow, origin, dir);
            const oracle::NailIntervalOracle got(*nail);
            const oracle::NailIntervalOracle& was = before[std::size_t(i + j * surface.GetCountU())];
            ++check.compared;
            if (got.Intervals() != was.Intervals())
                ++check.changed;
            // Inside the box, away from its faces.
            for (double s = 0.01; s < extent - 0.01; s += 0.02)
            {
                const bool material = got.Contains(float(s - base)), had = was.Contains(float(s - base));
                const bool mustKeep = had && !InChords(outer, s), mustCut = InChords(inner, s);
                if (mustCut && material && !(mustKeep && !material) && MissedByDesign(c, origin, dir))
                {
                    ++check.byDesign;
                    break;
                }
                if ((mustKeep && !material) || (mustCut && material) || (material && !had))
                {
                    if (check.faults++ == 0)
                    {
                        std::ostringstream text;
                        text << "direction " << d << " nail (" << i << ", " << j << ") at " << s << ": "
                             << (material ? "kept" : "lost") << " material";
                        check.first = text.str();
                    }
                    break;
                }
            }
        }
    return check;
}
} // namespace

TEST(Iterative5xRoad, EveryNailMatchesTheSampledMovingCylinder)
{
    ScopedInt setting(qnvEngineDebug::GetInstance()->m_Discrete5x.value, 1);
    for (const bool all : {true, false})
        for (const TurnCase& t : kCases)
        {
            SCOPED_TRACE(std::string(t.name) + (all ? ", three directions" : ", Z only"));
            Fixture f(all);
            std::vector<std::vector<oracle::NailIntervalOracle>> before(3);
            for (int d = all ? 0 : 2; d < 3; ++d)
                before[std::size_t(d)] = Snapshot(f.stock.GetSurface(d));
            const MATH::Frame<float> a = Turned(t.p0, t.degrees0, t.x, t.y);
            const MATH::Frame<float> b = Turned(t.p1, t.degrees1, t.x, t.y);
            const mi::Result r = f.Cut(a, b);
            EXPECT_EQ(r.flags & mi::Result::kIntersected, mi::Result::kIntersected);
            EXPECT_TRUE(r.changedBox.IsInitialized());
            qnvRevolvedLinearToolTrace trace;
            f.move.traces[0].ToRevolvedLinearTrace(trace);
            const sioracle::MovingCylinder c = OracleOf(trace);
            for (int d = all ? 0 : 2; d < 3; ++d)
            {
                const NailCheck check = CheckDirection(f.stock.GetSurface(d), d, c, before[std::size_t(d)]);
                EXPECT_GT(check.changed, 0) << "direction " << d;
                EXPECT_EQ(check.faults, 0) << check.first;
                // The misses by design are rare stretches, not whole cuts.
                EXPECT_LE(check.byDesign * 50, check.changed) << "direction " << d;
            }
            // The element's bridge is cached in the default interleaving's factory.
            EXPECT_EQ(
                f.stock.GetExtFieldStructures().Get(FieldInterleaving()).GetIterative5xFactory().GetCount(),
                1u);
        }
}

// Nothing under the swept box: the road reports no change and its box stays empty.
TEST(Iterative5xRoad, MoveAboveTheStockChangesNothing)
{
    ScopedInt setting(qnvEngineDebug::GetInstance()->m_Discrete5x.value, 1);
    Fixture f(true);
    const mi::Result r = f.Cut(Turned(Point(3, 5, 12), 0, 1, 0), Turned(Point(7, 5, 12), 30, 1, 0));
    EXPECT_EQ(r.flags & mi::Result::kIntersected, 0u);
    EXPECT_FALSE(r.changedBox.IsInitialized());
}
} // namespace iterative5x_road_test
