#pragma once
// A module's table of error codes and their fixed texts, sorted by code.
// Modules write their tables as X(code, name, text) rows; the two expanders
// below turn a row into an enumerator of the code's name and into a row of
// the catalogue array.
#include <cstddef>
#include <cstdint>

#define QN_CATALOGUE_ENUMERATOR(code, name, text) name = code,
#define QN_CATALOGUE_ENTRY(code, name, text) {code, text},

namespace misc
{
struct qnCatalogueEntry
{
    std::int32_t code;
    const wchar_t* text;
};

class qnMessageCatalogue
{
public:
    // `entries` must be sorted by code and outlive the catalogue (static tables).
    constexpr qnMessageCatalogue(const qnCatalogueEntry* entries, std::size_t count)
        : m_entries(entries), m_count(count)
    {
    }

    // The text of a code, or null when the code has no row.
    const wchar_t* Find(std::int32_t code) const;
    // The text of a code, or "Unknown error." when the code has no row.
    const wchar_t* Lookup(std::int32_t code) const;

    std::size_t Size() const { return m_count; }
    const qnCatalogueEntry* begin() const { return m_entries; }
    const qnCatalogueEntry* end() const { return m_entries + m_count; }

private:
    const qnCatalogueEntry* m_entries;
    std::size_t m_count;
};

extern const wchar_t* const kUnknownErrorText; // "Unknown error."
} // namespace misc
