#pragma once
// The engine's workpiece draw mode: applying a mode prepares what its
// colouring needs (deviation values, chunk marks), selects the visualiser's
// colouring and signals the redraw. Shared with the chunk detection of the
// attached stock so that an update knows whether chunk colours are shown.
#include <cstdint>

namespace Ardeval
{
class qnvEngine;

class qnvDrawModeHandler
{
public:
    // The mode that "WDM_CHUNKS" of "WorkpieceDrawMode" selects.
    static constexpr std::int32_t kChunkMode = 7;
    // No draw mode: what the engine reports before the first mode applies.
    static constexpr std::int32_t kUnsetMode = 15;

    // Writes plain colouring (-1) into the engine parameters' visualiser.
    explicit qnvDrawModeHandler(qnvEngine& engine);

    // The modes that colour by the move that cut each point.
    static bool NeedsCutHistory(std::int32_t mode);
    static bool IsDeviationMode(std::int32_t mode) { return mode == 1 || mode == 13; }

    // A deviation mode throws while incremental chunk detection is on; the
    // same mode again does nothing unless the handler is fresh.
    void SetDrawMode(std::int32_t mode);

    // Read by the engine's GetDrawMode and by the chunk detection.
    std::int32_t currentWorkpieceDrawMode = kUnsetMode;

private:
    void RunSideEffects(std::int32_t mode);

    bool m_force = true;
    qnvEngine* m_engine;
};
} // namespace Ardeval
