// The T-vertex repair of a sub-volume's triangles against its own finer
// boxes and its neighbours, and the conversion of its level words.
#include <qnArdevalCore/triangulation/qnvCollectTriangleOptimizer.h>

#include <qnArdevalCore/triangulation/qnvCollectTriangle.h>

#include <Brenvik/CubeTopology.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace Ardeval
{
namespace
{
using Brenvik::CubeTriangle;
using Brenvik::CubeTriangleVertex;
using Brenvik::EdgeVertexEntry;
using Brenvik::EdgeVertexSet;

// Lies outside the edge numbers 0 to 11, so OnCubeEdge rejects a vertex carrying it. RepairMesh
// puts it on centroids, and SplitEdge puts it on an apex whose sides must not pass for sides on a
// cube face.
constexpr std::int32_t kMarked = 99;
constexpr float kThird = 0.33333334f;
// SnapVertex treats a vertex nearer than this to the bounding box as lying on the border, so
// rounding in a position does not hide a border vertex from the snap.
constexpr float kInsideMargin = 1e-6f;

// Asks edge(), not SideEdge(): a marked corner fails here even when it is seated, whereas
// CommonFace gets SideEdge() from its callers in the side search and accepts such a corner.
bool OnCubeEdge(const CubeTriangleVertex& v)
{
    return v.edge() >= 0 && v.edge() < 12;
}

// The id is the low 32 bits of index, read as a signed number; the high half is dropped.
std::int32_t LocalId(const CubeTriangleVertex& v)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v.index));
}

// Replaces the whole index, so the high 32 bits become zero. The step through uint32 keeps a
// negative id from spreading its sign into them.
void SetLocalId(CubeTriangleVertex& v, std::int32_t id)
{
    v.index = static_cast<std::uint64_t>(static_cast<std::uint32_t>(id));
}

// The normalised sum of a's and b's normals; v's own where they cancel.
void BlendNormal(const CubeTriangleVertex& a, const CubeTriangleVertex& b, CubeTriangleVertex& v)
{
    float n[3];
    float length = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        n[i] = a.normal[i] + b.normal[i];
        length += n[i] * n[i];
    }
    // Written as a negation so that a NaN sum also leaves v's normal untouched, not only a zero
    // one.
    if (!(length > 0.0f))
        return;
    length = std::sqrt(length);
    for (int i = 0; i < 3; ++i)
        v.normal[i] = n[i] / length;
}

// A null set and an unknown key both give null. The result points into the set itself, so it must
// not outlive that entry.
const EdgeVertexEntry* FindByKey(const EdgeVertexSet* set, std::uint64_t key)
{
    if (set == nullptr)
        return nullptr;
    const auto& byKey = set->get<Brenvik::ByKey>();
    const auto found = byKey.find(key);
    return found == byKey.end() ? nullptr : &*found;
}

// Entry keys run their coordinate `c` along axis (axis + 1) and (axis + 2).
bool MoveCoordinate(std::int32_t& c, int offset, std::int32_t fromSize, std::int32_t toSize)
{
    // The step leads to the lower neighbour, so the vertex has to lie on the lower border; there
    // it is the neighbour's upper border, which is toSize in the neighbour's own units.
    if (offset < 0)
    {
        if (c != 0)
            return false;
        c = toSize;
        return true;
    }
    // The mirrored case: the upper border fromSize becomes 0 in the next sub-volume, and a vertex
    // anywhere else is not shared with it.
    if (offset > 0)
    {
        if (c != fromSize)
            return false;
        c = 0;
        return true;
    }
    // No step along this coordinate, so it is only rescaled; a size of zero has to be turned away
    // before the remainder below divides by it.
    if (fromSize == 0)
        return false;
    // The product is formed in 64 bits so it cannot overflow. With c = 3, going from size 4 to
    // size 8 gives 24 / 4 = 6. Going from 4 to 2 gives 6, which 4 does not divide: the vertex
    // falls between the coarser grid lines and has no partner there.
    const std::int64_t scaled = std::int64_t(c) * toSize;
    if (scaled % fromSize != 0)
        return false;
    c = static_cast<std::int32_t>(scaled / fromSize);
    return true;
}
} // namespace

// Word i belongs to the side from vertex i to vertex (i + 1) % 3, the pairing on which
// CollectCubeFaceSides and SplitEdge rely. An index outside 0 to 2 throws.
std::uint64_t GetVertexValue(const CubeTriangle& triangle, int i)
{
    if (i < 0 || i > 2)
        throw misc::qnException(0, L"Index out of range!");
    return triangle.levels[i];
}

// Compares the two faces of edge a with the two of edge b and takes the first match in a's order,
// so an edge paired with itself yields its first face. The output is written only on success;
// callers must not read it after false.
bool qnvCollectTriangleOptimizer::CommonFace(std::int32_t a, std::int32_t b, std::uint16_t& face)
{
    if (a < 0 || a >= 12 || b < 0 || b >= 12)
        return false;
    const int fa[2] = {Brenvik::edgeFirstFace[a], Brenvik::edgeSecondFace[a]};
    const int fb[2] = {Brenvik::edgeFirstFace[b], Brenvik::edgeSecondFace[b]};
    for (int x : fa)
        for (int y : fb)
            if (x == y)
            {
                face = static_cast<std::uint16_t>(x);
                return true;
            }
    return false;
}

// Opposite faces differ by 3, so face % 3 picks the axis and face < 3 the sign. Face 4 gives 4 % 3
// = 1, axis 0 and +1, which is the step to the +x neighbour. The face must be in 0 to 5; it is not
// checked.
void qnvCollectTriangleOptimizer::FaceOffset(int face, int (&offset)[3])
{
    offset[0] = offset[1] = offset[2] = 0;
    // Faces 0..5: -z, -x, -y, +z, +x, +y.
    static const int axisOfFace[3] = {2, 0, 1};
    offset[axisOfFace[face % 3]] = face < 3 ? -1 : 1;
}

// The step to the sub-volume diagonally across an edge: two components are set, and the zero one
// is the axis along which the edge runs (z for 0 to 3, x for 4 to 7, y for 8 to 11). The edge must
// be in 0 to 11.
void qnvCollectTriangleOptimizer::EdgeNeighbourOffset(int edge, int (&offset)[3])
{
    static const int offsets[12][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0},  {-1, 1, 0},
                                       {0, -1, -1}, {0, 1, -1}, {0, 1, 1},  {0, -1, 1},
                                       {-1, 0, -1}, {-1, 0, 1}, {1, 0, 1},  {1, 0, -1}};
    std::copy(offsets[edge], offsets[edge] + 3, offset);
}

// Finds the same grid vertex in another sub-volume: the key leads to its entry in `from`, the
// coordinates are moved by the offset, and the moved entry key is looked up in `to`. With axis 2,
// c1 runs along x and c2 along y; a step of +x from size 4 to size 8 turns (4, 3) into (0, 6). On
// any failure match stays null.
bool qnvCollectTriangleOptimizer::TranslateVertex(std::uint64_t key, const int (&offset)[3],
                                                  const EdgeVertexSet* from, const EdgeVertexSet* to,
                                                  std::int32_t fromSize, std::int32_t toSize,
                                                  const EdgeVertexEntry*& match)
{
    match = nullptr;
    const EdgeVertexEntry* entry = FindByKey(from, key);
    if (entry == nullptr || to == nullptr)
        return false;
    Brenvik::EdgeVertexEntryKey moved = entry->entryKey;
    if (moved.axis < 0 || moved.axis > 2)
        throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
    // c1 and c2 cover only the two directions across the entry's axis, so a step along that axis
    // has no coordinate to move and the vertex cannot be on the shared border.
    if (offset[moved.axis] != 0)
        return false;
    if (!MoveCoordinate(moved.c1, offset[(moved.axis + 1) % 3], fromSize, toSize) ||
        !MoveCoordinate(moved.c2, offset[(moved.axis + 2) % 3], fromSize, toSize))
        return false;
    const auto& byEntry = to->get<Brenvik::ByEntryKey>();
    const auto found = byEntry.find(moved);
    if (found == byEntry.end())
        return false;
    match = &*found;
    return true;
}

// Brings the level words to the scale of `size`. In a fresh list (cubeSize 0) each word w turns
// into size / w, so a larger word then means a finer box; later calls only multiply. With size 16,
// w = 2 becomes 8, and a later call with 32 makes it 16. Repeating a call with the same size
// changes nothing.
void qnvCollectTriangleOptimizer::ConvertSubdivisionStep(TrianglesList& list, std::uint64_t size) const
{
    // The list has no mutable walk: the triangles are rewritten in place by index.
    const std::size_t n = list.GetTriangleCount();
    auto& triangles = const_cast<Brenvik::CubeTriangleDeque&>(list.GetTriangles());
    if (list.cubeSize == 0)
    {
        // All words are checked before the first is changed, so a zero word throws while the list
        // is still whole and not half converted.
        for (std::size_t t = 0; t < n; ++t)
            for (std::uint64_t w : triangles[t].levels)
                if (w == 0)
                    throw misc::qnException(
                        0, L"Subdivision step error in qnvCollectTriangleOptimizer::ConvertSubdivisionStep!");
        for (std::size_t t = 0; t < n; ++t)
            for (std::uint64_t& w : triangles[t].levels)
                w = size / w;
        list.cubeSize = size;
        return;
    }
    // Words scale by whole factors only; a size that is no multiple of the current one would lose
    // precision, so it is refused.
    if (size % list.cubeSize != 0)
        throw misc::qnException(
            0, L"Subdivision size mismatch in qnvCollectTriangleOptimizer::ConvertSubdivisionStep!");
    const std::uint64_t factor = size / list.cubeSize;
    if (factor != 1)
    {
        for (std::size_t t = 0; t < n; ++t)
            for (std::uint64_t& w : triangles[t].levels)
                w *= factor;
        // The list's own level grows with its words, so that both stay on the same scale.
        list.level *= factor;
    }
    list.cubeSize = size;
}

// Turns a triangle side into a record with a fixed direction. The ends must share a cube face,
// because CommonFace leaves `face` unwritten otherwise; CollectCubeFaceSides tests this before it
// builds one.
CubeFaceSide::CubeFaceSide(const CubeTriangleVertex& a, const CubeTriangleVertex& b, std::uint64_t step)
    : level(step)
{
    qnvCollectTriangleOptimizer::CommonFace(a.SideEdge(), b.SideEdge(), face);
    // Both cells of a face store its sides in one direction.
    first = face <= 2 ? a : b;
    // On faces 3 to 5 the ends are swapped: a side that runs a to b on face 4 is stored as b to a.
    // Two adjacent cells see their common side in opposite directions, and swapping one of them
    // lets both be looked up from the same start key.
    second = face <= 2 ? b : a;
}

// Indexes the sides lying on cube faces by start key and face, so that a walk can go from a side's
// end straight to the side that starts there. Sides through a cell's interior are left out. The
// words should be converted first, since each record copies its own.
void qnvCollectTriangleOptimizer::CollectCubeFaceSides(const TrianglesList& list, CubeFaceSideMap& map) const
{
    // Sized once for the most the list can give, so the walk never rehashes.
    map.Reset(3 * list.GetTriangleCount());
    for (const CubeTriangle& t : list.GetTriangles())
        for (int i = 0; i < 3; ++i)
        {
            const CubeTriangleVertex& a = t.vertices[i];
            const CubeTriangleVertex& b = t.vertices[(i + 1) % 3];
            std::uint16_t face = 0;
            // A seated marked corner counts as the edge vertex it lies on.
            if (!CommonFace(a.SideEdge(), b.SideEdge(), face))
                continue;
            const CubeFaceSide record(a, b, GetVertexValue(t, i));
            map.emplace(CubeFaceSideKey{record.first.key, record.face}, record);
        }
}

// With neighbour at -1 this searches the own sides first, then the six face neighbours, and stores
// in neighbour where it found one. With neighbour set, it looks in that map only. A walk passes
// the same variable back in, so once it has entered a neighbour it stays there.
bool qnvCollectTriangleOptimizer::FindCubeFaceSide(std::uint64_t key, std::uint16_t face,
                                                   const RepairContext& context, const CubeFaceSide*& record,
                                                   int& neighbour) const
{
    record = nullptr;
    if (neighbour >= 0)
    {
        const misc::qnAutoPointer<CubeFaceSideMap>& map = context.faceMaps[neighbour];
        if (map.IsNull())
            return false;
        // The key is used as it stands, so it must already be one of this neighbour's own keys.
        // That holds for a walk, which continues from the end key of the neighbour's last record.
        const auto found = map->find(CubeFaceSideKey{key, face});
        if (found == map->end())
            return false;
        record = &found->second;
        return true;
    }
    const auto own = context.ownSideMap->find(CubeFaceSideKey{key, face});
    if (own != context.ownSideMap->end())
    {
        // A hit in the own map leaves neighbour at -1, so the next step of a walk may still cross
        // into a neighbour.
        record = &own->second;
        return true;
    }
    for (int i = 0; i < 6; ++i)
    {
        const misc::qnAutoPointer<CubeFaceSideMap>& map = context.faceMaps[i];
        if (map.IsNull())
            continue;
        std::uint64_t lookup = key;
        // When both sub-volumes are at level 1 their keys are compared directly. Otherwise the key
        // has to be translated, and a neighbour without a vertex set, or without a partner for
        // this vertex, is passed over.
        if (context.ownLevel != 1 || context.faceLevels[i] != 1)
        {
            if (context.ownVertexSet == nullptr || context.faceVertexSets[i] == nullptr)
                continue;
            int offset[3];
            FaceOffset(i, offset);
            const EdgeVertexEntry* match = nullptr;
            if (!TranslateVertex(key, offset, context.ownVertexSet, context.faceVertexSets[i], context.ownSize,
                                 context.neighbourSizes[i], match))
                continue;
            lookup = match->key;
        }
        const auto found = map->find(CubeFaceSideKey{lookup, face});
        if (found != map->end())
        {
            record = &found->second;
            neighbour = i;
            return true;
        }
    }
    return false;
}

// Decides whether the cells across a face divide this side more finely. `other` is written as soon
// as the ends share a face, even if the answer is then false, so it is meaningful only beside a
// true result.
bool qnvCollectTriangleOptimizer::EdgeNeedsSplit(const CubeTriangleVertex& a, const CubeTriangleVertex& b,
                                                 std::uint64_t level, std::uint64_t maxSize,
                                                 const RepairContext& context, std::uint16_t& other) const
{
    std::uint16_t c = 0;
    if (!CommonFace(a.SideEdge(), b.SideEdge(), c))
        return false;
    // The face as the cell on the far side names it: a side on our face 1 (-x) is looked for on
    // face 4 (+x), and one on face 5 on face 2.
    other = static_cast<std::uint16_t>((c + 3) % 6);
    // The same direction rule as in CubeFaceSide; without it the lookup would begin at the wrong
    // end of the side.
    const CubeTriangleVertex& start = c <= 2 ? a : b;
    const CubeTriangleVertex& end = c <= 2 ? b : a;
    const CubeFaceSide* record = nullptr;
    int neighbour = -1;
    // Nothing starts at this vertex across the face, so there are no finer vertices to take over
    // and the side stays whole.
    if (!FindCubeFaceSide(start.key, other, context, record, neighbour))
        return false;
    // The other side has the same edge: nothing to split.
    if (record->second.key == end.key)
        return false;
    // A larger level word is a finer box, so the far side is certain to have vertices between our
    // two ends.
    if (record->level > level)
        return true;
    // Level words rank boxes by their longest edge only: a box of equal rank
    // can still be finer along this face (a flat box beside a tall one). Its
    // edges then lead from the start through the face to our end.
    return ChainReaches(start.key, end.key, other, maxSize, context);
}

// Call this after the first FindCubeFaceSide of a walk, which is what settles neighbour. Absent
// vertex sets need no test here, as TranslateVertex answers false for them and the result becomes
// 0.
std::uint64_t qnvCollectTriangleOptimizer::TargetAcross(std::uint64_t key, int neighbour,
                                                       const RepairContext& context)
{
    // A walk into a neighbour at another level meets the end under that
    // neighbour's key (0: it has none).
    if (neighbour < 0 || (context.ownLevel == 1 && context.faceLevels[neighbour] == 1))
        return key;
    int offset[3];
    FaceOffset(neighbour, offset);
    const EdgeVertexEntry* match = nullptr;
    return TranslateVertex(key, offset, context.ownVertexSet, context.faceVertexSets[neighbour], context.ownSize,
                           context.neighbourSizes[neighbour], match)
               ? match->key
               : 0u;
}

// Follows the records from end key to start key without changing anything, so it can be asked
// before a split. With records 5 to 8 and 8 to 9 and an end of 9, the first step arrives at 8 and
// the second at 9, which gives true.
bool qnvCollectTriangleOptimizer::ChainReaches(std::uint64_t start, std::uint64_t end, std::uint16_t face,
                                               std::uint64_t maxSize, const RepairContext& context) const
{
    // The other side's edges in the face, followed from the start; a face
    // has fewer than 4 * size cell edges to cross.
    int neighbour = -1;
    std::uint64_t current = start, target = end;
    // The bound also ends a walk caught in a loop that does not pass through its start, which the
    // test for current == start would miss.
    for (std::uint64_t step = 0; step < 4 * maxSize; ++step)
    {
        const CubeFaceSide* record = nullptr;
        if (!FindCubeFaceSide(current, face, context, record, neighbour))
            return false;
        // The first lookup tells which sub-volume the walk is in, and only then is it known under
        // which key the end will appear.
        if (step == 0)
            target = TargetAcross(end, neighbour, context);
        if (target == 0)
            return false;
        current = record->second.key;
        if (current == target)
            return true;
        // The chain has closed on itself without meeting the end, so going on would repeat the
        // same records.
        if (current == start)
            return false;
    }
    return false;
}

// Moves a vertex on the sub-volume's border to the position its neighbour uses for the same grid
// vertex, so that meshes of different levels meet without a gap. The neighbour's vertex is found
// through grid coordinates, not by distance.
void qnvCollectTriangleOptimizer::SnapVertex(CubeTriangleVertex& vertex, const RepairContext& context,
                                             const float (&box)[6]) const
{
    // Key 0 is a centroid made by RepairMesh; it belongs to no grid edge and has no partner to
    // move to.
    if (vertex.key == 0)
        return;
    bool inside = true;
    // A cheap way out for the interior: a vertex clear of the box on all three axes cannot be on
    // the border, and the set lookup is saved.
    for (int a = 0; a < 3 && inside; ++a)
        inside = vertex.position[a] > box[a] + kInsideMargin && vertex.position[a] < box[3 + a] - kInsideMargin;
    if (inside)
        return;
    const EdgeVertexEntry* entry = FindByKey(context.ownVertexSet, vertex.key);
    if (entry == nullptr)
        return;
    const std::int32_t s = context.ownSize;
    const std::int32_t axis = entry->entryKey.axis, c1 = entry->entryKey.c1, c2 = entry->entryKey.c2;
    if (axis < 0 || axis > 2)
        throw qncadcamException(cadcam::kCoordinateIndexIsOutOfBounds);
    // From here the two coordinates are sorted into border face or border edge. With axis 0, c1
    // runs along y and c2 along z: c2 = 0 with c1 inside is face 0 (-z), and both zero is edge 4,
    // where -y and -z meet.
    const bool c1Inner = c1 != 0 && c1 != s;
    int face = -1, edge = -1;
    // A vertex inside in both coordinates also ends up with one of the faces 3 to 5 here. That
    // does no harm, because those faces are left alone below.
    if (c1Inner)
        face = c2 == 0 ? std::array<int, 3>{0, 1, 2}[axis] : std::array<int, 3>{3, 4, 5}[axis];
    else if (c2 == 0)
        edge = c1 == 0 ? std::array<int, 3>{4, 8, 0}[axis] : std::array<int, 3>{5, 9, 1}[axis];
    else if (c2 == s)
        edge = c1 == 0 ? std::array<int, 3>{7, 11, 3}[axis] : std::array<int, 3>{6, 10, 2}[axis];
    else
        face = c1 == 0 ? std::array<int, 3>{2, 0, 1}[axis] : std::array<int, 3>{5, 3, 4}[axis];
    if (face >= 0)
    {
        // Only the lower faces 0 to 2 adopt the neighbour's position. On faces 3 to 5 ours stands
        // and the neighbour, for which it is a lower face, adopts it; if both sides moved, they
        // would merely swap places. Two sub-volumes at level 1 need no move.
        if (face > 2 || (context.ownLevel == 1 && context.faceLevels[face] == 1))
            return;
        int offset[3];
        FaceOffset(face, offset);
        const EdgeVertexEntry* match = nullptr;
        if (TranslateVertex(vertex.key, offset, context.ownVertexSet, context.faceVertexSets[face], s,
                            context.neighbourSizes[face], match) &&
            !std::equal(match->position, match->position + 3, vertex.position))
            std::copy(match->position, match->position + 3, vertex.position);
        return;
    }
    EdgeVertices* own = context.ownGridRecord;
    // The sub-volume's own grid record must be filled beforehand, since both the translation and
    // the write-back below work on it.
    if (own == nullptr || FindByKey(&own->entries, vertex.key) == nullptr)
        return;
    // Slots 0 to 5 hold the records of the face neighbours and slots 6 to 17 those across the
    // twelve edges. An empty record counts as an absent one.
    const auto tryRecord = [&](int slot, const int (&offset)[3], const EdgeVertexEntry*& match)
    {
        const EdgeVertices* record = context.neighbourGridRecords[slot];
        if (record == nullptr || record->entries.empty())
            return false;
        return TranslateVertex(vertex.key, offset, &own->entries, &record->entries, own->size,
                               context.neighbourSizes[slot], match);
    };
    int offset[3];
    EdgeNeighbourOffset(edge, offset);
    const EdgeVertexEntry* match = nullptr;
    // Around an edge up to three other sub-volumes share the vertex. The diagonal one is asked
    // first, then the two across the edge's faces, and the first hit decides.
    bool hit = tryRecord(6 + edge, offset, match);
    for (int f : {Brenvik::edgeFirstFace[edge], Brenvik::edgeSecondFace[edge]})
    {
        if (hit)
            break;
        int faceOffset[3];
        FaceOffset(f, faceOffset);
        hit = tryRecord(f, faceOffset, match);
    }
    if (!hit)
        return;
    std::copy(match->position, match->position + 3, vertex.position);
    // The adopted position is also written into our own grid record, so a sub-volume that later
    // takes this vertex from us gets the agreed position and not our old one. It goes through
    // modify because the container's elements are read-only from outside.
    auto& byKey = own->entries.get<Brenvik::ByKey>();
    const auto at = byKey.find(vertex.key);
    const float* p = match->position;
    byKey.modify(at, [p](EdgeVertexEntry& e) { std::copy(p, p + 3, e.position); });
}

// la, lb and lc belong to the sides a-b, b-c and c-a, in the same order as CubeTriangle::levels.
// Each corner is handed to the output by itself before the triangle is filled in.
void qnvCollectTriangleOptimizer::Append(const CubeTriangleVertex& a, const CubeTriangleVertex& b,
                                         const CubeTriangleVertex& c, std::uint64_t la, std::uint64_t lb,
                                         std::uint64_t lc)
{
    m_output.AddTriangle(a);
    m_output.AddTriangle(b);
    m_output.AddTriangle(c);
    CubeTriangle& t = m_output.AppendTriangle();
    t.vertices[0] = a;
    t.vertices[1] = b;
    t.vertices[2] = c;
    t.levels[0] = la;
    t.levels[1] = lb;
    t.levels[2] = lc;
}

// Replaces side k by the finer chain of vertices across the face and joins each link of that chain
// to the apex, which gives a fan of triangles. The apex is the opposite corner when one side is
// split and the centroid when several are.
void qnvCollectTriangleOptimizer::SplitEdge(const CubeTriangle& t, int k, const CubeTriangleVertex& apexIn,
                                            std::uint16_t other, std::uint64_t maxSize, bool needsSnap,
                                            const RepairContext& context, const float (&box)[6])
{
    const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
    const std::uint64_t wk = t.levels[k], wk1 = t.levels[k1], wk2 = t.levels[k2];
    const int c = (other + 3) % 6;
    // S and E follow the stored direction of the far side's records. For c > 2 the walk therefore
    // runs against the triangle's own winding, which the Append calls below make up for by
    // swapping two corners.
    CubeTriangleVertex S = c <= 2 ? t.vertices[k] : t.vertices[k1];
    CubeTriangleVertex E = c <= 2 ? t.vertices[k1] : t.vertices[k];
    CubeTriangleVertex apex = apexIn;
    // The ends and the apex are snapped before any copy is taken, so that all triangles of the fan
    // share the moved positions.
    Snapped(S, needsSnap, context, box);
    Snapped(E, needsSnap, context, box);
    Snapped(apex, needsSnap, context, box);
    std::uint16_t shared = 0;
    const bool flagE = OnCubeEdge(apex) && OnCubeEdge(E) && CommonFace(apex.edge(), E.edge(), shared);
    const bool flagS = OnCubeEdge(apex) && OnCubeEdge(S) && CommonFace(apex.edge(), S.edge(), shared);

    // The current vertex as vertex 0 of a triangle: its own data, S's edge
    // number and in/out flag, S's source only in the first triangle.
    const auto asFirst = [&](const CubeTriangleVertex& current, bool first)
    {
        CubeTriangleVertex v = current;
        v.cell = S.cell;
        v.entry = S.entry;
        v.vertexData = first ? S.vertexData : nullptr;
        v.element = first ? S.element : nullptr;
        return v;
    };
    CubeTriangleVertex current = S;
    bool firstTriangle = true;
    int neighbour = -1;
    std::uint64_t target = E.key;
    // A walk known to reach the target does not stop at records of the same
    // rank (see EdgeNeedsSplit).
    const bool reaches = ChainReaches(S.key, E.key, other, maxSize, context);
    // A chain that reaches the end gets the same bound as ChainReaches. Otherwise the word limits
    // it: maxSize 16 and wk 4 allow 8 steps. A word of 0 allows none and must not be divided by.
    const std::uint64_t steps = reaches ? 4 * maxSize : wk == 0 ? 0u : 2u * maxSize / wk;
    for (std::uint64_t step = 0; step < steps && current.key != target; ++step)
    {
        const CubeFaceSide* record = nullptr;
        if (!FindCubeFaceSide(current.key, other, context, record, neighbour))
            break;
        if (step == 0)
            target = TargetAcross(E.key, neighbour, context);
        // Without a proven chain only finer records may be followed; one of equal or coarser rank
        // brings no vertex that this side lacks.
        if (!reaches && record->level <= wk)
            break;
        CubeTriangleVertex w = record->second;
        w.vertexData = nullptr;
        w.element = nullptr;
        w.entry = S.entry;
        w.cell = E.cell;
        // A seated corner carries the other side's crease shading: this side
        // gets a vertex of its own, shaded between its ends.
        const bool seated = record->second.edge() == kMarked;
        // An unseated vertex from our own list keeps its local id, so the fan joins the mesh that
        // already uses it. Ids from a neighbour count in that neighbour's list and could collide
        // with ours, so the vertex gets a fresh one.
        SetLocalId(w, neighbour < 0 && !seated ? LocalId(record->second) : ++m_nextLocalId);
        if (seated)
            BlendNormal(S, E, w);
        // The last vertex takes E's snapped position exactly, so the fan closes on the end without
        // a sliver.
        if (w.key == target)
            std::copy(E.position, E.position + 3, w.position);
        else if (neighbour >= 3 && needsSnap)
        {
            int offset[3];
            FaceOffset((neighbour + 3) % 6, offset);
            const EdgeVertexEntry* match = nullptr;
            if (TranslateVertex(w.key, offset, context.faceVertexSets[neighbour], context.ownVertexSet,
                                context.neighbourSizes[neighbour], context.ownSize, match))
                std::copy(match->position, match->position + 3, w.position);
        }
        CubeTriangleVertex a = apex;
        // Inside the fan, current borrows S's edge number and w borrows E's. Where the apex shares
        // a cube face with S or E, a side running through the old triangle would then look like
        // one on that face; marking the apex prevents this.
        if (apex.edge() != kMarked && ((flagS && !firstTriangle) || (flagE && w.key != target)))
            a.cell = kMarked;
        const CubeTriangleVertex v0 = asFirst(current, firstTriangle);
        // Swapping w and the apex for c > 2 keeps the winding of the source triangle. The record's
        // level stays with the side between v0 and w, which lies on the split face.
        if (c <= 2)
            Append(v0, w, a, record->level, wk1, wk2);
        else
            Append(v0, a, w, wk2, wk1, record->level);
        firstTriangle = false;
        current = w;
    }
    if (current.key == target && !firstTriangle)
        return;
    // The walk ended early or took no step: one triangle covers the rest from current to E. With
    // no step taken, current is still S and the result spans the whole side.
    const CubeTriangleVertex v0 = asFirst(current, firstTriangle);
    if (c <= 2)
        Append(v0, E, apex, t.levels[0], t.levels[1], t.levels[2]);
    else
        Append(v0, apex, E, t.levels[0], t.levels[1], t.levels[2]);
}

// Reads the triangles from the builder, writes the repaired ones to m_output and swaps the two at
// the end. The side maps in the context must be ready before the call; they describe the
// unrepaired triangles.
void qnvCollectTriangleOptimizer::RepairMesh(qnvCollectTriangle& collectTriangle, RepairContext& context)
{
    Brenvik::CubeTrianglesBuilder& builder = collectTriangle.builder;
    builder.TriangulateCycleCollection();
    TrianglesList& input = builder.GetTriangleList();
    m_output.Clear();
    m_output.cubeSize = input.cubeSize;
    // Fresh ids are counted up from the highest one in use, so vertices made here cannot collide
    // with the input's.
    m_nextLocalId = static_cast<std::int32_t>(input.GetHighestLocalId());
    std::int32_t largest = context.ownSize;
    for (int f = 0; f < 6; ++f)
        largest = std::max(largest, context.neighbourSizes[f]);
    const std::uint64_t maxSize = static_cast<std::uint64_t>(std::max(largest, 0));
    // Positions can differ only between unequal levels, so the snapping is left out when the
    // sub-volume and its face neighbours are all at level 1.
    bool needsSnap = context.ownLevel != 1;
    for (int f = 0; f < 6; ++f)
        needsSnap = needsSnap || context.faceLevels[f] != 1;
    // A sub-volume across an edge is not among the face neighbours; if it is finer than all of
    // them, the shared edge vertices still have to be matched.
    if (!needsSnap)
        for (int e = 0; e < 12; ++e)
            needsSnap = needsSnap || context.neighbourSizes[6 + e] > largest;
    // Starts inside out, so that the first entry sets all six bounds.
    float box[6] = {3e38f, 3e38f, 3e38f, -3e38f, -3e38f, -3e38f};
    if (needsSnap && context.ownVertexSet != nullptr)
        for (const EdgeVertexEntry& e : *context.ownVertexSet)
            for (int a = 0; a < 3; ++a)
            {
                box[a] = std::min(box[a], e.position[a]);
                box[3 + a] = std::max(box[3 + a], e.position[a]);
            }

    for (const CubeTriangle& t : input.GetTriangles())
    {
        bool flagged[3] = {false, false, false};
        std::uint16_t other[3] = {0, 0, 0};
        bool any = false;
        // A triangle whose three words equal maxSize is already at the finest step that occurs, so
        // nothing across it can be finer and the three lookups are saved.
        if (!(t.levels[0] == maxSize && t.levels[1] == maxSize && t.levels[2] == maxSize))
            for (int k = 0; k < 3; ++k)
            {
                flagged[k] = EdgeNeedsSplit(t.vertices[k], t.vertices[(k + 1) % 3], t.levels[k], maxSize, context,
                                            other[k]);
                any = any || flagged[k];
            }
        if (!any)
        {
            CubeTriangleVertex v[3] = {t.vertices[0], t.vertices[1], t.vertices[2]};
            for (CubeTriangleVertex& x : v)
                Snapped(x, needsSnap, context, box);
            Append(v[0], v[1], v[2], t.levels[0], t.levels[1], t.levels[2]);
            continue;
        }
        // Starts as a copy of corner 0 for the fields not set below. Key 0 and seat -1 detach it
        // from the grid. It is made for every triangle with a flagged side, so a local id is used
        // up even when only one side is split.
        CubeTriangleVertex centroid = t.vertices[0];
        centroid.key = 0;
        centroid.seat = -1;
        SetLocalId(centroid, ++m_nextLocalId);
        float length = 0.0f;
        for (int a = 0; a < 3; ++a)
        {
            centroid.position[a] =
                (t.vertices[0].position[a] + t.vertices[1].position[a] + t.vertices[2].position[a]) * kThird;
            centroid.normal[a] =
                (t.vertices[0].normal[a] + t.vertices[1].normal[a] + t.vertices[2].normal[a]) * kThird;
            length += centroid.normal[a] * centroid.normal[a];
        }
        // Corner normals that cancel out leave no direction for the centroid, and dividing by the
        // length would fill the normal with NaN.
        if (length == 0.0f)
            throw qncadcamException(cadcam::kCantNormalizeNullVector);
        length = std::sqrt(length);
        for (float& n : centroid.normal)
            n /= length;
        centroid.cell = kMarked;
        // With all sides flagged, the three fans around the centroid cover the triangle
        // completely.
        if (flagged[0] && flagged[1] && flagged[2])
        {
            for (int k = 0; k < 3; ++k)
                SplitEdge(t, k, centroid, other[k], maxSize, needsSnap, context, box);
            continue;
        }
        int k = 0;
        // Looks for the flagged side whose predecessor is not flagged, so that two flagged sides
        // are met in order. For the flags (yes, no, yes), side 0 fails because side 2 is flagged,
        // side 1 is not flagged, and k becomes 2 with k1 = 0.
        while (k < 3 && !(flagged[k] && !flagged[(k + 2) % 3]))
            ++k;
        if (k == 3 || !flagged[k])
            throw misc::qnException(0, L"Unexpected branch in qnvCollectTriangleOptimizer::RepairMesh!");
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        // A single split side needs no new inner vertex: the fan starts from the opposite corner,
        // and the other two sides stay as they are.
        if (!flagged[k1])
        {
            SplitEdge(t, k, t.vertices[k2], other[k], maxSize, needsSnap, context, box);
            continue;
        }
        SplitEdge(t, k, centroid, other[k], maxSize, needsSnap, context, box);
        SplitEdge(t, k1, centroid, other[k1], maxSize, needsSnap, context, box);
        // The two fans leave open the part at the unsplit side from k2 to k; this triangle to the
        // centroid closes it.
        CubeTriangleVertex a = t.vertices[k], c = t.vertices[k2], m = centroid;
        Snapped(a, needsSnap, context, box);
        Snapped(m, needsSnap, context, box);
        Snapped(c, needsSnap, context, box);
        Append(a, m, c, t.levels[0], t.levels[1], t.levels[2]);
    }
    // The collect triangle takes the repaired triangles (the old ones stay
    // here) and keeps its vertex set: its neighbours' repairs still read it.
    m_output.GetVertexTable() = input.GetVertexTable();
    input.Swap(m_output);
}
} // namespace Ardeval
