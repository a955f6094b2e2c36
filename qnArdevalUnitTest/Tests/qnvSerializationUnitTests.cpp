// What a round trip through the engine's two file formats does to the
// chunk ids and move stamps of the stock's points: a saved and loaded
// simulation keeps them, a stock written and read back alone drops them.
#include <qnvThreeChunkSample.h>

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/NailIteration.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace ArdevalTesting
{
namespace
{
void SerializeAndDeserializeStock(Ardeval::qnvEngine& engine)
{
    // The file object stays in scope over both calls, so the write and the read use the same name.
    // The stock is read back into the engine that wrote it.
    const TemporaryFile file(misc::qnstring(L"SerializeAndDeserializeStock.wp"));
    engine.SerializeCurrentStock(file.GetFileName());
    engine.DeserializeCurrentStock(file.GetFileName());
}

void SerializeAndDeserializeArdeval(Ardeval::qnvEngine& engine)
{
    const TemporaryFile file(misc::qnstring(L"SerializeAndDeserializeArdeval.bin"));
    engine.SaveSimulation(file.GetFileName());
    engine.LoadSimulation(file.GetFileName());
}

// The counters from 0; the number of points visited.
std::int32_t CountPoints(Ardeval::qnvEngine& engine, PointCounter& pointCounter)
{
    // The counters add up over a visit and the tests pass the same object twice, so without this
    // reset the second count would contain the first.
    pointCounter = PointCounter();
    return static_cast<std::int32_t>(Ardeval::NailIteration::Iterate(*engine.GetWorkpiece(), pointCounter));
}
} // namespace

TEST(API_Serialization, DISABLED_DeserializingStock_ResetsVertexData)
{
    Ardeval::qnvEngine engine;
    CreateSampleWithThreeChunksOnZAxis(engine);
    // The counts below expect a chunk id on every point, which needs the marking done first.
    ASSERT_EQ(3, engine.MarkChunks());
    PointCounter pointCounter;
    std::int32_t numPoints = CountPoints(engine, pointCounter);
    ASSERT_EQ(0, pointCounter.pointsWithNoSetOrInvalidChunkId);
    ASSERT_EQ(numPoints, pointCounter.pointsWithChunkId);
    // Points with and without a move stamp must both exist beforehand, or finding none with a
    // stamp after the round trip would prove nothing.
    ASSERT_GT(pointCounter.pointsWithoutMoveId, 0);
    ASSERT_GT(pointCounter.pointsWithMoveId, 0);

    SerializeAndDeserializeStock(engine);
    numPoints = CountPoints(engine, pointCounter);
    // numPoints was taken anew after loading, so the check does not depend on the reloaded stock
    // having as many points as before.
    ASSERT_EQ(numPoints, pointCounter.pointsWithNoSetOrInvalidChunkId);
    ASSERT_EQ(0, pointCounter.pointsWithChunkId);
    ASSERT_EQ(numPoints, pointCounter.pointsWithoutMoveId);
    ASSERT_EQ(0, pointCounter.pointsWithMoveId);
    // The ids are gone but the shape has survived: marking again finds the same three chunks.
    ASSERT_EQ(3, engine.MarkChunks());
}

TEST(API_Serialization, DeserializingArdeval_DoesNotResetVertexData)
{
    Ardeval::qnvEngine engine;
    CreateSampleWithThreeChunksOnZAxis(engine);
    ASSERT_EQ(3, engine.MarkChunks());
    PointCounter pointCounter;
    std::int32_t numPoints = CountPoints(engine, pointCounter);
    ASSERT_EQ(0, pointCounter.pointsWithNoSetOrInvalidChunkId);
    ASSERT_EQ(numPoints, pointCounter.pointsWithChunkId);
    ASSERT_GT(pointCounter.pointsWithoutMoveId, 0);
    ASSERT_GT(pointCounter.pointsWithMoveId, 0);

    SerializeAndDeserializeArdeval(engine);
    numPoints = CountPoints(engine, pointCounter);
    ASSERT_EQ(0, pointCounter.pointsWithNoSetOrInvalidChunkId);
    ASSERT_EQ(numPoints, pointCounter.pointsWithChunkId);
    // Both kinds of point must still be present; their numbers are not compared with those before
    // saving.
    ASSERT_GT(pointCounter.pointsWithoutMoveId, 0);
    ASSERT_GT(pointCounter.pointsWithMoveId, 0);
    ASSERT_EQ(3, engine.MarkChunks());
}
} // namespace ArdevalTesting
