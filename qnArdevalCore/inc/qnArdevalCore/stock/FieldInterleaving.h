#pragma once
// One thread's share of the nail rows in a parallel pass: division n of c
// holds the rows j with j mod c = n. (1, 0) is the whole field. The count is
// at least 1 and 0 <= number < count; construction and SetDivisionNumber throw
// misc::qnException otherwise. Equal when both ints are equal.
#include <cstdint>

namespace Ardeval
{
struct FieldInterleaving
{
    std::int32_t divisionCount = 1;
    std::int32_t divisionNumber = 0;

    FieldInterleaving() = default;
    FieldInterleaving(std::int32_t count, std::int32_t number);

    void SetDivisionNumber(std::int32_t number);

    bool operator==(const FieldInterleaving& other) const
    {
        return divisionCount == other.divisionCount && divisionNumber == other.divisionNumber;
    }
    bool operator!=(const FieldInterleaving& other) const { return !(*this == other); }
};
} // namespace Ardeval
