/*
 * Runs several tool and mesh motions together over a shared row of frames. Simulate first probes
 * how far meshes and tools can go without a collision, lets the tools cut up to the nearest
 * obstacle, then checks again, because the cut may have removed what was in the way. Each motion
 * keeps its last free frame, and the lowest of them decides the next step. Every tool move goes
 * through Probe, which changes the engine's current tool, behaviour and rapid mode; these are put
 * back at the end, also after an exception.
 */
#include <qnArdevalCore/collision/qnvMotionSimulation.h>

#include <qnArdevalCore/collision/qnvCollisionQuery.h>
#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnSimulateMotionResult.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvSimulationData.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <qnArdevalUtil/qnMotion.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace Ardeval
{
namespace
{
using Behavior = ArdevalUtil::qnvToolBehavior;

// Works on a copy, so the tool's own behaviour stays available for the combined step and for
// restoring.
Behavior CheckOnly(const Behavior& own)
{
    Behavior b = own;
    for (ArdevalUtil::qnvToolElementBehavior* e : {&b.Flute, &b.Shaft, &b.Arbor, &b.Holder})
        e->RemovesMaterial = false;
    return b;
}

// Turns off both checks for all four tool elements. A probe with this can still report collision
// flags, which CutToolMotions relies on for rapid moves.
Behavior CutOnly(const Behavior& own)
{
    Behavior b = own;
    for (ArdevalUtil::qnvToolElementBehavior* e : {&b.Flute, &b.Shaft, &b.Arbor, &b.Holder})
    {
        e->IsCollisionChecked = false;
        e->IsSafetyDistanceChecked = false;
    }
    return b;
}

void GrowBox(cadcam::qn2dBoundingBox<float>& into, const cadcam::qn2dBoundingBox<float>& box)
{
    // An uninitialised box carries no extent, and its corners must not enter the minimum and
    // maximum.
    if (!box.IsInitialized())
        return;
    into.min.Set(std::min(into.min.x, box.min.x), std::min(into.min.y, box.min.y));
    into.max.Set(std::max(into.max.x, box.max.x), std::max(into.max.y, box.max.y));
}

// The expected count is the largest over both maps, so in effect this rejects a motion that is
// shorter than the longest one.
void RequireFrameCount(const ArdevalUtil::qnMotionMap& map, std::int32_t frames)
{
    for (const auto& entry : map.GetMotions())
        if (entry.second.GetFrameCount() != frames)
            throw std::out_of_range("invalid vector<T> subscript");
}
} // namespace

// Flags add up over the whole run, while the move and tool ids are those of the latest report.
void qnvMotionSimulation::TakeReport(qnvMoveReport& into, const qnvMoveReport& last)
{
    into.collisionFlags |= last.collisionFlags;
    into.materialRemoved |= last.materialRemoved;
    into.moveId = last.moveId;
    into.toolId = last.toolId;
    into.relativeToolIndex = last.relativeToolIndex;
}

// Simulates one tool's move from frame a to frame b and returns its report, or a default one when
// the engine gave none. What was cut is added to the members that FinishSimulation receives later,
// so no result of a probe is lost.
qnvMoveReport qnvMotionSimulation::Probe(const ToolMotionState& state, const Behavior& behavior, std::int32_t a,
                                         std::int32_t b)
{
    const ArdevalUtil::qnMotion& motion = *state.motion;
    // The tool is selected first, because the behaviour set next applies to the current tool.
    m_engine.SetCurrentCutTool(static_cast<std::uint64_t>(state.toolIndex));
    m_engine.SetToolbehavior(behavior, true);
    m_engine.SetRapidMode(motion.IsRapid());
    m_engine.BufferedCut(motion.GetFrame(a), motion.GetFrame(b));
    qnvSimulationData data;
    m_engine.SimulateMoveSimulationList(data);
    m_cut |= data.cut;
    m_changedBox += data.changedBox;
    GrowBox(m_rotationalBox, data.rotationalBox);
    m_flush |= data.flushRequested;
    return data.reports.empty() ? qnvMoveReport() : data.reports.front();
}

void qnvMotionSimulation::Prepare(const ArdevalUtil::qnMotions& motions)
{
    m_tools.clear();
    m_meshes.clear();
    motions.toolMotions.GetIds(m_toolIds);
    motions.meshMotions.GetIds(m_meshIds);
    m_savedTool = m_engine.GetCurrentCutToolIndex();
    m_savedRapid = m_engine.GetRapidMode();
    // Without frames this is -1, and both state lists stay empty.
    m_lastFrame = motions.GetMaxFrameCount() - 1;
    if (m_lastFrame < 0)
        return;
    for (const std::int32_t id : m_toolIds)
    {
        ToolMotionState state;
        state.motion = &motions.toolMotions.GetMotion(id);
        state.toolIndex = id;
        m_engine.SetCurrentCutTool(static_cast<std::uint64_t>(id));
        // Read before any probe has replaced it; RestoreTools writes this copy back.
        m_engine.GetToolbehavior(state.own, true);
        state.checkOnly = CheckOnly(state.own);
        state.cutOnly = CutOnly(state.own);
        state.report.moveId = -1.0f;
        state.report.toolId = INT_MIN;
        m_tools.push_back(state);
    }
    for (const std::int32_t id : m_meshIds)
    {
        MeshMotionState state;
        state.motion = &motions.meshMotions.GetMotion(id);
        state.meshId = id;
        m_meshes.push_back(std::move(state));
    }
}

// Finds, without removing material, the last frame all tools reach freely, and stores each tool's
// own in lastFree. If the step from 3 to 4 is the first to collide, lastFree is 3.
std::int32_t qnvMotionSimulation::CheckToolMotions(std::int32_t from, std::int32_t to)
{
    std::int32_t t = to;
    for (ToolMotionState& state : m_tools)
    {
        bool stepwise = true;
        // One probe can cover a straight stretch. Only if it collides are the single frames tried,
        // to find where.
        if (state.motion->IsStraight(from, to))
        {
            if (Probe(state, state.checkOnly, from, to).collisionFlags == 0)
            {
                state.lastFree = to;
                stepwise = false;
            }
            else
                state.lastFree = to - 1;
        }
        if (stepwise)
            for (std::int32_t i = from + 1; i <= to; ++i)
            {
                if (Probe(state, state.checkOnly, i - 1, i).collisionFlags != 0)
                {
                    state.lastFree = i - 1;
                    break;
                }
                state.lastFree = i;
            }
        // A lastFree of 0 may mean that only the step to frame 1 collides. A probe standing still
        // at frame 0 tells this apart from a tool that collides at the start, which gets -1.
        if (from == 0 && state.lastFree == 0 && m_stopOnCollision &&
            Probe(state, state.checkOnly, 0, 0).collisionFlags != 0)
            state.lastFree = -1;
        t = std::min(t, state.lastFree);
    }
    return t;
}

// Removes material from one frame to the other for each tool in turn. A straight stretch is cut in
// one probe, and is repeated frame by frame only when that probe reports a collision.
void qnvMotionSimulation::CutToolMotions(std::int32_t from, std::int32_t to)
{
    for (ToolMotionState& state : m_tools)
    {
        qnvMoveReport last;
        bool stepwise = true;
        if (state.motion->IsStraight(from, to))
        {
            last = Probe(state, state.cutOnly, from, to);
            stepwise = last.collisionFlags != 0;
            // The straight probe has cut already: the steps after it find
            // the material gone, so its collision would be lost (a rapid
            // through material, which the check pass cannot see).
            if (stepwise)
            {
                state.report.collisionFlags |= last.collisionFlags;
                state.report.materialRemoved |= last.materialRemoved;
            }
        }
        if (stepwise)
            for (std::int32_t i = from + 1; i <= to; ++i)
            {
                last = Probe(state, state.cutOnly, i - 1, i);
                state.report.collisionFlags |= last.collisionFlags;
                state.report.materialRemoved |= last.materialRemoved;
            }
        TakeReport(state.report, last);
    }
}

// Checks and cuts in the same probe with the tool's own behaviour. Simulate uses it for the single
// step beyond the last free frame; a result below to means that a tool collided there.
std::int32_t qnvMotionSimulation::CheckAndCutToolMotions(std::int32_t from, std::int32_t to)
{
    std::int32_t t = to;
    for (ToolMotionState& state : m_tools)
    {
        qnvMoveReport last = Probe(state, state.own, from, to);
        if (last.collisionFlags == 0)
            state.lastFree = to;
        else
        {
            state.lastFree = from;
            last = Probe(state, state.own, from, to);
        }
        TakeReport(state.report, last);
        t = std::min(t, state.lastFree);
    }
    return t;
}

// Returns the last frame that is free for all meshes against the stock as it is now, or
// m_lastFrame when none is in violation.
std::int32_t qnvMotionSimulation::CheckMeshes(std::int32_t from)
{
    std::int32_t m = m_lastFrame;
    if (m_meshes.empty())
        return m;
    qnvMeshCollisionChecker& checker = *m_engine.GetMeshCollisionChecker();
    qnvCollisionQuery::Request request;
    request.wantsCollisionPoint = true;
    request.wantsCollidingChunks = m_engine.GetCollidingChunksEnabled();
    qnvCollisionQuery query(request, m_engine.GetSimulationList(), &m_stock->GetChunkDetection());
    for (MeshMotionState& state : m_meshes)
    {
        // Frames before from are already behind the run, and those up to lastFree were found free
        // earlier, so neither are checked again. A mesh that is free to the end is left out.
        const std::int32_t start = std::max(from, state.lastFree + 1);
        if (start > m_lastFrame)
            continue;
        // Only the latest check counts: a violation found before the tools
        // cut up to it is checked again against the cut stock.
        state.records.clear();
        if (checker.CheckMeshMotion(*m_stock, state.meshId, *state.motion, state.lastFree, state.records, start,
                                    m_lastFrame, query) &&
            state.lastFree < m)
            m = state.lastFree;
    }
    return m;
}

void qnvMotionSimulation::RestoreTools()
{
    for (const ToolMotionState& state : m_tools)
    {
        m_engine.SetCurrentCutTool(static_cast<std::uint64_t>(state.toolIndex));
        m_engine.SetToolbehavior(state.own, true);
    }
    // Comes after the loop, because restoring each behaviour changes the current tool.
    m_engine.SetCurrentCutTool(m_savedTool);
    m_engine.SetRapidMode(m_savedRapid);
}

void qnvMotionSimulation::Simulate(const ArdevalUtil::qnMotions& motions,
                                   const ArdevalUtil::qnSimulateMotionOptions& options, qnSimulateMotionResult& result,
                                   qnvWorkpiece* stock, bool& stopped, bool& cut)
{
    result.Reset();
    stopped = false;
    cut = false;
    // Unequal frame counts are refused before any engine operation, so a
    // short motion cannot end the call halfway.
    const std::int32_t frames = motions.GetMaxFrameCount();
    RequireFrameCount(motions.toolMotions, frames);
    RequireFrameCount(motions.meshMotions, frames);

    m_stock = stock;
    m_stopOnCollision = options.stopOnCollision;
    m_cut = false;
    m_changedBox = cadcam::qn3dBoundingBox<float>();
    m_rotationalBox = cadcam::qn2dBoundingBox<float>();
    m_flush = false;
    m_tools.clear();
    // Saved before the try block, so the handler restores correct values even when Prepare fails
    // early. The tool list is emptied for the same reason: states of an earlier run must not be
    // restored.
    m_savedTool = m_engine.GetCurrentCutToolIndex();
    m_savedRapid = m_engine.GetRapidMode();
    bool prepared = false;
    try
    {
        Prepare(motions);
        m_engine.PrepareSimulation();
        prepared = true;
        const std::int32_t e = m_lastFrame;
        std::int32_t o = e;
        std::map<std::pair<std::int32_t, std::int32_t>, MeshCollisionRecord> byChunk;
        if (e >= 0)
        {
            // From here m and t are the last frames free for meshes and tools, c is the frame up
            // to which material is cut, and o is the frame reached.
            std::int32_t m = CheckMeshes(0);
            std::int32_t t = CheckToolMotions(0, e);
            std::int32_t c = 0;
            do
            {
                stopped = false;
                if (m == e && t == e)
                {
                    CutToolMotions(c, e);
                    o = e;
                }
                else if (m < t)
                {
                    // The tools cut one frame past the meshes' last free one, since that cut may
                    // clear the way. With e = 10, m = 4 and t = 10 they cut to 5 and the meshes
                    // are checked from 5; only if m is still below 5 is the run stopped.
                    o = std::min(m + 1, e);
                    CutToolMotions(c, o);
                    c = o;
                    m = CheckMeshes(o);
                    stopped = m < o;
                }
                else
                {
                    // A tool is the obstacle, or both are at the same frame. With t = 3 and e = 10
                    // the free part is cut to 3, then the step from 3 to 4 is checked and cut
                    // together. If it is free, t becomes 4 and the run goes on from there.
                    if (c < t)
                        CutToolMotions(c, t);
                    // A tool colliding at frame 0 steps from 0 to 1.
                    const std::int32_t from = std::max(t, c);
                    o = std::min(from + 1, e);
                    t = CheckAndCutToolMotions(from, o);
                    stopped = t < o;
                    c = o;
                    if (m < o)
                    {
                        // The meshes were last checked only up to m, so they are checked again
                        // against the stock after this step.
                        m = CheckMeshes(o);
                        stopped = stopped || m < o;
                    }
                }
                if (stopped)
                {
                    if (m_stopOnCollision)
                        break;
                    if (m < o)
                        for (const MeshMotionState& state : m_meshes)
                            if (state.lastFree < o)
                                for (const MeshCollisionRecord& record : state.records)
                                {
                                    // When the run goes on past collisions, the same mesh and
                                    // chunk can be hit at many frames. One record is kept for each
                                    // pair, the one with the smallest safety distance.
                                    const auto key = std::make_pair(record.meshId, record.chunkId);
                                    const auto found = byChunk.find(key);
                                    if (found == byChunk.end())
                                        byChunk.emplace(key, record);
                                    else if (record.safetyDistance < found->second.safetyDistance)
                                        found->second = record;
                                }
                    // Lifting both to the reached frame lets the next round move on; with m or t
                    // left behind, it would aim at frames already passed.
                    m = std::max(m, o);
                    t = std::max(t, o);
                }
            } while (o != e);
        }

        result.Reset();
        // Tools that neither collided nor removed material get no entry.
        for (const ToolMotionState& state : m_tools)
            if (state.report.collisionFlags != 0 || state.report.materialRemoved)
                result.AddToolResult(state.report);
        if (!m_stopOnCollision)
            for (const auto& entry : byChunk)
                result.AddMeshCollision(entry.second);
        else
            for (const MeshMotionState& state : m_meshes)
            {
                // When stopping on collision, a mesh still free at o is moved to that frame, while
                // one in violation has its records reported instead.
                if (state.lastFree < o)
                    for (const MeshCollisionRecord& record : state.records)
                        result.AddMeshCollision(record);
                else if (o >= 0)
                    m_engine.MoveCollisionMesh(state.meshId, state.motion->GetFrame(o));
            }
        result.SetLastSimulatedFrameIdx(o);
        RestoreTools();
    }
    catch (...)
    {
        // The tools must not stay check-only or cut-only, and the material
        // already cut must reach render, chunks, volume grids and meshes.
        try
        {
            // A failure here must neither skip FinishSimulation nor replace the exception being
            // handled.
            RestoreTools();
        }
        catch (...)
        {
        }
        // FinishSimulation is the counterpart of PrepareSimulation and is called only if that one
        // completed.
        if (prepared)
            m_engine.FinishSimulation(m_cut, m_changedBox, m_rotationalBox, m_flush);
        result.Reset();
        cut = m_cut;
        m_tools.clear();
        m_meshes.clear();
        throw;
    }
    // Placed after the try block, so an exception from it cannot lead to a second call in the
    // handler.
    m_engine.FinishSimulation(m_cut, m_changedBox, m_rotationalBox, m_flush);
    cut = m_cut;
    // The states point into the caller's motions, which need not outlive this call.
    m_tools.clear();
    m_meshes.clear();
}
} // namespace Ardeval
