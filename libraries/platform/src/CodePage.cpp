/*
 * Converts text between UTF-8, UTF-16 units and wide text that holds one code point per wchar_t.
 * The functions share no state and do not stop at malformed input: they put U+FFFD or, in UTF-8
 * output, a question mark in its place and go on. Broken text therefore does not survive a round
 * trip.
 */
#include "platform/CodePage.h"

#include <cstdint>
#include <cstring>

namespace platform
{
namespace
{
constexpr wchar_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char c)
{
    // Continuation bytes have the form 10xxxxxx, that is 0x80 to 0xBF.
    return (c & 0xC0) == 0x80;
}
} // namespace

std::wstring Utf8ToWide(const char* text, std::ptrdiff_t length)
{
    std::wstring out;
    if (text == nullptr)
        return out;
    const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    // Each step uses at least one byte and yields one character, so n is enough.
    out.reserve(n);
    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            out.push_back(static_cast<wchar_t>(c));
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        // The smallest code point that needs this many bytes; anything below it is an overlong
        // form, such as C0 80 for 0.
        std::uint32_t minimum = 0;
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = c & 0x1F;
            minimum = 0x80;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            cp = c & 0x0F;
            minimum = 0x800;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            cp = c & 0x07;
            minimum = 0x10000;
        }
        else
        {
            // A stray continuation byte or a lead byte from F8 up costs one byte and gives one
            // replacement.
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // k counts the bytes read, lead included, so k <= extra after the loop means one was
        // missing. E2 82 41 stops at k = 2, gives one U+FFFD and resumes at 41.
        std::size_t k = 1;
        for (; k <= extra && i + k < n && IsContinuation(s[i + k]); ++k)
            cp = (cp << 6) | (s[i + k] & 0x3F);
        if (k <= extra)
        {
            // Truncated sequence: replace what was read and resume at the next lead byte.
            out.push_back(kReplacement);
            i += k;
            continue;
        }
        // A complete but invalid sequence gives one replacement for all its bytes, as ED A0 80
        // does, which decodes to the surrogate D800.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            out.push_back(kReplacement);
        else
            out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        // Where wchar_t is signed, a negative value turns into one far above 0x10FFFF and ends as
        // a question mark.
        const auto cp = static_cast<std::uint32_t>(wc);
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp < 0x800)
        {
            // U+00E9 becomes C3 A9: the upper bits give 3 and the lower six give 29 hex.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            out.push_back('?');
        else if (cp < 0x10000)
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else if (cp <= 0x10FFFF)
        {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
            out.push_back('?');
    }
    return out;
}

std::u16string WideToUtf16(const std::wstring& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text)
    {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c >= 0x10000u && c <= 0x10FFFFu)
        {
            // For U+1F600 v is F600 hex, which splits into 3D and 200 and gives the pair D83D
            // DE00.
            const std::uint32_t v = c - 0x10000u;
            out.push_back(static_cast<char16_t>(0xD800u + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00u + (v & 0x3FFu)));
        }
        else if (c > 0x10FFFFu)
            out.push_back(static_cast<char16_t>(kReplacement));
        else
            out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

std::wstring Utf16ToWide(const char16_t* units, std::size_t count)
{
    std::wstring out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t u = units[i];
        // The test of i + 1 comes before the next unit is read, so a high surrogate at the very
        // end is replaced and nothing past the array is touched.
        if (u >= 0xD800u && u <= 0xDBFFu && i + 1 < count && units[i + 1] >= 0xDC00u &&
            units[i + 1] <= 0xDFFFu)
        {
            out.push_back(static_cast<wchar_t>(0x10000u + ((u - 0xD800u) << 10) + (units[i + 1] - 0xDC00u)));
            // Skips the low half, which would otherwise be seen as a lone surrogate.
            ++i;
        }
        else if (u >= 0xD800u && u <= 0xDFFFu)
            out.push_back(kReplacement);
        else
            out.push_back(static_cast<wchar_t>(u));
    }
    return out;
}
} // namespace platform
