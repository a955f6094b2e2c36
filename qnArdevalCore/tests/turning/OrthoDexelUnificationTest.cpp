/*
 * Checks how UnifyRotational_With_OrthoDexels turns the dexels across a stock's axis into radial
 * nails, one for each position along the axis, which hold the ranges of radius with material.
 * Unify builds a stock and a field and runs the conversion once for each of two views; both calls
 * share the set of emptied rows, so the second adds to what the first has written. The tests
 * compare the ranges with exact radii, or put marks on nails and see which survive a call.
 */
#include "MillTurnFieldSupport.h"

#include <qnArdevalCore/stock/qnvIntervalContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace OrthoDexelUnificationTest
{
using namespace Ardeval;
using millturn::Primitive;
using millturn::Solid;
using Intervals = std::vector<std::pair<float, float>>;

struct Unified
{
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    std::unique_ptr<qnvRotationalField> field;
    // Rows cleared so far. The set has to pass from the first call to the second, or the second
    // would clear the ranges the first has made.
    std::set<int> emptied;
};

Unified Unify(const Solid& solid, int axis, double half = 12.0)
{
    Unified u;
    u.stock = millturn::MakeStock({-half, -half, -half}, {half, half, half}, 1.0f, solid);
    // The radial nails reach 1.5 times half the stock, 18 for 12, which covers the corner of the
    // cross-section at 12 * sqrt(2) = 16.97.
    u.field = millturn::MakeField(*u.stock, axis, static_cast<float>(half) * 1.5f, 1.0f);
    const millturn::Views v = millturn::MakeViews(*u.stock, axis);
    const std::vector<bool> changed(static_cast<std::size_t>(v.a.first.count), true);
    qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(changed, u.emptied, v.a, v.aCross,
                                                               *u.field->radialNails, nullptr);
    qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(changed, u.emptied, v.b, v.bCross,
                                                               *u.field->radialNails, nullptr);
    return u;
}

Intervals Row(const Unified& u, int i)
{
    return millturn::Intervals(u.field->radialNails->GetNail(i), 0.0f);
}

TEST(OrthoDexelUnification, CylindersAndTubesGiveTheirRadiusRanges)
{
    // The diagonal of one cell at spacing 1. A radius found may exceed the true one by up to this
    // much, but may fall short of it by no more than 1e-4.
    const float diagonal = std::sqrt(2.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        const Unified full = Unify(millturn::AxisCylinder(axis, 8.5, -10.0, 10.0), axis);
        const Unified tube = Unify(millturn::AxisTube(axis, 4.5, 8.5, -10.0, 10.0), axis);
        for (int i = 0; i < full.field->radialNails->GetCount(); ++i)
        {
            const float x = -12.0f + static_cast<float>(i);
            SCOPED_TRACE(x);
            const Intervals f = Row(full, i), t = Row(tube, i);
            // The end faces at -10 and 10 count as outside, so the filled rows are 3 to 21, x from
            // -9 to 9.
            if (!(std::fabs(x) < 10.0f))
            {
                EXPECT_TRUE(f.empty());
                EXPECT_TRUE(t.empty());
                continue;
            }
            ASSERT_EQ(1u, f.size());
            EXPECT_EQ(0.0f, f[0].first);
            EXPECT_GE(f[0].second, 8.5f - 1e-4f);
            EXPECT_LE(f[0].second, 8.5f + diagonal);
            ASSERT_EQ(1u, t.size());
            EXPECT_GE(t[0].first, 4.5f - 1e-4f);
            EXPECT_LE(t[0].first, 4.5f + diagonal);
            EXPECT_GE(t[0].second, 8.5f - 1e-4f);
            EXPECT_LE(t[0].second, 8.5f + diagonal);
        }
    }
}

TEST(OrthoDexelUnification, ABlockOffTheAxisHasItsCornersRefinedBetweenNails)
{
    Solid block;
    block.material.push_back(Primitive::MakeBox({-4.5, 3.3, 2.2}, {4.5, 7.7, 6.6}));
    const Unified u = Unify(block, 0);
    const float exactFar = std::sqrt(7.7f * 7.7f + 6.6f * 6.6f);
    const float exactNear = std::sqrt(3.3f * 3.3f + 2.2f * 2.2f);
    // The largest distance the nails sample: the Y nail at z 6 ends at y 7.7.
    const float sampledFar = std::sqrt(7.7f * 7.7f + 6.0f * 6.0f);
    // The Y nail at z 3 starts at y 3.3, at a distance of 4.460. The Z nail at y 4 starts at z
    // 2.2, which is farther out at 4.565, so it does not set the limit.
    const float sampledNear = std::sqrt(3.3f * 3.3f + 3.0f * 3.0f);
    for (int i = 0; i < u.field->radialNails->GetCount(); ++i)
    {
        const float x = -12.0f + static_cast<float>(i);
        SCOPED_TRACE(x);
        const Intervals r = Row(u, i);
        if (!(std::fabs(x) < 4.5f))
        {
            EXPECT_TRUE(r.empty());
            continue;
        }
        ASSERT_EQ(1u, r.size());
        EXPECT_GE(r[0].second, sampledFar);
        EXPECT_LE(r[0].second, exactFar + 1e-4f);
        // The refinement has to close nine tenths of the gap between sampled and exact. At the far
        // corner that gap is about 0.38 (9.762 to 10.141), so less than 0.038 may remain; at the
        // near one it is about 0.49 (4.460 to 3.966), leaving 0.049.
        EXPECT_LT(exactFar - r[0].second, 0.1f * (exactFar - sampledFar));
        EXPECT_LE(r[0].first, sampledNear);
        EXPECT_GE(r[0].first, exactNear - 1e-4f);
        EXPECT_LT(r[0].first - exactNear, 0.1f * (sampledNear - exactNear));
    }
}

TEST(OrthoDexelUnification, OnlyChangedRowsAreRebuiltAndEachIsEmptiedOnce)
{
    auto stock = millturn::MakeStock({-6.0, -6.0, -6.0}, {6.0, 6.0, 6.0}, 1.0f,
                                     millturn::AxisCylinder(0, 4.5, -5.5, 5.5));
    auto field = millturn::MakeField(*stock, 0, 9.0f, 1.0f);
    const millturn::Views v = millturn::MakeViews(*stock, 0);
    qnvTDexelField1d& radial = *field->radialNails;
    const qnvIntervalContext context;
    // A mark at radius 7 to 8 lies outside the cylinder of 4.5 even with a cell diagonal added.
    // The conversion cannot produce it, so it is found afterwards only if its row was not emptied.
    const auto mark = [&](int i, float from) {
        radial.GetNail(i).AddInterval(from, from + 1.0f, MakePlainSurfaceElement(0.0f, -1.0f).vertexData,
                                      MakePlainSurfaceElement(0.0f, 1.0f).vertexData, context);
    };
    std::vector<bool> changed(13, false);
    changed[4] = changed[5] = true;
    mark(3, 7.0f);
    mark(4, 7.0f);
    std::set<int> emptied;
    qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(changed, emptied, v.a, v.aCross, radial, nullptr);
    EXPECT_EQ((std::set<int>{4, 5}), emptied);
    // Row 3 kept its nail and got the axis fill; row 4 was rebuilt.
    const Intervals kept = millturn::Intervals(radial.GetNail(3), 0.0f);
    ASSERT_EQ(2u, kept.size());
    EXPECT_EQ(0.0f, kept[0].first);
    // The axis fill reaches half the spacing of 1, plus 1e-4.
    EXPECT_NEAR(0.5f + 1e-4f, kept[0].second, 1e-6f);
    EXPECT_EQ(7.0f, kept[1].first);
    ASSERT_EQ(1u, millturn::Intervals(radial.GetNail(4), 0.0f).size());
    // A row changed in both views is not emptied by the second call.
    mark(4, 7.0f);
    // The set still holds 4 and 5 from the first call, which is why row 4 keeps its mark beside
    // its own range.
    qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(changed, emptied, v.b, v.bCross, radial, nullptr);
    EXPECT_EQ(2u, millturn::Intervals(radial.GetNail(4), 0.0f).size());
    // Bits beyond the vector are rows without change.
    const std::vector<bool> shortBits(2, true);
    mark(6, 7.0f);
    qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(shortBits, emptied, v.a, v.aCross, radial, nullptr);
    EXPECT_EQ(2u, millturn::Intervals(radial.GetNail(6), 0.0f).size());
}

TEST(OrthoDexelUnification, ACountMismatchThrowsBeforeAnyNailChanges)
{
    auto stock = millturn::MakeStock({-6.0, -6.0, -6.0}, {6.0, 6.0, 6.0}, 1.0f,
                                     millturn::AxisCylinder(0, 4.5, -5.5, 5.5));
    // 12 axial nails against the stock's 13 positions from -6 to 6.
    const ArdevalUtil::qnFieldCoordinateScaling axial(12, 1.0f, 11.0f, -6.0f), radial(7, 1.0f, 6.0f, 0.0f);
    qnvRotationalField field(axial, 0.0f, radial, 0.0f);
    const millturn::Views v = millturn::MakeViews(*stock, 0);
    std::set<int> emptied;
    const std::vector<bool> changed(13, true);
    const qnvSurfaceElementList before = field.radialNails->GetNail(3);
    try
    {
        qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(changed, emptied, v.a, v.aCross,
                                                                   *field.radialNails, nullptr);
        // Reached only when the call does not throw.
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        EXPECT_EQ(std::wstring(L"Dexelfield and rotational-field have different numbers of X-nails in "
                               L"UnifyRotational_With_OrthoDexels!"),
                  std::wstring(e.GetMessage()));
    }
    // The set and the nail are both as before, so the counts are compared before the first row is
    // emptied.
    EXPECT_TRUE(emptied.empty());
    EXPECT_TRUE(millturn::SameNails(before, field.radialNails->GetNail(3)));
}
} // namespace OrthoDexelUnificationTest
