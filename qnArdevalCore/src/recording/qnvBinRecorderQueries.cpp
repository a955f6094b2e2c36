// The writers of the analysis settings and queries: engagement tracking,
// gouge and excess reports, the experimental settings, the floating-point
// switch and the colour-scheme edits.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"
#include "recording/qnvExperimentalSettingsRecord.h"

#include <qnArdevalCore/persistence/qnPolyLineTreeRecords.h>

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

void qnvBinRecorder::StartEngagementTracking(float precision, float minimumLength, float minimumLengthRing0)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::StartEngagementTracking");
    record.Basic().WriteInt(opcode::StartEngagementTracking);
    record.Basic().WriteFloat(precision);
    record.Basic().WriteFloat(minimumLength);
    record.Basic().WriteFloat(minimumLengthRing0);
    record.Commit();
}

void qnvBinRecorder::StopEngagementTracking()
{
    WriteOpcodeRecord(opcode::StopEngagementTracking, L"Ardeval::qnvBinRecorder::StopEngagementTracking");
}

void qnvBinRecorder::GetEngagmentAngles()
{
    WriteOpcodeRecord(opcode::GetEngagmentAngles, L"Ardeval::qnvBinRecorder::GetEngagmentAngles");
}

void qnvBinRecorder::GetCutterDepth()
{
    WriteOpcodeRecord(opcode::GetCutterDepth, L"Ardeval::qnvBinRecorder::GetCutterDepth");
}

void qnvBinRecorder::GetIntersectionPlanesStock(const Point3f& direction, const std::vector<float>& offsets)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::GetIntersectionPlanesStock");
    record.Basic().WriteInt(opcode::GetIntersectionPlanesStock);
    {
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << direction;
        archive << offsets;
    }
    record.Commit();
}

void qnvBinRecorder::GetRemainingStockHeight(const Point3f& direction, float offset,
                                             const std::vector<ArdevalUtil::qnPolyLine3dTreeNode>& polylines)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::GetRemainingStockHeight");
    record.Basic().WriteInt(opcode::GetRemainingStockHeight);
    {
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << direction;
        archive << offset;
        archive << polylines;
    }
    record.Commit();
}

void qnvBinRecorder::GetColorScheme(std::int32_t id)
{
    WriteIntRecord(opcode::GetColorScheme, L"Ardeval::qnvBinRecorder::GetColorScheme", id);
}

void qnvBinRecorder::ColorSchemeAdd(std::int32_t id, float value, float red, float green, float blue)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::ColorSchemeAdd");
    record.Basic().WriteInt(opcode::ColorSchemeAdd);
    record.Basic().WriteInt(id);
    record.Basic().WriteFloat(value);
    record.Basic().WriteFloat(red);
    record.Basic().WriteFloat(green);
    record.Basic().WriteFloat(blue);
    record.Commit();
}

void qnvBinRecorder::ColorSchemeSetItemData(std::int32_t id, std::int32_t index, float value, float red,
                                            float green, float blue)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::ColorSchemeSetItemData");
    record.Basic().WriteInt(opcode::ColorSchemeSetItemData);
    record.Basic().WriteInt(id);
    record.Basic().WriteInt(index);
    record.Basic().WriteFloat(value);
    record.Basic().WriteFloat(red);
    record.Basic().WriteFloat(green);
    record.Basic().WriteFloat(blue);
    record.Commit();
}

void qnvBinRecorder::ColorSchemeRemove(std::int32_t id, std::int32_t index)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::ColorSchemeRemove");
    record.Basic().WriteInt(opcode::ColorSchemeRemove);
    record.Basic().WriteInt(id);
    record.Basic().WriteInt(index);
    record.Commit();
}

void qnvBinRecorder::ColorSchemeClear(std::int32_t id)
{
    WriteIntRecord(opcode::ColorSchemeClear, L"Ardeval::qnvBinRecorder::ColorSchemeClear", id);
}
} // namespace Ardeval
