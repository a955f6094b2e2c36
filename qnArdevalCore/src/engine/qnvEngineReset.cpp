// Reset, the rebuild of the initial stock and the workpiece backup: the
// backup is the very stock the engine was cutting, kept aside while the
// engine works on a fresh copy of the initial stock.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvDataModelFactories.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
// Marks a box as unset by turning it inside out: 3e38 in the minimum and -3e38 in the maximum. The
// value is finite and still fits a float, and no point can lie inside such a box.
constexpr float kResetUnset = 3e38f;

// The six floats hold the minimum x, y, z and then the maximum x, y, z. An unset box is passed on
// inside out, without a check.
qnvWorkpiece::Box ResetToBox(const float box[6])
{
    qnvWorkpiece::Box result;
    result.min = qnvWorkpiece::Point(box[0], box[1], box[2]);
    result.max = qnvWorkpiece::Point(box[3], box[4], box[5]);
    return result;
}

// Exact comparison works because the mark is assigned, not computed. A box with even one other
// value counts as set.
bool IsEmptyBox(const float box[6])
{
    return box[0] == kResetUnset && box[1] == kResetUnset && box[2] == kResetUnset && box[3] == -kResetUnset &&
           box[4] == -kResetUnset && box[5] == -kResetUnset;
}

// The borders belong to the box: with 0 to 10 on an axis, 10 is inside. A NaN coordinate is
// outside.
bool Contains(const float box[6], const qnvWorkpiece::Point& p)
{
    return box[0] <= p.x && p.x <= box[3] && box[1] <= p.y && p.y <= box[4] && box[2] <= p.z && p.z <= box[5];
}
} // namespace

// Clears the collision results and the additive workspace before the general engine reset. Unlike
// ResetToInitialStock, it does not set the initial stock again.
void qnvEngine::Reset()
{
    auto record = [&](qnvBinRecorder& r) { r.Reset(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::Reset, qnvCallArguments(),
                             MakeRecordWriter(record));
    misc::qnTxtOutputStreamPtr& log = GetLog();
    log.WriteText(L"qnvEngine::SetReset");
    log.WriteString(misc::TxtLineEnd());
    frame.CloseRecorderGuard();
    m_meshCollisionChecker->Reset();
    m_lastCollisionRecords.clear();
    // Writes the inside-out form, with the positive mark in the first three values and the
    // negative one in the last three.
    std::fill(m_additiveWorkspace, m_additiveWorkspace + 3, kResetUnset);
    std::fill(m_additiveWorkspace + 3, m_additiveWorkspace + 6, -kResetUnset);
    ResetEngineState();
}

// Sets the kept initial geometry again with its tolerance and the current additive workspace.
// Without a kept geometry only the engine state is reset, and the change counter still rises.
void qnvEngine::ResetToInitialStock()
{
    auto record = [&](qnvBinRecorder& r) { r.ResetToInitialStock(); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ResetToInitialStock, qnvCallArguments(),
                             MakeRecordWriter(record));
    ResetEngineState();
    if (m_initialGeometry)
    {
        // SetStock replaces the kept geometry with its own clone.
        const misc::qnAutoPointer<qnvInitStockGeometry> clone = m_initialGeometry->Clone();
        const float* additive = m_additiveWorkspace;
        SetStock(*clone, m_initialGeometryTolerance, Point3(additive[0], additive[1], additive[2]),
                 Point3(additive[3], additive[4], additive[5]));
    }
    ++m_stockChangeCounter;
}

// Does nothing without a stock and refuses a second backup, which would lose the first. No field
// is copied: the cut stock itself moves to m_backup.
void qnvEngine::CreateWorkpieceBackup()
{
    if (!HasWorkpiece())
        return;
    if (m_backup)
        throw misc::qnException(0, misc::qnstring(L"Velmor: Backup of workpiece already exists!"));
    // For a moment both holders share one stock. The next call redirects m_apWorkpiece and reads
    // its model through m_backup.
    m_backup = m_apWorkpiece;
    try
    {
        CreateFreshStockLike(m_apWorkpiece, m_backup);
    }
    catch (...)
    {
        // The cut stock stays current rather than a half-built copy.
        m_apWorkpiece = m_backup;
        // Cleared only after m_apWorkpiece holds the cut stock again; in the other order the last
        // holder of it could be lost.
        m_backup.Reset();
        throw;
    }
}

// Builds an uncut stock from the model's initial geometry and tolerance, but with the engine's
// present data model, precision and areas. The model must be a separate holder, since stockHolder
// is overwritten before the model is read.
void qnvEngine::CreateFreshStockLike(WorkpieceHolder& stockHolder, const WorkpieceHolder& model)
{
    qnvWorkpiece& m = *model;
    stockHolder = Ardeval::CreateWorkpieceForDataModel(m_parameters->dataModel);
    qnvWorkpiece& fresh = *stockHolder;
    fresh.SetEngineSharedData(m_parameters->GetVertexDataVisualizer());
    fresh.SetProgressHandler(m.GetProgressHandler());
    fresh.SetOwner(m.GetOwner());
    auto* freshExt = dynamic_cast<qnvExtFieldWorkpiece*>(&fresh);
    auto* modelExt = dynamic_cast<qnvExtFieldWorkpiece*>(&m);
    // The data model may have changed since the model stock was made, so these settings are
    // carried over only if both stocks are of this type.
    if (freshExt != nullptr && modelExt != nullptr)
    {
        freshExt->GetTurningSpindleState().UpdateRotaryAxis(modelExt->GetTurningSpindleState().rotaryAxis,
                                                            *freshExt);
        freshExt->SetCheckStock(modelExt->GetCheckStock());
        freshExt->SetSecondSwitch(modelExt->GetSecondSwitch());
        freshExt->SetSmoothing(modelExt->GetSmoothing());
    }
    // Comes last, so that the owner, the progress handler and the copied settings are in place
    // when the field is built.
    fresh.InitializeFromGeometry(*m.GetInitialGeometry(), m.GetTolerance(), ResetToBox(m_constrainArea),
                                 m_parameters->precision, ResetToBox(m_additiveWorkspace));
    ++m_stockChangeCounter;
}

// An unset area accepts any stock; otherwise both corners must lie inside it, which covers the
// whole box. The precision must be exactly equal: a backup made at 0.1 is refused while the engine
// is set to 0.02.
bool qnvEngine::BackupMatchesConstraints(const WorkpieceHolder& backup) const
{
    if (!IsEmptyBox(m_constrainArea) && (!Contains(m_constrainArea, backup->GetWorldBoxMin()) ||
                                         !Contains(m_constrainArea, backup->GetWorldBoxMax())))
        return false;
    return backup->GetRequestedPrecision() == m_parameters->precision;
}

// Both checks come before the swap, so a refusal leaves the current stock and the backup as they
// were.
void qnvEngine::RestoreWorkpieceBackup()
{
    if (!HasWorkpiece())
        return;
    if (!m_backup)
        throw misc::qnException(0, misc::qnstring(L"Velmor: Backup of workpiece does not exists!"));
    if (!BackupMatchesConstraints(m_backup))
        throw misc::qnException(0, misc::qnstring(L"Velmor: Workpiece and engine constraints mismatch!"));
    // Keeps the replaced stock alive past the swap. A count of 1 then means that no one else holds
    // it, so its nails can be given up.
    const WorkpieceHolder left = m_apWorkpiece;
    m_apWorkpiece = m_backup;
    m_backup.Reset();
    // The way back from a zoom waits for no page of the zoomed stock to be
    // returned to the system.
    if (left.GetRefCount() == 1)
        ReleaseNailsInBackground(*left);
}

// The engine keeps ownership; the pointer is valid until ReplaceMeshCollisionChecker destroys the
// checker.
const qnvMeshCollisionChecker* qnvEngine::GetMeshCollisionChecker() const
{
    return m_meshCollisionChecker.get();
}

qnvMeshCollisionChecker* qnvEngine::GetMeshCollisionChecker()
{
    return m_meshCollisionChecker.get();
}

// Takes ownership and destroys the previous checker. Reset uses the checker without a null test,
// so a real one must be in place by then.
void qnvEngine::ReplaceMeshCollisionChecker(std::unique_ptr<qnvMeshCollisionChecker> checker)
{
    m_meshCollisionChecker = std::move(checker);
}

// Rebuilds the same stock object in place, where CreateFreshStockLike makes a new one. Its cuts
// are gone afterwards for every holder of it.
void qnvEngine::ReinitializeStock()
{
    if (!m_apWorkpiece)
        return;
    const WorkpieceHolder stock = m_apWorkpiece;
    stock->SetProgressHandler(m_progressHandler);
    stock->InitializeFromGeometry(*stock->GetInitialGeometry(), stock->GetTolerance(), ResetToBox(m_constrainArea),
                                  m_parameters->precision, ResetToBox(m_additiveWorkspace));
    // The render instance was laid over the old field.
    if (auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(stock.Get()))
        three->GetRenderManager().RebuildSubVolumes();
    ++m_stockChangeCounter;
}
} // namespace Ardeval
