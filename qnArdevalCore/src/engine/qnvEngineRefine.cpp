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

namespace
{
void WriteRegions(std::wostream& out, const std::vector<StockRefinedBox>& regions)
{
    out << L" regions=" << regions.size();
    for (const StockRefinedBox& region : regions)
    {
        out << L" [";
        for (float v : region.box)
            out << v << L' ';
        out << region.factor << L' ' << region.group << L']';
    }
}

void RecordRegions(qnvBinRecorderCallGuard& guard, const char* name,
                   const std::vector<StockRefinedBox>& regions)
{
    const auto write = [&](std::wostream& out) { WriteRegions(out, regions); };
    guard.RecordIfOutermost(name, MakeCallArguments(write));
}
} // namespace

// The refined display is built from the cut history.
void qnvEngine::CheckRefinementAllowed(const char* operation) const
{
    if (!m_parameters->IsCutHistoryDisabled())
        return;
    std::wstring text = L"This feature is not enabled without cut history. \t\t\t\t   "
                        L"Please call SetNoCutHistory(false) or try to avoid this feature! \t\t\t\t   "
                        L"Problem occured while calling: ";
    text += misc::qnstring(std::string(operation));
    throw misc::qnException(0, misc::qnstring(text));
}

void qnvEngine::LeaveZoomedView()
{
    // The refinement works on the full stock.
    if (!IsZoomedIn())
        return;
    {
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        m_zooming->DecreaseZoom();
    }
    const misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier = m_refine->GetRefineNotifier();
    if (notifier)
        notifier->OnRedrawNeeded();
}

void qnvEngine::SetRefineNotifier(misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier)
{
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto write = [&](std::wostream& out) { out << L" set=" << (notifier ? 1 : 0); };
    guard.RecordIfOutermost("qnvBinRecorder::SetRefineNotifier", MakeCallArguments(write));
    m_refine->SetRefineNotifier(notifier);
}

void qnvEngine::Refine(const std::vector<StockRefinedBox>& regions)
{
    const std::vector<StockRefinedBox> copy = ConvertRefineLayout(regions);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    RecordRegions(guard, "qnvBinRecorder::Refine", copy);
    CheckRefinementAllowed("Ardeval::qnvEngine::Refine");
    LeaveZoomedView();
    m_refine->Refine(copy);
}

void qnvEngine::StartRefine(const std::vector<StockRefinedBox>& regions, std::int32_t delay)
{
    const std::vector<StockRefinedBox> copy = ConvertRefineLayout(regions);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    const auto write = [&](std::wostream& out)
    {
        WriteRegions(out, copy);
        out << L" delay=" << delay;
    };
    guard.RecordIfOutermost("qnvBinRecorder::StartRefine", MakeCallArguments(write));
    CheckRefinementAllowed("Ardeval::qnvEngine::StartRefine");
    LeaveZoomedView();
    m_refine->StartRefine(copy, delay);
}

void qnvEngine::StopRefine()
{
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    guard.RecordIfOutermost("qnvBinRecorder::StopRefine");
    m_refine->StopRefine();
}

bool qnvEngine::IsAutoRefining()
{
    return m_refine->IsAutoRefineActive();
}

void qnvEngine::StartAutoRefine(std::uint32_t delay, const std::vector<StockRefinedBox>& regions)
{
    StartAutoRefineImpl(static_cast<std::int32_t>(delay), regions);
}

void qnvEngine::StartAutoRefineImpl(std::int32_t delay, const std::vector<StockRefinedBox>& regions)
{
    const std::vector<StockRefinedBox> copy = ConvertRefineLayout(regions);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    // The delay and the layout are two records, as a replay starts and then lays out.
    const auto write = [&](std::wostream& out) { out << L" delay=" << delay; };
    guard.RecordIfOutermost("qnvBinRecorder::StartAutoRefine", MakeCallArguments(write));
    RecordRegions(guard, "qnvBinRecorder::SetAutoRefineLayout", copy);
    CheckRefinementAllowed("Ardeval::qnvEngine::StartAutoRefine");
    LeaveZoomedView();
    m_refine->StartAutoRefine(delay);
    m_refine->SetAutoRefineLayout(copy);
}

void qnvEngine::UpdateAutoRefineLayout(const std::vector<StockRefinedBox>& regions)
{
    SetAutoRefineLayout(regions);
}

void qnvEngine::SetAutoRefineLayout(const std::vector<StockRefinedBox>& regions)
{
    const std::vector<StockRefinedBox> copy = ConvertRefineLayout(regions);
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    RecordRegions(guard, "qnvBinRecorder::SetAutoRefineLayout", copy);
    m_refine->SetAutoRefineLayout(copy);
}

void qnvEngine::StopAutoRefine()
{
    qnvBinRecorderCallGuard guard(GetRecorderHolder());
    guard.RecordIfOutermost("qnvBinRecorder::StopAutoRefine");
    m_refine->StopAutoRefine();
}
} // namespace Ardeval
