#pragma once
// The message of the library exception a call raises, or "no error".
#include <misc/qnException.h>

#include <functional>
#include <string>

namespace sitest
{
inline std::string Message(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage().ToStdString();
    }
    return "no error";
}
} // namespace sitest
