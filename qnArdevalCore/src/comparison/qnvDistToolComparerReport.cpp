// The gouge and excess regions of the three-direction comparer: cells of one
// cell map grown into 26-connected regions, one record per region.
#include <qnArdevalCore/comparison/qnvDistToolComparer.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <misc/qnTimer.h>

#include <array>
#include <deque>

namespace Ardeval
{
namespace
{
using Cell = std::array<int, 3>;

// The queue order of a cell's neighbours: the plane of the cell first, then
// the one below, then the one above (each with the cell's own column last).
constexpr int kPlane[8][2] = {{0, -1}, {-1, 0}, {0, 1}, {1, 0}, {1, -1}, {-1, 1}, {1, 1}, {-1, -1}};

// Cells absent from the map are not queued: growing only removes cells, so
// they would be skipped when dequeued.
template <typename Present> void QueueNeighbours(std::deque<Cell>& queue, const Cell& c, Present&& present)
{
    const int planes[3] = {0, -1, 1};
    const auto push = [&](int x, int y, int z)
    {
        // Filtering here keeps the queue short, but the same cell can still be queued by several
        // neighbours, which is why GrowRegion checks the state again.
        if (present(x, y, z))
            queue.push_back({x, y, z});
    };
    for (const int dz : planes)
    {
        for (const auto& d : kPlane)
            push(c[0] + d[0], c[1] + d[1], c[2] + dz);
        if (dz != 0)
            push(c[0], c[1], c[2] + dz);
    }
}

// The first cell of the map in (x, y, z) order; the map is not empty.
Cell FirstCell(const qnvDistToolComparer::CellMap& map)
{
    // Taking begin() at both inner levels is valid only because SetCellState removes an inner map
    // together with its last cell. An empty inner map left behind would make this undefined.
    const auto& x = *map.begin();
    const auto& y = *x.second.begin();
    return {x.first, y.first, y.second.begin()->first};
}
} // namespace

// Lookups use find rather than operator[], so asking about an absent cell gives 0 and inserts
// nothing. m_gougeMode picks the map, so the same coordinates can give different answers in gouge
// and excess mode.
int qnvDistToolComparer::GetCellState(int x, int y, int z) const
{
    const CellMap& map = m_cells[m_gougeMode ? GOUGE_CELLS : EXCESS_CELLS];
    const auto ix = map.find(x);
    if (ix == map.end())
        return 0;
    const auto iy = ix->second.find(y);
    if (iy == ix->second.end())
        return 0;
    const auto iz = iy->second.find(z);
    return iz == iy->second.end() ? 0 : iz->second;
}

// State 0 is kept as absence, not as a stored value. That lets GrowRegion use up cells by setting
// them to 0 and lets GetGougeReport stop when the map is empty. Clearing an absent cell changes
// nothing.
void qnvDistToolComparer::SetCellState(int x, int y, int z, int state)
{
    CellMap& map = m_cells[m_gougeMode ? GOUGE_CELLS : EXCESS_CELLS];
    if (state != 0)
    {
        map[x][y][z] = state;
        return;
    }
    // Empty inner maps go with their last cell.
    const auto ix = map.find(x);
    if (ix == map.end())
        return;
    const auto iy = ix->second.find(y);
    if (iy == ix->second.end())
        return;
    iy->second.erase(z);
    if (!iy->second.empty())
        return;
    ix->second.erase(iy);
    if (ix->second.empty())
        map.erase(ix);
}

// Searches the nails that cross the cell and returns the element with the smallest decoded
// deviation, or null when none has an element in the cell's range. On a tie the element found
// first stays, so direction 2 goes before 1 and 0. The result points into the stock's lists, so it
// must not be kept past a change to them.
const qnvSurfaceElement* qnvDistToolComparer::FindWorstElement(qnvExtFieldWorkpiece& stock, int x, int y, int z,
                                                               const float (&edges)[3]) const
{
    // Column and row are the two axes that follow the nail's direction in cyclic order, and index
    // counts along the nail. For cell (4, 5, 6), direction 1 reads column 6, row 4 at index 5.
    const struct
    {
        int direction, column, row, index;
    } nails[3] = {{2, x, y, z}, {1, z, x, y}, {0, y, z, x}};
    const qnvSurfaceElement* worst = nullptr;
    float smallest = 0.0f;
    for (const auto& n : nails)
    {
        if (n.direction != 2 && !stock.IsAllDirections())
            continue;
        const qnvSurfaceElementList* nail = stock.GetSurface(n.direction).GetNail(n.column, n.row);
        if (nail == nullptr)
            continue;
        const float edge = edges[n.direction];
        qnvSurfaceElementList::const_iterator first, last;
        // The range is one cell edge long and does not include the field origin: index 6 with an
        // edge of 0.5 spans 3.0 to 3.5.
        nail->FindRange(static_cast<float>(n.index) * edge, static_cast<float>(n.index + 1) * edge, first, last);
        for (; first != last; ++first)
        {
            const float deviation = DecodeDeviation(first->vertexData.deviation);
            if (worst == nullptr || deviation < smallest)
            {
                worst = &*first;
                smallest = deviation;
            }
        }
    }
    return worst;
}

// Both modes compare with the same limit, from opposite sides. A precision of 10 and a threshold
// of 0.1 give 0.11, so a deviation of 0.10 passes in gouge mode and 0.12 in excess mode. A null
// element is accepted as input and is not reportable.
bool qnvDistToolComparer::IsReportable(const qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
                                       const qnvSurfaceElement* element, float threshold) const
{
    if (element == nullptr)
        return false;
    const float limit = stock.GetPrecision() / 1000.0f + threshold;
    const std::int32_t word = element->vertexData.deviation;
    // Neither marker word holds a deviation.
    if (word == kNotComputed || word == kNoMaterial)
        return false;
    const float deviation = DecodeDeviation(word);
    if (!m_gougeMode)
        return deviation > limit;
    // With this switch on, a gouge must belong to a move of the list: a negative index or one past
    // the end is refused. Excess mode has returned above and is not affected.
    if (qnvEngineDebug::GetInstance()->m_GEUntouchedAreasAllwaysExcess.value)
    {
        const std::int32_t move = element->vertexData.GetMoveIndex();
        if (move < 0 || static_cast<std::uint64_t>(move) >= list.GetMoveCount())
            return false;
    }
    return deviation <= limit;
}

// Takes one turn per target: CalculateDeviations refills the map, then GrowRegion removes regions
// from it until it is empty. Records of earlier targets therefore come first in the report.
void qnvDistToolComparer::GetGougeReport(qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
                                         float deviationOffset, std::vector<ArdevalUtil::GougeReport>& report,
                                         qnIProgressHandlerBase* handler, bool gouge)
{
    // The worker is joined before m_gougeMode changes, because that flag decides which map
    // GetCellState and SetCellState work on.
    JoinWorker();
    m_gougeMode = gouge;
    QNV_DEBUG_LINE(L"void qnvDistToolComparer::GetGougeReport(float deviationOffset="
                   << deviationOffset << L",std::vector<::ArdevalUtil::GougeReport>& list))");
    qnPerformanceTimer timer;
    timer.Start();
    report.clear();
    // A finished pass left every word: the turns below only classify them.
    bool wordsCurrent = !m_outdated;
    // Cells were classified against tolerance + offset: another offset classifies again.
    if (deviationOffset != m_classificationOffset)
    {
        m_classificationOffset = deviationOffset;
        m_outdated = true;
    }
    const Targets* targets = GetTargets();
    float edges[3] = {1.0f, 1.0f, 1.0f};
    if (targets != nullptr && !targets->empty())
        GetCellEdges(stock, edges);
    if (targets != nullptr)
    {
        CellMap& map = m_cells[gouge ? GOUGE_CELLS : EXCESS_CELLS];
        for (const auto& target : *targets)
        {
            // The limit is set per target: a tolerance of 0.1 with an offset of 0.02 gives a
            // threshold of 0.12, to which IsReportable adds the precision share.
            const float tolerance = gouge ? target.second.gougeTolerance : target.second.excessTolerance;
            const float threshold = tolerance + deviationOffset;
            // The cells an earlier turn or report consumed come back: every turn
            // classifies again (measuring nothing new).
            m_outdated = true;
            m_reclassifyOnly = wordsCurrent;
            try
            {
                CalculateDeviations(stock, list, handler);
            }
            catch (...)
            {
                // The flag is a member, so it must be reset on the error path too, or a later
                // calculation would start with it still set.
                m_reclassifyOnly = false;
                throw;
            }
            m_reclassifyOnly = false;
            wordsCurrent = true;
            // An empty map ends the whole report, not just this turn: regions already found stay
            // in it and the remaining targets are not tried.
            if (map.empty())
            {
                const double seconds = timer.Stop();
                QNV_DEBUG_LINE(L"void GetGougeReport() - done in  on emtpy list " << seconds << L"sec.");
                return;
            }
            // Ends because GrowRegion clears its seed before it can reject it, so each call
            // removes at least one cell.
            while (!map.empty())
                GrowRegion(stock, list, target.first, threshold, edges, report);
        }
    }
    const double seconds = timer.Stop();
    QNV_DEBUG_LINE(L"void GetGougeReport() - done in " << seconds << L"sec.");
}

// Grows one region breadth first from the first cell of the map and appends one record, or none if
// the seed is rejected. Cells that fail the limit or belong to another target are cleared as well.
// They are lost only for this turn, since the next target's turn classifies again.
void qnvDistToolComparer::GrowRegion(qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
                                     std::int32_t targetId, float threshold, const float (&edges)[3],
                                     std::vector<ArdevalUtil::GougeReport>& report)
{
    const Cell seed = FirstCell(m_cells[m_gougeMode ? GOUGE_CELLS : EXCESS_CELLS]);
    const qnvSurfaceElement* worst = FindWorstElement(stock, seed[0], seed[1], seed[2], edges);
    SetCellState(seed[0], seed[1], seed[2], 0);
    if (!IsReportable(stock, list, worst, threshold) || DecodeTargetId(worst->vertexData.deviation) != targetId)
        return;
    const Point origin = stock.GetFieldOrigin();
    const auto corner = [&edges, &origin](const Cell& c, float (&position)[3])
    {
        // The reported position is the cell's lower corner, not its centre: cell 4 with an edge of
        // 0.5 and an origin of 10 gives 12.
        position[0] = static_cast<float>(c[0]) * edges[0] + origin.x;
        position[1] = static_cast<float>(c[1]) * edges[1] + origin.y;
        position[2] = static_cast<float>(c[2]) * edges[2] + origin.z;
    };
    ArdevalUtil::GougeReport record;
    record.deviation = DecodeDeviation(worst->vertexData.deviation);
    corner(seed, record.position);
    record.moveIndex = worst->vertexData.GetMoveIndex();
    record.operationId = GetOperationId(&worst->vertexData, list);
    record.targetId = DecodeTargetId(worst->vertexData.deviation);
    std::int32_t count = 1;
    const bool clusterByOperation = qnvEngineDebug::GetInstance()->m_ClusterOnlyEqualOperationsInGougeList.value;
    std::deque<Cell> queue;
    const auto present = [this](int x, int y, int z) { return GetCellState(x, y, z) == 1; };
    QueueNeighbours(queue, seed, present);
    while (!queue.empty())
    {
        const Cell c = queue.front();
        queue.pop_front();
        // A cell queued twice has state 0 after its first visit, so this test keeps it from being
        // counted again.
        if (GetCellState(c[0], c[1], c[2]) != 1)
            continue;
        const qnvSurfaceElement* element = FindWorstElement(stock, c[0], c[1], c[2], edges);
        if (element == nullptr)
        {
            SetCellState(c[0], c[1], c[2], 0);
            continue;
        }
        const std::int32_t operation = GetOperationId(&element->vertexData, list);
        if (!IsReportable(stock, list, element, threshold) ||
            DecodeTargetId(element->vertexData.deviation) != targetId)
        {
            SetCellState(c[0], c[1], c[2], 0);
            continue;
        }
        // In excess mode operation 0 matches any other: a record with 0 accepts a cell of 7, while
        // a record with 5 leaves it. Gouge mode wants equal operations. The skipped cell keeps
        // state 1 and can seed a later region.
        if (clusterByOperation)
        {
            // Another operation's cell is left for a region of its own.
            const bool other = m_gougeMode ? operation != record.operationId
                                           : operation != 0 && record.operationId != 0 &&
                                                 operation != record.operationId;
            if (other)
                continue;
        }
        SetCellState(c[0], c[1], c[2], 0);
        const float deviation = DecodeDeviation(element->vertexData.deviation);
        // Gouge keeps the lowest deviation and excess the highest. Position, move and operation
        // change together, so the record describes one real cell. The new operation is also the
        // one that later cells are compared with.
        if (m_gougeMode ? deviation < record.deviation : deviation > record.deviation)
        {
            record.deviation = deviation;
            corner(c, record.position);
            record.moveIndex = element->vertexData.GetMoveIndex();
            record.operationId = operation;
        }
        ++count;
        QueueNeighbours(queue, c, present);
    }
    report.push_back(record);
    QNV_DEBUG_LINE(L"Gouge No: " << report.size() << L" area : " << count);
}
} // namespace Ardeval
