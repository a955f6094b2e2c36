#pragma once
// Shared pieces of the move-cache tests.
#include <misc/qnException.h>

#include <functional>
#include <string>

namespace movecachetest
{
// The message of the library error the call raises; empty when it raises none.
inline std::wstring MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    return L"";
}
} // namespace movecachetest
