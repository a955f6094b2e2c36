#pragma once
// One point where the stock boundary crosses an edge of a rectangular cell of
// the rotational field's grid (or of two crossing rows of the three-direction
// stock), kept by value, and the cost of joining two such points inside the
// cell, which the least-cost pairing of a cell's points minimises.
#include <cadcam/qnBoundingBox.h>

#include <cstdint>

namespace Ardeval
{
struct qnvSurfaceElement;

struct CellEdgePoint
{
    // 1 when the counter-clockwise walk around the cell enters material here.
    std::int32_t walkEntry = 0;
    // 0 bottom, 1 right, 2 top, 3 left; other values mark inserted points.
    std::int16_t edge = 0;
    // In the cell's first and second axis (axial coordinate and radius).
    float x = 0.0f;
    float y = 0.0f;
    float normal2d[2] = {0.0f, 0.0f};
    std::int32_t deviation = -1;
    float normal3d[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t moveStamp = 0;
    std::int32_t chunkId = -1;
    std::uint8_t flags[3] = {0, 0, 0};
    std::int32_t extra = 0;
    // The element the point was made from, not owned.
    const qnvSurfaceElement* source = nullptr;
};

// |tp| + |tq| of the two boundary rays clipped to the cell (box in the
// cell's axes), p being the point where material begins (the two are
// exchanged otherwise); when a side cut a ray, plus the gap between the two
// ray ends.
float CellPointPairCost(const CellEdgePoint& p, const CellEdgePoint& q, const cadcam::qn2dBoundingBox<float>& cell);
} // namespace Ardeval
