#pragma once
// Conversions between the "ANSI code page" (UTF-8 on this platform), UTF-16
// code units and wide text (UTF-32 wchar_t).
#include <cstddef>
#include <string>

namespace platform
{
// Decodes UTF-8; malformed sequences become U+FFFD, as the system's
// multi-byte conversion without flags does. length < 0 means up to the terminator.
std::wstring Utf8ToWide(const char* text, std::ptrdiff_t length);

// Encodes as UTF-8; code units that are no character (surrogates, values
// above U+10FFFF) become the default character '?'.
std::string WideToUtf8(const std::wstring& text);

// Characters above U+FFFF become surrogate pairs, values above U+10FFFF
// U+FFFD; a surrogate stored in the wide text is passed on as it is.
std::u16string WideToUtf16(const std::wstring& text);

// Joins surrogate pairs; a surrogate without its partner becomes U+FFFD.
std::wstring Utf16ToWide(const char16_t* units, std::size_t count);
} // namespace platform
