#pragma once
// Members of the engine whose subsystems are not part of the library yet:
// the engine holds them, hands them out and releases them, nothing more.
#include <cstdint>
#include <vector>

class qnIProgressHandlerBase;
struct MoveCollidingChunks;

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvWorkpiece;
class qnvExtFieldWorkpiece;

// The heal of the diagnostics, called before a whole-stock detection and
// by the engine's repair; the stock is left as it is.
void HealStock(qnvExtFieldWorkpiece& stock, std::int32_t mode, qnIProgressHandlerBase* progress);

// An operation whose subsystem the library does not have yet fails with
// "Not available in this engine: " and its name.
[[noreturn]] void ThrowNotBuilt(const char* operation);

// The heal of a stock's nails (mode 0: the default heal); the stock is left
// as it is until the diagnostics' heal is part of the library.
void HealStock(qnvExtFieldWorkpiece& stock, std::int32_t mode, qnIProgressHandlerBase* progress);
} // namespace Ardeval
