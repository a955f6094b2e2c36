#pragma once
// The triangulation of one section layer of a stock as one plane: the
// material contour of the layer is traced over the linked nail points,
// lifted to the plane coordinate and filled by GLU's polygon tessellator
// (positive winding, separate triangles only) into a cube-triangle builder's
// triangle and edge lists, which are emptied first.
//
// Calls for different windows of one stock may run on several threads. A
// call links and walks under the stock's heal lock: shared while the link
// needs no heal, exclusive (after linking again with healing) otherwise.
// The tessellator runs after the lock is released, on the call's own
// vertex store; GLU needs no GL context.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvNailPointLinker.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace Brenvik
{
class BuildCubeTrianglesEdgeList;
class BuildCubeTrianglesTriangleList;
} // namespace Brenvik

namespace Ardeval
{
class qnvMoveListView;

class qnvNailTriangulation2d
{
public:
    class TriangleBuilder;
    class VertexStore;

    // A contour vertex; GLU receives xyz and hands the record back.
    struct VertexRecord
    {
        double xyz[3] = {0.0, 0.0, 0.0};
        qnvNailPoint datum;
        TriangleBuilder* builder = nullptr;
        VertexStore* store = nullptr;
    };

    // Records in blocks that never move, since GLU keeps their addresses;
    // a window's contours fit in the first block.
    class VertexStore
    {
    public:
        static constexpr std::size_t kBlock = 256;

        std::size_t size() const { return m_count; }
        bool empty() const { return m_count == 0; }
        VertexRecord& operator[](std::size_t k) { return m_blocks[k / kBlock][k % kBlock]; }
        const VertexRecord& operator[](std::size_t k) const { return m_blocks[k / kBlock][k % kBlock]; }
        VertexRecord& back() { return (*this)[m_count - 1]; }
        // No records; the blocks stay for the next call of the thread.
        void Clear() { m_count = 0; }
        void Swap(VertexStore& other)
        {
            m_blocks.swap(other.m_blocks);
            std::swap(m_count, other.m_count);
        }
        void push_back(const VertexRecord& record) { Grow() = record; }
        // A new last record as a block left it: the caller sets every field.
        VertexRecord& Grow()
        {
            if (m_count == m_blocks.size() * kBlock)
                m_blocks.emplace_back(new VertexRecord[kBlock]);
            return (*this)[m_count++];
        }

    private:
        std::vector<std::unique_ptr<VertexRecord[]>> m_blocks;
        std::size_t m_count = 0;
    };

    // Collects the vertices GLU emits three by three into triangles.
    class TriangleBuilder
    {
    public:
        explicit TriangleBuilder(Brenvik::BuildCubeTrianglesTriangleList& target);
        // The third vertex appends the triangle; a fourth throws
        // "Unexpected vertex number!".
        void AddVertex(const VertexRecord& record);

        Brenvik::BuildCubeTrianglesTriangleList* target;
        qnvNailPoint vertices[3];
        std::uint64_t tags[3] = {1u, 1u, 1u};
        std::uint32_t count = 0;
    };

    // {beginP, endP, beginQ, endQ}, half-open nail indices of the axes
    // (d + 1) mod 3 and (d + 2) mod 3.
    using Window = std::array<std::int32_t, 4>;

    struct SectionContext2d
    {
        qnvAxisOffsets offsets;
        qnvAxisScalings scalings;
        qnvNailNeighbours::CellRange box;
        std::int32_t p = 0;
        std::int32_t q = 1;
        std::int32_t d = 2;
        float planeCoordinate = 0.0f;
        std::uint32_t colour = 0;
        float cornerLimit = 0.0f;
        float smoothness = 0.0f;
        // The nail of direction p through the box's lower corner (null when
        // there is none): whether a window without contours is all material.
        const qnvSurfaceElementList* cornerNail = nullptr;
        VertexStore store;
    };

    // The three-direction stock's layer between its second and third nail
    // planes along d, inside the window. Fewer than 3 nails along d throw
    // "Expected at least 3 nails in height to triangulate in 2d!" and leave
    // the lists as they were.
    static void Triangulate(qnvExtFieldWorkpiece& stock, qnvMoveListView* moveContext, std::int32_t d,
                            const Window& window, std::uint32_t colour, float smoothness,
                            Brenvik::BuildCubeTrianglesEdgeList& edges,
                            Brenvik::BuildCubeTrianglesTriangleList& triangles);

    // The walk and the tessellation over a linked linker; the rotational
    // field's instance shares them.
    static void TriangulateSection(const qnvNailNeighbours::NailPointLinker& linker, SectionContext2d& context,
                                   Brenvik::BuildCubeTrianglesEdgeList& edges,
                                   Brenvik::BuildCubeTrianglesTriangleList& triangles);

    // The side of the box's square the point lies on: 0 low p, 1 low q,
    // 2 high p, 3 high q.
    static int GetNextBorderVertexNumber(const qnvNailNeighbours::NailPointReference& point,
                                         const SectionContext2d& context);
    static int InvertSectionDirection(int sectionDir);

    // The calls whose link needed a heal and so took the heal lock
    // exclusively, process-wide.
    static std::uint64_t GetExclusiveLinkCount();

    // The contours the walk of the linked section passes, as lists of
    // store indices, and whether one of them touched the box's border.
    struct Contours
    {
        std::vector<std::size_t> vertices;
        // Begin of each contour in vertices.
        std::vector<std::size_t> starts;
        bool touchedBorder = false;
    };
    static void WalkContours(const qnvNailNeighbours::NailPointLinker& linker, SectionContext2d& context,
                             Brenvik::BuildCubeTrianglesEdgeList& edges, Contours& contours);
    // GLU over the contours into the triangle list.
    static void Tessellate(SectionContext2d& context, const Contours& contours,
                           Brenvik::BuildCubeTrianglesTriangleList& triangles);
};
} // namespace Ardeval
