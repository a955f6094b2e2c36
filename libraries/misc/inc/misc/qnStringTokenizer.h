#pragma once
// Splits a text into tokens at separators, quote characters protecting
// separators inside a quoted stretch. Empty tokens never arise.
#include "misc/qnstring.h"

#include <cstdint>
#include <vector>

namespace misc
{
class qnStringTokenizer
{
public:
    // mode non-zero: each character of `separators` separates; zero: the whole
    // `separators` text separates and the whole `quotes` text quotes.
    qnStringTokenizer(const qnstring& separators, const qnstring& quotes, std::int32_t mode);

    // New separator characters; switches to character-set mode.
    void SetSeparators(const qnstring& separators);
    void Tokenize(const qnstring& text);

    std::uint64_t GetTokenCount() const { return m_tokens.size(); }
    // `index` must be below the count.
    const qnstring& GetToken(std::uint64_t index) const { return m_tokens[static_cast<std::size_t>(index)]; }

private:
    void TokenizeCharacters(const qnstring& text);
    void TokenizeSeparatorString(const qnstring& text);

    qnstring m_separatorCharacters;
    qnstring m_separatorString;
    std::int32_t m_mode;
    qnstring m_quotes;
    std::vector<qnstring> m_tokens;
};
} // namespace misc
