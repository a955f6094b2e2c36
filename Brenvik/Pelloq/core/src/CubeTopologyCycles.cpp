// The cycle building of the cube topology: the face check, the pairing maps
// of the six faces and the walk of the pairs into cycles.
#include <Brenvik/CubeTopology.h>
#include <Brenvik/CycleCollection.h>
#include <Brenvik/DexelFieldEdgeExtractor2d.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/tooltrace/TraceMessage.h>
#include <qnArdevalCore/triangulation/qnvPointMatcher.h>

#include <algorithm>
#include <functional>
#include <new>

namespace Brenvik
{
namespace
{
// Cycle vertices one call may append, less one.
constexpr int kStepBudget = 9999;
constexpr const wchar_t* kBuildCyclesName = L"Brenvik::CubeTopology::buildCycles";

bool IsEdge(CubeEdge e)
{
    return e >= 0 && e < 12;
}

bool IsForward(CubeFace face, CubeEdge edge)
{
    // The range test must come first: an edge such as 99 would shift the mask out of range. Such
    // an edge counts as backward.
    return IsEdge(edge) && ((forwardEdgeMask[face] >> edge) & 1) != 0;
}

bool Flag(const VertexRef& r)
{
    return r.vertex->entry != 0;
}

// The flag as the face's walk meets it: inverted on backward edges.
bool AdjustedFlag(CubeFace face, const VertexRef& r)
{
    return Flag(r) == IsForward(face, r.edge);
}

std::size_t AlignUp(std::size_t bytes)
{
    // Rounds up to a multiple of 8, so 12 becomes 16 and 16 stays 16.
    return (bytes + 7u) / 8u * 8u;
}

// The global move of a vertex's source, or -1.
std::int32_t MoveIndexOf(const VertexRef& r, Ardeval::qnvMoveListView* moves)
{
    if (moves == nullptr || r.vertex->vertexData == nullptr)
        return -1;
    // The move sits above the two low bits, counted from 1: stamp 12 gives 3 - 1 = 2, and stamps 0
    // to 3 give -1, no move. The shift is unsigned so that a negative stamp brings in no sign
    // bits.
    const std::int32_t m =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(r.vertex->vertexData->stamp) >> 2) - 1;
    if (m < 0 || m >= moves->GetLocal().GetMoveList().GetMoveCount())
        return -1;
    return moves->GetLocal().ConvertToMoveIndex(m);
}

bool IdentityLess(const VertexRef* a, const VertexRef* b)
{
    return Ardeval::qnEdgeVertexIdentityLess()(*a, *b);
}
} // namespace

// Unlinks the key's node from a circular, singly linked list whose sentinel is end. A slot that
// points at end means the key is absent, and removing an absent key does nothing. The predecessor
// has to be found by walking from the sentinel; the node's memory stays in the workspace block.
void FaceEdgesMap::Remove(std::uint32_t key)
{
    FaceEdgeNode* node = slots[key];
    if (node == &end)
        return;
    FaceEdgeNode* before = &end;
    while (before->next != node)
    {
        before = before->next;
        if (before == &end)
            return;
    }
    before->next = node->next;
    --count;
    slots[key] = &end;
}

FaceEdgesWorkspace::~FaceEdgesWorkspace()
{
    // The references were built by placement new in a raw byte block, which runs no destructors of
    // its own. The count covers exactly the constructed ones.
    for (std::size_t k = 0; k < sequenceConstructed; ++k)
        sequence[k].~VertexRef();
}

// Binary search by address in the sorted table. The vertex must be in the table: for any other one
// the result is merely the place where it would be inserted.
std::uint32_t FaceEdgesWorkspace::IndexOf(const Ardeval::qnvNailPoint* vertex) const
{
    const VertexRef* const* found =
        std::lower_bound(vertexTable, vertexTable + vertexCount, vertex,
                         [](const VertexRef* r, const Ardeval::qnvNailPoint* v)
                         { return std::less<const Ardeval::qnvNailPoint*>()(r->vertex, v); });
    return static_cast<std::uint32_t>(found - vertexTable);
}

CubeTopology::CubeTopology() : links(new Ardeval::qnvNailNeighbours::NailLinks())
{
}

CubeTopology::~CubeTopology() = default;

// Reads the four edge lists of a face as one closed walk, the first two forwards and the last two
// backwards with their flags inverted. The flags must alternate along it: one vertex on the first
// edge and one on the third, both with flag 0, read as 0 and 1 and pass. The loop goes on after a
// bad face, so faceCounts is complete for all six. An empty face passes.
bool CubeTopology::checkFaces(const EdgeVertexLists& edgeLists, std::size_t (&faceCounts)[6],
                              bool& cacheable) const
{
    bool consistent = true;
    for (CubeFace f = 0; f < 6; ++f)
    {
        const int* walk = faceEdges + 4 * f;
        std::size_t count = 0;
        for (int k = 0; k < 4; ++k)
            count += edgeLists[walk[k]].size();
        faceCounts[f] = count;
        bool faceOk = true;
        bool havePrevious = false, previous = false;
        for (int k = 0; k < 4; ++k)
        {
            const std::vector<VertexRef>& list = edgeLists[walk[k]];
            const bool forward = k < 2;
            for (std::size_t q = 0; q < list.size(); ++q)
            {
                const VertexRef& r = forward ? list[q] : list[list.size() - 1 - q];
                // References the walk could not follow: no vertex, or no cube edge.
                if (r.vertex == nullptr || !IsEdge(r.edge))
                {
                    faceOk = false;
                    continue;
                }
                const bool adjusted = forward ? Flag(r) : !Flag(r);
                if (havePrevious && adjusted == previous)
                    faceOk = false;
                previous = adjusted;
                havePrevious = true;
            }
        }
        // An even count also makes the last and first flags of an alternating walk differ, which
        // closes the ring.
        if (count % 2 != 0)
            faceOk = false;
        // The flag is only ever cleared here, so the caller must set it beforehand.
        if (count == 4)
            cacheable = false;
        consistent = consistent && faceOk;
    }
    return consistent;
}

// Fills one map per face that leads from a vertex to its partner on that face. Vertices are named
// by their position in a table sorted by address, so the same key stands for the same vertex on
// every face, which is what lets the walk cross from face to face. The table points into
// edgeLists, so these lists must stay unchanged while the workspace is used.
void CubeTopology::buildFaceEdgesMaps(FaceEdgesWorkspace& workspace, const EdgeVertexLists& edgeLists,
                                      const std::size_t (&faceCounts)[6], const CellBox& box,
                                      Ardeval::qnvNailNeighbours::NailLinks& links,
                                      Ardeval::qnvMoveListView* moves) const
{
    std::size_t n = 0, largest = 0;
    for (const std::size_t c : faceCounts)
    {
        // A vertex is counted once for each face it appears on, so n bounds both the table and the
        // nodes of all six maps; largest sizes the scratch that the faces reuse in turn.
        n += c;
        largest = std::max(largest, c);
    }
    // One block: vertex table, nodes, the six slot vectors, then the scratch
    // of one face (sequence, entries, match records, partners).
    const std::size_t tableBytes = AlignUp(n * sizeof(const VertexRef*));
    const std::size_t nodeBytes = AlignUp(n * sizeof(FaceEdgeNode));
    const std::size_t slotBytes = AlignUp(6u * n * sizeof(FaceEdgeNode*));
    const std::size_t sequenceBytes = AlignUp(largest * sizeof(VertexRef));
    const std::size_t entryBytes = AlignUp(2u * largest * sizeof(std::uint32_t));
    const std::size_t matchBytes = AlignUp(largest * sizeof(Ardeval::qnvMatchingPoint));
    const std::size_t partnerBytes = AlignUp(largest * sizeof(std::int32_t));
    const std::size_t total =
        tableBytes + nodeBytes + slotBytes + sequenceBytes + entryBytes + matchBytes + partnerBytes;
    // Each part's size is a multiple of 8, so every part starts on an 8-byte boundary. An empty
    // cell still gets one byte.
    workspace.m_block.reset(new unsigned char[total > 0 ? total : 1]);
    unsigned char* at = workspace.m_block.get();
    workspace.vertexTable = reinterpret_cast<const VertexRef**>(at);
    at += tableBytes;
    workspace.nodes = reinterpret_cast<FaceEdgeNode*>(at);
    workspace.nodeCapacity = n;
    workspace.nodesUsed = 0;
    at += nodeBytes;
    FaceEdgeNode** slots = reinterpret_cast<FaceEdgeNode**>(at);
    at += slotBytes;
    workspace.sequence = reinterpret_cast<VertexRef*>(at);
    at += sequenceBytes;
    workspace.entries = reinterpret_cast<std::uint32_t*>(at);
    at += entryBytes;
    workspace.matchPoints = reinterpret_cast<Ardeval::qnvMatchingPoint*>(at);
    at += matchBytes;
    workspace.partners = reinterpret_cast<std::int32_t*>(at);

    // The distinct vertices: every face-edge slot's references, sorted by
    // identity, the first of each address kept.
    std::size_t refs = 0;
    for (CubeFace f = 0; f < 6; ++f)
        for (int k = 0; k < 4; ++k)
            for (const VertexRef& r : edgeLists[faceEdges[4 * f + k]])
                workspace.vertexTable[refs++] = &r;
    std::sort(workspace.vertexTable, workspace.vertexTable + refs, IdentityLess);
    // References to one address are sorted by edge number, so the one with the lowest edge is kept
    // for a vertex listed under several edges.
    const VertexRef** last =
        std::unique(workspace.vertexTable, workspace.vertexTable + refs,
                    [](const VertexRef* a, const VertexRef* b) { return a->vertex == b->vertex; });
    workspace.vertexCount = static_cast<std::size_t>(last - workspace.vertexTable);

    for (CubeFace f = 0; f < 6; ++f)
    {
        FaceEdgesMap& map = workspace.maps[f];
        map.slots = slots + static_cast<std::size_t>(f) * n;
        // An empty map is the sentinel linked to itself, with every slot pointing at it. These are
        // addresses inside the workspace, so it must stay in place from here on.
        map.end.next = &map.end;
        map.count = 0;
        std::fill(map.slots, map.slots + n, &map.end);
    }

    const bool prototypeMatching = Ardeval::qnvEngineDebug::GetInstance()->m_PrototypeMatching.value;
    const float faceBox[6] = {box.min[0], box.min[1], box.min[2], box.max[0], box.max[1], box.max[2]};
    for (CubeFace f = 0; f < 6; ++f)
    {
        if (faceCounts[f] == 0)
            continue;
        // The face's references in walk order.
        VertexRef* w = workspace.sequence;
        std::size_t size = 0;
        const auto put = [&](const VertexRef& r)
        {
            // Elements left from an earlier face are assigned, the others constructed, because
            // assigning to raw bytes would treat garbage as an owner to release. With faces of 4
            // and then 6 vertices, the second face assigns 4 and constructs 2. The copies carry no
            // owner; the storage is kept alive through edgeLists.
            if (size < workspace.sequenceConstructed)
                w[size] = VertexRef(r.vertex, r.edge);
            else
            {
                new (&w[size]) VertexRef(r.vertex, r.edge);
                ++workspace.sequenceConstructed;
            }
            ++size;
        };
        for (int k = 0; k < 4; ++k)
        {
            const std::vector<VertexRef>& list = edgeLists[faceEdges[4 * f + k]];
            if (k < 2)
                for (const VertexRef& r : list)
                    put(r);
            else
                for (auto r = list.rbegin(); r != list.rend(); ++r)
                    put(*r);
        }
        // Moves the last vertex to the front when the first one's adjusted flag is set. As the
        // flags alternate, positions 0, 2, 4 then hold the unset flags and 1, 3, 5 the set ones.
        if (AdjustedFlag(f, w[0]))
            std::rotate(w, w + size - 1, w + size);
        if (size % 2 != 0)
        {
            // Nothing to pair by; the face check refuses such a face.
        }
        else if (!prototypeMatching)
        {
            // Two vertices allow just one pairing, so nothing needs reordering.
            if (size >= 3)
                DexelFieldEdgeExtractor2d::Extractor(f, box).PairByMinimumCost(w, w + size);
        }
        else
        {
            Ardeval::qnvMatchingPoint* points = workspace.matchPoints;
            std::int32_t* partner = workspace.partners;
            for (std::size_t k = 0; k < size; ++k)
            {
                std::copy(w[k].vertex->position, w[k].vertex->position + 3, points[k].position);
                std::copy(w[k].vertex->normal, w[k].vertex->normal + 3, points[k].normal);
                points[k].tag = w[k].edge;
                points[k].moveIndex = MoveIndexOf(w[k], moves);
            }
            // From here partner[k] is read as the position of the vertex paired with w[k].
            links.MatchPoints(partner, points, static_cast<std::int32_t>(size), faceBox, faceAxis[f], moves);
            for (std::size_t m = 1; m < size; m += 2)
            {
                const std::int32_t i = partner[m - 1];
                if (i == static_cast<std::int32_t>(m))
                    continue;
                // Brings the partner of w[m - 1] next to it and repairs the partner positions of
                // the vertex that had to make room. With partners 3, 2, 1, 0 and m = 1, w[1] and
                // w[3] change places, then partner[3] becomes 2 and partner[2] becomes 3, so m = 3
                // finds its pair already in place.
                std::swap(w[m], w[i]);
                partner[i] = partner[m];
                partner[partner[m]] = i;
            }
        }
        // Entries (key, partner) of both directions of every pair, sorted
        // stably by their key vertex in the edge order; a last unpaired
        // vertex of an odd face (which the face check refuses) has none.
        const std::size_t paired = size - size % 2;
        std::uint32_t* entries = workspace.entries;
        // Each pair fills two entries of two numbers: for four vertices k = 0 writes numbers 0 to
        // 3 and k = 2 writes 4 to 7.
        for (std::size_t k = 0; k + 1 < size; k += 2)
        {
            const std::uint32_t a = workspace.IndexOf(w[k].vertex);
            const std::uint32_t b = workspace.IndexOf(w[k + 1].vertex);
            entries[2 * k] = a;
            entries[2 * k + 1] = b;
            entries[2 * k + 2] = b;
            entries[2 * k + 3] = a;
        }
        const Ardeval::qnEdgeVertexEdgeLess edgeLess;
        // An insertion sort in place; the strict comparison stops at an equal key, which keeps
        // equal entries in order.
        for (std::size_t k = 1; k < paired; ++k)
        {
            const std::uint32_t key = entries[2 * k], partnerKey = entries[2 * k + 1];
            std::size_t q = k;
            while (q > 0 && edgeLess(workspace.Vertex(key), workspace.Vertex(entries[2 * (q - 1)])))
            {
                entries[2 * q] = entries[2 * (q - 1)];
                entries[2 * q + 1] = entries[2 * (q - 1) + 1];
                --q;
            }
            entries[2 * q] = key;
            entries[2 * q + 1] = partnerKey;
        }
        FaceEdgesMap& map = workspace.maps[f];
        // Each node is linked in at the front, so going through the entries backwards leaves the
        // list in ascending edge order.
        for (std::size_t k = paired; k-- > 0;)
        {
            if (workspace.nodesUsed == workspace.nodeCapacity)
                throw std::bad_alloc();
            FaceEdgeNode* node = &workspace.nodes[workspace.nodesUsed++];
            node->key = entries[2 * k];
            node->partner = entries[2 * k + 1];
            node->next = map.end.next;
            map.end.next = node;
            map.slots[node->key] = node;
            ++map.count;
        }
    }
}

// Checks the faces, pairs their vertices and walks the pairs. A refused face check leaves cycles
// empty, while a failed walk may leave finished or partial cycles behind, so cycles is meaningful
// only when the result is true. The build counter also counts failed calls.
bool CubeTopology::buildCycles(const CellBox& box, const EdgeVertexLists& edgeLists, CycleList& cycles,
                               bool& cacheable, Ardeval::qnvMoveListView* moves, std::uint64_t tag)
{
    ++m_buildCount;
    cycles.clear();
    std::size_t faceCounts[6];
    if (!checkFaces(edgeLists, faceCounts, cacheable))
        return false;
    FaceEdgesWorkspace workspace;
    buildFaceEdgesMaps(workspace, edgeLists, faceCounts, box, *links, moves);
    return walkCycles(workspace, box, cycles, tag);
}

// Follows a pair across its face, steps over the reached vertex's edge to the neighbouring face
// and goes on there until it meets the start again. With pairs a-b on one face, b-c on the next
// and c-a on a third, the walk appends a, b, c and empties all three maps. The maps are used up by
// this; success means that nothing is left in them.
bool CubeTopology::walkCycles(FaceEdgesWorkspace& workspace, const CellBox& box, CycleList& cycles,
                              std::uint64_t tag) const
{
    FaceEdgesMap* maps = workspace.maps;
    int budget = kStepBudget;
    for (;;)
    {
        // Starting at the lowest face that still has pairs makes the order of the cycles
        // repeatable for the same maps.
        CubeFace f = 0;
        while (f < 6 && maps[f].Empty())
            ++f;
        if (f == 6)
            break;
        cycles.emplace_back();
        Cycle& cycle = cycles.back();
        cycle.tag = tag;
        cycle.box = box;
        const FaceEdgeNode* first = maps[f].First();
        const std::uint32_t start = first->key;
        std::uint32_t to = first->partner, from = start;
        const VertexRef& startRef = workspace.Vertex(start);
        // The walk's direction depends on the face it happens to start from. When the start's edge
        // and flag name another face than f, the finished list is turned round.
        const bool reverse = Cube::getFaceOfEdgeVertex(startRef.edge, Flag(startRef)) != f;
        cycle.vertices.push_back(startRef);
        --budget;
        for (;;)
        {
            cycle.vertices.push_back(workspace.Vertex(to));
            --budget;
            // Both ends are checked before removal because Remove passes over an absent key
            // silently. An absent end means that the walk has come back to a pair it already used.
            if (maps[f].Find(from) == nullptr)
            {
                if (verbose)
                    Ardeval::TraceMessage(L"%24ls: buildCycles: error: from not in faceEdgesMap !",
                                          kBuildCyclesName);
                return false;
            }
            if (maps[f].Find(to) == nullptr)
            {
                if (verbose)
                    Ardeval::TraceMessage(L"%24ls: buildCycles: error: to not in faceEdgesMap !", kBuildCyclesName);
                return false;
            }
            maps[f].Remove(from);
            maps[f].Remove(to);
            // A cube edge borders two faces, so the vertex must have a partner on the other one
            // too; without it the cycle cannot go on.
            const CubeFace g = Cube::getOtherFace(workspace.Vertex(to).edge, f);
            const FaceEdgeNode* across = maps[g].Find(to);
            if (across == nullptr)
            {
                if (verbose)
                    Ardeval::TraceMessage(L"%24ls: buildCycles: error: from not in faceEdgesMap !",
                                          kBuildCyclesName);
                return false;
            }
            const std::uint32_t next = across->partner;
            from = to;
            to = next;
            // The start is already the first vertex, so it is not appended again. The closing pair
            // has to be removed here, since the loop ends before its usual removal.
            if (to == start)
            {
                maps[g].Remove(from);
                maps[g].Remove(start);
                break;
            }
            // The pair just found on g is still in its map, so stopping here makes the final check
            // fail.
            if (budget <= 0)
                break;
            f = g;
        }
        if (reverse)
            cycle.vertices.reverse();
        // The budget is shared by all cycles of the call. If it runs out just as the last cycle
        // closes, the maps are empty and the call still succeeds.
        if (budget <= 0)
            break;
    }
    // Pairs left over mean that the walk was cut short. The verbose flag affects only the trace,
    // not the result.
    for (CubeFace f = 0; f < 6; ++f)
    {
        if (!maps[f].Empty())
        {
            if (verbose)
                Ardeval::TraceMessage(L"%24ls: error:  faceEdgesMap not empty: face = %d !", kBuildCyclesName, f);
            return false;
        }
    }
    return true;
}
} // namespace Brenvik
