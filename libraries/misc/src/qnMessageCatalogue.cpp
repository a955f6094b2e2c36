/*
 * Finds the text for a numeric code by binary search, so the entries must be sorted by ascending
 * code; for a missing code Find returns null and Lookup a fixed text.
 */
#include "misc/qnMessageCatalogue.h"

#include <algorithm>

namespace misc
{
const wchar_t* const kUnknownErrorText = L"Unknown error.";

const wchar_t* qnMessageCatalogue::Find(std::int32_t code) const
{
    const qnCatalogueEntry* last = m_entries + m_count;
    const qnCatalogueEntry* it =
        std::lower_bound(m_entries, last, code, [](const qnCatalogueEntry& e, std::int32_t c) { return e.code < c; });
    return (it != last && it->code == code) ? it->text : nullptr;
}

const wchar_t* qnMessageCatalogue::Lookup(std::int32_t code) const
{
    const wchar_t* text = Find(code);
    return text != nullptr ? text : kUnknownErrorText;
}
} // namespace misc
