#pragma once
// The primitives of one render sub-volume as the primitives handlers read
// them: a cycle collection whose cycles are fan-triangulated into render
// triangles. Each corner carries a position, a normal, a colour, optionally
// the surface data of its stock point, and a marker (99 marks a corner).
//
// This form holds the render triangles directly, as a producer has already
// triangulated them; the cube-topology cycle extraction replaces it and fills
// the same list.
#include <cstdint>
#include <vector>

namespace Ardeval
{
struct qnvVertexData;

struct qnvRenderCorner
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 1.0f};
    std::uint8_t color[4] = {0, 0, 0, 255};
    const qnvVertexData* data = nullptr;
    std::int32_t marker = 0;
};

struct qnvRenderTriangle
{
    static constexpr std::int32_t kMarkedCorner = 99;
    qnvRenderCorner corners[3];
};

struct qnvCycleCollection
{
    std::vector<qnvRenderTriangle> triangles;
};

// The render triangles of the collection, in order.
inline const std::vector<qnvRenderTriangle>& TriangulateCycleCollection(qnvCycleCollection& primitives)
{
    return primitives.triangles;
}
} // namespace Ardeval
