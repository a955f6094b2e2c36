/*
 * Serves the raw nail delivery, the chunk queries and the mesh and defect queries of the engine,
 * reaching the stock through the engine at each call. Nail delivery runs over one shared buffer
 * and one callback: SetNailCallback makes the buffer, PrepareNailCallback builds the callback for
 * a stock on demand, and DeliverTouchedNails hands out what the cuts touched, so without the first
 * the other two do nothing. The nail calls that read the stock flush the pending cuts of a
 * three-direction stock first. The chunk info and movability queries may remove splinters, and
 * then report the changed region to the engine before they return.
 */
#include <qnArdevalCore/engine/qnExperimentalMethods.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/stock/qnRawNailAccess.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <exception>
#include <sstream>
#include <string>
#include <utility>

namespace Ardeval
{
namespace qnExperimental
{
namespace
{
// Each char is converted on its own, without a code page, so this fits plain ASCII such as the
// method names that RequireStockAndMoves passes. The text must not be null, because its length is
// taken first.
std::wstring Widen(const char* text)
{
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

// The lock of the engine's ordinary calls, released at scope end.
StockRefine::ScopedLock LockEngine(StockRefine* refine)
{
    // Without a refinement a default-constructed lock is returned, so callers can hold the result
    // in the same way in both cases.
    return refine != nullptr ? refine->LockForEngineCall() : StockRefine::ScopedLock();
}
} // namespace

Methods::Methods(qnvEngine& engine) : m_engine(engine) {}

Methods::~Methods() = default;

void Methods::SetNailCallback(ArdevalUtil::qnRawNailAccess::Callback* xy,
                              ArdevalUtil::qnRawNailAccess::Callback* yz,
                              ArdevalUtil::qnRawNailAccess::Callback* zx, std::uint64_t batchSize)
{
    qnvBinRecorderCallGuard guard(m_engine.GetRecorderHolder());
    // The record keeps only whether each callback was given, not the pointer: with xy and zx set,
    // yz null and a batch of 100 it reads 1, 0, 1, 100.
    const auto record = [&](qnvBinRecorder& r)
    { r.SetNailCallback(xy != nullptr ? 1 : 0, yz != nullptr ? 1 : 0, zx != nullptr ? 1 : 0, batchSize); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    // Every cut delivers what it touched, so the old buffer holds nothing now;
    // the cuts must not keep pointing at its callback.
    qnvEngineCutState& cut = m_engine.GetCutState();
    // Only a pointer to this object's own callback is cleared; if the cut state holds a different
    // one, it and its key stay as they are.
    if (m_callback && cut.experimentalNailCallback == m_callback.get())
    {
        cut.experimentalNailCallback = nullptr;
        cut.nailCallbacks.keyValid = false;
    }
    // The callback was built on the old buffer, so it must go before m_buffer is replaced below.
    // PrepareNailCallback builds the next one on the new buffer.
    m_callback.reset();
    m_callbackStock = nullptr;
    // A buffer is made even when all three callbacks are null, so the later tests of m_buffer tell
    // whether this method has run, not whether somebody receives the nails.
    m_buffer = std::make_unique<qnRawNailAccess::Buffer>(m_engine.GetSimulationList(), xy, yz, zx, batchSize);
}

void Methods::SetOwnedNailCallbacks(OwnedConsumer xy, OwnedConsumer yz, OwnedConsumer zx, std::uint64_t batchSize)
{
    // The new buffer takes the raw pointers while the previous owned consumers still exist; those
    // are released by the assignments below, after the old buffer is gone. Reversing the order
    // would leave the old buffer with dangling consumers for a while.
    SetNailCallback(xy.get(), yz.get(), zx.get(), batchSize);
    m_ownedConsumers[0] = std::move(xy);
    m_ownedConsumers[1] = std::move(yz);
    m_ownedConsumers[2] = std::move(zx);
}

void Methods::GetAllNails()
{
    qnvBinRecorderCallGuard guard(m_engine.GetRecorderHolder());
    const auto record = [](qnvBinRecorder& r) { r.GetAllNails(); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    // Without a buffer there is nobody to deliver to. The call is in the recording by then, but a
    // missing stock does not throw in this case.
    if (!m_buffer)
        return;
    const qnvWorkpiece* stock = m_engine.GetStockHolder().Get();
    if (stock == nullptr)
        misc::ThrowNullPointerAccess();
    // Cuts still waiting are written first, or the delivered nails would show the stock as it was
    // before them.
    if (qnvExtFieldWorkpiece* three = m_engine.GetExtFieldWorkpiece())
        three->FlushPendingCuts();
    m_buffer->SetSimulationList(m_engine.GetSimulationList());
    qnRawNailAccess::PutAllNailsToBuffer(*stock, *m_buffer);
}

// Brings the chunk detection up to date, looks the chunk up, then reports removed splinters and
// only then lets a failed lookup throw. If the lookup throws, info keeps what it held before. The
// lock is held through the report as well.
ChunkInfo& Methods::GetChunkInfo(ChunkInfo& info, std::int32_t chunkId)
{
    qnvWorkpiece* stock = m_engine.GetStockHolder().Get();
    if (stock == nullptr)
        misc::ThrowNullPointerAccess();
    // The refinement's thread updates the same detection and reads the same nails.
    const StockRefine::ScopedLock lock = LockEngine(m_engine.GetStockRefine());
    qnvChunkDetection& detection = stock->GetChunkDetection();
    auto options = std::make_shared<qnvChunkDetection::ChunkDetectionUpdateOptions>();
    options->removeSplinters = true;
    // The caller chose chunkId from the numbering it already knows, so the update must not
    // renumber before the lookup below.
    options->renumber = false;
    // The volume is part of the answer; CallChunkQuery returns nothing else.
    options->computeVolumes = true;
    auto results = std::make_shared<qnvChunkDetection::ChunkDetectionUpdateResults>();
    detection.UpdateChunksWithOptions(m_engine.GetSimulationList(), options, results);
    // Asked before the splinters' report, which leaves the detection stale
    // there; the report is made also when the query fails.
    std::exception_ptr failure;
    try
    {
        info = detection.GetChunkInfo(chunkId);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    // Splinters removed: the counter, the boxes and the modified region learn of it.
    if (!results->changedSpace->IsEmpty())
        m_engine.OnStockModified(*results->changedSpace, false);
    if (failure)
        std::rethrow_exception(failure);
    return info;
}

ChunkInfo Methods::GetChunkInfo(std::int32_t chunkId)
{
    ChunkInfo info;
    return GetChunkInfo(info, chunkId);
}

// Runs the full query and keeps only the volume, so it can remove splinters and report a stock
// change just as GetChunkInfo does.
float Methods::CallChunkQuery(std::int32_t chunkId)
{
    ChunkInfo scratch;
    return GetChunkInfo(scratch, chunkId).volume;
}

void Methods::SetChunkFlag(std::int32_t chunkId, bool flag)
{
    const StockRefine::ScopedLock lock = LockEngine(m_engine.GetStockRefine());
    // Chunk ids that can be marked start at 1. Zero and negative ids are ignored silently, even
    // when there is no stock.
    if (chunkId <= 0)
        return;
    qnvWorkpiece* stock = m_engine.GetStockHolder().Get();
    if (stock == nullptr)
        misc::ThrowNullPointerAccess();
    qnvChunkDetection& detection = stock->GetChunkDetection();
    // The mark is the inverse of the flag: flag true stores false, flag false stores true.
    detection.SetChunkMark(chunkId, !flag);
    // The box and the turning property read below come from the detection, so a stale one is
    // updated first.
    if (!detection.IsUpToDate())
        detection.UpdateChunks(m_engine.GetSimulationList(), false, false);
    const AdditionalChunkDataInternal internal = detection.GetChunkInfoInternal(chunkId);
    // Without a box there is no region to invalidate, so the redraw is not requested either; the
    // mark set above stays.
    if (!internal.box.IsInitialized())
        return;
    if (qnvExtFieldWorkpiece* three = m_engine.GetExtFieldWorkpiece())
    {
        // A chunk of the rotational field: its axial (x) and radial (z) range.
        if (internal.isTurningChunk)
            three->GetRotationalFieldInstance().NotifyRendererOfChange(cadcam::qn2dBoundingBox<float>(
                {internal.box.min.x, internal.box.min.z}, {internal.box.max.x, internal.box.max.z}));
        else
            three->GetRenderManager().InvalidateSubVolumesInBox(internal.box, true);
    }
    m_engine.RequestRedraw();
}

// Both movability calls run this after recording and before locking, so a refused call is still in
// the recording and the refinement is never held up by it.
void Methods::RequireStockAndMoves(const char* where, const wchar_t* what) const
{
    if (m_engine.GetStockHolder().Get() == nullptr || m_engine.GetSimulationList() == nullptr)
        throw misc::qnException(0, L"Ardeval::qnExperimental::Methods::" + Widen(where) + L": " + what);
}

std::vector<ArdevalUtil::qnChunkMovability>&
Methods::GetChunkMovabilityAlongAllMainAxes(std::vector<ArdevalUtil::qnChunkMovability>& list)
{
    qnvBinRecorderCallGuard guard(m_engine.GetRecorderHolder());
    const auto record = [](qnvBinRecorder& r) { r.GetChunkMovabilityAlongAllMainAxes(); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    RequireStockAndMoves(
        "GetChunkMovabilityAlongAllMainAxes",
        L"GetChunkMovabilityAlongAllMainAxes: Need stock to be set and simulation list to be known");
    const StockRefine::ScopedLock lock = LockEngine(m_engine.GetStockRefine());
    // Collects the space of splinters removed during the query. It stays empty when the stock is
    // unchanged, and then the engine is told nothing.
    qnvStockChangeRegion splinters;
    m_engine.GetStockHolder()->GetChunkDetection().GetChunkMovabilityAlongAllMainAxes(m_engine.GetSimulationList(),
                                                                                      splinters, list);
    if (!splinters.IsEmpty())
        m_engine.OnStockModified(splinters, false);
    return list;
}

ArdevalUtil::qnChunkMovabilityEntry&
Methods::GetChunkMovabilityInDirection(ArdevalUtil::qnChunkMovabilityEntry& entry, std::int32_t chunkId,
                                       const float (&direction)[3])
{
    qnvBinRecorderCallGuard guard(m_engine.GetRecorderHolder());
    const auto record = [&](qnvBinRecorder& r) { r.GetChunkMovabilityInDirection(chunkId, direction); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    RequireStockAndMoves(
        "GetChunkMovabilityInDirection",
        L"GetChunkMovabilityInDirection: Need stock to be set and simulation list to be known");
    const StockRefine::ScopedLock lock = LockEngine(m_engine.GetStockRefine());
    qnvStockChangeRegion splinters;
    // The entry is written only when the query returns; if it throws, the caller's entry keeps its
    // old content.
    entry = m_engine.GetStockHolder()->GetChunkDetection().GetChunkMovabilityInDirection(
        m_engine.GetSimulationList(), splinters, chunkId, direction);
    if (!splinters.IsEmpty())
        m_engine.OnStockModified(splinters, false);
    return entry;
}

void* Methods::GetRawMesh(void*& mesh, const wchar_t* fileName, float tolerance, bool decimate)
{
    if (m_engine.GetStockHolder().Get() == nullptr)
        misc::ThrowNullPointerAccess();
    // The auto pointer owns the mesh until Detach hands it over, so a throw on the way leaves the
    // caller's mesh pointer untouched and nothing for the caller to delete.
    misc::qnAutoPointer<cadcam::qnTMesh<float>> result =
        m_engine.GetRawMesh(*m_engine.GetStockHolder(), misc::qnstring(fileName != nullptr ? fileName : L""),
                            tolerance, decimate);
    // The caller owns the mesh (a cadcam::qnTMesh<float>) and deletes it.
    mesh = result.IsNull() ? nullptr : result.Detach();
    return mesh;
}

// Zero can mean no stock, a stock of another type or a stock without defects; the caller cannot
// tell these apart from the result.
std::uint32_t Methods::GetNumberOfNailDefects()
{
    if (m_engine.GetStockHolder().Get() == nullptr)
        return 0;
    qnvExtFieldWorkpiece* three = m_engine.GetExtFieldWorkpiece();
    if (three == nullptr)
    {
        if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
            QNV_LOG_LINE(
                L"Exiting qnvEngine::GetNumberOfNailDefects - Workpiece not of type qnvExtFieldWorkpiece");
        return 0;
    }
    three->FlushPendingCuts();
    return static_cast<std::uint32_t>(CountNailDefects(*three));
}

// Returns null until SetNailCallback has run. The pointer stays owned here and is valid until the
// next SetNailCallback or until another stock is prepared, so callers must not delete it or keep
// it beyond that.
qnvAbstractNailCallback* Methods::PrepareNailCallback(qnvWorkpiece& stock)
{
    if (!m_buffer)
        return nullptr;
    // The stock is recognised by its address: the same object reuses the callback, with whatever
    // touched nails it has gathered, and a different one gets a new callback.
    if (!m_callback || m_callbackStock != &stock)
    {
        m_callback = std::make_unique<qnRawNailAccess::Callback>(*m_buffer, stock);
        m_callbackStock = &stock;
    }
    return m_callback.get();
}

void Methods::DeliverTouchedNails()
{
    // A callback exists only if PrepareNailCallback found a buffer, so this test also covers the
    // use of m_buffer below.
    if (!m_callback)
        return;
    // The cuts report their nails while they are written: write them all now.
    if (qnvExtFieldWorkpiece* three = m_engine.GetExtFieldWorkpiece())
        three->FlushPendingCuts();
    // A loaded simulation brings its own list: the moves are named from it.
    m_buffer->SetSimulationList(m_engine.GetSimulationList());
    m_callback->DeliverTouched();
}
} // namespace qnExperimental
} // namespace Ardeval

namespace Ardeval
{
// The engine keeps ownership; the pointer must not be deleted by the caller.
qnExperimental::Methods* qnvEngine::GetExperimentalMethods()
{
    return m_experimental.get();
}

std::int32_t qnvEngine::GetNumberOfNailPoints()
{
    qnvExtFieldWorkpiece* three = GetExtFieldWorkpiece();
    if (three == nullptr)
    {
        QNV_DEBUG_LINE(L"qnvEngine::GetNumberOfNailPoints not implemented for 3axis model yet!");
        return 0;
    }
    // Pending cuts are written first so that the count includes the nail points they change. The
    // count is then narrowed to 32 signed bits.
    three->FlushPendingCuts();
    return static_cast<std::int32_t>(three->GetNumberOfNailPoints());
}
} // namespace Ardeval
