/*
 * Exercises a collision query that is fed stretches of nails and collects up to two answers: one
 * world-space collision point and a map from global chunk id to a point on that chunk. A caller
 * asks whether further nail points are needed, obtains a callback for a nail and hands it the
 * range of colliding elements, or adds the stretch directly. Scope objects temporarily set the
 * chunk limit and the nail frame on the query and put both back on leaving. The last two tests
 * cover the cyclic direction arithmetic and coordinate permutations that such frames rest on.
 */
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvCollisionChunkScopes.h>
#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace collision_query_test
{
using Ardeval::CollidingChunkScope;
using Ardeval::DirectionFrameScope;
using Ardeval::GlobalChunkIdLookup;
using Ardeval::qnvChunkDetection;
using Ardeval::qnvCollisionQuery;
using Ardeval::qnvElementRange;
using Ardeval::qnvNailSystem;
using Ardeval::qnvSimulationList;
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using P = cadcam::qnTPoint3d<float>;
using Request = qnvCollisionQuery::Request;

static_assert(sizeof(Request) == 2, "two flags packed in 16 bits");

void ExpectPoint(const P& expected, const P& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
}

// The height interval is taken from the z of both points, since in nail coordinates the third
// component runs along the nail. The nail and range stay empty, so this serves queries that ask
// for a point alone; no chunk id could be read from it.
void AddPoint(qnvCollisionQuery& query, const P& start, const P& end)
{
    const float interval[2] = {start.z, end.z};
    const float s[3] = {start.x, start.y, start.z};
    const float e[3] = {end.x, end.y, end.z};
    const qnvSurfaceElementList nail;
    query.AddNailpoint(interval, s, e, nail, qnvElementRange());
}

// A nail of intervals [2k, 2k + 1] whose entries carry the given local chunk ids.
qnvSurfaceElementList MakeNail(const std::vector<std::int32_t>& chunkIds)
{
    // Element index and height coincide: entry k sits at index 2k and height 2k, its exit at 2k +
    // 1. Exits carry 99, which no test expects, so an id read from an exit instead of its entry
    // would show up as a wrong chunk.
    qnvSurfaceElementList nail;
    for (std::size_t k = 0; k < chunkIds.size(); ++k)
    {
        qnvSurfaceElement entry;
        entry.height = float(2 * k);
        entry.vertexData.chunkId = chunkIds[k];
        qnvSurfaceElement exit;
        exit.height = float(2 * k + 1);
        exit.vertexData.chunkId = 99;
        nail.push_back(entry);
        nail.push_back(exit);
    }
    return nail;
}

// The facade of a real three-direction stock, for the scopes that ask it
// which chunks lie in a space: a space beside the stock holds none.
struct StockChunkQueryFixture
{
    // The scene and the move list must stay declared above the query, because the query's
    // initializer reaches through the scene's engine and takes the address of the list.
    nailneighbourtest::CutScene scene{3, nailneighbourtest::Point(0, 0, 0), nailneighbourtest::Point(4, 4, 2), 0.25f};
    qnvSimulationList moves;
    qnvCollisionQuery query;
    const cadcam::qn3dBoundingBox<float> besideTheStock{P(50, 50, 50), P(51, 51, 51)};

    explicit StockChunkQueryFixture(bool wantsPoint = false)
        : query(Request{wantsPoint, true}, &moves, &scene.engine->GetWorkpiece()->GetChunkDetection())
    {
    }
};

// A chunk query over a facade without stock, given the lookup {5, 6}, default id 9.
struct ChunkQueryFixture
{
    qnvChunkDetection detection{nullptr};
    qnvSimulationList moves;
    // The query keeps the address of this vector, not a copy, as the reset test confirms by
    // comparing pointers. It therefore has to live as long as the query.
    std::vector<std::int32_t> localToGlobal = {5, 6};
    qnvCollisionQuery query;

    explicit ChunkQueryFixture(bool wantsPoint = false) : query(Request{wantsPoint, true}, &moves, &detection)
    {
        // Local ids count from one here: 1 reads the first element, 5, and 2 reads 6, while 0
        // stands for the default, 9. The lookup object itself may go out of scope after the call.
        GlobalChunkIdLookup lookup;
        lookup.localToGlobal = &localToGlobal;
        lookup.defaultGlobalId = 9;
        query.SetChunkLookup(lookup);
    }
};

TEST(CollisionQuery, DefaultQueryNeedsNothing)
{
    qnvCollisionQuery query;
    EXPECT_FALSE(query.NeedsFurtherNailpoints());
    EXPECT_TRUE(query.GetCollidingChunks().empty());
    EXPECT_FALSE(query.HasCollisionPoint());
    // A default query has a chunk limit of 0, unlike one built from a request, which starts at
    // kNoChunkLimit even if it asks only for a point.
    EXPECT_EQ(0u, query.GetMaxChunks());
    EXPECT_EQ(qnvNailSystem(), query.GetNailSystem());
    EXPECT_EQ(-1, query.GetChunkLookup().defaultGlobalId);
    const float interval[2] = {0.0f, 1.0f};
    const float s[3] = {0.0f, 0.0f, 0.0f};
    const qnvSurfaceElementList nail;
    // An empty callback is how the query tells its caller that this nail need not be looked at.
    EXPECT_FALSE(bool(query.GetNailpointCallback(interval, s, s, nail)));
}

TEST(CollisionQuery, FirstPointIsKept)
{
    qnvCollisionQuery query(Request{true, false}, nullptr, nullptr);
    EXPECT_EQ(qnvCollisionQuery::kNoChunkLimit, query.GetMaxChunks());
    EXPECT_TRUE(query.NeedsFurtherNailpoints());
    AddPoint(query, P(1, 1, 1), P(1, 1, 1));
    EXPECT_FALSE(query.NeedsFurtherNailpoints());
    ASSERT_TRUE(query.HasCollisionPoint());
    ExpectPoint(P(1, 1, 1), query.GetCollisionPoint());
    // Adding to a satisfied query is allowed and changes nothing; callers need not check first.
    AddPoint(query, P(2, 3, 4), P(2, 3, 5));
    ExpectPoint(P(1, 1, 1), query.GetCollisionPoint());
    EXPECT_TRUE(query.GetCollidingChunks().empty());
}

TEST(CollisionQuery, NailPointsAreRecordedInWorldCoordinates)
{
    // The same local point (1, 2, 3) is used throughout, with 3 as the height along the nail. For
    // X nails the local order is (y, z, x), giving world (3, 1, 2); an origin of 10 shifts only
    // the nail's own axis, so x becomes 13.
    const struct
    {
        int direction;
        float origin;
        P world;
    } cases[] = {{Ardeval::X_NAILS, 0.0f, P(3, 1, 2)}, {Ardeval::Y_NAILS, 0.0f, P(2, 3, 1)},
                 {Ardeval::Z_NAILS, 0.0f, P(1, 2, 3)}, {Ardeval::X_NAILS, 10.0f, P(13, 1, 2)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.direction);
        qnvCollisionQuery query(Request{true, false}, nullptr, nullptr);
        const qnvNailSystem system(c.direction, c.origin);
        {
            const DirectionFrameScope<> scope(query, system);
            AddPoint(query, P(1, 2, 3), P(1, 2, 4));
            EXPECT_EQ(system, query.GetNailSystem());
        }
        EXPECT_EQ(qnvNailSystem(), query.GetNailSystem());
        // Read after the frame has been put back: the point must have been converted with the
        // frame in force when it was added, not with the one current at reading.
        ExpectPoint(c.world, query.GetCollisionPoint());
        // The frame's two transforms undo each other.
        const P back = system.TransformToNailSystem(system.TransformToWorld(P(1, 2, 3)));
        ExpectPoint(P(1, 2, 3), back);
    }
}

TEST(CollisionQuery, ChunkRequestWithoutObjectsThrows)
{
    // One missing object is enough to refuse a chunk request, so each pointer is left out in turn
    // and then both.
    qnvChunkDetection detection(nullptr);
    const qnvSimulationList moves;
    const struct
    {
        const qnvSimulationList* list;
        qnvChunkDetection* detection;
    } cases[] = {{nullptr, &detection}, {&moves, nullptr}, {nullptr, nullptr}};
    for (const auto& c : cases)
    {
        try
        {
            qnvCollisionQuery query(Request{false, true}, c.list, c.detection);
            ADD_FAILURE() << "no throw";
        }
        catch (const misc::qnException& error)
        {
            EXPECT_EQ(misc::qnstring(L"Ardeval::qnvCollisionQuery::qnvCollisionQuery: Not enough objects passed "
                                     L"for getting chunk ids!"),
                      error.GetMessage());
        }
    }
    // With the chunk flag off, neither object is required.
    EXPECT_NO_THROW(qnvCollisionQuery(Request{true, false}, nullptr, nullptr));
}

TEST(CollisionQuery, DirectionOutsideTheThreeThrows)
{
    // The values just outside the valid directions 0 to 2.
    for (const int direction : {-1, 3})
    {
        SCOPED_TRACE(direction);
        try
        {
            const qnvNailSystem system(direction);
            ADD_FAILURE() << "no throw";
        }
        catch (const qncadcamException& error)
        {
            EXPECT_EQ(misc::qnstring(L"Coordinate index is out of bounds"), error.GetMessage());
        }
    }
}

TEST(CollisionQuery, RangesAreWidenedToWholeIntervalsAndExitFractionsCapped)
{
    // Local ids 0 (default 9), 1 (5), 2 (6), 7 (past the vector: -1).
    const qnvSurfaceElementList nail = MakeNail({0, 1, 2, 7});
    // In "widened", {1, 5} grows to [0, 6), so the intervals with exits at 1, 3 and 5 report ids
    // 9, 5 and 6. In "capped", the exits at 5 and 7 lie beyond 2.5, so both points land there. An
    // empty range must not be widened into an interval.
    const struct
    {
        const char* name;
        float t0, t1;
        qnvElementRange range;
        std::vector<std::pair<std::int32_t, float>> chunks; // id, z of its point
    } cases[] = {
        // Starts at an exit, ends at an odd position: [0, 6).
        {"widened", 0.5f, 6.5f, {1, 5}, {{9, 1.0f}, {5, 3.0f}, {6, 5.0f}}},
        // Exits beyond t1 put the point at the segment's end.
        {"capped", 0.5f, 2.5f, {4, 8}, {{6, 2.5f}, {-1, 2.5f}}},
        {"zero length", 4.5f, 4.5f, {4, 6}, {{6, 4.5f}}},
        {"empty range", 0.0f, 1.0f, {2, 2}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChunkQueryFixture f;
        const float interval[2] = {c.t0, c.t1};
        // The segment's z equals the height at both ends, so an expected z can be read directly as
        // the height of the reported point.
        const float s[3] = {7.0f, 8.0f, c.t0};
        const float e[3] = {7.0f, 8.0f, c.t1};
        f.query.AddNailpoint(interval, s, e, nail, c.range);
        // Checking the count first catches surplus chunks, which the lookups below would not
        // notice.
        ASSERT_EQ(c.chunks.size(), f.query.GetCollidingChunks().size());
        for (const auto& chunk : c.chunks)
        {
            SCOPED_TRACE(chunk.first);
            const auto it = f.query.GetCollidingChunks().find(chunk.first);
            ASSERT_NE(f.query.GetCollidingChunks().end(), it);
            ExpectPoint(P(7.0f, 8.0f, chunk.second), it->second);
        }
        EXPECT_FALSE(f.query.HasCollisionPoint()) << "no point asked";
    }
}

TEST(CollisionQuery, ChunkTouchedTwiceKeepsItsFirstPoint)
{
    const qnvSurfaceElementList nail = MakeNail({1, 1});
    ChunkQueryFixture f;
    // Interval and segment both run from 0 to 10, so the first exit, at height 1, is a tenth of
    // the way along and gives z = 1. The second interval has the same chunk and its exit at 3 must
    // not replace that.
    const float interval[2] = {0.0f, 10.0f};
    const float s[3] = {0.0f, 0.0f, 0.0f};
    const float e[3] = {0.0f, 0.0f, 10.0f};
    f.query.AddNailpoint(interval, s, e, nail, qnvElementRange{0, 4});
    const float later[3] = {5.0f, 5.0f, 0.0f};
    // A separate call touching chunk 5 again, this time from (5, 5, 0), must not overwrite the
    // stored point either.
    f.query.AddNailpoint(interval, later, later, nail, qnvElementRange{2, 4});
    ASSERT_EQ(1u, f.query.GetCollidingChunks().size());
    ExpectPoint(P(0.0f, 0.0f, 1.0f), f.query.GetCollidingChunks().at(5));
    EXPECT_TRUE(f.query.NeedsFurtherNailpoints()) << "no chunk limit";
}

TEST(CollisionQuery, NoChunksInTheSpaceLeavesOnlyThePointToFind)
{
    // The facade's chunk count of the space is 0.
    StockChunkQueryFixture f(true);
    const qnvSurfaceElementList nail = MakeNail({1});
    {
        const CollidingChunkScope<> limit(f.query, f.besideTheStock);
        EXPECT_EQ(0u, f.query.GetMaxChunks());
        // The limit of 0 already settles the chunk half of the question; only the missing point
        // keeps the query open.
        EXPECT_TRUE(f.query.NeedsFurtherNailpoints());
        const float interval[2] = {0.0f, 1.0f};
        const float s[3] = {1.0f, 2.0f, 0.0f};
        const float e[3] = {1.0f, 2.0f, 1.0f};
        auto callback = f.query.GetNailpointCallback(interval, s, e, nail);
        ASSERT_TRUE(bool(callback));
        callback(qnvElementRange{0, 2});
        EXPECT_FALSE(f.query.NeedsFurtherNailpoints());
        EXPECT_TRUE(f.query.GetCollidingChunks().empty());
        // The collision point is the start of the segment, at z = 0, whereas a chunk's point is
        // placed at the interval's exit.
        ExpectPoint(P(1, 2, 0), f.query.GetCollisionPoint());
        EXPECT_FALSE(bool(f.query.GetNailpointCallback(interval, s, e, nail)));
    }
    EXPECT_EQ(qnvCollisionQuery::kNoChunkLimit, f.query.GetMaxChunks());
}

TEST(CollisionQuery, ResetResultsKeepsTheQuestion)
{
    ChunkQueryFixture f(true);
    const qnvSurfaceElementList nail = MakeNail({1});
    // A frame other than the default is set, so that a reset which wrongly restored the default
    // frame would be noticed.
    const DirectionFrameScope<> frame(f.query, qnvNailSystem(Ardeval::Y_NAILS));
    const float interval[2] = {0.0f, 1.0f};
    const float s[3] = {0.0f, 0.0f, 0.0f};
    f.query.AddNailpoint(interval, s, s, nail, qnvElementRange{0, 2});
    ASSERT_TRUE(f.query.HasCollisionPoint());
    ASSERT_EQ(1u, f.query.GetCollidingChunks().size());
    f.query.ResetResults();
    EXPECT_FALSE(f.query.HasCollisionPoint());
    EXPECT_TRUE(f.query.GetCollidingChunks().empty());
    EXPECT_FALSE(f.query.GetRequest().RequestsDiffer(Request{true, true}));
    EXPECT_EQ(qnvCollisionQuery::kNoChunkLimit, f.query.GetMaxChunks());
    EXPECT_EQ(&f.localToGlobal, f.query.GetChunkLookup().localToGlobal);
    EXPECT_EQ(qnvNailSystem(Ardeval::Y_NAILS), f.query.GetNailSystem());
}

TEST(CollisionQuery, ScopesRestoreWhenAnExceptionPasses)
{
    StockChunkQueryFixture f;
    try
    {
        const CollidingChunkScope<> limit(f.query, f.besideTheStock);
        const DirectionFrameScope<> frame(f.query, qnvNailSystem(Ardeval::X_NAILS, 2.0f));
        // Proves that the scope took effect; without this, the checks after the catch would also
        // pass if the scopes did nothing.
        EXPECT_EQ(0u, f.query.GetMaxChunks());
        throw std::runtime_error("test failed");
    }
    catch (const std::runtime_error&)
    {
    }
    // Both scopes were left by stack unwinding, so their destructors alone must have restored the
    // limit and the frame.
    EXPECT_EQ(qnvCollisionQuery::kNoChunkLimit, f.query.GetMaxChunks());
    EXPECT_EQ(qnvNailSystem(), f.query.GetNailSystem());
}

TEST(CollisionQuery, RequestsDifferByEitherFlag)
{
    const Request none{false, false};
    EXPECT_FALSE(none.RequestsDiffer(Request{false, false}));
    EXPECT_TRUE(none.RequestsDiffer(Request{true, false}));
    EXPECT_TRUE(none.RequestsDiffer(Request{false, true}));
}
// The nail-direction arithmetic against plain stepping and the nail
// system's own permutations.
TEST(NailDirections, AddStepsAndPerpendicularIsTheThird)
{
    using Ardeval::qnvNailDirection;
    // Shifts from -7 to 7 go more than two full turns either way. A step back is written as + 2
    // because the remainder of a negative number is negative in C++. From direction 0, n = -7 ends
    // at 2.
    for (int d = 0; d < 3; ++d)
        for (int n = -7; n <= 7; ++n)
        {
            int stepped = d;
            for (int k = 0; k < (n < 0 ? -n : n); ++k)
                stepped = n < 0 ? (stepped + 2) % 3 : (stepped + 1) % 3;
            EXPECT_EQ(stepped, Ardeval::Add(static_cast<qnvNailDirection>(d), n)) << d << " + " << n;
        }
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            if (a != b)
            {
                // Differing from both inputs and lying in 0 to 2 leaves one possible value: for 0
                // and 2 it is 1. Equal inputs have no single third direction and are skipped.
                const int third = Ardeval::GetPerpendicularDirection(static_cast<qnvNailDirection>(a),
                                                                     static_cast<qnvNailDirection>(b));
                EXPECT_NE(a, third);
                EXPECT_NE(b, third);
                EXPECT_TRUE(third >= 0 && third < 3);
            }
}

TEST(NailDirections, PermutationsUndoEachOtherAndMatchTheNailSystem)
{
    using Ardeval::CoordinatePermutation;
    // Three distinct coordinates make any mix-up visible. Permuting only moves values without
    // computing, so exact equality is the right comparison.
    const P p(1.5f, -2.0f, 7.25f);
    int perm[3] = {0, 1, 2};
    // Starting from sorted order, next_permutation visits all six orders before it returns false.
    // With (1, 2, 0), component k of the result is p[perm[k]], so p becomes (-2, 7.25, 1.5).
    do
    {
        const CoordinatePermutation c(perm[0], perm[1], perm[2]);
        EXPECT_EQ(p, c.Inverse().Transform(c.Transform(p)));
        EXPECT_EQ(p, c.Transform(c.Inverse().Transform(p)));
        EXPECT_EQ(c, c.Inverse().Inverse());
        const P t = c.Transform(p);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(p[static_cast<std::size_t>(perm[k])], t[static_cast<std::size_t>(k)]);
    } while (std::next_permutation(perm, perm + 3));
    for (int d = 0; d < 3; ++d)
    {
        const qnvNailSystem system(d);
        // The nail's own axis comes last and the other two follow it cyclically. For d = 0 this is
        // (1, 2, 0), the same (y, z, x) order that the world-coordinate test relies on.
        const CoordinatePermutation c((d + 1) % 3, (d + 2) % 3, d);
        EXPECT_EQ(system.TransformToNailSystem(p), c.Transform(p));
        EXPECT_EQ(system.TransformToWorld(p), c.Inverse().Transform(p));
    }
    // These two use the same indices and are each other's inverse, so the comparison has to
    // respect order.
    EXPECT_NE(CoordinatePermutation(1, 2, 0), CoordinatePermutation(2, 0, 1));
}
} // namespace collision_query_test
