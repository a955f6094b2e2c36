/*
 * Holds one division number out of a division count and rejects values that do not fit.
 */
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <misc/qnException.h>

namespace Ardeval
{
FieldInterleaving::FieldInterleaving(std::int32_t count, std::int32_t number)
{
    if (count < 1)
        throw misc::qnException(0, L"Division-count smaller 1 in FieldInterleaving!");
    // Set before the number, which is checked against it: count 3 allows numbers 0 to 2.
    divisionCount = count;
    SetDivisionNumber(number);
}

void FieldInterleaving::SetDivisionNumber(std::int32_t number)
{
    if (number < 0)
        throw misc::qnException(0, L"Division-number smaller than 0 in FieldInterleaving!");
    if (number >= divisionCount)
        throw misc::qnException(0, L"Division-number bigger than DivisionCount in FieldInterleaving!");
    divisionNumber = number;
}
} // namespace Ardeval
