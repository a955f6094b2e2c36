#pragma once
// The triangle list of a cube-triangle builder ("TrianglesList" in its
// messages): the triangles of one sub-volume, three vertex records and three
// level words each, in the order they were appended, with the range of local
// vertex ids its vertices use. AddTriangle checks one vertex and widens the
// range (ids compared as unsigned 32-bit values); it appends nothing, the
// caller appends the triangle. A vertex without a local id (-1) throws
// misc::qnException "Error in TrianglesList::AddTriangle, vertex does not
// have a valid local ID" and leaves the range as it was.
//
// Beside the triangles the list carries a vertex counter and a vertex table
// (entries by local id and by key) that travel together, a further value
// (1 in a new list) that nothing here changes, an auxiliary list of further
// triangles and the cube size its owner stores. Swap exchanges triangles,
// id range, counter and table; AssignTriangles copies only the triangles;
// Clear frees every block of triangles but the first and puts the
// bookkeeping back to a new list's values.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>

namespace Brenvik
{
// A triangle corner: a whole copy of the vertex record; its cell word holds
// the cube edge number of the reference it came from (99 for a marked vertex).
struct CubeTriangleVertex : Ardeval::qnvNailPoint
{
    CubeTriangleVertex() = default;
    CubeTriangleVertex(const Ardeval::qnvNailPoint& record, std::int32_t edgeNumber) : Ardeval::qnvNailPoint(record)
    {
        cell = edgeNumber;
    }
    std::int32_t edge() const { return cell; }
};

struct CubeTriangle
{
    CubeTriangleVertex vertices[3];
    std::uint64_t levels[3] = {0u, 0u, 0u};
};

// Whether a record carries a local id (the low 32 bits not all set).
inline bool HasLocalId(const Ardeval::qnvNailPoint& record)
{
    return static_cast<std::uint32_t>(record.index) != 0xFFFFFFFFu;
}

class BuildCubeTrianglesTriangleList
{
public:
    using Triangles = std::deque<CubeTriangle>;
    struct VertexEntry
    {
        std::uint32_t id;
        std::uint64_t key;
    };
    struct ById
    {
    };
    struct ByKey
    {
    };
    using VertexTable = boost::multi_index_container<
        VertexEntry,
        boost::multi_index::indexed_by<
            boost::multi_index::ordered_unique<boost::multi_index::tag<ById>,
                                               boost::multi_index::member<VertexEntry, std::uint32_t, &VertexEntry::id>>,
            boost::multi_index::ordered_non_unique<
                boost::multi_index::tag<ByKey>, boost::multi_index::member<VertexEntry, std::uint64_t, &VertexEntry::key>>>>;
    using AuxiliaryList = std::list<CubeTriangle>;

    static constexpr std::uint32_t kEmptyLowestLocalId = 0xFFFFFFFFu;

    std::size_t GetTriangleCount() const { return m_triangles.size(); }
    const Triangles& GetTriangles() const { return m_triangles; }
    const CubeTriangle& operator[](std::size_t k) const { return m_triangles[k]; }

    void AddTriangle(const Ardeval::qnvNailPoint& vertex);
    // Appends one triangle; the caller has passed its vertices to AddTriangle.
    CubeTriangle& AppendTriangle() { return m_triangles.emplace_back(); }
    // Appends the triangles, then passes their vertices to AddTriangle in order.
    template <typename It> void AppendTriangles(It first, It last)
    {
        const std::size_t begin = m_triangles.size();
        m_triangles.insert(m_triangles.end(), first, last);
        for (std::size_t k = begin; k < m_triangles.size(); ++k)
            for (const CubeTriangleVertex& v : m_triangles[k].vertices)
                AddTriangle(v);
    }
    void AssignTriangles(const BuildCubeTrianglesTriangleList& other);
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

    float cubeSize = 0.0f;

private:
    Triangles m_triangles;
    std::uint32_t m_lowestLocalId = kEmptyLowestLocalId;
    std::uint32_t m_highestLocalId = 0u;
    std::uint64_t m_vertexCounter = 0u;
    std::uint64_t m_further = 1u;
    VertexTable m_vertexTable;
    AuxiliaryList m_auxiliary;
};
} // namespace Brenvik
