// The cylinder and half-sphere sweepers as two-view pairs on a real
// intermediate field, against the swept solid solved in double; the end
// discs' stamp rules; the two-view sweeper's argument table.
#include "FaceScanning/OutlineScan.h"
#include "Oracles/SweptSolidOracle.h"

#include "SolidIntersection/Sweepers/qnvDebugDrawGroup.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace solid_sweepers_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::Solid;
using Field = Ardeval::SI::qnvIntermediateDexelField;
using Point = cadcam::qnTPoint3d<float>;
using sioracle::SolidElement;
using sioracle::SolidMove;
using sioracle::Vec3;

// Divides by the length, so the arguments must not all be zero.
Point Unit(float x, float y, float z)
{
    const float l = std::sqrt(x * x + y * y + z * z);
    return Point(x / l, y / l, z / l);
}

// A 64 x 64 grid of spacing 0.5 from -16 and one intermediate field on it,
// written by a low and a high scanner.
struct FieldBench
{
    // The order matters: the field is built on the initialised surface, the setters take the
    // field's address, and the scanners take the addresses of the setters and the grid. A bench
    // thus points into itself and has to stay where it was built; a moved one would keep pointers
    // to the old object.
    FieldBench()
        : grid(sitest::MakeGrid(64, 64, 0.5f, -16.0f, 1, 0, 1e-5f, 1e-5f)), surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, 0.0f, 100.0f);
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
        field = std::make_unique<Field>(surface, nullptr, geometry);
        lowSetter = Field::NailSetter<1, 0>(field.get());
        highSetter = Field::NailSetter<0, 1>(field.get());
        low = qnvLowScanner(&lowSetter, &grid);
        high = qnvHighScanner(&highSetter, &grid);
        // Opens both scanners to the full grid, so the test, not a range, decides which nails can
        // be written.
        for (RangeI* r : {&low.xRange, &high.xRange})
            *r = RangeI(0, grid.firstAxis.count);
        for (RangeI* r : {&low.yRange, &high.yRange})
            *r = RangeI(0, grid.rowAxis.divisionScaling.count);
    }
    // Walks the field's pending list and copies each node under its (i, j) key; a later node with
    // the same key replaces an earlier one. The low and high values stay usable after the field is
    // replaced, but the copied next pointers do not.
    std::map<std::pair<int, int>, Field::BufferedNail> Nodes() const
    {
        std::map<std::pair<int, int>, Field::BufferedNail> nodes;
        for (const Field::BufferedNail* n = field->GetPendingHead(); n != nullptr; n = n->next)
            nodes[{n->i, n->j}] = *n;
        return nodes;
    }

    qnvSweepGrid grid;
    qnvListSurface surface;
    Field::Geometry geometry;
    // Declared after the surface and so destroyed before it. Held by pointer so that a test can
    // swap in an empty field while the scanners stay in place.
    std::unique_ptr<Field> field;
    Field::NailSetter<1, 0> lowSetter;
    Field::NailSetter<0, 1> highSetter;
    qnvLowScanner low;
    qnvHighScanner high;
};

// The move may have any length, zero included, because qnvVectorDirections normalises it. The
// orientation is taken as it is and has to be a unit vector already.
qnvSweepDirections Directions(const Point& move, const Point& orientation)
{
    return qnvSweepDirections(qnvVectorDirections(move), qnvUnitVectorDirections(orientation));
}

// A chain of moves; a break starts a new chain (finish, then set position).
struct Chain
{
    std::vector<Point> points;
    // Entry k belongs to the move from point k - 1 to point k, so entry 0 is not read. The list
    // may be shorter than the points or empty; absent entries mean no break.
    std::vector<bool> breakBefore;
};

// Runs a sweeper through its call order: set the position once, then start and sweep for each
// move, then finish. At least one point is needed; with exactly one, the sweeper is only
// positioned and finished.
void Drive(qnvSweeper& sweeper, const Point& orientation, const Chain& chain)
{
    sweeper.SetPosition(qnvSolidPosition(chain.points[0], orientation));
    for (std::size_t k = 1; k < chain.points.size(); ++k)
    {
        if (k < chain.breakBefore.size() && chain.breakBefore[k])
        {
            // After the finish, the position is set again to the point where the last move ended,
            // so the path continues in place but the next move begins a new chain.
            sweeper.FinishSweep();
            sweeper.SetPosition(qnvSolidPosition(chain.points[k - 1], orientation));
        }
        const qnvSweepDirections d = Directions(chain.points[k] - chain.points[k - 1], orientation);
        sweeper.StartSweep(d);
        // Only the end position is passed. The start is what the sweeper remembers from the
        // previous call, which is why no call may be left out or swapped.
        sweeper.Sweep(d, qnvSolidPosition(chain.points[k], orientation));
    }
    // Closes the last move; without it, the stamp at the end of the chain would be missing.
    sweeper.FinishSweep();
}

Vec3 V(const Point& p)
{
    return {p.x, p.y, p.z};
}

struct Check
{
    // Counts the nails on which a verdict was reached; covered counts those of them that both
    // sides call covered.
    int compared = 0;
    int covered = 0;
    std::vector<std::string> faults;
};

// Every nail of the grid: covered where the oracle covers it (away from the
// footprint's border), its low and high within the oracle's range over a
// small neighbourhood (the nail coordinates are rounded to float).
Check CompareWithOracle(const FieldBench& bench, const SolidElement& element, const Vec3& axis,
                        const std::vector<SolidMove>& moves)
{
    Check check;
    const auto nodes = bench.Nodes();
    // d is the radius within which heights may vary, band the wider radius within which coverage
    // may differ.
    const double d = 2e-3, band = 0.03;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i)
        {
            if (!sioracle::NearMoves(moves, sitest::NailX(bench.grid, i), sitest::NailY(bench.grid, j), 8.0))
                continue;
            const double x = sitest::NailX(bench.grid, i), y = sitest::NailY(bench.grid, j);
            const sioracle::Envelope env = sioracle::SweptEnvelope(element, axis, moves, x, y);
            // Asks the oracle at one of eight points on a circle round the nail, 45 degrees apart:
            // k = 2 with r = 0.03 gives the point (x, y + 0.03).
            const auto around = [&](double r, int k)
            {
                const double a = k * 0.7853981633974483;
                return sioracle::SweptEnvelope(element, axis, moves, x + r * std::cos(a),
                                               y + r * std::sin(a));
            };
            const auto it = nodes.find({i, j});
            // A nail counts as set only when both views have written it; with just a low or just a
            // high it is treated as missing.
            const bool set = it != nodes.end() && it->second.lowSet && it->second.highSet;
            std::ostringstream text;
            text << "nail (" << i << ", " << j << ") at (" << x << ", " << y << "): ";
            // Only a nail at the footprint's border (where the line grazes
            // the solid) may go either way.
            const auto nearBorder = [&]
            {
                // Reports a border when one of the eight points at radius 0.03 differs in coverage
                // from the nail itself. It is called only once a mismatch has shown up, because it
                // costs up to eight oracle evaluations.
                for (int k = 0; k < 8; ++k)
                    if (around(band, k).covered != env.covered)
                        return true;
                return false;
            };
            if (set != env.covered)
            {
                // Skipped before the counters, so a tolerated border nail appears neither as
                // compared nor as a fault.
                if (nearBorder())
                    continue;
                ++check.compared;
                text << (env.covered ? "missing" : "set outside the solid");
                check.faults.push_back(text.str());
                continue;
            }
            ++check.compared;
            if (!set)
                continue;
            ++check.covered;
            const double tol = 1e-3;
            const double lo = it->second.low, hi = it->second.high;
            const auto within = [&](double loMin, double loMax, double hiMin, double hiMax)
            { return lo >= loMin - tol && lo <= loMax + tol && hi >= hiMin - tol && hi <= hiMax + tol; };
            // The plain comparison settles a nail that agrees at its own coordinates and spares it
            // the eight neighbours.
            if (within(env.lowest, env.lowest, env.highest, env.highest))
                continue;
            // On a steep wall a tiny sideways shift changes the height a lot: with slope 5, a
            // shift of 2e-3 moves it by 1e-2, ten times tol. The accepted range therefore grows to
            // the extremes found over the neighbours.
            double loMin = env.lowest, loMax = env.lowest, hiMin = env.highest, hiMax = env.highest;
            for (int k = 0; k < 8; ++k)
            {
                const auto e = around(d, k);
                // A point outside the solid has no heights to contribute.
                if (!e.covered)
                    continue;
                loMin = std::min(loMin, e.lowest), loMax = std::max(loMax, e.lowest);
                hiMin = std::min(hiMin, e.highest), hiMax = std::max(hiMax, e.highest);
            }
            if (!within(loMin, loMax, hiMin, hiMax) && !nearBorder())
            {
                text << "low " << lo << " high " << hi << ", expected low " << env.lowest << " high "
                     << env.highest;
                check.faults.push_back(text.str());
            }
        }
    return check;
}

// Turns the driven points into moves of the oracle's solid, shifted along the orientation by
// offset. The breaks are not looked at, since they do not change which space is swept.
std::vector<SolidMove> OracleMoves(const Chain& chain, const Point& orientation, float offset)
{
    std::vector<SolidMove> moves;
    const Point shift = orientation * offset;
    for (std::size_t k = 1; k < chain.points.size(); ++k)
        moves.push_back({V(chain.points[k - 1] + shift), V(chain.points[k] + shift)});
    // A single point gives one move of length zero, so the oracle still has a standing solid to
    // evaluate.
    if (moves.empty())
        moves.push_back({V(chain.points[0] + shift), V(chain.points[0] + shift)});
    return moves;
}

struct OrientationCase
{
    const char* name;
    Point orientation;
};

// In the tilted row, 0.5 and 0.8660254 are the sine and cosine of 30 degrees, and 0.4363323 is 25
// degrees in radians, which keeps the tilt off the grid's axes. The copy test picks entry 1 by
// index, so new rows belong at the end.
const OrientationCase kOrientations[] = {
    {"vertical", Point(0.0f, 0.0f, 1.0f)},
    {"tilted 30", Point(0.5f * std::cos(0.4363323f), 0.5f * std::sin(0.4363323f), 0.8660254f)},
    {"horizontal", Point(0.6f, 0.8f, 0.0f)},
};

struct MoveCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture. The orientation is
    // passed in because some of the moves are defined relative to it.
    std::vector<Point> (*points)(const Point& orientation);
};

// Returns a horizontal unit vector at right angles to o: (0.6, 0.8, 0) gives (-0.8, 0.6, 0). For a
// vertical o, Unit would divide by zero, so +X is used instead.
Point Across(const Point& o)
{
    if (std::fabs(o.x) < 1e-6f && std::fabs(o.y) < 1e-6f)
        return Point(1.0f, 0.0f, 0.0f);
    return Unit(-o.y, o.x, 0.0f);
}

const Point kStart(-1.0f, 0.5f, 0.0f);

// Rows with two points make one move; the longer ones also exercise the joints between moves. The
// copy test takes entry 6, the corner, by index, so the order must be kept.
const MoveCase kMoves[] = {
    {"along the axis",
     [](const Point& o) {
         // Six is more than the height 4 of the cylinder and the cones, so their start and end
         // positions do not touch and the space between them has to come from the sweep.
         return std::vector<Point>{kStart, kStart + o * 6.0f};
     }},
    {"against the axis",
     [](const Point& o) {
         return std::vector<Point>{kStart, kStart - o * 6.0f};
     }},
    {"across the axis",
     [](const Point& o) {
         // Seven is more than the diameter 6 of the widest section, so an upright solid leaves a
         // gap between its start and end that only the sweep can fill.
         return std::vector<Point>{kStart, kStart + Across(o) * 7.0f};
     }},
    {"oblique",
     [](const Point&) {
         return std::vector<Point>{kStart, kStart + Point(5.0f, -3.0f, 2.0f)};
     }},
    {"plunge",
     [](const Point&) {
         // Straight down whatever the orientation: against the axis for the vertical case, but
         // across it for the horizontal one.
         return std::vector<Point>{kStart, kStart + Point(0.0f, 0.0f, -5.0f)};
     }},
    {"zero length",
     [](const Point&) {
         // The start and sweep calls still run, with a zero direction, and must leave the standing
         // solid.
         return std::vector<Point>{kStart, kStart};
     }},
    {"corner",
     [](const Point&) {
         return std::vector<Point>{Point(-6.0f, -4.0f, 0.0f), Point(4.0f, -4.0f, 0.0f),
                                   Point(4.0f, 5.0f, 1.5f)};
     }},
    {"reversal",
     [](const Point&) {
         // The second move runs back almost over the first, with a small offset in y and z, so the
         // direction nearly reverses at the joint.
         return std::vector<Point>{Point(-5.0f, 0.0f, 0.0f), Point(5.0f, 0.0f, 0.0f),
                                   Point(-2.0f, 0.3f, 0.5f)};
     }},
    {"plunge then level",
     [](const Point&) {
         return std::vector<Point>{Point(0.0f, 0.0f, 3.0f), Point(0.0f, 0.0f, -1.0f),
                                   Point(6.0f, 2.0f, -1.0f)};
     }},
    {"level then rise",
     [](const Point&)
     {
         return std::vector<Point>{Point(-6.0f, 2.0f, 0.0f), Point(2.0f, 2.0f, 0.0f), Point(2.0f, 2.0f, 4.0f),
                                   Point(-3.0f, -4.0f, 4.0f)};
     }},
};

enum class Solid
{
    cone,
    narrowingCone,
    cylinder,
    halfSphere,
    fullSphere
};

// Pairs a low and a high sweeper built from the same parameters, so both views describe one solid.
// They work through the bench's scanners, so the bench has to outlive the returned sweeper, which
// the caller owns.
std::unique_ptr<qnvSweeper> MakeTwoView(Solid solid, const FieldBench& bench)
{
    if (solid == Solid::cone || solid == Solid::narrowingCone)
    {
        const bool widening = solid == Solid::cone;
        // The last two values swap between 1 and 3, matching the two frusta that ElementOf gives
        // to the oracle.
        const qnvSIConeParams p{3.0f, 0.0f, 4.0f, widening ? 1.0f : 3.0f, widening ? 3.0f : 1.0f};
        return std::make_unique<qnvTwoViewConeSweeper>(
            qnvConeSweeper<qnvLowScanner>(&bench.low, p, true, true),
            qnvConeSweeper<qnvHighScanner>(&bench.high, p, true, true));
    }
    if (solid == Solid::cylinder)
    {
        const qnvSICylinderParams p{3.0f, 0.0f, 4.0f};
        return std::make_unique<qnvTwoViewCylinderSweeper>(
            qnvCylinderSweeper<qnvLowScanner>(&bench.low, p, true, true),
            qnvCylinderSweeper<qnvHighScanner>(&bench.high, p, true, true));
    }
    const qnvSIHalfSphereParams p{3.0f, 0.0f, 3.0f, 3.0f};
    // Half and full sphere use the same class and parameters; only this last flag tells them
    // apart.
    const bool full = solid == Solid::fullSphere;
    return std::make_unique<qnvTwoViewHalfSphereSweeper>(
        qnvHalfSphereSweeper<qnvLowScanner>(&bench.low, p, true, full),
        qnvHalfSphereSweeper<qnvHighScanner>(&bench.high, p, true, full));
}

// Supplies the oracle's counterpart to MakeTwoView, so dimensions changed in one must be changed
// in the other. It also writes offset, the distance along the orientation from the driven position
// to the oracle's reference point: 0 for the frusta and the radius, 3, for the spheres.
SolidElement ElementOf(Solid solid, float& offset)
{
    offset = solid == Solid::cylinder || solid == Solid::cone || solid == Solid::narrowingCone ? 0.0f : 3.0f;
    if (solid == Solid::cone)
        return {SolidElement::frustum, 1.0, 3.0, 4.0};
    if (solid == Solid::narrowingCone)
        return {SolidElement::frustum, 3.0, 1.0, 4.0};
    if (solid == Solid::cylinder)
        return {SolidElement::frustum, 3.0, 3.0, 4.0};
    return {solid == Solid::fullSphere ? SolidElement::sphere : SolidElement::halfSphere, 3.0, 3.0, 3.0};
}

void RunOracleTable(Solid solid)
{
    for (const OrientationCase& o : kOrientations)
        for (const MoveCase& m : kMoves)
        {
            SCOPED_TRACE(std::string(o.name) + ", " + m.name);
            // A new bench for each combination keeps nails of one run out of the next. It is
            // declared before the sweeper, so it is destroyed after it.
            FieldBench bench;
            const auto sweeper = MakeTwoView(solid, bench);
            Chain chain;
            chain.points = m.points(o.orientation);
            Drive(*sweeper, o.orientation, chain);
            float offset;
            // Must come before OracleMoves, because this call is what gives offset its value.
            const SolidElement element = ElementOf(solid, offset);
            const Check check = CompareWithOracle(bench, element, V(o.orientation),
                                                  OracleMoves(chain, o.orientation, offset));
            // Guards against an empty run: if neither the field nor the oracle covered anything,
            // there would be no faults to report.
            EXPECT_GT(check.covered, 20);
            // At most six faults are printed in full; the line below gives the total.
            for (std::size_t k = 0; k < check.faults.size() && k < 6; ++k)
                ADD_FAILURE() << check.faults[k];
            EXPECT_TRUE(check.faults.empty()) << check.faults.size() << " of " << check.compared << " nails";
        }
}

// A jump (SetPosition without a finish) after a sweep: the next StartSweep
// is a start stamp, not a joint, so the start of the second move is whole.
TEST(SolidSweeperOracle, StartAfterSetPositionIsAStartStamp)
{
    const Point o(0.0f, 0.0f, 1.0f);
    // A vertical cylinder on a level move: its end stamp adds nothing, so
    // leaving out the finish of the first move loses nothing.
    for (Solid solid : {Solid::cylinder})
    {
        FieldBench bench;
        const auto sweeper = MakeTwoView(solid, bench);
        // The first move ends at (-1, -4) and the second starts at (2, 3), about 7.6 apart. That
        // is more than the diameter 6, so the two swept areas stay separate and a sweep across the
        // gap would show up as nails set outside the solid.
        const Point a0(-6.0f, -4.0f, 0.0f), a1(-1.0f, -4.0f, 0.0f), b0(2.0f, 3.0f, 0.0f),
            b1(6.0f, 3.0f, 0.0f);
        sweeper->SetPosition(qnvSolidPosition(a0, o));
        sweeper->StartSweep(Directions(a1 - a0, o));
        sweeper->Sweep(Directions(a1 - a0, o), qnvSolidPosition(a1, o));
        sweeper->SetPosition(qnvSolidPosition(b0, o));
        sweeper->StartSweep(Directions(b1 - b0, o));
        sweeper->Sweep(Directions(b1 - b0, o), qnvSolidPosition(b1, o));
        sweeper->FinishSweep();
        float offset;
        const SolidElement element = ElementOf(solid, offset);
        const Point shift = o * offset;
        // The two moves are listed by hand, with none from a1 to b0, so the oracle leaves the jump
        // empty.
        const Check check = CompareWithOracle(
            bench, element, V(o), {{V(a0 + shift), V(a1 + shift)}, {V(b0 + shift), V(b1 + shift)}});
        EXPECT_GT(check.covered, 20);
        EXPECT_TRUE(check.faults.empty()) << (check.faults.empty() ? "" : check.faults[0]);
    }
}

// A copy made after use scans exactly what the original scans.
TEST(SolidSweeperOracle, CopyScansLikeTheOriginal)
{
    FieldBench bench;
    const qnvSICylinderParams p{3.0f, 0.0f, 4.0f};
    // Only a low sweeper runs here, so the nails get a low value but no high one, and the
    // comparison at the end looks at low alone.
    qnvCylinderSweeper<qnvLowScanner> original(&bench.low, p, true, true);
    const Point o = kOrientations[1].orientation;
    Chain chain;
    chain.points = kMoves[6].points(o);
    // Drives the original first, so that the copy is taken from a sweeper with state left over
    // from a finished chain.
    Drive(original, o, chain);
    qnvCylinderSweeper<qnvLowScanner> copy(original);
    // Gives the next run an empty field. The setter holds a raw pointer and must be redirected
    // each time; the scanner keeps pointing to the same setter. The high setter is left alone, as
    // no high scanner is used.
    const auto fresh = [&bench]
    {
        bench.field = std::make_unique<Field>(bench.surface, nullptr, bench.geometry);
        bench.lowSetter.field = bench.field.get();
    };
    fresh();
    Drive(copy, o, chain);
    const auto fromCopy = bench.Nodes();
    fresh();
    Drive(original, o, chain);
    const auto fromOriginal = bench.Nodes();
    // Equal sizes, together with at() below, which throws for an absent key, make sure that both
    // runs wrote the same set of nails.
    ASSERT_EQ(fromCopy.size(), fromOriginal.size());
    ASSERT_GT(fromCopy.size(), 20u);
    // Exact, because the same steps on the same input must give the same floats.
    for (const auto& n : fromOriginal)
        EXPECT_EQ(fromCopy.at(n.first).low, n.second.low);
}

// The section grows from 1 to 3 along the axis, so the side wall leans outward.
TEST(SolidSweeperOracle, ConeMatchesTheSweptSolid)
{
    RunOracleTable(Solid::cone);
}
// The same sweeper class as the wide cone with the two end sizes exchanged, so the larger disc
// sits at the other end.
TEST(SolidSweeperOracle, NarrowingConeMatchesTheSweptSolid)
{
    RunOracleTable(Solid::narrowingCone);
}
TEST(SolidSweeperOracle, CylinderMatchesTheSweptSolid)
{
    RunOracleTable(Solid::cylinder);
}
TEST(SolidSweeperOracle, HalfSphereMatchesTheSweptSolid)
{
    RunOracleTable(Solid::halfSphere);
}
// Runs with the last constructor flag set and is compared with a whole sphere, where the
// half-sphere test expects only one half.
TEST(SolidSweeperOracle, FullSphereMatchesTheSweptSolid)
{
    RunOracleTable(Solid::fullSphere);
}
} // namespace
} // namespace solid_sweepers_test
