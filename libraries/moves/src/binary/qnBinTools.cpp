#include "moves/qnBinTools.h"

#include "moves/qnBinFileVersions.h"

#include <misc/qnException.h>

namespace cadcam
{
namespace
{
[[noreturn]] void ThrowToolRecordsNotBuilt(const wchar_t* operation)
{
    throw misc::qnException(0, misc::qnstring(operation) + L": tool records are not built yet");
}
} // namespace

qnBOTools::qnBOTools(misc::qnBinOutputStream* stream, std::int32_t compactMode, qnMeshIdCounters* meshIds)
    : m_stream(stream), m_basic(stream, compactMode), m_helper(stream, compactMode, meshIds)
{
}

misc::qnBinOutputStream& qnBOTools::WriteTool(const qnTool&)
{
    ThrowToolRecordsNotBuilt(L"cadcam::qnBOTools::WriteTool");
}

qnBITools::qnBITools(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                     std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64,
                     std::int32_t defaultUnits)
    : m_stream(stream), m_basic(stream, compact, wideChars, sizes64),
      m_helper(stream, fileVersion, compact, wideChars, sizes64), m_fileVersion(fileVersion),
      m_defaultUnits(defaultUnits), m_lostData(lostData)
{
    binversion::CheckFileVersion(m_fileVersion, GetSupportedVersion());
}

qnBITools::~qnBITools() = default;

std::uint32_t qnBITools::GetSupportedVersion()
{
    return binversion::kCurrentVersion;
}

misc::qnBinInputStream& qnBITools::ReadTool(qnTool*&)
{
    ThrowToolRecordsNotBuilt(L"cadcam::qnBITools::ReadTool");
}
} // namespace cadcam
