// The writers of the refinement calls: the notifier's presence, the box
// lists in archives of their own, the delays.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"

#include <qnArdevalCore/persistence/qnRefinementRecords.h>

#include <moves/qnBoostArchives.h>

namespace Ardeval
{
void qnvBinRecorder::WriteBoxesRecord(std::int32_t code, const wchar_t* stepText,
                                      const std::vector<StockRefinedBox>& boxes, const std::int32_t* value)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    {
        std::vector<StockRefinedBox> copy = boxes;
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << copy;
        if (value != nullptr)
            archive << *value;
    }
    record.Commit();
}

void qnvBinRecorder::SetRefineNotifier(bool given)
{
    WriteBoolRecord(opcode::SetRefineNotifier, L"Ardeval::qnvBinRecorder::SetRefineNotifier", given);
}

void qnvBinRecorder::Refine(const std::vector<StockRefinedBox>& boxes)
{
    WriteBoxesRecord(opcode::Refine, L"Ardeval::qnvBinRecorder::Refine", boxes, nullptr);
}

void qnvBinRecorder::StartRefine(const std::vector<StockRefinedBox>& boxes, std::int32_t delay)
{
    WriteBoxesRecord(opcode::StartRefine, L"Ardeval::qnvBinRecorder::StartRefine", boxes, &delay);
}

void qnvBinRecorder::StopRefine()
{
    WriteOpcodeRecord(opcode::StopRefine, L"Ardeval::qnvBinRecorder::StopRefine");
}

void qnvBinRecorder::StartAutoRefine(std::int32_t delay, const std::vector<StockRefinedBox>& layout)
{
    {
        Record record(*this, L"Ardeval::qnvBinRecorder::StartAutoRefine");
        record.Basic().WriteInt(opcode::StartAutoRefine);
        record.Basic().WriteInt(delay);
        record.Commit();
    }
    // A record of its own: the lock is let go in between.
    SetAutoRefineLayout(layout);
}

void qnvBinRecorder::SetAutoRefineLayout(const std::vector<StockRefinedBox>& layout)
{
    WriteBoxesRecord(opcode::SetAutoRefineLayout, L"Ardeval::qnvBinRecorder::SetAutoRefineLayout", layout, nullptr);
}

void qnvBinRecorder::StopAutoRefine()
{
    WriteOpcodeRecord(opcode::StopAutoRefine, L"Ardeval::qnvBinRecorder::StopAutoRefine");
}
} // namespace Ardeval
