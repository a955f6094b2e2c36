/*
 * Returns build facts as fixed values; one text is composed, GetRevisionText, which joins
 * kRevision and GetPlatformText into "Revision: 465693, x64", so a change to either of these shows
 * up there too.
 */
#include "misc/qnVersion.h"

#include <cstdlib>

namespace misc
{
namespace
{
constexpr std::int32_t kRevision = 465693;
}

std::int32_t GetRevision() { return kRevision; }
qnstring GetRevisionText() { return qnstring(L"Revision: ") + IntToString(kRevision) + L", " + GetPlatformText(); }
qnstring GetReleaseText() { return qnstring(L"2016, 04, 0"); }
std::int32_t GetCompileDay() { return static_cast<std::int32_t>(std::atoi("26")); }
std::int32_t GetCompileMonth() { return static_cast<std::int32_t>(std::atoi("2")); }
std::int32_t GetCompileYear() { return 2016; }
qnstring GetConfigurationText() { return qnstring(L"ReleaseUnicode"); }
qnstring GetPlatformText() { return qnstring(L"x64"); }
qnstring GetWpoText() { return qnstring(L"N/A"); }
qnstring GetVersionText() { return qnstring(L"libraries/misc"); }
} // namespace misc
