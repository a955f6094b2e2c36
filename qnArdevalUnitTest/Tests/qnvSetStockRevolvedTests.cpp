// Which profiles the engine takes as the contour of a revolved stock and
// with which catalogue text it refuses the others; a standing turning cut
// with a half-disc extruded tool read back as the analytic groove; and the
// Minkowski sum of two rectangles.
#include <qnvSetStockRevolvedCheck.h>
#include <qnvVerificationResults.h>

#include <qnArdevalCore/engine/qnArdevalException.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <qnArdevalMath/Quaternion.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qnIsEqual.h>
#include <cadcam/qnMinkowskiSum.h>
#include <cadcam/qnWithinDistance.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnException.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnGenericExtrudedTool.h>

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace Ardeval
{
namespace SetStockRevolved
{
namespace
{
using P2 = cadcam::qnTPoint2d<float>;
using Contour = cadcam::qn2dContour<float>;
using ContourList = std::list<Contour>;
using ContourListPointer = misc::qnAutoPointer<ContourList>;

constexpr measures::qnUnitsFactory::Units kRevolvedStockMillimeters = measures::qnUnitsFactory::Millimeters;

// T is deduced from the contour and from every coordinate, so they must agree: a double literal
// passed with a float contour does not compile. The contour takes over the new line through the
// auto pointer, and elements keep the order in which they are added.
template <typename T> void AddLine(cadcam::qn2dContour<T>& contour, T x0, T y0, T x1, T y1)
{
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(
        new cadcam::qn2dLine<T>(cadcam::qnTPoint2d<T>(x0, y0), cadcam::qnTPoint2d<T>(x1, y1))));
}

// A counter-clockwise arc from start to end about the centre.
template <typename T> void AddArc(cadcam::qn2dContour<T>& contour, T cx, T cy, T sx, T sy, T ex, T ey)
{
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<T>>(new cadcam::qn2dArc<T>(
        cadcam::qnTPoint2d<T>(cx, cy), cadcam::qnTPoint2d<T>(sx, sy), cadcam::qnTPoint2d<T>(ex, ey), 0)));
}

// Brings an engine to a known state before a stock is set. The contour checks use precision 1, the
// groove comparison 0.1.
void PrepareEngine(qnvEngine& ardeval, float precision)
{
    ardeval.Reset();
    ardeval.ForceDataModel(ArdevalUtil::QNV_FM_DEXELBLOCK);
    ardeval.SetPrecision(precision);
}

// The profile the engine returns, held as the checks read it.
ContourListPointer ToListPointer(const std::vector<Contour>& contours)
{
    // The elements are copied, so the list does not depend on the vector, which the callers pass
    // as a temporary.
    return ContourListPointer(new ContourList(contours.begin(), contours.end()));
}

misc::qnstring CatalogueText(std::int32_t code)
{
    // The exception is built only for its message and never thrown. The tests thus compare with
    // whatever text belongs to the code, and a reworded catalogue entry needs no change here.
    const qnArdevalException expected(code);
    return expected.GetMessage();
}

// Three sides of the square [0, 10] x [0, 10], open on the axis.
void AddOpenSquare(Contour& contour, float x0)
{
    // x0 shifts the square along the axis: 20 puts its walls at x = 20 and x = 30. The side left
    // out is the one from (x0 + 10, 0) back to (x0, 0).
    AddLine(contour, x0, 0.0f, x0, 10.0f);
    AddLine(contour, x0, 10.0f, x0 + 10.0f, 10.0f);
    AddLine(contour, x0 + 10.0f, 10.0f, x0 + 10.0f, 0.0f);
}
} // namespace

TEST(SetStockRevolvedTests, ContourBelowZeroPoint)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour contour;
    AddLine(contour, 0.0f, 0.0f, 0.0f, 10.0f);
    AddLine(contour, 0.0f, 10.0f, 10.0f, 10.0f);
    // The end point (10, -1) is the one point below the axis; the next line climbs from it back to
    // y = 0.
    AddLine(contour, 10.0f, 10.0f, 10.0f, -1.0f);
    AddLine(contour, 10.0f, -1.0f, 11.0f, 0.0f);
    ExpectSetStockRevolvedError(ardeval, contour, CatalogueText(3314));
}

TEST(SetStockRevolvedTests, ContourBelowZeroArc)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour contour;
    AddLine(contour, 0.0f, 0.0f, 0.0f, 10.0f);
    // The arc has radius 20 and runs from (0, 10) through (20, -10) to (40, 10). All end points of
    // the contour have y >= 0, so the violation shows only when the inside of the arc is examined,
    // not its ends alone.
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(
        new cadcam::qn2dArc<float>(P2(20, 10), 20, 180, 180)));
    AddLine(contour, 40.0f, 10.0f, 40.0f, 0.0f);
    ExpectSetStockRevolvedError(ardeval, contour, CatalogueText(3314));
}

TEST(SetStockRevolvedTests, ContourNonContinuous)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour contour;
    AddLine(contour, 0.0f, 0.0f, 0.0f, 10.0f);
    // The previous line ends at (0, 10) and this one starts at (0, 11), a gap of 1 away from the
    // axis. Elsewhere the elements join.
    AddLine(contour, 0.0f, 11.0f, 10.0f, 10.0f);
    AddLine(contour, 10.0f, 10.0f, 10.0f, 0.0f);
    ExpectSetStockRevolvedError(ardeval, contour, CatalogueText(3312));
}

// Here the contour is open between its last point (10, 0) and its first point (0, 0). Both lie on
// the axis, and such a gap is accepted, unlike the gap at y = 10 in the test before.
TEST(SetStockRevolvedTests, ContourNonContinuousAtZeroY)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour contour;
    AddOpenSquare(contour, 0.0f);
    ASSERT_NO_THROW(ardeval.SetStockRevolved(contour, ::ArdevalUtil::X_AXIS));
}

TEST(SetStockRevolvedTests, ContourSelfIntersections)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour contour;
    AddLine(contour, 0.0f, 0.0f, 0.0f, 10.0f);
    AddLine(contour, 0.0f, 10.0f, 10.0f, 10.0f);
    AddLine(contour, 10.0f, 10.0f, 20.0f, 0.0f);
    AddLine(contour, 20.0f, 0.0f, 20.0f, 10.0f);
    // This line from (20, 10) to (10, 0) crosses the one from (10, 10) to (20, 0) at (15, 5). The
    // contour is otherwise continuous, closed and not below the axis, so the crossing is what the
    // refusal is about.
    AddLine(contour, 20.0f, 10.0f, 10.0f, 0.0f);
    AddLine(contour, 10.0f, 0.0f, 0.0f, 0.0f);
    ExpectSetStockRevolvedError(ardeval, contour, CatalogueText(3313));
}

// Two separate bodies, over x = 0 to 10 and x = 20 to 30, are passed as contours nested in one
// outer contour. The outer contour holds nothing but contours, and each inner one may be open on
// the axis.
TEST(SetStockRevolvedTests, SubcontoursAccepted)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour first;
    AddOpenSquare(first, 0.0f);
    Contour second;
    AddOpenSquare(second, 20.0f);
    Contour contour;
    // A heap copy is handed over, because the outer contour takes ownership of its elements and
    // first is a local object.
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(new Contour(first)));
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(new Contour(second)));
    ASSERT_NO_THROW(ardeval.SetStockRevolved(contour, ::ArdevalUtil::X_AXIS));
}

TEST(SetStockRevolvedTests, SubcontoursNotAccepted)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour contour;
    AddOpenSquare(contour, 0.0f);
    // The same contour now holds plain lines and a contour as elements, which is refused although
    // the three lines alone are accepted in ContourNonContinuousAtZeroY.
    contour.AddGeometry(misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(new Contour()));
    ExpectSetStockRevolvedError(ardeval, contour, CatalogueText(3311));
}

TEST(SetStockRevolvedTests, InvalidElementNotAccepted)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    // A polyline is refused as an element even though it consists of straight lines only; the same
    // lines would have to be added one by one.
    cadcam::qn2dPolyLine<float> polyLine;
    polyLine.AddLine(cadcam::qn2dLine<float>(P2(0, 0), P2(0, 10)));
    polyLine.AddLine(cadcam::qn2dLine<float>(P2(0, 10), P2(10, 10)));
    Contour contour;
    contour.AddGeometry(
        misc::qnAutoPointer<cadcam::qn2dGeometry<float>>(new cadcam::qn2dPolyLine<float>(polyLine)));
    ExpectSetStockRevolvedError(ardeval, contour, CatalogueText(3310));
}

// The contour runs out along the axis and back again, so it encloses no area. This refusal is
// compared with a literal text instead of one looked up by code, so rewording that message means
// changing this test.
TEST(SetStockRevolvedTests, ContourTwoLines)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour contour;
    AddLine(contour, 0.0f, 0.0f, 10.0f, 0.0f);
    AddLine(contour, 10.0f, 0.0f, 0.0f, 0.0f);
    ExpectSetStockRevolvedError(ardeval, contour,
                                L"Ardeval::qnvExtFieldWorkpiece::InitializeSaveWorld: Too thin stock!");
}

TEST(SetStockRevolvedTests, ContourEmpty)
{
    qnvEngine ardeval;
    PrepareEngine(ardeval, 1.0f);
    Contour contour;
    ExpectSetStockRevolvedError(ardeval, contour, CatalogueText(3321));
}

// Engine A gets a plain cylinder of radius 10 and length 10 and has the groove cut into it; engine
// B gets the groove drawn into its stock contour. The profiles read back from both are then
// compared with each other and with the drawn contour.
TEST(ExtrudedSolidAnalyticalArc, Test1)
{
    qnvEngine engineA;
    PrepareEngine(engineA, 0.1f);
    Contour stockA;
    AddLine(stockA, 0.0f, 0.0f, 0.0f, 10.0f);
    AddLine(stockA, 0.0f, 10.0f, 10.0f, 10.0f);
    AddLine(stockA, 10.0f, 10.0f, 10.0f, 0.0f);
    AddLine(stockA, 10.0f, 0.0f, 0.0f, 0.0f);
    engineA.SetStockRevolved(stockA, ::ArdevalUtil::X_AXIS);

    // The half disc of radius 2.5 below y = 10 about (5, 10).
    cadcam::qn2dContour<double> toolProfile;
    // Two quarter arcs, from 180 to 270 and from 270 to 360 degrees, meet at the lowest point (5,
    // 7.5); the chord at y = 10 closes the profile.
    AddArc(toolProfile, 5.0, 10.0, 2.5, 10.0, 5.0, 7.5);
    AddArc(toolProfile, 5.0, 10.0, 5.0, 7.5, 7.5, 10.0);
    AddLine(toolProfile, 7.5, 10.0, 2.5, 10.0);
    cadcam::qnPlanarProfile profile;
    profile.contours.push_back(toolProfile);
    profile.offset = 0.0;
    const cadcam::qnExtrudedSolidDefinition<double> solid(
        profile, cadcam::qn3dPoint<double>(cadcam::qnTPoint3d<double>(0.0, 0.0, 1.0)),
        kRevolvedStockMillimeters);
    const misc::qnAutoPointer<cadcam::qnTool> tool(new cadcam::qnGenericExtrudedTool(
        cadcam::qnCuttingPartDefinition<double>(solid),
        cadcam::qnHolderDefinition<double>(kRevolvedStockMillimeters), kRevolvedStockMillimeters));
    engineA.SetTool(tool, 1);
    const MATH::Frame<float> standing(
        cadcam::qnTPoint3d<float>(0, 0, 0),
        MATH::QuaternionFromDirectionAndSpin(cadcam::qnTPoint3d<float>(0, 0, 1), 0.0f));
    // Start and end are the same frame, so the tool does not travel and the groove has the shape
    // of the tool profile alone, without any sweep along a path.
    engineA.Cut(standing, standing);

    qnvEngine engineB;
    PrepareEngine(engineB, 0.1f);
    Contour stockB;
    AddLine(stockB, 0.0f, 0.0f, 0.0f, 10.0f);
    AddLine(stockB, 0.0f, 10.0f, 2.5f, 10.0f);
    // These are the two arcs of the tool profile in float, taking the place of the cylinder's
    // outline between x = 2.5 and x = 7.5. The groove is deepest at (5, 7.5).
    AddArc(stockB, 5.0f, 10.0f, 2.5f, 10.0f, 5.0f, 7.5f);
    AddArc(stockB, 5.0f, 10.0f, 5.0f, 7.5f, 7.5f, 10.0f);
    AddLine(stockB, 7.5f, 10.0f, 10.0f, 10.0f);
    AddLine(stockB, 10.0f, 10.0f, 10.0f, 0.0f);
    AddLine(stockB, 10.0f, 0.0f, 0.0f, 0.0f);
    engineB.SetStockRevolved(stockB, ::ArdevalUtil::X_AXIS);

    const ContourListPointer cutContours = ToListPointer(engineA.GetRotationalProfile(1e-5f));
    const ContourListPointer compareContours = ToListPointer(engineB.GetRotationalProfile(1e-5f));
    const std::vector<Contour> cutContourVec(cutContours->begin(), cutContours->end());
    const std::vector<Contour> compareContourVec(compareContours->begin(), compareContours->end());
    const std::vector<Contour> compareStockVec(1, stockB);

    // One contour each is required first: a cut that split the stock or left a loose piece in the
    // profile would give more.
    ASSERT_EQ(cutContours->size(), 1);
    ASSERT_EQ(compareContours->size(), 1);
    ASSERT_TRUE(cadcam::qnWithinDistance::CheckContours(cutContourVec, compareContourVec, 0.01f))
        << "contours not within distance 1";
    ASSERT_TRUE(cadcam::qnWithinDistance::CheckContours(cutContourVec, compareStockVec, 0.01f))
        << "contours not within distance 2";
    // This check involves no cut, only setting a stock and reading it back, and allows half the
    // distance of the two others.
    ASSERT_TRUE(cadcam::qnWithinDistance::CheckContours(compareContourVec, compareStockVec, 0.005f))
        << "contours not within distance 3";
}

// The sum of two boxes adds their intervals: x from 5 + 0 to 6 + 1 and y from 7 - 10 to 8 + 0,
// which gives the expected box [5, 7] x [-3, 8]. The DISABLED_ prefix keeps the test out of a
// default run.
TEST(MinkowskiSum, DISABLED_TwoSquares)
{
    cadcam::qn2dContour<double> source;
    AddLine(source, 5.0, 7.0, 6.0, 7.0);
    AddLine(source, 6.0, 7.0, 6.0, 8.0);
    AddLine(source, 6.0, 8.0, 5.0, 8.0);
    AddLine(source, 5.0, 8.0, 5.0, 7.0);
    cadcam::qn2dContour<double> offset;
    // The offset shape is not centred on the origin but reaches from y = -10 to 0, so the result
    // grows downwards only and its top stays at y = 8.
    AddLine(offset, 0.0, -10.0, 1.0, -10.0);
    AddLine(offset, 1.0, -10.0, 1.0, 0.0);
    AddLine(offset, 1.0, 0.0, 0.0, 0.0);
    AddLine(offset, 0.0, 0.0, 0.0, -10.0);
    const std::vector<cadcam::qn2dContour<double>> offsetVec(1, offset);

    cadcam::qn2dContour<double> minkowskiContour;
    cadcam::qnMinkowskiSum::OffsetOutside(minkowskiContour, source, offsetVec);

    cadcam::qn2dContour<double> compareContour;
    AddLine(compareContour, 5.0, -3.0, 7.0, -3.0);
    AddLine(compareContour, 7.0, -3.0, 7.0, 8.0);
    AddLine(compareContour, 7.0, 8.0, 5.0, 8.0);
    AddLine(compareContour, 5.0, 8.0, 5.0, -3.0);
    ASSERT_TRUE(cadcam::qnIsEqual::Check(minkowskiContour, compareContour));
}
} // namespace SetStockRevolved
} // namespace Ardeval
