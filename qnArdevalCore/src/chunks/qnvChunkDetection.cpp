/*
 * Keeps the chunks of one stock numbered and answers questions about them. The work is done by an
 * implementation chosen through a visitor when it is first needed. UpdateChunks runs it, merges
 * the counts into a running result and marks the id lookup dirty; UpdateChunksWithPostProcessing
 * adds splinter removal and a second update. Queries by global id go through a lookup that is
 * rebuilt lazily and can give chunks the ids requested at positions, so ids from callers are
 * turned back with OwnId before they reach the implementation. Chunk info may be asked for only
 * after an update.
 */
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkMovability.h>

#include "qnvChunkDebugLine.h"

#include <qnArdevalCore/chunks/qnvChunkDetectionChecks.h>
#include <qnArdevalCore/chunks/qnvChunkDetectionImplementation.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>
#include <qnArdevalCore/diagnostics/qnvBenchmarkTimers.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/comparison/qnvDrawModeHandler.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
// Makes the implementation that fits the visited stock; other models get none.
class qnvChunkDetectionImplementationCreator : public qnvWorkpieceVisitor
{
public:
    explicit qnvChunkDetectionImplementationCreator(std::unique_ptr<qnvChunkDetectionImplementation>* target)
        : m_target(target)
    {
    }
    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        *m_target = std::make_unique<qnvChunkDetectionMillingAndTurning>(stock);
    }
    void Visit(qnvFieldWorkpiece& stock) override { *m_target = std::make_unique<qnvChunkDetection3axisModel>(stock); }

private:
    // Borrowed from the caller. It stays unwritten for a stock kind without a Visit override here,
    // which is how GetImplementation notices an unsupported model.
    std::unique_ptr<qnvChunkDetectionImplementation>* m_target;
};
} // namespace

// The implementation isn't made here; the first non-const GetImplementation call does that, so
// constructing the object costs no detection.
qnvChunkDetection::qnvChunkDetection(qnvWorkpiece* stock)
    : m_stock(stock), m_movability(std::make_unique<ChunkMovabilityProcessorWithCaching>())
{
}

void qnvChunkDetection::GetChunkMovabilityAlongAllMainAxes(qnvSimulationList* list,
                                                           qnvStockChangeRegion& changedSpace,
                                                           std::vector<ArdevalUtil::qnChunkMovability>& result)
{
    UpdateChunksWithPostProcessing(list, changedSpace, true, false, false);
    // The movability cache is keyed by m_updateCount. Chunks must be brought up to date first,
    // since that call may raise the count and so make the cache stale.
    if (!m_movability->IsUpToDate(m_updateCount))
        m_movability->Update(m_updateCount, *m_stock);
    m_movability->GetAllMovabilities(result);
}

ArdevalUtil::qnChunkMovabilityEntry qnvChunkDetection::GetChunkMovabilityInDirection(qnvSimulationList* list,
                                                                                    qnvStockChangeRegion& changedSpace,
                                                                                    std::int32_t chunkId,
                                                                                    const float direction[3])
{
    UpdateChunksWithPostProcessing(list, changedSpace, true, false, false);
    if (!m_movability->IsUpToDate(m_updateCount))
        m_movability->Update(m_updateCount, *m_stock);
    return m_movability->GetMovabilityInDirection(chunkId, direction);
}

qnvChunkDetection::~qnvChunkDetection() = default;

// Drops the implementation, the requests, the marks and the cached movabilities, so the next use
// starts from a new detection. The stock pointer, the update count and the older detection's
// tables survive.
void qnvChunkDetection::Reset()
{
    m_requestRadius = 0.0f;
    m_requestedIds.clear();
    m_ownIds.clear();
    m_movability = std::make_unique<ChunkMovabilityProcessorWithCaching>();
    m_lookupDirty = true;
    m_lookup.clear();
    m_marks.clear();
    m_defaultMark = 0;
    m_implementation.reset();
    m_updateResult = ChunkUpdateResult();
    ++m_resets;
}

// Creates the implementation on first use. A null stock, or one whose kind the creator doesn't
// handle, ends in the null pointer exception instead of a returned reference.
qnvChunkDetectionImplementation& qnvChunkDetection::GetImplementation()
{
    if (m_implementation == nullptr && m_stock != nullptr)
    {
        qnvChunkDetectionImplementationCreator creator(&m_implementation);
        m_stock->Accept(creator);
    }
    if (m_implementation == nullptr)
        misc::ThrowNullPointerAccess();
    return *m_implementation;
}

const qnvChunkDetectionImplementation& qnvChunkDetection::GetImplementation() const
{
    if (m_implementation == nullptr)
        throw misc::qnException(0, L"Ardeval::qnvChunkDetection::GetImplementation: No current implementation exists "
                                   L"and can not create one from const method");
    return *m_implementation;
}

bool qnvChunkDetection::IsUpToDate() const { return m_implementation != nullptr && m_implementation->IsUpToDate(); }

// Returns the answer of the data check, not whether chunks changed. What changed is accumulated in
// m_updateResult, and m_updateCount tells dependent caches whether to refresh.
bool qnvChunkDetection::UpdateChunks(qnvSimulationList* list, bool renumber, bool computeVolumes)
{
    m_lookupDirty = true;
    // In chunk draw mode the implementation is asked to remember the old numbering, so that it can
    // redraw places whose chunk id changes.
    const bool snapshotOnChange =
        m_drawModeState != nullptr && m_drawModeState->currentWorkpieceDrawMode == qnvDrawModeHandler::kChunkMode;
    m_lastSnapshot = snapshotOnChange;
    qnvChunkDetectionImplementation& implementation = GetImplementation();
    ChunkUpdateResult result;
    bool flags[2] = {false, false};
    implementation.UpdateChunks(result, snapshotOnChange, list, renumber, flags, computeVolumes);
    // Later results are merged so that `previous` still refers to the first one. A first update
    // with previous 3, added 2, removed 1, current 4, followed by added 1, current 5, leaves
    // previous 3, added 3, removed 1, current 5.
    if (!m_updateResult.valid)
        m_updateResult = result;
    else
    {
        m_updateResult.switched = m_updateResult.switched || result.switched;
        m_updateResult.current = result.current;
        m_updateResult.added += result.added;
        m_updateResult.removed += result.removed;
    }
    // Both flags set means that neither the geometry nor the ids changed, so the movability cache
    // stays valid. In all other cases the count moves on.
    if (!(flags[0] && flags[1]))
        ++m_updateCount;
    return DEBUG_CheckChunkDetectionDataConditionally(
        [&](const ChunkSubVolumeGrid*& grid, const LocalChunkRecords*& local, const std::vector<std::int32_t>*& lookup) {
            const ChunkDetectionDataView view = implementation.GetDetectionData();
            grid = view.grid;
            local = view.localChunks;
            lookup = view.localToGlobal;
            return true;
        });
}

void qnvChunkDetection::UpdateChunksWithPostProcessing(qnvSimulationList* list, qnvStockChangeRegion& changedSpace,
                                                       bool removeSplinters, bool renumber, bool computeVolumes)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    const qnvProfileTimer timer("Ardeval::qnvChunkDetection::UpdateChunksWithPostProcessing",
                                settings.m_ProfilingOnConsole.value);
    UpdateChunks(list, renumber, computeVolumes);
    if (removeSplinters && settings.m_RemoveSplinterChunks.value)
    {
        ChunkUpdateResult r;
        if (RemoveSplinterChunks(r, changedSpace))
        {
            // Deleting splinters invalidated their space, so the ids are out of date until this
            // second update. Its merged totals would count the splinters as both added and
            // removed; r holds the counts without that detour and replaces them if both agree on
            // the current total.
            UpdateChunks(list, renumber, computeVolumes);
            if (r.current == m_updateResult.current)
                m_updateResult = r;
            else
                QNV_CHUNK_DETECTION_LINE(3834, L"Splinters were removed, but current total "
                                                   << m_updateResult.current << L" does not match expected total "
                                                   << r.current << L". Using current total.");
        }
    }
    const std::vector<std::int32_t> ids = GetGlobalChunkIds();
    GetImplementation().ShowChunkInfo(ids);
}

void qnvChunkDetection::UpdateChunksWithOptions(qnvSimulationList* list,
                                                std::shared_ptr<ChunkDetectionUpdateOptions> options,
                                                std::shared_ptr<ChunkDetectionUpdateResults> results)
{
    // Null arguments are replaced by local defaults. With null `results` the changed space is
    // still collected, but the caller has no way to read it.
    if (options == nullptr)
        options = std::make_shared<ChunkDetectionUpdateOptions>();
    if (results == nullptr)
        results = std::make_shared<ChunkDetectionUpdateResults>();
    if (results->changedSpace == nullptr)
        results->changedSpace = std::make_shared<qnvStockChangeRegion>();
    UpdateChunksWithPostProcessing(list, *results->changedSpace, options->removeSplinters, options->renumber,
                                   options->computeVolumes);
}

void qnvChunkDetection::InvalidateSpace(const qnvStockChangeRegion& changedSpace)
{
    if (m_implementation != nullptr)
        m_implementation->InvalidateSpace(changedSpace);
}

void qnvChunkDetection::AddPendingChunkCountChanges(std::int64_t added, std::int64_t removed)
{
    GetImplementation().AddPendingChunkCountChanges(added, removed);
}

// Fills the tables used when the newer detection is switched off. Local and global ids are the
// same there: a count of 3 gives {1, 2, 3} with no marks, and a negative count gives empty tables.
void qnvChunkDetection::SetOlderDetectionCount(std::int64_t count)
{
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0u;
    m_olderLookup.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        m_olderLookup[k] = static_cast<std::int32_t>(k + 1);
    m_olderMarks.assign(n, 0);
}

// Maps local id k + 1 to entry k of the table, with the default chunk's id held apart. The
// returned pointers refer to members, so a later rebuild, Reset or SetOlderDetectionCount changes
// what they show.
GlobalChunkIdLookup qnvChunkDetection::GetGlobalChunkIdLookup()
{
    if (!qnvEngineDebug::GetInstance()->m_NewChunk.value)
        return {&m_olderLookup, &m_olderMarks, 0, 0};
    if (m_implementation == nullptr)
        return {&m_emptyLookup, &m_emptyLookup, 0, 0};
    if (m_lookupDirty)
    {
        m_lookupDirty = false;
        m_lookup = m_implementation->GetLocalToGlobal();
        m_defaultId = m_implementation->GetDefaultChunkId();
        // Maps an implementation id to the id requested for it. emplace keeps the first entry, so
        // if two requests hit the same chunk the one visited first wins.
        std::map<std::int32_t, std::int32_t> relabel;
        std::vector<SelectedNailPoint> points;
        for (const auto& request : m_requestedIds)
        {
            if (request.second <= 0)
                continue;
            points.clear();
            const float position[3] = {request.first.x, request.first.y, request.first.z};
            qnvVolumeSelection::SelectNailPointsNearPosition(*m_stock, position, m_requestRadius, points);
            const SelectedNailPoint* nearest = nullptr;
            float best = 0.0f;
            for (const SelectedNailPoint& p : points)
            {
                // Points without a chunk can't identify one, so they don't compete for the nearest
                // place even when they are closest.
                if (p.chunkId < 0)
                    continue;
                const float dx = p.x - position[0], dy = p.y - position[1], dz = p.z - position[2];
                const float d = dx * dx + dy * dy + dz * dz;
                if (nearest == nullptr || d < best)
                {
                    nearest = &p;
                    best = d;
                }
            }
            if (nearest == nullptr)
                continue;
            // Local ids start at 1, and 0 stands for the default chunk. With m_lookup = {7, 7, 9},
            // a nearest point of local id 3 and a requested id 20, relabel gets 9 -> 20, the table
            // ends as {7, 7, 20}, and OwnId(20) gives 9.
            const std::int32_t c = nearest->chunkId;
            if (c >= 1 && static_cast<std::size_t>(c - 1) < m_lookup.size())
                relabel.emplace(m_lookup[static_cast<std::size_t>(c - 1)], request.second);
            else if (c == 0)
                relabel.emplace(m_defaultId, request.second);
        }
        const auto renamed = [&](std::int32_t id) {
            const auto found = relabel.find(id);
            return found != relabel.end() ? found->second : id;
        };
        // The implementation knows its chunks by their own ids.
        m_marks.assign(m_lookup.size(), 0);
        for (std::size_t k = 0; k < m_lookup.size(); ++k)
            m_marks[k] = m_implementation->GetChunkMark(m_lookup[k]) ? 1 : 0;
        m_defaultMark = m_implementation->GetChunkMark(m_defaultId) ? 1 : 0;
        // The reverse map, used by OwnId. If two chunks were given the same requested id, the
        // lower implementation id is kept, as relabel is walked in ascending order.
        m_ownIds.clear();
        for (const auto& r : relabel)
            m_ownIds.emplace(r.second, r.first);
        // Renaming comes last because the marks above are read by the implementation's ids. Done
        // earlier, GetChunkMark would be asked for ids the implementation doesn't know.
        m_defaultId = renamed(m_defaultId);
        for (std::int32_t& entry : m_lookup)
            entry = renamed(entry);
    }
    return {&m_lookup, &m_marks, m_defaultId, m_defaultMark};
}

// Several local ids can share one global id, hence the sort and unique. Entries of -1 are unused:
// {4, -1, 2, 4} with default id 2 gives {2, 4}.
std::vector<std::int32_t> qnvChunkDetection::GetGlobalChunkIds()
{
    const GlobalChunkIdLookup lookup = GetGlobalChunkIdLookup();
    std::vector<std::int32_t> ids;
    for (std::int32_t id : *lookup.localToGlobal)
        if (id != -1)
            ids.push_back(id);
    if (lookup.defaultGlobalId != -1)
        ids.push_back(lookup.defaultGlobalId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Brings the chunks up to date with splinters removed, so the ids may be fewer than before the
// call and changedSpace may have grown.
std::int32_t qnvChunkDetection::GetChunks(qnvSimulationList* list, qnvStockChangeRegion& changedSpace,
                                          std::vector<std::int32_t>& ids)
{
    UpdateChunksWithPostProcessing(list, changedSpace, true, false, false);
    ids = GetGlobalChunkIds();
    return static_cast<std::int32_t>(ids.size());
}

// Unlike GetChunks this update leaves splinters in place, since there is no changed space to
// report their removal in.
void qnvChunkDetection::GetChunksInSpace(const cadcam::qn3dBoundingBox<float>& space, const qnvSimulationList& list,
                                         std::set<std::int32_t>& ids)
{
    // The update only reads the moves of the list.
    UpdateChunks(const_cast<qnvSimulationList*>(&list), false, false);
    const GlobalChunkIdLookup lookup = GetGlobalChunkIdLookup();
    GetImplementation().GetChunksInSpace(space, lookup, ids);
}

// Throws unless an update has run and nothing was invalidated since, because the implementation's
// records would describe old geometry. The id may be a requested one.
ChunkInfo qnvChunkDetection::GetChunkInfo(std::int32_t globalId)
{
    if (m_implementation == nullptr || !m_implementation->IsUpToDate())
        throw misc::qnException(0, L"Ardeval::qnvChunkDetection::GetChunkInfo: Please make sure UpdateChunks() is "
                                   L"called before GetChunkInfo()");
    return m_implementation->GetChunkInfo(OwnId(globalId));
}

AdditionalChunkDataInternal qnvChunkDetection::GetChunkInfoInternal(std::int32_t globalId)
{
    if (m_implementation == nullptr || !m_implementation->IsUpToDate())
        throw misc::qnException(0, L"Ardeval::qnvChunkDetection::GetChunkInfoInternal: Please make sure "
                                   L"UpdateChunks() is called before GetChunkInfoInternal()");
    return m_implementation->GetChunkInfoInternal(OwnId(globalId));
}

// An id that was not handed out for a request passes through unchanged.
std::int32_t qnvChunkDetection::OwnId(std::int32_t globalId) const
{
    const auto found = m_ownIds.find(globalId);
    return found != m_ownIds.end() ? found->second : globalId;
}

std::vector<std::int32_t> qnvChunkDetection::GetLocalToGlobalIds() { return GetImplementation().GetLocalToGlobal(); }

ChunkDetectionDataView qnvChunkDetection::GetDetectionData() { return GetImplementation().GetDetectionData(); }

// {-1, -1} means that no detection exists yet, as opposed to {0, 0} for a detection without
// isolated points.
std::pair<std::int32_t, std::int32_t> qnvChunkDetection::GetIsolatedPointCounters()
{
    if (m_implementation == nullptr)
        return {-1, -1};
    return m_implementation->GetIsolatedPointCounters();
}

ChunkDetectionStatistics qnvChunkDetection::GetStatistics()
{
    const std::pair<std::int32_t, std::int32_t> counters = GetIsolatedPointCounters();
    ChunkDetectionStatistics statistics;
    statistics.numUnassignedIsolatedPoints = counters.first;
    statistics.numAssignedIsolatedPoints = counters.second;
    return statistics;
}

// Requests take effect at the next lookup, which the dirty flag forces. The address test lets the
// stored requests be passed back in, for instance to change just the radius.
void qnvChunkDetection::SetRequestedChunkIdsAtPositions(const RequestedIds& ids, float radius)
{
    if (&ids != &m_requestedIds)
        m_requestedIds = ids;
    m_requestRadius = radius;
    m_lookupDirty = true;
}

void qnvChunkDetection::SetChunkMark(std::int32_t globalId, bool mark)
{
    // A global id requested at a position names its chunk only once the
    // lookup has placed the request.
    if (m_lookupDirty && m_implementation != nullptr && !m_requestedIds.empty())
        GetGlobalChunkIdLookup();
    GetImplementation().SetChunkMark(OwnId(globalId), mark);
    // The cached lookup holds a copy of the marks, so it has to be rebuilt to show this one.
    m_lookupDirty = true;
}

void qnvChunkDetection::SetChunkMarks(const std::set<std::int32_t>& ids)
{
    for (std::int32_t id : ids)
        SetChunkMark(id, true);
}

// Rewrites an update's counts as if the splinters had not appeared, keeping previous + added -
// removed = current. From previous 5, added 3, current 8, removing 2 gives added 1, current 6.
// From previous 5, added 1, current 6, removing 2 can't be taken off the additions, so it gives
// added 1, removed 2, current 4.
ChunkUpdateResult qnvChunkDetection::CorrectedForSplinters(const ChunkUpdateResult& s, std::int32_t removed)
{
    ChunkUpdateResult r;
    r.valid = true;
    r.switched = false;
    r.previous = s.previous;
    r.current = s.current - removed;
    if (removed < s.added)
    {
        r.added = s.added - removed;
        r.removed = s.removed;
    }
    else
    {
        r.added = s.added;
        r.removed = s.removed + removed;
    }
    return r;
}

// Returns false, with `result` untouched, for a stock in turning mode or when no chunk is a
// splinter. On true the caller has to update the chunks again, as the ids still describe the stock
// before the deletion.
bool qnvChunkDetection::RemoveSplinterChunks(ChunkUpdateResult& result, qnvStockChangeRegion& changedSpace)
{
    // Turning first: the ids of a turning stock need its turning detection.
    StockIsInTurningModeVisitor turning;
    m_stock->Accept(turning);
    if (turning.turning)
        return false;
    // Copied before anything is deleted: the correction below starts from the counts that still
    // include the splinters.
    const ChunkUpdateResult s = m_updateResult;
    const std::vector<std::int32_t> ids = GetGlobalChunkIds();
    std::vector<std::int32_t> splinters;
    for (std::int32_t id : ids)
        if (qnvChunkOperations::IsSplinterChunk(*this, id))
            splinters.push_back(id);
    if (splinters.empty())
        return false;
    // May be smaller than the number of splinters found, so the expected total is computed from
    // this count and not from the list.
    const std::int64_t removed = qnvChunkOperations::DeleteOrKeepChunkByIds(*m_stock, splinters, false, changedSpace);
    if (m_implementation != nullptr)
        m_implementation->InvalidateSpace(changedSpace);
    QNV_CHUNK_DETECTION_LINE(3788, L"Splinter removal: Managed to remove " << removed << L"/" << splinters.size()
                                                                          << L" splinters, total number of chunks "
                                                                          << ids.size());
    result = CorrectedForSplinters(s, static_cast<std::int32_t>(removed));
    return true;
}
} // namespace Ardeval
