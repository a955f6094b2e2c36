/*
 * Turns the boxes marked for refinement into tasks, one per sub-volume to be refined. Sub-volumes
 * that must share a factor are first linked in circles: MakeFaceLinks creates them, JoinFaceLists
 * merges them and BuildGroups flattens them into the list that StockRefineMemory reads.
 * SelectBoxTasks then goes through the boxes by group, raises the factors in the current grid and
 * collects the group's choice in a grid of its own. That choice is levelled within the linked
 * groups and cut to the memory budget before it becomes tasks.
 */
#include <qnArdevalCore/simulation/StockRefineSelection.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvRuntime.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
// The first three values are the lower corner and the last three the upper one. Touching bounds
// still count as contained.
bool ContainsBox(const StockRefinedBox& b, const float fieldBox[6])
{
    for (int i = 0; i < 3; ++i)
        if (b.box[i] > fieldBox[i] || b.box[i + 3] < fieldBox[i + 3])
            return false;
    return true;
}

// A positive box factor is taken as it is, and zero leaves the choice to the detected features. A
// negative one is an upper bound for them: -4 turns a feature factor of 8 into 4 but leaves 2
// alone.
std::int32_t RequestedFactor(std::int32_t boxFactor, std::int32_t featureFactor)
{
    if (boxFactor > 0)
        return boxFactor;
    if (boxFactor == 0)
        return featureFactor;
    return featureFactor >= -boxFactor ? -boxFactor : featureFactor;
}
} // namespace

// 5 gives 8, and anything up to 1 gives 1. Doubling stops at 2^30, so the result is smaller than n
// beyond that.
std::int32_t StockRefineSelection::CeilPowerOfTwo(std::int32_t n)
{
    std::int32_t p = 1;
    while (p < n && p < (1 << 30))
        p *= 2;
    return p;
}

// The headroom is read at the moment of the call, so the limit is a snapshot and should be fetched
// shortly before it is used.
StockRefineSelection::MemoryLimit StockRefineSelection::GetCurrentMemoryLimit(std::int32_t threadCount,
                                                                              std::uint64_t baseTriangleCount)
{
    MemoryLimit limit;
    limit.budget = GetMemoryHeadroom();
    limit.threadCount = threadCount;
    limit.baseTriangleCount = baseTriangleCount;
    return limit;
}

// Each entry starts as a circle of its own; first is the predecessor and second the successor.
StockRefineSelection::FaceLinks StockRefineSelection::MakeFaceLinks(std::size_t count)
{
    FaceLinks links(count);
    for (std::size_t k = 0; k < count; ++k)
        links[k] = {std::int32_t(k), std::int32_t(k)};
    return links;
}

void StockRefineSelection::JoinFaceLists(FaceLinks& links, std::int32_t a, std::int32_t b)
{
    if (a == b)
        return;
    // If a already lies in b's circle there is nothing to join, and the exchange below would split
    // that circle in two.
    for (std::int32_t k = links[std::size_t(b)].second; k != b; k = links[std::size_t(k)].second)
        if (k == a)
            return;
    // Exchanging the successors splices two distinct circles into one.
    std::swap(links[std::size_t(a)].second, links[std::size_t(b)].second);
    // The two successors have changed, so their back links are set again. Joining 0 with 1 and
    // then 1 with 2 gives the circle 0, 1, 2 and back to 0.
    links[std::size_t(links[std::size_t(a)].second)].first = a;
    links[std::size_t(links[std::size_t(b)].second)].first = b;
}

// Uses up the links: every circle it writes out is dissolved into single entries, so a second call
// would return no groups.
StockRefineMemory::Groups StockRefineSelection::BuildGroups(FaceLinks& links)
{
    StockRefineMemory::Groups groups;
    groups.reserve(128);
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        // An entry on its own needs no levelling and forms no group.
        if (links[i].second == std::int32_t(i))
            continue;
        std::int32_t k = std::int32_t(i);
        // Each visited entry is pointed back at itself, so the walk ends on returning to its
        // start. The circle 0, 1, 2 yields 0, 1, 2, -1, and the outer loop then skips 1 and 2 as
        // single entries.
        while (links[std::size_t(k)].second != k)
        {
            groups.push_back(k);
            const std::int32_t next = links[std::size_t(k)].second;
            links[std::size_t(k)] = {k, k};
            k = next;
        }
        groups.push_back(-1);
    }
    return groups;
}

std::vector<RefineTask> StockRefineSelection::SelectBoxTasks(Grid& current, const Grid& features,
                                                             const std::vector<StockRefinedBox>& boxes,
                                                             const float fieldBox[6],
                                                             const std::vector<std::int32_t>& flatFaceMasks,
                                                             const StockRefineMemory::Groups& groups,
                                                             const MemoryLimit& memory)
{
    std::vector<RefineTask> tasks;
    tasks.reserve(features.ElementCount() / 4);
    std::vector<const StockRefinedBox*> sorted;
    for (const StockRefinedBox& b : boxes)
        sorted.push_back(&b);
    // Stable, so boxes of one group keep the order in which they were passed in. This also decides
    // which box counts as the last one below.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const StockRefinedBox* a, const StockRefinedBox* b) { return a->group < b->group; });
    if (sorted.empty())
        return tasks;

    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const std::int32_t cap = std::max(2, CeilPowerOfTwo(settings->m_MaxRefineFactor.value));
    const std::int32_t forced =
        settings->m_RefineFactor.value <= 1 ? 0 : CeilPowerOfTwo(settings->m_RefineFactor.value);
    const auto& select = settings->m_SelectRefined.value;
    // Without incremental refinement all boxes go through in a single pass, and its tasks carry
    // the lowest group number.
    const bool all = !settings->m_IncrementalRefine.value;

    Grid groupGrid(features.axes);
    for (auto& v : groupGrid.elements)
        v = StockRefineFeatureDetection::RefineValues{1, settings->m_MaxRefineFactor.value, 0.0f, 0.0f, 0.0f};
    // The memory estimates for groupGrid need the element figures that the detectors stored in
    // features.
    StockRefineFeatureDetection::CopyEstimateInputs(features, groupGrid);

    std::size_t next = 0;
    while (next < sorted.size())
    {
        const std::int32_t g = sorted[next]->group;
        for (; next < sorted.size() && (all || sorted[next]->group == g); ++next)
        {
            const StockRefinedBox& b = *sorted[next];
            // Factors 1 and -1 both come down to no refinement.
            if (b.factor == 1 || b.factor == -1)
                continue;
            cadcam::qnTPoint3d<float> lo, hi;
            bool empty = false;
            for (int i = 0; i < 3; ++i)
            {
                const SubVolumeAxis& axis = features.axes.Get(i);
                const float origin = axis.scaling.origin;
                const float low = std::max(b.box[i], origin);
                const float high = std::min(b.box[i + 3], origin + axis.extent);
                // The box is clipped to the field first. Written as a negated comparison, the test
                // also treats a NaN bound as empty.
                empty = empty || !(high - low > 1e-6f);
                (i == 0 ? lo.x : i == 1 ? lo.y : lo.z) = low;
                (i == 0 ? hi.x : i == 1 ? hi.y : hi.z) = high;
            }
            if (empty)
                continue;
            const SubVolumeRange range = features.GetSubVolumeRangeForBox(lo, hi);
            for (std::int32_t z = range.lo[2]; z < range.hi[2]; ++z)
                for (std::int32_t y = range.lo[1]; y < range.hi[1]; ++y)
                    for (std::int32_t x = range.lo[0]; x < range.hi[0]; ++x)
                    {
                        // A negative entry in the setting leaves that axis open; otherwise only
                        // the named index passes.
                        if ((select[0] >= 0 && select[0] != x) || (select[1] >= 0 && select[1] != y) ||
                            (select[2] >= 0 && select[2] != z))
                            continue;
                        const std::int32_t a = features(x, y, z).factor;
                        if (a == 0)
                            continue;
                        std::int32_t r = std::min(RequestedFactor(b.factor, a), cap);
                        // Applied after the cap, so a forced factor replaces every refining
                        // request, whatever its size, but does not turn a factor of 1 into a
                        // refinement.
                        if (forced >= 2 && r >= 2)
                            r = forced;
                        auto& now = current(x, y, z);
                        // A sub-volume that already has this factor, perhaps from an earlier
                        // group, needs no further task.
                        if (now.factor >= r)
                            continue;
                        if (r <= now.maxFactor)
                            now.factor = r;
                        auto& chosen = groupGrid(x, y, z);
                        // Overlapping boxes of one pass merge into the highest factor and still
                        // give a single task.
                        if (r <= chosen.maxFactor)
                            chosen.factor = std::max(chosen.factor, r);
                    }
        }

        // Levelling up comes first, so that linked sub-volumes share their highest factor. The
        // memory cut then levels downwards only; in the opposite order, levelling up could exceed
        // the budget again.
        StockRefineMemory::EqualizeGroupFactors(groupGrid, groups, 1);
        StockRefineMemory::RestrictMemoryConsumption(groupGrid, memory.budget, memory.threadCount, groups,
                                                     memory.baseTriangleCount);
        const StockRefinedBox& first = *sorted.front();
        const StockRefinedBox& last = *sorted.back();
        // True in the last pass only, when the last box belongs to another group than the first,
        // has a factor of 0 or below and covers the whole field.
        const bool trailingWholeStock = next == sorted.size() && last.group != first.group &&
                                        last.factor < 1 && ContainsBox(last, fieldBox);
        for (std::size_t i = 0; i < groupGrid.elements.size(); ++i)
        {
            auto& chosen = groupGrid.elements[i];
            if (chosen.factor <= 1)
                continue;
            RefineTask task;
            groupGrid.CoordinatesOf(i, task.x, task.y, task.z);
            task.factor = chosen.factor;
            task.flatFaceMask = i < flatFaceMasks.size() ? flatFaceMasks[i] : 0;
            task.boxGroup = g;
            task.flag = !trailingWholeStock;
            tasks.push_back(task);
            // Clears the choice for the next group. The maximum factor stays, so a cut made for
            // memory also holds for the groups that follow.
            chosen.factor = 1;
        }
    }
    return tasks;
}
} // namespace Ardeval
