#pragma once
// The text of the library exception a call throws, for assertions on the
// system's messages.
#include <misc/qnException.h>

#include <functional>
#include <string>

namespace testsupport
{
// The message of the misc::qnException the call throws, or "no exception"
// when it returns; any other exception passes through.
inline std::string ThrownText(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return misc::qnstring(e.GetMessage()).ToStdString();
    }
    return "no exception";
}
} // namespace testsupport
