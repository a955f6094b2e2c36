// The engine fixture and the chunk test operations on small stocks cut here:
// the 5 x 2 x 1 box with two slots along y (at x = 1.5 and x = 4.2, 0.6 wide)
// holds three chunks, left, middle and right.
#include <qnvChunkDetectionTestHelpers.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <fstream>
#include <stdexcept>
#include <string>

namespace chunk_helpers_test
{
using Ardeval::ChunkIdVector;
using P3 = cadcam::qnTPoint3d<float>;

// Turns the outcome of a call into text that a test can compare. A qnException gives its bare
// message, a standard exception gets the prefix "std: ", and a normal return gives "(no
// exception)", so a missing throw shows up as a readable mismatch. Exceptions of other types pass
// through.
std::string ErrorText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    catch (const std::exception& e)
    {
        return std::string("std: ") + e.what();
    }
    return "(no exception)";
}

class ChunkTestHelpers : public Ardeval::API_ChunkDetection
{
protected:
    // With a 0.6 wide tool the slots span x = 1.2 to 1.8 and 3.9 to 4.5, which leaves chunks at 0
    // to 1.2, 1.8 to 3.9 and 4.5 to 5. Both cuts start and end 1 beyond the stock in y, so no
    // bridge remains at either face.
    void ThreeChunks()
    {
        engine.ForceDataModel(3);
        engine.SetPrecision(0.05f);
        SetupStockCube();
        SetupEndMill(0.6f, 3);
        CutFromTo(engine, P3(1.5f, -1, -0.5f), P3(1.5f, 3, -0.5f));
        CutFromTo(engine, P3(4.2f, -1, -0.5f), P3(4.2f, 3, -0.5f));
    }
    // TEST_F overrides this in the class it generates for each test, so the empty body runs in
    // none of them.
    void TestBody() override {}
};

class ChunkTestHelpersTest : public ChunkTestHelpers
{
};

TEST_F(ChunkTestHelpersTest, MissingFileIsAFatalFailureAndLeavesTheEngineWithoutStock)
{
    // Declared outside the block below so that the captured failures outlive the reporter.
    testing::TestPartResultArray results;
    {
        // While this object lives, failures land in results instead of failing this test. The
        // block must close before the assertions, or their own failures would be captured too.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        // A fatal failure returns only from the function that raised it, so the second call still
        // runs and adds its own entry.
        SetupStockFromFile(L"no/such/sample.wp");
        Ardeval::OpenRecordFromFile(engine, L"no/such/log.vlb");
    }
    ASSERT_EQ(2, results.size());
    for (int k = 0; k < 2; ++k)
        EXPECT_TRUE(results.GetTestPartResult(k).fatally_failed());
    EXPECT_NE(std::string(results.GetTestPartResult(0).message()).find(
                  "Required File does not exist: no/such/sample.wp"),
              std::string::npos);
    EXPECT_NE(std::string(results.GetTestPartResult(1).message()).find("Required File does not exist: no/such/log.vlb"),
              std::string::npos);
    EXPECT_FALSE(engine.HasStock());
    EXPECT_FALSE(engine.IsRecordOpen());
}

TEST_F(ChunkTestHelpersTest, ExtensionIsComparedCaseSensitivelyAfterTheExistenceCheck)
{
    const char* name = "upper-case.WP";
    // The file has to exist, otherwise the missing file would be reported before the extension is
    // looked at. The temporary stream closes at the end of this statement, before the file is
    // used.
    std::ofstream(name) << "x";
    EXPECT_EQ("Ardeval::Ardeval_API_Test::SetupStockFromFile: Filename must be a .wp, .bin or .vlb file",
              ErrorText([&] { SetupStockFromFile(misc::qnstring(name)); }));
    // ErrorText has caught the exception by now, so the file is removed even when the text did not
    // match.
    std::remove(name);
    EXPECT_FALSE(engine.HasStock());
}

TEST_F(ChunkTestHelpersTest, SamplePathsLieUnderTheSamplesFolderBesideTheWorkingFolder)
{
    EXPECT_EQ(misc::qnstring(L"../samples/"), Ardeval::GetSamplesFolder());
    EXPECT_EQ(misc::qnstring(L"../samples/a/b.wp"), Ardeval::GetSamplePath(L"a/b.wp"));
}

TEST_F(ChunkTestHelpersTest, ExactlyOneChunkOrNone)
{
    ThreeChunks();
    ASSERT_EQ(3, engine.GetNumberOfChunks());
    const int left = Ardeval::FindExactlyOneChunkAtPosition(engine, P3(0, 0, 0), 0.1f);
    // x = 3 lies on the middle chunk, which spans 1.8 to 3.9.
    const int middle = Ardeval::FindExactlyOneChunkAtPosition(engine, P3(3, 0, 0), 0.1f);
    EXPECT_NE(Ardeval::INVALID_CHUNK_ID, left);
    EXPECT_NE(Ardeval::INVALID_CHUNK_ID, middle);
    EXPECT_NE(left, middle);
    // Inside the first slot: nothing within 0.1, both neighbours within 0.5.
    EXPECT_EQ(Ardeval::INVALID_CHUNK_ID, Ardeval::FindExactlyOneChunkAtPosition(engine, P3(1.5f, 1, 1), 0.1f));
    // The slot walls at 1.2 and 1.8 are both 0.3 away. Two candidates give the same
    // INVALID_CHUNK_ID as none, so the result alone does not tell the two cases apart.
    EXPECT_EQ(Ardeval::INVALID_CHUNK_ID, Ardeval::FindExactlyOneChunkAtPosition(engine, P3(1.5f, 1, 1), 0.5f));
    EXPECT_EQ(Ardeval::INVALID_CHUNK_ID, Ardeval::FindExactlyOneChunkAtPosition(engine, P3(3, 5, 5), 0.1f));
}

TEST_F(ChunkTestHelpersTest, MappingsKeepTheFirstPositionAndRefuseEmptySpace)
{
    ThreeChunks();
    // The first two positions both lie on the left chunk, so three positions give two entries and
    // the earlier one, (0, 0, 0), is kept.
    const Ardeval::ChunkIdToPosition byId =
        CreateMappingChunkIdToPosition(engine, {P3(0, 0, 0), P3(0, 2, 1), P3(3, 0, 0)}, findingTolerance);
    ASSERT_EQ(2u, byId.size());
    const int left = Ardeval::FindExactlyOneChunkAtPosition(engine, P3(0, 0, 0), findingTolerance);
    EXPECT_EQ(P3(0, 0, 0), byId.at(left));
    // The middle chunk's id goes in and the id found at its stored position comes out; no cut
    // happens in between, so they agree.
    EXPECT_EQ(Ardeval::FindExactlyOneChunkAtPosition(engine, P3(3, 0, 0), findingTolerance),
              Ardeval::GetChunkFoundAtPosition(engine, byId, Ardeval::FindExactlyOneChunkAtPosition(
                                                                  engine, P3(3, 0, 0), findingTolerance),
                                               findingTolerance));
    EXPECT_EQ("Ardeval::API_ChunkDetection::CreateMappingChunkIdToPosition: Chunk not found for given position - we "
              "desire a 1:1 map here",
              ErrorText([&] { CreateMappingChunkIdToPosition(engine, {P3(1.5f, 1, 1)}, findingTolerance); }));
    EXPECT_EQ("Ardeval::API_ChunkDetection::CreateMappingPositionToChunkId: Chunk not found for given position - we "
              "desire a 1:n map here",
              ErrorText([&] { CreateMappingPositionToChunkId(engine, {P3(1.5f, 1, 1)}, findingTolerance); }));

    // Here the position is the key: the repeated (0, 0, 0) collapses, which leaves three entries.
    // Inverting them groups two positions under the left chunk and one under the middle.
    const Ardeval::PositionToChunkId byPosition =
        CreateMappingPositionToChunkId(engine, {P3(0, 0, 0), P3(0, 2, 1), P3(3, 0, 0), P3(0, 0, 0)}, findingTolerance);
    ASSERT_EQ(3u, byPosition.size());
    const Ardeval::ChunkIdToPositions inverted = Ardeval::InvertPositionMapping(byPosition);
    ASSERT_EQ(2u, inverted.size());
    EXPECT_EQ(2u, inverted.at(left).size());
    EXPECT_EQ(P3(0, 0, 0), *inverted.at(left).begin());
}

TEST_F(ChunkTestHelpersTest, PositionChecksOverSubsets)
{
    ThreeChunks();
    // One position for each chunk, left, middle and right.
    Ardeval::PositionToChunkId lookup =
        CreateMappingPositionToChunkId(engine, {P3(0, 0, 0), P3(3, 0, 0), P3(5, 0, 1)}, findingTolerance);
    EXPECT_TRUE(Ardeval::ChunksHaveGivenPositions(engine, lookup, findingTolerance));
    // An empty subset selects no entry, so there is nothing that could fail.
    EXPECT_TRUE(Ardeval::ChunkSubsetHasGivenPositions(engine, lookup, ChunkIdVector(), findingTolerance));
    // A wrong id is seen by every check that looks at its entry, and only by those.
    const int middle = lookup.at(P3(3, 0, 0));
    // The three chunks have the ids 1 to 3, so 99 matches none of them.
    lookup[P3(3, 0, 0)] = 99;
    EXPECT_FALSE(Ardeval::ChunksHaveGivenPositions(engine, lookup, findingTolerance));
    EXPECT_FALSE(Ardeval::ChunksExceptSubsetHasGivenPositions(engine, lookup, ChunkIdVector(), findingTolerance));
    // Entries are selected by the id stored in the lookup, not by the one found in the engine:
    // excluding 99 skips the falsified entry.
    EXPECT_TRUE(Ardeval::ChunksExceptIdHaveGivenPositions(engine, lookup, 99, findingTolerance));
    EXPECT_TRUE(Ardeval::ChunkSubsetHasGivenPositions(engine, lookup, ChunkIdVector(), findingTolerance));
    EXPECT_FALSE(Ardeval::ChunkSubsetHasGivenPositions(engine, lookup, ChunkIdVector{99}, findingTolerance));
    // The right id is put back first, so that the deletion is the only cause of a mismatch below.
    lookup[P3(3, 0, 0)] = middle;
    engine.DeleteChunk(middle);
    // Also shows that the two remaining chunks keep their ids after a deletion.
    EXPECT_TRUE(Ardeval::ChunksExceptIdHaveGivenPositions(engine, lookup, middle, findingTolerance));
    EXPECT_FALSE(Ardeval::ChunkSubsetHasGivenPositions(engine, lookup, ChunkIdVector{middle}, findingTolerance));
}

TEST_F(ChunkTestHelpersTest, NewDeletedAndKeptIds)
{
    // The 7 is there beforehand to show that the function adds to its sets without clearing them.
    std::set<int> created{7}, deleted, kept;
    ExtractNewAndDeletedChunks({1, 2, 3}, {1, 3, 4, 5}, created, deleted, kept);
    EXPECT_EQ((std::set<int>{4, 5, 7}), created) << "the sets are added to";
    EXPECT_EQ((std::set<int>{2}), deleted);
    EXPECT_EQ((std::set<int>{1, 3}), kept);
    // The first pair repeats an id in the old list, the second in the new one, so both inputs are
    // covered.
    for (const auto& lists : {std::make_pair(ChunkIdVector{1, 1}, ChunkIdVector{1}),
                              std::make_pair(ChunkIdVector{1}, ChunkIdVector{2, 3, 2})})
        EXPECT_EQ("Ardeval::API_ChunkDetection::ExtractNewAndDeletedChunks: Incoming chunk ids were not unique",
                  ErrorText([&] { ExtractNewAndDeletedChunks(lists.first, lists.second, created, deleted, kept); }));
}

TEST_F(ChunkTestHelpersTest, CheckChunkIdsRequiresTheSequenceEvenWithoutACount)
{
    ThreeChunks();
    Ardeval::CheckChunkIds(engine, 3);
    // With -1 no number of chunks is demanded, but the ids must still run 1, 2, 3.
    Ardeval::CheckChunkIds(engine, -1);
    engine.DeleteChunk(1);
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        Ardeval::CheckChunkIds(engine, -1);
    }
    ASSERT_EQ(2, results.size()) << "ids 2 and 3 where 1 and 2 are expected";
    // The failures are nonfatal, so the check goes on after the first wrong id and reports the
    // second as well.
    EXPECT_TRUE(results.GetTestPartResult(0).nonfatally_failed());
}

TEST_F(ChunkTestHelpersTest, AreCloseComparesSquaredDistancesWithOnePercentOfTheDiagonal)
{
    // The diagonal is 10, so the limit for the squared distance is 0.1. Each corner moves by d:
    // 0.3 gives 0.09 and passes, 0.4 gives 0.16 and fails.
    const cadcam::qn3dBoundingBox<float> expected(P3(0, 0, 0), P3(6, 8, 0));
    const auto shifted = [&](float d) {
        return cadcam::qn3dBoundingBox<float>(P3(d, 0, 0), P3(6, 8 + d, 0));
    };
    EXPECT_TRUE(Ardeval::AreClose(expected, expected));
    EXPECT_TRUE(Ardeval::AreClose(expected, shifted(0.3f)));
    EXPECT_FALSE(Ardeval::AreClose(expected, shifted(0.4f)));
}

TEST_F(ChunkTestHelpersTest, CutsAreNumberedFromZero)
{
    // The steps of ThreeChunks are written out here so that the counter can be read before and
    // between the cuts.
    engine.ForceDataModel(3);
    engine.SetPrecision(0.05f);
    SetupStockCube();
    SetupEndMill(0.6f, 3);
    EXPECT_EQ(0u, moveCounter);
    CutFromTo(engine, P3(1.5f, -1, -0.5f), P3(1.5f, 3, -0.5f));
    EXPECT_EQ(1u, moveCounter);
    CutFromTo(engine, P3(4.2f, -1, -0.5f), P3(4.2f, 3, -0.5f));
    EXPECT_EQ(2u, moveCounter);
    EXPECT_EQ(3, engine.GetNumberOfChunks());
}

TEST_F(ChunkTestHelpersTest, ShiftNailElementMovesOneEndAndRefusesAnIndexBeyondTheNail)
{
    ThreeChunks();
    // The reference form of the cast throws if the stock is of another type, so the test stops
    // here instead of going on with a null pointer.
    auto& stock = dynamic_cast<Ardeval::qnvExtFieldWorkpiece&>(*engine.GetStockHolder());
    // Cuts may still be pending; the nails are read directly below, so they have to be applied
    // first.
    stock.FlushPendingCuts();
    Ardeval::qnvListSurface& surface = stock.GetSurface(0);
    const Ardeval::qnvSurfaceElementList& nail = *surface.GetNail(10, 10);
    ASSERT_EQ(6u, nail.size()) << "three chunks along x";
    // nail refers to the list inside the surface, so the height is copied before the shift changes
    // it.
    const float before = nail[1].height;
    const float along = nail[1].vertexData.normal[0];
    const float sign = along > 0 ? 1.0f : (along < 0 ? -1.0f : 0.0f);
    // The end moves along x in the direction of its normal: up by 0.1 for a positive x component,
    // down for a negative one, and not at all for zero.
    EXPECT_EQ(before + sign * 0.1f, Ardeval::ShiftNailElement(surface, 10, 10, 1, 0.1f));
    // Six elements have the indices 0 to 5, so 6 is the first one refused.
    EXPECT_EQ("std: invalid vector<T> subscript",
              ErrorText([&] { Ardeval::ShiftNailElement(surface, 10, 10, 6, 0.1f); }));
}

TEST_F(ChunkTestHelpersTest, CopiedStockIsEqualAndTheOriginalStays)
{
    ThreeChunks();
    // The raw pointer is kept to show that copying does not replace the engine's stock.
    const Ardeval::qnvWorkpiece* original = engine.GetStockHolder().Get();
    std::shared_ptr<const Ardeval::qnvWorkpiece> copy;
    Ardeval::CopyWorkpiece(*original, copy);
    ASSERT_TRUE(copy != nullptr);
    EXPECT_EQ(original, engine.GetStockHolder().Get());
    EXPECT_TRUE(Ardeval::CheckWorkpiecesAreEqual(*copy, *original));
    // This slot spans 2.7 to 3.3 and splits the middle chunk, which makes four. The copy must not
    // follow the change.
    CutFromTo(engine, P3(3, -1, -0.5f), P3(3, 3, -0.5f));
    EXPECT_FALSE(Ardeval::CheckWorkpiecesAreEqual(*copy, *engine.GetStockHolder()));
    EXPECT_EQ(4, engine.GetNumberOfChunks());
}

TEST(ChunkTestHelpersOrder, PointsAreOrderedByXThenYThenZBeyondTheTolerance)
{
    const Ardeval::PointLessWithTolerance exact;
    EXPECT_TRUE(exact(P3(0, 5, 5), P3(1, 0, 0)));
    EXPECT_TRUE(exact(P3(1, 0, 5), P3(1, 1, 0)));
    EXPECT_TRUE(exact(P3(1, 1, 0), P3(1, 1, 1)));
    // A point is not less than itself, as an ordered container requires of its comparison.
    EXPECT_FALSE(exact(P3(1, 1, 1), P3(1, 1, 1)));
    const Ardeval::PointLessWithTolerance loose(0.5f);
    // The tolerance applies to each coordinate separately: these points are about 0.69 apart, yet
    // no single difference exceeds 0.5, so neither comes first.
    EXPECT_FALSE(loose(P3(0, 0, 0), P3(0.4f, 0.4f, 0.4f)));
    // x differs by only 0.4 and counts as equal, so y decides with its 0.6.
    EXPECT_TRUE(loose(P3(0, 0, 0), P3(0.4f, 0.6f, 0)));
}
} // namespace chunk_helpers_test
