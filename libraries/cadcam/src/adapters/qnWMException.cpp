/*
 * Builds an exception whose text is looked up by code in one catalogue, created on first use and
 * shared by all instances.
 */
#include "cadcam/qnWMException.h"

namespace
{
constexpr misc::qnCatalogueEntry kWMCatalogue[] = {QN_WM_CATALOGUE(QN_CATALOGUE_ENTRY)};
} // namespace

const misc::qnMessageCatalogue& qnWMException::Catalogue()
{
    // The count follows from the array, so a new entry needs no change here.
    static const misc::qnMessageCatalogue catalogue(kWMCatalogue, sizeof(kWMCatalogue) / sizeof(kWMCatalogue[0]));
    return catalogue;
}

qnWMException::qnWMException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(misc::kUnknownErrorText), previous)
{
    const wchar_t* text = Catalogue().Find(code);
    SetMessage(misc::qnstring(text != nullptr ? text : L""));
}
