// The writers of collision checking: the collision meshes, the tolerances,
// safety distances and move modes, the first collision time, the colliding
// chunks and the collision colouring.
#include <qnArdevalCore/recording/qnvBinRecorder.h>

#include "recording/qnvBinRecorderRecord.h"
#include "recording/qnvCollisionColorModeRecord.h"

#include <qnArdevalCore/persistence/qnAutoPointerRecord.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>
#include <qnArdevalCore/persistence/qnMoveRecords.h>

#include <moves/qnBoostArchives.h>

namespace Ardeval
{
void qnvBinRecorder::WriteOpcodeRecord(std::int32_t code, const wchar_t* stepText)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    record.Commit();
}

void qnvBinRecorder::WriteFloatRecord(std::int32_t code, const wchar_t* stepText, float value)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    record.Basic().WriteFloat(value);
    record.Commit();
}

void qnvBinRecorder::WriteBoolRecord(std::int32_t code, const wchar_t* stepText, bool value)
{
    Record record(*this, stepText);
    record.Basic().WriteInt(code);
    record.Basic().WriteBool(value);
    record.Commit();
}

#define QNV_FLOAT_WRITER(name)                                                                               \
    void qnvBinRecorder::name(float value)                                                                   \
    {                                                                                                        \
        WriteFloatRecord(opcode::name, L"Ardeval::qnvBinRecorder::" #name, value);                           \
    }
#define QNV_BOOL_WRITER(name)                                                                                \
    void qnvBinRecorder::name(bool value)                                                                    \
    {                                                                                                        \
        WriteBoolRecord(opcode::name, L"Ardeval::qnvBinRecorder::" #name, value);                            \
    }
#define QNV_OPCODE_WRITER(name)                                                                              \
    void qnvBinRecorder::name() { WriteOpcodeRecord(opcode::name, L"Ardeval::qnvBinRecorder::" #name); }

QNV_FLOAT_WRITER(SetCollisionTolerance)
QNV_FLOAT_WRITER(SetRapidCollisionTolerance)
QNV_FLOAT_WRITER(SetRapidAccelerationTolerance)
QNV_FLOAT_WRITER(SetFluteCollisionTolerance)
QNV_FLOAT_WRITER(SetShaftCollisionTolerance)
QNV_FLOAT_WRITER(SetArborCollisionTolerance)
QNV_FLOAT_WRITER(SetHolderCollisionTolerance)
QNV_FLOAT_WRITER(SetSafetyDistance)
QNV_FLOAT_WRITER(SetFluteSafetyDistance)
QNV_FLOAT_WRITER(SetShaftSafetyDistance)
QNV_FLOAT_WRITER(SetArborSafetyDistance)
QNV_FLOAT_WRITER(SetHolderSafetyDistance)
QNV_BOOL_WRITER(SetCheckStock)
QNV_BOOL_WRITER(SetCollidingChunksEnabled)
QNV_BOOL_WRITER(SetProjectedCollisionColor)
QNV_BOOL_WRITER(SetMarkCollidingElementsOnly)
QNV_BOOL_WRITER(EnableAllCollisionMeshes)
QNV_BOOL_WRITER(Serialize_SetDrawCollisionMeshes)
QNV_OPCODE_WRITER(GetCollidingChunks)
QNV_OPCODE_WRITER(Serialize_ClearCollisionMeshes)
QNV_OPCODE_WRITER(Serialize_CheckCollisionMeshes)
QNV_OPCODE_WRITER(Serialize_GetCollidingMeshes)
QNV_OPCODE_WRITER(Serialize_GetCollidingMeshes_CollisionReport)

#undef QNV_FLOAT_WRITER
#undef QNV_BOOL_WRITER
#undef QNV_OPCODE_WRITER

void qnvBinRecorder::SetMoveModes(bool edge, bool nonCuttingEdge, bool arbor, bool holder)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetMoveModes");
    record.Basic().WriteInt(opcode::SetMoveModes);
    for (bool flag : {edge, nonCuttingEdge, arbor, holder})
        record.Basic().WriteBool(flag);
    record.Commit();
}

void qnvBinRecorder::SetMoveModesNoNcEdge(bool edge, bool arbor, bool holder)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetMoveModesNoNcEdge");
    record.Basic().WriteInt(opcode::SetMoveModesNoNcEdge);
    for (bool flag : {edge, arbor, holder})
        record.Basic().WriteBool(flag);
    record.Commit();
}

void qnvBinRecorder::SetCuttingResultCallback_And_GetTransformationInfo(const std::uint8_t (&kinds)[4],
                                                                       const void* zResults, const void* yResults,
                                                                       const void* xResults)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetCuttingResultCallback_And_GetTransformationInfo");
    record.Basic().WriteInt(opcode::SetCuttingResultCallback_And_GetTransformationInfo);
    // Byte 0 cutting, 1 non-cutting, 2 arbor, 3 holder; written arbor first.
    for (std::uint8_t kind : {kinds[2], kinds[0], kinds[3], kinds[1]})
        record.Basic().WriteBool(kind != 0);
    for (const void* results : {zResults, yResults, xResults})
        record.Basic().WriteBool(results == nullptr);
    record.Commit();
}

void qnvBinRecorder::SetCollisionColor(float r, float g, float b, float a)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetCollisionColor");
    record.Basic().WriteInt(opcode::SetCollisionColor);
    for (float c : {r, g, b, a})
        record.Basic().WriteFloat(c);
    record.Commit();
}

void qnvBinRecorder::SetCollisionColorMode(const ArdevalUtil::qnvCollisionColorMode& mode)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::SetCollisionColorMode");
    record.Basic().WriteInt(opcode::SetCollisionColorMode);
    {
        ArdevalUtil::qnvCollisionColorMode copy = mode;
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << copy;
    }
    record.Commit();
}

namespace
{
// One archive: the mesh in full, the distance or the list, the placement.
template <typename R, typename D>
void WriteMeshRecord(R& record, std::int32_t code, const qnvBinRecorder::MeshPointer& mesh, const D& distance,
                     const qnvBinRecorder::Frame& placement)
{
    record.Basic().WriteInt(code);
    {
        qnvBinRecorder::MeshPointer copy = mesh;
        D distanceCopy = distance;
        qnvBinRecorder::Frame where = placement;
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << copy;
        archive << distanceCopy;
        archive << where;
    }
    record.Commit();
}
} // namespace

void qnvBinRecorder::Serialize_AddCollisionMesh(const MeshPointer& mesh, float safetyDistance, const Frame& placement)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Serialize_AddCollisionMesh");
    WriteMeshRecord(record, opcode::Serialize_AddCollisionMesh, mesh, safetyDistance, placement);
}

void qnvBinRecorder::Serialize_AddCollisionMeshWithRange(const MeshPointer& mesh,
                                                         const std::vector<float>& safetyDistances,
                                                         const Frame& placement)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Serialize_AddCollisionMeshWithRange");
    WriteMeshRecord(record, opcode::Serialize_AddCollisionMeshWithRange, mesh, safetyDistances, placement);
}

void qnvBinRecorder::Serialize_RemoveCollisionMesh(std::int32_t id)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Serialize_RemoveCollisionMesh");
    record.Basic().WriteInt(opcode::Serialize_RemoveCollisionMesh);
    record.Basic().WriteInt(id);
    record.Commit();
}

void qnvBinRecorder::Serialize_MoveCollisionMesh(std::int32_t id, const Frame& placement)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Serialize_MoveCollisionMesh");
    record.Basic().WriteInt(opcode::Serialize_MoveCollisionMesh);
    record.Basic().WriteInt(id);
    record.Position(placement);
    record.Commit();
}

void qnvBinRecorder::Serialize_SetCollisionMeshColor(std::int32_t id, float r, float g, float b, float a)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Serialize_SetCollisionMeshColor");
    record.Basic().WriteInt(opcode::Serialize_SetCollisionMeshColor);
    record.Basic().WriteInt(id);
    for (float c : {r, g, b, a})
        record.Basic().WriteFloat(c);
    record.Commit();
}

void qnvBinRecorder::EnableCollisionMesh(std::int32_t id, bool enabled)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::EnableCollisionMesh");
    record.Basic().WriteInt(opcode::EnableCollisionMesh);
    record.Basic().WriteInt(id);
    record.Basic().WriteBool(enabled);
    record.Commit();
}

void qnvBinRecorder::Serialize_SetSafetyDistances(std::int32_t id, const std::vector<float>& distances)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::Serialize_SetSafetyDistances");
    record.Basic().WriteInt(opcode::Serialize_SetSafetyDistances);
    record.Basic().WriteInt(id);
    record.Basic().WriteUInt64(distances.size());
    for (float d : distances)
        record.Basic().WriteFloat(d);
    record.Commit();
}

void qnvBinRecorder::FindToolCollisionTime(const ArdevalUtil::qnMove& move, float tolerance)
{
    Record record(*this, L"Ardeval::qnvBinRecorder::FindToolCollisionTime");
    record.Basic().WriteInt(opcode::FindToolCollisionTime);
    {
        const ArdevalUtil::qnMove* pointer = &move;
        misc::qnBOBoostArchive archive(&record.Stream());
        archive << pointer;
        archive << tolerance;
    }
    record.Commit();
}
} // namespace Ardeval
