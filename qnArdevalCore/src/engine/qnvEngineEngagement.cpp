// The engine's operations for a caller that follows the cut step by step:
// engagement tracking with its map picture, the caller's cut-step
// interpolators and the comparison of the stock with a stored one.
#include <qnArdevalCore/engine/qnvEngine.h>

#include "engine/qnvEngineLoadStage.h"

#include <qnArdevalCore/comparison/qnvEngagementHandling.h>
#include <qnArdevalCore/comparison/qnvEngagementMapWindow.h>
#include <qnArdevalCore/comparison/qnvWorkpieceTestCompare.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/persistence/qnEnginePersistence.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <qnArdevalUtil/qnvCutInterpolator.h>

#include <misc/qnException.h>

#include <exception>
#include <memory>

namespace Ardeval
{
// Fills the caller's three field scalings and directs the cutting results into the caller's
// vectors. The flags are split into bytes, lowest first: 0x00010100 gives 0, 1, 1, 0 and so
// switches on kinds 2 and 3.
void qnvEngine::SetCuttingResultCallback_And_GetTransformationInfo(ArdevalUtil::qnFieldCoordinateScaling* scalings,
                                                                   std::int32_t flags,
                                                                   std::vector<qnvCuttingResult>* zResults,
                                                                   std::vector<qnvCuttingResult>* yResults,
                                                                   std::vector<qnvCuttingResult>* xResults)
{
    // Byte k of the flags switches element kind k + 1.
    const std::uint8_t kinds[4] = {static_cast<std::uint8_t>(flags & 0xff),
                                   static_cast<std::uint8_t>((flags >> 8) & 0xff),
                                   static_cast<std::uint8_t>((flags >> 16) & 0xff),
                                   static_cast<std::uint8_t>((flags >> 24) & 0xff)};
    auto arguments = [&](std::wostream& out)
    {
        out << L" flags=" << int(kinds[0]) << L"," << int(kinds[1]) << L"," << int(kinds[2]) << L","
            << int(kinds[3]) << L" z=" << (zResults != nullptr) << L" y=" << (yResults != nullptr)
            << L" x=" << (xResults != nullptr);
    };
    auto record = [&](qnvBinRecorder& r)
    { r.SetCuttingResultCallback_And_GetTransformationInfo(kinds, zResults, yResults, xResults); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCuttingResultCallback_And_GetTransformationInfo,
                             MakeCallArguments(arguments), MakeRecordWriter(record));
    // This test and the one for null come before any table is touched, so a refused call leaves
    // the earlier result settings in place.
    if (m_cut->engagementTracking)
        throw misc::qnException(0, misc::qnstring(L"Cannot use SetCuttingResultCallback_And_GetTransformationInfo "
                                                  L"together with StartEngagementTracking!"));
    if (scalings == nullptr)
        misc::ThrowNullPointerAccess();
    // The caller must provide room for three scalings, since elements 0 to 2 are written.
    GetWorkpiece()->GetFieldScaling(scalings[0], scalings[1], scalings[2]);
    // The table takes X, Y, Z: the arguments in reverse.
    SetupCuttingResults(m_cut->cuttingResults, kinds, xResults, yResults, zResults);
    // The collector takes the vectors as Z, Y, X, the table above as X, Y, Z. All three have the
    // same type, so the compiler would not notice a swap.
    m_cut->cuttingResultCollector.SetResultVectors(zResults, yResults, xResults);
}

void qnvEngine::RegisterCuttingResultDebugging(bool enabled)
{
    qnvBinRecorderCallGuard guard(m_recorder);
    m_cut->cuttingResultDebugging.Register(*this, m_parameters->dataModel, enabled);
}

// Resets the table and the collector together, since both were given the caller's vectors;
// clearing one alone would leave the other still set up with them.
void qnvEngine::ClearCuttingResults()
{
    m_cut->cuttingResults = CuttingResultTable();
    m_cut->cuttingResultCollector.SetResultVectors(nullptr, nullptr, nullptr);
}

// Hands out the engine's own collector and not a copy, so changes made through the reference take
// effect at once.
qnvCuttingResultCollector& qnvEngine::GetCuttingResultCollector()
{
    return m_cut->cuttingResultCollector;
}

void qnvEngine::StartEngagementTracking(float precision, float minimumLength, float minimumLengthRing0)
{
    auto arguments = [&](std::wostream& out)
    {
        out << L" precision=" << precision << L" minimumLength=" << minimumLength
            << L" minimumLengthRing0=" << minimumLengthRing0;
    };
    auto record = [&](qnvBinRecorder& r) { r.StartEngagementTracking(precision, minimumLength, minimumLengthRing0); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::StartEngagementTracking, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Without a stock there are no field scalings to work with. The call then ends without an
    // error and leaves the tracking flag as it was.
    if (!HasWorkpiece())
        return;
    ArdevalUtil::qnFieldCoordinateScaling x, y, z;
    m_apWorkpiece->GetFieldScaling(x, y, z);
    m_engagement->StartTracking(x, y, z, precision, minimumLength, minimumLengthRing0);
    // The cutting-result callbacks are refused while this is set.
    m_cut->engagementTracking = m_engagement->IsTracking();
}

void qnvEngine::StopEngagementTracking()
{
    const auto record = [](qnvBinRecorder& r) { r.StopEngagementTracking(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::StopEngagementTracking, {}, MakeRecordWriter(record));
    StopEngagementTrackingLocked();
}

float qnvEngine::GetEngagementPrecision()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetEngagementPrecision);
    return m_engagement->GetPrecision();
}

// The angles are fetched on every call; the map picture is an extra that needs both the debug
// setting and active tracking.
void qnvEngine::GetEngagmentAngles(float& volume, std::vector<EngagementIntervals>& heightAngles,
                                   std::vector<EngagementIntervals>& radiusAngles)
{
    const auto record = [](qnvBinRecorder& r) { r.GetEngagmentAngles(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetEngagmentAngles, {}, MakeRecordWriter(record));
    m_engagement->GetEngagementAngles(volume, heightAngles, radiusAngles);
    if (!qnvEngineDebug::GetInstance()->m_ShowEngagementMaps.value || !m_engagement->IsActive())
        return;
    qnvEngagementMapWindow& window = qnvEngagementMapWindow::GetInstance();
    // The window is shared and created on first need, so a run that never shows the maps does not
    // open one.
    if (!window.IsCreated())
        window.Create(nullptr);
    // Any single sign of engagement updates the picture: a volume of 0 with one height interval
    // still counts. Only when all three are empty is the window hidden, so that it does not go on
    // showing the previous step.
    if (!heightAngles.empty() || !radiusAngles.empty() || volume > 0.0f)
        window.Update(volume, heightAngles, radiusAngles, *m_engagement);
    else
        window.Hide();
}

float qnvEngine::GetCutterDepth()
{
    const auto record = [](qnvBinRecorder& r) { r.GetCutterDepth(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetCutterDepth, {}, MakeRecordWriter(record));
    // Height levels lie one precision apart, so 20 levels at a precision of 0.5 give a depth of
    // 10.
    return m_engagement->GetPrecision() * float(m_engagement->GetHeightLevelCount());
}

// The count returned is the interpolator's own: the number of steps
// GetNextCutStep hands out, 0 for a move of length 0.
std::uint64_t qnvEngine::InitLinearCutStepInterpolation(float step, const Frame& start, const Frame& end)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::InitLinearCutStepInterpolation);
    // A new interpolator replaces the last one, so the steps start again from the beginning, even
    // in the middle of an earlier move.
    m_linearSteps = std::make_unique<ArdevalUtil::qnvLinearCutStepInterpolator>(step, start, end);
    // Makes GetNextCutStep use the linear steps. Set only after the interpolator has been built,
    // so if that throws, the earlier choice still holds. An older arc interpolator stays in memory
    // but is no longer asked.
    m_linearStepsActive = true;
    return std::uint64_t(m_linearSteps->GetStepCount());
}

std::uint64_t qnvEngine::InitArcCutStepInterpolation(float step, const Frame& start, const Frame& end,
                                                     const Point3f& center, const Point3f& normal, float unused)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::InitArcCutStepInterpolation);
    // Despite its name, the last parameter is passed on to the interpolator.
    m_arcSteps = std::make_unique<ArdevalUtil::qnvArcCutStepInterpolator>(step, start, end, center, normal, unused,
                                                                          1.0f);
    m_linearStepsActive = false;
    return std::uint64_t(m_arcSteps->GetStepCount());
}

bool qnvEngine::GetNextCutStep(Frame& stepStart, Frame& stepEnd)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetNextCutStep);
    // Only the kind set up last is asked, even if both exist. Before any set-up the answer is
    // false, and the two frames are left untouched.
    if (m_linearStepsActive)
        return m_linearSteps != nullptr && m_linearSteps->GetNextStep(stepStart, stepEnd);
    return m_arcSteps != nullptr && m_arcSteps->GetNextStep(stepStart, stepEnd);
}

// Reads the other stock from the file into a local stage, so the engine's own stock is not
// replaced. The code is 0 for identical, 1 for within tolerance and 2 for different; the caller's
// result is filled in and returned.
qnvStockCompareResult& qnvEngine::DebugCompareStock(qnvStockCompareResult& result, const misc::qnstring& fileName,
                                                    const ArdevalUtil::DebugCompareStockSettings& options, bool draw)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::DebugCompareStock);
    LoadStage stage;
    try
    {
        const std::unique_ptr<misc::qnBinInputStream> stream = CreateBinInputStreamForFile(fileName);
        ReadStockSection(*stream, stage, false);
    }
    catch (const misc::qnException&)
    {
        throw;
    }
    catch (const std::exception& error)
    {
        // Standard exceptions, such as one for lack of memory, are turned into the library's own
        // type with the method's name added, so a caller has one type to catch for a failed read.
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::qnvEngine::DebugCompareStock", misc::qnstring(std::string(error.what()))));
    }
    // A missing stock on either side is reported in the result, with no exception. It shares code
    // 2 with a real difference, so only the message tells them apart.
    if (!HasWorkpiece() || !stage.stock)
    {
        result.code = 2;
        result.message = L"One stock is null!";
        return result;
    }
    // Cuts still buffered belong to the stock compared.
    if (qnvExtFieldWorkpiece* three = GetExtFieldWorkpiece())
        three->FlushPendingCuts();
    const qnvTestCompare::Result compared =
        draw ? qnvWorkpieceTestCompare::CompareDraw(*m_apWorkpiece, *stage.stock, options)
             : qnvWorkpieceTestCompare::Compare(*m_apWorkpiece, *stage.stock, options);
    if (compared.identical)
    {
        result.code = 0;
        result.message.clear();
    }
    else if (compared.withinTolerance)
    {
        result.code = 1;
        result.message.clear();
    }
    else
    {
        result.code = 2;
        result.message = compared.message;
        QNV_DEBUG_LINE(L"Workpieces are different: " << compared.message);
    }
    return result;
}

// Points into the engine's own cut state: the caller may fill in the set but must not delete it.
NailCallbackSet* qnvEngine::GetCuttingNailCallback() { return &m_cut->nailCallbacks; }
} // namespace Ardeval
