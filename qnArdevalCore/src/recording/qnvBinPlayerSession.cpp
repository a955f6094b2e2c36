// The replay of simulation control, stock set-up, tools and targets, and
// saving and loading.
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/diagnostics/qnvToolBehavior.h>
#include <qnArdevalCore/engine/qnArdevalToolState.h>
#include <qnArdevalCore/engine/qnExperimentalMethods.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>
#include <qnArdevalCore/engine/qnvMoveReport.h>
#include <qnArdevalCore/engine/qnvSimulationData.h>
#include <qnArdevalCore/persistence/qnAutoPointerRecord.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>
#include <qnArdevalCore/persistence/qnInitStockRecords.h>
#include <qnArdevalCore/persistence/qnMoveRecords.h>
#include <qnArdevalCore/persistence/qnvBinLogStreams.h>
#include <qnArdevalCore/stock/qnRawNailAccess.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/tooltrace/qnGenericToolHelper.h>

#include <misc/qnException.h>
#include <moves/qnBinBasicTypes.h>
#include <moves/qnBoostArchives.h>
#include <tools/qnGenericTool.h>
#include <tools/qnTool.h>

#include <boost/format.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <sys/stat.h>

namespace Ardeval
{
namespace
{
using Point3 = cadcam::qnTPoint3d<float>;

misc::qnstring SessionWide(const boost::format& text)
{
    return misc::qnstring(text.str());
}

int Flag(bool value)
{
    return value ? 1 : 0;
}

qnvEngineDebug& Settings()
{
    return *qnvEngineDebug::GetInstance();
}

// Counts from a log reserve no more than this before their entries arrive.
constexpr std::uint64_t kReserveBound = 4096;

// The last component of a recorded name, "/" and "\" both separating.
misc::qnstring LastComponent(const misc::qnstring& name)
{
    const std::wstring& text = name;
    const std::size_t cut = text.find_last_of(L"/\\");
    return misc::qnstring(cut == std::wstring::npos ? text : text.substr(cut + 1));
}

// A file a replay may write or read: the recorded name's last component
// inside VlbReplayOutputFolder; empty when the setting is empty.
misc::qnstring ReplayFilePath(const misc::qnstring& recorded)
{
    const misc::qnstring folder = Settings().m_VlbReplayOutputFolder.value;
    if (folder.empty())
        return misc::qnstring();
    const misc::qnstring last = LastComponent(recorded);
    if (last.empty() || last == L"." || last == L"..")
        throw misc::qnException(0, misc::qnstring(L"Invalid file name in VLB log: ") + recorded);
    struct stat info = {};
    if (::stat(folder.ToStdString().c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw misc::qnException(0, misc::qnstring(L"VlbReplayOutputFolder is not a folder: ") + folder);
    const std::wstring& text = folder;
    const bool separated = text.back() == L'/' || text.back() == L'\\';
    return misc::qnstring(text + (separated ? L"" : L"/") + static_cast<const std::wstring&>(last));
}

bool ReadFlag(misc::qnBIBasicTypes& in)
{
    bool value = false;
    in.ReadBool(value);
    return value;
}

float ReadFloatValue(misc::qnBIBasicTypes& in)
{
    float value = 0;
    in.ReadFloat(value);
    return value;
}

std::int32_t ReadIntValue(misc::qnBIBasicTypes& in)
{
    std::int32_t value = 0;
    in.ReadInt(value);
    return value;
}

misc::qnstring ReadName(misc::qnBIBasicTypes& in)
{
    std::wstring text;
    in.ReadWString(text);
    return misc::qnstring(text);
}

misc::qnAutoPointer<cadcam::qnTool> GenericIfAsked(const misc::qnAutoPointer<cadcam::qnTool>& tool,
                                                   qnvEngine& engine)
{
    // An empty entry stays empty: there is nothing to convert.
    if (!Settings().m_VlbConvertToGenericTools.value || !tool)
        return tool;
    return misc::qnAutoPointer<cadcam::qnTool>(
        qnGenericToolHelper::ConvertToGenericTool(*tool, engine.GetCuttingTolerance()));
}

const qnArdevalToolState::Entry* FindTool(const qnArdevalToolState::Entries& entries, std::int32_t id)
{
    for (const qnArdevalToolState::Entry& entry : entries)
        if (entry.second == id)
            return &entry;
    return nullptr;
}
} // namespace

bool qnvBinPlayer::DispatchSimulationControl(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    switch (code)
    {
    case 15:
    {
        const float feed = ReadFloatValue(in);
        m_engine.SetFeed(feed);
        m_trace = SessionWide(boost::format("SetFeed(%f)") % feed);
        return true;
    }
    case 16:
    {
        const float speed = ReadFloatValue(in);
        m_engine.SetSpindleSpeed(speed);
        m_trace = SessionWide(boost::format("SetSpindleSpeed(%f)") % speed);
        return true;
    }
    case 63:
    {
        const float id = ReadFloatValue(in);
        static_cast<qnDravikArdeval&>(m_engine).SetMoveID(id);
        m_trace = SessionWide(boost::format("SetMoveID(%.6f)") % id);
        return true;
    }
    case 38:
    {
        const std::int32_t number = ReadIntValue(in);
        static_cast<qnDravikArdeval&>(m_engine).SetMoveID(static_cast<float>(number));
        m_trace = SessionWide(boost::format("SetMoveNumber(%d)") % number);
        return true;
    }
    case 39:
    {
        const misc::qnstring text = ReadName(in);
        m_engine.SetMoveDescription(text);
        m_trace = misc::qnstring(L"SetMoveDescription(\"") + text + L"\")";
        return true;
    }
    case 3:
    case 4:
        m_engine.SetOperation(ReadIntValue(in));
        m_trace = code == 3 ? L"SetOperation(toolID)" : L"SetOperationID(ID)";
        return true;
    case 48:
        m_engine.OnSimulationEnded();
        m_trace = L"OnSimulationEnded()";
        return true;
    case 123:
        m_engine.OnSimulationStopped();
        m_trace = L"OnSimulationStopped()";
        return true;
    case 28:
    {
        const bool rapid = ReadFlag(in);
        m_engine.SetRapidMode(rapid);
        m_trace = SessionWide(boost::format("SetRapidMode(%d)") % Flag(rapid));
        return true;
    }
    case 166:
    {
        const bool disabled = ReadFlag(in);
        m_engine.SetNoCutHistory(disabled);
        m_trace = SessionWide(boost::format("SetNoCutHistory(%d)") % Flag(disabled));
        return true;
    }
    case 160:
    {
        const bool force = ReadFlag(in);
        m_engine.ForceCorrectMaterialRemovalFlag(force);
        m_trace = SessionWide(boost::format("ForceCorrectMaterialRemovalFlag(%d)") % Flag(force));
        return true;
    }
    case 220:
        SetNailCallback_Deserialize();
        return true;
    case 184:
    {
        const Point3 vector = ReadFloatPoint(in);
        const float a = ReadFloatValue(in);
        const float b = ReadFloatValue(in);
        m_engine.SetWirePlaneInterpolation(vector, a, b);
        m_trace = SessionWide(boost::format("SetWirePlaneInterpolation((%1.4f,%1.4f,%1.4f),%1.4f, %1.4f)") % vector.x %
                       vector.y % vector.z % a % b);
        return true;
    }
    case 75:
    {
        const std::int32_t axis = ReadIntValue(in);
        m_engine.SetTurningRotaryAxis(axis >= 0 && axis <= 2 ? axis : 0);
        m_trace = SessionWide(boost::format("SetTurningRotaryAxis %u") % static_cast<std::uint32_t>(axis));
        return true;
    }
    case 76:
    {
        const std::int32_t mode = ReadIntValue(in);
        m_engine.SetTurningSpindleMode(mode == 0 || mode == 1 ? mode : 2);
        m_trace = SessionWide(boost::format("SetTurningSpindleMode %u") % static_cast<std::uint32_t>(mode));
        return true;
    }
    case 73:
    {
        std::uint64_t address = 0;
        in.ReadUInt64(address);
        m_trace = misc::qnstring(L"ActivateThreadsWithHandler_Deserialize with handler address: ") +
                  misc::qnstring(std::to_wstring(address));
        m_engine.ActivateThreads();
        return true;
    }
    case 81:
    case 82:
    {
        bool flags[4] = {};
        for (bool& f : flags)
            f = ReadFlag(in);
        if (code == 81)
            m_engine.SetMoveModesOfTool(flags[0], flags[1], flags[2], flags[3]);
        else
            m_engine.SetCuttingPartOfTool(flags[0], flags[1], flags[2], flags[3]);
        return true;
    }
    case 46:
        SimulateBufferedCuts_Deserialize();
        return true;
    case 167:
        SimulateMotion_Deserialize();
        return true;
    case 240:
    {
        qnvSimulationData data;
        m_engine.SimulateMoveSimulationList(data);
        m_trace = L"SimulateMoveSimulationList()";
        return true;
    }
    default:
        return false;
    }
}

void qnvBinPlayer::SimulateMotion_Deserialize()
{
    ArdevalUtil::qnMotions motions;
    ArdevalUtil::qnSimulateMotionOptions options;
    {
        misc::qnBIBoostArchive archive(m_raw);
        archive >> motions;
        // Older logs carry no rapid flag: the motions move in the rapid mode
        // the engine is in.
        if (archive.GetFileVersion() < 784)
        {
            const bool rapid = m_engine.GetRapidMode();
            std::vector<std::int32_t> ids;
            for (ArdevalUtil::qnMotionMap* map : {&motions.toolMotions, &motions.meshMotions})
            {
                map->GetIds(ids);
                for (const std::int32_t id : ids)
                    map->SetRapid(id, rapid);
            }
        }
        archive >> options;
    }
    qnSimulateMotionResult result;
    m_engine.SimulateMotion(motions, options, result);
    misc::qnstring text = SessionWide(boost::format("SimulateMotion(#frames %d | stopOnCollision %d) -> cut %d, "
                                                  "collided %d | colliding meshes [") %
                                    motions.GetMaxFrameCount() % (options.stopOnCollision ? 1 : 0) %
                                    (result.GetCut() ? 1 : 0) % (result.GetCollided() ? 1 : 0));
    if (result.GetMeshCollided())
    {
        bool first = true;
        for (const MeshCollisionRecord& record : result.GetMeshCollisions())
        {
            if (!first)
                text += L",";
            first = false;
            text += SessionWide(boost::format("%d@%f,") % record.meshId % record.safetyDistance);
            text += GetPointText(Point3(record.point[0], record.point[1], record.point[2]));
        }
    }
    text += SessionWide(boost::format("] | lastSimulatedFrameIdx %d") % result.GetLastSimulatedFrameIdx());
    if (result.GetMeshCollided() || result.GetCollided())
        text += L" -> stop on collision";
    m_trace = text;
}

void qnvBinPlayer::SimulateBufferedCuts_Deserialize()
{
    std::uint64_t count = 0;
    m_basic->ReadUInt64(count);
    std::vector<qnvMoveReport> reports;
    reports.reserve(static_cast<std::size_t>(std::min(count, kReserveBound)));
    for (std::uint64_t k = 0; k < count; ++k)
    {
        qnvMoveReport report;
        m_basic->ReadInt(report.collisionFlags);
        m_basic->ReadBool(report.materialRemoved);
        report.moveId = -1.0f;
        report.toolId = std::numeric_limits<std::int32_t>::min();
        reports.push_back(report);
    }
    m_engine.SimulateBufferedCuts(reports);
    std::size_t removed = 0, collided = 0;
    std::set<std::int32_t> tools;
    for (const qnvMoveReport& report : reports)
    {
        removed += report.materialRemoved ? 1 : 0;
        collided += report.collisionFlags != 0 ? 1 : 0;
        if (report.materialRemoved || report.collisionFlags != 0)
            tools.insert(report.toolId);
    }
    m_trace = SessionWide(boost::format("SimulateBufferedCuts(%d cuts) -> %d removed material, %d collided") %
                   reports.size() % removed % collided);
    if (Settings().m_ShowDebugMessages.value)
        for (const std::int32_t tool : tools)
            QNV_DEBUG_LINE(L"Tool " << tool);
}

bool qnvBinPlayer::DispatchStockSetUp(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    const Point3 zero(0, 0, 0);
    switch (code)
    {
    case 1:
        SetMesh_Deserialize();
        return true;
    case 10:
    case 105:
    {
        const misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh = m_input->ReadMesh();
        if (code == 10)
            m_engine.BooleanUnify(mesh);
        else
            m_engine.BooleanSubtract(mesh);
        m_trace = code == 10 ? L"BooleanUnify(mesh)" : L"BooleanSubtract(mesh)";
        return true;
    }
    case 140:
        m_engine.RepairStock();
        m_trace = L"RepairStock()";
        return true;
    case 19:
    {
        const float precision = ReadFloatValue(in);
        if (Settings().m_VlbSuppressSetPrecision.value)
            return true;
        m_engine.SetPrecision(precision);
        m_trace = SessionWide(boost::format("SetPrecision(%f)") % precision);
        return true;
    }
    case 42:
    {
        const std::int32_t model = ReadIntValue(in);
        m_engine.ForceDataModel(model);
        m_trace = SessionWide(boost::format("ForceDataModel(%d)") % model);
        return true;
    }
    case 60:
    {
        const float height = ReadFloatValue(in);
        const float radius = ReadFloatValue(in);
        const Point3 base = ReadFloatPoint(in);
        const Point3 axis = ReadFloatPoint(in);
        m_engine.SetStockCylinder(height, radius, base, axis, zero, zero);
        m_trace = L"SetStockCylinder";
        return true;
    }
    case 61:
    {
        const Point3 first = ReadFloatPoint(in);
        const Point3 second = ReadFloatPoint(in);
        m_engine.SetStockCube(first, second, zero, zero);
        m_trace = L"SetStockCube";
        return true;
    }
    case 62:
    {
        const float tolerance = ReadFloatValue(in);
        m_engine.SetCuttingTolerance(tolerance);
        m_trace = SessionWide(boost::format("SetCuttingTolerance(%f)") % tolerance);
        return true;
    }
    case 71:
    {
        const float tolerance = ReadFloatValue(in);
        m_engine.SetInitialStockTolerance(tolerance);
        m_trace = SessionWide(boost::format("SetInitialStockTolerance(%f)") % tolerance);
        return true;
    }
    case 115:
    {
        const std::int32_t size = ReadIntValue(in);
        ArdevalUtil::qnvExperimentalSettings settings;
        m_engine.GetExperimentalSettings(settings);
        settings.m_subVolumeSize = size;
        m_engine.SetExperimentalSettings(settings);
        m_trace = SessionWide(boost::format("SetSubVolumeSize(%d)") % size);
        return true;
    }
    case 117:
        m_engine.SetMemoryLimit(ReadFloatValue(in));
        return true;
    case 163:
        SetStockRevolved_Deserialize();
        return true;
    case 260:
        SetStock_Deserialize();
        return true;
    case 261:
        AddNewGeo_Deserialize();
        return true;
    case 255:
        GetMesh_Deserialize();
        return true;
    default:
        return false;
    }
}

void qnvBinPlayer::SetNailCallback_Deserialize()
{
    std::uint64_t values[4] = {};
    for (std::uint64_t& value : values)
        m_basic->ReadSize(value);
    using qnRawNailAccess::Debugger;
    const wchar_t* const names[3] = {L"XY", L"YZ", L"ZX"};
    qnExperimental::Methods::OwnedConsumer consumers[3];
    for (int grid = 0; grid < 3; ++grid)
        if (values[grid] != 0)
            consumers[grid] = std::make_unique<Debugger>(names[grid]);
    m_engine.GetExperimentalMethods()->SetOwnedNailCallbacks(std::move(consumers[0]), std::move(consumers[1]),
                                                             std::move(consumers[2]), values[3]);
    m_trace = SessionWide(boost::format("SetNailCallbacks(%d, %d, %d, %d)") % values[0] % values[1] % values[2] %
                          values[3]);
}

void qnvBinPlayer::SetMesh_Deserialize()
{
    misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh;
    if (GetVersion() >= 867)
    {
        misc::qnBIBoostArchive archive(m_raw);
        archive >> mesh;
    }
    else
        mesh = m_input->ReadMesh();
    const Point3 zero(0, 0, 0);
    m_engine.SetMesh(mesh, 3e38f, zero, zero);
    m_trace = L"SetMesh(mesh)";
}

void qnvBinPlayer::SetStockRevolved_Deserialize()
{
    const std::int32_t axis = ReadIntValue(*m_basic);
    cadcam::qn2dContour<float> profile;
    {
        misc::qnBIBoostArchive archive(m_raw);
        archive >> profile;
    }
    const Point3 zero(0, 0, 0);
    m_engine.SetStockRevolved(profile, axis >= 0 && axis <= 2 ? axis : 0, zero, zero);
    m_trace = L"SetStockRevolved";
}

void qnvBinPlayer::SetStock_Deserialize()
{
    misc::qnAutoPointer<qnvInitStockGeometry> geometry;
    float tolerance = 0;
    {
        misc::qnBIBoostArchive archive(m_raw);
        archive >> geometry;
        archive >> tolerance;
    }
    if (!geometry)
        throw misc::qnException(0, L"Corrupt VLB log: a stock record without geometry");
    const Point3 zero(0, 0, 0);
    m_engine.SetStock(*geometry, tolerance, zero, zero);
    m_trace = L"SetStock";
}

void qnvBinPlayer::AddNewGeo_Deserialize()
{
    misc::qnAutoPointer<qnvInitStockGeometry> geometry;
    {
        misc::qnBIBoostArchive archive(m_raw);
        archive >> geometry;
    }
    if (!geometry)
        throw misc::qnException(0, L"Corrupt VLB log: a geometry record without geometry");
    m_engine.AddNewGeo(*geometry);
    m_trace = L"AddNewGeo";
}

void qnvBinPlayer::GetMesh_Deserialize()
{
    const bool named = ReadFlag(*m_basic);
    const misc::qnstring recorded = ReadName(*m_basic);
    const float tolerance = ReadFloatValue(*m_basic);
    misc::qnstring text = L"GetMesh()";
    misc::qnstring path;
    bool skipped = false;
    if (named)
    {
        const misc::qnstring last = LastComponent(recorded);
        text += misc::qnstring(L" into a file ") + last;
        path = ReplayFilePath(recorded);
        skipped = path.empty();
    }
    m_engine.GetMesh(path, tolerance);
    text += SessionWide(boost::format(" with tolerance %f") % tolerance);
    if (skipped)
        text += L" (file not written: VlbReplayOutputFolder not set)";
    m_trace = text;
}

bool qnvBinPlayer::DispatchToolsAndTargets(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    switch (code)
    {
    case 43:
        SetTool_Deserialize();
        return true;
    case 51:
        SetTools_Deserialize();
        return true;
    case 52:
    {
        std::uint64_t index = 0;
        in.ReadSize(index);
        m_engine.SetCurrentCutTool(index);
        m_trace = SessionWide(boost::format("SetCurrentCutTool(indexInArray=%d)") % index);
        return true;
    }
    case 49:
    {
        bool f[4] = {};
        for (bool& v : f)
            v = ReadFlag(in);
        m_engine.SetCuttingPart(f[0], f[1], f[2], f[3]);
        m_trace = SessionWide(boost::format("SetCuttingPart(bEdge=%d, bNCEdge=%d, bArbor=%d, bHolder=%d)") % Flag(f[0]) %
                       Flag(f[1]) % Flag(f[2]) % Flag(f[3]));
        return true;
    }
    case 120:
        SetToolbehavior_Deserialize();
        return true;
    case 20:
        SetTargets_Deserialize();
        return true;
    default:
        return false;
    }
}

void qnvBinPlayer::SetTool_Deserialize()
{
    const std::int32_t id = ReadIntValue(*m_basic);
    misc::qnAutoPointer<cadcam::qnTool> tool = GenericIfAsked(m_input->ReadTool(), m_engine);
    if (Settings().m_VlbLogReplaceTools.value)
    {
        qnArdevalToolState file(GetReplaceToolFileName());
        const qnArdevalToolState::Entries entries = file.DeserializeTools();
        const qnArdevalToolState::Entry* found = FindTool(entries, id);
        m_engine.SetTool(found != nullptr ? found->first : tool, id);
        m_trace = SessionWide(boost::format(found != nullptr ? "SetTool(tool,%d), replaced" : "SetTool(tool,%d), not replaced") %
                       id);
        return;
    }
    m_engine.SetTool(tool, id);
    m_trace = SessionWide(boost::format("SetTool(tool,%d)") % id);
}

void qnvBinPlayer::SetTools_Deserialize()
{
    std::uint64_t count = 0;
    m_basic->ReadSize(count);
    qnvEngine::ToolList tools;
    tools.reserve(static_cast<std::size_t>(std::min(count, kReserveBound)));
    for (std::uint64_t k = 0; k < count; ++k)
    {
        const std::int32_t id = ReadIntValue(*m_basic);
        tools.emplace_back(GenericIfAsked(m_input->ReadTool(), m_engine), id);
    }
    m_trace = L"SetTools(::ArdevalUtil::SetToolsParameters)";
    if (Settings().m_VlbLogReplaceTools.value)
    {
        qnArdevalToolState file(GetReplaceToolFileName());
        const qnArdevalToolState::Entries entries = file.DeserializeTools();
        for (auto& entry : tools)
        {
            const qnArdevalToolState::Entry* found = FindTool(entries, entry.second);
            if (found != nullptr)
                entry.first = found->first;
            if (Settings().m_ShowDebugMessages.value)
                QNV_LOG_LINE(L"tool with id " << entry.second << (found != nullptr ? L" replaced" : L" not replaced"));
        }
        m_trace = L"SetTools(::ArdevalUtil::SetToolsParameters) replaced";
    }
    m_engine.SetTools(tools);
}

void qnvBinPlayer::SetToolbehavior_Deserialize()
{
    ArdevalUtil::qnvToolBehavior behavior;
    ArdevalUtil::qnvToolElementBehavior* blocks[4] = {&behavior.Flute, &behavior.Shaft, &behavior.Arbor,
                                                      &behavior.Holder};
    misc::qnBIBasicTypes& in = *m_basic;
    std::uint32_t layout = 0;
    if (GetVersion() >= 512)
        in.ReadUInt(layout);
    for (auto* block : blocks)
    {
        in.ReadBool(block->RemovesMaterial);
        in.ReadBool(block->IsCollisionChecked);
        in.ReadBool(block->RapidCollisionReportSuppressed);
        in.ReadBool(block->SimulateHoles);
    }
    if (layout >= 1)
        for (auto* block : blocks)
            in.ReadBool(block->SimulateThicknessInTurning);
    if (layout >= 2)
        for (auto* block : blocks)
            in.ReadBool(block->IsSafetyDistanceChecked);
    if (layout >= 3)
    {
        std::uint32_t mode = 0;
        in.ReadUInt(mode);
        behavior.EccentricMode = static_cast<std::int32_t>(mode);
        cadcam::qnTPoint3d<float> position, direction;
        misc::qnBIBoostArchive archive(m_raw);
        archive >> position;
        archive >> direction;
        for (int k = 0; k < 3; ++k)
        {
            behavior.EccentricPosition[k] = position[k];
            behavior.EccentricDirection[k] = direction[k];
        }
    }
    if (layout >= 4)
        for (auto* block : blocks)
            in.ReadBool(block->AddsMaterial);
    const bool currentOnly = ReadFlag(in);
    std::string text = "SetToolBehavior(";
    for (int k = 0; k < 4; ++k)
    {
        const auto& b = *blocks[k];
        text += (boost::format("[%d,%d,%d,%d,%d,%d,%d], ") % Flag(b.RemovesMaterial) % Flag(b.IsCollisionChecked) %
                 Flag(b.RapidCollisionReportSuppressed) % Flag(b.SimulateHoles) %
                 Flag(b.SimulateThicknessInTurning) % Flag(b.IsSafetyDistanceChecked) % Flag(b.AddsMaterial))
                    .str();
    }
    text += (boost::format("%d, Ecc: %d, Pos=(%f,%f,%f), Dir=(%f,%f,%f))") % Flag(currentOnly) %
             behavior.EccentricMode % behavior.EccentricPosition[0] % behavior.EccentricPosition[1] %
             behavior.EccentricPosition[2] % behavior.EccentricDirection[0] % behavior.EccentricDirection[1] %
             behavior.EccentricDirection[2])
                .str();
    m_trace = misc::qnstring(text);
    m_engine.SetToolbehavior(behavior, currentOnly);
}

void qnvBinPlayer::SetTargets_Deserialize()
{
    const std::int32_t count = ReadIntValue(*m_basic);
    if (count < 0)
        throw std::length_error("negative target count " + std::to_string(count));
    qnvEngine::TargetList targets;
    targets.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t(count), kReserveBound)));
    for (std::int32_t k = 0; k < count; ++k)
    {
        qnvTargetDescription target;
        target.mesh = m_input->ReadMesh();
        m_basic->ReadFloat(target.gougeTolerance);
        m_basic->ReadFloat(target.excessTolerance);
        for (float& c : target.color)
            m_basic->ReadFloat(c);
        targets.push_back(target);
    }
    m_engine.SetTargets(targets, false);
    m_trace = L"SetTarget(mesh)";
}

bool qnvBinPlayer::DispatchSavingAndLoading(std::uint32_t code)
{
    misc::qnBIBasicTypes& in = *m_basic;
    switch (code)
    {
    case 84:
        m_trace = misc::qnstring(L"SaveSimulation(") + ReadName(in) + L")";
        return true;
    case 271:
    {
        const misc::qnstring name = ReadName(in);
        m_engine.LoadSimulation(*m_raw);
        m_trace = misc::qnstring(L"LoadSimulation(") + name + L")";
        return true;
    }
    case 90:
        m_trace = L"SerializeCurrentStock(stream)";
        return true;
    case 91:
        m_trace = misc::qnstring(L"SerializeCurrentStock(") + ReadName(in) + L")";
        return true;
    case 272:
    {
        const misc::qnstring name = ReadName(in);
        m_engine.DeserializeCurrentStock(*m_raw);
        m_trace = misc::qnstring(L"DeserializeCurrentStock(") + name + L")";
        return true;
    }
    case 83:
        m_trace = misc::qnstring(L"LoadSimulation(") + ReadName(in) +
                  L") - WARNING! Just logging, no actual LoadSimulation done!";
        return true;
    case 92:
        m_trace = L"DeserializeCurrentStock(stream) WARNING! Just logging, no actual DeserializeCurrentStock done!";
        return true;
    case 93:
        m_trace = misc::qnstring(L"DeserializeCurrentStock(") + ReadName(in) +
                  L") WARNING! Just logging, no actual DeserializeCurrentStock done!";
        return true;
    case 85:
    case 86:
        SimulatedMoveList_Deserialize(code == 85);
        return true;
    default:
        return false;
    }
}

void qnvBinPlayer::SimulatedMoveList_Deserialize(bool save)
{
    const misc::qnstring recorded = ReadName(*m_basic);
    (void)ReadFlag(*m_basic);
    const misc::qnstring path = ReplayFilePath(recorded);
    if (path.empty())
    {
        QNV_DEBUG_LINE(L"Replay file operation skipped: " << recorded);
        return;
    }
    if (save)
        m_engine.SerializeSimulatedMoveList(path);
    else
        m_engine.DeserializeSimulatedMoveList(path);
}
} // namespace Ardeval
