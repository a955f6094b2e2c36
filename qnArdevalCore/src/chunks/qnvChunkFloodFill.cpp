/*
 * Splits the nail points of a sub-volume into connected pieces, numbers them, and works out which
 * pieces touch across sub-volume faces. FloodFillAndKeepExistingIds needs a linker whose points
 * are already linked; it follows the links, leaves an id per point in work.ids and writes a point
 * count and box per piece to the records. Per-point ids like these feed CollectSubVolumeFaceIds,
 * and CollectFaceConnections pairs the resulting face lists of two neighbours.
 * UpdateFaceConnections repeats that over a range of the grid, so the face lists on both sides
 * must be filled first. AssignIdInFullSubVolume floods nothing and stamps one id straight onto the
 * elements.
 */
#include <qnArdevalCore/chunks/qnvChunkFloodFill.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <algorithm>
#include <tuple>

#include <omp.h>

namespace Ardeval
{
using qnvNailNeighbours::NailPointLinker;
using qnvNailNeighbours::NailPointReference;

// Orders keys by direction, then the three cell indices, then height, so that
// CollectFaceConnections can sort one face and search it. It must stay in step with operator==:
// the search finds the first key not less than the wanted one, and equality then decides whether
// it is the same point.
bool FacePointKey::operator<(const FacePointKey& o) const
{
    return std::tie(direction, cell[0], cell[1], cell[2], height) <
           std::tie(o.direction, o.cell[0], o.cell[1], o.cell[2], o.height);
}

bool FacePointKey::operator==(const FacePointKey& o) const
{
    // Heights are compared exactly, with no tolerance, so two faces share a key where both hold
    // the very same float.
    return direction == o.direction && cell[0] == o.cell[0] && cell[1] == o.cell[1] && cell[2] == o.cell[2] &&
           height == o.height;
}

// Returns true when the id is new to the set. Ids count from 1; zero and below are refused before
// the cast, which would turn a negative id into a huge word index. Id 70 lands in word 2, bit 6.
bool ChunkIdSet::Insert(std::int32_t id)
{
    if (id < 1)
        return false;
    const std::size_t word = static_cast<std::size_t>(id) / 32u;
    // Growing to at least double keeps a run of rising ids from resizing each time; the first term
    // covers an empty bit array and an id far past its end.
    if (word >= m_bits.size())
        m_bits.resize(std::max(word + 1, m_bits.size() * 2), 0u);
    const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(id) % 32u);
    if ((m_bits[word] & bit) != 0)
        return false;
    m_bits[word] |= bit;
    // The list holds each id once, next to its bit, because Clear walks it to find the words to
    // reset.
    m_members.push_back(id);
    return true;
}

void ChunkIdSet::Clear()
{
    // Zeroing whole words is enough, as the other bits set in such a word belong to members too.
    // The cost follows the number of members, not the largest id, and the bit array keeps its size
    // for the next use.
    for (std::int32_t id : m_members)
        m_bits[static_cast<std::size_t>(id) / 32u] = 0u;
    m_members.clear();
}

namespace
{
// One bit per point: index 37 is bit 5 of word 1. The shift binds tighter than the &, so the bit
// is moved down before it is masked. The index must be non-negative and below the point count the
// bits were sized for.
bool IsVisited(const std::vector<std::uint32_t>& visited, std::int32_t index)
{
    const auto i = static_cast<std::uint32_t>(index);
    return (visited[i / 32u] >> (i % 32u) & 1u) != 0;
}

bool HasLinks(const NailPointReference& p)
{
    return p.links[0] != nullptr || p.links[1] != nullptr || p.links[2] != nullptr || p.links[3] != nullptr;
}

// Binary search, so the list must be in ascending order; FloodFillAndKeepExistingIds sorts
// work.oldIds before it asks.
bool Contains(const std::vector<std::int32_t>& sorted, std::int32_t id)
{
    return std::binary_search(sorted.begin(), sorted.end(), id);
}

void DebugLine(const wchar_t* text)
{
    // Chunk detection keeps its debug lines out of parallel regions.
    if (!omp_in_parallel())
        QNV_DEBUG_LINE(text);
}

// The flood's step, inlined into its loop: the stack has room for every
// push (see FloodFillAndKeepExistingIds).
inline bool VisitAndPushLinks(const NailPointReference& point, std::vector<std::uint32_t>& visited,
                              std::int32_t id, std::vector<std::int32_t>& ids,
                              std::vector<const NailPointReference*>& stack)
{
    // Here a point is marked when it is visited, not when it is pushed, so one with two visited
    // neighbours can wait on the stack twice. The bit test makes its second visit return false and
    // leave the id alone.
    const auto index = static_cast<std::uint32_t>(point.vectorIndex);
    std::uint32_t& word = visited[index / 32u];
    const std::uint32_t bit = 1u << (index % 32u);
    if ((word & bit) != 0)
        return false;
    word |= bit;
    ids[index] = id;
    for (const NailPointReference* link : point.links)
        if (link != nullptr && !IsVisited(visited, link->vectorIndex))
            stack.push_back(link);
    return true;
}
} // namespace

namespace qnvChunkFloodFill
{
bool VisitPoint(const NailPointReference& point, std::vector<std::uint32_t>& visited, std::int32_t id,
                std::vector<std::int32_t>& ids, std::vector<const NailPointReference*>& stack)
{
    return VisitAndPushLinks(point, visited, id, ids, stack);
}
} // namespace qnvChunkFloodFill

namespace
{
// Depth first from the start; `onPoint` sees every point the flood visits.
// A point is marked when it is pushed, so that each is pushed once; the
// stack is used as a plain array, grown before a visit could overrun it (a
// visit pushes at most four links). With kRoomForAll the caller has made
// the stack as long as the points, and the growth test goes.
template <bool kRoomForAll = false, typename OnPoint>
std::uint32_t FloodPoints(const NailPointReference& start, std::int32_t id,
                          std::vector<const NailPointReference*>& stack, std::vector<std::uint32_t>& visited,
                          std::vector<std::int32_t>& ids, OnPoint&& onPoint)
{
    // A start that an earlier flood has reached gives a count of 0 and changes nothing, not even
    // the stack's length.
    if (IsVisited(visited, start.vectorIndex))
        return 0;
    // The vector's size is the usable room here, not the fill level; that is kept in top.
    if (stack.size() < 8)
        stack.resize(8);
    // These raw pointers and the room go stale when the stack is resized, so the loop reads base
    // and room anew after it grows the stack. The bits and ids keep their length throughout.
    const NailPointReference** base = stack.data();
    std::size_t top = 0, room = stack.size();
    std::uint32_t* bits = visited.data();
    std::int32_t* idOf = ids.data();
    // Marking, numbering and pushing belong together: a point pushed without its bit could be
    // pushed again by another neighbour, and with kRoomForAll the stack would then overrun.
    const auto mark = [&](const NailPointReference& p)
    {
        const auto index = static_cast<std::uint32_t>(p.vectorIndex);
        bits[index / 32u] |= 1u << (index % 32u);
        idOf[index] = id;
        base[top++] = &p;
    };
    mark(start);
    std::uint32_t count = 1;
    while (top != 0)
    {
        const NailPointReference* p = base[--top];
        // Tested after the pop and before the links are followed, so top + 4 is the highest level
        // this visit can reach. With room 8 and top 5 it might need 9 slots, and the stack grows
        // to 24.
        if (!kRoomForAll && top + 4 > room)
        {
            stack.resize(2 * room + 8);
            base = stack.data();
            room = stack.size();
        }
        for (const NailPointReference* link : p->links)
            if (link != nullptr)
            {
                const auto l = static_cast<std::uint32_t>(link->vectorIndex);
                if ((bits[l / 32u] >> (l % 32u) & 1u) == 0)
                {
                    mark(*link);
                    ++count;
                }
            }
        onPoint(*p);
    }
    return count;
}

// A local chunk of this fill: its record takes its box in one pass over
// the points in array order, which is the order of their nails in memory.
void BeginChunk(FloodFillWorkArea& work, std::int32_t id, std::uint32_t count)
{
    // Chunks, bounds and slotOfId move together: chunk c has its bounds at index c, and slotOfId
    // leads from the id back to c. The box stays open until StoreChunks fills it in.
    LocalChunkInfo info;
    info.id = id;
    info.pointCount = count;
    work.chunks.push_back(info);
    work.bounds.push_back(FloodFillWorkArea::Bounds());
    // The table is indexed by id and grown with slack: id 10 gives 21 entries. Entries of earlier
    // fills stay behind, so a slot means something only for an id begun in this fill.
    if (static_cast<std::size_t>(id) >= work.slotOfId.size())
        work.slotOfId.resize(static_cast<std::size_t>(id) * 2 + 1, 0u);
    work.slotOfId[static_cast<std::size_t>(id)] = static_cast<std::uint32_t>(work.chunks.size() - 1);
}

// A point's position along a grid axis is its cell index times the spacing
// plus the origin, which grows with the index; so the box is kept in cell
// indices and heights and turned into coordinates once per chunk, with the
// linker's own arithmetic (NailPointReference::GetPosition).
// Per nail direction, so that the update takes no branch on it: the box of
// a run of points of one id and one direction, in locals; the direction's
// own cell index is not used later.
struct BoundsRun
{
    std::int32_t id = -1;
    std::int32_t direction = 0;
    // Lows start at the top of the scale and highs at the bottom, so the first Add sets both. An
    // id of -1 stands for a run not yet begun, which Flush drops.
    std::int32_t lo0 = INT32_MAX, lo1 = INT32_MAX, lo2 = INT32_MAX;
    std::int32_t hi0 = INT32_MIN, hi1 = INT32_MIN, hi2 = INT32_MIN;
    float heightLo = 3e38f, heightHi = -3e38f;

    void Add(const NailPointReference& p)
    {
        lo0 = std::min(lo0, p.cell[0]);
        lo1 = std::min(lo1, p.cell[1]);
        lo2 = std::min(lo2, p.cell[2]);
        hi0 = std::max(hi0, p.cell[0]);
        hi1 = std::max(hi1, p.cell[1]);
        hi2 = std::max(hi2, p.cell[2]);
        // A point without an element has no height to give, but its cell indices still widen the
        // box.
        if (p.element != nullptr)
        {
            heightLo = std::min(heightLo, p.element->height);
            heightHi = std::max(heightHi, p.element->height);
        }
    }
    // Merges the run into its chunk's bounds by minimum and maximum, so runs of one id and
    // direction may come in any number and order. BeginChunk must have seen the id before, or
    // slotOfId would lead to the wrong slot.
    void Flush(FloodFillWorkArea& work) const
    {
        if (id < 1)
            return;
        FloodFillWorkArea::Bounds::Direction& d =
            work.bounds[work.slotOfId[static_cast<std::size_t>(id)]].byDirection[direction];
        const std::int32_t lo[3] = {lo0, lo1, lo2}, hi[3] = {hi0, hi1, hi2};
        for (int a = 0; a < 3; ++a)
        {
            d.cellLo[a] = std::min(d.cellLo[a], lo[a]);
            d.cellHi[a] = std::max(d.cellHi[a], hi[a]);
        }
        d.heightLo = std::min(d.heightLo, heightLo);
        d.heightHi = std::max(d.heightHi, heightHi);
    }
    void Restart(FloodFillWorkArea& work, std::int32_t newId, std::int32_t newDirection)
    {
        // The old run is written out under its own id and direction before the reset; the other
        // way round its box would be lost.
        Flush(work);
        *this = BoundsRun();
        id = newId;
        direction = newDirection;
    }
};

// Turns the gathered index and height ranges into one box per chunk and hands the records over.
// linker.storage has to be the cached kind, since the downcast makes no check at run time; with no
// chunks it is not touched.
void StoreChunks(const NailPointLinker& linker, FloodFillWorkArea& work, LocalChunkRecords& records)
{
    if (work.chunks.empty())
        return;
    const auto& storage = static_cast<const qnvNailNeighbours::NailLinkerCachedStorage&>(*linker.storage);
    for (std::size_t c = 0; c < work.chunks.size(); ++c)
    {
        const FloodFillWorkArea::Bounds& b = work.bounds[c];
        float lo[3] = {3e38f, 3e38f, 3e38f}, hi[3] = {-3e38f, -3e38f, -3e38f};
        for (int d = 0; d < 3; ++d)
        {
            const FloodFillWorkArea::Bounds::Direction& r = b.byDirection[d];
            for (int a = 0; a < 3; ++a)
            {
                // Along its own direction a nail point sits at an element's height plus the base
                // offset, and along the other two axes on a grid line. With cellLo 4, spacing 0.5
                // and origin 1 the low coordinate is 3.
                if (a == d)
                {
                    // A low above its high means that no height was gathered for this direction,
                    // and such a range must not reach the box. The cell ranges are tested the same
                    // way.
                    if (r.heightLo <= r.heightHi)
                    {
                        lo[a] = std::min(lo[a], r.heightLo + storage.offsets.Get(a));
                        hi[a] = std::max(hi[a], r.heightHi + storage.offsets.Get(a));
                    }
                    continue;
                }
                const ArdevalUtil::qnFieldCoordinateScaling& s = storage.scalings.Get(a);
                if (r.cellLo[a] <= r.cellHi[a])
                {
                    lo[a] = std::min(lo[a], static_cast<float>(r.cellLo[a]) * s.spacing + s.origin);
                    hi[a] = std::max(hi[a], static_cast<float>(r.cellHi[a]) * s.spacing + s.origin);
                }
            }
        }
        LocalChunkInfo& info = work.chunks[c];
        info.box.min = cadcam::qnTPoint3d<float>(lo[0], lo[1], lo[2]);
        info.box.max = cadcam::qnTPoint3d<float>(hi[0], hi[1], hi[2]);
        // Ids count from 1 and records from 0, so id 1 goes to index 0.
        records.SetData(static_cast<std::int64_t>(info.id) - 1, info);
    }
}
} // namespace

namespace qnvChunkFloodFill
{
// Fills a single piece and grows its box from point positions as they are visited, where
// FloodFillAndKeepExistingIds gathers index ranges instead. If the start was visited before, the
// point count is 0 and no point is added to the box. The bits and ids must already cover the
// linker's points.
LocalChunkInfo Flood(const NailPointReference& start, std::int32_t id, const NailPointLinker& linker,
                     std::vector<const NailPointReference*>& stack, std::vector<std::uint32_t>& visited,
                     std::vector<std::int32_t>& ids)
{
    LocalChunkInfo info;
    info.id = id;
    info.pointCount =
        FloodPoints(start, id, stack, visited, ids,
                    [&](const NailPointReference& p)
                    {
                        float position[3];
                        linker.GetNailPointPosition(p, position);
                        info.box.AddPoint(cadcam::qnTPoint3d<float>(position[0], position[1], position[2]));
                    });
    return info;
}

// Works in two scans: existing ids first claim pieces, then new ids go to what is left while the
// bounds grow. Where owned ids 3 and 5 have merged into one piece, the one met first in array
// order keeps it and the other is never seen, so it can be released. Where id 3 has split in two,
// the first piece met keeps 3 and the second gets a new id. subVolumeIds is rebuilt, whereas
// keptIds, isolated and isolatedCount are added to.
void FloodFillAndKeepExistingIds(const ChunkRangeBox& box, const ChunkSubVolumeIndex3& subVolume,
                                 const NailPointLinker& linker, FloodFillWorkArea& work,
                                 IdAllocator& allocator, const std::vector<std::int32_t>& oldIds,
                                 std::vector<std::int32_t>& subVolumeIds, LocalChunkRecords& records,
                                 ChunkIdSet& keptIds, std::vector<IsolatedNailPoint>& isolated,
                                 std::int32_t& isolatedCount)
{
    const std::vector<NailPointReference>& points = linker.references;
    const std::size_t n = points.size();
    // -1 stands for a point without a chunk. Isolated points keep it, and so do lone points on the
    // end planes of the box.
    work.ids.assign(n, -1);
    // Each point is pushed once: the stack never holds more than n.
    if (work.stack.size() < n + 8)
        work.stack.resize(n + 8);
    // Rounded up to whole words: 33 points need 2.
    work.visited.assign((n + 31u) / 32u, 0u);
    // Sorted and without duplicates, the owned ids can be searched by halving, and each is
    // released at most once.
    work.oldIds.assign(oldIds.begin(), oldIds.end());
    std::sort(work.oldIds.begin(), work.oldIds.end());
    work.oldIds.erase(std::unique(work.oldIds.begin(), work.oldIds.end()), work.oldIds.end());
    work.seenIds.clear();
    work.chunks.clear();
    work.bounds.clear();
    subVolumeIds.clear();
    const auto none = [](const NailPointReference&) {};

    // Ids the points carry stay with the first piece met that carries them,
    // when the sub-volume owned them. Neighbouring points mostly carry the
    // last id met, which is seen already.
    std::int32_t lastSeen = -1;
    for (const NailPointReference& p : points)
    {
        if (p.element == nullptr)
            continue;
        const std::int32_t m = p.element->vertexData.chunkId;
        // The id of an already visited point is not noted as seen, which is how a merged id drops
        // out. A point without links claims nothing here; the second scan decides whether it is
        // isolated.
        if (m == lastSeen || IsVisited(work.visited, p.vectorIndex) || !HasLinks(p))
            continue;
        lastSeen = m;
        // Inserting at the place the search found keeps seenIds sorted. An id gets one chance to
        // claim a piece; further pieces that carry it are left for another owned id or for the
        // second scan.
        const auto at = std::lower_bound(work.seenIds.begin(), work.seenIds.end(), m);
        if (at != work.seenIds.end() && *at == m)
            continue;
        work.seenIds.insert(at, m);
        // Noted even if this sub-volume does not own the id. The set is not cleared here, so ids
        // it held on entry also escape the release below.
        keptIds.Insert(m);
        // An id the sub-volume did not own is not taken over: the piece stays unvisited, open to
        // another owned id it carries or to a new one.
        if (!Contains(work.oldIds, m))
            continue;
        const std::uint32_t count = FloodPoints<true>(p, m, work.stack, work.visited, work.ids, none);
        if (count == 0)
        {
            DebugLine(L"Not expected to find empty chunk in qnvChunkFloodFill::FloodFillAndKeepExistingIds!");
            continue;
        }
        subVolumeIds.push_back(m);
        BeginChunk(work, m, count);
    }

    // Ids no point of the pass carries any more go back, the largest last,
    // so that they come out again from the largest down.
    for (std::int32_t old : work.oldIds)
        if (!keptIds.Contains(old))
            allocator.ReleaseId(old);

    // Every point before the current one has its final id here, so the
    // chunks' bounds grow in the same scan.
    std::int32_t candidate = allocator.AllocateId();
    // A run of points of one id and direction grows a box held in locals;
    // it goes into the chunk's bounds when the run ends.
    BoundsRun run;
    for (const NailPointReference& p : points)
    {
        if (!IsVisited(work.visited, p.vectorIndex))
        {
            if (!HasLinks(p))
            {
                // Lone points on the last plane of an axis are left out: for a range [0, 9) cell 7
                // counts and cell 8 does not.
                if (!(p.cell[0] < box[0].end - 1 && p.cell[1] < box[1].end - 1 && p.cell[2] < box[2].end - 1))
                    continue;
                // The top of a lone 3-axis nail has no nail of its own on
                // which to find the other end of its material: it is a piece
                // of one point, not an isolated point of another piece.
                if (p.nail != nullptr)
                {
                    ++isolatedCount;
                    IsolatedNailPoint record;
                    record.point = p;
                    // The point has no links, and with the chain link cleared as well neither
                    // leads from the stored copy to another point.
                    record.point.chainLink = nullptr;
                    record.subVolume = subVolume;
                    isolated.push_back(record);
                    continue;
                }
            }
            // The candidate is drawn in advance and replaced once used, so one spare id remains at
            // the end and is released after the loop. A lone 3-axis point comes through here too
            // and makes a chunk with a count of 1.
            const std::uint32_t count = FloodPoints<true>(p, candidate, work.stack, work.visited, work.ids, none);
            subVolumeIds.push_back(candidate);
            BeginChunk(work, candidate, count);
            candidate = allocator.AllocateId();
        }
        const std::int32_t id = work.ids[static_cast<std::size_t>(p.vectorIndex)];
        if (id < 1)
            continue;
        // Bounds are kept per direction, so a run breaks on a new direction as well as on a new
        // id. Ids 7, 7, 9 in one direction merge the box of the 7s when the 9 arrives, and that of
        // the 9 after the loop.
        if (id != run.id || p.direction != run.direction)
            run.Restart(work, id, p.direction);
        run.Add(p);
    }
    // No later point pushes the last run out, so it is flushed here, before StoreChunks reads the
    // bounds.
    run.Flush(work);
    allocator.ReleaseId(candidate);
    StoreChunks(linker, work, records);
}
} // namespace qnvChunkFloodFill

// Nails that run along d cross the plane rather than lie in it, so their points do not count. On
// the other two axes cell end - 1 is still on the face: with [0, 9) that is cell 8. Nothing is
// tested at the lower end, so the points are taken to start no lower than the box.
bool IsPointOnFace(const NailPointReference& point, int d, std::int32_t plane, const ChunkRangeBox& box)
{
    if (point.direction == d || point.cell[d] != plane)
        return false;
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    return point.cell[u] <= box[static_cast<std::size_t>(u)].end - 1 &&
           point.cell[v] <= box[static_cast<std::size_t>(v)].end - 1;
}

// Lists chunk ids in the order of linker.references. With keys given, keys[i] describes the point
// behind face[i], which CollectFaceConnections needs to match faces of unequal length. Points
// without a chunk are left out of both lists.
void CollectFaceIds(int d, std::int32_t plane, const ChunkRangeBox& box, const NailPointLinker& linker,
                    const std::vector<std::int32_t>& ids, std::vector<std::int32_t>& face,
                    FacePointKeys* keys)
{
    face.clear();
    if (keys != nullptr)
        keys->clear();
    for (const NailPointReference& p : linker.references)
    {
        if (!IsPointOnFace(p, d, plane, box))
            continue;
        const std::size_t index = static_cast<std::size_t>(p.vectorIndex);
        const std::int32_t id = index < ids.size() ? ids[index] : -1;
        if (id < 1)
            continue;
        face.push_back(id);
        if (keys != nullptr)
        {
            FacePointKey key;
            key.direction = p.direction;
            std::copy(p.cell, p.cell + 3, key.cell);
            key.height = p.element != nullptr ? p.element->height : 0.0f;
            keys->push_back(key);
        }
    }
}

// Does the work of CollectFaceIds for up to six faces in one pass. A face is wanted when its ids
// pointer is set, and its keys are optional; its lists are cleared even if no point turns out to
// lie on it.
void CollectSubVolumeFaceIds(const ChunkRangeBox& box, const NailPointLinker& linker,
                             const std::vector<std::int32_t>& ids, const SubVolumeFaces& faces)
{
    // The wanted faces as a short list, so that a point is tested only
    // against them.
    struct Face
    {
        int d;
        std::int32_t plane;
        std::vector<std::int32_t>* ids;
        FacePointKeys* keys;
    };
    Face wanted[6];
    int count = 0;
    for (int d = 0; d < 3; ++d)
        for (int side = 0; side < 2; ++side)
            if (faces.ids[d][side] != nullptr)
            {
                wanted[count++] = {d, faces.planes[d][side], faces.ids[d][side], faces.keys[d][side]};
                // Room for about one point per cell along the face's edges at
                // once, rather than by doubling on a fresh detection.
                const std::size_t room = static_cast<std::size_t>(std::max<std::int64_t>(box[(d + 1) % 3].GetSize(), 0)) +
                                         static_cast<std::size_t>(std::max<std::int64_t>(box[(d + 2) % 3].GetSize(), 0));
                faces.ids[d][side]->clear();
                faces.ids[d][side]->reserve(room);
                if (faces.keys[d][side] != nullptr)
                {
                    faces.keys[d][side]->clear();
                    faces.keys[d][side]->reserve(room);
                }
            }
    if (count == 0)
        return;
    // A plane no cell index takes stands for a face not wanted, so that
    // most points leave after six comparisons.
    std::int32_t planes[3][2];
    for (int d = 0; d < 3; ++d)
        for (int side = 0; side < 2; ++side)
            planes[d][side] = faces.ids[d][side] != nullptr ? faces.planes[d][side] : INT32_MIN;
    for (const NailPointReference& p : linker.references)
    {
        const std::int32_t c0 = p.cell[0], c1 = p.cell[1], c2 = p.cell[2];
        if (c0 != planes[0][0] && c0 != planes[0][1] && c1 != planes[1][0] && c1 != planes[1][1] &&
            c2 != planes[2][0] && c2 != planes[2][1])
            continue;
        // A point on an edge can lie on two wanted faces and then goes into both lists, so the
        // loop does not stop at the first hit.
        for (int f = 0; f < count; ++f)
        {
            const Face& face = wanted[f];
            if (p.cell[face.d] != face.plane || !IsPointOnFace(p, face.d, face.plane, box))
                continue;
            const std::size_t index = static_cast<std::size_t>(p.vectorIndex);
            const std::int32_t id = index < ids.size() ? ids[index] : -1;
            if (id < 1)
                continue;
            face.ids->push_back(id);
            if (face.keys != nullptr)
            {
                FacePointKey key;
                key.direction = p.direction;
                std::copy(p.cell, p.cell + 3, key.cell);
                key.height = p.element != nullptr ? p.element->height : 0.0f;
                face.keys->push_back(key);
            }
        }
    }
}

namespace
{
void InsertPair(FaceConnectionSet& connections, std::int32_t x, std::int32_t y)
{
    // The smaller id goes first, so that (7, 3) and (3, 7) are the same connection.
    connections.insert(std::make_pair(std::min(x, y), std::max(x, y)));
}
} // namespace

// Finds the chunk ids that meet where two sub-volumes share a face, replacing what the set held.
// Lists of equal length are taken to hold the same points in the same order and are paired by
// position, without a look at the keys. For unequal lengths with complete keys, points are matched
// by key and those without a partner are dropped. An empty side gives no connections.
void CollectFaceConnections(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b,
                            FaceConnectionSet& connections, const FacePointKeys* aKeys,
                            const FacePointKeys* bKeys)
{
    connections.clear();
    if (a.empty() || b.empty())
        return;
    if (a.size() != b.size() && aKeys != nullptr && bKeys != nullptr && aKeys->size() == a.size() &&
        bKeys->size() == b.size())
    {
        std::vector<std::pair<FacePointKey, std::int32_t>> lower;
        lower.reserve(b.size());
        for (std::size_t i = 0; i < b.size(); ++i)
            lower.emplace_back((*bKeys)[i], b[i]);
        std::sort(lower.begin(), lower.end(),
                  [](const std::pair<FacePointKey, std::int32_t>& x,
                     const std::pair<FacePointKey, std::int32_t>& y) { return x.first < y.first; });
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            const auto at = std::lower_bound(lower.begin(), lower.end(), (*aKeys)[i],
                                             [](const std::pair<FacePointKey, std::int32_t>& x,
                                                const FacePointKey& k) { return x.first < k; });
            if (at != lower.end() && at->first == (*aKeys)[i])
                InsertPair(connections, a[i], at->second);
        }
        return;
    }
    const std::size_t n = std::max(a.size(), b.size());
    // Without usable keys the shorter list repeats its last id: {1, 1, 2} against {5} gives the
    // pairs (1, 5) and (2, 5).
    for (std::size_t i = 0; i < n; ++i)
        InsertPair(connections, a[std::min(i, a.size() - 1)], b[std::min(i, b.size() - 1)]);
}

namespace
{
// Side 0 is the lower face and side 1 the upper. Empty keys are passed on as null, which sends
// faces of unequal length to pairing by position.
const FacePointKeys* KeysOf(const ChunkSubVolume& cell, int axis, bool lower)
{
    const FacePointKeys& keys = cell.faceKeys[axis][lower ? 0 : 1];
    return keys.empty() ? nullptr : &keys;
}
} // namespace

// Redoes the pairs for the cells from first to last, both included and clipped to the grid, and
// returns whether a pair set came out different. The pairs between two neighbours are stored in
// the upper one, so after a change in a cell the range has to take in its upper neighbours too.
bool UpdateFaceConnections(ChunkSubVolumeGrid& grid, const ChunkSubVolumeIndex3& first,
                           const ChunkSubVolumeIndex3& last)
{
    std::int32_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a)
    {
        lo[a] = std::max(0, first[static_cast<std::size_t>(a)]);
        hi[a] = std::min(grid.axes.Get(a).count, last[static_cast<std::size_t>(a)] + 1);
    }
    bool changed = false;
    FaceConnectionSet before;
    for (std::int32_t k = lo[2]; k < hi[2]; ++k)
        for (std::int32_t j = lo[1]; j < hi[1]; ++j)
            for (std::int32_t i = lo[0]; i < hi[0]; ++i)
            {
                ChunkSubVolume& cell = grid(i, j, k);
                // A cell without local chunks is passed over: its stored connections stay as they
                // are and do not count as a change.
                if (cell.localIds.empty())
                    continue;
                const std::int32_t index[3] = {i, j, k};
                for (int d = 0; d < 3; ++d)
                {
                    if (index[d] == 0)
                        continue;
                    std::int32_t below[3] = {i, j, k};
                    --below[d];
                    ChunkSubVolume& lower = grid(below[0], below[1], below[2]);
                    FaceConnectionSet& set = cell.record.connections[d];
                    // The swap keeps the old pairs for the comparison without a copy. It also
                    // leaves pairs of an earlier round in the set, which CollectFaceConnections
                    // clears before it fills it.
                    before.swap(set);
                    CollectFaceConnections(lower.record.GetFaceIds(d, false), cell.record.GetFaceIds(d, true),
                                           set, KeysOf(lower, d, false), KeysOf(cell, d, true));
                    changed = changed || before != set;
                }
            }
    return changed;
}

// The upper corner is included in the range, hence count - 1 on each axis.
bool UpdateAllFaceConnections(ChunkSubVolumeGrid& grid)
{
    return UpdateFaceConnections(
        grid, {0, 0, 0},
        {grid.axes.Get(0).count - 1, grid.axes.Get(1).count - 1, grid.axes.Get(2).count - 1});
}

// Marks the elements of a box with one id, direction by direction, without looking at links or at
// the ids they carried before.
void AssignIdInFullSubVolume(std::int32_t id, qnvExtFieldWorkpiece& workpiece, const ChunkRangeBox& box)
{
    ArdevalUtil::qnFieldCoordinateScaling scalings[3];
    workpiece.GetFieldScaling(scalings[0], scalings[1], scalings[2]);
    for (int b = 0; b < 3; ++b)
    {
        qnvListSurface& surface = workpiece.GetSurface(b);
        const float c = surface.GetBaseOffset();
        const float h = scalings[b].spacing, o = scalings[b].origin;
        const RangeI& along = box[static_cast<std::size_t>(b)];
        // Both limits are relative to the base offset c, like the element heights, and lie half a
        // cell outside the range. They are a quick rejection, and the cell index below decides.
        // For [0, 9) with h 1 and o and c 0 they are -0.5 and 8.5.
        const float low = static_cast<float>(along.begin) * h + o - c - 0.5f * h;
        const float high = static_cast<float>(along.end - 1) * h + o - c + 0.5f * h;
        const int u = (b + 1) % 3, v = (b + 2) % 3;
        // The last nail of a range is left out unless the range reaches the end of the field,
        // where no further nail follows. With [0, 9) a field of 20 nails gives nails 0 to 7, and a
        // field of 9 gives 0 to 8.
        const auto crossEnd = [&](int axis)
        {
            const RangeI& r = box[static_cast<std::size_t>(axis)];
            return r.end < scalings[axis].count ? r.end - 1 : r.end;
        };
        const std::int32_t endU = crossEnd(u), endV = crossEnd(v);
        for (std::int32_t j = box[static_cast<std::size_t>(v)].begin; j < endV; ++j)
            for (std::int32_t i = box[static_cast<std::size_t>(u)].begin; i < endU; ++i)
            {
                const qnvSurfaceElementList* shared = surface.GetNail(i, j);
                // Missing nails and the sentinel are sorted out on the read-only list, so write
                // access is not requested for them.
                if (shared == nullptr || surface.IsSentinel(shared))
                    continue;
                qnvSurfaceElementList* nail = surface.GetNailForWrite(i, j);
                for (qnvSurfaceElement& e : *nail)
                {
                    if (e.height < low)
                        continue;
                    // Leaving the loop here relies on the elements standing in ascending order of
                    // height.
                    if (e.height > high)
                        break;
                    const std::int32_t cell =
                        ArdevalUtil::qnFieldCoordinateScaling::GetFloorIndex(e.height, h, o - c);
                    if (cell < along.begin)
                        continue;
                    // The line end - 1 closes the range, so its last cell is end - 2: [0, 9) has
                    // the cells 0 to 7.
                    if (cell > along.end - 2)
                        break;
                    e.vertexData.chunkId = id;
                }
            }
    }
}
} // namespace Ardeval
