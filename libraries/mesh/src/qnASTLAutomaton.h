#pragma once
// The built-in automaton of the ASCII STL reader (compact specification form)
// and the states in which the input may end.
#include <cstddef>
#include <cstdint>

namespace cadcam
{
extern const unsigned char ASCIISTLAutomaton[];
extern const std::size_t ASCIISTLAutomatonSize;
extern const std::uint16_t ASCIISTLEndStates[];
extern const std::size_t ASCIISTLEndStateCount;
} // namespace cadcam
