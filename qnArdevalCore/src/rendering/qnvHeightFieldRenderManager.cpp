/*
 * Turns the changed sub-volumes of a workpiece into triangle and edge groups and passes them to a
 * renderer, either one given by the caller or an OpenGL target of its own, which it then draws.
 * BeginRender reserves the group ids, Render triangulates and sends, and EndRender removes the
 * groups again. Render works on one thread or in batches on an OpenMP team, with renderer slot t
 * serving the record at offset t of a batch. A visitor finds out which kind of data the target
 * takes. A record's changed mark tells what to redo, and its flags tell which groups exist.
 */
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/rendering/qnvGLRenderTarget.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRendererOptimized.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/rendering/qnvWallMoveReader.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <Brenvik/qnvAbstractRendererGroupAllocator.h>

#include <qnArdevalUtil/qnGLFunctions.h>

#include <misc/qnException.h>
#include <misc/qnIProgressHandlerBase.h>
#include <misc/qnNullPointer.h>
#include <misc/qnThreadParams.h>
#include <moves/qnPhysicalCoreCount.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

namespace Ardeval
{
namespace
{
using GL = ArdevalUtil::qnGLFunctions;

std::int32_t ProcessorCores()
{
    const std::int64_t physical = misc::GetPhysicalCoreCount();
    if (physical > 0)
        return static_cast<std::int32_t>(physical);
    return std::max(1, static_cast<std::int32_t>(std::thread::hardware_concurrency()));
}

// Sends a group that has data; else deletes the group the record had.
template <class Send>
void SendOrDelete(bool hasData, std::uint8_t& exists, std::int32_t id, ArdevalUtil::qnvAbstractRendererBase& target,
                  Send send)
{
    if (hasData)
    {
        // Set before sending: if the send throws half-way, the record still counts as having a
        // group and a later pass can delete it.
        exists = 1;
        send();
    }
    else if (exists != 0)
    {
        target.DeleteGroup(id);
        exists = 0;
    }
}

// Component k lands in byte k, so {1, 0, 0, 1} becomes 0xFF0000FF. ColorOf is the way back.
std::uint32_t PackColor(const float (&rgba)[4])
{
    std::uint32_t packed = 0;
    for (int k = 0; k < 4; ++k)
    {
        const float scaled = std::nearbyint(rgba[k] * 255.0f);
        const std::uint32_t byte = static_cast<std::uint32_t>(std::clamp(scaled, 0.0f, 255.0f));
        packed |= byte << (8 * k);
    }
    return packed;
}
} // namespace

// Counts finished sub-volumes and passes them to the handler in portions; the result tells whether
// it was called. In adaptive mode the handler's return value steers how many steps pass before the
// next call.
bool qnvRenderProgressThrottle::Step()
{
    ++total;
    if (handler == nullptr)
        return false;
    ++pending;
    if (!adaptive)
    {
        handler->Step(pending);
        pending = 0;
        return true;
    }
    // pending restarts at 0 after each report, so this lets through the step at which it reaches
    // interval. The interval must start at 1 or more, as 0 would divide by zero.
    if (pending % interval != 0)
        return false;
    const std::uint32_t r = handler->Step(pending);
    pending = 0;
    // From an interval of 8, a result of 300 gives 16, 700 gives 9, 1200 gives 7 and 2000 gives 4.
    // The checks on the shrinking branches keep it from reaching 0.
    if (r < 500)
        interval *= 2;
    else if (r < 1000)
        interval += 1;
    else if (r < 1500)
    {
        if (interval > 1)
            interval -= 1;
    }
    else if (interval > 1)
    {
        interval /= 2;
    }
    return true;
}

// Hands one record to the target through double dispatch: Accept picks the Visit for the target's
// kind. It keeps references and pointers to the caller's data, so it has to be used up within the
// call that creates it.
class qnvHeightFieldRenderManager::RendererDispatcher final : public ArdevalUtil::qnvAbstractRendererVisitor
{
public:
    RendererDispatcher(qnvHeightFieldRenderManager& manager, qnvStockSubVolume& record,
                       const qnvIndexCollector& triangles, const qnvVertexCollector& vertices,
                       const qnvEdgesIndexCollector& edges, const qnvVertexCollector& edgeVertices, std::size_t m,
                       std::uint32_t edgeColor, bool drawEdges)
        : m_manager(manager), m_record(record), m_triangles(&triangles), m_vertices(&vertices), m_edges(&edges),
          m_edgeVertices(&edgeVertices), m_m(m), m_edgeColor(edgeColor), m_drawEdges(drawEdges)
    {
    }
    // The groups were built already; only an indexed target takes them.
    RendererDispatcher(qnvHeightFieldRenderManager& manager, qnvStockSubVolume& record, const IndexedGroups& groups,
                       std::size_t m, bool drawEdges)
        : m_manager(manager), m_record(record), m_groups(&groups), m_m(m), m_drawEdges(drawEdges)
    {
    }
    void Visit(ArdevalUtil::qnvIndexedAbstractRenderer& target) override
    {
        if (m_groups != nullptr)
            m_manager.SendIndexed(m_record, *m_groups, m_m, target, m_drawEdges);
        else
            m_manager.FillIndexed(m_record, *m_triangles, *m_vertices, *m_edges, *m_edgeVertices, m_m, target,
                                  m_edgeColor, m_drawEdges);
    }
    void Visit(ArdevalUtil::qnvAbstractRenderer& target) override
    {
        // Groups built beforehand hold indexed vertices that FillTriangleRecords cannot take, so a
        // target that first reported itself as indexed and now arrives here ends the render.
        if (m_groups != nullptr)
            throw misc::qnException(
                0, misc::qnstring(L"The target changed its kind during qnvHeightFieldRenderManager::Render!"));
        m_manager.FillTriangleRecords(m_record, *m_triangles, *m_vertices, *m_edges, *m_edgeVertices, m_m, target,
                                      m_edgeColor, m_drawEdges);
    }
    void Visit(ArdevalUtil::qnvAbstractRendererBase&) override
    {
        throw misc::qnException(0,
                                misc::qnstring(L"Unknown renderer in qnvHeightFieldRenderManager::FillAbstractRenderer!"));
    }

private:
    qnvHeightFieldRenderManager& m_manager;
    qnvStockSubVolume& m_record;
    const IndexedGroups* m_groups = nullptr;
    const qnvIndexCollector* m_triangles = nullptr;
    const qnvVertexCollector* m_vertices = nullptr;
    const qnvEdgesIndexCollector* m_edges = nullptr;
    const qnvVertexCollector* m_edgeVertices = nullptr;
    std::size_t m_m;
    std::uint32_t m_edgeColor = 0;
    bool m_drawEdges;
};

qnvHeightFieldRenderManager::qnvHeightFieldRenderManager()
    : m_colorCache(new ColorCache{{0.0f, 0.0f, 0.0f, 0.0f}, 0u}),
      m_renderers(new qnvHeightFieldRendererOptimized[kRendererCount])
{
}

qnvHeightFieldRenderManager::~qnvHeightFieldRenderManager()
{
    // Runs while the command list and the OpenGL target still exist, because it clears the groups
    // or queues their deletion through them. The renderers go before m_wallMoves, since their
    // lookups hold plain pointers to those readers.
    EndRender();
    m_glRenderers.reset();
    m_commandList = misc::qnAutoPointer<qnvDeferredRenderOperations>();
    m_renderers.reset();
    m_wallMoves.clear();
    m_colorCache.reset();
}

qnvHeightFieldRendererOptimized& qnvHeightFieldRenderManager::GetRenderer(std::size_t k)
{
    return m_renderers[k];
}

void qnvHeightFieldRenderManager::SetWallMoves(qnvSimulationList* list)
{
    for (std::size_t k = 0; k < kRendererCount; ++k)
        m_renderers[k].SetWallMoveLookup(0, nullptr);
    m_wallMoves.clear();
    if (list == nullptr)
        return;
    // One reader for each slot: a reader is aimed at one sub-volume at a time, and slots work on
    // different sub-volumes at once in a parallel render.
    for (std::size_t k = 0; k < kRendererCount; ++k)
    {
        m_wallMoves.emplace_back(new qnvWallMoveReader(*list));
        qnvWallMoveReader* reader = m_wallMoves.back().get();
        m_renderers[k].SetWallMoveLookup(reader->GetMoveCount(), [reader](std::int32_t move,
                                                                          qnvHeightFieldWallMove& out) {
            return reader->Read(move, out);
        });
    }
}

// One lookup serves all slots here, so in a parallel render it may be called from several threads
// at the same time.
void qnvHeightFieldRenderManager::SetWallMoveLookup(
    std::int32_t moveCount, const std::function<bool(std::int32_t, qnvHeightFieldWallMove&)>& lookup)
{
    for (std::size_t k = 0; k < kRendererCount; ++k)
        m_renderers[k].SetWallMoveLookup(moveCount, lookup);
}

// Repeating the call with the same count keeps the groups and their ids. Another count ends the
// old set first, while m_subVolumeCount still has the value from which EndRender works out the
// line ids.
void qnvHeightFieldRenderManager::BeginRender(std::size_t count, bool externalTarget)
{
    if (count != m_subVolumeCount)
        EndRender();
    m_subVolumeCount = count;
    if (!m_begun)
    {
        // Two ids for each sub-volume, triangles first and lines after them: base 100 and count 5
        // give 100 to 104 for triangles and 105 to 109 for lines.
        m_groupBase = qnvAbstractRendererGroupAllocator::GetNewOffset(static_cast<std::int32_t>(2 * count));
        if (!externalTarget && qnvEngineDebug::GetInstance()->m_OpenGLCalls.value)
            GetGLRenderers().Reset(static_cast<std::int32_t>(count), m_groupBase);
    }
    m_begun = true;
}

// Removes what earlier renders sent. An own OpenGL target is emptied in one go; otherwise, with a
// command list, a deletion is queued for each group the flags report. Without a BeginRender before
// it, it just resets the state.
void qnvHeightFieldRenderManager::EndRender()
{
    if (m_begun)
    {
        if (m_glRenderers != nullptr)
        {
            m_glRenderers->Clear();
        }
        else if (!m_commandList.IsNull() && m_current != nullptr)
        {
            const std::int32_t n = static_cast<std::int32_t>(m_subVolumeCount);
            for (std::size_t m = 0; m < m_current->size(); ++m)
            {
                qnvStockSubVolume& record = (*m_current)[m];
                const std::int32_t id = m_groupBase + static_cast<std::int32_t>(m);
                if (record.flags[0] != 0)
                {
                    m_commandList->QueueGroupDeletion(id);
                    record.flags[0] = 0;
                }
                if (record.flags[1] != 0)
                {
                    m_commandList->QueueGroupDeletion(id + n);
                    record.flags[1] = 0;
                }
            }
        }
    }
    m_begun = false;
    m_current = nullptr;
}

// Queues a change for both ids of each record without looking at the flags, so ids with no group
// are included. Nothing happens while m_current is null, as before the first Render.
void qnvHeightFieldRenderManager::QueueGroupVisibility(bool visible)
{
    if (!m_begun || m_commandList.IsNull() || m_current == nullptr)
        return;
    const std::int32_t n = static_cast<std::int32_t>(m_subVolumeCount);
    for (std::size_t m = 0; m < m_current->size(); ++m)
    {
        const std::int32_t id = m_groupBase + static_cast<std::int32_t>(m);
        m_commandList->QueueVisibilityChange(id, visible ? 1 : 0);
        m_commandList->QueueVisibilityChange(id + n, visible ? 1 : 0);
    }
}

bool qnvHeightFieldRenderManager::UseVertexBuffers()
{
    return qnvEngineDebug::GetInstance()->m_UseVBOs3Axis.value && GL::GetVersionLevel() > 1;
}

// Created on first use, and the choice between lists and buffers is made at that moment; a setting
// changed later does not reach an existing target.
qnvGLRenderTarget& qnvHeightFieldRenderManager::GetGLRenderers()
{
    if (m_glRenderers == nullptr)
        m_glRenderers.reset(new qnvGLRenderTarget(m_resourceManager, UseVertexBuffers()));
    return *m_glRenderers;
}

void qnvHeightFieldRenderManager::SetGLResourceManager(ArdevalUtil::qnGLResourceManager* manager)
{
    m_resourceManager = manager;
    if (m_glRenderers != nullptr)
        m_glRenderers->SetResourceManager(manager);
}

// Writes the team size to count and returns whether to use a team at all. A setting of 0 means
// automatic: 8 cores give 4 threads, and kind 2 or 16 with GetThreadCount at 2 gives 2. Another
// value is taken as it stands; 1 or less leads to the single-threaded path.
bool qnvHeightFieldRenderManager::ChooseThreadCount(const qnvFieldWorkpiece& stock, int& count)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    count = settings.m_TriangulateOpenMPThreads.value;
    if (count == 0)
    {
        const qnvVertexDataVisualizer* visualizer = stock.GetEngineSharedData().Get();
        const std::int32_t kind = visualizer != nullptr ? visualizer->GetColoringKind() : -1;
        count = std::min(4, ProcessorCores());
        if (kind == 2 || kind == 16)
            count = std::min(count, static_cast<int>(misc::qnOpenMPParams::GetThreadCount()));
    }
    return count > 1 && settings.m_ParallelTriangulation.value;
}

// Triangulates one record into the slot's renderer. The result stays in that renderer until the
// slot is used again, so it has to be handed over or copied by BuildIndexed before then.
void qnvHeightFieldRenderManager::RenderOne(std::size_t slot, qnvStockSubVolume& record, qnvFieldWorkpiece& stock,
                                            const float (&origin)[3], const float (&scale)[3], bool full)
{
    qnvHeightFieldRendererOptimized& renderer = m_renderers[slot];
    // The slot's move reader reads the moves that reach this sub-volume,
    // paged-out ones included, until the renderer returns.
    struct Aim
    {
        qnvWallMoveReader* reader;
        ~Aim()
        {
            if (reader != nullptr)
                reader->Release();
        }
    } aim{slot < m_wallMoves.size() ? m_wallMoves[slot].get() : nullptr};
    if (aim.reader != nullptr)
        aim.reader->SetSubVolume(stock, record);
    // The fast path needs both a record marked for it and a coloring kind that does not ask for
    // the full one.
    if (full || !record.fastRenderOnly)
        renderer.RenderSub(stock, origin, scale, record.minI, record.maxI, record.minJ, record.maxJ);
    else
        renderer.FastRenderSub(stock, origin, scale, record.minI, record.maxI, record.minJ, record.maxJ);
    // Reached just when rendering succeeded; an exception leaves the record marked. A later
    // failure in the hand-over has to set the mark again.
    record.changed = false;
}

// Renders the changed records and sends them, then draws if no target was given. BeginRender
// should have run with the same count, since it fixed the ids. The target is called from the
// calling thread alone, also when a team renders.
void qnvHeightFieldRenderManager::Render(const SubVolumeList& list, qnvFieldWorkpiece& stock,
                                         const float (&origin)[3], const float (&scale)[3],
                                         qnvRenderProgressThrottle& throttle,
                                         ArdevalUtil::qnvAbstractRendererBase* target)
{
    if (list.IsNull())
        misc::ThrowNullPointerAccess();
    const SubVolumeList copy = list;
    std::vector<qnvStockSubVolume>& records = *copy;
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    // This address outlives the call: EndRender and QueueGroupVisibility go through it, so the
    // records must stay alive and in place until EndRender.
    m_current = &records;
    const std::size_t n = records.size();
    m_subVolumeCount = n;
    // When off, sub-volumes are still triangulated and counted as progress, but nothing is sent
    // and the triangle total stays 0.
    const bool fill = settings.m_OpenGLCalls.value;
    int threads = 1;
    const bool parallel = ChooseThreadCount(stock, threads);

    const qnvVertexDataVisualizer* visualizer = stock.GetEngineSharedData().Get();
    if (visualizer == nullptr)
        misc::ThrowNullPointerAccess();
    // Red for debugging, else black with the alpha taken from the top byte of the default color:
    // 0x80000000 gives 128/255, and PackColor turns that back into 0x80000000.
    float edge[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    if (!settings.m_UseEdgesDbgColor.value)
    {
        edge[0] = 0.0f;
        edge[3] = float(visualizer->GetDefaultColorWord() >> 24) / 255.0f;
    }
    const std::uint32_t edgeColor = PackColor(edge);
    const bool drawEdges = visualizer->GetRenderSwitch();
    const std::int32_t kind = visualizer->GetColoringKind();
    // These kinds make RenderOne use RenderSub even for records marked fastRenderOnly.
    const bool full = kind == 2 || kind == 10 || kind == 13 || kind == 14 || kind == 16;

    // Moves appended since the last render count as cut from now on.
    for (std::size_t k = 0; k < m_wallMoves.size(); ++k)
        m_renderers[k].SetWallMoveCount(m_wallMoves[k]->GetMoveCount());
    m_ownTarget = target == nullptr;
    // The normals are kept in display lists of the own target, so a target from outside gets none.
    m_showNormals = m_ownTarget && settings.m_ShowNormals.value;
    ArdevalUtil::qnvAbstractRendererBase& used = m_ownTarget ? GetGLRenderers().GetRenderer() : *target;
    if (m_showNormals)
        for (std::size_t m = 0; m < n; ++m)
            CompileNormalsList(m, stock, records, origin, scale);

    std::uint64_t total = 0;
    // Sends the triangles straight from the slot's renderer, so it has to finish before the slot
    // renders another record. The vertices are passed twice because edges index the same
    // collector.
    const auto handOver = [&](std::size_t slot, std::size_t m) {
        qnvHeightFieldRendererOptimized& r = m_renderers[slot];
        if (fill)
        {
            FillAbstractRenderer(records[m], r.GetTriangles(), r.GetVertices(), r.GetEdges(), r.GetVertices(),
                                 origin, m, used, edgeColor, drawEdges);
            records[m].renderedCount = r.GetTriangles().size();
            total += r.GetTriangles().size();
        }
        throttle.Step();
    };

    if (!parallel)
    {
        for (std::size_t m = 0; m < n; ++m)
        {
            if (!records[m].changed)
                continue;
            RenderOne(0, records[m], stock, origin, scale, full);
            // RenderOne has cleared the mark already; without setting it again the record would be
            // skipped next time although the target lacks its new shape.
            try
            {
                handOver(0, m);
            }
            catch (...)
            {
                records[m].changed = true;
                throw;
            }
        }
    }
    else
    {
        // An indexed target's groups are built by the workers, so that the
        // calling thread can send one batch while the team renders the next.
        struct KindProbe final : ArdevalUtil::qnvAbstractRendererVisitor
        {
            bool indexed = false;
            void Visit(ArdevalUtil::qnvIndexedAbstractRenderer&) override { indexed = true; }
            void Visit(ArdevalUtil::qnvAbstractRenderer&) override {}
            void Visit(ArdevalUtil::qnvAbstractRendererBase&) override {}
        } probe;
        if (fill)
            used.Accept(probe);
        IndexedGroups* staged = nullptr;
        if (probe.indexed)
        {
            // One set for each of the two batches, kept for later renders so their buffers can be
            // reused. Batch w finds slot t at w * kRendererCount + t.
            if (m_staged == nullptr)
                m_staged.reset(new IndexedGroups[2 * kRendererCount]);
            staged = m_staged.get();
        }

        // State of one round: g is the index of its first record, rendered marks slots waiting for
        // hand-over, and failures holds what the workers threw. Two of them alternate, so one can
        // be sent while the other is rendered.
        struct Batch
        {
            std::size_t g = 0;
            bool rendered[kRendererCount] = {};
            std::exception_ptr failures[kRendererCount];
        } batches[2];
        // A slot stays marked rendered until its hand-over finished.
        const auto send = [&](int which) {
            Batch& batch = batches[which];
            for (std::size_t t = 0; t < kRendererCount; ++t)
            {
                if (!batch.rendered[t])
                    continue;
                const std::size_t m = batch.g + t;
                if (staged == nullptr)
                {
                    handOver(t, m);
                }
                else
                {
                    const IndexedGroups& groups = staged[std::size_t(which) * kRendererCount + t];
                    RendererDispatcher dispatcher(*this, records[m], groups, m, drawEdges);
                    used.Accept(dispatcher);
                    records[m].renderedCount = groups.triangles;
                    total += groups.triangles;
                    throttle.Step();
                }
                batch.rendered[t] = false;
            }
        };
        // Marks the records of slots still waiting as changed, so the next Render redoes them.
        // Records sent before the failure are left alone.
        const auto restore = [&](int which) {
            Batch& batch = batches[which];
            for (std::size_t t = 0; t < kRendererCount; ++t)
                if (batch.rendered[t])
                {
                    records[batch.g + t].changed = true;
                    batch.rendered[t] = false;
                }
        };
        const auto sendOrRestore = [&](int which) {
            try
            {
                send(which);
            }
            catch (...)
            {
                restore(which);
                throw;
            }
        };

        int current = 0;
        bool pending = false;  // the other batch waits for its hand-over
        const int slots = static_cast<int>(kRendererCount);
        for (std::size_t g = 0; g < n; g += kRendererCount)
        {
            // A batch with nothing changed opens no parallel region: waking the
            // team for it leaves its threads spinning through the draw that follows.
            bool anyChanged = false;
            for (std::size_t t = 0; t < kRendererCount && g + t < n && !anyChanged; ++t)
                anyChanged = records[g + t].changed;
            // Skipping leaves current and pending as they are; a waiting batch is sent with the
            // next one rendered or after the loop.
            if (!anyChanged)
                continue;
            Batch& batch = batches[current];
            batch.g = g;
            std::fill(std::begin(batch.failures), std::end(batch.failures), std::exception_ptr());
            const int previous = 1 - current;
            const bool overlap = pending;
            std::exception_ptr sendFailure;
            IndexedGroups* groups = staged != nullptr ? staged + std::size_t(current) * kRendererCount : nullptr;
#pragma omp parallel num_threads(threads)
            {
                ::qnThreadPriorityGuard priority(true);
                // The calling thread sends the previous batch while the others go straight to the
                // loop below, as master has no barrier. It joins the loop when the sending is done
                // and takes slots that are left.
                if (overlap)
                {
#pragma omp master
                    {
                        // An exception must not leave an OpenMP region, so it is kept and rethrown
                        // outside.
                        try
                        {
                            send(previous);
                        }
                        catch (...)
                        {
                            sendFailure = std::current_exception();
                        }
                    }
                }
#pragma omp for schedule(dynamic, 1)
                // Slots are given out one by one, so a costly sub-volume does not hold up the
                // rest. Iteration t uses renderer and group t whichever thread runs it, so no two
                // threads share one.
                for (int t = 0; t < slots; ++t)
                {
                    const std::size_t m = g + static_cast<std::size_t>(t);
                    if (m >= n || !records[m].changed)
                        continue;
                    try
                    {
                        RenderOne(static_cast<std::size_t>(t), records[m], stock, origin, scale, full);
                        if (groups != nullptr)
                        {
                            // Copying into the staged group here frees the renderer for the next
                            // batch. The group has its own color cache, so workers do not share
                            // m_colorCache.
                            const qnvHeightFieldRendererOptimized& r = m_renderers[t];
                            IndexedGroups& out = groups[t];
                            BuildIndexed(r.GetTriangles(), r.GetVertices(), r.GetEdges(), r.GetVertices(), edgeColor,
                                         drawEdges, out.colors, out);
                        }
                        batch.rendered[t] = true;
                    }
                    catch (...)
                    {
                        records[m].changed = true;
                        batch.failures[t] = std::current_exception();
                    }
                }
            }
            // Neither batch can be finished now: unsent slots of the previous one and the slots
            // just rendered go back to changed. A worker's failure from the same round gives way
            // to this one, its record being marked already.
            if (sendFailure)
            {
                restore(previous);
                restore(current);
                std::rethrow_exception(sendFailure);
            }
            pending = false;
            const bool failed =
                std::any_of(std::begin(batch.failures), std::end(batch.failures), [](const std::exception_ptr& e) {
                    return static_cast<bool>(e);
                });
            // Without staged groups the result still sits in the renderers, which the next batch
            // overwrites, so it is sent now. After a failure the slots that succeeded are sent
            // before the exception goes out.
            if (staged == nullptr || failed)
            {
                sendOrRestore(current);
            }
            else
            {
                // The batch waits and the other, already sent, is filled next: batch 0 goes out
                // while batch 1 is rendered, then the roles change.
                pending = true;
                current = previous;
            }
            for (const std::exception_ptr& failure : batch.failures)
                if (failure)
                    std::rethrow_exception(failure);
        }
        // current was switched after the last staged batch, so the waiting one is the other.
        if (pending)
            sendOrRestore(1 - current);
    }
    stock.SetRenderedTriangleCount(total);
    if (m_ownTarget)
        GetGLRenderers().Draw(true, drawEdges, settings.m_WireFrame.value, settings.m_OpenGLShading.value == 0,
                              static_cast<float>(settings.m_PolygonOffsetFactor.value),
                              static_cast<float>(settings.m_PolygonOffsetUnits.value), {});
    m_edgesDrawn = visualizer->GetRenderSwitch();
}

void qnvHeightFieldRenderManager::FillAbstractRenderer(qnvStockSubVolume& record, const qnvIndexCollector& triangles,
                                                       const qnvVertexCollector& vertices,
                                                       const qnvEdgesIndexCollector& edges,
                                                       const qnvVertexCollector& edgeVertices, const float (&)[3],
                                                       std::size_t m, ArdevalUtil::qnvAbstractRendererBase& target,
                                                       std::uint32_t edgeColor, bool drawEdges)
{
    RendererDispatcher dispatcher(*this, record, triangles, vertices, edges, edgeVertices, m, edgeColor, drawEdges);
    target.Accept(dispatcher);
}

const float* qnvHeightFieldRenderManager::ColorOf(std::uint32_t packed)
{
    return ColorOf(*m_colorCache, packed);
}

// Unpacks the lowest byte first: 0xFF0000FF gives {1, 0, 0, 1}. One entry is remembered, so a run
// of equal colors is converted once. The result points into the cache and holds until a lookup of
// another color.
const float* qnvHeightFieldRenderManager::ColorOf(ColorCache& cache, std::uint32_t packed)
{
    if (packed != cache.last)
    {
        for (int k = 0; k < 4; ++k)
            cache.rgba[k] = float((packed >> (8 * k)) & 0xFFu) / 255.0f;
        cache.last = packed;
    }
    return cache.rgba;
}

// Packs the vertices in use into dense arrays and renumbers the indices in order of first use:
// corners 7, 9, 7 send vertices 7 and 9 and the indices 0, 1, 0. It touches no shared member, so
// workers can run it side by side if each has its own colors and out.
void qnvHeightFieldRenderManager::BuildIndexed(const qnvIndexCollector& triangles, const qnvVertexCollector& vertices,
                                               const qnvEdgesIndexCollector& edges,
                                               const qnvVertexCollector& edgeVertices, std::uint32_t edgeColor,
                                               bool drawEdges, ColorCache& colors, IndexedGroups& out)
{
    // Locals throughout: the records beside this one are other threads' lines.
    ColorCache cache = colors;
    const std::size_t k = triangles.size();
    out.triangles = k;
    out.triangleVertices.size = 0;
    out.triangleIndices.size = 0;
    if (k > 0)
    {
        const std::size_t slots = std::size_t(triangles.GetMaxIndex()) + 1;
        // remap turns a collector index into its new number, with -1 for not seen yet. The fill is
        // needed as the buffer may still have entries from an earlier use.
        std::int32_t* remap = out.remap.Reserve(slots);
        std::fill(remap, remap + slots, -1);
        const std::size_t corners = 3 * k;
        std::uint32_t* indices = out.triangleIndices.Reserve(corners);
        // There are at most as many distinct vertices as slots, and as corners: two triangles with
        // a highest index of 99 need room for 6, not 100.
        ArdevalUtil::qnvTriangleVertex* sent = out.triangleVertices.Reserve(std::min(slots, corners));
        const std::uint32_t* corner = triangles.Data();
        const RenderVertex* grid = vertices.GridData();
        const std::uint32_t gridCount = vertices.GetGridCount();
        std::int32_t used = 0;
        for (std::size_t c = 0; c < corners; ++c)
        {
            const std::uint32_t v = corner[c];
            std::int32_t slot = remap[v];
            if (slot < 0)
            {
                const RenderVertex& source = v < gridCount ? grid[v] : vertices[v];
                ArdevalUtil::qnvTriangleVertex& vertex = sent[used];
                const float* color = ColorOf(cache, source.color);
                // Element by element: a copy call per field costs more than the field.
                for (int q = 0; q < 4; ++q)
                    vertex.color[q] = color[q];
                for (int q = 0; q < 3; ++q)
                {
                    vertex.position[q] = source.position[q];
                    vertex.normal[q] = source.normal[q];
                }
                slot = used++;
                remap[v] = slot;
            }
            indices[c] = static_cast<std::uint32_t>(slot);
        }
        out.triangleVertices.size = std::size_t(used);
        out.triangleIndices.size = corners;
    }

    const std::size_t e = edges.size();
    out.edges = e;
    out.lineVertices.size = 0;
    out.lineIndices.size = 0;
    if (drawEdges && e > 0)
    {
        // Counting from the lowest index keeps the table small: edges over vertices 1000 to 1003
        // need 4 slots instead of 1004.
        const std::uint32_t minIndex = edges.GetMinIndex();
        const std::size_t slots = std::size_t(edges.GetMaxIndex() - minIndex) + 1;
        std::int32_t* remap = out.remap.Reserve(slots);
        std::fill(remap, remap + slots, -1);
        std::uint32_t* indices = out.lineIndices.Reserve(2 * e);
        ArdevalUtil::qnvLineVertex* sent = out.lineVertices.Reserve(std::min(slots, 2 * e));
        const float* color = ColorOf(cache, edgeColor);
        const float rgba[4] = {color[0], color[1], color[2], color[3]};
        std::int32_t used = 0;
        std::size_t c = 0;
        for (std::size_t s = 0; s < e; ++s)
        {
            for (std::uint32_t v : edges[s].v)
            {
                std::int32_t& slot = remap[v - minIndex];
                if (slot < 0)
                {
                    ArdevalUtil::qnvLineVertex& vertex = sent[used];
                    for (int q = 0; q < 4; ++q)
                        vertex.color[q] = rgba[q];
                    for (int q = 0; q < 3; ++q)
                        vertex.position[q] = edgeVertices[v].position[q];
                    slot = used++;
                }
                indices[c++] = static_cast<std::uint32_t>(slot);
            }
        }
        out.lineVertices.size = std::size_t(used);
        out.lineIndices.size = c;
    }
    colors = cache;
}

// The flags follow what the target holds: flags[0] for triangles and flags[1] for lines. The ids
// come from the range reserved in BeginRender, with lines m_subVolumeCount above triangles.
void qnvHeightFieldRenderManager::SendIndexed(qnvStockSubVolume& record, const IndexedGroups& groups, std::size_t m,
                                              ArdevalUtil::qnvIndexedAbstractRenderer& target, bool drawEdges)
{
    const std::int32_t triangleGroup = m_groupBase + static_cast<std::int32_t>(m);
    const std::int32_t lineGroup = triangleGroup + static_cast<std::int32_t>(m_subVolumeCount);
    SendOrDelete(groups.triangles > 0, record.flags[0], triangleGroup, target, [&] {
        const ArdevalUtil::qnvTriangleAttributes none{0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        target.SetTriangles(triangleGroup, groups.triangleVertices.data.get(), groups.triangleVertices.size, true,
                            groups.triangleIndices.data.get(), groups.triangleIndices.size);
        target.SetTriangles(triangleGroup, groups.triangleVertices.data.get(), groups.triangleVertices.size, true,
                            groups.triangleIndices.data.get(), groups.triangleIndices.size, &none);
    });
    // With edges switched off, a line group sent earlier is deleted here.
    SendOrDelete(drawEdges && groups.edges > 0, record.flags[1], lineGroup, target, [&] {
        target.SetLines(lineGroup, groups.lineVertices.data.get(), groups.lineVertices.size, true,
                        groups.lineIndices.data.get(), groups.lineIndices.size);
    });
}

// Builds into m_indexed and the shared color cache, so it must not run on two threads at once.
void qnvHeightFieldRenderManager::FillIndexed(qnvStockSubVolume& record, const qnvIndexCollector& triangles,
                                              const qnvVertexCollector& vertices,
                                              const qnvEdgesIndexCollector& edges,
                                              const qnvVertexCollector& edgeVertices, std::size_t m,
                                              ArdevalUtil::qnvIndexedAbstractRenderer& target,
                                              std::uint32_t edgeColor, bool drawEdges)
{
    BuildIndexed(triangles, vertices, edges, edgeVertices, edgeColor, drawEdges, *m_colorCache, m_indexed);
    SendIndexed(record, m_indexed, m, target, drawEdges);
}

// For a target that takes full triangles: each corner gets its own copy of position, normal and
// color, so shared vertices are repeated. The buffers are members and are overwritten by the next
// record.
void qnvHeightFieldRenderManager::FillTriangleRecords(qnvStockSubVolume& record, const qnvIndexCollector& triangles,
                                                      const qnvVertexCollector& vertices,
                                                      const qnvEdgesIndexCollector& edges,
                                                      const qnvVertexCollector& edgeVertices, std::size_t m,
                                                      ArdevalUtil::qnvAbstractRenderer& target,
                                                      std::uint32_t edgeColor, bool drawEdges)
{
    const std::int32_t triangleGroup = m_groupBase + static_cast<std::int32_t>(m);
    const std::int32_t lineGroup = triangleGroup + static_cast<std::int32_t>(m_subVolumeCount);
    const std::size_t k = triangles.size();
    SendOrDelete(k > 0, record.flags[0], triangleGroup, target, [&] {
        m_triangleRecords.resize(k);
        // Sized before the loop, because context points into m_ids and a later resize could move
        // the rows.
        m_ids.resize(k);
        for (std::size_t t = 0; t < k; ++t)
        {
            ArdevalUtil::qnvRenderTriangle& out = m_triangleRecords[t];
            for (int c = 0; c < 3; ++c)
            {
                const std::uint32_t index = triangles[t].v[c];
                const RenderVertex& v = vertices[index];
                std::copy(v.position, v.position + 3, out.position[c]);
                std::copy(v.normal, v.normal + 3, out.normal[c]);
                out.vertexIndex[c] = index;
                if (m_idMode)
                {
                    std::fill(out.color[c], out.color[c] + 4, 0.0f);
                    // In id mode the low 24 bits of the color carry an id: 0x05000012 gives 18,
                    // and 24 set bits give -1.
                    const std::uint32_t id = v.color & 0x00FFFFFFu;
                    m_ids[t][c] = id == 0x00FFFFFFu ? -1 : static_cast<std::int32_t>(id);
                }
                else
                {
                    const float* color = ColorOf(v.color);
                    std::copy(color, color + 4, out.color[c]);
                }
            }
            out.context = m_idMode ? static_cast<void*>(m_ids[t].data()) : nullptr;
        }
        const ArdevalUtil::qnvTriangleAttributes none{0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        target.SetTriangles(triangleGroup, m_triangleRecords.data(), k);
        target.SetTriangles(triangleGroup, m_triangleRecords.data(), k, &none);
    });

    const std::size_t e = edges.size();
    SendOrDelete(drawEdges && e > 0, record.flags[1], lineGroup, target, [&] {
        m_lineRecords.resize(e);
        const float* color = ColorOf(edgeColor);
        for (std::size_t s = 0; s < e; ++s)
        {
            ArdevalUtil::qnvRenderLine& out = m_lineRecords[s];
            for (int c = 0; c < 2; ++c)
            {
                const RenderVertex& v = edgeVertices[edges[s].v[c]];
                std::copy(v.position, v.position + 3, out.position[c]);
                std::copy(color, color + 4, out.color[c]);
            }
            out.context = nullptr;
        }
        target.SetLines(lineGroup, m_lineRecords.data(), e);
    });
}

// Records one red line for each nail of the record, from the surface point along its normal, into
// the list keyed by the record's triangle group id. Render calls it on its own thread before the
// triangulation starts.
void qnvHeightFieldRenderManager::CompileNormalsList(std::size_t m, qnvFieldWorkpiece& stock,
                                                     const std::vector<qnvStockSubVolume>& list,
                                                     const float (&origin)[3], const float (&scale)[3])
{
    static const char* const kCannotCompile = "Error! Cannot compile invalid qnGLList";
    ArdevalUtil::qnGLList& normals = GetGLRenderers().GetList(m_groupBase + static_cast<std::int32_t>(m));
    const bool valid = normals.IsValid();
    bool open = valid;
    if (!valid)
    {
        normals.ReportError(kCannotCompile);
        open = GL::glIsList(normals.GetName()) != GL::GL_FALSE;
    }
    if (open)
        GL::glNewList(normals.GetName(), GL::GL_COMPILE);
    GL::glBegin(GL::GL_LINES);
    GL::glColor3f(1.0f, 0.0f, 0.0f);
    const qnvStockSubVolume& record = list[m];
    // The record's bounds are inclusive and may reach past the field: with 64 nails, a maxI of 64
    // ends at 63.
    const int x1 = std::min(record.maxI, stock.GetNailCountX() - 1);
    const int y1 = std::min(record.maxJ, stock.GetNailCountY() - 1);
    for (int i = record.minI; i <= x1; ++i)
    {
        for (int j = record.minJ; j <= y1; ++j)
        {
            const qnvSurfaceElement& e = stock.GetNail(i, j);
            const float h = e.height;
            // Heights of 0 or less lie at the origin's level. With a height of 2, a scale of 0.5
            // and an origin of 1 the point is at 2.
            const float p[3] = {origin[0] + float(i) * scale[0], origin[1] + float(j) * scale[1],
                                h <= 0.0f ? origin[2] : h * scale[2] + origin[2]};
            float n[3] = {e.vertexData.normal[0], e.vertexData.normal[1], e.vertexData.normal[2]};
            // The second pass reduces the rounding error left by the first. A zero normal is
            // divided by 1 instead, so its line shrinks to a point.
            for (int pass = 0; pass < 2; ++pass)
            {
                float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                if (length == 0.0f)
                    length = 1.0f;
                for (float& c : n)
                    c /= length;
            }
            const float q[3] = {p[0] + scale[2] * n[0], p[1] + scale[2] * n[1], p[2] + scale[2] * n[2]};
            GL::glVertex3fv(p);
            GL::glVertex3fv(q);
        }
    }
    GL::glEnd();
    if (valid)
    {
        GL::glEndList();
    }
    else
    {
        normals.ReportError(kCannotCompile);
        if (GL::glIsList(normals.GetName()) != GL::GL_FALSE)
            GL::glEndList();
    }
}
} // namespace Ardeval
