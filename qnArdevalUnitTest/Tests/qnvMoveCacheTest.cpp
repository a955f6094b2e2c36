// The move cache seen from the move list: which simulated moves stay in
// memory as pages fill up, what lock handles keep, and which moves each
// sub-volume records.
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>

#include <qnArdevalGeom/RangeI.h>
#include <qnArdevalMath/Quaternion.h>

#include <tools/qnTypedRevolvedTools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using Ardeval::MoveCache;
using Ardeval::RangeI;
using Vector3 = cadcam::qnTPoint3d<float>;
constexpr measures::qnUnitsFactory::Units kMillimeters = measures::qnUnitsFactory::Millimeters;

const Vector3 toolAxis(0, 0, 1);
const Vector3 one(1, 1, 1);
constexpr float toolRadius = 10.0f;

// Sets up the same scene for both tests: a cube from -50 to 50 on each axis and an end mill of
// radius 10. The cache settings are not made here, and the tests add them before their first cut.
void SetUpCacheTestEngine(Ardeval::qnvEngine& engine)
{
    engine.Reset();
    engine.SetPrecision(1.0f);
    engine.ForceDataModel(3);
    engine.SetStockCube(Vector3(-50, -50, -50), Vector3(50, 50, 50), Vector3(0, 0, 0), Vector3(0, 0, 0));
    engine.SetTool(misc::qnAutoPointer<cadcam::qnTool>(new cadcam::qnEndMill(
                       2.0 * toolRadius, cadcam::qnHolderDefinition<double>(kMillimeters), 50.0, 50.0,
                       cadcam::qnArborDefinition<double>(kMillimeters), kMillimeters)),
                   0);
    engine.ForceCorrectMaterialRemovalFlag(true);
}

// Positions are given as fractions of half the stock, so -1 to 1 in x runs across the whole cube:
// (-1, -0.5, 0.2) becomes (-50, -25, 10). Start and end share one orientation, so the tool does
// not tilt on the way.
void CutScaledMove(Ardeval::qnvEngine& engine, const Vector3& from, const Vector3& to, const Vector3& axis)
{
    const MATH::Quaternion<float> orientation = MATH::QuaternionFromDirectionAndSpin(axis, 0.0f);
    engine.Cut(MATH::Frame<float>(from * 50.0f, orientation), MATH::Frame<float>(to * 50.0f, orientation));
}

Ardeval::qnvSimulationList& SimulationListOf(Ardeval::qnvEngine& engine)
{
    return *engine.GetSimulationList();
}

// The names the checks read the cache by.
struct CacheTestView
{
    // Dereferences the move cache, which does not exist before the first cut, so build the view
    // after one. The members are initialised in the order of their declaration, and pageSize reads
    // cache, so cache must stay declared before it.
    explicit CacheTestView(Ardeval::qnvEngine& engine_)
        : engine(engine_), cache(*SimulationListOf(engine_).moveList.GetMoveCache()),
          pageSize(cache.GetPageSize())
    {
    }
    // The limit is exclusive: with 4, moves 0 to 3 go to the cache and move 4 stays in memory. The
    // tests pass force as true to push out moves of a page that is not full yet.
    void CacheMoves(std::int32_t limit, bool force)
    {
        cache.CacheMoves(SimulationListOf(engine), limit, *engine.GetWorkpiece(), force);
    }
    void CacheAllMoves(bool force)
    {
        cache.CacheAllMoves(SimulationListOf(engine), *engine.GetWorkpiece(), force);
    }
    // Returns a reference to the cache's own list for one cell, not a copy, so later cuts may
    // change what it shows.
    const std::vector<std::int32_t>& MoveIntervalsOf(std::int32_t x, std::int32_t y, std::int32_t z) const
    {
        return cache.GetSubVolumes()(x, y, z).moveRuns;
    }

    Ardeval::qnvEngine& engine;
    MoveCache& cache;
    const std::int32_t pageSize;
};

// The range is half open: RangeI(0, 2) locks moves 0 and 1. The moves stay in memory as long as
// the returned entry lives, so the caller has to keep it.
MoveCache::Entry LockMoveRange(Ardeval::qnvMoveList& moveList, const RangeI& range)
{
    return moveList.LockPagesForMoves(range.begin, range.end);
}

MoveCache::Entry LockMovesInBox(Ardeval::qnvMoveList& moveList, const Vector3& min, const Vector3& max)
{
    return moveList.LockSubVolumesInBox(MoveCache::Box(min, max));
}

// Box A covers cell (0, 0, 1), box B cell (2, 2, 2).
MoveCache::Entry LockBoxA(Ardeval::qnvMoveList& moveList)
{
    // Cells are 32 wide and counted from the stock's lowest corner at -50. Cell (0, 0, 1)
    // therefore runs from (-50, -50, -18) to (-18, -18, 14).
    return LockMovesInBox(moveList, -50.0f * one + Vector3(0, 0, 32), -50.0f * one + Vector3(32, 32, 64));
}

MoveCache::Entry LockBoxB(Ardeval::qnvMoveList& moveList)
{
    // Cell (2, 2, 2) runs from 14 to 46 on each axis.
    return LockMovesInBox(moveList, -50.0f * one + Vector3(64, 64, 64), -50.0f * one + Vector3(96, 96, 96));
}
} // namespace

// Each check quotes the move index it reads.
#define EXPECT_RESIDENT(k) EXPECT_NO_THROW(moveList.GetMoveUnsafe(k))
// Both macros rely on GetMoveUnsafe throwing for a move that is not in memory, and on a local
// variable named moveList where they are used.
#define EXPECT_RELEASED(k) EXPECT_ANY_THROW(moveList.GetMoveUnsafe(k))
#define ARRAY_COUNT(a) (sizeof(a) / sizeof((a)[0]))

// With two moves per page, move k lies in page k / 2. Six cuts fill pages 0 to 2, and the blocks
// after them check that each lock brings in what it covers and that its end restores the idle
// state.
TEST(MoveCache, General)
{
    Ardeval::qnvEngine engine;
    SetUpCacheTestEngine(engine);
    // The debug settings are one shared instance, so a value set by one test lasts into the next.
    // Each test sets both values itself, before the first cut creates the cache.
    Ardeval::qnvEngineDebug::GetInstance()->m_MoveCache.value = true;
    Ardeval::qnvEngineDebug::GetInstance()->m_MoveCachePageSize.value = 2;
    Ardeval::qnvMoveList& moveList = SimulationListOf(engine).moveList;
    // Page 2 in memory, pages 0 and 1 released.
    const auto idleState = [&]
    {
        EXPECT_RELEASED(0);
        EXPECT_RELEASED(1);
        EXPECT_RELEASED(2);
        EXPECT_RELEASED(3);
        EXPECT_RESIDENT(4);
        EXPECT_RESIDENT(5);
    };
    // Pages 0 and 2 in memory, page 1 released.
    const auto firstAndLastPage = [&]
    {
        EXPECT_RESIDENT(0);
        EXPECT_RESIDENT(1);
        EXPECT_RELEASED(2);
        EXPECT_RELEASED(3);
        EXPECT_RESIDENT(4);
        EXPECT_RESIDENT(5);
    };
    const auto allResident = [&]
    {
        EXPECT_RESIDENT(0);
        EXPECT_RESIDENT(1);
        EXPECT_RESIDENT(2);
        EXPECT_RESIDENT(3);
        EXPECT_RESIDENT(4);
        EXPECT_RESIDENT(5);
    };

    // The cache is created with the first cut, not with the engine.
    EXPECT_TRUE(!moveList.GetMoveCache());

    CutScaledMove(engine, Vector3(-1, -1, 0), Vector3(1, -1, 0), toolAxis);
    ASSERT_TRUE(moveList.GetMoveCache() != NULL);
    const CacheTestView moveCache(engine);
    EXPECT_TRUE(moveCache.pageSize == 2);
    EXPECT_TRUE(moveList.GetMoveCount() == 1);
    EXPECT_RESIDENT(0);

    CutScaledMove(engine, Vector3(-1, -0.5f, 0.2f), Vector3(1, -0.5f, 0.2f), toolAxis);
    EXPECT_TRUE(moveList.GetMoveCount() == 2);
    EXPECT_RESIDENT(0);
    EXPECT_RESIDENT(1);

    CutScaledMove(engine, Vector3(-1, 0, 0.4f), Vector3(1, 0, 0.4f), toolAxis);
    EXPECT_TRUE(moveList.GetMoveCount() == 3);
    EXPECT_RESIDENT(0);
    EXPECT_RESIDENT(1);
    EXPECT_RESIDENT(2);

    // Move 3 fills page 1, and that is when page 0 is released. A full page thus stays in memory
    // until the page after it is full too.
    CutScaledMove(engine, Vector3(-1, 0.5f, 0.6f), Vector3(1, 0.5f, 0.6f), toolAxis);
    EXPECT_TRUE(moveList.GetMoveCount() == 4);
    EXPECT_RELEASED(0);
    EXPECT_RELEASED(1);
    EXPECT_RESIDENT(2);
    EXPECT_RESIDENT(3);

    // Move 4 opens page 2 without filling it, so page 1 is still there.
    CutScaledMove(engine, Vector3(-1, 1, 0.8f), Vector3(1, 1, 0.8f), toolAxis);
    EXPECT_TRUE(moveList.GetMoveCount() == 5);
    EXPECT_RESIDENT(2);
    EXPECT_RESIDENT(3);
    EXPECT_RESIDENT(4);

    // Repeats the previous path. It still counts as a move of its own, fills page 2 and so
    // releases page 1.
    CutScaledMove(engine, Vector3(-1, 1, 0.8f), Vector3(1, 1, 0.8f), toolAxis);
    EXPECT_TRUE(moveList.GetMoveCount() == 6);
    EXPECT_RELEASED(2);
    EXPECT_RELEASED(3);
    EXPECT_RESIDENT(4);
    EXPECT_RESIDENT(5);

    idleState();

    {
        MoveCache::Entry lockA = LockMoveRange(moveList, RangeI(0, 2));
        firstAndLastPage();
    }
    idleState();
    // The second call checks that the failed reads of the first one have not brought a released
    // page back.
    idleState();

    {
        MoveCache::Entry lockA = LockMoveRange(moveList, RangeI(0, 2));
        firstAndLastPage();
        {
            // Two locks on the same page: when lockB ends, lockA must still hold page 0.
            MoveCache::Entry lockB = LockMoveRange(moveList, RangeI(0, 2));
            firstAndLastPage();
        }
        firstAndLastPage();
        {
            // Moves 1 and 2 lie in different pages, so this short range brings in both page 0 and
            // page 1. At its end page 1 goes, while lockA keeps page 0.
            MoveCache::Entry lockB = LockMoveRange(moveList, RangeI(1, 3));
            allResident();
        }
        firstAndLastPage();
        // Assigning to a held entry swaps its lock: the new range is in memory afterwards, and
        // what the old one alone held is released.
        lockA = LockMoveRange(moveList, RangeI(1, 3));
        allResident();
        // Locking move 2 by range loads the whole of page 1, so move 3 is resident as well, and
        // page 0 is dropped.
        lockA = LockMoveRange(moveList, RangeI(2, 3));
        EXPECT_RELEASED(0);
        EXPECT_RELEASED(1);
        EXPECT_RESIDENT(2);
        EXPECT_RESIDENT(3);
        EXPECT_RESIDENT(4);
        EXPECT_RESIDENT(5);
    }
    idleState();
    idleState();

    {
        // Moves 0 and 1 run at y = -50 and -25. With the radius of 10 both reach into box A, whose
        // y range ends at -18.
        MoveCache::Entry lockA = LockBoxA(moveList);
        firstAndLastPage();
        MoveCache::Entry lockB = LockBoxB(moveList);
        EXPECT_RESIDENT(0);
        EXPECT_RESIDENT(1);
        // A box lock brings in single moves, unlike a range lock. Move 3 at y = 25 crosses box B,
        // while move 2 at y = 0 reaches just to y = 10, short of the box's 14, and stays released
        // although it shares page 1 with move 3.
        EXPECT_RELEASED(2);
        EXPECT_RESIDENT(3);
        EXPECT_RESIDENT(4);
        EXPECT_RESIDENT(5);
    }
    idleState();
    idleState();

    {
        MoveCache::Entry lockA = LockMoveRange(moveList, RangeI(0, 2));
        firstAndLastPage();
        MoveCache::Entry availableMoveLock;
        // The query does not load a missing move: released move 2 gives NULL, and move 0 is found
        // because lockA holds it.
        EXPECT_TRUE(moveList.GetMoveIfAvailable(availableMoveLock, 2) == NULL);
        EXPECT_TRUE(moveList.GetMoveIfAvailable(availableMoveLock, 0) != NULL);
    }

    idleState();
}

TEST(MoveCache, MoveIntervals)
{
    Ardeval::qnvEngine engine;
    SetUpCacheTestEngine(engine);
    Ardeval::qnvEngineDebug::GetInstance()->m_MoveCache.value = true;
    // The ten moves of this test do not fill a page of 100, so the releases below come from the
    // explicit, forced cache calls.
    Ardeval::qnvEngineDebug::GetInstance()->m_MoveCachePageSize.value = 100;
    Ardeval::qnvMoveList& moveList = SimulationListOf(engine).moveList;
    // The two cuts run along opposite edges of the stock. The low one at y = -50, z = 0 passes
    // through cell (0, 0, 1), the high one at y = 50, z = 40 through cell (3, 3, 2), and neither
    // touches the other's cell.
    const auto cutLow = [&] { CutScaledMove(engine, Vector3(-1, -1, 0), Vector3(1, -1, 0), toolAxis); };
    const auto cutHigh = [&] { CutScaledMove(engine, Vector3(-1, 1, 0.8f), Vector3(1, 1, 0.8f), toolAxis); };

    // The order of the cuts gives the expected numbers below: moves 0 to 2, 5, 8 and 9 are low,
    // moves 3, 4, 6 and 7 are high.
    cutLow();
    cutLow();
    cutLow();
    cutHigh();
    cutHigh();
    ASSERT_TRUE(moveList.GetMoveCache() != NULL);
    CacheTestView moveCache(engine);

    moveCache.CacheMoves(4, true);
    EXPECT_RELEASED(0);
    EXPECT_RELEASED(1);
    EXPECT_RELEASED(2);
    EXPECT_RELEASED(3);
    EXPECT_RESIDENT(4);

    cutLow();
    cutHigh();
    cutHigh();

    {
        MoveCache::Entry lock = LockBoxA(moveList);
        // The lock is taken before the caching and must hold against it. Move 5 passes through box
        // A and stays in memory, while moves 4 and 6 do not and are released. Move 7 is not below
        // the limit.
        moveCache.CacheMoves(7, true);
        EXPECT_RESIDENT(0);
        EXPECT_RESIDENT(1);
        EXPECT_RESIDENT(2);
        EXPECT_RELEASED(3);
        EXPECT_RELEASED(4);
        EXPECT_RESIDENT(5);
        EXPECT_RELEASED(6);
    }
    EXPECT_RELEASED(0);
    EXPECT_RELEASED(1);
    EXPECT_RELEASED(2);
    EXPECT_RELEASED(3);
    EXPECT_RELEASED(4);
    EXPECT_RELEASED(5);
    EXPECT_RELEASED(6);
    EXPECT_RESIDENT(7);

    cutLow();
    cutLow();
    moveCache.CacheAllMoves(true);
    EXPECT_RELEASED(7);
    EXPECT_RELEASED(8);
    EXPECT_RELEASED(9);

    {
        const std::vector<std::int32_t>& moveIntervals = moveCache.MoveIntervalsOf(0, 0, 1);
        // A non-negative entry starts a run, and a negative one gives its end, exclusive. 0, -3
        // stands for moves 0 to 2, a 5 with no end after it for move 5 alone, and 8, -10 for moves
        // 8 and 9.
        const std::int32_t expectedInvervals[] = {0, -3, 5, 8, -10};
        // The sizes are compared first because std::equal gets no end for the second range and
        // would read past the shorter array.
        ASSERT_EQ(moveIntervals.size(), ARRAY_COUNT(expectedInvervals));
        ASSERT_TRUE(std::equal(moveIntervals.begin(), moveIntervals.end(), expectedInvervals));
    }
    {
        const std::vector<std::int32_t>& moveIntervals = moveCache.MoveIntervalsOf(3, 3, 2);
        // Moves 3 and 4, then 6 and 7.
        const std::int32_t expectedInvervals[] = {3, -5, 6, -8};
        ASSERT_EQ(moveIntervals.size(), ARRAY_COUNT(expectedInvervals));
        ASSERT_TRUE(std::equal(moveIntervals.begin(), moveIntervals.end(), expectedInvervals));
    }

    EXPECT_RELEASED(0);
    EXPECT_RELEASED(1);
    EXPECT_RELEASED(2);
    EXPECT_RELEASED(3);
    EXPECT_RELEASED(4);
    EXPECT_RELEASED(5);
    EXPECT_RELEASED(6);
    EXPECT_RELEASED(7);
    EXPECT_RELEASED(8);
    EXPECT_RELEASED(9);

    {
        // With everything cached, the box lock brings back exactly the moves that the runs of cell
        // (0, 0, 1) name.
        MoveCache::Entry lock = LockBoxA(moveList);
        EXPECT_RESIDENT(0);
        EXPECT_RESIDENT(1);
        EXPECT_RESIDENT(2);
        EXPECT_RELEASED(3);
        EXPECT_RELEASED(4);
        EXPECT_RESIDENT(5);
        EXPECT_RELEASED(6);
        EXPECT_RELEASED(7);
        EXPECT_RESIDENT(8);
        EXPECT_RESIDENT(9);
    }
}
