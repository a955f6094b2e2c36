/*
 * Turns a numeric code into an exception whose message text is looked up in a catalogue table that
 * all exceptions of this type share.
 */
#include "qnArdevalCore/engine/qnArdevalException.h"

namespace Ardeval
{
namespace
{
constexpr misc::qnCatalogueEntry kArdevalCatalogue[] = {QN_ARDEVAL_CATALOGUE(QN_CATALOGUE_ENTRY)};
} // namespace

const misc::qnMessageCatalogue& qnArdevalException::Catalogue()
{
    // Built on the first call and reused afterwards; the element count comes from the array
    // itself.
    static const misc::qnMessageCatalogue catalogue(kArdevalCatalogue,
                                                    sizeof(kArdevalCatalogue) / sizeof(kArdevalCatalogue[0]));
    return catalogue;
}

qnArdevalException::qnArdevalException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(), previous)
{
    SetMessage(misc::qnstring(Catalogue().Lookup(code)));
}
} // namespace Ardeval
