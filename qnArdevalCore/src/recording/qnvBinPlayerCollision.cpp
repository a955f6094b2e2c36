// The replay of the collision records: the collision meshes, the tolerances,
// safety distances and move modes, the first collision time, the colliding
// chunks and the collision colouring.
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include "recording/qnvCollisionColorModeRecord.h"

#include <qnArdevalCore/collision/MeshCollisionRecord.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnAutoPointerRecord.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>
#include <qnArdevalCore/persistence/qnMoveRecords.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <moves/qnBinBasicTypes.h>
#include <moves/qnBoostArchives.h>

#include <boost/format.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Ardeval
{
namespace
{
// From this log version on, the mesh, its distances and its placement come in one archive; a
// version 866 log has them one after the other in the plain stream.
constexpr std::int32_t kFirstArchivedMeshVersion = 867;
// Compared with the version of the archive, not with that of the log.
constexpr std::int32_t kFirstMoveArchiveVersion = 855;
// Logs from version 427 on store a fourth colour component.
constexpr std::int32_t kFirstAlphaVersion = 427;
// Upper limit, in elements, for the memory set aside before a list has been read.
constexpr std::uint64_t kCollisionReserveBound = 4096;

misc::qnstring CollisionTraceText(const boost::format& text)
{
    return misc::qnstring(text.str());
}

// Puts a comma between values and none at the end: 1 and 2.5 give 1.000000,2.500000, and an empty
// list gives an empty text.
std::string FloatList(const std::vector<float>& values)
{
    std::string text;
    for (std::size_t k = 0; k < values.size(); ++k)
        text += (k == 0 ? "" : ",") + (boost::format("%f") % values[k]).str();
    return text;
}

// Describes a record whose body is a single float handed to one engine method. Dispatching a
// further record of that shape takes only a row in the table; its format must hold exactly one
// placeholder, as one value is fed to it.
struct FloatSetter
{
    std::uint32_t code;
    void (qnvEngine::*call)(float);
    const char* format;
};

// The tolerances go through the format library, the safety distances join
// their pieces; both print six decimals.
const FloatSetter kFloatSetters[] = {
    {53, &qnvEngine::SetCollisionTolerance, "SetCollisionTolerance(%f)"},
    {100, &qnvEngine::SetRapidCollisionTolerance, "SetRapidCollisionTolerance(%f)"},
    {101, &qnvEngine::SetRapidAccelerationTolerance, "SetRapidAccelerationTolerance(%f)"},
    {109, &qnvEngine::SetFluteCollisionTolerance, "SetFluteCollisionTolerance(%f)"},
    {110, &qnvEngine::SetShaftCollisionTolerance, "SetShaftCollisionTolerance(%f)"},
    {111, &qnvEngine::SetArborCollisionTolerance, "SetArborCollisionTolerance(%f)"},
    {112, &qnvEngine::SetHolderCollisionTolerance, "SetHolderCollisionTolerance(%f)"},
    {141, &qnvEngine::SetSafetyDistance, "SetSafetyDistance(%f)"},
    {142, &qnvEngine::SetFluteSafetyDistance, "SetFluteSafetyDistance(%f)"},
    {143, &qnvEngine::SetShaftSafetyDistance, "SetShaftSafetyDistance(%f)"},
    {144, &qnvEngine::SetArborSafetyDistance, "SetArborSafetyDistance(%f)"},
    {145, &qnvEngine::SetHolderSafetyDistance, "SetHolderSafetyDistance(%f)"},
};

// The same for a single bool. The format may be empty but not null, because its first character is
// read to decide whether there is a text.
struct BoolSetter
{
    std::uint32_t code;
    void (qnvEngine::*call)(bool);
    const char* format;
};

// An empty format sets no text of its own.
const BoolSetter kBoolSetters[] = {
    {118, &qnvEngine::SetCheckStock, "SetCheckStock(%d)"},
    {161, &qnvEngine::SetCollidingChunksEnabled, "SetCollidingChunksEnabled(%d)"},
    {94, &qnvEngine::SetProjectedCollisionColor, ""},
    {98, &qnvEngine::SetMarkCollidingElementsOnly, "SetMarkCollidingElementsOnly(%d)"},
    {138, &qnvEngine::EnableAllCollisionMeshes, "EnableAllCollisionMeshes(%d)"},
    {135, &qnvEngine::SetDrawCollisionMeshes, "SetDrawCollisionMeshes(%d)"},
};
} // namespace

// Reads a 64-bit count followed by that many floats. The count comes from the log and is checked
// against the bytes left before it is used: with 40 bytes left, 10 is accepted and 11 throws.
// Dividing the remaining bytes avoids the overflow that count * 4 could have.
std::vector<float> qnvBinPlayer::ReadFloatList()
{
    std::uint64_t count = 0;
    m_basic->ReadUInt64(count);
    if (count > m_raw->GetRemainingBytes() / 4)
        throw std::length_error("a list of " + std::to_string(count) + " distances longer than the log");
    std::vector<float> values;
    // At most 4096 floats, or 16 KB, are reserved ahead; a longer list grows as its values really
    // arrive.
    values.reserve(static_cast<std::size_t>(std::min(count, kCollisionReserveBound)));
    for (std::uint64_t k = 0; k < count; ++k)
    {
        float value = 0;
        m_basic->ReadFloat(value);
        values.push_back(value);
    }
    return values;
}

// Code 130 brings one distance, code 164 a list of them. Old and new logs keep the same order,
// mesh, then distance or distances, then placement, and differ only in the packing, so the code
// after the branches serves both.
void qnvBinPlayer::AddCollisionMesh_Deserialize(bool withRange)
{
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
    float distance = 0;
    std::vector<float> distances;
    Frame placement;
    if (GetVersion() >= kFirstArchivedMeshVersion)
    {
        misc::qnBIBoostArchive archive(m_raw);
        archive >> mesh;
        if (withRange)
            archive >> distances;
        else
            archive >> distance;
        archive >> placement;
    }
    else
    {
        mesh = m_input->ReadMesh();
        if (withRange)
            distances = ReadFloatList();
        else
            m_basic->ReadFloat(distance);
        placement = ReadPosition();
    }
    const misc::qnstring where = GetToolPositionText(placement);
    // The id is given out by the replaying engine, whereas later records such as 131 or 132 carry
    // the id from the log. They reach the right mesh only if the replay hands out the same ids, so
    // no logged addition may be left out.
    std::int32_t id = 0;
    std::string text;
    if (withRange)
    {
        id = m_engine.AddCollisionMesh(mesh, distances, placement);
        text = "AddCollisionMesh(mesh, [" + FloatList(distances) + "], ";
    }
    else
    {
        id = m_engine.AddCollisionMesh(mesh, distance, placement);
        text = (boost::format("AddCollisionMesh(mesh, %f, ") % distance).str();
    }
    m_trace = misc::qnstring(text) + where + misc::qnstring(L"): " + std::to_wstring(id));
}

// The move arrives in one of two forms. In both, the tolerance follows it in the same archive, so
// it is read after the branch and before the archive ends.
void qnvBinPlayer::FindToolCollisionTime_Deserialize()
{
    std::unique_ptr<ArdevalUtil::qnMove> move;
    float tolerance = 0;
    {
        misc::qnBIBoostArchive archive(m_raw);
        if (archive.GetFileVersion() < kFirstMoveArchiveVersion)
        {
            // Older archives hold only the two end positions, from which a linear move is rebuilt.
            Frame start, end;
            archive >> start;
            archive >> end;
            move = std::make_unique<ArdevalUtil::qnLinearMove>(start, end);
        }
        else
        {
            // Loading through the base pointer creates the logged kind of move on the heap, found
            // by its exported key, or gives null if null was saved. The unique_ptr takes it over
            // at once, so a failing read of the tolerance does not leak it.
            ArdevalUtil::qnMove* loaded = nullptr;
            archive >> loaded;
            move.reset(loaded);
        }
        archive >> tolerance;
    }
    // A damaged log or a caller's missing move: refused before any text or call.
    if (move == nullptr)
        misc::ThrowNullPointerAccess();
    const float time = m_engine.FindToolCollisionTime(*move, tolerance);
    m_trace = misc::qnstring(L"FindToolCollisionTime(") + GetMoveDebugText(*move) +
              CollisionTraceText(boost::format(", %d) -> %d") % tolerance % time);
}

// The tables are searched first, and the switch handles the records with a body of another shape.
// Nothing is read until a code has matched, which lets the caller try the next group after a
// false.
bool qnvBinPlayer::DispatchCollision(std::uint32_t code)
{
    // A code must not stand both in a table and in the switch, as the table row would hide the
    // case.
    for (const FloatSetter& setter : kFloatSetters)
        if (setter.code == code)
        {
            float value = 0;
            m_basic->ReadFloat(value);
            (m_engine.*setter.call)(value);
            m_trace = CollisionTraceText(boost::format(setter.format) % value);
            return true;
        }
    for (const BoolSetter& setter : kBoolSetters)
        if (setter.code == code)
        {
            bool value = false;
            m_basic->ReadBool(value);
            (m_engine.*setter.call)(value);
            if (setter.format[0] != '\0')
                m_trace = CollisionTraceText(boost::format(setter.format) % (value ? 1 : 0));
            return true;
        }
    misc::qnBIBasicTypes& in = *m_basic;
    switch (code)
    {
    case 130:
    case 164:
        AddCollisionMesh_Deserialize(code == 164);
        return true;
    case 131:
    {
        std::int32_t id = 0;
        in.ReadInt(id);
        m_engine.RemoveCollisionMesh(id);
        m_trace = CollisionTraceText(boost::format("RemoveCollisionMesh(%d)") % id);
        return true;
    }
    case 132:
    {
        std::int32_t id = 0;
        in.ReadInt(id);
        const Frame placement = ReadPosition();
        m_engine.MoveCollisionMesh(id, placement);
        m_trace = CollisionTraceText(boost::format("MoveCollisionMesh(%d, ") % id) + GetToolPositionText(placement) + L")";
        return true;
    }
    case 136:
    {
        std::int32_t id = 0;
        in.ReadInt(id);
        // The components are read one by one into an array and not inside the call, because C++
        // does not fix the order in which arguments are evaluated, and the components could be
        // mixed up.
        float c[4] = {0, 0, 0, 0};
        for (float& value : c)
            in.ReadFloat(value);
        m_engine.SetCollisionMeshColor(id, c[0], c[1], c[2], c[3]);
        m_trace = CollisionTraceText(boost::format("SetCollisionMeshColor(%d, ...)") % id);
        return true;
    }
    case 137:
    {
        std::int32_t id = 0;
        bool enabled = false;
        in.ReadInt(id);
        in.ReadBool(enabled);
        m_engine.EnableCollisionMesh(id, enabled);
        m_trace = CollisionTraceText(boost::format("EnableCollisionMesh(%d, %d)") % id % (enabled ? 1 : 0));
        return true;
    }
    case 165:
    {
        std::int32_t id = 0;
        in.ReadInt(id);
        const std::vector<float> distances = ReadFloatList();
        m_engine.SetSafetyDistances(id, distances);
        m_trace = CollisionTraceText(boost::format("SetSafetyDistances(%d, [") % id) + misc::qnstring(FloatList(distances) + "])");
        return true;
    }
    case 168:
        m_engine.ClearCollisionMeshes();
        m_trace = L"ClearCollisionMeshes()";
        return true;
    case 133:
        // The check runs inside the text expression; its result is printed as 1 or 0.
        m_trace = CollisionTraceText(boost::format("CheckCollisionMeshes(): %d") % (m_engine.CheckCollisionMeshes() ? 1 : 0));
        return true;
    case 134:
    {
        // The ids go into a member and so outlast this record. The text puts a comma after each
        // id, the last one included: 3 and 5 give 3,5, before the bracket.
        m_engine.GetCollidingMeshes(m_collidingMeshIds);
        std::string text = "GetCollidingMeshes([";
        for (std::int32_t id : m_collidingMeshIds)
            text += std::to_string(id) + ",";
        m_trace = misc::qnstring(text + "])");
        return true;
    }
    case 169:
    {
        std::vector<MeshCollisionRecord> report;
        m_engine.GetCollidingMeshes(report);
        std::string text = "GetCollidingMeshes([";
        for (std::size_t k = 0; k < report.size(); ++k)
            text += (k == 0 ? "" : ",") +
                    (boost::format("%d@%f") % report[k].meshId % report[k].safetyDistance).str();
        m_trace = misc::qnstring(text + "])");
        return true;
    }
    case 27:
    case 26:
    {
        bool flags[4] = {false, false, false, false};
        // Code 26 lacks checkNCEdge, so the positions shift: flags[1] is checkNCEdge for 27 but
        // checkArbor for 26.
        const int count = code == 27 ? 4 : 3;
        for (int k = 0; k < count; ++k)
            in.ReadBool(flags[k]);
        if (code == 27)
        {
            m_engine.SetMoveModes(flags[0], flags[1], flags[2], flags[3]);
            m_trace = CollisionTraceText(boost::format("SetMoveModes(checkEdge=%d, checkNCEdge=%d, checkArbor=%d, checkHolder=%d)") %
                           flags[0] % flags[1] % flags[2] % flags[3]);
        }
        else
        {
            m_engine.SetMoveModes(flags[0], flags[1], flags[2]);
            m_trace = CollisionTraceText(boost::format("SetMoveModes(checkEdge=%d, checkArbor=%d, checkHolder=%d)") % flags[0] %
                           flags[1] % flags[2]);
        }
        return true;
    }
    case 87:
    {
        // The selector (arbor, cutting, holder, non-cutting) and whether each
        // vector was null. The caller's vectors are out of reach: the
        // engine's own debugging lists take their place.
        bool flags[7] = {false, false, false, false, false, false, false};
        for (bool& flag : flags)
            in.ReadBool(flag);
        // A true flag means that the vector was null, so the engine is passed false only when all
        // three are true; with true, true, false it is passed true.
        m_engine.RegisterCuttingResultDebugging(!(flags[4] && flags[5] && flags[6]));
        m_trace = CollisionTraceText(boost::format("SetCuttingResultCallback_And_GetTransformationInfo"
                                     "tool_part_selector.IsArborPart(): %d; tool_part_selector.IsCuttingPart(): %d; "
                                     "tool_part_selector.IsHolderPart(): %d; "
                                     "tool_part_selector.IsNonCuttingPart(): %d; pResultsForXYZ: %d; "
                                     "pResultsForZXY: %d; pResultsForYZX: %d") %
                       flags[0] % flags[1] % flags[2] % flags[3] % flags[4] % flags[5] % flags[6]);
        return true;
    }
    case 262:
        FindToolCollisionTime_Deserialize();
        return true;
    case 162:
    {
        std::vector<MoveCollidingChunks> moves;
        m_engine.GetCollidingChunks(moves);
        m_trace = L"GetCollidingChunks()";
        return true;
    }
    case 153:
    {
        // The alpha starts at 1, so a version 426 log, which stores three components, gets an
        // opaque colour.
        float c[4] = {0, 0, 0, 1.0f};
        for (int k = 0; k < (GetVersion() >= kFirstAlphaVersion ? 4 : 3); ++k)
            in.ReadFloat(c[k]);
        m_engine.SetCollisionColor(c[0], c[1], c[2], c[3]);
        m_trace = L"SetCollisionColor(float, float, float, float)";
        return true;
    }
    case 170:
    {
        // Unlike the single switches 94 and 98, this record sets the colouring modes together in
        // one call and comes as an archive.
        ArdevalUtil::qnvCollisionColorMode mode;
        {
            misc::qnBIBoostArchive archive(m_raw);
            archive >> mode;
        }
        m_engine.SetCollisionColorMode(mode);
        m_trace = CollisionTraceText(boost::format("SetCollisionColoring(%d, %d, %d)") % (mode.collisionColoring ? 1 : 0) %
                       (mode.projectedCollisionColor ? 1 : 0) % (mode.markCollidingElementsOnly ? 1 : 0));
        return true;
    }
    default:
        return false;
    }
}
} // namespace Ardeval
