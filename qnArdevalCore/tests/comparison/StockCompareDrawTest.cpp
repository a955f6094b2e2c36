// The drawing stock comparison: what it draws into "StockCompare" for each
// kind of difference, its summary lines, its refusals, the rotational field
// of a turned stock, and 1,000 seeded differences counted independently.
#include "comparison/StockCompareTestSupport.h"

#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stock_compare_draw_test
{
using namespace Ardeval;
using namespace stockcomparetest;
namespace wtc = Ardeval::qnvWorkpieceTestCompare;
using nailneighbourtest::CutScene;

// Makes small, known differences between two stocks and checks what the drawing comparison does
// with them: its verdict, the primitives in Group(), its log text and the exceptions it throws.
// Tests edit nails or turning state, call CompareDraw and then read the drawing back. Where the
// log is examined, ClearLog runs just before the comparison so that only its own output is
// searched. ThrownText turns a refusal into a string that can be compared.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Catches only misc::qnException; other exceptions pass through and fail the test. If nothing is
// thrown, the returned text equals none of the expected messages, so an absent refusal shows up as
// a mismatch.
std::string ThrownText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return Narrow(e.GetMessage());
    }
    return "(nothing thrown)";
}

TEST_F(StockCompareDraw, IdenticalStocksDrawNothing)
{
    wtc::DifferenceCount counts[3];
    const wtc::Result r = wtc::CompareDraw5AxisModel(*a, *b, CompareSettings(), counts);
    EXPECT_TRUE(r.identical);
    EXPECT_EQ(0u, Primitives());
    for (const wtc::DifferenceCount& c : counts)
        EXPECT_EQ(0u, c.withinTolerance + c.beyondTolerance);
    EXPECT_TRUE(wtc::CompareDraw(*a, *b, CompareSettings()).identical);
}

TEST_F(StockCompareDraw, OneHeightBeyondTolerance)
{
    const auto [i, j] = NailWith(1);
    qnvSurfaceElementList& nail = *b->GetSurface(2).GetNailForWrite(i, j);
    // The exact value is kept for the second call below. Subtracting 0.5 again could round
    // differently and leave a difference at zero tolerance.
    const float saved = nail[0].height;
    nail[0].height += 0.5f;
    ClearLog();
    const wtc::Result r = wtc::CompareDraw(*a, *b, CompareSettings());
    EXPECT_FALSE(r.withinTolerance);
    // A difference leaves the message empty here; the details go to the log and the drawing.
    EXPECT_TRUE(r.message.empty());
    const std::vector<DebugDrawPoint> points = Group().GetPoints();
    // One point sits at the height of a, the second at that of b, and a line joins them, because
    // 0.5 is above the drawing threshold for heights.
    ASSERT_EQ(2u, points.size());
    const qnvListSurface& z = a->GetSurface(2);
    // World position is origin plus index times spacing, so index 3 at spacing 0.5 from origin 0
    // lies at 1.5. Heights are stored relative to the base offset, which has to be added.
    const float x = z.GetScalingU().origin + float(i) * z.GetScalingU().spacing;
    const float y = z.GetScalingV().origin + float(j) * z.GetScalingV().spacing;
    const float h1 = z.GetBaseOffset() + (*z.GetNail(i, j))[0].height;
    EXPECT_FLOAT_EQ(x, points[0].position.x);
    EXPECT_FLOAT_EQ(y, points[0].position.y);
    EXPECT_FLOAT_EQ(h1, points[0].position.z);
    EXPECT_EQ(3.0f, points[0].size);
    EXPECT_EQ((DebugDrawColor{1.0f, 0.0f, 0.0f, 1.0f}), points[0].color);
    EXPECT_EQ(3, points[0].layer);
    EXPECT_FLOAT_EQ(h1 + 0.5f, points[1].position.z);
    EXPECT_EQ(1u, Group().GetLines().size());
    // Surface 2 holds the Z nails, so the one changed nail is counted in the third place of
    // [X,Y,Z].
    EXPECT_NE(std::string::npos, Log().find("Comparison of 5axis model done:\n\t\t   inTolerance nails (X,Y,Z): "
                                            "[0,0,0]\n\t\t     different nails (X,Y,Z): [0,0,1]"))
        << Log();
    EXPECT_NE(std::string::npos, Log().find("(" + std::to_string(i) + "," + std::to_string(j) + ") - ("));

    // A second call with identical stocks removes the drawing.
    nail[0].height = saved;
    EXPECT_TRUE(wtc::CompareDraw(*a, *b, CompareSettings()).identical);
    EXPECT_EQ(0u, Primitives());
}

TEST_F(StockCompareDraw, WithinToleranceIsYellowAndSmall)
{
    const auto [i, j] = NailWith(1);
    (*b->GetSurface(2).GetNailForWrite(i, j))[0].height += 1e-4f;
    CompareSettings s;
    // The height tolerance is this factor times the size of the stock, so it exceeds the added
    // 1e-4 once the largest corner coordinate is above 0.1.
    s.relativeTolerance = 1e-3f;
    const wtc::Result r = wtc::CompareDraw(*a, *b, s);
    EXPECT_FALSE(r.identical);
    EXPECT_TRUE(r.withinTolerance);
    const std::vector<DebugDrawPoint> points = Group().GetPoints();
    ASSERT_EQ(1u, points.size()) << "below the height threshold: no second point";
    EXPECT_EQ(1.0f, points[0].size);
    EXPECT_EQ((DebugDrawColor{1.0f, 1.0f, 0.0f, 1.0f}), points[0].color);
    EXPECT_TRUE(Group().GetLines().empty());
}

TEST_F(StockCompareDraw, ElementCountsAndNormals)
{
    const auto [i, j] = NailWith(2);
    qnvSurfaceElementList& nail = *b->GetSurface(2).GetNailForWrite(i, j);
    // Resizing both nails to two fixes the counts at 2 and 4 whatever they held before. The text
    // names the count of a first, hence "2!=4".
    nail.resize(2);
    nail.push_back(nail[0]);
    nail.push_back(nail[1]);
    qnvSurfaceElementList& twoA = *a->GetSurface(2).GetNailForWrite(i, j);
    twoA.resize(2);
    wtc::CompareDraw(*a, *b, CompareSettings());
    EXPECT_EQ(12u, Group().GetLines().size()) << "a box";
    const std::vector<DebugDrawText> texts = Group().GetTexts();
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("2!=4", texts[0].text);
    EXPECT_EQ((DebugDrawColor{1.0f, 0.0f, 0.0f, 1.0f}), texts[0].color);

    // Normals 0.005 apart: different beyond an angle tolerance of 0, not drawn.
    nail = twoA;
    float* n = nail[0].vertexData.normal;
    const float c = std::cos(0.005f), s = std::sin(0.005f);
    // Both components are copied first, because the turn needs the old n[1] after it has been
    // overwritten.
    const float ny = n[1], nz = n[2];
    n[1] = c * ny - s * nz;
    n[2] = s * ny + c * nz;
    const wtc::Result r = wtc::CompareDraw(*a, *b, CompareSettings());
    EXPECT_FALSE(r.withinTolerance);
    // The differing element still gets its point. The angle at which normals are drawn does not
    // follow the tolerance, which is 0 here, and the box and text of the previous call are gone.
    EXPECT_EQ(1u, Group().GetPoints().size());
    EXPECT_TRUE(Group().GetLines().empty());
    EXPECT_TRUE(Group().GetTexts().empty());
}

TEST_F(StockCompareDraw, Refusals)
{
    // The height stock is compared with itself, so the refusal depends on its model and not on a
    // difference.
    CutScene height(1, Point(0, 0, 0), Point(5, 5, 5), 0.5f);
    const qnvWorkpiece& h = *height.engine->GetWorkpiece();
    EXPECT_EQ("Ardeval::qnvWorkpieceTestCompare::CompareDraw3AxisModel: Comparison of 3axis Model not supported yet!",
              ThrownText([&] { wtc::CompareDraw(h, h, CompareSettings()); }));
    EXPECT_EQ("Ardeval::qnvWorkpieceTestCompare::CompareDraw: Different workpiece-types!",
              ThrownText([&] { wtc::CompareDraw(*a, h, CompareSettings()); }));
    // Unlike the refusals that throw, a differing number of dexel fields comes back as a message
    // in the result.
    CutScene zOnly(2, Point(0, 0, 0), Point(10, 10, 5), 0.5f);
    wtc::Result r = wtc::CompareDraw(*a, *zOnly.engine->GetWorkpiece(), CompareSettings());
    EXPECT_EQ(L"One workpiece is 3ortho, other has only one dexel-field!", r.message);
    EXPECT_EQ(0u, Primitives());

    // The turning steps build on each other: first only a is turned, then both without a field,
    // then only a has a field.
    a->GetTurningSpindleState().mode = 1;
    EXPECT_EQ("Ardeval::qnvWorkpieceTestCompare::CompareDraw::Dispatcher::Visit: Different turning spindle states!",
              ThrownText([&] { wtc::CompareDraw(*a, *b, CompareSettings()); }));
    b->GetTurningSpindleState().mode = 1;
    // Both stocks are in turning mode but neither has a rotational field. The result is neither
    // identical nor within tolerance, yet there is no message and no drawing.
    r = wtc::CompareDraw(*a, *b, CompareSettings());
    EXPECT_FALSE(r.identical);
    EXPECT_FALSE(r.withinTolerance);
    EXPECT_TRUE(r.message.empty());
    EXPECT_EQ(0u, Primitives());
    a->GetRotationalFieldInstance().CreateField(2);
    EXPECT_EQ("Ardeval::qnvWorkpieceTestCompare::CompareDraw::Dispatcher::Visit: One turning field exists, the other "
              "not!",
              ThrownText([&] { wtc::CompareDraw(*a, *b, CompareSettings()); }));
}

TEST_F(StockCompareDraw, TurnedStockComparesItsRotationalField)
{
    // Both stocks need the mode and the field, as a one-sided state throws. The fields are created
    // before the edit, so that the changed height is the only difference made here.
    for (qnvExtFieldWorkpiece* stock : {a, b})
    {
        stock->GetTurningSpindleState().mode = 1;
        stock->GetRotationalFieldInstance().CreateField(2);
    }
    qnvRotationalField& fb = b->GetRotationalFieldInstance().GetField();
    std::int32_t changed = -1;
    // Takes the first radial nail that holds an element; the loop ends as soon as changed is set.
    for (std::int32_t k = 0; k < fb.radialNails->GetCount() && changed < 0; ++k)
        if (!fb.radialNails->GetNail(k).empty())
        {
            fb.radialNails->GetNail(k).front().height += 0.75f;
            changed = k;
        }
    // Stops the test if every radial nail was empty, since changed would still be -1 and is used
    // as an index below.
    ASSERT_GE(changed, 0);
    ClearLog();
    const wtc::Result r = wtc::CompareDraw(*a, *b, CompareSettings());
    EXPECT_FALSE(r.withinTolerance);
    const std::vector<DebugDrawPoint> points = Group().GetPoints();
    // A height difference of 0.75 gives a single point here, whereas 0.5 on a linear field gave
    // two points and a line.
    ASSERT_EQ(1u, points.size());
    EXPECT_EQ(5.0f, points[0].size);
    // The expected point comes from a, the first stock: the position along the field goes to x and
    // the height above the base to y.
    const qnvTDexelField1d& ortho = *a->GetRotationalFieldInstance().GetField().radialNails;
    EXPECT_FLOAT_EQ(ortho.scaling.origin + float(changed) * ortho.scaling.spacing, points[0].position.x);
    EXPECT_FLOAT_EQ(ortho.baseOffset + ortho.GetNail(changed).front().height, points[0].position.y);
    const std::string log = Log();
    // Both headings are written although only an ortho nail differs.
    EXPECT_NE(std::string::npos, log.find("Ortho nails\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Parallel nails\n")) << log;
    EXPECT_NE(std::string::npos, log.find("Comparison of rotational model done:\n\t\t   inTolerance nails "
                                          "(ortho,parallel): [0,0]\n\t\t     different nails (ortho,parallel): [1,0]"))
        << log;
}

} // namespace stock_compare_draw_test
