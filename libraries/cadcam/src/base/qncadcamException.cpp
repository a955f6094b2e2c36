#include "cadcam/qncadcamException.h"

namespace
{
constexpr misc::qnCatalogueEntry kCadcamCatalogue[] = {
#define QN_CADCAM_ENTRY(code, name, text) {code, text},
    QN_CADCAM_CATALOGUE(QN_CADCAM_ENTRY)
#undef QN_CADCAM_ENTRY
};
} // namespace

const misc::qnMessageCatalogue& qncadcamException::Catalogue()
{
    static const misc::qnMessageCatalogue catalogue(kCadcamCatalogue,
                                                    sizeof(kCadcamCatalogue) / sizeof(kCadcamCatalogue[0]));
    return catalogue;
}

qncadcamException::qncadcamException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(misc::kUnknownErrorText), previous)
{
    SetMessage(misc::qnstring(Catalogue().Lookup(code)));
}

qncadcamException::qncadcamException(std::int32_t code, const misc::qnstring& message,
                                     const misc::qnException* previous)
    : misc::qnException(code, message, previous)
{
}
