#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

namespace Ardeval
{
void qnvVertexDataVisualizer::GetVertexColor(const qnvVertexData& data, std::uint8_t rgba[4]) const
{
    if (m_coloringKind == kChunkColoring && data.chunkId >= 0)
    {
        // Spread neighbouring ids over the hue circle so that touching chunks differ.
        const std::uint32_t h = static_cast<std::uint32_t>(data.chunkId) * 2654435761u;
        rgba[0] = static_cast<std::uint8_t>(64 + (h >> 24) % 192);
        rgba[1] = static_cast<std::uint8_t>(64 + (h >> 16) % 192);
        rgba[2] = static_cast<std::uint8_t>(64 + (h >> 8) % 192);
        return;
    }
    rgba[0] = kGrey;
    rgba[1] = kGrey;
    rgba[2] = kGrey;
}

std::int32_t qnvVertexDataVisualizer::GetMoveToolKey(std::int32_t moveIndex) const
{
    if (moveIndex < 0)
        return -1;
    return m_moveTool ? m_moveTool(moveIndex) : 0;
}
} // namespace Ardeval
