#pragma once
// The optimised renderer of the 3-axis stock: turns one block of nails, a
// render sub-volume x0..x1 x y0..y1 (inclusive; upper bounds beyond the grid
// are clamped), into three plain buffers it owns, a vertex store, a triangle
// list and an edge list; it draws nothing. The render manager runs twenty of
// them, one sub-volume each at a time, and reads the buffers after a call.
//
// The surface: the top, where a quadtree over the sub-volume (the stock's
// decimation level halved per step down to DecimationStep3x) turns regions
// of one height (within 1e-5) and one colour into quads and renders the
// rest cell by cell along the shorter 3D diagonal; vertical walls down to
// the base plane where the sub-volume touches the grid border; and the
// bottom, one quad when every nail holds material, else the projection of
// every triangle. Cells of mixed colours get one colour per triangle, steep
// cell triangles (with NormalOptimization) the normal of what cut them, and
// feature edges follow the visualiser's edge display switch. Every triangle
// is wound counter-clockwise seen from outside.
//
// A nail (i, j) with height h lies at (i sx + ox, j sy + oy, h sz + oz); a
// height at most 0 is empty and its vertices lie on the base plane oz.
//
// Failures: CheckMemoryLoad at entry and exit ("Memory critically low.");
// a stock without a visualiser calls misc::ThrowNullPointerAccess before a
// buffer is touched; a crease test of two coinciding points throws 2189
// "Can't normalize null vector.". Thrown calls leave the buffers as far as
// they got. One thread uses a renderer at a time.
#include <qnArdevalCore/rendering/qnvHeightFieldRenderer.h>

#include <Brenvik/qnvHeightFieldRenderBuffers.h>

#include <misc/qnAutoPointer.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace Ardeval
{
class qnSTLWriterPrimitivesHandler;
struct qnvVertexData;

struct FlatRegionRecord
{
    std::int32_t x0;
    std::int32_t y0;
    std::int32_t x1;
    std::int32_t y1;
    std::uint8_t notFlat;
};
using FlatRegionTable = std::vector<FlatRegionRecord>;

// The move that made a wall, for the wall normals: start and end of the tool
// path, whether it is a helix (then its centre), and the tool's largest
// flute reach.
struct qnvHeightFieldWallMove
{
    float start[3];
    float end[3];
    float centre[3];
    bool isArc;
    float reach;
};

class qnvHeightFieldRendererOptimized : public qnvHeightFieldRenderer
{
public:
    using Triangle = std::array<std::uint32_t, 3>;
    using TriangleList = std::vector<Triangle>;
    using WallMove = qnvHeightFieldWallMove;
    using WallMoveLookup = std::function<bool(std::int32_t move, WallMove& out)>;

    qnvHeightFieldRendererOptimized();
    ~qnvHeightFieldRendererOptimized() override;
    qnvHeightFieldRendererOptimized(const qnvHeightFieldRendererOptimized&) = delete;
    qnvHeightFieldRendererOptimized& operator=(const qnvHeightFieldRendererOptimized&) = delete;

    // Replaces the buffers with the sub-volume's surface.
    void RenderSub(qnvWorkpiece& stock, const float (&origin)[3], const float (&scale)[3], int x0, int x1, int y0,
                   int y1);
    // The sub-volume as one quad over its corners with its walls and bottom;
    // the bottom is one quad only when the last RenderSub found every nail full.
    void FastRenderSub(qnvWorkpiece& stock, const float (&origin)[3], const float (&scale)[3], int x0, int x1,
                       int y0, int y1) override;
    // RenderSub, then every triangle to the STL writer; each refused
    // (degenerate) one counts in GetRefusedStlTriangles.
    void DumpRenderedTriangles(qnvWorkpiece& stock, qnSTLWriterPrimitivesHandler& handler,
                               const float (&origin)[3], const float (&scale)[3], int x0, int x1, int y0, int y1);

    // Only the caller resets the count.
    std::int32_t GetRefusedStlTriangles() const { return m_refusedStlTriangles; }
    void SetRefusedStlTriangles(std::int32_t count) { m_refusedStlTriangles = count; }

    // The moves of the wall normals: a nail stamped with move m counts as
    // cut when 0 <= m < moveCount; a cut wall whose move the lookup cannot
    // give keeps its face normal. Without a lookup no nail counts as cut.
    void SetWallMoveLookup(std::int32_t moveCount, WallMoveLookup lookup)
    {
        m_moveCount = moveCount;
        m_wallMoves = std::move(lookup);
    }
    void SetWallMoveCount(std::int32_t moveCount) { m_moveCount = moveCount; }

    const qnvIndexCollector& GetTriangles() const { return *m_triangles; }
    const qnvVertexCollector& GetVertices() const { return *m_vertices; }
    const qnvEdgesIndexCollector& GetEdges() const { return *m_edges; }
    // Writable for callers that set vertices up before a colouring step.
    qnvVertexCollector& Vertices() { return *m_vertices; }
    bool AllNailsPresent() const { return m_allNailsPresent; }
    const FlatRegionTable& GetFlatRegions() const { return *m_flatRegions; }

    // Triangle colours and feature edges, on the buffers of the last call.
    void ColorTriangles(const TriangleList& list);
    std::uint32_t ChooseDeviationColor(const Triangle& t) const;
    std::uint32_t ChooseHighestVertexColor(const Triangle& t) const;
    bool AddColorBoundaryEdge(const Triangle& t, std::uint32_t color);
    std::array<float, 3> ComputeFaceNormal(const Triangle& t) const;
    void AddAngleEdges(const Triangle& t);
    bool IsAngleEdge(const float (&face)[3], const float* normalA, const float* normalB, const float* positionA,
                     const float* positionB) const;
    void AddQuadBorderEdges(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3);
    void AddGridBorderEdge(const Triangle& t);
    void AddPlateauEdges(const TriangleList& list);
    bool IsLocalMaximum(std::int32_t i, std::int32_t j) const;

    // Wall normals of steep cell triangles.
    void OptimizeWallNormals(const TriangleList& list);
    void OptimizeWallTriangle(const Triangle& t);
    std::array<float, 3> ComputeDownhillDirection(std::int32_t count, std::int32_t i, std::int32_t j) const;

private:
    void Begin(qnvWorkpiece& stock, const float (&origin)[3], const float (&scale)[3], int x0, int x1, int y0,
               int y1);
    void BuildFlatRegionTable(int x0, int y0, int x1, int y1, int level);
    void BuildVertexGrid();
    void RenderRegion(int x0, int y0, int x1, int y1, int level);
    bool IsRegionNotFlat(int x0, int y0, int x1, int y1, int level) const;
    void RenderFlatRegion(int x0, int y0, int x1, int y1);
    void RenderRegionCells(int x0, int y0, int x1, int y1);
    void RenderSideWalls();
    void RenderWall(int wall, int first, int last);
    void AddWallQuad(const float (&p)[4][3], const float (&normal)[3], std::uint32_t color);
    void RenderBottom();

    std::uint32_t ColorOf(const float (&position)[3], const float* normal, qnvVertexData& data) const;
    float Height(int i, int j) const;
    std::uint32_t AppendCopy(std::uint32_t v, std::uint32_t color);
    bool IsOnGridBorder(const RenderVertex& v) const;
    void AppendEdge(std::uint32_t a, std::uint32_t b) { m_edges->Append(a, b); }

    std::int32_t m_refusedStlTriangles = 0;
    misc::qnAutoPointer<FlatRegionTable> m_flatRegions;
    qnvIndexCollector* m_triangles;
    qnvVertexCollector* m_vertices;
    qnvEdgesIndexCollector* m_edges;
    std::uint32_t m_rowWidth = 0;
    std::int32_t m_x0 = 0;
    std::int32_t m_y0 = 0;
    std::int32_t m_x1 = 0;
    std::int32_t m_y1 = 0;
    bool m_allNailsPresent = false;
    TriangleList m_steep;
    TriangleList m_multiColor;

    qnvFieldWorkpiece* m_field = nullptr;
    float m_scale[3] = {0.0f, 0.0f, 0.0f};
    float m_origin[3] = {0.0f, 0.0f, 0.0f};
    WallMoveLookup m_wallMoves;
    std::int32_t m_moveCount = 0;
};
} // namespace Ardeval
