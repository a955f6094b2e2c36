/*
 * Checks when a range of a motion's frames counts as straight, using frames on a known line and
 * copies with one frame moved off it.
 */
#include <qnArdevalUtil/qnMotion.h>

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
// Each x gives the point (x, 2x, 5), so every result lies on one line whatever the spacing; all
// orientations are the same.
qnMotion Along(std::initializer_list<float> xs, bool rapid = false)
{
    std::vector<Frame> frames;
    for (const float x : xs)
        frames.emplace_back(P(x, 2.0f * x, 5.0f), MATH::Quaternion<float>());
    return qnMotion(frames, rapid);
}
} // namespace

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
    // Spacing and direction do not matter: going to 30 and back to 10 is still straight, as is
    // standing still. A shift of 0.001 in z is not.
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
    // The line asks for (1, 2, 5) and the frame now has (1, 1.5, 5). From frame 1 to 2 only two
    // points remain, which are straight.
    skew[1].position.y = 1.5f;
    EXPECT_FALSE(qnMotion(skew, false).IsStraight(0, 2));
    EXPECT_TRUE(qnMotion(skew, false).IsStraight(1, 2));
}
} // namespace motion_test
