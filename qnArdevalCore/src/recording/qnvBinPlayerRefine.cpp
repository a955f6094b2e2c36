// The replay of the refinement records, with the player's own notifier in
// place of the caller's.
#include <qnArdevalCore/recording/qnvBinPlayer.h>

#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/persistence/qnGeometryRecords.h>
#include <qnArdevalCore/persistence/qnRefinementRecords.h>
#include <qnArdevalCore/recording/qnvReplayListeners.h>

#include <moves/qnBinBasicTypes.h>
#include <moves/qnBoostArchives.h>

#include <boost/format.hpp>

#include <string>
#include <vector>

namespace Ardeval
{
namespace
{
using Box3 = cadcam::qn3dBoundingBox<float>;

StockRefinedBox Refined(const Box3& box, std::int32_t factor)
{
    StockRefinedBox refined;
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    for (int k = 0; k < 6; ++k)
        refined.box[k] = corners[k];
    refined.factor = factor;
    refined.group = 0;
    return refined;
}

// The retired box lists: one entry only for a refine value above 1.
std::vector<StockRefinedBox> OnceList(const Box3& box, std::int32_t refine)
{
    if (refine > 1)
        return {Refined(box, refine)};
    return {};
}

std::vector<StockRefinedBox> WholeSpace()
{
    return {Refined(Box3(Box3::point_type(-3e38f, -3e38f, -3e38f), Box3::point_type(3e38f, 3e38f, 3e38f)), 0)};
}
} // namespace

std::vector<StockRefinedBox> qnvBinPlayer::ReadBoxes(std::int32_t* value)
{
    std::vector<StockRefinedBox> boxes;
    misc::qnBIBoostArchive archive(m_raw);
    archive >> boxes;
    if (value != nullptr)
        archive >> *value;
    return boxes;
}

bool qnvBinPlayer::DispatchRefinement(std::uint32_t code)
{
    switch (code)
    {
    case 242:
    case 152:
    {
        bool given = false;
        m_basic->ReadBool(given);
        misc::qnAutoPointer<ArdevalUtil::RefineNotifier> notifier;
        if (given)
            notifier = misc::qnAutoPointer<ArdevalUtil::RefineNotifier>(new recording::DebugRedrawNotifier());
        m_engine.SetRefineNotifier(notifier);
        m_trace = given ? L"SetRefineNotifier(1)" : L"SetRefineNotifier(0)";
        return true;
    }
    case 243:
        m_engine.Refine(ReadBoxes(nullptr));
        m_trace = L"Refine(...)";
        return true;
    case 244:
    {
        std::int32_t delay = 0;
        const std::vector<StockRefinedBox> boxes = ReadBoxes(&delay);
        m_engine.StartRefine(boxes, delay);
        m_trace = L"StartRefine(...)";
        return true;
    }
    case 245:
        m_engine.StopRefine();
        m_trace = L"StopRefine()";
        return true;
    case 246:
    {
        std::int32_t delay = 0;
        m_basic->ReadInt(delay);
        m_engine.StartAutoRefineImpl(delay, {});
        m_trace = misc::qnstring(L"StartAutoRefine(" + std::to_wstring(delay) + L")");
        return true;
    }
    case 247:
        m_engine.UpdateAutoRefineLayout(ReadBoxes(nullptr));
        m_trace = L"UpdateAutoRefineLayout(...)";
        return true;
    case 248:
        m_engine.StopAutoRefine();
        m_trace = L"StopAutoRefine()";
        return true;
    default:
        return DispatchRetiredDrawing(code);
    }
}

bool qnvBinPlayer::DispatchRetiredDrawing(std::uint32_t code)
{
    switch (code)
    {
    case 122:
    case 207:
        m_engine.StartRefine(WholeSpace(), code == 122 ? 0 : 500);
        m_trace = code == 122 ? L"deprecated StartQualityDraw()" : L"deprecated StartQualityDrawDelayed()";
        return true;
    case 208:
        m_engine.StopRefine();
        m_trace = L"deprecated ClearQualityDrawQueue()";
        return true;
    case 150:
    {
        bool enabled = false;
        m_basic->ReadBool(enabled);
        if (enabled)
            m_engine.StartAutoRefineImpl(1000, {});
        else
            m_engine.StopAutoRefine();
        m_trace = enabled ? L"deprecated SetQualityDrawEnabled(1)" : L"deprecated SetQualityDrawEnabled(0)";
        return true;
    }
    case 151:
    {
        std::uint32_t delay = 0;
        m_basic->ReadUInt(delay);
        if (m_engine.IsRefining())
            m_engine.StartAutoRefineImpl(static_cast<std::int32_t>(delay), {});
        m_trace = misc::qnstring((boost::format("deprecated SetQualityDrawStartDelay(%u) - ignored") % delay).str());
        return true;
    }
    case 200:
    {
        Box3 box;
        std::int32_t value = 0;
        {
            misc::qnBIBoostArchive archive(m_raw);
            archive >> box;
            archive >> value;
        }
        m_trace = misc::qnstring((boost::format("deprecated AddQualityDrawBox(..., %d) - ignored") % value).str());
        return true;
    }
    case 201:
    {
        std::int32_t index = 0;
        m_basic->ReadInt(index);
        m_trace = misc::qnstring((boost::format("deprecated RemoveQualityDrawBox(%d) - ignored") % index).str());
        return true;
    }
    case 202:
        m_trace = L"deprecated RemoveQualityDrawBox() - ignored";
        return true;
    case 209:
    case 210:
    {
        Box3 box;
        std::int32_t refine = 0;
        {
            misc::qnBIBoostArchive archive(m_raw);
            archive >> box;
            archive >> refine;
        }
        if (code == 209)
            m_engine.StartRefine(OnceList(box, refine), 0);
        else
            m_engine.Refine(OnceList(box, refine));
        m_trace = misc::qnstring(code == 209 ? L"deprecated ComputeQualityBoxOnce(["
                                             : L"deprecated ComputeQualityBoxOnceAndBlocking([") +
                  GetPointText(box.min) + L"-" + GetPointText(box.max) +
                  misc::qnstring(L"] with refine = " + std::to_wstring(refine) + L")");
        return true;
    }
    case 211:
    {
        Box3 box;
        {
            misc::qnBIBoostArchive archive(m_raw);
            archive >> box;
        }
        m_trace = misc::qnstring(L"deprecated SetQualityOnZoomBox([") + GetPointText(box.min) + L"-" +
                  GetPointText(box.max) + L") - ignored";
        return true;
    }
    default:
        return false;
    }
}
} // namespace Ardeval
