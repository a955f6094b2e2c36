/*
 * Looks up one key of one section in an INI file and returns its text, or the default when the
 * file can't be read or the key isn't found. The file is read whole, decoded to wide characters
 * and scanned line by line on every call, so nothing is cached and later edits are seen. The
 * result is cut to the caller's buffer length last, whichever source it came from.
 */
#include "misc/qnFileName.h"

#include <platform/CodePage.h>
#include <platform/Paths.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <unistd.h>

namespace misc
{
namespace
{
// Carriage return counts as blank, so lines split at the newline also lose the rest of a CR LF
// ending.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring Trim(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.append(buffer, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart. After an
    // error the bytes already read stay in the output, so callers must heed the result.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// UTF-16 LE with its byte-order mark, or the ANSI code page (UTF-8, BOM skipped).
std::wstring DecodeText(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
    {
        std::wstring text;
        // Needs two bytes per step, so an odd last byte is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        {
            std::uint32_t unit = static_cast<unsigned char>(bytes[i]) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
            if (unit >= 0xD800u && unit < 0xDC00u && i + 3 < bytes.size())
            {
                const std::uint32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                                          (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8);
                if (low >= 0xDC00u && low < 0xE000u)
                {
                    // Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D
                    // << 10) + 0x200 = 0x1F600. A surrogate without its partner is kept as it
                    // stands.
                    unit = 0x10000u + ((unit - 0xD800u) << 10) + (low - 0xDC00u);
                    i += 2;
                }
            }
            text.push_back(static_cast<wchar_t>(unit));
        }
        return text;
    }
    std::size_t start = 0;
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        start = 3;
    return platform::Utf8ToWide(bytes.data() + start, static_cast<std::ptrdiff_t>(bytes.size() - start));
}

// The value of the first matching key of the first matching section; false
// when there is none (or the key line has no '=').
bool FindValue(const std::wstring& text, const std::wstring& section, const std::wstring& key, std::wstring& value)
{
    bool inSection = false;
    std::size_t position = 0;
    // Position passes the size only after the last line, so a final line without a newline is
    // still examined.
    while (position <= text.size())
    {
        std::size_t end = text.find(L'\n', position);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = Trim(text.substr(position, end - position));
        position = end + 1;
        if (line.empty() || line[0] == L';')
            continue;
        if (line[0] == L'[')
        {
            const std::size_t close = line.find(L']');
            // A header without its closing bracket is skipped and leaves the current section open.
            if (close == std::wstring::npos)
                continue;
            if (inSection)
                return false; // the first matching section decides
            // Text after the bracket is ignored and case doesn't matter: "[ Main ] x" opens
            // section "main".
            inSection = EqualNoCase(Trim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        const std::size_t equals = line.find(L'=');
        const std::wstring name = Trim(equals == std::wstring::npos ? line : line.substr(0, equals));
        if (!EqualNoCase(name, key))
            continue;
        if (equals == std::wstring::npos)
            return false;
        value = Trim(line.substr(equals + 1));
        // Strips one matching pair of quotes after trimming, so blanks inside the quotes survive.
        // The size test keeps a lone quote, which is both front and back, from being taken as a
        // pair.
        if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return true;
    }
    return false;
}
} // namespace

qnstring ReadIniString(const qnstring& section, const qnstring& key, const qnstring& defaultText,
                       const qnstring& fileName, std::uint32_t maxLength)
{
    std::wstring path(fileName);
    // A name without any separator is taken from the current directory; if that can't be
    // determined, the bare name is used.
    if (path.find_first_of(L"/\\") == std::wstring::npos)
    {
        char folder[4096];
        if (::getcwd(folder, sizeof(folder)) != nullptr)
            path = platform::Utf8ToWide(folder, -1) + L"/" + path;
    }
    std::wstring result;
    std::string bytes;
    if (!ReadWholeFile(platform::NativePath(path), bytes) || !FindValue(DecodeText(bytes), section, key, result))
    {
        // Only the default loses its trailing spaces here. A key found with an empty value returns
        // empty text, not the default.
        result = defaultText;
        while (!result.empty() && result.back() == L' ')
            result.pop_back();
    }
    // The private-profile call fills a buffer of maxLength characters, its terminator included.
    const std::size_t room = maxLength == 0 ? 0 : maxLength - 1;
    // A maxLength of 5 keeps at most 4 characters; 0 and 1 both give empty text.
    if (result.size() > room)
        result.resize(room);
    return qnstring(std::move(result));
}
} // namespace misc
