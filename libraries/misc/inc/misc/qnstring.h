#pragma once
// The library string: wide text, with a narrow copy member that stays empty;
// narrow text is converted on demand through the ANSI code page (UTF-8 here).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

namespace misc
{
class qnstring : public std::wstring
{
public:
    qnstring() = default;
    qnstring(const char* text);
    qnstring(const wchar_t* text) : std::wstring(text) {}
    qnstring(const std::string& text);
    qnstring(const std::wstring& text) : std::wstring(text) {}
    qnstring(std::wstring&& text) noexcept : std::wstring(std::move(text)) {}
    qnstring(const qnstring& other) : std::wstring(other) {}
    qnstring(qnstring&& other) noexcept : std::wstring(std::move(static_cast<std::wstring&>(other))) {}

    // Copies take the wide text only; the narrow copy starts empty again.
    qnstring& operator=(const qnstring& other)
    {
        std::wstring::operator=(other);
        m_narrow.clear();
        return *this;
    }
    qnstring& operator=(qnstring&& other) noexcept
    {
        std::wstring::operator=(std::move(static_cast<std::wstring&>(other)));
        m_narrow.clear();
        return *this;
    }
    qnstring& operator=(const std::wstring& text)
    {
        std::wstring::operator=(text);
        m_narrow.clear();
        return *this;
    }
    qnstring& operator=(const wchar_t* text)
    {
        std::wstring::operator=(text);
        m_narrow.clear();
        return *this;
    }

    static qnstring FromStdString(const std::string& text) { return qnstring(text); }
    static qnstring FromCharPointer(const char* text) { return qnstring(text); }
    static qnstring FromWideCharPointer(const wchar_t* text) { return qnstring(text); }

    std::string ToStdString() const;
    std::wstring ToStdWString() const { return std::wstring(*this); }

    // The narrow copy member; no operation of the library fills it.
    const std::string& NarrowCopy() const { return m_narrow; }
    void SetNarrowCopyForTest(const std::string& narrow) { m_narrow = narrow; }

private:
    std::string m_narrow;
};

qnstring operator+(const qnstring& a, const qnstring& b);
qnstring operator+(const qnstring& a, const wchar_t* b);
qnstring operator+(const wchar_t* a, const qnstring& b);
std::ostream& operator<<(std::ostream& os, const qnstring& s);

// Narrow <-> wide through the ANSI code page; failures give an empty string.
std::wstring AnsiToWide(const char* text, std::ptrdiff_t length = -1);
std::string WideToAnsi(const std::wstring& text);

// Numbers to text (classic locale, the C library's formats).
qnstring IntToString(const std::int32_t& value);
qnstring UIntToString(const std::uint32_t& value);
qnstring LongToString(const std::int32_t& value);
qnstring ULongToString(const std::uint32_t& value);
qnstring Int64ToString(const std::int64_t& value);
qnstring UInt64ToString(const std::uint64_t& value);
// Precision 0 gives the "%f" form, otherwise that many decimals, untrimmed.
qnstring FloatToString(const float& value, std::uint16_t precision = 0);
qnstring DoubleToString(const double& value, std::uint16_t precision = 0);
// As DoubleToString, then trailing zeros (and a bare point) removed unless precision is 0.
qnstring DoubleToTrimmedString(const double& value, std::uint16_t precision = 0);

// Text to numbers: exactly one value must be read (qnmiscException 2579 otherwise).
void StringToInt(const qnstring& text, std::int32_t& value);
void HexStringToInt(const qnstring& text, std::uint32_t& value);
void StringToFloat(const qnstring& text, float& value);
void StringToDouble(const qnstring& text, double& value);

// Opens a file by its library name ('\' accepted as separator); null on
// failure and for a folder.
std::FILE* OpenFileForName(const qnstring& fileName, const char* mode);
// Size in bytes, or -1 when the file does not exist, is a directory or cannot be queried.
std::int64_t GetFileSize(const qnstring& fileName);
} // namespace misc
