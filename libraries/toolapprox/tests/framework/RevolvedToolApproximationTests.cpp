// The approximation framework: the creator's kind table, the casting checker,
// the mesh getter, the exception, the arbor and holder contours and the
// joining and stacking of elements.
#include "ApproximationTestSupport.h"
#include "ToolCases.h"

#include <toolapprox/qnCasting2TypedRevolvedChecker.h>
#include <toolapprox/qnRevolvedToolApproximationCreator.h>
#include <toolapprox/qnSolidDefMeshVisitorGetter.h>
#include <toolapprox/qnToolApproximations.h>
#include <toolapprox/qntoolapproximationException.h>

#include <cadcam/qncadcamException.h>
#include <tools/qnMeshSolidDefinition.h>

#include <gtest/gtest.h>

namespace revolved_tool_approximation_tests
{
namespace
{
using namespace approxtest;
using namespace cadcam;
using Approximation = qnRevolvedToolApproximation<double>;

// The messages are compared as whole strings, so their different wording and capitals matter: this
// one comes from the checker's Default, the next from its Visit for the abstract tool.
const std::wstring kDefaultCasting = L"cadcam::qnToolCaster::qnCasting2TypedRevolvedChecker::Default: "
                                     L"qnCasting2TypedRevolvedChecker: illegal casting";
const std::wstring kAbstractCasting = L"cadcam::qnToolCaster::qnCasting2TypedRevolvedChecker::Visit: Illegal "
                                      L"casting of qnTool& to qnTypedRevolvedTool& type object";

// Callers pass four bare booleans, so the order flute, shaft, arbor, holder has to be kept;
// swapping two would still compile.
qnToolElementFlags Flags(bool flute, bool shaft, bool arbor, bool holder)
{
    qnToolElementFlags flags;
    flags.flute = flute;
    flags.shaft = shaft;
    flags.arbor = arbor;
    flags.holder = holder;
    return flags;
}

TEST(ApproximationException, CatalogueAndCopies)
{
    // Two codes have an entry of their own; 1 has none and falls back to the general text, while
    // GetCode still returns 1.
    const struct
    {
        int code;
        std::wstring message;
    } cases[] = {{2145, L"Invalid Arbor Profile"},
                 {2176, L"Couldn't handle qnGenericExtrudedTool object"},
                 {1, L"Unknown error."}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const qntoolapproximationException e(c.code);
        EXPECT_EQ(e.GetCode(), c.code);
        EXPECT_EQ(std::wstring(e.GetMessage()), c.message);
        misc::qnAutoPointer<misc::qnException> copy;
        e.Clone(copy);
        ASSERT_TRUE(copy);
        // The copy is held through a base pointer, so the cast shows that Clone kept the derived
        // type.
        EXPECT_NE(dynamic_cast<qntoolapproximationException*>(copy.Get()), nullptr);
        EXPECT_EQ(copy->GetCode(), c.code);
        // Throw has to raise the derived type too, so that a handler for it still catches an
        // exception that was stored and thrown again.
        EXPECT_THROW(copy->Throw(), qntoolapproximationException);
    }
    // Code and text are both taken over from the base exception; the text is not replaced by a
    // lookup of code 7.
    const qntoolapproximationException fromBase(misc::qnException(7, L"text"));
    EXPECT_EQ(fromBase.GetCode(), 7);
    EXPECT_EQ(std::wstring(fromBase.GetMessage()), L"text");
}

TEST(ApproximationCreator, KindTable)
{
    for (const ToolKindCase& c : AllToolKinds())
    {
        SCOPED_TRACE(c.name);
        const ToolPointer tool = c.make();
        // A new creator for each tool, so that a result left from the previous kind cannot pass
        // for this one's.
        qnRevolvedToolApproximationCreator<double> creator(0.0, 0.0);
        if (c.outcome == Outcome::NotVisited)
        {
            // A try block and not the helpers, because code and message are read from the same
            // exception and its type is checked by the handler.
            try
            {
                tool->AcceptVisitor(creator);
                // Without this line a kind that is accepted silently would pass the test.
                ADD_FAILURE() << "no exception";
            }
            catch (const qncadcamException& e)
            {
                EXPECT_EQ(e.GetCode(), kVisitorsMethodVisitIsNotImplemented2020);
                EXPECT_EQ(std::wstring(e.GetMessage()), L"Visitor's method 'Visit' is not implemented.");
            }
            continue;
        }
        tool->AcceptVisitor(creator);
        if (c.outcome == Outcome::Nothing)
        {
            // These kinds are visited without an exception and simply leave no result, so callers
            // must test the pointer before using it.
            EXPECT_FALSE(creator.GetResult());
            continue;
        }
        ASSERT_TRUE(creator.GetResult());
        EXPECT_TRUE(c.isKindClass(*creator.GetResult()));
        // The creator's own reference is the only one; reading the result must not leave another
        // behind.
        EXPECT_EQ(creator.GetResult().GetRefCount(), 1);
    }
}

TEST(ApproximationCreator, PassesItsTolerancesAndReplacesItsResult)
{
    qnRevolvedToolApproximationCreator<double> creator(0.5, 0.1);
    qnEndMill().AcceptVisitor(creator);
    // Holding the first result keeps it alive through the second visit. If it were freed, the new
    // object could get the same address and the comparison below would mean nothing.
    const ApproximationPointer first = creator.GetResult();
    EXPECT_EQ(first->GetChordTolerance(), 0.5);
    EXPECT_EQ(first->GetProfileTolerance(), 0.1);
    qnBullMill().AcceptVisitor(creator);
    EXPECT_NE(creator.GetResult().Get(), first.Get());
    EXPECT_NE(dynamic_cast<const qnBullMillApproximation<double>*>(creator.GetResult().Get()), nullptr);
}

TEST(ApproximationCreator, LaserIsTheEndMillOfItsDiameterAndLength)
{
    // The numbers are the same for both units: dimensions are not converted, and the unit is only
    // passed on to the end mill.
    for (const Units units : {kMm, kInch})
    {
        SCOPED_TRACE(units);
        const qnWireTool laser(6.0f, 40.0f, units, false);
        const ApproximationPointer approximation = Approximate(laser, 0.0, 0.0);
        ASSERT_TRUE(approximation);
        // Diameter 6 gives radius 3, and the cutting part takes the whole length of 40, which
        // leaves the other three contours empty.
        ExpectVertices(approximation->GetCuttingPartContour(), {{0, 0}, {3, 0}, {3, 40}}, 1e-12);
        EXPECT_TRUE(approximation->GetNonCuttingPartContour().empty());
        EXPECT_TRUE(approximation->GetArborContour().empty());
        EXPECT_TRUE(approximation->GetHolderContour().empty());
        EXPECT_EQ(approximation->GetTool().GetUnits(), units);
        EXPECT_EQ(approximation->GetTool().GetToolDiameter(), 6.0);
    }
}

TEST(CastingChecker, TypedToolsPassOthersAreRefused)
{
    for (const ToolKindCase& c : AllToolKinds())
    {
        SCOPED_TRACE(c.name);
        const ToolPointer tool = c.make();
        qnToolCaster::qnCasting2TypedRevolvedChecker checker;
        const std::wstring message = ErrorMessage([&] { tool->AcceptVisitor(checker); });
        // The table names typed tools by their class, so the prefix "qn" tells them apart. A new
        // entry has to follow that naming or this test expects the wrong message.
        const bool typed = c.name.compare(0, 2, "qn") == 0;
        if (typed)
            EXPECT_EQ(message, geometry_test::kNoError);
        else if (c.name == "abstract tool")
            EXPECT_EQ(message, kAbstractCasting);
        else
            EXPECT_EQ(message, kDefaultCasting);
    }
}

TEST(SolidDefMeshVisitorGetter, RecognisesMeshSolidsVisitByVisit)
{
    const qnMeshSolidDefinition<double> meshSolid(Tetrahedron());
    const qnRevolvedSolidDefinition<double> revolved(LinesThrough({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), kMm);
    qnSolidDefMeshVisitorGetter<double> getter;
    EXPECT_FALSE(getter.IsMesh());
    EXPECT_FALSE(getter.GetMesh());
    meshSolid.AcceptVisitor(getter);
    EXPECT_TRUE(getter.IsMesh());
    ASSERT_TRUE(getter.GetMesh());
    // The getter holds a mesh of its own, not the object inside the solid definition.
    EXPECT_NE(getter.GetMesh().Get(), meshSolid.GetMesh().Get());
    // The same getter is used again on purpose: a visit to a solid that is not a mesh has to clear
    // the earlier answer.
    revolved.AcceptVisitor(getter);
    EXPECT_FALSE(getter.IsMesh());
}

TEST(RevolvedToolApproximation, MeshArborLeavesAnEmptyContour)
{
    // Braces, because with parentheses the line would be read as the declaration of a function.
    const qnArborDefinition<double> meshArbor{qnMeshSolidDefinition<double>(Tetrahedron())};
    const qnEndMill tool(10, Holder(), 30, 15, meshArbor, kMm);
    const qnEndMillApproximation<double> approximation(tool, 0.0, 0.0);
    EXPECT_TRUE(approximation.GetToolContour(Flags(false, false, true, false), false).empty());
    // A mesh arbor is skipped without an error, and the elements after it are still built.
    EXPECT_FALSE(approximation.GetHolderContour().empty());
}

TEST(RevolvedToolApproximation, ArborAndHolderStandOnTheShoulderAndTheOverallLength)
{
    const qnEndMill tool(10, Holder(), 30, 15, Arbor(), kMm);
    // The tolerance draws each element in on all sides. At 0.1 the arbor from 30 to 80 with radius
    // 5 becomes 30.1 to 79.9 with radius 4.9, and the holder's radius 20 becomes 19.9.
    for (const double t : {0.0, 0.1})
    {
        SCOPED_TRACE(t);
        const qnEndMillApproximation<double> approximation(tool, 0.01, t);
        const qn2dBoundingBox<double>& arbor = approximation.GetArborContour().GetBoundingBox();
        const qn2dBoundingBox<double>& holder = approximation.GetHolderContour().GetBoundingBox();
        EXPECT_NEAR(arbor.min.y, 30.0 + t, 1e-9);
        EXPECT_NEAR(arbor.max.y, 80.0 - t, 1e-9);
        EXPECT_NEAR(arbor.max.x, 5.0 - t, 1e-9);
        EXPECT_NEAR(holder.min.y, tool.GetOverallLength() + t, 1e-9);
        EXPECT_NEAR(holder.max.x, 20.0 - t, 1e-9);
    }
}

TEST(RevolvedToolApproximation, GenericShaftBelowItsBaseMovesArborAndHolderDown)
{
    // The two tools differ only in the height at which the shaft starts, so differences between
    // their contours come from that alone.
    const auto tool = [](double bottom)
    {
        qnToolShaft::PartList parts;
        parts.emplace_back(new qnCuttingPartDefinition<double>(qnRevolvedSolidDefinition<double>(
            LinesThrough({{0, bottom}, {5, bottom}, {5, 20}, {0, 20}}), kMm)));
        return qnGenericRevolvedTool(Holder(), Arbor(), parts, kMm);
    };
    const qnGenericRevolvedTool level = tool(0.0);
    const qnGenericRevolvedTool below = tool(-2.0);
    EXPECT_EQ(below.GetShaftBottom(), -2.0);
    const qnGenericRevolvedApproximation<double> a(level, 0.0, 0.0);
    const qnGenericRevolvedApproximation<double> b(below, 0.0, 0.0);
    // Lowering the shaft base can change the shoulder length as well. The expected shift therefore
    // adds that change to the -2.0 of the base instead of using a fixed number; the holder does
    // the same with the overall length.
    EXPECT_NEAR(b.GetArborContour().GetBoundingBox().min.y,
                a.GetArborContour().GetBoundingBox().min.y +
                    (below.GetShoulderLength() - level.GetShoulderLength()) - 2.0,
                1e-12);
    EXPECT_NEAR(b.GetHolderContour().GetBoundingBox().min.y,
                a.GetHolderContour().GetBoundingBox().min.y +
                    (below.GetOverallLength() - level.GetOverallLength()) - 2.0,
                1e-12);
}

TEST(RevolvedToolApproximation, AllElementsJoinIntoOneConnectedProfile)
{
    const qnEndMill tool(10, Holder(), 30, 15, Arbor(), kMm);
    const qnEndMillApproximation<double> approximation(tool, 0.0, 0.0);
    const Contour all = approximation.GetToolContour(Flags(true, true, true, true), false);
    EXPECT_TRUE(all.IsContinuous(1e-12));
    // The arbor has the same radius 5 as the mill, so there is no step at 30; the only step
    // outwards is at 80, to the holder's radius 20.
    ExpectVertices(all, {{0, 0}, {5, 0}, {5, 15}, {5, 30}, {5, 80}, {20, 80}, {20, 120}}, 1e-12);

    // Flute and holder alone: down to the axis and back out.
    const Contour gap = approximation.GetToolContour(Flags(true, false, false, true), false);
    // The list has the start of each piece and the end of the last one, so the break on the axis
    // shows only its upper side, (0, 80).
    ExpectVertices(gap, {{0, 0}, {5, 0}, {5, 15}, {0, 80}, {20, 80}, {20, 120}}, 1e-12);
    // The lower side of the break, (0, 15), is the end of a piece and is missing from the list
    // above, so it is checked by itself.
    ExpectNear(Pieces(gap)[2].end, P2(0, 15), 1e-12);
}

TEST(RevolvedToolApproximation, StackedElementsStandOnTheElementBelow)
{
    const qnEndMill tool(10, Holder(), 30, 20, Arbor(), kMm);
    const qnEndMillApproximation<double> approximation(tool, 0.0, 0.0);
    const Contour stacked = approximation.GetToolContour(Flags(true, true, false, false), true);
    // The flute (top 20), then the shaft opened from the axis, moved down by 20.
    const std::vector<Ends> pieces = Pieces(stacked);
    // Two pieces of the flute and two of the shaft. The shaft from 20 to 30 ends up at 0 to 10, so
    // the stacked contour is not continuous.
    ASSERT_EQ(pieces.size(), 4u);
    ExpectNear(pieces[1].end, P2(5, 20), 1e-12);
    ExpectNear(pieces[2].start, P2(0, 0), 1e-12);
    ExpectNear(pieces[2].end, P2(5, 0), 1e-12);
    ExpectNear(pieces[3].end, P2(5, 10), 1e-12);

    // Stacked alone, the arbor drops from 30..80 to 0..50 although the elements below it were not
    // asked for.
    const Contour arbor = approximation.GetToolContour(Flags(false, false, true, false), true);
    EXPECT_NEAR(arbor.GetBoundingBox().min.y, 0.0, 1e-12);
    EXPECT_NEAR(arbor.GetBoundingBox().max.y, 50.0, 1e-12);
}

TEST(RevolvedToolApproximation, PolyLineOfTheJoinedProfile)
{
    const qnBullMill tool;
    const qnBullMillApproximation<double> approximation(tool, 0.0, 0.0);
    const qn2dPolyLine<double> polyLine =
        approximation.GetToolPolyLine(Flags(true, true, false, false), 0.001);
    // The corner arc must have been divided; the straight pieces alone would not need more than
    // five points.
    EXPECT_GT(polyLine.size(), 5u);
    const std::vector<P2> exact =
        Sample({&approximation.GetCuttingPartContour(), &approximation.GetNonCuttingPartContour()}, 2000);
    // Only the points of the polyline are tested, and these lie on the exact profile. The chords
    // between them may depart from the arc by the tolerance of 0.001.
    for (const P2& p : polyLine)
        EXPECT_LE(DistanceToChain(p, exact), 1e-6);
    ExpectNear(polyLine.GetPoints().front(), P2(0, 0), 1e-12);
    ExpectNear(polyLine.GetPoints().back(), P2(5, 30), 1e-12);
}

TEST(RevolvedToolApproximation, UpperProfile)
{
    const double t = 0.1;
    const qnEndMill plain(10, Holder(), 30, 20, Arbor(), kMm);
    // Built for the plain tool; the calls below pass the tool to draw as an argument, so this
    // object mainly supplies the tolerance t.
    const qnEndMillApproximation<double> approximation(plain, 0.0, t);
    {
        SCOPED_TRACE("no shoulder definition: straight up to the shoulder length");
        // The line keeps the radius 3 of the given start point, and t is not subtracted from it.
        ExpectVertices(approximation.BuildUpperProfile(P2(3, 1), plain), {{3, 1}, {3, 30}}, 0.0);
    }
    {
        SCOPED_TRACE("shoulder definition: flute side, neck to the shoulder "
                     "radius, shoulder");
        const qnEndMill shouldered(10, Holder(), 30, 20, Arbor(), Extender(8, 25, kMm), kMm);
        // The neck diameter 8 gives 4 - 0.1 = 3.9. The side rises to the flute length 20, runs in
        // to 3.9 at height 25 and goes straight up to 30.
        ExpectVertices(approximation.BuildUpperProfile(P2(4.9, 1), shouldered),
                       {{4.9, 1}, {4.9, 20}, {3.9, 25}, {3.9, 30}}, 1e-12);
    }
    {
        SCOPED_TRACE("refused kinds");
        // The tool is checked by the casting checker first, hence the same two messages as in the
        // test of that checker.
        EXPECT_EQ(ErrorMessage([&] { approximation.BuildUpperProfile(P2(3, 1), AbstractTool()); }),
                  kAbstractCasting);
        EXPECT_EQ(ErrorMessage([&] { approximation.BuildUpperProfile(P2(3, 1), MakeGenericRevolved()); }),
                  kDefaultCasting);
    }
    {
        SCOPED_TRACE("at or above the shoulder base: nothing added");
        Contour contour;
        const qnEndMill shouldered(10, Holder(), 30, 20, Arbor(), Extender(8, 25, kMm), kMm);
        // The start height 25 equals the shoulder base, so the point comes back unchanged and no
        // line is added, not even one in to radius 3.9.
        ExpectNear(approximation.AddLineToShoulderBase(contour, 3.9, shouldered, P2(4.9, 25)), P2(4.9, 25),
                   0.0);
        EXPECT_TRUE(contour.empty());
    }
}

TEST(RevolvedToolApproximation, SmallSteps)
{
    // A step of 1e-12 is still too short and gives a null pointer; twice that gives a line.
    EXPECT_FALSE(Approximation::MakeLine(P2(0, 0), P2(0, 1e-12)));
    EXPECT_TRUE(Approximation::MakeLine(P2(0, 0), P2(0, 2e-12)));
    Contour contour;
    // A null pointer is skipped, so the result of MakeLine can be passed on without a test.
    Approximation::AppendIfPresent(contour, GeometryPointer());
    EXPECT_TRUE(contour.empty());
    // A negative angle gets one full turn added, once: -90 becomes 270, but -400 becomes -40 and
    // stays negative. Angles from 0 upwards in the table are unchanged.
    const struct
    {
        double in;
        double out;
    } angles[] = {{-90, 270}, {0, 0}, {30, 30}, {-400, -40}};
    for (const auto& a : angles)
    {
        double angle = a.in;
        Approximation::NormalizeAngle(angle);
        EXPECT_EQ(angle, a.out);
    }
}
} // namespace
} // namespace revolved_tool_approximation_tests
