/*
 * Records a triangle group into an OpenGL display list, sorting the triangles by colour and normal
 * into an untextured, a projected-texture and a planar-texture pass. SetTexturing has to come
 * first, since its texture object and colours steer the sorting; without a texture object the base
 * renderer does the work. The index buffers are members, so their storage is reused from one group
 * to the next.
 */
#include <qnArdevalCore/rendering/qnGLListsTexturedRenderer.h>

#include <qnArdevalCore/rendering/qnvWorkpieceTexture.h>

#include <cmath>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;
using ArdevalUtil::qnvTriangleVertex;

// The flatness limit of the planar pass.
constexpr float kPlanarNormalZ = 0.9986f;

// The lowest byte is red: 0xFF0000FF becomes red 1, green 0, blue 0, alpha 1.
void UnpackTextured(std::uint32_t packed, float (&rgba)[4])
{
    for (int c = 0; c < 4; ++c)
        rgba[c] = static_cast<float>((packed >> (8 * c)) & 0xFFu) / 255.0f;
}

// Exact comparison is enough for colours unpacked from the same bytes by the same division; alpha
// is ignored.
bool SameRgb(const float (&a)[4], const float (&b)[4])
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

void DrawVertex(const qnvTriangleVertex& v)
{
    GL::glNormal3fv(v.normal);
    GL::glVertex3fv(v.position);
}

void DrawTexturedVertex(const qnvWorkpieceTexture& textures, const qnvTriangleVertex& v)
{
    // OpenGL attaches the current texture coordinate and normal to a vertex at glVertex, so both
    // must be set before it.
    textures.EmitTexCoord(v.position, v.normal);
    GL::glNormal3fv(v.normal);
    GL::glVertex3fv(v.position);
}
} // namespace

void qnGLListsTexturedRenderer::SetTexturing(qnvWorkpieceTexture* textures, std::uint32_t textureColor,
                                             std::uint32_t untexturedColor, bool useUntexturedColor)
{
    m_textures = textures;
    UnpackTextured(textureColor, m_textureColor);
    UnpackTextured(untexturedColor, m_untexturedColor);
    m_useUntexturedColor = useUntexturedColor;
}

void qnGLListsTexturedRenderer::SetTriangles(std::int32_t groupId, const qnvTriangleVertex* vertices,
                                             std::size_t vertexCount, bool indexed, const std::uint32_t* indices,
                                             std::size_t indexCount,
                                             const ArdevalUtil::qnvTriangleAttributes* attributes)
{
    if (m_textures == nullptr)
    {
        ArdevalUtil::qnGLListsRenderer::SetTriangles(groupId, vertices, vertexCount, indexed, indices, indexCount,
                                                     attributes);
        return;
    }
    CheckTriangleGroup("Ardeval::qnGLListsTexturedRenderer::SetTriangles", vertices, vertexCount, indexed, indices,
                       indexCount);
    ArdevalUtil::qnGLListGroup& group = TriangleGroups()[groupId];
    if (vertexCount == 0)
    {
        // An empty group gives up its list, and the early return keeps a new one from being
        // recorded.
        if (group.list.GetName() != 0)
        {
            group.list.Release();
            group.visible = true;
        }
        return;
    }
    qnvWorkpieceTexture& textures = *m_textures;
    // Loading and preparing come before Open so that their calls stay out of the recorded list.
    textures.EnsureLoaded();
    PrepareList(group.list);
    group.list.Open();
    textures.ActivateTextureUnit();

    if (!indexed)
    {
        // Unindexed vertices get the indices 0, 1, 2 and so on, which lets the passes below handle
        // both kinds of input alike.
        m_identity.resize(vertexCount);
        for (std::size_t k = 0; k < vertexCount; ++k)
            m_identity[k] = static_cast<std::uint32_t>(k);
        indices = m_identity.data();
        indexCount = vertexCount;
    }
    // Integer division drops an incomplete last triangle: 8 indices give 2 triangles.
    const std::size_t triangles = indexCount / 3;
    const std::uint32_t* pass = indices;
    std::size_t passCount = triangles;

    if (m_useUntexturedColor)
    {
        m_remaining.clear();
        m_remaining.reserve(3 * triangles);
        GL::glColor4fv(m_untexturedColor);
        GL::glBegin(GL::GL_TRIANGLES);
        for (std::size_t t = 0; t < triangles; ++t)
        {
            const std::uint32_t* corner = indices + 3 * t;
            // One corner in the untextured colour is enough to keep the whole triangle untextured.
            const bool plain = SameRgb(vertices[corner[0]].color, m_untexturedColor) ||
                               SameRgb(vertices[corner[1]].color, m_untexturedColor) ||
                               SameRgb(vertices[corner[2]].color, m_untexturedColor);
            if (plain)
                for (int c = 0; c < 3; ++c)
                    DrawVertex(vertices[corner[c]]);
            else
                m_remaining.insert(m_remaining.end(), corner, corner + 3);
        }
        GL::glEnd();
        // pass now points into m_remaining, which must not change until the projected pass has
        // read it.
        pass = m_remaining.data();
        passCount = m_remaining.size() / 3;
    }

    if (passCount > 0)
    {
        // A texture cannot be bound between glBegin and glEnd, so planar triangles are collected
        // here and drawn after the projected ones.
        m_planar.clear();
        m_planar.reserve(3 * passCount);
        GL::glEnable(GL::GL_TEXTURE_2D);
        GL::glColor4fv(m_textureColor);
        textures.BindProjectedTexture();
        GL::glBegin(GL::GL_TRIANGLES);
        for (std::size_t t = 0; t < passCount; ++t)
        {
            const std::uint32_t* corner = pass + 3 * t;
            bool planar = true;
            for (int c = 0; c < 3 && planar; ++c)
            {
                const qnvTriangleVertex& v = vertices[corner[c]];
                // For a unit normal the limit allows a tilt of about 3 degrees from the z axis, up
                // or down. A single corner that fails sends the triangle to the projected texture.
                planar = SameRgb(v.color, m_textureColor) && std::fabs(v.normal[2]) >= kPlanarNormalZ;
            }
            if (planar)
                m_planar.insert(m_planar.end(), corner, corner + 3);
            else
                for (int c = 0; c < 3; ++c)
                    DrawTexturedVertex(textures, vertices[corner[c]]);
        }
        GL::glEnd();
        if (!m_planar.empty())
        {
            textures.BindPlanarTexture();
            GL::glBegin(GL::GL_TRIANGLES);
            for (std::uint32_t index : m_planar)
                DrawTexturedVertex(textures, vertices[index]);
            GL::glEnd();
        }
        GL::glDisable(GL::GL_TEXTURE_2D);
    }
    group.list.Close();
}
} // namespace Ardeval
