#pragma once
// The engine's vertex-data visualiser, which the engine shares with its
// current stock. It keeps the collision colour (R, G, B, A bytes) and the
// collision-colouring switch the engine hands it before drawing, the
// drawing switches of the mesh export (show colour edges, mesh quality,
// edges threshold), and answers the colour of a vertex and the tool key of a
// move. The colouring by deviation, move and tool comes with the scene
// output; until then every vertex is one grey, chunks apart when chunk
// colouring is on.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cstdint>
#include <cstring>
#include <functional>

namespace Ardeval
{
class qnvVertexDataVisualizer
{
public:
    // The colouring kind that gives every chunk its own colour.
    static constexpr std::int32_t kChunkColoring = 10;
    static constexpr float kDefaultEdgesThreshold = 0.8f;
    static constexpr std::uint8_t kGrey = 180;

    // The tool index of a move in the engine's simulation list.
    using MoveToolLookup = std::function<std::int32_t(std::int32_t moveIndex)>;

    virtual ~qnvVertexDataVisualizer() = default;

    void SetCollisionColor(const std::uint8_t rgba[4])
    {
        for (int k = 0; k < 4; ++k)
            m_collisionColor[k] = rgba[k];
    }
    const std::uint8_t* GetCollisionColor() const { return m_collisionColor; }
    void SetCollisionColoring(bool on) { m_collisionColoring = on; }
    bool GetCollisionColoring() const { return m_collisionColoring; }

    void SetColoringKind(std::int32_t kind) { m_coloringKind = kind; }
    std::int32_t GetColoringKind() const { return m_coloringKind; }

    // The colour where no colour scheme applies (the 3-axis stock's
    // surfaces): bytes red, green, blue, alpha in memory order.
    std::uint32_t GetDefaultColorWord() const
    {
        const std::uint8_t rgba[4] = {kGrey, kGrey, kGrey, 255};
        std::uint32_t word;
        std::memcpy(&word, rgba, sizeof word);
        return word;
    }

    // Writes red, green and blue of the vertex into rgba; alpha stays the caller's.
    void GetVertexColor(const qnvVertexData& data, std::uint8_t rgba[4]) const;

    // -1 for a move below 0; the tool index of the move when a lookup is
    // set, else 0. Triangles of vertices with differing keys take the
    // colour of the smaller key.
    std::int32_t GetMoveToolKey(std::int32_t moveIndex) const;
    void SetMoveToolLookup(MoveToolLookup lookup) { m_moveTool = std::move(lookup); }

    void SetShowColorEdges(bool on) { m_showColorEdges = on; }
    bool GetShowColorEdges() const { return m_showColorEdges; }
    void SetMeshQuality(std::int32_t quality) { m_meshQuality = quality; }
    std::int32_t GetMeshQuality() const { return m_meshQuality; }
    void SetEdgesThreshold(float threshold) { m_edgesThreshold = threshold; }
    float GetEdgesThreshold() const { return m_edgesThreshold; }

private:
    std::uint8_t m_collisionColor[4] = {255, 0, 0, 255};
    bool m_collisionColoring = true;
    std::int32_t m_coloringKind = 0;
    bool m_showColorEdges = false;
    std::int32_t m_meshQuality = 1;
    float m_edgesThreshold = kDefaultEdgesThreshold;
    MoveToolLookup m_moveTool;
};
} // namespace Ardeval
