// The motion types the motion record carries: the maps' counts, ids and
// errors, the result's flags as the records added to it set them, and the
// motions' archive layout.
#include "persistence/RecordsTestSupport.h"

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

// One qnMotions object is built up step by step, so the order matters: the later frame counts rely
// on which ids the earlier calls set or replaced.
TEST(RecordingMotions, MapsCountsIdsAndErrors)
{
    qnMotions motions;
    EXPECT_EQ(motions.GetMaxFrameCount(), 0);
    motions.toolMotions.SetMotion(1, AlongTheLine({0, 1, 2}));
    motions.toolMotions.SetMotion(2, AlongTheLine({0, 1, 2, 3, 4}));
    motions.meshMotions.SetMotion(3, AlongTheLine({0, 1, 2, 3}));
    // The maximum runs over both maps: the tool motions have 3 and 5 frames and the mesh motion
    // has 4, so the whole gives 5 while the mesh map alone gives 4.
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
    // Tool id 1 has shrunk to one frame and mesh id 11 has none, but tool id 2 still holds five
    // frames and keeps the maximum at 5.
    EXPECT_EQ(motions.GetMaxFrameCount(), 5);

    try
    {
        // Id 7 was never set. Reading must throw here, unlike SetRapid above, which creates the
        // missing entry.
        motions.toolMotions.GetMotion(7);
        ADD_FAILURE() << "no throw";
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(e.GetMessage(), misc::qnstring(L"There is no motion defined for id: 7"));
    }

    qnMotionMap map;
    // The ids go in unsorted and one is negative; GetIds has to give them back in ascending order,
    // -1 first.
    for (const std::int32_t id : {9, -1, 4})
        map.SetMotion(id, qnMotion());
    // The 100 put in beforehand shows that GetIds replaces the vector's content and does not
    // append to it.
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
    // Both ends of the range are tried: 3 is one past the last of the three frames, -1 lies before
    // the first.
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
    // No collision flag together with removed material must raise the cut flag alone.
    cutOnly.collisionFlags = 0;
    cutOnly.materialRemoved = true;
    result.AddToolResult(cutOnly);
    EXPECT_TRUE(result.GetCut());
    EXPECT_FALSE(result.GetCollided());
    EXPECT_FALSE(result.GetMeshCollided());

    Ardeval::qnvMoveReport collided;
    // Any change of the cut flag would show here: this report collides but removes nothing, so a
    // result that took over the latest report would lose the earlier cut.
    collided.collisionFlags = 4;
    collided.materialRemoved = false;
    result.AddToolResult(collided);
    EXPECT_TRUE(result.GetCut()) << "never cleared by a later record";
    EXPECT_TRUE(result.GetCollided());

    // The braces zero every field, so the mesh id set next is the only content that differs from
    // an empty record.
    Ardeval::MeshCollisionRecord mesh{};
    mesh.meshId = 5;
    result.AddMeshCollision(mesh);
    result.SetLastSimulatedFrameIdx(3);
    EXPECT_TRUE(result.GetMeshCollided());
    EXPECT_EQ(result.GetToolResults().size(), 2u);
    ASSERT_EQ(result.GetMeshCollisions().size(), 1u);
    EXPECT_EQ(result.GetMeshCollisions()[0].meshId, 5);

    // Everything is non-empty at this point, with three flags, two tool results, one mesh record
    // and index 3, so each check below would notice a member that Reset leaves behind.
    result.Reset();
    EXPECT_FALSE(result.GetCut() || result.GetCollided() || result.GetMeshCollided());
    EXPECT_TRUE(result.GetToolResults().empty() && result.GetMeshCollisions().empty());
    EXPECT_EQ(result.GetLastSimulatedFrameIdx(), 0);
}
} // namespace recording_motions_test

namespace motionrecords_test
{
using namespace recordstest;
using ArdevalUtil::qnMotion;
using ArdevalUtil::qnMotions;
using ArdevalUtil::qnSimulateMotionOptions;

// All components are exact binary fractions, which lets the tests compare bit for bit. The
// quaternion is of unit length, since four times 0.25 gives 1.
const Frame kMotionFrame(Point(1.5f, -2.0f, 3.25f), Quat(0.5f, 0.5f, -0.5f, 0.5f));

// One tool motion of one frame under id 3, no mesh motion, then the options.
testsupport::ByteBuilder MotionBytes(std::uint32_t motionVersion, bool withRapid, bool rapid, bool stop)
{
    // The expected bytes are put together by hand, independent of the archive classes. The order
    // of the calls is the layout itself, so moving one shifts everything after it.
    testsupport::ByteBuilder b;
    b.Bytes({'Q', 'N', 'V', 'L', 0x72, 0x03, 0, 0, 1});
    b.Byte(0).UInt32(0);              // the motions' class preamble
    b.Byte(0).UInt32(0);              // the map's
    b.Byte(0).UInt32(0);              // the std::map's
    b.Size(1).UInt32(0);              // its count, item version
    b.Byte(0).UInt32(0);              // the pair's preamble
    b.Int32(3);                       // the id
    b.Byte(0).UInt32(motionVersion);  // the motion's
    b.Byte(0).UInt32(0);              // the frame vector's
    b.Size(1).UInt32(0);              // count, item version
    Frame0(b, kMotionFrame, true);
    // The flag's byte belongs to motion version 1 only. Callers must keep withRapid in step with
    // motionVersion, or the reader takes the following bytes one place off.
    if (withRapid)
        b.Byte(rapid ? 1 : 0);
    // The mesh map is of the same type as the tool map. Boost writes a type's class information
    // once per archive, so only the count and the item version appear here, without a preamble.
    b.Size(0).UInt32(0);              // the empty mesh map
    b.Byte(0).UInt32(0);              // the options' preamble
    b.Byte(stop ? 1 : 0);
    return b;
}

TEST(RecordingMotions, MotionsAndOptionsHaveTheirByteLayoutAndRoundTrip)
{
    qnMotions motions;
    // Id, frame and flag have to match what MotionBytes writes, because its bytes are the expected
    // value below.
    motions.toolMotions.SetMotion(3, qnMotion({kMotionFrame}, true));
    qnSimulateMotionOptions options;
    options.stopOnCollision = true;
    const Bytes bytes = Written([&](misc::qnBOBoostArchive& archive) {
        archive << motions;
        archive << options;
    });
    EXPECT_EQ(MotionBytes(1, true, true, true).Get(), bytes);

    qnMotions back;
    qnSimulateMotionOptions backOptions;
    const auto stream = StreamOf(bytes);
    {
        misc::qnBIBoostArchive archive(stream.get());
        archive >> back;
        archive >> backOptions;
    }
    // Nothing left over means that the reader consumed exactly what the writer produced. The
    // archive's scope has ended by then, so it can take no more from the stream.
    EXPECT_EQ(0u, stream->GetRemainingBytes());
    EXPECT_TRUE(backOptions.stopOnCollision);
    EXPECT_TRUE(back.meshMotions.IsEmpty());
    ASSERT_EQ(1, back.toolMotions.GetMotion(3).GetFrameCount());
    EXPECT_TRUE(back.toolMotions.GetMotion(3).IsRapid());
    ExpectSameBits(kMotionFrame, back.toolMotions.GetMotion(3).GetFrame(0));
}

TEST(RecordingMotions, AMotionOfClassVersionZeroReadsWithoutRapid)
{
    const auto stream = StreamOf(MotionBytes(0, false, false, false).Get());
    qnMotions back;
    qnSimulateMotionOptions options;
    // The option starts as true while the bytes hold false, so the check below proves that it was
    // read and not just left at its initial value.
    options.stopOnCollision = true;
    {
        misc::qnBIBoostArchive archive(stream.get());
        archive >> back;
        archive >> options;
    }
    // A reader that expected a rapid byte in version 0 would take one byte too many and run short
    // at the options.
    EXPECT_EQ(0u, stream->GetRemainingBytes());
    EXPECT_FALSE(options.stopOnCollision);
    ASSERT_EQ(1, back.toolMotions.GetMotion(3).GetFrameCount());
    EXPECT_FALSE(back.toolMotions.GetMotion(3).IsRapid());
    ExpectSameBits(kMotionFrame, back.toolMotions.GetMotion(3).GetFrame(0));
}

TEST(RecordingMotions, ATruncatedMotionArchiveIsRefused)
{
    Bytes bytes = MotionBytes(1, true, false, false).Get();
    // The first cut keeps the nine head bytes and one byte of the first class preamble, the second
    // falls midway, and the last removes only the options' single byte.
    for (const std::size_t cut : {std::size_t(10), bytes.size() / 2, bytes.size() - 1})
    {
        const auto stream = StreamOf(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        qnMotions back;
        qnSimulateMotionOptions options;
        bool refused = false;
        try
        {
            misc::qnBIBoostArchive archive(stream.get());
            archive >> back;
            // Reading the options is needed for the longest cut, where the motions are still
            // complete and only this read runs out of data.
            archive >> options;
        }
        catch (const std::exception&)
        {
            refused = true;
        }
        catch (const misc::qnException&)
        {
            refused = true;
        }
        EXPECT_TRUE(refused) << cut;
    }
}
} // namespace motionrecords_test
