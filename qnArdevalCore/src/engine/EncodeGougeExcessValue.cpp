/*
 * Packs a deviation and a target id into one word, the id added to 128 times the compact float;
 * two reserved bit patterns are kept bit for bit.
 */
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>

#include <qnArdevalCore/simulation/qnvCompactFloat.h>

#include <misc/qnException.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace Ardeval
{
void EncodeGougeExcessValue(std::int32_t& word, float deviation, std::int32_t targetId)
{
    std::uint32_t bits;
    std::memcpy(&bits, &deviation, sizeof bits);
    if (bits == 0xFFFFFFFFu)
    {
        word = -1;
        return;
    }
    if (bits == 0x7FFFFFFFu)
    {
        word = INT_MAX;
        return;
    }
    // Written negated so that any other NaN throws too.
    if (!(std::fabs(deviation) <= 8192.0f))
        throw misc::qnException(0, L"gouge excess overflow");
    const std::uint32_t packed = static_cast<std::uint32_t>(PackCompactFloat(deviation));
    // Unsigned, so overflow wraps.
    word = static_cast<std::int32_t>(static_cast<std::uint32_t>(targetId) + packed * 128u);
}
} // namespace Ardeval
