#pragma once
// The result of one buffered move as SimulateBufferedCuts hands it back, in
// buffer order: a move skipped as outside the stock reports all flags 0
// with the move id and tool of its own record.
#include <cstdint>

namespace Ardeval
{
struct qnvMoveReport
{
    // Bits 0-3: collision of flute, shaft, arbor, holder; bits 4-7: their
    // safety distance violated.
    std::int32_t collisionFlags = 0;
    bool materialRemoved = false;
    float moveId = 0.0f;
    // The unique id of the move's tool.
    std::int32_t toolId = 0;
    // The move's tool index minus the active tool base.
    std::int64_t relativeToolIndex = 0;
    bool flushRequested = false;
};
} // namespace Ardeval
