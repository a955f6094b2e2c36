#pragma once
// Members of the engine whose subsystems are not part of the library yet:
// the engine holds them, hands them out and releases them, nothing more.
#include <cstdint>
#include <vector>

class qnIProgressHandlerBase;
struct MoveCollidingChunks;

namespace Ardeval
{
class qnvWorkpiece;

// An operation whose subsystem the library does not have yet fails with
// "Not available in this engine: " and its name.
[[noreturn]] void ThrowNotBuilt(const char* operation);
} // namespace Ardeval
