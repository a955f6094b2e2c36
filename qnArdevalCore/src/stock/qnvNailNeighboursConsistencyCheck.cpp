/*
 * Checks that the links between nail points agree, first inside each sub-volume of the grid and
 * then across the layers where sub-volumes overlap. One pass fills a linker per sub-volume and
 * checks the points whose links lie wholly inside it. A second pass takes the points on each upper
 * shared layer, merges in the links that neighbouring linkers hold for the same point, and then
 * checks what is left. Both passes add to one result record and log a line for each finding. All
 * linkers stay alive until the end, because merged links point from one linker into another.
 */
#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace Ardeval
{
namespace
{
// The line every message of the check is filed under.
constexpr int kMessageLine = 506;
// Indexed by link slot 0 to 3, so the order must match the order of the links array in a point.
const wchar_t* const kPlanes[4] = {L"xz+ ", L"yz+ ", L"xz- ", L"yz- "};
const wchar_t* const kDirections[3] = {L"X", L"Y", L"Z"};

using qnvNailNeighbours::CellRange;
using qnvNailNeighbours::NailPointLinker;
using qnvNailNeighbours::NailPointReference;
using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::uint32_t>;
// Identity by value: a point on a shared layer exists as a separate object in each linker that
// covers it, so comparing addresses would treat those copies as different points.
Key KeyOf(const NailPointReference& p)
{
    return Key(p.cell[0], p.cell[1], p.cell[2], p.direction, p.indexOnNail);
}

bool SameAs(const NailPointReference& a, const NailPointReference& b)
{
    return KeyOf(a) == KeyOf(b);
}

class Checker
{
public:
    Checker(const NailNeighbourGrid& grid, const NailNeighbourLog& log) : m_grid(grid), m_log(log) {}

    // Along the nail's own direction the coordinate is the axis origin plus the element's height;
    // the other two come from the cell indices. The element is read only there, so it must be set
    // when the direction is 0 to 2. Any other direction prints as "?" with three cell coordinates.
    void Message(const wchar_t* text, const NailPointReference& p, int plane) const
    {
        std::wostringstream line;
        BeginLogLine(line, __FILE__, kMessageLine);
        float coords[3];
        for (int a = 0; a < 3; ++a)
            coords[a] = a == p.direction ? m_grid.axes[a].origin + p.element->height
                                         : m_grid.axes[a].GetCoordinate(p.cell[a]);
        line << text << L" cube=[" << p.cell[0] << L", " << p.cell[1] << L", " << p.cell[2] << L"]"
             << L" dir=" << (p.direction >= 0 && p.direction < 3 ? kDirections[p.direction] : L"?")
             << L" index=" << p.indexOnNail << L" plane=" << kPlanes[plane] << L" coords=(" << coords[0] << L", "
             << coords[1] << L", " << coords[2] << L")";
        m_log(line.str());
    }

    // Looks through all four slots, since the returning link may sit in a different slot from the
    // outgoing one.
    static bool LinksBack(const NailPointReference& q, const NailPointReference& p)
    {
        for (const NailPointReference* l : q.links)
            if (l != nullptr && SameAs(*l, p))
                return true;
        return false;
    }

    // Empty slots, links to self, (interior only) links not returned, repeated links.
    void CheckPoint(const NailPointReference& p, bool boundary, NailNeighbourCheckResults& r) const
    {
        // Filled slots are packed at the front, so two empty slots do not count as a repeated
        // link.
        const NailPointReference* linked[4];
        int n = 0;
        for (int k = 0; k < 4; ++k)
        {
            const NailPointReference* q = p.links[k];
            if (q == nullptr)
            {
                ++(boundary ? r.m_numLinksToNowhereAtSubvolumeBoundaries : r.m_numLinksToNowhere);
                Message(boundary ? L"Subvolume Boundary: Point has link to nowhere"
                                 : L"Point has link to nowhere",
                        p, k);
                continue;
            }
            linked[n++] = q;
            // A link to self stays in the packed list and can still count as repeated, but it
            // skips the return test, which it would pass trivially. For boundary points that test
            // is left to Merge, which has the neighbour's copy at hand.
            if (SameAs(*q, p))
            {
                ++(boundary ? r.m_numLinksToSelfAtSubvolumeBoundaries : r.m_numLinksToSelf);
                Message(boundary ? L"Subvolume Boundary: Point has link to self" : L"Point has link to self",
                        p, k);
            }
            else if (!boundary && !LinksBack(*q, p))
            {
                ++r.m_numLinksWithoutReturn;
                Message(L"The point", p, k);
                Message(L"has an unreturned link to", *q, k);
            }
        }
        // Each entry counts at most once, when an equal one follows it, so the total is the filled
        // slots minus the distinct targets. Links A, A, A, B give 2: the first A meets the second,
        // the second meets the third, and the third finds no equal.
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (SameAs(*linked[b], *linked[a]))
                {
                    ++(boundary ? r.m_numMultipleLinksAtSubvolumeBoundaries : r.m_numMultipleLinks);
                    Message(boundary ? L"Subvolume Boundary: The point" : L"The point", p, 2);
                    Message(L"has a multiple link to", *linked[a], 2);
                    break;
                }
    }

    // P takes the neighbour's link where its own slot is empty.
    void Merge(NailPointReference& p, const NailPointReference& q, NailNeighbourCheckResults& r) const
    {
        // Slot k stands for the same plane in both copies, so slots are compared one to one. A
        // slot filled from one neighbour is compared with the next neighbour's in a later call.
        for (int k = 0; k < 4; ++k)
        {
            NailPointReference* mine = p.links[k];
            NailPointReference* theirs = q.links[k];
            if (mine == nullptr)
            {
                if (theirs != nullptr)
                    p.links[k] = theirs;
                continue;
            }
            if (theirs == nullptr)
                continue;
            if (SameAs(*mine, *theirs))
            {
                // The return link is sought in the neighbour's copy of the target, whose links
                // were made with the cells beyond the shared layer in range.
                if (!LinksBack(*theirs, p))
                {
                    ++r.m_numLinksWithoutReturnAtSubvolumeBoundaries;
                    Message(L"Subvolume Boundary: The point", p, k);
                    Message(L"has an unreturned link to", *mine, k);
                }
            }
            else
            {
                ++r.m_numInconsistentLinksAtSubvolumeBoundaries;
                Message(L"Subvolume Boundary: inconsistent links", p, k);
            }
            if (SameAs(*mine, p))
            {
                ++r.m_numLinksToSelfAtSubvolumeBoundaries;
                Message(L"Subvolume Boundary: Point has link to self", p, k);
            }
        }
    }

private:
    const NailNeighbourGrid& m_grid;
    const NailNeighbourLog& m_log;
};

using Twins = std::map<Key, const NailPointReference*>;

// A shared-layer point that also lies on a lower layer of its sub-volume has
// the links across that layer only in the sub-volumes below or beside, which
// the seven above never see: its empty slots take theirs, counting nothing,
// so a sound stock shows no empty slot there.
void FillFromLowerNeighbours(qnvFieldSubVolumes<NailPointLinker>& linkers, const std::vector<CellRange>& ranges,
                             const std::int32_t subs[3], const std::int32_t at[3],
                             const std::vector<NailPointReference*>& shared)
{
    const CellRange& range = ranges[linkers.IndexOf(at[0], at[1], at[2])];
    // Lookup maps are built on first need and kept per neighbour, so many points on one layer
    // index that neighbour's references once.
    std::map<std::size_t, Twins> twinsOf;
    for (NailPointReference* p : shared)
    {
        // A point with four filled slots has nothing to gain, so it costs no lookup.
        if (std::find(std::begin(p->links), std::end(p->links), nullptr) == std::end(p->links))
            continue;
        // Per axis the sub-volume steps whose range also holds the point.
        std::int32_t lo[3], hi[3];
        for (int x = 0; x < 3; ++x)
        {
            const RangeI& own = range[std::size_t(x)];
            // With edge 10, the sub-volume at (1, 0, 0) spans x 10 to 20 and y 0 to 10. A point at
            // cell (10, 10, 5) gets x steps -1 to 0, y steps 0 to 1 and z step 0, provided a
            // further sub-volume exists in y.
            lo[x] = at[x] > 0 && p->cell[x] == own.begin ? -1 : 0;
            hi[x] = at[x] + 1 < subs[x] && p->cell[x] == own.end - 1 ? 1 : 0;
        }
        for (std::int32_t i = lo[0]; i <= hi[0]; ++i)
            for (std::int32_t j = lo[1]; j <= hi[1]; ++j)
                for (std::int32_t k = lo[2]; k <= hi[2]; ++k)
                {
                    // Steps without a negative part are the sub-volume itself and those Merge has
                    // already covered. In the example above this leaves (-1, 0, 0) and (-1, 1, 0).
                    if (i >= 0 && j >= 0 && k >= 0)
                        continue;
                    const std::size_t index = linkers.IndexOf(at[0] + i, at[1] + j, at[2] + k);
                    auto made = twinsOf.find(index);
                    if (made == twinsOf.end())
                    {
                        made = twinsOf.emplace(index, Twins()).first;
                        for (const NailPointReference& q : linkers(at[0] + i, at[1] + j, at[2] + k).references)
                            made->second.emplace(KeyOf(q), &q);
                    }
                    const auto found = made->second.find(KeyOf(*p));
                    if (found == made->second.end())
                        continue;
                    // The first neighbour with a link for the slot wins; later ones fill only what
                    // is still empty. Neighbours handled earlier in the second pass may already
                    // carry merged links, so the result depends on the ascending order of that
                    // pass.
                    for (int slot = 0; slot < 4; ++slot)
                        if (p->links[slot] == nullptr)
                            p->links[slot] = found->second->links[slot];
                }
    }
}
} // namespace

NailNeighbourCheckResults CheckNailNeighbourLinks(const NailNeighbourGrid& grid, const NailLinkerFill& fill,
                                                  const NailNeighbourLog& log)
{
    NailNeighbourCheckResults r;
    // An edge below 1 would give sub-volumes no extent, so it is raised to 1.
    const std::int32_t a = std::max(1, grid.edge);
    std::int32_t count[3];
    for (int x = 0; x < 3; ++x)
        count[x] = std::max(0, grid.axes[x].count);
    qnvFieldSubVolumes<NailPointLinker> linkers(grid.axes[0], grid.axes[1], grid.axes[2], a, a, a);
    const std::int32_t subs[3] = {linkers.GetCountX(), linkers.GetCountY(), linkers.GetCountZ()};
    std::vector<CellRange> ranges(linkers.ElementCount());
    const Checker checker(grid, log);

    for (std::int32_t s = 0; s < subs[0]; ++s)
        for (std::int32_t t = 0; t < subs[1]; ++t)
            for (std::int32_t u = 0; u < subs[2]; ++u)
            {
                const std::int32_t at[3] = {s, t, u};
                CellRange& range = ranges[linkers.IndexOf(s, t, u)];
                // The extra cell makes adjacent ranges overlap by one layer. With edge 10 and 25
                // cells the ranges are 0 to 11, 10 to 21 and 20 to 25, end excluded, so layer 10
                // belongs to the first two.
                for (int x = 0; x < 3; ++x)
                    range[std::size_t(x)] = RangeI(std::min(at[x] * a, count[x]), std::min(at[x] * a + a + 1, count[x]));
                NailPointLinker& linker = linkers(s, t, u);
                fill(range, linker);
                for (const NailPointReference& p : linker.references)
                {
                    bool interior = true;
                    for (int x = 0; x < 3 && interior; ++x)
                    {
                        const std::int32_t lo = range[std::size_t(x)].begin, hi = range[std::size_t(x)].end;
                        // Points on an overlapped layer are left out on both sides, because each
                        // linker sees just part of their surroundings; the outer faces of the grid
                        // have no neighbour and stay in. In the example, cell 10 is interior to
                        // neither range, while cells 0 and 24 are interior.
                        interior = (lo == 0 || p.cell[x] >= lo + 1) && (hi == count[x] || p.cell[x] < hi - 1);
                    }
                    if (interior)
                        checker.CheckPoint(p, false, r);
                }
            }

    // This pass must start after every linker is filled, since it reads neighbours that come later
    // in the order. Stopping one short on each axis keeps every step up to (1, 1, 1) inside the
    // grid.
    for (std::int32_t s = 0; s + 1 < subs[0]; ++s)
        for (std::int32_t t = 0; t + 1 < subs[1]; ++t)
            for (std::int32_t u = 0; u + 1 < subs[2]; ++u)
            {
                const std::int32_t at[3] = {s, t, u};
                const CellRange& range = ranges[linkers.IndexOf(s, t, u)];
                std::vector<NailPointReference*> shared;
                for (NailPointReference& p : linkers(s, t, u).references)
                    for (int x = 0; x < 3; ++x)
                    {
                        const std::int32_t hi = range[std::size_t(x)].end;
                        if (hi != count[x] && p.cell[x] >= hi - 1)
                        {
                            shared.push_back(&p);
                            // A point on two or three upper layers at once is entered a single
                            // time, otherwise its findings would be counted again.
                            break;
                        }
                    }
                const std::int32_t above[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                                                  {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
                for (const auto& step : above)
                {
                    // These neighbours come later in the loop order, so their links are still as
                    // the fill left them.
                    const NailPointLinker& neighbour = linkers(s + step[0], t + step[1], u + step[2]);
                    Twins twins;
                    for (const NailPointReference& q : neighbour.references)
                        twins.emplace(KeyOf(q), &q);
                    for (NailPointReference* p : shared)
                    {
                        const auto found = twins.find(KeyOf(*p));
                        // A neighbour that does not hold the point, for instance one across an
                        // axis where the point is not on the shared layer, is passed over without
                        // counting.
                        if (found != twins.end())
                            checker.Merge(*p, *found->second, r);
                    }
                }
                FillFromLowerNeighbours(linkers, ranges, subs, at, shared);
                // Runs after both merging steps, so a slot counts as a link to nowhere only if
                // none of the consulted sub-volumes could fill it.
                for (const NailPointReference* p : shared)
                    checker.CheckPoint(*p, true, r);
            }
    return r;
}

NailNeighbourCheckResults CheckNailNeighbourConsistency(qnvExtFieldWorkpiece& workpiece)
{
    NailNeighbourGrid grid;
    workpiece.GetFieldScaling(grid.axes[0], grid.axes[1], grid.axes[2]);
    grid.edge = qnvListSurface::kDefaultSubVolumeEdge;
    // The callbacks refer to the local grid and the caller's workpiece, which works because the
    // check runs them before it returns.
    return CheckNailNeighbourLinks(
        grid,
        [&](const CellRange& range, NailPointLinker& linker)
        { qnvNailNeighbours::LinkNailsInSubVolume(linker, workpiece, range, nullptr); },
        [](const std::wstring& line) { LogLine(line); });
}
} // namespace Ardeval
