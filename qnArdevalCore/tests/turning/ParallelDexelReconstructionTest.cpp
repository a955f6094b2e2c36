/*
 * Checks how the axial nails of a rotational field are rebuilt from points on the surface. Points
 * of the dexels parallel to the axis are collected into a map keyed by axial cell and radial nail
 * index, where merge rules leave one point for each slot; together with the ends of the radial
 * nails they give the crossings at each axial nail's radius. Conversion runs the whole path, and
 * its Unify has to come before Reconstruct, which reads the radial nails. Other tests feed single
 * steps with nails and points made by hand.
 */
#include "MillTurnFieldSupport.h"
#include "StockLogTestSupport.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <functional>
#include <string>

namespace ParallelDexelReconstructionTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

using millturn::MessageOf;

// normal[0] is the axial and normal[1] the radial component. The id has no part in the geometry;
// it lets a test see which of two points came through.
qnvCollectedPoint Point(float x, float r, float a, float b, int id = 0)
{
    qnvCollectedPoint p;
    p.x = x;
    p.r = r;
    p.normal[0] = a;
    p.normal[1] = b;
    p.attributes.auxId = id;
    return p;
}

TEST(CollectedPointMerge, TheRulesAsATable)
{
    struct Case
    {
        const char* name;
        // q is put into the empty slot first, p is the newcomer that may replace it.
        qnvCollectedPoint q, p;
        // The radius of the nail the slot belongs to. It decides between points on one tangent:
        // with q at radius 5.6 and p at 5.0, p is 0.1 from a nail at 5.1 and wins, but 0.5 from
        // one at 5.5, where q is only 0.1 away, and loses.
        float y;
        // The two answers differ only in the first two rows, where both points are purely radial
        // at the same radius and the axial order decides: an exit takes the greater coordinate, an
        // entry the smaller.
        bool exitReplaces, entryReplaces;
    };
    const Case cases[] = {
        {"purely radial: the greater axial coordinate exits", Point(1.0f, 5.0f, 0.0f, 1.0f),
         Point(2.0f, 5.0f, 0.0f, 1.0f), 5.0f, true, false},
        {"purely radial: the smaller axial coordinate enters", Point(2.0f, 5.0f, 0.0f, 1.0f),
         Point(1.0f, 5.0f, 0.0f, 1.0f), 5.0f, false, true},
        {"purely radial at two radii: the one below the other's tangent", Point(1.0f, 5.0f, 0.0f, 1.0f),
         Point(2.0f, 5.2f, 0.0f, 1.0f), 5.0f, true, true},
        {"a purely radial newcomer never beats a slanted point", Point(1.0f, 5.0f, 0.6f, 0.8f),
         Point(1.0f, 5.0f, 0.0f, 1.0f), 5.0f, false, false},
        {"a slanted newcomer beats a purely radial point", Point(0.0f, 5.0f, 0.0f, 1.0f),
         Point(0.0f, 5.0f, 0.6f, 0.8f), 5.0f, true, true},
        {"on one tangent the nearer to the nail's radius wins", Point(-0.8f, 5.6f, 0.8f, 0.6f),
         Point(0.0f, 5.0f, 0.6f, 0.8f), 5.1f, true, true},
        {"on one tangent the farther loses", Point(-0.8f, 5.6f, 0.8f, 0.6f), Point(0.0f, 5.0f, 0.6f, 0.8f),
         5.5f, false, false},
        {"tangents not meeting ahead: P behind Q's tangent", Point(0.0f, 4.0f, 0.6f, 0.8f),
         Point(0.5f, 5.1f, 0.8f, 0.6f), 5.0f, true, true},
        {"tangents not meeting ahead: P before it", Point(0.5f, 5.1f, 0.8f, 0.6f), Point(0.0f, 4.0f, 0.6f, 0.8f),
         5.0f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int exit = 0; exit < 2; ++exit)
        {
            std::optional<qnvCollectedPoint> slot;
            qnvCollectedPoint q = c.q, p = c.p;
            q.attributes.auxId = 1;
            p.attributes.auxId = 2;
            (exit ? MergeExitPoint : MergeEntryPoint)(slot, q, c.y);
            // An empty slot takes its first point whatever the normal is, so the purely radial
            // points get in here too.
            ASSERT_TRUE(slot.has_value());
            EXPECT_EQ(1, slot->attributes.auxId);
            (exit ? MergeExitPoint : MergeEntryPoint)(slot, p, c.y);
            EXPECT_EQ((exit ? c.exitReplaces : c.entryReplaces) ? 2 : 1, slot->attributes.auxId) << exit;
        }
    }
}

TEST(CollectedPointMerge, APointExactlyAtANailRadiusGoesAboveIt)
{
    qnvCollectedPointMap map;
    // The nails stand 0.5 apart, so the point at radius 2.0 lies exactly on nail 4. With a reach
    // of 0.75 it also gets to nail 3 at 1.5 and nail 5 at 2.5, but not to nail 2 at 1.0 or nail 6
    // at 3.0.
    const Scaling axial(10, 1.0f, 9.0f, 0.0f), radial(10, 0.5f, 4.5f, 0.0f);
    qnvConvert3dToRotational::DistributeCollectedPoint(map, Point(2.5f, 2.0f, -1.0f, 0.0f), false, axial, radial,
                                                       0.75f);
    // Radii 1.25 to 2.75: nails 3 and 4 below... above it, 5 above the point.
    for (int j = 0; j < 10; ++j)
    {
        SCOPED_TRACE(j);
        const auto found = map.find(std::make_pair(2, j));
        if (j < 3 || j > 5)
        {
            EXPECT_TRUE(found == map.end());
            continue;
        }
        ASSERT_TRUE(found != map.end());
        // Above and below are seen from the nail: the point is above nail 3, counts as above nail
        // 4 on a tie, and is below nail 5.
        EXPECT_EQ(j <= 4, found->second.entryAbove.has_value());
        EXPECT_EQ(j == 5, found->second.entryBelow.has_value());
        // The axial normal of -1 makes the point an entry, so the exit slots stay empty.
        EXPECT_FALSE(found->second.exitAbove.has_value());
    }
}

// One stock with all that its conversion about axis 0 needs. The members are initialised in the
// order of their declaration, and field and views read the stock while state reads the views, so
// this order must be kept.
struct Conversion
{
    std::unique_ptr<qnvExtFieldWorkpiece> stock;
    std::unique_ptr<qnvRotationalField> field;
    qnvRotationalConversionViews views;
    qnvRotationalConversionState state;

    Conversion(const millturn::Solid& solid, double half, float spacing = 1.0f)
        : stock(millturn::MakeStock({-half, -half, -half}, {half, half, half}, spacing, solid)),
          field(millturn::MakeField(*stock, 0, static_cast<float>(half), spacing)),
          views(qnvRotationalConversionViews::Create(*stock, 0)),
          state(qnvRotationalConversionState::WholeStock(views))
    {
    }
    // Fills the radial nails from both orthogonal views. The second call gets the same set of
    // emptied rows, so it adds to rows the first call has already cleared and filled.
    void Unify()
    {
        qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(state.orthoFirstSliceFlags, state.emptiedRows,
                                                                   views.orthoFirstView, views.orthoSecondView,
                                                                   *field->radialNails, nullptr);
        qnvConvert3dToRotational::UnifyRotational_With_OrthoDexels(state.orthoSecondSliceFlags, state.emptiedRows,
                                                                   views.orthoSecondSwappedView,
                                                                   views.orthoFirstSwappedView, *field->radialNails,
                                                                   nullptr);
    }
    // Writes the axial nails. The radial nails are input here, so Unify has to run first unless a
    // test fills them itself. The collected points stay in the state's store for later inspection.
    void Reconstruct()
    {
        qnvConvert3dToRotational::Reconstruct_ParallelDexels(state.ranges, state.reconstructionStore,
                                                             views.parallelView, views.orthoFirstView,
                                                             views.orthoSecondView, *field, state.refineFactor,
                                                             state.conversionPoints, nullptr);
    }
    void Collect(qnvCollectedPointMap& map)
    {
        // The reach of a collected point is the diagonal of one cell, 1.414 at spacing 1.
        const float diag = std::sqrt(2.0f) * views.parallelView.first.spacing;
        qnvConvert3dToRotational::CollectParallelPoints(state.ranges, views.parallelView, views.orthoFirstView,
                                                        views.orthoSecondView, *field->radialNails,
                                                        *field->axialNails, diag, map, nullptr);
    }
};

bool SameSlot(const std::optional<qnvCollectedPoint>& a, const std::optional<qnvCollectedPoint>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Two empty slots are equal. Coordinates are compared exactly and not within a tolerance,
    // because the merge must select the very same point whatever the number of threads.
    return !a || (a->x == b->x && a->r == b->r && a->normal[0] == b->normal[0] && a->normal[1] == b->normal[1] &&
                  a->side == b->side && a->attributes.stamp == b->attributes.stamp);
}

bool SameMap(const qnvCollectedPointMap& a, const qnvCollectedPointMap& b)
{
    // With equal sizes it is enough to look up each key of a in b; the order of the entries does
    // not matter.
    if (a.size() != b.size())
        return false;
    for (const auto& e : a)
    {
        const auto f = b.find(e.first);
        if (f == b.end() || !SameSlot(e.second.exitAbove, f->second.exitAbove) ||
            !SameSlot(e.second.entryAbove, f->second.entryAbove) ||
            !SameSlot(e.second.exitBelow, f->second.exitBelow) ||
            !SameSlot(e.second.entryBelow, f->second.entryBelow))
            return false;
    }
    return true;
}

TEST(ParallelPointCollection, OnlyChangedRangesContributeAndTheFoldDoesNotDependOnThreads)
{
    // 41 positions along the axis: the 30 chunks each get one or more.
    Conversion s(millturn::AxisCylinder(0, 8.5, -10.0, 10.0), 20.0);
    // Collected with the thread count in force, as the reference for the runs on 1 and 8 threads.
    qnvCollectedPointMap whole;
    s.Collect(whole);
    EXPECT_FALSE(whole.empty());
    for (int threads : {1, 8})
    {
        SCOPED_TRACE(threads);
        // The thread count outlives this test, so it is put back before anything can fail.
        const int old = omp_get_max_threads();
        omp_set_num_threads(threads);
        qnvCollectedPointMap map;
        s.Collect(map);
        omp_set_num_threads(old);
        EXPECT_TRUE(SameMap(whole, map));
    }
    // 30 to 40 lies beyond the stock, which ends at 20, so no point may come out.
    s.state.ranges = {RangeF(30.0f, 40.0f)};
    qnvCollectedPointMap outside;
    s.Collect(outside);
    EXPECT_TRUE(outside.empty());
    // Only the end at -10 lies in this range: no point beyond cell 0 of x.
    s.state.ranges = {RangeF(-11.0f, -9.0f)};
    qnvCollectedPointMap left;
    s.Collect(left);
    EXPECT_FALSE(left.empty());
    for (const auto& e : left)
        EXPECT_LT(e.first.first, 20) << e.first.first;
}

TEST(ParallelPointCollection, ThirtyChunksCoverTheAxisInOrder)
{
    // The first 29 chunks hold count / 30 indices each and the last takes the rest. 41 gives 29
    // chunks of one and a last one of 12; 61 gives 29 chunks of two and a last one of 3; 17 gives
    // 29 empty chunks and all 17 in the last.
    for (int count : {1, 2, 17, 29, 30, 31, 41, 59, 60, 61, 1001})
    {
        SCOPED_TRACE(count);
        int next = 0;
        for (int m = 0; m < 30; ++m)
        {
            const auto [first, last] = CollectionChunkRange(m, count);
            // Each chunk has to start where the one before ended, so no index is left out or
            // collected twice.
            EXPECT_EQ(next, first) << m;
            EXPECT_LE(first, last) << m;
            next = last;
            if (count < 30 && m < 29)
            {
                EXPECT_EQ(first, last) << "chunk " << m << " holds indices";
            }
            if (m < 29)
            {
                EXPECT_EQ(count / 30, last - first) << m;
            }
        }
        EXPECT_EQ(count, next);
        if (count < 30)
        {
            EXPECT_EQ(std::make_pair(0, count), CollectionChunkRange(29, count));
        }
    }
}

// Fewer than 30 rows on the parallel view's first axis: the last chunk
// collects them all, on eight threads as on one.
TEST(ParallelPointCollection, FewPositionsAreCollectedByTheLastChunk)
{
    Conversion s(millturn::AxisCylinder(0, 4.5, -5.0, 5.0), 7.0);
    // The stock has 15 positions from -7 to 7. With 30 or more the early chunks would hold some,
    // and the case meant here would not be tested.
    ASSERT_LT(s.views.parallelView.first.count, 30);
    qnvCollectedPointMap one;
    {
        const int old = omp_get_max_threads();
        omp_set_num_threads(1);
        s.Collect(one);
        omp_set_num_threads(old);
    }
    EXPECT_FALSE(one.empty());
    const int old = omp_get_max_threads();
    omp_set_num_threads(8);
    qnvCollectedPointMap eight;
    s.Collect(eight);
    omp_set_num_threads(old);
    EXPECT_TRUE(SameMap(one, eight));
}

TEST(ParallelDexelReconstruction, ACylinderHoldsItsLengthBelowItsRadius)
{
    Conversion s(millturn::AxisCylinder(0, 8.5, -10.0, 10.0), 12.0);
    s.Unify();
    s.Reconstruct();
    // Nail g stands at radius g. The loop begins at 1, so the nail on the axis itself is not
    // checked.
    for (int g = 1; g < s.field->axialNails->GetCount(); ++g)
    {
        SCOPED_TRACE(g);
        const auto got = millturn::Intervals(s.field->axialNails->GetNail(g), 0.0f);
        // Nails 9 to 12 lie outside the radius of 8.5 and stay empty; 1 to 8 each hold one
        // interval whose ends may be off by up to one spacing.
        if (g > 8.5f)
        {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(1u, got.size());
        EXPECT_NEAR(-10.0f, got[0].first, 1.0f);
        EXPECT_NEAR(10.0f, got[0].second, 1.0f);
    }
}

TEST(ParallelDexelReconstruction, ACellWithoutPointsIsLeftAsItWas)
{
    // A stock without material gives no collected points, so the result rests on the radial nails
    // filled below.
    Conversion s(millturn::Solid(), 6.0);
    qnvTDexelField1d& radial = *s.field->radialNails;
    const qnvIntervalContext context;
    for (int m = 0; m < radial.GetCount(); ++m)
        radial.GetNail(m).AddInterval(0.0f, m <= 5 ? 5.5f : 2.0f, MakePlainSurfaceElement(0.0f, -1.0f).vertexData,
                                      MakePlainSurfaceElement(0.0f, 1.0f).vertexData, context);
    // The radial nails end 3.5 and more from radius 5.5 + 1: the cells
    // before nail 0 and between nails 5 and 6 find no point.
    s.field->axialNails->GetNail(2).AddInterval(-6.0f, 6.0f, MakePlainSurfaceElement(0.0f, -1.0f).vertexData,
                                                MakePlainSurfaceElement(0.0f, 1.0f).vertexData, context);
    s.Reconstruct();
    // Nail 4 is inside the radial nails 0 to 5 (x -6 to -1), which reach 5.5, and outside the
    // later ones, which end at 2. Those ends are 1.5 and 2 from radius 4, both more than the
    // diagonal of 1.414, so the cell from -1 to 0 has no crossing to offer and the interval stops
    // at -1.
    const auto got = millturn::Intervals(s.field->axialNails->GetNail(4), 0.0f);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(-6.0f, got[0].first);
    EXPECT_EQ(-1.0f, got[0].second);
    // The whole stock: every axial nail was emptied first.
    const auto low = millturn::Intervals(s.field->axialNails->GetNail(2), 0.0f);
    // Radius 2 is exactly where the shorter radial nails end, and it still counts as material, so
    // the interval runs on to 6.
    ASSERT_EQ(1u, low.size());
    EXPECT_EQ(-6.0f, low[0].first);
    EXPECT_EQ(6.0f, low[0].second);
}

TEST(ParallelDexelReconstruction, OrthogonalPointsCheckTheirNail)
{
    const Scaling axial(5, 1.0f, 4.0f, 0.0f), radialScaling(9, 1.0f, 8.0f, 0.0f);
    qnvRotationalField field(axial, 0.0f, radialScaling, 0.0f);
    // Material from 1.0 to 3.2, looked at from radius 3 with a reach of 1.5: the exit is 0.2
    // above, the entry 2 below and so out of reach.
    qnvSurfaceElementList nail;
    nail.push_back(MakePlainSurfaceElement(1.0f, -1.0f));
    nail.push_back(MakePlainSurfaceElement(3.2f, 1.0f));
    qnvCollectedPoints points;
    const std::wstring above = L"Collecting ortho-points encounters unexpected normal-orientation while collecting "
                               L"above y!";
    const std::wstring below = L"Collecting ortho-points encounters unexpected normal-orientation while collecting "
                               L"below y!";
    // At y 3 the nail holds material: called as if it did not.
    EXPECT_EQ(above, MessageOf([&] {
                  qnvConvert3dToRotational::AppendOrthogonalPointsFor(3.0f, 1.0f, true, 1.5f, false, nail,
                                                                      *field.radialNails, 0.0f, points);
              }));
    qnvConvert3dToRotational::AppendOrthogonalPointsFor(3.0f, 1.0f, true, 1.5f, true, nail, *field.radialNails,
                                                        0.0f, points);
    ASSERT_TRUE(points.exitAbove.has_value());
    EXPECT_EQ(3.2f, points.exitAbove->r);
    EXPECT_EQ(1.0f, points.exitAbove->x);
    EXPECT_FALSE(points.exitBelow.has_value());
    // A stray element above: the ends below y no longer pair up.
    nail.push_back(MakePlainSurfaceElement(7.0f, -1.0f));
    // The element at 7 is an entry with no exit after it. It is out of reach of radius 3, yet it
    // breaks the check of the side below.
    EXPECT_EQ(below, MessageOf([&] {
                  qnvConvert3dToRotational::AppendOrthogonalPointsFor(3.0f, 1.0f, true, 1.5f, true, nail,
                                                                      *field.radialNails, 0.0f, points);
              }));
    nail.pop_back();
    // The exit at 3.2 keeps only the middle component of its normal. The vector still has length
    // 1, but the call treats it as a zero normal and throws.
    nail[1].vertexData.normal[0] = 0.0f;
    nail[1].vertexData.normal[1] = 1.0f;
    nail[1].vertexData.normal[2] = 0.0f;
    EXPECT_EQ(L"Encountered zero normal in qnvConvert3dToRotational::AppendOrthogonalPointsFor", MessageOf([&] {
                  qnvConvert3dToRotational::AppendOrthogonalPointsFor(3.0f, 1.0f, true, 1.5f, true, nail,
                                                                      *field.radialNails, 0.0f, points);
              }));
}

TEST(ParallelDexelReconstruction, InterpolationBetweenTwoPoints)
{
    // Both at the radius: an entry keeps the smaller axial coordinate, an exit the greater.
    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        qnvCollectedPoint a = Point(1.0f, 5.0f, -1.0f, 0.0f, 1), b = Point(2.0f, 5.0f, -0.6f, 0.8f, 2);
        // Swapping the two shows that the choice depends on the coordinates and not on the order
        // of the arguments.
        if (swapped)
            std::swap(a, b);
        EXPECT_EQ(1.0f, qnvConvert3dToRotational::InterpolateParallelPoints(a, b, 5.0f, true, 1e-4f).x);
        EXPECT_EQ(2.0f, qnvConvert3dToRotational::InterpolateParallelPoints(a, b, 5.0f, false, 1e-4f).x);
    }
    const qnvCollectedPoint p1 = Point(1.0f, 4.0f, -1.0f, 0.0f, 1), p2 = Point(3.0f, 6.0f, 0.0f, -1.0f, 2);
    // 4.5 is a quarter of the way from radius 4 to 6, so x is 1 + 0.25 * 2 = 1.5 and the normal
    // three quarters of p1's plus one quarter of p2's, (-0.75, -0.25). It is not brought back to
    // length 1.
    const qnvCollectedPoint mid = qnvConvert3dToRotational::InterpolateParallelPoints(p1, p2, 4.5f, true, 1e-4f);
    EXPECT_FLOAT_EQ(1.5f, mid.x);
    // The radius is the requested one exactly, not a rounded result of the interpolation.
    EXPECT_EQ(4.5f, mid.r);
    EXPECT_FLOAT_EQ(-0.75f, mid.normal[0]);
    EXPECT_FLOAT_EQ(-0.25f, mid.normal[1]);
    EXPECT_EQ(1, mid.attributes.auxId);
    // 7 lies outside the radii 4 to 6 of the two points. The call throws instead of extrapolating.
    EXPECT_EQ(L"p1 and p2 do not intersect with y in qnvConvert3dToRotational::InterpolateParallelPoints",
              MessageOf([&] { qnvConvert3dToRotational::InterpolateParallelPoints(p1, p2, 7.0f, true, 1e-4f); }));
}

TEST(ParallelDexelReconstruction, ACountMismatchThrowsBeforeTheMapIsTouched)
{
    Conversion s(millturn::AxisCylinder(0, 4.5, -5.0, 5.0), 6.0);
    const Scaling axial(12, 1.0f, 11.0f, -6.0f), radial(7, 1.0f, 6.0f, 0.0f);
    qnvRotationalField other(axial, 0.0f, radial, 0.0f);
    // An entry put in by hand shows whether the map was cleared or filled before the exception.
    s.state.reconstructionStore[std::make_pair(1, 1)].exitAbove = Point(1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(L"Ortho-Dexelfield and rotational-field have different numbers of X-nails in "
              L"Reconstruct_ParallelDexels!",
              MessageOf([&] {
                  qnvConvert3dToRotational::Reconstruct_ParallelDexels(
                      s.state.ranges, s.state.reconstructionStore, s.views.parallelView, s.views.orthoFirstView,
                      s.views.orthoSecondView, other, 1, s.state.conversionPoints, nullptr);
              }));
    EXPECT_EQ(1u, s.state.reconstructionStore.size());
}

// A fixture of its own for the test that reads log lines; the other tests here need none.
class ReconstructionLog : public stocktest::StockLogTest
{
};

TEST_F(ReconstructionLog, AOnePointCellWithARadialNormalIsLoggedAndSkipped)
{
    const Scaling axial(5, 1.0f, 4.0f, 0.0f), radial(9, 1.0f, 8.0f, 0.0f);
    qnvRotationalField field(axial, 0.0f, radial, 0.0f);
    // The nail has to start empty, since the first check is that the skipped cell adds nothing to
    // it.
    field.ClearNails();
    qnvCollectedPoints points;
    // The point is 0.2 below the nail's radius of 3. With a purely radial normal its tangent runs
    // parallel to the axis and never gets to that radius, so there is no crossing to compute.
    points.exitBelow = Point(1.5f, 2.8f, 0.0f, 1.0f);
    // Has to come before the call, so that the message is among the lines read afterwards.
    ShowDebugMessages();
    qnvSurfaceElementList& nail = field.axialNails->GetNail(3);
    qnvConvert3dToRotational::Match_Interpolate_Unify_CollectedPoints(3.0f, 1.0f, 2.0f, 1.4f, true, points, nail,
                                                                      *field.axialNails, 1e-4f);
    EXPECT_TRUE(nail.empty());
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("zero normal.x in Match_Interpolate_Unify_CollectedPoints!", lines[0]);
    // With an axial component the crossing lies on the point's tangent.
    points.exitBelow = Point(1.5f, 2.8f, 0.6f, 0.8f);
    qnvConvert3dToRotational::Match_Interpolate_Unify_CollectedPoints(3.0f, 1.0f, 2.0f, 1.4f, true, points, nail,
                                                                      *field.axialNails, 1e-4f);
    const auto got = millturn::Intervals(nail, 0.0f);
    // The cell runs from 1 to 2 and starts inside material, so the interval begins at the cell's
    // edge and ends at the crossing: 1.5 - 0.2 * 0.8 / 0.6 = 1.233.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(1.0f, got[0].first);
    EXPECT_NEAR(1.5f + (2.8f - 3.0f) * 0.8f / 0.6f, got[0].second, 1e-5f);
}

TEST(ParallelDexelReconstruction, TheDebugViewListsEveryPresentPointInSlotOrder)
{
    Conversion s(millturn::AxisCylinder(0, 4.5, -3.0, 3.0), 6.0);
    s.Unify();
    // The setting sits in a shared instance. It is restored right after the run and before the
    // first assertion, so a failure cannot leave it changed for other tests.
    const bool old = qnvEngineDebug::GetInstance()->m_RotationalConversionView.value;
    qnvEngineDebug::GetInstance()->m_RotationalConversionView.value = true;
    s.Reconstruct();
    qnvEngineDebug::GetInstance()->m_RotationalConversionView.value = old;
    std::vector<std::pair<int, int>> keys;
    for (const auto& e : s.state.reconstructionStore)
        keys.push_back(e.first);
    // The store is not read in its own order: the list is expected by axial cell first and then by
    // nail, as pairs sort.
    std::sort(keys.begin(), keys.end());
    std::vector<qnvCollectedPoint> want;
    for (const auto& k : keys)
    {
        const qnvCollectedPoints& p = s.state.reconstructionStore.at(k);
        for (const auto* slot : {&p.exitAbove, &p.entryAbove, &p.exitBelow, &p.entryBelow})
        {
            if (*slot)
                want.push_back(**slot);
        }
    }
    // Without this an empty store and an empty list would agree and the test would prove nothing.
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(want.size(), s.state.conversionPoints.size());
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_TRUE(SameSlot(want[k], s.state.conversionPoints[k])) << k;
    // Off, the list stays empty.
    s.Reconstruct();
    // The points listed by the first run are gone, so the list is cleared even when the view is
    // off.
    EXPECT_TRUE(s.state.conversionPoints.empty());
}
} // namespace ParallelDexelReconstructionTest

namespace ParallelDexelReconstructionTest
{
// A spherical cap ending at x = 9.5 on the axis, whose radial nail at x = 9
// ends at radius 5.6: in the cell [9, 10] the axial nails up to radius 4
// find no radial-nail element within a diagonal, only collected points.
// With refine factor 3 nails 1 to 3 take nail 4's points moved down by
// 4 - g spacings, and the tangent construction, shifted with them, gives
// each of them nail 4's crossing; nails from 4 on are not touched.
TEST(ParallelDexelReconstruction, RefineFactorThreeBorrowsThePointsOfNailFour)
{
    // The radius is 31.61, so the cap crosses radius g at centre + sqrt(31.61^2 - g^2): about
    // 9.48, 9.44 and 9.36 for nails 1 to 3, and 9.25 for nail 4.
    const double centre = -22.11, radius = 9.5 - centre;
    const millturn::Solid cap{{millturn::Primitive::MakeSphere({centre, 0.0, 0.0}, radius)}, {}};
    std::vector<std::vector<std::pair<float, float>>> nails[2];
    for (int f = 0; f < 2; ++f)
    {
        // A new stock and field for each factor, so that the second run finds nothing of the
        // first.
        Conversion s(cap, 12.0);
        s.state.refineFactor = f == 0 ? 1 : 3;
        s.Unify();
        // Radial nail 21 stands at -12 + 21 = 9 and nail 22 at 10, beyond the end of the cap at
        // 9.5.
        const auto radial9 = millturn::Intervals(s.field->radialNails->GetNail(21), 0.0f);
        ASSERT_EQ(1u, radial9.size());
        // The condition the case depends on: the nail's end at 5.6 is farther than a diagonal from
        // radius 4 (4 + 1.414 = 5.414). If it were within reach, the axial nails up to 4 would
        // find it and would no longer rest on collected points alone.
        ASSERT_GT(radial9[0].second, 4.0f + std::sqrt(2.0f));
        ASSERT_TRUE(s.field->radialNails->GetNail(22).empty());
        s.Reconstruct();
        for (int g = 0; g < s.field->axialNails->GetCount(); ++g)
            nails[f].push_back(millturn::Intervals(s.field->axialNails->GetNail(g), 0.0f));
    }
    const auto& plain = nails[0];
    const auto& refined = nails[1];
    for (std::size_t g = 4; g < plain.size(); ++g)
        EXPECT_EQ(plain[g], refined[g]) << g;
    ASSERT_EQ(1u, plain[4].size());
    const float exit4 = plain[4][0].second;
    EXPECT_GT(exit4, 9.0f);
    EXPECT_LT(exit4, 9.5f);
    // Unrefined, even nail 3 ends about 0.11 beyond nail 4, so the margin of 0.05 clearly
    // separates its own crossing from the borrowed one.
    for (std::size_t g = 1; g <= 3; ++g)
    {
        SCOPED_TRACE(g);
        ASSERT_EQ(1u, plain[g].size());
        ASSERT_EQ(1u, refined[g].size());
        // Unrefined, each nail crosses the cap at its own radius, beyond nail 4.
        EXPECT_GT(plain[g][0].second, exit4 + 0.05f);
        EXPECT_NEAR(exit4, refined[g][0].second, 1e-5f);
    }
}
} // namespace ParallelDexelReconstructionTest
