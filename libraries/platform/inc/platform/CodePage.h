#pragma once
// Conversions between the "ANSI code page" (UTF-8 on this platform) and wide text.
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
} // namespace platform
