// The exact and the quick test of a profile box against a rotational field:
// a table of boxes over a field cut by hand, the free-interval query of one
// 1-D field, and the property that the quick test is never more generous
// than the exact one over random boxes and random cuts.
#include <qnArdevalCore/turning/qnvProfileBoxMaterialTests.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace profile_box_material_test
{

namespace profileboxmaterialtest
{
using Ardeval::qnvIntervalList;
using Ardeval::qnvRotationalField;
using Box = cadcam::qn2dBoundingBox<float>;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Axial values go to x and radii to y, given as the minimum corner and then the maximum corner.
Box MakeBox(float minAxial, float minRadius, float maxAxial, float maxRadius)
{
    // Set directly: an inverted radius range is a case of its own.
    Box box;
    box.min.Set(minAxial, minRadius);
    box.max.Set(maxAxial, maxRadius);
    return box;
}

// Removes [from, to] of the nail direction from nails first..last of one
// field and marks their groups, as a cut does.
void RemoveFromNails(Ardeval::qnvTDexelField1d& field, int first, int last, float from, float to)
{
    // Marking follows what SubtractRange reports, so an unchanged nail does not mark its group.
    // With first > last nothing happens, which the random test needs when a cut falls between two
    // nails.
    for (int k = first; k <= last; ++k)
        if (field.GetNail(k).SubtractRange(from, to))
            field.groupTable->MarkNailChanged(k);
}

// Axial grid 0..10 (radialNails, radii 0..5), radial grid 0..5 (axialNails,
// axial 0..10); the radialNails at x = 3 and 5 keep [0, 2], the one at x = 4
// keeps [0, 2.5]; the axialNails at r = 3, 4, 5 lose (3, 5).
std::unique_ptr<qnvRotationalField> HandBuiltField()
{
    auto field = std::make_unique<qnvRotationalField>(Scaling(11, 1.0f, 10.0f, 0.0f), 0.0f,
                                                      Scaling(6, 1.0f, 5.0f, 0.0f), 0.0f);
    // Spacing 1 and origin 0 make a nail's index equal to its position, so index 3 is x = 3 here
    // and r = 3 for the axialNails below.
    RemoveFromNails(*field->radialNails, 3, 3, 2.0f, 5.0f);
    RemoveFromNails(*field->radialNails, 4, 4, 2.5f, 5.0f);
    RemoveFromNails(*field->radialNails, 5, 5, 2.0f, 5.0f);
    RemoveFromNails(*field->axialNails, 3, 5, 3.0f, 5.0f);
    return field;
}

// One byte per group in table order, 1 while the group is marked and not yet refreshed, so a test
// can compare a whole table at once.
std::vector<std::uint8_t> StaleBytes(const Ardeval::GroupTable& table)
{
    std::vector<std::uint8_t> bytes;
    for (const Ardeval::GroupTable::Group& g : table.groups)
        bytes.push_back(g.changed);
    return bytes;
}
} // namespace profileboxmaterialtest

using namespace profileboxmaterialtest;

TEST(ProfileBoxMaterial, BoxesAgainstAHandBuiltField)
{
    struct BoxCase
    {
        const char* name;
        Box box;
        bool exactFree;
    };
    // In the first case the box holds the radialNail at x = 4, free above 2.5, and the axialNails
    // at r = 3 and 4, free from 3 to 5, so both fields clear it. Lowering the minimum radius to
    // 2.2 reaches the material of nail 4. The fourth and fifth cases hold no radialNail, so the
    // axialNails decide: free from 3.2 to 3.8, solid from 0.2 to 0.8.
    const BoxCase cases[] = {
        {"inside the removed stretch", MakeBox(3.2f, 2.6f, 4.8f, 4.5f), true},
        {"on the material", MakeBox(1.0f, 1.0f, 2.0f, 2.0f), false},
        {"reaching into the material at x = 4", MakeBox(3.2f, 2.2f, 4.8f, 4.5f), false},
        {"no radialNail in the axial range, axialNails free", MakeBox(3.2f, 2.5f, 3.8f, 4.5f), true},
        {"no radialNail in the axial range, axialNails hold material", MakeBox(0.2f, 2.5f, 0.8f, 4.5f), false},
        {"a point inside a free stretch", MakeBox(4.0f, 3.5f, 4.0f, 3.5f), true},
        {"a point on the exit of a radialNail", MakeBox(4.0f, 2.5f, 4.0f, 2.5f), true},
        {"a point on the exit of an axialNail", MakeBox(3.0f, 3.0f, 3.0f, 3.0f), true},
        // A point touches the nails through it only at their positions: the
        // uncovered lists hold it, as they hold any box ending on a nail.
        {"a point in the material on a nail crossing", MakeBox(1.0f, 1.0f, 1.0f, 1.0f), true},
        {"a small box around that crossing", MakeBox(0.9f, 0.9f, 1.1f, 1.1f), false},
        {"inverted radii over nails", MakeBox(3.2f, 4.5f, 4.8f, 2.6f), false},
        {"inverted radii by less than 1e-6", MakeBox(3.2f, 3.0000005f, 4.8f, 3.0f), true},
        {"inverted radii held by the uncovered lists", MakeBox(3.2f, 4.5f, 3.8f, 2.6f), true},
        {"outside the profile box", MakeBox(11.0f, 1.0f, 12.0f, 2.0f), true},
        {"above the profile box", MakeBox(1.0f, 6.0f, 2.0f, 7.0f), true},
    };
    for (const BoxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own field, because the quick test refreshes the group caches and
        // would otherwise pass them on to the next case.
        auto field = HandBuiltField();
        EXPECT_EQ(c.exactFree, Ardeval::CheckProfileBoxAgainstRotationalField(c.box, *field));
        // Group size 10: two groups per field, so the quick test is
        // coarser; it is never more generous.
        if (Ardeval::QuickCheckProfileBoxAgainstRotationalField(c.box, *field))
        {
            // The check runs one way: a quick answer of false says nothing about the exact one.
            EXPECT_TRUE(c.exactFree);
        }
    }
}

TEST(ProfileBoxMaterial, QuickTestWithOneNailPerGroupFollowsTheNails)
{
    auto field = HandBuiltField();
    // With one nail per group no detail is lost to grouping, so the quick test can be held to its
    // answer in both directions. The new tables point at the field's own nails and are built after
    // the hand-made cuts, so they can be filled from the nails as cut.
    field->radialNails->groupTable = std::make_unique<Ardeval::GroupTable>(
        field->radialNails->scaling, 0.0f, &field->radialNails->nails, 1);
    field->axialNails->groupTable = std::make_unique<Ardeval::GroupTable>(
        field->axialNails->scaling, 0.0f, &field->axialNails->nails, 1);
    struct QuickCase
    {
        const char* name;
        Box box;
        bool free;
    };
    const QuickCase cases[] = {
        {"inside the removed stretch", MakeBox(3.2f, 2.6f, 4.8f, 4.5f), true},
        {"on the material", MakeBox(1.0f, 1.0f, 2.0f, 2.0f), false},
        {"no radialNail in the axial range", MakeBox(3.2f, 2.5f, 3.8f, 4.5f), true},
        {"a point on the exit of an axialNail", MakeBox(3.0f, 3.0f, 3.0f, 3.0f), true},
    };
    // The cases share one field, so a later case may be answered from groups that an earlier one
    // refreshed.
    for (const QuickCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.free, Ardeval::QuickCheckProfileBoxAgainstRotationalField(c.box, *field));
    }
    // A later cut frees more: the marked groups are read afresh.
    EXPECT_FALSE(Ardeval::QuickCheckProfileBoxAgainstRotationalField(MakeBox(6.2f, 2.6f, 6.8f, 4.5f), *field));
    // The box spans 6.2 to 6.8 and holds no radialNail, so the axialNails at r = 3 and 4 block it:
    // they still have material from 5 to 10. The second cut widens their gap to 3 to 7, and the
    // marks set by RemoveFromNails are what make the quick test notice.
    RemoveFromNails(*field->radialNails, 6, 7, 2.0f, 5.0f);
    RemoveFromNails(*field->axialNails, 3, 5, 3.0f, 7.0f);
    EXPECT_TRUE(Ardeval::QuickCheckProfileBoxAgainstRotationalField(MakeBox(6.2f, 2.6f, 6.8f, 4.5f), *field));
}

TEST(ProfileBoxMaterial, QuickTestOutsideTheProfileBoxReadsNoNail)
{
    auto field = HandBuiltField();
    // With all groups marked, reading one becomes visible: it has to be refreshed first, which
    // clears its mark and raises refreshedNails.
    field->radialNails->groupTable->MarkAllChanged();
    field->axialNails->groupTable->MarkAllChanged();
    // One box beyond each side of the field: past the axial end, before the axial start, above the
    // largest radius and below radius 0.
    const Box outside[] = {MakeBox(11.0f, 1.0f, 12.0f, 2.0f), MakeBox(-3.0f, 1.0f, -1.0f, 2.0f),
                           MakeBox(1.0f, 6.0f, 2.0f, 7.0f), MakeBox(1.0f, -3.0f, 2.0f, -1.0f)};
    for (const Box& box : outside)
    {
        SCOPED_TRACE(box.min.x);
        EXPECT_TRUE(Ardeval::QuickCheckProfileBoxAgainstRotationalField(box, *field));
    }
    // The counters can be compared with 0 directly, because building and cutting the field
    // refreshes no group.
    EXPECT_EQ(0u, field->radialNails->groupTable->refreshedNails);
    EXPECT_EQ(0u, field->axialNails->groupTable->refreshedNails);
    // With ten nails per group, the 11 radialNails form two groups and the six axialNails one.
    EXPECT_EQ(std::vector<std::uint8_t>(2, 1), StaleBytes(*field->radialNails->groupTable));
    EXPECT_EQ(std::vector<std::uint8_t>(1, 1), StaleBytes(*field->axialNails->groupTable));
    // Inside, the stale groups are refreshed and then kept.
    Ardeval::QuickCheckProfileBoxAgainstRotationalField(MakeBox(1.0f, 1.0f, 2.0f, 2.0f), *field);
    EXPECT_LT(0u, field->radialNails->groupTable->refreshedNails);
    // No cut happens between the two calls, so the same box must be answered from the refreshed
    // groups and the counter must stand still.
    const std::uint64_t refreshed = field->radialNails->groupTable->refreshedNails;
    Ardeval::QuickCheckProfileBoxAgainstRotationalField(MakeBox(1.0f, 1.0f, 2.0f, 2.0f), *field);
    EXPECT_EQ(refreshed, field->radialNails->groupTable->refreshedNails);
}

TEST(ProfileBoxMaterial, FreeIntervalsOfOneField)
{
    auto field = HandBuiltField();
    // The float limits stand for an open end: outside the nails nothing bounds the free or the
    // uncovered stretches.
    const float lowest = std::numeric_limits<float>::lowest(), highest = std::numeric_limits<float>::max();
    struct FreeCase
    {
        const char* name;
        Box box;
        // Radii that are free on all the radialNails within the box's axial range, that is, the
        // intersection of their gaps.
        qnvIntervalList free;
        // Axial stretches away from those nails, in the direction across them.
        qnvIntervalList uncovered;
    };
    // In the first case nails 3, 4 and 5 have material up to 2, 2.5 and 2, so the common gap
    // starts at 2.5. The uncovered stretch ends at nail 3 and resumes at 6, one spacing after nail
    // 5; for the whole grid it resumes at 11 in the same way, although the last nail is at 10.
    // Without a nail in range both lists are unbounded. The box's radii, 0 to 1 throughout, do not
    // clip the lists.
    const FreeCase cases[] = {
        {"nails 3 to 5", MakeBox(2.5f, 0.0f, 5.0f, 1.0f), {{lowest, 0.0f}, {2.5f, highest}},
         {{lowest, 3.0f}, {6.0f, highest}}},
        {"nail 4 alone", MakeBox(4.0f, 0.0f, 4.0f, 1.0f), {{lowest, 0.0f}, {2.5f, highest}},
         {{lowest, 4.0f}, {5.0f, highest}}},
        {"between nails", MakeBox(4.2f, 0.0f, 4.8f, 1.0f), {{lowest, highest}}, {{lowest, highest}}},
        {"beyond the grid", MakeBox(10.5f, 0.0f, 20.0f, 1.0f), {{lowest, highest}}, {{lowest, highest}}},
        {"the whole grid", MakeBox(-5.0f, 0.0f, 50.0f, 1.0f), {{lowest, 0.0f}, {5.0f, highest}},
         {{lowest, 0.0f}, {11.0f, highest}}},
    };
    for (const FreeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        qnvIntervalList freeList, uncovered;
        field->radialNails->GetFreeIntervals(c.box, freeList, uncovered);
        EXPECT_EQ(c.free, freeList);
        EXPECT_EQ(c.uncovered, uncovered);
    }
}

TEST(ProfileBoxMaterial, ContainsRangeRule)
{
    const qnvIntervalList list = {{-1.0f, 0.0f}, {2.0f, 5.0f}};
    struct RangeCase
    {
        const char* name;
        float lo, hi;
        bool contained;
    };
    // The pairs are closed and a range must fit into a single one: -0.5 to 3 has both ends in the
    // list but crosses the gap from 0 to 2. An inverted range fails even inside one pair, unless
    // the inversion is within 1e-6.
    const RangeCase cases[] = {
        {"inside", 2.5f, 4.0f, true},
        {"touching both ends", 2.0f, 5.0f, true},
        {"across a gap", -0.5f, 3.0f, false},
        {"in the gap", 0.5f, 1.0f, false},
        {"a point on an end", 5.0f, 5.0f, true},
        {"a point in the gap", 1.0f, 1.0f, false},
        {"a point beyond the last pair", 6.0f, 6.0f, false},
        {"inverted", 4.0f, 3.0f, false},
        {"inverted within 1e-6: the point lo", 3.0000005f, 3.0f, true},
    };
    for (const RangeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.contained, Ardeval::ContainsRange(list, c.lo, c.hi));
    }
    // An empty list contains no range, so a query against it must not read a first pair.
    EXPECT_FALSE(Ardeval::ContainsRange(qnvIntervalList(), 0.0f, 1.0f));
}

TEST(ProfileBoxMaterial, QuickNeverFreeWhereExactIsNot)
{
    // A fixed seed repeats the same sequence on each run with a given standard library, so a
    // reported box can be reproduced.
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Axial grid 0..40 at 0.5, radial grid 0..10 at 0.25; "GroupSize" 10.
    qnvRotationalField field(Scaling(81, 0.5f, 40.0f, 0.0f), 0.0f, Scaling(41, 0.25f, 10.0f, 0.0f), 0.0f);
    int quickFree = 0, exactFree = 0, inside = 0;
    // The field lives outside this loop, so the cuts pile up: the first round tests after 3 cuts,
    // the last after 30, with less material each time.
    for (int round = 0; round < 10; ++round)
    {
        // Three rectangles cut from both fields, as the cuts would.
        for (int cut = 0; cut < 3; ++cut)
        {
            // Cuts can reach past the grid, up to 52 axially and 15 in radius, which is why
            // nailsIn clamps its indices.
            const float a0 = 40.0f * unit(random), a1 = a0 + 12.0f * unit(random);
            const float r0 = 10.0f * unit(random), r1 = r0 + 5.0f * unit(random);
            const auto nailsIn = [](const Scaling& s, float lo, float hi, int& first, int& last) {
                // Rounding inwards picks the nails that lie within the cut. At spacing 0.5, 3.2 to
                // 4.8 gives ceil(6.4) = 7 and floor(9.6) = 9, the nails at 3.5 to 4.5. A narrow
                // cut from 3.1 to 3.3 gives 7 and 6, an empty range.
                first = std::max(0, static_cast<int>(std::ceil((lo - s.origin) / s.spacing)));
                last = std::min(s.count - 1, static_cast<int>(std::floor((hi - s.origin) / s.spacing)));
            };
            int first, last;
            // The same rectangle is taken from both fields: radialNails between a0 and a1 lose the
            // radii r0 to r1, and axialNails between r0 and r1 lose a0 to a1. Cutting one field
            // alone would make the two describe different material.
            nailsIn(field.radialNails->scaling, a0, a1, first, last);
            RemoveFromNails(*field.radialNails, first, last, r0, r1);
            nailsIn(field.axialNails->scaling, r0, r1, first, last);
            RemoveFromNails(*field.axialNails, first, last, a0, a1);
        }
        for (int k = 0; k < 1000; ++k)
        {
            // Start corners range from -2 to 42 axially and from -1 to 11 in radius, so boxes
            // partly or wholly outside the field occur as well.
            const float a0 = -2.0f + 44.0f * unit(random), r0 = -1.0f + 12.0f * unit(random);
            // The product of two random factors favours small boxes, 1.5 long on average, which
            // have a better chance of fitting into a gap.
            const float a1 = a0 + 6.0f * unit(random) * unit(random);
            const float r1 = r0 + 3.0f * unit(random) * unit(random);
            // Radii are clamped to 0, so a box wholly below the axis collapses to radius 0 and is
            // not inverted.
            const Box box = MakeBox(a0, std::max(0.0f, r0), a1, std::max(0.0f, r1));
            const bool exact = Ardeval::CheckProfileBoxAgainstRotationalField(box, field);
            const bool quick = Ardeval::QuickCheckProfileBoxAgainstRotationalField(box, field);
            // The failure is not fatal, so the run goes on and prints each offending box with its
            // round.
            if (quick && !exact)
                ADD_FAILURE() << "quick free, exact not: round " << round << " box {" << box.min.x << ", "
                              << box.min.y << ", " << box.max.x << ", " << box.max.y << "}";
            quickFree += quick;
            exactFree += exact;
            // Counts boxes that touch the grid. Radius needs no lower check because it was clamped
            // to 0 above.
            inside += box.min.x <= 40.0f && box.max.x >= 0.0f && box.min.y <= 10.0f;
            // The exact answer does not depend on the caches the quick one refreshed.
            EXPECT_EQ(exact, Ardeval::CheckProfileBoxAgainstRotationalField(box, field));
        }
    }
    // The property is not vacuous: both answers occur inside the field.
    EXPECT_LT(1000, inside);
    EXPECT_LT(100, quickFree);
    // Strictly fewer: at least one box must be free by the exact test and not by the quick one, so
    // the effect of grouping really shows up.
    EXPECT_LT(quickFree, exactFree);
    // Ten rounds of 1000 boxes make 10000, so at least one box must meet material.
    EXPECT_LT(exactFree, 10000);
}
} // namespace profile_box_material_test
