/*
 * Fixes the byte layout of the tool behavior record at compile time and maps an element type
 * number to the matching block inside a record. The const lookup holds the mapping; the mutable
 * one forwards to it.
 */
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>

#include <misc/qnException.h>

#include <type_traits>

namespace ArdevalUtil
{
// Standard layout is also what makes the offsetof checks below well defined.
static_assert(std::is_standard_layout<qnvToolBehavior>::value, "the record is laid out as declared");
static_assert(offsetof(qnvToolBehavior, Shaft) == 7 && offsetof(qnvToolBehavior, Arbor) == 14 &&
                  offsetof(qnvToolBehavior, Holder) == 21,
              "element blocks at bytes 0, 7, 14 and 21");
static_assert(offsetof(qnvToolBehavior, EccentricMode) == 28 &&
                  offsetof(qnvToolBehavior, FiveAxisToleranceMode) == 56,
              "the fields after the blocks keep their offsets");

// Accepts 1 to 4 and throws otherwise, so the result is never null. It points into the given
// record and is valid only as long as that record lives.
const qnvToolElementBehavior* qnvToolBehavior::GetToolElementBehavior(const qnvToolBehavior& behavior,
                                                                      std::int32_t elementType)
{
    switch (elementType)
    {
    case 1:
        return &behavior.Flute;
    case 2:
        return &behavior.Shaft;
    case 3:
        return &behavior.Arbor;
    case 4:
        return &behavior.Holder;
    default:
        throw misc::qnException(0, misc::qnstring(L"Unknown tool element type in GetToolElementBehavior!"));
    }
}

qnvToolElementBehavior* qnvToolBehavior::GetToolElementBehavior(qnvToolBehavior& behavior,
                                                                std::int32_t elementType)
{
    // The cast to const selects the other overload; without it this function would call itself
    // forever. Dropping const again is legal because the caller passed a mutable record.
    return const_cast<qnvToolElementBehavior*>(
        GetToolElementBehavior(static_cast<const qnvToolBehavior&>(behavior), elementType));
}
} // namespace ArdevalUtil
