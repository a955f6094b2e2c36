#pragma once
// Packs a gouge/excess deviation and the index of its target (low 7 bits)
// into the deviation word of a nail point: the compact float of the deviation
// times 128 plus the target id. The two marker patterns pass through: all
// bits set (no deviation) gives -1, 0x7FFFFFFF gives INT_MAX. A deviation
// beyond +-8192 (or any other NaN) throws misc::qnException
// "gouge excess overflow".
#include <cstdint>

namespace Ardeval
{
void EncodeGougeExcessValue(std::int32_t& word, float deviation, std::int32_t targetId);
} // namespace Ardeval
