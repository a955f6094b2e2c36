/*
 * Splits a text into tokens held in m_tokens, each run replacing the last. A nonzero mode treats
 * the separators as a set of single characters, mode 0 as one whole text, and Tokenize picks the
 * matching routine. In both, quoted stretches keep their separators, the quotes are dropped and
 * empty tokens are not stored.
 */
#include "misc/qnStringTokenizer.h"

namespace misc
{
qnStringTokenizer::qnStringTokenizer(const qnstring& separators, const qnstring& quotes, std::int32_t mode)
    : m_mode(mode), m_quotes(quotes)
{
    if (mode != 0)
        m_separatorCharacters = separators;
    else
        m_separatorString = separators;
}

void qnStringTokenizer::SetSeparators(const qnstring& separators)
{
    // Leaves whole-text mode as well, so the separator text given to the constructor is no longer
    // read.
    m_separatorCharacters = separators;
    m_mode = 1;
}

void qnStringTokenizer::Tokenize(const qnstring& text)
{
    if (m_mode != 0)
        TokenizeCharacters(text);
    else
        TokenizeSeparatorString(text);
}

void qnStringTokenizer::TokenizeCharacters(const qnstring& text)
{
    m_tokens.clear();
    m_tokens.reserve(text.size());
    std::wstring current;
    current.reserve(text.size());
    bool quoted = false;
    for (const wchar_t c : text)
    {
        // Outside quotes the separator test comes first, so a character in both sets splits and
        // opens nothing. Any quote character closes a stretch, whichever one opened it. With
        // separator , and quote " the text a,"b,c",,d gives a, then b,c, then d.
        if (quoted || m_separatorCharacters.find(c) == std::wstring::npos)
        {
            if (m_quotes.find(c) != std::wstring::npos)
                quoted = !quoted;
            else
                current.push_back(c);
        }
        else if (!current.empty())
        {
            m_tokens.emplace_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        m_tokens.emplace_back(current);
}

// Splits at every occurrence of the separator text; a quote text opens a
// stretch, up to the next quote text, in which separators do not split. The
// quotes themselves are dropped.
void qnStringTokenizer::TokenizeSeparatorString(const qnstring& text)
{
    m_tokens.clear();
    const std::wstring& separator = m_separatorString;
    const std::wstring& quote = m_quotes;
    std::wstring current;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n)
    {
        // An empty quote would match at every position and move i by nothing, so the loop would
        // never end; the separator test below has the same guard.
        if (!quote.empty() && text.compare(i, quote.size(), quote) == 0)
        {
            const std::size_t close = text.find(quote, i + quote.size());
            // Without a closing quote the stretch runs to the end of the text.
            const std::size_t end = close == std::wstring::npos ? n : close;
            current.append(text, i + quote.size(), end - (i + quote.size()));
            i = close == std::wstring::npos ? n : close + quote.size();
            continue;
        }
        if (!separator.empty() && text.compare(i, separator.size(), separator) == 0)
        {
            if (!current.empty())
                m_tokens.emplace_back(current);
            current.clear();
            // With separator -- the text a--b---c gives a, b and -c.
            i += separator.size();
            continue;
        }
        current.push_back(text[i]);
        ++i;
    }
    if (!current.empty())
        m_tokens.emplace_back(current);
}
} // namespace misc
