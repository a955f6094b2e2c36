#pragma once
// Handlers that collect the primitives of one render group and hand them to
// a render target in one call: line segments (qnvRenderLinesToAbstractHandler)
// and coloured triangles with their vertex data
// (qnvRenderTrianglesToAbstractHandler). A hand-over asks the target's kind
// through Accept: indexed targets get vertex arrays (no sharing, indexed
// false), non-indexed targets records; any other kind throws and the handler
// keeps what it collected. An empty handler deletes the group instead. After
// a valid hand-over the handler is empty. Stored primitives never move while
// more are appended.
//
// Triangles are coloured by the current visualiser at hand-over time (its
// lazy deviation is written into the handler's own vertex-data copies) and
// carry the attributes of the options' mask. Non-indexed targets may get
// the five-colour palette of the options' colouring attribute instead, when
// that attribute's bit is in the mask; in packed-colour mode they get the
// colours as codes (alpha cleared, white -1) behind each record's context.
#include <qnArdevalCore/rendering/qnvVertexAttributes.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <qnArdevalUtil/qnRenderOptions.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvVertexDataVisualizer;
class qnBasicEdgeVertexDataFilter;

// An append-only sequence in blocks of 4096 entries: stored entries never
// move, and Clear keeps the blocks for the next round.
template <typename T> class qnvBlockList
{
public:
    static constexpr std::size_t kBlock = 4096;

    void PushBack(const T& value) { Append() = value; }
    // The new last entry, to be written in place (it holds what the slot held).
    T& Append()
    {
        if (m_size == m_blocks.size() * kBlock)
            m_blocks.emplace_back(new T[kBlock]);
        T& slot = m_blocks[m_size / kBlock][m_size % kBlock];
        ++m_size;
        return slot;
    }
    // Room for k more entries in the current block (k at most kBlock): the
    // first of them, appended; else null and nothing appended.
    T* AppendRun(std::size_t k)
    {
        const std::size_t offset = m_size % kBlock;
        if (offset == 0 || offset + k > kBlock)
            return nullptr;
        T* first = &m_blocks[m_size / kBlock][offset];
        m_size += k;
        return first;
    }
    void PopBack() { --m_size; }
    void Resize(std::size_t size) { m_size = size < m_size ? size : m_size; }
    T& operator[](std::size_t n) { return m_blocks[n / kBlock][n % kBlock]; }
    const T& operator[](std::size_t n) const { return m_blocks[n / kBlock][n % kBlock]; }
    std::size_t size() const { return m_size; }
    void Clear() { m_size = 0; }

private:
    std::vector<std::unique_ptr<T[]>> m_blocks;
    std::size_t m_size = 0;
};

// The members both handlers share: the visualiser that colours (the owned
// default one until SetVisualizer) and the vertex filter (none at first).
class qnvRenderToAbstractHandlerBase
{
public:
    qnvRenderToAbstractHandlerBase();
    ~qnvRenderToAbstractHandlerBase();
    qnvRenderToAbstractHandlerBase(const qnvRenderToAbstractHandlerBase&) = delete;
    qnvRenderToAbstractHandlerBase& operator=(const qnvRenderToAbstractHandlerBase&) = delete;

    // Not owned.
    void SetVisualizer(qnvVertexDataVisualizer* visualizer) { m_visualizer = visualizer; }
    qnvVertexDataVisualizer* GetVisualizer() const { return m_visualizer; }
    const qnBasicEdgeVertexDataFilter* GetFilter() const { return m_filter; }

protected:
    qnvVertexDataVisualizer* m_visualizer;
    const qnBasicEdgeVertexDataFilter* m_filter = nullptr;
    std::unique_ptr<qnvVertexDataVisualizer> m_defaultVisualizer;
};

class qnvRenderLinesToAbstractHandler : public qnvRenderToAbstractHandlerBase
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    void AddLine(const Point& start, const Point& end);
    // Throws misc::qnException "Unknown renderer in
    // qnvRenderLinesToAbstractHandler::ForwardToRendererAndClear!" for a
    // target of neither kind.
    void ForwardToRendererAndClear(ArdevalUtil::qnvAbstractRendererBase& target, std::int32_t group);

    std::size_t GetPointCount() const { return m_points.size(); }
    const Point& GetPoint(std::size_t n) const { return m_points[n]; }

private:
    friend struct LinesDispatch;
    void ToIndexed(ArdevalUtil::qnvIndexedAbstractRenderer& target, std::int32_t group);
    void ToRecords(ArdevalUtil::qnvAbstractRenderer& target, std::int32_t group);

    qnvBlockList<Point> m_points;
};

class qnvRenderTrianglesToAbstractHandler : public qnvRenderToAbstractHandlerBase
{
public:
    using Point = cadcam::qnTPoint3d<float>;

    // Not owned; null tests nothing.
    void SetFilter(const qnBasicEdgeVertexDataFilter* filter) { m_filter = filter; }

    // Dropped when a filter rejects all three vertices.
    void AddTriangle(const Point& p0, const qnvVertexData& d0, const Point& p1, const qnvVertexData& d1,
                     const Point& p2, const qnvVertexData& d2);
    // Throws misc::qnException "Unknown renderer in
    // qnvExtFieldRenderManager::RenderEdges!" for a target of neither kind.
    void ForwardToRendererAndClear(ArdevalUtil::qnvAbstractRendererBase& target, std::int32_t group,
                                   const RenderOptions::RenderOptions& options);

    std::size_t GetVertexCount() const { return m_vertices.size(); }
    const ArdevalUtil::qnvTriangleVertex& GetStoredVertex(std::size_t n) const { return m_vertices[n]; }

    // Non-indexed targets only: colour codes instead of RGBA colours.
    bool m_packedColors = false;

    // The colour code of a packed colour: alpha cleared, -1 for white.
    static std::int32_t ColorCode(std::uint32_t packed);

private:
    friend struct TrianglesDispatch;
    template <typename Emit>
    void Collect(const RenderOptions::RenderOptions& options, const Emit& emit);
    void ToIndexed(ArdevalUtil::qnvIndexedAbstractRenderer& target, std::int32_t group,
                   const RenderOptions::RenderOptions& options);
    void ToRecords(ArdevalUtil::qnvAbstractRenderer& target, std::int32_t group,
                   const RenderOptions::RenderOptions& options);
    void Clear();

    qnvBlockList<ArdevalUtil::qnvTriangleVertex> m_vertices;
    qnvBlockList<qnvVertexData> m_data;
    // Scratch of one hand-over, kept for the next.
    std::vector<qnvVertexAttributes> m_records;
    ArdevalUtil::qnvTriangleAttributeArrays m_arrays;
    std::vector<ArdevalUtil::qnvRenderTriangle> m_recordOutput;
    std::vector<std::int32_t> m_codes;
    std::vector<ArdevalUtil::qnvTriangleVertex> m_vertexOutput;
    // The colours of one block of stored vertices.
    std::vector<std::uint32_t> m_blockColors;
};
} // namespace Ardeval
