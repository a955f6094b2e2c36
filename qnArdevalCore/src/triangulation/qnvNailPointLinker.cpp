#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include "qnvNailNeighboursImpl.h"

#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/triangulation/qnvDexelFieldCellHealer.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>
#include <qnArdevalCore/turning/qnvRotationalField.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Ardeval
{
namespace qnvNailNeighbours
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// Grows by half the capacity, at least to what is needed.
inline void AddReference(std::vector<NailPointReference>& references, const NailPointReference& r)
{
    if (references.size() == references.capacity())
        references.reserve(
            std::max(references.capacity() + references.capacity() / 2, references.size() + 1));
    references.push_back(r);
}

// The nails (i, j) of one view for j in [j0, j1), null outside its grid.
template <typename Adapter> class NailReader
{
public:
    NailReader(const Adapter& adapter, int direction) : m_adapter(adapter), m_direction(direction) {}
    void Fill(std::int32_t i, std::int32_t j0, std::int32_t j1, const qnvSurfaceElementList** out) const
    {
        for (std::int32_t j = j0; j < j1; ++j)
            out[j - j0] = m_adapter.GetConstNailFastButUnsafe(m_direction, i, j);
    }

private:
    const Adapter& m_adapter;
    int m_direction;
};

// A list surface keeps the cells of one i a row apart: a run inside the
// grid is read from its cell array in place, without a call per nail.
template <> class NailReader<qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>>
{
public:
    NailReader(const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>& adapter, int direction)
        : m_surface(adapter.View(direction).surface), m_cells(m_surface->GetCells().data()),
          m_countU(m_surface->GetCountU()), m_countV(m_surface->GetCountV())
    {
        // The cells that GetNail reads, by the same bounds.
        if (m_countU <= 0 || m_countV <= 0 ||
            m_surface->GetCells().size() < std::size_t(m_countU) * std::size_t(m_countV))
            m_countU = m_countV = 0;
    }
    void Fill(std::int32_t i, std::int32_t j0, std::int32_t j1, const qnvSurfaceElementList** out) const
    {
        if (j0 < j1 && i >= 0 && i < m_countU && j0 >= 0 && j1 <= m_countV)
        {
            const qnvListSurface::Cell* cell = m_cells + (std::size_t(i) + std::size_t(j0) * std::size_t(m_countU));
            const std::size_t row = static_cast<std::size_t>(m_countU);
            // A scan along i reads each row's next cache line of cells a
            // few runs later: asked for now, it is there by then.
            if (i + kCellsAhead < m_countU)
            {
                for (std::int32_t j = j0; j < j1; ++j, cell += row)
                {
                    out[j - j0] = *cell;
                    __builtin_prefetch(cell + kCellsAhead);
                }
                return;
            }
            for (std::int32_t j = j0; j < j1; ++j, cell += row)
                out[j - j0] = *cell;
            return;
        }
        for (std::int32_t j = j0; j < j1; ++j)
            out[j - j0] = m_surface->GetNail(i, j);
    }

private:
    // One cache line of cells.
    static constexpr std::int32_t kCellsAhead = 8;
    const qnvListSurface* m_surface;
    const qnvListSurface::Cell* m_cells;
    std::int32_t m_countU;
    std::int32_t m_countV;
};

// Registers a point on edge slot of the entry, as SectionGrid::Mark does,
// and records it (tag: reference index times 4, or kNoPoint): the first
// point in place 0, every later one in place 1, only an entry of exactly
// two being read.
inline void MarkEntry(SectionEntry* entries, std::uint64_t* touched, std::uint64_t index, int slot,
                      std::uint32_t tag)
{
    SectionEntry& e = entries[index];
    touched[index / 64u] |= std::uint64_t(1) << (index % 64u);
    const std::uint8_t bit = std::uint8_t(1u << slot);
    const std::uint8_t flags = e.flags;
    const std::uint16_t marked = e.count;
    e.points[marked != 0 ? 1 : 0] = tag | std::uint32_t(slot);
    // Bit 4 when the bit is already set, else the bit.
    e.flags = std::uint8_t(flags | bit | (((flags >> slot) & 1u) << 4));
    e.count = std::uint16_t(marked + 1u);
}

// The reference index times 4 must fit a record.
inline std::uint32_t PointTag(std::size_t index)
{
    return index < (std::size_t(1) << 30) ? std::uint32_t(index) << 2 : SectionEntry::kNoPoint;
}

// The grid that collected points are marked on: Reset to the ranges at
// the first point, so that an empty sub-volume leaves it as it was.
struct PointMarking
{
    SectionGrid* grid = nullptr;
    const CellRange* ranges = nullptr;
    SectionEntry* entries = nullptr;
    std::uint64_t* touched = nullptr;
    std::uint64_t stride[3] = {0, 0, 3u};
    std::int64_t origin[3] = {0, 0, 0};

    void Prepare()
    {
        if (entries != nullptr)
            return;
        grid->Reset(*ranges);
        entries = grid->entries.data();
        touched = grid->touched.data();
        stride[0] = grid->countY * grid->countZ * 3u;
        stride[1] = grid->countZ * 3u;
        origin[0] = grid->x0;
        origin[1] = grid->y0;
        origin[2] = grid->z0;
    }
};

// The nails of the view over the ranges (i, j on its grid axes, k along it).
// With kMark, each point is marked on the grid as it is made, as
// MarkSections would mark it after: a collected point lies inside the
// grid's edge, so its four sections are its cell's index plus fixed
// offsets.
template <bool kMark, typename Adapter>
void CollectNailPointsOfView(const Adapter& adapter, int direction, const RangeI& ri, const RangeI& rj,
                             const RangeI& rk, const qnvAxisScalings& scalings, bool showDebug,
                             std::vector<NailPointReference>& references, PointMarking& marking)
{
    const Scaling& along = scalings.Get(direction);
    const float base = adapter.GetOffsets().Get(direction);
    const float lo = Scaling::GetSignedOffset(rk.begin, along, base) - along.spacing / 2.0f;
    const float hi = Scaling::GetSignedOffset(rk.end, along, base) + along.spacing / 2.0f;
    const float floorBase = along.origin - base;
    constexpr std::int32_t kRun = 64;
    // Cells that share one nail (the stock's sentinels) start the scan at
    // the same element: the search is made once per run of them.
    const qnvSurfaceElementList* searched = nullptr;
    std::size_t from = 0;
    // Whether that nail gave the ranges any point.
    bool yields = true;
    const std::int32_t i0 = std::max(ri.begin, 0);
    const std::int32_t j0 = std::max(rj.begin, 0);
    if (i0 >= ri.end || j0 >= rj.end)
        return;
    const NailReader<Adapter> reader(adapter, direction);
    // Where i, j and k land in world order (0, 1, 2 name them).
    std::int32_t order[3] = {0, 1, 2};
    ToWorldOrder(order[0], order[1], order[2], direction);
    std::int32_t slotOf[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a)
        slotOf[order[a]] = a;
    const int kAt = slotOf[2];
    // i lies along the world axis slotOf[0], j along slotOf[1].
    const int alongI = slotOf[0], alongJ = slotOf[1];
    // A nail's header and its elements are mostly cache misses, the second
    // waiting on the first. The runs of cells are read one ahead: the next
    // run's headers are asked for before this run's elements, and those
    // before this run is scanned, so the latencies overlap.
    struct Run
    {
        std::int32_t i = 0;
        std::int32_t jb = 0;
        std::int32_t n = 0;
        const qnvSurfaceElementList* nails[kRun];
    };
    Run runs[2];
    std::int32_t nextI = i0, nextJ = j0;
    const auto fillNext = [&](Run& run)
    {
        run.n = 0;
        if (nextI >= ri.end)
            return;
        run.i = nextI;
        run.jb = nextJ;
        run.n = std::min(kRun, rj.end - nextJ);
        reader.Fill(run.i, run.jb, run.jb + run.n, run.nails);
        for (std::int32_t at = 0; at < run.n; ++at)
            __builtin_prefetch(run.nails[at]);
        nextJ += run.n;
        if (nextJ >= rj.end)
        {
            nextJ = j0;
            ++nextI;
        }
    };
    fillNext(runs[0]);
    for (int turn = 0; runs[turn].n > 0; turn ^= 1)
    {
        const Run& run = runs[turn];
        const qnvSurfaceElementList* const* nails = run.nails;
        const std::int32_t i = run.i, jb = run.jb, n = run.n;
        fillNext(runs[turn ^ 1]);
        for (std::int32_t at = 0; at < n; ++at)
            if (nails[at] != nullptr && !nails[at]->empty())
                __builtin_prefetch(nails[at]->data() + nails[at]->size() / 2);
        for (std::int32_t at = 0; at < n; ++at)
        {
            if (!yields && !showDebug)
            {
                // More cells of the nail that gave nothing give nothing.
                while (at < n && nails[at] == searched)
                    ++at;
                if (at == n)
                    break;
            }
            const std::int32_t j = jb + at;
            const qnvSurfaceElementList* nail = nails[at];
            if (nail == nullptr)
                continue;
            if (nail->empty())
            {
                searched = nail;
                from = 0;
                yields = false;
                continue;
            }
            if (showDebug && nail->size() % 2 != 0)
                QNV_LOG_LINE(L"Warning: uneven number of nail-points at nailDir=" << direction << L", ix="
                                                                                  << i << L", iy=" << j);
            // References point into the stock's nails, which the linker may heal.
            qnvSurfaceElementList* writable = const_cast<qnvSurfaceElementList*>(nail);
            qnvSurfaceElement* const elements = writable->data();
            const std::size_t size = writable->size();
            if (nail != searched)
            {
                searched = nail;
                yields = false;
                from = static_cast<std::size_t>(std::lower_bound(elements, elements + size, lo,
                                                                 [](const qnvSurfaceElement& e, float h)
                                                                 { return e.height < h; }) -
                                                elements);
            }
            NailPointReference r;
            r.cell[slotOf[0]] = i;
            r.cell[slotOf[1]] = j;
            r.direction = direction;
            r.nail = writable;
            for (std::size_t at = from; at < size; ++at)
            {
                const float height = elements[at].height;
                if (height > hi)
                    break;
                const std::int32_t k = Scaling::GetFloorIndex(height, along.spacing, floorBase);
                if (k < rk.begin)
                    continue;
                if (k > rk.end - 1)
                    break;
                r.cell[kAt] = k;
                r.element = elements + at;
                r.indexOnNail = static_cast<std::uint32_t>(at);
                r.vectorIndex = static_cast<std::int32_t>(references.size());
                if (kMark)
                {
                    // MarkSections' sections inside the grid's edge: slot 0
                    // and 2 of normal alongJ, 1 and 3 of normal alongI.
                    marking.Prepare();
                    const std::uint64_t* stride = marking.stride;
                    const std::int64_t* origin = marking.origin;
                    const std::uint32_t tag = PointTag(references.size());
                    const std::uint64_t cell = std::uint64_t(std::int64_t(i) - origin[alongI]) * stride[alongI] +
                                               std::uint64_t(std::int64_t(j) - origin[alongJ]) * stride[alongJ] +
                                               std::uint64_t(std::int64_t(k) - origin[kAt]) * stride[kAt];
                    SectionEntry* const entries = marking.entries;
                    std::uint64_t* const touched = marking.touched;
                    MarkEntry(entries, touched, cell + std::uint64_t(alongJ), 0, tag);
                    MarkEntry(entries, touched, cell + std::uint64_t(alongI), 1, tag);
                    MarkEntry(entries, touched, cell - stride[alongI] + std::uint64_t(alongJ), 2, tag);
                    MarkEntry(entries, touched, cell - stride[alongJ] + std::uint64_t(alongI), 3, tag);
                }
                AddReference(references, r);
                yields = true;
            }
        }
    }
}

// Views Z, Y, X, each with the ranges in its own frame; with kMark the
// points are marked on the grid, Reset to the ranges at the first point.
template <bool kMark = false, typename Adapter>
void CollectNailPoints(NailPointLinker& linker, const Adapter& adapter, const qnvAxisScalings& scalings,
                       SectionGrid* grid = nullptr)
{
    linker.references.clear();
    const bool showDebug = qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value;
    const CellRange& r = linker.ranges;
    PointMarking marking;
    marking.grid = grid;
    marking.ranges = &r;
    std::vector<NailPointReference>& out = linker.references;
    CollectNailPointsOfView<kMark>(adapter, 2, r[0], r[1], r[2], scalings, showDebug, out, marking);
    CollectNailPointsOfView<kMark>(adapter, 1, r[2], r[0], r[1], scalings, showDebug, out, marking);
    CollectNailPointsOfView<kMark>(adapter, 0, r[1], r[2], r[0], scalings, showDebug, out, marking);
}

// The quotient floor(n / d) for n below 2^63 and d > 0, from m =
// floor((2^64 - 1) / d): the product's high word is it or one less.
inline std::uint64_t Quotient(std::uint64_t n, std::uint64_t d, std::uint64_t m)
{
    std::uint64_t q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(n) * m) >> 64);
    if (n - q * d >= d)
        ++q;
    return q;
}

void InsertAll(NailPointLinker& linker, NailLinkerCachedStorage& storage)
{
    std::size_t buckets = 1;
    while (buckets < linker.references.size())
        buckets *= 2u;
    storage.buckets.assign(buckets, nullptr);
    NailPointSet set(storage.buckets);
    for (NailPointReference& r : linker.references)
        r.chainLink = nullptr;
    for (NailPointReference& r : linker.references)
        set.Insert(r);
}

void EmptySet(NailPointLinker& linker, NailLinkerCachedStorage& storage)
{
    NailPointSet(storage.buckets).Clear(linker.references);
}

enum class HealMode
{
    None,
    // Stops before the first heal.
    Refusing,
    Aborting,
    Lenient
};

// A section of the normal at the cell lies in the ranges and reaches past
// no last nail of an in-plane axis.
bool LinkedInRange(const CellRange& r, int normal, const std::int32_t cell[3])
{
    for (int a = 0; a < 3; ++a)
        if (!(r[a].begin <= cell[a] && cell[a] < r[a].end && (a == normal || cell[a] != r[a].end - 1)))
            return false;
    return true;
}

// A moved point dropped its links, and the sections it left or entered
// that the scan has passed (index below the scan's) are linked again among
// the points they now hold; later ones the scan meets in turn.
void RelinkPassedSections(NailPointLinker& linker, NailLinkerCachedStorage& storage, std::size_t scan,
                          bool exchangeNormals, qnvMoveListView* moveContext)
{
    SectionGrid& grid = storage.sectionGrid;
    NailPointSet set(storage.buckets);
    std::sort(grid.moved.begin(), grid.moved.end());
    grid.moved.erase(std::unique(grid.moved.begin(), grid.moved.end()), grid.moved.end());
    const CellRange& r = linker.ranges;
    for (const std::size_t index : grid.moved)
    {
        if (index >= scan || grid.entries[index].flags == 0)
            continue;
        int b = 0;
        std::int32_t cell[3];
        grid.Decode(index, b, cell);
        if (!LinkedInRange(r, b, cell))
            continue;
        // The links the points still hold in the section go first: a new
        // pairing may pair them otherwise.
        for (int e = 0; e < 4; ++e)
        {
            std::int32_t key[3];
            int direction = 0;
            SectionEdgeKey(cell, b, e, key, direction);
            const NailPointRun run = set.EqualRange(key, direction);
            for (NailPointReference* p = run.first; p != run.end; p = p->chainLink)
                p->links[e] = nullptr;
        }
        linker.workspace->FillNeighbours(grid.entries[index], cell, b, set, storage.matchedPoints,
                                         storage.scalings, storage.offsets, exchangeNormals, moveContext);
    }
    grid.moved.clear();
}

// The grid coordinates (cell less the grid's origin) of the cells a scan
// meets in increasing order: the last one carried forward along z, and
// into the next row, as the scan mostly steps; a longer step decodes the
// index whole.
class SectionCursor
{
public:
    explicit SectionCursor(const SectionGrid& grid) : m_grid(grid) {}
    // u: the section index divided by 3.
    void Advance(std::size_t index, std::uint64_t u)
    {
        const std::uint64_t z = at[2] + (u - m_u);
        if (m_valid && u >= m_u && z < m_grid.countZ)
            at[2] = z;
        else if (m_valid && u >= m_u && z - m_grid.countZ < m_grid.countZ && at[1] + 1u < m_grid.countY)
        {
            at[2] = z - m_grid.countZ;
            ++at[1];
        }
        else
        {
            int normal = 0;
            std::int32_t cell[3];
            m_grid.Decode(index, normal, cell);
            at[0] = std::uint64_t(std::int64_t(cell[0]) - m_grid.x0);
            at[1] = std::uint64_t(std::int64_t(cell[1]) - m_grid.y0);
            at[2] = std::uint64_t(std::int64_t(cell[2]) - m_grid.z0);
            m_valid = true;
        }
        m_u = u;
    }
    void Cell(std::int32_t cell[3]) const
    {
        cell[0] = m_grid.x0 + static_cast<std::int32_t>(at[0]);
        cell[1] = m_grid.y0 + static_cast<std::int32_t>(at[1]);
        cell[2] = m_grid.z0 + static_cast<std::int32_t>(at[2]);
    }

    std::uint64_t at[3] = {0, 0, 0};

private:
    const SectionGrid& m_grid;
    bool m_valid = false;
    std::uint64_t m_u = 0;
};

template <typename Heal>
bool LinkSections(NailPointLinker& linker, NailLinkerCachedStorage& storage, HealMode mode, const Heal& heal,
                  bool exchangeNormals, qnvMoveListView* moveContext)
{
    const qnvEngineDebug* settings = qnvEngineDebug::GetInstance();
    const bool showDebug = settings->m_ShowDebugMessages.value;
    const bool healNew = mode != HealMode::None && settings->m_HealNew.value;
    SectionGrid& grid = storage.sectionGrid;
    NailPointSet set(storage.buckets);
    std::vector<MatchedPoint>& matched = storage.matchedPoints;
    matched.reserve(10);
    const CellRange& r = linker.ranges;
    // A section links only with two cells along each in-plane axis
    // (LinkedInRange): the others' entries are passed without decoding.
    bool normalLinks[3];
    for (int b = 0; b < 3; ++b)
        normalLinks[b] =
            r[b].GetSize() >= 1 && r[(b + 1) % 3].GetSize() >= 2 && r[(b + 2) % 3].GetSize() >= 2;
    // LinkedInRange on the grid coordinates, for the grid Reset to the
    // ranges (origin one below them): 1 <= g <= size along the normal,
    // 1 <= g < size in the plane, as g - 1 below the bound unsigned.
    std::uint64_t bound[3][3];
    for (int b = 0; b < 3; ++b)
        for (int a = 0; a < 3; ++a)
            bound[b][a] = std::uint64_t(std::max<std::int64_t>(r[a].GetSize(), 0)) - (a == b ? 0u : 1u);
    SectionCursor cursor(grid);
    NailPointReference* const references = linker.references.data();
    SectionEntry* const entries = grid.entries.data();
    // The marked entries in index order, as a scan of the whole grid meets
    // them; a bit a heal sets ahead of the scan is met in turn.
    for (std::size_t w = 0; w < grid.touched.size(); ++w)
        for (std::uint64_t bits = grid.touched[w]; bits != 0;)
        {
            const unsigned bit = unsigned(__builtin_ctzll(bits));
            bits &= bits - 1u;
            const std::size_t index = w * 64u + bit;
            if (entries[index].flags == 0)
                continue;
            const std::uint64_t u = index / 3u;
            const int b = static_cast<int>(index - u * 3u);
            if (!normalLinks[b])
                continue;
            cursor.Advance(index, u);
            if (!((cursor.at[0] - 1u < bound[b][0]) & (cursor.at[1] - 1u < bound[b][1]) &
                  (cursor.at[2] - 1u < bound[b][2])))
                continue;
            std::int32_t cell[3];
            cursor.Cell(cell);
            if (healNew && entries[index].count % 2 != 0)
            {
                if (mode == HealMode::Refusing)
                    return false;
                grid.moved.clear();
                const bool healed = heal(entries[index], cell, b, grid, set);
                // The heal's marks ahead of the scan in this word.
                bits = grid.touched[w] & ~((std::uint64_t(2) << bit) - 1u);
                if (!healed)
                {
                    if (mode == HealMode::Aborting)
                        return false;
                    if (showDebug)
                        QNV_LOG_LINE(L"Warning: could not heal locally in qnvNailNeighbour in section "
                                     << b << L", " << L"[" << cell[0] << L"," << cell[1] << L"," << cell[2]
                                     << L"]");
                    RelinkPassedSections(linker, storage, index, exchangeNormals, moveContext);
                    continue;
                }
                RelinkPassedSections(linker, storage, index, exchangeNormals, moveContext);
            }
            // Two points on two edges, recorded by the marking: they link
            // each other, the pair FillNeighbours finds by their keys (each
            // is the only point of its key).
            const SectionEntry& entry = entries[index];
            if ((entry.flags & SectionEntry::kSecondPoint) == 0 && entry.count == 2 &&
                entry.points[0] != SectionEntry::kNoPoint && entry.points[1] != SectionEntry::kNoPoint)
            {
                NailPointReference& p = references[entry.points[0] >> 2];
                NailPointReference& q = references[entry.points[1] >> 2];
                p.links[entry.points[0] & 3u] = &q;
                q.links[entry.points[1] & 3u] = &p;
                continue;
            }
            linker.workspace->FillNeighbours(entry, cell, b, set, matched, storage.scalings, storage.offsets,
                                             exchangeNormals, moveContext);
        }
    return true;
}

template <typename Adapter>
NailLinkerCachedStorage& PrepareStorage(NailPointLinker& linker, const Adapter& adapter)
{
    NailLinkerCachedStorage& storage = GetCachedStorage(linker);
    storage.scalings = adapter.GetScalings();
    storage.offsets = adapter.GetOffsets();
    return storage;
}

// False only when healing is refused and the link needs a heal.
bool LinkNails(NailPointLinker& linker, const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>& adapter,
               qnvExtFieldWorkpiece& stock, qnvMoveListView* moveContext, bool refuseHealing)
{
    NailLinkerCachedStorage& storage = PrepareStorage(linker, adapter);
    const SurfaceSet surfaces(stock);
    const auto heal = [&](const SectionEntry& entry, const std::int32_t cell[3], int normal,
                          SectionGrid& grid, NailPointSet& set)
    {
        return HealSectionLocally(entry, cell, normal, grid, set, storage.scalings, storage.offsets, adapter,
                                  surfaces);
    };
    for (int pass = 1; pass <= 2; ++pass)
    {
        // Marked as collected: MarkSections' marks, in its order.
        CollectNailPoints<true>(linker, adapter, storage.scalings, &storage.sectionGrid);
        storage.buckets.resize(linker.references.size());
        if (linker.references.empty())
        {
            storage.sectionGrid.Clear();
            if (pass == 1)
            {
                if (refuseHealing)
                    return false;
                HealSubVolumeCells(stock, linker.ranges);
                continue;
            }
            return true;
        }
        InsertAll(linker, storage);
        const HealMode mode = pass == 2       ? HealMode::Lenient
                              : refuseHealing ? HealMode::Refusing
                                              : HealMode::Aborting;
        const bool linked = LinkSections(linker, storage, mode, heal, false, moveContext);
        if (!linked && refuseHealing)
        {
            EmptySet(linker, storage);
            return false;
        }
        NailPointSet set(storage.buckets);
        for (int d = 0; d < 3; ++d)
            if (linker.walkFlags[d])
                detail::WalkAroundNailBorder(adapter, linker, d, set, storage.scalings, storage.offsets);
        EmptySet(linker, storage);
        if (linked || pass == 2)
            return true;
        HealSubVolumeCells(stock, linker.ranges);
    }
    return true;
}

// The top of column (i, j) as the exit of its material, in its floor cell
// along Z; the 3-axis model has no nail of its own to point at.
void SetColumnTop(NailPointReference& reference, qnvSurfaceElement& top, std::int32_t i, std::int32_t j,
                  const Scaling& z, float floorBase, std::int32_t index)
{
    reference.cell[0] = i;
    reference.cell[1] = j;
    reference.cell[2] = Scaling::GetFloorIndex(top.height, z.spacing, floorBase);
    reference.direction = 2;
    reference.element = &top;
    reference.indexOnNail = 1;
    reference.vectorIndex = index;
}

// The height field's tops, one per column with material. A section holds
// the tops of two neighbouring columns whose floor cells along Z agree and
// nothing else, so the column grid gives the links the section scan would
// make, without its set and grid. Every column of the ranges lies in the Z
// view here.
// Cell indices below this are exact in single precision with room to spare.
constexpr std::int32_t kExactCells = 1 << 20;

void LinkColumnTops(NailPointLinker& linker, NailLinkerCachedStorage& storage, qnvFieldWorkpiece& stock,
                    std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1)
{
    std::vector<NailPointReference>& references = linker.references;
    references.clear();
    const Scaling& z = storage.scalings.Get(2);
    const float floorBase = z.origin - storage.offsets.Get(2);
    const std::size_t nj = std::size_t(std::max(j1 - j0, 0));
    std::vector<std::int32_t>& tops = storage.columnTops;
    tops.assign(std::size_t(std::max(i1 - i0, 0)) * nj, -1);
    // At most one top per column: made in place in a vector of one per
    // column, cut to the tops made at the end.
    references.resize(tops.size());
    NailPointReference* const made = references.data();
    std::int32_t count = 0;
    // Sections of normal Y link slots 0 and 2 (x neighbours), those of
    // normal X slots 1 and 3 (y neighbours); a section reaching the last
    // Z cell of the range stays unlinked. Each top links back to the tops
    // before it in x and in y as it is made.
    const std::int32_t kLo = linker.ranges[2].begin, kHi = linker.ranges[2].end - 1;
    // Neighbouring tops mostly lie in one cell: a top between the nodes of
    // the last cell found is in it. The floor search's first guess is then
    // that cell or one of its neighbours, which it settles to the same index,
    // while the quotient rounds by less than a cell: a base and an index
    // small against the spacing, the index not negative (truncation).
    const bool exact = z.spacing > 0.0f && std::fabs(floorBase) < static_cast<float>(kExactCells) * z.spacing;
    std::int32_t lastCell = 0;
    float cellLo = std::numeric_limits<float>::quiet_NaN(), cellHi = cellLo;
    // The height field holds its columns along x first: a step in y is a
    // step of one row of elements.
    qnvHeightField2d& heights = stock.GetHeightField();
    const std::ptrdiff_t rowStep = heights.GetCountX();
    for (std::int32_t i = i0; i < i1 && j0 < j1; ++i)
    {
        std::int32_t* row = tops.data() + std::size_t(i - i0) * nj;
        const std::int32_t* before = i > i0 ? row - nj : nullptr;
        qnvSurfaceElement* column = &heights.At(i, j0) - rowStep;
        for (std::int32_t j = j0; j < j1; ++j)
        {
            column += rowStep;
            qnvSurfaceElement& top = *column;
            if (!(top.height > 0.0f))
                continue;
            if (!(cellLo <= top.height && top.height < cellHi))
            {
                lastCell = Scaling::GetFloorIndex(top.height, z.spacing, floorBase);
                if (exact && lastCell >= 0 && lastCell < kExactCells)
                {
                    cellLo = floorBase + static_cast<float>(lastCell) * z.spacing;
                    cellHi = floorBase + static_cast<float>(lastCell + 1) * z.spacing;
                }
                else
                    cellLo = cellHi = std::numeric_limits<float>::quiet_NaN();
            }
            const std::size_t at = std::size_t(j - j0);
            const std::int32_t index = count++;
            row[at] = index;
            NailPointReference& p = made[index];
            p.cell[0] = i;
            p.cell[1] = j;
            p.cell[2] = lastCell;
            p.direction = 2;
            p.element = &top;
            p.indexOnNail = 1;
            p.vectorIndex = index;
            if (lastCell < kLo || lastCell >= kHi)
                continue;
            if (before != nullptr && before[at] >= 0)
            {
                NailPointReference& q = made[before[at]];
                if (q.cell[2] == lastCell)
                {
                    q.links[0] = &p;
                    p.links[2] = &q;
                }
            }
            if (at > 0 && row[at - 1] >= 0)
            {
                NailPointReference& q = made[row[at - 1]];
                if (q.cell[2] == lastCell)
                {
                    q.links[1] = &p;
                    p.links[3] = &q;
                }
            }
        }
    }
    references.resize(static_cast<std::size_t>(count));
}

void LinkNails(NailPointLinker& linker, qnvUniformNailModelAdapter<qnvFieldWorkpiece>& adapter,
               qnvFieldWorkpiece& stock)
{
    NailLinkerCachedStorage& storage = PrepareStorage(linker, adapter);
    {
        const CellRange& r = linker.ranges;
        const qnvHeightField2d& field = stock.GetHeightField();
        const std::int32_t i0 = std::max(r[0].begin, 0), i1 = std::min(r[0].end, field.GetCountX());
        const std::int32_t j0 = std::max(r[1].begin, 0), j1 = std::min(r[1].end, field.GetCountY());
        const qnvNailGridView& view = adapter.views.z;
        // The section scan stays for its warnings on odd sections, and
        // for tops outside the view, where it throws.
        if (view.source == &stock && i1 <= view.first.count && j1 <= view.second.count &&
            !qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        {
            LinkColumnTops(linker, storage, stock, i0, i1, j0, j1);
            return;
        }
    }
    linker.references.clear();
    const qnvHeightField2d& field = stock.GetHeightField();
    const Scaling& z = storage.scalings.Get(2);
    const float floorBase = z.origin - storage.offsets.Get(2);
    const CellRange& r = linker.ranges;
    for (std::int32_t i = std::max(r[0].begin, 0); i < std::min(r[0].end, field.GetCountX()); ++i)
        for (std::int32_t j = std::max(r[1].begin, 0); j < std::min(r[1].end, field.GetCountY()); ++j)
        {
            if (!(field.GetHeight(i, j) > 0.0f))
                continue;
            const qnvSurfaceElementList* nail = adapter.GetNail(2, i, j);
            if (nail->size() != 2)
                throw misc::qnException(
                    0, L"Cannot get nailpoint-reference for 3axis model, when nail is empty!");
            NailPointReference reference;
            SetColumnTop(reference, stock.GetNail(i, j), i, j, z, floorBase,
                         static_cast<std::int32_t>(linker.references.size()));
            AddReference(linker.references, reference);
        }
    storage.buckets.resize(linker.references.size());
    if (linker.references.empty())
    {
        storage.sectionGrid.Clear();
        return;
    }
    InsertAll(linker, storage);
    MarkSections(linker);
    const auto noHeal = [](const SectionEntry&, const std::int32_t*, int, SectionGrid&, NailPointSet&)
    { return true; };
    LinkSections(linker, storage, HealMode::None, noHeal, false, nullptr);
    EmptySet(linker, storage);
}
qnvSurfaceElementList& OwnNail(NailPointReference& r)
{
    if (r.nail == nullptr)
        throw misc::qnException(0, L"Unexpected 0 pointer in UniqueNailCreator<qnvRotationalField>!");
    return *r.nail;
}

void LinkNails(NailPointLinker& linker, const qnvUniformNailModelAdapter<qnvRotationalField>& adapter,
               qnvMoveListView* moveContext)
{
    NailLinkerCachedStorage& storage = PrepareStorage(linker, adapter);
    CollectNailPoints(linker, adapter, storage.scalings);
    storage.buckets.resize(linker.references.size());
    if (linker.references.empty())
    {
        storage.sectionGrid.Clear();
        return;
    }
    InsertAll(linker, storage);
    MarkSections(linker);
    const auto heal = [&](const SectionEntry& entry, const std::int32_t cell[3], int normal,
                          SectionGrid& grid, NailPointSet& set) {
        return HealSectionLocally(entry, cell, normal, grid, set, storage.scalings, storage.offsets, adapter);
    };
    LinkSections(linker, storage, HealMode::Lenient, heal, true, moveContext);
    NailPointSet set(storage.buckets);
    if (linker.walkFlags[1])
        detail::WalkAroundNailBorder(adapter, linker, 1, set, storage.scalings, storage.offsets);
    EmptySet(linker, storage);
}
} // namespace

// ---------------------------------------------------------------- section grid

void SectionGrid::Reset(const CellRange& ranges)
{
    const std::uint64_t nx = std::uint64_t(std::max<std::int64_t>(ranges[0].GetSize(), 0) + 2);
    const std::uint64_t ny = std::uint64_t(std::max<std::int64_t>(ranges[1].GetSize(), 0) + 2);
    const std::uint64_t nz = std::uint64_t(std::max<std::int64_t>(ranges[2].GetSize(), 0) + 2);
    const std::size_t size = static_cast<std::size_t>(nx * ny * nz * 3u);
    // Only entries marked since the last Reset can be set (an unmarking
    // lowers only marked ones): clearing those clears the grid whatever its
    // counts were, so a change of counts (the short last sub-volume of an
    // axis) writes only the entries it adds.
    for (std::size_t w = 0; w < touched.size(); ++w)
    {
        for (std::uint64_t bits = touched[w]; bits != 0; bits &= bits - 1)
            entries[w * 64u + std::size_t(__builtin_ctzll(bits))] = SectionEntry();
        touched[w] = 0;
    }
    // Both arrays are clear here: growing takes the spare when it is
    // larger, shrinking keeps the larger one aside.
    if (entries.size() < size ? spareEntries.size() > entries.size()
                              : entries.size() > size && spareEntries.size() < entries.size())
        entries.swap(spareEntries);
    entries.resize(size, SectionEntry());
    touched.resize((size + 63u) / 64u, 0u);
    countX = nx;
    countY = ny;
    countZ = nz;
    reciprocalOfZ = nz;
    reciprocalOfY = ny;
    reciprocalZ = ~std::uint64_t(0) / nz;
    reciprocalY = ~std::uint64_t(0) / ny;
    x0 = ranges[0].begin - 1;
    y0 = ranges[1].begin - 1;
    z0 = ranges[2].begin - 1;
}

void SectionGrid::Clear()
{
    countX = countY = countZ = 0;
    reciprocalZ = reciprocalY = reciprocalOfZ = reciprocalOfY = 0;
    x0 = y0 = z0 = 0;
    for (std::size_t w = 0; w < touched.size(); ++w)
        for (std::uint64_t bits = touched[w]; bits != 0; bits &= bits - 1)
            entries[w * 64u + std::size_t(__builtin_ctzll(bits))] = SectionEntry();
    if (spareEntries.size() < entries.size())
        spareEntries.swap(entries);
    entries.clear();
    touched.clear();
}

void SectionGrid::Decode(std::size_t index, int& normal, std::int32_t cell[3]) const
{
    const std::uint64_t u = index / 3u;
    normal = static_cast<int>(index % 3u);
    if (reciprocalOfZ == countZ && reciprocalOfY == countY && countZ != 0 && countY != 0 &&
        u < (std::uint64_t(1) << 62))
    {
        const std::uint64_t zRows = Quotient(u, countZ, reciprocalZ);
        const std::uint64_t yRows = Quotient(zRows, countY, reciprocalY);
        cell[2] = z0 + static_cast<std::int32_t>(u - zRows * countZ);
        cell[1] = y0 + static_cast<std::int32_t>(zRows - yRows * countY);
        cell[0] = x0 + static_cast<std::int32_t>(yRows < countX ? yRows : yRows % countX);
        return;
    }
    cell[2] = z0 + static_cast<std::int32_t>(u % countZ);
    cell[1] = y0 + static_cast<std::int32_t>((u / countZ) % countY);
    cell[0] = x0 + static_cast<std::int32_t>((u / countZ / countY) % countX);
}

void SectionGrid::Mark(int normal, const std::int32_t cell[3], int edge)
{
    if (!Holds(cell))
        return;
    const std::size_t index = Index(normal, cell);
    SectionEntry& e = entries[index];
    touched[index / 64u] |= std::uint64_t(1) << (index % 64u);
    e.ForgetPoints();
    const std::uint8_t bit = std::uint8_t(1u << edge);
    e.flags = std::uint8_t(e.flags | ((e.flags & bit) != 0 ? SectionEntry::kSecondPoint : bit));
    ++e.count;
}

// ---------------------------------------------------------------- nail-point set

void NailPointSet::Insert(NailPointReference& reference)
{
    NailPointReference*& head = (*m_buckets)[BucketOf(reference.cell, reference.direction)];
    for (NailPointReference* p = head; p != nullptr; p = p->chainLink)
        if (p->HasKey(reference.cell, reference.direction))
        {
            reference.chainLink = p->chainLink;
            p->chainLink = &reference;
            return;
        }
    reference.chainLink = head;
    head = &reference;
}

bool NailPointSet::Erase(NailPointReference& reference)
{
    if (m_buckets->empty())
        return false;
    NailPointReference** link = &(*m_buckets)[BucketOf(reference.cell, reference.direction)];
    for (; *link != nullptr; link = &(*link)->chainLink)
        if (*link == &reference)
        {
            *link = reference.chainLink;
            reference.chainLink = nullptr;
            return true;
        }
    return false;
}

void NailPointSet::Clear(std::vector<NailPointReference>& references)
{
    std::fill(m_buckets->begin(), m_buckets->end(), nullptr);
    for (NailPointReference& r : references)
        r.chainLink = nullptr;
}

// ---------------------------------------------------------------- linker

NailPointLinker::NailPointLinker() : workspace(new NailLinks()) {}

NailPointLinker::NailPointLinker(const NailPointLinker&) : NailPointLinker() {}

NailPointLinker& NailPointLinker::operator=(const NailPointLinker& other)
{
    if (this != &other)
    {
        ranges = CellRange();
        references.clear();
        storage = misc::qnAutoPointer<CachedStorageBase>();
        walkFlags[0] = walkFlags[1] = walkFlags[2] = false;
    }
    return *this;
}

NailPointLinker::~NailPointLinker() = default;

void NailPointLinker::GetNailPointPosition(const NailPointReference& reference, float out[3]) const
{
    const NailLinkerCachedStorage& s = static_cast<const NailLinkerCachedStorage&>(*storage);
    reference.GetPosition(s.scalings, s.offsets, out);
}

NailLinkerCachedStorage& GetCachedStorage(NailPointLinker& linker)
{
    if (linker.storage.IsNull())
        linker.storage =
            misc::qnAutoPointer<NailPointLinker::CachedStorageBase>(new NailLinkerCachedStorage());
    return static_cast<NailLinkerCachedStorage&>(*linker.storage);
}

void MarkSections(NailPointLinker& linker)
{
    SectionGrid& grid = GetCachedStorage(linker).sectionGrid;
    grid.Reset(linker.ranges);
    // detail::MarkPointSections per reference, with SectionOfSlot and the
    // grid's Mark written out: this pass meets every point of every link.
    // A slot's section is the cell's, or the cell one lower along an axis.
    const std::uint64_t count[3] = {grid.countX, grid.countY, grid.countZ};
    const std::uint64_t stride[3] = {grid.countY * grid.countZ * 3u, grid.countZ * 3u, 3u};
    const std::int64_t origin[3] = {grid.x0, grid.y0, grid.z0};
    SectionEntry* const entries = grid.entries.data();
    std::uint64_t* const touched = grid.touched.data();
    // The reference index times 4 must fit the record; beyond, no entry
    // records its points.
    const bool record = linker.references.size() < (std::size_t(1) << 30);
    const auto mark = [entries, touched](std::uint64_t index, int slot, std::uint32_t tag)
    { MarkEntry(entries, touched, index, slot, tag); };
    std::uint32_t next = 0;
    for (const NailPointReference& r : linker.references)
    {
        const std::uint32_t tag = record ? next : SectionEntry::kNoPoint;
        next += 4u;
        std::uint64_t at[3];
        // A cell below the origin wraps to far above the count.
        for (int a = 0; a < 3; ++a)
            at[a] = std::uint64_t(std::int64_t(r.cell[a]) - origin[a]);
        const bool held = (at[0] < count[0]) & (at[1] < count[1]) & (at[2] < count[2]);
        const int along = (r.direction + 1) % 3, across = along == 2 ? 0 : along + 1;
        const std::uint64_t cell = at[0] * stride[0] + at[1] * stride[1] + at[2] * stride[2];
        if (held && at[along] > 0 && at[across] > 0)
        {
            // Inside the grid's edge: the four sections by their offsets.
            mark(cell + std::uint64_t(across), 0, tag);
            mark(cell + std::uint64_t(along), 1, tag);
            mark(cell - stride[along] + std::uint64_t(across), 2, tag);
            mark(cell - stride[across] + std::uint64_t(along), 3, tag);
            continue;
        }
        for (int slot = 0; slot < 4; ++slot)
        {
            const int normal = slot % 2 == 0 ? across : along;
            const int lower = slot == 2 ? along : slot == 3 ? across : -1;
            std::size_t index = 0;
            if (held && (lower < 0 || at[lower] > 0))
                index =
                    static_cast<std::size_t>(cell - (lower < 0 ? 0u : stride[lower]) + std::uint64_t(normal));
            else
            {
                // Near the grid's edge: the section as it is, tested whole.
                std::int32_t section[3] = {r.cell[0], r.cell[1], r.cell[2]};
                if (lower >= 0)
                    --section[lower];
                if (!grid.Holds(section))
                    continue;
                index = grid.Index(normal, section);
            }
            mark(index, slot, tag);
        }
    }
}

void HealSubVolumeCells(qnvExtFieldWorkpiece& stock, const CellRange& ranges)
{
    const qnvHealLock::Exclusive hold(stock.GetHealLock());
    ResetHealStatistics();
    const float tolerance = stock.GetScaledMaxAbsCoordinate(1.0f);
    const qnvDexelFieldView z = qnvDexelFieldView::CreateForNailDir2(stock);
    const qnvDexelFieldView y = qnvDexelFieldView::CreateForNailDir1(stock);
    const qnvDexelFieldView x = qnvDexelFieldView::CreateForNailDir0(stock);
    qnvDexelFieldCellHealer::HealOn3Ortho::HealNails(ranges, z, y, x, tolerance);
    LogHealStatistics();
}

void FindPointsAroundVertex(const std::int32_t vertex[3], int direction, const NailPointSet& set,
                            NailPointReference*& below, NailPointReference*& above)
{
    below = above = nullptr;
    std::int32_t lower[3] = {vertex[0], vertex[1], vertex[2]};
    --lower[direction];
    const NailPointRun under = set.EqualRange(lower, direction);
    for (NailPointReference* p = under.first; p != under.end; p = p->chainLink)
        if (below == nullptr || p->indexOnNail > below->indexOnNail)
            below = p;
    const NailPointRun over = set.EqualRange(vertex, direction);
    for (NailPointReference* p = over.first; p != over.end; p = p->chainLink)
        if (above == nullptr || p->indexOnNail < above->indexOnNail)
            above = p;
}

bool HealSectionLocally(const SectionEntry&, const std::int32_t cell[3], int normal, SectionGrid& grid,
                        NailPointSet& set, const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets,
                        const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>& adapter,
                        const SurfaceSet& surfaces)
{
    const auto writer = [&surfaces](NailPointReference& r) -> qnvSurfaceElementList&
    { return surfaces.GetNailForWrite(r); };
    return detail::HealSectionLocally(cell, normal, grid, set, scalings, offsets, adapter, writer);
}

bool HealSectionLocally(const SectionEntry&, const std::int32_t cell[3], int normal, SectionGrid& grid,
                        NailPointSet& set, const qnvAxisScalings& scalings, const qnvAxisOffsets& offsets,
                        const qnvUniformNailModelAdapter<qnvRotationalField>& adapter)
{
    return detail::HealSectionLocally(cell, normal, grid, set, scalings, offsets, adapter, OwnNail);
}

void WalkAroundNailBorder(const qnvUniformNailModelAdapter<qnvRotationalField>& adapter,
                          NailPointLinker& linker, int normal, NailPointSet& set)
{
    const NailLinkerCachedStorage& storage = GetCachedStorage(linker);
    detail::WalkAroundNailBorder(adapter, linker, normal, set, storage.scalings, storage.offsets);
}

void WalkAroundNailBorder(const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece>& adapter,
                          NailPointLinker& linker, int normal, NailPointSet& set)
{
    const NailLinkerCachedStorage& storage = GetCachedStorage(linker);
    detail::WalkAroundNailBorder(adapter, linker, normal, set, storage.scalings, storage.offsets);
}

void LinkNailsInSubVolume(NailPointLinker& linker, qnvExtFieldWorkpiece& stock, const CellRange& ranges,
                          qnvMoveListView* moveContext)
{
    linker.ranges = ranges;
    const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece> adapter(stock);
    LinkNails(linker, adapter, stock, moveContext, false);
}

bool LinkNailsInSubVolumeWithoutHealing(NailPointLinker& linker, qnvExtFieldWorkpiece& stock,
                                        const CellRange& ranges, qnvMoveListView* moveContext)
{
    linker.ranges = ranges;
    const qnvUniformNailModelAdapter<qnvExtFieldWorkpiece> adapter(stock);
    return LinkNails(linker, adapter, stock, moveContext, true);
}

void LinkNailsInSubVolume(NailPointLinker& linker, qnvFieldWorkpiece& stock, const CellRange& ranges,
                          qnvMoveListView*)
{
    linker.ranges = ranges;
    qnvUniformNailModelAdapter<qnvFieldWorkpiece> adapter(stock);
    LinkNails(linker, adapter, stock);
}
void LinkNailsInSubVolume(NailPointLinker& linker, qnvRotationalField& field, const CellRange& ranges,
                          qnvMoveListView* moveContext)
{
    linker.ranges = ranges;
    linker.ranges[1] = RangeI(0, 1);
    const qnvUniformNailModelAdapter<qnvRotationalField> adapter(field);
    LinkNails(linker, adapter, moveContext);
}
} // namespace qnvNailNeighbours
} // namespace Ardeval
