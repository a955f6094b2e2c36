#pragma once
// The engine's vertex-data visualiser, which the engine shares with its
// current stock. It keeps the collision colour (R, G, B, A bytes) and the
// collision-colouring switch the engine hands it before drawing, the
// drawing switches of the mesh export (show colour edges, mesh quality,
// edges threshold), and answers the colour of a vertex and the tool key of a
// move. The colouring by deviation, move and tool comes with the scene
// output; until then GetVertexColor gives one grey, chunks apart when chunk
// colouring is on, and ComputeVertexColor a packed colour by a small fixed
// rule (below). Packed colours hold red in the lowest byte, alpha in the
// highest.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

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
    std::uint32_t GetDefaultColorWord() const { return m_defaultColor; }
    void SetDefaultColor(std::uint32_t color) { m_defaultColor = color; }

    // The edge display switch of the renderers (off when new).
    void SetRenderSwitch(bool on) { m_renderSwitch = on; }
    bool GetRenderSwitch() const { return m_renderSwitch; }
    void SetSharpEdgeColor(std::uint32_t color) { m_sharpEdgeColor = color; }
    std::uint32_t GetSharpEdgeColor() const { return m_sharpEdgeColor; }

    // The packed colour of a vertex: colouring -1 the default colour; 1 one
    // of eight colours by GetMoveToolKey of the vertex's move (the default
    // colour for an uncut vertex); 2 and 16 one of three colours by the sign
    // of the stored deviation (the default colour while it is unset or
    // INT_MAX; no deviation is computed here); 10 the chunk colours; any
    // other the default colour. Under -1 and 1 a vertex whose collision flag
    // is set takes the collision colour while collision colouring is on.
    // Every result carries the default colour's alpha.
    void ComputeVertexColor(const float position[3], const float normal[3], qnvVertexData& data,
                            std::uint32_t& color) const;
    static constexpr std::uint32_t kMoveColors[8] = {0xFF3366E6u, 0xFF33B24Du, 0xFFE68033u, 0xFFB233B2u,
                                                     0xFF33CCCCu, 0xFFE6E633u, 0xFF8080FFu, 0xFF4D994Du};
    static constexpr std::uint32_t kGougeColor = 0xFF3333E6u;
    static constexpr std::uint32_t kExactColor = 0xFF33CC33u;
    static constexpr std::uint32_t kExcessColor = 0xFFE66633u;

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
    // The global id of each local chunk as the last preparation stored it
    // (1: hidden); empty while no chunk detection ran.
    void SetChunkIdLookup(std::vector<std::int32_t> ids) { m_chunkIds = std::move(ids); }
    const std::vector<std::int32_t>& GetChunkIdLookup() const { return m_chunkIds; }

private:
    std::uint8_t m_collisionColor[4] = {255, 0, 0, 255};
    bool m_collisionColoring = true;
    std::int32_t m_coloringKind = -1;
    std::uint32_t m_defaultColor = 0xFFu << 24 | std::uint32_t(kGrey) << 16 | std::uint32_t(kGrey) << 8 | kGrey;
    bool m_renderSwitch = false;
    std::uint32_t m_sharpEdgeColor = 0xCCu << 24;
    bool m_showColorEdges = false;
    std::int32_t m_meshQuality = 1;
    float m_edgesThreshold = kDefaultEdgesThreshold;
    MoveToolLookup m_moveTool;
    std::vector<std::int32_t> m_chunkIds;
};
} // namespace Ardeval
