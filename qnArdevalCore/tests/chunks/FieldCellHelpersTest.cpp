// The field-coordinate helpers with their single-precision corner cases, the
// checked nail access of views and rows, the ray pair of a cell against a
// double-precision line meeting, and the 2-D normalisation.
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/chunks/qnvFieldCellGeometry.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace FieldCellHelpersTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using P2 = cadcam::qnTPoint2d<float>;

TEST(FieldCoordinates, FloorIndexCorrectsTheQuotientOneStep)
{
    const Scaling s(11, 0.1f, 1.0f, 0.0f);
    const struct
    {
        float v;
        std::int32_t index;
    } cases[] = {
        // The quotient is 9, but node 9 lies at 0.90000004 above 0.9.
        {0.9f, 8},
        {0.3f, 3},
        // Truncation gives 0, one step down.
        {-0.05f, -1},
        {0.0f, 0},
        {1.0f, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.v);
        const std::int32_t k = Scaling::GetFloorIndex(c.v, s.spacing, 0.0f);
        EXPECT_EQ(c.index, k);
        EXPECT_LE(static_cast<float>(k) * s.spacing, c.v);
        EXPECT_GT(static_cast<float>(k + 1) * s.spacing, c.v);
    }
}

TEST(FieldCoordinates, SignedOffsetAndRelativeCoordinate)
{
    const Scaling s(4, 0.5f, 1.5f, 10.0f);
    EXPECT_EQ(0.5f, Scaling::GetSignedOffset(3, s, 11.0f));
    EXPECT_EQ(-1.0f, Scaling::GetSignedOffset(0, s, 11.0f));
    EXPECT_EQ(0.0f, Scaling::GetRelativeCoordinate(0, Scaling(5, 0.1f, 0.4f, 1234.567f)));
    // Formed through the origin: the rounding of the sum stays in.
    const Scaling far(10, 0.1f, 0.9f, 1000.0f);
    EXPECT_EQ((3.0f * 0.1f + 1000.0f) - 1000.0f, Scaling::GetRelativeCoordinate(3, far));
    EXPECT_NE(0.3f, Scaling::GetRelativeCoordinate(3, far));
}

TEST(FieldCoordinates, IsNotBelow)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(IsNotBelow(1.0f, 1.0f));
    EXPECT_TRUE(IsNotBelow(2.0f, 1.0f));
    EXPECT_FALSE(IsNotBelow(0.5f, 1.0f));
    EXPECT_FALSE(IsNotBelow(nan, 1.0f));
    EXPECT_FALSE(IsNotBelow(1.0f, nan));
}

TEST(CheckedNailAccess, OutsideTheGridThrows)
{
    const auto stock = nailneighbourtest::BoxStock(nailneighbourtest::Point(0, 0, 0),
                                                   nailneighbourtest::Point(2, 1, 1), 0.25f);
    const qnvDexelFieldView view = qnvDexelFieldView::CreateForNailDir2(*stock);
    const std::wstring message = L"Could not get dexel from dexelfield! Coordinates out of range!";
    const struct
    {
        int i, j;
    } outside[] = {{-1, 0}, {view.first.count, 0}, {0, -1}, {0, view.second.count}};
    for (const auto& c : outside)
    {
        SCOPED_TRACE(testing::Message() << c.i << ", " << c.j);
        geometry_test::ExpectRootMessage([&] { qnvDexelFieldView::GetNailChecked(view, c.i, c.j); }, message);
        geometry_test::ExpectRootMessage([&] { GetDexelChecked(qnvDexelFieldRow::Create(view, c.j), c.i); },
                                         message);
    }
    // Inside: the row gives the view's nail (i, fixed index), a private copy
    // that can be written.
    const qnvDexelFieldRow row = qnvDexelFieldRow::Create(view, 2);
    EXPECT_EQ(view.first, row.scaling);
    EXPECT_EQ(view.baseOffset, row.baseOffset);
    qnvSurfaceElementList& nail = GetDexelChecked(row, 3);
    EXPECT_EQ(&qnvDexelFieldView::GetNailChecked(view, 3, 2), &nail);
    ASSERT_EQ(2u, nail.size());
    nail.clear();
    EXPECT_TRUE(stock->GetSurface(2).GetNail(3, 2)->empty());
    EXPECT_FALSE(stock->GetSurface(2).GetNail(4, 2)->empty());
    qnvDexelFieldView none = view;
    none.surface = nullptr;
    geometry_test::ExpectRootMessage([&] { qnvDexelFieldView::GetNailChecked(none, 0, 0); }, message);
}

TEST(ClipRayPairInCell, RaysMeetingAboveTheCellAreCutAtTheTop)
{
    float tA = 0.0f, tB = 0.0f;
    EXPECT_EQ(2, ClipRayPairInCell(P2(0.2f, 0.0f), P2(-1.0f, 0.1f), 0, P2(0.8f, 0.0f), P2(1.0f, 0.1f), 0,
                                   P2(0.0f, 0.0f), P2(1.0f, 1.0f), tA, tB));
    EXPECT_FLOAT_EQ(1.0f, tA);
    EXPECT_FLOAT_EQ(1.0f, tB);
}

TEST(ClipRayPairInCell, Cases)
{
    const struct
    {
        const char* name;
        P2 a, na;
        std::int16_t sa;
        P2 b, nb;
        std::int16_t sb;
        std::int32_t result;
        float tA, tB;
    } cases[] = {
        // Meeting at (0.5, 0.3) inside the cell.
        {"meet inside", {0.2f, 0.0f}, {-0.6f, 0.6f}, 0, {0.8f, 0.0f}, {0.6f, 0.6f}, 0, 1, 0.5f, 0.5f},
        // Parallel, both up: they never meet and both run to the top.
        {"parallel", {0.2f, 0.0f}, {-1.0f, 0.0f}, 0, {0.8f, 0.0f}, {1.0f, 0.0f}, 0, 2, 1.0f, 1.0f},
        // Parallel the other way, B behind A's normal: A stays, B runs on
        // down through its own side, where no side cuts it.
        {"antiparallel", {0.2f, 0.0f}, {-1.0f, 0.0f}, 0, {0.8f, 0.0f}, {-1.0f, 0.0f}, 0, 1, 0.0f, 3e38f},
        // Both parameters negative: the rays part, each cut at its near side.
        {"parting", {0.2f, 0.0f}, {-0.6f, -0.6f}, 0, {0.8f, 0.0f}, {0.6f, -0.6f}, 0, 2, 1.0f / 3.0f, 1.0f / 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float tA = -1.0f, tB = -1.0f;
        EXPECT_EQ(c.result, ClipRayPairInCell(c.a, c.na, c.sa, c.b, c.nb, c.sb, P2(0, 0), P2(1, 1), tA, tB));
        EXPECT_NEAR(c.tA, tA, 1e-5f);
        EXPECT_NEAR(c.tB, tB, 1e-5f);
    }
}

// A point on side k of the unit cell at position u along it.
P2 OnSide(int k, float u)
{
    switch (k)
    {
    case 0:
        return P2(u, 0.0f);
    case 1:
        return P2(1.0f, u);
    case 2:
        return P2(u, 1.0f);
    default:
        return P2(0.0f, u);
    }
}

TEST(ClipRayPairInCell, AgreesWithALineMeetingInDouble)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(0.05f, 0.95f), angle(0.0f, 6.2831853f);
    std::uniform_int_distribution<int> side(0, 3);
    for (int round = 0; round < 2000; ++round)
    {
        const std::int16_t sa = static_cast<std::int16_t>(side(random)), sb = static_cast<std::int16_t>(side(random));
        const P2 a = OnSide(sa, unit(random)), b = OnSide(sb, unit(random));
        const float wa = angle(random), wb = angle(random);
        const P2 na(std::cos(wa), std::sin(wa)), nb(std::cos(wb), std::sin(wb));
        SCOPED_TRACE(round);
        float tA = 0.0f, tB = 0.0f;
        const std::int32_t result = ClipRayPairInCell(a, na, sa, b, nb, sb, P2(0, 0), P2(1, 1), tA, tB);
        ASSERT_TRUE(result == 1 || result == 2);
        // Directions and the meeting of the two lines, in double.
        const double dax = na.y, day = -na.x, dbx = -nb.y, dby = nb.x;
        const double g = double(na.x) * nb.y - double(na.y) * nb.x;
        if (std::fabs(g) < 1e-3)
            continue;
        const double ex = double(b.x) - a.x, ey = double(b.y) - a.y;
        const double sA = -(ex * nb.x + ey * nb.y) / g, sB = (ex * na.x + ey * na.y) / g;
        // A + sA dA is B + sB dB.
        ASSERT_NEAR(a.x + sA * dax, b.x + sB * dbx, 1e-3);
        ASSERT_NEAR(a.y + sA * day, b.y + sB * dby, 1e-3);
        if (sA >= 0.0 && sB >= 0.0)
        {
            EXPECT_LE(tA, sA * (1.0 + 1e-4) + 1e-5);
            EXPECT_LE(tB, sB * (1.0 + 1e-4) + 1e-5);
        }
        // Where a parameter is finite and its ray enters the cell, its point
        // lies in the cell.
        const auto inside = [](const P2& p, std::int16_t k, double dx, double dy, float t)
        {
            const double inward = k == 0 ? dy : k == 1 ? -dx : k == 2 ? -dy : dx;
            if (t >= 1e30f || inward <= 0.0)
                return true;
            const double x = p.x + t * dx, y = p.y + t * dy;
            return x > -1e-4 && x < 1.0001 && y > -1e-4 && y < 1.0001;
        };
        EXPECT_TRUE(inside(a, sa, dax, day, tA)) << tA;
        EXPECT_TRUE(inside(b, sb, dbx, dby, tB)) << tB;
        EXPECT_GE(tA, 0.0f);
        EXPECT_GE(tB, 0.0f);
    }
}

TEST(NormalizeVector2d, LengthAndNullVector)
{
    P2 v(3.0f, 4.0f);
    EXPECT_EQ(5.0f, NormalizeVector2d(v));
    EXPECT_FLOAT_EQ(0.6f, v.x);
    EXPECT_FLOAT_EQ(0.8f, v.y);
    P2 zero(0.0f, 0.0f);
    try
    {
        NormalizeVector2d(zero);
        FAIL() << "no exception";
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(2189, e.GetCode());
        EXPECT_EQ(std::wstring(L"Can't normalize null vector."), std::wstring(e.GetMessage()));
    }
    EXPECT_EQ(P2(0.0f, 0.0f), zero);
}
} // namespace FieldCellHelpersTest
