// Numbers to text and back, and text in the ANSI code page to wide text and
// back. Options: the precision of the real formats.
#include "FuzzSupport.h"

#include <misc/qnException.h>
#include <misc/qnstring.h>

#include <cmath>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const qnfuzz::Input input = qnfuzz::Split(data, size);
    const std::string text(reinterpret_cast<const char*>(input.data), input.size);
    const misc::qnstring wide(misc::AnsiToWide(text.c_str(), static_cast<std::ptrdiff_t>(text.size())));
    // Decoding is stable after one round: what was decoded encodes and decodes to itself.
    const std::string narrow = misc::WideToAnsi(wide);
    if (misc::AnsiToWide(narrow.c_str(), static_cast<std::ptrdiff_t>(narrow.size())) != std::wstring(wide))
        qnfuzz::Broken("the code page round trip is stable");

    try
    {
        std::int32_t i = 0;
        misc::StringToInt(wide, i);
    }
    catch (const misc::qnException&)
    {
    }
    try
    {
        std::uint32_t u = 0;
        misc::HexStringToInt(wide, u);
    }
    catch (const misc::qnException&)
    {
    }
    try
    {
        float f = 0;
        misc::StringToFloat(wide, f);
    }
    catch (const misc::qnException&)
    {
    }
    try
    {
        double d = 0;
        misc::StringToDouble(wide, d);
    }
    catch (const misc::qnException&)
    {
    }

    if (input.size >= 8)
    {
        std::int32_t i;
        std::memcpy(&i, input.data, 4);
        std::int32_t back = 0;
        misc::StringToInt(misc::IntToString(i), back);
        if (back != i)
            qnfuzz::Broken("an integer reads back from its text");
        std::int64_t l;
        std::memcpy(&l, input.data, 8);
        misc::Int64ToString(l);
        misc::UInt64ToString(static_cast<std::uint64_t>(l));
        double d;
        std::memcpy(&d, input.data, 8);
        float f;
        std::memcpy(&f, input.data + 4, 4);
        try
        {
            misc::DoubleToString(d, input.options);
            misc::DoubleToTrimmedString(d, input.options);
            misc::FloatToString(f, input.options);
        }
        catch (const misc::qnException&)
        {
            // a text longer than the format buffer
        }
        if (std::isfinite(d) && input.options == 0)
        {
            double again = 0;
            misc::StringToDouble(misc::DoubleToString(d, 0), again);
        }
    }
    return 0;
}
