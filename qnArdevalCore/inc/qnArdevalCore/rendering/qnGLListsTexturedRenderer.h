#pragma once
// The display-list render target of the stock render managers. Without a
// texture set it is the plain display-list renderer. With one, each
// triangle group compiles in up to three passes, in this order: triangles
// with a vertex in the untextured colour drawn plain in that colour (only
// with the untextured-colour switch on); the others textured with the
// projected texture in the texture colour, except those whose three
// vertices carry the texture colour and face +-z (|z| >= 0.9986 at every
// vertex), which take the planar texture. Colours compare by R, G and B
// exactly, so the caller builds vertex and renderer colours from the same
// bytes. The list ends with GL_TEXTURE_2D disabled; texture binding,
// environment and unit stay as the passes left them. Only whole triangles
// are drawn; lines go to the plain renderer untextured. The texture set is
// not owned and must outlive its installation.
#include <qnArdevalUtil/qnGLListsRenderer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvWorkpieceTexture;

class qnGLListsTexturedRenderer : public ArdevalUtil::qnGLListsRenderer
{
public:
    using ArdevalUtil::qnGLListsRenderer::SetTriangles;

    // Colours packed red in the lowest byte; a null set draws plain.
    void SetTexturing(qnvWorkpieceTexture* textures, std::uint32_t textureColor, std::uint32_t untexturedColor,
                      bool useUntexturedColor);
    qnvWorkpieceTexture* GetTextures() const { return m_textures; }

    void SetTriangles(std::int32_t groupId, const ArdevalUtil::qnvTriangleVertex* vertices, std::size_t vertexCount,
                      bool indexed, const std::uint32_t* indices, std::size_t indexCount,
                      const ArdevalUtil::qnvTriangleAttributes* attributes) override;

private:
    qnvWorkpieceTexture* m_textures = nullptr;
    float m_textureColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_untexturedColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool m_useUntexturedColor = false;
    // Scratch of one compile, kept for the next.
    std::vector<std::uint32_t> m_identity, m_remaining, m_planar;
};
} // namespace Ardeval
