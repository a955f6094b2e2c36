// The round-trip cases' three-chunk sample against the cube it cuts (slots
// 0.5 thick at z = 2 and z = 7 leave 10 x 10 x 1.75, 4.5 and 2.75), the point
// counter against a plain count, and the scoped file name.
#include <qnvThreeChunkSample.h>

#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/NailIteration.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace three_chunk_sample_test
{
using ArdevalTesting::PointCounter;
using ArdevalTesting::TemporaryFile;

// Reports itself complete, so that the test can build the command directly, set its tool and
// execute it.
class CompleteSample : public ArdevalTesting::Samples::SampleWithThreeChunksOnZAxis
{
public:
    using SampleWithThreeChunksOnZAxis::SampleWithThreeChunksOnZAxis;
    bool IsComplete() const override { return true; }
};

// The plain counts of the stock's elements, one pass.
struct PlainCounts
{
    // Only the positive half of each pair is counted; the tests get the other half by subtracting
    // from elements.
    std::int32_t elements = 0, withChunk = 0, withStamp = 0, withDeviation = 0;
};

class PlainCounter : public Ardeval::SurfaceElementFunctor
{
public:
    // Returns false where PointCounter returns true. The tests still expect both to see the same
    // number of elements, so the result must not cut the pass short.
    bool operator()(Ardeval::qnvSurfaceElement& element) override
    {
        ++counts.elements;
        // Each field has its own unset values: any negative chunk id, a stamp of exactly 0, a
        // deviation of exactly -1. Chunk 0, stamp -1 and deviation -2 therefore count as set.
        counts.withChunk += element.vertexData.chunkId >= 0 ? 1 : 0;
        counts.withStamp += element.vertexData.stamp != 0 ? 1 : 0;
        counts.withDeviation += element.vertexData.deviation != -1 ? 1 : 0;
        return false;
    }
    PlainCounts counts;
};

TEST(ThreeChunkSample, TheCommandCutsTheCubeIntoThreeChunks)
{
    Ardeval::qnvEngine engine;
    CompleteSample sample(ArdevalTesting::StockGridDefinition(10.0f, -1.0f, -1.0f, 0.1f));
    // The diameter is the slot thickness, and the length of 20 exceeds the cube's side of 10.
    sample.m_tool.diameter = 0.5f;
    sample.m_tool.length = 20.0f;
    EXPECT_TRUE(sample.IsEnabled());
    EXPECT_TRUE(sample.ChangesStock());
    EXPECT_TRUE(sample.GetName().empty());
    EXPECT_TRUE(sample.Execute(engine));
    EXPECT_EQ(3, engine.GetNumberOfChunks());

    Ardeval::qnvEngine created;
    ArdevalTesting::CreateSampleWithThreeChunksOnZAxis(created);
    EXPECT_EQ(3, created.GetNumberOfChunks());
    // Compared exactly: the helper has to make the same cuts on the same grid as the command set
    // up by hand above.
    EXPECT_EQ(engine.GetCurrentStockVolume(), created.GetCurrentStockVolume());
}

TEST(ThreeChunkSample, TheChunksAreTheThreeSlicesOfTheCube)
{
    Ardeval::qnvEngine engine;
    // The switch belongs to an object shared through GetInstance, not to this engine. It is set
    // before the chunks are marked, as their volumes are read below.
    Ardeval::qnvEngineDebug::GetInstance()->m_ComputeChunkVolumes.value = 1;
    ArdevalTesting::CreateSampleWithThreeChunksOnZAxis(engine);
    ASSERT_EQ(3, engine.MarkChunks());
    // (lowest z, volume) of each chunk, bottom up.
    std::vector<std::pair<float, float>> chunks;
    for (std::int32_t id = 1; id <= 3; ++id)
    {
        const Ardeval::ChunkInfo info = engine.GetExperimentalMethods()->GetChunkInfo(id);
        chunks.emplace_back(info.GetFirstCorner().z, info.GetVolume());
    }
    // Pairs sort by lowest z first, so the comparison does not depend on which id each slice
    // received.
    std::sort(chunks.begin(), chunks.end());
    const float expected[3] = {175.0f, 450.0f, 275.0f};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        // The 3 % margin allows 5.25, 13.5 and 8.25, far less than the differences between the
        // slices, so swapped slices would fail.
        EXPECT_NEAR(expected[k], chunks[std::size_t(k)].second, 0.03f * expected[k]);
    }
    const float total = chunks[0].second + chunks[1].second + chunks[2].second;
    EXPECT_NEAR(engine.GetCurrentStockVolume(), total, 0.03f * total);
}

TEST(ThreeChunkSample, EachCounterPairSumsToTheCountAndCountingTwiceDoubles)
{
    Ardeval::qnvEngine engine;
    ArdevalTesting::CreateSampleWithThreeChunksOnZAxis(engine);
    ASSERT_EQ(3, engine.MarkChunks());
    PlainCounter plain;
    Ardeval::NailIteration::Iterate(*engine.GetWorkpiece(), plain);
    const PlainCounts& c = plain.counts;

    PointCounter counter;
    const std::int32_t n =
        static_cast<std::int32_t>(Ardeval::NailIteration::Iterate(*engine.GetWorkpiece(), counter));
    // The count returned by Iterate is checked first, because the subtractions below rely on n
    // covering the same elements as the plain pass.
    ASSERT_EQ(c.elements, n);
    EXPECT_EQ(c.withChunk, counter.pointsWithChunkId);
    EXPECT_EQ(n - c.withChunk, counter.pointsWithNoSetOrInvalidChunkId);
    EXPECT_EQ(c.withStamp, counter.pointsWithMoveId);
    EXPECT_EQ(n - c.withStamp, counter.pointsWithoutMoveId);
    EXPECT_EQ(c.withDeviation, counter.pointsWithDeviation);
    EXPECT_EQ(n - c.withDeviation, counter.pointsWithoutDeviation);
    // The cut faces carry stamps, the uncut ones none.
    EXPECT_GT(counter.pointsWithMoveId, 0);
    EXPECT_GT(counter.pointsWithoutMoveId, 0);

    // A copy, since the second pass goes on adding to the same counter; nothing resets it between
    // passes.
    const PointCounter once = counter;
    Ardeval::NailIteration::Iterate(*engine.GetWorkpiece(), counter);
    EXPECT_EQ(2 * once.pointsWithNoSetOrInvalidChunkId, counter.pointsWithNoSetOrInvalidChunkId);
    EXPECT_EQ(2 * once.pointsWithChunkId, counter.pointsWithChunkId);
    EXPECT_EQ(2 * once.pointsWithMoveId, counter.pointsWithMoveId);
    EXPECT_EQ(2 * once.pointsWithoutMoveId, counter.pointsWithoutMoveId);
    EXPECT_EQ(2 * once.pointsWithDeviation, counter.pointsWithDeviation);
    EXPECT_EQ(2 * once.pointsWithoutDeviation, counter.pointsWithoutDeviation);
}

TEST(ThreeChunkSample, TheCounterTellsEachPairApart)
{
    struct Case
    {
        std::int32_t chunkId, stamp, deviation;
        std::int32_t counts[6];
    };
    // The rows probe the limits: all fields unset, then chunk 0 and deviation 0 as set, then chunk
    // -7 as unset beside stamp -1 as set, then deviation -2 as set. The six counts must keep the
    // order of got below.
    const Case cases[] = {{-1, 0, -1, {1, 0, 0, 1, 0, 1}},
                          {0, 4, 0, {0, 1, 1, 0, 1, 0}},
                          {-7, -1, 5, {1, 0, 1, 0, 1, 0}},
                          {3, 1, -2, {0, 1, 1, 0, 1, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.chunkId << " " << c.stamp << " " << c.deviation);
        Ardeval::qnvSurfaceElement element;
        element.vertexData.chunkId = c.chunkId;
        element.vertexData.stamp = c.stamp;
        element.vertexData.deviation = c.deviation;
        PointCounter counter;
        EXPECT_TRUE(counter(element));
        const std::int32_t got[6] = {counter.pointsWithNoSetOrInvalidChunkId,
                                     counter.pointsWithChunkId,
                                     counter.pointsWithMoveId,
                                     counter.pointsWithoutMoveId,
                                     counter.pointsWithDeviation,
                                     counter.pointsWithoutDeviation};
        EXPECT_TRUE(std::equal(got, got + 6, c.counts));
    }
}

TEST(ThreeChunkSample, ATemporaryFileDeletesOnlyItsOwnFile)
{
    std::string made;
    {
        // Constructing the object only chooses a name; the file appears when the test writes it.
        const TemporaryFile file;
        made = file.GetFileName().ToStdString();
        EXPECT_EQ(std::string::npos, made.find('/')) << "in the current folder";
        EXPECT_FALSE(misc::qnFileSystem::FileExists(file.GetFileName()));
        // The unnamed stream closes at the end of this statement, before the file is checked and
        // later deleted.
        std::ofstream(made) << "written";
        EXPECT_TRUE(misc::qnFileSystem::FileExists(file.GetFileName()));
    }
    EXPECT_FALSE(misc::qnFileSystem::FileExists(misc::qnstring(made)));

    // A name never written: nothing to delete, a file beside it stays.
    const std::string beside = made + ".beside";
    std::ofstream(beside) << "kept";
    {
        // The braces matter: with parentheses this line would declare a function instead of an
        // object.
        const TemporaryFile file{misc::qnstring(made)};
        EXPECT_EQ(made, file.GetFileName().ToStdString());
    }
    EXPECT_TRUE(misc::qnFileSystem::FileExists(misc::qnstring(beside)));
    // Removed by hand, because no TemporaryFile owns this name.
    std::remove(beside.c_str());
}
} // namespace three_chunk_sample_test
