#pragma once
// The triangulator of the three-direction stock with one nail direction.
// It builds the surface from the Z nails alone: every grid cell is bounded
// by four nails, which the walk descends together from the top, element by
// element; after each step a 256-case table, indexed by the corners'
// inside/outside states before and after the step, gives the triangles of
// that step. Flat tops and bottoms of identical vertex data over several
// cells (at most 8 levels down) become one quad per run along y and one
// block across x. Cells at -1 and count - 1 have corners outside the grid;
// the walls along the grid border are made in them. Output is in grid units.
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMeshBuilder.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <cstddef>
#include <cstdint>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvSurfaceElementList;

// 256 cases x 6 triangles x 3 vertex codes; -1 first code: empty slot.
struct TriHashTableStaticData
{
    std::int32_t cases[256][6][3];
};

class qnvExtTriangulatorMarchingSegments final : public qnvTriangulator
{
public:
    static constexpr int kMergeLevels = 8;

    qnvExtTriangulatorMarchingSegments();
    ~qnvExtTriangulatorMarchingSegments() override;

    misc::qnAutoPointer<Mesh> GetMesh(qnvWorkpiece& stock) override;
    misc::qnAutoPointer<Mesh> GetSubMesh(qnvWorkpiece& stock, int xFrom, int xTo, int yFrom, int yTo) override;
    qnvLightMesh* Triangulate(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock, const float (&offset)[3],
                              const float (&scale)[3]) override;
    qnvLightMesh* TriangulateSub(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock,
                                 const float (&offset)[3], const float (&scale)[3], int xFrom, int xTo, int yFrom,
                                 int yTo) override;

    // The walk alone over the clamped range, every triangle going to the
    // sink's AddTriangle (between the caller's Begin and End). The extended
    // workpiece renderer draws through it.
    void Walk(qnvWorkpiece& stock, qnvExtTriangulatorMeshBuilder& sink, int xFrom, int xTo, int yFrom, int yTo);

    // The elements of the z nails that a walk over the cells [xFrom, xTo) x
    // [yFrom, yTo) reads: a cut surface gives about two triangles each.
    static std::size_t CountWalkedElements(const qnvExtFieldWorkpiece& stock, int xFrom, int xTo, int yFrom,
                                           int yTo);

    // The table as the walk starts from; the flat cases 0F and F0 are
    // rewritten per cell in the calling thread's copy.
    static const TriHashTableStaticData& GetStaticTable();

private:
    struct Quad
    {
        qnvVertexPoint p[4];
    };
    struct QuadLevels
    {
        std::int32_t pending[kMergeLevels];
        Quad quads[kMergeLevels];
        std::uint8_t caseCode[kMergeLevels];
    };

    qnvExtFieldWorkpiece& Prepare(qnvWorkpiece& stock, qnvExtTriangulatorMeshBuilder& builder, int xFrom, int xTo,
                                  int yFrom, int yTo);
    misc::qnAutoPointer<Mesh> BuildMesh(qnvWorkpiece& stock, int xFrom, int xTo, int yFrom, int yTo);
    qnvLightMesh* BuildLight(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock, const float (&offset)[3],
                             const float (&scale)[3], int xFrom, int xTo, int yFrom, int yTo);

    void MarchSegments();
    void MarchCell(int x, int y, TriHashTableStaticData& table);
    void AdvanceCorners(std::uint32_t& code);
    bool CanAdvance(int k, const int (&others)[3]) const;
    bool IsBlockedBy(int k, int j) const;
    void ChooseFlatDiagonal(std::uint32_t code, TriHashTableStaticData& table) const;
    void EmitCaseTriangles(const std::int32_t (&row)[6][3]);
    bool MakeVertex(std::int32_t code, qnvVertexPoint& vertex) const;
    bool MakeEdgeVertex(int a, int b, qnvVertexPoint& vertex) const;
    void ClearBorderStamps(qnvVertexPoint (&v)[3]) const;
    bool MergeFlatFace(int level, std::uint32_t code);
    void EmitQuad(const Quad& quad, std::uint8_t caseCode);
    void EndRow();
    void FlushBlockQuad(int level);
    void FlushAllQuads();
    qnvVertexPoint CornerPoint(int k) const;

    const qnvSurfaceElementList* m_corners[4] = {nullptr, nullptr, nullptr, nullptr};
    std::uint8_t m_oddStep = 1;
    qnvExtTriangulatorMeshBuilder* m_builder = nullptr;
    qnvExtTriangulatorLightMeshBuilder m_lightBuilder;
    qnvExtTriangulatorContainerMeshBuilder m_containerBuilder;
    qnvExtFieldWorkpiece* m_stock = nullptr;
    float m_xFrom = 0.0f;
    float m_xTo = 0.0f;
    float m_yFrom = 0.0f;
    float m_yTo = 0.0f;
    QuadLevels m_run;
    QuadLevels m_block;

    // The current cell: its lower corner, each corner's element count left
    // and current element (-1: none), and the stock's nail counts.
    int m_cellX = 0;
    int m_cellY = 0;
    int m_count[4] = {-1, -1, -1, -1};
    int m_position[4] = {-1, -1, -1, -1};
    int m_countX = 0;
    int m_countY = 0;
};
} // namespace Ardeval
