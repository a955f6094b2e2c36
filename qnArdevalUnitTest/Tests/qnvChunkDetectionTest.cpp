/*
 * Checks that pieces of stock are detected, numbered, found by position, deleted, split off and
 * merged back. The fixture tests drive a whole engine, loading a stock or recording or cutting
 * one, and tell chunks apart by points in space, so that an id can be compared before and after an
 * operation. A split moves chunks into a second engine and a merge brings them back. The later
 * tests work on single nails and surfaces, whose elements carry local ids from 1 upwards; a lookup
 * vector holds the global id of local id k at index k - 1.
 */
#include <qnvChunkDetectionTestHelpers.h>

#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkIdAllocator.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/chunks/qnvChunkSplitOff.h>
#include <qnArdevalCore/chunks/qnvChunkSplitOffIds.h>
#include <qnArdevalCore/chunks/qnvNailPointTransfer.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <mesh/qnTMesh.h>
#include <misc/qnFastTrig.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace Ardeval
{
using P3 = cadcam::qnTPoint3d<float>;

TEST_F(API_ChunkDetection, MarkChunks_Milling_Simple)
{
    engine.DeserializeCurrentStock(GetSamplePath(L"ChunkDetectionTest/three_chunks_milling.wp"));
    EXPECT_EQ(3, engine.MarkChunks());
    CheckChunkIds(engine, 3);
}

TEST_F(API_ChunkDetection, MarkChunks_Turning_Simple)
{
    OpenRecordFromFile(engine, GetSamplePath(L"ChunkDetectionTest/chunk_simple_turning.vlb"));
    // Opening the recording gives the stock before its steps are played, which is one piece. The
    // three pieces appear after PlayAllRecordSteps.
    EXPECT_EQ(1, engine.MarkChunks());
    CheckChunkIds(engine, 1);
    PlayAllRecordSteps(engine);
    EXPECT_EQ(3, engine.MarkChunks());
    CheckChunkIds(engine, 3);
}

TEST_F(API_ChunkDetection, GetChunks_Milling_3x_Simple)
{
    std::vector<std::int32_t> results;
    OpenRecordFromFile(engine, GetSamplePath(L"ChunkDetectionTest/three_chunks_milling.vlb"));
    // The return value and the length of the vector are checked separately. The length check is an
    // ASSERT, because the lines after it index into the vector.
    EXPECT_EQ(1, engine.GetChunks(results));
    ASSERT_EQ(1, results.size());
    EXPECT_EQ(1, results[0]);
    PlayAllRecordSteps(engine);
    // The vector from the first query is passed again. It must end up with three entries and not
    // four, so the query has to replace the old content.
    EXPECT_EQ(3, engine.GetChunks(results));
    ASSERT_EQ(3, results.size());
    EXPECT_EQ(1, results[0]);
    EXPECT_EQ(2, results[1]);
    EXPECT_EQ(3, results[2]);
}

// The turning recording has to give the same numbering as the milling one: id 1 alone at first,
// then 1, 2 and 3 in ascending order.
TEST_F(API_ChunkDetection, GetChunks_Turning_Simple)
{
    std::vector<std::int32_t> results;
    OpenRecordFromFile(engine, GetSamplePath(L"ChunkDetectionTest/chunk_simple_turning.vlb"));
    EXPECT_EQ(1, engine.GetChunks(results));
    ASSERT_EQ(1, results.size());
    EXPECT_EQ(1, results[0]);
    PlayAllRecordSteps(engine);
    EXPECT_EQ(3, engine.GetChunks(results));
    ASSERT_EQ(3, results.size());
    EXPECT_EQ(1, results[0]);
    EXPECT_EQ(2, results[1]);
    EXPECT_EQ(3, results[2]);
}

TEST_F(API_ChunkDetection, DeleteChunk_Milling_Simple)
{
    OpenRecordFromFile(engine, GetSamplePath(L"ChunkDetectionTest/multiple_cuts_milling.vlb"));
    PlayAllRecordSteps(engine);
    ASSERT_EQ(6, engine.GetNumberOfChunks());
    const P3 pos(3.2f, 0.9f, 0);
    int chunkId = INVALID_CHUNK_ID;
    // The id is assigned inside the assertion, so the lookup and its check are one step. A failed
    // lookup ends the test before INVALID_CHUNK_ID could reach DeleteChunk.
    ASSERT_NE(INVALID_CHUNK_ID, chunkId = FindExactlyOneChunkAtPosition(engine, pos, findingTolerance));
    engine.DeleteChunk(chunkId);
    EXPECT_EQ(INVALID_CHUNK_ID, FindExactlyOneChunkAtPosition(engine, pos, findingTolerance));
    EXPECT_EQ(5, engine.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, DeleteChunk_Milling_Extended)
{
    OpenRecordFromFile(engine, GetSamplePath(L"ChunkDetectionTest/nine_chunks_milling.vlb"));
    PlayAllRecordSteps(engine);
    ASSERT_EQ(9, engine.GetNumberOfChunks());
    const std::vector<P3> chunkPositions = {P3(3.2f, 0.9f, 0), P3(3.25f, 0.1f, -0.05f), P3(4.6f, 1.2f, 0.5f),
                                            P3(0, 0, 0)};
    // The ids are sorted further down, which loses their link to the order of chunkPositions. This
    // map from id to position restores it.
    const ChunkIdToPosition lookup = CreateMappingChunkIdToPosition(engine, chunkPositions, findingTolerance);
    std::vector<std::int32_t> found;
    // Four positions have to give four different chunks. The ASSERT also guards the reads of
    // found[0] to found[3].
    ASSERT_EQ(4, engine.FindChunksAtPositions(chunkPositions, findingTolerance, found));
    std::sort(found.begin(), found.end());
    const int chunkA = found[0];
    const int chunkB = found[1];
    const int chunkC = found[2];
    const int chunkD = found[3];
    const P3 posA = lookup.at(chunkA);
    const P3 posB = lookup.at(chunkB);
    const P3 posC = lookup.at(chunkC);
    const P3 posD = lookup.at(chunkD);
    // The two chunks to be deleted must have neighbours on both sides of the id range 1 to 9.
    // Otherwise a renumbering of the chunks before or after them could go unnoticed.
    ASSERT_TRUE(1 < chunkB && chunkB < chunkC && chunkC < 9);
    EXPECT_EQ(chunkA, FindExactlyOneChunkAtPosition(engine, posA, findingTolerance));
    EXPECT_EQ(chunkB, FindExactlyOneChunkAtPosition(engine, posB, findingTolerance));
    EXPECT_EQ(chunkC, FindExactlyOneChunkAtPosition(engine, posC, findingTolerance));
    EXPECT_EQ(chunkD, FindExactlyOneChunkAtPosition(engine, posD, findingTolerance));
    engine.DeleteChunk(chunkB);
    // The ids are listed again between the deletion and the position checks, so the checks also
    // cover that a fresh query does not renumber the remaining chunks.
    engine.GetChunks(found);
    EXPECT_EQ(chunkA, FindExactlyOneChunkAtPosition(engine, posA, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, FindExactlyOneChunkAtPosition(engine, posB, findingTolerance));
    EXPECT_EQ(chunkC, FindExactlyOneChunkAtPosition(engine, posC, findingTolerance));
    EXPECT_EQ(chunkD, FindExactlyOneChunkAtPosition(engine, posD, findingTolerance));
    engine.DeleteChunk(chunkC);
    EXPECT_EQ(chunkA, FindExactlyOneChunkAtPosition(engine, posA, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, FindExactlyOneChunkAtPosition(engine, posB, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, FindExactlyOneChunkAtPosition(engine, posC, findingTolerance));
    EXPECT_EQ(chunkD, FindExactlyOneChunkAtPosition(engine, posD, findingTolerance));
    std::vector<std::int32_t> remaining;
    engine.GetChunks(remaining);
    // Nine chunks less the two deleted ones leaves seven.
    EXPECT_EQ(7, engine.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, DeleteChunk_Turning_Simple)
{
    OpenRecordFromFile(engine, GetSamplePath(L"ChunkDetectionTest/chunk_simple_turning.vlb"));
    PlayAllRecordSteps(engine);
    ASSERT_EQ(3, engine.GetNumberOfChunks());
    const P3 pos(5, 2, 3);
    int chunkId = INVALID_CHUNK_ID;
    ASSERT_NE(INVALID_CHUNK_ID, chunkId = FindExactlyOneChunkAtPosition(engine, pos, findingTolerance));
    // The id comes from the position and is not written as a constant, so the test does not depend
    // on which number the detection gave this piece.
    engine.DeleteChunk(chunkId);
    EXPECT_EQ(INVALID_CHUNK_ID, FindExactlyOneChunkAtPosition(engine, pos, findingTolerance));
    EXPECT_EQ(2, engine.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, SplitOffClampedChunks_Milling)
{
    SetupStockFromFile(GetSamplePath(L"ChunkDetectionTest/three_chunks_milling.wp"));
    ASSERT_EQ(3, engine.GetNumberOfChunks());
    qnvEngine ardevalSplitOff;
    // The chunk at the clamp position moves into the empty second engine. The counts must add up
    // to the original number: 2 + 1 = 3.
    engine.SplitOffClampedChunks(std::vector<P3>{P3(3, 0, 0)}, 0.2f, &ardevalSplitOff);
    EXPECT_EQ(2, engine.GetNumberOfChunks());
    EXPECT_EQ(1, ardevalSplitOff.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, SplitOffClampedChunks_Turning)
{
    SetupStockFromFile(GetSamplePath(L"ChunkDetectionTest/chunk_simple_turning.vlb"));
    // This recording gives one chunk when it is merely opened, so a count of three shows that the
    // helper has brought it to its final state.
    ASSERT_EQ(3, engine.GetNumberOfChunks());
    qnvEngine ardevalSplitOff;
    engine.SplitOffClampedChunks(std::vector<P3>{P3(5, 2, 3)}, 0.2f, &ardevalSplitOff);
    EXPECT_EQ(2, engine.GetNumberOfChunks());
    EXPECT_EQ(1, ardevalSplitOff.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, SplitOffChunksWithIds)
{
    engine.DeserializeCurrentStock(GetSamplePath(L"ChunkDetectionTest/three_chunks_milling.wp"));
    ASSERT_EQ(3, engine.GetNumberOfChunks());
    std::vector<std::int32_t> chunkIds;
    // The id is looked up first and the split then goes by id, whereas SplitOffClampedChunks takes
    // the positions directly. Exactly one id must be found, or the counts below would not hold.
    qnvChunkSplitOff::FindChunksAtPositions(engine, std::vector<P3>{P3(3, 0, 0)}, 0.1f, chunkIds);
    ASSERT_EQ(1, chunkIds.size());
    qnvEngine ardevalSplitOff;
    engine.SplitOffChunksWithIds(chunkIds, &ardevalSplitOff);
    EXPECT_EQ(2, engine.GetNumberOfChunks());
    EXPECT_EQ(1, ardevalSplitOff.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, MergeChunk_Milling)
{
    SetupStockFromFile(GetSamplePath(L"ChunkDetectionTest/three_chunks_milling.wp"));
    ASSERT_EQ(3, engine.GetNumberOfChunks());
    std::shared_ptr<const qnvWorkpiece> originalWp;
    // The stock is copied before the split, because the split changes the engine's own workpiece
    // and the final comparison needs the untouched state.
    CopyWorkpiece(*engine.GetStockHolder(), originalWp);
    // The ids at three known points are recorded before the split, so that later checks can tell
    // an unchanged id from one that was handed out anew.
    const PositionToChunkId lookup =
        CreateMappingPositionToChunkId(engine, {P3(0, 0, 0), P3(3, 0, 0), P3(5, 0, 1)}, findingTolerance);
    const P3 chunkToRemovePos(3, 0, 0);
    const int chunkToRemoveId = FindExactlyOneChunkAtPosition(engine, chunkToRemovePos, findingTolerance);
    qnvEngine ardevalSplitOff;
    engine.SplitOffClampedChunks(std::vector<P3>{chunkToRemovePos}, 0.2f, &ardevalSplitOff);
    ASSERT_EQ(2, engine.GetNumberOfChunks());
    ASSERT_EQ(1, ardevalSplitOff.GetNumberOfChunks());
    // The chunks that stay must keep their ids, and the removed one must carry its old id in the
    // other engine too, instead of being numbered afresh from 1 there.
    EXPECT_TRUE(ChunksExceptIdHaveGivenPositions(engine, lookup, chunkToRemoveId, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, FindExactlyOneChunkAtPosition(engine, chunkToRemovePos, findingTolerance));
    EXPECT_EQ(chunkToRemoveId, FindExactlyOneChunkAtPosition(ardevalSplitOff, chunkToRemovePos, findingTolerance));
    engine.MergeChunksAfterSplit(&ardevalSplitOff);
    EXPECT_EQ(3, engine.GetNumberOfChunks());
    EXPECT_TRUE(ChunksHaveGivenPositions(engine, lookup, findingTolerance));
    const qnvWorkpiece& resultWp = *engine.GetStockHolder();
    // Matching counts and ids do not prove that the geometry came back, so the merged workpiece is
    // also compared with the copy made before the split.
    EXPECT_TRUE(CheckWorkpiecesAreEqual(*originalWp, resultWp));
}

TEST_F(API_ChunkDetection, DISABLED_MergingChunks_DoesNotFailOnIrregularNails) { ASSERT_TRUE(false); }

// Splits a turned piece off by id and merges it back, comparing counts only. GoogleTest skips
// tests with this prefix unless disabled tests are asked for.
TEST_F(API_ChunkDetection, DISABLED_MergeChunk_Turning_Simple)
{
    SetupStockFromFile(GetSamplePath(L"ChunkDetectionTest/chunk_simple_turning.vlb"));
    ASSERT_EQ(3, engine.GetNumberOfChunks());
    const P3 pos(5, 2, 3);
    int chunkId = INVALID_CHUNK_ID;
    ASSERT_NE(INVALID_CHUNK_ID, chunkId = FindExactlyOneChunkAtPosition(engine, pos, findingTolerance));
    qnvEngine ardevalSplitOff;
    engine.SplitOffChunksWithIds(std::vector<std::int32_t>{chunkId}, &ardevalSplitOff);
    ASSERT_EQ(2, engine.GetNumberOfChunks());
    ASSERT_EQ(1, ardevalSplitOff.GetNumberOfChunks());
    engine.MergeChunksAfterSplit(&ardevalSplitOff);
    EXPECT_EQ(3, engine.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, FindChunksAtPositions_Milling)
{
    SetupStockFromFile(GetSamplePath(L"ChunkDetectionTest/multiple_cuts_milling.vlb"));
    ASSERT_EQ(6, engine.GetNumberOfChunks());
    std::vector<std::int32_t> res;
    // Both points lie in space that was cut away. The query must return 0 and leave the result
    // vector empty.
    const std::vector<P3> empty = {P3(3, 3, 0.5f), P3(3.15f, 0.5f, 1)};
    EXPECT_EQ(0, engine.FindChunksAtPositions(empty, 0.1f, res));
    EXPECT_TRUE(res.empty());
    // Six points, three chunks: several points hit the same chunk, which must be reported once.
    // The last point is also in the list above, where it found nothing, so a miss among hits must
    // be tolerated too.
    const std::vector<P3> three = {P3(3.2f, 0.9f, 0),    P3(3.2f, 0.95f, 0.3f), P3(3.25f, 0.1f, -0.05f),
                                   P3(4.6f, 1.2f, 0.5f), P3(3.15f, 0.4f, 1),    P3(3.15f, 0.5f, 1)};
    EXPECT_EQ(3, engine.FindChunksAtPositions(three, 0.1f, res));
    EXPECT_EQ(3, res.size());
}

TEST_F(API_ChunkDetection, SplitAndMerge_MarkChunks_Milling)
{
    SetupStockFromFile(GetSamplePath(L"ChunkDetectionTest/multiple_cuts_milling.vlb"));
    ASSERT_EQ(6, engine.MarkChunks());
    CheckChunkIds(engine, -1);
    const std::vector<P3> three = {P3(3.2f, 0.9f, 0), P3(3.25f, 0.1f, -0.05f), P3(4.6f, 1.2f, 0.5f)};
    std::vector<std::int32_t> resBegin;
    ASSERT_EQ(3, engine.FindChunksAtPositions(three, 0.1f, resBegin));
    std::sort(resBegin.begin(), resBegin.end());
    qnvEngine splitOff;
    // After sorting, the lowest and the highest of the three ids are moved and the middle one
    // stays. The moved ids are therefore never neighbours, and the source is left with gaps in its
    // numbering.
    engine.SplitOffChunksWithIds(std::vector<std::int32_t>{resBegin[0], resBegin[2]}, &splitOff);
    EXPECT_EQ(4, engine.MarkChunks());
    CheckChunkIds(engine, -1);
    EXPECT_EQ(2, splitOff.MarkChunks());
    CheckChunkIds(splitOff, -1);
    engine.MergeChunksAfterSplit(&splitOff);
    // MarkChunks runs on both engines between the split and the merge, so the merge must also cope
    // with stocks that have been marked again. The counts go from 6 to 4 + 2 and back to 6.
    EXPECT_EQ(6, engine.MarkChunks());
    CheckChunkIds(engine, -1);
}

// Takes chunks out one at a time and checks after each step that the rest still answer to their
// old ids. The count runs 9, 8 after the deletion, 7 and 6 after the splits, then 7 and 8 after
// the merges, which come in the opposite order to the splits.
TEST_F(API_ChunkDetection, SplitAndMergeTwoIndividualChunks_KeepsChunkIds_Milling)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(0.05f);
    SetupStockCube();
    SetupEndMill(0.2f, 3);
    CutPathSample sample;
    sample.FillCutPath();
    sample.FillChunkPositions();
    // A cut needs two neighbouring points, hence nextCut + 1 in the condition. Written this way an
    // empty path makes no cut, whereas size() - 1 would wrap around for an unsigned size.
    for (; sample.nextCut + 1 < sample.cutPath.size(); ++sample.nextCut)
        CutFromTo(engine, sample.cutPath[sample.nextCut], sample.cutPath[sample.nextCut + 1]);
    std::vector<std::int32_t> chunks;
    ASSERT_EQ(9, engine.GetChunks(chunks));
    const PositionToChunkId lookup = CreateMappingPositionToChunkId(engine, sample.chunkPositions, findingTolerance);
    engine.DeleteChunk(2);
    // This list gathers the ids that are no longer in the main engine, whether deleted or split
    // off. The helper leaves them out when it compares positions with ids.
    ChunkIdVector deleted = {2};
    EXPECT_TRUE(ChunksExceptSubsetHasGivenPositions(engine, lookup, deleted, findingTolerance));
    qnvEngine splitOne;
    const ChunkIdVector deleteOne = {4};
    deleted.push_back(4);
    engine.SplitOffChunksWithIds(deleteOne, &splitOne);
    EXPECT_TRUE(ChunksExceptSubsetHasGivenPositions(engine, lookup, deleted, findingTolerance));
    EXPECT_TRUE(ChunkSubsetHasGivenPositions(splitOne, lookup, deleteOne, findingTolerance));
    std::vector<std::int32_t> found;
    splitOne.GetChunks(found);
    // The second engine holds one chunk, and that chunk must still be number 4. Restarting at 1
    // there would lose the link needed when it is merged back.
    EXPECT_TRUE(VectorContains(found, 4));
    qnvEngine splitTwo;
    const ChunkIdVector deleteSec = {5};
    deleted.push_back(5);
    engine.SplitOffChunksWithIds(deleteSec, &splitTwo);
    EXPECT_TRUE(ChunksExceptSubsetHasGivenPositions(engine, lookup, deleted, findingTolerance));
    EXPECT_TRUE(ChunkSubsetHasGivenPositions(splitTwo, lookup, deleteSec, findingTolerance));
    engine.MergeChunksAfterSplit(&splitTwo);
    EXPECT_EQ(7, engine.GetNumberOfChunks());
    engine.MergeChunksAfterSplit(&splitOne);
    EXPECT_EQ(8, engine.GetNumberOfChunks());
    // The round brackets matter: this is one element with the value 2, the chunk that was deleted
    // for good. Written with braces it would be the two ids 1 and 2, and chunk 1 would no longer
    // be checked.
    EXPECT_TRUE(ChunksExceptSubsetHasGivenPositions(engine, lookup, ChunkIdVector(1, 2), findingTolerance));
}

// Follows the ids through the whole cut path, one cut at a time. After each cut no id may vanish,
// new pieces must get new ids, and a piece that is divided must keep its old id on one of its
// parts.
TEST_F(API_ChunkDetection, CuttingStockKeepsPersistentChunkIds)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(0.05f);
    SetupStockCube();
    SetupEndMill(0.2f, 3);
    CutPathSample sample;
    sample.FillCutPath();
    sample.FillChunkPositions();
    std::vector<std::int32_t> lastChunkIds;
    std::int32_t lastChunkCount = engine.GetChunks(lastChunkIds);
    ASSERT_EQ(1, lastChunkCount);
    PositionToChunkId positionToChunk =
        CreateMappingPositionToChunkId(engine, sample.chunkPositions, findingTolerance);
    ASSERT_EQ(9, positionToChunk.size());
    // The stock is still whole, so the nine sample points, which end up in nine different chunks,
    // all have to lie in chunk 1.
    for (const P3& position : sample.chunkPositions)
        ASSERT_EQ(1, positionToChunk[position]);
    for (; sample.nextCut + 1 < sample.cutPath.size(); ++sample.nextCut)
    {
        CutFromTo(engine, sample.cutPath[sample.nextCut], sample.cutPath[sample.nextCut + 1]);
        std::vector<std::int32_t> currentChunkIds;
        const std::int32_t currentChunkCount = engine.GetChunks(currentChunkIds);
        std::set<int> newChunks;
        std::set<int> deletedChunks;
        std::set<int> keptChunks;
        // Sorts the ids of the two listings into new, deleted and kept ones. The rest of the loop
        // reasons on these sets rather than on the order of the ids in the vectors.
        ExtractNewAndDeletedChunks(lastChunkIds, currentChunkIds, newChunks, deletedChunks, keptChunks);
        ASSERT_TRUE(deletedChunks.empty());
        ASSERT_GE(currentChunkCount, lastChunkCount) << "In this test, only new chunks should be created with each step";
        if (currentChunkCount > lastChunkCount)
        {
            // The growth in count must equal the number of new ids. If an old chunk had been
            // renumbered, there would be more new ids than new chunks.
            ASSERT_EQ(currentChunkCount - lastChunkCount, newChunks.size());
            PositionToChunkId positionToChunkCur =
                CreateMappingPositionToChunkId(engine, sample.chunkPositions, findingTolerance);
            ChunkIdToPositions chunkToPos = InvertPositionMapping(positionToChunkCur);
            ASSERT_EQ(9, positionToChunkCur.size());
            for (const P3& position : sample.chunkPositions)
            {
                const int idBefore = positionToChunk[position];
                const int idNow = positionToChunkCur[position];
                // A point whose id did not change needs no explanation. For the others the checks
                // below must show that the point went to a new chunk while its old chunk lives on
                // elsewhere.
                if (idBefore == idNow)
                    continue;
                ASSERT_TRUE(newChunks.find(idNow) != newChunks.end());
                ASSERT_TRUE(chunkToPos.find(idBefore) != chunkToPos.end());
                // Any point that now has the old id will do as a witness, so the first is taken.
                // Suppose points P and Q both had id 1 and a cut turns P into id 2: then Q must
                // read 1 in the new map and also in the old one. The check before this line
                // ensures that the entry exists, so begin() can be read.
                const P3 positionOther = *chunkToPos[idBefore].begin();
                ASSERT_EQ(idBefore, positionToChunkCur[positionOther]);
                EXPECT_EQ(idBefore, positionToChunk[positionOther]);
            }
            // The map is replaced only after a cut that created chunks. With no new and no deleted
            // ids the previous map still serves as the state to compare with.
            positionToChunk = positionToChunkCur;
        }
        // The id list and the count move on after each cut, including those that divide nothing,
        // so the next pass compares neighbouring steps.
        lastChunkIds = currentChunkIds;
        lastChunkCount = currentChunkCount;
    }
    EXPECT_EQ(9, engine.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, MultipleCutsForSampleCreation)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(0.05f);
    SetupStockCube();
    SetupEndMill(0.2f, 3);
    // The keys form two separate paths, 1 to 11 and 20 to 24. The gap between them stands for a
    // tool move that does not cut.
    cutPoints = {{1, P3(1, -3, -0.2f)},    {2, P3(1, 3, 0.5f)},     {3, P3(4.5f, -1, -0.5f)},
                 {4, P3(1.5f, -1, -0.5f)}, {5, P3(6, 3, -0.5f)},    {6, P3(6, 1, -0.5f)},
                 {7, P3(2.6f, 1, -0.5f)},  {8, P3(6, 1, -0.5f)},    {9, P3(6, -1, -0.5f)},
                 {10, P3(3, -1, -0.5f)},   {11, P3(3, 0.3f, -0.5f)}, {20, P3(1, -0.5f, -0.5f)},
                 {21, P3(0, 0.5f, -0.5f)}, {22, P3(1, 1, -0.5f)},   {23, P3(0, 1, -0.5f)},
                 {24, P3(1, 3, -0.5f)}};
    // Each pass reads point j + 1 as well, so the loop ends at 10 for the last point 11, and the
    // next one at 23 for point 24. No cut is made from point 11 to point 20.
    for (int j = 1; j <= 10; ++j)
        CutFromTo(engine, cutPoints[j], cutPoints[j + 1]);
    for (int j = 20; j <= 23; ++j)
        CutFromTo(engine, cutPoints[j], cutPoints[j + 1]);
}

TEST_F(API_ChunkDetection, SplitAndMerge_MultipleSplitsAndMerges_Milling)
{
    OpenRecordFromFile(engine, GetSamplePath(L"ChunkDetectionTest/multiple_cuts_milling.vlb"));
    PlayAllRecordSteps(engine);
    ASSERT_EQ(6, engine.GetNumberOfChunks());
    // Fixes one position for each of the six ids while the stock is complete. The later queries
    // name an original id, and the helper reports which chunk is found at that id's old position.
    const ChunkIdToPosition chunkToPositionBegin = CreateMappingChunkIdToPosition(
        engine, {P3(1.6f, 1.2f, 1), P3(4.6f, 1.4f, 1), P3(3.2f, 0.8f, 1), P3(3.5f, 0.5f, 1), P3(3.2f, 0.04f, 1),
                 P3(2.85f, 0, 1)},
        findingTolerance);
    qnvEngine splitOne;
    // Ids 3 and 5 leave together, so the remaining ids 1, 2, 4 and 6 have gaps. None of them may
    // be moved up to fill a gap.
    engine.SplitOffChunksWithIds(std::vector<std::int32_t>{3, 5}, &splitOne);
    EXPECT_EQ(1, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 1, findingTolerance));
    EXPECT_EQ(2, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 2, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 3, findingTolerance));
    EXPECT_EQ(4, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 4, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 5, findingTolerance));
    EXPECT_EQ(6, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 6, findingTolerance));
    qnvEngine splitTwo;
    // A second split from the already reduced stock: the gaps left by 3 and 5 must stay empty, and
    // 1, 2 and 6 must still keep their numbers.
    engine.SplitOffChunksWithIds(std::vector<std::int32_t>{4}, &splitTwo);
    EXPECT_EQ(1, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 1, findingTolerance));
    EXPECT_EQ(2, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 2, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 3, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 4, findingTolerance));
    EXPECT_EQ(INVALID_CHUNK_ID, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 5, findingTolerance));
    EXPECT_EQ(6, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 6, findingTolerance));
    engine.MergeChunksAfterSplit(&splitOne);
    engine.MergeChunksAfterSplit(&splitTwo);
    // After both merges the ids are checked for the three chunks that never left the engine.
    // Chunks coming back must not push them off their numbers.
    EXPECT_EQ(1, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 1, findingTolerance));
    EXPECT_EQ(2, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 2, findingTolerance));
    EXPECT_EQ(6, GetChunkFoundAtPosition(engine, chunkToPositionBegin, 6, findingTolerance));
}

// Passes chunks along a chain of engines: from engine to engine2, from there to engine2a, and at
// the end the rest of engine into engine2a. GetMesh is called after nearly every step and its
// result is dropped; what matters is that building a mesh in between does not upset the chunk
// counts that follow.
TEST_F(API_ChunkDetection, MultipleSplitCutAndMergeChunksWithGetMeshAndRecording)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(0.05f);
    SetupStockCube();
    SetupEndMill(0.2f, 3);
    engine.GetMesh(misc::qnstring(), 0);
    ASSERT_EQ(1, engine.MarkChunks());
    // The point numbers are just keys for the cuts below. This group uses 2 to 5, and the loop
    // stops at 4 because it reads point j + 1.
    cutPoints[2] = P3(1, 3, 0.5f);
    cutPoints[3] = P3(4.5f, -1, -0.5f);
    cutPoints[4] = P3(1.5f, -1, -0.5f);
    cutPoints[5] = P3(6, 3, -0.5f);
    for (int j = 2; j <= 4; ++j)
        CutFromTo(engine, cutPoints[j], cutPoints[j + 1]);
    engine.GetMesh(misc::qnstring(), 0);
    ASSERT_EQ(3, engine.MarkChunks());
    qnvEngine engine2;
    engine.SplitOffClampedChunks(std::vector<P3>{P3(3, 0, 0)}, 0.2f, &engine2);
    engine.GetMesh(misc::qnstring(), 0);
    engine2.GetMesh(misc::qnstring(), 0);
    ASSERT_EQ(2, engine.MarkChunks());
    ASSERT_EQ(1, engine2.MarkChunks());
    cutPoints[11] = P3(6, 1, -0.5f);
    cutPoints[12] = P3(2.6f, 1, -0.5f);
    CutFromTo(engine, cutPoints[11], cutPoints[12]);
    engine.GetMesh(misc::qnstring(), 0);
    // One cut raises the count of the remaining stock from 2 to 4, so it has to divide more than
    // one piece, or one piece more than once.
    ASSERT_EQ(4, engine.MarkChunks());
    qnvEngine engine3;
    // The two positions belong to the clamped side, which goes to engine3. That engine takes no
    // part in the rest of the test.
    engine.SplitOffClampedChunks(std::vector<P3>{P3(3, 1, 0), P3(3, 2, 0)}, 0.2f, &engine3);
    engine.GetMesh(misc::qnstring(), 0);
    engine3.GetMesh(misc::qnstring(), 0);
    cutPoints[21] = P3(6, -1, -0.5f);
    cutPoints[22] = P3(3, -1, -0.5f);
    cutPoints[23] = P3(3, 0.3f, -0.5f);
    // From here the cuts go into the piece that was split off, which shows that a stock received
    // through a split can itself be cut and divided again.
    CutFromTo(engine2, cutPoints[21], cutPoints[22]);
    CutFromTo(engine2, cutPoints[22], cutPoints[23]);
    engine2.GetMesh(misc::qnstring(), 0);
    ASSERT_EQ(2, engine2.MarkChunks());
    qnvEngine engine2a;
    const misc::qnstring recordingFile(L"ChunkSplitMergeRecording.vlb");
    // Recording begins while engine2a is still empty, so both the arrival of its chunk and the
    // later merge fall between StartRecord and StopRecord.
    engine2a.StartRecord(recordingFile);
    engine2.SplitOffClampedChunks(std::vector<P3>{P3(3.2f, 0, 0)}, 0.15f, &engine2a);
    engine2.GetMesh(misc::qnstring(), 0);
    engine2a.GetMesh(misc::qnstring(), 0);
    ASSERT_EQ(1, engine2.MarkChunks());
    ASSERT_EQ(1, engine2a.MarkChunks());
    engine2a.MergeChunksAfterSplit(&engine);
    engine2a.GetMesh(misc::qnstring(), 0);
    // engine2a has one chunk of its own, and engine brings the two that were left after part of
    // its four went to engine3: 1 + 2 = 3.
    ASSERT_EQ(3, engine2a.MarkChunks());
    engine2a.StopRecord();
    // The recording is stopped before the file is looked for. Deleting it afterwards keeps the
    // next run from finding an old file and passing on that.
    ASSERT_TRUE(misc::qnFileSystem::FileExists(recordingFile));
    EXPECT_TRUE(misc::qnFileSystem::FileDelete(recordingFile));
}

TEST_F(API_ChunkDetection, MultipleSplitCutAndMergeChunksWithGetMeshPlayRecording)
{
    // Replays a stored recording of a split and merge sequence. With no second engine at hand the
    // recording alone has to supply the chunks, and the result must again be the three chunks that
    // the recorded engine had at the end.
    OpenRecordFromFile(engine, GetSamplePath(L"ChunkDetectionTest/ChunkSplitMergeRecording.vlb"));
    PlayAllRecordSteps(engine);
    EXPECT_EQ(3, engine.MarkChunks());
}

TEST_F(API_ChunkDetection, WhenSplittingExistingChunksLargerChunkRetainsNumber)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(0.02f);
    engine.SetStockCube(P3(0, 0, 0), P3(2, 2, 1), P3(0, 0, 0), P3(0, 0, 0));
    SetupEndMill(0.3f, 3);
    // Incremental detection is switched on before the first cut, so the chunks are followed
    // throughout the circle and not just determined once at the end.
    engine.EnableIncrementalChunkDetection(
        misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>(new MyChunkDetectionHandler()));
    const P3 centerPos(0.9f, 0.87f, 1);
    ASSERT_EQ(1, FindExactlyOneChunkAtPosition(engine, centerPos, 0.1f));
    std::vector<P3> circle;
    for (int i = 0; i <= 20; ++i)
    {
        // Steps of 360 / 20 = 18 degrees, starting at i = 0 with 10 / 20 * 360 = 180 degrees. The
        // first point is therefore x = 0.9 - 1 = -0.1, just outside the block. At i = 20 the angle
        // is 540 degrees, the same point again, so 21 points close the circle.
        const float angle = static_cast<float>(i + 10) / 20.0f * 360.0f;
        circle.emplace_back(misc::CosDeg(angle) + 0.9f, misc::SinDeg(angle) + 0.87f, -0.2f);
    }
    for (int j = 0; j < 20; ++j)
        CutFromTo(engine, circle[j], circle[j + 1]);
    // The piece inside the circle is the largest of those that result, so it keeps id 1 and the
    // pieces cut off around it get the new numbers.
    EXPECT_EQ(1, FindExactlyOneChunkAtPosition(engine, centerPos, 0.1f));
    // The path spans x from -0.1 to 1.9 and y from -0.13 to 1.87, and the width of the tool
    // carries the groove through the far sides of the 2 x 2 block. What remains is the middle
    // piece and four corners.
    EXPECT_EQ(5, engine.GetNumberOfChunks());
}

TEST_F(API_ChunkDetection, InitiallyAssignedChunkIdsAreOrderedByChunkSize)
{
    const ChunkSample sample = MakeCircleSample();
    SetupStockFromFile(GetSamplePath(sample.file));
    EXPECT_EQ(sample.expectedFinalNumChunks, engine.GetNumberOfChunks());
    // Each entry pairs an expected id with a point inside that chunk. Finding precisely that id at
    // the point shows that the order of the ids is right and not merely their number.
    for (const auto& entry : sample.expectedChunkPositions)
    {
        const int chunkId = entry.first;
        const P3 pos = entry.second;
        EXPECT_EQ(chunkId, FindExactlyOneChunkAtPosition(engine, pos, findingTolerance));
    }
}

// Cuts the stock in two and then moves single nail elements so that they no longer fit their
// neighbours. The detection must still find two chunks and leave no isolated points, and deleting
// one chunk must not leave stray elements of it behind, which the bounding box would show.
TEST_F(API_ChunkDetection, IsolatedPointsInBrokenStockAreAssignedCorrectly)
{
    const ArdevalTesting::StockGridDefinition grid(92, 38, 20, 0.1f);
    ArdevalTesting::SetStockFromDefinition(engine, grid);
    const float p = grid.spacing;
    ArdevalTesting::SetEndMill(engine, 8 * p, 1.5f * grid.sizeZ);
    const float sizeX = grid.sizeX;
    const float sizeY = grid.sizeY;
    // The cut runs at a slant, from sizeX / 3 - sizeX / 25 at y = 0 to sizeX / 3 + sizeX / 25 at y
    // = sizeY. It leaves about a third of the stock on the low x side and about two thirds on the
    // other.
    ArdevalTesting::CutBetweenAxes(engine, P3(sizeX / 3 - sizeX / 25, 0, 0), P3(sizeX / 25 + sizeX / 3, sizeY, 0), 2);
    // The cast is to a reference, so a stock of another type throws std::bad_cast here instead of
    // giving a null pointer that is used later.
    qnvExtFieldWorkpiece& stock = dynamic_cast<qnvExtFieldWorkpiece&>(*engine.GetStockHolder());
    // The cut reaches the X nails when the stock's pending cuts are written.
    stock.FlushPendingCuts();
    qnvListSurface& surface = stock.GetSurface(0);
    const int countY = grid.countY;
    const int countZ = grid.countZ;
    std::vector<float> heights;
    // A nail along X that crosses the cut has two intervals: elements 0 and 1 lie before the cut,
    // 2 and 3 beyond it. The heights of the shifted elements 0 and 1 are kept, since these belong
    // to the part that stays and may stick out past the cut face.
    heights.push_back(ShiftNailElement(surface, countY - 7, countZ - 7, 0, -0.8f));
    heights.push_back(ShiftNailElement(surface, countY - 4, countZ - 2, 1, -0.8f));
    heights.push_back(ShiftNailElement(surface, countY - 2, countZ - 2, 1, +0.8f));
    heights.push_back(ShiftNailElement(surface, countY - 3, countZ - 3, 1, +0.8f));
    // Elements 2 and 3 lie beyond the cut, in the part that is deleted below. Their heights are
    // not recorded, as they must not affect the box that remains.
    ShiftNailElement(surface, countY - 4, countZ - 6, 2, -0.8f);
    ShiftNailElement(surface, countY - 8, countZ - 8, 2, +0.8f);
    ShiftNailElement(surface, countY - 9, countZ - 9, 3, -0.8f);
    EXPECT_EQ(2, engine.GetNumberOfChunks());
    qnvChunkDetection& cd = engine.GetStockHolder()->GetChunkDetection();
    EXPECT_EQ(0, cd.GetStatistics().numUnassignedIsolatedPoints);
    EXPECT_EQ(0, cd.GetStatistics().numAssignedIsolatedPoints);
    // Id 1 belongs to the larger piece, the one on the high x side of the cut, so the smaller
    // piece at low x is what remains.
    engine.DeleteChunk(1);
    EXPECT_EQ(1, engine.GetNumberOfChunks());
    EXPECT_EQ(0, cd.GetStatistics().numUnassignedIsolatedPoints);
    EXPECT_EQ(0, cd.GetStatistics().numAssignedIsolatedPoints);
    StockCorner lower;
    StockCorner upper;
    engine.GetCurrentStockBoundingBox(lower, upper);
    float expectedMaxX = (sizeX / 25 + sizeX / 3) - 0.4f;
    for (const float h : heights)
        expectedMaxX = std::max(expectedMaxX, h);
    // Shifted elements may lie beyond the cut face, so the limit was raised to the highest of
    // them, and one grid spacing is allowed on top. An element left over from the deleted chunk
    // would lie well above this.
    EXPECT_LE(upper.x(), expectedMaxX + p);
}

TEST_F(API_ChunkDetection, NumberOfChunkSurfacePointsAndBoundingBox_SingleCube)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(0.1f);
    // The sizes are 40.5, 21.5 and 95.5 times the precision of 0.1, so the far faces lie midway
    // between grid lines and rounding cannot tip a nail to one side or the other.
    engine.SetStockCube(P3(0, 0, 0), P3(4.05f, 2.15f, 9.55f), P3(0, 0, 0), P3(0, 0, 0));
    EXPECT_EQ(1, engine.MarkChunks());
    const std::uint64_t expectedCount = 13120;
    const cadcam::qn3dBoundingBox<float> expectedBB(P3(0, 0, 0), P3(4.05f, 2.15f, 9.55f));
    const cadcam::qn3dBoundingBox<float> actualBB = ToBoundingBox(engine.GetExperimentalMethods()->GetChunkInfo(1));
    {
        // The methods as the public interface returns them, by reference.
        const ExperimentalAccess engine{API_ChunkDetection::engine};
        // Inside this block engine is the wrapper declared just above, which hides the fixture's
        // member. Its initializer has to name the member in full, because the new name is already
        // in scope there.
        EXPECT_EQ(expectedCount, engine.GetExperimentalMethods().GetChunkInfo(1).GetNumberOfSurfacePoints());
    }
    EXPECT_TRUE(AreClose(expectedBB, actualBB));
}

TEST_F(API_ChunkDetection, NumberOfChunkSurfacePointsAndBoundingBox_SimpleCut)
{
    engine.ForceDataModel(3);
    engine.SetPrecision(0.1f);
    engine.SetStockCube(P3(0, 0, 0), P3(9.650001f, 2.55f, 6.55f), P3(0, 0, 0), P3(0, 0, 0));
    EXPECT_EQ(1, engine.MarkChunks());
    const float toolWidth = 0.05f;
    SetupEndMill(toolWidth, 13.1f);
    // The path starts before y = 0 and ends past y = 2.55, and the tool, 13.1 long from z = -0.2,
    // reaches above the top at 6.55. The cut therefore goes right through and leaves two pieces.
    CutFromTo(engine, P3(4.8250003f, -0.4f, -0.2f), P3(4.8250003f, 2.95f, -0.2f));
    EXPECT_EQ(2, engine.MarkChunks());
    const std::uint64_t expectedCount = 11808;
    // Half the tool width is 0.025, so the first piece ends at x = 4.825 - 0.025 = 4.8. Its volume
    // is 4.8 * 2.55 * 6.55 = 80.172, and the second piece, from 4.85 to 9.65, has the same.
    const float expectedVolume = 80.172f;
    // The midpoints of the two pieces: 4.8 / 2 = 2.4 and (4.85 + 9.65) / 2 = 7.25 in x, and half
    // the block size in y and z. Entry 0 is for chunk 1, so the two equal pieces must also be
    // numbered in the order of x.
    const ChunkVector expectedCenters[2] = {{2.4f, 1.275f, 3.275f}, {7.2500005f, 1.275f, 3.275f}};
    qnvChunkDetection& cd = engine.GetStockHolder()->GetChunkDetection();
    for (int chunkId = 1; chunkId <= 2; ++chunkId)
    {
        const ChunkInfo info = cd.GetChunkInfo(chunkId);
        const P3& a = info.GetFirstCorner();
        const P3& b = info.GetSecondCorner();
        // The center is the midpoint of the two corners, and the formula gives the same point
        // whichever corner is the lower one.
        const ChunkVector center{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
        const ChunkVector& expectedCenter = expectedCenters[chunkId - 1];
        const float volume = info.GetVolume();
        EXPECT_EQ(expectedCount, cd.GetChunkInfo(chunkId).GetNumberOfSurfacePoints());
        EXPECT_GE(volume, expectedVolume);
        // Squared lengths are compared, so the center may be off by less than the tool width: 0.05
        // * 0.05 = 0.0025.
        EXPECT_LT((center - expectedCenter).Length2(), toolWidth * toolWidth);
    }
}
// The pieces of chunk detection without an engine: the id allocator, the
// local and global id translators, the selectors, the merge of selected
// nail points, the deletion of chunk intervals from a nail and the transfer
// of chunks between list surfaces of 7 x 5 nails along Z, all hand-built.
namespace
{
// Elements of the default nail carry this id. It is not a local chunk id, since those start at 1,
// and the translator has to leave it alone.
constexpr std::int32_t SPECIAL_DEFAULT_NAIL_CHUNK_ID = 0;

using qnvChunkSplitOff::internal::GlobalIdTranslator;
using qnvChunkSplitOff::internal::LocalIdTranslator;
using qnvChunkSplitOff::internal::SelectAll;
using qnvChunkSplitOff::internal::SelectLocalChunkIds;
using qnvChunkSplitOff::internal::SurfaceElementConstFunctor;
using qnvChunkSplitOff::internal::SurfaceElementConstFunctorFromIdSelector;
using qnvChunkSplitOff::internal::SurfaceElementNoOp;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Lookup = std::vector<std::int32_t>;

qnvSurfaceElement MakeElement(float value, float nx, float ny, float nz)
{
    qnvVertexData data;
    data.normal[0] = nx;
    data.normal[1] = ny;
    data.normal[2] = nz;
    return qnvSurfaceElement(value, data);
}

// Every two values are an interval: entry (normal -z), then exit (+z).
qnvSurfaceElementList MakeElementList(std::initializer_list<float> values)
{
    qnvSurfaceElementList list;
    // The flag flips with each value, so the values must come in pairs and in ascending order.
    // Neither is checked here, and an odd number would leave the last interval open.
    bool entry = true;
    for (const float v : values)
    {
        list.push_back(MakeElement(v, 0, 0, entry ? -1.0f : 1.0f));
        entry = !entry;
    }
    return list;
}

// Both ends of the interval get the id. The counting helpers rely on this when they halve the
// number of elements.
qnvSurfaceElementList MakeElementListWithChunkId(float a, float b, std::int32_t chunkId)
{
    qnvSurfaceElementList list = MakeElementList({a, b});
    for (qnvSurfaceElement& e : list)
        e.vertexData.chunkId = chunkId;
    return list;
}

void SetIntervalChunkIds(qnvSurfaceElementList& list, std::int32_t first, std::int32_t second, std::int32_t third)
{
    const std::int32_t ids[3] = {first, second, third};
    // k / 2 turns an element index into an interval index: elements 0 and 1 get first, 2 and 3
    // second, 4 and 5 third. A shorter list stops early, and elements past the sixth are left as
    // they are.
    for (std::size_t k = 0; k < 6 && k < list.size(); ++k)
        list[k].vertexData.chunkId = ids[k / 2];
}

std::set<std::int32_t> MakeIdSet(std::int32_t a, std::int32_t b) { return {a, b}; }

// Lets a test write the local to global relation as a map and hands it over as the dense vector
// that the code under test reads. The returned lookup points into this object, so the object has
// to outlive it.
struct LocalToGlobal
{
    std::map<std::int32_t, std::int32_t> map;
    Lookup lookup;

    GlobalChunkIdLookup GetLookup()
    {
        for (const auto& entry : map)
        {
            // Local ids start at 1 and id k goes to index k - 1, so a key of 0 is not allowed. Ids
            // missing from the map are filled with -1: for {1: 7, 3: 9} the vector becomes {7, -1,
            // 9}.
            const std::size_t k = static_cast<std::size_t>(entry.first);
            if (lookup.size() < k)
                lookup.resize(k, -1);
            lookup[k - 1] = entry.second;
        }
        GlobalChunkIdLookup result;
        result.localToGlobal = &lookup;
        result.defaultGlobalId = -1;
        return result;
    }
};

// Compares heights and normals but not chunk ids, so tests that care about ids must check them
// separately. Exact equality of floats is right here because the heights are copied from list to
// list and not computed.
bool Compare(const qnvSurfaceElementList& a, const qnvSurfaceElementList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const qnvVertexData& da = a[i].vertexData;
        const qnvVertexData& db = b[i].vertexData;
        if (!(a[i].height == b[i].height && da.normal[0] == db.normal[0] && da.normal[1] == db.normal[1] &&
              da.normal[2] == db.normal[2]))
            return false;
    }
    return true;
}

constexpr int kCountU = 7;
constexpr int kCountV = 5;

// Prepares an empty surface whose default nail runs from -5 to 11 and has id 0. It returns void
// because the ASSERT macros need that; a failed one leaves this helper but not the test that
// called it.
void SetupTestSurface(qnvListSurface& surface)
{
    surface.Initialize(Scaling(kCountU, 1.0f, 6.0f, -3.0f), Scaling(kCountV, 1.0f, 4.0f, -2.0f), -5.0f, 16.0f);
    for (int sx = 0; sx < 6; ++sx)
        for (int sy = 0; sy < 4; ++sy)
        {
            surface.ResetNail(sx, sy);
            ASSERT_TRUE(surface.GetNail(sx, sy) == surface.GetEmptyNail());
        }
    surface.InitDefaultNail(-5.0f, 11.0f);
    // The default nail is copied, given its ids and then set again, so the change goes through the
    // surface and not into its list directly.
    qnvSurfaceElementList defaultNail = *surface.GetDefaultNail();
    for (qnvSurfaceElement& e : defaultNail)
        e.vertexData.chunkId = 0;
    surface.SetDefaultNailElements(defaultNail);
}

void FillCell(qnvListSurface& surface, int i, int j, float a, float b, std::int32_t chunkId)
{
    qnvSurfaceElementList interval = MakeElementListWithChunkId(a, b, chunkId);
    // Cells start out on the empty nail of the surface, so the list to write into is fetched with
    // GetNailForWrite. Merging instead of assigning lets one cell take several intervals, one call
    // after another.
    qnvChunkSplitOff::internal::MergeAllNailPoints(interval, *surface.GetNailForWrite(i, j));
}

// Both ranges leave out their upper end, so the number of filled cells is (iMax - iMin) * (jMax -
// jMin).
void FillSurfaceRange(qnvListSurface& surface, int iMin, int iMax, int jMin, int jMax, float a, float b,
                      std::int32_t chunkId)
{
    for (int i = iMin; i < iMax; ++i)
        for (int j = jMin; j < jMax; ++j)
            FillCell(surface, i, j, a, b, chunkId);
}

// Visits every element of the 7 x 5 nails and counts those for which the callable returns true. It
// counts elements, that is, interval ends, so callers that want intervals divide by two.
template <typename Count> int CountOverCells(const qnvListSurface& surface, const Count& count)
{
    int n = 0;
    for (int i = 0; i < kCountU; ++i)
        for (int j = 0; j < kCountV; ++j)
            for (const qnvSurfaceElement& e : *surface.GetNail(i, j))
                if (count(e))
                    ++n;
    return n;
}

int CountElementsInSurfaceContainingChunkId(const qnvListSurface& surface, std::int32_t chunkId)
{
    return CountOverCells(surface, [&](const qnvSurfaceElement& e) { return e.vertexData.chunkId == chunkId; }) / 2;
}

int CountElementsInSurfaceHavingGlobalId(const qnvListSurface& surface, const Lookup& localToGlobal,
                                         std::int32_t globalId)
{
    return CountOverCells(surface,
                          [&](const qnvSurfaceElement& e)
                          {
                              const std::int32_t k = e.vertexData.chunkId;
                              // Ids 0 and -1 fail the first condition and ids past the end of the
                              // lookup fail the second, so index k - 1 is always valid. Default
                              // nails are thus not counted for any global id.
                              return k >= 1 && static_cast<std::size_t>(k) <= localToGlobal.size() &&
                                     localToGlobal[static_cast<std::size_t>(k - 1)] == globalId;
                          }) /
           2;
}

int CountNumberOfChunksInSurface(const qnvListSurface& surface)
{
    std::set<std::int32_t> ids;
    // The walk is used just to visit the elements: the callable collects ids, returns false and
    // the total is ignored. Id -1 is left out, while id 0 would count as a chunk if a cell held
    // the default nail.
    CountOverCells(surface,
                   [&](const qnvSurfaceElement& e)
                   {
                       if (e.vertexData.chunkId != -1)
                           ids.insert(e.vertexData.chunkId);
                       return false;
                   });
    return static_cast<int>(ids.size());
}

int CountElementsUsingSelector(const qnvListSurface& surface, const SurfaceElementConstFunctor& selector)
{
    return CountOverCells(surface, [&](const qnvSurfaceElement& e) { return selector(e); }) / 2;
}

// Fills the surface with six local chunks and sets the lookup so that several of them share a
// global id. The lookup is changed in place, because selectors built earlier may already hold its
// address.
void FillSurfaceWithChunks(qnvListSurface& surface, Lookup& localToGlobal)
{
    FillSurfaceRange(surface, 0, 3, 0, 5, -4, 0, 1);
    FillSurfaceRange(surface, 0, 7, 3, 5, 1, 3, 2);
    FillSurfaceRange(surface, 5, 7, 0, 2, 1, 3, 5);
    FillSurfaceRange(surface, 3, 6, 1, 2, -1, 0, 6);
    FillCell(surface, 4, 3, 3.05f, 5, 4);
    FillCell(surface, 5, 2, -5, 11, 8);
    localToGlobal.clear();
    localToGlobal = {2, 5, -1, 2, 2, 3, -1, 5, -1, -1, -1};
    ASSERT_EQ(3*5, CountElementsInSurfaceContainingChunkId(surface, 1));
    ASSERT_EQ(2*7, CountElementsInSurfaceContainingChunkId(surface, 2));
    ASSERT_EQ(2*2, CountElementsInSurfaceContainingChunkId(surface, 5));
    ASSERT_EQ(1*3, CountElementsInSurfaceContainingChunkId(surface, 6));
    ASSERT_EQ(1, CountElementsInSurfaceContainingChunkId(surface, 4));
    ASSERT_EQ(1, CountElementsInSurfaceContainingChunkId(surface, 8));
    // Locals 1, 4 and 5 map to global 2, which gives 15 + 1 + 4 = 20 intervals. Local 6 maps to
    // global 3 with 3 intervals, and locals 2 and 8 to global 5 with 14 + 1 = 15.
    ASSERT_EQ(20, CountElementsInSurfaceHavingGlobalId(surface, localToGlobal, 2));
    ASSERT_EQ(3, CountElementsInSurfaceHavingGlobalId(surface, localToGlobal, 3));
    ASSERT_EQ(15, CountElementsInSurfaceHavingGlobalId(surface, localToGlobal, 5));
}

// Chunks 1 and 2 overlap in the cells with i below 3 and j of 3 or 4, so those nails hold an
// interval of each. Cell (4, 3) holds chunks 2 and 3 just 0.05 apart. A transfer must therefore
// pick single intervals and cannot move whole nails.
void FillSurfaceForTransfer(qnvListSurface& surface)
{
    FillSurfaceRange(surface, 0, 3, 0, 5, -4, 0, 1);
    FillSurfaceRange(surface, 0, 7, 3, 5, 1, 3, 2);
    FillCell(surface, 5, 0, -5, 11, 5);
    FillCell(surface, 4, 3, 3.05f, 5, 3);
    FillCell(surface, 5, 2, -1.5f, 1.5f, 4);
    ASSERT_EQ(3*5, CountElementsInSurfaceContainingChunkId(surface, 1));
    ASSERT_EQ(2*7, CountElementsInSurfaceContainingChunkId(surface, 2));
    ASSERT_EQ(1, CountElementsInSurfaceContainingChunkId(surface, 3));
    ASSERT_EQ(1, CountElementsInSurfaceContainingChunkId(surface, 4));
    ASSERT_EQ(1, CountElementsInSurfaceContainingChunkId(surface, 5));
}

// The shape of the six merge tests: the flagged elements of `from` into `to`.
std::vector<std::uint8_t> Matches(const qnvSurfaceElementList& from, std::initializer_list<std::size_t> selected)
{
    // One flag per element of the source list, 0 unless selected. Indices 2 and 3 of a list of
    // four give {0, 0, 1, 1}, the second interval. Both ends of an interval have to be named, and
    // each index must be below from.size().
    std::vector<std::uint8_t> matches(from.size(), 0);
    for (const std::size_t k : selected)
        matches[k] = 1;
    return matches;
}
} // namespace

// Compare is the yardstick of the tests below, so it is checked first: a single different height,
// a shorter list, and a list against itself.
TEST(ChunkDetectionUnitTest, InternalCompareTest)
{
    const qnvSurfaceElementList a = MakeElementList({1, 2, 5, 6});
    const qnvSurfaceElementList b = MakeElementList({1, 2, 5, 7});
    const qnvSurfaceElementList c = MakeElementList({1, 2});
    EXPECT_FALSE(Compare(a, b));
    EXPECT_FALSE(Compare(b, a));
    EXPECT_FALSE(Compare(b, c));
    EXPECT_FALSE(Compare(a, c));
    EXPECT_TRUE(Compare(b, b));
}

TEST(ChunkDetectionUnitTest, MergeMatchingNailPoints_InsertionAround)
{
    qnvSurfaceElementList from = MakeElementList({1, 2, 5, 6});
    qnvSurfaceElementList to = MakeElementList({3, 4});
    // The interval 5 to 6 is selected and lies above all of the target, so it must be appended.
    // The interval 1 to 2 is not selected and must not appear.
    const std::vector<std::uint8_t> matches = Matches(from, {2, 3});
    SurfaceElementNoOp copyElement;
    qnvChunkSplitOff::internal::MergeMatchingNailPoints(from, to, matches, copyElement, 0);
    const qnvSurfaceElementList res = MakeElementList({3, 4, 5, 6});
    EXPECT_TRUE(Compare(res, to));
}

TEST(ChunkDetectionUnitTest, MergeMatchingNailPoints_PrependSelected)
{
    qnvSurfaceElementList from = MakeElementList({1, 2, 5, 6});
    qnvSurfaceElementList to = MakeElementList({7, 8});
    // The selected interval 1 to 2 lies below the target's first element, so the merge has to
    // insert at the front and not simply append.
    const std::vector<std::uint8_t> matches = Matches(from, {0, 1});
    SurfaceElementNoOp copyElement;
    qnvChunkSplitOff::internal::MergeMatchingNailPoints(from, to, matches, copyElement, 0);
    const qnvSurfaceElementList res = MakeElementList({1, 2, 7, 8});
    EXPECT_TRUE(Compare(res, to));
}

TEST(ChunkDetectionUnitTest, MergeMatchingNailPoints_RespectMatchesList)
{
    qnvSurfaceElementList from = MakeElementList({1, 2, 5, 6});
    qnvSurfaceElementList to = MakeElementList({7, 8});
    // With no flag set the target must come out unchanged, although the source has intervals that
    // would fit in front of it.
    const std::vector<std::uint8_t> matches = Matches(from, {});
    SurfaceElementNoOp copyElement;
    qnvChunkSplitOff::internal::MergeMatchingNailPoints(from, to, matches, copyElement, 0);
    const qnvSurfaceElementList res = MakeElementList({7, 8});
    EXPECT_TRUE(Compare(res, to));
}

TEST(ChunkDetectionUnitTest, MergeMatchingNailPoints_InsertSelected)
{
    qnvSurfaceElementList from = MakeElementList({-1, 0, 3, 4, 7, 8});
    qnvSurfaceElementList to = MakeElementList({1, 2, 5, 6});
    // The selected interval 3 to 4 falls between the two of the target. Its neighbours in the
    // source, -1 to 0 and 7 to 8, must stay out, so the position and the selection are both
    // tested.
    const std::vector<std::uint8_t> matches = Matches(from, {2, 3});
    SurfaceElementNoOp copyElement;
    qnvChunkSplitOff::internal::MergeMatchingNailPoints(from, to, matches, copyElement, 0);
    const qnvSurfaceElementList res = MakeElementList({1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(Compare(res, to));
}

TEST(ChunkDetectionUnitTest, MergeMatchingNailPoints_MultiInsert)
{
    qnvSurfaceElementList from = MakeElementList({1, 2, 3, 4, 7, 8});
    qnvSurfaceElementList to = MakeElementList({5, 6, 9, 10});
    // All three source intervals are taken: two go before the target's 5 to 6 and one between its
    // two intervals. The result must have 6 + 4 = 10 elements in strictly ascending order.
    const std::vector<std::uint8_t> matches = Matches(from, {0, 1, 2, 3, 4, 5});
    SurfaceElementNoOp copyElement;
    qnvChunkSplitOff::internal::MergeMatchingNailPoints(from, to, matches, copyElement, 0);
    EXPECT_EQ(std::size_t(10), to.size());
    for (std::size_t i = 1; i < to.size(); ++i)
        EXPECT_LT(to[i-1].height, to[i].height);
}

TEST(ChunkDetectionUnitTest, MergeMatchingNailPoints_DoesNotThrowIfOverlapping)
{
    // The interval 6 to 8 of the source overlaps 5 to 7 of the target. Overlapping input must not
    // throw; what the merged list looks like is left open here.
    qnvSurfaceElementList from = MakeElementList({1, 2, 3, 4, 6, 8});
    qnvSurfaceElementList to = MakeElementList({5, 7, 9, 10});
    const std::vector<std::uint8_t> matches = Matches(from, {0, 1, 2, 3, 4, 5});
    SurfaceElementNoOp copyElement;
    ASSERT_NO_THROW(qnvChunkSplitOff::internal::MergeMatchingNailPoints(from, to, matches, copyElement, 0));
}

TEST(ChunkDetectionUnitTest, DeleteMatchingElementsInSurfaceList)
{
    qnvSurfaceElementList from = MakeElementList({1, 2, 3, 4, 5, 6});
    SetIntervalChunkIds(from, 1, 2, 3);
    const qnvSurfaceElementList res = MakeElementList({1, 2, 3, 4});
    LocalToGlobal localToGlobal;
    localToGlobal.map = {{1, 1}, {2, 2}, {3, 3}};
    // The range starts inverted, with the minimum far above and the maximum far below any height.
    // The first removed element then replaces both.
    float minAffectedZ = 3e38f;
    float maxAffectedZ = -3e38f;
    std::set<std::int32_t> removedIds;
    // The set {1, 2} with the flag true names the ids to keep, so the interval of id 3, from 5 to
    // 6, is the one that goes. The affected range must cover just that interval, and removedIds
    // must report its id.
    Ardeval::ChunkDetection::RemoveSelectedElementsFromListIteratively(from, localToGlobal.GetLookup(), MakeIdSet(1, 2),
                                                                       true, minAffectedZ, maxAffectedZ, removedIds);
    const std::set<std::int32_t> removedExp = {3};
    EXPECT_FLOAT_EQ(5, minAffectedZ);
    EXPECT_FLOAT_EQ(6, maxAffectedZ);
    EXPECT_EQ(removedExp, removedIds);
    EXPECT_TRUE(Compare(res, from));
}

TEST(ChunkDetectionUnitTest, DISABLED_DeleteChunk) {}

TEST(ChunkDetectionUnitTest, TransferChunkIdsInField)
{
    qnvListSurface source(qnvCoordinateSelector(2u));
    SetupTestSurface(source);
    FillSurfaceForTransfer(source);
    qnvListSurface target(qnvCoordinateSelector(2u));
    SetupTestSurface(target);
    cadcam::qn3dBoundingBox<float> box;
    // An inverted box is the usual empty start for a box that is extended point by point, and the
    // same box is then passed to both transfers.
    box.min.Set(3e38f, 3e38f, 3e38f);
    box.max.Set(-3e38f, -3e38f, -3e38f);

    // Locals 2, 3 and 5 are to move, 1 and 4 to stay. SurfaceElementNoOp changes nothing on the
    // way, so the ids found in the target are the source's own.
    const SelectLocalChunkIds selectLocal({2, 3, 5});
    const SurfaceElementConstFunctorFromIdSelector selector(selectLocal);
    SurfaceElementNoOp copyElement;
    qnvChunkSplitOff::internal::TransferNailpoints(source, target, selector, copyElement, 0, box);
    ASSERT_EQ(2, CountNumberOfChunksInSurface(source));
    EXPECT_EQ(3*5, CountElementsInSurfaceContainingChunkId(source, 1));
    EXPECT_EQ(1, CountElementsInSurfaceContainingChunkId(source, 4));
    ASSERT_EQ(3, CountNumberOfChunksInSurface(target));
    EXPECT_EQ(2*7, CountElementsInSurfaceContainingChunkId(target, 2));
    EXPECT_EQ(1, CountElementsInSurfaceContainingChunkId(target, 3));
    EXPECT_EQ(1, CountElementsInSurfaceContainingChunkId(target, 5));

    const SelectAll selectAll;
    const SurfaceElementConstFunctorFromIdSelector all(selectAll);
    // The way back, with the two surfaces in swapped roles and everything selected. The source
    // must hold its five chunks with their first counts again, and the target must be left with no
    // elements of any chunk.
    qnvChunkSplitOff::internal::TransferNailpoints(target, source, all, copyElement, 1, box);
    ASSERT_EQ(5, CountNumberOfChunksInSurface(source));
    EXPECT_EQ(3*5, CountElementsInSurfaceContainingChunkId(source, 1));
    EXPECT_EQ(2*7, CountElementsInSurfaceContainingChunkId(source, 2));
    EXPECT_EQ(1, CountElementsInSurfaceContainingChunkId(source, 3));
    EXPECT_EQ(1, CountElementsInSurfaceContainingChunkId(source, 4));
    EXPECT_EQ(1, CountElementsInSurfaceContainingChunkId(source, 5));
    ASSERT_EQ(0, CountNumberOfChunksInSurface(target));
}

TEST(ChunkDetectionUnitTest, SelectGlobalChunkIds)
{
    qnvListSurface surface(qnvCoordinateSelector(2u));
    SetupTestSurface(surface);
    Lookup lookup;
    // The selector gets the address of a lookup that is still empty and is filled afterwards by
    // FillSurfaceWithChunks. This works only because the selector reads the vector when it is
    // applied, not when it is built.
    const qnvChunkSplitOff::internal::SelectGlobalChunkIds ids(&lookup, {3, 5}, -1);
    const SurfaceElementConstFunctorFromIdSelector selectGlobal(ids);
    FillSurfaceWithChunks(surface, lookup);
    // Global 3 has 3 intervals and global 5 has 15, which makes 18.
    EXPECT_EQ(18, CountElementsUsingSelector(surface, selectGlobal));
}

TEST(ChunkDetectionUnitTest, SelectGlobalChunkIdsWithIncludedDefaultNails)
{
    qnvListSurface surface(qnvCoordinateSelector(2u));
    SetupTestSurface(surface);
    Lookup lookup;
    // The last argument is the global id for elements of the default nail. Here it is 3, which is
    // among the selected ids, so default nails count as selected; with -1, as in the test before,
    // they do not.
    const qnvChunkSplitOff::internal::SelectGlobalChunkIds ids(&lookup, {3, 5}, 3);
    const SurfaceElementConstFunctorFromIdSelector selectGlobal(ids);
    FillSurfaceWithChunks(surface, lookup);
    // Cells (3, 0) and (3, 2) are not touched by any of the fills, so putting the default nail
    // there adds one interval each and replaces none: 18 + 2.
    surface.ResetNailCellToDefault(*surface.GetNailSlot(3, 0));
    surface.ResetNailCellToDefault(*surface.GetNailSlot(3, 2));
    EXPECT_EQ(18 + 2, CountElementsUsingSelector(surface, selectGlobal));
}

TEST(ChunkDetectionUnitTest, LocalIdTranslator_AcquireTargetLocalForSourceLocal)
{
    const Lookup source = {3, -1, 3, -1, 3, 3};
    const Lookup target = {1, -1, 2, 1, -1};
    LocalIdTranslator translator(&source, &target);
    // The local ids whose entry in the target is -1, at index 1 and index 4. They are free and
    // have to be used up before the translator hands out further ids.
    const std::set<std::int32_t> origUnused = {2, 5};
    std::map<std::int32_t, std::int32_t> res;
    for (const std::int32_t chunkId : {1, 3})
    {
        res[chunkId] = translator.AcquireTargetLocalForSourceLocal(chunkId);
        // Asking again for the same source id must give the same target id. Otherwise the two ends
        // of one interval could end up with different ids.
        EXPECT_EQ(res[chunkId], translator.AcquireTargetLocalForSourceLocal(chunkId));
        EXPECT_TRUE(origUnused.find(translator.AcquireTargetLocalForSourceLocal(chunkId)) != origUnused.end());
    }
    // Source ids 1 and 3 share the global id 3 but must still get two separate local ids. Locals
    // are translated one to one, whatever their global id.
    EXPECT_NE(res[1], res[3]);
    for (const std::int32_t chunkId : {5, 6})
    {
        res[chunkId] = translator.AcquireTargetLocalForSourceLocal(chunkId);
        EXPECT_EQ(res[chunkId], translator.AcquireTargetLocalForSourceLocal(chunkId));
        // The two free ids are taken by now, so source ids 5 and 6 have to get ids other than 2
        // and 5.
        EXPECT_TRUE(origUnused.find(translator.AcquireTargetLocalForSourceLocal(chunkId)) == origUnused.end());
    }
    EXPECT_NE(res[5], res[6]);
    EXPECT_NE(res[5], res[1]);
}

TEST(ChunkDetectionUnitTest, GlobalIdTranslator_AssignAndGetGlobals)
{
    const Lookup source = {1, -1, 2, 3, 4, -1, 1, -1};
    const Lookup target = {1, -1, 3, 1, -1};
    const SelectAll selector;
    const GlobalIdTranslator translator(&source, &target, selector, 5, -1);
    // A global id that the target does not use, like 2 and 4, is kept. Ids 1 and 3 occur on both
    // sides, so keeping them would fuse separate chunks; they must get other valid ids. Id 5 is in
    // neither lookup and comes back as it is.
    EXPECT_EQ(2, translator.GetTargetGlobalForSourceGlobal(2));
    EXPECT_EQ(4, translator.GetTargetGlobalForSourceGlobal(4));
    EXPECT_EQ(5, translator.GetTargetGlobalForSourceGlobal(5));
    EXPECT_NE(1, translator.GetTargetGlobalForSourceGlobal(1));
    EXPECT_NE(3, translator.GetTargetGlobalForSourceGlobal(3));
    EXPECT_GE(translator.GetTargetGlobalForSourceGlobal(1), FIRST_CHUNK_ID);
    EXPECT_GE(translator.GetTargetGlobalForSourceGlobal(3), FIRST_CHUNK_ID);
}

TEST(ChunkDetectionUnitTest, ChunkManipulator)
{
    const Lookup sourceLookup = {1, 3, 4, 1, 3, 3, -1};
    Lookup targetLookup = {1, -1, 2, 1, -1, 4};
    // The ids are copied before the target lookup is changed, so that later checks can tell new
    // global ids from those the target had at the start.
    const std::set<std::int32_t> originalTargetGlobals(targetLookup.begin(), targetLookup.end());
    // In the source lookup the globals 3 and 4 belong to locals 2, 3, 5 and 6. The fourth entry of
    // the target group already uses global 4, so the selection contains both a free and a taken
    // id.
    const qnvChunkSplitOff::internal::SelectGlobalChunkIds selectGlobal(&sourceLookup, {3, 4}, -1);
    LocalIdTranslator localTranslator(&sourceLookup, &targetLookup);
    const GlobalIdTranslator globalTranslator(&sourceLookup, &targetLookup, selectGlobal, -1, -1);

    EXPECT_EQ(3, localTranslator.GetSourceGlobalForSourceLocal(2));
    EXPECT_EQ(4, localTranslator.GetTargetGlobalForTargetLocal(6));

    const std::int32_t chunkIdSourceLocal3 = localTranslator.AcquireTargetLocalForSourceLocal(3);
    EXPECT_EQ(chunkIdSourceLocal3, localTranslator.AcquireTargetLocalForSourceLocal(3));
    ASSERT_NE(INVALID_CHUNK_ID, chunkIdSourceLocal3);

    const std::int32_t targetGlobalForSourceGlobal3 = globalTranslator.GetTargetGlobalForSourceGlobal(3);
    const std::int32_t targetGlobalForSourceGlobal4 = globalTranslator.GetTargetGlobalForSourceGlobal(4);
    EXPECT_NE(INVALID_CHUNK_ID, targetGlobalForSourceGlobal3);
    EXPECT_NE(INVALID_CHUNK_ID, targetGlobalForSourceGlobal4);
    // Neither new global id may be one that the target had before. For the source's 4 this forces
    // a change, because the target already uses 4.
    EXPECT_TRUE(originalTargetGlobals.find(targetGlobalForSourceGlobal3) == originalTargetGlobals.end());
    EXPECT_TRUE(originalTargetGlobals.find(targetGlobalForSourceGlobal4) == originalTargetGlobals.end());
    EXPECT_NE(targetGlobalForSourceGlobal3, targetGlobalForSourceGlobal4);

    // Each source local gets its target local before the lookup entries are translated, so the
    // translation below finds a complete assignment.
    for (std::int32_t k = 1; k <= static_cast<std::int32_t>(sourceLookup.size()); ++k)
        localTranslator.AcquireTargetLocalForSourceLocal(k);

    // The call works on a copy. The selector and both translators were built on the address of
    // sourceLookup, and the checks below still read the source's own global ids from it.
    Lookup sourceCopy = sourceLookup;
    qnvChunkSplitOff::internal::TranslateLookupEntries(sourceCopy, targetLookup, localTranslator, globalTranslator);

    std::set<std::int32_t> newGlobals;
    for (std::int32_t k = 1; k <= 7; ++k)
    {
        const std::int32_t sourceGlobal = sourceLookup[static_cast<std::size_t>(k - 1)];
        if (sourceGlobal == -1)
            continue;
        ASSERT_NE(INVALID_CHUNK_ID, sourceGlobal);
        qnvSurfaceElement elem = MakeElement(-2147483648.0f, 0, 0, 1);
        elem.vertexData.chunkId = k;
        // IsSelected is asked with a local id and decides by the global id behind it. For k = 2,
        // 3, 5 and 6 that is 3 or 4, while the locals 1 and 4 belong to global 1 and are passed
        // over.
        if (selectGlobal.IsSelected(k))
        {
            // Applied to an element, the translator overwrites its chunk id in place with the
            // target's local id. The result must agree with the id that the direct query returns.
            localTranslator(elem);
            const std::int32_t targetLocal = localTranslator.AcquireTargetLocalForSourceLocal(k);
            EXPECT_EQ(targetLocal, elem.vertexData.chunkId);
            ASSERT_GT(targetLocal, 0);
            const std::int32_t targetGlobal = targetLookup[static_cast<std::size_t>(targetLocal - 1)];
            EXPECT_GT(targetGlobal, 0);
            EXPECT_TRUE(originalTargetGlobals.find(targetGlobal) == originalTargetGlobals.end());
            newGlobals.insert(targetGlobal);
        }
    }

    qnvSurfaceElement elem = MakeElement(-2147483648.0f, 0, 0, 1);
    // An element of the default nail must pass through unchanged. If it got a local id, default
    // nails would turn into part of a chunk.
    elem.vertexData.chunkId = 0;
    localTranslator(elem);
    EXPECT_EQ(SPECIAL_DEFAULT_NAIL_CHUNK_ID, elem.vertexData.chunkId);

    // The target began with six entries, two of them free. The selected source locals need four,
    // so the lookup must have grown.
    EXPECT_GT(targetLookup.size(), std::size_t(6));
    // Four selected locals but just two new global ids, since locals 2, 5 and 6 share the source's
    // global 3 and local 3 has 4.
    EXPECT_EQ(std::size_t(2), newGlobals.size());
    // Locals that belonged to one chunk in the source must belong to one chunk in the target as
    // well: 2 and 5 stay together, and 3 stays apart from them. Subtracting FIRST_CHUNK_ID turns a
    // local id into its index.
    EXPECT_EQ(targetLookup[localTranslator.AcquireTargetLocalForSourceLocal(2) - FIRST_CHUNK_ID],
              targetLookup[localTranslator.AcquireTargetLocalForSourceLocal(5) - FIRST_CHUNK_ID]);
    EXPECT_NE(targetLookup[localTranslator.AcquireTargetLocalForSourceLocal(2) - FIRST_CHUNK_ID],
              targetLookup[localTranslator.AcquireTargetLocalForSourceLocal(3) - FIRST_CHUNK_ID]);
}

TEST(ChunkDetectionUnitTest, IdAllocatorTest)
{
    IdAllocator allocator;
    EXPECT_EQ(1, allocator.AllocateId());
    EXPECT_EQ(2, allocator.AllocateId());
    EXPECT_EQ(3, allocator.AllocateId());
    EXPECT_EQ(4, allocator.AllocateId());
    allocator.ReleaseId(1);
    allocator.ReleaseId(4);
    // Released ids are used again before new ones, the last released first: 1 and then 4 were
    // given back, so 4 comes out before 1. With none left, counting goes on at 5.
    EXPECT_EQ(4, allocator.AllocateId());
    EXPECT_EQ(1, allocator.AllocateId());
    EXPECT_EQ(5, allocator.AllocateId());
    // The list holds the free ids and the second argument is the next id never used. The free ids
    // are taken from the back, 4, 3, 2, and after that come 6 and 7.
    allocator.Reset({2, 3, 4}, 6);
    EXPECT_EQ(4, allocator.AllocateId());
    EXPECT_EQ(3, allocator.AllocateId());
    EXPECT_EQ(2, allocator.AllocateId());
    EXPECT_EQ(6, allocator.AllocateId());
    EXPECT_EQ(7, allocator.AllocateId());
}
} // namespace Ardeval
