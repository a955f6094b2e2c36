#include "StockLogTestSupport.h"
#include "StockTestSupport.h"

#include <qnArdevalCore/stock/qnvListSurfaceSegment.h>

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace list_surface_segment_test
{
using Ardeval::FieldInterleaving;
using Ardeval::qnvExtFieldSegment;
using Ardeval::qnvListSurfaceSegment;
using Ardeval::qnvSurfaceElementList;
using ArdevalUtil::qnFieldCoordinateScaling;
using geometry_test::ExpectRootMessage;
using stocktest::Heights;
using stocktest::Nail;

namespace
{
using Box = cadcam::qn3dBoundingBox<float>;
using P = cadcam::qnTPoint3d<float>;

// The arguments are nail count, spacing, length and origin: 101 nails span 100 gaps of 0.1, which
// gives the length 10.
const qnFieldCoordinateScaling kTenth(101, 0.1f, 10.0f, 0.0f);

Box MakeBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return Box(P(x0, y0, z0), P(x1, y1, z1));
}

// All three axes share one scaling, so a box with equal U and V extents gives equal offsets and
// counts in both directions.
qnvListSurfaceSegment MakeSegment(const Box& box)
{
    const qnFieldCoordinateScaling s[3] = {kTenth, kTenth, kTenth};
    return qnvListSurfaceSegment(s, box);
}

TEST(ListSurfaceSegmentScaling, SizingExampleLaysTheSegmentOnFieldNails)
{
    // The second argument is an extent, not a maximum. The minimum 2.05 lies between nails 20 and
    // 21, so the segment starts one below 20, at 19. The maximum 3.0 is nail 30 and two more
    // follow, so it ends at 32, and 32 - 19 + 1 = 14 nails.
    const qnFieldCoordinateScaling u = qnvListSurfaceSegment::MakeSegmentScaling(2.05f, 3.0f - 2.05f, kTenth);
    EXPECT_EQ(u.count, 14);
    EXPECT_EQ(u.spacing, 0.1f);
    // Exact comparison holds only if the origin is computed as nail index times spacing, in float,
    // so that segment nails coincide with field nails bit for bit.
    EXPECT_EQ(u.origin, 19.0f * 0.1f);
    EXPECT_EQ(u.length, 13.0f * 0.1f);

    const qnFieldCoordinateScaling s[3] = {kTenth, kTenth, kTenth};
    const qnvListSurfaceSegment segment(s, MakeBox(2.05f, 2.05f, 0.0f, 3.0f, 3.0f, 1.0f));
    // (1.9 - 0) / 0.1 is slightly below 19 in float; the offset comes from e.
    EXPECT_LT(u.origin / 0.1f, 19.0f + 1e-3f);
    // Truncating a quotient just under 19 would give 18 and shift every cell by one nail.
    EXPECT_EQ(segment.GetIOffset(), 19);
    EXPECT_EQ(segment.GetJOffset(), 19);
    EXPECT_EQ(segment.GetCountU(), 14);
    EXPECT_EQ(segment.GetBaseOffset(), 0.0f);
    // Range and base offset come from the W scaling, not from the box, whose W extent is only 1.
    EXPECT_EQ(segment.GetRange(), 10.0f);
    EXPECT_EQ(segment.GetLowerClipHeight(), 0.0f);
}

TEST(ListSurfaceSegmentScaling, BoxMinimumOnANailStillGetsOneNailBelow)
{
    // Both box ends, 3 and 5, fall exactly on nails here, so the margins cannot come from
    // rounding.
    const qnFieldCoordinateScaling axis(11, 1.0f, 10.0f, 0.0f);
    const qnFieldCoordinateScaling u = qnvListSurfaceSegment::MakeSegmentScaling(3.0f, 2.0f, axis);
    EXPECT_EQ(u.origin, 2.0f);
    // Nails 2 to 7: one below 3, two beyond 5.
    EXPECT_EQ(u.count, 6);
}

TEST(ListSurfaceSegment, UnsetBoxThrows)
{
    const qnFieldCoordinateScaling s[3] = {kTenth, kTenth, kTenth};
    ExpectRootMessage([&] { qnvListSurfaceSegment segment(s, Box()); }, L"Uninitialized bounding box used");
    ExpectRootMessage([&] { qnvExtFieldSegment segment(kTenth, kTenth, kTenth, Box()); },
                      L"Uninitialized bounding box used");
}

TEST(ListSurfaceSegment, CellsShareOneEmptyNailUntilWritten)
{
    qnvListSurfaceSegment segment = MakeSegment(MakeBox(2.05f, 2.05f, 0.0f, 3.0f, 3.0f, 1.0f));
    const int i0 = segment.GetIOffset(), j0 = segment.GetJOffset();
    // This pointer is kept for the whole test as the identity of the shared list; later checks
    // compare against it after other cells have been written.
    const qnvSurfaceElementList* empty = segment.GetNail(i0, j0);
    for (int j = j0; j < j0 + segment.GetCountV(); ++j)
        for (int i = i0; i < i0 + segment.GetCountU(); ++i)
            ASSERT_EQ(segment.GetNail(i, j), empty);
    EXPECT_TRUE(segment.IsEmptyNail(empty));
    EXPECT_TRUE(empty->empty());

    // The first write access replaces the shared list in that one cell with a list of its own; a
    // repeated call must return the same list. The mirrored indices (1, 2) and (2, 1) must lead to
    // different cells.
    qnvSurfaceElementList* a = segment.GetNailForWrite(i0 + 1, j0 + 2);
    qnvSurfaceElementList* b = segment.GetNailForWrite(i0 + 2, j0 + 1);
    EXPECT_NE(a, empty);
    EXPECT_NE(b, empty);
    EXPECT_NE(a, b);
    EXPECT_EQ(segment.GetNailForWrite(i0 + 1, j0 + 2), a);
    EXPECT_EQ(segment.GetNail(i0 + 1, j0 + 2), a);
    *a = Nail({1.0f, 2.0f});
    // Material stored through one cell's list must not show up in the cells that still share the
    // empty one.
    EXPECT_TRUE(empty->empty());
    EXPECT_EQ(segment.GetNail(i0, j0), empty);
}

TEST(ListSurfaceSegment, AccessBeyondEitherRangeThrows)
{
    qnvListSurfaceSegment segment = MakeSegment(MakeBox(2.05f, 2.05f, 0.0f, 3.0f, 3.0f, 1.0f));
    const int i0 = segment.GetIOffset(), j0 = segment.GetJOffset();
    const int nu = segment.GetCountU(), nv = segment.GetCountV();
    // The cases below need a second row, since j0 + 1 has to be valid for the column check to be
    // the one that fails.
    ASSERT_GT(nv, 1);
    // Each index must be checked on its own. In a row-by-row layout, column i0 + nu of row j0
    // would land on the first cell of row j0 + 1, and column i0 - 1 of row j0 + 1 on the last cell
    // of row j0, both inside the storage.
    const int cases[][2] = {
        {i0 + nu, j0}, {i0, j0 + nv}, {i0 - 1, j0 + 1}, {i0, j0 - 1}, {i0 + nu - 1, j0 + nv}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]));
        ExpectRootMessage([&] { segment.GetNail(c[0], c[1]); }, L"Access out of bounds!");
        ExpectRootMessage([&] { segment.GetNailForWrite(c[0], c[1]); }, L"Access out of bounds!");
    }
    // The writer beyond the last column must not reach the next row.
    EXPECT_TRUE(segment.IsEmptyNail(segment.GetNail(i0, j0 + 1)));
    EXPECT_NO_THROW(segment.GetNail(i0 + nu - 1, j0 + nv - 1));
}

class ListSurfaceSegmentLog : public stocktest::StockLogTest
{
};

TEST_F(ListSurfaceSegmentLog, OutOfBoundsWritesTwoDebugLinesFirst)
{
    ShowDebugMessages();
    qnvListSurfaceSegment segment = MakeSegment(MakeBox(2.05f, 2.05f, 0.0f, 3.0f, 3.0f, 1.0f));
    // The segment covers nails 19 to 32 in both directions, so x = 33 is the first column past the
    // end while y = 20 is valid.
    ExpectRootMessage([&] { segment.GetNail(33, 20); }, L"Access out of bounds!");
    const std::vector<std::string> lines = LogLines();
    // Stops the test on a wrong count, because the next checks index both lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "array index out of bounds! x:33 y:20");
    EXPECT_EQ(lines[1], "scaling allows: 19--32, 19--32");
}

// Rows visited by ClipAll: every written nail of a visited row is clipped to
// [0, range], every other row keeps its material.
std::vector<int> ClippedRows(int jOffset, const FieldInterleaving& interleaving)
{
    const qnFieldCoordinateScaling u(5, 1.0f, 4.0f, 0.0f);
    // With this origin V = 0 is nail jOffset + 1, and the segment starts one nail below it. For
    // jOffset 4 the origin is -5, V = 0 is nail 5 and the first row is 4; for -1 the origin is 0
    // and the first row is -1, outside the field.
    const qnFieldCoordinateScaling v(20, 1.0f, 19.0f, static_cast<float>(-jOffset - 1));
    const qnFieldCoordinateScaling w(11, 1.0f, 10.0f, 0.0f);
    const qnFieldCoordinateScaling s[3] = {u, v, w};
    // A box from V = 0 puts the first segment row at field row jOffset.
    qnvListSurfaceSegment segment(s, MakeBox(1.0f, 0.0f, 0.0f, 2.0f, 4.0f, 1.0f));
    EXPECT_EQ(segment.GetJOffset(), jOffset);
    const int i = segment.GetIOffset() + 1;
    // Every row gets a nail that sticks out at both ends of the range 0 to 10, so clipping is
    // visible in each row that is visited.
    for (int j = segment.GetJOffset(); j < segment.GetJOffset() + segment.GetCountV(); ++j)
        *segment.GetNailForWrite(i, j) = Nail({-2.0f, 12.0f});
    segment.ClipAll(interleaving);
    std::vector<int> rows;
    for (int j = segment.GetJOffset(); j < segment.GetJOffset() + segment.GetCountV(); ++j)
    {
        // A row counts as visited only if both ends were cut. Anything else must be the untouched
        // input, so a half-clipped nail fails the test.
        const std::vector<float> h = Heights(*segment.GetNail(i, j));
        if (h == std::vector<float>{0.0f, 10.0f})
            rows.push_back(j);
        else
            EXPECT_EQ(h, (std::vector<float>{-2.0f, 12.0f})) << j;
    }
    return rows;
}

// A division (n, k) takes the field rows j with j mod n equal to k, counted from the field's row 0
// and not from the segment's first row. With jOffset 4, (2, 1) therefore starts at row 5.
TEST(ListSurfaceSegment, ClipAllVisitsTheDivisionsRows)
{
    // Rows jOffset .. jOffset + 7 exist (box V extent 4: count 8).
    EXPECT_EQ(ClippedRows(4, FieldInterleaving(2, 1)), (std::vector<int>{5, 7, 9, 11}));
    EXPECT_EQ(ClippedRows(-1, FieldInterleaving(2, 0)), (std::vector<int>{0, 2, 4, 6}));
    // Rows below the field (no stock nail to receive them) start at 0 or 1.
    EXPECT_EQ(ClippedRows(-1, FieldInterleaving(2, 1)), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(ClippedRows(4, FieldInterleaving(1, 0)), (std::vector<int>{4, 5, 6, 7, 8, 9, 10, 11}));
}

// The three axes differ in spacing, and Z also in origin, so a mixed-up permutation changes the
// offsets. For the X segment, U is Y: 3 / 0.5 = 6, less one gives 5; V is Z: (5 - 1) / 2 = 2, less
// one gives 1.
TEST(ExtFieldSegment, SegmentsUseThePermutedScalingsAndBox)
{
    const qnFieldCoordinateScaling x(11, 1.0f, 10.0f, 0.0f);
    const qnFieldCoordinateScaling y(21, 0.5f, 10.0f, 0.0f);
    const qnFieldCoordinateScaling z(6, 2.0f, 10.0f, 1.0f);
    qnvExtFieldSegment field(x, y, z, MakeBox(2.0f, 3.0f, 5.0f, 4.0f, 4.0f, 7.0f));
    // X segment: U = Y, V = Z, W = X.
    EXPECT_EQ(field.GetSegment(0).GetScalingU().spacing, 0.5f);
    EXPECT_EQ(field.GetSegment(0).GetIOffset(), 5);
    EXPECT_EQ(field.GetSegment(0).GetJOffset(), 1);
    EXPECT_EQ(field.GetSegment(0).GetRange(), 10.0f);
    EXPECT_EQ(field.GetSegment(0).GetBaseOffset(), 0.0f);
    // Y segment: U = Z, V = X, W = Y.
    EXPECT_EQ(field.GetSegment(1).GetIOffset(), 1);
    EXPECT_EQ(field.GetSegment(1).GetJOffset(), 1);
    // The segment's box is permuted too: its x is the U axis, which holds the Z minimum 5.
    EXPECT_EQ(field.GetSegment(1).GetBox().min.x, 5.0f);
    // Z segment: unpermuted, W = Z with its origin as base offset.
    EXPECT_EQ(field.GetSegment(2).GetIOffset(), 1);
    EXPECT_EQ(field.GetSegment(2).GetJOffset(), 5);
    EXPECT_EQ(field.GetSegment(2).GetBaseOffset(), 1.0f);
    EXPECT_EQ(field.GetFieldScaling(1), y);

    *field.GetSegment(1).GetNailForWrite(2, 2) = Nail({-1.0f, 3.0f});
    // Division (1, 0) covers every row, and the call on the field reaches its segments. Only the
    // lower end of the nail from -1 to 3 lies outside the range, so 3 stays.
    field.ClipAll(FieldInterleaving(1, 0));
    EXPECT_EQ(Heights(*field.GetSegment(1).GetNail(2, 2)), (std::vector<float>{0.0f, 3.0f}));
}
} // namespace
} // namespace list_surface_segment_test
