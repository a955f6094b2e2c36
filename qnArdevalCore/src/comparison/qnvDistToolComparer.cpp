/*
 * Measures the signed distance of workpiece surface points to the target meshes and collects the
 * cells that lie beyond a target's tolerances. A worker started by the constructor prepares the
 * meshes and the inside tester; the entry points join it before they use either.
 * CalculateDeviations goes through the z surface, then x and y if the stock has nails in all
 * directions. For each it measures the elements without a stored deviation in parallel, packs the
 * result into the element, gathers cells per row and merges them into the ordered maps of gouge
 * and excess cells. The sign comes from an inside test or from comparing directions, depending on
 * a debug setting.
 */
#include <qnArdevalCore/comparison/qnvDistToolComparer.h>

#include <qnArdevalCore/collision/qnvPointInMeshTester.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/EncodeGougeExcessValue.h>
#include <qnArdevalCore/engine/qnAbortedOperationException.h>
#include <qnArdevalCore/simulation/qnvCompactFloat.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include <qnArdevalMath/Quaternion.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>
#include <misc/qnOmpExceptionCollector.h>
#include <misc/qnThreadParams.h>
#include <misc/qnTimer.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <utility>

namespace Ardeval
{
namespace
{
using Point = qnvWorkpieceComparer::Point;

float Component(const Point& p, int axis)
{
    // Any axis other than 0 and 1 reads z, so callers have to pass 0 to 2.
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// What every row of one direction's pass shares.
struct SurfaceFrame
{
    qnvListSurface* surface = nullptr;
    Point origin;
    float spacingU = 1.0f, spacingV = 1.0f;
    // Indexed by x, y, z, whereas spacingU and spacingV follow the plan axes of the current
    // direction.
    float edges[3] = {1.0f, 1.0f, 1.0f};
    int rows = 0, columns = 0;
};

// One row's cell triples, as floats of whole numbers, and the columns whose
// nails reach past the pass index; a cache line of its own, since
// neighbouring rows grow on other threads.
struct alignas(64) RowCells
{
    // One list per kind, indexed like m_cells by GOUGE_CELLS and EXCESS_CELLS; three consecutive
    // floats form a cell.
    std::vector<float> cells[2];
    std::vector<int> deep;
};

void AppendCell(std::vector<float>& cells, float x, float y, float z)
{
    cells.push_back(x);
    cells.push_back(y);
    cells.push_back(z);
}

using CellKey = std::array<int, 3>;

// Files the rows' cells of one kind into the ordered map; the map ends as if
// every triple were set to 1 row by row. Inserted one by one on the calling
// thread, the cells of the pocket took a third of the whole pass on eight
// threads: here each thread sorts the cells of its own ranges of x and fills
// the inner maps of those x alone, with hints, so that no two threads touch
// one node.
void MergeCells(qnvDistToolComparer::CellMap& map, const std::vector<RowCells>& rows, int kind, int threads)
{
    std::size_t total = 0;
    int minX = 0, maxX = 0;
    for (const RowCells& row : rows)
    {
        const std::vector<float>& cells = row.cells[kind];
        for (std::size_t t = 0; t < cells.size(); t += 3)
        {
            const int x = static_cast<int>(cells[t]);
            // The first cell seeds both limits; starting from 0 would stretch the range for cells
            // that all lie far from it.
            minX = total == 0 ? x : std::min(minX, x);
            maxX = total == 0 ? x : std::max(maxX, x);
            ++total;
        }
    }
    if (total == 0)
        return;
    // Taken in 64 bits, since the difference of two ints may not fit into one. Limits -3 and 4
    // give a span of 8.
    const std::size_t span = static_cast<std::size_t>(static_cast<std::int64_t>(maxX) - minX) + 1;
    // The outer nodes first, on this thread: the threads below then only
    // reach into inner maps of their own.
    std::vector<char> present(span, 0);
    for (const RowCells& row : rows)
    {
        const std::vector<float>& cells = row.cells[kind];
        for (std::size_t t = 0; t < cells.size(); t += 3)
            present[static_cast<std::size_t>(static_cast<int>(cells[t]) - minX)] = 1;
    }
    // Plain pointers into the map hold because std::map does not move its nodes when others are
    // inserted.
    std::vector<std::map<int, std::map<int, int>>*> inner(span, nullptr);
    auto hint = map.begin();
    for (std::size_t i = 0; i < span; ++i)
        if (present[i] != 0)
        {
            // An x already present, for instance from another direction's pass, keeps its inner
            // map. The x values ascend, so the position after the last insertion is a good hint.
            hint = map.try_emplace(hint, minX + static_cast<int>(i));
            inner[i] = &hint->second;
            ++hint;
        }
    const int team = std::max(1, threads);
    // A few ranges per thread even out ranges of unequal size.
    const std::size_t ranges = std::min<std::size_t>(span, static_cast<std::size_t>(team) * 4);
    // Grows with x and sends equal x to the same range, which is what keeps each inner map with a
    // single thread. With 32 ranges over a span of 100, offset 50 lands in range 16.
    const auto rangeOf = [&](int x)
    { return static_cast<std::size_t>(x - minX) * ranges / span; };
    // Per thread, per range of x.
    std::vector<std::vector<std::vector<CellKey>>> buckets(static_cast<std::size_t>(team),
                                                           std::vector<std::vector<CellKey>>(ranges));
    // An exception must not leave an OpenMP region. It is caught inside the loop body, kept here
    // and thrown again after the region.
    misc::qnOpenMPExceptionCollector collector;
#pragma omp parallel num_threads(team)
    {
        const std::size_t self = static_cast<std::size_t>(omp_get_thread_num());
#pragma omp for schedule(static)
        // This loop must keep its implicit wait: the next one reads the buckets of all threads and
        // needs them complete.
        for (std::int64_t r = 0; r < static_cast<std::int64_t>(rows.size()); ++r)
        {
            try
            {
                const std::vector<float>& cells = rows[static_cast<std::size_t>(r)].cells[kind];
                for (std::size_t t = 0; t < cells.size(); t += 3)
                {
                    const CellKey key = {static_cast<int>(cells[t]), static_cast<int>(cells[t + 1]),
                                         static_cast<int>(cells[t + 2])};
                    buckets[self][rangeOf(key[0])].push_back(key);
                }
            }
            catch (...)
            {
                collector.CollectCurrent();
            }
        }
#pragma omp for schedule(dynamic, 1) nowait
        for (std::int64_t g = 0; g < static_cast<std::int64_t>(ranges); ++g)
        {
            try
            {
                std::vector<CellKey> keys;
                for (const auto& own : buckets)
                    keys.insert(keys.end(), own[static_cast<std::size_t>(g)].begin(),
                                own[static_cast<std::size_t>(g)].end());
                // Sorted by x, then y, then z, equal cells become adjacent and can be dropped, and
                // the runs of one x and one y below come out in ascending order, as the hints
                // expect.
                std::sort(keys.begin(), keys.end());
                keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
                std::size_t k = 0;
                while (k < keys.size())
                {
                    const int x = keys[k][0];
                    // Never null here, because the pointers were set for exactly the x values that
                    // occur in these cells.
                    std::map<int, std::map<int, int>>& ys = *inner[static_cast<std::size_t>(x - minX)];
                    auto hintY = ys.begin();
                    while (k < keys.size() && keys[k][0] == x)
                    {
                        const int y = keys[k][1];
                        const auto iy = ys.try_emplace(hintY, y);
                        hintY = std::next(iy);
                        std::map<int, int>& zs = iy->second;
                        auto hintZ = zs.begin();
                        for (; k < keys.size() && keys[k][0] == x && keys[k][1] == y; ++k)
                        {
                            // An existing entry is not overwritten by the insertion, hence the
                            // separate assignment. A hint that misses costs time but does not
                            // change the result.
                            const auto iz = zs.emplace_hint(hintZ, keys[k][2], 1);
                            iz->second = 1;
                            hintZ = std::next(iz);
                        }
                    }
                }
            }
            catch (...)
            {
                collector.CollectCurrent();
            }
        }
    }
    collector.RethrowCollected();
}
} // namespace

qnvDistToolComparer::qnvDistToolComparer(const Targets* targets) : qnvDistToolComparer(targets, &PrepareTargets)
{
}

// Update joins the worker, so the constructor does not return before body has finished.
qnvDistToolComparer::qnvDistToolComparer(const Targets* targets, WorkerBody body) : qnvWorkpieceComparer(targets)
{
    StartWorker(std::move(body));
    Update();
}

qnvDistToolComparer::~qnvDistToolComparer()
{
    // The worker writes the tester: it ends before the tester goes.
    try
    {
        JoinWorker();
    }
    catch (...)
    {
    }
    m_tester = misc::qnAutoPointer<qnvPointInMeshTester>();
}

// Runs as the worker's body. The cast requires that comparer really is a qnvDistToolComparer,
// which holds because this function is passed only by its own constructor. Without targets the
// mesh map is empty, but a tester is still created, so the null checks of the inside tests pass.
void qnvDistToolComparer::PrepareTargets(qnvWorkpieceComparer& comparer, const Targets* targets)
{
    auto& self = static_cast<qnvDistToolComparer&>(comparer);
    // Declared before meshes and thus destroyed after it: what it holds stays alive until both
    // calls below have used the meshes.
    std::vector<qnvSharedTarget::TargetPointer> kept;
    const MeshMap meshes = targets != nullptr ? ReadTargetMeshes(*targets, kept) : MeshMap();
    self.CreateDistCalcMesh(meshes);
    self.SetTester(new qnvPointInMeshTester(meshes));
}

// Takes ownership of the tester and lets go of the previous one.
void qnvDistToolComparer::SetTester(qnvPointInMeshTester* tester)
{
    m_tester = misc::qnAutoPointer<qnvPointInMeshTester>(tester);
}

void qnvDistToolComparer::Update()
{
    // The join comes first, so the worker is no longer running while the state is reset.
    JoinWorker();
    qnvWorkpieceComparer::Update();
    m_cells[GOUGE_CELLS].clear();
    m_cells[EXCESS_CELLS].clear();
    m_classificationOffset = 0.0f;
}

float qnvDistToolComparer::DecodeDeviation(std::int32_t word)
{
    // The deviation is stored above the low seven bits of the word as a compact float, so it
    // carries less precision than the float that was measured.
    return UnpackCompactFloat(word >> 7);
}

// Edges in the order x, y, z. The u axis of surface 2 is x, that of surface 0 is y and that of
// surface 1 is z, so with nails in all directions each edge is the spacing of real nails.
void qnvDistToolComparer::GetCellEdges(const qnvExtFieldWorkpiece& stock, float (&edges)[3])
{
    const qnvListSurface& z = stock.GetSurface(2);
    edges[0] = z.GetScalingU().spacing;
    if (stock.IsAllDirections())
    {
        edges[1] = stock.GetSurface(0).GetScalingU().spacing;
        edges[2] = stock.GetSurface(1).GetScalingU().spacing;
    }
    else
    {
        // No nails run across z: the plan spacing along y, the precision along z.
        edges[1] = z.GetScalingV().spacing;
        edges[2] = stock.GetPrecision();
    }
}

bool qnvDistToolComparer::IsPointInMeshX(const Point& point, const Point& toTarget) const
{
    if (m_tester.IsNull())
        misc::ThrowNullPointerAccess();
    return IsInsideAlong<0>(*m_tester, point, toTarget);
}

bool qnvDistToolComparer::IsPointInMeshY(const Point& point, const Point& toTarget) const
{
    if (m_tester.IsNull())
        misc::ThrowNullPointerAccess();
    return IsInsideAlong<1>(*m_tester, point, toTarget);
}

bool qnvDistToolComparer::IsPointInMeshZ(const Point& point, const Point& toTarget) const
{
    if (m_tester.IsNull())
        misc::ThrowNullPointerAccess();
    return IsInsideAlong<2>(*m_tester, point, toTarget);
}

// The normal is not used; axis selects the test, and a value other than 0 to 2 throws.
bool qnvDistToolComparer::IsPointInMesh(const Point& point, const Point&, const Point& toTarget, int axis) const
{
    switch (axis)
    {
    case 0:
        return IsPointInMeshX(point, toTarget);
    case 1:
        return IsPointInMeshY(point, toTarget);
    case 2:
        return IsPointInMeshZ(point, toTarget);
    default:
        throw misc::qnException(0, misc::qnstring(L"Ardeval::qnvDistToolComparer::IsPointInMesh: Unknown Coordinate!"));
    }
}

// Direction 0, 1, 2: the inside test of that axis alone; 3: the vote over
// the axes by the point's normal.
template <int Direction>
float qnvDistToolComparer::ComputeDeviationAlong(const qnvSimulationList& list, const Point& point,
                                                 const Point& normal, std::int32_t moveIndex, Point& closest,
                                                 Point& closestNormal, std::int32_t& targetId) const
{
    // From here on only the sign is in question, apart from points practically on the target:
    // negative means inside the target, positive outside. Modes 4 and 5 return early; the others
    // compare directions further down.
    const float d = QueryDistance(point, closest, closestNormal, targetId);
    const std::int32_t mode = qnvEngineDebug::GetInstance()->m_UseGECalculationMode.value;
    if (mode == 4)
        return d;
    if (mode == 5)
    {
        const Targets* targets = GetTargets();
        if (targets == nullptr || targets->empty())
            return d;
        // Must stay ahead of the division by d. A point this close counts as lying on the target.
        if (static_cast<double>(d) <= 1e-6)
            return 0.0f;
        const Point toTarget((closest.x - point.x) / d, (closest.y - point.y) / d, (closest.z - point.z) / d);
        bool inside;
        if (Direction == 0)
            inside = IsPointInMeshX(point, toTarget);
        else if (Direction == 1)
            inside = IsPointInMeshY(point, toTarget);
        else if (Direction == 2)
            inside = IsPointInMeshZ(point, toTarget);
        else
        {
            // Axes by decreasing |normal|, equal ones in the order x, y, z.
            int axes[3] = {0, 1, 2};
            // Insertion sort with a strict comparison, so equal axes keep their order. The normal
            // (0.1, -0.9, 0.9) gives y, z, x.
            for (int a = 1; a < 3; ++a)
                for (int b = a; b > 0 && std::fabs(Component(normal, axes[b])) >
                                             std::fabs(Component(normal, axes[b - 1]));
                     --b)
                    std::swap(axes[b], axes[b - 1]);
            const bool first = IsPointInMesh(point, normal, toTarget, axes[0]);
            // One dominant axis decides alone. A unit normal has a largest component of at least 1
            // / sqrt(3), about 0.577, so the vote is reached by shorter normals, such as a zero
            // one.
            if (std::fabs(Component(normal, axes[0])) > 0.5f)
                inside = first;
            else
            {
                const bool second = IsPointInMesh(point, normal, toTarget, axes[1]);
                if (second == first)
                    inside = first;
                else
                    inside = IsPointInMesh(point, normal, toTarget, axes[2]) != first ? second : first;
            }
        }
        return inside ? -d : d;
    }
    // The direction regarded as pointing out of the target. Unless a mode below replaces it, this
    // is the target's normal at the closest point; mode 3 also ends up with it when the move index
    // is out of range.
    Point reference = closestNormal;
    if (mode == 0)
    {
        QNV_DEBUG_LINE(L"Mode should not use DistToolComparer");
        // A zero reference makes the dot product 0, so the distance keeps its sign.
        reference = Point(0.0f, 0.0f, 0.0f);
    }
    else if (mode == 2)
        reference = normal;
    else if (mode == 3 && moveIndex >= 0 && static_cast<std::uint64_t>(moveIndex) < list.GetMoveCount())
    {
        const qnvToolMove& move = list.moveList.GetMoveUnsafe(moveIndex);
        // The tool axis at the start of the move: the z unit vector turned by the start
        // orientation.
        reference = MATH::Quaternion<float>::Rotate(move.GetTrace()->GetStartFrame().orientation,
                                                    Point(0.0f, 0.0f, 1.0f));
    }
    const Point v = point - closest;
    const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
    // The point coincides with the closest one, which leaves no direction to compare and would
    // divide by zero.
    if (squared == 0.0f)
        return d;
    const float length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    const Point u(v.x / length, v.y / length, v.z / length);
    // A point on the far side of the reference direction lies inside. With reference (0, 0, 1) and
    // the point 0.2 below the closest one, the product is -1 and the result -d.
    return u.x * reference.x + u.y * reference.y + u.z * reference.z < 0.0f ? -d : d;
}

float qnvDistToolComparer::ComputeDeviation(const qnvSimulationList& list, const Point& point, const Point& normal,
                                            std::int32_t moveIndex, Point& closest, Point& closestNormal,
                                            std::int32_t& targetId) const
{
    return ComputeDeviationAlong<3>(list, point, normal, moveIndex, closest, closestNormal, targetId);
}

float qnvDistToolComparer::ComputeDeviationX(const qnvSimulationList& list, const Point& point,
                                             const Point& normal, std::int32_t moveIndex, Point& closest,
                                             Point& closestNormal, std::int32_t& targetId) const
{
    return ComputeDeviationAlong<0>(list, point, normal, moveIndex, closest, closestNormal, targetId);
}

float qnvDistToolComparer::ComputeDeviationY(const qnvSimulationList& list, const Point& point,
                                             const Point& normal, std::int32_t moveIndex, Point& closest,
                                             Point& closestNormal, std::int32_t& targetId) const
{
    return ComputeDeviationAlong<1>(list, point, normal, moveIndex, closest, closestNormal, targetId);
}

float qnvDistToolComparer::ComputeDeviationZ(const qnvSimulationList& list, const Point& point,
                                             const Point& normal, std::int32_t moveIndex, Point& closest,
                                             Point& closestNormal, std::int32_t& targetId) const
{
    return ComputeDeviationAlong<2>(list, point, normal, moveIndex, closest, closestNormal, targetId);
}

float qnvDistToolComparer::GetPointDeviation(qnvWorkpiece&, const qnvSimulationList& list, const Point& point,
                                             const Point& normal, std::int32_t moveIndex, Point& closest,
                                             Point& closestNormal, std::int32_t& targetId)
{
    // The deviation functions below do not join the worker themselves, so this has to happen
    // before the tester is used.
    JoinWorker();
    return ComputeDeviation(list, point, normal, moveIndex, closest, closestNormal, targetId);
}

void qnvDistToolComparer::CalculateDeviations(qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
                                              qnIProgressHandlerBase* handler)
{
    JoinWorker();
    // Nothing to do while the last result still holds. The flag is cleared at the very end, so an
    // abort or an exception leaves it set and the next call runs again.
    if (!m_outdated)
        return;
    PrepareWorkpiece(stock);
    const bool all = stock.IsAllDirections();
    const qnvWorkpiece::Scaling* scalings = stock.GetFieldScalings();
    // Counts the rows of the surfaces to visit. Rows run along the second plan axis: y for the z
    // surface, z for the x surface and x for the y surface.
    std::int32_t steps = scalings[1].count;
    if (all)
        steps += scalings[0].count + scalings[2].count;
    qnvLoopProgress inactive;
    std::unique_ptr<qnvLoopProgress> active;
    if (handler != nullptr)
        active.reset(new qnvLoopProgress(handler, 1, steps, 0));
    qnvLoopProgress& progress = active ? *active : inactive;
    qnPerformanceTimer timer;
    timer.Start();
    CalculateDeviationsOnSurface<2>(stock, list, progress);
    QNV_DEBUG_LINE(L" CalculateDeviations Surface Z - Done");
    if (all)
    {
        CalculateDeviationsOnSurface<0>(stock, list, progress);
        QNV_DEBUG_LINE(L" CalculateDeviations Surface X - Done");
        CalculateDeviationsOnSurface<1>(stock, list, progress);
        QNV_DEBUG_LINE(L" CalculateDeviations Surface Y - Done");
    }
    const double seconds = timer.Stop();
    QNV_LOG_LINE(L"CalculateDeviations done in: " << seconds << L"sec.");
    progress.Finish();
    m_outdated = false;
}

template <int Direction>
void qnvDistToolComparer::CalculateDeviationsOnSurface(qnvExtFieldWorkpiece& stock, const qnvSimulationList& list,
                                                       qnvLoopProgress& progress)
{
    // The same cyclic order as the surfaces' grids: direction 2 has u = x and v = y, direction 0
    // has u = y and v = z.
    constexpr int axisU = (Direction + 1) % 3, axisV = (Direction + 2) % 3;
    SurfaceFrame frame;
    frame.surface = &stock.GetSurface(Direction);
    frame.origin = stock.GetFieldOrigin();
    frame.spacingU = frame.surface->GetScalingU().spacing;
    frame.spacingV = frame.surface->GetScalingV().spacing;
    frame.rows = frame.surface->GetCountV();
    frame.columns = frame.surface->GetCountU();
    GetCellEdges(stock, frame.edges);
    const float edgeAlong = frame.edges[Direction];
    std::vector<RowCells> rowCells(static_cast<std::size_t>(frame.rows));
    const std::int32_t start = progress.GetPos();
    const Targets* targets = GetTargets();
    const float offset = m_classificationOffset;
    // Threads cannot throw out of the parallel region, so a cancel is noted here and turned into
    // an exception after the passes.
    std::atomic<bool> cancelled(false);
    // Measures element k of nail (c, r) when it has no word yet, then files
    // its cell when the word is beyond a tolerance.
    const auto visit = [&](RowCells& row, int c, int r, float v, const qnvSurfaceElementList& nail, std::size_t k)
    {
        std::int32_t word = nail[k].vertexData.deviation;
        if (word == kNotComputed)
        {
            // Shared nails get a private copy before their first word is written.
            qnvSurfaceElement& e = (*frame.surface->GetNailForWrite(c, r))[k];
            Point p, n;
            // Heights are relative to the field origin, while the targets are measured in absolute
            // coordinates.
            p[Direction] = frame.origin[Direction] + e.height;
            p[axisU] = frame.origin[axisU] + static_cast<float>(c) * frame.spacingU;
            p[axisV] = v;
            // The element stores its normal in the order u, v, nail axis; here it is put back into
            // x, y, z.
            n[axisU] = e.vertexData.normal[0];
            n[axisV] = e.vertexData.normal[1];
            n[Direction] = e.vertexData.normal[2];
            Point closest, closestNormal;
            std::int32_t id = 0;
            const float dev =
                ComputeDeviationAlong<Direction>(list, p, n, e.vertexData.GetMoveIndex(), closest, closestNormal, id);
            EncodeGougeExcessValue(e.vertexData.deviation, dev, id);
            // Read from e, not from nail, which may still be the shared nail as it was before the
            // copy.
            word = e.vertexData.deviation;
        }
        // Decoded from the word even when it has just been measured, so that a later
        // reclassification sees the same rounded value and decides the same way.
        const float dev = DecodeDeviation(word);
        const auto target =
            targets != nullptr ? targets->find(DecodeTargetId(word)) : Targets::const_iterator();
        // The null test must come first, because the iterator is only a default one then. An
        // element whose target is not in the map yields no cell.
        if (targets == nullptr || target == targets->end())
            return;
        // The offset shifts both limits the same way. With tolerances -0.1 and 0.2 and an offset
        // of 0.05, a deviation of -0.07 is a gouge, being below -0.05, while 0.22 stays within
        // 0.25 and gives no cell.
        const bool gouge = dev < target->second.gougeTolerance + offset;
        if (!gouge && !(dev > target->second.excessTolerance + offset))
            return;
        float cell[3];
        // Along the nail the cell follows from the height: 7.3 at an edge of 0.5 is 14.6 and gives
        // 14. Across it, the nail's own indices serve, so the three directions file into one
        // common x, y, z grid.
        cell[Direction] = std::floor(nail[k].height / edgeAlong);
        cell[axisU] = static_cast<float>(c);
        cell[axisV] = static_cast<float>(r);
        AppendCell(row.cells[gouge ? GOUGE_CELLS : EXCESS_CELLS], cell[0], cell[1], cell[2]);
    };
    // Reclassifying, every element of a nail is visited at once: element
    // by element, the nails that cross the pocket floor a hundred times were
    // read a hundred times over the whole surface.
    const bool oneVisit = m_reclassifyOnly;
    bool more = true;
    // Pass k handles element k of each nail and the passes end once none has that many: with a
    // longest nail of 4 elements, passes 0 to 3 do the work and pass 4 finds nothing.
    for (std::size_t k = 0; more; ++k)
    {
        std::atomic<bool> found(false);
        misc::qnOpenMPExceptionCollector collector;
        const std::int32_t threads = ConfiguredThreadCount();
        QNV_DEBUG_LINE(L"omp_set_num_threads(" << threads << L")");
#pragma omp parallel num_threads(threads)
        {
            const qnThreadPriorityGuard priority(true);
            // The region's end is the one wait of the pass: a second one after
            // the loop cost a thread's wake-up per pass on a loaded machine.
#pragma omp for schedule(dynamic, 1) nowait
            for (int r = 0; r < frame.rows; ++r)
            {
                try
                {
                    // The shared flags are written only when they change: every
                    // thread reads them for every nail.
                    if (progress.IsAborted() && !cancelled.load(std::memory_order_relaxed))
                        cancelled.store(true, std::memory_order_relaxed);
                    // Reported in the first pass only, as later passes go through the same rows
                    // again and would set the position back.
                    if (k == 0)
                        progress.Update(start + r);
                    // A row belongs to one thread during a pass, and the end of the region
                    // separates the passes, so its lists need no lock.
                    RowCells& row = rowCells[static_cast<std::size_t>(r)];
                    // Pass 0 lists the columns whose nails have a second
                    // element, each later pass keeps those with one more: the
                    // deep nails of the pocket's rows number a few in a row,
                    // and a pass per element over every column of every row
                    // was a tenth of the whole pass. The order of the visits
                    // is the columns' own.
                    if (k > 0 && row.deep.empty())
                        continue;
                    bool rowFound = false;
                    const float v = frame.origin[axisV] + static_cast<float>(r) * frame.spacingV;
                    if (k == 0 || oneVisit)
                    {
                        for (int c = 0; c < frame.columns; ++c)
                        {
                            if (cancelled.load(std::memory_order_relaxed))
                                break;
                            const qnvSurfaceElementList* nail = frame.surface->GetNail(c, r);
                            if (nail == nullptr || nail->size() <= k)
                                continue;
                            rowFound = true;
                            if (oneVisit)
                            {
                                for (std::size_t e = 0; e < nail->size(); ++e)
                                    visit(row, c, r, v, *nail, e);
                                continue;
                            }
                            visit(row, c, r, v, *nail, 0);
                            if (nail->size() > 1)
                                row.deep.push_back(c);
                        }
                    }
                    else
                    {
                        // Compacts the list in place: kept never exceeds i, so no column is
                        // overwritten before it has been read.
                        std::size_t kept = 0;
                        for (std::size_t i = 0; i < row.deep.size(); ++i)
                        {
                            if (cancelled.load(std::memory_order_relaxed))
                                break;
                            const int c = row.deep[i];
                            // The nail of a listed column may have been copied since: asked again.
                            const qnvSurfaceElementList* nail = frame.surface->GetNail(c, r);
                            if (nail == nullptr || nail->size() <= k)
                                continue;
                            rowFound = true;
                            visit(row, c, r, v, *nail, k);
                            if (nail->size() > k + 1)
                                row.deep[kept++] = c;
                        }
                        // A cancel leaves the rest unvisited; the surface throws after the passes.
                        row.deep.resize(kept);
                    }
                    if (rowFound && !found.load(std::memory_order_relaxed))
                        found.store(true, std::memory_order_relaxed);
                }
                catch (...)
                {
                    collector.CollectCurrent();
                }
            }
        }
        collector.RethrowCollected();
        // When reclassifying, pass 0 has already visited all elements, and another pass would file
        // their cells twice.
        more = found.load() && !oneVisit;
    }
    progress.Update(frame.rows);
    // Thrown before the merge, so an aborted surface adds no cells to the maps. Deviations already
    // written stay in their elements.
    if (cancelled.load())
    {
        QNV_DEBUG_LINE(L"qnvDistToolComparer::CalculateDeviationsOnSurface() - cancelled.");
        throw qnAbortedOperationException();
    }
    // The merge adds to what earlier directions have filed; a cell found from two directions ends
    // up as one entry.
    for (int kind = 0; kind < 2; ++kind)
        MergeCells(m_cells[kind], rowCells, kind, ConfiguredThreadCount());
}

} // namespace Ardeval
