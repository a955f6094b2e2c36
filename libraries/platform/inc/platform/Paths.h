#pragma once
// Paths handed to the operating system: '/' is the separator, '\' is accepted
// as one on input; the case is never changed.
#include <string>

namespace platform
{
std::string NativePath(const std::wstring& path);
std::string NativePath(const std::string& path);
} // namespace platform
