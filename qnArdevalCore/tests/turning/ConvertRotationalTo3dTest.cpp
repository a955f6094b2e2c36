// The write-back of turning into the list surfaces, case by case: the
// snapping subtraction on one nail, the adapter's subtraction (cells,
// normals, stamps, nail groups), the ortho nails' chords and the parallel
// nails' crossings.
#include "ScopedSettingSupport.h"
#include "StockLogTestSupport.h"
#include "TurnedWriteBackSupport.h"

#include <qnArdevalCore/turning/qnvConvertRotationalTo3d.h>

#include <SolidIntersection/Intersectors/qnvIntersectionStructure.h>

#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ConvertRotationalTo3dTest
{
using Ardeval::qnvSurfaceElement;
using Ardeval::qnvSurfaceElementList;
using Ardeval::qnvVertexData;
using turnedwriteback::MakeTurnedSetup;

// Plain entries and exits at the heights; element k stamped 100 + k, with
// trailing bytes 1000 + k.
qnvSurfaceElementList Nail(const std::vector<float>& heights)
{
    // Heights are expected in ascending order, because the index parity alone decides what an
    // element is: even k becomes an entry, odd k an exit. Nail({0, 10}) gives an entry at 0 with
    // stamp 100 and an exit at 10 with stamp 101.
    qnvSurfaceElementList nail;
    for (std::size_t k = 0; k < heights.size(); ++k)
    {
        // The exit's 0.7 differs on purpose from the 1 that most rows below give the lower
        // template. An expected normal of 0.7 next to a new stamp therefore shows an element that
        // was re-stamped but kept its own normal.
        qnvSurfaceElement e = Ardeval::MakePlainSurfaceElement(heights[k], k % 2 == 0 ? -1.0f : 0.7f);
        e.vertexData.stamp = 100 + int(k);
        e.SetUserValue(1000 + k);
        nail.push_back(e);
    }
    return nail;
}

// The argument z is the third normal component, not a height. Its sign matters: the lower end of a
// cut has to point up and the upper end down, otherwise the subtraction is refused, as two of the
// rows below show.
qnvVertexData Template(float z, std::int32_t stamp)
{
    qnvVertexData d;
    d.normal[0] = 0.0f;
    d.normal[1] = 0.0f;
    d.normal[2] = z;
    d.stamp = stamp;
    return d;
}

TEST(SubtractIntervalWithSnapping, StepsOfTheSubtraction)
{
    // Expected state of one element after the cut. The trailing value tells where the element came
    // from: 1000 + k is input element k, moved or untouched, and 0 is an element the cut inserted.
    struct Element
    {
        float height;
        std::int32_t stamp;
        float normalZ;
        std::uint64_t trailing;
    };
    // One row is one call on a fresh nail: its heights, the cut [from, to], a snapping distance
    // per end, the z components of the two templates, the returned flag and the resulting
    // elements.
    struct Case
    {
        const char* name;
        std::vector<float> nail;
        // The sign of a snap selects its meaning. A positive one lets that end of the cut settle
        // on an element closer than the distance: from 4.05 with 0.1 lands on the exit at 4. A
        // negative one refuses to shave off less than the distance: a cut from 9.95 into an
        // interval ending at 10 would take 0.05 and is dropped.
        float from, to, snapFrom, snapTo;
        float lowerZ, upperZ;
        bool result;
        std::vector<Element> after; // empty with result false: unchanged
    };
    // In the last row the cut 1 to 9 meets the intervals 0-2, 4-6 and 8-10. The exit at 2 moves
    // down to 1 and keeps trailing 1001, the entry at 8 moves up to 9 and keeps 1004, and the pair
    // 4, 6 disappears. Only a cut strictly inside one interval has no elements to move, so it
    // inserts two with trailing 0.
    const Case cases[] = {
        {"empty nail", {}, 1, 2, 0.1f, 0.1f, 1, -1, false, {}},
        {"from above to: a zero cut inside material", {0, 10}, 5, 3, -0.1f, -0.1f, 1, -1, true,
         {{0, 100, -1, 1000}, {5, 1, 1, 0}, {5, 2, -1, 0}, {10, 101, 0.7f, 1001}}},
        {"lower template pointing down", {0, 10}, 3, 5, -0.1f, -0.1f, -0.5f, -1, false, {}},
        {"upper template pointing up", {0, 10}, 3, 5, -0.1f, -0.1f, 1, 0.5f, false, {}},
        {"flat templates become 1e-5", {0, 10}, 3, 5, -0.1f, -0.1f, 1e-7f, -1e-7f, true,
         {{0, 100, -1, 1000}, {3, 1, 1e-5f, 0}, {5, 2, -1e-5f, 0}, {10, 101, 0.7f, 1001}}},
        {"positive snap at from re-stamps the exit below", {0, 4, 6, 10}, 4.05f, 8, 0.1f, -0.1f, 1, -1, true,
         {{0, 100, -1, 1000}, {4, 1, 0.7f, 1001}, {8, 2, -1, 1002}, {10, 103, 0.7f, 1003}}},
        {"positive snap at to re-stamps the entry above", {0, 4, 6, 10}, 1, 5.95f, -0.1f, 0.1f, 1, -1, true,
         {{0, 100, -1, 1000}, {1, 1, 1, 1001}, {6, 2, -1, 1002}, {10, 103, 0.7f, 1003}}},
        {"negative snap keeps material the cut would thin by less", {0, 10}, 9.95f, 12, -0.1f, -0.1f, 1, -1, false,
         {}},
        {"p after q", {0, 10}, 9.95f, 9.97f, -0.1f, -0.1f, 1, -1, false, {}},
        {"in air", {0, 4, 6, 10}, 4.5f, 5.5f, -0.1f, -0.1f, 1, -1, false, {}},
        {"inside one interval: an exit and an entry with zero trailing bytes", {0, 10}, 3, 5, -0.1f, -0.1f, 1, -1,
         true, {{0, 100, -1, 1000}, {3, 1, 1, 0}, {5, 2, -1, 0}, {10, 101, 0.7f, 1001}}},
        {"across intervals: ends cut, inner elements erased", {0, 2, 4, 6, 8, 10}, 1, 9, -0.1f, -0.1f, 1, -1, true,
         {{0, 100, -1, 1000}, {1, 1, 1, 1001}, {9, 2, -1, 1004}, {10, 105, 0.7f, 1005}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvSurfaceElementList nail = Nail(c.nail);
        const qnvSurfaceElementList before = nail;
        // The stamps 1 and 2 tell the two ends apart: an element stamped 1 was written by the
        // lower end of the cut and one stamped 2 by the upper end. Input stamps start at 100 and
        // cannot be confused with them.
        qnvVertexData lower = Template(c.lowerZ, 1), upper = Template(c.upperZ, 2);
        ASSERT_EQ(c.result,
                  Ardeval::SubtractIntervalWithSnapping(nail, c.from, c.to, c.snapFrom, c.snapTo, lower, upper));
        // A refused cut must leave the whole nail as it was, not just its heights. Rows with
        // result false carry no expected elements, so they have to leave the loop before the size
        // check.
        if (!c.result)
        {
            EXPECT_TRUE(millturn::SameNails(before, nail));
            continue;
        }
        // Has to be fatal: the loop below indexes c.after with positions of nail.
        ASSERT_EQ(c.after.size(), nail.size());
        for (std::size_t k = 0; k < nail.size(); ++k)
        {
            SCOPED_TRACE(k);
            // Compared exactly, because a snapped end has to take over the existing height. For
            // the cut from 4.05 the expected value is 4, and 4.05 would fail here.
            EXPECT_EQ(c.after[k].height, nail[k].height);
            EXPECT_EQ(c.after[k].stamp, nail[k].vertexData.stamp);
            EXPECT_FLOAT_EQ(c.after[k].normalZ, nail[k].vertexData.normal[2]);
            EXPECT_EQ(c.after[k].trailing, nail[k].GetUserValue());
        }
    }
}

// A stock of one cylinder about X at spacing 0.5 with a single-thread
// intersection structure on its Y surface, whose nail groups are all read
// (so unmarked) first.
struct AdapterScene
{
    // Reading a group through GetCurrentGroup takes its mark away, so after these loops a marked
    // group can only come from a later write to the surface.
    AdapterScene()
        : setup(MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7)),
          structure(setup.stock->GetSurface(1), Ardeval::FieldInterleaving())
    {
        auto& groups = structure.GetNailGroups();
        for (int gj = 0; gj < groups.GetLayout().groupsPerColumn; ++gj)
            for (int gi = 0; gi < groups.GetLayout().groupsPerRow; ++gi)
                groups.GetCurrentGroup(gi, gj);
    }
    // Counts with IsGroupChanged, which leaves the marks standing: the test below counts one group
    // and afterwards still finds that group marked. GetCurrentGroup would not do here, since it
    // removes the mark it is meant to observe.
    int ChangedGroups()
    {
        auto& groups = structure.GetNailGroups();
        int n = 0;
        for (int gj = 0; gj < groups.GetLayout().groupsPerColumn; ++gj)
            for (int gi = 0; gi < groups.GetLayout().groupsPerRow; ++gi)
                n += groups.IsGroupChanged(gi, gj) ? 1 : 0;
        return n;
    }

    // Must stay declared before structure, which is built from this member's stock. Members are
    // initialised in the order of declaration and destroyed in reverse, so the surface outlives
    // the structure that refers to it.
    turnedwriteback::TurnedSetup setup;
    Ardeval::qnvIntersectionStructure structure;
};

// The S1 adapter wraps the S0 adapter and exchanges the two grid directions, so a write has to
// exchange the cell indices and the first two normal components together. The test follows one cut
// through both exchanges and down to the group marks.
TEST(ListSurfaceAdapterSubtraction, ExchangedAdapterWritesTheTransposedCell)
{
    AdapterScene scene;
    Ardeval::qnvListSurfaceAdapterS0 plain(scene.setup.stock->GetSurface(1), &scene.structure);
    Ardeval::qnvListSurfaceAdapterS1 adapter(plain);
    // Baseline for the count of one further down: building the two adapters must not mark a group.
    ASSERT_EQ(0, scene.ChangedGroups());
    // Adapter cell (i, j) = Y surface cell (j, i): z = -5 + 0.5 j, x = 0.5 i.
    const int i = 10, j = 9;
    // The cell lies at x = 5 and z = -0.5, where the cylinder of radius 4.3 has a chord of about
    // -4.27 to 4.27. The cut from -1 to 1 falls inside it, which is why two elements become four.
    const Ardeval::qnvSurfaceElementList before = *scene.setup.stock->GetSurface(1).GetNail(j, i);
    ASSERT_EQ(2u, before.size());
    // All components differ, so an exchange or a mix-up of the two ends shows in the values. The
    // third components are positive for the lower end and negative for the upper one, as the
    // subtraction demands.
    const float from[3] = {0.1f, 0.2f, 0.9f}, to[3] = {0.3f, 0.4f, -0.8f};
    // The adapter takes heights relative to its base offset, so the offset is subtracted from both
    // stock coordinates first.
    EXPECT_TRUE(adapter.SubtractInterval(i, j, -1.0f - adapter.baseOffset, 1.0f - adapter.baseOffset, -0.01f,
                                         -0.01f, from, to, Ardeval::qnvStampInfo{6, 3, 1}, Ardeval::qnvStampInfo{}));
    EXPECT_TRUE(adapter.changed);
    const Ardeval::qnvSurfaceElementList& nail = *scene.setup.stock->GetSurface(1).GetNail(j, i);
    ASSERT_EQ(4u, nail.size());
    // Elements 1 and 2 are the new exit and entry. Adapter component 1 (0.2) arrives as surface
    // component 0 and component 0 (0.1) as surface component 1.
    EXPECT_EQ(0.2f, nail[1].vertexData.normal[0]);
    EXPECT_EQ(0.1f, nail[1].vertexData.normal[1]);
    EXPECT_EQ(0.4f, nail[2].vertexData.normal[0]);
    EXPECT_EQ(0.3f, nail[2].vertexData.normal[1]);
    // A stamp packs the move and the code as (moveIndex + 1) * 4 + (codePlusOne - 1). Move 6 with
    // codePlusOne 3 gives 30. The third member of the stamp info does not enter the number; it
    // ends up in flag0.
    EXPECT_EQ((6 + 1) * 4 + 2, nail[1].vertexData.stamp);
    EXPECT_EQ(1, nail[1].vertexData.flag0);
    EXPECT_EQ(0, nail[1].vertexData.flag1);
    EXPECT_EQ(-1, nail[1].vertexData.deviation);
    EXPECT_EQ(-1, nail[1].vertexData.chunkId);
    EXPECT_EQ(-1, nail[1].vertexData.auxId);
    // A default stamp info packs to 0, the word that SplitStamp reads back as move -1 with
    // codePlusOne 1.
    EXPECT_EQ(0, nail[2].vertexData.stamp);
    // The transposed cell is untouched, and only the cell's group is raised.
    EXPECT_EQ(2u, scene.setup.stock->GetSurface(1).GetNail(i, j)->size());
    EXPECT_EQ(1, scene.ChangedGroups());
    const auto& layout = scene.structure.GetNailGroups().GetLayout();
    // Groups are addressed by surface cells, so the adapter's j is divided by the group width and
    // its i by the group height. Using the adapter's own order here would ask for the transposed
    // group.
    EXPECT_TRUE(scene.structure.GetNailGroups().IsGroupChanged(j / layout.groupWidth, i / layout.groupHeight));
    // A cut in air changes nothing and raises nothing more.
    adapter.changed = false;
    // The range 7 to 8 lies above the chord's upper end near 4.27, so there is no material to
    // take. The flag was lowered by hand just before, since the first cut had left it raised.
    EXPECT_FALSE(adapter.SubtractInterval(i, j, 7.0f - adapter.baseOffset, 8.0f - adapter.baseOffset, -0.01f, -0.01f, from, to, Ardeval::qnvStampInfo{},
                                          Ardeval::qnvStampInfo{}));
    EXPECT_FALSE(adapter.changed);
}

// Checks that splitting a stamp and writing it back through a cut gives the same 32 bits, and then
// where the packing runs out of room. The raw field is signed, but its content is an unsigned
// word.
TEST(ListSurfaceAdapterSubtraction, StampsSplitAndRebuild)
{
    AdapterScene scene;
    Ardeval::qnvListSurface& surface = scene.setup.stock->GetSurface(1);
    const float up[3] = {0, 0, 1}, down[3] = {0, 0, -1};
    const float base = surface.GetBaseOffset();
    // Every round starts from one solid interval from -3 to 3, so the cut from -0.5 to 0.5 always
    // inserts its two ends and the new exit is element 1. Without the refill the second round
    // would cut into air and return false.
    const auto refill = [&] { *surface.GetNailForWrite(10, 10) = Nail({-3.0f - base, 3.0f - base}); };
    // The last: move 1073741822, code 4, all bits set.
    for (const std::uint32_t word : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 1001u, 4294967295u})
    {
        // The word with all bits set becomes -1 in the signed field. Splitting must still treat it
        // as unsigned, or the division would yield a wrong move.
        const std::int32_t stamp = static_cast<std::int32_t>(word);
        SCOPED_TRACE(stamp);
        qnvVertexData d;
        d.stamp = stamp;
        d.flag0 = 1;
        const Ardeval::qnvStampInfo info = Ardeval::SplitStamp(d);
        // For 1001 the quotient is 250 and the remainder 1, hence move 249 and codePlusOne 2.
        // Words below 4 have quotient 0 and give move -1, which stands for no move.
        EXPECT_EQ(word < 4u ? -1 : std::int32_t(word / 4u) - 1, info.moveIndex);
        EXPECT_EQ(std::int32_t(word % 4u) + 1, info.codePlusOne);
        EXPECT_EQ(1, info.moveByte);
        refill();
        ASSERT_TRUE(Ardeval::SubtractSurfaceInterval(surface, nullptr, 10, 10, -0.5f - surface.GetBaseOffset(),
                                                     0.5f - surface.GetBaseOffset(), -0.01f, -0.01f, up, down, info,
                                                     info, nullptr));
        // The same info was passed for both ends. Element 1 is the lower end of the cut, and its
        // packed stamp must equal the word the info was split from.
        EXPECT_EQ(stamp, (*surface.GetNail(10, 10))[1].vertexData.stamp);
    }
    // Uses codePlusOne 1, which adds nothing to the packed word, so only the move decides whether
    // it fits.
    const auto cut = [&](std::int32_t move)
    {
        refill();
        Ardeval::SubtractSurfaceInterval(surface, nullptr, 10, 10, -0.5f - surface.GetBaseOffset(),
                                         0.5f - surface.GetBaseOffset(), -0.01f, -0.01f, up, down,
                                         Ardeval::qnvStampInfo{move, 1, 0}, Ardeval::qnvStampInfo{}, nullptr);
    };
    // Move 1073741822 packs to 1073741823 * 4 = 4294967292, the last multiple of 4 that fits 32
    // bits. One move more would need 4294967296 and wrap to 0, the word for no move, so it has to
    // throw instead.
    EXPECT_NO_THROW(cut(1073741822));
    EXPECT_EQ(std::wstring(L"Cannot handle more than 1073741822 moves!"), millturn::MessageOf([&] { cut(1073741823); }));
}
// ------------------------------------------------------------ ortho nails

using Intervals = std::vector<std::pair<double, double>>;

// Here i selects the column along the axis (x = 0.5 i) and j the row across it, the position
// called e in the tests below.
Intervals ZNail(const turnedwriteback::TurnedSetup& s, int i, int j)
{
    return turnedwriteback::NailIntervals(s.stock->GetSurface(2), i, j);
}

// The fatal size check protects the indexing of have, but it only leaves this helper. The calling
// test goes on with its next row after a mismatch.
void ExpectIntervalsNear(const Intervals& want, const Intervals& have, double slack)
{
    ASSERT_EQ(want.size(), have.size());
    for (std::size_t k = 0; k < want.size(); ++k)
    {
        EXPECT_NEAR(want[k].first, have[k].first, slack);
        EXPECT_NEAR(want[k].second, have[k].second, slack);
    }
}

// The loops run over the grid of a and read b at the same cells, so both stocks must have been
// made with the same arguments. All three surfaces are compared, which also catches a write to a
// surface the call had no business with.
bool SameStock(const Ardeval::qnvExtFieldWorkpiece& a, const Ardeval::qnvExtFieldWorkpiece& b)
{
    for (int d = 0; d < 3; ++d)
        for (int j = 0; j < a.GetSurface(d).GetCountV(); ++j)
            for (int i = 0; i < a.GetSurface(d).GetCountU(); ++i)
                if (!millturn::SameNails(*a.GetSurface(d).GetNail(i, j), *b.GetSurface(d).GetNail(i, j)))
                    return false;
    return true;
}

// The scaling check must come before the first cut, since a throw halfway would leave the stock
// partly turned. The emptied and marked column 10 gives the call real work, so an unchanged stock
// proves that nothing was cut before the throw.
TEST(OrthoNailWriteBack, ScalingMismatchThrowsBeforeAnyChange)
{
    auto setup = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);
    auto untouched = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);
    setup.field->radialNails->GetNail(10).clear();
    setup.changedOrtho[10] = true;
    Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*setup.stock, 0);
    // An offset of 2e-6 is just past the permitted 1e-6, tiny against the spacing of 0.5.
    adapters.orthoFirst.grid.xScaling.origin += 2e-6f;
    bool changed = true;
    EXPECT_EQ(std::wstring(L"Rotational-scaling does not match underlying x-scaling of dexel-field in "
                           L"SubtractInvertedRotational_From3d_YorZNails!"),
              millturn::MessageOf(
                  [&]
                  {
                      Ardeval::SubtractInvertedRotational_From3d_YorZNails(changed, *setup.field->radialNails,
                                                                           adapters.orthoFirst, 0.01f,
                                                                           setup.changedOrtho);
                  }));
    EXPECT_TRUE(SameStock(*setup.stock, *untouched.stock));
    // Within 1e-6 is a match.
    adapters.orthoFirst.grid.xScaling.origin -= 1.5e-6f;
    // Of the 2e-6 offset 5e-7 remains, half of what is permitted, so the same call now goes
    // through.
    EXPECT_NO_THROW(Ardeval::SubtractInvertedRotational_From3d_YorZNails(
        changed, *setup.field->radialNails, adapters.orthoFirst, 0.01f, setup.changedOrtho));
    EXPECT_TRUE(changed);
}

// The bits in changedOrtho decide which radial nails are looked at. Three columns cover the
// outcomes: 10 loses everything, 12 differs from the stock but is not marked, and 14 has a ring of
// air between material.
TEST(OrthoNailWriteBack, ColumnsAreReadOnlyWhereTheirBitIsSet)
{
    auto setup = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);
    // Column 10 (x = 5) emptied and marked: every Z nail of it loses its
    // chord (the circle of radius 7.5 holds the whole stock section).
    setup.field->radialNails->GetNail(10).clear();
    setup.changedOrtho[10] = true;
    // Column 12 holds an odd nail, unmarked: never read.
    setup.field->radialNails->GetNail(12).pop_back();
    // Column 14: air between radii 1 and 2, marked.
    Ardeval::qnvSurfaceElementList& ring = setup.field->radialNails->GetNail(14);
    // The parity of the current size makes the four heights entry, exit, entry, exit: material
    // from 0 to 1 and from 2 to 4.3.
    ring.clear();
    for (const float h : {0.0f, 1.0f, 2.0f, 4.3f})
        ring.push_back(Ardeval::MakePlainSurfaceElement(h, ring.size() % 2 == 0 ? -1.0f : 1.0f));
    setup.changedOrtho[14] = true;
    // A second, identically built setup supplies the state before the call, with its own stock
    // that the write-back cannot reach.
    auto before = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);

    Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*setup.stock, 0);
    bool changed = false;
    Ardeval::SubtractInvertedRotational_From3d_YorZNails(changed, *setup.field->radialNails, adapters.orthoFirst,
                                                         setup.stock->GetTolerance(), setup.changedOrtho);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(adapters.orthoFirst.changed);
    const Ardeval::qnvListSurface& z = setup.stock->GetSurface(2);
    // The ends of a cut may settle within the stock's tolerance of the exact circle. The extra
    // 1e-4 covers rounding to float.
    const double slack = setup.stock->GetTolerance() + 1e-4;
    for (int j = 0; j < z.GetCountV(); ++j)
    {
        SCOPED_TRACE(j);
        const double e = -5.0 + 0.5 * j;
        EXPECT_TRUE(ZNail(setup, 10, j).empty());
        EXPECT_EQ(ZNail(before, 12, j), ZNail(setup, 12, j));
        // Column 14: rows at |e| >= 2 miss the gap's outer circle.
        const Intervals old = ZNail(before, 14, j);
        // Rows from |e| = 2 outwards have no chord in the circle of radius 2, so the air between
        // the radii 1 and 2 does not reach them and their intervals must stay exactly equal.
        if (std::fabs(e) >= 2.0)
        {
            EXPECT_EQ(old, ZNail(setup, 14, j));
            continue;
        }
        ASSERT_EQ(1u, old.size());
        // G is half the chord of the gap's outer circle at this row. At e = 1.5 it is about 1.323
        // and the row misses the inner circle, so there is one gap from -1.323 to 1.323.
        const double G = std::sqrt(4.0 - e * e);
        if (std::fabs(e) >= 1.0)
            ExpectIntervalsNear({{old[0].first, -G}, {G, old[0].second}}, ZNail(setup, 14, j), slack);
        else
        {
            // N is half the chord of the inner circle, whose material survives. At e = 0.5, G is
            // about 1.936 and N about 0.866: the old interval falls into three pieces, the middle
            // one from -0.866 to 0.866.
            const double N = std::sqrt(1.0 - e * e);
            ExpectIntervalsNear({{old[0].first, -G}, {-N, N}, {G, old[0].second}}, ZNail(setup, 14, j), slack);
        }
    }
    // Only the marked columns changed.
    for (int i = 0; i < z.GetCountU(); ++i)
    {
        if (i == 10 || i == 14)
            continue;
        for (int j = 0; j < z.GetCountV(); ++j)
            EXPECT_TRUE(millturn::SameNails(*before.stock->GetSurface(2).GetNail(i, j), *z.GetNail(i, j)));
    }
}

// Radial material that ends closer to the axis than the nearest row cannot appear on any Z nail.
// The write-back therefore removes such intervals from the radial nails themselves, so it changes
// the field as well as the stock.
TEST(OrthoNailWriteBack, MaterialInsideTheNearestRowIsPruned)
{
    // Rows at -4.75 + 0.5 k: the nearest lies 0.25 from the axis.
    auto setup = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7, 4.75);
    // Sets the bit along with the heights, because an unmarked nail would be skipped and come back
    // unpruned.
    const auto fill = [&](int i, const std::vector<float>& heights)
    {
        Ardeval::qnvSurfaceElementList& nail = setup.field->radialNails->GetNail(i);
        nail.clear();
        for (const float h : heights)
            nail.push_back(Ardeval::MakePlainSurfaceElement(h, nail.size() % 2 == 0 ? -1.0f : 1.0f));
        setup.changedOrtho[std::size_t(i)] = true;
    };
    fill(8, {0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 4.3f});
    fill(10, {0.1f, 4.3f});
    fill(12, {0.05f, 0.1f, 0.3f, 4.3f});
    Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*setup.stock, 0);
    bool changed = false;
    Ardeval::SubtractInvertedRotational_From3d_YorZNails(changed, *setup.field->radialNails, adapters.orthoFirst,
                                                         setup.stock->GetTolerance(), setup.changedOrtho);
    // Reads the field and not the stock, as the pruning shows only in the radial nails.
    const auto heights = [&](int i)
    {
        std::vector<float> h;
        for (const Ardeval::qnvSurfaceElement& e : setup.field->radialNails->GetNail(i))
            h.push_back(e.height);
        return h;
    };
    // In nail 8 the intervals 0.05-0.1 and 0.15-0.2 both end before 0.25 and go. An interval is
    // dropped whole or kept whole: 0.1 to 4.3 in nail 10 reaches past 0.25 and keeps its start at
    // 0.1.
    EXPECT_EQ((std::vector<float>{0.3f, 4.3f}), heights(8));
    EXPECT_EQ((std::vector<float>{0.1f, 4.3f}), heights(10));
    EXPECT_EQ((std::vector<float>{0.3f, 4.3f}), heights(12));
}

class OrthoNailWriteBackLog : public stocktest::StockLogTest
{
};

// An odd count means an entry without its exit, so the extent of the material is undefined. The
// nail is passed over, neither cut nor taken as air, and the message appears only with debug
// messages on.
TEST_F(OrthoNailWriteBackLog, OddRadialNailIsSkippedWithAWarning)
{
    const std::string warning = "Warning: Ortho-element in turning-buffer with uneven intersections!";
    for (const bool debug : {false, true})
    {
        SCOPED_TRACE(debug ? "ShowDebugMessages on" : "off");
        // The quiet pass has to come first, because the loop switches the messages on and does not
        // switch them off again.
        if (debug)
            ShowDebugMessages();
        ClearLog();
        auto setup = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);
        auto before = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);
        setup.field->radialNails->GetNail(10).pop_back();
        setup.changedOrtho[10] = true;
        Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*setup.stock, 0);
        // Starts as true so that the check for false below proves the call assigns the flag even
        // when it cuts nothing.
        bool changed = true;
        Ardeval::SubtractInvertedRotational_From3d_YorZNails(changed, *setup.field->radialNails, adapters.orthoFirst,
                                                             0.01f, setup.changedOrtho);
        EXPECT_FALSE(changed);
        EXPECT_TRUE(SameStock(*setup.stock, *before.stock));
        const std::vector<std::string> lines = LogLines();
        // One bad nail gives one line, hence an exact count and not a mere search.
        EXPECT_EQ(debug ? 1 : 0, std::count(lines.begin(), lines.end(), warning));
    }
}

// ------------------------------------------------------------ parallel nails

Intervals XNail(const turnedwriteback::TurnedSetup& s, int i, int j)
{
    // On this surface i runs along y and j along z, so cell (10, 10) of the default setup is the
    // nail on the axis.
    return turnedwriteback::NailIntervals(s.stock->GetSurface(0), i, j);
}

using Ardeval::qnvAirStretch;
using Ardeval::qnvProfileCrossing;
using Ardeval::qnvProfileSegment;

// A segment runs from axial position x0 at radius r0 to x1 at r1. Normal, mark and stamp hold
// values unlike those in Record, so the test can see that a crossing takes them over from its
// segment.
qnvProfileSegment Segment(float x0, float r0, float x1, float r1, std::int32_t moveIndex = 7)
{
    qnvProfileSegment s{x0, r0, x1, r1, {0.6f, 0.8f}, true, Ardeval::qnvStampInfo{moveIndex, 2, 3}};
    return s;
}

// Kind 1 means that material begins at x and kind 0 that it ends there. The move index doubles as
// an identity, which lets the ordering test follow each record through the sort.
qnvProfileCrossing Record(float x, int kind, std::int32_t moveIndex = 0)
{
    return qnvProfileCrossing{x, {0.0f, 1.0f}, false, kind, Ardeval::qnvStampInfo{moveIndex, 1, 0}};
}

// A crossing counts when the lower radius <= R < the upper radius. With this half-open rule two
// rising segments that meet exactly at R yield one crossing and not two, and a segment of constant
// radius yields none.
TEST(ParallelNailCrossings, ASegmentCrossesTheRadiusBetweenItsEndRadii)
{
    struct Case
    {
        const char* name;
        qnvProfileSegment segment;
        float R;
        bool crosses;
        float x;
        int kind;
    };
    // For the segment from (4, 3) to (2, 1) and R = 2.5, a quarter of the way is covered, so x = 4
    // - 0.25 * 2 = 3.5. The kind follows the radius along the segment's direction, whatever x
    // does: falling gives 1, rising gives 0.
    const Case cases[] = {
        {"equal end radii at R", Segment(1.0f, 2.0f, 3.0f, 2.0f), 2.0f, false, 0.0f, 0},
        {"equal end radii off R", Segment(1.0f, 2.0f, 3.0f, 2.0f), 2.5f, false, 0.0f, 0},
        {"the lower end at R counts (rising)", Segment(1.0f, 2.0f, 2.0f, 3.0f), 2.0f, true, 1.0f, 0},
        {"the lower end at R counts (falling)", Segment(1.0f, 3.0f, 2.0f, 2.0f), 2.0f, true, 2.0f, 1},
        {"the upper end at R does not (rising)", Segment(1.0f, 2.0f, 2.0f, 3.0f), 3.0f, false, 0.0f, 0},
        {"the upper end at R does not (falling)", Segment(1.0f, 3.0f, 2.0f, 2.0f), 3.0f, false, 0.0f, 0},
        {"between the ends: interpolated, material begins", Segment(4.0f, 3.0f, 2.0f, 1.0f), 2.5f, true, 3.5f, 1},
        {"between the ends: interpolated, material ends", Segment(2.0f, 1.0f, 4.0f, 3.0f), 1.5f, true, 2.5f, 0},
        {"outside the ends", Segment(2.0f, 1.0f, 4.0f, 3.0f), 3.5f, false, 0.0f, 0},
        {"a radial segment", Segment(5.0f, 1.0f, 5.0f, 3.0f), 2.2f, true, 5.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The record put in beforehand must survive, since a nail gathers the crossings of many
        // segments in one vector.
        std::vector<qnvProfileCrossing> crossings{Record(-9.0f, 0)};
        EXPECT_EQ(c.crosses, Ardeval::AppendProfileCrossing(c.segment, c.R, crossings));
        ASSERT_EQ(c.crosses ? 2u : 1u, crossings.size());
        if (!c.crosses)
            continue;
        const qnvProfileCrossing& r = crossings.back();
        EXPECT_FLOAT_EQ(c.x, r.x);
        EXPECT_EQ(c.kind, r.kind);
        EXPECT_EQ(0.6f, r.normal[0]);
        EXPECT_EQ(0.8f, r.normal[1]);
        EXPECT_TRUE(r.mark);
        EXPECT_EQ(7, r.stamp.moveIndex);
        EXPECT_EQ(2, r.stamp.codePlusOne);
        EXPECT_EQ(3, r.stamp.moveByte);
    }
    // Steep segments stay within their own axial extent.
    std::vector<qnvProfileCrossing> crossings;
    // The two axial ends are neighbouring float values while the radius climbs to a million. Any
    // rounding of the interpolation past an end would put the crossing outside the segment, which
    // the bounds below would catch.
    for (int k = 0; k <= 1000; ++k)
        Ardeval::AppendProfileCrossing(Segment(2.0f, 1.0f, 2.0000002f, 1e6f), 1.0f + 1e3f * float(k), crossings);
    for (const qnvProfileCrossing& r : crossings)
    {
        EXPECT_GE(r.x, 2.0f);
        EXPECT_LE(r.x, 2.0000002f);
    }
}

// Writes each record as kind@x#move, so that a failed ordering check prints the whole sequence.
std::string Kinds(const std::vector<qnvProfileCrossing>& crossings)
{
    std::string out;
    for (const qnvProfileCrossing& r : crossings)
        out += std::to_string(r.kind) + "@" + std::to_string(r.x) + "#" + std::to_string(r.stamp.moveIndex) + " ";
    return out;
}

// After sorting by x, the kinds should alternate between the end and the beginning of material.
// Rounding can put two nearly equal positions in the wrong order, and the repair swaps such a pair
// only if it lies within the tolerance.
TEST(ParallelNailCrossings, CloseCrossingsOfOneKindAreExchanged)
{
    const float hiA = 10.0f, tolerance = 0.01f;
    struct Case
    {
        const char* name;
        std::vector<qnvProfileCrossing> in;
        std::vector<int> order; // input indices after sorting and the fix
    };
    // In the third row the kinds come out as 1, 0, 0, 1. The second 0 at 3.004 and the 1 at 3.006
    // are 0.002 apart, below 0.01, so swapping them restores 1, 0, 1, 0. In the fourth row the gap
    // is 0.496 and the order stays.
    const Case cases[] = {
        {"a leading kind 0 within the tolerance of the next goes behind it",
         {Record(2.0f, 0, 0), Record(2.005f, 1, 1)}, {1, 0}},
        {"a leading kind 0 farther away stays", {Record(2.0f, 0, 0), Record(2.5f, 1, 1)}, {0, 1}},
        {"two kind-0 records in a row, the second close to the next", {Record(1.0f, 1, 0), Record(3.0f, 0, 1),
          Record(3.004f, 0, 2), Record(3.006f, 1, 3)}, {0, 1, 3, 2}},
        {"two kind-0 records in a row, the next too far", {Record(1.0f, 1, 0), Record(3.0f, 0, 1),
          Record(3.004f, 0, 2), Record(3.5f, 1, 3)}, {0, 1, 2, 3}},
        {"alternating kinds are left alone", {Record(1.0f, 1, 0), Record(1.005f, 0, 1), Record(1.008f, 1, 2)},
         {0, 1, 2}},
        {"sorted by x, equal x in input order", {Record(5.0f, 1, 0), Record(3.0f, 0, 1), Record(1.0f, 1, 2),
          Record(3.0f, 1, 3)}, {2, 1, 3, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<qnvProfileCrossing> crossings = c.in;
        Ardeval::OrderProfileCrossings(crossings, tolerance, hiA);
        // One more than the input: ordering also appends a record at hiA.
        ASSERT_EQ(c.order.size() + 1, crossings.size()) << Kinds(crossings);
        for (std::size_t k = 0; k < c.order.size(); ++k)
            EXPECT_EQ(c.order[k], crossings[k].stamp.moveIndex) << Kinds(crossings);
        // The closing record.
        const qnvProfileCrossing& last = crossings.back();
        // The closing record has kind 1, as if material began at hiA, so that air following the
        // last exit gets an end. It belongs to no move, hence index -1.
        EXPECT_EQ(hiA, last.x);
        EXPECT_EQ(1, last.kind);
        EXPECT_EQ(-1.0f, last.normal[0]);
        EXPECT_EQ(0.0f, last.normal[1]);
        EXPECT_FALSE(last.mark);
        EXPECT_EQ(-1, last.stamp.moveIndex);
        EXPECT_EQ(1, last.stamp.codePlusOne);
        EXPECT_EQ(0, last.stamp.moveByte);
    }
}

// The walk turns ordered crossings into stretches of air. It starts in air at E, takes each exit
// of material as a new start and emits a stretch at each entry.
TEST(ParallelNailCrossings, TheWalkIgnoresACrossingAtLoA)
{
    const float loA = -0.49989f, hiA = 10.49989f, sA = 0.5f;
    // The start lies 1.5 cells before loA, at about -1.24989, so that the first cut begins well
    // ahead of the permitted range.
    const float E = loA - 1.5f * sA;
    struct Stretch
    {
        float from, to;
    };
    struct Case
    {
        const char* name;
        std::vector<qnvProfileCrossing> crossings;
        std::vector<Stretch> stretches;
    };
    // With an entry at 1 and an exit at 3, the walk emits E to 1, moves its start to 3 and closes
    // with 3 to hiA. An exit exactly at loA does not move the start, which is why that row gives
    // two stretches that both begin at E.
    const Case cases[] = {
        {"air before the first entry, then after the exit", {Record(1.0f, 1), Record(3.0f, 0), Record(hiA, 1)},
         {{E, 1.0f}, {3.0f, hiA}}},
        {"an entry exactly at loA is ignored", {Record(loA, 1), Record(3.0f, 0), Record(hiA, 1)},
         {{3.0f, hiA}}},
        {"an exit exactly at loA is ignored", {Record(loA, 0), Record(4.0f, 1), Record(hiA, 1)},
         {{E, 4.0f}, {E, hiA}}},
        {"just after loA it counts", {Record(loA + 1e-4f, 1), Record(3.0f, 0), Record(hiA, 1)},
         {{E, loA + 1e-4f}, {3.0f, hiA}}},
        {"an exit at hiA ends the walk", {Record(1.0f, 1), Record(hiA, 0), Record(hiA, 1)}, {{E, 1.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The stale stretch must be gone afterwards: unlike AppendProfileCrossing, this call
        // replaces what its output vector held.
        std::vector<qnvAirStretch> stretches{qnvAirStretch{Record(0, 0), Record(0, 1)}};
        Ardeval::CollectAirStretches(c.crossings, loA, hiA, sA, stretches);
        ASSERT_EQ(c.stretches.size(), stretches.size());
        for (std::size_t k = 0; k < stretches.size(); ++k)
        {
            // Exact comparison is right here, because the positions are copied from the records
            // and not computed again.
            EXPECT_EQ(c.stretches[k].from, stretches[k].start.x) << k;
            EXPECT_EQ(c.stretches[k].to, stretches[k].end.x) << k;
            EXPECT_EQ(1, stretches[k].end.kind);
        }
        // The walk's own start: along +x, unmarked, no move.
        if (!stretches.empty() && stretches[0].start.x == E)
        {
            // Only a stretch that begins at E carries this made-up record. One that begins at a
            // real exit keeps the normal and stamp of its crossing.
            EXPECT_EQ(1.0f, stretches[0].start.normal[0]);
            EXPECT_EQ(0.0f, stretches[0].start.normal[1]);
            EXPECT_FALSE(stretches[0].start.mark);
            EXPECT_EQ(-1, stretches[0].start.stamp.moveIndex);
            EXPECT_EQ(1, stretches[0].start.stamp.codePlusOne);
        }
    }
}

// A box stock holding material over the whole axial range [loA - 1.5 sA,
// hiA] = [-1.25, 10.5), the field a cylinder of radius
// 2.3 over [1.3, 8.7]: nails inside keep [1.3, 8.7], nails outside lose all.
TEST(ParallelNailWriteBack, SolidCylinderLeavesItsOwnStretch)
{
    millturn::Solid box;
    box.material.push_back(millturn::Primitive::MakeBox({-0.2, -6.0, -6.0}, {10.2, 6.0, 6.0}));
    auto setup = MakeTurnedSetup(0.5f, 2.3, 1.3, 8.7, 5.0, &box);
    Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*setup.stock, 0);
    bool changed = false;
    const float tolerance = setup.stock->GetTolerance();
    Ardeval::SubtractInvertedRotational_From3d_XNails(changed, *setup.field->radialNails, *setup.field->axialNails,
                                                      adapters.parallel, tolerance);
    EXPECT_TRUE(changed);
    const Ardeval::qnvListSurface& x = setup.stock->GetSurface(0);
    for (int j = 0; j < x.GetCountV(); ++j)
        for (int i = 0; i < x.GetCountU(); ++i)
        {
            const double y = -5.0 + 0.5 * i, z = -5.0 + 0.5 * j;
            const double R = std::hypot(y, z);
            SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
            const Intervals nail = XNail(setup, i, j);
            // Nails within one spacing of the radius, from 1.8 to 2.8, are left unchecked, since
            // the field knows the profile only at radii 0.5 apart.
            if (R < 2.3 - 0.5)
            {
                ExpectIntervalsNear({{1.3, 8.7}}, nail, tolerance + 1e-4);
            }
            else if (R > 2.3 + 0.5)
            {
                EXPECT_TRUE(nail.empty());
            }
            // The size test makes sure that there is an element 1 to look at.
            if (R < 1e-6 && nail.size() == 1)
            {
                // On the axis the new ends face along the nail: the entry
                // is the upper end of the cut below, the exit the lower end
                // of the one above.
                const Ardeval::qnvSurfaceElementList& e = *x.GetNail(i, j);
                EXPECT_EQ(-1.0f, e[0].vertexData.normal[2]);
                EXPECT_EQ(0.0f, e[0].vertexData.normal[0]);
                EXPECT_EQ(0.0f, e[0].vertexData.normal[1]);
                EXPECT_EQ(1.0f, e[1].vertexData.normal[2]);
            }
        }
}

// On the axis there is no radial direction from which to turn a profile normal into y and z, so
// the ends of a cut must get a plain normal along the nail.
TEST(ParallelNailWriteBack, NailsOnTheAxisGetNormalsAlongIt)
{
    auto setup = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);
    // The contour spans 4.1 to 5.3 along the axis and crosses it from -6 to 6, so it severs the
    // cylinder. The X nail on the axis therefore splits into two intervals with four elements.
    ASSERT_TRUE(turnedwriteback::Turn(setup, {{4.1, -6.0}, {5.3, -6.0}, {5.3, 6.0}, {4.1, 6.0}}, 2));
    Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*setup.stock, 0);
    bool changed = false;
    Ardeval::SubtractInvertedRotational_From3d_XNails(changed, *setup.field->radialNails, *setup.field->axialNails,
                                                      adapters.parallel, setup.stock->GetTolerance());
    EXPECT_TRUE(changed);
    // The X nail at y = z = 0.
    const Ardeval::qnvSurfaceElementList& nail = *setup.stock->GetSurface(0).GetNail(10, 10);
    ASSERT_EQ(4u, nail.size());
    const float up[3] = {0.0f, 0.0f, 1.0f}, down[3] = {0.0f, 0.0f, -1.0f};
    for (int k = 0; k < 3; ++k)
    {
        // Element 1 is the exit before the groove and element 2 the entry behind it. Component 2
        // points along the nail.
        EXPECT_EQ(up[k], nail[1].vertexData.normal[k]);
        EXPECT_EQ(down[k], nail[2].vertexData.normal[k]);
    }
    // Move 2, the last argument of Turn, with codePlusOne 2 packs to 13, and both ends of the
    // groove carry it.
    EXPECT_EQ((2 + 1) * 4 + 1, nail[1].vertexData.stamp);
    EXPECT_EQ((2 + 1) * 4 + 1, nail[2].vertexData.stamp);
}

// The write-back trims the field's nails in place before using them, so a height outside the grid
// cannot lead to a row or column that does not exist.
TEST(ParallelNailWriteBack, BothFieldsAreClippedToTheirGrids)
{
    auto setup = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);
    // Material past the grids: radii beyond the last radial position + 1,
    // axial positions before the first - 1.
    setup.field->radialNails->GetNail(5).back().height = 20.0f;
    setup.field->axialNails->GetNail(3).front().height = -4.0f;
    Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*setup.stock, 0);
    bool changed = false;
    Ardeval::SubtractInvertedRotational_From3d_XNails(changed, *setup.field->radialNails, *setup.field->axialNails,
                                                      adapters.parallel, setup.stock->GetTolerance());
    // The range reaches one cell beyond the first and last position and is drawn in at both ends
    // by 1e-5 of its length. Radially that is 17 * 0.5 = 8.5 and a margin of 0.000085, axially 22
    // * 0.5 = 11 and 0.00011.
    const float loR = -0.5f + 17.0f * 0.5f * 1e-5f, hiR = 8.0f - 17.0f * 0.5f * 1e-5f;
    const float loA = -0.5f + 22.0f * 0.5f * 1e-5f, hiA = 10.5f - 22.0f * 0.5f * 1e-5f;
    for (int i = 0; i < setup.field->radialNails->GetCount(); ++i)
        for (const Ardeval::qnvSurfaceElement& e : setup.field->radialNails->GetNail(i))
        {
            EXPECT_GE(e.height, loR);
            EXPECT_LE(e.height, hiR);
        }
    for (int j = 0; j < setup.field->axialNails->GetCount(); ++j)
        for (const Ardeval::qnvSurfaceElement& e : setup.field->axialNails->GetNail(j))
        {
            EXPECT_GE(e.height, loA);
            EXPECT_LE(e.height, hiA);
        }
    // The two planted heights must land on the limits themselves: 20 comes down to about 7.999915
    // and -4 comes up to about -0.49989.
    EXPECT_FLOAT_EQ(hiR, setup.field->radialNails->GetNail(5).back().height);
    EXPECT_FLOAT_EQ(loA, setup.field->axialNails->GetNail(3).front().height);
}

// A radial grid ending at radius 5 cannot hold the stock's corner nails
// (radius up to 7.07): they throw after the loop, the other nails done.
TEST(ParallelNailWriteBack, NailOutsideTheRowsThrowsAfterTheLoop)
{
    // Both modes must report the same way. An exception may not leave an OpenMP region, so it is
    // caught in its thread, collected and raised again once the loop is done.
    for (const bool parallel : {false, true})
    {
        SCOPED_TRACE(parallel ? "parallel" : "serial");
        settingstest::ScopedSetting<bool> threads(&Ardeval::qnvEngineDebug::m_ParallelTurning, parallel);
        auto setup = MakeTurnedSetup(0.5f, 4.3, 0.3, 9.7);
        const Ardeval::qnvListSurface& z = setup.stock->GetSurface(2);
        // Replaces the field by one with 11 radial positions, 0 to 5, while the axial scaling
        // still comes from the stock and so passes the match.
        setup.field = std::make_unique<Ardeval::qnvRotationalField>(z.GetScalingU(), 0.0f,
                                                                   turnedwriteback::Scaling(11, 0.5f, 5.0f, 0.0f), 0.0f);
        // The field holds a cylinder of radius 2.3 over [1.3, 8.7].
        for (int i = 0; i < setup.field->radialNails->GetCount(); ++i)
        {
            const float x = 0.5f * float(i);
            if (x < 1.3f || x > 8.7f)
                setup.field->radialNails->GetNail(i).clear();
            else
                setup.field->radialNails->GetNail(i).ClipToRange(0.0f, 2.3f);
        }
        for (int j = 0; j < setup.field->axialNails->GetCount(); ++j)
        {
            if (0.5f * float(j) > 2.3f)
                setup.field->axialNails->GetNail(j).clear();
            else
                setup.field->axialNails->GetNail(j).ClipToRange(1.3f, 8.7f);
        }
        Ardeval::qnvTransferAdapters adapters = Ardeval::qnvTransferAdapters::Create(*setup.stock, 0);
        bool changed = false;
        // The message is looked up in parts, since the collector puts its own header before the
        // text of the failed nails.
        const std::wstring message = millturn::MessageOf(
            [&]
            {
                Ardeval::SubtractInvertedRotational_From3d_XNails(changed, *setup.field->radialNails,
                                                                  *setup.field->axialNails, adapters.parallel,
                                                                  setup.stock->GetTolerance());
            });
        EXPECT_NE(std::wstring::npos, message.find(L"Exceptions in OpenMP section:")) << message;
        EXPECT_NE(std::wstring::npos, message.find(L"Invalid nailIndex in SubtractInvertedRotational_From3d_XNails"));
        // The nail on the axis was cut to the cylinder's stretch all the same.
        ExpectIntervalsNear({{1.3, 8.7}}, XNail(setup, 10, 10), setup.stock->GetTolerance() + 1e-4);
        // The throw does not undo anything: the stock stays partly cut and the adapter still says
        // so. A caller that catches the error must treat the surface as changed.
        EXPECT_TRUE(adapters.parallel.changed);
    }
}
} // namespace ConvertRotationalTo3dTest
