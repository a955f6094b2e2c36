#include <qnArdevalUtil/qnMotion.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace motion_test
{
using namespace ArdevalUtil;
using Frame = MATH::Frame<float>;
using P = cadcam::qnTPoint3d<float>;

namespace
{
qnMotion Along(std::initializer_list<float> xs, bool rapid = false)
{
    std::vector<Frame> frames;
    for (const float x : xs)
        frames.emplace_back(P(x, 2.0f * x, 5.0f), MATH::Quaternion<float>());
    return qnMotion(frames, rapid);
}
} // namespace

TEST(Motions, MapsCountsIdsAndErrors)
{
    qnMotions motions;
    EXPECT_EQ(motions.GetMaxFrameCount(), 0);
    motions.toolMotions.SetMotion(1, Along({0, 1, 2}));
    motions.toolMotions.SetMotion(2, Along({0, 1, 2, 3, 4}));
    motions.meshMotions.SetMotion(3, Along({0, 1, 2, 3}));
    EXPECT_EQ(motions.GetMaxFrameCount(), 5);
    EXPECT_EQ(motions.meshMotions.GetMaxFrameCount(), 4);

    // A second motion under an id replaces frames and flag.
    motions.toolMotions.SetMotion(1, Along({7}, true));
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

    const qnMotion three = Along({0, 1, 2});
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

TEST(Motions, StraightLineTest)
{
    struct Case
    {
        const char* name;
        qnMotion motion;
        bool straight;
    };
    std::vector<Frame> bent = Along({0, 1, 2}).GetFrames();
    bent[1].position.z += 1e-3f;
    std::vector<Frame> still = Along({3, 3, 3}).GetFrames();
    const Case cases[] = {
        {"even", Along({0, 1, 2, 3}), true},
        {"uneven", Along({0, 1, 2, 10}), true},
        {"overshooting", Along({0, 1, 2, 30, 10}), true},
        {"two frames", Along({0, 5}), true},
        {"off the line", qnMotion(bent, false), false},
        {"standing", qnMotion(still, false), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.motion.IsStraight(0, c.motion.GetFrameCount() - 1), c.straight);
    }
    // Frame 1 has x and y in the wrong ratio.
    std::vector<Frame> skew = Along({0, 1, 2}).GetFrames();
    skew[1].position.y = 1.5f;
    EXPECT_FALSE(qnMotion(skew, false).IsStraight(0, 2));
    EXPECT_TRUE(qnMotion(skew, false).IsStraight(1, 2));
}
} // namespace motion_test
