// The engine's targets and gouge/excess operations: they set and query the
// targets, hand tolerances, offset and report settings to the target
// comparison handler and return its lists.
#include <qnArdevalCore/comparison/qnvDrawModeHandler.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/recording/qnvNcLogger.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvEngineCutState.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <mesh/qnTMesh.h>

#include <misc/qnFloatException.h>
#include <misc/qnNullPointer.h>

namespace Ardeval
{
namespace
{
// When m_targetsFinal is set, SetTarget, SetTargets, SetGougeTolerance and SetExcessTolerance
// leave the targets and tolerances alone and report nothing to the caller. Colour, visibility and
// offset calls do not ask this question.
bool TargetsLocked(const qnvParameters& parameters)
{
    return parameters.experimentalSettings.m_targetsFinal;
}

// Every target of the handler holds a mesh.
bool AllTargetsHaveMeshes(const qnvTargetComparisonHandler& handler)
{
    // An empty map passes this test, because the loop never runs. Callers that need at least one
    // target therefore check GetTargets().empty() themselves before calling.
    for (const auto& entry : handler.GetTargets())
    {
        if (entry.second.target.IsNull())
            return false;
        const auto resource = entry.second.target->GetTargetResourcePointer();
        // There are two levels to check: the pointer to the resource, and the mesh pointer held
        // inside it. The first test must come first, as IsNull() is called through that pointer.
        if (resource.Get() == nullptr || resource->IsNull())
            return false;
    }
    return true;
}
} // namespace

// A missing handler goes to ThrowNullPointerAccess here, whereas GetTargets() answers 0 and
// GetTarget() a null mesh in the same state. The reference belongs to the handler, so it must not
// outlive it.
const std::map<std::int32_t, qnvTargetSurface>& qnvEngine::GetTargetSettings() const
{
    if (!m_targetComparisonHandler)
        misc::ThrowNullPointerAccess();
    return m_targetComparisonHandler->GetTargets();
}

// Gives direct write access to the handler's map. Changes made through it pass neither the
// TargetsLocked test nor the recorder, unlike those made through SetTargets.
std::map<std::int32_t, qnvTargetSurface>& qnvEngine::GetTargetSettings()
{
    if (!m_targetComparisonHandler)
        misc::ThrowNullPointerAccess();
    return m_targetComparisonHandler->GetTargets();
}

// Wraps a single mesh in a one-element list and leaves the work to SetTargets. A null mesh gives
// an empty list, which makes SetTargets clear the existing targets without adding one.
std::int32_t qnvEngine::SetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>> mesh, bool tryToCloseBorders)
{
    if (TargetsLocked(*m_parameters))
        return 0;
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTarget);
    TargetList targets;
    if (!mesh.IsNull())
    {
        qnvTargetDescription target;
        target.mesh = mesh;
        // The new target inherits the tolerances read for index -1. They have to be read before
        // SetTargets clears the old targets. Without a handler these getters give -0.1 for gouge
        // and 0.1 for excess.
        target.gougeTolerance = GetGougeTolerance(-1);
        target.excessTolerance = GetExcessTolerance(-1);
        targets.push_back(target);
    }
    return GetPublicInterface()->SetTargets(targets, tryToCloseBorders);
}

std::int32_t qnvEngine::SetTargets(const TargetList& targets, bool tryToCloseBorders)
{
    // The test stands before the call frame, so a locked call is neither framed nor recorded, and
    // its 0 is the same value that a successful call returns.
    if (TargetsLocked(*m_parameters))
        return 0;
    auto arguments = [&](std::wostream& out)
    { out << L" targets=" << targets.size() << L" bTryToCloseBorders=" << (tryToCloseBorders ? 1 : 0); };
    auto record = [&](qnvBinRecorder& r)
    {
        // The recorded call carries only the target list, so the border flag is noted as left out
        // whenever it is set.
        if (tryToCloseBorders)
            qnvBinRecorder::NoteNotRecorded(L"SetTargets", L"bTryToCloseBorders");
        r.SetTargets(targets);
    };
    // The two lambdas capture the parameters by reference and are declared before the frame, so
    // they are destroyed after it. Keep that order when editing, here and in the other recorded
    // methods.
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTargets, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    QNV_LOG_LINE(L"qnvEngine::SetTarget bTryToCloseBorders=" << (tryToCloseBorders ? L"true" : L"false"));
    QNV_DEBUG_LINE(L"Setting targets");
    // Target ids keep six bits: a 65th target would be judged as target 0.
    qnvPendingTargets::CheckTargetCount(targets, "Ardeval::qnvEngine::SetTargets");
    // Each target is logged as a separate entry with its own mesh, tolerances and colour. The
    // border flag is not part of these entries.
    for (const qnvTargetDescription& target : targets)
        m_ncLogger->SetTargets(target.mesh, target.gougeTolerance, target.excessTolerance, target.color);
    // The old targets go first, even when the new list is empty, so an empty list is the way to
    // remove all targets. The count check stands ahead of this, so an exception from it would
    // leave the old targets in place.
    GetPublicInterface()->ClearTargets();
    if (!targets.empty())
        m_pendingTargets->SetTargets(targets, tryToCloseBorders);
    return 0;
}

void qnvEngine::GetTarget(misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh, std::int32_t index)
{
    // The output is reset before any test, so each early return leaves the caller with a null
    // pointer rather than the mesh passed in.
    mesh = misc::qnAutoPointer<cadcam::qnTMesh<float>>();
    if (!m_targetComparisonHandler)
        return;
    const auto& targets = m_targetComparisonHandler->GetTargets();
    // Here -1 means the first entry, which in this map is the lowest id, not all targets as in
    // SetTargetColor. With ids 2 and 5, -1 yields target 2, and 3 yields a null mesh.
    const auto found = index == -1 ? targets.begin() : targets.find(index);
    if (found == targets.end() || found->second.target.IsNull())
        return;
    const auto resource = found->second.target->GetTargetResourcePointer();
    if (resource.Get() != nullptr)
        mesh = *resource;
}

std::int64_t qnvEngine::GetTargets()
{
    return m_targetComparisonHandler ? static_cast<std::int64_t>(m_targetComparisonHandler->GetTargets().size()) : 0;
}

std::int32_t qnvEngine::SetTargetVisibility(bool visible, std::int32_t index)
{
    auto arguments = [&](std::wostream& out) { out << L" visible=" << (visible ? 1 : 0); };
    // Only the flag is recorded: replay applies it to all targets.
    const auto record = [&](qnvBinRecorder& r) { r.SetTargetVisibility(visible); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTargetVisibility, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Flag 64 is the tool's: it is not a target index.
    if (index >= -1 && index < qnvParameters::kTargetFlagCount)
        m_parameters->SetVisibilityFlag(index, visible);
    return 0;
}

void qnvEngine::SetTargetColor(float red, float green, float blue, float alpha, std::int32_t index)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetTargetColor);
    if (!m_targetComparisonHandler)
        return;
    if (index == -1)
    {
        // The ids are copied first, so no iterator into the handler's map is held while the nested
        // calls run. Each nested call names one id and goes through the public interface.
        std::vector<std::int32_t> ids;
        for (const auto& entry : m_targetComparisonHandler->GetTargets())
            ids.push_back(entry.first);
        for (const std::int32_t id : ids)
            GetPublicInterface()->SetTargetColor(red, green, blue, alpha, id);
        return;
    }
    const auto& targets = m_targetComparisonHandler->GetTargets();
    const auto found = targets.find(index);
    if (found == targets.end())
        return;
    const float rgba[4] = {red, green, blue, alpha};
    const std::uint32_t packed = qnvPendingTargets::PackColor(rgba);
    // Colours are compared in packed form, so float values that pack to the same 32 bits count as
    // unchanged and the handler is not called.
    if (packed != found->second.color)
        m_targetComparisonHandler->SetTargetColor(packed, index);
}

// Runs the deviation calculation only if there are a workpiece, a handler and at least one target,
// and each target has a mesh. Otherwise it skips the calculation without an error. A cancel can
// arrive as an exception or as the progress handler's aborted flag, and both ways end at the
// CheckAbort call below.
void qnvEngine::CalculateGougeExcess()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::CalculateGougeExcess);
    QNV_DEBUG_LINE(L"Begin -  qnvEngine::CalculateGougeExcess()");
    // The order of the tests matters: the handler is checked before it is used, and the empty test
    // is needed because AllTargetsHaveMeshes is true for no targets.
    if (HasWorkpiece() && m_targetComparisonHandler && !m_targetComparisonHandler->GetTargets().empty() &&
        AllTargetsHaveMeshes(*m_targetComparisonHandler))
    {
        try
        {
            if (m_progressHandler != nullptr)
                m_progressHandler->SetJobType(5);
            m_targetComparisonHandler->CalculateDeviations(*m_apWorkpiece, *m_simulationList, m_progressHandler);
            // The 3-axis pass returns from a cancel: it is a cancel all the same.
            if (m_progressHandler != nullptr && m_progressHandler->IsAborted())
                QNV_DEBUG_LINE(L"qnvEngine::CalculateGougeExcess() - user requested abort");
            else
                QNV_DEBUG_LINE(L"qnvEngine::CalculateGougeExcess() - Done");
        }
        catch (const qnAbortedOperationException&)
        {
            QNV_DEBUG_LINE(L"qnvEngine::CalculateGougeExcess() - user requested abort");
        }
    }
    // Reached on all paths that do not throw, including when the calculation was skipped.
    frame.CheckAbort();
}

// Answers 0 without a handler, while SetDeviationOffset calls ThrowNullPointerAccess in that
// state.
float qnvEngine::GetDeviationOffset()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetDeviationOffset);
    return m_targetComparisonHandler ? m_targetComparisonHandler->GetDeviationOffset() : 0.0f;
}

void qnvEngine::PrepareComparerForStock(qnvWorkpiece& stock)
{
    if (!m_targetComparisonHandler)
        misc::ThrowNullPointerAccess();
    m_targetComparisonHandler->PrepareWorkpiece(stock);
}

void qnvEngine::SetDeviationOffset(float offset)
{
    auto arguments = [&](std::wostream& out) { out << L" offset=" << offset; };
    const auto record = [&](qnvBinRecorder& r) { r.SetDeviationOffset(offset); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetDeviationOffset, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    if (!m_targetComparisonHandler)
        misc::ThrowNullPointerAccess();
    // A NaN differs from everything.
    if (!(offset == m_targetComparisonHandler->GetDeviationOffset()) && m_drawModeHandler->currentWorkpieceDrawMode == 13)
        m_parameters->GetDrawModeState(2);
    // The handler receives the offset even if it is unchanged; the comparison above decides only
    // the draw mode step.
    m_targetComparisonHandler->SetDeviationOffset(offset);
}

// The fallback without a handler is negative, while the one for excess is positive: gouge and
// excess tolerances lie on opposite sides of zero by default.
float qnvEngine::GetGougeTolerance(std::int32_t index)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetGougeTolerance);
    return m_targetComparisonHandler ? m_targetComparisonHandler->GetGougeTolerance(index) : -0.1f;
}

void qnvEngine::SetGougeTolerance(float tolerance, std::int32_t index)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetGougeTolerance);
    // With locked targets or no handler the value is dropped silently, so a caller that must know
    // reads it back with GetGougeTolerance.
    if (!TargetsLocked(*m_parameters) && m_targetComparisonHandler)
        m_targetComparisonHandler->SetGougeTolerance(tolerance, index);
}

float qnvEngine::GetExcessTolerance(std::int32_t index)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetExcessTolerance);
    return m_targetComparisonHandler ? m_targetComparisonHandler->GetExcessTolerance(index) : 0.1f;
}

void qnvEngine::SetExcessTolerance(float tolerance, std::int32_t index)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetExcessTolerance);
    if (!TargetsLocked(*m_parameters) && m_targetComparisonHandler)
        m_targetComparisonHandler->SetExcessTolerance(tolerance, index);
}

void qnvEngine::SetShowGougeLabels(bool show)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetShowGougeLabels);
    m_showGougeLabels = show;
}

void qnvEngine::SetShowExcessLabels(bool show)
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetShowExcessLabels);
    m_showExcessLabels = show;
}

void qnvEngine::EnableZGouge(bool enable)
{
    auto arguments = [&](std::wostream& out) { out << L" enable=" << (enable ? 1 : 0); };
    auto record = [&](qnvBinRecorder& r) { r.EnableZGouge(enable); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::EnableZGouge, MakeCallArguments(arguments), MakeRecordWriter(record));
    m_parameters->zGougeEnabled = enable;
}

bool qnvEngine::IsZGougeEnabled()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::IsZGougeEnabled);
    return m_parameters->zGougeEnabled;
}

void qnvEngine::SetMaxGougeExcessReportSize(std::int32_t size)
{
    auto arguments = [&](std::wostream& out) { out << L" size=" << size; };
    auto record = [&](qnvBinRecorder& r) { r.SetMaxGougeExcessReportSize(size); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetMaxGougeExcessReportSize, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // Zero is accepted, while a negative size keeps the previous limit. The frame is given the
    // argument before this test, whether or not the size is then stored.
    if (size >= 0)
        m_parameters->maxGougeExcessReportSize = size;
}

std::int32_t qnvEngine::GetMaxGougeExcessReportSize()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetMaxGougeExcessReportSize);
    return m_parameters->maxGougeExcessReportSize;
}

void qnvEngine::SetGougeReportMode(std::int32_t mode)
{
    auto arguments = [&](std::wostream& out) { out << L" mode=" << mode; };
    auto record = [&](qnvBinRecorder& r) { r.SetGougeReportMode(mode); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetGougeReportMode, MakeCallArguments(arguments), MakeRecordWriter(record));
    // The mode is stored without a range check and reaches the handler only when a list is next
    // requested, through CopyReportSettings.
    m_parameters->gougeReportMode = mode;
}

std::int32_t qnvEngine::GetGougeReportMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetGougeReportMode);
    return m_parameters->gougeReportMode;
}

void qnvEngine::SetExcessReportMode(std::int32_t mode)
{
    auto arguments = [&](std::wostream& out) { out << L" mode=" << mode; };
    auto record = [&](qnvBinRecorder& r) { r.SetExcessReportMode(mode); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetExcessReportMode, MakeCallArguments(arguments), MakeRecordWriter(record));
    m_parameters->excessReportMode = mode;
}

std::int32_t qnvEngine::GetExcessReportMode()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetExcessReportMode);
    return m_parameters->excessReportMode;
}

namespace
{
// Brings the handler up to date just before a list is built, since the setters change only
// m_parameters. One size serves both lists: a setting of 500 limits gouges to 500 and excesses to
// 500.
void CopyReportSettings(const qnvParameters& parameters, qnvTargetComparisonHandler& handler)
{
    handler.maxGougeReportSize = parameters.maxGougeExcessReportSize;
    handler.maxExcessReportSize = parameters.maxGougeExcessReportSize;
    handler.gougeReportMode = parameters.gougeReportMode;
    handler.excessReportMode = parameters.excessReportMode;
}

bool ListsAnswerEmpty(const misc::qnAutoPointer<qnvTargetComparisonHandler>& handler)
{
    // The debug switch empties the excess list too, despite its name. The null test must stay
    // ahead of the two that use the handler.
    return qnvEngineDebug::GetInstance()->m_DisableGougeReport.value || !handler ||
           handler->GetTargets().empty() || !AllTargetsHaveMeshes(*handler);
}
} // namespace

qnvEngine::GougeReportList& qnvEngine::GetGougeList(GougeReportList& list)
{
    const qnFloatExceptionGuard guard(m_floatingPointExceptions);
    if (ListsAnswerEmpty(m_targetComparisonHandler))
    {
        // The caller's list is emptied, so results of an earlier request cannot be taken for
        // current ones.
        list.clear();
        return list;
    }
    CopyReportSettings(*m_parameters, *m_targetComparisonHandler);
    list = m_targetComparisonHandler->GetGougeList(*GetWorkpiece(), *m_simulationList, m_progressHandler);
    return list;
}

std::int32_t qnvEngine::GetGougeList(float threshold, GougeReportList& list)
{
    auto arguments = [&](std::wostream& out) { out << L" threshold=" << threshold; };
    auto record = [&](qnvBinRecorder& r) { r.GetGougeList(threshold); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::GetGougeList, MakeCallArguments(arguments), MakeRecordWriter(record));
    if (!m_targetComparisonHandler)
        misc::ThrowNullPointerAccess();
    // The deviation offset is taken off the threshold before it is stored: threshold -0.2 with
    // offset 0.1 sets -0.3. The tolerance is not restored afterwards, so it also applies to later
    // requests.
    m_targetComparisonHandler->SetGougeTolerance(threshold - m_targetComparisonHandler->GetDeviationOffset(), -1);
    CopyReportSettings(*m_parameters, *m_targetComparisonHandler);
    list = m_targetComparisonHandler->GetGougeList(*GetWorkpiece(), *m_simulationList, m_progressHandler);
    return 0;
}

qnvEngine::GougeReportList& qnvEngine::GetExcessList(GougeReportList& list)
{
    const qnFloatExceptionGuard guard(m_floatingPointExceptions);
    if (ListsAnswerEmpty(m_targetComparisonHandler))
    {
        list.clear();
        return list;
    }
    CopyReportSettings(*m_parameters, *m_targetComparisonHandler);
    list = m_targetComparisonHandler->GetExcessList(*GetWorkpiece(), *m_simulationList, m_progressHandler);
    return list;
}

std::int32_t qnvEngine::GetExcessList(float threshold, GougeReportList& list)
{
    if (!m_targetComparisonHandler)
        misc::ThrowNullPointerAccess();
    CopyReportSettings(*m_parameters, *m_targetComparisonHandler);
    // Must precede the list request, which works with the stored tolerance. Threshold 0.3 with
    // offset 0.05 stores 0.25, and this stays in force after the call.
    m_targetComparisonHandler->SetExcessTolerance(threshold - m_targetComparisonHandler->GetDeviationOffset(), -1);
    // A local list takes the result, so if the request throws, the caller's list keeps its old
    // content. The call goes through the overload without a threshold, so its empty-list
    // conditions apply here as well.
    GougeReportList result;
    GetPublicInterface()->GetExcessList(result);
    list = std::move(result);
    return 0;
}

float qnvEngine::GetTolerance()
{
    return GetCuttingTolerance();
}

void qnvEngine::SetTolerance(float tolerance)
{
    // Forwards to SetCuttingTolerance, whose frame handles the recording, so this method opens
    // none of its own.
    GetPublicInterface()->SetCuttingTolerance(tolerance);
}

void qnvEngine::SetCuttingTolerance(float tolerance)
{
    auto arguments = [&](std::wostream& out) { out << L" tol=" << tolerance; };
    auto record = [&](qnvBinRecorder& r) { r.SetCuttingTolerance(tolerance); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetCuttingTolerance, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    m_parameters->cuttingTolerance = tolerance;
    QNV_LOG_LINE(L"qnvEngine::SetCuttingTolerance tol=" << tolerance);
}
} // namespace Ardeval
