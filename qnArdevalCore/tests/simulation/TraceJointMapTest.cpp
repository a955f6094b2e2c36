/*
 * Checks the map that removes small gaps between consecutive tool traces by remembering, per key,
 * the position and axis where the last trace ended. Snapping a trace first pulls its start to the
 * remembered joint where they are close, then evens out end coordinates that nearly equal the
 * start, and finally records the new end. The order of calls therefore matters, and most tests
 * feed a chain of traces through one map. The later tests cover the map's life inside the stocks
 * and a shortcut that prepares part of the snap without the map.
 */
#include <qnArdevalCore/simulation/TraceJointMap.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace TraceJointMapTest
{
using Ardeval::qnvRevolvedLinearToolTrace;
using Ardeval::TraceJointMap;
using P = cadcam::qnTPoint3d<float>;

// Extent 100: tol = 1e-3.
constexpr float kExtent = 100.0f;
// The tolerance grows with the extent passed to the snap. The offsets in these tests are multiples
// of it, so they hold for extent 100.
constexpr float kTol = kExtent * 1e-5f;
const TraceJointMap::Key kKey{7, 2};

// Compares exactly, without a tolerance, because a snapped coordinate must take over the very
// value it snaps to. Zero and minus zero count as equal here; the bitwise helper further down
// tells them apart.
void ExpectPoint(const P& expected, const P& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.z, actual.z);
}

TEST(TraceJointMap, TheFirstTraceChangesOnlyByItsOwnEndAndTinyAxisComponents)
{
    TraceJointMap map;
    // With no joint recorded yet, the trace can change only by itself. The end's y of 2.0005 is
    // half a tolerance from the start's 2, and the axis components of 1e-7 and 2e-7 are small
    // enough to become zero.
    qnvRevolvedLinearToolTrace trace(P(1.0f, 2.0f, 3.0f), P(1e-7f, -1e-7f, 1.0f), P(5.0f, 2.0f + 0.5f * kTol, 3.0f),
                                     P(0.0f, 2e-7f, 1.0f));
    map.SnapTrace(trace, kKey, kExtent);
    ExpectPoint(P(1.0f, 2.0f, 3.0f), trace.GetStoredStartPosition());
    // y within tol of the start.
    ExpectPoint(P(5.0f, 2.0f, 3.0f), trace.GetStoredEndPosition());
    ExpectPoint(P(0.0f, 0.0f, 1.0f), trace.GetStoredStartDirection());
    ExpectPoint(P(0.0f, 0.0f, 1.0f), trace.GetStoredEndDirection());
    ASSERT_NE(nullptr, map.Find(kKey));
    // The joint holds the end after snapping, so y is 2 and not 2.0005. Recording the raw end
    // would bring the removed difference back at the next start.
    EXPECT_EQ(5.0f, map.Find(kKey)->position[0]);
    EXPECT_EQ(2.0f, map.Find(kKey)->position[1]);
    EXPECT_EQ(1.0f, map.Find(kKey)->axis[2]);
    // Keys match on both parts: the same first number with another second one finds nothing.
    EXPECT_EQ(nullptr, map.Find(TraceJointMap::Key{7, 3}));
    EXPECT_EQ(1u, map.GetSize());
}

// The start gets a slightly wider limit than the end does: 1.05 tolerances still snap and 1.2 do
// not. In numbers, 10.00105 becomes 10 and 10.0012 stays as it is.
TEST(TraceJointMap, AStartNearTheRecordedEndSnapsCoordinateByCoordinate)
{
    struct Case
    {
        const char* name;
        float offset;
        bool snapped;
    };
    const Case cases[] = {{"1.05 tol", 1.05f * kTol, true},
                          {"1.2 tol", 1.2f * kTol, false},
                          {"minus 1.05 tol", -1.05f * kTol, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TraceJointMap map;
        qnvRevolvedLinearToolTrace first(P(0, 0, 0), P(0, 0, 1), P(10.0f, 20.0f, 30.0f), P(0, 0, 1));
        map.SnapTrace(first, kKey, kExtent);
        // Off in x only; y and z are exact.
        qnvRevolvedLinearToolTrace second(P(10.0f + c.offset, 20.0f, 30.0f), P(0, 0, 1), P(40.0f, 50.0f, 60.0f),
                                          P(0, 0, 1));
        map.SnapTrace(second, kKey, kExtent);
        EXPECT_EQ(c.snapped ? 10.0f : 10.0f + c.offset, second.GetStoredStartPosition().x);
        EXPECT_EQ(20.0f, second.GetStoredStartPosition().y);
        EXPECT_EQ(30.0f, second.GetStoredStartPosition().z);
        ExpectPoint(P(40.0f, 50.0f, 60.0f), second.GetStoredEndPosition());
        // The joint moves on whether or not the start was snapped, so a gap that is too wide does
        // not leave the old joint in force.
        EXPECT_EQ(40.0f, map.Find(kKey)->position[0]) << "the new end is recorded";
    }
}

TEST(TraceJointMap, TheStartAxisSnapsWithinTheAxisToleranceAndKeysStayApart)
{
    TraceJointMap map;
    qnvRevolvedLinearToolTrace first(P(0, 0, 0), P(0, 0, 1), P(1, 0, 0), P(0.6f, 0.0f, 0.8f));
    map.SnapTrace(first, kKey, kExtent);
    // The axis has its own, much smaller limit that does not use the position tolerance. Here x is
    // 1.5e-6 off the recorded 0.6 and snaps.
    qnvRevolvedLinearToolTrace near(P(1, 0, 0), P(0.6f + 1.5e-6f, 0.0f, 0.8f), P(2, 0, 0), P(0, 0, 1));
    map.SnapTrace(near, kKey, kExtent);
    ExpectPoint(P(0.6f, 0.0f, 0.8f), near.GetStoredStartDirection());
    // The recorded axis is now (0, 0, 1). A y of 1e-5 is too far from it to snap and also too
    // large to be cleared as a tiny component.
    qnvRevolvedLinearToolTrace far(P(2, 0, 0), P(0.0f, 1e-5f, 1.0f), P(3, 0, 0), P(0, 0, 1));
    map.SnapTrace(far, kKey, kExtent);
    // Beyond 1.733e-6.
    ExpectPoint(P(0.0f, 1e-5f, 1.0f), far.GetStoredStartDirection());
    // Another element has its own joint: nothing to snap to.
    qnvRevolvedLinearToolTrace other(P(3.0f + kTol, 0, 0), P(0, 0, 1), P(9, 9, 9), P(0, 0, 1));
    // The start lies one tolerance from the end recorded for the first key, close enough to snap
    // if the two keys shared a joint.
    map.SnapTrace(other, TraceJointMap::Key{8, 2}, kExtent);
    EXPECT_EQ(3.0f + kTol, other.GetStoredStartPosition().x);
    EXPECT_EQ(2u, map.GetSize());
}

TEST(TraceJointMap, EndCoordinatesWithinTheToleranceOfTheStartBecomeEqual)
{
    struct Case
    {
        const char* name;
        P end;
        P expected;
    };
    const P start(1.0f, 2.0f, 3.0f);
    // The first case turns (9, 2.0009, 2.9991) into (9, 2, 3), so a move meant to run along x does
    // so exactly. In the last case the offsets of 0.0015 and 0.002 exceed the tolerance and must
    // survive.
    const Case cases[] = {
        {"along x", P(9.0f, 2.0f + 0.9f * kTol, 3.0f - 0.9f * kTol), P(9.0f, 2.0f, 3.0f)},
        {"along y", P(1.0f - 0.5f * kTol, 7.0f, 3.0f), P(1.0f, 7.0f, 3.0f)},
        {"not within", P(1.0f + 1.5f * kTol, 7.0f, 3.0f + 2.0f * kTol), P(1.0f + 1.5f * kTol, 7.0f, 3.0f + 2.0f * kTol)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TraceJointMap map;
        // The map is new for each case, so no joint can move the start and the end is compared
        // with the start as given.
        qnvRevolvedLinearToolTrace trace(start, P(0, 0, 1), c.end, P(0, 0, 1));
        map.SnapTrace(trace, kKey, kExtent);
        ExpectPoint(c.expected, trace.GetStoredEndPosition());
    }
}

TEST(TraceJointMap, ADifferenceExactlyAtTheToleranceIsSnapped)
{
    // From 0 the float difference is the tolerance itself.
    TraceJointMap map;
    // The limit is inclusive, in both directions. Starting at 0 matters: from another start the
    // subtraction could round the difference to just above or below the tolerance.
    qnvRevolvedLinearToolTrace trace(P(0, 0, 0), P(0, 0, 1), P(kTol, 5, -kTol), P(0, 0, 1));
    map.SnapTrace(trace, kKey, kExtent);
    ExpectPoint(P(0, 5, 0), trace.GetStoredEndPosition());
    // The next larger float is the smallest step beyond the limit, so this pair pins the
    // comparison down to one bit.
    const float nextAbove = std::nextafter(kTol, 1.0f);
    qnvRevolvedLinearToolTrace beyond(P(0, 0, 0), P(0, 0, 1), P(nextAbove, 5, 0), P(0, 0, 1));
    map.SnapTrace(beyond, kKey, kExtent);
    EXPECT_EQ(nextAbove, beyond.GetStoredEndPosition().x);
}

// Runs of one key, keys taking turns, a cleared map, copies and moved maps:
// each start snaps to its own key's last end and to nothing else.
TEST(TraceJointMap, EachKeyKeepsItsOwnJointThroughTurnsClearsCopiesAndMoves)
{
    const TraceJointMap::Key other{7, 3};
    const float near = 0.5f * kTol;
    // A trace from near the point (x, 0, 0) to (x + 1, 0, 0); the start's x after the snap.
    const auto snapFrom = [](TraceJointMap& map, const TraceJointMap::Key& key, float x)
    {
        // The end is a whole number whatever the small offset in x: 2.0005 gives floor 2 and end
        // 3. The next call can thus name the expected joint exactly.
        qnvRevolvedLinearToolTrace trace(P(x, 0, 0), P(0, 0, 1), P(std::floor(x) + 1.0f, 0, 0), P(0, 0, 1));
        map.SnapTrace(trace, key, kExtent);
        return trace.GetStoredStartPosition().x;
    };
    TraceJointMap map;
    EXPECT_EQ(1.0f + near, snapFrom(map, kKey, 1.0f + near));    // first of kKey: ends at 2
    EXPECT_EQ(2.0f, snapFrom(map, kKey, 2.0f + near));           // the same key again: ends at 3
    EXPECT_EQ(10.0f + near, snapFrom(map, other, 10.0f + near)); // first of other: ends at 11
    EXPECT_EQ(3.0f, snapFrom(map, kKey, 3.0f + near));           // back to kKey: ends at 4
    // The other key's start lies near 4, which is where the first key ended. It must stay
    // unsnapped, since its own joint is at 11.
    EXPECT_EQ(4.0f + near, snapFrom(map, other, 4.0f + near));   // other's joint is at 11: ends at 5
    EXPECT_EQ(4.0f, snapFrom(map, kKey, 4.0f + near));           // ends at 5

    // At this point both keys have their joint at 5. The copy must own its joints: advancing it to
    // 6 may not move those of the original.
    TraceJointMap copy(map);
    EXPECT_EQ(5.0f, snapFrom(copy, kKey, 5.0f + near)); // the copy's joint moves to 6
    EXPECT_EQ(5.0f, map.Find(kKey)->position[0]);       // the original's stays
    EXPECT_EQ(5.0f, snapFrom(map, kKey, 5.0f + near));
    TraceJointMap assigned;
    assigned = copy;
    // The assigned map starts from the copy's 6, not from the 5 with which the copy was made, and
    // then moves on to 7 alone.
    EXPECT_EQ(6.0f, snapFrom(assigned, kKey, 6.0f + near));
    EXPECT_EQ(6.0f, copy.Find(kKey)->position[0]);

    TraceJointMap moved(std::move(copy));
    EXPECT_EQ(6.0f, snapFrom(moved, kKey, 6.0f + near));
    TraceJointMap moveAssigned;
    moveAssigned = std::move(moved);
    EXPECT_EQ(7.0f, snapFrom(moveAssigned, kKey, 7.0f + near));
    // Proves that a move carries all keys along, not just the one used last: the other key's joint
    // at 5 has come through a copy and two moves.
    EXPECT_EQ(5.0f, snapFrom(moveAssigned, other, 5.0f + near));

    map.Clear();
    EXPECT_EQ(0u, map.GetSize());
    // Before the clear this key's joint was at 6, so a start that stays at 6.0005 shows that it is
    // gone. The next call shows that the map records again.
    EXPECT_EQ(6.0f + near, snapFrom(map, kKey, 6.0f + near));
    EXPECT_EQ(7.0f, snapFrom(map, kKey, 7.0f + near));
    EXPECT_EQ(1u, map.GetSize());
}

TEST(TraceJointMap, ResettingTheIntersectionStructuresEmptiesTheMaps)
{
    using Ardeval::FieldInterleaving;
    Ardeval::qnvExtFieldWorkpiece stock;
    stock.SetDirectionMode(true);
    stock.InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(4, 4, 4)), 0.0f,
                                 Ardeval::qnvWorkpiece::Box(), 1.0f, Ardeval::qnvWorkpiece::Box());
    TraceJointMap& map =
        stock.GetSurface(2).GetIntersectionStructures().Get(FieldInterleaving(1, 0)).GetTraceJointMap();
    qnvRevolvedLinearToolTrace trace(P(0, 0, 0), P(0, 0, 1), P(1, 1, 1), P(0, 0, 1));
    map.SnapTrace(trace, kKey, 4.0f);
    ASSERT_EQ(1u, map.GetSize());
    stock.ClearIntersectionStructures();
    // The map is fetched anew, so the check holds even if clearing replaces the structures and
    // leaves the earlier reference dangling.
    EXPECT_EQ(0u, stock.GetSurface(2).GetIntersectionStructures().Get(FieldInterleaving(1, 0)).GetTraceJointMap().GetSize());

    Ardeval::qnvFieldWorkpiece field;
    field.InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(4, 4, 4)), 0.0f,
                                 Ardeval::qnvWorkpiece::Box(), 1.0f, Ardeval::qnvWorkpiece::Box());
    TraceJointMap& fieldMap = field.GetFieldStructures().Get(FieldInterleaving(1, 0)).GetTraceJointMap();
    // The trace is used a second time. The first snap left it unchanged, as its ends differ by 1
    // and the tolerance for extent 4 is 4e-5.
    fieldMap.SnapTrace(trace, kKey, 4.0f);
    ASSERT_EQ(1u, fieldMap.GetSize());
    field.GetFieldStructures().Get(FieldInterleaving(1, 0)).Clear();
    EXPECT_EQ(0u, fieldMap.GetSize());
}

TEST(TraceJointMap, LargestExtentIsTheLargestSideOfTheWorldAndFieldBoxes)
{
    Ardeval::qnvExtFieldWorkpiece stock;
    // A stock without geometry has no extent, which must give zero and not the size of an
    // uninitialized box.
    EXPECT_EQ(0.0f, stock.GetLargestExtent());
    stock.SetDirectionMode(true);
    stock.InitializeFromGeometry(Ardeval::qnvInitStockCube(P(0, 0, 0), P(10, 4, 3)), 0.0f,
                                 Ardeval::qnvWorkpiece::Box(), 1.0f, Ardeval::qnvWorkpiece::Box());
    // The field boxes may reach beyond the stock, so the result is bounded from 10 to 12, which
    // allows two nail spacings of 1.
    EXPECT_GE(stock.GetLargestExtent(), 10.0f);
    EXPECT_LE(stock.GetLargestExtent(), 12.0f);
}

namespace
{
// Compares bit patterns: zero and minus zero differ, while a NaN equals itself. An ordinary
// comparison would get both the wrong way round for this purpose.
bool SameBits(const P& a, const P& b)
{
    const float x[3] = {a.x, a.y, a.z}, y[3] = {b.x, b.y, b.z};
    return std::memcmp(x, y, sizeof x) == 0;
}

// Two missing joints do not count as equal, so a map that failed to record anything fails the
// test.
bool SameBits(const TraceJointMap::Joint* a, const TraceJointMap::Joint* b)
{
    return a != nullptr && b != nullptr && std::memcmp(a->position, b->position, sizeof a->position) == 0 &&
           std::memcmp(a->axis, b->axis, sizeof a->axis) == 0;
}
} // namespace

// Feeds the same steps to two maps, one by the full snap and one by a snap of the trace's own ends
// prepared without the map. Results and joints must agree bit for bit, and the return value must
// tell whether the prepared snap could be used.
TEST(TraceJointMap, TheOwnSnapMadeBeforehandSnapsAsTheJointWould)
{
    struct Step
    {
        const char* name;
        int element;
        P start, startAxis, end, endAxis;
        // Whether the own snap serves: no joint yet, or one equal to the start bit for bit.
        bool own;
    };
    const float nan = std::nanf("");
    // The third step shows why a prepared snap cannot always serve. Its end x of 4.0009 would snap
    // to the raw start 4.0005, but the joint first pulls the start to 4, so the end must become 4
    // as well. The minus-zero step equals its joint in value but not in bits, and the NaN step can
    // never equal one, so both need the full snap.
    const Step steps[] = {
        {"first", 1, P(0.0f, 2.0f, 3.0f), P(1e-7f, 0.0f, 1.0f), P(0.0f, 7.0f, 3.0f + 0.5f * kTol), P(0, 0, 1),
         true},
        {"exact continuation", 1, P(0.0f, 7.0f, 3.0f), P(0, 0, 1), P(4.0f, 7.0f, 3.0f), P(0.6f, 0.0f, 0.8f),
         true},
        {"start within the tolerance", 1, P(4.0f + 0.5f * kTol, 7.0f, 3.0f), P(0.6f, 0.0f, 0.8f),
         P(4.0f + 0.9f * kTol, 1.0f, 3.0f), P(0.6f, 0.0f, 0.8f), false},
        {"axis within the tolerance", 1, P(4.0f, 1.0f, 3.0f), P(0.6f + 1e-6f, 0.0f, 0.8f),
         P(0.0f, 1.0f, 3.0f), P(0, 0, 1), false},
        {"minus zero", 1, P(-0.0f, 1.0f, 3.0f), P(0, 0, 1), P(-0.0f, 5.0f, 2.0f), P(0, 0, 1), false},
        {"another element", 2, P(-0.0f, 5.0f, 2.0f), P(0, 0, 1), P(3.0f, 5.0f, 2.0f), P(0, 0, 1), true},
        {"back, far from the joint", 1, P(9.0f, 9.0f, 9.0f), P(0, 0, 1), P(9.0f, 2.0f, 9.0f), P(0, 0, 1),
         false},
        {"not a number", 1, P(9.0f, nan, 9.0f), P(0, 0, 1), P(9.0f, 3.0f, 9.0f), P(0, 0, 1), false},
        {"after not a number", 1, P(9.0f, 3.0f, 9.0f), P(0, 0, 1), P(1.0f, 3.0f, 9.0f), P(0, 0, 1), true},
    };
    TraceJointMap general, own;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        const TraceJointMap::Key key{s.element, 0};
        // The copy is taken before the first snap, which changes its trace in place.
        qnvRevolvedLinearToolTrace a(s.start, s.startAxis, s.end, s.endAxis), b = a;
        general.SnapTrace(a, key, kExtent);
        // The prepared ends are computed from the still unsnapped trace. Even when the call
        // returns false, it must leave the trace fully snapped, as the checks below require.
        EXPECT_EQ(s.own, own.SnapAsOwn(b, key, kExtent, TraceJointMap::SnapOwnEnds(b, kExtent)));
        EXPECT_TRUE(SameBits(a.GetStoredStartPosition(), b.GetStoredStartPosition()));
        EXPECT_TRUE(SameBits(a.GetStoredStartDirection(), b.GetStoredStartDirection()));
        EXPECT_TRUE(SameBits(a.GetStoredEndPosition(), b.GetStoredEndPosition()));
        EXPECT_TRUE(SameBits(a.GetStoredEndDirection(), b.GetStoredEndDirection()));
        // The joints must agree after every step, since a difference here would spread to the next
        // trace of the same element.
        EXPECT_TRUE(SameBits(general.Find(key), own.Find(key)));
        EXPECT_EQ(general.GetSize(), own.GetSize());
    }
}
} // namespace TraceJointMapTest
