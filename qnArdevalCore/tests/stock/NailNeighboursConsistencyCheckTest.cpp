/*
 * Runs CheckNailNeighbourLinks over a small artificial grid whose links are sound by construction,
 * then breaks chosen links and compares the counters and message lines. The check asks
 * LinkedLattice for one sub-volume at a time; the lattice records the range, builds the points and
 * lets the test's edit change them. Neighbouring sub-volumes overlap in one layer, so a point
 * there is built once for each, and an edit looks at the range to pick the copy it changes. Bad
 * links on such a layer go to the boundary counters, others to the plain ones.
 */
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>

#include "stock/NailNeighbourCheckCounters.h"

#include <testsupport/GeometryTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace nail_neighbours_consistency_check_test
{
using Ardeval::NailNeighbourCheckResults;
using Ardeval::NailNeighbourGrid;
using Ardeval::qnvNailNeighbours::CellRange;
using Ardeval::qnvNailNeighbours::NailPointLinker;
using Ardeval::qnvNailNeighbours::NailPointReference;
using Range = std::array<std::int32_t, 6>;

namespace NailNeighboursConsistencyCheckTest
{
// Five points give each of them four others, just enough to fill link slots 0 to 3 without a
// repeat.
constexpr int kGroup = 5;

Range AsArray(const CellRange& r)
{
    // Begin and end alternate per axis in the order x, y, z. The ends are exclusive: 0, 3 covers
    // the nodes 0, 1 and 2.
    return {r[0].begin, r[0].end, r[1].begin, r[1].end, r[2].begin, r[2].end};
}

// Every node of the range holds five Z points linked to each other: four
// distinct neighbours that all link back. `edit` may break the links of a
// linker after it is built.
struct LinkedLattice
{
    std::function<void(const Range&, NailPointLinker&)> edit;
    std::vector<Range> ranges;
    // The elements the references name, kept while the check runs.
    std::deque<Ardeval::qnvSurfaceElement> elements;

    void operator()(const CellRange& cells, NailPointLinker& linker)
    {
        const Range r = AsArray(cells);
        ranges.push_back(r);
        std::size_t nodes = 0;
        for (std::int32_t x = r[0]; x < r[1]; ++x)
            for (std::int32_t y = r[2]; y < r[3]; ++y)
                nodes += std::size_t(std::max(0, r[5] - r[4]));
        // Links point into the array: it must not grow while it is filled.
        linker.references.clear();
        linker.references.reserve(nodes * kGroup);
        for (std::int32_t x = r[0]; x < r[1]; ++x)
            for (std::int32_t y = r[2]; y < r[3]; ++y)
                for (std::int32_t z = r[4]; z < r[5]; ++z)
                {
                    const std::size_t first = linker.references.size();
                    for (int n = 0; n < kGroup; ++n)
                    {
                        NailPointReference p;
                        p.cell[0] = x;
                        p.cell[1] = y;
                        p.cell[2] = z;
                        p.direction = 2;
                        p.indexOnNail = std::uint32_t(n);
                        // A deque leaves its elements in place when it grows at the end, so the
                        // pointers taken here and in earlier calls stay valid.
                        elements.emplace_back();
                        elements.back().height = 0.5f + float(z);
                        p.element = &elements.back();
                        linker.references.push_back(p);
                    }
                    for (int n = 0; n < kGroup; ++n)
                    {
                        // Leaving out the point itself moves the later ones down a slot: point 0
                        // links to 1, 2, 3, 4 and point 2 to 0, 1, 3, 4.
                        int slot = 0;
                        for (int m = 0; m < kGroup; ++m)
                            if (m != n)
                                linker.references[first + std::size_t(n)].links[slot++] =
                                    &linker.references[first + std::size_t(m)];
                    }
                }
        // The edit comes last because it overwrites finished links. It runs for every sub-volume
        // the check asks for.
        if (edit)
            edit(r, linker);
    }
};

NailPointReference* Find(NailPointLinker& linker, std::int32_t x, std::int32_t y, std::int32_t z, int index)
{
    for (NailPointReference& p : linker.references)
        if (p.cell[0] == x && p.cell[1] == y && p.cell[2] == z && p.indexOnNail == std::uint32_t(index))
            return &p;
    // Null means the node is outside this sub-volume. The edits dereference the result directly,
    // so they test the range first or use a grid with a single sub-volume.
    return nullptr;
}

NailNeighbourGrid Grid(std::int32_t count, std::int32_t edge)
{
    NailNeighbourGrid grid;
    for (auto& axis : grid.axes)
        axis = ArdevalUtil::qnFieldCoordinateScaling(count, 1.0f, float(count - 1), 0.0f);
    // With five nodes and an edge of 2 the sub-volumes start at 0, 2 and 4 and reach one layer
    // past the edge where the grid allows it: [0, 3), [2, 5) and [4, 5).
    grid.edge = edge;
    return grid;
}

using nailneighbourcheck::Counters;

struct CheckRun
{
    NailNeighbourCheckResults results;
    std::vector<std::wstring> lines;
};

CheckRun Check(LinkedLattice& lattice, std::int32_t count = 5, std::int32_t edge = 2)
{
    CheckRun run;
    // std::ref keeps the lattice from being copied, so the recorded ranges and elements end up in
    // the caller's object.
    run.results = Ardeval::CheckNailNeighbourLinks(
        Grid(count, edge), std::ref(lattice), [&](const std::wstring& line) { run.lines.push_back(line); });
    return run;
}

bool Has(const CheckRun& run, const std::wstring& a, const std::wstring& b)
{
    for (const std::wstring& line : run.lines)
        if (line.find(a) != std::wstring::npos && line.find(b) != std::wstring::npos)
            return true;
    return false;
}

TEST(NailNeighbours, SoundLinksCountNothingOverOverlappingSubVolumes)
{
    LinkedLattice lattice;
    const CheckRun run = Check(lattice);
    EXPECT_EQ((std::array<std::int32_t, 9>{}), Counters(run.results));
    EXPECT_TRUE(run.lines.empty());
    // Three sub-volumes per axis, each sharing its last layer with the next.
    ASSERT_EQ(27u, lattice.ranges.size());
    // The second range differs from the first in z alone, so z runs fastest.
    EXPECT_EQ((Range{0, 3, 0, 3, 0, 3}), lattice.ranges[0]);
    EXPECT_EQ((Range{0, 3, 0, 3, 2, 5}), lattice.ranges[1]);
    EXPECT_EQ((Range{4, 5, 4, 5, 4, 5}), lattice.ranges[26]);
}

TEST(NailNeighbours, EmptySlotIsALinkToNowhere)
{
    LinkedLattice lattice;
    // Slot 1 of point 0 named point 2. The node lies in the first sub-volume alone, so the plain
    // counters take it.
    lattice.edit = [](const Range& r, NailPointLinker& linker)
    {
        if (r[0] == 0 && r[2] == 0 && r[4] == 0)
            Find(linker, 0, 0, 0, 0)->links[1] = nullptr;
    };
    const CheckRun run = Check(lattice);
    // The neighbour it dropped still links to it.
    EXPECT_EQ((std::array<std::int32_t, 9>{1, 0, 0, 1, 0, 0, 0, 0, 0}), Counters(run.results));
    EXPECT_TRUE(
        Has(run, L"):\t Point has link to nowhere cube=[0, 0, 0] dir=Z index=0 plane=yz+  coords=(0, 0, 0.5)",
            L"VELMOR: "));
}

TEST(NailNeighbours, RepeatedLinksCountEachLaterRepetition)
{
    for (int repeats : {1, 2})
    {
        SCOPED_TRACE(repeats);
        LinkedLattice lattice;
        lattice.edit = [repeats](const Range& r, NailPointLinker& linker)
        {
            if (r[0] != 0 || r[2] != 0 || r[4] != 0)
                return;
            // The slots start as 1, 2, 3, 4. One repetition gives 1, 2, 1, 4 and loses point 3;
            // two give 1, 1, 1, 4 and lose 2 and 3.
            NailPointReference* p = Find(linker, 1, 1, 1, 0);
            p->links[2] = p->links[0];
            if (repeats == 2)
                p->links[1] = p->links[0];
        };
        const CheckRun run = Check(lattice);
        EXPECT_EQ(repeats, run.results.m_numMultipleLinks);
        // The points it no longer names still name it.
        EXPECT_EQ(repeats, run.results.m_numLinksWithoutReturn);
        EXPECT_EQ(0, run.results.m_numLinksToNowhere);
        EXPECT_TRUE(Has(run, L"\t The point cube=[1, 1, 1]", L"plane=xz- "));
        EXPECT_TRUE(Has(run, L"\t has a multiple link to cube=[1, 1, 1] dir=Z index=1", L"plane=xz- "));
    }
}

TEST(NailNeighbours, SelfLinkIsCounted)
{
    LinkedLattice lattice;
    lattice.edit = [](const Range& r, NailPointLinker& linker)
    {
        if (r[0] == 0 && r[2] == 0 && r[4] == 0)
        {
            // Slot 3 of point 3 named point 4 before, so point 4's link loses its return too; the
            // test compares the self-link counter alone.
            NailPointReference* p = Find(linker, 1, 0, 0, 3);
            p->links[3] = p;
        }
    };
    const CheckRun run = Check(lattice);
    EXPECT_EQ(1, run.results.m_numLinksToSelf);
    EXPECT_TRUE(Has(run, L"Point has link to self cube=[1, 0, 0] dir=Z index=3", L"plane=yz- "));
}

// A point on the layer that sub-volumes 0 and 1 along X share.
TEST(NailNeighbours, SharedLayerTakesTheLinkTheOtherSubVolumeHas)
{
    // emptyBelow breaks the copy in the sub-volume starting at x = 0, emptyAbove the one starting
    // at x = 2. With the link missing from the lower copy alone, the upper one supplies it and the
    // counters stay 0.
    struct Case
    {
        const char* name;
        bool emptyBelow;
        bool emptyAbove;
        std::array<std::int32_t, 9> expected;
    };
    const Case cases[] = {
        {"below only", true, false, {}},
        // Its dropped neighbour's link to it is not returned in the other sub-volume either.
        {"both", true, true, {0, 0, 0, 0, 0, 1, 0, 0, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LinkedLattice lattice;
        lattice.edit = [&c](const Range& r, NailPointLinker& linker)
        {
            const bool below = r[0] == 0 && r[2] == 0 && r[4] == 0;
            const bool above = r[0] == 2 && r[2] == 0 && r[4] == 0;
            if ((below && c.emptyBelow) || (above && c.emptyAbove))
                Find(linker, 2, 0, 0, 0)->links[1] = nullptr;
        };
        const CheckRun run = Check(lattice);
        EXPECT_EQ(c.expected, Counters(run.results));
    }
}

TEST(NailNeighbours, SharedLayerFindsInconsistentLinks)
{
    LinkedLattice lattice;
    lattice.edit = [](const Range& r, NailPointLinker& linker)
    {
        if (r[0] == 0 && r[2] == 0 && r[4] == 0)
        {
            NailPointReference* p = Find(linker, 2, 0, 0, 0);
            // Slots 0 and 1 go from 1, 2 to 2, 1 in the lower copy while the upper keeps 1, 2. No
            // link is lost or doubled, so only comparing the two copies slot by slot can notice
            // it.
            std::swap(p->links[0], p->links[1]);
        }
    };
    const CheckRun run = Check(lattice);
    // Two slots name other points than their twins; the set of links is unchanged.
    EXPECT_EQ((std::array<std::int32_t, 9>{0, 0, 0, 0, 2, 0, 0, 0, 0}), Counters(run.results));
    EXPECT_TRUE(Has(run, L"Subvolume Boundary: inconsistent links cube=[2, 0, 0]", L"plane=xz+ "));
}

TEST(NailNeighbours, SingleSubVolumePerAxisChecksNoSharedLayer)
{
    LinkedLattice lattice;
    lattice.edit = [](const Range&, NailPointLinker& linker)
    {
        for (auto& l : Find(linker, 2, 2, 2, 4)->links)
            l = nullptr;
    };
    const CheckRun run = Check(lattice, 3, 16);
    EXPECT_EQ(1u, lattice.ranges.size());
    // Node (2, 2, 2) is on the grid's last layer, yet no other sub-volume shares it. Its four
    // empty slots and the four unreturned links of its neighbours therefore fall to the plain
    // counters.
    EXPECT_EQ((std::array<std::int32_t, 9>{4, 0, 0, 4, 0, 0, 0, 0, 0}), Counters(run.results));
}

} // namespace NailNeighboursConsistencyCheckTest
} // namespace nail_neighbours_consistency_check_test
