/*
 * Supplies the library's wide string with its conversions and a few file helpers that take such
 * strings as names. Narrow text is converted as UTF-8 in both directions, despite the Ansi in the
 * function names. Numbers become text through Format, which throws when the buffer is too small,
 * and text becomes numbers through Scan, which throws when nothing can be read. The file helpers
 * translate the name with NativePath first and treat a folder as no file.
 */
#include "misc/qnstring.h"

#include "misc/qnmiscException.h"

#include <platform/CodePage.h>
#include <platform/Paths.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace misc
{
qnstring::qnstring(const char* text) : std::wstring(AnsiToWide(text, -1)) {}

qnstring::qnstring(const std::string& text) : std::wstring(AnsiToWide(text.c_str(), -1)) {}

std::string qnstring::ToStdString() const { return WideToAnsi(*this); }

qnstring operator+(const qnstring& a, const qnstring& b)
{
    std::wstring r(a);
    r += b;
    return qnstring(std::move(r));
}

qnstring operator+(const qnstring& a, const wchar_t* b)
{
    std::wstring r(a);
    r += b;
    return qnstring(std::move(r));
}

qnstring operator+(const wchar_t* a, const qnstring& b)
{
    std::wstring r(a);
    r += b;
    return qnstring(std::move(r));
}

std::ostream& operator<<(std::ostream& os, const qnstring& s) { return os << s.ToStdString(); }

std::wstring AnsiToWide(const char* text, std::ptrdiff_t length)
{
    // Tested here so that a null pointer gives an empty string, also through the constructor
    // taking narrow text.
    if (text == nullptr || length == 0)
        return std::wstring();
    return platform::Utf8ToWide(text, length);
}

std::string WideToAnsi(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    return platform::WideToUtf8(text);
}

namespace
{
template <std::size_t N, typename... Args> qnstring Format(const wchar_t* format, Args... args)
{
    wchar_t buffer[N];
    const int written = std::swprintf(buffer, N, format, args...);
    // swprintf returns a negative value when the text and its terminator do not fit in N, so
    // nothing is cut silently. The 16 used for 32-bit numbers holds the longest, -2147483648, with
    // its 11 characters.
    if (written < 0)
        throw qnmiscException(2576);
    return qnstring(buffer);
}

qnstring FormatReal(double value, std::uint16_t precision)
{
    // Precision 0 means the default of six decimals, not none.
    if (precision == 0)
        return Format<1024>(L"%f", value);
    // The format is itself built by formatting: precision 3 gives %.3f.
    wchar_t format[32];
    std::swprintf(format, 32, L"%%.%df", static_cast<int>(precision));
    return Format<1024>(format, value);
}

template <typename T> void Scan(const qnstring& text, const wchar_t* format, T& value)
{
    // Kept apart from value, so the caller's variable stays untouched when the scan fails. Text
    // after the number is not looked at: 12abc read with %d gives 12.
    T result{};
    if (std::swscanf(text.c_str(), format, &result) != 1)
        throw qnmiscException(2579);
    value = result;
}
} // namespace

qnstring IntToString(const std::int32_t& value) { return Format<16>(L"%d", static_cast<int>(value)); }
qnstring UIntToString(const std::uint32_t& value) { return Format<16>(L"%u", static_cast<unsigned>(value)); }
qnstring LongToString(const std::int32_t& value) { return Format<16>(L"%d", static_cast<int>(value)); }
qnstring ULongToString(const std::uint32_t& value) { return Format<16>(L"%u", static_cast<unsigned>(value)); }
qnstring Int64ToString(const std::int64_t& value) { return Format<32>(L"%lld", static_cast<long long>(value)); }
qnstring UInt64ToString(const std::uint64_t& value)
{
    return Format<32>(L"%llu", static_cast<unsigned long long>(value));
}

qnstring FloatToString(const float& value, std::uint16_t precision)
{
    return FormatReal(static_cast<double>(value), precision);
}

qnstring DoubleToString(const double& value, std::uint16_t precision) { return FormatReal(value, precision); }

qnstring DoubleToTrimmedString(const double& value, std::uint16_t precision)
{
    qnstring text = FormatReal(value, precision);
    if (precision == 0)
        return text;
    // At precision 3, 2.500 ends in a 5 once the zeros are passed and becomes 2.5; 3.000 ends in
    // the point, which goes too, and becomes 3.
    const std::size_t last = text.find_last_not_of(L'0');
    if (last == std::wstring::npos)
        return text; // zeros only
    if (text[last] == L'.')
        text.erase(last);
    else
        text.erase(last + 1);
    return text;
}

void StringToInt(const qnstring& text, std::int32_t& value) { Scan(text, L"%d", value); }
void HexStringToInt(const qnstring& text, std::uint32_t& value) { Scan(text, L"%Xd", value); }
void StringToFloat(const qnstring& text, float& value) { Scan(text, L"%f", value); }
void StringToDouble(const qnstring& text, double& value) { Scan(text, L"%lf", value); }

std::FILE* OpenFileForName(const qnstring& fileName, const char* mode)
{
    std::FILE* file = std::fopen(platform::NativePath(fileName).c_str(), mode);
    if (file == nullptr)
        return nullptr;
    // Linux opens a folder for reading; every caller wants a file.
    struct stat st{};
    // Asks the open handle and not the name, so the answer belongs to the very file that was
    // opened.
    if (::fstat(::fileno(file), &st) == 0 && S_ISDIR(st.st_mode))
    {
        std::fclose(file);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

std::int64_t GetFileSize(const qnstring& fileName)
{
    // A missing file and a folder both give -1, so 0 means an empty file.
    struct stat st{};
    if (::stat(platform::NativePath(fileName).c_str(), &st) != 0)
        return -1;
    if (S_ISDIR(st.st_mode))
        return -1;
    return static_cast<std::int64_t>(st.st_size);
}
} // namespace misc
