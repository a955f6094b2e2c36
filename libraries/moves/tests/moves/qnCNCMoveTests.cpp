/*
 * Checks the move classes from the base kind up to the six-axis kind: defaults, weighted
 * interpolation between two moves, visitor dispatch and copying. A six-axis move stores its side
 * direction as an angle about its axis, so the two conversion functions between side and angle are
 * tested first on their own. The later tests of the six-axis orientation setter then use them to
 * read back the side. Failures are checked by code and text, and for that setter also by the move
 * keeping its old values.
 */
#include "BinaryTestSupport.h"

#include <moves/qnCNCMove.h>

#include <misc/qnConstants.h>

#include <cadcam/qncadcamCodes.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qn_cnc_move_tests
{
namespace
{
using cadcam::qn3axMove;
using cadcam::qn5axMove;
using cadcam::qn6axMove;
using cadcam::qnCNCMove;
using P = cadcam::qnTPoint3d<double>;
using bintest::ExpectError;
using misc::kPi;

void ExpectNear(const P& actual, const P& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Fills each base field through its setter. The setter keeps the axis length as given, so callers
// can pass axes that are not of unit length.
qnCNCMove Move(const P& position, const P& orientation, double feed, bool rapid, std::int32_t code,
               double stamp)
{
    qnCNCMove move;
    move.SetPosition(position);
    move.SetOrientation(orientation);
    move.SetFeedRate(feed);
    move.SetRapid(rapid);
    move.SetMoveCode(code);
    move.SetStamp(stamp);
    return move;
}

TEST(CNCMove, DefaultsOfEveryKind)
{
    const qn6axMove move;
    EXPECT_EQ(move.GetPosition(), P(0, 0, 0));
    EXPECT_EQ(move.GetOrientation(), P(0, 0, 1));
    EXPECT_EQ(move.GetFeedRate(), 0.0);
    EXPECT_FALSE(move.IsRapid());
    EXPECT_EQ(move.GetMoveCode(), 0);
    EXPECT_EQ(move.GetStamp(), 0.0);
    EXPECT_EQ(move.GetReservedCount(), 1);
    EXPECT_EQ(move.GetAuxiliaryDirection(), P(0, 0, 0));
    EXPECT_FALSE(move.HasAuxiliaryData());
    // The value -1e308 marks a move without a rotation angle; 0 cannot do so because it is a valid
    // angle.
    EXPECT_EQ(move.GetRotationAngle(), -1e308);
    EXPECT_FALSE(move.HasRotationAngle());

    // The plain setter keeps a non-unit axis as given.
    qn5axMove five;
    five.SetOrientation(P(0, 3, 4));
    EXPECT_EQ(five.GetOrientation(), P(0, 3, 4));
    // The direction alone does not count as auxiliary data. Setting the point is what turns
    // HasAuxiliaryData on, so a caller that sets just the direction still has a move without such
    // data.
    five.SetAuxiliaryDirection(P(1, 0, 0));
    EXPECT_FALSE(five.HasAuxiliaryData());
    five.SetAuxiliaryPoint(P(1, 2, 3));
    EXPECT_TRUE(five.HasAuxiliaryData());
}

TEST(CNCMove, InterpolationOfFeedRapidCodeAndStamp)
{
    struct Case
    {
        const char* name;
        bool rapid1;
        bool rapid2;
        double feed1;
        double feed2;
        double expectedFeed;
        bool expectedRapid;
    };
    // When exactly one move is rapid, its feed is ignored and the result takes the feed of the
    // other, 100, whatever the weights. Otherwise the feeds are weighted: 0.5 * 100 + 0.5 * 500 =
    // 300. The result is rapid only if both moves are.
    const Case cases[] = {
        {"rapid then feed move", true, false, 500, 100, 100, false},
        {"feed move then rapid", false, true, 100, 500, 100, false},
        {"two feed moves", false, false, 100, 500, 300, false},
        {"two rapid moves", true, true, 100, 500, 300, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qnCNCMove m1 = Move(P(0, 0, 0), P(0, 0, 1), c.feed1, c.rapid1, 5, 2);
        const qnCNCMove m2 = Move(P(2, 4, 6), P(0, 0, 1), c.feed2, c.rapid2, 9, 4);
        const qnCNCMove mid(0.5, m1, 0.5, m2);
        EXPECT_EQ(mid.GetFeedRate(), c.expectedFeed);
        EXPECT_EQ(mid.IsRapid(), c.expectedRapid);
        EXPECT_EQ(mid.GetPosition(), P(1, 2, 3));
        // The stamp is weighted like the position, 0.5 * 2 + 0.5 * 4 = 3, while the code is taken
        // from the second move because codes cannot be averaged.
        EXPECT_EQ(mid.GetStamp(), 3.0);
        EXPECT_EQ(mid.GetMoveCode(), 9);
    }

    // The second move's code even when it has no weight.
    const qnCNCMove m1 = Move(P(1, 1, 1), P(0, 0, 1), 10, false, 5, 1);
    const qnCNCMove m2 = Move(P(2, 2, 2), P(0, 0, 1), 20, false, 9, 2);
    // A three-axis move can be built from two base moves. With weights 1 and 0 the position and
    // feed are those of the first move.
    const qn3axMove first(1.0, m1, 0.0, m2);
    EXPECT_EQ(first.GetMoveCode(), 9);
    EXPECT_EQ(first.GetReservedCount(), 1);
    EXPECT_EQ(first.GetPosition(), P(1, 1, 1));
    EXPECT_EQ(first.GetFeedRate(), 10.0);
}

TEST(CNCMove, InterpolatedAxisIsNormalisedAndAZeroSumIsRefused)
{
    const qnCNCMove up = Move(P(), P(0, 0, 1), 0, false, 0, 0);
    const qnCNCMove down = Move(P(), P(0, 0, -1), 0, false, 0, 0);
    // Equal weights on opposite axes add up to (0, 0, 0), which has no direction to normalise, so
    // the constructor throws.
    ExpectError([&] { qnCNCMove mid(0.5, up, 0.5, down); }, cadcam::kCantNormalizeNullVector,
                L"Can't normalize null vector.");
    // Here the sum is (0, 0, 0.75 - 0.25) = (0, 0, 0.5), which is scaled back to unit length.
    EXPECT_EQ(qnCNCMove(0.75, up, 0.25, down).GetOrientation(), P(0, 0, 1));

    const qnCNCMove x = Move(P(), P(2, 0, 0), 0, false, 0, 0);
    const qnCNCMove y = Move(P(), P(0, 2, 0), 0, false, 0, 0);
    // The inputs have length 2 and are not normalised beforehand: their weighted sum is (1, 1, 0),
    // and dividing by its length gives sqrt(0.5) for x and y.
    ExpectNear(qnCNCMove(0.5, x, 0.5, y).GetOrientation(), P(std::sqrt(0.5), std::sqrt(0.5), 0));
}

TEST(CNCMove, FiveAxisAuxiliaryDataAndIds)
{
    qn5axMove with;
    with.SetAuxiliaryPoint(P(2, 0, 0));
    with.SetAuxiliaryDirection(P(0, 2, 0));
    with.SetAuxiliaryId(7);
    qn5axMove without;
    without.SetAuxiliaryId(7);

    // If just one of the moves has auxiliary data, the result has none, in either order. The
    // shared id 7 is dropped too, and the direction becomes (0, 0, 1) rather than a mix of the
    // two.
    for (const auto& order : {std::make_pair(&with, &without), std::make_pair(&without, &with)})
    {
        const qn5axMove mixed(0.5, *order.first, 0.5, *order.second);
        EXPECT_EQ(mixed.GetAuxiliaryPoint(), P(0, 0, 0));
        EXPECT_EQ(mixed.GetAuxiliaryDirection(), P(0, 0, 1));
        EXPECT_EQ(mixed.GetAuxiliaryId(), 0u);
        EXPECT_FALSE(mixed.HasAuxiliaryData());
    }

    struct Case
    {
        std::uint64_t id1;
        std::uint64_t id2;
        std::uint64_t expected;
    };
    // Ids are labels and are not averaged: 7 and 8 give 0, and an id survives only when both moves
    // carry it.
    for (const Case& c : {Case{7, 8, 0}, Case{7, 7, 7}})
    {
        SCOPED_TRACE(c.id2);
        qn5axMove other;
        other.SetAuxiliaryPoint(P(4, 0, 0));
        other.SetAuxiliaryDirection(P(0, 4, 0));
        other.SetAuxiliaryId(c.id2);
        with.SetAuxiliaryId(c.id1);
        const qn5axMove mid(0.5, with, 0.5, other);
        EXPECT_TRUE(mid.HasAuxiliaryData());
        // The point is 0.5 * 2 + 0.5 * 4 = 3 along x. The direction follows the same sum along y
        // and keeps its length of 3.
        EXPECT_EQ(mid.GetAuxiliaryId(), c.expected);
        // Interpolated, not normalised.
        EXPECT_EQ(mid.GetAuxiliaryPoint(), P(3, 0, 0));
        EXPECT_EQ(mid.GetAuxiliaryDirection(), P(0, 3, 0));
    }
}

TEST(CNCMove, SideFromUpAndAngleExamples)
{
    struct Case
    {
        P up;
        double angle;
        P side;
    };
    // Angle 0 gives a reference side that depends on the axis: x for an axis along z, and -z for
    // an axis along x. A quarter turn moves that side right-handed about the axis to up cross
    // side, which is y in both cases.
    const Case cases[] = {
        {P(0, 0, 1), 0, P(1, 0, 0)},       {P(0, 0, 1), kPi / 2, P(0, 1, 0)}, {P(1, 0, 0), 0, P(0, 0, -1)},
        {P(1, 0, 0), kPi / 2, P(0, 1, 0)}, {P(0, 0, -1), 0, P(1, 0, 0)},      {P(0, 0, 1), kPi, P(-1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.up.x << " " << c.up.y << " " << c.up.z << " / " << c.angle);
        ExpectNear(cadcam::SideFromUpAndAngle(c.up, c.angle), c.side);
    }
}

// Every unit axis of a grid and every angle of [-pi, pi] comes back.
TEST(CNCMove, SideAndAngleAreInverseFunctions)
{
    // The list holds both poles and axes 1e-3 away from them, since an axis along z has no azimuth
    // to derive a reference side from.
    const double polars[] = {0, 1e-3, 0.4, 1.1, kPi / 2, 2.2, 3.0, kPi - 1e-3, kPi};
    const double azimuths[] = {0, 0.7, 1.9, kPi, 4.1, 5.5};
    for (double polar : polars)
        for (double azimuth : azimuths)
        {
            const P up(std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth),
                       std::cos(polar));
            for (int step = 0; step <= 16; ++step)
            {
                // Seventeen angles in steps of pi / 8. Dividing by 16 is exact in binary, so the
                // last one is exactly kPi and passes the range check.
                const double angle = -kPi + step * (2 * kPi / 16);
                SCOPED_TRACE(testing::Message()
                             << "polar " << polar << " azimuth " << azimuth << " angle " << angle);
                const P side = cadcam::SideFromUpAndAngle(up, angle);
                EXPECT_NEAR(side.GetLength(), 1.0, 1e-13);
                EXPECT_NEAR(side.Dot(up), 0.0, 1e-13);
                const double back = cadcam::AngleFromUpAndSide(up, side);
                // -pi and pi are one direction.
                const double difference = std::remainder(back - angle, 2 * kPi);
                EXPECT_NEAR(difference, 0.0, 1e-9);
            }
        }
}

TEST(CNCMove, SideAndAngleRefuseBadInput)
{
    using cadcam::AngleFromUpAndSide;
    using cadcam::SideFromUpAndAngle;
    EXPECT_NO_THROW(SideFromUpAndAngle(P(0, 0, 1), misc::kPi));
    EXPECT_NO_THROW(SideFromUpAndAngle(P(0, 0, 1), -misc::kPi));
    // Both ends of the range are allowed; 3.1416 is past pi by about 7e-6 and is already refused.
    ExpectError([] { SideFromUpAndAngle(P(0, 0, 1), 3.1416); }, 0, L"angle bigger than pi");
    ExpectError([] { SideFromUpAndAngle(P(0, 0, 1), -3.1416); }, 0, L"angle smaller than -pi");
    ExpectError([] { SideFromUpAndAngle(P(0, 0, 2), 0); }, 0, L"up not normalized");

    // A zero side means "no angle", whatever the axis.
    EXPECT_EQ(AngleFromUpAndSide(P(0, 0, 5), P(0, 0, 0)), -1e308);
    // A side this short counts as zero. That test comes before the check of the axis, which is why
    // an axis of length 5 raises no error here.
    EXPECT_EQ(AngleFromUpAndSide(P(0, 0, 5), P(1e-13, 0, 0)), -1e308);
    ExpectError([] { AngleFromUpAndSide(P(0, 0, 2), P(1, 0, 0)); }, 0, L"up not normalized");
    ExpectError([] { AngleFromUpAndSide(P(0, 0, 1), P(2, 0, 0)); }, 0, L"side not normalized");
    // The side has unit length, as 0.36 + 0.64 = 1, so it passes the length check and fails on its
    // dot product of 0.8 with the axis.
    ExpectError([] { AngleFromUpAndSide(P(0, 0, 1), P(0.6, 0, 0.8)); }, 0,
                L"up and side don't have right angle");
}

TEST(CNCMove, SixAxisSetOrientationKeepsTheSide)
{
    qn6axMove withoutAngle;
    // Unlike the plain setter of the five-axis move, this one normalises the axis. With no angle
    // stored there is no side to carry over, so the marker stays.
    withoutAngle.SetOrientation(P(0, 0, 2));
    EXPECT_EQ(withoutAngle.GetOrientation(), P(0, 0, 1));
    EXPECT_EQ(withoutAngle.GetRotationAngle(), -1e308);

    qn6axMove move;
    move.SetRotationAngle(0);
    // Angle 0 about z means the side (1, 0, 0). The new axis is already perpendicular to it, so
    // the side is kept and the stored angle is worked out again for the new axis.
    move.SetOrientation(P(0, 1, 1));
    ExpectNear(move.GetOrientation(), P(0, std::sqrt(0.5), std::sqrt(0.5)));
    EXPECT_NEAR(move.GetRotationAngle(), 0.0, 1e-12);
    ExpectNear(cadcam::SideFromUpAndAngle(move.GetOrientation(), move.GetRotationAngle()), P(1, 0, 0));

    // A side with a part along the new axis is projected.
    qn6axMove turned;
    turned.SetRotationAngle(kPi / 4);
    // The old side is (sqrt(0.5), sqrt(0.5), 0). Taking away its part along the new x axis leaves
    // (0, sqrt(0.5), 0), which is normalised to (0, 1, 0).
    turned.SetOrientation(P(1, 0, 0));
    ExpectNear(cadcam::SideFromUpAndAngle(turned.GetOrientation(), turned.GetRotationAngle()), P(0, 1, 0));
}

TEST(CNCMove, SixAxisSetOrientationRefusedLeavesTheMoveAsItWas)
{
    struct Case
    {
        const char* name;
        double angle;
        P axis;
        std::int32_t code;
        const wchar_t* text;
    };
    // Angle 0 gives the side (1, 0, 0), so projecting it against an axis along x leaves a null
    // vector. The angle 4.0 can be stored without complaint, and its range is checked only when
    // the setter needs the side.
    const Case cases[] = {
        {"new axis parallel to the old side", 0, P(1, 0, 0), cadcam::kCantNormalizeNullVector,
         L"Can't normalize null vector."},
        {"zero axis", 0, P(0, 0, 0), cadcam::kCantNormalizeNullVector, L"Can't normalize null vector."},
        {"zero axis without angle", -1e308, P(0, 0, 0), cadcam::kCantNormalizeNullVector,
         L"Can't normalize null vector."},
        {"stored angle out of range", 4.0, P(0, 1, 0), 0, L"angle bigger than pi"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qn6axMove move;
        move.SetRotationAngle(c.angle);
        ExpectError([&] { move.SetOrientation(c.axis); }, c.code, c.text);
        // The setter must finish its calculations before it stores anything; writing the axis
        // first would leave a new axis with an angle that belongs to the old one.
        EXPECT_EQ(move.GetOrientation(), P(0, 0, 1));
        EXPECT_EQ(move.GetRotationAngle(), c.angle);
    }
}

// Records which slot a move reached.
class KindRecorder : public cadcam::qnCNCMoveVisitor
{
public:
    using cadcam::qnCNCMoveVisitor::Visit;
    // These overrides would hide the remaining Visit overloads of the base class without the using
    // declaration above.
    void Visit(const qn6axMove&) override { kinds.push_back("6"); }
    void Visit(const qn5axMove&) override { kinds.push_back("5"); }
    void Visit(const qn3axMove&) override { kinds.push_back("3"); }
    void Visit(const qnCNCMove&) override { kinds.push_back("base"); }
    std::vector<std::string> kinds;
};

TEST(CNCMove, VisitorsDispatchOnTheKind)
{
    qnCNCMove base;
    qn3axMove three;
    qn5axMove five;
    qn6axMove six;
    KindRecorder recorder;
    for (qnCNCMove* move : {&base, static_cast<qnCNCMove*>(&three), static_cast<qnCNCMove*>(&five),
                            static_cast<qnCNCMove*>(&six)})
    {
        // The non-const and the const AcceptVisitor must reach the same slot, so each move leaves
        // two equal entries.
        move->AcceptVisitor(recorder);
        static_cast<const qnCNCMove*>(move)->AcceptVisitor(recorder);
    }
    EXPECT_EQ(recorder.kinds, (std::vector<std::string>{"base", "base", "3", "3", "5", "5", "6", "6"}));

    // A visitor that overrides nothing throws for each of the four kinds, so a forgotten override
    // shows up as an error and is not skipped silently.
    cadcam::qnCNCMoveVisitor plain;
    for (const qnCNCMove* move : {static_cast<const qnCNCMove*>(&base), static_cast<const qnCNCMove*>(&three),
                                  static_cast<const qnCNCMove*>(&five), static_cast<const qnCNCMove*>(&six)})
        ExpectError([&] { move->AcceptVisitor(plain); }, cadcam::kVisitorsMethodVisitIsNotImplemented2022,
                    L"Visitor's method 'Visit' is not implemented.");
}

TEST(CNCMove, CopiesKeepEveryField)
{
    qn6axMove source;
    source.SetPosition(P(1, 2, 3));
    source.SetRotationAngle(0.5);
    source.SetAuxiliaryPoint(P(4, 5, 6));
    source.SetAuxiliaryId(11);
    source.SetMoveCode(3);
    source.SetStamp(8);
    // The values set above belong to different levels of the class, and the copy must carry them
    // all, including the flag that auxiliary data is present.
    const qn6axMove copy(source);
    EXPECT_EQ(copy.GetPosition(), P(1, 2, 3));
    EXPECT_EQ(copy.GetRotationAngle(), 0.5);
    EXPECT_EQ(copy.GetAuxiliaryPoint(), P(4, 5, 6));
    EXPECT_EQ(copy.GetAuxiliaryId(), 11u);
    EXPECT_TRUE(copy.HasAuxiliaryData());
    EXPECT_EQ(copy.GetMoveCode(), 3);
    EXPECT_EQ(copy.GetStamp(), 8.0);
}
} // namespace
} // namespace qn_cnc_move_tests
