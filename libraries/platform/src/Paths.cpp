/*
 * Turns each backslash of a path into a slash and leaves case and everything else alone; wide
 * paths become UTF-8 first.
 */
#include "platform/Paths.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace platform
{
std::string NativePath(const std::string& path)
{
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string NativePath(const std::wstring& path) { return NativePath(WideToUtf8(path)); }
} // namespace platform
