#pragma once
// How the stock's surface is built for drawing and rendering; the engine
// keeps one copy for its primitives handlers and the visual parameters
// another, which callers read back.
#include <cstdint>

namespace RenderOptions
{
struct RenderOptions
{
    // Kept and returned as given; the engine does not read it, but the
    // primitives handler takes its whole number as the palette channel.
    float value = 0.0f;
    // True selects mesh render mode 1.
    bool meshRenderMode = true;
    bool showColorEdges = true;
    // The three-direction stock's T-vertex repair; "EliminateTVertices"
    // overrides it when set.
    bool eliminateTVertices = false;
    // Per-vertex attribute channels (bits 0x01 to 0x20) for the render
    // targets; bit 3 (8), the chunk-id channel, also refreshes the chunks.
    std::int32_t renderFlags = 0;

    // The float is not compared: a change of it alone redraws nothing.
    bool SameSwitches(const RenderOptions& other) const
    {
        return meshRenderMode == other.meshRenderMode && showColorEdges == other.showColorEdges &&
               eliminateTVertices == other.eliminateTVertices && renderFlags == other.renderFlags;
    }
};
} // namespace RenderOptions
