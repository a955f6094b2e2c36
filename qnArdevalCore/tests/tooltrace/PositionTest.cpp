/*
 * Checks small geometry helpers for positions and directions: cleaning up a direction, stepping
 * along it, testing a range of frames for collinearity and replacing a 2d direction that is almost
 * zero. Most tests run a table of inputs and expected results, with thresholds pinned by values on
 * either side of them.
 */
#include <qnArdevalCore/tooltrace/qnvPosition.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace position_test
{
using Ardeval::qnvPosition;
using P = cadcam::qnTPoint3d<float>;
using P2 = cadcam::qnTPoint2d<float>;
using Frames = std::vector<MATH::Frame<float>>;

// Tiny x and y are set to zero, and only if nothing is left does the direction become (0, 0, 1).
// The cut lies between 1e-7, which is dropped, and 1e-6, which is kept. The result isn't
// normalised: (1e-7, 0, 0.5) becomes (0, 0, 0.5).
TEST(Position, CleanUpDirection)
{
    struct Case
    {
        P in;
        P out;
    };
    const Case cases[] = {
        {P(1e-7f, -1e-7f, 0.0f), P(0, 0, 1)},   // snapped to nothing: the default axis
        {P(1e-7f, 0.0f, 0.5f), P(0, 0, 0.5f)},  // z is never snapped
        {P(0.0f, 0.0f, 1e-9f), P(0, 0, 1e-9f)}, // a tiny z survives
        {P(1e-6f, -2e-6f, 0.0f), P(1e-6f, -2e-6f, 0.0f)},
        {P(0.6f, 0.8f, 0.0f), P(0.6f, 0.8f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y << " " << c.in.z);
        qnvPosition p(P(1, 2, 3), c.in);
        p.CleanUpDirection();
        EXPECT_EQ(c.out, p.direction);
        EXPECT_EQ(P(1, 2, 3), p.position);
    }
}

TEST(Position, MovedAlongDirection)
{
    const qnvPosition p(P(1, 2, 3), P(0, 0, 1));
    // Gives back a moved copy: z goes from 3 to 3 + 2 * 1 = 5 and the direction is carried over.
    const qnvPosition moved = p.MovedAlongDirection(2.0f);
    EXPECT_EQ(P(1, 2, 5), moved.position);
    EXPECT_EQ(P(0, 0, 1), moved.direction);
    // Not a unit direction: the length scales the step.
    EXPECT_EQ(P(-1, 2, 3), qnvPosition(P(1, 2, 3), P(-2, 0, 0)).MovedAlongDirection(1.0f).position);
}

namespace
{
// The frames get a default rotation, since the tests vary only the positions.
Frames FramesAt(std::initializer_list<P> points)
{
    Frames frames;
    for (const P& p : points)
        frames.emplace_back(p, MATH::Quaternion<float>());
    return frames;
}
} // namespace

// The frames at first and last define the line, and the frames between them must lie on it.
TEST(Position, ArePositionsCollinear)
{
    struct Case
    {
        const char* name;
        Frames frames;
        int first;
        int last;
        bool collinear;
    };
    // From (1, 1, 1) to (3, 5, 7) the extent is (2, 4, 6). The middle (2, 3, 4) is off by (1, 2,
    // 3), one half in each coordinate, while 4.01 gives 3.01 / 6 and fails. A coordinate without
    // extent allows no ratio and must stay equal, as with 5 against 5.001. Points outside the
    // segment still count as on the line. A frame outside first to last has no say, such as (9, 9,
    // 9) at index 3 when last is 2.
    const Case cases[] = {
        {"diagonal", FramesAt({P(0, 0, 0), P(1, 1, 0), P(2, 2, 0)}), 0, 2, true},
        {"middle off the line", FramesAt({P(0, 0, 0), P(1, 1.1f, 0), P(2, 2, 0)}), 0, 2, false},
        {"two frames", FramesAt({P(0, 0, 0), P(5, -3, 1)}), 0, 1, true},
        {"beyond the end", FramesAt({P(0, 0, 0), P(3, 6, 9), P(1, 2, 3)}), 0, 2, true},
        {"before the start", FramesAt({P(0, 0, 0), P(-1, -2, -3), P(1, 2, 3)}), 0, 2, true},
        {"all three ratios", FramesAt({P(1, 1, 1), P(2, 3, 4), P(3, 5, 7)}), 0, 2, true},
        {"one ratio off", FramesAt({P(1, 1, 1), P(2, 3, 4.01f), P(3, 5, 7)}), 0, 2, false},
        {"constant coordinate kept", FramesAt({P(0, 5, 0), P(1, 5, 0), P(2, 5, 0)}), 0, 2, true},
        {"constant coordinate broken", FramesAt({P(0, 5, 0), P(1, 5.001f, 0), P(2, 5, 0)}), 0, 2, false},
        {"same end points", FramesAt({P(1, 1, 1), P(1, 1, 1), P(1, 1, 1)}), 0, 2, true},
        {"same end points, middle away", FramesAt({P(1, 1, 1), P(1, 2, 1), P(1, 1, 1)}), 0, 2, false},
        {"the last checked too", FramesAt({P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(9, 9, 9)}), 0, 2, true},
        {"inner range", FramesAt({P(7, 7, 7), P(0, 0, 0), P(1, 0, 0), P(2, 0, 0)}), 1, 3, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.collinear, Ardeval::ArePositionsCollinear(c.frames, c.first, c.last));
    }
}

TEST(Position, ArePositionsCollinearOutOfRange)
{
    const Frames frames = FramesAt({P(0, 0, 0), P(1, 1, 0), P(2, 2, 0)});
    // With three frames the valid indices are 0 to 2, so 3 is the first one past the end and -1
    // the first before the start.
    for (const auto& range :
         {std::pair<int, int>(0, 3), std::pair<int, int>(-1, 2), std::pair<int, int>(1, 5)})
    {
        SCOPED_TRACE(testing::Message() << range.first << " " << range.second);
        try
        {
            Ardeval::ArePositionsCollinear(frames, range.first, range.second);
            // Without this, a call that returns quietly would pass.
            ADD_FAILURE() << "no exception";
        }
        catch (const std::out_of_range& e)
        {
            // The exact text is pinned, so another bounds check with its own message fails here
            // even if it throws the same type.
            EXPECT_EQ(std::string("invalid vector<T> subscript"), e.what());
        }
    }
}

TEST(Position, GetNonZeroDirection2d)
{
    struct Case
    {
        P2 in;
        P2 out;
    };
    // Both components at 1e-6 still count as zero here, and one of 2e-6 is enough to keep the
    // direction. Lengths are kept too: (-3, 4) stays at length 5.
    const Case cases[] = {
        {P2(0, 0), P2(0, 1)},           {P2(1e-6f, -1e-6f), P2(0, 1)}, {P2(2e-6f, 0), P2(2e-6f, 0)},
        {P2(0, -1e-5f), P2(0, -1e-5f)}, {P2(-3, 4), P2(-3, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.in.x << " " << c.in.y);
        EXPECT_EQ(c.out, Ardeval::GetNonZeroDirection2d(c.in));
    }
}
} // namespace position_test
