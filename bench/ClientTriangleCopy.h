/*
 * Keeps its own flat copy of each triangle group it is handed and draws the copies from client
 * memory with fixed-function OpenGL. SetTriangles resolves the indices on arrival and files the
 * vertices under the group's id, so Draw needs no index array and Triangles can count from the
 * vector sizes alone. Draw needs a current GL context with no buffer bound to GL_ARRAY_BUFFER, as
 * its array pointers are plain memory addresses.
 */
#pragma once
// The drawing benches' yardstick: a caller's copy of every triangle group a
// renderer is handed, de-indexed, in client memory, drawn in a plain
// glDrawArrays loop in the state the GL render target's draw sets
// (lighting and colour material on, smooth shading).
#include <qnArdevalUtil/qnGLFunctions.h>
#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <cstdint>
#include <map>
#include <vector>

namespace benchyardstick
{
class ClientTriangleCopy : public ArdevalUtil::qnvIndexedAbstractRenderer
{
public:
    using GL = ArdevalUtil::qnGLFunctions;
    using ArdevalUtil::qnvIndexedAbstractRenderer::SetTriangles;

    // Visibility is ignored, so Draw and Triangles take in hidden groups too.
    void SetGroupVisibility(std::int32_t, bool) override {}
    void DeleteGroup(std::int32_t id) override { groups.erase(id); }
    void SetTriangles(std::int32_t id, const ArdevalUtil::qnvTriangleVertex* v, std::size_t count, bool indexed,
                      const std::uint32_t* indices, std::size_t indexCount,
                      const ArdevalUtil::qnvTriangleAttributes*) override
    {
        // A known id has its contents replaced, not extended; a new id starts from an empty
        // vector.
        std::vector<ArdevalUtil::qnvTriangleVertex>& out = groups[id];
        if (!indexed)
        {
            out.assign(v, v + count);
            return;
        }
        out.resize(indexCount);
        for (std::size_t k = 0; k < indexCount; ++k)
            out[k] = v[indices[k]];
    }
    void SetLines(std::int32_t, const ArdevalUtil::qnvLineVertex*, std::size_t, bool, const std::uint32_t*,
                  std::size_t) override
    {
    }
    void Draw() const
    {
        GL::glEnable(GL::GL_LIGHTING);
        GL::glEnable(GL::GL_COLOR_MATERIAL);
        GL::glColorMaterial(GL::GL_FRONT_AND_BACK, GL::GL_AMBIENT_AND_DIFFUSE);
        GL::glShadeModel(GL::GL_SMOOTH);
        GL::glEnableClientState(GL::GL_VERTEX_ARRAY);
        GL::glEnableClientState(GL::GL_NORMAL_ARRAY);
        GL::glEnableClientState(GL::GL_COLOR_ARRAY);
        for (const auto& group : groups)
        {
            const ArdevalUtil::qnvTriangleVertex* v = group.second.data();
            // The stride of 40 bytes is 3 + 3 + 4 floats for position, normal and colour, so it
            // has to change along with qnvTriangleVertex.
            GL::glVertexPointer(3, GL::GL_FLOAT, 40, v->position);
            GL::glNormalPointer(GL::GL_FLOAT, 40, v->normal);
            GL::glColorPointer(4, GL::GL_FLOAT, 40, v->color);
            GL::glDrawArrays(GL::GL_TRIANGLES, 0, static_cast<GL::GLsizei>(group.second.size()));
        }
        // The switches go off whatever they were before the call; the colour material mode and
        // smooth shading stay set.
        GL::glDisableClientState(GL::GL_VERTEX_ARRAY);
        GL::glDisableClientState(GL::GL_NORMAL_ARRAY);
        GL::glDisableClientState(GL::GL_COLOR_ARRAY);
        GL::glDisable(GL::GL_COLOR_MATERIAL);
        GL::glDisable(GL::GL_LIGHTING);
    }
    std::size_t Triangles() const
    {
        std::size_t vertices = 0;
        for (const auto& group : groups)
            vertices += group.second.size();
        return vertices / 3;
    }

    std::map<std::int32_t, std::vector<ArdevalUtil::qnvTriangleVertex>> groups;
};
} // namespace benchyardstick
