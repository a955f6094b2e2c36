// The engine's chunk operations: listing, finding and deleting chunks
// through the stock's chunk detection, which each call brings up to date
// incrementally.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkDetector.h>
#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/chunks/qnvIncrementalChunkIntegration.h>
#include <qnArdevalCore/chunks/qnvChunkSplitOff.h>
#include <qnArdevalCore/chunks/qnvVolumeSelection.h>
#include <qnArdevalCore/collision/qnvChunkCollisionCollector.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>
#include <ostream>
#include <set>

namespace Ardeval
{
namespace
{
// Starts with a space because the text log appends it directly to the operation name. Two points
// give " points=2 (1,2,3) (4,5,6)".
void WritePoints(std::wostream& out, const std::vector<qnvEngine::Point3>& positions)
{
    out << L" points=" << positions.size();
    for (const qnvEngine::Point3& p : positions)
        out << L" (" << p.x << L"," << p.y << L"," << p.z << L")";
}
} // namespace

// Lists the chunk ids and returns the count. It throws when new chunk detection is off and returns
// 0 without a workpiece; the ids are cleared before both checks, so the caller never keeps a stale
// list. The detection may remove splinters on the way, which makes this a call that can change the
// stock.
std::int32_t qnvEngine::GetChunks(std::vector<std::int32_t>& ids)
{
    // The frame runs this writer inside its constructor, before the body starts, so what is
    // recorded does not depend on whether the checks below refuse the call.
    const auto record = [](qnvBinRecorder& r) { r.GetChunks(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetChunks, {}, MakeRecordWriter(record));
    ids.clear();
    if (!qnvEngineDebug::GetInstance()->m_NewChunk.value)
        throw misc::qnException(0, L"Ardeval::qnvEngine::GetChunks: GetChunks requires new chunk detection");
    if (!m_apWorkpiece)
        return 0;
    qnvStockChangeRegion region;
    const std::int32_t count = m_apWorkpiece->GetChunkDetection().GetChunks(GetSimulationList(), region, ids);
    // Splinters removed: their space changed too.
    if (!region.IsEmpty())
        OnStockModified(region, false);
    return count;
}

// Counts by running GetChunks into a throwaway vector, so it shares that method's exception, its 0
// without a workpiece and its possible splinter removal.
std::int32_t qnvEngine::GetNumberOfChunks()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetNumberOfChunks);
    std::vector<std::int32_t> scratch;
    return GetChunks(scratch);
}

// Numbers the chunks and returns how many there are, by one of two routes. With new chunk
// detection on, each call updates the detection and counts its global ids. Otherwise the stock is
// marked directly and the count is cached against the stock change counter.
std::int64_t qnvEngine::MarkChunks()
{
    const auto record = [](qnvBinRecorder& r) { r.MarkChunks(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::MarkChunks, {}, MakeRecordWriter(record));
    if (!m_apWorkpiece)
        return 0;
    if (qnvEngineDebug::GetInstance()->m_NewChunk.value)
    {
        qnvChunkDetection& detection = m_apWorkpiece->GetChunkDetection();
        // Marking numbers the chunks 1 to n: ids kept from a split-off or
        // merge would relabel that numbering again.
        detection.SetRequestedChunkIdsAtPositions(qnvChunkDetection::RequestedIds(), detection.GetRequestRadius());
        UpdateAllChunksWithPostProcessing();
        // The detection is held by reference, so this size is the one left by the update just
        // above.
        return static_cast<std::int64_t>(detection.GetGlobalChunkIds().size());
    }
    // If 3 chunks were counted at counter 7, further calls return 3 without marking the stock
    // again until the counter moves on, for example to 8 after DeleteChunksById removed something.
    // Code that changes the chunks without raising the counter would leave the old count in use.
    if (!m_chunkCountCache.valid || m_chunkCountCache.counter != m_stockChangeCounter)
    {
        const bool wireOnly = m_simulationList->wireAnalyzer.IsInfiniteWireOnly();
        m_chunkCountCache.count = MarkChunksOfStock(*m_apWorkpiece, wireOnly ? 1 : 0, false);
        m_chunkCountCache.counter = m_stockChangeCounter;
        m_chunkCountCache.valid = true;
        GetChunkChangeTracker()->MarkSeen();
        RefreshChunkColouring();
    }
    // Runs on a cache hit too, so the integration is given the count on each call that takes this
    // route.
    if (IsIncrementalChunkDetectionEnabled())
        GetIncrementalChunkIntegration().SetChunkCount(*m_apWorkpiece, m_chunkCountCache.count);
    return m_chunkCountCache.count;
}

// Updates the detection and reports removed splinters as a stock change. It opens no frame of its
// own, so a caller must already hold the context and locks it needs, as MarkChunks does through
// its frame.
void qnvEngine::UpdateAllChunksWithPostProcessing()
{
    if (!m_apWorkpiece)
        return;
    qnvStockChangeRegion region;
    m_apWorkpiece->GetChunkDetection().UpdateChunksWithPostProcessing(GetSimulationList(), region, true, true, false);
    if (!region.IsEmpty())
        OnStockModified(region, false);
}

// Acts just when a visualizer is set and colours by chunk; other colourings do not depend on the
// chunk numbering. The null test must stay first, as the colouring kind is read through the
// pointer.
void qnvEngine::RefreshChunkColouring()
{
    const misc::qnAutoPointer<qnvVertexDataVisualizer>& visualizer = m_parameters->GetVertexDataVisualizer();
    if (!visualizer.IsNull() && visualizer->GetColoringKind() == qnvVertexDataVisualizer::kChunkColoring)
        m_parameters->GetDrawModeState(2);
}

// Replaces ids with the chunks found near the positions and returns their number. Without a
// workpiece the result is empty and 0. With one, the nested GetChunks call applies its own rule
// and throws if new chunk detection is off.
std::int32_t qnvEngine::FindChunksAtPositions(const std::vector<Point3>& positions, float tolerance,
                                              std::vector<std::int32_t>& ids)
{
    const auto arguments = [&](std::wostream& out) {
        WritePoints(out, positions);
        out << L" tolerance=" << tolerance;
    };
    const auto record = [&](qnvBinRecorder& r) { r.FindChunksAtPositions(positions, tolerance); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::FindChunksAtPositions, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    ids.clear();
    if (!m_apWorkpiece)
        return 0;
    {
        // The list itself is discarded; the call is made to bring the detection up to date before
        // the positions are looked up in the stock. Skipping it would search chunks as they were
        // before the latest cuts.
        std::vector<std::int32_t> scratch;
        GetChunks(scratch);
    }
    qnvChunkSplitOff::FindChunksAtPositionsInStock(*m_apWorkpiece, positions, tolerance, ids);
    return static_cast<std::int32_t>(ids.size());
}

// The engine locks are taken by the split-off itself, both in one order.
void qnvEngine::SplitOffChunksWithIds(qnvEngine& target, const std::vector<std::int32_t>& ids)
{
    const auto arguments = [&](std::wostream& out) {
        out << L" target=" << target.GetEngineNumber() << L" ids=" << ids.size();
        for (std::int32_t id : ids)
            out << L" " << id;
    };
    // The record keeps the ids alone, while the target's engine number goes to the text log.
    const auto record = [&](qnvBinRecorder& r) { r.SplitOffChunksWithIds(ids); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SplitOffChunksWithIds, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Declared after the frame, so the time spent opening the frame is not counted, and the
    // measurement ends before the frame closes.
    qnvDurationLogger duration("Ardeval::qnvEngine::SplitOffChunksWithIds");
    qnvChunkSplitOff::SplitOffChunksWithIds(*this, target, ids);
}

void qnvEngine::SplitOffClampedChunks(const std::vector<Point3>& positions, float tolerance, qnvEngine& target)
{
    const auto arguments = [&](std::wostream& out) {
        WritePoints(out, positions);
        out << L" tolerance=" << tolerance << L" target=" << target.GetEngineNumber();
    };
    const auto record = [&](qnvBinRecorder& r) { r.SplitOffClampedChunks(positions, tolerance); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SplitOffClampedChunks, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    qnvDurationLogger duration("Ardeval::qnvEngine::SplitOffClampedChunks");
    qnvChunkSplitOff::SplitOffClampedChunks(*this, positions, tolerance, target);
}

void qnvEngine::MergeChunksAfterSplit(qnvEngine& splitOff)
{
    const auto arguments = [&](std::wostream& out) { out << L" splitOff=" << splitOff.GetEngineNumber(); };
    const auto record = [&](qnvBinRecorder& r) { r.MergeChunksAfterSplit(splitOff); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::MergeChunksAfterSplit, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    qnvDurationLogger duration("Ardeval::qnvEngine::MergeChunksAfterSplit");
    qnvChunkSplitOff::MergeChunksAfterSplit(*this, splitOff);
}

namespace
{
// The other engine of a split-off or merge is one of ours; checked before
// the frame, so a refusal is not recorded.
qnvEngine& OtherEngine(qnDravikArdeval* other, const wchar_t* message)
{
    // A null pointer also casts to null, so a missing engine and one of a foreign type are refused
    // with the same message.
    qnvEngine* engine = dynamic_cast<qnvEngine*>(other);
    if (engine == nullptr)
        throw misc::qnException(0, message);
    return *engine;
}
} // namespace

// The interface form: it checks the target and passes on to the overload taking an engine
// reference, which has the arguments in the opposite order. That overload opens the frame, so this
// one must not, or the call would be nested in itself.
void qnvEngine::SplitOffChunksWithIds(const std::vector<std::int32_t>& ids, qnDravikArdeval* target)
{
    SplitOffChunksWithIds(
        OtherEngine(target, L"Invalid Ardeval Object passed as splitOffTarget in SplitOffChunksWithIds!"), ids);
}

void qnvEngine::SplitOffClampedChunks(const std::vector<Point3>& positions, float tolerance, qnDravikArdeval* target)
{
    SplitOffClampedChunks(
        positions, tolerance,
        OtherEngine(target, L"Invalid Ardeval Object passed as splitOffTarget in SplitOffClampedChunks!"));
}

void qnvEngine::MergeChunksAfterSplit(qnDravikArdeval* toBeMerged)
{
    MergeChunksAfterSplit(
        OtherEngine(toBeMerged, L"Invalid Ardeval Object passed as ardevalToBeMerged in MergeChunksAfterSplit!"));
}

void qnvEngine::SetCollidingChunksEnabled(bool enabled)
{
    const auto arguments = [&](std::wostream& out) { out << L" enabled=" << enabled; };
    const auto record = [&](qnvBinRecorder& r) { r.SetCollidingChunksEnabled(enabled); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCollidingChunksEnabled, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The cut road's callback set reads it when it builds the next run.
    m_cut->collidingChunks = enabled;
}

bool qnvEngine::GetCollidingChunksEnabled()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCollidingChunksEnabled);
    return m_cut->collidingChunks;
}

// Needs two switches, tested in this order: incremental chunk detection, then
// SetCollidingChunksEnabled(true). Each has its own message telling the caller which one to turn
// on.
void qnvEngine::GetCollidingChunks(std::vector<MoveCollidingChunks>& moves)
{
    const auto record = [](qnvBinRecorder& r) { r.GetCollidingChunks(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCollidingChunks, {}, MakeRecordWriter(record));
    if (!IsIncrementalChunkDetectionEnabled())
        throw misc::qnException(0, L"GetCollidingChunks() cannot work without incremental chunk detection! "
                                   L"Please call EnableIncrementalChunkDetection() before!");
    if (!m_cut->collidingChunks)
        throw misc::qnException(
            0, L"GetCollidingChunks() cannot work without calling SetCollidingChunksEnabled(true) before!");
    m_chunkCollector->GetCollidingChunkIds(*GetWorkpiece(), &m_simulationList->tools, moves);
}

// Shared body of DeleteChunk and DeleteChunks, which open the frames; it opens none itself. The
// false argument selects deleting the listed ids rather than keeping them. Without a workpiece it
// returns 0.
std::int64_t qnvEngine::DeleteChunksById(const std::vector<std::int32_t>& ids)
{
    if (!m_apWorkpiece)
        return 0;
    qnvStockChangeRegion region;
    const std::int64_t deleted = qnvChunkOperations::DeleteOrKeepChunkByIds(*m_apWorkpiece, ids, false, region);
    // Only a real deletion reports a change and raises the counter, so ids that match nothing
    // leave the count cached by MarkChunks valid.
    if (deleted > 0)
    {
        OnStockModified(region, true);
        ++m_stockChangeCounter;
    }
    return deleted;
}

std::int64_t qnvEngine::DeleteChunk(std::int32_t id)
{
    const auto arguments = [&](std::wostream& out) { out << L" id=" << id; };
    const auto record = [&](qnvBinRecorder& r) { r.DeleteChunk(id); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DeleteChunk, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    return DeleteChunksById({id});
}

std::int64_t qnvEngine::DeleteChunks(const std::vector<std::int32_t>& ids)
{
    const auto arguments = [&](std::wostream& out) {
        out << L" ids=" << ids.size();
        for (std::int32_t id : ids)
            out << L" " << id;
    };
    // Runs while the frame is being opened, so the ids are recorded as the caller passed them,
    // including any that match no chunk.
    const auto record = [&](qnvBinRecorder& r) { r.DeleteChunks_Serialize(ids); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DeleteChunks, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    return DeleteChunksById(ids);
}

// Shared body of DeleteChunksTouching and DeleteChunksNotTouching, which open the frames. With
// keep false the chunks touching a position go; with keep true those stay and the others go.
std::int64_t qnvEngine::DeleteChunksAtPositions(const std::vector<Point3>& positions, float distance, bool keep)
{
    qnvWorkpiece& stock = *GetWorkpiece();
    ArdevalUtil::qnFieldCoordinateScaling sx, sy, sz;
    stock.GetFieldScaling(sx, sy, sz);
    const float spacing = std::max(sx.spacing, std::max(sy.spacing, sz.spacing));
    // The search distance is at least 1.1 times the coarsest grid spacing. With spacings 0.1, 0.2
    // and 0.5 the floor is 0.55, so a requested 0.3 becomes 0.55 while 2 stays 2. Zero and
    // negative distances are lifted to the floor too.
    distance = std::max(distance, 1.1f * spacing);
    // The chunk operation takes plain coordinates, three per point in x, y, z order: (1,2,3) and
    // (4,5,6) become 1,2,3,4,5,6.
    std::vector<float> flat;
    flat.reserve(positions.size() * 3);
    for (const Point3& p : positions)
        flat.insert(flat.end(), {p.x, p.y, p.z});
    qnvStockChangeRegion region;
    qnvSimulationList* list = GetSimulationList();
    // The simulation list may be null here, in which case the stock counts as not wire-only.
    const bool wireOnly = list != nullptr && list->wireAnalyzer.IsInfiniteWireOnly();
    const std::int64_t deleted = qnvChunkOperations::DeleteOrKeepChunksTouchingPositions(
        stock, flat, distance, keep, wireOnly, list, GetChunkChangeTracker(), region);
    if (deleted > 0)
    {
        OnStockModified(region, true);
        RefreshChunkColouring();
    }
    // Raised even when nothing was deleted, unlike in DeleteChunksById, so the next cached
    // MarkChunks always counts again.
    ++m_stockChangeCounter;
    return deleted;
}

std::int64_t qnvEngine::DeleteChunksTouching(const std::vector<Point3>& positions, float distance)
{
    const auto arguments = [&](std::wostream& out) {
        WritePoints(out, positions);
        out << L" distance=" << distance;
    };
    const auto record = [&](qnvBinRecorder& r) { r.DeleteChunksTouching(positions, distance); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DeleteChunksTouching, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    return DeleteChunksAtPositions(positions, distance, false);
}

std::int64_t qnvEngine::DeleteChunksNotTouching(const std::vector<Point3>& positions, float distance)
{
    const auto arguments = [&](std::wostream& out) {
        WritePoints(out, positions);
        out << L" distance=" << distance;
    };
    // Records the distance as requested; the floor is applied later, in DeleteChunksAtPositions,
    // and so is worked out afresh from the stock's spacing when the call is made again.
    const auto record = [&](qnvBinRecorder& r) { r.DeleteChunksNotTouching(positions, distance); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DeleteChunksNotTouching, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    return DeleteChunksAtPositions(positions, distance, true);
}
void qnvEngine::EnableIncrementalChunkDetection(
    const misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>& handler)
{
    // A handler object cannot be replayed, so the record keeps just whether one was given.
    const auto record = [&](qnvBinRecorder& r) { r.EnableIncrementalChunkDetection(!handler.IsNull()); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::EnableIncrementalChunkDetection, {},
                             MakeRecordWriter(record));
    // Compares identity: passing the current handler again, or null when none is set, keeps the
    // detection state instead of rebuilding it.
    if (handler.Get() == m_chunkHandler.Get())
        return;
    // Stored before the workpiece test, so a handler set without a workpiece is still kept.
    m_chunkHandler = handler;
    if (!m_apWorkpiece)
        return;
    if (qnvEngineDebug::GetInstance()->m_NewChunk.value)
    {
        // The refinement's thread reads the same nails and detection.
        const StockRefine::ScopedLock lock =
            m_refine != nullptr ? m_refine->LockForEngineCall() : StockRefine::ScopedLock();
        qnvChunkDetection& detection = m_apWorkpiece->GetChunkDetection();
        // The order matters: old results are dropped, the chunks are built afresh from the whole
        // stock, and then the update result is cleared so that this first build is not left
        // standing as a change. Splinters removed meanwhile are still reported, through their own
        // region.
        detection.Reset();
        qnvStockChangeRegion splinters;
        detection.UpdateChunksWithPostProcessing(GetSimulationList(), splinters, true, false, false);
        detection.ResetUpdateResult();
        if (!splinters.IsEmpty())
            OnStockModified(splinters, false);
    }
    else
        GetIncrementalChunkIntegration().Enable(IsIncrementalChunkDetectionEnabled(), *m_apWorkpiece);
}

// Drops the handler and nothing more; the workpiece's detection state stays as it is until
// EnableIncrementalChunkDetection resets it on the new detection route.
void qnvEngine::DisableIncrementalChunkDetection()
{
    const auto record = [](qnvBinRecorder& r) { r.DisableIncrementalChunkDetection(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DisableIncrementalChunkDetection, {},
                             MakeRecordWriter(record));
    m_chunkHandler = misc::qnAutoPointer<ArdevalUtil::qnvChunkDetectionHandler>();
}
} // namespace Ardeval
