#pragma once
// The caller's side of the stock-to-stock comparison: its options and the
// verdict the engine hands back for a stock stored in a file.
#include <misc/qnstring.h>

#include <cstdint>

namespace ArdevalUtil
{
struct DebugCompareStockSettings
{
    // The absolute tolerance is this factor times the largest corner
    // coordinate of the first stock's field box.
    float relativeTolerance = 0.0f;
    // Radians.
    float normalAngleTolerance = 0.0f;
    bool ignoreMoveNumbers = false;
    bool ignoreCollisionStatus = false;
    bool ignoreAdditionalValue = false;
    bool ignoreChunkIds = false;
    // Never read: every comparison computes its own from the first stock.
    float absoluteTolerance = 0.0f;
};
} // namespace ArdevalUtil

// 0 equal, 1 different only within tolerance, 2 different (the message
// tells how) or a stock missing.
struct qnvStockCompareResult
{
    std::int32_t code = 0;
    misc::qnstring message;
};
