#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>

#include <cstdint>
#include <cstring>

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

void qnvVertexDataVisualizer::ComputeVertexColor(const float* /*position*/, const float* /*normal*/,
                                                 qnvVertexData& data, std::uint32_t& color) const
{
    const std::uint32_t alpha = m_defaultColor & 0xFF000000u;
    std::uint32_t rgb = m_defaultColor & 0x00FFFFFFu;
    switch (m_coloringKind)
    {
    case 1:
    {
        const std::int32_t key = GetMoveToolKey(data.GetMoveIndex());
        if (key >= 0)
            rgb = kMoveColors[key % 8] & 0x00FFFFFFu;
        break;
    }
    case 2:
    case 16:
    {
        // Renderers of neighbouring sub-volumes read one nail's word at once.
        const std::int32_t word = __atomic_load_n(&data.deviation, __ATOMIC_RELAXED);
        if (word != -1 && word != INT32_MAX)
        {
            float value;
            std::memcpy(&value, &word, sizeof value);
            rgb = (value < 0.0f ? kGougeColor : value > 0.0f ? kExcessColor : kExactColor) & 0x00FFFFFFu;
        }
        break;
    }
    case kChunkColoring:
        if (data.chunkId >= 0)
        {
            std::uint8_t rgba[4] = {0, 0, 0, 0};
            GetVertexColor(data, rgba);
            rgb = std::uint32_t(rgba[0]) | std::uint32_t(rgba[1]) << 8 | std::uint32_t(rgba[2]) << 16;
        }
        break;
    default:
        break;
    }
    if ((m_coloringKind == -1 || m_coloringKind == 1) && m_collisionColoring && data.flag0 != 0)
        rgb = std::uint32_t(m_collisionColor[0]) | std::uint32_t(m_collisionColor[1]) << 8 |
              std::uint32_t(m_collisionColor[2]) << 16;
    color = alpha | rgb;
}

std::int32_t qnvVertexDataVisualizer::GetMoveToolKey(std::int32_t moveIndex) const
{
    if (moveIndex < 0)
        return -1;
    return m_moveTool ? m_moveTool(moveIndex) : 0;
}
} // namespace Ardeval
