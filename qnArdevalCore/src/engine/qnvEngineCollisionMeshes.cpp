// The engine's public operations on collision meshes (add, remove, clear,
// enable, move, colour, safety distances, the check and its records, the
// draw switch), the first collision time of the current tool along a move,
// and the motion simulation of tools and meshes together, with the internal
// simulation of the buffered moves it drives.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>

#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/collision/qnvCollisionTime.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/collision/qnvMotionSimulation.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvSimulationData.h>
#include <qnArdevalCore/rendering/qnvColorScheme.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/simulation/qnvSimulationPlayer.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <qnArdevalUtil/qnMotion.h>
#include <qnArdevalUtil/qnMove.h>

#include <misc/qnException.h>

#include <algorithm>
#include <chrono>

namespace Ardeval
{
namespace
{
// Puts the list in one bracket for the call's argument text: distances 1 and 2.5 give "
// distances=(1,2.5)", an empty list gives " distances=()". The leading blank separates it from
// whatever the caller wrote before.
void WriteDistances(std::wostream& out, const std::vector<float>& distances)
{
    out << L" distances=(";
    for (std::size_t k = 0; k < distances.size(); ++k)
        out << (k == 0 ? L"" : L",") << distances[k];
    out << L")";
}

// Throws at the first negative value. Zero passes, and so does an empty list, since the loop then
// has nothing to test. The callers run it before they touch the mesh checker, so a refused call
// leaves the meshes as they were.
void RequireNonNegative(const std::vector<float>& distances)
{
    for (const float d : distances)
        if (d < 0.0f)
            throw misc::qnException(0, misc::qnstring(L"Negative safety distances are not allowed!"));
}

// The message is glued from three parts, so the text passed in has to end with a blank: "Cannot
// move mesh with id " and 7 give "Cannot move mesh with id 7, because there was no mesh added with
// this id!".
[[noreturn]] void ThrowUnknownMesh(const wchar_t* what, std::int32_t id)
{
    throw misc::qnException(0, misc::qnstring(what + std::to_wstring(id) +
                                              L", because there was no mesh added with this id!"));
}

// The move's kind and points for the record.
class MoveWriter final : public ArdevalUtil::qnMoveVisitor
{
public:
    // Keeps a reference to the stream, not a stream of its own, so a writer must not outlive the
    // stream it was made with. FindToolCollisionTime makes it as a local inside the argument
    // writer, which keeps to that.
    explicit MoveWriter(std::wostream& out) : m_out(out) {}
    // A sweep has no end frame to write, so the text names the start and the sweep angle. Centre,
    // normal, height change and radius change are not part of this text.
    void Visit(const ArdevalUtil::qnCircularSweepMove& move) override
    {
        m_out << L" sweep start=";
        WriteFrameArgument(m_out, move.GetStart());
        m_out << L" angle=" << move.GetSweepAngle();
    }
    void Visit(const ArdevalUtil::qnCircularMove& move) override
    {
        m_out << L" circular start=";
        WriteFrameArgument(m_out, move.GetStart());
        m_out << L" end=";
        WriteFrameArgument(m_out, move.GetEnd());
    }
    void Visit(const ArdevalUtil::qnLinearMove& move) override
    {
        m_out << L" linear start=";
        WriteFrameArgument(m_out, move.GetStart());
        m_out << L" end=";
        WriteFrameArgument(m_out, move.GetEnd());
    }
    // Catches the kinds of move without an overload of their own. A new move kind shows up as "
    // other" until it gets its own Visit here.
    void Visit(const ArdevalUtil::qnMove&) override { m_out << L" other"; }

private:
    std::wostream& m_out;
};
} // namespace

std::int32_t qnvEngine::AddCollisionMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh,
                                         const std::vector<float>& safetyDistances, const Frame& placement)
{
    // Both lambdas capture the parameters by reference and are named locals declared before the
    // frame. Locals die in reverse order, so the frame goes first and can use them during its
    // whole life.
    const auto arguments = [&](std::wostream& out)
    {
        WriteDistances(out, safetyDistances);
        out << L" placement=";
        WriteFrameArgument(out, placement);
    };
    const auto record = [&](qnvBinRecorder& r) { r.Serialize_AddCollisionMeshWithRange(mesh, safetyDistances, placement); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::AddCollisionMeshWithRange, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Must stay ahead of AddMesh: a negative distance then throws before a mesh exists, and the
    // caller is not left with a mesh whose id was never returned.
    RequireNonNegative(safetyDistances);
    const std::int32_t id = m_meshCollisionChecker->AddMesh(mesh, safetyDistances);
    // The placement is set in a second step because the mesh is addressed by the id that AddMesh
    // has just handed out.
    m_meshCollisionChecker->MoveMesh(id, placement);
    qnvNcLogger& logger = *m_ncLogger;
    // The NC log follows a single mesh, the one whose id equals the debug setting. The id is known
    // only after AddMesh, so the log entries are written here and not earlier. This overload logs
    // the mesh and its placement, but no safety distance.
    if (logger.IsEnabled() && id == qnvEngineDebug::GetInstance()->m_LogCollisionMeshId.value)
    {
        logger.AddCollisionMesh(mesh);
        logger.MoveCollisionMesh(placement);
    }
    return id;
}

std::int32_t qnvEngine::AddCollisionMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh,
                                         float safetyDistance, const Frame& placement)
{
    const auto arguments = [&](std::wostream& out)
    {
        out << L" distance=" << safetyDistance << L" placement=";
        WriteFrameArgument(out, placement);
    };
    const auto record = [&](qnvBinRecorder& r) { r.Serialize_AddCollisionMesh(mesh, safetyDistance, placement); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::AddCollisionMesh, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // One distance is treated as a list of length one, so that the same sign check and the same
    // AddMesh serve both overloads. A distance of 0.5 becomes the list (0.5).
    const std::vector<float> distances(1, safetyDistance);
    RequireNonNegative(distances);
    const std::int32_t id = m_meshCollisionChecker->AddMesh(mesh, distances);
    m_meshCollisionChecker->MoveMesh(id, placement);
    qnvNcLogger& logger = *m_ncLogger;
    if (logger.IsEnabled() && id == qnvEngineDebug::GetInstance()->m_LogCollisionMeshId.value)
    {
        logger.AddCollisionMesh(mesh);
        // Unlike the overload with a list, there is a single distance here, which is what this log
        // entry takes. It is written between the mesh and its placement.
        logger.SetCollisionMeshSafety(safetyDistance);
        logger.MoveCollisionMesh(placement);
    }
    return id;
}

void qnvEngine::RemoveCollisionMesh(std::int32_t id)
{
    const auto arguments = [&](std::wostream& out) { out << L" id=" << id; };
    const auto record = [&](qnvBinRecorder& r) { r.Serialize_RemoveCollisionMesh(id); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::RemoveCollisionMesh, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The id goes to the checker untested: unlike moving or colouring a mesh, this method has no
    // message of its own for an unknown id.
    m_meshCollisionChecker->RemoveMesh(id);
}

void qnvEngine::ClearCollisionMeshes()
{
    const auto record = [](qnvBinRecorder& r) { r.Serialize_ClearCollisionMeshes(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ClearCollisionMeshes, {}, MakeRecordWriter(record));
    m_meshCollisionChecker->ClearMeshes();
}

void qnvEngine::EnableCollisionMesh(std::int32_t id, bool on)
{
    const auto arguments = [&](std::wostream& out) { out << L" id=" << id << L" on=" << on; };
    const auto record = [&](qnvBinRecorder& r) { r.EnableCollisionMesh(id, on); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::EnableCollisionMesh, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_meshCollisionChecker->EnableMesh(id, on);
}

void qnvEngine::EnableAllCollisionMeshes(bool on)
{
    const auto arguments = [&](std::wostream& out) { out << L" on=" << on; };
    const auto record = [&](qnvBinRecorder& r) { r.EnableAllCollisionMeshes(on); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::EnableAllCollisionMeshes, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_meshCollisionChecker->EnableAllMeshes(on);
}

void qnvEngine::MoveCollisionMesh(std::int32_t id, const Frame& placement)
{
    const auto arguments = [&](std::wostream& out)
    {
        out << L" id=" << id << L" placement=";
        WriteFrameArgument(out, placement);
    };
    const auto record = [&](qnvBinRecorder& r) { r.Serialize_MoveCollisionMesh(id, placement); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::MoveCollisionMesh, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Tested before the NC log is written, so an unknown id throws without leaving a move in the
    // log for a mesh that does not exist.
    if (m_meshCollisionChecker->FindMesh(id) == nullptr)
        ThrowUnknownMesh(L"Cannot move mesh with id ", id);
    qnvNcLogger& logger = *m_ncLogger;
    if (logger.IsEnabled() && id == qnvEngineDebug::GetInstance()->m_LogCollisionMeshId.value)
        logger.MoveCollisionMesh(placement);
    m_meshCollisionChecker->MoveMesh(id, placement);
}

void qnvEngine::SetCollisionMeshColor(std::int32_t id, float r, float g, float b, float a)
{
    const auto arguments = [&](std::wostream& out)
    { out << L" id=" << id << L" color=(" << r << L"," << g << L"," << b << L"," << a << L")"; };
    const auto record = [&](qnvBinRecorder& rec) { rec.Serialize_SetCollisionMeshColor(id, r, g, b, a); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCollisionMeshColor, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The lookup comes before the colour conversion and the store, so an unknown id changes
    // nothing and is reported with this operation's own message.
    if (m_meshCollisionChecker->FindMesh(id) == nullptr)
        ThrowUnknownMesh(L"Cannot set color of mesh with id ", id);
    // The caller gives four floats, the checker stores its own colour type. FromFloats does the
    // conversion to channel values, and the lines below only carry them over one by one, alpha
    // included.
    const qnvColorData bytes = qnvColorData::FromFloats(r, g, b, a);
    qnvMeshCollisionChecker::Colour colour;
    colour.r = bytes.red;
    colour.g = bytes.green;
    colour.b = bytes.blue;
    colour.a = bytes.alpha;
    m_meshCollisionChecker->SetMeshColor(id, colour);
}

void qnvEngine::SetSafetyDistances(std::int32_t id, const std::vector<float>& safetyDistances)
{
    const auto arguments = [&](std::wostream& out)
    {
        out << L" id=" << id;
        WriteDistances(out, safetyDistances);
    };
    const auto record = [&](qnvBinRecorder& r) { r.Serialize_SetSafetyDistances(id, safetyDistances); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSafetyDistances, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The distances are judged before the id. A call with a negative distance and an unknown id
    // therefore reports the distance, not the id.
    RequireNonNegative(safetyDistances);
    if (m_meshCollisionChecker->FindMesh(id) == nullptr)
        ThrowUnknownMesh(L"Cannot set safety distances of mesh with id ", id);
    m_meshCollisionChecker->SetSafetyDistances(id, safetyDistances);
}

// Runs the check against the current stock and leaves its findings in m_lastCollisionRecords,
// which both GetCollidingMeshes overloads read later. The result is true when at least one record
// is there after the check.
bool qnvEngine::CheckCollisionMeshes()
{
    const auto record = [](qnvBinRecorder& r) { r.Serialize_CheckCollisionMeshes(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::CheckCollisionMeshes, {}, MakeRecordWriter(record));
    // The clock starts before the query is built, so the benchmark covers the preparation as well
    // as the check itself. A steady clock is used because it never jumps back, which keeps the
    // measured time from turning negative.
    const auto start = std::chrono::steady_clock::now();
    qnvWorkpiece& stock = *GetWorkpiece();
    qnvCollisionQuery::Request request;
    request.wantsCollidingChunks = m_cut->collidingChunks;
    const qnvCollisionQuery query(request, m_simulationList.get(), &stock.GetChunkDetection());
    m_meshCollisionChecker->CheckMeshes(stock, m_lastCollisionRecords, query);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only sums and the maximum are kept; LogCollisionBenchmark derives the average. If
    // CheckMeshes throws, these lines are not reached and the failed check is not counted.
    m_collisionBenchmark.maxTime = std::max(m_collisionBenchmark.maxTime, seconds);
    m_collisionBenchmark.totalTime += seconds;
    ++m_collisionBenchmark.count;
    return !m_lastCollisionRecords.empty();
}

void qnvEngine::GetCollidingMeshes(std::vector<std::int32_t>& ids)
{
    const auto record = [](qnvBinRecorder& r) { r.Serialize_GetCollidingMeshes(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCollidingMeshes, {}, MakeRecordWriter(record));
    // No check runs here: the answer is what the records hold at this moment, so
    // CheckCollisionMeshes has to come first. The list is emptied before it is filled, and it gets
    // one id per record in record order. An id held by two records appears twice.
    ids.clear();
    for (const MeshCollisionRecord& record : m_lastCollisionRecords)
        ids.push_back(record.meshId);
}

void qnvEngine::GetCollidingMeshes(std::vector<MeshCollisionRecord>& records)
{
    const auto record = [](qnvBinRecorder& r) { r.Serialize_GetCollidingMeshes_CollisionReport(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCollidingMeshesCollisionReport, {}, MakeRecordWriter(record));
    // Hands out a copy of the complete records, replacing whatever the caller's vector held. A
    // later check does not alter that copy.
    records = m_lastCollisionRecords;
}

void qnvEngine::SetDrawCollisionMeshes(bool on)
{
    const auto arguments = [&](std::wostream& out) { out << L" on=" << on; };
    const auto record = [&](qnvBinRecorder& r) { r.Serialize_SetDrawCollisionMeshes(on); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetDrawCollisionMeshes, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_parameters->SetDrawCollisionMeshes(on);
}

bool qnvEngine::GetDrawCollisionMeshes()
{
    // Reading the switch changes no state, and the frame gets neither an argument text nor a
    // record writer.
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetDrawCollisionMeshes);
    return m_parameters->GetDrawCollisionMeshes();
}

// Opens no call frame itself; it wraps the two frames in a linear move and passes that on. The
// cast picks the overload as seen from the derived class, so the engine object has to be a
// qnDravikArdeval for this call to be valid.
float qnvEngine::FindToolCollisionTime(const Frame& start, const Frame& end, float tolerance)
{
    const ArdevalUtil::qnLinearMove move(start, end);
    return static_cast<qnDravikArdeval*>(this)->FindToolCollisionTime(move, tolerance);
}

float qnvEngine::FindToolCollisionTime(const ArdevalUtil::qnMove& move, float tolerance)
{
    const auto arguments = [&](std::wostream& out)
    {
        MoveWriter writer(out);
        move.Accept(writer);
        out << L" tolerance=" << tolerance;
    };
    const auto record = [&](qnvBinRecorder& r) { r.FindToolCollisionTime(move, tolerance); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::FindToolCollisionTime, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    const float setting = qnvEngineDebug::GetInstance()->m_CollisionTimesTolerance.value;
    qnvWorkpiece& stock = *GetWorkpiece();
    const qnvTool& tool = m_simulationList->tools.GetToolEntry(m_player->activeToolBase + m_currentCutTool);
    qnvCollisionTime::FirstCollisionOptions options;
    // The debug setting is an upper limit and can only make the search finer: with a setting of
    // 0.001, a request of 0.01 runs at 0.001, while a request of 0.0001 stays as it is.
    options.tolerance = std::min(tolerance, setting);
    options.toolTolerance = stock.ScaleByFieldMagnitude(1e-6f);
    options.cuttingTolerance = m_parameters->cuttingTolerance;
    // The record the next move would get, without taking its number: the
    // tool data answer for the tool from that move on.
    options.move = m_cut->moveAttributes;
    options.move.toolIdx = static_cast<std::int64_t>(m_player->activeToolBase + m_currentCutTool);
    // Same rule as in CreateNewMove: the number after the last stored move, or 0 for an empty
    // list. With a last number of 41 the tool data are asked for move 42. The two places have to
    // stay in step, or the search would use the tool data of another move.
    const std::int32_t count = m_simulationList->moveList.GetMoveCount();
    options.move.sequenceNumber =
        count == 0 ? 0 : m_simulationList->moveList.GetMoveUnsafe(count - 1).GetParameters().sequenceNumber + 1;
    // Set on the local copy in options. The engine's own move attributes are only read here, so
    // asking for a collision time does not disturb the next cut.
    options.move.SetSpindleModeFlags(m_cut->turningSpindleMode);
    qnvCollisionTime::FirstCollisionFinder finder(stock, m_simulationList->additionalToolData,
                                                  &m_parameters->experimentalSettings);
    return finder.FindCollisionTime(tool, move, options);
}

// Needs a stock, since the tolerance is scaled by it; DebugCollisionTimeIfAsked makes sure of that
// for the cut operations.
void qnvEngine::DebugCollisionTime(const ArdevalUtil::qnMove& move)
{
    ArdevalUtil::qnvToolBehavior behavior;
    GetToolbehavior(behavior, true);
    // All four tool elements are marked as collision checked, and the behaviour is stored before
    // the time is asked for, so the search already runs with these marks.
    for (ArdevalUtil::qnvToolElementBehavior* e : {&behavior.Flute, &behavior.Shaft, &behavior.Arbor, &behavior.Holder})
        e->IsCollisionChecked = true;
    SetToolbehavior(behavior, true);
    const float tolerance = GetWorkpiece()->ScaleByFieldMagnitude(0.001f);
    const float time = static_cast<qnDravikArdeval*>(this)->FindToolCollisionTime(move, tolerance);
    // The setting decides only whether the time is printed. The search above has run in either
    // case.
    if (qnvEngineDebug::GetInstance()->m_DebugCollisionTimes.value)
        QNV_DEBUG_LINE(L"Collision time " << m_cut->moveAttributes.sequenceNumber << L": " << time);
}

void qnvEngine::LogCollisionBenchmark() const
{
    // Without meshes the checks have nothing to measure, so nothing is printed, even if earlier
    // checks were counted.
    if (m_meshCollisionChecker->GetMeshCount() == 0)
        return;
    const CollisionBenchmark& b = m_collisionBenchmark;
    // Keeps the average from dividing by a count of 0. Three checks of 0.1, 0.2 and 0.3 seconds
    // print a maximum of 0.3, a total of 0.6 and an average of 0.2.
    if (b.count == 0)
        QNV_DEBUG_LINE(L"COLLISION-BENCH: 0 checks");
    else
        QNV_DEBUG_LINE(L"COLLISION-BENCH: " << b.maxTime << L" max-time, " << b.totalTime << L" total, "
                                            << b.totalTime / static_cast<double>(b.count) << L" average");
}

bool qnvEngine::GetRapidMode() const
{
    return m_cut->moveAttributes.rapid;
}

void qnvEngine::SimulateMoveSimulationList(qnvSimulationData& data)
{
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    auto record = [](qnvBinRecorder& r) { r.SimulateMoveSimulationList_Serialize(); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    // The caller may pass the same object again and again, so every output is reset first;
    // otherwise reports and boxes of an earlier run would mix with the new ones.
    data.reports.clear();
    data.cut = false;
    data.changedBox = cadcam::qn3dBoundingBox<float>();
    data.rotationalBox = cadcam::qn2dBoundingBox<float>();
    SimulatePendingMoves(data.reports, data.cut, data.changedBox, data.rotationalBox);
    data.flushRequested = false;
    // One report that asks for a flush is enough to set the flag for the entire run. With no
    // reports it stays false.
    for (const qnvMoveReport& report : data.reports)
        data.flushRequested |= report.flushRequested;
}

bool qnvEngine::SimulateMotion(const ArdevalUtil::qnMotions& motions,
                               const ArdevalUtil::qnSimulateMotionOptions& options, qnSimulateMotionResult& result)
{
    // The frame gets no record writer, because the recording is done by the guard below.
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SimulateMotion);
    {
        // The nested engine calls of the simulation are not recorded.
        qnvBinRecorderCallGuard guard(GetRecorderHolder());
        guard.RecordIfOutermost(
            MakeRecordWriter([&](qnvBinRecorder& r) { r.SimulateMotion_Serialize(motions, options); }));
        // Equality means that no stored move is waiting. With 5 moves in the list and the player
        // at 3, two are still to be simulated, and running the motion now would cut the stock out
        // of order.
        if (m_player->nextMoveToSimulate != m_simulationList->GetMoveCount())
            throw misc::qnException(0, misc::qnstring(L"There are buffered moves, that were not simulated yet. Can't "
                                                      L"simulate the current motion directly, call "
                                                      L"SimulateBufferedCuts() first!"));
        qnvWorkpiece* stock = GetWorkpiece();
        bool stopped = false;
        bool cut = false;
        try
        {
            m_motionSimulation->Simulate(motions, options, result, stock, stopped, cut);
        }
        catch (...)
        {
            // The flag is passed by reference, so it tells of material removed even when Simulate
            // throws halfway. The counter must move on in that case too, or users of the counter
            // would take the altered stock for the old one.
            if (cut)
                ++m_stockChangeCounter;
            throw;
        }
        if (cut)
            ++m_stockChangeCounter;
        // The result tells whether the simulation was stopped, not whether it cut. The cut flag
        // shows only in the stock change counter.
        return stopped;
    }
}
} // namespace Ardeval
