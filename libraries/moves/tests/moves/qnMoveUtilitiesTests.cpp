/*
 * Checks the helpers that work on moves through shared base pointers, where the real kind has to
 * be found by a visitor. Copying, typed access, interpolation and comparison all depend on that
 * kind: a copy keeps it, a getter refuses the wrong one, and two moves of different kinds are
 * neither interpolated nor equal. Most failures carry code 0 and are told apart by their text,
 * while a null vector has a code of its own.
 */
#include "BinaryTestSupport.h"

#include <moves/qnMoveUtilities.h>

#include <cadcam/qncadcamCodes.h>

#include <misc/qnConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qn_move_utilities_tests
{
namespace
{
using namespace cadcam;
using P = qnTPoint3d<double>;
using bintest::ExpectError;
using qnMovesCompMethods::CompareExact;

// Builds a move of the given kind and hands its ownership to the returned pointer. Except for the
// six-axis kind, the axis is stored as given, which lets the tests create zero axes and axes of
// other lengths.
template <typename Move> qnMovePointer Make(const P& position, const P& orientation = P(0, 0, 1))
{
    Move* move = new Move();
    move->SetPosition(position);
    move->SetOrientation(orientation);
    return qnMovePointer(move);
}

// Returns the number the visitor assigns to the real kind: 1 for base, 2 for three-axis, 3 for
// five-axis and 4 for six-axis.
std::int32_t TypeOf(const qnCNCMove& move)
{
    qnMoveTypeVisitor visitor;
    move.AcceptVisitor(visitor);
    return visitor.GetMoveType();
}

TEST(MoveUtilities, DeepCopiesKeepKindAndValuesAndShareNothing)
{
    qn6axMove* six = new qn6axMove();
    six->SetPosition(P(1, 2, 3));
    six->SetAuxiliaryPoint(P(4, 5, 6));
    six->SetAuxiliaryDirection(P(0, 1, 0));
    six->SetAuxiliaryId(9);
    six->SetRotationAngle(0.25);
    qn5axMove* five = new qn5axMove();
    five->SetAuxiliaryPoint(P(7, 8, 9));
    five->SetFeedRate(12);
    // The smart pointers take over the raw moves here, so those must be fully set up by now and
    // must not be deleted by hand.
    const qnMovePointer sources[] = {qnMovePointer(six), qnMovePointer(five), Make<qn3axMove>(P(1, 0, 0)),
                                     Make<qnCNCMove>(P(0, 1, 0))};
    for (const qnMovePointer& source : sources)
    {
        SCOPED_TRACE(TypeOf(*source));
        const qnMovePointer copy = DeepCopyMove(source);
        ASSERT_FALSE(copy.IsNull());
        EXPECT_NE(copy.Get(), source.Get());
        EXPECT_EQ(TypeOf(*copy), TypeOf(*source));
        EXPECT_EQ(copy->GetPosition(), source->GetPosition());
        EXPECT_EQ(copy->GetFeedRate(), source->GetFeedRate());
    }

    const qnMovePointer copy = DeepCopyMove(sources[0]);
    // The static cast relies on the loop above, which has checked that a copy keeps its kind; on a
    // base move it would be undefined behaviour.
    const qn6axMove& copied = static_cast<const qn6axMove&>(*copy);
    EXPECT_EQ(copied.GetAuxiliaryPoint(), P(4, 5, 6));
    EXPECT_EQ(copied.GetAuxiliaryDirection(), P(0, 1, 0));
    EXPECT_EQ(copied.GetAuxiliaryId(), 9u);
    EXPECT_EQ(copied.GetRotationAngle(), 0.25);
    // Changing the copy must not reach the source, which shows that the two have separate storage.
    copy->SetPosition(P(9, 9, 9));
    EXPECT_EQ(sources[0]->GetPosition(), P(1, 2, 3));

    // The visitor empties its output first.
    qnMovePointer output = Make<qnCNCMove>(P());
    qnMoveDeepCopy visitor(output);
    // The constructor alone has cleared the pointer, before any move was visited. A caller must
    // not expect the old move to survive when no visit follows.
    EXPECT_TRUE(output.IsNull());
    ExpectError([] { DeepCopyMove(qnMovePointer()); }, 0, L"Accessing QN_NULL pointer");
}

TEST(MoveUtilities, TypedGettersCheckTheVisitedKind)
{
    qnMoveTypeAndDataVisitor unvisited;
    // Type 0 means that nothing has been visited yet, and the getters refuse it like a wrong kind.
    EXPECT_EQ(unvisited.GetMoveType(), 0);
    ExpectError([&] { unvisited.GetCNCMove(); }, 0, L"Invalid Move Type");

    qn3axMove three;
    three.SetPosition(P(1, 2, 3));
    qnMoveTypeAndDataVisitor visitor;
    three.AcceptVisitor(visitor);
    EXPECT_EQ(visitor.GetMoveType(), 2);
    EXPECT_EQ(visitor.Get3axMove().GetPosition(), P(1, 2, 3));
    // A three-axis move is also a base move in C++, but the getter wants the exact kind and does
    // not hand it out as its base class.
    ExpectError([&] { visitor.GetCNCMove(); }, 0, L"Invalid Move Type");
    ExpectError([&] { visitor.Get5axMove(); }, 0, L"Invalid Move Type");

    EXPECT_EQ(TypeOf(qnCNCMove()), 1);
    EXPECT_EQ(TypeOf(qn5axMove()), 3);
    EXPECT_EQ(TypeOf(qn6axMove()), 4);
}

TEST(MoveUtilities, InterpolationNeedsOneKindOtherThanSixAxis)
{
    ExpectError([] { InterpolateMoves(qnMovePair(Make<qnCNCMove>(P()), Make<qn3axMove>(P())), 0.5, 0.5); }, 0,
                L"Mixed move type defined");
    // Two six-axis moves are of one kind and so pass the check for mixed kinds, but that kind has
    // no interpolation and ends in the error for an undefined type.
    ExpectError([] { InterpolateMoves(qnMovePair(Make<qn6axMove>(P()), Make<qn6axMove>(P())), 0.5, 0.5); }, 0,
                L"Undefined move type");
    ExpectError([] { InterpolateMoves(qnMovePair(qnMovePointer(), Make<qn3axMove>(P())), 0.5, 0.5); }, 0,
                L"Accessing QN_NULL pointer");

    const qnMovePair pair(Make<qn3axMove>(P(0, 0, 0)), Make<qn3axMove>(P(4, 0, 0)));
    // Step 1 of 4 weights the second move with 1/4 and the first with 3/4: 0.75 * 0 + 0.25 * 4 =
    // 1.
    const qnMovePointer at = InterpolateMovesAt(pair, 1, 4);
    EXPECT_EQ(TypeOf(*at), 2);
    EXPECT_EQ(at->GetPosition(), P(1, 0, 0));

    qn5axMove* first = new qn5axMove();
    first->SetAuxiliaryPoint(P(4, 0, 0));
    qn5axMove* second = new qn5axMove();
    second->SetAuxiliaryPoint(P(8, 0, 0));
    // With the same weights the auxiliary points give 0.75 * 4 + 0.25 * 8 = 5, so the five-axis
    // data is interpolated too.
    const qnMovePointer five =
        InterpolateMovesAt(qnMovePair(qnMovePointer(first), qnMovePointer(second)), 1, 4);
    EXPECT_EQ(TypeOf(*five), 3);
    EXPECT_EQ(static_cast<const qn5axMove&>(*five).GetAuxiliaryPoint(), P(5, 0, 0));
}

TEST(MoveUtilities, ExactComparisonTolerances)
{
    struct Case
    {
        const char* name;
        qnMovePointer first;
        qnMovePointer second;
        double distance;
        double cosine;
        bool expected;
    };
    // A unit axis tilted by 1 degree from z towards x. Its cosine with z is about 0.99985, between
    // cos 2 degrees (0.99939) and cos 0.5 degrees (0.99996).
    const P tilted(std::sin(misc::kDegToRad), 0, std::cos(misc::kDegToRad));
    // The distance must be strictly below the tolerance, so tolerance 0 refuses even identical
    // positions. The last number is the smallest cosine allowed between the axes: a larger value
    // is stricter. Axis lengths do not matter, since (0, 0, 3) and (0, 0, 0.5) have the cosine 1.
    const Case cases[] = {
        {"0.5 apart, tolerance 0.6", Make<qnCNCMove>(P()), Make<qnCNCMove>(P(0.5, 0, 0)), 0.6, 0.5, true},
        {"0.5 apart, tolerance 0.5", Make<qnCNCMove>(P()), Make<qnCNCMove>(P(0.5, 0, 0)), 0.5, 0.5, false},
        {"same place, tolerance 0", Make<qnCNCMove>(P()), Make<qnCNCMove>(P()), 0, 0.5, false},
        {"base and 3-axis", Make<qnCNCMove>(P()), Make<qn3axMove>(P()), 1, 0.5, false},
        {"3-axis and base", Make<qn3axMove>(P()), Make<qnCNCMove>(P()), 1, 0.5, false},
        {"3-axis and 5-axis", Make<qn3axMove>(P()), Make<qn5axMove>(P()), 1, 0.5, false},
        {"5-axis pair", Make<qn5axMove>(P()), Make<qn5axMove>(P(0.1, 0, 0)), 1, 0.5, true},
        {"axes 1 degree apart, cos 2 degrees", Make<qn3axMove>(P()), Make<qn3axMove>(P(), tilted), 1,
         std::cos(2 * misc::kDegToRad), true},
        {"axes 1 degree apart, cos 0.5 degrees", Make<qn3axMove>(P()), Make<qn3axMove>(P(), tilted), 1,
         std::cos(0.5 * misc::kDegToRad), false},
        {"axes of different length", Make<qn3axMove>(P(), P(0, 0, 3)), Make<qn3axMove>(P(), P(0, 0, 0.5)), 1,
         0.99, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompareExact(*c.first, *c.second, c.distance, c.cosine), c.expected);
    }

    // Feed, rapid flag, stamp, code and the auxiliary data are not compared.
    qn5axMove a;
    qn5axMove b;
    b.SetFeedRate(5);
    b.SetRapid(true);
    b.SetStamp(3);
    b.SetMoveCode(2);
    b.SetAuxiliaryPoint(P(9, 9, 9));
    EXPECT_TRUE(CompareExact(a, b, 0.1, 0.5));
}

TEST(MoveUtilities, ComparisonThrowsForZeroAxesAndMissingAngles)
{
    // The zero axis is stored without an error and throws only when the comparison needs its
    // direction.
    ExpectError([] { CompareExact(*Make<qn3axMove>(P()), *Make<qn3axMove>(P(), P()), 1, 0.5); },
                kCantNormalizeNullVector, L"Can't normalize null vector.");
    // The positions are too far apart, and the missing angle still throws.
    qn6axMove withAngle;
    withAngle.SetRotationAngle(0);
    const qn6axMove withoutAngle;
    ExpectError([&] { CompareExact(withAngle, withoutAngle, 1, 0.5); }, kCantNormalizeNullVector,
                L"Can't normalize null vector.");
    qn6axMove far(withoutAngle);
    far.SetPosition(P(100, 0, 0));
    // The distance of 100 would be enough to answer false, so a caller cannot rely on it to avoid
    // the exception. Each six-axis move needs an angle before it is compared.
    ExpectError([&] { CompareExact(withAngle, far, 1, 0.5); }, kCantNormalizeNullVector,
                L"Can't normalize null vector.");

    qn6axMove turned;
    turned.SetRotationAngle(misc::kPi / 2);
    qn6axMove same;
    same.SetRotationAngle(0.001);
    // Position and axis are equal here, so the rotation angle decides. A quarter turn has the
    // cosine 0, below 0.5, while 0.001 radians has a cosine close to 1.
    EXPECT_FALSE(CompareExact(withAngle, turned, 1, 0.5));
    EXPECT_TRUE(CompareExact(withAngle, same, 1, 0.5));
    qn6axMove farTurned(same);
    farTurned.SetPosition(P(100, 0, 0));
    // With both angles present, the same distance gives a plain false.
    EXPECT_FALSE(CompareExact(withAngle, farTurned, 1, 0.5));
}
} // namespace
} // namespace qn_move_utilities_tests
