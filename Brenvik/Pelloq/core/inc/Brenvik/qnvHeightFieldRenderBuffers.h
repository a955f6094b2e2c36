#pragma once
// The three buffers in which the optimised height-field renderer of the
// 3-axis stock keeps its triangulated surface: the vertex store, the
// triangle list and the line list, with their element records.
//
// qnvVertexCollector: one running vertex index addresses two parts. Indices
// below gridCount are the grid vertices, a contiguous array; the others are
// the appended vertices, at index - gridCount in a block sequence. Appending
// never moves a record already stored, so a record may be appended as a copy
// of one of the same store. Append returns the new record's index, which is
// vertexCount before the call.
//
// qnvIndexCollector: triangles of three vertex indices in a growable array
// and the largest index appended (0 when empty).
//
// qnvEdgesIndexCollector: segments of two vertex indices in a block sequence
// and the smallest and largest index appended (0xFFFFFFFF and 0 when empty).
//
// A renderer owns its buffers; they are used by the thread that renders it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
// 32 bytes, without gaps.
struct RenderVertex
{
    float position[3];
    float normal[3];
    // RGBA bytes, red in the lowest byte, alpha in the highest.
    std::uint32_t color;
    // The indices of the nail the vertex belongs to, copied unchanged.
    std::uint16_t i;
    std::uint16_t j;
};
static_assert(sizeof(RenderVertex) == 32, "RenderVertex is packed in 32 bytes");

// An append-only sequence of fixed-size blocks: appending allocates a new
// block when the last one is full and never moves a stored record.
template <class T, std::size_t BlockRecords> class qnvRenderBlockSequence
{
public:
    static constexpr std::size_t kBlockRecords = BlockRecords;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::size_t BlockCount() const { return m_blocks.size(); }

    T& operator[](std::size_t index) { return m_blocks[index / BlockRecords][index % BlockRecords]; }
    const T& operator[](std::size_t index) const { return m_blocks[index / BlockRecords][index % BlockRecords]; }

    // The record is copied before a new block is made, so it may be one of
    // this sequence's own.
    T& push_back(const T& record)
    {
        const T copy = record;
        if (m_size == m_blocks.size() * BlockRecords)
            m_blocks.emplace_back(new T[BlockRecords]);
        T& stored = (*this)[m_size];
        stored = copy;
        ++m_size;
        return stored;
    }

    // Keeps the first blocks for refilling.
    void clear() { m_size = 0; }
    // Gives the blocks back.
    void release()
    {
        m_blocks.clear();
        m_size = 0;
    }

private:
    std::vector<std::unique_ptr<T[]>> m_blocks;
    std::size_t m_size = 0;
};

class qnvVertexCollector
{
public:
    static constexpr std::size_t kBlockRecords = 16;
    using AppendedVertices = qnvRenderBlockSequence<RenderVertex, kBlockRecords>;

    // A store of gridCount grid vertices (rowWidth to a row) and no appended
    // ones; the grid records are zero until written.
    void Reset(std::uint32_t rowWidth, std::uint32_t gridCount)
    {
        m_rowWidth = rowWidth;
        m_gridCount = gridCount;
        m_vertexCount = gridCount;
        m_grid.assign(gridCount, RenderVertex{});
        m_appended.clear();
    }

    std::uint32_t GetRowWidth() const { return m_rowWidth; }
    std::uint32_t GetGridCount() const { return m_gridCount; }
    std::uint32_t GetVertexCount() const { return m_vertexCount; }

    RenderVertex& operator[](std::uint32_t index)
    {
        return index < m_gridCount ? m_grid[index] : m_appended[index - m_gridCount];
    }
    const RenderVertex& operator[](std::uint32_t index) const
    {
        return index < m_gridCount ? m_grid[index] : m_appended[index - m_gridCount];
    }

    std::uint32_t Append(const RenderVertex& vertex)
    {
        m_appended.push_back(vertex);
        return m_vertexCount++;
    }

    RenderVertex* GridData() { return m_grid.data(); }
    const RenderVertex* GridData() const { return m_grid.data(); }
    const AppendedVertices& GetAppended() const { return m_appended; }

private:
    std::uint32_t m_rowWidth = 0;
    std::uint32_t m_gridCount = 0;
    std::uint32_t m_vertexCount = 0;
    std::vector<RenderVertex> m_grid;
    AppendedVertices m_appended;
};

class qnvIndexCollector
{
public:
    struct Triangle
    {
        std::uint32_t v[3];
    };

    void Append(std::uint32_t a, std::uint32_t b, std::uint32_t c)
    {
        m_triangles.push_back(Triangle{{a, b, c}});
        m_maxIndex = std::max({m_maxIndex, a, b, c});
    }
    void Clear()
    {
        m_triangles.clear();
        m_maxIndex = 0;
    }

    std::size_t size() const { return m_triangles.size(); }
    bool empty() const { return m_triangles.empty(); }
    const Triangle& operator[](std::size_t k) const { return m_triangles[k]; }
    // The indices, three a triangle.
    const std::uint32_t* Data() const { return m_triangles.empty() ? nullptr : m_triangles.front().v; }
    std::uint32_t GetMaxIndex() const { return m_maxIndex; }

private:
    std::vector<Triangle> m_triangles;
    std::uint32_t m_maxIndex = 0;
};
static_assert(sizeof(qnvIndexCollector::Triangle) == 12, "triangles are three packed indices");

class qnvEdgesIndexCollector
{
public:
    struct Edge
    {
        std::uint32_t v[2];
    };
    static constexpr std::size_t kBlockRecords = 64;

    void Append(std::uint32_t a, std::uint32_t b)
    {
        m_edges.push_back(Edge{{a, b}});
        m_minIndex = std::min({m_minIndex, a, b});
        m_maxIndex = std::max({m_maxIndex, a, b});
    }
    void Clear()
    {
        m_edges.clear();
        m_minIndex = 0xFFFFFFFFu;
        m_maxIndex = 0;
    }

    std::size_t size() const { return m_edges.size(); }
    bool empty() const { return m_edges.empty(); }
    const Edge& operator[](std::size_t k) const { return m_edges[k]; }
    std::uint32_t GetMinIndex() const { return m_minIndex; }
    std::uint32_t GetMaxIndex() const { return m_maxIndex; }

private:
    qnvRenderBlockSequence<Edge, kBlockRecords> m_edges;
    std::uint32_t m_minIndex = 0xFFFFFFFFu;
    std::uint32_t m_maxIndex = 0;
};
} // namespace Ardeval
