// Selection: what lies under a window pixel of the last drawing, or at a
// world point, matched to the nearest stock surface point with its move,
// tool, chunk and deviation; Select then acts by the selection mode.
#include <qnArdevalCore/engine/qnvEngine.h>

#include <qnArdevalCore/chunks/qnvChunkDetection.h>
#include <qnArdevalCore/chunks/qnvChunkRecords.h>
#include <qnArdevalCore/comparison/qnvTargetComparisonHandler.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/diagnostics/qnvSharedTarget.h>
#include <qnArdevalCore/diagnostics/qnvStockDebugDrawing.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/StockRefine.h>
#include <qnArdevalCore/engine/qnvEngineCallFrame.h>
#include <qnArdevalCore/recording/qnvBinRecorder.h>
#include <qnArdevalCore/engine/qnvStockChangeRegion.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/rendering/qnvOpenGLOutput.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvZooming.h>
#include <qnArdevalCore/simulation/qnvMoveList.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvClosestSurfacePoint.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>

#include <misc/qnException.h>
#include <misc/qnstring.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

namespace Ardeval
{
namespace
{
// Gives the process-wide debug settings by reference, so each use reads the value as it stands at
// that moment and no copy can grow stale.
const qnvEngineDebug& SelectSettings()
{
    return *qnvEngineDebug::GetInstance();
}

// Straight-line distance in world units: two points that differ by (3, 4, 0) are 5 apart. The
// toggling code compares it with a tenth of the precision, strictly, so two points exactly at that
// limit count as different.
float SelectionDistance(const cadcam::qnTPoint3d<float>& a, const cadcam::qnTPoint3d<float>& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Writes the matrix as four bracketed groups, taking the sixteen values in storage order, so m[7]
// appears as the last number of the second group. It serves the argument and log texts only, which
// are made before any argument has been checked.
std::wstring MatrixToString(const float* m)
{
    std::wstring text = L"[";
    for (int row = 0; row < 4; ++row)
    {
        if (row > 0)
            text += L" ";
        text += L"(";
        for (int column = 0; column < 4; ++column)
        {
            if (column > 0)
                text += L", ";
            // A null matrix prints as sixteen zeros, so the text can be made whatever the caller
            // passed.
            text += misc::FloatToString(m != nullptr ? m[row * 4 + column] : 0.0f, 5).c_str();
        }
        text += L")";
    }
    return text + L"]";
}

} // namespace

// What one surface search found and what the caller asked of it.
struct qnvEngine::SurfacePick
{
    // The pointers are the caller's wishes: null means not wanted, and the search skips that
    // output and, where it can, the work behind it. They point to the caller's variables, which
    // must live as long as the pick is used.
    Point3f* vertex = nullptr;
    // Receives the surface point's record as the stock holds it, except that its deviation field
    // is overwritten with the encoded new value when a deviation is asked for as well.
    qnvVertexData* data = nullptr;
    Point3f* normal = nullptr;
    float* moveId = nullptr;
    float* deviation = nullptr;
    std::int32_t* chunkId = nullptr;
    std::int32_t* toolIndex = nullptr;
    // Filled by every successful search.
    qnvSurfacePointSearch found;
    // Index decoded from the stamp of the point. It can be -1 or lie beyond the move list, so it
    // may index the list only when moveValid is true.
    std::int32_t move = -1;
    bool moveValid = false;
};

// Select acts by this number: 1 toggles a marker, 2 builds a distance from two picks, 3 sets the
// zoom point, 4 and 5 delete chunks, 6 zooms to the visible stock and 7 toggles a point with its
// chunk id. Other values are stored too and make Select report the point without acting;
// SelectSurfaceInfo3d offers its matching debug only in mode 0.
void qnvEngine::SetSelectionMode(std::int32_t mode)
{
    const auto arguments = [&](std::wostream& out) { out << L" mode=" << mode; };
    const auto record = [&](qnvBinRecorder& r) { r.SetSelectionMode(mode); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SetSelectionMode, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    // The refusal comes before the assignment, so after the exception the earlier mode is still in
    // force.
    if ((mode == 3 || mode == 6) && m_parameters->IsCutHistoryDisabled())
        throw misc::qnException(
            0, misc::qnstring(L"This feature is not enabled without cut history. \t\t\t\t   "
                              L"Please call SetNoCutHistory(false) or try to avoid this feature! \t\t\t\t   "
                              L"Problem occured while calling: Ardeval::qnvEngine::SetSelectionMode"));
    m_selectionMode = mode;
}

// First half of every pixel pick: turns the pixel into a world point and a search radius, which
// FindSurfacePoint then matches to the stock. False means there is no stock, no scene output or
// nothing under the pixel; world and radius must not be used then.
bool qnvEngine::GetPickPosition(std::int32_t x, std::int32_t y, Point3f& world, float& radius)
{
    if (!m_apWorkpiece || m_sceneOutput.IsNull())
        return false;
    if (!m_sceneOutput->GetPointAtPixel(x, y, world, radius))
    {
        QNV_DEBUG_LINE(L"GetPos returned false for (" << x << L"/" << y << L")");
        return false;
    }
    return true;
}

// Compares one surface point with the targets. Zero is also the answer when there is nothing to
// compare with, so a caller can't tell a perfect match from a missing comparison by the value
// alone. On those early returns targetId is left as it was, which is why the caller has to
// initialise it.
float qnvEngine::GetDeviationAt(const Point3f& position, const Point3f& normal, std::int32_t move,
                                std::int32_t& targetId)
{
    if (!m_apWorkpiece || !m_targetComparisonHandler || m_targetComparisonHandler->GetTargets().empty())
        return 0.0f;
    // Targets may be loaded while no comparer exists yet, so this needs its own test.
    if (m_targetComparisonHandler->GetComparer().IsNull())
        return 0.0f;
    return m_targetComparisonHandler->GetPointDeviation(*m_apWorkpiece, *m_simulationList, position, normal,
                                                        move, targetId);
}

// The search behind every selection call. It brings the chunk ids up to date if they are wanted,
// finds the nearest surface point, and then either toggles the display box or fills the wanted
// outputs. False therefore does not always mean that no point was found: with the clip display
// setting on, a hit is used up by the box and also answers false.
bool qnvEngine::FindSurfacePoint(const Point3f& world, float radius, SurfacePick& pick)
{
    if (!m_apWorkpiece)
        return false;
    qnvWorkpiece& stock = *m_apWorkpiece;
    // Only the incremental detection gives points chunk ids to report; with
    // the older one the answer is the one without a chunk (0).
    if (pick.chunkId != nullptr && qnvEngineDebug::GetInstance()->m_NewChunk.value)
    {
        // Writes chunk ids into the stock: not while a refinement reads it.
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        qnvStockChangeRegion region;
        stock.GetChunkDetection().UpdateChunksWithPostProcessing(m_simulationList.get(), region, true, false,
                                                                 false);
    }
    // Starts from an empty result, so a pick used for a second search carries nothing over. When
    // the search fails, the caller's outputs have not been touched.
    pick.found = qnvSurfacePointSearch();
    if (!FindClosestSurfacePoint(stock, world, radius, pick.found))
        return false;
    const qnvSurfacePointSearch& hit = pick.found;
    // With this setting at 1 or more a pick steers the display box instead of delivering a point.
    // Both branches end in false, so the callers do not go on to treat the pick as a selection.
    if (SelectSettings().m_SelectClipDisplay.value >= 1)
    {
        // A toggle: while the override is on, the next pick only switches it off, wherever it
        // hits; with the override off, the pick places the box around the point found.
        if (IsDisplayOverrideOn())
        {
            SetDisplayOverride(false);
            QNV_DEBUG_LINE(L"ClipDisplay Selection off");
        }
        else
        {
            // The position is the only output filled on this road; normal, ids and deviation keep
            // what the caller put there.
            if (pick.vertex != nullptr)
                *pick.vertex = hit.position;
            QNV_DEBUG_LINE(L"ClipDisplay Selection On:");
            // The display box follows the nails of the three-direction stock.
            if (const auto* ext = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock))
                SetDisplayBoxAroundPoint(hit.position, SelectSettings().m_SelectClipDisplay.value, *ext);
            SetDisplayOverride(true);
        }
        m_parameters->GetDrawModeState(2);
        return false;
    }
    const qnvVertexData& data = hit.data;
    // The stamp holds the move index plus one above its two lowest bits. Stamp 13 gives 13 >> 2 =
    // 3 and so move 2, while stamps 0 to 3 give -1, a surface no move has cut. Shifting it as
    // unsigned fills with zeros, so a negative stamp becomes a huge index and not another negative
    // one.
    const std::uint32_t stamp = std::uint32_t(data.stamp);
    const std::int32_t m = std::int32_t(stamp >> 2) - 1;
    const qnvMoveList& moves = m_simulationList->moveList;
    pick.move = m;
    // Both tests are needed. The first drops uncut surface, the second drops stamps whose move is
    // not in the list, as can happen once FinishSimulation has cleared the moves because the cut
    // history is off.
    pick.moveValid = stamp > 3 && m < moves.GetMoveCount();
    if (pick.vertex != nullptr)
        *pick.vertex = hit.position;
    // Must come before the deviation step below, which writes its encoded value into this copy;
    // copying later would put the old value back.
    if (pick.data != nullptr)
        *pick.data = data;
    // The stored normal need not have length one. The caller gets it normalised, so (0, 0, 2)
    // becomes (0, 0, 1), and a zero normal stays zero and avoids a division by zero. The deviation
    // below is worked out with the raw normal.
    const Point3f rawNormal(data.normal[0], data.normal[1], data.normal[2]);
    if (pick.normal != nullptr)
    {
        const float length = rawNormal.GetLength();
        *pick.normal = length > 0.0f
                           ? Point3f(rawNormal.x / length, rawNormal.y / length, rawNormal.z / length)
                           : Point3f(0, 0, 0);
    }
    if (pick.moveId != nullptr || pick.toolIndex != nullptr)
    {
        // The move is reached through this local reader, so the pointer taken from it is used only
        // inside this block, while the reader lives. Both outputs share one look-up.
        qnvLocalMoveList reader(m_simulationList->moveList);
        const qnvToolMove* move = pick.moveValid ? &reader.GetMoveCached(m) : nullptr;
        // Uncut surface and moves no longer in the list answer -1, here and for the tool index.
        if (pick.moveId != nullptr)
            *pick.moveId = move != nullptr ? move->GetParameters().moveId : -1.0f;
        if (pick.toolIndex != nullptr)
            *pick.toolIndex = move != nullptr ? std::int32_t(move->GetParameters().toolIdx) : -1;
    }
    if (pick.deviation != nullptr)
    {
        // Stays 0 when GetDeviationAt returns early, and that 0 is then encoded along with a
        // deviation of 0.
        std::int32_t targetId = 0;
        *pick.deviation = GetDeviationAt(hit.position, rawNormal, m, targetId);
        if (pick.data != nullptr)
            EncodeGougeExcessValue(pick.data->deviation, *pick.deviation, targetId);
    }
    if (pick.chunkId != nullptr)
    {
        *pick.chunkId = 0;
        // The setting chooses between the id as it stands in the surface record and the translated
        // one. Only the translated road filters: an id below 1 leaves the answer at 0, whereas the
        // local id is handed out unchanged, including -1 for no chunk.
        if (SelectSettings().m_SelectPointReturnsLocalChunkId.value)
            *pick.chunkId = data.chunkId;
        else
        {
            // Local ids are mapped through the table of the detection, with its default for ids
            // the table does not settle. The table belongs to the state of the chunks at this
            // moment, so it is fetched for each pick and not kept.
            const GlobalChunkIdLookup lookup = stock.GetChunkDetection().GetGlobalChunkIdLookup();
            const std::int32_t global =
                TranslateLocalChunkIdToGlobal(lookup.localToGlobal, lookup.defaultGlobalId, data.chunkId);
            if (global >= 1)
                *pick.chunkId = global;
        }
    }
    // The index that is -1 tells the direction of the nail: a hit (-1, 4, 7) prints as X. The
    // distance shows how far the surface point lies from the point asked for.
    QNV_DEBUG_LINE(L"WorldSystem: " << hit.position.x << L", " << hit.position.y << L", " << hit.position.z
                                    << L", nailSystem(" << hit.i << L", " << hit.j << L", " << hit.k << L") "
                                    << (hit.i == -1   ? L'X'
                                        : hit.j == -1 ? L'Y'
                                                      : L'Z')
                                    << L", dist: " << SelectionDistance(hit.position, world));
    // The stamp's index is converted only when it is valid. The g&e value is the one stored in the
    // stock, not the deviation just computed for the caller.
    QNV_DEBUG_LINE((pick.moveValid ? L"moveIdx: " + std::to_wstring(moves.ConvertToMoveIndex(m)) : L"not cut")
                   << L", chunkId: " << data.chunkId << L", g&e: " << data.deviation);
    return true;
}

// Used by Select before its own search. Below 1 the setting is off and nothing happens; otherwise
// an active display box is switched off, and if none is active the point under the pixel gets one.
void qnvEngine::ToggleClipDisplaySelection(std::int32_t x, std::int32_t y)
{
    if (SelectSettings().m_SelectClipDisplay.value < 1)
        return;
    if (IsDisplayOverrideOn())
    {
        SetDisplayOverride(false);
        QNV_DEBUG_LINE(L"ClipDisplay Selection off");
    }
    else
    {
        Point3f world, vertex;
        float radius = 0.0f;
        if (GetPickPosition(x, y, world, radius))
        {
            SurfacePick pick;
            pick.vertex = &vertex;
            // Sets the box as a side effect. Its result is not tested, because with this setting
            // on it is false for a hit as well as for a miss.
            FindSurfacePoint(world, radius, pick);
        }
    }
    m_parameters->GetDrawModeState(2);
}

void qnvEngine::ToggleMeasurementPoint(std::vector<qnvMeasurementPoint>& list, const SurfacePick& pick,
                                       float deviation)
{
    const float limit = m_parameters->GetPrecision() / 10.0f;
    // Removes the first match only and returns at once, since the erase has made the iterator
    // invalid for a further step.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (SelectionDistance(it->vertex, *pick.vertex) < limit)
        {
            list.erase(it);
            return;
        }
    qnvMeasurementPoint point;
    point.labelDirection = *pick.normal;
    point.labelDistance = 20.0f;
    point.vertex = *pick.vertex;
    // Passed in apart from the pick, because the pick of mode 7 asks for no deviation and the
    // value comes from the search before it.
    point.deviation = deviation;
    // The offset in force at the time of the pick is kept with the point, beside the deviation it
    // belongs to.
    point.deviationOffset =
        m_targetComparisonHandler ? m_targetComparisonHandler->GetDeviationOffset() : 0.0f;
    point.vertexData = *pick.data;
    point.chunkId = pick.chunkId != nullptr ? *pick.chunkId : -1;
    list.push_back(point);
}

// Picks the surface point under a pixel and then acts on it by the selection mode. True means a
// point was found, not that an action took place; on false the three outputs keep the caller's
// values. The matrix goes into the argument text and the log and plays no part in the search.
bool qnvEngine::Select(std::int32_t x, std::int32_t y, Point3f& vertex, float& deviation, float& moveId,
                       const float matrix[16])
{
    const auto arguments = [&](std::wostream& out)
    {
        out << L" x=" << x << L" y = " << y << L" deviation = " << deviation << L" moveId = " << moveId
            << L" matrix = " << MatrixToString(matrix);
    };
    const auto record = [&](qnvBinRecorder& r) { r.Select(x, y, vertex, deviation); };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::Select, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    QNV_LOG_LINE(L"qnvEngine::Select x=" << x << L" y = " << y << L" deviation = " << deviation
                                         << L" moveId = " << moveId << L" matrix = "
                                         << MatrixToString(matrix));
    // Tested before anything is toggled, so a call without stock or visualiser changes no display
    // state.
    if (!m_apWorkpiece || m_parameters->visualizer.IsNull())
        return false;
    ToggleClipDisplaySelection(x, y);
    Point3f world;
    float radius = 0.0f;
    if (!GetPickPosition(x, y, world, radius))
        return false;
    // The search writes into locals that start with the caller's values, and these are handed back
    // only after a hit, so a miss can't leave half-filled outputs.
    Point3f foundVertex = vertex, normal;
    float foundDeviation = deviation, foundMoveId = moveId;
    std::int32_t chunkId = -1;
    qnvVertexData data;
    SurfacePick pick;
    pick.vertex = &foundVertex;
    pick.data = &data;
    pick.normal = &normal;
    pick.moveId = &foundMoveId;
    pick.deviation = &foundDeviation;
    // Asked for in every mode, so with the incremental detection each Select first brings the
    // chunk ids up to date. After this search the id is used by mode 1; mode 7 searches for it
    // again.
    pick.chunkId = &chunkId;
    if (!FindSurfacePoint(world, radius, pick))
        return false;
    // The caller's values are set before the mode acts, so they describe the surface as it was
    // picked, even where the action then removes chunks.
    vertex = foundVertex;
    deviation = foundDeviation;
    moveId = foundMoveId;
    const float limit = m_parameters->GetPrecision() / 10.0f;
    switch (m_selectionMode)
    {
    case 1:
        ToggleMeasurementPoint(m_markers, pick, foundDeviation);
        break;
    case 2:
    {
        // Checked before the pending distance: a pick on either end of a finished distance deletes
        // that distance and leaves a half-made one waiting for its second point.
        for (auto it = m_distances.begin(); it != m_distances.end(); ++it)
            if (SelectionDistance(it->firstVertex, foundVertex) < limit ||
                SelectionDistance(it->secondVertex, foundVertex) < limit)
            {
                m_distances.erase(it);
                return true;
            }
        // The two ends come from two separate calls, so the first is kept in the engine: state 0
        // waits for the first point, 1 for the second.
        qnvPendingDistance& pending = GetPendingDistance();
        if (pending.state == 0)
        {
            pending.distance.firstVertex = foundVertex;
            pending.distance.firstDeviation = foundDeviation;
            pending.distance.firstVertexData = data;
            pending.distance.labelDirection = normal;
            pending.distance.labelDistance = 25.0f;
            pending.state = 1;
        }
        else
        {
            pending.distance.secondVertex = foundVertex;
            pending.distance.secondDeviation = foundDeviation;
            pending.distance.secondVertexData = data;
            const Point3f& n = pending.distance.labelDirection;
            // The label points along the mean of both normals, not brought back to length one: (0,
            // 0, 1) and (1, 0, 0) give (0.5, 0, 0.5), and two opposite normals cancel to zero. The
            // right side is complete before the assignment, so reading it through the reference n
            // is sound.
            pending.distance.labelDirection = Point3f(
                0.5f * n.x + 0.5f * normal.x, 0.5f * n.y + 0.5f * normal.y, 0.5f * n.z + 0.5f * normal.z);
            // The list gets its own copy, so clearing the state is enough to let the next pick
            // begin a new distance.
            m_distances.push_back(pending.distance);
            pending.state = 0;
        }
        break;
    }
    case 3:
        m_zooming->SetZoomPoint(foundVertex);
        break;
    case 4:
    case 5:
    {
        // Repeats the search at the same world point without chunk id and deviation, so no further
        // chunk update runs before the deletion.
        SurfacePick again;
        again.vertex = &foundVertex;
        again.data = &data;
        again.normal = &normal;
        again.moveId = &foundMoveId;
        FindSurfacePoint(world, radius, again);
        // The reach is the pick radius but at least 1.1 times the precision: with a radius of 0.2
        // and a precision of 0.5 it is 0.55, with a radius of 1 it stays 1. A very small pick
        // radius thus still covers the nearest nails.
        const float distance = std::max(radius, 1.1f * m_parameters->GetPrecision());
        // The public deletions hold the engine lock too: a refinement reads the nails.
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        // Modes 4 and 5 share this road and differ in this last argument alone.
        DeleteChunksAtPositions({foundVertex}, distance, m_selectionMode == 4);
        break;
    }
    case 6:
        // Works on the visible stock and not on the picked point, though a hit is still needed to
        // get here. When no box could be set, the zoom level stays as it is.
        if (m_zooming->SetZoomBoxToVisibleStock())
        {
            // Stops the refinement as well as locking it out, unlike the deletion above, which
            // only takes the lock for the call.
            StockRefine::ScopedLock lock = m_refine->StopAndLock();
            m_zooming->IncreaseZoom();
        }
        break;
    case 7:
    {
        // Leaves out the deviation, so the data record is filled anew with the stock's own
        // deviation field; the point's separate deviation is the one found by the first search.
        SurfacePick again;
        again.vertex = &foundVertex;
        again.data = &data;
        again.normal = &normal;
        again.moveId = &foundMoveId;
        again.chunkId = &chunkId;
        FindSurfacePoint(world, radius, again);
        ToggleMeasurementPoint(m_points, again, foundDeviation);
        break;
    }
    default:
        // Mode 0 and unknown modes end here: the point is reported and nothing else changes.
        break;
    }
    return true;
}

// The reading counterpart of Select: it shares the pixel and surface searches but takes no action
// by mode. Each output may be null. With the clip display setting on it toggles the display box
// like any other pick and answers false.
bool qnvEngine::SelectSurfaceInfo(std::int32_t x, std::int32_t y, const float matrix[16], Point3f* vertex,
                                  Point3f* normal, float* moveId, float* deviation, std::int32_t* chunkId,
                                  std::int32_t* toolIndex)
{
    const auto arguments = [&](std::wostream& out)
    { out << L" x=" << x << L" y = " << y << L" matrix = " << MatrixToString(matrix); };
    const auto record = [&](qnvBinRecorder& r)
    {
        float copy[16];
        // The matrix has to point to sixteen floats whenever this writer runs; a null is allowed
        // for in the argument text only.
        std::copy(matrix, matrix + 16, copy);
        // The recording keeps which outputs were wanted, not their addresses, as an address would
        // mean nothing in a replay. The order is the same in SelectSurfaceInfo3d.
        const bool wanted[6] = {vertex != nullptr,    normal != nullptr,  moveId != nullptr,
                                deviation != nullptr, chunkId != nullptr, toolIndex != nullptr};
        r.SelectSurfaceInfo(x, y, copy, wanted);
    };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SelectSurfaceInfo, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    QNV_LOG_LINE(L"qnvEngine::SelectSurfaceInfo x=" << x << L" y = " << y);
    Point3f world;
    float radius = 0.0f;
    if (!GetPickPosition(x, y, world, radius))
        return false;
    qnvVertexData data;
    SurfacePick pick;
    pick.vertex = vertex;
    pick.data = &data;
    pick.normal = normal;
    pick.moveId = moveId;
    pick.deviation = deviation;
    pick.chunkId = chunkId;
    pick.toolIndex = toolIndex;
    return FindSurfacePoint(world, radius, pick);
}

// Starts from a world point and a radius, so it needs no drawing. The further flags are decoded
// from the surface record of the hit; without a hit they are decoded from a record nothing has
// filled, so the return value has to be looked at first.
bool qnvEngine::SelectSurfaceInfo3d(const Point3f& point, Point3f* vertex, Point3f* normal, float* moveId,
                                    float* deviation, std::int32_t* chunkId, std::int32_t* toolIndex,
                                    bool* isCut, bool* flaggedMove, std::int32_t* targetId,
                                    bool* hasDeviation, bool* hasChunk, float radius)
{
    const auto arguments = [&](std::wostream& out)
    { out << L" point=(" << point.x << L", " << point.y << L", " << point.z << L") radius=" << radius; };
    const auto record = [&](qnvBinRecorder& r)
    {
        const bool wanted[6] = {vertex != nullptr,    normal != nullptr,  moveId != nullptr,
                                deviation != nullptr, chunkId != nullptr, toolIndex != nullptr};
        r.SelectSurfaceInfo3d(point, wanted, radius);
    };
    qnvEngineCallFrame frame(*this, qnvEngineOperation::SelectSurfaceInfo3d, MakeCallArguments(arguments),
                             MakeRecordWriter(record));
    qnvVertexData data;
    SurfacePick pick;
    pick.vertex = vertex;
    pick.data = &data;
    pick.normal = normal;
    pick.moveId = moveId;
    pick.deviation = deviation;
    pick.chunkId = chunkId;
    pick.toolIndex = toolIndex;
    bool found = FindSurfacePoint(point, radius, pick);
    // Same decoding as in FindSurfacePoint: stamp 9 gives 9 >> 2 = 2 and so move 1. The hit is
    // part of the test, so that an unfilled record can't pass as a cut.
    const std::uint32_t stamp = std::uint32_t(data.stamp);
    const std::int32_t m = std::int32_t(stamp >> 2) - 1;
    const bool cut = found && stamp > 3 && m < m_simulationList->moveList.GetMoveCount();
    if (isCut != nullptr)
    {
        *isCut = cut;
        // Answered only together with isCut; when isCut is null, flaggedMove is left untouched.
        if (flaggedMove != nullptr)
        {
            *flaggedMove = false;
            if (cut)
            {
                // Needs both marks, the bit of value 4 in the flags of the move and flag0 of the
                // surface record. The move is looked up only after cut has proved its index.
                qnvLocalMoveList reader(m_simulationList->moveList);
                *flaggedMove = (reader.GetMoveCached(m).GetFlags() & 4u) != 0 && data.flag0 != 0;
            }
        }
    }
    // The target id sits in the lowest seven bits, so it ranges from 0 to 127: a field of 643
    // gives 3. The marker -1 would read as 127, so the id means something only where hasDeviation
    // is true.
    if (targetId != nullptr)
        *targetId = data.deviation & 0x7F;
    // Both -1 and INT_MAX stand for no deviation. If the caller asked for a deviation, the field
    // tested here is the freshly encoded one.
    if (hasDeviation != nullptr)
        *hasDeviation = data.deviation != -1 && data.deviation != INT_MAX;
    if (hasChunk != nullptr)
        *hasChunk = data.chunkId != -1;
    // Without a stock, or with another kind of stock, this is null and the debug road below is
    // skipped.
    auto* three = dynamic_cast<qnvExtFieldWorkpiece*>(m_apWorkpiece.Get());
    // In this debug road the call serves to draw the matching of one sub-volume. The outputs above
    // are already filled, yet the answer is turned to false.
    if (found && m_selectionMode == 0 && SelectSettings().m_PointMatchingDebug.value && three != nullptr)
    {
        // The extraction reads the nails a refinement pass may be writing.
        StockRefine::ScopedLock lock = m_refine->LockForEngineCall();
        // The extraction reads the stock's own visualiser, as a drawing would.
        if (three->GetEngineSharedData().IsNull())
            three->SetEngineSharedData(m_parameters->GetVertexDataVisualizer());
        qnvExtFieldRenderManager& manager = three->GetRenderManager();
        qnvExtFieldWorkpiece::Scaling axes[3];
        three->GetFieldScaling(axes[0], axes[1], axes[2]);
        const float coordinates[3] = {point.x, point.y, point.z};
        // Tested as floats first: a point off the field (or far away) has no
        // cell, and no extraction may read outside the nails. Without all
        // three directions there are no cells.
        bool inside = three->IsAllDirections();
        std::int32_t cell[3] = {0, 0, 0};
        if (inside)
        {
            const qnvExtFieldRenderManager::RenderInstance::Grid& grid = manager.GetRenderSubVolumes().subVolumes;
            const std::int32_t counts[3] = {grid.GetCountX(), grid.GetCountY(), grid.GetCountZ()};
            // Taken as a double so that the division below keeps its fraction and rounds down also
            // for negative nail numbers; a whole-number division would round -1 / 32 to cell 0.
            const double edge = double(grid.GetEdgeLength());
            inside = edge > 0.0;
            for (int a = 0; a < 3 && inside; ++a)
            {
                // Coordinate to nail, then nail to cell. With origin 10, spacing 0.5 and edge 32,
                // coordinate 30 lies at nail 40 and in cell 1; coordinate 9.9 gives nail -1 and
                // cell -1, which is outside.
                const double nail = std::floor((double(coordinates[a]) - axes[a].origin) / axes[a].spacing);
                const double c = std::floor(nail / edge);
                // The range is checked before the conversion to an integer, which is undefined for
                // values that do not fit. A coordinate that is not a number fails the comparison
                // and counts as outside.
                inside = c >= 0.0 && c < double(counts[a]);
                if (inside)
                    cell[a] = std::int32_t(c);
            }
        }
        if (inside)
            manager.DebugPointMatching(cell[0], cell[1], cell[2], coordinates);
        else
            QNV_DEBUG_LINE(L"Point matching debug: the point lies in no render sub-volume of the field");
        found = false;
    }
    return found;
}
} // namespace Ardeval
