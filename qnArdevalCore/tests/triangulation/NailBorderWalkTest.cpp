// Walks around the nail border of a sub-volume: border points of a box
// stock linked to their interval partner after one step or to a point
// reached after turns, a lattice point outside material ending the walk,
// and the walk flag off.
#include "StockLogTestSupport.h"
#include "triangulation/NailNeighbourTestSupport.h"

#include <qnArdevalCore/stock/qnvListSurface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace nail_border_walk_test
{

namespace NailBorderWalkTest
{
using namespace nailneighbourtest;

// A 4 x 2 x 2 mm box at 0.25 mm: 17 x 9 x 9 nails from the origin.
std::unique_ptr<Ardeval::qnvExtFieldWorkpiece> WalkBox()
{
    return BoxStock(Point(0, 0, 0), Point(4, 2, 2), 0.25f);
}

// Plain entries and exits at the heights.
Ardeval::qnvSurfaceElementList PlainNail(const std::vector<float>& heights)
{
    Ardeval::qnvSurfaceElementList nail;
    for (std::size_t k = 0; k < heights.size(); ++k)
        nail.push_back(Ardeval::MakePlainSurfaceElement(heights[k], k % 2 == 0 ? -1.0f : 1.0f));
    return nail;
}

// The Z-nail references of the linker at x = column, by their y and index.
std::vector<const NailPointReference*> ZNailPointsAt(const NailPointLinker& linker, std::int32_t column)
{
    std::vector<const NailPointReference*> out;
    for (const NailPointReference& r : linker.references)
        if (r.direction == 2 && r.cell[0] == column)
            out.push_back(&r);
    return out;
}

TEST(NailBorderWalk, ABorderPointIsLinkedToItsPartnerAfterOneStep)
{
    for (const bool walk : {true, false})
    {
        SCOPED_TRACE(walk ? "walk flag of Y on" : "walk flag of Y off");
        const auto stock = WalkBox();
        CellRange range = WholeField(*stock);
        range[0] = Ardeval::RangeI(0, 8);
        NailPointLinker linker;
        linker.walkFlags[1] = walk;
        Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, range, nullptr);
        // Slot 0 of a Z point is the section of normal Y reaching from
        // x = 7 to 8, outside the sub-volume's cells.
        const std::vector<const NailPointReference*> border = ZNailPointsAt(linker, 7);
        ASSERT_FALSE(border.empty());
        std::size_t checked = 0;
        for (const NailPointReference* r : border)
        {
            SCOPED_TRACE("y " + std::to_string(r->cell[1]) + ", index " + std::to_string(r->indexOnNail));
            if (!walk)
            {
                EXPECT_EQ(nullptr, r->links[0]);
                continue;
            }
            ASSERT_NE(nullptr, r->links[0]);
            const NailPointReference* partner = r->links[0];
            EXPECT_EQ(r->nail, partner->nail);
            EXPECT_EQ(r->indexOnNail ^ 1u, partner->indexOnNail);
            ++checked;
        }
        if (walk)
        {
            EXPECT_EQ(border.size(), checked);
        }
        // The sections of normal X are never walked.
        for (const NailPointReference* r : border)
            if (r->cell[1] == range[1].end - 1)
            {
                EXPECT_EQ(nullptr, r->links[1]);
            }
    }
}

TEST(NailBorderWalk, AWalkTurnsAlongTheSubVolumesFace)
{
    // The sub-volume ends below the box's top: from a bottom point at the
    // x border the walk climbs its nail past the range, turns onto the X
    // nail of the last lattice plane and reaches the box's x = 0 face.
    const auto stock = WalkBox();
    CellRange range = WholeField(*stock);
    range[0] = Ardeval::RangeI(0, 8);
    range[2] = Ardeval::RangeI(0, 5);
    NailPointLinker linker;
    linker.walkFlags[1] = true;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, range, nullptr);
    std::size_t checked = 0;
    for (const NailPointReference* r : ZNailPointsAt(linker, 7))
    {
        SCOPED_TRACE("y " + std::to_string(r->cell[1]));
        ASSERT_EQ(0u, r->indexOnNail) << "the top lies outside the range";
        const NailPointReference* reached = r->links[0];
        ASSERT_NE(nullptr, reached);
        EXPECT_EQ(0, reached->direction);
        EXPECT_EQ(0u, reached->indexOnNail);
        EXPECT_EQ((std::array<std::int32_t, 3>{0, r->cell[1], range[2].end - 1}),
                  (std::array<std::int32_t, 3>{reached->cell[0], reached->cell[1], reached->cell[2]}));
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

class NailBorderWalkLog : public stocktest::StockLogTest
{
};

TEST_F(NailBorderWalkLog, ALatticePointOutsideMaterialEndsTheWalk)
{
    ShowDebugMessages();
    // No heal puts the emptied nail back.
    ScopedSetting<bool> healNew(&Ardeval::qnvEngineDebug::m_HealNew, false);
    const auto stock = WalkBox();
    CellRange range = WholeField(*stock);
    range[0] = Ardeval::RangeI(0, 8);
    range[2] = Ardeval::RangeI(0, 5);
    // The X nail of plane z = 4 at y = 3 emptied: the turn there finds the
    // lattice point outside material.
    stock->GetSurface(0).GetNailForWrite(3, 4)->clear();
    ClearLog();
    NailPointLinker linker;
    linker.walkFlags[1] = true;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, range, nullptr);
    std::size_t warnings = 0;
    for (const std::string& line : LogLines())
        warnings += line == "WARNING: not in material while walking around nail-border in qnvNailNeighbours!" ? 1u : 0u;
    EXPECT_GE(warnings, 1u);
    for (const NailPointReference* r : ZNailPointsAt(linker, 7))
        if (r->cell[1] == 3)
        {
            EXPECT_EQ(nullptr, r->links[0]);
        }
}

TEST_F(NailBorderWalkLog, AWalkOffTheEndOfANailLeavesTheLinkNull)
{
    ShowDebugMessages();
    ScopedSetting<bool> healNew(&Ardeval::qnvEngineDebug::m_HealNew, false);
    const auto stock = WalkBox();
    CellRange range = WholeField(*stock);
    range[0] = Ardeval::RangeI(8, 17);
    range[2] = Ardeval::RangeI(0, 5);
    // From the bottoms at the x = 2 border the walks climb past the range
    // and turn onto the X nails of plane z = 4, heading into the range.
    // At y = 3 that nail ends in material (one entry, no exit): the step
    // finds no element. At y = 5 the Z nail itself is one entry at 0.5:
    // its first step finds nothing to look up.
    *stock->GetSurface(0).GetNailForWrite(3, 4) = PlainNail({0.0f});
    *stock->GetSurface(2).GetNailForWrite(8, 5) = PlainNail({0.5f});
    ClearLog();
    NailPointLinker linker;
    linker.walkFlags[1] = true;
    Ardeval::qnvNailNeighbours::LinkNailsInSubVolume(linker, *stock, range, nullptr);
    const std::vector<std::string> lines = LogLines();
    const auto count = [&lines](const std::string& text)
    { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(1, count("WARNING: Could not find neighbour by walking around nail-border in qnvNailNeighbours!"));
    // Also walks elsewhere reach the points the two nails lack.
    EXPECT_LE(1, count("Neighbour point not found after walking in qnvNailNeighbours!"));
    std::size_t others = 0;
    for (const NailPointReference* r : ZNailPointsAt(linker, 8))
    {
        SCOPED_TRACE("y " + std::to_string(r->cell[1]) + ", index " + std::to_string(r->indexOnNail));
        if (r->indexOnNail != 0)
            continue;
        // The slot whose section of normal Y lies below x = 2, outside the range.
        int outward = -1;
        for (const int j : {0, 2})
        {
            int normal = 0;
            std::int32_t section[3];
            Ardeval::qnvNailNeighbours::SectionOfSlot(r->direction, j, r->cell, normal, section);
            if (normal == 1 && section[0] < 8)
                outward = j;
        }
        ASSERT_GE(outward, 0);
        if (r->cell[1] == 3 || r->cell[1] == 5)
            EXPECT_EQ(nullptr, r->links[outward]);
        else if (r->cell[1] > 0 && r->cell[1] < 8)
        {
            EXPECT_NE(nullptr, r->links[outward]) << "the walk around the range's far side";
            ++others;
        }
    }
    EXPECT_GT(others, 0u);
}
} // namespace NailBorderWalkTest
} // namespace nail_border_walk_test
