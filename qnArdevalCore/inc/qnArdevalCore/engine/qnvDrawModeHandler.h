#pragma once
// The engine's workpiece draw mode, shared with the chunk detection of the
// attached stock so that an update knows whether chunk colours are shown.
#include <cstdint>

namespace Ardeval
{
struct qnvDrawModeHandler
{
    // The mode that "WDM_CHUNKS" of "WorkpieceDrawMode" selects.
    static constexpr std::int32_t kChunkMode = 7;

    std::int32_t currentWorkpieceDrawMode = 15;
};
} // namespace Ardeval
