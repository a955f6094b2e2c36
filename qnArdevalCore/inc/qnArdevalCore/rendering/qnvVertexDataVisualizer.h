#pragma once
// The engine's vertex-data visualiser, which the engine shares with its
// current stock. It keeps the collision colour (R, G, B, A bytes) and the
// collision-colouring switch the engine hands it before drawing; colouring
// itself comes with the scene output.
#include <cstdint>

namespace Ardeval
{
class qnvVertexDataVisualizer
{
public:
    virtual ~qnvVertexDataVisualizer() = default;

    void SetCollisionColor(const std::uint8_t rgba[4])
    {
        for (int k = 0; k < 4; ++k)
            m_collisionColor[k] = rgba[k];
    }
    const std::uint8_t* GetCollisionColor() const { return m_collisionColor; }
    void SetCollisionColoring(bool on) { m_collisionColoring = on; }
    bool GetCollisionColoring() const { return m_collisionColoring; }

private:
    std::uint8_t m_collisionColor[4] = {255, 0, 0, 255};
    bool m_collisionColoring = true;
};
} // namespace Ardeval
