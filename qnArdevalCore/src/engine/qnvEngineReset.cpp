// Reset, the rebuild of the initial stock and the workpiece backup: the
// backup is the very stock the engine was cutting, kept aside while the
// engine works on a fresh copy of the initial stock.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/collision/qnvMeshCollisionChecker.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <misc/qnException.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
constexpr float kUnset = 3e38f;

qnvWorkpiece::Box ToBox(const float box[6])
{
    qnvWorkpiece::Box result;
    result.min = qnvWorkpiece::Point(box[0], box[1], box[2]);
    result.max = qnvWorkpiece::Point(box[3], box[4], box[5]);
    return result;
}

bool IsEmptyBox(const float box[6])
{
    return box[0] == kUnset && box[1] == kUnset && box[2] == kUnset && box[3] == -kUnset &&
           box[4] == -kUnset && box[5] == -kUnset;
}

bool Contains(const float box[6], const qnvWorkpiece::Point& p)
{
    return box[0] <= p.x && p.x <= box[3] && box[1] <= p.y && p.y <= box[4] && box[2] <= p.z && p.z <= box[5];
}

// A new, uninitialised stock of the model's kind.
qnvEngine::WorkpieceHolder CreateStockLike(const qnvWorkpiece& model)
{
    if (dynamic_cast<const qnvExtFieldWorkpiece*>(&model) != nullptr)
        return qnvEngine::WorkpieceHolder(new qnvExtFieldWorkpiece());
    return qnvEngine::WorkpieceHolder(new qnvFieldWorkpiece());
}
} // namespace

void qnvEngine::Reset()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::Reset);
    misc::qnTxtOutputStreamPtr& log = GetLog();
    log.WriteText(L"qnvEngine::SetReset");
    log.WriteString(misc::TxtLineEnd());
    frame.CloseRecorderGuard();
    m_meshCollisionChecker->Reset();
    m_lastCollisionRecords.clear();
    std::fill(m_additiveWorkspace, m_additiveWorkspace + 3, kUnset);
    std::fill(m_additiveWorkspace + 3, m_additiveWorkspace + 6, -kUnset);
    ResetEngineState();
}

void qnvEngine::ResetToInitialStock()
{
    qnvEngineCallFrame frame(*this, qnvEngineOperation::ResetToInitialStock);
    ResetEngineState();
    ++m_stockChangeCounter;
}

void qnvEngine::CreateWorkpieceBackup()
{
    if (!HasWorkpiece())
        return;
    if (m_backup)
        throw misc::qnException(0, misc::qnstring(L"Velmor: Backup of workpiece already exists!"));
    m_backup = m_apWorkpiece;
    try
    {
        CreateFreshStockLike(m_apWorkpiece, m_backup);
    }
    catch (...)
    {
        // The cut stock stays current rather than a half-built copy.
        m_apWorkpiece = m_backup;
        m_backup.Reset();
        throw;
    }
}

void qnvEngine::CreateFreshStockLike(WorkpieceHolder& stockHolder, const WorkpieceHolder& model)
{
    const qnvWorkpiece& m = *model;
    stockHolder = CreateStockLike(m);
    qnvWorkpiece& fresh = *stockHolder;
    fresh.SetEngineSharedData(m.GetEngineSharedData());
    fresh.SetProgressHandler(m.GetProgressHandler());
    fresh.InitializeFromGeometry(*m.GetInitialGeometry(), m.GetTolerance(), ToBox(m_constrainArea),
                                 GetCurrentPrecision(), ToBox(m_additiveWorkspace));
    ++m_stockChangeCounter;
}

bool qnvEngine::BackupMatchesConstraints(const WorkpieceHolder& backup) const
{
    if (!IsEmptyBox(m_constrainArea) && (!Contains(m_constrainArea, backup->GetWorldBoxMin()) ||
                                         !Contains(m_constrainArea, backup->GetWorldBoxMax())))
        return false;
    return backup->GetRequestedPrecision() == GetCurrentPrecision();
}

void qnvEngine::RestoreWorkpieceBackup()
{
    if (!HasWorkpiece())
        return;
    if (!m_backup)
        throw misc::qnException(0, misc::qnstring(L"Velmor: Backup of workpiece does not exists!"));
    if (!BackupMatchesConstraints(m_backup))
        throw misc::qnException(0, misc::qnstring(L"Velmor: Workpiece and engine constraints mismatch!"));
    m_apWorkpiece = m_backup;
    m_backup.Reset();
}

const qnvMeshCollisionChecker* qnvEngine::GetMeshCollisionChecker() const
{
    return m_meshCollisionChecker.get();
}

qnvMeshCollisionChecker* qnvEngine::GetMeshCollisionChecker()
{
    return m_meshCollisionChecker.get();
}

void qnvEngine::ReplaceMeshCollisionChecker(std::unique_ptr<qnvMeshCollisionChecker> checker)
{
    m_meshCollisionChecker = std::move(checker);
}
} // namespace Ardeval
