/*
 * Checks the buffer that collects, for each nail of a surface, the lowest low end and the highest
 * high end offered to it, and later cuts or adds these intervals on the surface. Most tests follow
 * one path: set the move info, offer heights, write a normal into each returned slot, then apply
 * or merely report the pending nodes. Random offers are compared with simple models, and the calls
 * that offer many nails at once with one call per nail. The remaining tests cover stamps, change
 * marks, node blocks, the nail cache, failures in mid-operation, statistics and log lines.
 */
#include "DebugMessageCapture.h"

#include "SolidIntersection/Intersectors/qnvIntersectionStructure.h"
#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace intermediate_dexel_field_test
{
namespace
{
using namespace Ardeval;
using Field = SI::qnvIntermediateDexelField;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Describes a field over countI x countJ nails at unit spacing, so that a coordinate equals its
// index. With divisions the field holds just its share of the rows: field row j is surface row j x
// divisionCount + divisionNumber.
Field::Geometry MakeGeometry(int countI, int countJ, int divisionCount = 1, int divisionNumber = 0)
{
    Field::Geometry g;
    g.xScaling = Scaling(countI, 1.0f, float(countI - 1), 0.0f);
    g.yScaling = qnvFieldCoordinateInterleavedScaling<Scaling>(
        Scaling(countJ, 1.0f, float(countJ - 1), 0.0f), FieldInterleaving(divisionCount, divisionNumber));
    return g;
}

// A surface of countI x countJ nails, every one full from 0 to 10.
struct Stock
{
    // A fresh nail holds two elements, at heights 0 and 10. The size checks below build on that: a
    // cut strictly inside the material leaves four, and an untouched nail keeps two.
    Stock(int countI, int countJ) : surface(qnvCoordinateSelector(2u))
    {
        surface.Initialize(Scaling(countI, 1.0f, float(countI - 1), 0.0f),
                           Scaling(countJ, 1.0f, float(countJ - 1), 0.0f), 0.0f, 20.0f);
        surface.SetAllToDefault(0.0f, 10.0f);
    }
    qnvListSurface surface;
    qnvExtFieldRenderUpdateProxy proxy;
};

// Offers both ends of one interval to a cell. The move info has to be set first, because an
// accepted end takes the stamp current at that moment. A refused end returns null, and then the
// held end keeps its own normal. The normals point into the interval, up at the low end and down
// at the high one.
void Offer(Field& f, int i, int j, float low, float high, int move = 3)
{
    MoveStampInfo stamp;
    stamp.move = move;
    f.SetMoveInfo(stamp);
    if (float* n = f.SetHeight_Low(i, j, low))
        n[0] = n[1] = 0.0f, n[2] = 1.0f;
    if (float* n = f.SetHeight_High(i, j, high))
        n[0] = n[1] = 0.0f, n[2] = -1.0f;
}

// Collects the pending nodes in list order, the newest node first. The pointers lead into the
// field's own nodes, so they are to be used before an application releases these.
std::vector<const Field::BufferedNail*> Pending(const Field& f)
{
    std::vector<const Field::BufferedNail*> nodes;
    for (const Field::BufferedNail* n = f.GetPendingHead(); n != nullptr; n = n->next)
        nodes.push_back(n);
    return nodes;
}

// The field against a map from cell to lowest low and highest high, each
// with the stamp of the offer that set it.
TEST(IntermediateDexelField, KeepsTheLowestLowAndHighestHighLikeTheReferenceModel)
{
    Stock stock(12, 12);
    Field field(stock.surface, nullptr, MakeGeometry(12, 12, 2, 1));
    // Division 1 of 2 over 12 surface rows leaves 6 field rows, which is why j is drawn below 6.
    ASSERT_EQ(field.GetRowCount(), 6);
    struct End
    {
        bool set = false;
        float value = 0.0f;
        int move = 0;
    };
    // For each cell, the low end first and the high end second.
    std::map<std::pair<int, int>, std::pair<End, End>> model;
    std::uint32_t accepted[2] = {0, 0}, rejected[2] = {0, 0};
    std::mt19937 random(7);
    std::vector<std::pair<int, int>> firstWritten;
    for (int k = 0; k < 3000; ++k)
    {
        // 3000 offers fall on 12 x 6 = 72 cells, so most of them meet an end that is already held.
        const int i = int(random() % 12), j = int(random() % 6), move = int(random() % 50);
        const bool low = random() % 2 == 0;
        const float h = float(int(random() % 16)) * 0.5f; // many equal heights
        MoveStampInfo stamp;
        stamp.move = move;
        field.SetMoveInfo(stamp);
        auto& ends = model[{i, j}];
        // The first offer to a cell is accepted in any case, so the cell can be noted before the
        // call. Its place in the pending list is fixed here: the other end, arriving later, does
        // not move the node.
        if (!ends.first.set && !ends.second.set)
            firstWritten.push_back({i, j});
        End& e = low ? ends.first : ends.second;
        // The comparison is strict, so an equal height is refused and the older offer keeps its
        // stamp. With a low of 3.0 held, 3.0 is refused and 2.5 accepted.
        const bool better = !e.set || (low ? h < e.value : h > e.value);
        float* slot = low ? field.SetHeight_Low(i, j, h) : field.SetHeight_High(i, j, h);
        ASSERT_EQ(slot != nullptr, better);
        if (better)
            e = {true, h, move}, ++accepted[low ? 0 : 1];
        else
            ++rejected[low ? 0 : 1];
    }
    const Field::NailStats& s = field.GetStatistics();
    EXPECT_EQ(s.lowAccepted, accepted[0]);
    EXPECT_EQ(s.lowRejected, rejected[0]);
    EXPECT_EQ(s.highAccepted, accepted[1]);
    EXPECT_EQ(s.highRejected, rejected[1]);
    const auto nodes = Pending(field);
    // One node per touched cell: a second end or a better height must reuse the node that is
    // there.
    ASSERT_EQ(nodes.size(), model.size());
    EXPECT_EQ(field.GetNodesInUse(), int(model.size()));
    for (std::size_t k = 0; k < nodes.size(); ++k)
    {
        const Field::BufferedNail& n = *nodes[k];
        // Most recently first-written first.
        EXPECT_EQ(std::make_pair(n.i, n.j), firstWritten[firstWritten.size() - 1 - k]);
        // A cell outside the model would make at() throw, so a node for a cell never offered
        // cannot pass unnoticed.
        const auto& ends = model.at({n.i, n.j});
        EXPECT_EQ(n.lowSet, ends.first.set);
        EXPECT_EQ(n.highSet, ends.second.set);
        // The height and stamp are compared just for ends that were set.
        if (n.lowSet)
        {
            EXPECT_EQ(n.low, ends.first.value);
            EXPECT_EQ(field.StampOf(n.lowStamp).move, ends.first.move);
        }
        if (n.highSet)
        {
            EXPECT_EQ(n.high, ends.second.value);
            EXPECT_EQ(field.StampOf(n.highStamp).move, ends.second.move);
        }
    }
}

// Every way of offering (one end, rows of blocks, lines of one height along
// rows and columns) against the plain rule per cell, with NaN and infinite
// heights among many equal ones, and applications in between that release
// the complete nodes (and the incomplete ones when dropped): the refusals,
// the counts and the held ends after each step are the rule's.
TEST(IntermediateDexelField, OffersOfEveryKindAroundApplicationsTakeTheEndsThePlainRuleTakes)
{
    constexpr int kCountI = 16, kCountJ = 6;
    Stock stock(kCountI, kCountJ);
    Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
    struct End
    {
        bool set = false;
        float value = 0.0f;
    };
    // The model is indexed like a plain grid, i + j x 16, and is changed by the rule below alone,
    // never from the field's answers.
    std::vector<std::pair<End, End>> model(std::size_t(kCountI * kCountJ));
    std::uint32_t accepted[2] = {0, 0}, rejected[2] = {0, 0};
    const float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
    std::mt19937 random(11);
    // Of 20 draws one gives NaN and two give an infinity. The rest fall on six heights from -2.5
    // to 2.5, for example 9 % 6 - 2.5 = 0.5, so equal heights are frequent.
    const auto pick = [&]
    {
        const std::uint32_t r = random() % 20;
        return r == 0 ? kNaN : r == 1 ? kInf : r == 2 ? -kInf : float(int(r % 6)) - 2.5f;
    };
    // The rule for one offer; true when it takes the end.
    const auto rule = [&](int i, int j, bool low, float h)
    {
        // NaN needs no case of its own. An empty end takes it, because nothing is compared; after
        // that every comparison with it is false, so it stays until the node is released. Offered
        // to an end already held, NaN is refused for the same reason.
        End& e = low ? model[std::size_t(i + j * kCountI)].first : model[std::size_t(i + j * kCountI)].second;
        const bool better = !e.set || (low ? h < e.value : h > e.value);
        if (better)
            e = {true, h}, ++accepted[low ? 0 : 1];
        else
            ++rejected[low ? 0 : 1];
        return better;
    };
    // Held NaNs must count as equal, which == denies; a != a is true for NaN alone.
    const auto same = [](float a, float b) { return a == b || (a != a && b != b); };
    int applications = 0;
    for (int step = 0; step < 600; ++step)
    {
        MoveStampInfo stamp;
        stamp.move = step;
        field.SetMoveInfo(stamp);
        const bool low = random() % 2 == 0;
        // One step in twelve applies the field.
        const int kind = random() % 12 == 0 ? 4 : int(random() % 4);
        if (kind == 0)
        {
            const int i = int(random() % kCountI), j = int(random() % kCountJ);
            const float h = pick();
            float* slot = low ? field.SetHeight_Low(i, j, h) : field.SetHeight_High(i, j, h);
            // The rule updates the model and the counts as it answers, so it must run exactly once
            // for each offer.
            ASSERT_EQ(slot != nullptr, rule(i, j, low, h)) << step;
        }
        else if (kind == 1)
        {
            const int blocks = 1 + int(random() % 4);
            // The start is chosen so that all blocks of four fit in the row: with 4 blocks just
            // nail 0 is left, with 1 block nails 0 to 12.
            const int first = int(random() % std::uint32_t(kCountI - 4 * blocks + 1));
            const int j = int(random() % kCountJ);
            std::vector<float> heights(static_cast<std::size_t>(4 * blocks));
            std::vector<std::int32_t> masks(static_cast<std::size_t>(blocks));
            std::vector<float*> slots(heights.size());
            for (float& h : heights)
                h = pick();
            // One mask covers four nails, and a set bit leaves its nail out. Nail 6 of the call,
            // for instance, is bit 2 of mask 1.
            for (std::int32_t& m : masks)
                m = int(random() % 16);
            if (low)
                field.OfferRowBlocks<true, false>(first, j, heights.data(), masks.data(), blocks,
                                                  slots.data());
            else
                field.OfferRowBlocks<false, false>(first, j, heights.data(), masks.data(), blocks,
                                                   slots.data());
            for (int l = 0; l < 4 * blocks; ++l)
            {
                const bool masked = (masks[std::size_t(l / 4)] >> (l % 4)) & 1;
                // A masked nail is no offer at all: the rule must not see it, or it would count a
                // refusal the field does not count. Its slot must still come back null.
                const bool taken = !masked && rule(first + l, j, low, heights[std::size_t(l)]);
                ASSERT_EQ(slots[std::size_t(l)] != nullptr, taken) << step << " " << l;
            }
        }
        else if (kind == 2 || kind == 3)
        {
            const bool column = kind == 3;
            // The length is at least 1, and the start is limited so that the line ends within the
            // field, in a row or in a column.
            const int count = 1 + int(random() % std::uint32_t(column ? kCountJ : 8));
            const int i = int(random() % std::uint32_t(column ? kCountI : kCountI - count + 1));
            const int j = int(random() % std::uint32_t(column ? kCountJ - count + 1 : kCountJ));
            const float h = pick();
            const float normal[3] = {0.0f, 0.0f, low ? 1.0f : -1.0f};
            // A line takes its normal as an argument and returns no slots. What it accepted shows
            // in the held ends and the counts compared below.
            if (low)
                field.OfferLineConstant<true>(i, j, column ? 0 : 1, column ? 1 : 0, h, count, normal);
            else
                field.OfferLineConstant<false>(i, j, column ? 0 : 1, column ? 1 : 0, h, count, normal);
            for (int k = 0; k < count; ++k)
                rule(column ? i : i + k, column ? j + k : j, low, h);
        }
        else
        {
            // Reporting releases the nodes with both ends in any case, and those with one end just
            // when dropping is asked for. The model is emptied in the same way, so the next offer
            // to such a cell is a first offer again.
            const bool drop = random() % 2 == 0;
            field.ReportToSurface(stock.proxy, drop);
            ++applications;
            for (auto& ends : model)
                if ((ends.first.set && ends.second.set) || drop)
                    ends = {End(), End()};
        }
        // The whole field is compared after each step, not just the cells offered to, so that a
        // write to a wrong cell shows at once. Cells without a node must read as having neither
        // end set.
        for (int j = 0; j < kCountJ; ++j)
            for (int i = 0; i < kCountI; ++i)
            {
                const auto& ends = model[std::size_t(i + j * kCountI)];
                const Field::BufferedNail& n = field.GetNode(i, j);
                ASSERT_EQ(n.lowSet, ends.first.set) << step << ": " << i << ", " << j;
                ASSERT_EQ(n.highSet, ends.second.set) << step << ": " << i << ", " << j;
                ASSERT_TRUE(!n.lowSet || same(n.low, ends.first.value)) << step << ": " << i << ", " << j;
                ASSERT_TRUE(!n.highSet || same(n.high, ends.second.value)) << step << ": " << i << ", " << j;
            }
    }
    const Field::NailStats& s = field.GetStatistics();
    EXPECT_EQ(s.lowAccepted, accepted[0]);
    EXPECT_EQ(s.lowRejected, rejected[0]);
    EXPECT_EQ(s.highAccepted, accepted[1]);
    EXPECT_EQ(s.highRejected, rejected[1]);
    // These two bounds keep the test meaningful: refusals and applications have to occur often.
    // About 600 / 12 = 50 applications are to be expected.
    EXPECT_GT(rejected[0] + rejected[1], 200u);
    EXPECT_GT(applications, 20);
}

TEST(IntermediateDexelField, IncompleteNodesAreDroppedOrKeptPending)
{
    Stock stock(8, 8);
    Field field(stock.surface, nullptr, MakeGeometry(8, 8));
    // Two cells with one end each: neither describes an interval that could be cut.
    field.SetHeight_Low(2, 3, 4.0f);
    field.SetHeight_High(5, 5, 6.0f);
    // The second argument decides about incomplete nodes. With false they stay pending, and they
    // count neither as changed nor as unchanged.
    field.ApplyToSurfaceAdditive(stock.proxy, false, false);
    EXPECT_EQ(Pending(field).size(), 2u);
    EXPECT_EQ(field.GetNodesInUse(), 2);
    EXPECT_EQ(field.GetStatistics().appliedUnchanged + field.GetStatistics().appliedChanged, 0u);
    // Completed later, it is applied.
    Offer(field, 2, 3, 4.0f, 6.0f);
    // The low of 4 was held already, so the offer above adds just the high end of 6 and completes
    // the node. The nail from 0 to 10 then has elements at 0, 4, 6 and 10.
    field.ApplyToSurfaceAdditive(stock.proxy, false, false);
    EXPECT_EQ(Pending(field).size(), 1u);
    EXPECT_EQ(field.GetStatistics().appliedChanged, 1u);
    EXPECT_EQ(stock.surface.GetNail(2, 3)->size(), 4u);
    // Dropping releases the node of cell (5, 5), which never got its low end, and leaves the count
    // of unchanged nails at 0.
    field.ReportToSurface(stock.proxy, true);
    EXPECT_EQ(field.GetPendingHead(), nullptr);
    EXPECT_EQ(field.GetNodesInUse(), 0);
    EXPECT_EQ(field.GetStatistics().appliedUnchanged, 0u);
}

// Applying and reporting without any pending node must be harmless and leave the changed state and
// the counts as they were.
TEST(IntermediateDexelField, EmptyApplicationChangesNothing)
{
    Stock stock(4, 4);
    Field field(stock.surface, nullptr, MakeGeometry(4, 4));
    field.Reset();
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    field.ReportToSurface(stock.proxy, true);
    EXPECT_FALSE(field.HasChanged());
    EXPECT_EQ(field.GetStatistics().appliedUnchanged, 0u);
    float box[6];
    field.GetChangedBox(box);
    // The empty box is inverted, with a huge minimum and a hugely negative maximum, so the first
    // changed nail replaces both. Entries 0 to 2 are the minimum, 3 to 5 the maximum.
    EXPECT_EQ(box[0], 3e38f);
    EXPECT_EQ(box[5], -3e38f);
}

// Applying through the field gives the nails that SubtractInterval gives directly.
TEST(IntermediateDexelField, ApplicationMatchesDirectSubtraction)
{
    Stock viaField(10, 10), direct(10, 10);
    // The owner and the field's geometry must use the same interleaving, here division 0 of 2.
    qnvIntersectionStructure owner(viaField.surface, FieldInterleaving(2, 0));
    Field field(viaField.surface, &owner, MakeGeometry(10, 10, 2, 0));
    std::mt19937 random(3);
    // A map keeps one cut per cell. Two cuts offered to the same cell would be merged into one
    // interval reaching from the lower low to the higher high, which two direct subtractions would
    // not give.
    std::map<std::pair<int, int>, std::pair<float, float>> cuts;
    for (int k = 0; k < 30; ++k)
    {
        const int i = int(random() % 10), j = int(random() % 5);
        // The cuts start between -2.0 and 7.9 and are 0.05 to 4.95 long. Some therefore begin
        // below the material or end above its top at 10, and the lengths are never zero.
        const float a = float(random() % 100) * 0.1f - 2.0f, b = a + float(random() % 50) * 0.1f + 0.05f;
        cuts[{i, j}] = {a, b};
    }
    for (const auto& c : cuts)
        Offer(field, c.first.first, c.first.second, c.second.first, c.second.second, 11);
    // The offers are already pending here. Reset must not lose them, as the changed state checked
    // after the application shows.
    field.Reset();
    field.ApplyToSurfaceAdditive(viaField.proxy, true, false);
    EXPECT_TRUE(field.HasChanged());

    qnvIntervalContext context(direct.surface.GetPointTolerance(), direct.surface.GetPointTolerance());
    for (const auto& c : cuts)
    {
        qnvVertexData lower, upper;
        lower.normal[0] = lower.normal[1] = upper.normal[0] = upper.normal[1] = 0.0f;
        lower.normal[2] = 1.0f;
        upper.normal[2] = -1.0f;
        // The stamp the field has to produce for move 11: the move plus one, shifted up by two
        // bits, gives 48, and the low two bits are 0 for the stamps made by Offer.
        lower.stamp = upper.stamp = (12 << 2) + 0;
        lower.deviation = upper.deviation = -1;
        // Field row j of division 0 of 2 is surface row 2 x j, so the direct cut goes there.
        direct.surface.GetNailForWrite(c.first.first, c.first.second * 2)
            ->SubtractInterval(c.second.first, c.second.second, lower, upper, context);
    }
    // The walk covers the odd surface rows too. They do not belong to the field and must be
    // untouched on both sides.
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
        {
            SCOPED_TRACE(testing::Message() << i << ", " << j);
            const qnvSurfaceElementList& a = *viaField.surface.GetNail(i, j);
            const qnvSurfaceElementList& b = *direct.surface.GetNail(i, j);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t k = 0; k < a.size(); ++k)
            {
                // Exact equality is meant: both ways have to arrive at the same floats, not merely
                // at close ones.
                EXPECT_EQ(a[k].height, b[k].height);
                EXPECT_EQ(a[k].vertexData.stamp, b[k].vertexData.stamp);
                EXPECT_EQ(a[k].vertexData.normal[2], b[k].vertexData.normal[2]);
            }
        }
    EXPECT_EQ(field.GetNodesInUse(), 0);
}

// Pins the packed stamp at the ends of the move range. The move plus one is shifted up by two
// bits: -1 gives 0, 0 gives 4, and 1073741822 gives 1073741823 x 4 = 4294967292, the last one that
// fits in 32 bits.
TEST(IntermediateDexelField, StampsOfTheAppliedEnds)
{
    const struct
    {
        int move;
        std::uint32_t stamp;
    } cases[] = {{-1, 0u}, {0, 4u}, {1073741822, 4294967292u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.move);
        Stock stock(4, 4);
        Field field(stock.surface, nullptr, MakeGeometry(4, 4));
        Offer(field, 1, 1, 2.0f, 5.0f, c.move);
        field.ApplyToSurfaceAdditive(stock.proxy, true, false);
        const qnvSurfaceElementList& nail = *stock.surface.GetNail(1, 1);
        ASSERT_EQ(nail.size(), 4u);
        // Elements 1 and 2 are the low and the high end of the cut. The stamps are compared
        // unsigned because the largest exceeds the signed range.
        EXPECT_EQ(std::uint32_t(nail[1].vertexData.stamp), c.stamp);
        EXPECT_EQ(std::uint32_t(nail[2].vertexData.stamp), c.stamp);
    }
}

// Ends kept pending through many more moves than the stamp table holds keep
// their own move's stamp (table compacted under them), and their nails get
// it; a field left without nodes still stamps with the current move.
TEST(IntermediateDexelField, PendingEndsKeepTheirStampsThroughManyMoves)
{
    // Tied to the field's own threshold, so that the table has to be compacted several times even
    // if that constant changes.
    constexpr int kCount = 16, kMoves = 3 * int(Field::kMinStampCompaction) + 1000;
    Stock stock(kCount, kCount);
    Field field(stock.surface, nullptr, MakeGeometry(kCount, kCount));
    // Every part of the stamp follows from the move number, so the model needs to remember just
    // the move. Move 10, for example, gives code 2 with both flags set. A stamp mixed up with that
    // of another move then differs in its move at least.
    const auto stampOf = [](int move)
    {
        MoveStampInfo s;
        s.move = move;
        s.code = 1 + move % 3;
        s.flagA = move % 2 == 0;
        s.flagB = move % 5 == 0;
        return s;
    };
    struct End
    {
        bool set = false;
        float value = 0.0f;
        int move = -1;
    };
    std::map<std::pair<int, int>, std::pair<End, End>> model;
    std::mt19937 random(17);
    // Two properties are checked together: the table stays within its bound however many moves
    // have passed, and each held end still leads to the stamp of its own move. An end that was
    // never set must lead to a default stamp.
    const auto check = [&](int upTo)
    {
        EXPECT_LE(field.GetStampTableSize(), Field::kMinStampCompaction);
        for (const Field::BufferedNail* n : Pending(field))
        {
            const auto& ends = model.at({n->i, n->j});
            for (int e = 0; e < 2; ++e)
            {
                const End& want = e == 0 ? ends.first : ends.second;
                const MoveStampInfo got = field.StampOf(e == 0 ? n->lowStamp : n->highStamp);
                const MoveStampInfo expected = want.set ? stampOf(want.move) : MoveStampInfo();
                ASSERT_EQ(got.move, expected.move) << "move " << upTo << ", end " << e;
                ASSERT_EQ(got.code, expected.code);
                ASSERT_EQ(got.flagA, expected.flagA);
                ASSERT_EQ(got.flagB, expected.flagB);
            }
        }
    };
    // Makes one offer to the field and to the model alike. The model takes the move just when the
    // field accepted, since a refused offer must leave the older stamp in place.
    const auto offer = [&](int i, int j, bool low, float h, int move)
    {
        End& e = low ? model[{i, j}].first : model[{i, j}].second;
        const bool better = !e.set || (low ? h < e.value : h > e.value);
        float* slot = low ? field.SetHeight_Low(i, j, h) : field.SetHeight_High(i, j, h);
        ASSERT_EQ(slot != nullptr, better);
        if (slot != nullptr)
        {
            slot[0] = slot[1] = 0.0f;
            slot[2] = low ? 1.0f : -1.0f;
            e = {true, h, move};
        }
    };
    for (int move = 0; move < kMoves; ++move)
    {
        field.SetMoveInfo(stampOf(move));
        const bool low = random() % 2 == 0;
        // Lows below 5, highs above, few values: many offers refused.
        const float h = low ? 4.75f - float(random() % 10) * 0.25f : 5.25f + float(random() % 10) * 0.25f;
        // The lows lie between 2.5 and 4.75 and the highs between 5.25 and 7.5, so whatever a cell
        // ends up with is a valid interval inside the material.
        offer(int(random() % kCount), int(random() % kCount), low, h, move);
        // Checked during the run as well, while most ends are much older than the current move.
        if (move % 1000 == 999)
            check(move);
    }
    check(kMoves);
    // Every cell given both ends, then applied: each nail splits with its ends' stamps.
    int move = kMoves;
    for (int j = 0; j < kCount; ++j)
        for (int i = 0; i < kCount; ++i)
        {
            field.SetMoveInfo(stampOf(move));
            // The lookup also creates the model entry of a cell that was never offered to, which
            // then receives both ends here. Ends already held are left alone, as their old stamps
            // are the point of the test.
            if (!model[{i, j}].first.set)
                offer(i, j, true, 2.0f, move);
            if (!model[{i, j}].second.set)
                offer(i, j, false, 8.0f, move);
            // Counted up for each cell, also when nothing was offered, so the last move set on the
            // field is move - 1 once the loops end.
            ++move;
        }
    check(move);
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    EXPECT_EQ(field.GetNodesInUse(), 0);
    // Once no end refers to the old stamps, the table must have let them go.
    EXPECT_LE(field.GetStampTableSize(), 2u);
    // The expected packed stamp: the move plus one in the upper bits and the code less one in the
    // lower two. Move 10 has code 2 and gives 11 x 4 + 1 = 45.
    const auto word = [](int m) { return std::uint32_t(((m + 1) << 2) + (1 + m % 3) - 1); };
    for (int j = 0; j < kCount; ++j)
        for (int i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(testing::Message() << i << ", " << j);
            const qnvSurfaceElementList& nail = *stock.surface.GetNail(i, j);
            const auto& ends = model.at({i, j});
            // Each interval lies strictly between 0 and 10, so the nail has exactly four elements,
            // with the cut's ends at 1 and 2.
            ASSERT_EQ(nail.size(), 4u);
            EXPECT_EQ(nail[1].height, ends.first.value);
            EXPECT_EQ(std::uint32_t(nail[1].vertexData.stamp), word(ends.first.move));
            // The first flag of the move info, set for even moves, arrives in flag0 of the vertex
            // data.
            EXPECT_EQ(int(nail[1].vertexData.flag0), ends.first.move % 2 == 0 ? 1 : 0);
            EXPECT_EQ(nail[2].height, ends.second.value);
            EXPECT_EQ(std::uint32_t(nail[2].vertexData.stamp), word(ends.second.move));
            EXPECT_EQ(int(nail[2].vertexData.flag0), ends.second.move % 2 == 0 ? 1 : 0);
        }
    // With no node left the table starts again, the last move still current.
    ASSERT_NE(field.SetHeight_Low(3, 4, 1.0f), nullptr);
    ASSERT_NE(field.SetHeight_High(3, 4, 9.0f), nullptr);
    // No move info was set since the table was emptied, so the new end must still find the last
    // move, move - 1.
    EXPECT_EQ(field.StampOf(Pending(field).front()->lowStamp).move, move - 1);
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    const qnvSurfaceElementList& nail = *stock.surface.GetNail(3, 4);
    // The new cut from 1 to 9 covers the earlier one, which lay between 2 and 8. The nail
    // therefore still has four elements, now with the new heights and stamps.
    ASSERT_EQ(nail.size(), 4u);
    EXPECT_EQ(nail[1].height, 1.0f);
    EXPECT_EQ(std::uint32_t(nail[1].vertexData.stamp), word(move - 1));
    EXPECT_EQ(nail[2].height, 9.0f);
    EXPECT_EQ(std::uint32_t(nail[2].vertexData.stamp), word(move - 1));
}

// Adding material works on inner nails alone. The cells in column 0, column 5 and row 5 of this 6
// x 6 grid lie on its border.
TEST(IntermediateDexelField, AdditiveApplicationSkipsTheGridBorder)
{
    Stock stock(6, 6);
    // Starting from empty nails, any element found later was added by the application.
    stock.surface.ResetAllToEmpty();
    Field field(stock.surface, nullptr, MakeGeometry(6, 6));
    Offer(field, 0, 3, 1.0f, 2.0f);
    Offer(field, 5, 3, 1.0f, 2.0f);
    Offer(field, 3, 5, 1.0f, 2.0f);
    Offer(field, 3, 3, 1.0f, 2.0f);
    field.ApplyToSurfaceAdditive(stock.proxy, true, true);
    EXPECT_EQ(field.GetStatistics().appliedChanged, 1u);
    // Nodes on the border are not kept for later: they are released like the rest and counted as
    // unchanged.
    EXPECT_EQ(field.GetStatistics().appliedUnchanged, 3u);
    EXPECT_TRUE(stock.surface.GetNail(0, 3)->empty());
    EXPECT_TRUE(stock.surface.GetNail(3, 5)->empty());
    // An interval added to an empty nail gives two elements, its bottom and its top.
    ASSERT_EQ(stock.surface.GetNail(3, 3)->size(), 2u);
    // Added material has its normals turned outward.
    EXPECT_EQ((*stock.surface.GetNail(3, 3))[0].vertexData.normal[2], -1.0f);
    EXPECT_EQ(field.GetNodesInUse(), 0);
}

// Reporting treats the pending intervals as changes, with the changed state and the box, but does
// not cut: the nail keeps its two elements.
TEST(IntermediateDexelField, ReportOnlyChangesNoNailButTheChangedState)
{
    Stock stock(6, 6);
    Field field(stock.surface, nullptr, MakeGeometry(6, 6));
    Offer(field, 2, 2, 3.0f, 4.0f);
    field.Reset();
    field.ReportToSurface(stock.proxy, true);
    EXPECT_TRUE(field.HasChanged());
    EXPECT_EQ(stock.surface.GetNail(2, 2)->size(), 2u);
    float box[6];
    field.GetChangedBox(box);
    EXPECT_EQ(box[0], 2.0f);
    // The box reaches one grid step past the nail: nail 2 covers 2 to 3 in x. In z it holds the
    // interval itself, 3 to 4.
    EXPECT_EQ(box[3], 3.0f);
    EXPECT_EQ(box[2], 3.0f);
    EXPECT_EQ(box[5], 4.0f);
}

// The size of a node block follows the number of cells. 5,000,000 cells give blocks of 19531
// nodes, while a field of 1000 cells gets a block with room for all of them. The large field does
// without the nail cache.
TEST(IntermediateDexelField, BlockSizesAndNailCache)
{
    Stock stock(4, 4);
    {
        Field big(stock.surface, nullptr, MakeGeometry(5000, 1000));
        EXPECT_EQ(big.GetBlockSize(), 19531);
        EXPECT_FALSE(big.HasNailCache());
    }
    Field small(stock.surface, nullptr, MakeGeometry(40, 25));
    EXPECT_EQ(small.GetBlockSize(), 1000);
    EXPECT_TRUE(small.HasNailCache());
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 25; ++j)
            small.SetHeight_Low(i, j, 1.0f);
    // Every cell now has a node, and still the first block was enough.
    EXPECT_EQ(small.GetBlockCount(), 1u);
}

// With eight blocks after the current one, a full release frees the last
// block, once; afterwards the blocks are reused without allocating.
TEST(IntermediateDexelField, FullReleaseFreesExactlyOneBlock)
{
    Stock stock(4, 4);
    Field field(stock.surface, nullptr, MakeGeometry(400, 400));
    ASSERT_EQ(field.GetBlockSize(), 16384);
    // Each k is a different cell, so each needs a node of its own: 9 x 16384 = 147456 of the
    // 160000 cells, which fills nine blocks exactly.
    for (int k = 0; k < 9 * 16384; ++k)
        field.SetHeight_Low(k % 400, k / 400, 1.0f);
    EXPECT_EQ(field.GetBlockCount(), 9u);
    // The nodes have a low end alone, so it is the request to drop incomplete nodes that releases
    // them.
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    EXPECT_EQ(field.GetNodesInUse(), 0);
    EXPECT_EQ(field.GetBlockCount(), 9u); // the current block was the last
    field.SetHeight_Low(0, 0, 1.0f);
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    // After the full release the nodes come from the first block again. A single node is now
    // enough for the next full release to give one block back, 9 to 8 here and 8 to 7 below.
    EXPECT_EQ(field.GetBlockCount(), 8u);
    field.SetHeight_Low(0, 0, 1.0f);
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    EXPECT_EQ(field.GetBlockCount(), 7u);
    for (int k = 0; k < 7 * 16384; ++k)
        field.SetHeight_Low(k % 400, k / 400, 1.0f);
    // Seven full blocks of nodes fit into the seven blocks kept, so nothing new is allocated.
    EXPECT_EQ(field.GetBlockCount(), 7u);
}

// The cached nail pointers must not outlive nails the surface replaced.
TEST(IntermediateDexelField, DropsItsNailCacheWhenTheSurfaceReplacesNails)
{
    Stock stock(6, 6);
    Field field(stock.surface, nullptr, MakeGeometry(6, 6));
    // Without a cache the rest of the test would show nothing.
    ASSERT_TRUE(field.HasNailCache());
    Offer(field, 2, 2, 3.0f, 4.0f);
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    ASSERT_EQ(stock.surface.GetNail(2, 2)->size(), 4u);
    const std::uint64_t generation = stock.surface.GetGeneration();
    stock.surface.ClearSentinelsAndReset();
    stock.surface.SetAllToDefault(0.0f, 10.0f);
    // The generation tells holders of nail pointers that these are no longer valid, so replacing
    // the nails has to change it.
    EXPECT_NE(stock.surface.GetGeneration(), generation);
    Offer(field, 2, 2, 5.0f, 6.0f);
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    // Four elements with a low end at 5 show that the cut went into the new nail. An application
    // to the old one would leave two elements here, and an earlier cut still present would add
    // more.
    EXPECT_EQ(stock.surface.GetNail(2, 2)->size(), 4u);
    EXPECT_EQ((*stock.surface.GetNail(2, 2))[1].height, 5.0f);

    // The same for a single nail: it is empty after the reset, so adding the interval must give
    // exactly two elements.
    stock.surface.ResetNail(2, 2);
    Offer(field, 2, 2, 5.0f, 6.0f);
    field.ApplyToSurfaceAdditive(stock.proxy, true, true);
    EXPECT_EQ(stock.surface.GetNail(2, 2)->size(), 2u);
}

// A stamp beyond the move limit in the middle of the pending list: the error
// comes once, that node is released with its nail unchanged, the nodes after
// it stay pending and a later application applies them.
TEST(IntermediateDexelField, MoveLimitErrorKeepsTheFieldConsistent)
{
    // The newest node is applied first, so the order is (4, 4), then (3, 3), which throws, then
    // (2, 2) and (1, 1).
    Stock stock(6, 6);
    Field field(stock.surface, nullptr, MakeGeometry(6, 6));
    Offer(field, 1, 1, 2.0f, 3.0f, 5); // applied last
    Offer(field, 2, 2, 2.0f, 3.0f, 5);
    Offer(field, 3, 3, 2.0f, 3.0f, 1073741823); // the bad one
    Offer(field, 4, 4, 2.0f, 3.0f, 5);          // applied first
    int errors = 0;
    try
    {
        field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    }
    catch (const misc::qnException& e)
    {
        ++errors;
        // One move more, 1073741823, would need 1073741824 x 4 = 2^32 as its stamp, which no
        // longer fits in 32 bits.
        EXPECT_EQ(e.GetMessage(), L"Cannot handle more than 1073741822 moves!");
    }
    EXPECT_EQ(errors, 1);
    // The node that threw is gone as well as the one applied before it. If it stayed, every later
    // application would fail on it again.
    EXPECT_EQ(field.GetNodesInUse(), 2);
    EXPECT_EQ(Pending(field).size(), 2u);
    EXPECT_EQ(stock.surface.GetNail(4, 4)->size(), 4u);
    EXPECT_EQ(stock.surface.GetNail(3, 3)->size(), 2u);
    EXPECT_EQ(stock.surface.GetNail(2, 2)->size(), 2u);
    // The same call finishes the work without another error, because just the two good nodes are
    // left.
    field.ApplyToSurfaceAdditive(stock.proxy, true, false);
    EXPECT_EQ(field.GetNodesInUse(), 0);
    EXPECT_EQ(stock.surface.GetNail(2, 2)->size(), 4u);
    EXPECT_EQ(stock.surface.GetNail(1, 1)->size(), 4u);
    EXPECT_EQ(stock.surface.GetNail(3, 3)->size(), 2u);
}

// The nails written before a node that throws are changed nails: the
// field says so and its changed box holds them.
TEST(IntermediateDexelField, NailsChangedBeforeAMoveLimitErrorCountAsChanged)
{
    // The pending order is turned round: (2, 4) and (4, 3) are cut before (1, 2) throws.
    Stock stock(6, 6);
    Field field(stock.surface, nullptr, MakeGeometry(6, 6));
    Offer(field, 1, 2, 2.0f, 3.0f, 1073741823); // the bad one, applied last
    Offer(field, 4, 3, 2.5f, 3.0f, 5);
    Offer(field, 2, 4, 1.5f, 3.5f, 5); // applied first
    EXPECT_THROW(field.ApplyToSurfaceAdditive(stock.proxy, true, false), misc::qnException);
    EXPECT_TRUE(field.HasChanged());
    float box[6];
    field.GetChangedBox(box);
    // Nails 2 and 4 in x and 3 and 4 in y, each reaching one step further, give 2 to 5 and 3 to 5.
    // The heights run from 1.5 to 3.5. Had the failed nail (1, 2) been included, the minimum would
    // start at 1 and 2.
    const float expected[6] = {2.0f, 3.0f, 1.5f, 5.0f, 5.0f, 3.5f};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k], box[k]) << "coordinate " << k;
}

// A row scan hands its blocks over in one call: the same nodes, ends,
// stamps, normal slots, pending order and statistics as one offer per
// nail, for both ends, plain and mirrored, over cells already holding ends.
template <int isLow, int mirrored> void CheckRowBlocksAgainstSingleOffers(std::uint32_t seed)
{
    constexpr int kCountI = 40, kCountJ = 6;
    Stock stock(kCountI, kCountJ);
    // Both fields may share the stock because they are only reported, never applied: no nail is
    // cut, so neither field influences the other.
    Field single(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
    Field rows(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
    const Field::NailSetter<isLow, mirrored> one(&single), batch(&rows);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> height(-4.0f, 4.0f);
    // Slots of two fields are different addresses and cannot be compared directly. This turns a
    // slot into its meaning: twice the cell number for a low end, one more for a high end, -1 for
    // a refused offer and -2 for a pointer that belongs to no pending node.
    const auto where = [](const Field& f, const float* slot) -> long
    {
        for (const Field::BufferedNail* n = f.GetPendingHead(); n != nullptr; n = n->next)
        {
            const long cell = long(n->i) + long(n->j) * kCountI;
            if (slot == n->lowNormal)
                return 2 * cell;
            if (slot == n->highNormal)
                return 2 * cell + 1;
        }
        return slot == nullptr ? -1 : -2;
    };
    for (int call = 0; call < 60; ++call)
    {
        MoveStampInfo stamp;
        stamp.move = call;
        stamp.code = 1 + call % 3;
        stamp.flagA = call % 2 == 0;
        single.SetMoveInfo(stamp);
        rows.SetMoveInfo(stamp);
        const int blocks = 1 + int(random() % 9);
        // The start leaves room for all blocks: 9 blocks are 36 nails, so they begin at nail 0 to
        // 4 of the 40.
        const int first = int(random() % std::uint32_t(kCountI - 4 * blocks + 1));
        const int j = int(random() % kCountJ);
        std::vector<float> heights(static_cast<std::size_t>(4 * blocks));
        std::vector<std::int32_t> masks(static_cast<std::size_t>(blocks));
        for (float& h : heights)
            h = height(random);
        // Each fourth call masks nothing, so blocks offered in full occur regularly beside the
        // mixed ones.
        for (std::int32_t& m : masks)
            m = call % 4 == 0 ? 0 : int(random() % 16);
        std::vector<float*> expected(heights.size()), got(heights.size());
        // The reference skips masked nails altogether and goes along the row in ascending order.
        // The batch has to take its nodes in that order too, or the pending lists would differ.
        for (int k = 0; k < 4 * blocks; ++k)
            expected[std::size_t(k)] = (masks[std::size_t(k / 4)] >> (k % 4)) & 1
                                           ? nullptr
                                           : one.SetHeight(first + k, j, heights[std::size_t(k)]);
        batch.SetRowBlocks(first, j, heights.data(), masks.data(), blocks, got.data());
        // Compared before anything is released, since the slots are looked up in the pending
        // nodes.
        for (std::size_t k = 0; k < heights.size(); ++k)
            ASSERT_EQ(where(single, expected[k]), where(rows, got[k])) << "call " << call << ", nail " << k;
        // Compared position by position, so the order of the list is checked together with its
        // contents.
        const std::vector<const Field::BufferedNail*> a = Pending(single), b = Pending(rows);
        ASSERT_EQ(a.size(), b.size()) << "call " << call;
        for (std::size_t k = 0; k < a.size(); ++k)
        {
            ASSERT_EQ(a[k]->i, b[k]->i);
            ASSERT_EQ(a[k]->j, b[k]->j);
            ASSERT_EQ(a[k]->lowSet, b[k]->lowSet);
            ASSERT_EQ(a[k]->highSet, b[k]->highSet);
            // The stamps are compared by what they stand for, through each field's own table.
            if (a[k]->lowSet)
            {
                ASSERT_EQ(a[k]->low, b[k]->low);
                ASSERT_EQ(single.StampOf(a[k]->lowStamp).move, rows.StampOf(b[k]->lowStamp).move);
                ASSERT_EQ(single.StampOf(a[k]->lowStamp).code, rows.StampOf(b[k]->lowStamp).code);
                ASSERT_EQ(single.StampOf(a[k]->lowStamp).flagA, rows.StampOf(b[k]->lowStamp).flagA);
            }
            if (a[k]->highSet)
            {
                ASSERT_EQ(a[k]->high, b[k]->high);
                ASSERT_EQ(single.StampOf(a[k]->highStamp).move, rows.StampOf(b[k]->highStamp).move);
                ASSERT_EQ(single.StampOf(a[k]->highStamp).code, rows.StampOf(b[k]->highStamp).code);
                ASSERT_EQ(single.StampOf(a[k]->highStamp).flagA, rows.StampOf(b[k]->highStamp).flagA);
            }
        }
        const Field::NailStats& x = single.GetStatistics();
        const Field::NailStats& y = rows.GetStatistics();
        ASSERT_EQ(x.lowAccepted, y.lowAccepted);
        ASSERT_EQ(x.lowRejected, y.lowRejected);
        ASSERT_EQ(x.highAccepted, y.highAccepted);
        ASSERT_EQ(x.highRejected, y.highRejected);
        ASSERT_EQ(single.GetNodesInUse(), rows.GetNodesInUse());
        // Now and then the other end arrives too, and the fields are applied.
        if (call % 7 == 6)
        {
            // The other end lies at 5 or -5, outside the heights of -4 to 4. It also reaches
            // masked nails, which then hold that end alone. Calls 6, 20, 34 and so on keep such
            // nodes for the following calls, while calls 13, 27, 41 drop them.
            for (Field* f : {&single, &rows})
            {
                for (int k = 0; k < 4 * blocks; ++k)
                {
                    if (isLow)
                        f->SetHeight_High(first + k, j, 5.0f);
                    else
                        f->SetHeight_Low(first + k, j, -5.0f);
                }
                f->ReportToSurface(stock.proxy, call % 14 == 13);
            }
        }
    }
}

// Both ends, plain and mirrored, each with three seeds.
TEST(IntermediateDexelField, RowBlocksOfferLikeOneOfferPerNail)
{
    for (std::uint32_t seed : {1u, 2u, 3u})
    {
        SCOPED_TRACE(seed);
        CheckRowBlocksAgainstSingleOffers<1, 0>(seed);
        CheckRowBlocksAgainstSingleOffers<1, 1>(seed);
        CheckRowBlocksAgainstSingleOffers<0, 0>(seed);
        CheckRowBlocksAgainstSingleOffers<0, 1>(seed);
    }
}

// A row or a column of one height in one call: the same nodes, ends,
// stamps, normals, pending order and statistics as one offer per nail with
// the normal written into each returned slot, for both ends, plain and
// mirrored, over cells already holding ends (heights of earlier calls, the
// other end, applications).
template <int isLow, int mirrored> void CheckLineConstantAgainstSingleOffers(std::uint32_t seed, bool column)
{
    // The row length of 37 is no multiple of 4, so lines along the whole row do not divide into
    // blocks of four.
    constexpr int kCountI = 37, kCountJ = 5;
    Stock stock(kCountI, kCountJ);
    Field single(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
    Field rows(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
    using Setter = Field::NailSetter<isLow, mirrored>;
    const Setter one(&single), batch(&rows);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int call = 0; call < 80; ++call)
    {
        MoveStampInfo stamp;
        stamp.move = call;
        stamp.code = 1 + call % 3;
        stamp.flagA = call % 2 == 1;
        single.SetMoveInfo(stamp);
        rows.SetMoveInfo(stamp);
        const int length = column ? kCountJ : kCountI;
        const int first = int(random() % std::uint32_t(length));
        // The count may be 0, and such a line must offer nothing at all. Otherwise it ends at the
        // border of the field at the latest.
        const int count = int(random() % std::uint32_t(length - first + 1));
        const int across = int(random() % std::uint32_t(column ? kCountI : kCountJ));
        // These two map the k-th nail of the line to its cell, so the same loops serve rows and
        // columns.
        const auto cellI = [&](int k) { return column ? across : first + k; };
        const auto cellJ = [&](int k) { return column ? first + k : across; };
        // A few heights only, so that equal heights meet too.
        const float h = float(int(random() % 9) - 4) * 0.5f;
        const float x = unit(random), y = unit(random), z = unit(random);
        // The normal is written just where the offer was accepted. The line call has to do the
        // same by itself: overwriting the normal of an end that refused the offer would show
        // below.
        for (int k = 0; k < count; ++k)
            if (float* slot = one.SetHeight(cellI(k), cellJ(k), h))
                Setter::WriteNormal(slot, x, y, z);
        if (column)
            batch.SetColumnConstant(across, first, h, count, x, y, z);
        else
            batch.SetRowConstant(first, across, h, count, x, y, z);
        const std::vector<const Field::BufferedNail*> a = Pending(single), b = Pending(rows);
        ASSERT_EQ(a.size(), b.size()) << "call " << call;
        for (std::size_t k = 0; k < a.size(); ++k)
        {
            SCOPED_TRACE(testing::Message() << "call " << call << ", node " << k);
            ASSERT_EQ(a[k]->i, b[k]->i);
            ASSERT_EQ(a[k]->j, b[k]->j);
            ASSERT_EQ(a[k]->lowSet, b[k]->lowSet);
            ASSERT_EQ(a[k]->highSet, b[k]->highSet);
            // Compares one end with its normal and stamp. Here the line call wrote the normals
            // itself, so they are part of the result.
            const auto sameEnd = [](float ha, const float* na, const MoveStampInfo& sa, float hb, const float* nb,
                                    const MoveStampInfo& sb)
            {
                EXPECT_EQ(ha, hb);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(na[c], nb[c]) << "normal " << c;
                EXPECT_EQ(sa.move, sb.move);
                EXPECT_EQ(sa.code, sb.code);
                EXPECT_EQ(sa.flagA, sb.flagA);
            };
            if (a[k]->lowSet)
                sameEnd(a[k]->low, a[k]->lowNormal, single.StampOf(a[k]->lowStamp), b[k]->low,
                        b[k]->lowNormal, rows.StampOf(b[k]->lowStamp));
            if (a[k]->highSet)
                sameEnd(a[k]->high, a[k]->highNormal, single.StampOf(a[k]->highStamp), b[k]->high,
                        b[k]->highNormal, rows.StampOf(b[k]->highStamp));
        }
        const Field::NailStats& p = single.GetStatistics();
        const Field::NailStats& q = rows.GetStatistics();
        ASSERT_EQ(p.lowAccepted, q.lowAccepted);
        ASSERT_EQ(p.lowRejected, q.lowRejected);
        ASSERT_EQ(p.highAccepted, q.highAccepted);
        ASSERT_EQ(p.highRejected, q.highRejected);
        ASSERT_EQ(single.GetNodesInUse(), rows.GetNodesInUse());
        // Calls 8, 17, 26 and so on add the other end along the line and report both fields. Each
        // second of them, starting with call 17, drops incomplete nodes; the others keep them
        // pending.
        if (call % 9 == 8)
        {
            for (Field* f : {&single, &rows})
            {
                for (int k = 0; k < count; ++k)
                {
                    if (isLow)
                        f->SetHeight_High(cellI(k), cellJ(k), 5.0f);
                    else
                        f->SetHeight_Low(cellI(k), cellJ(k), -5.0f);
                }
                f->ReportToSurface(stock.proxy, call % 18 == 17);
            }
        }
    }
}

// Three seeds for rows and for columns, with both ends, plain and mirrored.
TEST(IntermediateDexelField, LinesOfOneHeightOfferLikeOneOfferPerNail)
{
    for (std::uint32_t seed : {1u, 2u, 3u})
        for (bool column : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << (column ? ", column" : ", row"));
            CheckLineConstantAgainstSingleOffers<1, 0>(seed, column);
            CheckLineConstantAgainstSingleOffers<1, 1>(seed, column);
            CheckLineConstantAgainstSingleOffers<0, 0>(seed, column);
            CheckLineConstantAgainstSingleOffers<0, 1>(seed, column);
        }
}

// Every application marks the column and the row of each nail it changed
// on the surface, and nothing else: also after the surface's flags were
// cleared between two applications over the same columns and rows, on an
// interleaved field (surface row = field row x 3 + 2).
TEST(IntermediateDexelField, EachApplicationMarksTheColumnsAndRowsOfItsChangedNails)
{
    // Division 2 of 3 over 12 surface rows gives the field 4 rows, which are surface rows 2, 5, 8
    // and 11.
    constexpr int kCountI = 14, kCountJ = 12;
    Stock stock(kCountI, kCountJ);
    Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ, 3, 2));
    std::mt19937 random(11);
    for (int application = 0; application < 40; ++application)
    {
        SCOPED_TRACE(application);
        // The flags are cleared behind the field's back. If it relied on having marked a column
        // earlier, that mark would be missing now.
        stock.surface.SetAllChanged(false);
        std::vector<bool> columns(kCountI, false), rows(kCountJ, false);
        const int offers = int(random() % 12);
        for (int k = 0; k < offers; ++k)
        {
            const int i = int(random() % kCountI), j = int(random() % std::uint32_t(field.GetRowCount()));
            // A cut above the material changes nothing and marks nothing.
            const bool cuts = random() % 4 != 0;
            // The low end falls by 0.1 with each application, from 9.0 to 5.1, so a nail cut
            // before loses material again and counts as changed. A cell offered both ways holds
            // the lower low, which is the cut, whatever the order of the two.
            Offer(field, i, j, cuts ? 9.0f - 0.1f * float(application % 50) : 11.0f, 12.0f);
            if (cuts)
            {
                columns[std::size_t(i)] = true;
                rows[std::size_t(j * 3 + 2)] = true;
            }
        }
        field.ApplyToSurfaceAdditive(stock.proxy, true, false);
        // Whole vectors are compared, so a mark too many fails just like a missing one. With no
        // offers at all both must be entirely false.
        EXPECT_EQ(columns, stock.surface.GetChangedColumns());
        EXPECT_EQ(rows, stock.surface.GetChangedRows());
    }
}

// An application marks the nail group of every nail it changed, and no
// other group, whatever the order of the nails (groups 4 cells wide and 4 or
// 2 field rows high).
TEST(IntermediateDexelField, EachApplicationMarksTheGroupsOfItsChangedNails)
{
    // The group size is set before the structures that lay out the groups are built, and it holds
    // until the test ends.
    sitest::DebugMessageCapture settings(false, "GroupSize=4\n");
    constexpr int kCountI = 14, kCountJ = 12;
    for (int divisions : {1, 2})
    {
        SCOPED_TRACE(divisions);
        Stock stock(kCountI, kCountJ);
        qnvIntersectionStructure owner(stock.surface, FieldInterleaving(divisions, divisions - 1));
        qnvNailGroupField2d<AirGroup>& groups = owner.GetNailGroups();
        const qnvNailGroupLayout& layout = groups.GetLayout();
        Field field(stock.surface, &owner, MakeGeometry(kCountI, kCountJ, divisions, divisions - 1));
        std::mt19937 random(5);
        for (int application = 0; application < 30; ++application)
        {
            SCOPED_TRACE(application);
            // Asking each group for its current state leaves none of them marked, so the marks
            // found after the application are its own.
            for (int gj = 0; gj < layout.groupsPerColumn; ++gj)
                for (int gi = 0; gi < layout.groupsPerRow; ++gi)
                    groups.GetCurrentGroup(gi, gj);
            std::set<std::pair<int, int>> expected;
            const int offers = int(random() % 10);
            for (int k = 0; k < offers; ++k)
            {
                const int i = int(random() % kCountI), j = int(random() % std::uint32_t(field.GetRowCount()));
                const bool cuts = random() % 4 != 0;
                // As the cut goes 0.1 deeper with each application, it changes its nail even where
                // an earlier one has cut.
                Offer(field, i, j, cuts ? 9.0f - 0.1f * float(application) : 11.0f, 12.0f);
                // Groups count field rows, not surface rows. With groups 4 wide and 2 high, cell
                // (9, 3) belongs to group (2, 1).
                if (cuts)
                    expected.insert({i / layout.groupWidth, j / layout.groupHeight});
            }
            field.ApplyToSurfaceAdditive(stock.proxy, true, false);
            for (int gj = 0; gj < layout.groupsPerColumn; ++gj)
                for (int gi = 0; gi < layout.groupsPerRow; ++gi)
                    EXPECT_EQ(expected.count({gi, gj}) == 1, groups.IsGroupChanged(gi, gj))
                        << "group " << gi << ", " << gj;
        }
    }
}

// A node block that cannot be allocated ends a row offer by the blocks or by
// one height with every node taken before it still pending, so that none of
// their ends is lost. Run in a child process whose address space is capped.
void OfferUntilTheBlockFails(bool constant)
{
    // Fills one node block nearly to its end, then caps the address space so that the next block
    // cannot be allocated in the middle of a row. The outcome is the exit code: 0 when all taken
    // nodes are pending, 1 when some are missing, 2 to 5 when the situation could not be set up or
    // the allocation did not fail.
    constexpr int kCountI = 200, kCountJ = 100;
    Stock stock(kCountI, kCountJ);
    Field field(stock.surface, nullptr, MakeGeometry(kCountI, kCountJ));
    const Field::NailSetter<1, 0> setter(&field);
    // The buffers are allocated before the cap is set, so that the row offer does not need memory
    // for them later.
    std::vector<float> heights(kCountI, 3.0f);
    std::vector<std::int32_t> masks(kCountI / 4, 0);
    std::vector<float*> slots(kCountI);
    const auto offerRow = [&](int j)
    {
        if (constant)
            setter.SetRowConstant(0, j, 3.0f, kCountI, 0.0f, 0.0f, 1.0f);
        else
            setter.SetRowBlocks(0, j, heights.data(), masks.data(), kCountI / 4, slots.data());
    };
    // One block holds the first 16384 nodes: 81 rows fit, the 82nd does not.
    for (int j = 0; j < 81; ++j)
        offerRow(j);
    // The arithmetic of the test rests on this block size, so another one ends the run with its
    // own code.
    if (field.GetBlockSize() != 16384 || field.GetBlockCount() != 1)
        std::_Exit(2);
    rlimit limit{};
    long pages = 0;
    // The first number in this file is the size of the process's address space in pages.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0)
        std::_Exit(3);
    // The cap leaves 256 KiB above the present size. A block of 16384 nodes of 80 bytes takes 1280
    // KiB and does not fit.
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 10);
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(4);
    bool failed = false;
    try
    {
        // 81 rows have used 81 x 200 = 16200 nodes. This row takes the last 184 and fails at its
        // 185th nail.
        offerRow(81);
    }
    catch (const std::bad_alloc&)
    {
        failed = true;
    }
    if (!failed)
        std::_Exit(5);
    // All 16384 nodes of the block must be in the list, including the 184 taken by the call that
    // threw. _Exit ends the process at once, without running destructors under the cap.
    std::_Exit(Pending(field).size() == 16384u ? 0 : 1);
}

TEST(IntermediateDexelFieldDeathTest, AFailedNodeBlockLeavesTheTakenNodesPending)
{
    // In this style the child runs the test program afresh instead of continuing from a fork. The
    // cap stays in the child and does not touch the other tests.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(OfferUntilTheBlockFails(false), testing::ExitedWithCode(0), "") << "row blocks";
    EXPECT_EXIT(OfferUntilTheBlockFails(true), testing::ExitedWithCode(0), "") << "one height";
}

TEST(IntermediateDexelField, FieldsOfSeveralThreadsAddTheirStatistics)
{
    // The totals belong to the whole process, and fields of earlier tests have added to them.
    Field::ResetGlobalStatistics();
    Stock stock(4, 4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&stock]
            {
                for (int k = 0; k < 50; ++k)
                {
                    // Each field lives for one pass of the loop, so its counts must have reached
                    // the totals when it is destroyed. It offers the same height twice: one
                    // accepted, one refused.
                    Field field(stock.surface, nullptr, MakeGeometry(4, 4));
                    field.SetHeight_Low(1, 1, 1.0f);
                    field.SetHeight_Low(1, 1, 1.0f);
                }
            });
    for (auto& t : threads)
        t.join();
    const Field::NailStats s = Field::GetGlobalStatistics();
    // 4 threads x 50 fields = 200 of each kind. Less would mean that an addition was lost between
    // threads.
    EXPECT_EQ(s.lowAccepted, 200u);
    EXPECT_EQ(s.lowRejected, 200u);
    Field::ResetGlobalStatistics();
    EXPECT_EQ(Field::GetGlobalStatistics().lowAccepted, 0u);
}

// Looks for a line that ends with the text and also names the field's source. The start of the
// line is left open. The length is tested first, since the unsigned difference would wrap round
// for a line shorter than the text.
bool HasLineEnding(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
        if (line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0 &&
            line.find("qnvSIIntermediateDexelField") != std::string::npos)
            return true;
    return false;
}

TEST(IntermediateDexelField, LogsMemoryAndStatistics)
{
    Stock stock(4, 4);
    // The capture has to exist before the field, whose construction already writes the first line
    // looked for.
    sitest::DebugMessageCapture capture(true, "PrintMemorySizes=1");
    Field::ResetGlobalStatistics();
    {
        Field field(stock.surface, nullptr, MakeGeometry(10, 10));
        // 8 x (100 index + 100 cache) bytes; one block of 100 nodes of 80 bytes.
        EXPECT_TRUE(
            HasLineEnding(capture.Lines(),
                          "Allocating intermediate-field of size 10 x 10 = 1600 bytes, maximum 9600 bytes"));
        Offer(field, 1, 1, 2.0f, 3.0f);
        // An equal height, so it is refused. This makes the low count 1 accepted of 2 offered,
        // while the high count stays 1 of 1.
        field.SetHeight_Low(1, 1, 2.0f);
        field.ApplyToSurfaceAdditive(stock.proxy, true, false);
        field.LogStatistics();
        EXPECT_TRUE(
            HasLineEnding(capture.Lines(), "SetHeight_Low: 1 / 2, SetHeight_High: 1 / 1, Subtracts: 1 / 1"));
    }
    // The field was destroyed at the brace above. It had allocated its one block by then, so the
    // freed size is 1600 + 100 x 80 = 9600 bytes.
    EXPECT_TRUE(HasLineEnding(capture.Lines(), "Freeing intermediate-field of size 10 x 10 = 9600 bytes"));
    // The lines of the single field end in the same numbers and would otherwise satisfy the check
    // of the totals.
    capture.Clear();
    Field::LogGlobalStatistics();
    EXPECT_TRUE(HasLineEnding(capture.Lines(), "GLOBAL NAILSTATS:"));
    EXPECT_TRUE(
        HasLineEnding(capture.Lines(), "SetHeight_Low: 1 / 2, SetHeight_High: 1 / 1, Subtracts: 1 / 1"));
    // Leaves the totals at zero for whatever runs next in the process.
    Field::ResetGlobalStatistics();
}
} // namespace
} // namespace intermediate_dexel_field_test
