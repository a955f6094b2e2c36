#pragma once
// What the point matcher records of one face while a debug point is set,
// for the point-matching window: the face box and axis, the border points,
// the strips the moves' tools swept across the face (move index, four
// corners, two trace ends) and the final pairing.
#include <cstdint>
#include <vector>

namespace Ardeval
{
// One border point of a face, in the order of the walk around the face.
struct qnvMatchingPoint
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {0.0f, 0.0f, 0.0f};
    // The face edge the point lies on, numbered by the caller.
    std::int32_t tag = 0;
    // The global index of the move that made the point; -1 for none.
    std::int32_t moveIndex = -1;
};
static_assert(sizeof(qnvMatchingPoint) == 32, "the window reads 32-byte points");

struct qnvPointMatchingStrip
{
    std::int32_t moveIndex = -1;
    // The strip runs between points 0 -> 1 and 3 -> 2; 4 -> 5 is the trace on the face.
    float points[6][3] = {};
};
static_assert(sizeof(qnvPointMatchingStrip) == 76, "the window reads 76-byte strips");

struct qnvPointMatchingRecord
{
    // Minimum x, y, z, maximum x, y, z.
    float box[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::int32_t axis = 0;
    std::vector<qnvMatchingPoint> points;
    std::vector<qnvPointMatchingStrip> strips;
    std::vector<std::int32_t> partners;
};
} // namespace Ardeval
