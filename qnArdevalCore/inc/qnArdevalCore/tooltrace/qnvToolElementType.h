#pragma once
// The elements of a revolved engine tool, bottom to top.
#include <misc/qnstring.h>

namespace Ardeval
{
struct qnvToolElementType
{
    enum Type : int
    {
        None = 0,
        Cutting = 1,
        Shaft = 2,
        Arbor = 3,
        Holder = 4
    };

    // "None", "Cutting", "Shaft", "Arbor", "Holder"; any other value "Invalid".
    static misc::qnstring ToString(int type);
    // The neighbour below or above, None at the ends; a type outside 1..4 throws.
    static int GetElementBelow(int type);
    static int GetElementAbove(int type);
    // Kind index 0..3 + 1; an index above 3 throws
    // "Index out of range in qnvToolElementType::FromIndex!".
    static int FromIndex(unsigned index);
};
} // namespace Ardeval
