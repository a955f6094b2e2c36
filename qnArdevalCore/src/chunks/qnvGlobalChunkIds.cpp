/*
 * Numbers the chunks found in a grid of sub-volumes and keeps those numbers stable from one update
 * to the next. Positive local ids stored in the cells become dense zero-based numbers, these
 * become vertices of a graph, and its connected components become chunks numbered from 1. Lookup
 * vectors are indexed by local id minus one and hold -1 where an id has no chunk. An update
 * compares the old lookup with the new components, lets chunks inherit old numbers, and has the
 * chunk order decide between rivals. That order reads the additional chunk data, which must
 * therefore be built for the current numbering before anything is sorted.
 */
#include <qnArdevalCore/chunks/qnvGlobalChunkIds.h>

#include "qnvChunkDebugLine.h"

#include <misc/qnException.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/connected_components.hpp>

#include <algorithm>
#include <iterator>

namespace Ardeval
{
namespace
{

// The ranges are half-open, so an axis with begin at or past end yields no call. The last axis
// runs fastest; CreateGlobalIds hands out its numbers in this order, so changing the nesting
// changes the dense numbering.
template <typename F> void ForEachSubVolume(const ChunkIndexRegion& region, F&& f)
{
    for (std::int32_t i = region[0].begin; i < region[0].end; ++i)
        for (std::int32_t j = region[1].begin; j < region[1].end; ++j)
            for (std::int32_t k = region[2].begin; k < region[2].end; ++k)
                f(i, j, k);
}

// Cuts each axis to [0, count). With a count of 5, [-2, 9) becomes [0, 5), while [7, 9) becomes
// [7, 5), which ForEachSubVolume treats as empty. A region wholly outside the grid therefore needs
// no extra test.
ChunkIndexRegion ClampToGrid(const ChunkIndexRegion& region, const ChunkSubVolumeGrid& grid)
{
    ChunkIndexRegion r = region;
    for (int a = 0; a < 3; ++a)
    {
        RangeI& axis = r[static_cast<std::size_t>(a)];
        axis.begin = std::max(axis.begin, 0);
        axis.end = std::min(axis.end, grid.axes.Get(a).count);
    }
    return r;
}
} // namespace

ChunkIndexRegion WholeGridRegion(const ChunkSubVolumeGrid& grid)
{
    return {RangeI(0, grid.axes.Get(0).count), RangeI(0, grid.axes.Get(1).count),
            RangeI(0, grid.axes.Get(2).count)};
}

namespace qnvIncrementalChunkDetection3Ortho
{
// Writes a consecutive number for each local id found in the region to dense[id - 1]. If the cells
// list ids 3 and then 1, dense becomes {1, fill, 0} and counter ends at 2. An id met again takes
// the later number while the counter still advances, so counter is a bound above all stored
// numbers.
void CreateGlobalIds(const ChunkIndexRegion& region, const ChunkSubVolumeGrid& grid, std::int64_t fill,
                     std::vector<std::int64_t>& dense, std::int64_t& counter)
{
    dense.clear();
    counter = 0;
    ForEachSubVolume(ClampToGrid(region, grid),
                     [&](std::int32_t i, std::int32_t j, std::int32_t k)
                     {
                         for (std::int32_t c : grid(i, j, k).localIds)
                         {
                             // Ids start at 1, and both the size test and the subscript c - 1
                             // below depend on that. Zero and negative ids are reported and
                             // skipped without using up a number.
                             if (c <= 0)
                             {
                                 QNV_CHUNK_DETECTION_LINE(2976, L"Unexpected uninitialized id found in "
                                                                L"qnvIncrementalChunkDetection3Ortho::CreateGlobalIds");
                                 continue;
                             }
                             // Grows only as far as the largest id seen. Slots opened on the way
                             // hold fill, which later marks an id that no visited cell carries.
                             if (dense.size() < static_cast<std::size_t>(c))
                                 dense.resize(static_cast<std::size_t>(c), fill);
                             dense[static_cast<std::size_t>(c - 1)] = counter++;
                         }
                     });
}

// Joins the dense numbers that are linked by cell connections and writes a zero-based component
// number for each one. The dense and fill arguments must come from the same CreateGlobalIds run as
// n, because the dense values serve directly as vertex indices.
void FindConnectedChunks(std::int64_t n, const ChunkIndexRegion& region, const ChunkSubVolumeGrid& grid,
                         const std::vector<std::int64_t>& dense, std::int64_t fill,
                         std::vector<std::int32_t>& component, std::int32_t& count)
{
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    // All n vertices exist before the first edge is added, so a chunk without connections still
    // forms a component of its own.
    Graph graph(static_cast<std::size_t>(n));
    const ChunkIndexRegion r = ClampToGrid(region, grid);
    const std::uint64_t s = dense.size();
    ForEachSubVolume(
        r,
        [&](std::int32_t i, std::int32_t j, std::int32_t k)
        {
            const std::int32_t index[3] = {i, j, k};
            const ChunkSubVolume& cell = grid(i, j, k);
            for (int d = 0; d < 3; ++d)
            {
                // Connections along axis d count only for cells past the first layer of the
                // clamped region on that axis. A region one cell thick along d therefore adds no
                // edges for d.
                if (index[d] == r[static_cast<std::size_t>(d)].begin)
                    continue;
                for (const auto& pair : cell.record.connections[d])
                {
                    // Zero or negative ids wrap to huge unsigned values: id 0 gives 2^64 - 1. The
                    // single comparison with the size then rejects them together with ids that are
                    // too large.
                    const std::uint64_t a = static_cast<std::uint64_t>(static_cast<std::int64_t>(pair.first) - 1);
                    const std::uint64_t b = static_cast<std::uint64_t>(static_cast<std::int64_t>(pair.second) - 1);
                    if (a >= s)
                    {
                        QNV_CHUNK_DETECTION_LINE(3029, L"Warning: index " << a << L" bigger than size " << s);
                        continue;
                    }
                    if (b >= s)
                    {
                        QNV_CHUNK_DETECTION_LINE(3034, L"Warning: index " << b << L" bigger than size " << s);
                        continue;
                    }
                    const std::int64_t u = dense[a], v = dense[b];
                    // The slot exists but holds fill, so no cell of this region listed the id. It
                    // has no vertex to connect.
                    if (u == fill)
                    {
                        QNV_CHUNK_DETECTION_LINE(3041, L"Invalid position in "
                                                       L"qnvIncrementalChunkDetection3Ortho::FindConnectedChunks: "
                                                           << static_cast<std::uint64_t>(u));
                        continue;
                    }
                    if (v == fill)
                    {
                        QNV_CHUNK_DETECTION_LINE(3046, L"Invalid position in "
                                                       L"qnvIncrementalChunkDetection3Ortho::FindConnectedChunks: "
                                                           << static_cast<std::uint64_t>(v));
                        continue;
                    }
                    // With vecS storage a vertex descriptor is a plain index, so the vertex count
                    // must exceed the larger end of the edge. Numbers from CreateGlobalIds lie
                    // below n, and for them the loop adds nothing.
                    const std::size_t need = static_cast<std::size_t>(std::max(u, v)) + 1;
                    while (boost::num_vertices(graph) < need)
                        boost::add_vertex(graph);
                    boost::add_edge(static_cast<std::size_t>(u), static_cast<std::size_t>(v), graph);
                }
            }
        });
    component.clear();
    // Without reduction the component vector stays empty. MapLocalIdsToChunks tests the same
    // switch and then does not read it; the two tests must stay in step, or it would index an
    // empty vector.
    if (!qnvEngineDebug::GetInstance()->m_ReduceChunks.value)
    {
        count = static_cast<std::int32_t>(n);
        return;
    }
    component.assign(static_cast<std::size_t>(n) + 1, 0);
    count = boost::num_vertices(graph) == 0 ? 0 : static_cast<std::int32_t>(boost::connected_components(graph, component.data()));
}

// Runs the whole chain for one region and fills rangeChunks, indexed by local id minus one. With
// local ids 1, 2, 3 met in that order, a link between 1 and 3 and reduction switched on, dense is
// {0, 1, 2}, the components are {0, 1, 0}, rangeChunks is {1, 2, 1} and count is 2.
void ComputeRangeChunks(const ChunkSubVolumeGrid& grid, const ChunkIndexRegion& region, std::int32_t& count,
                        std::vector<std::int32_t>& rangeChunks)
{
    count = 0;
    rangeChunks.clear();
    std::vector<std::int64_t> dense;
    std::int64_t n = 0;
    CreateGlobalIds(region, grid, -1, dense, n);
    // No id was found in the region, so count stays 0 and rangeChunks stays empty.
    if (n == 0)
        return;
    std::vector<std::int32_t> component;
    FindConnectedChunks(n, region, grid, dense, -1, component, count);
    MapLocalIdsToChunks(dense, -1, component, rangeChunks, count);
}
} // namespace qnvIncrementalChunkDetection3Ortho

// Translates dense numbers into chunk numbers from 1 upwards. With reduction on, component must
// have an entry for every dense value other than fill, and count is left as the caller passed it.
void MapLocalIdsToChunks(const std::vector<std::int64_t>& dense, std::int64_t fill,
                         const std::vector<std::int32_t>& component, std::vector<std::int32_t>& rangeChunks,
                         std::int32_t& count)
{
    rangeChunks.assign(dense.size(), -1);
    if (!qnvEngineDebug::GetInstance()->m_ReduceChunks.value)
    {
        // Every slot becomes its own chunk, including slots that hold fill, and count is replaced
        // to match. Three slots give {1, 2, 3} and a count of 3.
        count = static_cast<std::int32_t>(rangeChunks.size());
        for (std::size_t k = 0; k < rangeChunks.size(); ++k)
            rangeChunks[k] = static_cast<std::int32_t>(k) + 1;
        return;
    }
    for (std::size_t k = 0; k < dense.size(); ++k)
        if (dense[k] != fill)
            rangeChunks[k] = component[static_cast<std::size_t>(dense[k])] + 1;
}

// Sorts the local ids of a change into three groups. With removed {1, 2, 3} and added {2, 3, 4},
// newOnly is {4}, vanishedOnly is {1} and remaining is {2, 3}; an id in both inputs was rewritten
// rather than created or lost.
void SplitLocalIdChanges(const LocalIdHashSet& removed, const LocalIdHashSet& added, std::set<std::int32_t>& newOnly,
                         std::set<std::int32_t>& vanishedOnly, std::set<std::int32_t>& remaining)
{
    newOnly.clear();
    vanishedOnly.clear();
    remaining.clear();
    // The set algorithms below need sorted input, which a hash set does not give, so both inputs
    // are copied into ordered sets first.
    const std::set<std::int32_t> r(removed.begin(), removed.end()), a(added.begin(), added.end());
    std::set_difference(a.begin(), a.end(), r.begin(), r.end(), std::inserter(newOnly, newOnly.end()));
    std::set_difference(r.begin(), r.end(), a.begin(), a.end(), std::inserter(vanishedOnly, vanishedOnly.end()));
    std::set_intersection(r.begin(), r.end(), a.begin(), a.end(), std::inserter(remaining, remaining.end()));
}

// Links old and new chunks through the local ids that exist on both sides. With before {1, 1},
// after {1, 2} and remaining {1, 2}, forward is {1: {1, 2}} and backward is {1: {1}, 2: {1}},
// which describes a split. The maps are only added to, so earlier content stays in them.
void ComputeMappingsBetweenGlobals(const std::vector<std::int32_t>& before, const std::vector<std::int32_t>& after,
                                   const std::set<std::int32_t>& remaining, RangeChunkMap& forward,
                                   RangeChunkMap& backward)
{
    for (std::int32_t b : remaining)
    {
        const std::int64_t index = static_cast<std::int64_t>(b) - 1;
        if (index < 0)
        {
            QNV_CHUNK_DETECTION_LINE(546, L"Warning: unexpected negative index in ComputeMappingsBetweenGlobals!");
            continue;
        }
        if (static_cast<std::size_t>(index) >= before.size())
        {
            QNV_CHUNK_DETECTION_LINE(552,
                                     L"Warning: remainingId cannot be mapped using previous local to global!");
            continue;
        }
        const std::int32_t c = before[static_cast<std::size_t>(index)];
        // An id past the end of the new lookup counts as having no chunk. The pair is still
        // recorded, so -1 can occur as a value in forward and as a key in backward.
        const std::int32_t d =
            static_cast<std::size_t>(index) < after.size() ? after[static_cast<std::size_t>(index)] : -1;
        forward[c].insert(d);
        backward[d].insert(c);
    }
}

namespace
{
// Reads a lookup by its one-based id. The lower bound is tested first, so id - 1 is never negative
// when it is cast to an unsigned type.
std::int32_t EntryOr(const std::vector<std::int32_t>& v, std::int32_t id)
{
    return id >= 1 && static_cast<std::size_t>(id - 1) < v.size() ? v[static_cast<std::size_t>(id - 1)] : -1;
}
} // namespace

// Turns the two maps into chunk events. An old chunk without successors has vanished; one with
// several is continued by the smallest, and the others count as added. With forward {1: {1, 2}},
// chunk 1 continues as 1 and chunk 2 is added. The three outputs are not cleared here.
void ClassifyRangeChunks(const LocalIdHashSet& removed, const std::vector<std::int32_t>& before,
                         const std::vector<std::int32_t>& after, const std::set<std::int32_t>& newOnly,
                         const RangeChunkMap& forward, const RangeChunkMap& backward,
                         std::set<std::int32_t>& vanished, std::set<std::int32_t>& added,
                         std::map<std::int32_t, std::int32_t>& continued)
{
    const std::set<std::int32_t> ordered(removed.begin(), removed.end());
    for (std::int32_t x : ordered)
    {
        if (x < 1)
            continue;
        const std::int32_t d = EntryOr(before, x);
        const auto f = forward.find(d);
        if (f == forward.end() || f->second.empty())
        {
            vanished.insert(d);
            continue;
        }
        // Several removed ids can belong to the same old chunk. Repeating the step changes
        // nothing, because the successor set is ordered and emplace leaves an existing entry
        // alone.
        continued.emplace(d, *f->second.begin());
        for (auto e = std::next(f->second.begin()); e != f->second.end(); ++e)
            added.insert(*e);
    }
    // Chunks made purely of new ids have no entry in forward and would be missed above. An empty
    // backward entry shows that no earlier chunk leads to them.
    for (std::int32_t y : newOnly)
    {
        if (y < 1)
            continue;
        const std::int32_t g = EntryOr(after, y);
        const auto b = backward.find(g);
        if (b == backward.end() || b->second.empty())
            added.insert(g);
    }
}

// Gathers, for each current chunk, the global ids its local ids had before. With components {1, 1,
// 2}, previousLookup {5, 7, -1} and no new ids, previousIds is {1: {5, 7}} and unmatched is {2}.
// Each chunk ends up in exactly one of the two outputs.
void CollectPreviousGlobalIds(const std::vector<std::int32_t>& components,
                              const std::vector<std::int32_t>& previousLookup,
                              const std::set<std::int32_t>& newOnly,
                              std::map<std::int32_t, std::set<std::int32_t>>& previousIds,
                              std::set<std::int32_t>& unmatched)
{
    previousIds.clear();
    unmatched.clear();
    std::set<std::int32_t> chunks;
    for (std::size_t i = 0; i < components.size(); ++i)
    {
        const std::int32_t comp = components[i];
        if (comp == -1)
            continue;
        chunks.insert(comp);
        const std::int32_t k = static_cast<std::int32_t>(i) + 1;
        // The previous lookup may be shorter than the components. An id in newOnly does not count
        // as history even if its slot holds an old value, because that value belonged to an
        // earlier use of the id.
        const std::int32_t prev = i < previousLookup.size() ? previousLookup[i] : -1;
        if (prev != -1 && newOnly.count(k) == 0)
            previousIds[comp].insert(prev);
    }
    for (std::int32_t c : chunks)
        if (previousIds.count(c) == 0)
            unmatched.insert(c);
}

namespace
{
// Sorted by the chunk order and reversed: the chunk the order puts last first.
std::vector<std::int32_t> ServingOrder(std::vector<std::int32_t> chunks, const ChunkComparator& order)
{
    // std::sort takes its comparator by value. The lambda carries only a reference, so a derived
    // order is not sliced down to its base.
    std::sort(chunks.begin(), chunks.end(),
              [&order](std::int32_t a, std::int32_t b) { return order(a, b); });
    std::reverse(chunks.begin(), chunks.end());
    return chunks;
}
} // namespace

// Gives each chunk a distinct final id, inherited where possible. Take previousIds {1: {2, 5}, 2:
// {2}} with chunk 2 served first: chunk 2 keeps id 2, and chunk 1 finds its smallest id taken,
// does not try 5, and gets the fresh id 3.
std::map<std::int32_t, std::int32_t>
AssignPersistentGlobalIds(const std::map<std::int32_t, std::set<std::int32_t>>& previousIds,
                          std::set<std::int32_t> unmatched, const ChunkComparator& order)
{
    std::map<std::int32_t, std::int32_t> finalIds;
    std::vector<std::int32_t> withPrevious;
    // Chunks with an empty history are moved to unmatched here, because the loop below
    // dereferences the first element of each set.
    for (const auto& entry : previousIds)
        if (!entry.second.empty())
            withPrevious.push_back(entry.first);
        else
            unmatched.insert(entry.first);
    std::set<std::int32_t> claimed;
    std::int32_t largest = 0;
    for (std::int32_t chunk : ServingOrder(withPrevious, order))
    {
        const std::int32_t smallest = *previousIds.at(chunk).begin();
        // The insertion is also the test: it fails when a chunk served earlier has claimed this
        // id. The loser is then numbered along with the unmatched chunks.
        if (claimed.insert(smallest).second)
        {
            finalIds[chunk] = smallest;
            largest = std::max(largest, smallest);
        }
        else
            unmatched.insert(chunk);
    }
    // Fresh ids begin above the largest claimed one and so cannot collide with an inherited id. If
    // nothing was claimed they begin at 1.
    std::int32_t next = largest + 1;
    for (std::int32_t chunk : ServingOrder(std::vector<std::int32_t>(unmatched.begin(), unmatched.end()), order))
        finalIds[chunk] = next++;
    return finalIds;
}

// Brings lookup and global up to date after a change. Chunks are recomputed over the whole grid,
// receive provisional numbers, and are then renamed to persistent ids. The `after` argument must
// hold the chunks computed for `region`, since it may be used in place of a new computation.
void UpdateGlobalIds(const ChunkSubVolumeGrid& grid, const ChunkIndexRegion& region, const LocalChunkRecords& local,
                     std::vector<std::int32_t>& lookup, GlobalChunkRecords& global,
                     const std::set<std::int32_t>& newOnly, const std::vector<std::int32_t>& after,
                     bool localChanged)
{
    if (!localChanged)
    {
        // With the local ids unchanged the numbering stands, and only the data derived from the
        // local records is refreshed.
        BuildAdditionalChunkData(local, lookup, global);
        return;
    }
    const std::vector<std::int32_t> previous = lookup;
    const ChunkIndexRegion whole = WholeGridRegion(grid);
    const ChunkIndexRegion clamped = ClampToGrid(region, grid);
    std::vector<std::int32_t> components;
    // A region covering the whole grid has already produced the full result. A smaller region
    // cannot show connections that run outside it, so the entire grid is evaluated.
    if (clamped == whole)
        components = after;
    else
    {
        std::int32_t count = 0;
        qnvIncrementalChunkDetection3Ortho::ComputeRangeChunks(grid, whole, count, components);
    }
    // The first of two builds. The comparator below looks chunks up in global by their provisional
    // numbers, so global must keep this state until AssignPersistentGlobalIds has returned.
    BuildAdditionalChunkData(local, components, global);
    const ChunkComparatorByGlobalAdditionalData order(&global);
    std::map<std::int32_t, std::set<std::int32_t>> previousIds;
    std::set<std::int32_t> unmatched;
    CollectPreviousGlobalIds(components, previous, newOnly, previousIds, unmatched);
    const std::map<std::int32_t, std::int32_t> finalIds = AssignPersistentGlobalIds(previousIds, unmatched, order);
    // CollectPreviousGlobalIds puts every chunk other than -1 into one of its outputs, and both
    // receive final ids, so at() finds each number.
    for (std::int32_t& c : components)
        if (c != -1)
            c = finalIds.at(c);
    lookup = components;
    // Global is still keyed by the provisional numbers and is rebuilt under the final ones.
    BuildAdditionalChunkData(local, lookup, global);
}

// Renames the chunks to 1, 2, 3 and so on in serving order and returns the map from old to new.
// With lookup {7, -1, 4} and an order that puts 4 last, 4 becomes 1 and 7 becomes 2, which leaves
// {2, -1, 1}.
std::map<std::int32_t, std::int32_t> RenumberChunksSequentially(const ChunkComparator& order,
                                                                std::vector<std::int32_t>& lookup)
{
    std::map<std::int32_t, std::set<std::int32_t>> previousIds;
    std::set<std::int32_t> unmatched;
    std::set<std::int32_t> allNew;
    for (std::size_t i = 0; i < lookup.size(); ++i)
        allNew.insert(static_cast<std::int32_t>(i) + 1);
    // An empty previous lookup together with every id marked as new leaves no chunk any history.
    // All of them are unmatched and numbered from 1.
    CollectPreviousGlobalIds(lookup, {}, allNew, previousIds, unmatched);
    const std::map<std::int32_t, std::int32_t> finalIds = AssignPersistentGlobalIds(previousIds, unmatched, order);
    for (std::int32_t& c : lookup)
        if (c != -1)
            c = finalIds.at(c);
    return finalIds;
}

// The data is built once under the old numbers, because the order reads it, and once more after
// the renaming.
void RenumberGlobalChunks(const LocalChunkRecords& local, std::vector<std::int32_t>& lookup,
                          GlobalChunkRecords& global, std::int32_t& defaultGlobalId)
{
    BuildAdditionalChunkData(local, lookup, global);
    const ChunkComparatorByGlobalAdditionalData order(&global);
    const std::map<std::int32_t, std::int32_t> map = RenumberChunksSequentially(order, lookup);
    // The default id follows its chunk to the new number. If no lookup entry uses it, the map has
    // no entry and the value stays as it was.
    const auto d = map.find(defaultGlobalId);
    if (d != map.end())
        defaultGlobalId = d->second;
    BuildAdditionalChunkData(local, lookup, global);
}

// Returns the distinct ids in rising order, without -1. Ids {3, -1, 1, 3} with extra 2 give {1, 2,
// 3}.
std::vector<std::int32_t> GetSortedChunkIds(const std::vector<std::int32_t>& ids, std::int32_t extra)
{
    std::vector<std::int32_t> out;
    out.reserve(ids.size() + 1);
    for (std::int32_t id : ids)
        if (id != -1)
            out.push_back(id);
    if (extra != -1)
        out.push_back(extra);
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Derives the allocator state from the used slots. For {5, -1, 2, -1} the highest used local id is
// 3, the only gap below it is 2, and the allocator is reset with free set {2} and 4. An empty
// lookup gives no free ids and 1.
void ResetIdAllocatorFromLookup(const std::vector<std::int32_t>& lookup, IdAllocator& allocator)
{
    std::int32_t m = 0;
    for (std::size_t i = lookup.size(); i > 0; --i)
        if (lookup[i - 1] != -1)
        {
            m = static_cast<std::int32_t>(i);
            break;
        }
    // Unused slots above m are left out of the set, because the second argument m + 1 already
    // begins at the first of them.
    std::set<std::int32_t> free;
    for (std::int32_t k = 1; k < m; ++k)
        if (lookup[static_cast<std::size_t>(k - 1)] == -1)
            free.insert(k);
    allocator.Reset(free, m + 1);
}

std::int32_t GetLookupEntry(const std::vector<std::int32_t>& lookup, std::int32_t localId)
{
    return EntryOr(lookup, localId);
}

// Reports the chunk balance so that current equals previous plus added minus removed. The lookup
// is the authority for the current count; the differences are adjusted to it when they disagree,
// unless the debug switch asks for an exception.
ChunkUpdateResult ComputeCurrentChunkResult(const std::wstring& qualifiedName, std::int32_t previous,
                                            std::uint64_t pendingAdded, std::uint64_t pendingRemoved,
                                            std::size_t addedCount, std::size_t vanishedCount,
                                            const std::vector<std::int32_t>& lookup, std::int32_t defaultId)
{
    // A previous count of -1 stands for no earlier result and enters the balance as 0.
    const std::int32_t a = previous == -1 ? 0 : previous;
    std::int32_t added = static_cast<std::int32_t>(pendingAdded + addedCount);
    std::int32_t removed = static_cast<std::int32_t>(pendingRemoved + vanishedCount);
    const std::int32_t count = static_cast<std::int32_t>(GetSortedChunkIds(lookup, defaultId).size());
    if (count != a + added - removed)
    {
        if (qnvEngineDebug::GetInstance()->m_ThrowOnError.value)
            throw misc::qnException(0, misc::qnstring(qualifiedName) +
                                           L": Calculated chunk result differs from result extracted from lookup-table");
        if (count == a)
            added = removed = 0;
        else
        {
            // The sign of h tells which side is short. With previous 3, added 1, removed 0 and
            // count 5, h is 1 and added becomes 2. With previous 3, added 1, removed 1 and count
            // 2, h is -1 and removed becomes 2.
            const std::int32_t h = count + removed - added - a;
            if (h > 0)
            {
                QNV_CHUNK_DETECTION_LINE(1585, L"Bug in Chunk-Detection: chunk-number calculated from diff < "
                                               L"chunk-number retrieved from lookup-table - making up matching "
                                               L"consistent result");
                added = removed + count - a;
            }
            else
            {
                QNV_CHUNK_DETECTION_LINE(1590, L"Bug in Chunk-Detection: chunk-number calculated from diff > "
                                               L"chunk-number retrieved from lookup-table - making up matching "
                                               L"consistent result");
                removed = added + a - count;
            }
        }
    }
    ChunkUpdateResult result;
    result.valid = true;
    result.previous = a;
    result.current = count;
    result.added = added;
    result.removed = removed;
    return result;
}
} // namespace Ardeval
