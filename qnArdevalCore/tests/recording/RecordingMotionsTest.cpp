// The motion types the motion record carries: the maps' counts, ids and
// errors, and the result's flags as the records added to it set them.
#include <qnArdevalCore/collision/MeshCollisionRecord.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <qnArdevalUtil/qnMotion.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace recording_motions_test
{
using namespace ArdevalUtil;
using Frame = MATH::Frame<float>;
using P = cadcam::qnTPoint3d<float>;

// Frames along the line y = 2x at z 5.
qnMotion AlongTheLine(std::initializer_list<float> xs, bool rapid = false)
{
    std::vector<Frame> frames;
    for (const float x : xs)
        frames.emplace_back(P(x, 2.0f * x, 5.0f), MATH::Quaternion<float>());
    return qnMotion(frames, rapid);
}

TEST(RecordingMotions, MapsCountsIdsAndErrors)
{
    qnMotions motions;
    EXPECT_EQ(motions.GetMaxFrameCount(), 0);
    motions.toolMotions.SetMotion(1, AlongTheLine({0, 1, 2}));
    motions.toolMotions.SetMotion(2, AlongTheLine({0, 1, 2, 3, 4}));
    motions.meshMotions.SetMotion(3, AlongTheLine({0, 1, 2, 3}));
    EXPECT_EQ(motions.GetMaxFrameCount(), 5);
    EXPECT_EQ(motions.meshMotions.GetMaxFrameCount(), 4);

    // A second motion under an id replaces frames and flag.
    motions.toolMotions.SetMotion(1, AlongTheLine({7}, true));
    EXPECT_EQ(motions.toolMotions.GetMotion(1).GetFrameCount(), 1);
    EXPECT_TRUE(motions.toolMotions.GetMotion(1).IsRapid());

    // SetRapid of an absent id adds an empty motion; the count stays.
    motions.meshMotions.SetRapid(11, true);
    EXPECT_EQ(motions.meshMotions.GetMotion(11).GetFrameCount(), 0);
    EXPECT_TRUE(motions.meshMotions.GetMotion(11).IsRapid());
    EXPECT_EQ(motions.GetMaxFrameCount(), 5);

    try
    {
        motions.toolMotions.GetMotion(7);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetMessage(), misc::qnstring(L"There is no motion defined for id: 7"));
    }

    qnMotionMap map;
    for (const std::int32_t id : {9, -1, 4})
        map.SetMotion(id, qnMotion());
    std::vector<std::int32_t> ids = {100};
    map.GetIds(ids);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{-1, 4, 9}));

    try
    {
        qnMotion().GetLastFrame();
        ADD_FAILURE() << "no throw for an empty motion";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }

    const qnMotion three = AlongTheLine({0, 1, 2});
    EXPECT_EQ(three.GetFrame(2).position.x, 2.0f);
    EXPECT_EQ(three.GetLastFrame().position.x, 2.0f);
    for (const std::int32_t bad : {3, -1})
    {
        try
        {
            three.GetFrame(bad);
            ADD_FAILURE() << "no throw for " << bad;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
        }
    }
}

TEST(RecordingMotions, FlagsFollowTheAddedRecordsAndResetClearsAll)
{
    Ardeval::qnSimulateMotionResult result;
    Ardeval::qnvMoveReport cutOnly;
    cutOnly.collisionFlags = 0;
    cutOnly.materialRemoved = true;
    result.AddToolResult(cutOnly);
    EXPECT_TRUE(result.GetCut());
    EXPECT_FALSE(result.GetCollided());
    EXPECT_FALSE(result.GetMeshCollided());

    Ardeval::qnvMoveReport collided;
    collided.collisionFlags = 4;
    collided.materialRemoved = false;
    result.AddToolResult(collided);
    EXPECT_TRUE(result.GetCut()) << "never cleared by a later record";
    EXPECT_TRUE(result.GetCollided());

    Ardeval::MeshCollisionRecord mesh{};
    mesh.meshId = 5;
    result.AddMeshCollision(mesh);
    result.SetLastSimulatedFrameIdx(3);
    EXPECT_TRUE(result.GetMeshCollided());
    EXPECT_EQ(result.GetToolResults().size(), 2u);
    ASSERT_EQ(result.GetMeshCollisions().size(), 1u);
    EXPECT_EQ(result.GetMeshCollisions()[0].meshId, 5);

    result.Reset();
    EXPECT_FALSE(result.GetCut() || result.GetCollided() || result.GetMeshCollided());
    EXPECT_TRUE(result.GetToolResults().empty() && result.GetMeshCollisions().empty());
    EXPECT_EQ(result.GetLastSimulatedFrameIdx(), 0);
}
} // namespace recording_motions_test
