#pragma once
// A module's table of error codes and their fixed texts, sorted by code.
#include <cstddef>
#include <cstdint>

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
