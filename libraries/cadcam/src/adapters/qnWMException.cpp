#include "cadcam/qnWMException.h"

namespace
{
constexpr misc::qnCatalogueEntry kWMCatalogue[] = {
    {0, L"Unknown exception."},
    {1, L"Index out of range in WMAdapter"},
    {2, L"Negative Polynom degree"},
    {7051, L"Division by zero in polynom"},
    {7052, L"Different dimmensions of input data in Approx"},
    {7053, L"Contour triangulation error"},
};
} // namespace

const misc::qnMessageCatalogue& qnWMException::Catalogue()
{
    static const misc::qnMessageCatalogue catalogue(kWMCatalogue, sizeof(kWMCatalogue) / sizeof(kWMCatalogue[0]));
    return catalogue;
}

qnWMException::qnWMException(std::int32_t code, const misc::qnException* previous)
    : misc::qnException(code, misc::qnstring(misc::kUnknownErrorText), previous)
{
    const wchar_t* text = Catalogue().Find(code);
    SetMessage(misc::qnstring(text != nullptr ? text : L""));
}
