/*
 * Draws a workpiece surface in immediate-mode OpenGL, one triangle at a time and without storing a
 * mesh. A render call stores the transform and the colour source in members, then a walk over the
 * stock passes its triangles to a sink that calls back into the renderer. Each triangle is
 * transformed, given normals and colours, and sent to OpenGL before the next one.
 */
#include <qnArdevalCore/rendering/qnvExtWorkpieceRenderer.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <cmath>

namespace Ardeval
{
// Hands the walk's triangles to the renderer instead of collecting them.
class qnvExtWorkpieceRenderer::DrawingSink final : public qnvExtTriangulatorMeshBuilder
{
public:
    explicit DrawingSink(qnvExtWorkpieceRenderer& renderer) : m_renderer(renderer) {}
    void Begin() override {}
    void AddTriangle(const qnvVertexPoint& p0, const qnvVertexPoint& p1, const qnvVertexPoint& p2) override
    {
        m_renderer.DrawTriangle(p0, p1, p2);
    }
    void AddQuad(const qnvVertexPoint&, const qnvVertexPoint&, const qnvVertexPoint&, const qnvVertexPoint&,
                 bool) override
    {
    }
    void MergeLastQuads() override {}

private:
    qnvExtWorkpieceRenderer& m_renderer;
};

// Keeps differing moves as long as all three have the same tool id; otherwise every vertex takes
// the lowest move index. Moves 12, 7, 9 with tool ids 3, 1, 3 all become 7.
void UnifyTriangleMoves(const qnvVertexDataVisualizer& visualizer, qnvVertexData* (&data)[3])
{
    std::int32_t move[3];
    std::int32_t key[3];
    int first = 0;
    for (int i = 0; i < 3; ++i)
    {
        move[i] = data[i]->GetMoveIndex();
        key[i] = visualizer.GetToolIdOfMove(move[i]);
        if (move[i] < move[first])
            first = i;
    }
    const std::int32_t k = key[first];
    if (key[0] == k && key[1] == k && key[2] == k)
        return;
    for (qnvVertexData* d : data)
        d->SetMoveIndex(move[first]);
}

qnvExtWorkpieceRenderer::qnvExtWorkpieceRenderer() = default;
qnvExtWorkpieceRenderer::~qnvExtWorkpieceRenderer() = default;

void qnvExtWorkpieceRenderer::Render(qnvWorkpiece& stock, const float (&offset)[3], const float (&scale)[3])
{
    // The upper bounds stop one short of the last nail index: 10 nails along X give the range 0 to
    // 8.
    RenderSubRange(stock, offset, scale, 0, stock.GetNailCountX() - 2, 0, stock.GetNailCountY() - 2);
}

void qnvExtWorkpieceRenderer::RenderSubRange(qnvWorkpiece& stock, const float (&offset)[3], const float (&scale)[3],
                                        int xFrom, int xTo, int yFrom, int yTo)
{
    // Must be set before the walk, because PrepareTriangle dereferences it for every triangle.
    m_visualizer = &*stock.GetEngineSharedData();
    for (int k = 0; k < 3; ++k)
    {
        m_scale[k] = scale[k];
        m_offset[k] = offset[k];
    }
    DrawingSink sink(*this);
    // OpenGL accepts only a few calls, such as vertex, normal and colour, until glEnd, so nothing
    // reached from the walk may change other GL state.
    glBegin(GL_TRIANGLES);
    m_walk.Walk(stock, sink, xFrom, xTo, yFrom, yTo);
    glEnd();
}

// The vertices come in by value because unifying the moves rewrites their data; the caller's
// points keep their own move indices.
qnvExtWorkpieceRenderer::DrawnTriangle qnvExtWorkpieceRenderer::PrepareTriangle(qnvVertexPoint q0,
                                                                                 qnvVertexPoint q1,
                                                                                 qnvVertexPoint q2) const
{
    DrawnTriangle t;
    const qnvVertexPoint* q[3] = {&q0, &q1, &q2};
    cadcam::qnTPoint3d<float> w[3];
    for (int i = 0; i < 3; ++i)
    {
        w[i] = cadcam::qnTPoint3d<float>(q[i]->point.x * m_scale[0] + m_offset[0],
                                         q[i]->point.y * m_scale[1] + m_offset[1],
                                         q[i]->point.z * m_scale[2] + m_offset[2]);
        t.position[i][0] = w[i].x;
        t.position[i][1] = w[i].y;
        t.position[i][2] = w[i].z;
    }
    // Taken from the transformed corners, so it fits the shape as drawn. Corners (0,0,0), (1,0,0),
    // (0,1,0) give +Z.
    cadcam::qnTPoint3d<float> face = (w[2] - w[1]).Cross(w[0] - w[1]);
    const float length = face.GetLength();
    // A degenerate triangle has a zero cross product and keeps it, which avoids a division by
    // zero.
    if (length != 0.0f)
        face = face * (1.0f / length);
    // A small Z component means a steep face, which gets the face normal even when flat shading is
    // off.
    const bool flat = qnvEngineDebug::GetInstance()->m_UseFlatShading.value || std::fabs(face.z) < kWallNormalZ;
    for (int i = 0; i < 3; ++i)
    {
        const float* n = q[i]->data.normal;
        t.normal[i][0] = flat ? face.x : n[0];
        t.normal[i][1] = flat ? face.y : n[1];
        t.normal[i][2] = flat ? face.z : n[2];
    }
    qnvVertexData* data[3] = {&q0.data, &q1.data, &q2.data};
    // Has to run before the colour lookup, which reads the same vertex data.
    UnifyTriangleMoves(*m_visualizer, data);
    for (int i = 0; i < 3; ++i)
    {
        qnvColorData color;
        m_visualizer->GetVertexColor(*data[i], color);
        t.color[i][0] = color.red / 255.0f;
        t.color[i][1] = color.green / 255.0f;
        t.color[i][2] = color.blue / 255.0f;
        t.color[i][3] = color.alpha / 255.0f;
    }
    return t;
}

void qnvExtWorkpieceRenderer::DrawTriangle(const qnvVertexPoint& q0, const qnvVertexPoint& q1,
                                           const qnvVertexPoint& q2)
{
    const DrawnTriangle t = PrepareTriangle(q0, q1, q2);
    for (int i = 0; i < 3; ++i)
    {
        glNormal3fv(t.normal[i]);
        glColor4f(t.color[i][0], t.color[i][1], t.color[i][2], t.color[i][3]);
        // glVertex emits the vertex with the current normal and colour, so it must come last.
        glVertex3fv(t.position[i]);
    }
}
} // namespace Ardeval
