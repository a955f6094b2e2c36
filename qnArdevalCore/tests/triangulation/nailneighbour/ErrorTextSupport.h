#pragma once
// The error of a call as "<code> <message>", for the nail-neighbour tests.
#include <misc/qnException.h>

#include <string>

namespace nailneighbourerrortest
{
inline std::string Narrow(const misc::qnstring& s)
{
    return std::string(s.begin(), s.end());
}

// "no error" when the call returns.
template <typename F> std::string ErrorOf(F f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return std::to_string(e.GetCode()) + " " + Narrow(e.GetMessage());
    }
    return "no error";
}
} // namespace nailneighbourerrortest
