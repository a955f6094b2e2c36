// The surface sweepers (cylinder surface, ring surface) and the profile
// filler on a real intermediate field through both pairings of nail setters,
// against the swept surface of revolution solved per nail in double; their
// refused moves, drawing errors and the factory's surface rows.
#include "ExceptionMessage.h"
#include "FaceScanning/OutlineScan.h"
#include "Oracles/RevolvedLineSweepOracle.h"
#include "ProfileContours.h"
#include "ThreeAxisCutSupport.h"

#include "SolidIntersection/Intersectors/qnvOneSideSolidSweepers.h"
#include "SolidIntersection/Intersectors/qnvSolidIntersectorTwoSides.h"
#include "SolidIntersection/Sweepers/qnvDebugDrawGroup.h"
#include "SolidIntersection/Sweepers/qnvSISweepersFactory.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSurfaceSweepers.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <cadcam/qncadcamException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace surface_sweepers_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::Solid;
using Field = Ardeval::SI::qnvIntermediateDexelField;
using Point = cadcam::qnTPoint3d<float>;
using sitest::Message;

// The bench grid and the loops that visit every nail share this count. At spacing 0.25 it gives a
// 16 unit wide field, and the moves below must stay inside it, or the comparison would lose part
// of the swept shape.
constexpr int kNails = 64;

// A 64 x 64 grid of spacing 0.25 from -8 and one intermediate field on it,
// with a scanner on each of its four nail setters.
struct FieldBench
{
    // The setters are built on the field and the scanners receive the addresses of this object's
    // own setters and grid. A bench is therefore built in place and passed on by reference; a
    // relocated one would leave scanners pointing at the old object.
    FieldBench()
        : grid(sitest::MakeGrid(kNails, kNails, 0.25f, -8.0f, 1, 0, 1e-5f, 1e-5f)),
          surface(qnvCoordinateSelector(2u))
    {
        // The surface gets its axes and height range before the field is created from it. The
        // range is symmetric about zero, so a height such as 3.5 and its mirrored counterpart -3.5
        // both fit.
        surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, -50.0f, 50.0f);
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
        field = std::make_unique<Field>(surface, nullptr, geometry);
        s10 = Field::NailSetter<1, 0>(field.get());
        s00 = Field::NailSetter<0, 0>(field.get());
        s11 = Field::NailSetter<1, 1>(field.get());
        s01 = Field::NailSetter<0, 1>(field.get());
        c10 = qnvFieldScanner<1, 0>(&s10, &grid);
        c00 = qnvFieldScanner<0, 0>(&s00, &grid);
        c11 = qnvFieldScanner<1, 1>(&s11, &grid);
        c01 = qnvFieldScanner<0, 1>(&s01, &grid);
        Open(c10);
        Open(c00);
        Open(c11);
        Open(c01);
    }
    // Widens the index window to the whole grid in both directions, so that a nail left unset in a
    // test is due to the sweeper and not to the window.
    template <class S> void Open(S& s)
    {
        s.xRange = RangeI(0, grid.firstAxis.count);
        s.yRange = RangeI(0, grid.rowAxis.divisionScaling.count);
    }
    // Copies the field's pending list into a map keyed by nail indices. The result is a snapshot,
    // so a test can hold one, sweep again and compare. A nail without a buffered node has no key,
    // which is why callers use find or count rather than indexing.
    std::map<std::pair<int, int>, Field::BufferedNail> Nodes() const
    {
        std::map<std::pair<int, int>, Field::BufferedNail> nodes;
        for (const Field::BufferedNail* n = field->GetPendingHead(); n != nullptr; n = n->next)
            nodes[{n->i, n->j}] = *n;
        return nodes;
    }
    double X(int i) const { return sitest::NailX(grid, i); }
    double Y(int j) const { return sitest::NailY(grid, j); }

    qnvSweepGrid grid;
    qnvListSurface surface;
    Field::Geometry geometry;
    std::unique_ptr<Field> field;
    Field::NailSetter<1, 0> s10;
    Field::NailSetter<0, 0> s00;
    Field::NailSetter<1, 1> s11;
    Field::NailSetter<0, 1> s01;
    qnvFieldScanner<1, 0> c10;
    qnvFieldScanner<0, 0> c00;
    qnvFieldScanner<1, 1> c11;
    qnvFieldScanner<0, 1> c01;
};

// The move goes in with its full length and may be zero, whereas the orientation has to be of unit
// length already.
qnvSweepDirections Directions(const Point& move, const Point& orientation)
{
    return qnvSweepDirections(qnvVectorDirections(move), qnvUnitVectorDirections(orientation));
}

// Returns the signed unit vector of axis 0, 1 or 2; another axis number would give the zero
// vector.
Point AxisVector(int axis, float sign)
{
    return Point(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
}

// One move of constant orientation along a grid axis: the element's
// height-0 centre at the start, the orientation axis and sign, and the
// signed move length along the orientation.
struct AxisCase
{
    int axis;
    float sign;
    // Negative means a move against the orientation, zero a null move. The sign field still
    // decides which way the element's height grows, so the two must not be merged into one.
    float length;
    Point start;
};

// Runs the full protocol in the order position, start, sweep, finish, because the sweep takes its
// start from the position set before. With kStart, axis 0, sign -1 and length 2 the move ends at x
// = -1.5 - 2 = -3.5.
void Drive(qnvSweeper& sweeper, const AxisCase& c)
{
    const Point o = AxisVector(c.axis, c.sign);
    const Point end = c.start + o * c.length;
    sweeper.SetPosition(qnvSolidPosition(c.start, o));
    // The directions come from the difference of the two float positions, so they agree with the
    // positions the sweeper really receives.
    const qnvSweepDirections d = Directions(end - c.start, o);
    sweeper.StartSweep(d);
    sweeper.Sweep(d, qnvSolidPosition(end, o));
    sweeper.FinishSweep();
}

// Hands sign and length over separately: the oracle needs the sign to lay out the line's height
// and the length to place the far end of the move.
sioracle::AxisMove OracleMove(const AxisCase& c)
{
    sioracle::AxisMove m;
    m.start[0] = c.start.x;
    m.start[1] = c.start.y;
    m.start[2] = c.start.z;
    m.axis = c.axis;
    m.sign = c.sign;
    m.length = c.length;
    return m;
}

std::string Describe(const AxisCase& c, bool mirrored)
{
    std::ostringstream s;
    s << "axis " << c.axis << " sign " << c.sign << " length " << c.length
      << (mirrored ? " type 2" : " type 1");
    return s.str();
}

// How strictly the heights are held against the swept surface.
enum class Expect
{
    // Both ends hold the lowest crossing (type 1) or the highest (type 2).
    extremeCrossing,
    // Both ends hold crossings of the surface, and every nail it crosses is set.
    onSurface,
    // Set nails hold crossings; not every crossed nail need be set.
    withinSurface
};

struct Check
{
    // Counts set nails inside the widened box, except those on the left-out half. It grows before
    // the heights are examined, so nails that later turn out faulty are included.
    int set = 0;
    // Faults are collected rather than asserted nail by nail, which lets one failed sweep report a
    // count and its first fault instead of thousands of lines.
    std::vector<std::string> faults;
};

// The side of the line y = y0 a stamp keeps (sign +1: above it); nails
// beyond a band on the other side must stay unset.
struct KeptHalf
{
    double y0;
    double sign;
};

// Every nail: set where the swept surface crosses it and it is away from the
// footprint's border, unset where no crossing lies nearby, and its heights
// within the surface's crossings over a small neighbourhood (the nail
// coordinates are float).
Check CompareWithSurface(const FieldBench& bench, const sioracle::RevolvedLine& line, const AxisCase& c,
                         bool mirrored, Expect expect, const KeptHalf* half = nullptr)
{
    // The comparison works from a snapshot of the field, so it has to run after the sweep has
    // finished.
    Check check;
    const auto nodes = bench.Nodes();
    const sioracle::AxisMove move = OracleMove(c);
    // Three margins with different jobs: d is the radius within which heights may vary, band the
    // radius that decides whether a nail must be set or unset, and tolerance the height error
    // allowed on top. All are far below the nail spacing of 0.25.
    const double d = 2e-3, band = 0.03, tolerance = 2e-3;
    // The swept surface's box on the grid, widened: nails outside it only
    // need to stay unset.
    const double reach = std::max(line.r1, line.r2) + 0.1;
    // For a plunge this square around the axis is already the full footprint; for the other axes
    // the range along the move is replaced below.
    double lo[2] = {move.start[0] - reach, move.start[1] - reach};
    double hi[2] = {move.start[0] + reach, move.start[1] + reach};
    if (c.axis != 2)
    {
        // The swept range runs from the lower end of the move to the line's height beyond its
        // upper end. For start -1.5, sign 1, length -2.5 and h 1.5 the ends are -4 and 0, so the
        // box is -4.1 to 0.1. With sign -1 the ends come out in reverse order, hence the min and
        // max.
        const double a = move.start[c.axis], ends[2] = {a + c.sign * std::min(0.0, move.length),
                                                        a + c.sign * (line.h + std::max(0.0, move.length))};
        lo[c.axis] = std::min(ends[0], ends[1]) - 0.1;
        hi[c.axis] = std::max(ends[0], ends[1]) + 0.1;
    }
    for (int j = 0; j < kNails; ++j)
        for (int i = 0; i < kNails; ++i)
        {
            const double x = bench.X(i), y = bench.Y(j);
            if (x < lo[0] || x > hi[0] || y < lo[1] || y > hi[1])
            {
                // Stricter than the test further down: out here even a buffered node with neither
                // end set counts as a fault.
                if (nodes.count({i, j}) != 0)
                    check.faults.push_back("nail set far from the surface");
                continue;
            }
            // Asks the oracle at distance r from the nail in one of eight directions, 45 degrees
            // apart.
            const auto around = [&](double r, int k)
            {
                const double a = k * 0.7853981633974483;
                return sioracle::SweptRevolvedLineCrossings(line, move, x + r * std::cos(a),
                                                            y + r * std::sin(a));
            };
            // allBand means the surface is met in all eight directions at 0.03, so the nail is
            // well inside the footprint; anyBand means the footprint is at least close. Between
            // the two lies the border, where set and unset are both accepted.
            bool allBand = true, anyBand = false;
            // Starts with the crossings at the nail itself and is widened by those at 0.002 around
            // it. It therefore always encloses the exact crossings when there are any.
            sioracle::Crossings near = sioracle::SweptRevolvedLineCrossings(line, move, x, y);
            for (int k = 0; k < 8; ++k)
            {
                const sioracle::Crossings b = around(band, k);
                allBand = allBand && b.any;
                anyBand = anyBand || b.any;
                const sioracle::Crossings n = around(d, k);
                if (!n.any)
                    continue;
                // When the nail's own line meets nothing, the first neighbour that does supplies
                // the interval, since merging with an empty result would mix in meaningless
                // heights.
                if (!near.any)
                    near = n;
                near.lowest = std::min(near.lowest, n.lowest);
                near.highest = std::max(near.highest, n.highest);
            }
            const auto it = nodes.find({i, j});
            // A node in the list is not enough; at least one of its ends must have been written.
            const bool set = it != nodes.end() && (it->second.lowSet || it->second.highSet);
            std::ostringstream where;
            where << "nail (" << x << ", " << y << ")";
            // Signed distance into the kept half. Without a half it is set to band, which passes
            // both tests below. With y0 = 0.25 and sign 1, a nail at y = 0.20 gives -0.05 and must
            // be unset, while one at y = 0.27 gives 0.02 and may be either.
            const double side = half == nullptr ? band : (y - half->y0) * half->sign;
            if (side < -band)
            {
                if (set)
                    check.faults.push_back(where.str() + " set on the half the stamp leaves out");
                continue;
            }
            if (!set)
            {
                // A nail is demanded only where the footprint surrounds it and it lies clearly in
                // the kept half. In withinSurface mode an unset nail is never a fault.
                if (allBand && near.any && side >= band && expect != Expect::withinSurface)
                    check.faults.push_back(where.str() + " not set");
                continue;
            }
            ++check.set;
            // Set is wrong only if the surface is met neither at the nail, nor within 0.002, nor
            // within 0.03 of it.
            if (!anyBand && !near.any)
            {
                check.faults.push_back(where.str() + " set off the surface");
                continue;
            }
            // The footprint is within 0.03 but not within 0.002, so there is no height to compare
            // with and the set nail is accepted as it is.
            if (!near.any)
                continue;
            const Field::BufferedNail& n = it->second;
            // The two views of a pair each supply one end, so a nail with a single end means that
            // only one view reached it.
            if (!n.lowSet || !n.highSet)
            {
                check.faults.push_back(where.str() + " has only one end");
                continue;
            }
            // Kept apart from the widened interval, because the extreme test needs the crossing at
            // the nail's own position as its target.
            const sioracle::Crossings exact = sioracle::SweptRevolvedLineCrossings(line, move, x, y);
            for (const double h : {double(n.low), double(n.high)})
            {
                // Enough for the two surface modes, and the fallback in extreme mode when the
                // nail's own line meets nothing.
                bool ok = h >= near.lowest - tolerance && h <= near.highest + tolerance;
                if (expect == Expect::extremeCrossing && exact.any)
                {
                    const double target = mirrored ? exact.highest : exact.lowest;
                    // How far the extreme moves within 0.002 of the nail. On a mantle of radius
                    // 1.25, a nail 1.24 off the axis line is 0.158 from the centre height and one
                    // at 1.238 is 0.173, so the spread is about 0.015. A plain tolerance of 0.002
                    // would reject correct heights at the steep rim.
                    const double spread =
                        mirrored ? near.highest - exact.highest : exact.lowest - near.lowest;
                    ok = std::fabs(h - target) <= tolerance + spread;
                }
                if (!ok)
                {
                    std::ostringstream s;
                    s << where.str() << " height " << h << " outside [" << near.lowest << ", " << near.highest
                      << "]";
                    check.faults.push_back(s.str());
                }
            }
        }
    return check;
}

// The count is checked as well as the faults: a sweep that sets nothing would otherwise pass in
// withinSurface mode. With expectSome false, not a single nail may be counted.
void ExpectMatches(const Check& check, const std::string& what, bool expectSome)
{
    EXPECT_TRUE(check.faults.empty()) << what << ": " << check.faults.size() << " faults, first "
                                      << (check.faults.empty() ? "" : check.faults.front());
    if (expectSome)
        EXPECT_GT(check.set, 0) << what;
    else
        EXPECT_EQ(check.set, 0) << what;
}

// The coordinates differ from each other and from zero, so a swapped axis or a lost z sign changes
// the expected result.
const Point kStart(-1.5f, 0.25f, 2.0f);

// X-, Y- and Z-parallel moves along and against the orientation.
const AxisCase kAxisCases[] = {
    {0, 1.0f, 3.0f, kStart},   {0, 1.0f, -2.5f, kStart}, {0, -1.0f, 2.0f, kStart}, {1, 1.0f, 2.5f, kStart},
    {1, -1.0f, -3.0f, kStart}, {2, 1.0f, 1.5f, kStart},  {2, 1.0f, -1.5f, kStart}, {2, -1.0f, 2.0f, kStart},
};

// --- cylinder surface ---

// A two-view pair whose views sit on the bench's scanners of their setters.
template <class View> struct ViewScanner;
// Takes the scanner type out of a view such as Kind<S>. The primary template has no definition, so
// a view with another template shape stops compilation instead of getting the wrong scanner.
template <template <class> class Kind, class S> struct ViewScanner<Kind<S>>
{
    using type = S;
};

// The second argument serves only to pick the overload by its type and is never read, so callers
// pass a null pointer. Each overload returns the address of a bench member.
const qnvFieldScanner<1, 0>* ScannerOf(const FieldBench& b, const qnvFieldScanner<1, 0>*)
{
    return &b.c10;
}
const qnvFieldScanner<0, 0>* ScannerOf(const FieldBench& b, const qnvFieldScanner<0, 0>*)
{
    return &b.c00;
}
const qnvFieldScanner<1, 1>* ScannerOf(const FieldBench& b, const qnvFieldScanner<1, 1>*)
{
    return &b.c11;
}
const qnvFieldScanner<0, 1>* ScannerOf(const FieldBench& b, const qnvFieldScanner<0, 1>*)
{
    return &b.c01;
}

// Both views get the same parameters but different scanners, chosen from the types the pair
// declares. The scanners belong to the bench, so the bench must outlive the pair; the tests
// declare it first for that reason.
template <class Pair, class Params> std::unique_ptr<Pair> MakePair(const FieldBench& b, const Params& p)
{
    using A = typename Pair::FirstView;
    using B = typename Pair::SecondView;
    const A first(ScannerOf(b, static_cast<const typename ViewScanner<A>::type*>(nullptr)), p);
    const B second(ScannerOf(b, static_cast<const typename ViewScanner<B>::type*>(nullptr)), p);
    return std::make_unique<Pair>(first, second);
}

template <class Pair> void CheckCylinderSurface(bool mirrored)
{
    const qnvSICylinderParams params{1.25f, 0.0f, 1.5f};
    // A cylinder is the revolved line with equal radii at both ends; the numbers must match the
    // parameters above.
    const sioracle::RevolvedLine line{1.25, 1.25, 1.5};
    for (const AxisCase& c : kAxisCases)
    {
        // A new bench for each case, because nails left from an earlier move would be taken for
        // results of this one.
        FieldBench bench;
        auto pair = MakePair<Pair>(bench, params);
        Drive(*pair, c);
        // A plunge sweeps an upright mantle: edge-on to the nails.
        ExpectMatches(CompareWithSurface(bench, line, c, mirrored, Expect::extremeCrossing),
                      Describe(c, mirrored), c.axis != 2);
        // Computed by the same float expression as in Drive, so the positions can be compared for
        // exact equality.
        const Point end = c.start + AxisVector(c.axis, c.sign) * c.length;
        // Type 2 hands both views the z-mirrored scene.
        EXPECT_EQ(pair->firstView.currentPosition.position.x, end.x);
        // Only z changes sign between the two scenes: a plunge from 2 by 1.5 ends at 3.5 for the
        // plain pair and at -3.5 for the mirrored one.
        EXPECT_EQ(pair->firstView.currentPosition.position.z, mirrored ? -end.z : end.z);
        EXPECT_EQ(pair->secondView.currentPosition.position.z, mirrored ? -end.z : end.z);
    }
}

TEST(CylinderSurfaceSweeper, SweepsTheLowerMantleWithThePlainPairAndTheUpperWithTheMirroredPair)
{
    // Both ends of a nail must hold the same extreme. For X moves from kStart, above the axis line
    // the plain pair has to give 2 - 1.25 = 0.75 and the mirrored pair 2 + 1.25 = 3.25.
    CheckCylinderSurface<qnvTwoViewCylinderSurfaceSweeper>(false);
    CheckCylinderSurface<qnvTwoViewMirroredCylinderSurfaceSweeper>(true);
}

TEST(CylinderSurfaceSweeper, ANullMoveScansNothingAndKeepsThePosition)
{
    FieldBench bench;
    qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 0>> sweeper(&bench.c10, {1.0f, 0.0f, 1.0f});
    const Point o(1, 0, 0);
    sweeper.SetPosition(qnvSolidPosition(Point(0, 0, 1), o));
    // The directions describe a zero move although the target is 5e-7 away. The stored x must
    // remain exactly 0, which shows that the target position was not taken over.
    sweeper.Sweep(Directions(Point(0, 0, 0), o), qnvSolidPosition(Point(5e-7f, 0, 1), o));
    EXPECT_TRUE(bench.Nodes().empty());
    EXPECT_EQ(sweeper.currentPosition.position.x, 0.0f);
    EXPECT_FALSE(sweeper.IsConeSweeper());
    EXPECT_EQ(sweeper.GetTopRadius(), 1.0f);
    EXPECT_EQ(sweeper.GetBottomRadius(), 1.0f);
}

// --- ring surface ---

struct RingLine
{
    const char* name;
    // r1 is the radius at height 0 and r2 the radius at height h. With h = 0 the line is a flat
    // annulus.
    float r1, r2, h;
};

const RingLine kRingLines[] = {
    {"widening", 0.5f, 1.75f, 1.0f},
    {"narrowing", 1.5f, 0.25f, 0.75f},
    {"flat", 0.5f, 1.5f, 0.0f},
};

// The first value must be the larger of the two radii whichever end it is at: 1.75 for the
// widening line, 1.5 for the narrowing one.
qnvSIRingParams RingParams(const RingLine& l)
{
    return {std::max(l.r1, l.r2), 0.0f, l.h, l.r1, l.r2, 0.01f};
}

template <class Pair> void CheckRingSurface(bool mirrored)
{
    for (const RingLine& l : kRingLines)
        for (const AxisCase& c : kAxisCases)
        {
            FieldBench bench;
            auto pair = MakePair<Pair>(bench, RingParams(l));
            Drive(*pair, c);
            // The oracle works in double, but the radii and heights in the table are exact in
            // float, so both sides describe the same line.
            const sioracle::RevolvedLine line{l.r1, l.r2, l.h};
            // A plunge stamps the half ring (or the sector the path-end
            // placement keeps for a move across the axis, orientation x X)
            // on the +y side of an upward axis as the view sees it: the
            // mirrored views see a downward axis.
            const bool upInView = (c.sign > 0.0f) != mirrored;
            // A downward plunge (sign -1) keeps y below 0.25 for the plain pair and y above 0.25
            // for the mirrored pair.
            const KeptHalf half{c.start.y, upInView ? 1.0 : -1.0};
            // The half is passed only for plunges; other moves must cover the whole footprint.
            // Nails are expected in every case, plunges included, since none of these lines is
            // upright.
            ExpectMatches(CompareWithSurface(bench, line, c, mirrored, Expect::onSurface,
                                             c.axis == 2 ? &half : nullptr),
                          std::string(l.name) + " " + Describe(c, mirrored), true);
        }
}

TEST(RingSurfaceSweeper, EveryHeightLiesOnTheSweptSurfaceOfRevolution)
{
    CheckRingSurface<qnvTwoViewRingSurfaceSweeper>(false);
    CheckRingSurface<qnvTwoViewMirroredRingSurfaceSweeper>(true);
}

TEST(RingSurfaceSweeper, ANullMoveStampsOnlyTheProfilesOwnFace)
{
    for (const int axis : {0, 2})
    {
        SCOPED_TRACE(axis);
        FieldBench bench;
        auto pair = MakePair<qnvTwoViewRingSurfaceSweeper>(bench, RingParams(kRingLines[0]));
        // Length 0 makes start and end equal. The profile's own face covers just part of the
        // crossed nails, so the comparison allows unset ones but still demands some set nails with
        // both ends on the surface.
        const AxisCase still{axis, 1.0f, 0.0f, kStart};
        Drive(*pair, still);
        ExpectMatches(CompareWithSurface(bench, {0.5, 1.75, 1.0}, still, false, Expect::withinSurface),
                      "null move", true);
    }
}

TEST(RingSurfaceSweeper, AFlatLinePlungeStampsTheAnnulusAtTheUpperPosition)
{
    // The upward plunge goes from 1 to 3 and the downward one from 1 to -1, so the expected stamp
    // heights are 3 and 1.
    for (const float length : {2.0f, -2.0f})
    {
        FieldBench bench;
        qnvRingSurfaceSweeper<qnvFieldScanner<1, 0>> sweeper(&bench.c10, RingParams(kRingLines[2]));
        const Point o(0, 0, 1), start(0.1f, -0.2f, 1.0f), end = start + o * length;
        sweeper.SetPosition(qnvSolidPosition(start, o));
        sweeper.Sweep(Directions(end - start, o), qnvSolidPosition(end, o));
        const float upper = std::max(start.z, end.z);
        int set = 0;
        for (const auto& [key, n] : bench.Nodes())
        {
            // Distance from the plunge axis, which has to lie between the ring's radii 0.5 and 1.5
            // with 0.01 to spare for rounding.
            const double rho = std::hypot(bench.X(key.first) - start.x, bench.Y(key.second) - start.y);
            EXPECT_GE(rho, 0.5 - 0.01);
            EXPECT_LE(rho, 1.5 + 0.01);
            // The half ring on the +y side of the upward axis.
            EXPECT_GE(bench.Y(key.second), start.y - 0.01);
            EXPECT_FLOAT_EQ(n.low, upper);
            ++set;
        }
        // The half annulus has an area of pi * (1.5 * 1.5 - 0.5 * 0.5) / 2, about 3.14, which is
        // some 50 nails at 0.0625 each. The limit of 40 leaves room for the border.
        EXPECT_GT(set, 40);
        EXPECT_EQ(sweeper.currentPosition.position.z, end.z);
    }
}

TEST(RingSurfaceSweeper, AnUprightLineSetsNothingOnAPlungeAndMeetsAZeroQuadNormalOnAnAxisMove)
{
    // Equal radii with a height above zero: the mantle is edge-on to the nails during a plunge and
    // degenerate for the quads of an axis move.
    const RingLine upright{"upright", 1.0f, 1.0f, 1.0f};
    FieldBench bench;
    qnvRingSurfaceSweeper<qnvFieldScanner<1, 0>> sweeper(&bench.c10, RingParams(upright));
    EXPECT_TRUE(sweeper.isUpright);
    EXPECT_FALSE(sweeper.isFlat);
    Point o(0, 0, 1);
    sweeper.SetPosition(qnvSolidPosition(Point(0, 0, 0), o));
    sweeper.Sweep(Directions(Point(0, 0, 2), o), qnvSolidPosition(Point(0, 0, 2), o));
    EXPECT_TRUE(bench.Nodes().empty());
    o = Point(1, 0, 0);
    sweeper.SetPosition(qnvSolidPosition(Point(0, 0, 0), o));
    bool zeroNormal = false;
    try
    {
        // The throw comes midway, after nails have been written, and the field is not rolled back.
        // Callers cannot assume an untouched field after this exception.
        sweeper.Sweep(Directions(Point(2, 0, 0), o), qnvSolidPosition(Point(2, 0, 0), o));
    }
    catch (const qncadcamException& e)
    {
        // Only this code satisfies the test; a qncadcamException with another code leaves the flag
        // false.
        zeroNormal = e.GetCode() == 2189;
    }
    EXPECT_TRUE(zeroNormal);
    // The inner circle was scanned before the quads.
    EXPECT_FALSE(bench.Nodes().empty());
    EXPECT_EQ(sweeper.GetTopRadius(), 1.0f);
}

TEST(RingSurfaceSweeper, RadiiAndProtocolAnswers)
{
    FieldBench bench;
    qnvRingSurfaceSweeper<qnvFieldScanner<1, 0>> sweeper(&bench.c10, RingParams(kRingLines[1]));
    // Both answers are the larger radius, although this line narrows from 1.5 to 0.25.
    EXPECT_EQ(sweeper.GetTopRadius(), 1.5f);
    EXPECT_EQ(sweeper.GetBottomRadius(), 1.5f);
    EXPECT_FALSE(sweeper.IsConeSweeper());
    // Starting and finishing without a sweep in between must leave the field empty, so scanning
    // belongs to Sweep alone.
    sweeper.StartSweep(Directions(Point(1, 0, 0), Point(1, 0, 0)));
    sweeper.FinishSweep();
    EXPECT_TRUE(bench.Nodes().empty());
}

// --- profile filler ---

// A closed profile (radius, height) above the tip at height 0.5.
const std::vector<std::pair<double, double>> kProfile = {{0.0, 0.5},  {1.5, 0.5}, {1.5, 1.5},
                                                         {0.75, 2.5}, {0.0, 2.5}, {0.0, 0.5}};

// Keeps the points in the given order and does not close the line; a closed profile has to repeat
// its first point, as kProfile does. An empty list gives an empty line.
cadcam::qn2dPolyLine<double> PolyLine(const std::vector<std::pair<double, double>>& points)
{
    cadcam::qn2dPolyLine<double> line;
    for (const auto& p : points)
        line.PushBackPoint(cadcam::qnTPoint2d<double>(p.first, p.second));
    return line;
}

struct FillerCase
{
    int axis;
    float sign;
    float length;
};

TEST(ProfileFiller, LaysBothHalvesFlatAtTheRearPositionForXAndYMoves)
{
    const FillerCase cases[] = {
        {0, 1.0f, 2.0f}, {0, 1.0f, -2.0f}, {0, -1.0f, 1.5f}, {1, 1.0f, 2.5f}, {1, -1.0f, -1.0f}};
    for (const FillerCase& c : cases)
    {
        FieldBench bench;
        qnvProfileFiller<qnvFieldScanner<0, 0>> filler(&bench.c00, PolyLine(kProfile));
        // Derived from the profile's bounds: heights run from 0.5 to 2.5, so the tip distance is
        // 0.5 and the height 2, and the widest point is at radius 1.5.
        EXPECT_FLOAT_EQ(filler.distToTip, 0.5f);
        EXPECT_FLOAT_EQ(filler.height, 2.0f);
        EXPECT_FLOAT_EQ(filler.largestRadius, 1.5f);
        const Point o = AxisVector(c.axis, c.sign);
        const Point start(0.3f, -0.4f, 1.75f);
        const Point end = start + o * c.length + Point(0, 0, 0);
        filler.SetPosition(qnvSolidPosition(start, o));
        filler.Sweep(Directions(end - start, o), qnvSolidPosition(end, o));
        // The position further against the orientation.
        const Point base = c.length > 0.0f ? start : end;
        const auto nodes = bench.Nodes();
        int inside = 0, faults = 0;
        for (int j = 0; j < kNails; ++j)
            for (int i = 0; i < kNails; ++i)
            {
                const double x = bench.X(i) - base.x, y = bench.Y(j) - base.y;
                // Nail coordinates in the profile's own frame: along is measured on the move axis,
                // across is the signed radius.
                const double along = c.axis == 0 ? x : y, across = c.axis == 0 ? y : x;
                const auto in = [&](double da, double dc) {
                    // The absolute value folds both halves onto one profile, and 0.5 is added
                    // because the base position corresponds to the tip at profile height 0.5. A
                    // nail 1.0 ahead of the base is thus tested at height 1.5.
                    return sioracle::InsideProfile(kProfile, std::fabs(across + dc),
                                                   (along + da) * c.sign + 0.5);
                };
                const double e = 0.02;
                // The nail and four corners shifted by 0.02 must all be inside before it has to be
                // set. It counts as wrongly set only if all five are outside, so nails on the
                // outline may go either way.
                const bool surely = in(0, 0) && in(e, e) && in(-e, e) && in(e, -e) && in(-e, -e);
                const bool maybe = in(0, 0) || in(e, e) || in(-e, e) || in(e, -e) || in(-e, -e);
                const auto it = nodes.find({i, j});
                const bool set = it != nodes.end() && it->second.highSet;
                if (set)
                {
                    ++inside;
                    // The stamp is flat: every set nail carries the base height, here 1.75, with a
                    // normal pointing straight down.
                    EXPECT_FLOAT_EQ(it->second.high, base.z);
                    EXPECT_FLOAT_EQ(it->second.highNormal[2], -1.0f);
                }
                if ((surely && !set) || (set && !maybe))
                    ++faults;
            }
        EXPECT_EQ(faults, 0) << "axis " << c.axis << " sign " << c.sign << " length " << c.length;
        // The half profile has an area of 1.5 + 1.125 = 2.625, so both halves cover 5.25, or 84
        // nails at 0.0625 each. The limit of 70 allows for the outline.
        EXPECT_GT(inside, 70);
        // Although the stamp is laid at the rear position, the filler must end up at the target of
        // the move.
        EXPECT_EQ(filler.currentPosition.position.x, end.x);
        EXPECT_EQ(filler.currentPosition.position.y, end.y);
    }
}

TEST(ProfileFiller, AZParallelSweepScansNothingEvenAfterAnXSweep)
{
    FieldBench bench;
    qnvProfileFiller<qnvFieldScanner<1, 0>> filler(&bench.c10, PolyLine(kProfile));
    Point o(1, 0, 0);
    filler.SetPosition(qnvSolidPosition(Point(0, 0, 3), o));
    filler.Sweep(Directions(Point(1, 0, 0), o), qnvSolidPosition(Point(1, 0, 3), o));
    // The reference state must not be empty, or the comparison after the plunges would prove
    // nothing.
    const auto before = bench.Nodes();
    ASSERT_FALSE(before.empty());
    // Plunges along a vertical axis, down and up, and a null move.
    o = Point(0, 0, 1);
    // These sweeps run at heights from -1 to -3, away from the first one at 3, so a stamp written
    // by mistake would show as extra nails or as changed low ends.
    filler.SetPosition(qnvSolidPosition(Point(1, 0, -2), o));
    filler.Sweep(Directions(Point(0, 0, -1), o), qnvSolidPosition(Point(1, 0, -3), o));
    filler.Sweep(Directions(Point(0, 0, 2), o), qnvSolidPosition(Point(1, 0, -1), o));
    filler.Sweep(Directions(Point(0, 0, 0), o), qnvSolidPosition(Point(1, 0, -1), o));
    const auto after = bench.Nodes();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [key, n] : after)
        EXPECT_EQ(n.low, before.at(key).low);
    // The skipped sweeps still advance the position; otherwise the next move would begin at the
    // wrong place.
    EXPECT_EQ(filler.currentPosition.position.z, -1.0f);
}

TEST(ProfileFiller, AnEmptyProfileIsRefusedAndAOnePointProfileScansNothing)
{
    FieldBench bench;
    // The exception comes from the constructor, so no filler exists afterwards.
    EXPECT_EQ(Message([&] { qnvProfileFiller<qnvFieldScanner<1, 0>> f(&bench.c10, PolyLine({})); }),
              "Uninitialized bounding box used");
    qnvProfileFiller<qnvFieldScanner<1, 0>> one(&bench.c10, PolyLine({{1.0, 1.0}}));
    // One point yields no segment. Construction succeeds, the sweep writes nothing, and the
    // position still moves on to x = 2.
    EXPECT_TRUE(one.profileSegments.empty());
    const Point o(1, 0, 0);
    one.SetPosition(qnvSolidPosition(Point(0, 0, 0), o));
    one.Sweep(Directions(Point(2, 0, 0), o), qnvSolidPosition(Point(2, 0, 0), o));
    EXPECT_TRUE(bench.Nodes().empty());
    EXPECT_EQ(one.currentPosition.position.x, 2.0f);
    // Zero even though the single point lies at radius 1.
    EXPECT_EQ(one.GetTopRadius(), 0.0f);
    EXPECT_EQ(one.GetBottomRadius(), 0.0f);
}

// --- refused moves ---

struct RefusedMove
{
    Point move;
    Point orientation;
    // False marks the moves along the element's own tilted axis, which the cylinder surface
    // accepts but the ring surface and the filler refuse.
    bool cylinderRefuses;
};

// Diagonal moves along a tilted axis, and axis moves across the orientation.
const RefusedMove kRefused[] = {
    {Point(1, 1, 0), Point(0.70710678f, 0.70710678f, 0), false},
    {Point(1, 0, 1), Point(0.70710678f, 0, 0.70710678f), false},
    {Point(1, 0, 0), Point(0, 0, 1), true},
    {Point(0, 1, 0), Point(1, 0, 0), true},
    {Point(0, 0, 1), Point(0, 1, 0), true},
    {Point(1, 0.01f, 0), Point(1, 0, 0), true},
};

// The refuses flag tells whether the sweeper turns down all rows; if false, only rows with
// cylinderRefuses set are tried. After each refusal the position must still be the start and the
// field empty.
template <class S> void ExpectRefused(S& sweeper, FieldBench& bench, const char* message, bool refuses)
{
    for (const RefusedMove& r : kRefused)
    {
        // The cylinder surface is tried on four rows, the ring surface and the filler on all six.
        if (!refuses && !r.cylinderRefuses)
            continue;
        const Point start(0.5f, 0.5f, 1.0f);
        sweeper.SetPosition(qnvSolidPosition(start, r.orientation));
        EXPECT_EQ(Message(
                      [&] {
                          sweeper.Sweep(Directions(r.move, r.orientation),
                                        qnvSolidPosition(start + r.move, r.orientation));
                      }),
                  message);
        EXPECT_EQ(sweeper.currentPosition.position.x, start.x);
        EXPECT_TRUE(bench.Nodes().empty());
    }
}

TEST(SurfaceSweepers, RefuseMovesTheyCannotSweepBeforeScanningAnything)
{
    FieldBench bench;
    qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 0>> cylinder(&bench.c10, {1.0f, 0.0f, 1.0f});
    ExpectRefused(cylinder, bench,
                  "qnvCylinderSurfaceSweeper cannot handle general sweeps yet, only orientation-parallel!",
                  false);
    qnvRingSurfaceSweeper<qnvFieldScanner<1, 0>> ring(&bench.c10, RingParams(kRingLines[0]));
    ExpectRefused(ring, bench,
                  "qnvRingSurfaceSweeper cannot handle general sweeps yet, only X-, Y-, Z-parallel!", true);
    qnvProfileFiller<qnvFieldScanner<1, 0>> filler(&bench.c10, PolyLine(kProfile));
    ExpectRefused(filler, bench,
                  "qnvProfileFiller cannot handle general sweeps yet, only X-, Y-, Z-parallel!", true);
    // The cylinder surface takes a diagonal move along its own axis.
    const Point o(0.70710678f, 0.70710678f, 0);
    // This has to come last: the accepted move fills the bench that the refusals above need to be
    // empty.
    cylinder.SetPosition(qnvSolidPosition(Point(0, 0, 1), o));
    cylinder.Sweep(Directions(o * 2.0f, o), qnvSolidPosition(o * 2.0f + Point(0, 0, 1), o));
    EXPECT_FALSE(bench.Nodes().empty());
}

// --- drawing ---

std::string DrawError(qnvSweeper& s)
{
    qnvDebugDrawGroup group;
    return Message([&] { s.DebugDraw(group); });
}

// The message is compared as a whole, so blanks count, including those between the closing
// brackets. The setter argument must bring its own closing bracket.
std::string Expected(const std::string& kind, const std::string& setter)
{
    return "SI::Solid::" + kind + "<class Ardeval::qnvTFieldCoordinateScanner_RangeAndBounding<" + setter +
           " > >::DebugDraw: Debugdraw not implemented for obsolete sweeper!";
}

TEST(SurfaceSweepers, DebugDrawThrowsWithTheInstancesQualifiedName)
{
    FieldBench bench;
    const qnvSICylinderParams cp{1.0f, 0.0f, 1.0f};
    const qnvSIRingParams rp = RingParams(kRingLines[0]);
    // Ends at the open bracket so that each check can append its pair of flags, for example 1,1
    // and the closing bracket. The flags are written without a blank between them.
    const std::string field = "class Ardeval::SI::qnvIntermediateDexelField::NailSetter<";
    {
        qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 1>> a(&bench.c11, cp);
        qnvCylinderSurfaceSweeper<qnvFieldScanner<1, 0>> b(&bench.c10, cp);
        qnvCylinderSurfaceSweeper<qnvFieldScanner<0, 1>> c(&bench.c01, cp);
        qnvCylinderSurfaceSweeper<qnvFieldScanner<0, 0>> d(&bench.c00, cp);
        EXPECT_EQ(DrawError(a), Expected("qnvCylinderSurfaceSweeper", field + "1,1>"));
        EXPECT_EQ(DrawError(b), Expected("qnvCylinderSurfaceSweeper", field + "1,0>"));
        EXPECT_EQ(DrawError(c), Expected("qnvCylinderSurfaceSweeper", field + "0,1>"));
        EXPECT_EQ(DrawError(d), Expected("qnvCylinderSurfaceSweeper", field + "0,0>"));
    }
    {
        qnvRingSurfaceSweeper<qnvFieldScanner<1, 1>> a(&bench.c11, rp);
        qnvRingSurfaceSweeper<qnvFieldScanner<0, 0>> d(&bench.c00, rp);
        EXPECT_EQ(DrawError(a), Expected("qnvRingSurfaceSweeper", field + "1,1>"));
        EXPECT_EQ(DrawError(d), Expected("qnvRingSurfaceSweeper", field + "0,0>"));
    }
    {
        qnvProfileFiller<qnvFieldScanner<1, 0>> a(&bench.c10, PolyLine(kProfile));
        qnvProfileFiller<qnvFieldScanner<0, 0>> b(&bench.c00, PolyLine(kProfile));
        EXPECT_EQ(DrawError(a), Expected("qnvProfileFiller", field + "1,0>"));
        EXPECT_EQ(DrawError(b), Expected("qnvProfileFiller", field + "0,0>"));
    }
    const std::string adapter =
        "class Ardeval::qnvTFieldWorkpiece_NailSetAdapter<class Ardeval::qnvTDimensionalContainer2d<class "
        "ArdevalUtil::qnFieldCoordinateScaling,class Ardeval::qnvFieldCoordinateInterleavedScaling<class "
        "ArdevalUtil::qnFieldCoordinateScaling> >,struct Ardeval::qnvSwappingPolicyXY<0> >";
    // A null pointer stands where the bench scanners take a setter. That is acceptable only
    // because nothing but DebugDraw is called on the sweepers built from it, never a sweep.
    qnvAdapterScanner adapterScanner(nullptr, &bench.grid);
    qnvCylinderSurfaceSweeper<qnvAdapterScanner> e(&adapterScanner, cp);
    qnvRingSurfaceSweeper<qnvAdapterScanner> f(&adapterScanner, rp);
    EXPECT_EQ(DrawError(e), Expected("qnvCylinderSurfaceSweeper", adapter));
    EXPECT_EQ(DrawError(f), Expected("qnvRingSurfaceSweeper", adapter));
    // A two-view pair draws through its first view.
    auto pair = MakePair<qnvTwoViewMirroredCylinderSurfaceSweeper>(bench, cp);
    // The flags 1,1 in the text identify the view that did the drawing.
    EXPECT_EQ(DrawError(*pair), Expected("qnvCylinderSurfaceSweeper", field + "1,1>"));
}

// --- factory ---

struct Rig
{
    // Supplies the intersector from which the factory takes its scanners. The surface is
    // initialised and filled first, then the pool is created from it, then the intersector from
    // both.
    Rig() : surface(qnvCoordinateSelector(2u))
    {
        const ArdevalUtil::qnFieldCoordinateScaling axis(40, 0.5f, 9.75f, -10.0f);
        surface.Initialize(axis, axis, 0.0f, 20.0f);
        surface.SetAllToDefault(0.0f, 10.0f);
        pool = std::make_unique<SI::qnvIntermediateFieldPool>(surface, nullptr, FieldInterleaving());
        intersector = std::make_unique<qnvSolidIntersectorTwoSides>(
            surface, *pool, sitest::OptionsFor(FieldInterleaving()), sitest::FlatEndProfile(1.0, 3.0));
    }
    // Members are destroyed in reverse order, so the intersector goes before the pool and the pool
    // before the surface they were built on. Keep this declaration order.
    qnvListSurface surface;
    std::unique_ptr<SI::qnvIntermediateFieldPool> pool;
    std::unique_ptr<qnvSolidIntersectorTwoSides> intersector;
};

// False for a null pointer as well as for another type, so a factory call that returns nothing
// fails the check.
template <class T> bool Is(const qnvSISweepersFactory::SweeperPointer& p)
{
    return dynamic_cast<const T*>(p.get()) != nullptr;
}

TEST(SweepersFactory, BuildsTheSurfacePairsOnTheirNailSetters)
{
    Rig rig;
    qnvSolidIntersectorTwoSides& x = *rig.intersector;
    const qnvSIConeParams cone{2.0f, 2.0f, -1.0f, 3.0f, 1.0f};
    const qnvSICylinderParams cylinder{1.0f, 0.0f, 2.0f};
    const qnvSIRingParams ring{1.5f, 0.0f, 0.0f, 0.5f, 1.5f, 0.01f};
    using F = qnvSISweepersFactory;
    // Solid type 1 selects the plain pair and 2 the mirrored pair. The cone parameters lead to a
    // ring sweeper here, not to a cone one.
    EXPECT_TRUE(Is<qnvTwoViewRingSurfaceSweeper>(F::CreateTwoViewConeOrRingSweeper(cone, x, 1)));
    EXPECT_TRUE(Is<qnvTwoViewMirroredRingSurfaceSweeper>(F::CreateTwoViewConeOrRingSweeper(cone, x, 2)));
    EXPECT_TRUE(Is<qnvTwoViewCylinderSurfaceSweeper>(F::CreateTwoViewCylinderSweeper(cylinder, x, 1)));
    EXPECT_TRUE(
        Is<qnvTwoViewMirroredCylinderSurfaceSweeper>(F::CreateTwoViewCylinderSweeper(cylinder, x, 2)));
    EXPECT_TRUE(Is<qnvTwoViewRingSurfaceSweeper>(F::CreateTwoViewRingSweeper(ring, x, 1)));
    EXPECT_TRUE(Is<qnvTwoViewMirroredRingSurfaceSweeper>(F::CreateTwoViewRingSweeper(ring, x, 2)));
    // Types outside 1 and 2 are refused by exception, with a text that depends on the factory
    // method and the type.
    EXPECT_EQ(Message([&] { F::CreateTwoViewRingSweeper(ring, x, 0); }),
              "Solid ring sweeper not implemented yet!");
    EXPECT_EQ(Message([&] { F::CreateTwoViewCylinderSweeper(cylinder, x, 3); }),
              "Unknown sweeper-solid-type!");

    // The derived ring of a cone whose line runs downwards.
    const auto derived = F::CreateTwoViewConeOrRingSweeper(cone, x, 1);
    // The static cast relies on the type check made above with the same arguments.
    const auto& view = static_cast<const qnvTwoViewRingSurfaceSweeper&>(*derived).firstView;
    // The cone's 2 and -1 become a tip distance of 2 - 1 = 1 and a positive height of 1, while the
    // radii 3 and 1 keep their order.
    EXPECT_EQ(view.distToTip, 1.0f);
    EXPECT_EQ(view.height, 1.0f);
    EXPECT_EQ(view.r1, 3.0f);
    EXPECT_EQ(view.r2, 1.0f);
    // Addresses are compared, not contents: the view must use the intersector's own scanner, so
    // the intersector has to outlive the sweeper.
    EXPECT_EQ(view.scanContext.scanner, &x.GetLowScanner());
    const auto plain = F::CreateTwoViewRingSweeper(ring, x, 1);
    EXPECT_EQ(static_cast<const qnvTwoViewRingSurfaceSweeper&>(*plain).secondView.scanContext.scanner,
              &x.GetPlainHighScanner());
    const auto mirrored = F::CreateTwoViewCylinderSweeper(cylinder, x, 2);
    const auto& m = static_cast<const qnvTwoViewMirroredCylinderSurfaceSweeper&>(*mirrored);
    // The mirrored pair takes the mirrored low scanner for its first view and the high scanner for
    // its second, where the plain pair uses the low and the plain high one.
    EXPECT_EQ(m.firstView.scanContext.scanner, &x.GetMirroredLowScanner());
    EXPECT_EQ(m.secondView.scanContext.scanner, &x.GetHighScanner());

    const cadcam::qn2dPolyLine<double> profile = PolyLine(kProfile);
    // The extra parentheses are needed because the macro would otherwise split its argument at the
    // comma between the template flags. The filler has one view only, on setter 0,0 for type 1 and
    // 1,0 for type 2.
    EXPECT_TRUE((Is<qnvProfileFiller<qnvFieldScanner<0, 0>>>(F::CreateProfileFiller(profile, x, 1))));
    EXPECT_TRUE((Is<qnvProfileFiller<qnvFieldScanner<1, 0>>>(F::CreateProfileFiller(profile, x, 2))));
    // Unlike the ring and cylinder methods, this one answers an unsupported type with a null
    // pointer instead of an exception, so its callers must test the result.
    EXPECT_EQ(F::CreateProfileFiller(profile, x, 0), nullptr);
    EXPECT_EQ(F::CreateProfileFiller(profile, x, 5), nullptr);
}
} // namespace
} // namespace surface_sweepers_test
