/*
 * Checks which sub-volumes get a refinement task, and at which factor, when boxes, feature
 * factors, current factors and engine settings meet. Select runs SelectBoxTasks on a row of four
 * sub-volumes and turns the tasks into one string, so that order, factor, group and flag are
 * compared together. SelectBoxTasks also writes the chosen factors into the current grid, which is
 * why Select builds a new one unless the caller passes its own. The remaining tests cover the
 * circular lists that join sub-volumes sharing a flat face. Results depend on global settings, so
 * Defaults has to be alive before Select runs.
 */
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/StockRefineSelection.h>

#include "simulation/ScopedValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stock_refine_selection_test
{
using namespace Ardeval;
using ArdevalUtil::qnFieldCoordinateScaling;
using Selection = StockRefineSelection;
using Values = StockRefineFeatureDetection::RefineValues;

namespace
{
using refinetest::ScopedValue;

// Settings at their defaults for the duration of a test.
struct Defaults
{
    // This must stay the first member: members are initialised in declaration order, and those
    // below read through it.
    qnvEngineDebug* s = qnvEngineDebug::GetInstance();
    ScopedValue<std::int32_t> maxFactor{s->m_MaxRefineFactor.value, 32};
    ScopedValue<std::int32_t> refineFactor{s->m_RefineFactor.value, 0};
    ScopedValue<bool> incremental{s->m_IncrementalRefine.value, true};
    ScopedValue<qnvSettingVector3i> select{s->m_SelectRefined.value, qnvSettingVector3i(-1, -1, -1)};
};

// Four sub-volumes along x of 4 nails each (spacing 1, field [0, 16]), one along y and z.
Selection::Grid Row(const std::vector<std::int32_t>& factors, std::int32_t maxFactor = 32)
{
    const qnFieldCoordinateScaling x(16, 1.0f, 15.0f, 0.0f), yz(4, 1.0f, 3.0f, 0.0f);
    Selection::Grid grid(x, yz, yz, 4, 4, 4);
    for (std::size_t k = 0; k < factors.size(); ++k)
        grid.elements[k] = Values{factors[k], maxFactor, 0.0f, 0.0f, 0.0f};
    return grid;
}

// Ends at 16, the far border of the last sub-volume, not at the last nail at 15.
const float kField[6] = {0.0f, 0.0f, 0.0f, 16.0f, 4.0f, 4.0f};

StockRefinedBox Box(float x0, float x1, std::int32_t factor, std::int32_t group = 0)
{
    StockRefinedBox b;
    // The box spans the whole field in y and z, so x alone decides which sub-volumes it touches.
    const float box[6] = {x0, 0.0f, 0.0f, x1, 4.0f, 4.0f};
    std::copy(box, box + 6, b.box);
    b.factor = factor;
    b.group = group;
    return b;
}

// "x:factor/group" per task, flagged tasks without a mark, unflagged with '*'.
std::string Describe(const std::vector<RefineTask>& tasks)
{
    std::string text;
    for (const RefineTask& t : tasks)
        text += std::to_string(t.x) + ":" + std::to_string(t.factor) + "/" + std::to_string(t.boxGroup) +
                (t.flag ? "" : "*") + " ";
    return text;
}

// The default features cover the kinds of sub-volume: 0 is never refined, 1 has nothing to refine,
// 4 and 8 ask for that factor.
std::string Select(const std::vector<StockRefinedBox>& boxes,
                   const std::vector<std::int32_t>& features = {0, 1, 4, 8},
                   const StockRefineMemory::Groups& groups = {}, Selection::Grid* current = nullptr)
{
    Selection::Grid own = Row({1, 1, 1, 1});
    Selection::Grid& now = current ? *current : own;
    return Describe(Selection::SelectBoxTasks(now, Row(features), boxes, kField, {}, groups, {}));
}
} // namespace

TEST(RefineSelection, BoxFactors)
{
    Defaults defaults;
    struct Case
    {
        const char* what;
        std::vector<StockRefinedBox> boxes;
        // A positive box factor replaces the feature factors and a negative one caps them: -4
        // turns 8 into 4 and leaves 1 without a task. The box from 4.5 to 7.5 lies inside
        // sub-volume 1, which spans 4 to 8.
        std::string tasks;
    } cases[] = {
        {"0 asks for the feature factors", {Box(0, 16, 0)}, "2:4/0 3:8/0 "},
        {"4 refines all but the never-refine", {Box(0, 16, 4)}, "1:4/0 2:4/0 3:4/0 "},
        {"-4 caps at 4 where features reach it", {Box(0, 16, -4)}, "2:4/0 3:4/0 "},
        {"1 asks for nothing", {Box(0, 16, 1)}, ""},
        {"-1 asks for nothing", {Box(0, 16, -1)}, ""},
        {"only the touched sub-volumes", {Box(4.5f, 7.5f, 4)}, "1:4/0 "},
        {"outside the field", {Box(20, 30, 4)}, ""},
        {"flat box", {Box(5, 5, 4)}, ""},
        {"64 is cut to the cap", {Box(0, 16, 64)}, "1:32/0 2:32/0 3:32/0 "},
        {"no boxes", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.tasks, Select(c.boxes)) << c.what;
}

TEST(RefineSelection, RefineFactorAndMaxRefineFactorSettings)
{
    Defaults defaults;
    {
        // The forced 3 is rounded up to 4. It replaces only factors of 2 or more, so a box factor
        // of 1 still asks for nothing.
        ScopedValue<std::int32_t> forced(defaults.s->m_RefineFactor.value, 3);
        EXPECT_EQ("1:4/0 2:4/0 3:4/0 ", Select({Box(0, 16, 2)})) << "every factor of 2 or more becomes 4";
        EXPECT_EQ("", Select({Box(0, 16, 1)}));
    }
    ScopedValue<std::int32_t> cap(defaults.s->m_MaxRefineFactor.value, 20);
    Selection::Grid current = Row({1, 1, 1, 1}, 20);
    // 64 is first cut to 32, which is 20 rounded up to a power of two. That is still above 20, and
    // the request is dropped, not lowered to 16.
    EXPECT_EQ("", Select({Box(0, 16, 64)}, {0, 1, 4, 8}, {}, &current)) << "32 exceeds a cap of 20";
    EXPECT_EQ(1, current(1, 0, 0).factor) << "the sub-volume keeps its factor";
    EXPECT_EQ("1:16/0 ", Select({Box(4, 7, 16)})) << "16 fits below 20";
}

TEST(RefineSelection, BoxGroupsInBothOrders)
{
    Defaults defaults;
    // Group 0 raises the current factors to 2, so the 4 of group 1 is larger and gives the same
    // sub-volumes a second task.
    EXPECT_EQ("1:2/0 2:2/0 3:2/0 1:4/1 2:4/1 3:4/1 ", Select({Box(0, 16, 4, 1), Box(0, 16, 2, 0)}))
        << "sorted by group; the larger second factor refines again";
    EXPECT_EQ("1:4/0 2:4/0 3:4/0 ", Select({Box(0, 16, 4, 0), Box(0, 16, 2, 1)}))
        << "a smaller later factor adds nothing";

    Selection::Grid current = Row({1, 8, 1, 1});
    EXPECT_EQ("2:4/0 3:4/0 ", Select({Box(0, 16, 4)}, {0, 1, 4, 8}, {}, &current))
        << "a sub-volume drawn finer already is left alone";
    EXPECT_EQ(4, current(2, 0, 0).factor) << "chosen tasks raise the current factors";

    ScopedValue<bool> incremental(defaults.s->m_IncrementalRefine.value, false);
    // Both boxes count as group 0, where the larger of 2 and 4 wins: one task per sub-volume
    // instead of two.
    EXPECT_EQ("1:4/0 2:4/0 3:4/0 ", Select({Box(0, 16, 2, 0), Box(0, 16, 4, 1)}))
        << "without incremental refinement all boxes form the first box's group";
}

TEST(RefineSelection, TrailingWholeStockGroupIsUnflagged)
{
    Defaults defaults;
    StockRefinedBox whole = Box(-1, 17, 0, 5);
    // The flag is cleared when the last group's box covers the whole field and another group comes
    // before it. Sub-volume 1 has no task in group 5, because its feature factor is 1.
    EXPECT_EQ("1:4/0 2:4/5* 3:8/5* ", Select({Box(4, 7, 4, 0), whole}));
    EXPECT_EQ("2:4/0 3:8/0 ", Select({whole = Box(-1, 17, 0, 0)})) << "a single group stays flagged";
    EXPECT_EQ("1:4/0 2:4/5 3:8/5 ", Select({Box(4, 7, 4, 0), Box(1, 17, 0, 5)})) << "not covering the field";
}

TEST(RefineSelection, SelectRefinedRestrictsTheBoxes)
{
    Defaults defaults;
    // Only x index 2 passes; -1 leaves an axis unrestricted.
    ScopedValue<qnvSettingVector3i> select(defaults.s->m_SelectRefined.value, qnvSettingVector3i(2, -1, -1));
    EXPECT_EQ("2:4/0 ", Select({Box(0, 16, 4)}));
}

TEST(RefineSelection, FlatFaceGroupTakesItsLargestFactor)
{
    Defaults defaults;
    // Sub-volumes 1 and 2 meet at a plane face on their border.
    Selection::FaceLinks links = Selection::MakeFaceLinks(4);
    Selection::JoinFaceLists(links, 1, 2);
    StockRefineMemory::Groups groups = Selection::BuildGroups(links);
    ASSERT_EQ((StockRefineMemory::Groups{1, 2, -1}), groups);
    const std::vector<std::int32_t> masks = {0, 0, 1, 0};
    Selection::Grid current = Row({1, 1, 1, 1});
    // The box touches sub-volume 1 alone, and sub-volume 2 takes the factor 4 through the group.
    // The mask sits on the upper side of the border, with bit 0 standing for x.
    const auto tasks = Selection::SelectBoxTasks(current, Row({1, 1, 1, 1}), {Box(4.5f, 7.5f, 4)}, kField,
                                                 masks, groups, {});
    EXPECT_EQ("1:4/0 2:4/0 ", Describe(tasks));
    ASSERT_EQ(2u, tasks.size());
    EXPECT_EQ(1, tasks[1].flatFaceMask);
    EXPECT_EQ("1:4/0 ", Select({Box(4.5f, 7.5f, 4)})) << "without the group only the touched one";
}

TEST(RefineSelection, FaceListsJoinIntoOneCircle)
{
    Selection::FaceLinks links = Selection::MakeFaceLinks(6);
    Selection::JoinFaceLists(links, 0, 1);
    Selection::JoinFaceLists(links, 2, 3);
    // Joining two members of one circle, here and in the last call, must change nothing: a plain
    // splice inside a circle would cut it in two.
    Selection::JoinFaceLists(links, 1, 0);
    Selection::JoinFaceLists(links, 3, 1);
    Selection::JoinFaceLists(links, 3, 0);
    // Each pair holds the previous and the next index. Following next and then previous must lead
    // back to the start, or the circle is broken.
    for (std::size_t k = 0; k < links.size(); ++k)
        EXPECT_EQ(std::int32_t(k), links[std::size_t(links[k].second)].first) << "prev of next is " << k;
    const StockRefineMemory::Groups groups = Selection::BuildGroups(links);
    // Sub-volumes 4 and 5 were never joined and form no group.
    EXPECT_EQ((StockRefineMemory::Groups{0, 1, 2, 3, -1}), groups);
    for (std::size_t k = 0; k < links.size(); ++k)
        EXPECT_EQ(std::int32_t(k), links[k].second) << "links reset";

    Selection::FaceLinks two = Selection::MakeFaceLinks(5);
    Selection::JoinFaceLists(two, 3, 4);
    Selection::JoinFaceLists(two, 0, 2);
    // Groups come in the order of their lowest member, not in the order of the joins.
    EXPECT_EQ((StockRefineMemory::Groups{0, 2, -1, 3, 4, -1}), Selection::BuildGroups(two));
}
} // namespace stock_refine_selection_test
