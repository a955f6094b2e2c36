/*
 * Checks that the nail intervals of a segment are taken out of a stock correctly, both for the
 * stock with interval lists in three directions and for the three-axis stock with one height per
 * nail. The tests fill a segment by hand with pairs of entry and exit elements, run the
 * subtraction, and compare heights with values worked out separately. A flag in the call chooses
 * between testing for contact and really cutting, and the return value tells whether there was
 * anything to take. Since a cut changes the stock, a contact test has to run before it.
 */
#include "StockTestSupport.h"

#include <qnArdevalCore/meshcut/qnvSegmentSubtraction.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace segment_subtraction_test
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using stocktest::Heights;

namespace
{
// Records what the subtraction reports: the number of nail reports, whatever their arguments, and
// the last direction announced. Moves are ignored.
class CountingCallback : public qnvAbstractNailCallback
{
public:
    void OnNail(std::int32_t, std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*,
                std::int32_t, float, float, const qnvVertexData*, const qnvVertexData*, std::int32_t) override
    {
        ++reports;
    }
    void OnStartMoves(std::uint64_t) override {}
    void OnNewMove(const qnvToolMove&) override {}
    void SetNailDirection(const qnvCoordinateSelector& d) override
    {
        direction = static_cast<int>(d.GetIndex());
    }

    int reports = 0;
    // No axis has the index -1, so a direction that was never announced fails the comparison in
    // the tests.
    int direction = -1;
};

struct Fixture
{
    Fixture()
    {
        cadcam::qn3dBoundingBox<float> world;
        stock.SetDirectionMode(true);
        // The three grids have 8, 16 and 11 lines, all different, so mixed-up axes would show in
        // the counts of a surface.
        stock.InitializeWorldFromScaling(Scaling(8, 1.0f, 7.0f, 0.0f), Scaling(16, 1.0f, 15.0f, 0.0f),
                                         Scaling(11, 1.0f, 10.0f, 0.0f), world, 1.0f);
        const std::uint64_t three = 3;
        // The step of 3 is the one that the interval test later passes in its FieldInterleaving.
        stock.SetInterleaving(three, true);
    }
    // A segment over the whole grid of a surface.
    std::unique_ptr<qnvListSurfaceSegment> MakeSegment(int direction)
    {
        qnvListSurface& s = stock.GetSurface(direction);
        // Along the nails the segment spans 0 to 10 in every direction, whatever the stock's own
        // grid there. This matches the default interval that the tests give the surfaces.
        const Scaling w(11, 1.0f, 10.0f, 0.0f);
        const Scaling scalings[3] = {s.GetScalingU(), s.GetScalingV(), w};
        const cadcam::qn3dBoundingBox<float> box(
            cadcam::qnTPoint3d<float>(s.GetScalingU().origin, s.GetScalingV().origin, 0.0f),
            cadcam::qnTPoint3d<float>(s.GetScalingU().origin + s.GetScalingU().length,
                                      s.GetScalingV().origin + s.GetScalingV().length, 10.0f));
        return std::unique_ptr<qnvListSurfaceSegment>(new qnvListSurfaceSegment(scalings, box));
    }

    qnvExtFieldWorkpiece stock;
};

// Only the sign of normalZ tells the role of an element: -1 faces down the nail and marks an
// entry, 1 faces up and marks an exit.
qnvSurfaceElement Element(float h, float normalZ)
{
    qnvSurfaceElement e;
    e.height = h;
    e.vertexData.normal[2] = normalZ;
    return e;
}
} // namespace

TEST(SegmentSubtraction, FirstRowOfTheInterleave)
{
    // The result is the smallest row not below j0 that leaves the remainder offset when divided by
    // step. From 5 with step 3 and offset 1 it is 7; 4 is already such a row. The negative starts
    // need care, since the remainder operator of C++ gives -2 for -2 by 3: row -2 fits offset 1
    // because -2 = 3 * -1 + 1.
    const struct
    {
        int j0, step, offset, first;
    } cases[] = {{5, 3, 1, 7}, {4, 3, 1, 4},   {0, 1, 0, 0},  {6, 3, 0, 6},
                 {7, 3, 0, 9}, {-2, 3, 1, -2}, {-3, 3, 2, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FirstInterleavedRow(c.j0, FieldInterleaving(c.step, c.offset)), c.first)
            << c.j0 << " " << c.step << " " << c.offset;
}

TEST(SegmentSubtraction, MatchesDirectIntervalOperationsOnTheInterleavesRows)
{
    for (int direction : {2, 1, 0})
    {
        SCOPED_TRACE(direction);
        Fixture f;
        qnvListSurface& surface = f.stock.GetSurface(direction);
        surface.SetAllToDefault(0.0f, 10.0f);
        auto segment = f.MakeSegment(direction);
        const int i0 = segment->GetIOffset(), j0 = segment->GetJOffset();
        for (int i = i0; i < i0 + segment->GetCountU(); ++i)
            for (int j = j0; j < j0 + segment->GetCountV(); ++j)
            {
                qnvSurfaceElementList* nail = segment->GetNailForWrite(i, j);
                // The lower end depends on i and the upper end on j, so nails or indices that are
                // swapped give different heights. Nail (3, 4) gets [2.3, 5.4]. With fewer than 17
                // lines each way the ends stay in order and below 8.
                nail->push_back(Element(2.0f + 0.1f * i, -1.0f));
                nail->push_back(Element(5.0f + 0.1f * j, 1.0f));
                nail->push_back(Element(8.0f, -1.0f)); // unpaired: ignored
            }
        std::map<std::pair<int, int>, qnvSurfaceElementList> before;
        // Full copies of the lists, taken before the first run. They serve to show that testing
        // changes nothing and as the starting point for the expected result.
        for (int i = 0; i < surface.GetScalingU().count; ++i)
            for (int j = 0; j < surface.GetScalingV().count; ++j)
                before[{i, j}] = *surface.GetNail(i, j);

        CountingCallback probe;
        const FieldInterleaving interleave(3, 1);
        const qnvExtFieldRenderUpdateProxy none;
        // Each direction has its own entry point, which must match the surface the segment was
        // built for.
        auto run = direction == 0   ? SubtractSegmentNailDir0
                   : direction == 1 ? SubtractSegmentNailDir1
                                    : SubtractSegmentNailDir2;
        // With the modify flag false the call still reports contact through its return value.
        EXPECT_TRUE(run(f.stock, *segment, 0.0f, interleave, none, false, probe));
        EXPECT_EQ(probe.direction, direction);
        for (const auto& kv : before)
            EXPECT_EQ(Heights(*surface.GetNail(kv.first.first, kv.first.second)), Heights(kv.second))
                << "test mode never modifies";

        CountingCallback callback;
        EXPECT_TRUE(run(f.stock, *segment, 0.0f, interleave, none, true, callback));
        const qnvIntervalContext plain;
        for (const auto& kv : before)
        {
            const int i = kv.first.first, j = kv.first.second;
            qnvSurfaceElementList expected = kv.second;
            // Only rows 1, 4, 7 and so on belong to this interleave; the other nails, and those
            // beside the segment, must keep their old heights.
            if (j % 3 == 1 && i >= i0 && i < i0 + segment->GetCountU() && j >= j0 &&
                j < j0 + segment->GetCountV())
            {
                qnvVertexData lower, upper;
                // The normals are the reverse of the segment's own: what bounds the removed volume
                // from inside bounds the remaining stock from the other side.
                lower.normal[2] = 1.0f;
                upper.normal[2] = -1.0f;
                // The ends are computed by the same float expressions as in the segment, so the
                // heights can be compared for exact equality.
                expected.SubtractInterval(2.0f + 0.1f * i, 5.0f + 0.1f * j, lower, upper, plain);
            }
            const qnvSurfaceElementList& got = *surface.GetNail(i, j);
            ASSERT_EQ(Heights(got), Heights(expected)) << i << "," << j;
            // A nail that was cut has four elements: [0, 10] less [2.3, 5.4] leaves 0, 2.3, 5.4
            // and 10. Elements 1 and 2 are the new ones, and only they carry the normals and the
            // flag of the cut.
            if (expected.size() == 4)
            {
                EXPECT_EQ(got[1].vertexData.normal[2], 1.0f) << "entry normal turned into the stock";
                EXPECT_EQ(got[2].vertexData.normal[2], -1.0f);
                EXPECT_EQ(got[1].vertexData.flag1, 1);
            }
        }
        EXPECT_GT(callback.reports, 0);
    }
}

TEST(SegmentSubtraction, SegmentNailsOutsideTheGridAreSkipped)
{
    Fixture f;
    f.stock.GetSurface(2).SetAllToDefault(0.0f, 10.0f);
    // A box reaching two nails beyond the stock's grid on either side.
    const Scaling w(11, 1.0f, 10.0f, 0.0f);
    // Using the stock's own scalings keeps the segment's indices on the stock's grid, so nails
    // outside get indices below 0 or past the last line.
    const Scaling scalings[3] = {f.stock.GetSurface(2).GetScalingU(), f.stock.GetSurface(2).GetScalingV(), w};
    qnvListSurfaceSegment segment(scalings,
                                  cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(-2, -2, 0),
                                                                 cadcam::qnTPoint3d<float>(9, 17, 10)));
    for (int i = segment.GetIOffset(); i < segment.GetIOffset() + segment.GetCountU(); ++i)
        for (int j = segment.GetJOffset(); j < segment.GetJOffset() + segment.GetCountV(); ++j)
        {
            qnvSurfaceElementList* nail = segment.GetNailForWrite(i, j);
            nail->push_back(Element(2.0f, -1.0f));
            nail->push_back(Element(4.0f, 1.0f));
        }
    CountingCallback callback;
    EXPECT_TRUE(SubtractSegmentNailDir2(f.stock, segment, 0.0f, FieldInterleaving(),
                                        qnvExtFieldRenderUpdateProxy(), true, callback));
    // Makes sure that the segment really starts outside the grid; otherwise the test would pass
    // without skipping anything.
    ASSERT_LT(segment.GetIOffset(), 0);
    EXPECT_EQ(Heights(*f.stock.GetSurface(2).GetNail(0, 0)), (std::vector<float>{0, 2, 4, 10}));
    // The opposite corners of the grid are looked at because a shifted index would show there
    // first.
    EXPECT_EQ(Heights(*f.stock.GetSurface(2).GetNail(7, 15)), (std::vector<float>{0, 2, 4, 10}));
}

TEST(SegmentSubtraction, ThreeAxisLowersTopsAndTestsContact)
{
    qnvFieldWorkpiece stock;
    stock.Initialize(cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                    cadcam::qnTPoint3d<float>(3, 2, 3)),
                     1.0f, false);
    qnvFieldWorkpiece::Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    ASSERT_EQ(x.count, 4);
    // A top below the interval, tops inside and above it, and a last nail that the segment does
    // not reach.
    const float tops[4] = {7, 4, 10, 7};
    for (int i = 0; i < 4; ++i)
        stock.GetNail(i, 0).height = tops[i];
    const Scaling w(11, 1.0f, 10.0f, 0.0f);
    const Scaling scalings[3] = {x, y, w};
    // The box covers x from 0 to 2 at y = 0, so nail 3 lies beside the segment.
    qnvListSurfaceSegment segment(scalings,
                                  cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                                 cadcam::qnTPoint3d<float>(2, 0, 10)));
    for (int i = 0; i < 3; ++i)
    {
        qnvSurfaceElementList* nail = segment.GetNailForWrite(i, 0);
        nail->push_back(Element(5.0f, -1.0f));
        nail->push_back(Element(9.0f, 1.0f));
    }
    CountingCallback callback;
    // Testing: [5, 9] meets a top of 7 but not 4 or 10.
    EXPECT_TRUE(SubtractSegment(stock, segment, 0.0f, FieldInterleaving(), qnvExtFieldRenderUpdateProxy(),
                                false, callback));
    EXPECT_EQ(callback.direction, 2);
    EXPECT_EQ(stock.GetNailHeight(0, 0), 7.0f);
    EXPECT_TRUE(SubtractSegment(stock, segment, 0.0f, FieldInterleaving(), qnvExtFieldRenderUpdateProxy(),
                                true, callback));
    // One height per nail cannot hold a gap, so all material above the entry at 5 goes: 7 and 10
    // both drop to 5. The top at 4 lies below the interval, and nail 3 is out of reach.
    const float expected[4] = {5, 4, 5, 7};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stock.GetNailHeight(i, 0), expected[i]) << i;
    // The new top faces up, the reverse of the entry's normal of -1.
    EXPECT_EQ(stock.GetNail(0, 0).vertexData.normal[2], 1.0f);
    // The three-axis path announces its direction but reports no single nails.
    EXPECT_EQ(callback.reports, 0);
    // After the first cut the three covered tops are 5, 4 and 5, none above the entry at 5, so a
    // second pass has nothing to lower.
    EXPECT_FALSE(SubtractSegment(stock, segment, 0.0f, FieldInterleaving(), qnvExtFieldRenderUpdateProxy(),
                                 true, callback));
}

TEST(SegmentSubtraction, ThreeAxisLeavesCutThroughNailsAtTheBottom)
{
    qnvFieldWorkpiece stock;
    stock.Initialize(cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(0, 0, 0),
                                                    cadcam::qnTPoint3d<float>(3, 2, 3)),
                     1.0f, false);
    qnvFieldWorkpiece::Scaling x, y, z;
    stock.GetFieldScaling(x, y, z);
    const float tops[4] = {7, 4, 10, 7};
    for (int i = 0; i < 4; ++i)
        stock.GetNail(i, 0).height = tops[i];
    const Scaling w(11, 1.0f, 10.0f, 0.0f);
    const Scaling scalings[3] = {x, y, w};
    qnvListSurfaceSegment segment(scalings,
                                  cadcam::qn3dBoundingBox<float>(cadcam::qnTPoint3d<float>(0, 0, -5),
                                                                 cadcam::qnTPoint3d<float>(2, 0, 10)));
    for (int i = 0; i < 3; ++i)
    {
        qnvSurfaceElementList* nail = segment.GetNailForWrite(i, 0);
        // The entry lies below the bottom of the stock at 0, so the interval [-5, 9] cuts right
        // through the covered nails.
        nail->push_back(Element(-5.0f, -1.0f));
        nail->push_back(Element(9.0f, 1.0f));
    }
    CountingCallback callback;
    EXPECT_TRUE(SubtractSegment(stock, segment, 0.0f, FieldInterleaving(), qnvExtFieldRenderUpdateProxy(),
                                true, callback));
    // The cut nails stop at the bottom, 0, and do not follow the entry down to -5. Even the top at
    // 10, above the exit at 9, drops to 0; nail 3 is beside the segment and keeps its 7.
    const float expected[4] = {0, 0, 0, 7};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stock.GetNailHeight(i, 0), expected[i]) << i;
    // The emptied nails hold nothing more to take.
    EXPECT_FALSE(SubtractSegment(stock, segment, 0.0f, FieldInterleaving(), qnvExtFieldRenderUpdateProxy(),
                                 true, callback));
}
} // namespace segment_subtraction_test
