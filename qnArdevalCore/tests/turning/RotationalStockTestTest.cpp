/*
 * Checks when a stock counts as a body of revolution about a given axis. The tests fill a stock of
 * nails with a known solid or with hand-made nail ends, then ask IsRotational, either for the
 * stock and an axis or for one view and a tolerance. How many errors still pass depends on a
 * shared static setting, which FailingNails replaces for a scope; elsewhere the default share
 * applies. Some tests alter single nails after the stock is built, so that the verdict hangs on a
 * known number of errors.
 */
#include "MillTurnStockSupport.h"
#include "StockLogTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <string>

namespace RotationalStockTestTest
{
using namespace Ardeval;
using millturn::Primitive;
using millturn::Solid;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The share of failing cells the test allows, for the scope.
class FailingNails : public millturn::ScopedSetting<float>
{
public:
    // The setting is one static for the whole process, so the object needs a name and must live as
    // long as the calls it is to govern.
    explicit FailingNails(float share) : ScopedSetting(&qnvEngineDebug::m_RotationalFailingNails, share) {}
};

// The defaults give 25 nails along each side (24 / 1 + 1), with index 12 at coordinate 0.
std::unique_ptr<qnvExtFieldWorkpiece> CubeStock(const Solid& solid, double half = 12.0, float spacing = 1.0f)
{
    return millturn::MakeStock({-half, -half, -half}, {half, half, half}, spacing, solid);
}

// Returns the verdict for the stock and hands out those of the two views separately, so a caller
// can tell which view the stock's verdict follows.
bool BothViews(qnvExtFieldWorkpiece& stock, int axis, bool& plain, bool& transposed)
{
    plain = qnvConvert3dToRotational::IsRotational(CreateRotationalTestView(stock, axis), stock.GetTolerance());
    transposed = qnvConvert3dToRotational::IsRotational(CreateRotationalTestTransposedView(stock, axis),
                                                        stock.GetTolerance());
    return IsRotational(stock, axis);
}

TEST(RotationalStockTest, BodiesOfRevolutionPassBothViewsOnlyAboutTheirAxis)
{
    const FailingNails none(0.0f);
    for (int a = 0; a < 3; ++a)
    {
        SCOPED_TRACE(a);
        struct Case
        {
            const char* name;
            Solid solid;
            bool rotationalAboutA;
        };
        Solid shifted;
        millturn::V3 centre{0.0, 0.0, 0.0};
        // The shift is across axis a, since one along it would leave the body rotational. Radius
        // 7.5 plus 2 reaches 9.5, inside the half width of 12, so the box clips nothing.
        centre[(a + 1) % 3] = 2.0;
        shifted.material.push_back(Primitive::MakeCylinder(a, centre, 7.5, -10.0, 10.0));
        const Case cases[] = {
            {"cylinder", millturn::AxisCylinder(a, 8.5, -10.0, 10.0), true},
            {"tube", millturn::AxisTube(a, 4.5, 8.5, -10.0, 10.0), true},
            {"shifted by two spacings", shifted, false},
            {"about the next axis", millturn::AxisCylinder((a + 1) % 3, 8.5, -10.0, 10.0), false},
            {"about the last axis", millturn::AxisCylinder((a + 2) % 3, 8.5, -10.0, 10.0), false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto stock = CubeStock(c.solid);
            bool plain = false, transposed = false;
            EXPECT_EQ(c.rotationalAboutA, BothViews(*stock, a, plain, transposed));
            EXPECT_EQ(c.rotationalAboutA, plain);
            EXPECT_EQ(c.rotationalAboutA, transposed);
        }
    }
}

TEST(RotationalStockTest, AnEmptyStockIsNotRotationalAndAnUnknownAxisThrows)
{
    auto stock = CubeStock(Solid());
    for (int a = 0; a < 3; ++a)
        EXPECT_FALSE(IsRotational(*stock, a)) << a;
    // The nearest values on either side of the valid axes 0 to 2.
    for (int a : {3, -1})
    {
        try
        {
            IsRotational(*stock, a);
            ADD_FAILURE() << a;
        }
        catch (const misc::qnException& e)
        {
            EXPECT_EQ(std::wstring(L"Unknown turning axis in IsRotational!"), std::wstring(e.GetMessage()));
        }
    }
}

// The exit of Z nail (i, j) moved up by `by`: its layer's two ends differ.
void RaiseExit(qnvExtFieldWorkpiece& stock, int i, int j, float by)
{
    qnvSurfaceElementList& nail = *stock.GetSurface(2).GetNailForWrite(i, j);
    // A failed ASSERT leaves only this helper, and the calling test runs on with the nail
    // unraised. With exactly two elements, index 1 is the upper end.
    ASSERT_EQ(2u, nail.size());
    nail[1].height += by;
}

TEST(RotationalStockTest, TheBudgetIsTheShareOfTheCellsAndOneEndOverItDecides)
{
    // 99 x 99 nails in the plain view: trunc(100 x 100 x 1e-4) = 1 error allowed.
    auto stock = millturn::MakeStock({-24.5, -24.5, -20.0}, {24.5, 24.5, 20.0}, 0.5f,
                                     millturn::AxisCylinder(0, 15.2, -30.0, 30.0));
    const qnvDexelFieldView view = CreateRotationalTestView(*stock, 0);
    // The budget depends on these counts: a slightly smaller grid would truncate to 0 errors, and
    // the single raised nail below would already fail.
    ASSERT_EQ(99, view.first.count);
    ASSERT_EQ(99, view.second.count);
    {
        const FailingNails none(0.0f);
        EXPECT_TRUE(IsRotational(*stock, 0));
    }
    // This nail stands at y = -24.5 + 49 x 0.5 = 0, so its exit moves from 15.2 to 16.2.
    RaiseExit(*stock, 10, 49, 1.0f);
    EXPECT_TRUE(IsRotational(*stock, 0));
    {
        const FailingNails none(0.0f);
        EXPECT_FALSE(IsRotational(*stock, 0));
    }
    // The second error exceeds the default budget of one.
    RaiseExit(*stock, 60, 40, 1.0f);
    EXPECT_FALSE(IsRotational(*stock, 0));
}

TEST(RotationalStockTest, LayerEndsDifferingByExactlyTheToleranceCountNoError)
{
    const FailingNails none(0.0f);
    // One nail on the axis plane, [-4, 4 + d]: its layer is met once, at
    // distance 4 < 2 spacings from its radius, so only the ends can count.
    auto stock = std::make_unique<qnvExtFieldWorkpiece>();
    stock->SetDirectionMode(true);
    qnvExtFieldWorkpiece::Box world;
    // Nails stand at -4, 0 and 4 in x and y, which puts nail (1, 1) on the axis.
    stock->InitializeWorldFromScaling(Scaling(3, 4.0f, 8.0f, -4.0f), Scaling(3, 4.0f, 8.0f, -4.0f),
                                      Scaling(5, 4.0f, 16.0f, -8.0f), world, 4.0f);
    qnvListSurface& z = stock->GetSurface(2);
    // One view serves both passes, so it has to show the nail as it is at each call.
    const qnvDexelFieldView view = qnvDexelFieldView::Create(z);
    const float base = z.GetBaseOffset();
    for (float d : {0.25f, 0.375f})
    {
        SCOPED_TRACE(d);
        qnvSurfaceElementList& nail = *z.GetNailForWrite(1, 1);
        nail.clear();
        // Heights are stored relative to the base offset; the lower end carries -1 and the upper
        // end 1.
        nail.push_back(MakePlainSurfaceElement(-4.0f - base, -1.0f));
        nail.push_back(MakePlainSurfaceElement(4.0f + d - base, 1.0f));
        EXPECT_EQ(d == 0.25f, qnvConvert3dToRotational::IsRotational(view, 0.25f));
    }
}

TEST(RotationalStockTest, OnlyThePlainViewDecides)
{
    const FailingNails none(0.0f);
    auto stock = CubeStock(millturn::AxisCylinder(0, 8.5, -10.0, 10.0));
    // The Y nails (the transposed view for X) as if the cylinder sat 2 higher.
    Solid shifted;
    shifted.material.push_back(Primitive::MakeCylinder(0, {0.0, 0.0, 2.0}, 8.5, -10.0, 10.0));
    auto other = CubeStock(shifted);
    qnvListSurface& y = stock->GetSurface(1);
    // Both stocks share box and spacing, so equal indices mean the same nail line.
    for (int j = 0; j < y.GetCountV(); ++j)
    {
        for (int i = 0; i < y.GetCountU(); ++i)
            *y.GetNailForWrite(i, j) = *other->GetSurface(1).GetNail(i, j);
    }
    // Both flags start opposite to the expected results, so a value left unwritten fails the test.
    bool plain = false, transposed = true;
    EXPECT_TRUE(BothViews(*stock, 0, plain, transposed));
    EXPECT_TRUE(plain);
    EXPECT_FALSE(transposed);
}

class RotationalStockTestLog : public stocktest::StockLogTest
{
};

TEST_F(RotationalStockTestLog, ANailWithAnOddElementCountIsLoggedAndIgnored)
{
    // 25 x 25 nails: the default share allows no error at all.
    auto stock = CubeStock(millturn::AxisCylinder(0, 8.5, -10.0, 10.0));
    // A stray element where the cylinder leaves the nails empty.
    qnvListSurface& z = stock->GetSurface(2);
    // Nail (12, 24) stands at y = 12, outside radius 8.5, so this single element makes its count
    // odd.
    z.GetNailForWrite(12, 24)->push_back(MakePlainSurfaceElement(3.0f, -1.0f));
    const std::string message = "Invalid element in dexelfield while in qnvConvert3dToRotational::IsRotational";
    // With no error allowed, passing here means the odd nail is not counted as one.
    EXPECT_TRUE(IsRotational(*stock, 0));
    EXPECT_TRUE(LogLines().empty());
    ShowDebugMessages();
    EXPECT_TRUE(IsRotational(*stock, 0));
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(message, lines[0]);
}
} // namespace RotationalStockTestTest
