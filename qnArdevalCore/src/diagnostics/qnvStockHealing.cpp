#include <qnArdevalCore/diagnostics/qnvStockHealing.h>

#include <qnArdevalCore/chunks/qnvChunkSubVolumeIndex.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/engine/qnDravikArdeval.h>
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/simulation/qnvMultipleMoveSimulation.h>
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>

#include <misc/qnException.h>
#include <misc/qnFloatException.h>
#include <misc/qnThreadParams.h>

#include <omp.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <queue>
#include <tuple>

namespace Ardeval
{
namespace
{
using HealGrid = qnvExtFieldRenderManager::RenderInstance::Grid;

// A sub-volume by its first-, second- and third-axis index; this order is
// the (X begin, Y begin, Z begin) order of the boxes.
struct HealIndex
{
    std::int32_t g, i, j;

    bool operator>(const HealIndex& o) const
    {
        return g != o.g ? g > o.g : i != o.i ? i > o.i : j > o.j;
    }
};

qnvHealNailBox HealBoxOf(const HealGrid& grid, const HealIndex& n)
{
    const std::int32_t t[3] = {n.g, n.i, n.j};
    qnvHealNailBox box{};
    for (int a = 0; a < 3; ++a)
    {
        const std::int32_t s = grid.axes.Get(a).edge;
        box[std::size_t(2 * a)] = t[a] * s;
        box[std::size_t(2 * a + 1)] = (t[a] + 1) * s + 1;
    }
    return box;
}

// Shared sentinel nails agree with each other only as the box stock set
// them; a mesh import writes its nails whatever the mesh is, so on such a
// stock only uniformity (the three directions alike) spares a box the check.
bool HealSkipped(const qnBaseRenderSubVolume& r, bool boxStock)
{
    return r.uniform || (r.sentinelOnly && boxStock);
}

void RethrowLowest(const std::vector<std::exception_ptr>& errors)
{
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}
} // namespace

void HealStockInBox(qnvExtFieldWorkpiece& stock, bool throwOnFailure, qnIProgressHandlerBase* handler,
                    const cadcam::qn3dBoundingBox<float>& box, std::vector<qnvHealNailBox>* failing)
{
    const qnvEngineDebug& settings = *qnvEngineDebug::GetInstance();
    if (!settings.m_Heal.value)
        return;
    // A stock with one direction has nothing to disagree with.
    if (!stock.IsInitialized() || !stock.IsAllDirections())
        return;
    qnvExtFieldRenderManager::RenderInstance& instance = stock.GetRenderManager().GetRenderSubVolumes();
    HealGrid& grid = instance.subVolumes;
    const std::int32_t count[3] = {grid.GetCountX(), grid.GetCountY(), grid.GetCountZ()};
    if (auto* engineHandler = dynamic_cast<qnDravikArdevalProgressHandler*>(handler))
        engineHandler->SetJobType(2);
    qnvLoopProgress progress(handler, 10, count[0], 0);
    const misc::qnFloatingPointState floatingPoint;
    const SubVolumeRange ranges = ComputeNailIndexRangesForBox(grid.axes, box);
    const bool boxStock = stock.IsBoxStock();

    const bool parallel = settings.m_HealParallel.value && omp_in_parallel() == 0;
    const int threads = parallel ? std::max<int>(1, misc::qnOpenMPParams::GetThreadCount()) : 1;
    std::vector<std::exception_ptr> errors(std::size_t(std::max(count[0], 0)));

    // The X-nail tile (i, j) serves every first-axis index: refreshed here,
    // the workers only read it and refresh the tiles of their own index.
    instance.RefreshXNailTiles();
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (std::int32_t g = ranges.lo[0]; g < ranges.hi[0]; ++g)
    {
        try
        {
            for (std::int32_t i = 0; i < count[1]; ++i)
                for (std::int32_t j = 0; j < count[2]; ++j)
                    instance.RefreshSubVolumeFlags(g, i, j);
        }
        catch (...)
        {
            errors[std::size_t(g)] = std::current_exception();
        }
    }
    RethrowLowest(errors);

    // Neighbouring boxes share nail layers, and a heal may reallocate a
    // nail another worker reads: the region only checks, the heals follow.
    std::vector<std::vector<HealIndex>> candidates(errors.size());
#pragma omp parallel num_threads(threads)
    {
        const qnThreadPriorityGuard priority(true);
        const misc::qnFloatingPointStateGuard environment(floatingPoint);
#pragma omp for schedule(dynamic, 1)
        for (std::int32_t g = 0; g < count[0]; ++g)
        {
            try
            {
                progress.Update(g);
                qnvCellMap cells;
                for (std::int32_t i = ranges.lo[1]; i < ranges.hi[1]; ++i)
                    for (std::int32_t j = ranges.lo[2]; j < ranges.hi[2]; ++j)
                        if (!HealSkipped(grid(g, i, j), boxStock) &&
                            !CheckCellFaceConsistency(cells, stock, HealBoxOf(grid, {g, i, j})))
                            candidates[std::size_t(g)].push_back({g, i, j});
            }
            catch (...)
            {
                errors[std::size_t(g)] = std::current_exception();
            }
        }
    }
    RethrowLowest(errors);
    stock.SetHealed(true);

    std::priority_queue<HealIndex, std::vector<HealIndex>, std::greater<HealIndex>> queue;
    for (const std::vector<HealIndex>& slab : candidates)
        for (const HealIndex& n : slab)
            queue.push(n);
    std::vector<std::uint8_t> done(grid.elements.size(), 0);
    std::vector<qnvHealNailBox> failed;
    qnvCellMap cells;
    while (!queue.empty())
    {
        const HealIndex n = queue.top();
        queue.pop();
        std::uint8_t& visited = done[grid.IndexOf(n.g, n.i, n.j)];
        if (visited != 0)
            continue;
        visited = 1;
        if (HealSkipped(grid(n.g, n.i, n.j), boxStock))
            continue;
        const qnvHealNailBox nails = HealBoxOf(grid, n);
        if (CheckCellFaceConsistency(cells, stock, nails))
            continue;
        const bool healed = stock.HealCells(nails);
        if (!healed || !CheckCellFaceConsistency(cells, stock, nails))
            failed.push_back(nails);
        // The heal may have changed the nails this box shares with the boxes
        // after it (faces, edges and corner lines): those are checked again,
        // as a walk in box order would check them after this heal.
        for (std::int32_t a = 0; a <= 1; ++a)
            for (std::int32_t b = -1; b <= 1; ++b)
                for (std::int32_t c = -1; c <= 1; ++c)
                {
                    const HealIndex m{n.g + a, n.i + b, n.j + c};
                    if (!(m > n) || m.g >= count[0] || m.i < ranges.lo[1] || m.i >= ranges.hi[1] ||
                        m.j < ranges.lo[2] || m.j >= ranges.hi[2] || done[grid.IndexOf(m.g, m.i, m.j)] != 0)
                        continue;
                    queue.push(m);
                }
    }

    // Heal order is box order already; the sort keeps the final phase's
    // order independent of that.
    std::sort(failed.begin(), failed.end(),
              [](const qnvHealNailBox& p, const qnvHealNailBox& q)
              { return std::tie(p[0], p[2], p[4]) < std::tie(q[0], q[2], q[4]); });
    if (failing != nullptr)
        failing->insert(failing->end(), failed.begin(), failed.end());
    for (const qnvHealNailBox& nails : failed)
    {
        stock.HealCellsSecondPass(nails);
        if (throwOnFailure && !CheckCellFaceConsistency(cells, stock, nails))
            throw misc::qnException(0, L"Stock cannot be imported properly! Please check, if the stock-mesh is "
                                       L"closed and represents a valid volume.");
    }
}

void qnvExtFieldWorkpiece::HealStock(bool throwOnFailure, qnIProgressHandlerBase* handler)
{
    HealStockInBox(*this, throwOnFailure, handler, GetFieldBox());
}
} // namespace Ardeval
