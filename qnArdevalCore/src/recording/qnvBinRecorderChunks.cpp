// The writers of the chunk operations, the chunk queries of the experimental
// methods and the merge with its source's snapshot.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>

#include <moves/qnBoostArchives.h>

namespace Ardeval
{
void qnvBinRecorder::MarkChunks()
{
    WriteOpcodeRecord(opcode::MarkChunks, L"Ardeval::qnvBinRecorder::MarkChunks");
}

void qnvBinRecorder::GetChunks()
{
    WriteOpcodeRecord(opcode::GetChunks, L"Ardeval::qnvBinRecorder::GetChunks");
}

void qnvBinRecorder::DisableIncrementalChunkDetection()
{
    WriteOpcodeRecord(opcode::DisableIncrementalChunkDetection, L"Ardeval::qnvBinRecorder::DisableIncrementalChunkDetection");
}

void qnvBinRecorder::GetAllNails()
{
    WriteOpcodeRecord(opcode::GetAllNails, L"Ardeval::qnvBinRecorder::GetAllNails");
}

void qnvBinRecorder::GetChunkMovabilityAlongAllMainAxes()
{
    WriteOpcodeRecord(opcode::GetChunkMovabilityAlongAllMainAxes, L"Ardeval::qnvBinRecorder::GetChunkMovabilityAlongAllMainAxes");
}

void qnvBinRecorder::DeleteChunk(std::int32_t id)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::DeleteChunk");
    record.Basic().WriteInt(opcode::DeleteChunk);
    record.Basic().WriteInt(id);
    record.Commit();
}

void qnvBinRecorder::WriteIdsRecord(std::int32_t code, const wchar_t* stepText, const std::vector<std::int32_t>& ids)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    {
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << ids;
    }
    record.Commit();
}

void qnvBinRecorder::DeleteChunks_Serialize(const std::vector<std::int32_t>& ids)
{
    WriteIdsRecord(opcode::DeleteChunks_Serialize, L"Ardeval::qnvBinRecorder::DeleteChunks_Serialize", ids);
}

void qnvBinRecorder::WriteChunkPositions(std::int32_t code, const wchar_t* stepText,
                                         const std::vector<Point3f>& positions, float distance)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    record.Basic().WriteFloat(distance);
    {
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << positions;
    }
    record.Commit();
}

void qnvBinRecorder::DeleteChunksNotTouching(const std::vector<Point3f>& positions, float distance)
{
    WriteChunkPositions(opcode::DeleteChunksNotTouching, L"Ardeval::qnvBinRecorder::DeleteChunksNotTouching",
                        positions, distance);
}

void qnvBinRecorder::DeleteChunksTouching(const std::vector<Point3f>& positions, float distance)
{
    WriteChunkPositions(opcode::DeleteChunksTouching, L"Ardeval::qnvBinRecorder::DeleteChunksTouching", positions,
                        distance);
}

void qnvBinRecorder::WritePositionsArchive(std::int32_t code, const wchar_t* stepText,
                                           const std::vector<Point3f>& positions, float tolerance)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    {
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << positions;
        archive << tolerance;
    }
    record.Commit();
}

void qnvBinRecorder::FindChunksAtPositions(const std::vector<Point3f>& positions, float findingTolerance)
{
    WritePositionsArchive(opcode::FindChunksAtPositions, L"Ardeval::qnvBinRecorder::FindChunksAtPositions",
                          positions, findingTolerance);
}

void qnvBinRecorder::SplitOffClampedChunks(const std::vector<Point3f>& positions, float tolerance)
{
    WritePositionsArchive(opcode::SplitOffClampedChunks, L"Ardeval::qnvBinRecorder::SplitOffClampedChunks",
                          positions, tolerance);
}

void qnvBinRecorder::SplitOffChunksWithIds(const std::vector<std::int32_t>& ids)
{
    WriteIdsRecord(opcode::SplitOffChunksWithIds, L"Ardeval::qnvBinRecorder::SplitOffChunksWithIds", ids);
}

void qnvBinRecorder::EnableIncrementalChunkDetection(bool withHandler)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::EnableIncrementalChunkDetection");
    record.Basic().WriteInt(opcode::EnableIncrementalChunkDetection);
    record.Basic().WriteBool(withHandler);
    record.Commit();
}

void qnvBinRecorder::GetChunkMovabilityInDirection(std::int32_t chunkId, const float (&direction)[3])
{
    Record record(*this, L"Ardeval::qnvBinRecorder::GetChunkMovabilityInDirection");
    record.Basic().WriteInt(opcode::GetChunkMovabilityInDirection);
    record.Basic().WriteInt(chunkId);
    for (float value : direction)
        record.Basic().WriteFloat(value);
    record.Commit();
}

void qnvBinRecorder::MergeChunksAfterSplit(qnvEngine& toBeMerged)
{
    // The source's lock first, as its own calls take them, so that no
    // refinement pass changes its stock under the snapshot.
    StockRefine::ScopedLock sourceLock = toBeMerged.GetStockRefine()->LockForEngineCall();
    Record record(*this, L"Ardeval::qnvBinRecorder::MergeChunksAfterSplit");
    record.Basic().WriteInt(opcode::MergeChunksAfterSplit);
    SaveEngineState(toBeMerged, record.Stream());
    record.Commit();
}
} // namespace Ardeval
