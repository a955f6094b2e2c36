/*
 * Turns a cadcam error code into an exception whose text comes from a catalogue, or keeps the text
 * handed in by the caller.
 */
#include "cadcam/qncadcamException.h"

namespace
{
constexpr misc::qnCatalogueEntry kCadcamCatalogue[] = {QN_CADCAM_CATALOGUE(QN_CATALOGUE_ENTRY)};
} // namespace

const misc::qnMessageCatalogue& qncadcamException::Catalogue()
{
    // Built on the first call, so an exception thrown while another unit initialises its statics
    // still finds the catalogue.
    static const misc::qnMessageCatalogue catalogue(kCadcamCatalogue,
                                                    sizeof(kCadcamCatalogue) / sizeof(kCadcamCatalogue[0]));
    return catalogue;
}

qncadcamException::qncadcamException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(misc::kUnknownErrorText), previous)
{
    // Replaces the unknown-error text that the base was constructed with.
    SetMessage(misc::qnstring(Catalogue().Lookup(code)));
}

qncadcamException::qncadcamException(std::int32_t code, const misc::qnstring& message,
                                     const misc::qnException* previous)
    : misc::qnException(code, message, previous)
{
}
