/*
 * Zooms the simulated stock into a smaller box at a finer precision and back again. m_zoomBoxes
 * holds one box per level, with the full stock at index 0, plus a pending box at index
 * m_levelCount. Corners are first stored as pending; IncreaseZoom derives a precision for them and
 * calls ApplyZoom, which sets precision and constrain box, exchanges the stock and resimulates the
 * moves. While zoomed, the full stock waits as the engine's backup, and DecreaseZoom restores it
 * without simulating. A completed zoom leaves at most two levels, so zooming a zoomed stock
 * replaces its box.
 */
#include <qnArdevalCore/rendering/qnvZooming.h>

#include <qnArdevalCore/chunks/qnvChunkOperations.h>
#include <qnArdevalCore/chunks/qnvWorkpieceZoomVisitor.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngine.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/engine/qnvEngineStandIns.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvHeightFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvTurningSpindleState.h>
#include <qnArdevalCore/stock/qnvBackgroundRelease.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>
#include <qnArdevalCore/turning/qnvUpdatedRotationalFieldInstance.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Ardeval
{
namespace
{
using Point = cadcam::qnTPoint3d<float>;
using Box = qnvMeasurementZoomBox;

const Point kUnsetPoint(Box::kUnset, Box::kUnset, Box::kUnset);

// All three components must equal kUnset; a real point that shares one of them still counts as
// set.
bool IsUnset(const Point& p)
{
    return p.x == kUnsetPoint.x && p.y == kUnsetPoint.y && p.z == kUnsetPoint.z;
}

bool SameCorners(const Box& a, const Box& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.leftBottom[k] != b.leftBottom[k] || a.rightTop[k] != b.rightTop[k])
            return false;
    return true;
}

// The tolerance holds per component, not as a distance. Through the negated <= a NaN corner counts
// as different.
bool CornersWithin(const Box& a, const Box& b, float tolerance)
{
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(a.leftBottom[k] - b.leftBottom[k]) <= tolerance) ||
            !(std::fabs(a.rightTop[k] - b.rightTop[k]) <= tolerance))
            return false;
    return true;
}

// Expects sorted corners, since a reversed axis gives a negative length and loses to the initial
// 0. From (0,0,0) to (10,4,2) the result is 10.
float LargestExtent(const Box& box)
{
    float largest = 0.0f;
    for (int k = 0; k < 3; ++k)
        largest = std::max(largest, box.rightTop[k] - box.leftBottom[k]);
    return largest;
}

cadcam::qn3dBoundingBox<float> Spanned(const Box& box)
{
    cadcam::qn3dBoundingBox<float> result;
    for (int k = 0; k < 3; ++k)
    {
        result.min[k] = std::min(box.leftBottom[k], box.rightTop[k]);
        result.max[k] = std::max(box.leftBottom[k], box.rightTop[k]);
    }
    return result;
}

const misc::qnstring kZoomBoxGroup(L"ZoomBox");

// Double dispatch, because the two stock types reach their render groups differently. With the
// turning spindle on, an ext-field stock changes its rotational field instance; otherwise the
// request is queued at the render manager.
class StockDispatcher final : public qnvWorkpieceVisitor
{
public:
    explicit StockDispatcher(bool visible) : m_visible(visible) {}
    void Visit(qnvExtFieldWorkpiece& stock) override
    {
        if (stock.GetTurningSpindleState().IsOn())
            stock.GetRotationalFieldInstance().SetRenderGroupsVisible(m_visible);
        else
            stock.GetRenderManager().QueueGroupVisibility(m_visible);
    }
    void Visit(qnvFieldWorkpiece& stock) override { stock.GetRenderManager().QueueGroupVisibility(m_visible); }

private:
    bool m_visible;
};

qnvTargetComparisonHandler& ComparisonHandler(qnvEngineInterface& engine)
{
    misc::qnAutoPointer<qnvTargetComparisonHandler>& handler = engine.GetTargetComparisonHandler();
    if (!handler)
        misc::ThrowNullPointerAccess();
    return *handler;
}
} // namespace

qnvZooming::qnvZooming(qnvEngineInterface& engine) : m_engine(engine)
{
    Reset();
}

void qnvZooming::CountChange()
{
    ++*m_engine.GetStockChangeCounter();
}

void qnvZooming::SetConstrainBox(const Box& box)
{
    const float lo[3] = {box.leftBottom.x, box.leftBottom.y, box.leftBottom.z};
    const float hi[3] = {box.rightTop.x, box.rightTop.y, box.rightTop.z};
    m_engine.SetConstrainBox(true, lo, hi);
}

// From a zoomed state this puts back the precision of level 0 but drops the backup, where
// DecreaseZoom would restore it. Two empty boxes remain, level 0 and the pending one, because
// other methods read m_zoomBoxes[m_levelCount].
void qnvZooming::Reset()
{
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    m_engine.SetConstrainBox(false, zero, zero);
    if (m_levelCount > 1)
    {
        m_engine.GetParameters()->SetPrecision(m_zoomBoxes[0].precision);
        if (m_engine.HasWorkpiece())
        {
            if (!m_engine.GetStockHolder())
                misc::ThrowNullPointerAccess();
            m_engine.GetStockHolder()->ResetWorldBox();
        }
        m_engine.DropWorkpieceBackup();
    }
    m_zoomBoxes.assign(2, Box());
    m_levelCount = 1;
    CountChange();
    m_resetComparisonOnReturn = true;
}

// Prefers the backup, so points picked while zoomed are still taken against the full stock. Throws
// when the chosen holder is empty.
qnvWorkpiece& qnvZooming::PickStock()
{
    qnvWorkpiece* stock =
        m_engine.HasWorkpieceBackup() ? m_engine.GetWorkpieceBackupHolder().Get() : m_engine.GetStockHolder().Get();
    if (stock == nullptr)
        misc::ThrowNullPointerAccess();
    return *stock;
}

// The first call sets leftBottom and returns. The second sets rightTop and, like further calls,
// passes the point and the pending box to the visitor if there is a workpiece.
void qnvZooming::SetZoomPoint(const Point& point)
{
    Box& pending = m_zoomBoxes[m_levelCount];
    if (IsUnset(pending.leftBottom))
    {
        pending.leftBottom = point;
        return;
    }
    if (IsUnset(pending.rightTop))
        pending.rightTop = point;
    if (!m_engine.HasWorkpiece())
        return;
    WorkpieceZoomVisitor<Point> visitor(&point, &pending);
    PickStock().Accept(visitor);
}

void qnvZooming::SetZoomBox(const Point& leftBottom, const Point& rightTop)
{
    Box& pending = m_zoomBoxes[m_levelCount];
    pending.leftBottom = leftBottom;
    pending.rightTop = rightTop;
}

bool qnvZooming::SetZoomBoxToVisibleStock()
{
    if (!m_engine.HasWorkpiece())
        return false;
    const misc::qnAutoPointer<qnvWorkpiece> stock =
        m_engine.HasWorkpieceBackup() ? m_engine.GetWorkpieceBackupHolder() : m_engine.GetStockHolder();
    if (!stock)
        return false;
    misc::qnAutoPointer<qnv3DOutput>& output = m_engine.GetSceneOutputHolder();
    if (!output)
        misc::ThrowNullPointerAccess();
    const cadcam::qn3dBoundingBox<float> visible = output->GetVisibleStockBox(*stock, false);
    // An inverted box, min 3e38 and max -3e38, encloses nothing. A box shrunk to one point is
    // refused too, while one that is flat in one or two axes passes.
    const bool empty = visible.min.x == 3e38f && visible.min.y == 3e38f && visible.min.z == 3e38f &&
                       visible.max.x == -3e38f && visible.max.y == -3e38f && visible.max.z == -3e38f;
    if (empty || (visible.min.x == visible.max.x && visible.min.y == visible.max.y && visible.min.z == visible.max.z))
        return false;
    WorkpieceZoomVisitor<cadcam::qn3dBoundingBox<float>> visitor(&visible, &m_zoomBoxes[m_levelCount]);
    stock->Accept(visitor);
    CountChange();
    return true;
}

// Makes the pending box the active zoom. Levels, precision and stock change only after the box has
// passed its checks. A box with the exact corners of level 0 is taken as a request to zoom out.
void qnvZooming::IncreaseZoom()
{
    // A stock left on the way (an aborted zoom) is freed after the zoom's own work.
    const qnvBackgroundRelease::Batch afterwards;
    QNV_DEBUG_LINE(L"qnvZooming::IncreaseZoom() - Begin");
    if (!m_engine.HasWorkpiece())
        return;
    const std::size_t pendingIndex = m_levelCount;
    if (SameCorners(m_zoomBoxes[pendingIndex], m_zoomBoxes[0]))
    {
        DecreaseZoom();
        return;
    }
    // A comparison that is up to date on leaving the full stock can be kept on return;
    // RefreshAfterZoomChange reads this flag.
    if (m_levelCount == 1 && !ComparisonHandler(m_engine).NeedsUpdate())
        m_resetComparisonOnReturn = false;
    Box target = m_zoomBoxes[pendingIndex];
    if (IsUnset(target.leftBottom) || IsUnset(target.rightTop))
    {
        QNV_DEBUG_LINE(L"qnvZooming::IncreaseZoom() - Caution: New box left bottom / right top is not set");
        return;
    }
    // Recorded before the sorting, because std::min and std::max can drop a NaN and LargestExtent
    // would then hide it.
    bool finite = true;
    for (int k = 0; k < 3; ++k)
        finite = finite && std::isfinite(target.leftBottom[k]) && std::isfinite(target.rightTop[k]);
    qnvWorkpiece& stock = *m_engine.GetWorkpiece();
    // Level 0 has no stored corners before the first zoom, so they are read from the stock: its
    // world box if it has one, otherwise origin plus size.
    Box current = m_zoomBoxes[m_levelCount - 1];
    if (stock.HasWorldBox())
    {
        current.leftBottom = stock.GetWorldBoxMin();
        current.rightTop = stock.GetWorldBoxMax();
    }
    else
    {
        current.leftBottom = stock.GetFieldOrigin();
        current.rightTop = stock.GetFieldOrigin() + stock.GetSize();
    }
    // The precision the stock was asked for: the way back restores the backup
    // only at that one, and a three-direction stock's own spacing differs.
    current.precision = stock.GetRequestedPrecision() > 0.0f ? stock.GetRequestedPrecision() : stock.GetPrecision();
    for (int k = 0; k < 3; ++k)
    {
        const float lo = std::min(target.leftBottom[k], target.rightTop[k]);
        const float hi = std::max(target.leftBottom[k], target.rightTop[k]);
        target.leftBottom[k] = lo;
        target.rightTop[k] = hi;
    }
    // Keeps the number of cells along the longest side about the same: from extent 100 at
    // precision 0.1, a target of 10 gives ratio 0.1 and precision 0.01. A current extent of 0
    // gives infinity or NaN, which the check below refuses.
    const float ratio = LargestExtent(target) / LargestExtent(current);
    target.precision = ratio * current.precision;
    // A box without extent (or a corner not finite) gives no precision a
    // stock could be built at: nothing changes then.
    if (!finite || !std::isfinite(target.precision) || !(target.precision > 0.0f))
    {
        QNV_DEBUG_LINE(L"qnvZooming::IncreaseZoom() - Caution: New box has no extent");
        return;
    }
    // Widens the box by 1.5 target cells per side, 0.015 at precision 0.01. The precision is
    // derived beforehand, so the margin does not coarsen it.
    const float margin = 1.5f * target.precision;
    for (int k = 0; k < 3; ++k)
    {
        target.leftBottom[k] -= margin;
        target.rightTop[k] += margin;
    }
    m_zoomBoxes[m_levelCount - 1] = current;
    m_zoomBoxes[pendingIndex] = target;
    {
        std::unique_lock<std::mutex> registry = qnvEngine::LockEngineRegistry();
        if (qnvEngineDebug::GetInstance()->m_ShowDebugMessages.value)
        {
            const auto* engine = dynamic_cast<const qnvEngine*>(m_engine.GetPublicInterface());
            std::wostringstream line;
            line.precision(8);
            line << L"(" << (engine != nullptr ? engine->GetEngineNumber() : 0) << L") Zoom to ";
            for (const Point* p : {&target.leftBottom, &target.rightTop})
                line << L"[" << p->x << L"," << p->y << L"," << p->z << L"]";
            line << L" with factor " << 1.0f / ratio;
            QNV_LOG_LINE(line.str());
        }
    }
    // ApplyZoom chooses its action by the new level count, so the count is raised first and taken
    // back below if nothing was applied.
    ++m_levelCount;
    bool applied = false;
    try
    {
        applied = ApplyZoom(m_zoomBoxes[m_levelCount - 2], m_zoomBoxes[m_levelCount - 1]);
    }
    catch (...)
    {
        // A stock that could not be built or filled: back to the full stock
        // rather than a level without its way back.
        if (m_engine.HasWorkpieceBackup())
            ReturnToUnzoomed();
        else
        {
            // No backup exists to restore here, so the precision and constrain box of level 0 are
            // put back directly.
            m_engine.GetParameters()->SetPrecision(m_zoomBoxes[0].precision);
            SetConstrainBox(m_zoomBoxes[0]);
        }
        m_levelCount = 1;
        m_zoomBoxes.resize(2);
        m_zoomBoxes[1] = Box();
        CountChange();
        throw;
    }
    if (!applied)
    {
        // Reached with an almost unchanged box, which returns to the level it came from, or with a
        // failed simulation, which ends at level 1 because ApplyZoom has already lowered a count
        // of 3 to 2.
        --m_levelCount;
        m_zoomBoxes[m_levelCount] = Box();
    }
    if (m_levelCount > 2)
    {
        // The new box replaces the old one: {full, A, B} becomes {full, B, A}, the count falls to
        // 2 and A is cleared. Zooming out then leads straight to the full stock.
        std::swap(m_zoomBoxes[m_levelCount - 2], m_zoomBoxes[m_levelCount - 1]);
        --m_levelCount;
        m_zoomBoxes[m_levelCount] = Box();
    }
    m_zoomBoxes.resize(m_levelCount + 1);
    CountChange();
    if (qnvEngineDebug::GetInstance()->m_ShowZoomBox.value && pendingIndex < m_zoomBoxes.size())
        GetDebugDrawGroup(kZoomBoxGroup, 0).SetRed(1.0f).AddBoxEdges(Spanned(m_zoomBoxes[pendingIndex]));
}

void qnvZooming::DecreaseZoom()
{
    // The zoomed stock is freed after the zoom-out's own work.
    const qnvBackgroundRelease::Batch afterwards;
    if (!m_engine.HasWorkpiece() || m_levelCount <= 1)
        return;
    --m_levelCount;
    if (!ApplyZoom(m_zoomBoxes[m_levelCount], m_zoomBoxes[m_levelCount - 1]))
        throw misc::qnException(0, misc::qnstring(L"qnvZooming::DecreaseZoom() - Invalid set of zoom boxes"));
    // Index 1 survives, so the box just left becomes the pending one, and IncreaseZoom without new
    // corners zooms into it again.
    m_zoomBoxes.resize(m_levelCount + 1);
    CountChange();
    if (qnvEngineDebug::GetInstance()->m_ShowZoomBox.value)
        ClearDebugDrawGroup(kZoomBoxGroup, 0);
}

// Precision and box are set before the backup is restored, because the restore depends on the
// precision of the full stock. m_levelCount is left to the callers.
void qnvZooming::ReturnToUnzoomed()
{
    m_engine.GetParameters()->SetPrecision(m_zoomBoxes[0].precision);
    SetConstrainBox(m_zoomBoxes[0]);
    m_engine.RestoreWorkpieceBackup();
    UpdateRenderGroupsVisibility(*m_engine.GetWorkpiece(), true);
}

// m_levelCount must already hold the new level. Level 1 restores the backup, level 2 sets the full
// stock aside as backup, and a higher level reinitializes the zoomed stock. False means nearly
// equal boxes, with nothing changed, or a failed simulation, with the full stock already back.
bool qnvZooming::ApplyZoom(const Box& from, const Box& to)
{
    // The way back to the full stock is never refused: it alone restores
    // the backup.
    if (m_levelCount != 1 && CornersWithin(from, to, 1e-6f))
        return false;
    qnvParameters& parameters = *m_engine.GetParameters();
    parameters.SetPrecision(to.precision);
    SetConstrainBox(to);
    if (m_levelCount == 1)
    {
        m_engine.RestoreWorkpieceBackup();
        UpdateRenderGroupsVisibility(*m_engine.GetWorkpiece(), true);
    }
    else if (m_levelCount == 2)
    {
        // Hidden before the backup is made, while GetWorkpiece() still returns the full stock; the
        // way back restores first and shows afterwards.
        UpdateRenderGroupsVisibility(*m_engine.GetWorkpiece(), false);
        m_engine.CreateWorkpieceBackup();
    }
    else
        m_engine.ReinitializeStock();
    parameters.GetDrawModeState(1);
    CountChange();
    if (m_levelCount == 1)
    {
        RefreshAfterZoomChange();
        return true;
    }
    if (!m_engine.ResimulateAllMoves())
    {
        ReturnToUnzoomed();
        // The caller lowers the count once more on false, so 3 becomes 2 here and 1 there,
        // matching the restored full stock.
        if (m_levelCount > 2)
            m_levelCount = 2;
        return false;
    }
    RefreshAfterZoomChange();
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (settings.m_DebugChunks.value)
        ClearDebugDrawGroup(misc::qnstring(L"chunkzoom"), 0);
    if (settings.m_NewChunk.value && m_engine.HasWorkpieceBackup())
    {
        qnvWorkpiece& backup = *m_engine.GetWorkpieceBackupHolder();
        if (backup.GetChunksModified() || m_engine.GetDrawMode() == WorkpieceDrawModes::WDM_CHUNKS)
            qnvChunkOperations::ChunkZoom(backup, *m_engine.GetWorkpiece(), Spanned(to),
                                          m_engine.GetSimulationList());
    }
    return true;
}

// A zoomed stock resets the comparison each time. Back at level 1 that depends on
// m_resetComparisonOnReturn, and the draw mode state is requested just for the two deviation
// modes.
void qnvZooming::RefreshAfterZoomChange()
{
    qnvParameters& parameters = *m_engine.GetParameters();
    if (m_levelCount != 1)
    {
        ComparisonHandler(m_engine).Reset();
        parameters.GetDrawModeState(2);
        return;
    }
    const std::int32_t mode = m_engine.GetDrawMode();
    if (mode == WorkpieceDrawModes::WDM_DEVIATION || mode == WorkpieceDrawModes::WDM_DEVIATION_OFFSETED)
        parameters.GetDrawModeState(2);
    if (m_resetComparisonOnReturn)
        ComparisonHandler(m_engine).Reset();
}

void qnvZooming::UpdateRenderGroupsVisibility(qnvWorkpiece& stock, bool visible)
{
    StockDispatcher dispatcher(visible);
    stock.Accept(dispatcher);
}

// Works on a copy, so filling in a missing corner leaves the pending box alone. With only the
// first point set, a box without extent is drawn there.
void qnvZooming::DrawZoomBox()
{
    misc::qnAutoPointer<qnv3DOutput>& output = m_engine.GetSceneOutputHolder();
    if (!output)
        misc::ThrowNullPointerAccess();
    if (m_engine.GetSelectionMode() != 3)
        return;
    Box box = m_zoomBoxes[m_levelCount];
    if (IsUnset(box.rightTop))
        box.rightTop = box.leftBottom;
    if (IsUnset(box.leftBottom))
        return;
    std::wstring text;
    if (qnvEngineDebug::GetInstance()->m_UseFrustumZoom.value)
        text = (boost::wformat(L"%s%0.5f") % text % box.precision).str();
    output->DrawMeasurementBox(box.leftBottom, box.rightTop, box.labelDirection, box.labelDistance, text);
}
} // namespace Ardeval
