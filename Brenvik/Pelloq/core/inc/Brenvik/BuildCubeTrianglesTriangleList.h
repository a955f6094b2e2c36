#pragma once
// The triangle list of a cube-triangle builder ("TrianglesList" in its
// messages): the triangles of one sub-volume, three vertex records and three
// level words each, in the order they were appended (in blocks of 64 that
// never move, so that appending rarely allocates), with the range of local
// vertex ids its vertices use. AddTriangle checks one vertex and widens the
// range (ids compared as unsigned 32-bit values); it appends nothing, the
// caller appends the triangle. A vertex without a local id (-1) throws
// misc::qnException "Error in TrianglesList::AddTriangle, vertex does not
// have a valid local ID" and leaves the range as it was.
//
// Beside the triangles the list carries a vertex counter and a vertex table
// (the boundary vertices of the sub-volume, by key and by entry key) that
// travel together, a further value
// (1 in a new list) that nothing here changes, an auxiliary list of further
// triangles and the cube size its owner stores. Swap exchanges triangles,
// id range, counter and table; AssignTriangles copies only the triangles;
// Clear frees every block of triangles but the first and puts the
// bookkeeping back to a new list's values.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace Brenvik
{
// A triangle corner: a whole copy of the vertex record; its cell word holds
// the cube edge number of the reference it came from (99 for a marked vertex).
// A marked corner lying exactly on an edge vertex of its cycle (a crease in a
// cube face, where the surface runs within the face) carries that vertex's
// key and cube edge as its seat, so that the cell's face sides can be traced
// through it; its own shading stays.
struct CubeTriangleVertex : Ardeval::qnvNailPoint
{
    CubeTriangleVertex() = default;
    CubeTriangleVertex(const Ardeval::qnvNailPoint& record, std::int32_t edgeNumber) : Ardeval::qnvNailPoint(record)
    {
        cell = edgeNumber;
    }
    std::int32_t edge() const { return cell; }
    // The cube edge the corner lies on: its own, else its seat's; -1 for none.
    std::int32_t SideEdge() const { return cell >= 0 && cell < 12 ? cell : seat; }

    // Fits in the record's tail padding: the corner stays 80 bytes.
    std::int32_t seat = -1;
};

struct CubeTriangle
{
    CubeTriangle() = default;
    CubeTriangle(const Ardeval::qnvNailPoint& a, std::int32_t edgeA, const Ardeval::qnvNailPoint& b,
                 std::int32_t edgeB, const Ardeval::qnvNailPoint& c, std::int32_t edgeC, std::uint64_t level)
        : vertices{{a, edgeA}, {b, edgeB}, {c, edgeC}}, levels{level, level, level}
    {
    }

    CubeTriangleVertex vertices[3];
    std::uint64_t levels[3] = {0u, 0u, 0u};
};

// The triangles of a list in blocks of kBlockTriangles that never move:
// appending allocates only when a block is full, clear frees every block but
// the first.
class CubeTriangleDeque
{
public:
    static constexpr std::size_t kBlockTriangles = 64;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CubeTriangle;
        using difference_type = std::ptrdiff_t;
        using pointer = const CubeTriangle*;
        using reference = const CubeTriangle&;

        const_iterator(const CubeTriangleDeque* deque, std::size_t at) : m_deque(deque), m_at(at) {}
        reference operator*() const { return (*m_deque)[m_at]; }
        pointer operator->() const { return &(*m_deque)[m_at]; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_at == o.m_at; }
        bool operator!=(const const_iterator& o) const { return m_at != o.m_at; }

    private:
        const CubeTriangleDeque* m_deque;
        std::size_t m_at;
    };

    CubeTriangleDeque() = default;
    CubeTriangleDeque(const CubeTriangleDeque& other) { *this = other; }
    CubeTriangleDeque& operator=(const CubeTriangleDeque& other)
    {
        if (this != &other)
        {
            clear();
            for (const CubeTriangle& t : other)
                emplace_back(t);
        }
        return *this;
    }

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    CubeTriangle& operator[](std::size_t k) { return Slot(k); }
    const CubeTriangle& operator[](std::size_t k) const
    {
        return reinterpret_cast<const CubeTriangle*>(m_blocks[k / kBlockTriangles]->bytes)[k % kBlockTriangles];
    }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_count); }

    template <typename... Args> CubeTriangle& emplace_back(Args&&... args)
    {
        if (m_count == m_blocks.size() * kBlockTriangles)
            m_blocks.emplace_back(new Block);
        CubeTriangle* t = new (&Slot(m_count)) CubeTriangle(std::forward<Args>(args)...);
        ++m_count;
        return *t;
    }
    void clear()
    {
        if (m_blocks.size() > 1)
            m_blocks.resize(1);
        m_count = 0;
    }
    // Drops the triangles from n on; the blocks stay.
    void truncate(std::size_t n)
    {
        if (n < m_count)
            m_count = n;
    }
    void swap(CubeTriangleDeque& other)
    {
        m_blocks.swap(other.m_blocks);
        std::swap(m_count, other.m_count);
    }

private:
    static_assert(std::is_trivially_destructible<CubeTriangle>::value, "blocks are freed without destructors");
    struct Block
    {
        alignas(CubeTriangle) unsigned char bytes[kBlockTriangles * sizeof(CubeTriangle)];
    };
    CubeTriangle& Slot(std::size_t k)
    {
        return reinterpret_cast<CubeTriangle*>(m_blocks[k / kBlockTriangles]->bytes)[k % kBlockTriangles];
    }

    std::vector<std::unique_ptr<Block>> m_blocks;
    std::size_t m_count = 0;
};

// Whether a record carries a local id (the low 32 bits not all set).
inline bool HasLocalId(const Ardeval::qnvNailPoint& record)
{
    return static_cast<std::uint32_t>(record.index) != 0xFFFFFFFFu;
}

// Where a vertex on the boundary of a sub-volume sits: the axis of the cell
// edge (the nail line) it lies on, the edge's other two coordinates relative
// to the sub-volume in the list's cube-size units (c1 along axis + 1, c2
// along axis + 2; 0 on the low face, the size on the high face) and c3,
// carried unchanged between sub-volumes. Compared over the four ints.
struct EdgeVertexEntryKey
{
    std::int32_t axis = 0;
    std::int32_t c1 = 0;
    std::int32_t c2 = 0;
    std::int32_t c3 = 0;

    bool operator<(const EdgeVertexEntryKey& o) const
    {
        if (axis != o.axis)
            return axis < o.axis;
        if (c1 != o.c1)
            return c1 < o.c1;
        if (c2 != o.c2)
            return c2 < o.c2;
        return c3 < o.c3;
    }
    bool operator==(const EdgeVertexEntryKey& o) const
    {
        return axis == o.axis && c1 == o.c1 && c2 == o.c2 && c3 == o.c3;
    }
};

struct EdgeVertexEntry
{
    std::uint64_t key = 0;
    EdgeVertexEntryKey entryKey;
    float position[3] = {0.0f, 0.0f, 0.0f};
};

struct ByKey
{
};
struct ByEntryKey
{
};
// Entries unique by vertex key, found by key and by entry key.
using EdgeVertexSet = boost::multi_index_container<
    EdgeVertexEntry,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<boost::multi_index::tag<ByKey>,
                                           boost::multi_index::member<EdgeVertexEntry, std::uint64_t,
                                                                      &EdgeVertexEntry::key>>,
        boost::multi_index::ordered_non_unique<
            boost::multi_index::tag<ByEntryKey>,
            boost::multi_index::member<EdgeVertexEntry, EdgeVertexEntryKey, &EdgeVertexEntry::entryKey>>>>;

class BuildCubeTrianglesTriangleList
{
public:
    using Triangles = CubeTriangleDeque;
    using VertexEntry = EdgeVertexEntry;
    using VertexTable = EdgeVertexSet;
    using AuxiliaryList = std::list<CubeTriangle>;

    static constexpr std::uint32_t kEmptyLowestLocalId = 0xFFFFFFFFu;

    std::size_t GetTriangleCount() const { return m_triangles.size(); }
    const Triangles& GetTriangles() const { return m_triangles; }
    const CubeTriangle& operator[](std::size_t k) const { return m_triangles[k]; }

    void AddTriangle(const Ardeval::qnvNailPoint& vertex);
    // Appends one triangle (default, or from the CubeTriangle constructor's
    // arguments); the caller has passed its vertices to AddTriangle.
    template <typename... Args> CubeTriangle& AppendTriangle(Args&&... args)
    {
        return m_triangles.emplace_back(std::forward<Args>(args)...);
    }
    // Appends the triangles, then passes their vertices to AddTriangle in order.
    template <typename It> void AppendTriangles(It first, It last)
    {
        const std::size_t begin = m_triangles.size();
        for (It t = first; t != last; ++t)
            m_triangles.emplace_back(*t);
        for (std::size_t k = begin; k < m_triangles.size(); ++k)
            for (const CubeTriangleVertex& v : m_triangles[k].vertices)
                AddTriangle(v);
    }
    void AssignTriangles(const BuildCubeTrianglesTriangleList& other);
    // A triangle's corner positions from the smallest on, and its index.
    struct PairEntry
    {
        using Corners = std::array<float, 9>;
        Corners corners;
        std::uint32_t index;
        bool removed;
    };
    // Removes pairs of triangles with the same three corner positions in
    // opposite order (a zero-thickness fin, which bounds no material); the
    // others keep their order. Nothing is done when no triangle came since
    // the last call. `entries` is the caller's scratch. Returns the number of
    // triangles removed.
    std::size_t RemoveOppositePairs(std::vector<PairEntry>& entries);
    void Swap(BuildCubeTrianglesTriangleList& other);
    void Clear();

    std::uint32_t GetLowestLocalId() const { return m_lowestLocalId; }
    std::uint32_t GetHighestLocalId() const { return m_highestLocalId; }
    std::uint64_t GetVertexCounter() const { return m_vertexCounter; }
    std::uint64_t GetFurtherValue() const { return m_further; }
    VertexTable& GetVertexTable() { return m_vertexTable; }
    const VertexTable& GetVertexTable() const { return m_vertexTable; }
    AuxiliaryList& GetAuxiliaryList() { return m_auxiliary; }
    const AuxiliaryList& GetAuxiliaryList() const { return m_auxiliary; }

    // The sub-volume's size in the units of the level words (0 in a new
    // list) and the list's level (1 in a new list).
    std::uint64_t cubeSize = 0u;
    std::uint64_t level = 1u;

private:
    static constexpr std::size_t kUnchecked = ~std::size_t(0);

    Triangles m_triangles;
    // The triangle count after the last pair removal: appending changes it.
    std::size_t m_checkedForPairs = kUnchecked;
    std::uint32_t m_lowestLocalId = kEmptyLowestLocalId;
    std::uint32_t m_highestLocalId = 0u;
    std::uint64_t m_vertexCounter = 0u;
    std::uint64_t m_further = 1u;
    VertexTable m_vertexTable;
    AuxiliaryList m_auxiliary;
};
} // namespace Brenvik
