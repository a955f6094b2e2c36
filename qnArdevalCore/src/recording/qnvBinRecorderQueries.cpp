// The writers of the analysis settings and queries: gouge and excess
// reports, the experimental settings and the floating-point switch.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"
#include "recording/qnvExperimentalSettingsRecord.h"

#include <moves/qnBoostArchives.h>

namespace Ardeval
{
namespace
{
// The settings' layout version: from 7 on they follow as one archive.
constexpr std::int32_t kSettingsLayout = 7;
} // namespace

void qnvBinRecorder::WriteIntRecord(std::int32_t code, const wchar_t* stepText, std::int32_t value)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    record.Basic().WriteInt(value);
    record.Commit();
}

void qnvBinRecorder::EnableZGouge(bool enable)
{
    WriteBoolRecord(opcode::EnableZGouge, L"Ardeval::qnvBinRecorder::EnableZGouge", enable);
}

void qnvBinRecorder::SetMaxGougeExcessReportSize(std::int32_t size)
{
    WriteIntRecord(opcode::SetMaxGougeExcessReportSize, L"Ardeval::qnvBinRecorder::SetMaxGougeExcessReportSize",
                   size);
}

void qnvBinRecorder::SetGougeReportMode(std::int32_t mode)
{
    WriteIntRecord(opcode::SetGougeReportMode, L"Ardeval::qnvBinRecorder::SetGougeReportMode", mode);
}

void qnvBinRecorder::SetExcessReportMode(std::int32_t mode)
{
    WriteIntRecord(opcode::SetExcessReportMode, L"Ardeval::qnvBinRecorder::SetExcessReportMode", mode);
}

void qnvBinRecorder::GetGougeList(float value)
{
    WriteFloatRecord(opcode::GetGougeList, L"Ardeval::qnvBinRecorder::GetGougeList", value);
}

void qnvBinRecorder::SetFloatingPointExceptionsEnabled(bool on)
{
    WriteBoolRecord(opcode::SetFloatingPointExceptionsEnabled,
                    L"Ardeval::qnvBinRecorder::SetFloatingPointExceptionsEnabled", on);
}

void qnvBinRecorder::SetExperimentalSettings(const ArdevalUtil::qnvExperimentalSettings& settings)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetExperimentalSettings");
    record.Basic().WriteInt(opcode::SetExperimentalSettings);
    record.Basic().WriteInt(kSettingsLayout);
    {
        ArdevalUtil::qnvExperimentalSettings copy = settings;
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << copy;
    }
    record.Commit();
}
} // namespace Ardeval
