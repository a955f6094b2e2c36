// What the three-direction stock contributes to its triangulation: the
// triangulator slot, the grid-to-field transform of the result, the healing
// passes and the nail points of the surface extraction with the exact
// normals of stepped cuts.
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/engine/qnvEngineInterface.h>
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/rendering/qnvVertexDataVisualizer.h>
#include <qnArdevalCore/simulation/qnvMoveListView.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/stock/qnCachedSubvolume.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvHealStatistics.h>
#include <qnArdevalCore/tooltrace/qnvToolMove.h>
#include <qnArdevalCore/triangulation/qnvDexelFieldCellHealer.h>
#include <qnArdevalCore/triangulation/qnvExtTriangulatorMarchingSegments.h>
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>
#include <tools/qnHomogeneousMatrix.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace Ardeval
{
// Whatever the data model the stock was made for.
void qnvExtFieldWorkpiece::ResetTriangulator()
{
    SetTriangulator(misc::qnAutoPointer<qnvTriangulator>(new qnvExtTriangulatorMarchingSegments()));
}

// Covers the three directions whether or not the stock uses them all, so a caller need not know
// which surfaces hold nails.
void qnvExtFieldWorkpiece::MarkAllSubVolumes(bool set)
{
    for (int d = 0; d < 3; ++d)
        GetSurface(d).SetAllChanged(set);
}

// Returns the mesh in field units, for the whole stock when subVolume is -1 and otherwise for the
// I/J range of one list entry. A missing triangulator or an index outside the list gives an empty
// result rather than an exception, unlike TriangulateSubVolume.
qnvWorkpiece::Triangulation qnvExtFieldWorkpiece::GetTriangulation(int subVolume)
{
    // Pending cuts go into the stock first, so that the mesh built below shows them.
    FlushPendingCuts();
    const misc::qnAutoPointer<qnvTriangulator> triangulator = GetTriangulator();
    if (triangulator.IsNull())
        return Triangulation();
    Triangulation mesh;
    if (subVolume == -1)
        mesh = triangulator->GetMesh(*this);
    else
    {
        const SubVolumes& list = SubVolumeList();
        if (list.IsNull() || subVolume < 0 || static_cast<std::size_t>(subVolume) >= list->size())
            return Triangulation();
        const qnvStockSubVolume& s = (*list)[static_cast<std::size_t>(subVolume)];
        mesh = triangulator->GetSubMesh(*this, s.minI, s.maxI, s.minJ, s.maxJ);
    }
    if (mesh.IsNull())
        return mesh;
    const Scaling& sx = GetXYScalings()[0];
    const Scaling& sy = GetXYScalings()[1];
    // A grid of count nodes has count - 1 intervals: a length of 100 with 101 nodes gives a
    // spacing of 1, not 100/101.
    const float scaleX = sx.length / float(sx.count - 1), scaleY = sy.length / float(sy.count - 1);
    // Positions by M = diag(sx, sy, 1), normals by the transpose of its
    // inverse (a zero spacing throws the inverse's singular-matrix error).
    cadcam::qnHomogeneousMatrix<double> m;
    m(0, 0) = scaleX;
    m(1, 1) = scaleY;
    const cadcam::qnHomogeneousMatrix<double> inverse = cadcam::InvertMatrix4x4(m);
    for (cadcam::qnTPointData<float, qnvVertexData>& p : mesh->GetPoints())
    {
        // Only x and y come in grid steps; z is already a height and stays as it is.
        p.point.x *= scaleX;
        p.point.y *= scaleY;
        float* n = p.data.normal;
        if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
            continue;
        // Each new component reads all three old ones, so the result is gathered here before it
        // overwrites the normal.
        float t[3];
        // Reading column r of the inverse applies the transpose. With spacings 2 and 1 a normal
        // (1, 0, 1) becomes (0.5, 0, 1); the length is not brought back to one.
        for (int r = 0; r < 3; ++r)
            t[r] = static_cast<float>(inverse(0, r) * n[0] + inverse(1, r) * n[1] + inverse(2, r) * n[2]);
        std::copy(t, t + 3, n);
    }
    return mesh;
}

// Writes through the target handler and leaves the scaling to the triangulator, which receives the
// origin as offset and the spacing as step. Here a missing triangulator or a bad index throws.
qnvLightMesh* qnvExtFieldWorkpiece::TriangulateSubVolume(qnSTLWriterPrimitivesHandler* target,
                                                         const Point& origin, int subVolume)
{
    const misc::qnAutoPointer<qnvTriangulator> triangulator = GetTriangulator();
    if (triangulator.IsNull())
        throw misc::qnException(0, L"No triangulator");
    const Scaling& sx = GetXYScalings()[0];
    const Scaling& sy = GetXYScalings()[1];
    // The third step is 1 because heights along z are not counted in grid cells.
    const float step[3] = {sx.length / float(sx.count - 1), sy.length / float(sy.count - 1), 1.0f};
    const float offset[3] = {origin.x, origin.y, origin.z};
    if (subVolume == -1)
        return triangulator->Triangulate(target, *this, offset, step);
    const SubVolumes& list = SubVolumeList();
    // A missing list counts as empty, so every index from 0 up is refused before the list is
    // dereferenced below.
    const std::size_t count = list.IsNull() ? 0u : list->size();
    if (subVolume >= 0 && static_cast<std::size_t>(subVolume) >= count)
        throw misc::qnException(0, L"Invalid subvolume");
    // Reached for values below -1 only, since -1 has returned above; these raise a different
    // exception type from an index that is too large.
    if (subVolume < 0)
        throw std::out_of_range("invalid vector<T> subscript");
    const qnvStockSubVolume& s = (*list)[static_cast<std::size_t>(subVolume)];
    return triangulator->TriangulateSub(target, *this, offset, step, s.minI, s.maxI, s.minJ, s.maxJ);
}

// Runs both healing passes over the full grid. It does nothing for a stock with a single nail
// direction, since healing compares the three directions, or before the stock is initialised.
void qnvExtFieldWorkpiece::HealAll()
{
    if (!m_allDirections || !m_initialized)
        return;
    // HealCells and HealCellsSecondPass take the same lock again while it is held here, so it has
    // to admit the thread that already owns it. Holding it across both keeps other holders out
    // between the passes.
    const qnvHealLock::Exclusive hold(m_healLock);
    SetHealed(true);
    const auto start = std::chrono::steady_clock::now();
    Scaling s[3];
    GetFieldScaling(s[0], s[1], s[2]);
    // One begin and end pair per axis, in the order x, y, z; CellRangeOf unpacks the same layout.
    const std::array<std::int32_t, 6> cells = {0, s[0].count, 0, s[1].count, 0, s[2].count};
    HealCells(cells);
    HealCellsSecondPass(cells);
    QNV_DEBUG_LINE(
        L"heal all took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    LogHealStatistics();
    ResetHealStatistics();
}

namespace
{
qnvDexelFieldCellHealer::CellRange CellRangeOf(const std::array<std::int32_t, 6>& cells)
{
    return {RangeI(cells[0], cells[1]), RangeI(cells[2], cells[3]), RangeI(cells[4], cells[5])};
}
} // namespace

// First pass, which works on cell corners. Returns the healer's verdict, or true when the stock
// has one direction and there is nothing to compare.
bool qnvExtFieldWorkpiece::HealCells(const std::array<std::int32_t, 6>& cells)
{
    if (!m_allDirections)
        return true;
    const qnvHealLock::Exclusive hold(m_healLock);
    // The statistics are cleared under the lock, so the figures logged below belong to this pass
    // alone.
    ResetHealStatistics();
    // The views are passed on in the order z, y, x, matching nail directions 2, 1, 0; swapping two
    // of them would hand the healer nails of the wrong axis.
    const qnvDexelFieldView z = qnvDexelFieldView::CreateForNailDir2(*this);
    const qnvDexelFieldView y = qnvDexelFieldView::CreateForNailDir1(*this);
    const qnvDexelFieldView x = qnvDexelFieldView::CreateForNailDir0(*this);
    const bool healed =
        qnvDexelFieldCellHealer::HealOn3Ortho::HealCorners(CellRangeOf(cells), z, y, x, GetScaledMaxAbsCoordinate(1.0f));
    LogHealStatistics();
    return healed;
}

// Second pass, which works on the nails and runs only while the engine's debug switch for healing
// is on. The result is true in every case, so it does not tell whether anything was healed.
bool qnvExtFieldWorkpiece::HealCellsSecondPass(const std::array<std::int32_t, 6>& cells)
{
    if (!m_allDirections || !qnvEngineDebug::GetInstance()->m_Heal.value)
        return true;
    const qnvHealLock::Exclusive hold(m_healLock);
    ResetHealStatistics();
    const qnvDexelFieldView z = qnvDexelFieldView::CreateForNailDir2(*this);
    const qnvDexelFieldView y = qnvDexelFieldView::CreateForNailDir1(*this);
    const qnvDexelFieldView x = qnvDexelFieldView::CreateForNailDir0(*this);
    qnvDexelFieldCellHealer::HealOn3Ortho::HealNails(CellRangeOf(cells), z, y, x, GetScaledMaxAbsCoordinate(1.0f));
    LogHealStatistics();
    return true;
}

bool qnvExtFieldWorkpiece::GetInitialStockExtent(int direction, float& lo, float& hi) const
{
    return GetSurface(direction).GetDefaultNailRange(lo, hi);
}

namespace
{
// flag2 of an element: the enhancement is still to come, done, or running
// on another thread (whose result a reader waits for, so that every thread
// count gives the same points).
constexpr std::uint8_t kEnhancementDue = 0;
constexpr std::uint8_t kEnhancementDone = 1;
constexpr std::uint8_t kEnhancementRunning = 2;
// The move flag of a stepped move (its orientation changes).
constexpr std::uint32_t kSteppedMoveFlag = 0x10000u;

// Scope guard for a claimed element: on leaving the scope it stores value into the flag. The
// release order pairs with the acquire reads of waiting threads, so whoever sees the new flag also
// sees the normal and auxId written before it.
struct EnhancementClaimRelease
{
    std::uint8_t& flag;
    std::uint8_t value;
    ~EnhancementClaimRelease() { __atomic_store_n(&flag, value, __ATOMIC_RELEASE); }
};
} // namespace

// Decides whether normals are enhanced at all: null means no, for want of an owner, its
// parameters, the sweep distance setting or a simulation list. A given view is returned as it is;
// otherwise a new one is built and owned by own, which must outlive the use of the returned
// pointer.
qnvMoveListView* qnvExtFieldWorkpiece::NormalEnhancementMoves(qnvMoveListView* given,
                                                              std::unique_ptr<qnvMoveListView>& own) const
{
    qnvEngineInterface* engine = GetOwner();
    if (engine == nullptr)
        return nullptr;
    const qnvParameters* parameters = engine->GetParameters();
    if (parameters == nullptr || !parameters->IsSweepDistUsed())
        return nullptr;
    if (given != nullptr)
        return given;
    qnvSimulationList* list = engine->GetSimulationList();
    if (list == nullptr)
        return nullptr;
    own.reset(new qnvMoveListView(*list, qnvLocalMoveList::Region()));
    return own.get();
}

// Replaces the normal of an element cut by a stepped move with the exact one from the engine, once
// per element. The flag goes from due to running to done, and the one thread that wins the first
// step does the work.
void qnvExtFieldWorkpiece::EnhanceElementNormal(qnvVertexData& data, int direction, const float (&position)[3],
                                                qnvMoveListView& moves)
{
    std::uint8_t seen = kEnhancementDue;
    // On failure the exchange writes the flag's current value into seen, which tells a finished
    // element from one that another thread is still working on.
    if (!__atomic_compare_exchange_n(&data.flag2, &seen, kEnhancementRunning, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE))
    {
        while (seen == kEnhancementRunning)
        {
            std::this_thread::yield();
            seen = __atomic_load_n(&data.flag2, __ATOMIC_ACQUIRE);
        }
        return;
    }
    // A throw leaves the element due, as it was.
    EnhancementClaimRelease release{data.flag2, kEnhancementDue};
    // Elements that no move stamped, or whose move index lies beyond the list of this view, keep
    // their normal but still end up as done.
    if (data.IsStampedByMove() && data.GetMoveIndex() < moves.GetLocal().GetMoveList().GetMoveCount())
    {
        ++m_examinedNormalCount;
        if ((moves.GetMoveCached(data.GetMoveIndex()).GetFlags() & kSteppedMoveFlag) != 0)
        {
            const float* n = data.normal;
            // A zero vector has no direction to normalise, and the division by l below would give
            // NaN.
            if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f)
                throw qncadcamException(2189);
            // The element's frame is (u, v, nail axis); the engine's is the world's.
            const int u = (direction + 1) % 3, v = (direction + 2) % 3;
            // For direction 0 this is {1, 2, 0}: the stored components are y, z, x. The same table
            // carries the unit normal to world order and the result back again.
            const int world[3] = {u, v, direction};
            const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            float unit[3];
            for (int q = 0; q < 3; ++q)
                unit[world[q]] = n[q] / l;
            const std::int32_t result = GetOwner()->GetEnhancedNormal(moves, data.GetMoveIndex(), position, unit);
            // The result is kept even when it is negative; only a value of 0 or more means that
            // unit holds a new normal to take over.
            data.auxId = result;
            if (result >= 0)
            {
                for (int q = 0; q < 3; ++q)
                    data.normal[q] = unit[world[q]];
                ++m_enhancedNormalCount;
            }
        }
    }
    // Set last, so that every earlier way out by exception still releases the element as due.
    release.value = kEnhancementDone;
}

// Entry for a single nail: it settles the move view on each call. CreateCachedSubvolume settles it
// once for many nails and calls AppendNailPoints directly.
void qnvExtFieldWorkpiece::CollectNailPoints(int direction, std::int32_t a, std::int32_t b, std::int32_t c,
                                             std::int32_t d, std::vector<qnvNailPoint>& points,
                                             std::atomic<std::uint64_t>& counter, qnvMoveListView* moves)
{
    std::unique_ptr<qnvMoveListView> ownMoves;
    AppendNailPoints(direction, a, b, c, d, points, counter, NormalEnhancementMoves(moves, ownMoves));
}

// Appends the points of nail (a, b) whose cell along the nail lies in c up to but not including d.
// Points already in the vector stay, and a missing nail adds nothing.
void qnvExtFieldWorkpiece::AppendNailPoints(int direction, std::int32_t a, std::int32_t b, std::int32_t c,
                                            std::int32_t d, std::vector<qnvNailPoint>& points,
                                            std::atomic<std::uint64_t>& counter, qnvMoveListView* enhancementMoves)
{
    const qnvListSurface& surface = GetSurface(direction);
    const qnvSurfaceElementList* nail = surface.GetNail(a, b);
    if (nail == nullptr)
        return;
    const Scaling& su = surface.GetScalingU();
    const Scaling& sv = surface.GetScalingV();
    const float base = surface.GetBaseOffset();
    Scaling s[3];
    GetFieldScaling(s[0], s[1], s[2]);
    // A stock without all directions has nails along z only, so x and y contribute no points.
    if (direction != 2 && !m_allDirections)
        return;
    const Scaling& along = s[direction];
    const int u = (direction + 1) % 3, v = (direction + 2) % 3;
    qnvVertexIdCreator& ids = surface.GetVertexIdCreator();
    const qnvVertexDataVisualizer* visualizer = GetEngineSharedData().Get();
    // The floor index grows with the height: the first element at cell c or
    // above by bisection, so that a long nail crossing many sub-volumes is
    // not walked from its start for each of them.
    const auto first = std::partition_point(nail->begin(), nail->end(), [&](const qnvSurfaceElement& e)
                                            { return Scaling::GetFloorIndex(e.height + base, along.spacing,
                                                                            along.origin) < c; });
    for (std::size_t k = static_cast<std::size_t>(first - nail->begin()); k < nail->size(); ++k)
    {
        const qnvSurfaceElement& e = (*nail)[k];
        const std::int32_t g = Scaling::GetFloorIndex(e.height + base, along.spacing, along.origin);
        // Heights ascend along the nail, so no later element can fall back into the range.
        if (g >= d)
            break;
        qnvNailPoint p;
        // The two low bits hold the direction, which keeps keys of different directions apart: id
        // 7 on direction 2 gives 30. CollectBorderPoints forms its keys the same way, so both name
        // an element alike.
        p.key = ids.GetVertexId(nail, a, b, e) * 4u + std::uint64_t(direction);
        // The counter is shared by the calls that fill one set, so an index is unique across nails
        // and directions.
        p.index = counter.fetch_add(1);
        // Elements alternate between entering and leaving material, so an even position in the
        // nail marks an entry.
        p.entry = k % 2 == 0 ? 1u : 0u;
        // Node 4 with spacing 0.5 and origin -10 lies at -8.
        p.position[u] = float(a) * su.spacing + su.origin;
        p.position[v] = float(b) * sv.spacing + sv.origin;
        p.position[direction] = e.height + base;
        p.cell = g;
        // This must come before the normal is read below, because it may rewrite the element's own
        // normal. The change stays in the stock, so a later collection finds it done.
        if (enhancementMoves != nullptr)
            EnhanceElementNormal(const_cast<qnvVertexData&>(e.vertexData), direction, p.position, *enhancementMoves);
        // The element keeps its normal in the nail's frame (grid axes, then
        // the nail axis); the point is in world order, like its position.
        const float* n = e.vertexData.normal;
        // A zero normal stays zero instead of turning into NaN.
        const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const int world[3] = {u, v, direction};
        for (int q = 0; q < 3; ++q)
            p.normal[world[q]] = l > 0.0f ? n[q] / l : 0.0f;
        // Both pointers lead into the nail's own list, so the point is usable only while that nail
        // is left unchanged.
        p.vertexData = &e.vertexData;
        p.element = &e;
        // The renderers take the point's colour as it stands; the deviation
        // the visualiser may fill in belongs to the stock's own element.
        if (visualizer != nullptr)
            visualizer->ComputeVertexColor(p.position, p.normal, const_cast<qnvVertexData&>(e.vertexData),
                                           p.colour);
        points.push_back(p);
    }
}

// ---------------------------------------------------------------- cached sub-volumes

qnvSubvolumeArena::qnvSubvolumeArena(std::size_t bytes)
    : m_block(static_cast<char*>(std::malloc(bytes > 0 ? bytes : 1))), m_current(m_block),
      m_end(m_block + bytes)
{
    // At least one byte is requested because malloc(0) may return null, which would look like a
    // failure here. The end still follows the size asked for, so an arena of 0 bytes has no room.
    if (m_block == nullptr)
        throw std::bad_alloc();
}

qnvSubvolumeArena::~qnvSubvolumeArena()
{
    std::free(m_block);
}

// Hands out consecutive pieces of one block that never grows. The start is rounded up to the
// alignment: 1001 with alignment 8 becomes (1001 + 7) / 8 * 8 = 1008. A request that does not fit
// throws, as does a rounding that wraps around.
void* qnvSubvolumeArena::Allocate(std::size_t bytes, std::size_t alignment)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(m_current);
    const std::uintptr_t aligned = (at + alignment - 1) / alignment * alignment;
    if (aligned + bytes > reinterpret_cast<std::uintptr_t>(m_end) || aligned < at)
        throw std::bad_alloc();
    m_current = reinterpret_cast<char*>(aligned + bytes);
    return reinterpret_cast<void*>(aligned);
}

// The blocks allocate from the arena inside this same object, so they hold its address and must
// not outlive it.
qnCachedSubvolume::qnCachedSubvolume(std::size_t bytes)
    : m_arena(bytes), m_z(&m_arena), m_x(&m_arena), m_y(&m_arena)
{
}

// Copies the nail points around cell (i, j, k) into one arena, in two passes: the first counts
// elements to size the block, the second collects the points. Each direction covers n + 1 nails
// per side, so neighbouring sub-volumes share their border nails.
std::shared_ptr<qnCachedSubvolume> qnvExtFieldWorkpiece::CreateCachedSubvolume(std::int32_t i, std::int32_t j,
                                                                               std::int32_t k, std::int32_t n,
                                                                               qnvMoveListView* moves)
{
    // One view of the owner's moves for all nails of the sub-volume.
    std::unique_ptr<qnvMoveListView> ownMoves;
    // From here on null means that normals are taken as stored.
    moves = NormalEnhancementMoves(moves, ownMoves);
    Scaling s[3];
    GetFieldScaling(s[0], s[1], s[2]);
    const std::int32_t start[3] = {i, j, k};
    // Blocks Z, X, Y: their directions.
    const int directions[3] = {2, 0, 1};
    std::size_t elements = 0;
    for (int d : directions)
    {
        if (d != 2 && !m_allDirections)
            continue;
        const qnvListSurface& surface = GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        // The end is inclusive and clipped to the grid: start 10 with n = 8 on 15 nails stops at
        // 14.
        const std::int32_t uEnd = std::min(start[u] + n, surface.GetCountU() - 1);
        const std::int32_t vEnd = std::min(start[v] + n, surface.GetCountV() - 1);
        for (std::int32_t a = start[u]; a <= uEnd; ++a)
            for (std::int32_t b = start[v]; b <= vEnd; ++b)
            {
                // The nail objects are separate blocks too.
                if (b + 4 <= vEnd)
                    __builtin_prefetch(surface.GetNail(a, b + 4));
                if (const qnvSurfaceElementList* nail = surface.GetNail(a, b))
                    elements += nail->size();
            }
    }
    const std::size_t side = static_cast<std::size_t>(n) + 1;
    // The arena cannot grow, so this has to be enough from the start. Whole nails are counted
    // although only elements within the cell range are copied, which makes the point share an
    // upper bound.
    const std::size_t bytes = side * side * 96u + elements * sizeof(qnvNailPoint);
    const std::shared_ptr<qnCachedSubvolume> cached = std::make_shared<qnCachedSubvolume>(bytes);
    // One counter for all three blocks, so indices run on from Z to X to Y.
    std::atomic<std::uint64_t> counter{0};
    for (int block = 0; block < 3; ++block)
    {
        const int d = directions[block];
        qnCachedSubvolume::DirectionBlock& b = cached->GetBlock(block);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        b.startU = start[u];
        b.startV = start[v];
        b.nailsPerSide = n + 1;
        b.scaling = s[d];
        // Reserved at full size because growing would claim further arena space for the same
        // lists.
        b.nails.reserve(side * side);
        for (std::size_t q = 0; q < side * side; ++q)
            b.nails.emplace_back(qnvArenaAllocator<qnvNailPoint>(&cached->GetArena()));
        // Checked only after the empty lists exist, so an unused direction still has side * side
        // nails to index.
        if (d != 2 && !m_allDirections)
            continue;
        const qnvListSurface& surface = GetSurface(d);
        // Scratch on the heap, reused for each nail; the arena list is then reserved at its exact
        // size and claims space once.
        std::vector<qnvNailPoint> points;
        // The nails' element arrays are separate blocks: each is asked for a
        // few nails ahead of its reading.
        constexpr std::int32_t kAhead = 4;
        const auto prefetch = [&](std::int32_t a, std::int32_t c)
        {
            if (const qnvSurfaceElementList* nail = surface.GetNail(start[u] + a, start[v] + c))
                __builtin_prefetch(nail->data());
        };
        for (std::int32_t a = 0; a <= n; ++a)
        {
            for (std::int32_t c = 0; c < kAhead && c <= n; ++c)
                prefetch(a, c);
            for (std::int32_t c = 0; c <= n; ++c)
            {
                if (c + kAhead <= n)
                    prefetch(a, c + kAhead);
                points.clear();
                // The cell range is half open, so the added 1 takes in cells start[d] to start[d]
                // + n.
                AppendNailPoints(d, start[u] + a, start[v] + c, start[d], start[d] + n + 1, points, counter, moves);
                // Positions past the grid edge keep their empty list, which leaves the indexing of
                // the others intact.
                if (start[u] + a >= surface.GetCountU() || start[v] + c >= surface.GetCountV())
                    continue;
                // The first grid index runs fastest: with n = 4 the side is 5, and a = 2, c = 3 is
                // entry 17.
                qnCachedSubvolume::Points& target = b.nails[static_cast<std::size_t>(a) + side * c];
                target.reserve(points.size());
                target.insert(target.end(), points.begin(), points.end());
            }
        }
    }
    return cached;
}

// ---------------------------------------------------------------- border points

void qnvExtFieldWorkpiece::GatherNails(int direction, std::int32_t a, std::int32_t b, std::int32_t c,
                                       std::int32_t d, std::int32_t e, std::int32_t f, bool border,
                                       std::vector<qnvNailRun>& runs) const
{
    const qnvListSurface& surface = GetSurface(direction);
    Scaling s[3];
    GetFieldScaling(s[0], s[1], s[2]);
    const Scaling& along = s[direction];
    // The extent is clipped to the last nail: a = 10, d = 8 on 15 nails gives 14.
    const std::int32_t a1 = a + std::min(d, surface.GetCountU() - 1 - a);
    const std::int32_t b1 = b + std::min(e, surface.GetCountV() - 1 - b);
    // The limits are compared with raw element heights, to which the base offset has not been
    // added. With spacing 0.5, c = 10 and f = 5 they are 5.0 and 7.5.
    const float lo = float(c) * along.spacing;
    const float hi = float(c + std::min(f, along.count - 1 - c)) * along.spacing;
    const auto run = [&](std::int32_t u, std::int32_t v)
    {
        qnvNailRun r;
        r.a = u;
        r.b = v;
        r.nail = surface.GetNail(u, v);
        if (r.nail != nullptr)
        {
            const auto begin = r.nail->begin();
            // The lower bound keeps an element exactly at lo and the upper bound one exactly at
            // hi, so both limits are inclusive. The run is then first up to but not including
            // last.
            const auto first = std::lower_bound(
                begin, r.nail->end(), lo, [](const qnvSurfaceElement& x, float h) { return x.height < h; });
            const auto last = std::upper_bound(
                first, r.nail->end(), hi, [](float h, const qnvSurfaceElement& x) { return h < x.height; });
            r.first = static_cast<std::size_t>(first - begin);
            r.last = static_cast<std::size_t>(last - begin);
        }
        // Positions without a nail are recorded too, so users of the runs must test the pointer.
        runs.push_back(r);
    };
    if (!border)
    {
        for (std::int32_t v = b; v <= b1; ++v)
            for (std::int32_t u = a; u <= a1; ++u)
                run(u, v);
        return;
    }
    for (std::int32_t u = a; u <= a1; ++u)
        run(u, b);
    for (std::int32_t u = a; u <= a1; ++u)
        run(u, b1);
    // The corners came with the two rows above, so the columns leave them out: a 4 by 4 rectangle
    // gives 4 + 4 + 2 + 2 = 12 nails.
    for (std::int32_t v = b + 1; v < b1; ++v)
        run(a, v);
    // A rectangle one nail wide has a single column, which is gathered already.
    if (a1 != a)
        for (std::int32_t v = b + 1; v < b1; ++v)
            run(a1, v);
}

// Collects the elements on the rim nails of a cell box in each direction. The box comes as begin
// and end pairs for x, y and z. Normals are neither enhanced nor read here, so the stock stays as
// it is.
void qnvExtFieldWorkpiece::CollectBorderPoints(qnvBorderPointSet& points,
                                               const std::array<std::int32_t, 6>& cells) const
{
    const std::int32_t start[3] = {cells[0], cells[2], cells[4]};
    const std::int32_t end[3] = {cells[1], cells[3], cells[5]};
    std::vector<qnvNailRun> runs;
    for (int d = 0; d < 3; ++d)
    {
        if (d != 2 && !m_allDirections)
            continue;
        const qnvListSurface& surface = GetSurface(d);
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        runs.clear();
        // The axes rotate with the direction: for the box {10, 20, 5, 9, 0, 4} direction 0 starts
        // at nail (5, 0), cell 10, with extents 4, 4 and 10.
        GatherNails(d, start[u], start[v], start[d], end[u] - start[u], end[v] - start[v], end[d] - start[d],
                    true, runs);
        for (const qnvNailRun& r : runs)
        {
            if (r.nail == nullptr)
                continue;
            for (std::size_t k = r.first; k < r.last; ++k)
            {
                qnvBorderPoint p;
                p.key = surface.GetVertexIdCreator().GetVertexId(r.nail, r.a, r.b, (*r.nail)[k]) * 4u +
                        std::uint64_t(d);
                p.position[u] = surface.GetScalingU().GetCoordinate(r.a);
                p.position[v] = surface.GetScalingV().GetCoordinate(r.b);
                p.position[d] = surface.GetBaseOffset() + (*r.nail)[k].height;
                // The offset counts nails from the corner of the box, in the direction's own u and
                // v order rather than in world order.
                p.offset[0] = r.a - start[u];
                p.offset[1] = r.b - start[v];
                // An index into the nail, not a pointer: it refers to the same element only until
                // elements before it are added or removed.
                p.element = k;
                points.emplace(p.key, p);
            }
        }
    }
}
} // namespace Ardeval
