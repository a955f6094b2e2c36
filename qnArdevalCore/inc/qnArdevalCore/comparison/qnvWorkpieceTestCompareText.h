#pragma once
// The number and point texts of the stock comparison's messages.
#include <misc/qnstring.h>

#include <cstdint>

namespace Ardeval
{
namespace qnvWorkpieceTestCompare
{
namespace text
{
// printf-style, ASCII; at most 511 characters.
misc::qnstring Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "A != B" with "%f" and "%d".
misc::qnstring Pair(float a, float b);
misc::qnstring Pair(std::int32_t a, std::int32_t b);
// "A != B" of two counts.
misc::qnstring CountPair(std::uint64_t a, std::uint64_t b);
// "[x,y,z]", nine decimals, trailing zeros removed.
misc::qnstring Point(const float (&p)[3]);
// "[a] != [b] dist d".
misc::qnstring PointPair(const float (&a)[3], const float (&b)[3]);
} // namespace text
} // namespace qnvWorkpieceTestCompare
} // namespace Ardeval
