// The engine's refinement operations. They open only the recorder guard and
// forward to the stock refinement, which synchronises itself: none of them
// takes the global data or the engine lock.
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvZooming.h>

#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnRefineNotifier.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>

#include <misc/qnException.h>

#include <string>

namespace Ardeval
{
// Gives the refinement a list that is never empty. A filled list is copied unchanged; an empty one
// becomes a single region whose box values are all 1e30, with factor 0 and group 0. Refine,
// StartRefine and both layout calls pass their regions through here.
std::vector<StockRefinedBox> ConvertRefineLayout(const std::vector<StockRefinedBox>& regions)
{
    if (!regions.empty())
        return regions;
    StockRefinedBox region;
    for (float& v : region.box)
        v = 1e30f;
    region.factor = 0;
    region.group = 0;
    return {region};
}

// The refined display is built from the cut history.
void qnvEngine::CheckRefinementAllowed(const char* operation) const
{
    // The callers ask this after recording but before LeaveZoomedView, so a refused call changes
    // neither the view nor the refinement.
    if (!m_parameters->IsCutHistoryDisabled())
        return;
    std::wstring text = L"This feature is not enabled without cut history. \t\t\t\t   "
                        L"Please call SetNoCutHistory(false) or try to avoid this feature! \t\t\t\t   "
                        L"Problem occured while calling: ";
    // The operation name ends the text, as in "Problem occured while calling:
    // Ardeval::qnvEngine::Refine".
    text += misc::qnstring(std::string(operation));
    throw misc::qnException(0, misc::qnstring(text));
}

void qnvEngine::LeaveZoomedView()
{
    // The refinement works on the full stock.
    if (!IsZoomedIn())
        return;
    {
        // The lock is held only for the zoom change. The notifier below is called after its
        // release, so a handler that calls back into the engine doesn't run under this lock.
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        m_zooming->DecreaseZoom();
    }
    // The local holder keeps the notifier alive through the call even if another one is set
    // meanwhile. Having no notifier is allowed.
    const misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier = m_refine->GetRefineNotifier();
    if (notifier)
        notifier->OnRedrawNeeded();
}

void qnvEngine::SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier)
{
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    // A log can't hold the notifier object, so only whether one was given is recorded.
    const auto record = [&](qnvBinRecorder& r) { r.SetRefineNotifier(!notifier.IsNull()); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    m_refine->SetRefineNotifier(notifier);
}

void qnvEngine::Refine(const std::vector<StockRefinedBox>& regions)
{
    const std::vector<StockRefinedBox> copy = ConvertRefineLayout(regions);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    // Records the caller's regions, not the converted copy. An empty list is logged as empty and
    // is converted again when a replay makes the same call. The record comes before the check, so
    // a refused call is logged too.
    const auto record = [&](qnvBinRecorder& r) { r.Refine(regions); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    CheckRefinementAllowed("Ardeval::qnvEngine::Refine");
    LeaveZoomedView();
    m_refine->Refine(copy);
}

// Works like Refine in the order of record, check and zoom, but hands the delay on to the
// refinement as well.
void qnvEngine::StartRefine(const std::vector<StockRefinedBox>& regions, std::int32_t delay)
{
    const std::vector<StockRefinedBox> copy = ConvertRefineLayout(regions);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [&](qnvBinRecorder& r) { r.StartRefine(regions, delay); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    CheckRefinementAllowed("Ardeval::qnvEngine::StartRefine");
    LeaveZoomedView();
    m_refine->StartRefine(copy, delay);
}

// Needs neither the cut history check nor the full view: stopping must work in whatever state the
// engine is.
void qnvEngine::StopRefine()
{
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [](qnvBinRecorder& r) { r.StopRefine(); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    m_refine->StopRefine();
}

bool qnvEngine::IsAutoRefining()
{
    // A plain query, so no recorder guard is opened and nothing is logged.
    return m_refine->IsAutoRefineActive();
}

bool qnvEngine::IsRefining() const
{
    // A refinement started and not yet stopped, completed or aborted. The
    // worker stays Waiting after a stop until it next wakes, so the request
    // (or the automatic refinement) must still be on as well.
    const StockRefine::RefineState state = m_refine->GetState();
    // The state is read once into a local, so all three comparisons judge the same value even if
    // the worker moves on in between.
    const bool running = state == StockRefine::RefineState::Waiting || state == StockRefine::RefineState::Refining ||
                         state == StockRefine::RefineState::RestartRequested;
    // Waiting with no request and no automatic refinement gives false; Waiting with either of them
    // on gives true.
    return running && (m_refine->IsRefineRequested() || m_refine->IsAutoRefineActive());
}

void qnvEngine::StartAutoRefine(std::uint32_t delay, const std::vector<StockRefinedBox>& regions)
{
    // The delay has to fit a signed 32-bit value, at most 2147483647, to arrive unchanged.
    StartAutoRefineImpl(static_cast<std::int32_t>(delay), regions);
}

void qnvEngine::StartAutoRefineImpl(std::int32_t delay, const std::vector<StockRefinedBox>& regions)
{
    const std::vector<StockRefinedBox> copy = ConvertRefineLayout(regions);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    // The delay and the layout are two records, as a replay starts and then lays out.
    const auto record = [&](qnvBinRecorder& r) { r.StartAutoRefine(delay, regions); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    CheckRefinementAllowed("Ardeval::qnvEngine::StartAutoRefine");
    LeaveZoomedView();
    m_refine->StartAutoRefine(delay);
    // Goes straight to the refinement rather than through SetAutoRefineLayout, since the record
    // above already covers the layout.
    m_refine->SetAutoRefineLayout(copy);
}

void qnvEngine::UpdateAutoRefineLayout(const std::vector<StockRefinedBox>& regions)
{
    // Only another name for SetAutoRefineLayout, so a log shows the call under that name.
    SetAutoRefineLayout(regions);
}

// Changes the regions only and starts nothing, so it has no cut history check and leaves a zoomed
// view as it is.
void qnvEngine::SetAutoRefineLayout(const std::vector<StockRefinedBox>& regions)
{
    const std::vector<StockRefinedBox> copy = ConvertRefineLayout(regions);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [&](qnvBinRecorder& r) { r.SetAutoRefineLayout(regions); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    m_refine->SetAutoRefineLayout(copy);
}

// Ends the automatic refinement only; a refinement asked for through StartRefine has its own
// StopRefine.
void qnvEngine::StopAutoRefine()
{
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto record = [](qnvBinRecorder& r) { r.StopAutoRefine(); };
    guard.RecordIfOutermost(MakeRecordWriter(record));
    m_refine->StopAutoRefine();
}
} // namespace Ardeval
