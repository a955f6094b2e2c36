#pragma once
// Version information of the library, fixed when it is built.
#include "misc/qnstring.h"

#include <cstdint>

namespace misc
{
std::int32_t GetRevision();
qnstring GetRevisionText();
qnstring GetReleaseText();
std::int32_t GetCompileDay();
std::int32_t GetCompileMonth();
std::int32_t GetCompileYear();
qnstring GetConfigurationText();
qnstring GetPlatformText();
qnstring GetWpoText();
// Where the library's sources live.
qnstring GetVersionText();
} // namespace misc
