// The cutting road at three depths: the engine facade with excluded moves,
// move ids, material removal and the relative tool index; the last-cut
// tracker of the move simulation; and its flush decision between moves.
#include <ArdevalTesting/ArdevalTestHelpers.h>
#include <qnvVerificationResults.h>

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/simulation/LastCutTracker.h>
#include <qnArdevalCore/simulation/MoveIntersectionFlushTracker.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalMath/Quaternion.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;

// Where and how one tool element cut, as the last-cut tracker is asked.
struct CutTrackerParameters
{
    std::int32_t toolElementId[2] = {-1, -1};
    float offset = 0.0f;
    bool revolved = false;
    MATH::Frame<float> frame = MATH::Frame<float>(Point(0, 0, 0), MATH::Quaternion<float>(1, 0, 0, 0));
    float tolerance = 0.0f;

    // Built anew at each call, so a case can change toolElementId between recording and asking,
    // and the next call uses the new value.
    std::uint64_t ElementId() const { return MakeToolElementId(toolElementId[0], toolElementId[1]); }
};

// Passes on the whole parameter set. The flag for a revolved element and the tolerance belong to
// the question: SetLastCut below does not store them, so changing them after a recorded cut
// affects only how the record is compared.
bool PositionWasAlreadyCut(const LastCutTracker& tracker, const CutTrackerParameters& params)
{
    return tracker.PositionWasAlreadyCut(params.ElementId(), params.offset, params.revolved, params.frame,
                                         params.tolerance);
}

void SetLastCut(LastCutTracker& tracker, const CutTrackerParameters& params)
{
    tracker.SetLastCut(params.ElementId(), params.offset, params.frame);
}

// Describes a move with one fixed element id, box and offset, so two descriptions made here differ
// only in their trace. Cases that need another element, offset or check change the returned copy.
MoveIntersectionFlushTracker::Description CreateParameters(const qnvRevolvedLinearToolTrace& move)
{
    MoveIntersectionFlushTracker::Description params;
    params.trace = move;
    params.flushCheck = false;
    params.collisionCheck = true;
    params.elementId = MakeToolElementId(-1, -1);
    // The lower corner comes first, then the upper one, the layout SetElement writes as well.
    const float box[6] = {-1, -1, 0, 1, 1, 1};
    for (int k = 0; k < 6; ++k)
        params.box[k] = box[k];
    params.offset = 0.0f;
    return params;
}

// Gives the description another element whose box is shrunk to the z axis, from zMin to zMax. In x
// and y such boxes always coincide, so the height range alone decides whether two of them overlap.
// The offset is left as it was.
void SetElement(MoveIntersectionFlushTracker::Description& params, std::int32_t elementIndex, float zMin,
                float zMax)
{
    params.elementId = MakeToolElementId(-1, elementIndex);
    params.box[0] = params.box[1] = params.box[3] = params.box[4] = 0.0f;
    params.box[2] = zMin;
    params.box[5] = zMax;
}

// The engine with the bookkeeping of excluded buffered moves and the status
// of the last single cut in view.
class CutTestEngine : public qnvEngine
{
public:
    std::int32_t GetVerificationResult()
    {
        return static_cast<std::int32_t>(GetCutState().lastCollisionFlags);
    }

    // Both references are bound once, when the engine is built, and then show the current content
    // of the state's vectors. They hold only as long as the engine keeps the same state object,
    // also across Reset.
    const std::vector<std::uint8_t>& m_bufferedMoveWasExcluded = GetCutState().skipFlags;
    const std::vector<qnvAdditionalMoveParameters>& m_moveDataFromExcludedMoves = GetCutState().skippedMoves;
};

// Resets first, so that the settings made afterwards are not lost to it. The stock spans -10 to 10
// in x and y and 0 to 10 in z. Whether the tool's 2 is a radius or a diameter, a cut at y = 13
// stays clear of it, since 13 - 2 = 11 is still beyond 10.
void PrepareCutTestEngine(qnvEngine& engine)
{
    engine.Reset();
    engine.SetPrecision(1.0f);
    engine.SetStockCube(Point(-10, -10, 0), Point(10, 10, 10), Point(0, 0, 0), Point(0, 0, 0));
    engine.SetTool(ArdevalTesting::MakeEndMill(2, 10), 0);
    engine.ForceCorrectMaterialRemovalFlag(true);
}

// The tool stands upright at half the stock's height. Both ends of a cut use the same direction
// and spin, so the cuts are plain shifts along x.
MATH::Frame<float> AlongX(float x, float y)
{
    return MATH::Frame<float>(Point(x, y, 5), MATH::QuaternionFromDirectionAndSpin(Point(0, 0, 1), 0.0f));
}

void CutAlongX(qnvEngine& engine, float y)
{
    engine.Cut(AlongX(-10, y), AlongX(10, y));
}
// Only queues the move; its result comes from the later SimulateBufferedCuts.
void BufferedCutAlongX(qnvEngine& engine, float y)
{
    engine.BufferedCut(AlongX(-10, y), AlongX(10, y));
}

// The id is set before each cut because it applies to the cuts that follow. The middle cut, id 10
// at y = 13, misses the stock; those at y = 0 and y = 1 go through it.
void BufferThreeCuts(qnvEngine& engine)
{
    engine.SetMoveID(0.0f);
    BufferedCutAlongX(engine, 0);
    engine.SetMoveID(10.0f);
    BufferedCutAlongX(engine, 13);
    engine.SetMoveID(20.0f);
    BufferedCutAlongX(engine, 1);
}

// The arguments are start position, start direction, end position and end direction. The first
// move keeps both height and direction, the second climbs from z = 0 to 1 with a fixed direction,
// and the third keeps its height while the direction swings from (-1, 0, 1) to (1, 0, 1).
const qnvRevolvedLinearToolTrace zConstMove(Point(0, 0, 0), Point(0, 0, 1), Point(1, 0, 0), Point(0, 0, 1));
const qnvRevolvedLinearToolTrace zChangeMove(Point(0, 0, 0), Point(0, 0, 1), Point(1, 0, 1), Point(0, 0, 1));
const qnvRevolvedLinearToolTrace fiveAxisMove(Point(0, 0, 0), Point(-1, 0, 1), Point(1, 0, 0),
                                              Point(1, 0, 1));
} // namespace

// An excluded move still gets its result, at its own place and with its own id, so the caller sees
// three results for three cuts. Only the move list is shorter, with two entries.
TEST(CutTests, ExcludedBufferedCut)
{
    CutTestEngine ardeval;
    // Taken before the engine is prepared and read after the simulation, so it depends on the list
    // staying the same object through Reset and SetStockCube.
    const qnvMoveList& internalMoveList = ardeval.GetSimulationList()->moveList;
    PrepareCutTestEngine(ardeval);
    BufferThreeCuts(ardeval);
    const std::vector<VerificationResult> verificationResults = SimulateBufferedCuts(ardeval);
    ASSERT_EQ(verificationResults.size(), 3u);
    const bool expectedDidCut[3] = {true, false, true};
    const float expectedMoveId[3] = {0, 10, 20};
    for (std::size_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ(verificationResults[i].DidRemoveMaterial, expectedDidCut[i]);
        ASSERT_EQ(verificationResults[i].MoveID, expectedMoveId[i]);
    }
    ASSERT_EQ(internalMoveList.GetMoveCount(), 2);
}

// The direct road without a buffer. In rapid mode the cut through the stock must report a crash,
// and the miss after it must report no error, so the status describes the latest cut and does not
// keep the earlier crash.
TEST(CutTests, ExcludedCut)
{
    CutTestEngine ardeval;
    const qnvMoveList& internalMoveList = ardeval.GetSimulationList()->moveList;
    PrepareCutTestEngine(ardeval);
    ardeval.SetRapidMode(true);
    CutAlongX(ardeval, 0);
    ASSERT_EQ(ardeval.GetVerificationResult(), ArdevalUtil::VC_RAPIDEDGE_CRASH);
    CutAlongX(ardeval, 13);
    ASSERT_EQ(ardeval.GetVerificationResult(), ArdevalUtil::VC_NO_ERROR);
    ASSERT_EQ(internalMoveList.GetMoveCount(), 1);
}

TEST(CutTests, ExcludedAllCuts)
{
    CutTestEngine ardeval;
    const qnvMoveList& internalMoveList = ardeval.GetSimulationList()->moveList;
    PrepareCutTestEngine(ardeval);
    const int numCuts = 10;
    // None of the moves reaches the stock, so the simulation runs with an empty move list and must
    // still return ten results.
    for (int i = 0; i < numCuts; ++i)
        BufferedCutAlongX(ardeval, 13);
    const std::vector<VerificationResult> verificationResults = SimulateBufferedCuts(ardeval);
    ASSERT_EQ(static_cast<int>(verificationResults.size()), numCuts);
    ASSERT_EQ(internalMoveList.GetMoveCount(), 0);
}

TEST(CutTests, ExcludedBufferedCutReset)
{
    CutTestEngine ardeval;
    PrepareCutTestEngine(ardeval);
    BufferThreeCuts(ardeval);
    // Nothing has been simulated yet, so the exclusion is decided while buffering: three flags,
    // one per cut, and the data of the one excluded move.
    ASSERT_EQ(ardeval.m_bufferedMoveWasExcluded.size(), 3u)
        << "m_bufferedMoveWasExcluded has unexpected length (before reset)";
    ASSERT_EQ(ardeval.m_moveDataFromExcludedMoves.size(), 1u)
        << "m_moveDataFromExcludedMoves has unexpected length (before reset)";
    ardeval.Reset();
    ASSERT_EQ(ardeval.m_bufferedMoveWasExcluded.size(), 0u)
        << "m_bufferedMoveWasExcluded has unexpected length (after reset)";
    ASSERT_EQ(ardeval.m_moveDataFromExcludedMoves.size(), 0u)
        << "m_moveDataFromExcludedMoves has unexpected length (after reset)";
}

TEST(CutTests, RelativeToolIndex)
{
    CutTestEngine ardeval;
    ArdevalTesting::SetCubeStock(ardeval, 10, 100);
    const qnDravikArdeval::ToolPointer tool = ArdevalTesting::MakeEndMill(1, 10);
    qnDravikArdeval::ToolList tools;
    // The entries share one tool and differ only in their id, which equals the position in the
    // list.
    for (std::int32_t id = 0; id < 10; ++id)
        tools.emplace_back(tool, id);
    // The second pass sets the same list again and must give 5 once more. An index counted on
    // across both lists would be 15. The path is the same too, so a result must come back for a
    // groove that is already cut.
    for (int pass = 0; pass < 2; ++pass)
    {
        const int toolIndex = 5;
        ardeval.SetTools(tools);
        ardeval.SetCurrentCutTool(toolIndex);
        BufferedCutAlongX(ardeval, 0);
        const std::vector<VerificationResult> verificationResults = SimulateBufferedCuts(ardeval);
        EXPECT_EQ(verificationResults.size(), 1u);
        ASSERT_EQ(verificationResults[0].RelativeToolIdx, toolIndex);
    }
}

class LastCutTrackerTest : public testing::Test
{
};

TEST_F(LastCutTrackerTest, PositionWasAlreadyCut)
{
    LastCutTracker tracker;
    const CutTrackerParameters defaultParameters;
    // A new tracker must not take the default values, ids of -1 and zeros elsewhere, for a
    // recorded cut.
    ASSERT_FALSE(PositionWasAlreadyCut(tracker, defaultParameters));
    SetLastCut(tracker, defaultParameters);
    ASSERT_TRUE(PositionWasAlreadyCut(tracker, defaultParameters));
}

TEST_F(LastCutTrackerTest, Offset)
{
    LastCutTracker tracker;
    CutTrackerParameters params;
    SetLastCut(tracker, params);
    // Offsets are compared by order, not for equality. After a cut at offset 0 a smaller offset of
    // -1 counts as already cut, while 1 would reach further and does not, until it has been
    // recorded itself.
    params.offset = -1.0f;
    ASSERT_TRUE(PositionWasAlreadyCut(tracker, params));
    params.offset = 1.0f;
    ASSERT_FALSE(PositionWasAlreadyCut(tracker, params));
    SetLastCut(tracker, params);
    ASSERT_TRUE(PositionWasAlreadyCut(tracker, params));
}

TEST_F(LastCutTrackerTest, ToolElementId)
{
    LastCutTracker tracker;
    CutTrackerParameters params;
    params.toolElementId[0] = -1;
    params.toolElementId[1] = 0;
    SetLastCut(tracker, params);
    // Only the second id value changes, while place and offset stay the same, so a cut by one
    // element must not count for another.
    params.toolElementId[1] = 1;
    ASSERT_FALSE(PositionWasAlreadyCut(tracker, params));
    SetLastCut(tracker, params);
    ASSERT_TRUE(PositionWasAlreadyCut(tracker, params));
}

TEST_F(LastCutTrackerTest, IsRevolvedToolElement)
{
    LastCutTracker tracker;
    CutTrackerParameters params;
    params.revolved = true;
    params.frame.orientation = MATH::QuaternionFromDirectionAndSpin(Point(0, 0, 0), 0.0f);
    SetLastCut(tracker, params);
    // The two orientations differ only in their spin, 0 against 10, and the tolerance is 0. A
    // revolved element looks the same at every spin, so the position counts as cut; once the flag
    // is false the same difference matters.
    params.frame.orientation = MATH::QuaternionFromDirectionAndSpin(Point(0, 0, 0), 10.0f);
    ASSERT_TRUE(PositionWasAlreadyCut(tracker, params));
    params.revolved = false;
    ASSERT_FALSE(PositionWasAlreadyCut(tracker, params));
}

TEST_F(LastCutTrackerTest, ToolPathTolerance)
{
    LastCutTracker tracker;
    CutTrackerParameters params;
    params.tolerance = 1.0f;
    params.frame = MATH::Frame<float>(Point(0, 0, 0), MATH::Quaternion<float>(1, 0, 0, 0));
    SetLastCut(tracker, params);
    // Asking does not move the record, so both distances, 0.9 and 1.1 of the tolerance, are
    // measured from the recorded origin.
    params.frame.position = Point(0.9f * params.tolerance, 0, 0);
    ASSERT_TRUE(PositionWasAlreadyCut(tracker, params));
    params.frame.position = Point(1.1f * params.tolerance, 0, 0);
    ASSERT_FALSE(PositionWasAlreadyCut(tracker, params));
}

class qnvMoveIntersectionFlushingTests : public testing::Test
{
};

TEST_F(qnvMoveIntersectionFlushingTests, TestOnEmpty)
{
    MoveIntersectionFlushTracker tracker(10);
    ASSERT_FALSE(tracker.FlushNeededBeforeIntersection(CreateParameters(zConstMove)));
}

TEST_F(qnvMoveIntersectionFlushingTests, TestAfterZConst)
{
    MoveIntersectionFlushTracker tracker(10);
    tracker.RegisterIntersection(CreateParameters(zConstMove));
    // The boxes are identical here, yet no flush is needed: both descriptions name the same
    // element. TestOverlappingElements covers overlap between different ones.
    ASSERT_FALSE(tracker.FlushNeededBeforeIntersection(CreateParameters(zConstMove)));
}

TEST_F(qnvMoveIntersectionFlushingTests, TestAfterZChange)
{
    MoveIntersectionFlushTracker tracker(10);
    tracker.RegisterIntersection(CreateParameters(zChangeMove));
    // The height change lies in the registered move; the move asked about is level. The history
    // alone can therefore force the flush.
    ASSERT_TRUE(tracker.FlushNeededBeforeIntersection(CreateParameters(zConstMove)));
}

TEST_F(qnvMoveIntersectionFlushingTests, TestNotConnected)
{
    MoveIntersectionFlushTracker tracker(10);
    tracker.RegisterIntersection(CreateParameters(zConstMove));
    qnvRevolvedLinearToolTrace notConnectedMove(
        zConstMove.GetStoredStartPosition() + Point(0, 0, 10), zConstMove.GetStoredStartDirection(),
        zConstMove.GetStoredEndPosition() + Point(0, 0, 10), zConstMove.GetStoredEndDirection());
    // The same move raised by 10, so it no longer joins the registered one.
    ASSERT_TRUE(tracker.FlushNeededBeforeIntersection(CreateParameters(notConnectedMove)));
    // Back at the registered positions but tilted by 45 degrees: equal positions are not enough,
    // the direction must agree as well. Nothing was registered in between, so this is still
    // compared with zConstMove.
    notConnectedMove = qnvRevolvedLinearToolTrace(zConstMove.GetStoredStartPosition(), Point(1, 0, 1),
                                                  zConstMove.GetStoredEndPosition(), Point(1, 0, 1));
    ASSERT_TRUE(tracker.FlushNeededBeforeIntersection(CreateParameters(notConnectedMove)));
}

TEST_F(qnvMoveIntersectionFlushingTests, Test5Axis)
{
    MoveIntersectionFlushTracker tracker(10);
    // The positions stay at z = 0, so it is the changing direction, not a change of height, that
    // calls for the flush.
    tracker.RegisterIntersection(CreateParameters(fiveAxisMove));
    ASSERT_TRUE(tracker.FlushNeededBeforeIntersection(CreateParameters(zConstMove)));
}

TEST_F(qnvMoveIntersectionFlushingTests, TestCollisionChecked)
{
    MoveIntersectionFlushTracker tracker(10);
    tracker.RegisterIntersection(CreateParameters(zChangeMove));
    MoveIntersectionFlushTracker::Description params = CreateParameters(zConstMove);
    params.collisionCheck = true;
    EXPECT_TRUE(tracker.FlushNeededBeforeIntersection(params));
    // Only the description asked about changes, not the registered one. Without its collision
    // check the flush that zChangeMove would cause is no longer needed.
    params.collisionCheck = false;
    ASSERT_FALSE(tracker.FlushNeededBeforeIntersection(params));
}

TEST_F(qnvMoveIntersectionFlushingTests, TestAfterReset)
{
    MoveIntersectionFlushTracker tracker(10);
    tracker.RegisterIntersection(CreateParameters(zChangeMove));
    EXPECT_TRUE(tracker.FlushNeededBeforeIntersection(CreateParameters(zConstMove)));
    // The same question is asked before and after, so the changed answer comes from the forgotten
    // move.
    tracker.Reset();
    ASSERT_FALSE(tracker.FlushNeededBeforeIntersection(CreateParameters(zConstMove)));
}

TEST_F(qnvMoveIntersectionFlushingTests, TestOverlappingElements)
{
    MoveIntersectionFlushTracker tracker(10);
    MoveIntersectionFlushTracker::Description params = CreateParameters(zConstMove);
    SetElement(params, 1, 0, 2);
    MoveIntersectionFlushTracker::Description paramsOverlap = CreateParameters(zConstMove);
    SetElement(paramsOverlap, 2, 1, 3);
    MoveIntersectionFlushTracker::Description paramsNoOverlap = CreateParameters(zConstMove);
    // The range 2 to 3 only touches the registered 0 to 2, which is no overlap. The range 1 to 3
    // shares the stretch from 1 to 2 and needs the flush.
    SetElement(paramsNoOverlap, 3, 2, 3);
    tracker.RegisterIntersection(params);
    ASSERT_FALSE(tracker.FlushNeededBeforeIntersection(paramsNoOverlap));
    tracker.Reset();
    tracker.RegisterIntersection(params);
    ASSERT_TRUE(tracker.FlushNeededBeforeIntersection(paramsOverlap));
}

TEST_F(qnvMoveIntersectionFlushingTests, TestElementOffset)
{
    MoveIntersectionFlushTracker tracker(10);
    MoveIntersectionFlushTracker::Description params = CreateParameters(zConstMove);
    SetElement(params, 1, 0, 2);
    MoveIntersectionFlushTracker::Description paramsHigh = CreateParameters(zConstMove);
    SetElement(paramsHigh, 2, 3, 4);
    tracker.RegisterIntersection(params);
    paramsHigh.offset = 0.0f;
    EXPECT_FALSE(tracker.FlushNeededBeforeIntersection(paramsHigh));
    // The answers fit a box widened by the offset at both ends. The range 3 to 4 then starts at
    // 2.9 with 0.1, still above the registered top of 2, and at 1 with 2.0, which overlaps.
    paramsHigh.offset = 0.1f;
    ASSERT_FALSE(tracker.FlushNeededBeforeIntersection(paramsHigh));
    paramsHigh.offset = 2.0f;
    ASSERT_TRUE(tracker.FlushNeededBeforeIntersection(paramsHigh));

    tracker.Reset();
    tracker.RegisterIntersection(params);
    SetElement(paramsHigh, 2, 1, 3);
    // SetElement leaves the offset alone, so the 2.0 from above has to be cleared here.
    paramsHigh.offset = 0.0f;
    EXPECT_TRUE(tracker.FlushNeededBeforeIntersection(paramsHigh));
    // A negative offset shrinks the range: 1 to 3 becomes the single height 2, which only touches.
    // With -10 the ends pass each other, and such an inverted range must not count as an overlap.
    paramsHigh.offset = -1.0f;
    ASSERT_FALSE(tracker.FlushNeededBeforeIntersection(paramsHigh));
    paramsHigh.offset = -10.0f;
    ASSERT_FALSE(tracker.FlushNeededBeforeIntersection(paramsHigh));
}

TEST_F(qnvMoveIntersectionFlushingTests, TestRapid)
{
    MoveIntersectionFlushTracker tracker(10);
    MoveIntersectionFlushTracker::Description params = CreateParameters(zConstMove);
    // Forces the flush by itself: the tracker is empty, and TestOnEmpty shows that the same move
    // needs none without this flag.
    params.flushCheck = true;
    ASSERT_TRUE(tracker.FlushNeededBeforeIntersection(params));
}
} // namespace Ardeval
