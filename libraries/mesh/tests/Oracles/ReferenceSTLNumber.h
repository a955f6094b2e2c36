#pragma once
// The ASCII STL reader's number reading as first written: short decimals as
// one exact product or quotient, other texts of number bytes by
// std::from_chars where it reads a value, anything else by strtod.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace meshtest
{
namespace reference
{
// Digits, a point, digits and an exponent whose value is m x 10^e with m
// below 2^53 and |e| at most 22: one correctly rounded product or quotient of
// two exact doubles is the correctly rounded value strtod gives. False for
// every other text (no digits, more digits, larger exponents).
inline bool ReadShortDecimal(const char* begin, const char* end, double& value)
{
    static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = begin;
    // Leading zeros, before and after the point, add no significant digit.
    while (p != end && *p == '0')
        ++p;
    bool anyDigit = p != begin;
    std::uint64_t mantissa = 0;
    int exponent = 0; // of the last digit taken
    const char* first = p;
    while (p != end && static_cast<unsigned>(*p - '0') < 10u)
        mantissa = 10 * mantissa + static_cast<std::uint64_t>(*p++ - '0');
    std::ptrdiff_t digits = p - first;
    anyDigit = anyDigit || digits > 0;
    if (p != end && *p == '.')
    {
        const char* fraction = ++p;
        if (digits == 0)
            while (p != end && *p == '0')
                ++p;
        const char* significant = p;
        while (p != end && static_cast<unsigned>(*p - '0') < 10u)
            mantissa = 10 * mantissa + static_cast<std::uint64_t>(*p++ - '0');
        digits += p - significant;
        exponent = -static_cast<int>(p - fraction);
        anyDigit = anyDigit || p != fraction;
    }
    if (!anyDigit || digits > 19)
        return false;
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        const char* q = p + 1;
        bool negative = false;
        if (q != end && (*q == '+' || *q == '-'))
            negative = *q++ == '-';
        // Without a digit the exponent is not part of the number.
        if (q != end && static_cast<unsigned>(*q - '0') < 10u)
        {
            int written = 0;
            for (; q != end && static_cast<unsigned>(*q - '0') < 10u; ++q)
            {
                written = 10 * written + (*q - '0');
                if (written > 1000)
                    return false;
            }
            exponent += negative ? -written : written;
        }
    }
    if (mantissa == 0)
    {
        value = 0.0;
        return true;
    }
    if (mantissa > (std::uint64_t(1) << 53) || exponent < -22 || exponent > 22)
        return false;
    const double m = static_cast<double>(mantissa);
    value = exponent >= 0 ? m * kPowers[exponent] : m / kPowers[-exponent];
    return true;
}

// A sign, then a digit or a point: strtod reads a decimal (no spaces, inf,
// nan or hexadecimal before it), whatever follows it.
inline bool ReadPlainNumber(const char* text, std::size_t size, double& value)
{
    if (size == 0)
        return false;
    const char* end = text + size;
    const char* digits = text + ((*text == '+' || *text == '-') ? 1 : 0);
    if (digits == end || !((*digits >= '0' && *digits <= '9') || *digits == '.') ||
        (digits[0] == '0' && digits + 1 != end && (digits[1] == 'x' || digits[1] == 'X')))
        return false;
    if (!ReadShortDecimal(digits, end, value))
        return false;
    if (*text == '-')
        value = -value;
    return true;
}

} // namespace reference

inline double ReferenceSTLNumber(const char* text, std::size_t size)
{
    double value = 0.0;
    if (reference::ReadPlainNumber(text, size, value))
        return value;
    // from_chars reads what strtod reads where the text holds digits, points,
    // signs and exponent letters only and the value is in range; anything
    // else (spaces, hexadecimal, inf, nan, out of range) goes to strtod.
    bool plain = size > 0;
    for (std::size_t i = 0; i < size && plain; ++i)
    {
        const char c = text[i];
        plain = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    }
    if (plain)
    {
        const char* begin = text;
        const char* end = text + size;
        const bool negative = *begin == '-';
        if (*begin == '+' || *begin == '-')
            ++begin;
        // A second sign forms no number.
        if (begin == end || *begin == '+' || *begin == '-')
            return 0.0;
        const std::from_chars_result read = std::from_chars(begin, end, value, std::chars_format::general);
        if (read.ec == std::errc::invalid_argument)
            return 0.0;
        if (read.ec == std::errc())
            return negative ? -value : value;
    }
    const std::string copy(text, size);
    return std::strtod(copy.c_str(), nullptr);
}
} // namespace meshtest
