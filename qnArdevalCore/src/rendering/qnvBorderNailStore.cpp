/*
 * Carries rows of nails from the upper border of one grid cell to the lower border of the next, so
 * that both cells work from the same border data. StoreBorderNails saves six rows for a cell,
 * keyed by cell, nail direction and run direction; RestoreBorderNails looks up the cell one lower
 * on the border's axis and writes its rows into the stock. AllBorderEntriesMatch tells beforehand
 * whether the rows needed are there, and the erase functions drop those of given cells. An entry
 * counts only if its stamp equals the caller's. The map is shared between threads and is read and
 * changed under the store's mutex.
 */
#include <qnArdevalCore/rendering/qnvBorderNailStore.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qncadcamException.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Ardeval
{
namespace
{
using Cell = BorderNailStore::Cell;
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

void CheckDirection(std::int32_t a)
{
    if (a < 0 || a > 2)
        throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
}

// Takes in one more nail at the upper end, the one shared with the next cell, and clips to the
// grid. The result may be empty, with begin at or past end.
BorderNailBox Widen(const qnvExtFieldWorkpiece& stock, const BorderNailBox& box)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    BorderNailBox out;
    for (std::size_t a = 0; a < 3; ++a)
    {
        // Added in 64 bits, as an end of INT32_MAX plus one would overflow.
        const std::int64_t end = std::int64_t(box[a].end) + 1;
        out[a].begin = std::max(0, box[a].begin);
        out[a].end = std::int32_t(std::min<std::int64_t>(end, s[a].count));
    }
    return out;
}

// The grid coordinates of the direction-i nail with coordinate k on axis k
// and j on axis r: first (i + 1) mod 3, second (i + 2) mod 3.
void NailCoordinates(std::int32_t i, std::int32_t r, std::int32_t j, std::int32_t kIndex, int& u, int& v)
{
    // For i = 0 the nail's coordinates are on axes 1 and 2: r = 1 gives (j, k) and r = 2 gives (k,
    // j).
    if (r == (i + 1) % 3)
    {
        u = j;
        v = kIndex;
    }
    else
    {
        u = kIndex;
        v = j;
    }
}

// At the edge of the grid this yields a cell such as (-1, 2, 1). That needs no special case, since
// a key with no entry is simply not found.
Cell LowerNeighbour(const Cell& cell, std::int32_t k)
{
    Cell lower = cell;
    --lower[std::size_t(k)];
    return lower;
}

void DrawRestoredNail(const qnvExtFieldWorkpiece& stock, std::int32_t i, int u, int v)
{
    Scaling s[3];
    stock.GetFieldScaling(s[0], s[1], s[2]);
    float a[3], b[3];
    a[i] = s[i].GetCoordinate(0);
    // The line runs from the first to the last grid position along the nail; the maximum keeps the
    // index at 0 on an axis without positions.
    b[i] = s[i].GetCoordinate(std::max(0, s[i].count - 1));
    a[(i + 1) % 3] = b[(i + 1) % 3] = s[(i + 1) % 3].GetCoordinate(u);
    a[(i + 2) % 3] = b[(i + 2) % 3] = s[(i + 2) % 3].GetCoordinate(v);
    GetDebugDrawGroup(L"DebugAdaptiveBorders")
        .AddLine(cadcam::qnTPoint3d<float>(a[0], a[1], a[2]), cadcam::qnTPoint3d<float>(b[0], b[1], b[2]));
}
// flag2 of an element: its normal's enhancement still due, or done. A copy
// is taken after its cell's triangulation, so its elements say done where
// the restoring cell, not yet triangulated, says due; the enhancement of an
// element whose normal already equals the copy's leaves it as it is.
constexpr std::uint8_t kBorderEnhancementDue = 0;
constexpr std::uint8_t kBorderEnhancementDone = 1;

// Every field bit for bit (floats by their bits, so that a NaN compares like
// any other value), but for an enhancement due against one done.
bool NailHoldsStoredCopy(const qnvSurfaceElementList& nail, const qnvSurfaceElementList& copy)
{
    // A different element count settles it, and the loop below may then index both lists alike.
    if (nail.size() != copy.size())
        return false;
    for (std::size_t e = 0; e < nail.size(); ++e)
    {
        const qnvSurfaceElement &a = nail[e], &b = copy[e];
        const qnvVertexData &p = a.vertexData, &q = b.vertexData;
        // Compared by bits, 0.0 and -0.0 differ, which costs no more than a write. The flag2
        // exception works one way only: a nail marked done against a copy marked due counts as
        // different.
        if (std::memcmp(&a.height, &b.height, sizeof a.height) != 0 ||
            std::memcmp(p.normal, q.normal, sizeof p.normal) != 0 || p.deviation != q.deviation ||
            p.stamp != q.stamp || p.chunkId != q.chunkId || p.flag0 != q.flag0 || p.flag1 != q.flag1 ||
            (p.flag2 != q.flag2 && (p.flag2 != kBorderEnhancementDue || q.flag2 != kBorderEnhancementDone)) ||
            p.auxId != q.auxId || a.GetUserValue() != b.GetUserValue())
            return false;
    }
    return true;
}
} // namespace

BorderNailStore::BorderNailStore() = default;

BorderNailStore::~BorderNailStore() = default;

void BorderNailStore::Clear()
{
    const boost::mutex::scoped_lock lock(m_mutex);
    m_map.clear();
}

BorderNailStore::Map BorderNailStore::GetSnapshot() const
{
    // The whole map is copied under the lock, so the caller can go through the result without
    // holding it.
    const boost::mutex::scoped_lock lock(m_mutex);
    return m_map;
}

std::size_t BorderNailStore::GetEntryCount() const
{
    const boost::mutex::scoped_lock lock(m_mutex);
    return m_map.size();
}

void ResetBorderNailElements(qnvSurfaceElementList& nail)
{
    // The deviation word's "not set" pattern: all bits.
    const std::uint32_t allBits = 0xFFFFFFFFu;
    float unknown;
    // Copies the bits; converting the number to float would give another pattern.
    std::memcpy(&unknown, &allBits, sizeof unknown);
    for (qnvSurfaceElement& e : nail)
    {
        EncodeGougeExcessValue(e.vertexData.deviation, unknown, 0);
        e.vertexData.chunkId = -1;
        e.SetUserValue(0);
    }
}

// Saves the rows at the cell's upper border on each axis. Call it once the cell's nails hold the
// data that its neighbours are to take over.
void StoreBorderNails(const qnvExtFieldWorkpiece& stock, const BorderNailBox& box, std::int32_t stamp,
                      const Cell& cell, BorderNailStore& store)
{
    const BorderNailBox widened = Widen(stock, box);
    const bool empty = widened[0].begin >= widened[0].end || widened[1].begin >= widened[1].end ||
                       widened[2].begin >= widened[2].end;
    for (std::int32_t i = 0; i < 3; ++i)
        for (const std::int32_t r : {(i + 1) % 3, (i + 2) % 3})
        {
            // The three axis numbers add up to 3, so this is the axis that is neither i nor r: i =
            // 0 and r = 2 leave 1.
            const std::int32_t k = 3 - i - r;
            // Locked anew for each entry: another thread finds each entry complete, but may see
            // only some of the six.
            const boost::mutex::scoped_lock lock(store.m_mutex);
            BorderNailKey key;
            std::copy(cell.begin(), cell.end(), key.cell);
            key.nailDirection = i;
            key.runDirection = r;
            BorderNailEntry& entry = store.m_map[key];
            // Stamped even when the box is empty. Such an entry then satisfies
            // AllBorderEntriesMatch and restores nothing.
            entry.stamp = stamp;
            entry.nails.clear();
            if (empty)
                continue;
            const qnvListSurface& surface = stock.GetSurface(i);
            const RangeI& run = widened[std::size_t(r)];
            // The last nail of the widened box. A box from 0 to 8 widens to 9, so the row lies at
            // index 8, where a neighbour whose box starts at 8 looks for it.
            const std::int32_t kIndex = widened[std::size_t(k)].end - 1;
            entry.nails.resize(std::size_t(run.end - run.begin));
            for (std::int32_t j = run.begin; j < run.end; ++j)
            {
                int u = 0, v = 0;
                NailCoordinates(i, r, j, kIndex, u, v);
                qnvSurfaceElementList& copy = entry.nails[std::size_t(j - run.begin)];
                // Where the surface has no nail the copy stays an empty list and keeps its place,
                // so that later nails in the row do not shift.
                if (const qnvSurfaceElementList* nail = surface.GetNail(u, v))
                    copy = *nail;
                // Clears deviation, chunk and user value in the copy only; the stock's own nail
                // keeps them.
                ResetBorderNailElements(copy);
            }
        }
}

// Writes the stored rows of the lower neighbour into this cell's lower border. Rows are matched by
// their offset from run.begin, so both cells' boxes must start at the same index on the run axis.
void RestoreBorderNails(qnvExtFieldWorkpiece& stock, const BorderNailBox& box, std::int32_t stamp,
                        const Cell& cell, std::int32_t excluded, BorderNailStore& store)
{
    CheckDirection(excluded);
    const BorderNailBox widened = Widen(stock, box);
    const bool draw = qnvEngineDebug::GetInstance()->m_DebugAdaptiveBorders.value;
    for (std::int32_t i = 0; i < 3; ++i)
    {
        if (i == excluded)
            continue;
        for (const std::int32_t r : {(i + 1) % 3, (i + 2) % 3})
        {
            // With both i and r kept off the excluded axis, k is that axis. For excluded = 2 the
            // pairs (0, 1) and (1, 0) remain, and both read from the cell one lower on axis 2.
            if (r == excluded)
                continue;
            const std::int32_t k = 3 - i - r;
            BorderNailKey key;
            const Cell lower = LowerNeighbour(cell, k);
            std::copy(lower.begin(), lower.end(), key.cell);
            key.nailDirection = i;
            key.runDirection = r;
            // Held until the row is written, because nails refers into the map and another
            // thread's store or erase could change it meanwhile.
            const boost::mutex::scoped_lock lock(store.m_mutex);
            const auto it = store.m_map.find(key);
            if (it == store.m_map.end() || it->second.stamp != stamp)
                continue;
            const std::vector<qnvSurfaceElementList>& nails = it->second.nails;
            qnvListSurface& surface = stock.GetSurface(i);
            const RangeI& run = widened[std::size_t(r)];
            // The row is saved at the neighbour's last index and put back at this cell's first.
            const std::int32_t kIndex = widened[std::size_t(k)].begin;
            for (std::int32_t j = run.begin; j < run.end; ++j)
            {
                // A range longer than the stored row keeps the nails past its end.
                if (std::size_t(j - run.begin) >= nails.size())
                    break;
                int u = 0, v = 0;
                NailCoordinates(i, r, j, kIndex, u, v);
                const qnvSurfaceElementList& copy = nails[std::size_t(j - run.begin)];
                // A nail that already holds the copy is left shared: writing
                // would give it a private list, and the triangulation's fast
                // path for runs of shared nails would be lost.
                const qnvSurfaceElementList* current = surface.GetNail(u, v);
                // Only nails that the surface already has are overwritten.
                if (current == nullptr)
                    continue;
                if (!NailHoldsStoredCopy(*current, copy))
                    *surface.GetNailForWrite(u, v) = copy;
                // Draws nails that already held the copy as well, so the picture shows the whole
                // row and not just the writes.
                if (draw)
                    DrawRestoredNail(stock, i, u, v);
            }
        }
    }
}

// Looks up the same two keys as RestoreBorderNails for the same arguments. The lock is released
// after each lookup, so an entry may be gone by the time of the restore, which therefore checks
// again.
bool AllBorderEntriesMatch(std::int32_t stamp, const Cell& cell, std::int32_t excluded,
                           const BorderNailStore& store)
{
    CheckDirection(excluded);
    for (std::int32_t i = 0; i < 3; ++i)
    {
        if (i == excluded)
            continue;
        for (const std::int32_t r : {(i + 1) % 3, (i + 2) % 3})
        {
            if (r == excluded)
                continue;
            BorderNailKey key;
            const Cell lower = LowerNeighbour(cell, 3 - i - r);
            std::copy(lower.begin(), lower.end(), key.cell);
            key.nailDirection = i;
            key.runDirection = r;
            const boost::mutex::scoped_lock lock(store.m_mutex);
            const auto it = store.m_map.find(key);
            if (it == store.m_map.end() || it->second.stamp != stamp)
                return false;
        }
    }
    return true;
}

bool HasBorderEntry(const BorderNailStore& store, const BorderNailKey& key)
{
    const boost::mutex::scoped_lock lock(store.m_mutex);
    // The stamp is not looked at, so an outdated entry counts too.
    return store.m_map.count(key) != 0;
}

namespace
{
// Under the store's lock.
void EraseCell(BorderNailStore::Map& map, const Cell& cell)
{
    // The smallest possible directions make a key no greater than any of this cell's, so
    // lower_bound lands on its first entry. This relies on the map ordering keys by cell before
    // directions, which also keeps the cell's entries together.
    BorderNailKey low;
    std::copy(cell.begin(), cell.end(), low.cell);
    low.nailDirection = -2147483647 - 1;
    low.runDirection = -2147483647 - 1;
    auto it = map.lower_bound(low);
    while (it != map.end() && it->first.cell[0] == cell[0] && it->first.cell[1] == cell[1] &&
           it->first.cell[2] == cell[2])
        it = map.erase(it);
}
} // namespace

void EraseCellBorderEntries(BorderNailStore& store, const Cell& cell)
{
    const boost::mutex::scoped_lock lock(store.m_mutex);
    EraseCell(store.m_map, cell);
}

void EraseBorderEntriesOfCells(BorderNailStore& store, const Cell& low, const Cell& high)
{
    const boost::mutex::scoped_lock lock(store.m_mutex);
    if (store.m_map.empty())
        return;
    // Cells from low up to but not including high. An axis with high at or below low counts as 0,
    // so the product is 0 and the loops at the end do nothing.
    std::int64_t cells = 1;
    for (std::size_t a = 0; a < 3; ++a)
        cells *= std::max<std::int64_t>(0, std::int64_t(high[a]) - low[a]);
    // For a block of 10 by 10 by 10 cells and 60 entries, 60 steps replace 1000 lookups.
    if (cells > std::int64_t(store.m_map.size()))
    {
        // Fewer entries than cells: one walk over the map.
        for (auto it = store.m_map.begin(); it != store.m_map.end();)
        {
            const std::int32_t* c = it->first.cell;
            const bool inside = c[0] >= low[0] && c[0] < high[0] && c[1] >= low[1] && c[1] < high[1] &&
                                c[2] >= low[2] && c[2] < high[2];
            // An erased iterator cannot be advanced, so the next position comes from erase itself.
            it = inside ? store.m_map.erase(it) : std::next(it);
        }
        return;
    }
    for (std::int32_t z = low[2]; z < high[2]; ++z)
        for (std::int32_t y = low[1]; y < high[1]; ++y)
            for (std::int32_t x = low[0]; x < high[0]; ++x)
                EraseCell(store.m_map, {x, y, z});
}
} // namespace Ardeval
