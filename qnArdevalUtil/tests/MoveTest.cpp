/*
 * Checks that moves give back the values they were built from, and that Accept reaches the visitor
 * overload for the move's own kind. A recorder notes which overload ran, so each kind can be told
 * by a word.
 */
#include <qnArdevalUtil/qnMove.h>

#include <gtest/gtest.h>

#include <string>

namespace move_test
{
using namespace ArdevalUtil;
using Frame = MATH::Frame<float>;
using P = cadcam::qnTPoint3d<float>;
using Q = MATH::Quaternion<float>;

namespace
{
// The slot stays empty if Accept calls no overload, which matches none of the expected words.
struct SlotRecorder : qnMoveVisitor
{
    void Visit(const qnCircularSweepMove&) override { slot = "sweep"; }
    void Visit(const qnCircularMove&) override { slot = "circular"; }
    void Visit(const qnLinearMove&) override { slot = "linear"; }
    void Visit(const qnMove&) override { slot = "plain"; }
    std::string slot;
};

// A move of no known kind.
struct OtherMove : qnMove
{
};

// Takes the base type, so the choice of overload rests on the object's real kind and not on the
// argument's static type.
std::string SlotOf(const qnMove& move)
{
    SlotRecorder recorder;
    move.Accept(recorder);
    return recorder.slot;
}
} // namespace

TEST(Moves, MembersAndVisitorSlots)
{
    const Frame a(P(1, 2, 3), Q(0.5f, 0.5f, 0.5f, 0.5f));
    const Frame b(P(4, 5, 6), Q(0, 1, 0, 0));
    const qnLinearMove linear(a, b);
    EXPECT_EQ(a.position, linear.GetStart().position);
    EXPECT_EQ(a.orientation, linear.GetStart().orientation);
    EXPECT_EQ(b.position, linear.GetEnd().position);

    // The normal has length 2 on purpose: a normalised copy would read (0, 0, -1).
    const qnCircularMove circular(a, b, P(7, 8, 9), P(0, 0, -2));
    EXPECT_EQ(b.orientation, circular.GetEnd().orientation);
    EXPECT_EQ(P(7, 8, 9), circular.GetCenter());
    EXPECT_EQ(P(0, 0, -2), circular.GetNormal()); // copied, not normalised

    // The angle keeps its sign and its size beyond a half turn: -270 is not turned into 90.
    const qnCircularSweepMove sweep(a, -270.0f, P(1, 1, 1), P(0, 1, 0), 2.5f, -0.5f);
    EXPECT_EQ(a.position, sweep.GetStart().position);
    EXPECT_EQ(-270.0f, sweep.GetSweepAngle());
    EXPECT_EQ(P(1, 1, 1), sweep.GetCenter());
    EXPECT_EQ(P(0, 1, 0), sweep.GetNormal());
    EXPECT_EQ(2.5f, sweep.GetHeightChange());
    EXPECT_EQ(-0.5f, sweep.GetRadiusChange());

    EXPECT_EQ("linear", SlotOf(linear));
    EXPECT_EQ("circular", SlotOf(circular));
    EXPECT_EQ("sweep", SlotOf(sweep));
    // OtherMove adds no Accept of its own, so the inherited one leads to the general overload.
    EXPECT_EQ("plain", SlotOf(OtherMove()));
}
} // namespace move_test
