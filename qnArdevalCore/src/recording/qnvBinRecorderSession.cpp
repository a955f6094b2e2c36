// The writers of simulation control, stock set-up, tools and targets, and
// saving and loading.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"

#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>
#include <qnArdevalCore/persistence/qnInitStockRecords.h>
#include <qnArdevalCore/persistence/qnAutoPointerRecord.h>
#include <qnArdevalCore/persistence/qnMoveRecords.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <tools/qnTool.h>
#include <moves/qnBoostArchives.h>

namespace Ardeval
{
namespace
{
const wchar_t kStepPrefix[] = L"Ardeval::qnvBinRecorder::";
} // namespace

// A record of the opcode and at most a few plain values.
#define QNV_PLAIN_RECORD(name, body)                                                                          \
    Record record(*this, (std::wstring(kStepPrefix) + L## #name).c_str());                                   \
    record.Basic().WriteInt(opcode::name);                                                                    \
    body;                                                                                                     \
    record.Commit()

void qnvBinRecorder::SetFeed(float feed)
{
    QNV_PLAIN_RECORD(SetFeed, record.Basic().WriteFloat(feed));
}

void qnvBinRecorder::SetSpindleSpeed(float speed)
{
    QNV_PLAIN_RECORD(SetSpindleSpeed, record.Basic().WriteFloat(speed));
}

void qnvBinRecorder::SetMoveID(float moveId)
{
    QNV_PLAIN_RECORD(SetMoveID, record.Basic().WriteFloat(moveId));
}

void qnvBinRecorder::SetMoveDescription(misc::qnstring description)
{
    QNV_PLAIN_RECORD(SetMoveDescription, record.Basic().WriteWString(description));
}

void qnvBinRecorder::SetOperation(std::int32_t operationId)
{
    QNV_PLAIN_RECORD(SetOperation, record.Basic().WriteInt(operationId));
}

void qnvBinRecorder::OnSimulationEnded()
{
    QNV_PLAIN_RECORD(OnSimulationEnded, (void)0);
}

void qnvBinRecorder::OnSimulationStopped()
{
    QNV_PLAIN_RECORD(OnSimulationStopped, (void)0);
}

void qnvBinRecorder::ActivateThreads()
{
    Record record(*this, L"Ardeval::qnvBinRecorder::ActivateThreads");
    record.Basic().WriteInt(opcode::ActivateThreads);
    record.Commit();
}

void qnvBinRecorder::ActivateThreadsWithHandler(std::uint64_t handlerAddress)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::ActivateThreads");
    record.Basic().WriteInt(opcode::ActivateThreadsWithHandler);
    // Always eight bytes, whatever the size flag.
    record.Basic().WriteUInt64(handlerAddress);
    record.Commit();
}

void qnvBinRecorder::SuspendThreads()
{
    QNV_PLAIN_RECORD(SuspendThreads, (void)0);
}

void qnvBinRecorder::SimulateMoveSimulationList_Serialize()
{
    QNV_PLAIN_RECORD(SimulateMoveSimulationList_Serialize, (void)0);
}

void qnvBinRecorder::SetRapidMode(bool rapid)
{
    QNV_PLAIN_RECORD(SetRapidMode, record.Basic().WriteBool(rapid));
}

void qnvBinRecorder::SetNoCutHistory(bool disabled)
{
    QNV_PLAIN_RECORD(SetNoCutHistory, record.Basic().WriteBool(disabled));
}

void qnvBinRecorder::ForceCorrectMaterialRemovalFlag(bool force)
{
    QNV_PLAIN_RECORD(ForceCorrectMaterialRemovalFlag, record.Basic().WriteBool(force));
}

void qnvBinRecorder::SetWirePlaneInterpolation(const Point3f& vector, float first, float second)
{
    QNV_PLAIN_RECORD(SetWirePlaneInterpolation, record.FloatPoint(vector); record.Basic().WriteFloat(first);
                     record.Basic().WriteFloat(second));
}

void qnvBinRecorder::SetTurningRotaryAxis(const std::int32_t& axis)
{
    QNV_PLAIN_RECORD(SetTurningRotaryAxis, record.Basic().WriteInt(axis));
}

void qnvBinRecorder::SetTurningSpindleMode(const std::int32_t& mode)
{
    QNV_PLAIN_RECORD(SetTurningSpindleMode, record.Basic().WriteInt(mode));
}

void qnvBinRecorder::SimulateBufferedCuts(const std::vector<qnvMoveReport>& reports)
{
    QNV_PLAIN_RECORD(SimulateBufferedCuts, record.Basic().WriteUInt64(reports.size()); for (const qnvMoveReport& r
                                                                                              : reports) {
        record.Basic().WriteInt(r.collisionFlags);
        record.Basic().WriteBool(r.materialRemoved);
    });
}

void qnvBinRecorder::SetNailCallback(std::uint64_t xy, std::uint64_t yz, std::uint64_t zx, std::uint64_t batchSize)
{
    // Sizes: this writer's logs always carry eight-byte sizes.
    QNV_PLAIN_RECORD(SetNailCallback, record.Basic().WriteUInt64(xy); record.Basic().WriteUInt64(yz);
                     record.Basic().WriteUInt64(zx); record.Basic().WriteUInt64(batchSize));
}

void qnvBinRecorder::SetMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetMesh");
    record.Basic().WriteInt(opcode::SetMesh);
    {
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << mesh;
    }
    record.Commit();
}

void qnvBinRecorder::Combine(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Combine");
    record.Basic().WriteInt(opcode::BooleanUnify);
    record.Mesh(mesh);
    record.Commit();
}

void qnvBinRecorder::Subtract(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Subtract");
    record.Basic().WriteInt(opcode::BooleanSubtract);
    record.Mesh(mesh);
    record.Commit();
}

void qnvBinRecorder::RepairStock()
{
    QNV_PLAIN_RECORD(RepairStock, (void)0);
}

void qnvBinRecorder::SetPrecision(float precision)
{
    QNV_PLAIN_RECORD(SetPrecision, record.Basic().WriteFloat(precision));
}

void qnvBinRecorder::ForceDataModel(std::int32_t model)
{
    QNV_PLAIN_RECORD(ForceDataModel, record.Basic().WriteInt(model));
}

void qnvBinRecorder::SetStockCylinder(float height, float radius, const Point3f& basePoint, const Point3f& axis)
{
    QNV_PLAIN_RECORD(SetStockCylinder, record.Basic().WriteFloat(height); record.Basic().WriteFloat(radius);
                     record.FloatPoint(basePoint); record.FloatPoint(axis));
}

void qnvBinRecorder::SetStockCube(const Point3f& firstCorner, const Point3f& secondCorner)
{
    QNV_PLAIN_RECORD(SetStockCube, record.FloatPoint(firstCorner); record.FloatPoint(secondCorner));
}

void qnvBinRecorder::SetCuttingTolerance(float tolerance)
{
    QNV_PLAIN_RECORD(SetCuttingTolerance, record.Basic().WriteFloat(tolerance));
}

void qnvBinRecorder::SetInitialStockTolerance(float tolerance)
{
    QNV_PLAIN_RECORD(SetInitialStockTolerance, record.Basic().WriteFloat(tolerance));
}

void qnvBinRecorder::SimulateMotion_Serialize(const ArdevalUtil::qnMotions& motions,
                                              const ArdevalUtil::qnSimulateMotionOptions& options)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SimulateMotion_Serialize");
    record.Basic().WriteInt(opcode::SimulateMotion_Serialize);
    {
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << motions;
        archive << options;
    }
    record.Commit();
}

void qnvBinRecorder::SetStockRevolved(const cadcam::qn2dContour<float>& profile, std::int32_t axis)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetStockRevolved");
    record.Basic().WriteInt(opcode::SetStockRevolved);
    record.Basic().WriteInt(axis);
    {
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << profile;
    }
    record.Commit();
}

void qnvBinRecorder::SetStock(const qnvInitStockGeometry& geometry, float tolerance)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetStock");
    record.Basic().WriteInt(opcode::SetStock);
    {
        const misc::qnAutoPointer<qnvInitStockGeometry> copy = geometry.Clone();
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << copy;
        archive << tolerance;
    }
    record.Commit();
}

void qnvBinRecorder::AddNewGeo(const qnvInitStockGeometry& geometry)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::AddNewGeo");
    record.Basic().WriteInt(opcode::AddNewGeo);
    {
        const misc::qnAutoPointer<qnvInitStockGeometry> copy = geometry.Clone();
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << copy;
    }
    record.Commit();
}

void qnvBinRecorder::Reset()
{
    QNV_PLAIN_RECORD(Reset, (void)0);
}

void qnvBinRecorder::ResetToInitialStock()
{
    QNV_PLAIN_RECORD(ResetToInitialStock, (void)0);
}

void qnvBinRecorder::GetMesh(const misc::qnstring* fileName, float tolerance)
{
    QNV_PLAIN_RECORD(GetMesh, record.Basic().WriteBool(fileName != nullptr);
                     record.Basic().WriteWString(fileName != nullptr ? *fileName : misc::qnstring());
                     record.Basic().WriteFloat(tolerance));
}

void qnvBinRecorder::SetTool(const ToolPointer& tool, std::int32_t id)
{
    QNV_PLAIN_RECORD(SetTool, record.Basic().WriteInt(id); record.Tool(tool));
}

void qnvBinRecorder::SetTools(const std::vector<std::pair<ToolPointer, std::int32_t>>& tools)
{
    QNV_PLAIN_RECORD(SetTools, record.Basic().WriteUInt64(tools.size()); for (const auto& entry
                                                                             : tools) {
        record.Basic().WriteInt(entry.second);
        record.Tool(entry.first);
    });
}

void qnvBinRecorder::SetCurrentCutTool(std::uint64_t index)
{
    QNV_PLAIN_RECORD(SetCurrentCutTool, record.Basic().WriteUInt64(index));
}

void qnvBinRecorder::SetCuttingPart(bool edge, bool nonCuttingEdge, bool arbor, bool holder)
{
    QNV_PLAIN_RECORD(SetCuttingPart, record.Basic().WriteBool(edge); record.Basic().WriteBool(nonCuttingEdge);
                     record.Basic().WriteBool(arbor); record.Basic().WriteBool(holder));
}

void qnvBinRecorder::SetToolbehavior(const ArdevalUtil::qnvToolBehavior& behavior, bool currentToolOnly)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetToolbehavior");
    misc::qnBOBasicTypes& out = record.Basic();
    out.WriteInt(opcode::SetToolbehavior);
    out.WriteInt(4);
    const ArdevalUtil::qnvToolElementBehavior* blocks[4] = {&behavior.Flute, &behavior.Shaft, &behavior.Arbor,
                                                            &behavior.Holder};
    for (const auto* block : blocks)
    {
        out.WriteBool(block->RemovesMaterial);
        out.WriteBool(block->IsCollisionChecked);
        out.WriteBool(block->RapidCollisionReportSuppressed);
        out.WriteBool(block->SimulateHoles);
    }
    for (const auto* block : blocks)
        out.WriteBool(block->SimulateThicknessInTurning);
    for (const auto* block : blocks)
        out.WriteBool(block->IsSafetyDistanceChecked);
    out.WriteInt(behavior.EccentricMode);
    {
        cadcam::qnTPoint3d<float> position(behavior.EccentricPosition[0], behavior.EccentricPosition[1],
                                           behavior.EccentricPosition[2]);
        cadcam::qnTPoint3d<float> direction(behavior.EccentricDirection[0], behavior.EccentricDirection[1],
                                            behavior.EccentricDirection[2]);
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << position;
        archive << direction;
    }
    for (const auto* block : blocks)
        out.WriteBool(block->AddsMaterial);
    out.WriteBool(currentToolOnly);
    if (behavior.FiveAxisToleranceMode != 1)
        QNV_DEBUG_LINE(L"SetToolbehavior: the five-axis tolerance mode " << behavior.FiveAxisToleranceMode
                                                                         << L" is not recorded; replay uses 1");
    record.Commit();
}

void qnvBinRecorder::SetTargets(const std::vector<qnvTargetDescription>& targets)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetTargets");
    misc::qnBOBasicTypes& out = record.Basic();
    out.WriteInt(opcode::SetTargets);
    std::int32_t count = 0;
    for (const qnvTargetDescription& target : targets)
        count += target.mesh ? 1 : 0;
    out.WriteInt(count);
    for (const qnvTargetDescription& target : targets)
    {
        if (!target.mesh)
            continue;
        record.Mesh(target.mesh);
        out.WriteFloat(target.gougeTolerance);
        out.WriteFloat(target.excessTolerance);
        for (int k = 0; k < 4; ++k)
            out.WriteFloat(target.color[k]);
    }
    record.Commit();
}

void qnvBinRecorder::SaveSimulation(const misc::qnstring& name)
{
    QNV_PLAIN_RECORD(SaveSimulation, record.Basic().WriteWString(name));
}

void qnvBinRecorder::LoadSimulation(const misc::qnstring& name, qnvEngine& engine)
{
    QNV_PLAIN_RECORD(LoadSimulation, record.Basic().WriteWString(name); SaveEngineState(engine, record.Stream()));
}

void qnvBinRecorder::SerializeCurrentStock_Stream()
{
    QNV_PLAIN_RECORD(SerializeCurrentStock_Stream, (void)0);
}

void qnvBinRecorder::SerializeCurrentStock_Filename(const misc::qnstring& name)
{
    QNV_PLAIN_RECORD(SerializeCurrentStock_Filename, record.Basic().WriteWString(name));
}

void qnvBinRecorder::DeserializeCurrentStock(const misc::qnstring& name, qnvEngine& engine)
{
    QNV_PLAIN_RECORD(DeserializeCurrentStock, record.Basic().WriteWString(name); engine.WriteStock(record.Stream()));
}

#undef QNV_PLAIN_RECORD

void qnvBinRecorder::NoteNotRecorded(const wchar_t* call, const wchar_t* argument)
{
    QNV_DEBUG_LINE(call << L": " << argument << L" is not recorded; replay uses its fixed value");
}
} // namespace Ardeval
