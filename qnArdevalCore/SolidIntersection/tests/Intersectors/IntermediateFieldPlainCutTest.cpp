// An application that reports to nobody and marks no drawing cuts the
// common case (one end of a nail of one interval moving) its own way; the
// oracle is the same application heard by a listener, which takes the whole
// interval cut for every node. Both must leave the same nails, statistics,
// changed bounds and flags, node for node, over random stocks and offers.
#include "NailCallbackRecorder.h"

#include "SolidIntersection/Intersectors/qnvSIIntermediateDexelField.h"

#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace intermediate_field_plain_cut_test
{
namespace
{
using namespace Ardeval;
using Field = SI::qnvIntermediateDexelField;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The stocks, the field geometry, the random cells and the nail comparison all take their size
// from these two counts, so changing one here keeps them in step.
constexpr int kCountI = 9;
constexpr int kCountJ = 8;

// Only the j axis is interleaved: the field may cover a share of the stock's rows, which is why
// offers are drawn against the field's own row count and not kCountJ. MakeGeometry(1, 0) leaves
// one division.
Field::Geometry MakeGeometry(int divisionCount, int divisionNumber)
{
    Field::Geometry g;
    g.xScaling = Scaling(kCountI, 1.0f, float(kCountI - 1), 0.0f);
    g.yScaling = qnvFieldCoordinateInterleavedScaling<Scaling>(
        Scaling(kCountJ, 1.0f, float(kCountJ - 1), 0.0f), FieldInterleaving(divisionCount, divisionNumber));
    return g;
}

// Comparing bits is stricter than == in one way and looser in another: 0 and -0 differ, while two
// NaNs of the same pattern agree. Both cases can arise from the random heights and normals below.
std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// An end of material as a stock holds it: stamped by a move or not, with a chunk.
qnvVertexData RandomData(std::mt19937& random, bool entry)
{
    // Each draw stands in its own statement, so a seed gives the same data wherever this is
    // called. Putting two draws in one argument list would leave their order to the compiler.
    qnvVertexData d;
    d.deviation = random() % 3 == 0 ? -1 : int(random() % 1000);
    d.normal[0] = float(int(random() % 7) - 3) * 0.25f;
    d.normal[1] = float(int(random() % 7) - 3) * 0.25f;
    d.normal[2] = entry ? -0.5f : 0.5f;
    // Below 4 the end is no move's.
    d.stamp = random() % 3 == 0 ? int(random() % 4) : int(4 + random() % 4000);
    d.chunkId = int(random() % 5) - 1;
    d.flag0 = std::uint8_t(random() % 2);
    d.flag1 = std::uint8_t(random() % 2);
    d.flag2 = std::uint8_t(random() % 3);
    d.auxId = int(random() % 4) - 1;
    return d;
}

// Nails of zero to three intervals between 0 and 20 (most of one interval),
// some cells left on the default nail.
void FillStock(qnvListSurface& surface, std::mt19937& random)
{
    for (int j = 0; j < kCountJ; ++j)
        for (int i = 0; i < kCountI; ++i)
        {
            // Kind 0 leaves the cell on the default nail. Kinds 1 to 6 give one interval, and 7, 8
            // and 9 give 0, 1 and 2, so seven kinds in ten end with a single interval.
            const unsigned kind = random() % 10;
            if (kind == 0)
                continue;
            qnvSurfaceElementList& nail = *surface.GetNailForWrite(i, j);
            // A nail cleared and left so, as with kind 7, holds no material. That differs from a
            // skipped cell, which keeps the default interval.
            nail.clear();
            const int intervals = kind < 7 ? 1 : int(kind - 7);
            // Starts and lengths are multiples of 0.5, the same grid RandomHeight uses, so offers
            // can meet an end exactly. The highest end possible is 16: 1.5 + 1 + 6 = 8.5 for the
            // first interval, then 8.5 + 1.5 + 6, within the stock's 20.
            float h = float(random() % 4) * 0.5f;
            for (int k = 0; k < intervals; ++k)
            {
                // Intervals apart from each other.
                const float a = h + float(random() % 3 + (k > 0 ? 1 : 0)) * 0.5f;
                const float b = a + 0.5f + float(random() % 12) * 0.5f;
                qnvSurfaceElement entry(a, RandomData(random, true));
                qnvSurfaceElement exit(b, RandomData(random, false));
                // Only the entry carries a user value, and CompareNails checks it on both ends, so
                // a cut that loses or moves it shows up.
                entry.SetUserValue(random());
                nail.push_back(entry);
                nail.push_back(exit);
                // The next interval starts from this end; with the extra half step for k > 0 the
                // gap is at least 0.5, so intervals never touch and heights keep rising along the
                // nail.
                h = b;
            }
        }
}

// A height near the material's ends (within, at and beyond the tolerance,
// exactly the tolerance from 0) or anywhere.
float RandomHeight(std::mt19937& random, float tolerance)
{
    // Drawn before the switch, and so also for the cases that ignore it; the number of draws still
    // varies by case, so all fields must be given one drawn offer.
    const float grid = float(random() % 24) * 0.5f;
    switch (random() % 7)
    {
    case 0:
        return grid;
    case 6:
        // Exactly the tolerance away from an end at 0.
        return float(int(random() % 3) - 1) * tolerance;
    case 1:
        // Offsets of -1, -0.5, 0, 0.5 and 1 tolerance around a grid height, to land on both sides
        // of a tolerance test and on its edge.
        return grid + tolerance * float(int(random() % 5) - 2) * 0.5f;
    case 2:
        return grid + float(int(random() % 3) - 1) * 2e-4f;
    case 3:
        // Heights off the grid, from -1 to just under 22, so cuts also reach below and above the
        // stock's range of 0 to 20.
        return float(random() % 10000) * 0.0023f - 1.0f;
    case 4:
        // One in eight of these is NaN, to check that the fields treat a height that compares
        // false with everything in the same way.
        return random() % 8 == 0 ? std::numeric_limits<float>::quiet_NaN() : grid + 0.25f;
    default:
        return grid - 0.25f;
    }
}

// A normal along the nail of either sign, flat, nearly flat or -0.
float RandomNormalZ(std::mt19937& random, bool low)
{
    // The usual sign is positive for a low end and negative for a high one, opposite to the
    // stock's own entry and exit normals. Case 4 turns the sign round; cases 2 and 3 keep it with
    // sizes on either side of 1e-6.
    switch (random() % 8)
    {
    case 0:
        return 0.0f;
    case 1:
        return -0.0f;
    case 2:
        return low ? 5e-7f : -5e-7f;
    case 3:
        return low ? 2e-6f : -2e-6f;
    case 4:
        return low ? -0.5f : 0.5f;
    default:
        return low ? 0.75f : -0.75f;
    }
}

// One end of a cut at node (i, j): the low or the high one, with its height, normal and move. A
// whole cut takes two offers, and random streams often leave a node with only one.
struct Offer
{
    int i, j;
    bool low;
    float h;
    float normal[3];
    MoveStampInfo stamp;
};

Offer RandomOffer(std::mt19937& random, int rows, float tolerance)
{
    Offer o;
    o.i = int(random() % kCountI);
    o.j = int(random() % unsigned(rows));
    o.low = random() % 2 == 0;
    o.h = RandomHeight(random, tolerance);
    o.normal[0] = float(int(random() % 5) - 2) * 0.3f;
    o.normal[1] = float(int(random() % 5) - 2) * 0.3f;
    o.normal[2] = RandomNormalZ(random, o.low);
    // Moves run from -2 to 197, so negative move numbers are offered too.
    o.stamp.move = int(random() % 200) - 2;
    o.stamp.code = int(1 + random() % 4);
    o.stamp.flagA = random() % 2 == 0;
    return o;
}

void Give(Field& field, const Offer& o)
{
    // The height setters take no stamp, so the move has to be set on the field before them; the
    // other way round, the end would go in under the move of the previous offer.
    field.SetMoveInfo(o.stamp);
    float* slot = o.low ? field.SetHeight_Low(o.i, o.j, o.h) : field.SetHeight_High(o.i, o.j, o.h);
    // A null slot means there is nowhere to put a normal, so the offer ends there. Otherwise the
    // three floats are copied at once, before another call on the field.
    if (slot != nullptr)
        std::memcpy(slot, o.normal, sizeof o.normal);
}

// Two like stocks, material from 0 to 10 on every nail.
void MakeMaterialBlocks(std::unique_ptr<qnvListSurface> (&surfaces)[2])
{
    for (std::unique_ptr<qnvListSurface>& s : surfaces)
    {
        s.reset(new qnvListSurface(qnvCoordinateSelector(2u)));
        s->Initialize(Scaling(kCountI, 1.0f, float(kCountI - 1), 0.0f),
                      Scaling(kCountJ, 1.0f, float(kCountJ - 1), 0.0f), 0.0f, 20.0f);
        s->SetAllToDefault(0.0f, 10.0f);
    }
}

// Returns an empty string when the stocks agree, else a text naming the first nail and element
// that differ. It walks the whole stock, not just the field's rows, so a change on a row outside
// an interleaved field is caught as well.
std::string CompareNails(const qnvListSurface& a, const qnvListSurface& b)
{
    for (int j = 0; j < kCountJ; ++j)
        for (int i = 0; i < kCountI; ++i)
        {
            const qnvSurfaceElementList& x = *a.GetNail(i, j);
            const qnvSurfaceElementList& y = *b.GetNail(i, j);
            const std::string at = "nail (" + std::to_string(i) + ", " + std::to_string(j) + ")";
            if (x.size() != y.size())
                return at + ": " + std::to_string(x.size()) + " elements against " + std::to_string(y.size());
            // Equal contents are not enough: a nail still shared as the default on one side and
            // written out on the other counts as a difference.
            if (a.IsSentinel(&x) != b.IsSentinel(&y))
                return at + ": shared on one side only";
            for (std::size_t k = 0; k < x.size(); ++k)
            {
                const qnvSurfaceElement& e = x[k];
                const qnvSurfaceElement& f = y[k];
                const qnvVertexData& d = e.vertexData;
                const qnvVertexData& g = f.vertexData;
                // Floats are compared by their bits and the other members by value, so even a
                // changed sign of zero in a normal fails.
                const bool same =
                    Bits(e.height) == Bits(f.height) && d.deviation == g.deviation &&
                    Bits(d.normal[0]) == Bits(g.normal[0]) && Bits(d.normal[1]) == Bits(g.normal[1]) &&
                    Bits(d.normal[2]) == Bits(g.normal[2]) && d.stamp == g.stamp && d.chunkId == g.chunkId &&
                    d.flag0 == g.flag0 && d.flag1 == g.flag1 && d.flag2 == g.flag2 && d.auxId == g.auxId &&
                    e.GetUserValue() == f.GetUserValue();
                if (!same)
                    return at + ", element " + std::to_string(k) + " differs";
            }
        }
    return {};
}

// Three fields over three copies of one stock: the plain road (the field's
// own do-nothing listener), the same with an outside do-nothing listener,
// and the oracle heard by a recorder.
TEST(IntermediateFieldPlainCut, LeavesWhatTheReportedCutLeaves)
{
    int plainChanged = 0, oracleReports = 0;
    for (unsigned seed = 1; seed <= 120; ++seed)
    {
        // Seed 3 gives one division, seed 4 gives division 0 of 2, seed 1 division 1 of 2 and seed
        // 2 division 2 of 3. With three divisions it is always the last one.
        const int divisions = int(1 + seed % 3);
        const int division = int(seed % unsigned(divisions));
        std::unique_ptr<qnvListSurface> surfaces[3];
        for (std::unique_ptr<qnvListSurface>& s : surfaces)
        {
            s.reset(new qnvListSurface(qnvCoordinateSelector(2u)));
            s->Initialize(Scaling(kCountI, 1.0f, float(kCountI - 1), 0.0f),
                          Scaling(kCountJ, 1.0f, float(kCountJ - 1), 0.0f), 0.0f, 20.0f);
            s->SetAllToDefault(0.0f, 10.0f);
            s->SetAllChanged(false);
            // A fresh generator with the same seed for each stock makes the three alike; one
            // generator shared by the loop would fill three different stocks.
            std::mt19937 fill(seed);
            FillStock(*s, fill);
        }
        const Field::Geometry geometry = MakeGeometry(divisions, division);
        Field plain(*surfaces[0], nullptr, geometry);
        Field outside(*surfaces[1], nullptr, geometry);
        Field oracle(*surfaces[2], nullptr, geometry);
        qnvNailCallbackDoNothing nobody;
        sitest::NailCallbackRecorder recorder;
        // The plain field's caller is left untouched, while this one gets a target that does
        // nothing, so both ways of having no real listener are held against the oracle.
        outside.GetNailCallbackCaller().SetTarget(&nobody);
        oracle.GetNailCallbackCaller().SetTarget(&recorder);
        const float tolerance = surfaces[0]->GetPointTolerance();
        const qnvExtFieldRenderUpdateProxy proxy;
        std::mt19937 random(1000 + seed);
        for (int round = 0; round < 40; ++round)
        {
            // Up to 60 offers fall on at most 72 nodes, so some nodes get several offers in one
            // round, and later ones meet heights already set.
            const int offers = int(1 + random() % 60);
            for (int k = 0; k < offers; ++k)
            {
                // The offer is drawn once and given to all three fields. Drawing inside Give would
                // feed each field a different stream and make the comparison meaningless.
                const Offer o = RandomOffer(random, plain.GetRowCount(), tolerance);
                Give(plain, o);
                Give(outside, o);
                Give(oracle, o);
            }
            const bool drop = random() % 3 != 0;
            plain.ApplyToSurfaceAdditive(proxy, drop, false);
            outside.ApplyToSurfaceAdditive(proxy, drop, false);
            oracle.ApplyToSurfaceAdditive(proxy, drop, false);
            for (int s = 0; s < 2; ++s)
            {
                const Field& f = s == 0 ? plain : outside;
                const qnvListSurface& surface = *surfaces[s];
                const std::string context = "seed " + std::to_string(seed) + ", round " +
                                            std::to_string(round) + (s == 0 ? ", plain" : ", outside");
                const std::string differ = CompareNails(surface, *surfaces[2]);
                // A failed assertion ends the whole test here. Going on would be of little use, as
                // later rounds cut the nails this round left and would only repeat the difference.
                ASSERT_TRUE(differ.empty()) << context << ": " << differ;
                ASSERT_EQ(f.GetStatistics().appliedChanged, oracle.GetStatistics().appliedChanged) << context;
                ASSERT_EQ(f.GetStatistics().appliedUnchanged, oracle.GetStatistics().appliedUnchanged)
                    << context;
                ASSERT_EQ(f.GetNodesInUse(), oracle.GetNodesInUse()) << context;
                ASSERT_EQ(f.HasChanged(), oracle.HasChanged()) << context;
                ASSERT_EQ(f.GetChangedRangeI().begin, oracle.GetChangedRangeI().begin) << context;
                ASSERT_EQ(f.GetChangedRangeI().end, oracle.GetChangedRangeI().end) << context;
                ASSERT_EQ(f.GetChangedRangeJ().begin, oracle.GetChangedRangeJ().begin) << context;
                ASSERT_EQ(f.GetChangedRangeJ().end, oracle.GetChangedRangeJ().end) << context;
                float box[6], expected[6];
                f.GetChangedBox(box);
                oracle.GetChangedBox(expected);
                for (int k = 0; k < 6; ++k)
                    ASSERT_EQ(Bits(box[k]), Bits(expected[k])) << context << ", box " << k;
                ASSERT_EQ(surface.GetChangedColumns(), surfaces[2]->GetChangedColumns()) << context;
                ASSERT_EQ(surface.GetChangedRows(), surfaces[2]->GetChangedRows()) << context;
            }
            // Reset comes after the comparisons, which read the nodes in use and the changed
            // ranges. The stocks are not reset, so over 40 rounds the nails drift away from their
            // first fill.
            plain.Reset();
            outside.Reset();
            oracle.Reset();
        }
        // Read after the last Reset, so the sum can pass its bound only if the count outlives
        // Reset.
        plainChanged += int(plain.GetStatistics().appliedChanged);
        oracleReports += int(recorder.reports.size());
    }
    // The cases were met: nails changed, and the oracle was heard.
    EXPECT_GT(plainChanged, 2000);
    // Without these bounds the test would also pass if no offer ever cut anything, since untouched
    // stocks agree.
    EXPECT_GT(oracleReports, 2000);
}

// An end moved by exactly the keep-stamp tolerance keeps its move; one moved
// further becomes the cut's: the entry at 0 and the exit at 0, moved by
// fractions and multiples of the tolerance, over stamped ends.
TEST(IntermediateFieldPlainCut, KeepsTheMoveOfAnEndWithinTheToleranceAsTheReportedCutDoes)
{
    std::unique_ptr<qnvListSurface> surfaces[2];
    MakeMaterialBlocks(surfaces);
    const float tol = surfaces[0]->GetPointTolerance();
    ASSERT_GT(tol, 0.0f);
    // The index is also the nail's column. For k = 3, row 0 is cut by [-1, 2 tol] and its entry
    // goes from 0 to 2 tol; row 1 is cut by [-2 tol, 1] and its exit goes from 0 to -2 tol.
    const float moves[] = {0.5f, 1.0f, 1.5f, 2.0f};
    // Nail (k, 0): [0, 5] cut by [-1, m tol]; nail (k, 1): [-5, 0] cut by [-m tol, 1].
    for (std::unique_ptr<qnvListSurface>& s : surfaces)
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 2; ++j)
            {
                qnvSurfaceElementList& nail = *s->GetNailForWrite(k, j);
                nail.clear();
                qnvVertexData entry, exit;
                entry.normal[2] = -1.0f;
                exit.normal[2] = 1.0f;
                // The stamp is 309, well above the values below 4 that belong to no move, so there
                // is a move to keep.
                entry.stamp = exit.stamp = 4 * 77 + 1;
                // The 9 marks the old end: it is still there if the end kept its data, and -1 if
                // the cut's data replaced it.
                entry.auxId = exit.auxId = 9;
                nail.push_back(qnvSurfaceElement(j == 0 ? 0.0f : -5.0f, entry));
                nail.push_back(qnvSurfaceElement(j == 0 ? 5.0f : 0.0f, exit));
            }
    const Field::Geometry geometry = MakeGeometry(1, 0);
    Field plain(*surfaces[0], nullptr, geometry);
    Field oracle(*surfaces[1], nullptr, geometry);
    sitest::NailCallbackRecorder recorder;
    oracle.GetNailCallbackCaller().SetTarget(&recorder);
    for (Field* f : {&plain, &oracle})
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 2; ++j)
            {
                Offer o{};
                o.i = k;
                o.j = j;
                o.stamp.move = 12;
                o.low = true;
                o.normal[2] = 1.0f;
                o.h = j == 0 ? -1.0f : -moves[k] * tol;
                Give(*f, o);
                o.low = false;
                o.normal[2] = -1.0f;
                o.h = j == 0 ? moves[k] * tol : 1.0f;
                Give(*f, o);
            }
    const qnvExtFieldRenderUpdateProxy proxy;
    plain.ApplyToSurfaceAdditive(proxy, true, false);
    oracle.ApplyToSurfaceAdditive(proxy, true, false);
    EXPECT_EQ(CompareNails(*surfaces[0], *surfaces[1]), "");
    // Four columns by two rows: even the nails whose end moves by half the tolerance count as
    // changed.
    EXPECT_EQ(plain.GetStatistics().appliedChanged, 8u);
    // The tolerance itself keeps the move, twice it does not.
    EXPECT_EQ(surfaces[0]->GetNail(1, 0)->at(0).vertexData.auxId, 9);
    // These values are checked outright because CompareNails shows only that both roads agree, not
    // that they agree on the right side of the tolerance.
    EXPECT_EQ(surfaces[0]->GetNail(1, 1)->at(1).vertexData.auxId, 9);
    EXPECT_EQ(surfaces[0]->GetNail(3, 0)->at(0).vertexData.auxId, -1);
    EXPECT_EQ(surfaces[0]->GetNail(3, 1)->at(1).vertexData.auxId, -1);
}

// A move beyond the stamps' reach throws from the plain road as from the
// reported one, before its nail changes, and leaves both fields alike.
TEST(IntermediateFieldPlainCut, AMoveLimitErrorLeavesWhatTheReportedCutLeaves)
{
    std::unique_ptr<qnvListSurface> surfaces[2];
    MakeMaterialBlocks(surfaces);
    const Field::Geometry geometry = MakeGeometry(1, 0);
    Field plain(*surfaces[0], nullptr, geometry);
    Field oracle(*surfaces[1], nullptr, geometry);
    sitest::NailCallbackRecorder recorder;
    oracle.GetNailCallbackCaller().SetTarget(&recorder);
    for (Field* f : {&plain, &oracle})
    {
        // Six nails on the diagonal, (0, 0) to (5, 5), each holding 0 to 10 and cut by [8, 12], so
        // only the upper end moves, down to 8. That is the case the plain road handles.
        for (int k = 0; k < 6; ++k)
        {
            Offer o{};
            o.i = k;
            o.j = k % kCountJ;
            o.normal[2] = 1.0f;
            o.h = 8.0f;
            o.low = true;
            // The fourth node written is applied third.
            o.stamp.move = k == 3 ? 1073741823 : 5;
            Give(*f, o);
            o.low = false;
            o.normal[2] = -1.0f;
            o.h = 12.0f;
            // Back to an ordinary move for the high end, so the oversized number sits on the low
            // end of one node alone.
            o.stamp.move = 5;
            Give(*f, o);
        }
    }
    const qnvExtFieldRenderUpdateProxy proxy;
    for (Field* f : {&plain, &oracle})
    {
        // The try stands inside the loop so that the throw from the plain field does not keep the
        // oracle from running.
        try
        {
            f->ApplyToSurfaceAdditive(proxy, true, false);
            ADD_FAILURE() << "no error";
        }
        catch (const misc::qnException& e)
        {
            // The move given, 1073741823, is one above the largest the message allows. Matching
            // the text makes sure that this limit was hit and not some other error.
            EXPECT_EQ(e.GetMessage(), L"Cannot handle more than 1073741822 moves!");
        }
    }
    EXPECT_EQ(CompareNails(*surfaces[0], *surfaces[1]), "");
    EXPECT_EQ(plain.GetNodesInUse(), oracle.GetNodesInUse());
    EXPECT_EQ(plain.GetStatistics().appliedChanged, oracle.GetStatistics().appliedChanged);
    EXPECT_EQ(plain.GetStatistics().appliedUnchanged, oracle.GetStatistics().appliedUnchanged);
    float box[6], expected[6];
    plain.GetChangedBox(box);
    oracle.GetChangedBox(expected);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(box[k], expected[k]) << "coordinate " << k;
    // Two nails were cut before the third threw.
    EXPECT_EQ(plain.GetStatistics().appliedChanged, 2u);
    // Of the six nodes three remain, so the one that threw is no longer in use, like the two
    // applied before it.
    EXPECT_EQ(plain.GetNodesInUse(), 3);
}
} // namespace
} // namespace intermediate_field_plain_cut_test
