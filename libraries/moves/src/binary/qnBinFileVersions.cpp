#include "moves/qnBinFileVersions.h"

#include <cadcam/qncadcamException.h>

namespace cadcam
{
namespace binversion
{
void CheckFileVersion(std::uint32_t version, std::uint32_t supported)
{
    if (kOldestVersion <= version && version <= supported)
        return;
    const misc::qnstring text =
        misc::qnstring(L"binary log file version doesn't match logger supported versions.\n") +
        L"Version read: " + misc::UIntToString(version) + L", version known: " +
        misc::UIntToString(kOldestVersion) + L" to " + misc::UIntToString(supported) +
        L". Cannot process this file.";
    throw qncadcamException(cadcam::kQnglBinaryLogFileVersionDoesntMatchLoggerVersion, text);
}
} // namespace binversion
} // namespace cadcam
