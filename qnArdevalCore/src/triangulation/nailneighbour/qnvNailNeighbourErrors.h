#pragma once
// The errors of the nail-neighbour triangulation: misc::qnException code 0
// with "<qualified class>::<method>: <text>".
#include <misc/qnException.h>

#include <string>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
[[noreturn]] inline void ThrowQualifiedError(const char* qualifiedClass, const char* method,
                                             const wchar_t* text)
{
    const std::string qualified = std::string(qualifiedClass) + "::" + method;
    throw misc::qnException(0, misc::MakeErrorMessage(qualified.c_str(), text));
}
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
