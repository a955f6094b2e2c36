#pragma once
// The drawing lists a triangulator hands out: list 0 holds vertices shared
// by the indexed triangles of list 2 (three indices into list 0 each), list 1
// vertices of which every three consecutive ones form a triangle. The
// triangulator owns the lists; they stay valid until its next drawing call.
#include <cstdint>
#include <vector>

namespace Ardeval
{
struct qnvLightVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Unit length, or zero for a degenerate triangle.
    float nx = 0.0f;
    float ny = 0.0f;
    float nz = 0.0f;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

class qnvLightMesh
{
public:
    std::vector<qnvLightVertex> sharedVertices;   // list 0
    std::vector<qnvLightVertex> triangleVertices; // list 1
    std::vector<std::uint32_t> indices;           // list 2

    void Clear()
    {
        sharedVertices.clear();
        indices.clear();
        triangleVertices.clear();
    }
};
} // namespace Ardeval
