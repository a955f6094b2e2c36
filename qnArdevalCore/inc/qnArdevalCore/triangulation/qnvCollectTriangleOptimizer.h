#pragma once
// Removes T-vertices from the triangulation of one render sub-volume: a
// triangle edge in a cell face whose other side was drawn finer is cut at
// the other side's vertices (a fan from the opposite corner, or fans round a
// centroid), and vertices on the sub-volume's boundary move onto the
// positions the neighbour across a coarser or finer face uses: across a
// shared face the sub-volume with the lower coordinates keeps its positions.
//
// Boundary edges are found through hash maps keyed by vertex key and face;
// vertices are matched across sub-volumes by exact integer entry keys
// rescaled by the sizes, never by position. Errors are misc::qnException
// (code 0) "Subdivision size mismatch in ...", "Subdivision step error
// in ...", "Unexpected branch in qnvCollectTriangleOptimizer::RepairMesh!",
// "Index out of range!" of GetVertexValue, qncadcamException 2189 for a zero
// centroid normal; the collect triangle's list is replaced only by the
// final swap. One call at a time.
#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <misc/qnAutoPointer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ardeval
{
class qnvCollectTriangle;

// The edge vertices and the size of a render sub-volume's last repair.
struct EdgeVertices
{
    Brenvik::EdgeVertexSet entries;
    std::int32_t size = 0;
};

struct CubeFaceSideKey
{
    std::uint64_t key = 0;
    std::uint16_t face = 0;
    bool operator==(const CubeFaceSideKey& o) const { return key == o.key && face == o.face; }
};

struct CubeFaceSideKeyHash
{
    std::size_t operator()(const CubeFaceSideKey& k) const
    {
        // The high bits of a multiplicative mix, as the map masks the low ones.
        const std::uint64_t h = (k.key ^ (std::uint64_t(k.face) << 59)) * 0x9E3779B97F4A7C15ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// A triangle edge in a cell face: for faces 0..2 from its start to its end,
// for faces 3..5 the other way round, so that both sides of a face store it
// in one direction.
struct CubeFaceSide
{
    CubeFaceSide() = default;
    // The side from a to b; both marks must be cube edges with a common face
    // (the first face of their edge when they share one).
    CubeFaceSide(const Brenvik::CubeTriangleVertex& a, const Brenvik::CubeTriangleVertex& b, std::uint64_t step);

    Brenvik::CubeTriangleVertex first;
    Brenvik::CubeTriangleVertex second;
    // The side's subdivision step.
    std::uint64_t level = 0;
    std::uint16_t face = 0;
};

// An open-addressing hash map (linear probing, at most half full) of the
// boundary edges: the pairs lie in one vector in insertion order, the probe
// table holds their keys and indices, since a repair looks every face edge
// up in up to seven maps. find gives a pointer to the pair or end() (null),
// valid until the next insertion; iteration is not offered.
class CubeFaceSideMap
{
public:
    using value_type = std::pair<CubeFaceSideKey, CubeFaceSide>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    iterator end() { return nullptr; }
    const_iterator end() const { return nullptr; }
    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    void clear()
    {
        m_values.clear();
        std::fill(m_slots.begin(), m_slots.end(), Slot());
    }
    std::size_t bucket_count() const { return m_slots.size(); }
    // The pairs in insertion order, for checks and measurements.
    const std::vector<value_type>& Values() const { return m_values; }
    // Empty, with exactly the probe table a new map reserved for n gets.
    void Reset(std::size_t n)
    {
        m_values.clear();
        m_values.reserve(n);
        m_slots.assign(SlotsFor(n), Slot());
    }
    void reserve(std::size_t n)
    {
        m_values.reserve(n);
        const std::size_t slots = SlotsFor(n);
        if (slots > m_slots.size())
            Rehash(slots);
    }
    static std::size_t SlotsFor(std::size_t n)
    {
        std::size_t slots = 16;
        while (slots < 2 * n)
            slots *= 2;
        return slots;
    }
    iterator find(const CubeFaceSideKey& key)
    {
        const std::uint32_t index = m_slots.empty() ? kEmpty : m_slots[Probe(key)].index;
        return index == kEmpty ? nullptr : &m_values[index];
    }
    const_iterator find(const CubeFaceSideKey& key) const { return const_cast<CubeFaceSideMap*>(this)->find(key); }
    // Inserts unless the key is there; the bool tells which.
    std::pair<iterator, bool> emplace(const CubeFaceSideKey& key, const CubeFaceSide& edge)
    {
        if (2 * (m_values.size() + 1) > m_slots.size())
            Rehash(std::max<std::size_t>(16, 2 * m_slots.size()));
        Slot& slot = m_slots[Probe(key)];
        if (slot.index != kEmpty)
            return {&m_values[slot.index], false};
        slot.key = key;
        slot.index = static_cast<std::uint32_t>(m_values.size());
        m_values.emplace_back(key, edge);
        return {&m_values.back(), true};
    }
    CubeFaceSide& operator[](const CubeFaceSideKey& key) { return emplace(key, CubeFaceSide()).first->second; }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    struct Slot
    {
        CubeFaceSideKey key;
        std::uint32_t index = kEmpty;
    };
    // The key's slot, or the empty slot where it would go.
    std::size_t Probe(const CubeFaceSideKey& key) const
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = CubeFaceSideKeyHash()(key) & mask;
        while (m_slots[at].index != kEmpty && !(m_slots[at].key == key))
            at = (at + 1) & mask;
        return at;
    }
    void Rehash(std::size_t slots)
    {
        m_slots.assign(slots, Slot());
        for (std::size_t v = 0; v < m_values.size(); ++v)
        {
            Slot& slot = m_slots[Probe(m_values[v].first)];
            slot.key = m_values[v].first;
            slot.index = static_cast<std::uint32_t>(v);
        }
    }

    std::vector<value_type> m_values;
    std::vector<Slot> m_slots;
};

// What a repair sees of its neighbours: faces 0..5 (-z, -x, -y, +z, +x, +y),
// then the twelve edge neighbours for the grid records and sizes.
struct RepairContext
{
    explicit RepairContext(CubeFaceSideMap& own) : ownSideMap(&own) {}

    CubeFaceSideMap* ownSideMap;
    const Brenvik::EdgeVertexSet* ownVertexSet = nullptr;
    EdgeVertices* ownGridRecord = nullptr;
    misc::qnAutoPointer<CubeFaceSideMap> faceMaps[6];
    const Brenvik::EdgeVertexSet* faceVertexSets[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EdgeVertices* neighbourGridRecords[18] = {};
    std::int32_t ownLevel = 1;
    std::int32_t faceLevels[6] = {1, 1, 1, 1, 1, 1};
    std::int32_t ownSize = 0;
    std::int32_t neighbourSizes[18] = {};
};

// Level word i (0, 1, 2) of the triangle; another i throws "Index out of range!".
std::uint64_t GetVertexValue(const Brenvik::CubeTriangle& triangle, int i);

class qnvCollectTriangleOptimizer
{
public:
    using TrianglesList = Brenvik::BuildCubeTrianglesTriangleList;

    void ConvertSubdivisionStep(TrianglesList& list, std::uint64_t size) const;
    // The map emptied and sized for three sides per triangle, then every
    // side between two cube edges with a common face, keyed by (link of the
    // record's first vertex, face); of equal keys the first in list order.
    void CollectCubeFaceSides(const TrianglesList& list, CubeFaceSideMap& map) const;
    void RepairMesh(qnvCollectTriangle& collectTriangle, RepairContext& context);

    // Whether two cube edges lie in one face, and which.
    static bool CommonFace(std::int32_t edgeA, std::int32_t edgeB, std::uint16_t& face);
    // The entry of `key` in `from` moved across to the neighbour at the
    // offset (-1, 0, 1 per axis) and looked up in `to`.
    static bool TranslateVertex(std::uint64_t key, const int (&offset)[3], const Brenvik::EdgeVertexSet* from,
                                const Brenvik::EdgeVertexSet* to, std::int32_t fromSize, std::int32_t toSize,
                                const Brenvik::EdgeVertexEntry*& match);
    static void FaceOffset(int face, int (&offset)[3]);
    static void EdgeNeighbourOffset(int edge, int (&offset)[3]);
    void SnapVertex(Brenvik::CubeTriangleVertex& vertex, const RepairContext& context, const float (&box)[6]) const;

    const TrianglesList& GetOutput() const { return m_output; }

private:
    bool FindCubeFaceSide(std::uint64_t key, std::uint16_t face, const RepairContext& context,
                          const CubeFaceSide*& record, int& neighbour) const;
    static std::uint64_t TargetAcross(std::uint64_t key, int neighbour, const RepairContext& context);
    bool ChainReaches(std::uint64_t start, std::uint64_t end, std::uint16_t face, std::uint64_t maxSize,
                      const RepairContext& context) const;
    bool EdgeNeedsSplit(const Brenvik::CubeTriangleVertex& a, const Brenvik::CubeTriangleVertex& b,
                        std::uint64_t level, std::uint64_t maxSize, const RepairContext& context,
                        std::uint16_t& other) const;
    void SplitEdge(const Brenvik::CubeTriangle& t, int k, const Brenvik::CubeTriangleVertex& apex,
                   std::uint16_t other, std::uint64_t maxSize, bool needsSnap, const RepairContext& context,
                   const float (&box)[6]);
    void Append(const Brenvik::CubeTriangleVertex& a, const Brenvik::CubeTriangleVertex& b,
                const Brenvik::CubeTriangleVertex& c, std::uint64_t la, std::uint64_t lb, std::uint64_t lc);
    void Snapped(Brenvik::CubeTriangleVertex& v, bool needsSnap, const RepairContext& context,
                 const float (&box)[6]) const
    {
        if (needsSnap)
            SnapVertex(v, context, box);
    }

    TrianglesList m_output;
    std::int32_t m_nextLocalId = 0;
};
} // namespace Ardeval
