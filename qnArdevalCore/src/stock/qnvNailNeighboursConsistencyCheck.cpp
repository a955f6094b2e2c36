#include <qnArdevalCore/stock/qnvNailNeighboursConsistencyCheck.h>

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnmiscException.h>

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
const wchar_t* const kPlanes[4] = {L"xz+ ", L"yz+ ", L"xz- ", L"yz- "};
const wchar_t* const kDirections[3] = {L"X", L"Y", L"Z"};

using Key = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
Key KeyOf(const qnvLinkedNailPoint& p)
{
    return Key(p.cube[0], p.cube[1], p.cube[2], p.direction, p.index);
}

class Checker
{
public:
    Checker(const NailNeighbourGrid& grid, const NailNeighbourLog& log) : m_grid(grid), m_log(log) {}

    void Message(const wchar_t* text, const qnvLinkedNailPoint& p, int plane) const
    {
        std::wostringstream line;
        BeginLogLine(line, __FILE__, kMessageLine);
        float coords[3];
        for (int a = 0; a < 3; ++a)
            coords[a] =
                a == p.direction ? m_grid.axes[a].origin + p.height : m_grid.axes[a].GetCoordinate(p.cube[a]);
        line << text << L" cube=[" << p.cube[0] << L", " << p.cube[1] << L", " << p.cube[2] << L"]"
             << L" dir=" << (p.direction >= 0 && p.direction < 3 ? kDirections[p.direction] : L"?")
             << L" index=" << p.index << L" plane=" << kPlanes[plane] << L" coords=(" << coords[0] << L", "
             << coords[1] << L", " << coords[2] << L")";
        m_log(line.str());
    }

    static bool LinksBack(const qnvLinkedNailPoint& q, const qnvLinkedNailPoint& p)
    {
        for (const qnvLinkedNailPoint* l : q.links)
            if (l != nullptr && l->SameAs(p))
                return true;
        return false;
    }

    // Empty slots, links to self, (interior only) links not returned, repeated links.
    void CheckPoint(const qnvLinkedNailPoint& p, bool boundary, NailNeighbourCheckResults& r) const
    {
        const qnvLinkedNailPoint* linked[4];
        int n = 0;
        for (int k = 0; k < 4; ++k)
        {
            const qnvLinkedNailPoint* q = p.links[k];
            if (q == nullptr)
            {
                ++(boundary ? r.m_numLinksToNowhereAtSubvolumeBoundaries : r.m_numLinksToNowhere);
                Message(boundary ? L"Subvolume Boundary: Point has link to nowhere"
                                 : L"Point has link to nowhere",
                        p, k);
                continue;
            }
            linked[n++] = q;
            if (q->SameAs(p))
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
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                if (linked[b]->SameAs(*linked[a]))
                {
                    ++(boundary ? r.m_numMultipleLinksAtSubvolumeBoundaries : r.m_numMultipleLinks);
                    Message(boundary ? L"Subvolume Boundary: The point" : L"The point", p, 2);
                    Message(L"has a multiple link to", *linked[a], 2);
                    break;
                }
    }

    // P takes the neighbour's link where its own slot is empty.
    void Merge(qnvLinkedNailPoint& p, const qnvLinkedNailPoint& q, NailNeighbourCheckResults& r) const
    {
        for (int k = 0; k < 4; ++k)
        {
            qnvLinkedNailPoint* mine = p.links[k];
            qnvLinkedNailPoint* theirs = q.links[k];
            if (mine == nullptr)
            {
                if (theirs != nullptr)
                    p.links[k] = theirs;
                continue;
            }
            if (theirs == nullptr)
                continue;
            if (mine->SameAs(*theirs))
            {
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
            if (mine->SameAs(p))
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
} // namespace

NailNeighbourCheckResults CheckNailNeighbourLinks(const NailNeighbourGrid& grid, const NailLinkerFill& fill,
                                                  const NailNeighbourLog& log)
{
    NailNeighbourCheckResults r;
    const std::int32_t a = std::max(1, grid.edge);
    std::int32_t count[3], subs[3];
    for (int x = 0; x < 3; ++x)
    {
        count[x] = std::max(0, grid.axes[x].count);
        subs[x] = (count[x] + a - 1) / a;
    }
    const auto index = [&](std::int32_t s, std::int32_t t, std::int32_t u) {
        return (std::size_t(s) * std::size_t(subs[1]) + std::size_t(t)) * std::size_t(subs[2]) +
               std::size_t(u);
    };
    std::vector<qnvNailPointLinker> linkers(std::size_t(subs[0]) * std::size_t(subs[1]) *
                                            std::size_t(subs[2]));
    std::vector<std::array<std::int32_t, 6>> ranges(linkers.size());
    const Checker checker(grid, log);

    for (std::int32_t s = 0; s < subs[0]; ++s)
        for (std::int32_t t = 0; t < subs[1]; ++t)
            for (std::int32_t u = 0; u < subs[2]; ++u)
            {
                const std::int32_t at[3] = {s, t, u};
                std::array<std::int32_t, 6>& range = ranges[index(s, t, u)];
                for (int x = 0; x < 3; ++x)
                {
                    range[std::size_t(2 * x)] = std::min(at[x] * a, count[x]);
                    range[std::size_t(2 * x + 1)] = std::min(at[x] * a + a + 1, count[x]);
                }
                qnvNailPointLinker& linker = linkers[index(s, t, u)];
                fill(range, linker);
                for (const qnvLinkedNailPoint& p : linker.points)
                {
                    bool interior = true;
                    for (int x = 0; x < 3 && interior; ++x)
                    {
                        const std::int32_t lo = range[std::size_t(2 * x)], hi = range[std::size_t(2 * x + 1)];
                        interior = (lo == 0 || p.cube[x] >= lo + 1) && (hi == count[x] || p.cube[x] < hi - 1);
                    }
                    if (interior)
                        checker.CheckPoint(p, false, r);
                }
            }

    for (std::int32_t s = 0; s + 1 < subs[0]; ++s)
        for (std::int32_t t = 0; t + 1 < subs[1]; ++t)
            for (std::int32_t u = 0; u + 1 < subs[2]; ++u)
            {
                const std::array<std::int32_t, 6>& range = ranges[index(s, t, u)];
                std::vector<qnvLinkedNailPoint*> shared;
                for (qnvLinkedNailPoint& p : linkers[index(s, t, u)].points)
                    for (int x = 0; x < 3; ++x)
                    {
                        const std::int32_t hi = range[std::size_t(2 * x + 1)];
                        if (hi != count[x] && p.cube[x] >= hi - 1)
                        {
                            shared.push_back(&p);
                            break;
                        }
                    }
                const std::int32_t above[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                                                  {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
                for (const auto& step : above)
                {
                    const qnvNailPointLinker& neighbour =
                        linkers[index(s + step[0], t + step[1], u + step[2])];
                    std::map<Key, const qnvLinkedNailPoint*> twins;
                    for (const qnvLinkedNailPoint& q : neighbour.points)
                        twins.emplace(KeyOf(q), &q);
                    for (qnvLinkedNailPoint* p : shared)
                    {
                        const auto found = twins.find(KeyOf(*p));
                        if (found != twins.end())
                            checker.Merge(*p, *found->second, r);
                    }
                }
                for (const qnvLinkedNailPoint* p : shared)
                    checker.CheckPoint(*p, true, r);
            }
    return r;
}

void LinkNailsInSubVolume(const qnvExtFieldWorkpiece&, const std::array<std::int32_t, 6>&,
                          qnvNailPointLinker&)
{
    throw misc::qnException(0, L"Ardeval::LinkNailsInSubVolume: Not implemented");
}

NailNeighbourCheckResults CheckNailNeighbourConsistency(const qnvExtFieldWorkpiece& workpiece)
{
    NailNeighbourGrid grid;
    workpiece.GetFieldScaling(grid.axes[0], grid.axes[1], grid.axes[2]);
    grid.edge = qnvListSurface::kDefaultSubVolumeEdge;
    return CheckNailNeighbourLinks(
        grid,
        [&](const std::array<std::int32_t, 6>& range, qnvNailPointLinker& linker)
        { LinkNailsInSubVolume(workpiece, range, linker); },
        [](const std::wstring& line) { LogLine(line); });
}
} // namespace Ardeval
