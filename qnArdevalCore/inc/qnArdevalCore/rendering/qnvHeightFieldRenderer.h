#pragma once
// The renderers of the 3-axis stock. The plain renderer is the one every new
// 3-axis stock gets: it answers the height-field query and draws the stock's
// bottom face as one quad in immediate mode; its other operations are empty.
// The optimised renderer (qnvHeightFieldRendererOptimized.h) derives from it
// and turns sub-volumes into triangle, vertex and edge buffers.
#include <qnArdevalCore/rendering/qnvWorkpieceRenderer.h>

#include <cstdint>

namespace Ardeval
{
class qnvFieldWorkpiece;
class qnvVertexDataVisualizer;

class qnvHeightFieldRenderer : public qnvWorkpieceRenderer
{
public:
    bool IsHeightFieldRenderer() const override { return true; }
    void Render(qnvWorkpiece&, const float (&)[3], const float (&)[3]) override {}
    // One quad over the four corner nails at the origin's z, normals down,
    // wound counter-clockwise seen from +z. A stock without a visualiser
    // throws "Accessing QN_NULL pointer" before any GL call.
    void RenderBottomFace(qnvWorkpiece& stock, const float (&origin)[3], const float (&spacing)[3]) override;
    void RenderSubRange(qnvWorkpiece&, const float (&)[3], const float (&)[3], int, int, int, int) override {}
    void FastRenderSub(qnvWorkpiece&, const float (&)[3], const float (&)[3], int, int, int, int) override {}

protected:
    qnvWorkpiece* m_stock = nullptr;
    // The colour last sent by the bottom face; the all-ones word is never a
    // visualiser colour here, so the first corner always sends its own.
    std::uint32_t m_lastColor = 0xFFFFFFFFu;
};
} // namespace Ardeval
