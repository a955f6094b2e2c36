/*
 * Checks the way from a machine move to straight pieces. Creator turns a qnMove into the matching
 * trace, and ConvertToGeneralLinearToolTrace breaks a trace into general linear ones, whose number
 * for arcs depends on the precision of the stock. The tests verify that the pieces join end to
 * end, start and finish where the trace does, and stay within a set distance of a path computed
 * independently by oracle::HelixPath. Each conversion replaces the contents of the pieces list,
 * which lets one list serve several cases.
 */
#include <qnArdevalCore/tooltrace/qnvToolTraceCreator.h>

#include "ToolTraceTestSupport.h"

#include "RecordingWorkpiece.h"

#include <qnArdevalUtil/qnMove.h>

#include <testsupport/GeometryTestSupport.h>
#include <testsupport/HelixOracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tool_trace_creator_test
{
using namespace Ardeval;
using namespace tracetest;
using Pieces = std::vector<qnvGeneralLinearToolTrace>;

namespace
{
// A stock of the given precision over a box of the given edge.
struct Stock
{
    Stock(float precision, float edge)
    {
        workpiece.Initialize(qnvWorkpiece::Box(P(0, 0, 0), P(edge, edge, edge)), precision, false);
    }
    stocktest::RecordingWorkpiece workpiece;
};

// Requires each piece to start in the frame where the one before ended. A list of no or one piece
// passes, so callers check the size or the ends separately.
void ExpectChained(const Pieces& pieces)
{
    for (std::size_t k = 1; k < pieces.size(); ++k)
    {
        SCOPED_TRACE(k);
        ExpectSameFrame(pieces[k - 1].GetEndFrame(), pieces[k].GetStartFrame());
    }
}

// Largest distance between a chord and the exact path over all pieces. It is 0 for an empty list,
// so a small result means something only when pieces exist.
double WorstDeviation(const Pieces& pieces, const oracle::HelixPath& path)
{
    double worst = 0.0;
    for (const qnvGeneralLinearToolTrace& piece : pieces)
        worst = std::max(worst,
                         path.ChordDeviation(piece.GetStartFrame().position, piece.GetEndFrame().position));
    return worst;
}

// A move type that Creator has no case for, used to reach its error.
struct PlainMove : ArdevalUtil::qnMove
{
};
} // namespace

TEST(ToolTraceCreator, MovesBecomeTheirTraces)
{
    ToolTraceUtil::Creator creator;
    const Frame a = At(1, 2, 3, Q::FromAxisAngle(20.0f, 0, 1, 0)), b = At(4, 5, 6);
    // The returned reference points into the creator, which keeps one trace per kind. The helix
    // can therefore still be read after the linear and sweep moves below, but not after the
    // creator is gone.
    const qnvToolTrace& circular =
        creator.CreateFromMove(ArdevalUtil::qnCircularMove(a, b, P(0, 0, 1), P(0, 0, 2)));
    const auto* helix = dynamic_cast<const qnvTwoPointHelixToolTrace*>(&circular);
    ASSERT_NE(nullptr, helix);
    ExpectSameFrame(a, helix->GetStartFrame());
    ExpectSameFrame(b, helix->GetEndFrame());
    EXPECT_EQ(P(0, 0, 1), helix->GetCenter());
    EXPECT_EQ(P(0, 0, 2), helix->GetNormal());

    const qnvToolTrace& linear = creator.CreateFromMove(ArdevalUtil::qnLinearMove(b, a));
    ASSERT_NE(nullptr, dynamic_cast<const qnvGeneralLinearToolTrace*>(&linear));
    ExpectSameFrame(b, linear.GetStartFrame());
    ExpectSameFrame(a, linear.GetEndFrame());
    // The helix member is left as it was, at the same place.
    ExpectSameFrame(a, helix->GetStartFrame());
    EXPECT_EQ(P(0, 0, 2), helix->GetNormal());

    const qnvToolTrace& sweep = creator.CreateFromMove(
        ArdevalUtil::qnCircularSweepMove(a, -45.0f, P(1, 1, 1), P(1, 0, 0), 2.0f, 0.5f));
    const auto* sweepHelix = dynamic_cast<const qnvSweepHelixToolTrace*>(&sweep);
    ASSERT_NE(nullptr, sweepHelix);
    ExpectSameFrame(a, sweepHelix->GetStartFrame());
    EXPECT_EQ(-45.0f, sweepHelix->GetSweepAngle());
    EXPECT_EQ(P(1, 1, 1), sweepHelix->GetCenter());
    EXPECT_EQ(P(1, 0, 0), sweepHelix->GetNormal());
    EXPECT_EQ(2.0f, sweepHelix->GetHeightChange());
    EXPECT_EQ(0.5f, sweepHelix->GetRadiusChange());

    // A second linear move gives the same object, so the reference linear now shows the new trace
    // from a to a.
    EXPECT_EQ(&linear, &creator.CreateFromMove(ArdevalUtil::qnLinearMove(a, a)));
    geometry_test::ExpectRootMessage(
        [&] { creator.CreateFromMove(PlainMove()); },
        L"Ardeval::ToolTraceUtil::Creator::CreateFromMove: Unknown type with base qnMove found!");
}

TEST(ToolTraceConversion, StraightKinds)
{
    Stock stock(0.1f, 100.0f);
    // Starts with three entries so that a size of 1 afterwards proves the list is replaced and not
    // appended to.
    Pieces pieces(3);
    const Frame a = At(1, 2, 3, Q::FromAxisAngle(20.0f, 0, 1, 0)), b = At(4, 5, 6);
    const qnvGeneralLinearToolTrace general(a, b);
    const qnvGrindingThreadToolTrace grinding(a, b, 1);
    const qnvRevolvedLinearToolTrace revolved(P(1, 2, 3), P(0, 0.6f, 0.8f), P(4, 5, 6), P(0, 0, 1));
    for (const qnvToolTrace* trace :
         {static_cast<const qnvToolTrace*>(&general), static_cast<const qnvToolTrace*>(&grinding),
          static_cast<const qnvToolTrace*>(&revolved)})
    {
        // These kinds are already straight: one piece covers them exactly, and the returned
        // deviation is 0.
        EXPECT_EQ(0.0f, ToolTraceUtil::ConvertToGeneralLinearToolTrace(*trace, pieces, stock.workpiece, 0));
        ASSERT_EQ(1u, pieces.size());
        ExpectSameFrame(trace->GetStartFrame(), pieces[0].GetStartFrame());
        ExpectSameFrame(trace->GetEndFrame(), pieces[0].GetEndFrame());
    }
    geometry_test::ExpectRootMessage(
        [&] { ToolTraceUtil::ConvertToGeneralLinearToolTrace(OtherTrace(), pieces, stock.workpiece, 0); },
        L"Unknown toolTrace in ConvertToGeneralLinearToolTrace!");
}

TEST(ToolTraceConversion, ArcsAndSweeps)
{
    // precision 0.01 over 100: min(0.001, 0.01) = 0.001.
    Stock stock(0.01f, 100.0f);
    Pieces pieces;
    {
        SCOPED_TRACE("quarter circle of radius 10");
        // A chord over angle t misses a circle of radius 10 by 10 (1 - cos(t/2)). For 0.001 that
        // allows t = 0.0283 rad, and a quarter turn of 1.5708 rad divided by it is 55.5, rounded
        // up to the 56 pieces expected below. The call returns the tolerance it worked with.
        const qnvTwoPointHelixToolTrace quarter(At(10, 0, 0), At(0, 10, 0), P(0, 0, 0), P(0, 0, 1));
        EXPECT_FLOAT_EQ(0.001f,
                        ToolTraceUtil::ConvertToGeneralLinearToolTrace(quarter, pieces, stock.workpiece, 0));
        EXPECT_EQ(56u, pieces.size());
        ExpectChained(pieces);
        ExpectSameFrame(quarter.GetStartFrame(), pieces.front().GetStartFrame());
        ExpectSameFrame(quarter.GetEndFrame(), pieces.back().GetEndFrame());
        EXPECT_LE(
            WorstDeviation(pieces, oracle::HelixPath::Arc(P(10, 0, 0), P(0, 10, 0), P(0, 0, 0), P(0, 0, 1))),
            0.001 + 1e-5);
    }
    {
        SCOPED_TRACE("coinciding ends: the chord");
        // Equal start and end points mean no rotation, not a full turn, so a single piece comes
        // out.
        const qnvTwoPointHelixToolTrace still(At(10, 0, 0), At(10, 0, 0), P(0, 0, 0), P(0, 0, 1));
        ToolTraceUtil::ConvertToGeneralLinearToolTrace(still, pieces, stock.workpiece, 0);
        EXPECT_EQ(1u, pieces.size());
    }
    {
        SCOPED_TRACE("helical sweep, clockwise");
        const Q q = Q::FromAxisAngle(15.0f, 1, 0, 0);
        // More than a full turn backwards while the radius goes from 20 to 16 and the height rises
        // by 6. This covers angles beyond 360 degrees and a changing radius together.
        const qnvSweepHelixToolTrace sweep(At(20, 0, 0, q), -400.0f, P(0, 0, 0), P(0, 0, 1), 6.0f, -4.0f);
        ToolTraceUtil::ConvertToGeneralLinearToolTrace(sweep, pieces, stock.workpiece, 0);
        ExpectChained(pieces);
        ExpectSameFrame(sweep.GetStartFrame(), pieces.front().GetStartFrame());
        ExpectSameFrame(sweep.GetEndFrame(), pieces.back().GetEndFrame());
        const oracle::HelixPath path =
            oracle::HelixPath::Sweep(P(20, 0, 0), -400.0, P(0, 0, 0), P(0, 0, 1), 6.0, -4.0);
        EXPECT_LE(WorstDeviation(pieces, path), 0.001 * 1.1);
        // The tool orientation stays that of the start frame along the sweep; a piece in the
        // middle shows it is not turned with the angle.
        EXPECT_EQ(q, pieces[pieces.size() / 2].GetEndFrame().orientation);
        // The pieces measure the path.
        double length = 0.0;
        // The summed length guards against a lost turn: 40 degrees instead of 400 would give a far
        // shorter path, though its chords could still lie close to the curve.
        for (const qnvGeneralLinearToolTrace& piece : pieces)
            length += piece.GetTranslation().GetLength();
        EXPECT_NEAR(path.Length(), length, 1e-3 * path.Length());
    }
    {
        SCOPED_TRACE("an end on the axis, a zero normal");
        // The end (0, 0, 5) lies on the Z axis, so its radius is 0 and it has no angle to wind to.
        const qnvTwoPointHelixToolTrace onAxis(At(10, 0, 0), At(0, 0, 5), P(0, 0, 0), P(0, 0, 1));
        geometry_test::ExpectRootMessage(
            [&] { ToolTraceUtil::ConvertToGeneralLinearToolTrace(onAxis, pieces, stock.workpiece, 0); },
            L"Can't simulate arcmove with endpoint on rotation-axis!");
        const qnvTwoPointHelixToolTrace noNormal(At(10, 0, 0), At(0, 10, 0), P(0, 0, 0), P(0, 0, 0));
        geometry_test::ExpectRootMessage(
            [&] { ToolTraceUtil::ConvertToGeneralLinearToolTrace(noNormal, pieces, stock.workpiece, 0); },
            L"CirclePlaneNormal must not be zero in qnvCircleInterpolation::InitCut()!");
    }
}

TEST(ToolTraceConversion, HelixThreads)
{
    Stock stock(0.01f, 100.0f);
    Pieces pieces;
    const float pitch = 4.0f;
    Pieces reference;
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        // 2.5 quarter pitches of travel along the axis, the radius shrinking by 1.
        const Frame start(ForAxis(P(0, 10, 0), axis),
                          MATH::QuaternionFromDirectionAndSpin(ForAxis(P(0, 1, 0), axis), 0.0f));
        // The turn follows the slanted travel, not the axial distance. Travel is 2.5 * 4 / 4 =
        // 2.5, and with the radius falling by 1 the axial part is sqrt(6.25 - 1) = 2.291. The
        // thread then turns 360 * 2.5 / 4 = 225 degrees, which is two and a half quarters.
        const float travel = 2.5f * pitch / 4.0f;
        const float axial = std::sqrt(travel * travel - 1.0f);
        const qnvThreadToolTrace thread(start, Frame(ForAxis(P(axial, 0, 9), axis), Q()), pitch, 0.5f, axis,
                                        false);
        // Returns 0 although the pieces are chords: threads are cut into steps of about 3 degrees
        // here rather than by the stock's precision.
        EXPECT_EQ(0.0f,
                  ToolTraceUtil::ConvertToGeneralLinearToolTrace(thread, pieces, stock.workpiece, axis));
        // Two quarters of 30 or 31 chords and half a quarter of 15 or 16.
        EXPECT_GE(pieces.size(), 75u);
        // 225 degrees in 3-degree steps make 75 pieces, and each of the three parts may round up
        // by one.
        EXPECT_LE(pieces.size(), 78u);
        ExpectChained(pieces);
        ExpectNear(thread.GetStartFrame().position, pieces.front().GetStartFrame().position);
        ExpectNear(thread.GetEndFrame().position, pieces.back().GetEndFrame().position, 1e-4f);
        const P turningAxis = ForAxis(P(1, 0, 0), axis);
        // The oracle winds by the same 225 degrees, rises by the axial part and loses 1 in radius.
        // The chord error allowed below is about 0.0034 plus 5 percent.
        const oracle::HelixPath path = oracle::HelixPath::Sweep(
            thread.GetStartFrame().position, 360.0 * travel / pitch, P(0, 0, 0), turningAxis, axial, -1.0);
        // 3-degree chords of radius 10: a sagitta of 10 (1 - cos 1.5 deg).
        EXPECT_LE(WorstDeviation(pieces, path),
                  10.0 * (1.0 - std::cos(1.5 * 3.14159265358979 / 180.0)) * 1.05);
        // The tool keeps pointing away from the axis as it winds.
        for (std::size_t k = 0; k < pieces.size(); k += 7)
        {
            // Splits the position into a part along the turning axis and a radial rest. The tool's
            // own Z direction must match the normalised rest; the division is sound because the
            // radius stays between 9 and 10.
            const Frame f = pieces[k].GetEndFrame();
            const P along = turningAxis * f.position.Dot(turningAxis);
            const P radial = f.position - along;
            ExpectNear(radial * (1.0f / radial.GetLength()), Q::Rotate(f.orientation, P(0, 0, 1)), 2e-3f);
        }
        // The X axis run is kept as the reference. The Y and Z runs must give the same points once
        // ForAxis has mapped them, so the three axes share one geometry.
        if (axis == 0)
            reference = pieces;
        else
        {
            // Has to stop on unequal sizes, since the loop indexes both lists with the same k.
            ASSERT_EQ(reference.size(), pieces.size());
            for (std::size_t k = 0; k < pieces.size(); k += 5)
                ExpectNear(ForAxis(reference[k].GetEndFrame().position, axis),
                           pieces[k].GetEndFrame().position, 1e-4f);
        }
    }
    {
        SCOPED_TRACE("a negative pitch winds the other way");
        const Frame start(P(0, 10, 0), Q());
        // A travel of 3 at pitch -4 is three quarters of a turn in the negative sense. Eleven
        // chords of about 3 degrees reach z = -10 sin(33 deg), about -5.4, far past the -0.5
        // tested below; the wrong sense would give a positive z.
        const qnvThreadToolTrace thread(start, Frame(P(3, 10, 0), Q()), -4.0f, 0.0f, 0, false);
        ToolTraceUtil::ConvertToGeneralLinearToolTrace(thread, pieces, stock.workpiece, 0);
        ExpectChained(pieces);
        EXPECT_LT(pieces[10].GetEndFrame().position.z, -0.5f); // y towards -z: clockwise about +X
        ExpectNear(thread.GetEndFrame().position, pieces.back().GetEndFrame().position, 1e-4f);
    }
    {
        SCOPED_TRACE("a zero pitch is one straight piece");
        // The far frame (3, 0, 10) supplies the axial position 3 and the radius 10, while the side
        // comes from the start, so the end is (3, 10, 0). With pitch 0 the offset and the last
        // constructor flag do not lead to separate points.
        const qnvThreadToolTrace straight(At(0, 10, 0), At(3, 0, 10), 0.0f, 0.5f, 0, true);
        ToolTraceUtil::ConvertToGeneralLinearToolTrace(straight, pieces, stock.workpiece, 0);
        ASSERT_EQ(1u, pieces.size());
        EXPECT_EQ(P(0, 10, 0), pieces[0].GetStartFrame().position);
        EXPECT_EQ(P(3, 10, 0), pieces[0].GetEndFrame().position);
    }
    {
        SCOPED_TRACE("a quarter ending on the axis keeps what came before");
        // The radius falls from 10 to 0 over a travel of 10 at pitch 20, which is half a turn. The
        // first quarter ends at radius 5 and is converted; the second ends on the axis and throws.
        // The list then still holds the first quarter's pieces, so a caller that catches the error
        // finds a partial result.
        const qnvThreadToolTrace cone(At(0, 10, 0), At(0.0f, 0, 0), 4.0f * 10.0f / 2.0f, 0.0f, 0, false);
        geometry_test::ExpectRootMessage(
            [&] { ToolTraceUtil::ConvertToGeneralLinearToolTrace(cone, pieces, stock.workpiece, 0); },
            L"Can't simulate arcmove with endpoint on rotation-axis!");
        EXPECT_GE(pieces.size(), 30u);
        // Here the start is on the axis, at radius 0, and the same message covers it.
        const qnvThreadToolTrace onAxis(At(2, 0, 0), At(5, 0, 3), 4.0f, 0.0f, 0, false);
        geometry_test::ExpectRootMessage(
            [&] { ToolTraceUtil::ConvertToGeneralLinearToolTrace(onAxis, pieces, stock.workpiece, 0); },
            L"Can't simulate arcmove with endpoint on rotation-axis!");
    }
}

// Threads that are not helices become separate points: one zero-length piece per pitch along the
// axis, beginning at the offset reduced into the range from 0 up to one pitch.
TEST(ToolTraceConversion, PointThreads)
{
    Stock stock(0.01f, 100.0f);
    Pieces pieces;
    struct Case
    {
        const char* name;
        float length;
        float pitch;
        float offset;
        std::vector<float> at;
    };
    // An offset of 2.25 at pitch 1 reduces to 0.25, giving 0.25, 1.25 and 2.25, as 3.25 lies past
    // the length 3. An offset of -0.25 becomes 0.75. A point exactly at the end counts, and an
    // offset within rounding of a full pitch is taken as 0. With length 0, an offset of 0.5 leaves
    // no point, so the list is empty.
    const Case cases[] = {
        {"offset 0, pitch 1, length 3", 3.0f, 1.0f, 0.0f, {0, 1, 2, 3}},
        {"negative pitch", 3.0f, -1.0f, 0.0f, {0, 1, 2, 3}},
        {"offset reduced", 3.0f, 1.0f, 2.25f, {0.25f, 1.25f, 2.25f}},
        {"negative offset reduced", 2.0f, 1.0f, -0.25f, {0.75f, 1.75f}},
        {"offset just below a pitch", 2.0f, 1.0f, 0.9999995f, {0, 1, 2}},
        {"no length, no offset", 0.0f, 1.0f, 0.0f, {0}},
        {"no length, an offset", 0.0f, 1.0f, 0.5f, {}},
    };
    const Q q = Q::FromAxisAngle(33.0f, 0, 1, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Start and far frame both have radius 5, so the travel equals the axial length and the
        // expected positions can be read directly as x values.
        const qnvThreadToolTrace thread(At(0, 5, 0, q), At(c.length, 0, 5), c.pitch, c.offset, 0, true);
        ToolTraceUtil::ConvertToGeneralLinearToolTrace(thread, pieces, stock.workpiece, 0);
        // Guards the indexing of c.at below; for the empty case the loop does not run at all.
        ASSERT_EQ(c.at.size(), pieces.size());
        for (std::size_t k = 0; k < pieces.size(); ++k)
        {
            ExpectSameFrame(pieces[k].GetStartFrame(), pieces[k].GetEndFrame());
            ExpectNear(P(c.at[k], 5, 0), pieces[k].GetStartFrame().position, 1e-5f);
            // The points keep the start frame's orientation.
            EXPECT_EQ(q, pieces[k].GetStartFrame().orientation);
        }
    }
}
} // namespace tool_trace_creator_test
