#pragma once
// The test logs as the files they are: UTF-16 little-endian code units,
// read whole or as text (the byte-order mark dropped, CR LF read as LF),
// and split at a separator.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace utf16_log_text
{
// Every code unit, the mark and CR included.
inline std::wstring ReadUtf16Units(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    std::wstring units;
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
        units.push_back(static_cast<wchar_t>(bytes[k] | (bytes[k + 1] << 8)));
    return units;
}

inline std::wstring ReadUtf16(const std::filesystem::path& file)
{
    const std::wstring units = ReadUtf16Units(file);
    std::wstring text;
    for (std::size_t k = !units.empty() && units[0] == L'\xFEFF' ? 1 : 0; k < units.size(); ++k)
        if (units[k] != L'\r')
            text.push_back(units[k]);
    return text;
}

inline std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts(1);
    for (const wchar_t c : text)
        if (c == separator)
            parts.emplace_back();
        else
            parts.back().push_back(c);
    return parts;
}
} // namespace utf16_log_text
