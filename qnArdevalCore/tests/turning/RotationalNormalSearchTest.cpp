/*
 * Builds stocks of X, Y and Z nails from simple solids and checks how the search refines a nail
 * element to a better radius and normal in one plane. Surface views supply a row of nails and a
 * crossing row for the same plane; these form the context, and an entry or exit element on the row
 * is handed to FindRotationalNormal. The result holds the radius, point and normal, while the
 * context keeps the candidates and the number of cells visited, which the tests read afterwards.
 * Expected radii come from the geometry of the solids. The last test covers the errors and the
 * projection of a normal into the profile plane.
 */
#include "MillTurnStockSupport.h"

#include <qnArdevalCore/turning/qnvConvert3dToRotational.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace RotationalNormalSearchTest
{
using namespace Ardeval;
using millturn::Primitive;
using millturn::Solid;
using P3 = cadcam::qnTPoint3d<float>;

// The cube of most tests runs from -9 to 9 with nails 1 apart.
constexpr double kHalf = 9.0;
// Turns a coordinate into a nail index: -9 gives 0, 0 gives 9 and 7 gives 16. It holds only for
// grids that start at -kHalf with spacing 1, so the short cylinder below uses indices of its own.
int Index(double c)
{
    return static_cast<int>(std::lround(c + kHalf));
}

// A block beside the X axis: its far corner (y 7.7, z 6.6) lies between nails.
Solid OffAxisBlock()
{
    // In the plane x = 0 the Z nails at y 4 to 7 and the Y nails at z 3 to 6 meet the block. No
    // nail passes through the corner itself.
    Solid s;
    s.material.push_back(Primitive::MakeBox({-4.5, 3.3, 2.2}, {4.5, 7.7, 6.6}));
    return s;
}
// About 10.14, against 9.62 for the exit of the nearest Z nail at y 7, so a search that stopped at
// the nail would miss by about 0.5.
const double kCornerRadius = std::sqrt(7.7 * 7.7 + 6.6 * 6.6);

struct Search
{
    // Declared first and so destroyed last: the nails outlive the context made from them.
    // Returning a Search moves the pointer and leaves the workpiece where it is.
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    qnvNormalSearchContext context;
    qnvRotationalNormalResult result;
};

// The exit of the Z nail at (x 0, y), in the plane x = 0 of the plain views.
Search PlainSearch(const Solid& solid, double y, bool greater = true)
{
    // The solid must reach the Z nail at y, since the last element of that nail is taken without a
    // check for an empty list.
    Search s;
    s.stock = millturn::MakeStock({-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}, 1.0f, solid);
    const qnvDexelFieldView a = qnvDexelFieldView::Create(s.stock->GetSurface(2));
    const qnvDexelFieldView cross = qnvDexelFieldView::Create(s.stock->GetSurface(1));
    const int g = Index(0.0);
    // Both rows lie in the plane x = 0: x is the first grid direction of the Z nails and the
    // second of the Y nails, hence AlongSecond for one and AlongFirst for the other. The third
    // argument is the x of that plane, -9 + 9 * 1 = 0.
    s.context = qnvNormalSearchContext(qnvConversionRow::AlongSecond(a, g), qnvConversionRow::AlongFirst(cross, g),
                                       a.first.origin + static_cast<float>(g) * a.first.spacing);
    const qnvSurfaceElementList& nail = *s.context.row.Nail(Index(y));
    // The 0 names the coordinate that is fixed, x; the X nail case below passes 2 because z is
    // fixed there. At least one of the four flags must be set, or the search throws.
    qnvConvert3dToRotational::FindRotationalNormal<qnvNormalReading::Plain>(
        s.result, 0, nail.back(), Index(y), s.context, false, false, !greater, greater);
    return s;
}

TEST(RotationalNormalSearch, EachInstanceRefinesACornerBetweenNailsToItsExactRadius)
{
    {
        SCOPED_TRACE("plain: the Z nail at y 7 of the block");
        const Search s = PlainSearch(OffAxisBlock(), 7.0);
        EXPECT_TRUE(s.result.found);
        EXPECT_NEAR(kCornerRadius, s.result.radius, 1e-4);
        // The bound is the radius of the starting element plus a margin, so handing the element
        // back unrefined would fail.
        EXPECT_GT(s.result.radius, std::sqrt(49.0 + 6.6 * 6.6) + 0.1);
        EXPECT_NEAR(6.6, s.result.nailCoordinate, 1e-5);
        EXPECT_EQ(0.0f, s.result.point[0]);
        EXPECT_NEAR(7.7, s.result.point[1], 1e-5);
        // The normal at the corner points away from the axis.
        EXPECT_GT(s.result.normal[1], 0.1f);
        EXPECT_GT(s.result.normal[2], 0.1f);
        // The exit at z 6.6 lies between the Y nails at z 6 and 7, which leaves one cell on each
        // side of y 7.
        EXPECT_EQ(2, s.context.cellsCollected);
    }
    {
        SCOPED_TRACE("transposed ortho: the Y nail at z 6 of the block");
        auto stock = millturn::MakeStock({-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}, 1.0f, OffAxisBlock());
        const qnvTransposedDexelFieldView b = qnvTransposedDexelFieldView::Create(stock->GetSurface(1));
        const qnvTransposedDexelFieldView cross = qnvTransposedDexelFieldView::Create(stock->GetSurface(2));
        const int g = Index(0.0);
        // The roles are swapped: Y nails form the row and Z nails cross it. The corner is now
        // approached along z, from 6 to 6.6, and must give the same radius.
        qnvNormalSearchContext c(qnvConversionRow::AlongSecond(b, g), qnvConversionRow::AlongFirst(cross, g),
                                 b.first.origin + static_cast<float>(g) * b.first.spacing);
        qnvRotationalNormalResult r;
        qnvConvert3dToRotational::FindRotationalNormal<qnvNormalReading::TransposedOrtho>(
            r, 0, c.row.Nail(Index(6.0))->back(), Index(6.0), c, false, false, false, true);
        EXPECT_TRUE(r.found);
        EXPECT_NEAR(kCornerRadius, r.radius, 1e-4);
        EXPECT_NEAR(7.7, r.nailCoordinate, 1e-5);
    }
    {
        SCOPED_TRACE("transposed parallel: the X nail at (y 5, z 0) of a short cylinder");
        auto stock = millturn::MakeStock({-8.0, -8.0, -8.0}, {8.0, 8.0, 8.0}, 1.0f,
                                         millturn::AxisCylinder(0, 5.5, -4.3, 4.3));
        const qnvDexelFieldView p = qnvDexelFieldView::Create(stock->GetSurface(0));
        const qnvDexelFieldView crossView = qnvDexelFieldView::Create(stock->GetSurface(1));
        // This grid starts at -8, so index 8 is coordinate 0 and index 13 is 5. The two ASSERTs
        // below confirm this before the search depends on it.
        const int f = 8, a = 13;
        qnvNormalSearchContext c(qnvConversionRow::AlongFirst(p, f), qnvConversionRow::AlongSecond(crossView, f),
                                 p.second.origin + static_cast<float>(f) * p.second.spacing);
        ASSERT_EQ(0.0f, c.fixedCoordinate);
        ASSERT_EQ(5.0f, c.row.Coordinate(a));
        qnvRotationalNormalResult r;
        // front() is the entry at x -4.3, so the corner sought is the one at the lower end of the
        // cylinder.
        qnvConvert3dToRotational::FindRotationalNormal<qnvNormalReading::TransposedParallel>(
            r, 2, c.row.Nail(a)->front(), a, c, true, false, false, false);
        EXPECT_TRUE(r.found);
        EXPECT_NEAR(5.5, r.radius, 1e-4);
        EXPECT_NEAR(-4.3, r.nailCoordinate, 1e-5);
        EXPECT_EQ(0.0f, r.point[2]);
        // The plane holds the axis: the corner's edge runs round it, and its
        // normal is the mean of the end face's and the mantle's.
        EXPECT_NEAR(0.0f, r.normal[0], 1e-6f);
        // The normal is in the nail's frame: component 2 runs along the X nail and component 1
        // along y. The end face gives (0, 0, -1) and the mantle (0, 1, 0), whose normalized mean
        // is expected here.
        EXPECT_NEAR(std::sqrt(0.5f), r.normal[1], 1e-6f);
        EXPECT_NEAR(-std::sqrt(0.5f), r.normal[2], 1e-6f);
    }
}

TEST(RotationalNormalSearch, AnElementOnTheAxisReturnsAtOnce)
{
    Solid s;
    // The bottom face at z 0 puts the entry of the Z nail at y 0 exactly on the X axis.
    s.material.push_back(Primitive::MakeBox({-4.5, -4.5, 0.0}, {4.5, 4.5, 4.5}));
    auto stock = millturn::MakeStock({-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}, 1.0f, s);
    const qnvDexelFieldView a = qnvDexelFieldView::Create(stock->GetSurface(2));
    const qnvDexelFieldView cross = qnvDexelFieldView::Create(stock->GetSurface(1));
    qnvNormalSearchContext c(qnvConversionRow::AlongSecond(a, 9), qnvConversionRow::AlongFirst(cross, 9), 0.0f);
    qnvRotationalNormalResult r;
    const qnvSurfaceElement& entry = c.row.Nail(Index(0.0))->front();
    // The radius must be exactly 0 for the early return, so the premise is asserted before the
    // search.
    ASSERT_EQ(0.0f, c.row.baseOffset + entry.height);
    qnvConvert3dToRotational::FindRotationalNormal<qnvNormalReading::Plain>(r, 0, entry, Index(0.0), c, false, false,
                                                                            false, true);
    EXPECT_TRUE(r.found);
    // The element's own normal comes back unchanged, and the counters below show that no cell was
    // visited.
    EXPECT_EQ((std::vector<float>{0.0f, 0.0f, -1.0f}), std::vector<float>(r.normal, r.normal + 3));
    EXPECT_EQ(0.0f, r.radius);
    EXPECT_EQ(0, c.cellsCollected);
    EXPECT_TRUE(c.candidates.empty());
}

TEST(RotationalNormalSearch, FourCellsWhenTheElementLiesOnACrossRowNail)
{
    Solid s;
    // The top at z 6.0 coincides with a Y nail, so cells above and below it count on both sides of
    // y 7: four instead of two.
    s.material.push_back(Primitive::MakeBox({-4.5, 3.3, 2.2}, {4.5, 7.7, 6.0}));
    const Search on = PlainSearch(s, 7.0);
    EXPECT_EQ(4, on.context.cellsCollected);
    const Search off = PlainSearch(OffAxisBlock(), 7.0);
    EXPECT_EQ(2, off.context.cellsCollected);
}

TEST(RotationalNormalSearch, ParallelNeighboursGiveACandidateWithoutIntersection)
{
    // The top face at z 6.6 runs straight through the cells beside y 5.
    const Search s = PlainSearch(OffAxisBlock(), 5.0);
    ASSERT_EQ(2u, s.context.candidates.size());
    for (const qnvNormalCandidate& c : s.context.candidates)
    {
        // 3e38 marks a missing intersection: both elements lie on the same flat face, so their
        // tangents never meet.
        EXPECT_EQ(3e38f, c.intersection[0]);
        EXPECT_FALSE(c.onCrossRow);
        EXPECT_NEAR(6.6f, c.linked[1], 1e-5f);
    }
    EXPECT_EQ(4.0f, s.context.candidates[0].linked[0]);
    EXPECT_EQ(6.0f, s.context.candidates[1].linked[0]);
    // preferGreater takes the farther neighbour as it is, not found.
    EXPECT_FALSE(s.result.found);
    // The neighbour at y 6 has radius 8.92, the starting element at y 5 has 8.28 and the one at y
    // 4 has 7.72.
    EXPECT_NEAR(std::sqrt(36.0 + 6.6 * 6.6), s.result.radius, 1e-5);
}

TEST(RotationalNormalSearch, NoTangentialComponentIsFoundWhenNoCandidateWins)
{
    // A cylinder about the axis: the element's normal is purely radial; with
    // only an axial limit no neighbour that is not a meeting point can win.
    auto stock = millturn::MakeStock({-kHalf, -kHalf, -kHalf}, {kHalf, kHalf, kHalf}, 1.0f,
                                     millturn::AxisCylinder(0, 6.5, -5.0, 5.0));
    const qnvDexelFieldView a = qnvDexelFieldView::Create(stock->GetSurface(2));
    const qnvDexelFieldView cross = qnvDexelFieldView::Create(stock->GetSurface(1));
    qnvNormalSearchContext c(qnvConversionRow::AlongSecond(a, 9), qnvConversionRow::AlongFirst(cross, 9), 0.0f);
    // Has to be set before the search, which reads it from the context.
    c.skipIntersections = true;
    qnvRotationalNormalResult r;
    qnvConvert3dToRotational::FindRotationalNormal<qnvNormalReading::Plain>(r, 0, c.row.Nail(Index(2.0))->back(),
                                                                            Index(2.0), c, false, true, false, false);
    // Neighbours were collected but none was accepted, so the element itself is the answer. Its
    // exit at y 2 lies on the mantle, at radius 6.5.
    EXPECT_FALSE(c.candidates.empty());
    EXPECT_TRUE(r.found);
    EXPECT_NEAR(6.5, r.radius, 1e-5);
}

TEST(RotationalNormalSearch, ErrorsOfTheSearchAndTheProfileProjection)
{
    // No criterion: thrown before any nail is read (the rows have no surface).
    qnvNormalSearchContext empty;
    // Index 1 of 5 lies inside both rows and has a neighbour on each side, which leaves the
    // missing criterion as the reason to throw.
    empty.row.scaling = empty.crossRow.scaling = ArdevalUtil::qnFieldCoordinateScaling(5, 1.0f, 4.0f, 0.0f);
    qnvRotationalNormalResult r;
    try
    {
        qnvConvert3dToRotational::FindRotationalNormal<qnvNormalReading::Plain>(r, 0, qnvSurfaceElement(), 1, empty,
                                                                                false, false, false, false);
        ADD_FAILURE();
    }
    catch (const misc::qnException& e)
    {
        // Wrapped in wstring so that the text is compared and not the pointers.
        EXPECT_EQ(std::wstring(L"Criterium for better normal missing in "
                               L"qnvConvert3dToRotational::FindRotationalNormal!"),
                  std::wstring(e.GetMessage()));
    }
    const P3 n(0.6f, 0.0f, 0.8f), p(2.0f, 0.0f, 0.0f);
    try
    {
        // Coordinate indices run from 0 to 2, so 3 is the first one refused.
        qnvConvert3dToRotational::ProjectNormalToProfile(n, 2.0f, p, 3);
        ADD_FAILURE();
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(cadcam::kCoordinateIndexIsOutOfBounds, e.GetCode());
    }
    // At radius 0 the in-plane part of the normal is the radial direction.
    const cadcam::qnTPoint2d<float> atAxis = qnvConvert3dToRotational::ProjectNormalToProfile(n, 0.0f, P3(), 0);
    // x is the part along the axis, 0.6; y is the length of what remains of the normal, 0.8.
    EXPECT_FLOAT_EQ(0.6f, atAxis.x);
    EXPECT_FLOAT_EQ(0.8f, atAxis.y);
    const cadcam::qnTPoint2d<float> off =
        qnvConvert3dToRotational::ProjectNormalToProfile(P3(0.6f, 0.8f, 0.0f), 2.0f, P3(0.0f, 2.0f, 0.0f), 0);
    // Away from the axis the radial direction comes from the point: (0, 2, 0) at radius 2 gives
    // (0, 1, 0), and the normal's share along it is 0.8.
    EXPECT_FLOAT_EQ(0.6f, off.x);
    EXPECT_FLOAT_EQ(0.8f, off.y);
    // A normal along the axis has no in-plane part at radius 0.
    try
    {
        qnvConvert3dToRotational::ProjectNormalToProfile(P3(1.0f, 0.0f, 0.0f), 0.0f, P3(), 0);
        ADD_FAILURE();
    }
    catch (const qncadcamException& e)
    {
        EXPECT_EQ(cadcam::kCantNormalizeNullVector, e.GetCode());
    }
}
} // namespace RotationalNormalSearchTest
