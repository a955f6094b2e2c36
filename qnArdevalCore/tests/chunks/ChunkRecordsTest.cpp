// The chunk vocabulary: translation of local ids, the dense record vectors
// with their growth and messages, the global records built from local ones,
// the chunk order, and the index helpers between boxes, nails and chunk
// sub-volumes checked against a brute-force scan of the nail coordinates.
#include "StockLogTestSupport.h"

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace ChunkRecordsTest
{
using namespace Ardeval;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;
using Box = cadcam::qn3dBoundingBox<float>;
using P = cadcam::qnTPoint3d<float>;

// Runs the call and hands back the wide message of the misc::qnException it throws. An exception
// of another type passes through and fails the calling test by itself.
std::wstring MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        // Checked here, so each message comparison in this file that catches an exception also
        // pins its code to 0.
        EXPECT_EQ(0, e.GetCode());
        return e.GetMessage();
    }
    // A call that throws nothing yields this marker, so the comparison in the test fails with
    // readable text instead of passing unnoticed.
    return L"<no exception>";
}

TEST(ChunkIds, TranslateLocalChunkIdToGlobal)
{
    // Slot k holds the global id of local id k + 1: local 1 reads slot 0 and gives 7, local 3
    // reads slot 2 and gives 3. Local 0 is the default chunk and takes the second argument, here
    // 5.
    const std::vector<std::int32_t> lookup = {7, -1, 3};
    const struct
    {
        // Local 2 meets an unused slot, 4 and 1000 lie past the end and -1 and -7 are below the
        // range; all of these must come out as -1 rather than read outside the vector.
        std::int32_t local, global;
    } cases[] = {{0, 5}, {1, 7}, {2, -1}, {3, 3}, {4, -1}, {-1, -1}, {-7, -1}, {1000, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.local);
        EXPECT_EQ(c.global, TranslateLocalChunkIdToGlobal(&lookup, 5, c.local));
        // Without a lookup even local 0 gives -1, although a default id of 5 is passed: the
        // missing table takes precedence over the default.
        EXPECT_EQ(-1, TranslateLocalChunkIdToGlobal(nullptr, 5, c.local));
    }
}

TEST(ChunkRecords, SetDataLeavesTheRecordsOfACopyAlone)
{
    LocalChunkRecords records;
    LocalChunkInfo info;
    info.pointCount = 4;
    records.SetData(2, info);
    // The address is kept to tell overwriting in place from replacing the record by a new one; the
    // value alone would look the same in both cases.
    const LocalChunkInfo* stored = &records.GetData(2);
    info.pointCount = 5;
    records.SetData(2, info);
    EXPECT_EQ(stored, &records.GetData(2)) << "an unshared record is overwritten in place";
    // From here on two containers hold record 2. However the copy is stored, a later write through
    // the first container must not show in the second, so 5 and 6 have to exist side by side.
    const LocalChunkRecords copy = records;
    info.pointCount = 6;
    records.SetData(2, info);
    EXPECT_EQ(5u, copy.GetData(2).pointCount);
    EXPECT_EQ(6u, records.GetData(2).pointCount);
}

TEST(ChunkRecords, SetDataGrowsByHalfPlusOne)
{
    LocalChunkRecords records;
    LocalChunkInfo info;
    info.id = 11;
    info.pointCount = 4;
    // A write past the end resizes to index + size / 2 + 1. Here that is 10 + 0 + 1 = 11 entries,
    // and slots 0 to 9 come into being without data.
    records.SetData(10, info);
    ASSERT_EQ(11u, records.size());
    for (std::int64_t i = 0; i < 11; ++i)
        EXPECT_EQ(i == 10, records.HasData(i)) << i;
    EXPECT_EQ(11, records.GetData(10).id);
    EXPECT_EQ(4u, records.GetData(10).pointCount);
    // A copy is stored: changing the argument later changes nothing.
    info.pointCount = 9;
    EXPECT_EQ(4u, records.GetData(10).pointCount);

    GlobalChunkRecords global;
    AdditionalChunkDataInternal g;
    g.valid = true;
    // Writing 0, 1, 2, 3 in turn gives the sizes 1, 2, 4, 4: index 2 meets size 2 and yields 2 + 1
    // + 1 = 4, which already has room for index 3.
    for (std::int64_t i = 0; i < 4; ++i)
        global.SetData(i, g);
    ASSERT_EQ(4u, global.size());
    g.valid = false;
    // Index 12 on 4 entries grows the vector to 12 + 2 + 1 = 15. The write to slot 1 further down
    // fits, so the size stays at 15.
    EXPECT_FALSE(global.SetData(12, g));
    EXPECT_EQ(15u, global.size());
    g.valid = true;
    EXPECT_TRUE(global.SetData(1, g));
    EXPECT_EQ(15u, global.size());
}

TEST(ChunkRecords, MessagesNameTheInstance)
{
    LocalChunkRecords local;
    GlobalChunkRecords global;
    // The prefix is compared as literal text, including the keyword struct and the namespaces, so
    // renaming the record type or its container changes what this test expects.
    const std::wstring localName = L"Ardeval::ChunkDetection::DenseVectorDataKeep<struct Ardeval::LocalChunkInfo>::";
    const std::wstring globalName =
        L"Ardeval::ChunkDetection::DenseVectorDataKeep<struct Ardeval::AdditionalChunkDataInternal>::";
    // Both containers are still empty here. A failed read must throw and must not create the slot
    // it asked for, which the sizes at the end confirm.
    EXPECT_EQ(globalName + L"GetData: Invalid index for lookup lookup", MessageOf([&] { global.GetData(0); }));
    EXPECT_EQ(localName + L"GetData: Invalid index for lookup lookup", MessageOf([&] { local.GetData(3); }));
    // On an empty container this gives 2 + 0 + 1 = 3 entries. Slot 1 is therefore inside but
    // without data, and slot 3 is the first index beyond; both reads must report the same message.
    local.SetData(2, LocalChunkInfo());
    // An empty entry inside the vector, and one beyond it.
    EXPECT_EQ(localName + L"GetData: Invalid index for lookup lookup", MessageOf([&] { local.GetData(1); }));
    EXPECT_EQ(localName + L"GetData: Invalid index for lookup lookup", MessageOf([&] { local.GetData(3); }));
    // Negative indices are refused with a message of their own before any growth is computed.
    EXPECT_EQ(localName + L"SetData: Invalid index for vector",
              MessageOf([&] { local.SetData(-1, LocalChunkInfo()); }));
    EXPECT_EQ(globalName + L"SetData: Invalid index for vector",
              MessageOf([&] { global.SetData(-3, AdditionalChunkDataInternal()); }));
    // The failed calls left the vectors as they were.
    EXPECT_EQ(3u, local.size());
    EXPECT_EQ(0u, global.size());
}

TEST(ChunkRecords, ReleaseDataForIdsIgnoresIdsOutside)
{
    LocalChunkRecords records;
    for (std::int64_t i = 0; i < 5; ++i)
        records.SetData(i, LocalChunkInfo());
    // The arguments are ids counted from 1, not slots: id 2 clears slot 1 and id 5 clears slot 4.
    // Id 0 and id -4 fall below the first slot, id 6 names a slot that is already empty, and 99 is
    // past the end.
    records.ReleaseDataForIds({0, -4, 2, 5, 6, 99});
    // Grown one by one: 1, 2, 4, 4, 7 entries.
    ASSERT_EQ(7u, records.size());
    const bool expected[] = {true, false, true, true, false, false, false};
    for (std::int64_t i = 0; i < 7; ++i)
        EXPECT_EQ(expected[i], records.HasData(i)) << i;
    // Releasing empties slots but never shortens the vector, so the indices of the remaining
    // records stay valid.
    EXPECT_EQ(7u, records.size());
}

TEST(ChunkRecords, DefaultRecords)
{
    const LocalChunkInfo l;
    EXPECT_EQ(-1, l.id);
    EXPECT_EQ((std::array<float, 3>{0.0f, 0.0f, 0.0f}), l.partialVolumes);
    EXPECT_FALSE(l.volumesValid);
    EXPECT_FALSE(l.box.IsInitialized());
    const AdditionalChunkDataInternal g;
    EXPECT_FALSE(g.valid);
    // NaN marks a volume nobody has computed, which keeps it apart from a chunk whose volume is
    // really 0. It needs isnan, because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(g.volume));
    const qnvChunkDetection::ChunkDetectionUpdateOptions options;
    EXPECT_TRUE(options.removeSplinters);
    EXPECT_FALSE(options.renumber);
    EXPECT_FALSE(options.computeVolumes);
    const qnvChunkDetection::ChunkDetectionUpdateResults results;
    // The results object brings its own empty region, so code filling it can add to changedSpace
    // without allocating first.
    ASSERT_NE(nullptr, results.changedSpace);
    EXPECT_TRUE(results.changedSpace->IsEmpty());
    qnvChunkChangeCounts counts;
    counts.SetSwitched(true);
    EXPECT_TRUE(counts.IsSwitched());
    EXPECT_FALSE(counts.IsValid());
    counts.SetValid(true);
    counts.SetSwitched(false);
    // Comparing the whole flags value shows that clearing the switched bit leaves the valid bit
    // alone and that no other bit is set.
    EXPECT_EQ(qnvChunkChangeCounts::kValid, counts.flags);
}

// Builds a local record whose three partial volumes are partial, twice partial and 0.5. The
// unequal parts make a missing or doubled summand visible: partial 1 must add up to 3.5, partial 2
// to 6.5.
LocalChunkInfo Local(std::int32_t id, std::uint32_t points, const P& min, const P& max, bool volumes,
                     float partial = 0.0f)
{
    LocalChunkInfo l;
    l.id = id;
    l.pointCount = points;
    l.box = Box(min, max);
    l.volumesValid = volumes;
    l.partialVolumes = {partial, 2.0f * partial, 0.5f};
    return l;
}

class BuildAdditionalChunkDataLog : public stocktest::StockLogTest
{
};

TEST_F(BuildAdditionalChunkDataLog, JoinsLocalRecordsAndSkipsBrokenEntries)
{
    ShowDebugMessages();
    LocalChunkRecords local;
    // Local id n is stored in slot n - 1, the same shift the lookup uses, so both tables are read
    // with one index.
    local.SetData(0, Local(1, 10, P(0, 0, 0), P(1, 1, 1), true, 1.0f));
    local.SetData(1, Local(2, 5, P(2, -1, 0), P(3, 1, 4), false));
    local.SetData(2, Local(3, 7, P(-1, 0, 0), P(0, 2, 1), true, 2.0f));
    // Local id 4 has no record; local id 5 lies beyond the records.
    local.SetData(5, Local(6, 1, P(0, 0, 0), P(0, 0, 0), false));
    // Local ids 1 and 2 join in global 2 and local 3 becomes global 1. Locals 4 and 5 point to
    // globals 3 and 4 but their slots hold no record, so each logs one line. Local 6 maps to -1
    // and is passed over silently, which is why two lines are counted and not three.
    const std::vector<std::int32_t> lookup = {2, 2, 1, 3, 4, -1};
    GlobalChunkRecords global;
    // A leftover at slot 9, which no lookup entry refers to, can disappear only if the build
    // clears its output before filling it.
    global.SetData(9, AdditionalChunkDataInternal());
    // Drops whatever the set-up logged, so the count below covers the build alone.
    ClearLog();
    BuildAdditionalChunkData(local, lookup, global);
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(2, std::count(lines.begin(), lines.end(),
                            "ChunkDetection: internal data structure broken - please check"));
    // Emptied first: the old entry 9 is gone.
    EXPECT_FALSE(global.HasData(9));
    ASSERT_TRUE(global.HasData(1));
    const AdditionalChunkDataInternal& two = global.GetData(1);
    EXPECT_TRUE(two.valid);
    // Point counts add up, 10 + 5, and the box is the union: y starts at -1 and z ends at 4
    // because of the second piece, x starts at 0 because of the first.
    EXPECT_EQ(15u, two.pointCount);
    EXPECT_EQ(Box(P(0, -1, 0), P(3, 1, 4)), two.box);
    // Local 2 has no valid volumes, so it adds its points and box but nothing to the volume. The
    // sum is that of local 1 alone.
    EXPECT_FLOAT_EQ(1.0f + 2.0f + 0.5f, two.volume);
    EXPECT_FALSE(two.isTurningChunk);
    const AdditionalChunkDataInternal& one = global.GetData(0);
    EXPECT_EQ(7u, one.pointCount);
    EXPECT_FLOAT_EQ(2.0f + 4.0f + 0.5f, one.volume);
    // Globals 3 and 4 were named by the lookup but had no local record behind them, and no
    // half-filled record may remain for them.
    EXPECT_FALSE(global.HasData(2));
    EXPECT_FALSE(global.HasData(3));
}

TEST_F(BuildAdditionalChunkDataLog, SilentWithoutDebugMessages)
{
    LocalChunkRecords local;
    GlobalChunkRecords global;
    // The single lookup entry refers to a record that does not exist, the same broken state as in
    // the test before. The log has to stay empty here because ShowDebugMessages was not called.
    BuildAdditionalChunkData(local, {1}, global);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(0u, global.size());
}

TEST(ChunkRecords, VolumeStaysNaNWithoutValidVolumes)
{
    LocalChunkRecords local;
    local.SetData(0, Local(1, 3, P(0, 0, 0), P(1, 1, 1), false));
    local.SetData(1, Local(2, 3, P(0, 0, 0), P(1, 1, 1), false));
    local.SetData(2, Local(3, 3, P(0, 0, 0), P(1, 1, 1), true, 1.0f));
    GlobalChunkRecords global;
    // The lookup decides how far the build reads: with two entries the third local record, the one
    // with volumes, is not taken into account.
    BuildAdditionalChunkData(local, {1, 1}, global);
    EXPECT_TRUE(std::isnan(global.GetData(0).volume));
    // A later local chunk with volumes starts the sum at 0.
    BuildAdditionalChunkData(local, {1, 1, 1}, global);
    // Adding to the initial NaN would give NaN again, so the first valid volume has to replace it:
    // 0 + 1 + 2 + 0.5 = 3.5.
    EXPECT_FLOAT_EQ(3.5f, global.GetData(0).volume);
}

// The numbers the order hands out: sort, reverse, number from 1.
std::vector<std::int32_t> NumberedOrder(const GlobalChunkRecords& records, std::vector<std::int32_t> ids)
{
    // The comparator looks up both ids in the records and throws for an id without one, so each id
    // passed in needs a record.
    std::sort(ids.begin(), ids.end(), ChunkComparatorByGlobalAdditionalData(&records));
    std::reverse(ids.begin(), ids.end());
    return ids;
}

TEST(ChunkOrder, MostPointsFirstThenSmallerCorner)
{
    GlobalChunkRecords records;
    const auto put = [&](std::int32_t id, std::uint64_t points, const P& min, const P& max)
    {
        AdditionalChunkDataInternal r;
        r.pointCount = points;
        r.box = Box(min, max);
        r.valid = true;
        records.SetData(id - 1, r);
    };
    put(1, 10, P(0, 0, 5), P(1, 1, 6));
    put(2, 50, P(9, 9, 9), P(10, 10, 10));
    put(3, 10, P(0, 0, 2), P(1, 1, 6));
    put(4, 10, P(-1, 4, 4), P(1, 1, 6));
    // Same min corner as 3, smaller centre.
    put(5, 10, P(0, 0, 2), P(1, 1, 3));
    // Chunk 2 leads with 50 points. The other four tie at 10, so the min corner decides: 4 starts
    // at x = -1, then 3 and 5 at z = 2, then 1 at z = 5. Between 3 and 5 the centre decides, z =
    // 2.5 for 5 against z = 4 for 3.
    EXPECT_EQ((std::vector<std::int32_t>{2, 4, 5, 3, 1}), NumberedOrder(records, {1, 2, 3, 4, 5}));
    const ChunkComparatorByGlobalAdditionalData order(&records);
    // An id must not sort before itself; std::sort needs a strict weak ordering and has undefined
    // behaviour without it.
    EXPECT_FALSE(order(3, 3));
    EXPECT_NE(std::wstring::npos, MessageOf([&] { order(1, 6); }).find(L"Invalid index for lookup lookup"));
}

// Makes an axis of count nails, cut into sub-volumes of edge nails each. The third scaling
// argument is the distance from the first to the last nail, (count - 1) * spacing, without the
// origin.
SubVolumeAxis Axis(std::int32_t count, float spacing, float origin, std::int32_t edge)
{
    return SubVolumeAxis::Divide(Scaling(count, spacing, static_cast<float>(count - 1) * spacing, origin), edge);
}

TEST(ChunkSubVolumeIndex, ComputeNailIndexRangesForBox)
{
    const struct
    {
        std::int32_t count;
        // With spacing 0.5 and edge 4, the value 9.9 is nail 19 in sub-volume 4, so the end is 5.
        // On 12 nails there are just 3 sub-volumes and the end is cut to 3. The begin is raised to
        // 0 but not lowered to the count, hence 30 against 25 for 60 to 70.
        float low, high;
        std::int32_t begin, end;
    } cases[] = {
        // Nails -6 and 19, sub-volumes -2 and 4.
        {100, -3.0f, 9.9f, 0, 5},
        {12, -3.0f, 9.9f, 0, 3},
        {100, 0.0f, 0.0f, 0, 1},
        {100, 1.9f, 2.0f, 0, 2},
        {100, -9.0f, -2.0f, 0, 0},
        // Beyond the grid: begin past the end, an empty range.
        {100, 60.0f, 70.0f, 30, 25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << " [" << c.low << ", " << c.high << "]");
        const SubVolumeAxis axis = Axis(c.count, 0.5f, 0.0f, 4);
        const SubVolumeLayout layout = MakeSubVolumeLayout(axis, axis, axis);
        // The same axis is used three times with a cubic box, so each direction must repeat the
        // answer of the single-interval function called below.
        const SubVolumeRange r = ComputeNailIndexRangesForBox(layout, Box(P(c.low, c.low, c.low), P(c.high, c.high, c.high)));
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_EQ(c.begin, r.lo[a]);
            EXPECT_EQ(c.end, r.hi[a]);
        }
        const RangeI one = GetSubVolumeIndexRangeForInterval(axis, c.low, c.high);
        EXPECT_EQ(c.begin, one.begin);
        EXPECT_EQ(c.end, one.end);
    }
}

TEST(ChunkSubVolumeIndex, RangesAgreeWithANailScan)
{
    // Brute force: the sub-volumes of the nails whose coordinate lies in
    // [low, high], and the nails themselves.
    std::mt19937 random(4711);
    // The nails run from -1.25 to 36 * 0.3 - 1.25 = 9.55. Drawing from -3 to 14 also produces
    // intervals that stick out at either end or miss the grid.
    std::uniform_real_distribution<float> where(-3.0f, 14.0f);
    const SubVolumeAxis axis = Axis(37, 0.3f, -1.25f, 5);
    for (int round = 0; round < 500; ++round)
    {
        float low = where(random), high = where(random);
        if (low > high)
            std::swap(low, high);
        SCOPED_TRACE(testing::Message() << "[" << low << ", " << high << "]");
        // The start values are crossed over, so first > last after the scan means that no nail
        // lies in the interval.
        std::int32_t first = INT32_MAX, last = INT32_MIN;
        for (std::int32_t k = 0; k < axis.scaling.count; ++k)
        {
            const float c = static_cast<float>(k) * axis.scaling.spacing + axis.scaling.origin;
            if (c >= low && c <= high)
            {
                first = std::min(first, k);
                last = std::max(last, k);
            }
        }
        const RangeI sub = GetSubVolumeIndexRangeForInterval(axis, low, high);
        qnFieldCoordinateScaling3d s{axis.scaling, axis.scaling, axis.scaling};
        RangeI rx, ry, rz;
        qnFieldCoordinateScaling3d::GetIndexRangesForBox(s.x, s.y, s.z, Box(P(low, low, low), P(high, high, high)),
                                                         rx, ry, rz);
        if (first > last)
        {
            // Between two nails: no nail, and the cell's lower nail's sub-volume at most.
            EXPECT_LE(rx.GetSize(), 1u);
            continue;
        }
        // Floor of the lower end is the nail at or below it; the range is
        // one wider where low falls between nails.
        EXPECT_TRUE(rx.begin == first || rx.begin == first - 1);
        EXPECT_EQ(last + 1, rx.end);
        // Sub-volumes follow from the nail range by division: nails [7, 13) with edge 5 touch 7 /
        // 5 = 1 up to 12 / 5 = 2, so the range is [1, 3). The last nail is divided, not the end,
        // or a range ending on a border would gain a sub-volume.
        EXPECT_EQ(rx.begin / axis.edge, sub.begin);
        EXPECT_EQ((rx.end - 1) / axis.edge + 1, sub.end);
    }
}

TEST(ChunkSubVolumeIndex, Boxes)
{
    const SubVolumeAxis x = Axis(100, 0.5f, 1.0f, 4), y = Axis(50, 0.25f, -2.0f, 8), z = Axis(20, 1.0f, 0.0f, 32);
    const SubVolumeLayout layout = MakeSubVolumeLayout(x, y, z);
    SubVolumeRange empty;
    // One direction of zero width is enough to make the whole range empty, even though the other
    // two are one wide.
    empty.lo[0] = 2;
    empty.hi[0] = 2;
    empty.hi[1] = empty.hi[2] = 1;
    EXPECT_FALSE(CreateSubVolumeBoxFromIndexRange(empty, layout).IsInitialized());
    const std::array<RangeI, 3> noNails = {RangeI(0, 3), RangeI(4, 4), RangeI(0, 1)};
    const qnFieldCoordinateScaling3d scalings{x.scaling, y.scaling, z.scaling};
    EXPECT_FALSE(CreateNailBoxFromIndexRange(noNails, scalings).IsInitialized());

    // Sub-volume (3, 1, 0): from nail (12, 8, 0) to nail (16, 16, 32), shared layer included.
    const Box full = CreateSubVolumeBox(layout, 3, 1, 0);
    // In x nail 12 lies at 12 * 0.5 + 1 = 7 and nail 16 at 9; in y nail 8 lies at 0 and nail 16 at
    // 2. In z the box reaches nail 32 although the axis has 20 nails: it is not cut to the grid.
    EXPECT_EQ(Box(P(7.0f, 0.0f, 0.0f), P(9.0f, 2.0f, 32.0f)), full);
    SubVolumeRange two;
    two.lo[0] = 3;
    two.hi[0] = 5;
    two.lo[1] = 1;
    two.hi[1] = 3;
    two.lo[2] = 0;
    two.hi[2] = 2;
    // A range of sub-volumes reaches to the first nail of its last member. In x that member is 4,
    // starting at nail 16, which is why two sub-volumes give the same box as the single one above.
    EXPECT_EQ(full, CreateSubVolumeBoxFromIndexRange(two, layout));
    // The range [k, k + 1) is the plane of sub-volume k's first nails.
    SubVolumeRange one = two;
    one.hi[0] = 4;
    one.hi[1] = 2;
    one.hi[2] = 1;
    EXPECT_EQ(Box(P(7.0f, 0.0f, 0.0f), P(7.0f, 0.0f, 0.0f)), CreateSubVolumeBoxFromIndexRange(one, layout));
    const std::array<RangeI, 3> nails = {RangeI(2, 5), RangeI(0, 1), RangeI(3, 20)};
    // Nail ranges exclude their end: [2, 5) covers nails 2 to 4, so x runs from 2 to 3, and the
    // one-nail range in y gives a box without thickness.
    EXPECT_EQ(Box(P(2.0f, -2.0f, 3.0f), P(3.0f, -2.0f, 19.0f)), CreateNailBoxFromIndexRange(nails, scalings));
    // A negative spacing still gives an ordered box.
    const SubVolumeAxis flipped = Axis(10, -1.0f, 0.0f, 2);
    const Box f = CreateSubVolumeBox(MakeSubVolumeLayout(flipped, flipped, flipped), 1, 1, 1);
    // Sub-volume 1 spans nails 2 to 4, which lie at -2 and -4, so the corners have to be swapped
    // to keep min below max.
    EXPECT_EQ(Box(P(-4, -4, -4), P(-2, -2, -2)), f);
}
} // namespace ChunkRecordsTest
