/*
 * Gives tool approximation errors their texts: the constructor looks its code up in a shared
 * catalogue and passes the text to the base exception.
 */
#include "toolapprox/qntoolapproximationException.h"

namespace
{
// Sorted by code.
constexpr misc::qnCatalogueEntry kToolApproximationCatalogue[] = {
    {2145, L"Invalid Arbor Profile"},
    {2176, L"Couldn't handle qnGenericExtrudedTool object"},
};
} // namespace

const misc::qnMessageCatalogue& qntoolapproximationException::Catalogue()
{
    // Built on the first call and shared afterwards; the entry count follows the array, so a new
    // row needs only its place in the order.
    static const misc::qnMessageCatalogue catalogue(kToolApproximationCatalogue,
                                                    sizeof(kToolApproximationCatalogue) /
                                                        sizeof(kToolApproximationCatalogue[0]));
    return catalogue;
}

qntoolapproximationException::qntoolapproximationException(std::int32_t code,
                                                           const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(Catalogue().Lookup(code)), previous)
{
}

void qntoolapproximationException::Clone(misc::qnAutoPointer<misc::qnException>& target) const
{
    // Copies as the derived type, so nothing is sliced off when the caller holds a base reference.
    target = misc::qnAutoPointer<misc::qnException>(new qntoolapproximationException(*this));
}
