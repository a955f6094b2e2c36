// The rotational field as three nail directions and its nail-point links:
// the adapter's views, scalings and nails, and a linked rectangle profile
// (y range forced to [0, 1), no cell healer, only sections of normal Y).
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/stock/qnvUniformNailModelAdapter.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace rotational_nail_linking_test
{

namespace RotationalNailLinkingTest
{
using namespace nailneighbourtest;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// A profile [0, 10] along the axis and [0, 5] in radius, nails 1 apart; the
// axial nail at radius 0 is emptied by the clip.
std::unique_ptr<Ardeval::qnvRotationalField> RectangleProfile()
{
    return std::make_unique<Ardeval::qnvRotationalField>(Scaling(11, 1.0f, 10.0f, 0.0f), 0.0f,
                                                         Scaling(6, 1.0f, 5.0f, 0.0f), 0.0f);
}

TEST(RotationalNailModel, TheAdapterShowsTheTwoFieldsAsXAndZNails)
{
    auto field = RectangleProfile();
    const Ardeval::qnvUniformNailModelAdapter<Ardeval::qnvRotationalField> adapter(*field);
    const Ardeval::qnvAxisScalings s = adapter.GetScalings();
    EXPECT_EQ(field->radialNails->scaling, s.Get(0));
    EXPECT_EQ(Scaling(1, 1.0f, 0.0f, 0.0f), s.Get(1));
    EXPECT_EQ(field->axialNails->scaling, s.Get(2));
    const Ardeval::qnvAxisOffsets o = adapter.GetOffsets();
    EXPECT_EQ(field->axialNails->baseOffset, o.Get(0));
    EXPECT_EQ(0.0f, o.Get(1));
    EXPECT_EQ(field->radialNails->baseOffset, o.Get(2));
    struct Row
    {
        int direction, i, j;
        const Ardeval::qnvSurfaceElementList* expected;
    };
    const std::vector<Row> rows = {{0, 0, 3, &field->axialNails->GetNail(3)},
                                   {0, 0, 6, nullptr},
                                   {0, 0, -1, nullptr},
                                   {2, 4, 0, &field->radialNails->GetNail(4)},
                                   {2, 11, 0, nullptr}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.direction) + ": " + std::to_string(row.i) + ", " + std::to_string(row.j));
        EXPECT_EQ(row.expected, adapter.GetConstNailFastButUnsafe(row.direction, row.i, row.j));
    }
    const Ardeval::qnvSurfaceElementList* y = adapter.GetConstNailFastButUnsafe(1, 2, 3);
    ASSERT_NE(nullptr, y);
    EXPECT_TRUE(y->empty());
    EXPECT_EQ(y, adapter.GetConstNailFastButUnsafe(1, 7, -4)) << "one nail for every grid position";
    EXPECT_THROW(adapter.GetConstNailFastButUnsafe(3, 0, 0), misc::qnException);

    NailPointReference r;
    r.nail = &field->radialNails->GetNail(4);
    r.indexOnNail = 1;
    EXPECT_EQ(&field->radialNails->GetNail(4)[1], &Ardeval::UniqueNailCreator<Ardeval::qnvRotationalField>()(r));
}

TEST(RotationalNailLinking, OnlySectionsOfNormalYAreLinked)
{
    auto field = RectangleProfile();
    NailPointLinker linker;
    for (bool& w : linker.walkFlags)
        w = true;
    Ardeval::ResetHealStatistics();
    const CellRange asked = {Ardeval::RangeI(0, 12), Ardeval::RangeI(3, 9), Ardeval::RangeI(0, 7)};
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *field, asked, nullptr);
    EXPECT_EQ(0, linker.ranges[1].begin);
    EXPECT_EQ(1, linker.ranges[1].end);
    // No cell healer: its statistics stay as reset.
    const Ardeval::qnvHealStatistics& stats = Ardeval::GetHealStatistics();
    EXPECT_EQ(0u, stats.healAttempts.load() + stats.longAttempts.load() + stats.normalAdjustAttempts.load());
    ASSERT_FALSE(linker.references.empty());
    std::size_t linked = 0;
    for (const NailPointReference& r : linker.references)
    {
        SCOPED_TRACE("direction " + std::to_string(r.direction) + " at " + std::to_string(r.cell[0]) + ", " +
                     std::to_string(r.cell[2]));
        EXPECT_NE(1, r.direction);
        EXPECT_EQ(0, r.cell[1]);
        for (int slot = 0; slot < 4; ++slot)
        {
            int normal = 0;
            std::int32_t section[3];
            Ardeval::qnvNailNeighbours::SectionOfSlot(r.direction, slot, r.cell, normal, section);
            const NailPointReference* l = r.links[slot];
            if (normal != 1)
            {
                EXPECT_EQ(nullptr, l) << "slot " << slot;
                continue;
            }
            if (l == nullptr)
                continue;
            ++linked;
            EXPECT_EQ(0, l->cell[1]);
        }
    }
    EXPECT_GT(linked, 0u);
    // The bottom of a Z nail inside the profile links to its neighbours' bottoms.
    const NailPointReference* bottom = nullptr;
    for (const NailPointReference& r : linker.references)
        if (r.direction == 2 && r.cell[0] == 5 && r.indexOnNail == 0)
            bottom = &r;
    ASSERT_NE(nullptr, bottom);
    ASSERT_NE(nullptr, bottom->links[0]);
    ASSERT_NE(nullptr, bottom->links[2]);
    EXPECT_EQ(6, bottom->links[0]->cell[0]);
    EXPECT_EQ(4, bottom->links[2]->cell[0]);
    EXPECT_EQ(0u, bottom->links[0]->indexOnNail);
}

TEST(RotationalNailLinking, AnEmptyRangeClearsTheGrid)
{
    auto field = RectangleProfile();
    NailPointLinker linker;
    const CellRange outside = {Ardeval::RangeI(20, 30), Ardeval::RangeI(0, 1), Ardeval::RangeI(20, 30)};
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *field, outside, nullptr);
    EXPECT_TRUE(linker.references.empty());
    EXPECT_TRUE(Ardeval::qnvNailNeighbours::GetCachedStorage(linker).sectionGrid.entries.empty());
}

class RotationalNailLinkingLog : public stocktest::StockLogTest
{
};

TEST_F(RotationalNailLinkingLog, AFailedLocalHealIsLoggedAndItsSectionLeftUnlinked)
{
    ShowDebugMessages();
    auto field = RectangleProfile();
    // A third point on the radial nail at x = 5: the sections on both sides
    // of it hold one point. At the far corner (6, 0, 3) of section (5, 0, 2)
    // the axial and radial nails hold material with no point near, the Y
    // nail none: the Y nail would have to move and has no point.
    Ardeval::qnvSurfaceElementList& nail = field->radialNails->GetNail(5);
    ASSERT_EQ(2u, nail.size());
    Ardeval::qnvSurfaceElement middle = nail[0];
    middle.height = 2.5f;
    nail.insert(nail.begin() + 1, middle);
    ClearLog();
    NailPointLinker linker;
    const CellRange asked = {Ardeval::RangeI(0, 12), Ardeval::RangeI(0, 1), Ardeval::RangeI(0, 7)};
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *field, asked, nullptr);
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                     "Warning: could not heal locally in qnvNailNeighbour in section 1, [5,0,2]"));
    for (const NailPointReference& r : linker.references)
        if (r.direction == 2 && r.cell[0] == 5 && r.indexOnNail == 1)
        {
            EXPECT_EQ(nullptr, r.links[0]);
            EXPECT_EQ(nullptr, r.links[2]);
        }
}
} // namespace RotationalNailLinkingTest
} // namespace rotational_nail_linking_test
