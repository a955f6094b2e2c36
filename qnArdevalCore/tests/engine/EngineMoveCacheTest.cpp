// The cut road with the setting "MoveCache": the cache is made on the first
// move for the three-direction stock, runs one page behind the simulation,
// and files every move under the sub-volumes its tool sweeps.
#include "engine/EngineCutTestSupport.h"

#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace engine_move_cache_test
{
namespace
{
using Ardeval::MoveCache;
using enginecuttest::At;

class EngineMoveCache : public enginecuttest::CutEngineTest
{
protected:
    void MakeCachingEngine(const std::string& settings, std::int32_t dataModel)
    {
        MakeEngine(settings, false, false);
        PlaceStock(dataModel);
        engine->SetTool(enginetooltest::EndMill(), 7);
    }
    Ardeval::qnvMoveList& Moves() { return List().moveList; }
    // Along x across the stock, the tip at z 6.
    void CutAlongX(float y) { engine->Cut(At(2, y, 6), At(18, y, 6)); }
    std::vector<bool> Resident()
    {
        std::vector<bool> resident;
        for (std::int32_t i = 0; i < MoveCount(); ++i)
            resident.push_back(Moves().GetMoves()[static_cast<std::size_t>(i)] != nullptr);
        return resident;
    }
    // The moves filed under the sub-volume holding the point.
    std::vector<std::int32_t> RunsAt(const MoveCache& cache, float x, float y, float z)
    {
        const MoveCache::Box point(cadcam::qnTPoint3d<float>(x, y, z), cadcam::qnTPoint3d<float>(x, y, z));
        const MoveCache::Range3 r = cache.GetSubVolumeRange(point);
        EXPECT_EQ(1, r.x1 - r.x0);
        EXPECT_EQ(1, r.y1 - r.y0);
        EXPECT_EQ(1, r.z1 - r.z0);
        return MoveCache::ExpandRuns(cache.GetSubVolumes()(r.x0, r.y0, r.z0).moveRuns);
    }
};

TEST_F(EngineMoveCache, SettingOffKeepsEveryMoveWithoutACache)
{
    MakeCachingEngine("MoveCachePageSize=2\n", 3);
    for (float y : {2.0f, 6.0f, 10.0f, 14.0f, 18.0f})
        CutAlongX(y);
    EXPECT_FALSE(Moves().GetMoveCache());
    EXPECT_EQ(std::vector<bool>(5, true), Resident());
}

TEST_F(EngineMoveCache, FirstCutMakesTheCacheAndCachingRunsAPageBehind)
{
    MakeCachingEngine("MoveCache=1\nMoveCachePageSize=2\n", 3);
    EXPECT_FALSE(Moves().GetMoveCache());
    CutAlongX(2);
    ASSERT_TRUE(Moves().GetMoveCache());
    EXPECT_EQ(2, Moves().GetMoveCache()->GetPageSize());
    EXPECT_TRUE(Moves().GetCachingMode());
    const MoveCache* first = Moves().GetMoveCache().get();
    // After move n is appended, moves below n - 1 in whole pages go.
    const std::vector<std::vector<bool>> expected = {
        {true, true},
        {true, true, true},
        {false, false, true, true},
        {false, false, true, true, true},
        {false, false, false, false, true, true},
    };
    float y = 2;
    for (const std::vector<bool>& resident : expected)
    {
        y += 3;
        CutAlongX(y);
        EXPECT_EQ(resident, Resident()) << "after move " << MoveCount() - 1;
    }
    EXPECT_EQ(first, Moves().GetMoveCache().get());
    EXPECT_THROW(Moves().GetMoveUnsafe(0), misc::qnException);
}

TEST_F(EngineMoveCache, MovesAreFiledUnderTheSubVolumesTheirToolSweeps)
{
    MakeCachingEngine("MoveCache=1\nMoveCachePageSize=100\n", 3);
    // 32 nails of 0.25 per sub-volume: the tool (radius 5) at y 2 stays
    // below y 8, the one at y 18 above it.
    CutAlongX(2);
    CutAlongX(18);
    MoveCache& cache = *Moves().GetMoveCache();
    cache.CacheAllMoves(List(), *engine->GetWorkpiece(), true);
    EXPECT_EQ((std::vector<bool>{false, false}), Resident());
    EXPECT_EQ(std::vector<std::int32_t>{0}, RunsAt(cache, 10, 2, 6));
    EXPECT_EQ(std::vector<std::int32_t>{1}, RunsAt(cache, 10, 18, 6));
    {
        const MoveCache::Entry lock = Moves().LockSubVolumesInBox(
            MoveCache::Box(cadcam::qnTPoint3d<float>(9, 1, 5), cadcam::qnTPoint3d<float>(11, 3, 7)));
        EXPECT_EQ((std::vector<bool>{true, false}), Resident());
    }
    EXPECT_EQ((std::vector<bool>{false, false}), Resident());
}

TEST_F(EngineMoveCache, MoveIfAvailableNeverThrowsForAReleasedMove)
{
    MakeCachingEngine("MoveCache=1\nMoveCachePageSize=2\n", 3);
    for (float y : {2.0f, 6.0f, 10.0f, 14.0f})
        CutAlongX(y);
    MoveCache::Entry available;
    EXPECT_EQ(nullptr, Moves().GetMoveIfAvailable(available, 1));
    // At and beyond the cached end the slot is read as it is.
    EXPECT_EQ(&Moves().GetMoveUnsafe(2), Moves().GetMoveIfAvailable(available, 2));
    EXPECT_TRUE(available.IsEmpty());
    {
        MoveCache::Entry page = Moves().LockPagesForMoves(0, 2);
        EXPECT_EQ(&Moves().GetMoveUnsafe(1), Moves().GetMoveIfAvailable(available, 1));
    }
    // The page lock is gone and the slot with it; the entry still holds the move.
    EXPECT_EQ(nullptr, Moves().GetMoves()[1]);
    EXPECT_FALSE(available.IsEmpty());
}

TEST_F(EngineMoveCache, BufferedMovesStayUntilTheyAreSimulated)
{
    MakeCachingEngine("MoveCache=1\nMoveCachePageSize=2\n", 3);
    for (float y : {2.0f, 6.0f, 10.0f, 14.0f, 18.0f})
        engine->BufferedCut(At(2, y, 6), At(18, y, 6));
    ASSERT_TRUE(Moves().GetMoveCache());
    EXPECT_EQ(std::vector<bool>(5, true), Resident());
    std::vector<Ardeval::qnvMoveReport> reports;
    engine->SimulateBufferedCuts(reports);
    // The next move caches up to the last simulated one.
    CutAlongX(4);
    EXPECT_EQ((std::vector<bool>{false, false, false, false, true, true}), Resident());
}

TEST_F(EngineMoveCache, ThreeAxisStockRefusesTheCacheOnTheFirstCut)
{
    MakeCachingEngine("MoveCache=1\n", 1);
    try
    {
        CutAlongX(2);
        FAIL() << "no exception";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_NE(std::wstring::npos,
                  e.GetMessage().find(L"Caching for field stock is not implemented yet."));
    }
    EXPECT_FALSE(Moves().GetMoveCache());
    EXPECT_EQ(0, MoveCount());
}
} // namespace
} // namespace engine_move_cache_test
