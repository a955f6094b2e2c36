#pragma once
// The nails on the high borders of the refined cells, so that a neighbouring
// cell refined later at the same factor writes exactly those nails back onto
// its low border and the two agree on their common face.
//
// Per cell (a render sub-volume of the engine stock) and per pair of nail
// direction i and run direction r (r != i; the remaining axis k is the one
// the border faces) the store keeps the stamp of the last store (the
// refinement factor) and one nail per position along r. A cell range is the
// refined stock's core nail box; store and restore widen it first: every end
// grows by 1, and begins and ends are clamped to [0, nail count].
//
// One boost mutex guards the map; every operation takes it for its own
// lookups and changes only, so a store followed by a neighbour's restore is
// not atomic as a whole. The refinement's tasks and the render manager's
// invalidation (from the cutting threads) use it concurrently.
#include <qnArdevalGeom/RangeI.h>

#include <boost/thread/mutex.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvSurfaceElementList;

struct BorderNailKey
{
    std::int32_t cell[3] = {0, 0, 0};
    // 0 x, 1 y, 2 z.
    std::int32_t nailDirection = 0;
    std::int32_t runDirection = 1;

    bool operator<(const BorderNailKey& o) const
    {
        return std::tie(cell[0], cell[1], cell[2], nailDirection, runDirection) <
               std::tie(o.cell[0], o.cell[1], o.cell[2], o.nailDirection, o.runDirection);
    }
};

struct BorderNailEntry
{
    std::int32_t stamp = 0;
    std::vector<qnvSurfaceElementList> nails;
};

class BorderNailStore
{
public:
    using Cell = std::array<std::int32_t, 3>;
    using Map = std::map<BorderNailKey, BorderNailEntry>;

    BorderNailStore();
    ~BorderNailStore();
    BorderNailStore(const BorderNailStore&) = delete;
    BorderNailStore& operator=(const BorderNailStore&) = delete;

    void Clear();
    // A copy of the map, taken under the lock.
    Map GetSnapshot() const;
    std::size_t GetEntryCount() const;

private:
    friend void StoreBorderNails(const qnvExtFieldWorkpiece&, const std::array<RangeI, 3>&, std::int32_t,
                                 const Cell&, BorderNailStore&);
    friend void RestoreBorderNails(qnvExtFieldWorkpiece&, const std::array<RangeI, 3>&, std::int32_t,
                                   const Cell&, std::int32_t, BorderNailStore&);
    friend bool AllBorderEntriesMatch(std::int32_t, const Cell&, std::int32_t, const BorderNailStore&);
    friend bool HasBorderEntry(const BorderNailStore&, const BorderNailKey&);
    friend void EraseCellBorderEntries(BorderNailStore&, const Cell&);
    friend void EraseBorderEntriesOfCells(BorderNailStore&, const Cell&, const Cell&);

    mutable boost::mutex m_mutex;
    Map m_map;
};

// Refined nail index ranges [begin, end) along X, Y and Z.
using BorderNailBox = std::array<RangeI, 3>;

// For every (i, r): the entry of the cell gets the stamp and, unless the
// widened range is empty, copies of the direction-i nails at k = widened
// end - 1 over the widened range along r, reset by ResetBorderNailElements.
void StoreBorderNails(const qnvExtFieldWorkpiece& stock, const BorderNailBox& box, std::int32_t stamp,
                      const BorderNailStore::Cell& cell, BorderNailStore& store);
// For every (i, r) with i != excluded and r != excluded (so k = excluded):
// when the lower neighbour along k has the entry with the stamp, its nails
// are written onto the cell's low border (k = widened begin). With the
// setting "DebugAdaptiveBorders" each restored nail is drawn as a line along
// the nail into the debug-draw group "DebugAdaptiveBorders". An excluded
// direction outside 0..2 throws qncadcamException 2250.
void RestoreBorderNails(qnvExtFieldWorkpiece& stock, const BorderNailBox& box, std::int32_t stamp,
                        const BorderNailStore::Cell& cell, std::int32_t excluded, BorderNailStore& store);
// Whether the lower neighbour has every entry the restore would use, with
// the stamp; an excluded direction outside 0..2 throws qncadcamException 2250.
bool AllBorderEntriesMatch(std::int32_t stamp, const BorderNailStore::Cell& cell, std::int32_t excluded,
                           const BorderNailStore& store);
bool HasBorderEntry(const BorderNailStore& store, const BorderNailKey& key);
// Every entry of the cell (all six pairs), none of another cell.
void EraseCellBorderEntries(BorderNailStore& store, const BorderNailStore::Cell& cell);
// Every entry of the cells [low, high) on each axis, under one lock; nothing
// to do for an empty store.
void EraseBorderEntriesOfCells(BorderNailStore& store, const BorderNailStore::Cell& low,
                               const BorderNailStore::Cell& high);
// Deviation unknown (-1), chunk id -1, vertex id 0; height, normal, stamp
// and flags stay.
void ResetBorderNailElements(qnvSurfaceElementList& nail);
} // namespace Ardeval
