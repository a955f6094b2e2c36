// The two-view sweeper's argument table and delegation, the end discs' stamp
// rules, the sweepers' protocol state and their debug drawing.
#include "SolidIntersection/Sweepers/qnvDebugDrawGroup.h"
#include "SolidIntersection/Sweepers/qnvTwoViewSolidSweepers.h"

#include "FaceScanning/OutlineScan.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sweeper_protocol_test
{
namespace
{
using namespace Ardeval;
using namespace Ardeval::SI::Solid;
using Field = Ardeval::SI::qnvIntermediateDexelField;
using Point = cadcam::qnTPoint3d<float>;

// Records every call with its arguments into a shared log.
class RecordingView : public qnvSweeper
{
public:
    // The base gets radius 2, tip distance 1 and height 5, which the shape test later reads back
    // through the pair. The log is borrowed, so the vector must outlive the view and the pair
    // built from it.
    RecordingView(std::vector<std::string>* callLog, const char* viewName, bool cone)
        : qnvSweeper(2.0f, 1.0f, 5.0f, true, true), log(callLog), name(viewName), isCone(cone)
    {
    }
    // Keeps the argument as received, so a test can see whether the pair handed over the original
    // or a mirrored position.
    void SetPosition(const qnvSolidPosition& p) override
    {
        Note("SetPosition");
        position = p;
    }
    void StartSweep(const qnvSweepDirections& d) override
    {
        Note("StartSweep");
        directions = d;
    }
    // Overwrites both stored arguments. An end position passed on without its mirroring would
    // therefore replace the mirrored one left by SetPosition and show up in the next check.
    void Sweep(const qnvSweepDirections& d, const qnvSolidPosition& end) override
    {
        Note("Sweep");
        directions = d;
        position = end;
    }
    void FinishSweep() override { Note("FinishSweep"); }
    void SetBottomCapEnabled(bool b) override
    {
        Note("SetBottomCapEnabled");
        // The base call is needed as well as the note: the order test reads topCapEnabled on both
        // views, and that flag lives in the base.
        qnvSweeper::SetBottomCapEnabled(b);
    }
    void SetTopCapEnabled(bool b) override
    {
        Note("SetTopCapEnabled");
        qnvSweeper::SetTopCapEnabled(b);
    }
    bool IsConeSweeper() const override
    {
        Note("IsConeSweeper");
        return isCone;
    }
    float GetTopRadius() const override
    {
        Note("GetTopRadius");
        // Differs from the base radius of 2 on purpose, as does the 8 below, so the result proves
        // that the pair asked the view and did not answer from its own fields.
        return 7.0f;
    }
    float GetBottomRadius() const override
    {
        Note("GetBottomRadius");
        return 8.0f;
    }
    void DebugDraw(qnvDebugDrawGroup&) override { Note("DebugDraw"); }

    // Can be const although it appends, because only the pointer is a member and the vector lies
    // outside the object. This lets the const queries record themselves too.
    void Note(const char* what) const { log->push_back(name + "." + what); }

    std::vector<std::string>* log;
    std::string name;
    bool isCone;
    qnvSolidPosition position;
    qnvSweepDirections directions;
};

// Both views have the same type, so the two argument rules are the only thing that varies between
// instantiations.
template <class ArgA, class ArgB> using Pair = qnvTwoViewSweeper<RecordingView, RecordingView, ArgA, ArgB>;

// Both views write to one log under different names, which makes the order of calls between them
// visible. The views are temporaries handed to the pair, so tests must look at pair.firstView and
// pair.secondView for recorded state.
template <class ArgA, class ArgB>
Pair<ArgA, ArgB> MakePair(std::vector<std::string>& log, bool coneA, bool coneB)
{
    return Pair<ArgA, ArgB>(RecordingView(&log, "first", coneA), RecordingView(&log, "second", coneB));
}

// Works only for points with x = 1 and y = 2, which a mirroring in z must leave alone. Only z and
// the sign of the orientation vary, and pointsUp has to agree with that sign, so a mirror that
// flipped the vector but kept a stale flag would fail here.
void ExpectPosition(const qnvSolidPosition& p, float z, float oz)
{
    EXPECT_EQ(p.position.x, 1.0f);
    EXPECT_EQ(p.position.y, 2.0f);
    EXPECT_EQ(p.position.z, z);
    EXPECT_EQ(p.orientation.z, oz);
    EXPECT_TRUE(p.orientation.isVertical);
    EXPECT_EQ(p.orientation.pointsUp, oz > 0.0f);
}

TEST(TwoViewSweeper, ArgumentsReachTheViewsAsIsOrMirrored)
{
    const qnvSolidPosition p(Point(1.0f, 2.0f, 3.0f), Point(0.0f, 0.0f, 1.0f));
    // The move has a y part as well as a z part, so it is neither purely along nor purely across
    // the vertical orientation.
    const qnvSweepDirections d(qnvVectorDirections(Point(0.0f, 3.0f, 4.0f)),
                               qnvUnitVectorDirections(Point(0.0f, 0.0f, 1.0f)));
    std::vector<std::string> log;
    {
        // Mixed rule: the first view must see z = 3 pointing up, the second z = -3 pointing down.
        auto pair = MakePair<qnvAsIs, qnvMirroredZ>(log, true, true);
        pair.SetPosition(p);
        ExpectPosition(pair.firstView.position, 3.0f, 1.0f);
        ExpectPosition(pair.secondView.position, -3.0f, -1.0f);
        pair.Sweep(d, p);
        EXPECT_EQ(pair.firstView.directions.move.vector.z, 4.0f);
        EXPECT_EQ(pair.secondView.directions.move.vector.z, -4.0f);
        EXPECT_EQ(pair.secondView.directions.orientation.z, -1.0f);
        // Mirroring negates z in the move and in the orientation. Their dot product stays 4 (4 * 1
        // before, -4 * -1 after), so the relation between the two must not change.
        EXPECT_EQ(pair.secondView.directions.pointsAlong, d.pointsAlong);
        ExpectPosition(pair.secondView.position, -3.0f, -1.0f);
    }
    {
        // With both arguments mirrored the two views must agree with each other. The log is shared
        // with the block before, which does no harm because this test never reads it.
        auto pair = MakePair<qnvMirroredZ, qnvMirroredZ>(log, false, false);
        pair.SetPosition(p);
        ExpectPosition(pair.firstView.position, -3.0f, -1.0f);
        ExpectPosition(pair.secondView.position, -3.0f, -1.0f);
    }
    {
        auto pair = MakePair<qnvAsIs, qnvAsIs>(log, false, false);
        pair.SetPosition(p);
        // StartSweep is checked here, since the mixed block above goes through Sweep only.
        pair.StartSweep(d);
        ExpectPosition(pair.firstView.position, 3.0f, 1.0f);
        ExpectPosition(pair.secondView.position, 3.0f, 1.0f);
        EXPECT_EQ(pair.secondView.directions.move.vector.z, 4.0f);
    }
}

TEST(TwoViewSweeper, CallsBothViewsInOrderAndAsksOnlyTheFirstForItsShape)
{
    std::vector<std::string> log;
    // The first view is no cone and the second is one, so the answer of IsConeSweeper depends on
    // which view is asked.
    auto pair = MakePair<qnvAsIs, qnvMirroredZ>(log, false, true);
    const qnvSolidPosition p(Point(0.0f, 0.0f, 0.0f), Point(0.0f, 0.0f, 1.0f));
    const qnvSweepDirections d(qnvVectorDirections(Point(1.0f, 0.0f, 0.0f)),
                               qnvUnitVectorDirections(Point(0.0f, 0.0f, 1.0f)));
    pair.SetPosition(p);
    pair.StartSweep(d);
    pair.Sweep(d, p);
    pair.FinishSweep();
    pair.SetTopCapEnabled(false);
    pair.SetBottomCapEnabled(true);
    // The whole log is compared, so an extra call or a swapped pair fails as surely as a missing
    // one. Each call must reach the first view and then the second before the next call begins.
    const std::vector<std::string> both = {"first.SetPosition",
                                           "second.SetPosition",
                                           "first.StartSweep",
                                           "second.StartSweep",
                                           "first.Sweep",
                                           "second.Sweep",
                                           "first.FinishSweep",
                                           "second.FinishSweep",
                                           "first.SetTopCapEnabled",
                                           "second.SetTopCapEnabled",
                                           "first.SetBottomCapEnabled",
                                           "second.SetBottomCapEnabled"};
    EXPECT_EQ(log, both);
    // The pair keeps a cap flag of its own next to those of its views, and all three have to
    // change together.
    EXPECT_FALSE(pair.topCapEnabled);
    EXPECT_FALSE(pair.firstView.topCapEnabled);
    EXPECT_FALSE(pair.secondView.topCapEnabled);

    // Drops the protocol calls so that the next comparison sees the queries alone.
    log.clear();
    qnvDebugDrawGroup group;
    EXPECT_EQ(pair.GetTopRadius(), 7.0f);
    EXPECT_EQ(pair.GetBottomRadius(), 8.0f);
    pair.DebugDraw(group);
    // A first view that is no cone settles the answer, so the log must hold no question to the
    // second.
    EXPECT_FALSE(pair.IsConeSweeper());
    EXPECT_EQ(log, (std::vector<std::string>{"first.GetTopRadius", "first.GetBottomRadius", "first.DebugDraw",
                                             "first.IsConeSweeper"}));

    // With two cones the second view has to be asked as well: the pair counts as a cone only if
    // both views say so. The log is cleared after building, so that it holds only what the query
    // adds.
    auto cones = MakePair<qnvAsIs, qnvMirroredZ>(log, true, true);
    log.clear();
    EXPECT_TRUE(cones.IsConeSweeper());
    EXPECT_EQ(log, (std::vector<std::string>{"first.IsConeSweeper", "second.IsConeSweeper"}));
    // Its base fields are the first view's.
    EXPECT_EQ(cones.largestRadius, 2.0f);
    EXPECT_EQ(cones.distToTip, 1.0f);
    EXPECT_EQ(cones.height, 5.0f);
}

// A small field with a scanner ready to write into it. The scanner is given the addresses of the
// setter and grid members, so a bench must stay where it was built and must not be moved.
struct FieldBench
{
    // The order matters. The field takes the surface and the geometry, so both are filled in
    // first; the setter needs the field's address and the scanner needs the setter's. That is why
    // the last three are default-made and then assigned in the body.
    FieldBench()
        : grid(sitest::MakeGrid(32, 32, 0.5f, -8.0f, 1, 0, 1e-5f, 1e-5f)), surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(grid.firstAxis, grid.rowAxis.scaling, 0.0f, 100.0f);
        geometry.xScaling = grid.firstAxis;
        geometry.yScaling = grid.rowAxis;
        field = std::make_unique<Field>(surface, nullptr, geometry);
        setter = Field::NailSetter<1, 0>(field.get());
        scanner = qnvLowScanner(&setter, &grid);
        // Both ranges start at 0 and run over the full count of their axis, so the range itself
        // cuts nothing off a disc within the grid.
        scanner.xRange = RangeI(0, grid.firstAxis.count);
        scanner.yRange = RangeI(0, grid.rowAxis.divisionScaling.count);
    }
    // The measure used by the disc tests: a new bench on which nothing was scanned reports 0, so a
    // positive count shows that a stamp or sweep wrote nails.
    int Nodes() const { return field->GetNodesInUse(); }

    // Members are destroyed in reverse order: the scanner and setter go before the field they
    // point to, and the field before the surface it was built on. Keep this order when adding
    // members.
    qnvSweepGrid grid;
    qnvListSurface surface;
    Field::Geometry geometry;
    std::unique_ptr<Field> field;
    Field::NailSetter<1, 0> setter;
    qnvLowScanner scanner;
};

qnvSweepDirections Along(const Point& move, const Point& orientation)
{
    return qnvSweepDirections(qnvVectorDirections(move), qnvUnitVectorDirections(orientation));
}

// How a move lies relative to the disc axis. The values are unscoped and print as 0, 1 and 2 in
// the failure messages below.
enum Rel
{
    along,
    against,
    across
};

// Holds only for a disc whose axis is +z, as in the bottom disc test. A disc facing the other way
// would swap along and against.
Point MoveFor(Rel r)
{
    return r == along     ? Point(0.0f, 0.0f, 2.0f)
           : r == against ? Point(0.0f, 0.0f, -2.0f)
                          : Point(2.0f, 0.0f, 0.0f);
}

// Bottom disc of a vertical tool: its axis is +z. The disc is stamped at the
// start when the move leaves it behind (along, across), at the end when the
// reversed move does, and at a joint only when both would.
TEST(EndDisc, StampRulesFollowTheMoveAgainstTheDiscAxis)
{
    const Point up(0.0f, 0.0f, 1.0f);
    const qnvSolidPosition at(Point(0.0f, 0.0f, 1.0f), up);
    for (Rel r : {along, against, across})
        for (bool atEnd : {false, true})
        {
            // A new bench and a new disc for each case, because nodes and the disc face stay
            // behind after a stamp and would hide a case that stamps nothing.
            FieldBench bench;
            qnvEndDisc<qnvLowScanner> disc(&bench.scanner, 2.0f, qnvEndDisc<qnvLowScanner>::bottom, 0.0f);
            disc.enabled = true;
            disc.StampForDirections(at, Along(MoveFor(r), up), atEnd);
            // Along stamps for either value of atEnd, across only when atEnd is false, and against
            // never, which makes three stamps in six cases.
            const bool expected = r == along || (r == across && !atEnd);
            EXPECT_EQ(!disc.discFace.isEmpty, expected) << r << " " << atEnd;
            EXPECT_EQ(bench.Nodes() > 0, expected) << r << " " << atEnd;
        }
    for (Rel p : {along, against, across})
        for (Rel n : {along, against, across})
        {
            FieldBench bench;
            qnvEndDisc<qnvLowScanner> disc(&bench.scanner, 2.0f, qnvEndDisc<qnvLowScanner>::bottom, 0.0f);
            disc.enabled = true;
            disc.StampAtJoint(at, Along(MoveFor(p), up), Along(MoveFor(n), up));
            // This is the table above applied to both sides of the joint. The previous move is
            // judged with atEnd true, which leaves only along; the next one with atEnd false,
            // which leaves along and across. Two of the nine pairs stamp: along then along, and
            // along then across.
            const bool expected = p == along && n != against;
            EXPECT_EQ(bench.Nodes() > 0, expected) << p << " " << n;
        }
}

// A top disc's axis is the negated orientation: seen from below only when
// the tool points down, and then the move rules turn around too.
TEST(EndDisc, TopDiscWorksInItsOwnFrame)
{
    for (bool toolDown : {false, true})
    {
        const Point o(0.0f, 0.0f, toolDown ? -1.0f : 1.0f);
        FieldBench bench;
        qnvEndDisc<qnvLowScanner> disc(&bench.scanner, 2.0f, qnvEndDisc<qnvLowScanner>::top, 3.0f);
        disc.enabled = true;
        const qnvSolidPosition at(Point(0.0f, 0.0f, 4.0f), o);
        // Stamp does not look at a move, so this part tests only which way the disc faces. With
        // the tool up the axis is -z and the low scanner writes nothing.
        disc.Stamp(at);
        EXPECT_EQ(bench.Nodes() > 0, toolDown);
        if (!toolDown)
            continue;
        // The disc lies 3 below the position and its axis is +z: a move down
        // runs into it, a move up leaves it behind.
        FieldBench second;
        // A second bench is needed because the stamp above has already put nodes into the first.
        qnvEndDisc<qnvLowScanner> other(&second.scanner, 2.0f, qnvEndDisc<qnvLowScanner>::top, 3.0f);
        other.enabled = true;
        other.StampForDirections(at, Along(Point(0.0f, 0.0f, -2.0f), o), false);
        // Has to be checked before the move up, since both calls write to the same bench and its
        // count does not go back.
        EXPECT_EQ(second.Nodes(), 0);
        other.StampForDirections(at, Along(Point(0.0f, 0.0f, 2.0f), o), false);
        EXPECT_GT(second.Nodes(), 0);
        // Position 4 and offset 3 along an orientation of -1 put the disc at 4 - 3 = 1. The
        // positive count just before keeps this loop from passing on an empty list.
        for (const Field::BufferedNail* n = second.field->GetPendingHead(); n != nullptr; n = n->next)
            EXPECT_FLOAT_EQ(n->low, 1.0f);
    }
}

TEST(EndDisc, DisabledOrZeroRadiusDiscScansNothing)
{
    // A tilted unit vector (0.09 + 0.91 = 1), so the disc is neither level nor upright and the
    // test does not rest on the vertical case alone.
    const Point o(0.3f, 0.0f, 0.9539392f);
    const qnvSolidPosition at(Point(0.0f, 0.0f, 1.0f), o);
    const qnvSweepDirections d = Along(Point(3.0f, 1.0f, 0.0f), o);
    // Pass 0 has a radius of 2 but is disabled; pass 1 is enabled but has radius 0. Each reason
    // must be enough by itself to stop all four calls that follow.
    for (int k = 0; k < 2; ++k)
    {
        FieldBench bench;
        qnvEndDisc<qnvLowScanner> disc(&bench.scanner, k == 0 ? 2.0f : 0.0f,
                                       qnvEndDisc<qnvLowScanner>::bottom, 0.0f);
        disc.enabled = k == 1;
        disc.Stamp(at);
        disc.StampForDirections(at, d, false);
        disc.StampAtJoint(at, d.Reversed(), d);
        disc.Sweep(at, d);
        EXPECT_EQ(bench.Nodes(), 0);
        // zeroRadius depends on the radius only: the disabled disc of pass 0 still reports false.
        EXPECT_EQ(disc.zeroRadius, k == 1);
    }
}

// A disc swept across a vertical axis is a flat face at the disc's height,
// scanned when it faces down (a bottom disc of a tool pointing up, a top
// disc of one pointing down); a plunge runs along the nails and sweeps none.
TEST(EndDisc, SweptFaceOfAVerticalToolIsFlatAtTheDiscHeight)
{
    struct Case
    {
        std::uint8_t side;
        float orientationZ;
        float positionZ;
        bool scanned;
    };
    // All three rows put the disc at height 1: 1 + 0, 4 - 3 and -2 + 3. They differ in the way the
    // disc faces, so only the third, a top disc of a tool pointing up, goes unscanned.
    const Case cases[] = {{0, 1.0f, 1.0f, true}, {1, -1.0f, 4.0f, true}, {1, 1.0f, -2.0f, false}};
    for (const Case& c : cases)
    {
        const Point o(0.0f, 0.0f, c.orientationZ);
        {
            FieldBench bench;
            qnvEndDisc<qnvLowScanner> disc(&bench.scanner, 2.0f, c.side, c.side == 0 ? 0.0f : 3.0f);
            disc.enabled = true;
            disc.Sweep(qnvSolidPosition(Point(-3.0f, 0.0f, c.positionZ), o),
                       Along(Point(6.0f, 0.0f, 0.0f), o));
            // Asks for more than ten nodes instead of just one, because the move of 6 sweeps a
            // broad face and a few stray nails would not prove it.
            EXPECT_EQ(bench.Nodes() > 10, c.scanned) << int(c.side) << " " << c.orientationZ;
            for (const Field::BufferedNail* n = bench.field->GetPendingHead(); n != nullptr; n = n->next)
                EXPECT_FLOAT_EQ(n->low, 1.0f);
        }
        FieldBench bench;
        qnvEndDisc<qnvLowScanner> disc(&bench.scanner, 2.0f, c.side, c.side == 0 ? 0.0f : 3.0f);
        disc.enabled = true;
        // The plunge is tried for all three rows with a bench of its own, so a face from the
        // sideways sweep cannot be counted here.
        disc.Sweep(qnvSolidPosition(Point(0.0f, 0.0f, c.positionZ), o), Along(Point(0.0f, 0.0f, -3.0f), o));
        EXPECT_EQ(bench.Nodes(), 0);
    }
}

TEST(SolidSweeperProtocol, StateFollowsTheProtocol)
{
    FieldBench bench;
    qnvCylinderSweeper<qnvLowScanner> cylinder(&bench.scanner, {2.0f, 1.0f, 5.0f}, true, true);
    const Point o(0.0f, 0.0f, 1.0f);
    const qnvSweepDirections d = Along(Point(2.0f, 0.0f, 0.0f), o);
    // The move is zero but the orientation remains a valid unit vector, so only the move makes
    // these directions null.
    const qnvSweepDirections null = Along(Point(0.0f, 0.0f, 0.0f), o);
    EXPECT_TRUE(IsNullDirections(null));
    cylinder.SetPosition(qnvSolidPosition(Point(0.0f, 0.0f, 0.0f), o));
    // The axis vector is the orientation scaled by the height: 1 * 5.
    EXPECT_EQ(cylinder.axis.vector.z, 5.0f);
    cylinder.StartSweep(d);
    cylinder.Sweep(d, qnvSolidPosition(Point(2.0f, 0.0f, 0.0f), o));
    EXPECT_TRUE(cylinder.hasSwept);
    EXPECT_EQ(cylinder.currentPosition.position.x, 2.0f);
    // A plain stamp for a null move keeps the earlier sweep open.
    cylinder.StartSweep(null);
    EXPECT_TRUE(cylinder.hasSwept);
    // The null move must not replace the remembered directions. A later joint would otherwise be
    // judged against a move of length zero instead of the last real one.
    EXPECT_EQ(cylinder.previousDirections.move.vector.x, 2.0f);
    cylinder.FinishSweep();
    EXPECT_FALSE(cylinder.hasSwept);
    // Sweeps again after FinishSweep and without a new StartSweep. The SetPosition that follows
    // must leave hasSwept false, so that a tool put down elsewhere does not carry on an old path.
    cylinder.Sweep(d, qnvSolidPosition(Point(4.0f, 0.0f, 0.0f), o));
    cylinder.SetPosition(qnvSolidPosition(Point(0.0f, 0.0f, 0.0f), o));
    EXPECT_FALSE(cylinder.hasSwept);

    // Caps reach the discs.
    cylinder.SetTopCapEnabled(false);
    cylinder.SetBottomCapEnabled(true);
    EXPECT_FALSE(cylinder.topDisc.enabled);
    EXPECT_FALSE(cylinder.topCapEnabled);
    EXPECT_TRUE(cylinder.bottomDisc.enabled);

    qnvHalfSphereSweeper<qnvLowScanner> ball(&bench.scanner, {2.0f, 0.0f, 2.0f, 2.0f}, true, false);
    // The lower side is round and has no disc, so switching the bottom cap leaves the equator disc
    // alone; only the top cap controls it.
    ball.SetBottomCapEnabled(false);
    EXPECT_TRUE(ball.equatorDisc.enabled);
    ball.SetTopCapEnabled(false);
    EXPECT_FALSE(ball.equatorDisc.enabled);
    // The cylinder has already written to the first bench, so the count of 0 below needs an unused
    // one.
    FieldBench other;
    qnvHalfSphereSweeper<qnvLowScanner> fresh(&other.scanner, {2.0f, 0.0f, 2.0f, 2.0f}, true, false);
    fresh.SetPosition(qnvSolidPosition(Point(1.0f, 0.0f, 0.0f), o));
    // The ball stores its centre and not the position passed in: 0 plus the centre offset 2 along
    // the orientation. The null sweep to z = 3 gives 3 + 2 = 5 in the same way.
    EXPECT_EQ(fresh.currentPosition.position.z, 2.0f);
    // A null move scans nothing but moves the centre.
    fresh.Sweep(null, qnvSolidPosition(Point(1.0f, 0.0f, 3.0f), o));
    EXPECT_EQ(other.Nodes(), 0);
    EXPECT_EQ(fresh.currentPosition.position.z, 5.0f);
}

TEST(SolidSweeperProtocol, RadiiAndDebugDrawing)
{
    {
        FieldBench bench;
        qnvConeSweeper<qnvLowScanner> cone(&bench.scanner, {2.0f, 3.0f, 4.0f, 1.0f, 2.0f}, true, true);
        EXPECT_TRUE(cone.IsConeSweeper());
        EXPECT_EQ(cone.GetBottomRadius(), 1.0f);
        EXPECT_EQ(cone.GetTopRadius(), 2.0f);
        qnvDebugDrawGroup group;
        cone.DebugDraw(group);
        // A copy of the lines, so the indexing below works on one unchanging list.
        const std::vector<DebugDrawLine> lines = group.GetLines();
        ASSERT_EQ(lines.size(), 1u);
        // The profile is drawn in the XZ plane at the tool's own heights: radius 1 at tip distance
        // 3, radius 2 at 3 + 4 = 7.
        EXPECT_EQ(lines[0].first, Point(1.0f, 0.0f, 3.0f));
        EXPECT_EQ(lines[0].second, Point(2.0f, 0.0f, 7.0f));
        // A narrowing cone is flipped: its small end lies at the top.
        qnvConeSweeper<qnvLowScanner> narrowing(&bench.scanner, {3.0f, 0.0f, 4.0f, 3.0f, 1.0f}, true, true);
        EXPECT_TRUE(narrowing.cone.firstIsLarger);
        // A pointed tip has a bottom disc that scans nothing.
        qnvConeSweeper<qnvLowScanner> tip(&bench.scanner, {2.0f, 0.0f, 4.0f, 0.0f, 2.0f}, true, true);
        EXPECT_TRUE(tip.bottomDisc.zeroRadius);
        // The flag is still switched for a disc of radius 0; enabled and zeroRadius are kept
        // apart.
        tip.SetBottomCapEnabled(false);
        EXPECT_FALSE(tip.bottomDisc.enabled);
        EXPECT_TRUE(tip.topDisc.enabled);
    }
    FieldBench bench;
    qnvCylinderSweeper<qnvLowScanner> cylinder(&bench.scanner, {2.0f, 1.0f, 5.0f}, true, true);
    EXPECT_FALSE(cylinder.IsConeSweeper());
    EXPECT_EQ(cylinder.GetTopRadius(), 2.0f);
    EXPECT_EQ(cylinder.GetBottomRadius(), 2.0f);
    // This group is used again for the sphere below, and lines add up in it, so the cylinder's
    // line stays at index 0.
    qnvDebugDrawGroup group;
    cylinder.DebugDraw(group);
    ASSERT_EQ(group.GetLines().size(), 1u);
    EXPECT_EQ(group.GetLines()[0].first, Point(2.0f, 0.0f, 1.0f));
    EXPECT_EQ(group.GetLines()[0].second, Point(2.0f, 0.0f, 6.0f));

    // The half sphere has height 2 and a last argument of false, the whole one height 4 and true.
    // A half sphere ends at its equator with radius 2, a whole one closes at its pole with radius
    // 0.
    qnvHalfSphereSweeper<qnvLowScanner> half(&bench.scanner, {2.0f, 1.0f, 2.0f, 3.0f}, true, false);
    qnvHalfSphereSweeper<qnvLowScanner> full(&bench.scanner, {2.0f, 1.0f, 4.0f, 3.0f}, true, true);
    EXPECT_EQ(half.GetTopRadius(), 2.0f);
    EXPECT_EQ(full.GetTopRadius(), 0.0f);
    EXPECT_EQ(half.GetBottomRadius(), 0.0f);
    // Centre height 3 less tip distance 1.
    EXPECT_EQ(half.centerOffset, 2.0f);
    full.DebugDraw(group);
    // The quarter profile arc about (0, 0, 3) in the XZ plane, from the tip
    // (0, 0, 1) round to the equator (2, 0, 3), as chained one-degree chords.
    const std::vector<DebugDrawLine> all = group.GetLines();
    // Skips the cylinder's line left in the group, so that only the chords of the sphere are
    // examined.
    const std::vector<DebugDrawLine> arc(all.begin() + 1, all.end());
    ASSERT_EQ(arc.size(), 90u);
    EXPECT_NEAR(arc.front().first.x, 0.0f, 1e-5f);
    EXPECT_NEAR(arc.front().first.z, 1.0f, 1e-5f);
    EXPECT_NEAR(arc.back().second.x, 2.0f, 1e-5f);
    EXPECT_NEAR(arc.back().second.z, 3.0f, 1e-5f);
    for (std::size_t i = 0; i < arc.size(); ++i)
    {
        const Point p = arc[i].second;
        EXPECT_NEAR(p.y, 0.0f, 1e-5f);
        // Only the second end of each chord is measured. The first ends are covered by the
        // chaining check below, and that of the first chord by the tip check above.
        EXPECT_NEAR(std::hypot(p.x, p.z - 3.0f), 2.0f, 1e-5f);
        EXPECT_GE(p.x, -1e-5f);
        if (i > 0)
        {
            // Exact equality is intended: a chord has to start at the very point where the one
            // before it ended, with no rounding gap.
            EXPECT_EQ(arc[i].first, arc[i - 1].second);
        }
    }
}
} // namespace
} // namespace sweeper_protocol_test
