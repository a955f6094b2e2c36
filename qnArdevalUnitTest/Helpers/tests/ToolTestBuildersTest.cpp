// The tool cases' builders against independent oracles: the box mesh by its
// normals, edge pairing and divergence-theorem volume, the revolved solid by
// its profile, the tool lists by their families; the debug visitor's
// printout byte for byte; the revolved-stock check on an accepted and a
// wrongly expected refused contour; the move results as the engine reports them.
#include <qnvDebugVisitor.h>
#include <qnvSetStockRevolvedCheck.h>
#include <qnvToolTestBuilders.h>
#include <qnvVerificationResults.h>

#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>

#include <ArdevalTesting/ArdevalTestHelpers.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolTypeInfo.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tool_builders_test
{
using P2d = cadcam::qnTPoint2d<double>;
using P2f = cadcam::qnTPoint2d<float>;
using P3d = cadcam::qnTPoint3d<double>;

// Checks the mesh with properties worked out here from corners and normals, not with the builder's
// own tables, so a wrong winding, a missing face or a duplicated one shows up in at least one of
// them. The two counts are asserted first because the sums below are written for 12 triangles.
TEST(ToolTestBuilders, BoxMeshIsClosedOutwardAndHasTheBoxVolume)
{
    // The sides are 5, 7 and 9, all different and off the origin, so swapped axes or a lost offset
    // would show. The volume is 5 * 7 * 9 = 315 and the centre ((-1 + 4) / 2, (-2 + 5) / 2, (-3 +
    // 6) / 2) = (1.5, 1.5, 1.5).
    const cadcam::qn3dBoundingBox<double> box(P3d(-1, -2, -3), P3d(4, 5, 6));
    const Ardeval::BoxMeshPointer mesh = Ardeval::CreateBoxMesh(box, measures::qnUnitsFactory::Millimeters);
    ASSERT_EQ(mesh->GetNumberOfTriangles(), 12u);
    ASSERT_EQ(mesh->GetNumberOfPoints(), 8u);
    const P3d centre(1.5, 1.5, 1.5);
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> directedEdges;
    double volume = 0.0;
    for (const auto& t : mesh->GetTriangles())
    {
        const P3d& a = mesh->GetPoint(t[0]);
        const P3d& b = mesh->GetPoint(t[1]);
        const P3d& c = mesh->GetPoint(t[2]);
        const P3d n = t.GetNormal();
        EXPECT_NEAR(n.GetLength(), 1.0, 1e-12);
        // A unit normal along an axis has one component over 0.5. One tilted by 45 degrees between
        // two axes has two of about 0.71 and would count 2.
        int axes = 0;
        for (int k = 0; k < 3; ++k)
            axes += std::fabs(n[k]) > 0.5 ? 1 : 0;
        EXPECT_EQ(axes, 1);
        const P3d faceCentre = (a + b + c) * (1.0 / 3.0);
        EXPECT_GT(n.Dot(faceCentre - centre), 0.0);
        // The stored normal agrees with the corner order.
        EXPECT_GT(n.Dot((b - a).Cross(c - a)), 0.0);
        // Signed volume of the tetrahedron from the origin to this triangle. Over a closed surface
        // the parts outside the box cancel, so the origin need not be a special point; a triangle
        // wound inwards would subtract its share.
        volume += a.Dot(b.Cross(c)) / 6.0;
        for (int k = 0; k < 3; ++k)
            ++directedEdges[{t[k], t[(k + 1) % 3]}];
    }
    EXPECT_NEAR(volume, 315.0, 1e-9);
    // 12 triangles with 3 edges each give 36 directed edges if none repeats. Each must also occur
    // reversed, which means two neighbours share it with opposite directions and no border is
    // open.
    EXPECT_EQ(directedEdges.size(), 36u);
    for (const auto& e : directedEdges)
    {
        EXPECT_EQ(e.second, 1);
        EXPECT_EQ(directedEdges.count({e.first.second, e.first.first}), 1u);
    }
}

TEST(ToolTestBuilders, RevolvedSolidIsTheCylinderSideLine)
{
    // Both sizes halve exactly in binary, so the points can be compared without a tolerance: 10
    // gives a line from (5, 0) to (5, 10).
    for (const float v : {1.0f, 10.0f})
    {
        SCOPED_TRACE(v);
        const Ardeval::SolidPointer solid = Ardeval::CreateRevolvedSolid(v);
        const auto* revolved = dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>*>(solid.get());
        ASSERT_NE(revolved, nullptr);
        const cadcam::qn2dContour<double>& profile = revolved->GetProfile();
        ASSERT_EQ(profile.size(), 1u);
        EXPECT_EQ(profile.GetStartPoint(), P2d(v / 2.0, 0.0));
        EXPECT_EQ(profile.GetEndPoint(), P2d(v / 2.0, v));
    }
}

// Gives one number per list entry in list order. A null entry becomes -1 instead of being
// dereferenced, so it keeps its place in the comparison.
std::vector<int> Families(const Ardeval::TestToolList& tools)
{
    std::vector<int> families;
    for (const Ardeval::TestToolPointer& tool : tools)
        families.push_back(tool ? cadcam::qnToolTypeInfo(*tool).GetToolFamily() : -1);
    return families;
}

TEST(ToolTestBuilders, ToolListsHoldTheirFamilies)
{
    EXPECT_EQ(Families(Ardeval::CreateToolsForToolTests()), (std::vector<int>{0, 0, 1, 1, 3, 3}));
    // The leading -1 is a null tool, which this list is expected to start with.
    EXPECT_EQ(Families(Ardeval::CreateToolsForBoundingBoxTests(10)),
              (std::vector<int>{-1, 0, 0, 1, 1, 1, 3, 3, 3}));
    EXPECT_EQ(Ardeval::CreateSolidsForToolTests(10).size(), 2u);
    EXPECT_EQ(Ardeval::CreateSolidsForBoundingBoxTests(10).size(), 3u);
}

// G is named by the caller and the argument types are deduced. The new object goes straight into
// the smart pointer as its base type, the form AddGeometry is given here.
template <typename G, typename... A> misc::qnAutoPointer<cadcam::qn2dGeometry<double>> Make(A... args)
{
    return misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new G(args...));
}

TEST(DebugVisitor, PrintsTheTreeWithItsIndentation)
{
    cadcam::qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(P2d(1.5, 2));
    polyLine.AddPoint(P2d(3, 4));
    cadcam::qn2dContour<double> nested;
    nested.AddGeometry(
        misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dPolyLine<double>(polyLine)));
    cadcam::qn2dContour<double> contour;
    contour.AddGeometry(Make<cadcam::qn2dLine<double>>(P2d(0, 0), P2d(1, 0)));
    contour.AddGeometry(Make<cadcam::qn2dArc<double>>(P2d(0, 0), 2.0, 0.0, 90.0));
    contour.AddGeometry(
        misc::qnAutoPointer<cadcam::qn2dGeometry<double>>(new cadcam::qn2dContour<double>(nested)));
    Ardeval::DebugVisitor visitor;
    // Capturing has to start before the visit, since the visitor writes to standard output.
    // GetCapturedStdout ends the capture, which lets the second one below begin.
    testing::internal::CaptureStdout();
    contour.AcceptVisitor(visitor);
    const std::string printed = testing::internal::GetCapturedStdout();
    // An equal arc supplies the start and end points, so rounding in its computed coordinates
    // appears in the expected text just as in the printed one. Centre and radius are given values
    // and stand as literals.
    const cadcam::qn2dArc<double> arc(P2d(0, 0), 2.0, 0.0, 90.0);
    std::ostringstream arcLine;
    arcLine << "-> arc s:(" << arc.GetStartPoint().x << "," << arc.GetStartPoint().y << ") e:("
            << arc.GetEndPoint().x << "," << arc.GetEndPoint().y << ") c:(0,0) r:2\n";
    // The nested contour and its polyline carry the same arrow without extra indentation; only the
    // points are set in by three spaces. The line prints a space after its commas, the arc does
    // not.
    EXPECT_EQ(printed, "contour\n"
                       "-> line s:(0, 0) e:(1, 0)\n" +
                           arcLine.str() +
                           "-> contour\n"
                           "-> polyline\n"
                           "   -> point (1.5, 2)\n"
                           "   -> point (3, 4)\n");

    cadcam::qn2dClosedContour<double> closed;
    closed.AddGeometry(Make<cadcam::qn2dLine<double>>(P2d(0, 0), P2d(1, 0)));
    closed.AddGeometry(Make<cadcam::qn2dLine<double>>(P2d(1, 0), P2d(0, 0)));
    testing::internal::CaptureStdout();
    closed.AcceptVisitor(visitor);
    // Two lines were added, yet only the contour's own name is expected: its children are not
    // printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "closed_contour\n");
}

void AddLine(cadcam::qn2dContour<float>& contour, float x0, float y0, float x1, float y1)
{
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(
        new cadcam::qn2dLine<float>(P2f(x0, y0), P2f(x1, y1))));
}

// Each call uses a new engine, so a stock set by one contour cannot influence the result of the
// next. The expected text is compared by the called check, which reports a mismatch as a fatal
// test failure.
void SetRevolved(const cadcam::qn2dContour<float>& contour, const misc::qnstring& expected)
{
    Ardeval::qnvEngine ardeval;
    ardeval.Reset();
    ardeval.ForceDataModel(3);
    ardeval.SetPrecision(1.0f);
    Ardeval::SetStockRevolved::ExpectSetStockRevolvedError(ardeval, contour, expected);
}

// The three sides of the square standing on the axis, which the engine takes.
void CheckAcceptedContour()
{
    cadcam::qn2dContour<float> contour;
    AddLine(contour, 0, 0, 0, 10);
    AddLine(contour, 0, 10, 10, 10);
    AddLine(contour, 10, 10, 10, 0);
    // No exception is expected, so this message is not compared with one.
    SetRevolved(contour, Ardeval::qnArdevalException(3314).GetMessage());
}

// The empty contour is refused with the text of 3321, so asking for that of 3314 must fail the
// check.
void CheckRefusedWithOtherText()
{
    SetRevolved(cadcam::qn2dContour<float>(), Ardeval::qnArdevalException(3314).GetMessage());
}

void CheckRefusedWithItsText()
{
    SetRevolved(cadcam::qn2dContour<float>(), Ardeval::qnArdevalException(3321).GetMessage());
}

// EXPECT_FATAL_FAILURE runs its statement where the test's local variables cannot be used, hence
// the free functions without parameters. It passes only if the statement yields exactly one fatal
// failure containing the given text.
TEST(SetStockRevolvedCheck, AnAcceptedContourFailsTheRefusingCheck)
{
    EXPECT_FATAL_FAILURE(CheckAcceptedContour(), "SetStockRevolved did not throw; expected: '");
    EXPECT_FATAL_FAILURE(CheckRefusedWithOtherText(),
                         "Wrong text in exception: 'SetStockRevolved: Could not process empty contour.'");
    // Called directly, so any failure inside it counts against this test.
    CheckRefusedWithItsText();
}

TEST(VerificationResults, MirrorTheMoveReports)
{
    using P3f = cadcam::qnTPoint3d<float>;
    // Brings both engines to the same state with two queued moves. The first crosses the stock at
    // z = 5, inside its height of 0 to 10; the second runs at z = 20, clear above its top. The ID
    // is set before each cut so that the moves can be told apart as 7 and 8.
    const auto prepare = [](Ardeval::qnvEngine& engine)
    {
        const MATH::Quaternion<float> down(1, 0, 0, 0);
        engine.Reset();
        engine.SetPrecision(1.0f);
        engine.SetStockCube(P3f(-10, -10, 0), P3f(10, 10, 10), P3f(0, 0, 0), P3f(0, 0, 0));
        engine.SetTool(ArdevalTesting::MakeEndMill(2, 10), 0);
        engine.ForceCorrectMaterialRemovalFlag(true);
        engine.SetMoveID(7.0f);
        engine.BufferedCut(MATH::Frame<float>(P3f(-10, 0, 5), down), MATH::Frame<float>(P3f(10, 0, 5), down));
        engine.SetMoveID(8.0f);
        engine.BufferedCut(MATH::Frame<float>(P3f(-10, 0, 20), down),
                           MATH::Frame<float>(P3f(10, 0, 20), down));
    };
    Ardeval::qnvEngine a;
    prepare(a);
    std::vector<Ardeval::qnvMoveReport> reports;
    a.SimulateBufferedCuts(reports);
    Ardeval::qnvEngine b;
    prepare(b);
    // The entry with code 99 is there beforehand to show that results are appended: 1 + 2 moves =
    // 3 entries, with report i found at index i + 1.
    std::vector<Ardeval::VerificationResult> results(1, Ardeval::VerificationResult{99, 0.0f, false, 0});
    Ardeval::SimulateBufferedCuts(b, results);
    ASSERT_EQ(reports.size(), 2u);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].Code, 99);
    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(results[i + 1].Code, reports[i].collisionFlags);
        EXPECT_EQ(results[i + 1].MoveID, reports[i].moveId);
        EXPECT_EQ(results[i + 1].DidRemoveMaterial, reports[i].materialRemoved);
        EXPECT_EQ(results[i + 1].RelativeToolIdx, reports[i].relativeToolIndex);
    }
    // Fixed values as well, since the comparison above would also pass if both paths were wrong in
    // the same way.
    EXPECT_EQ(results[1].MoveID, 7.0f);
    EXPECT_TRUE(results[1].DidRemoveMaterial);
    EXPECT_EQ(results[2].MoveID, 8.0f);
    EXPECT_FALSE(results[2].DidRemoveMaterial);
}
} // namespace tool_builders_test
