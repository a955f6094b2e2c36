#pragma once
// The renderer of the three-direction stock with one nail direction: the
// marching-segments walk drawn straight into the current OpenGL context in
// immediate mode, each triangle as three coloured, lit vertices. Walls (a
// face normal with |z| below 0.23) and flat shading use the face normal,
// other faces the stored normals; a triangle cut by several tools takes the
// colour of its earliest move, one with an uncut vertex among differing
// tools none. A missing GL entry point is reported by the GL layer and that
// call skipped; the drawing goes on.
#include <qnArdevalCore/rendering/qnvWorkpieceRenderer.h>
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMarchingSegments.h>

#include <qnArdevalUtil/qnGLFunctions.h>

namespace Ardeval
{
class qnvExtWorkpieceRenderer final : public qnvWorkpieceRenderer, public ArdevalUtil::qnGLFunctions
{
public:
    // The face normal's |z| below which a triangle counts as a wall.
    static constexpr float kWallNormalZ = 0.23f;

    qnvExtWorkpieceRenderer();
    ~qnvExtWorkpieceRenderer() override;

    bool IsHeightFieldRenderer() const override { return false; }
    // Cells with lower corners 0 to count - 3: the border walls and the last
    // row and column are left out.
    void Render(qnvWorkpiece& stock, const float (&offset)[3], const float (&scale)[3]) override;
    void RenderBottomFace(qnvWorkpiece&, const float (&)[3], const float (&)[3]) override {}
    void RenderSubRange(qnvWorkpiece& stock, const float (&offset)[3], const float (&scale)[3], int xFrom, int xTo,
                   int yFrom, int yTo) override;
    void FastRenderSub(qnvWorkpiece& stock, const float (&offset)[3], const float (&scale)[3], int xFrom, int xTo,
                       int yFrom, int yTo) override
    {
        RenderSubRange(stock, offset, scale, xFrom, xTo, yFrom, yTo);
    }

    // One triangle of grid-unit points as it is drawn: world positions,
    // normals and colours (0 to 1), after the move unification.
    struct DrawnTriangle
    {
        float position[3][3];
        float normal[3][3];
        float color[3][4];
    };
    DrawnTriangle PrepareTriangle(qnvVertexPoint q0, qnvVertexPoint q1, qnvVertexPoint q2) const;

private:
    class DrawingSink;

    void DrawTriangle(const qnvVertexPoint& q0, const qnvVertexPoint& q1, const qnvVertexPoint& q2);

    qnvExtTriangulatorMarchingSegments m_walk;
    const qnvVertexDataVisualizer* m_visualizer = nullptr;
    float m_scale[3] = {1.0f, 1.0f, 1.0f};
    float m_offset[3] = {0.0f, 0.0f, 0.0f};
};

// Every vertex gets the move of the triangle's earliest move, or none when
// that vertex is uncut, unless all three share one tool key.
void UnifyTriangleMoves(const qnvVertexDataVisualizer& visualizer, qnvVertexData* (&data)[3]);
} // namespace Ardeval
