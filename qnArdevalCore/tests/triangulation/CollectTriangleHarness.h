#pragma once
// The render road's pass over the render sub-volumes of a three-direction
// stock as the tests and the benchmarks drive it: the render manager's own
// grid and pass (qnvExtFieldRenderManager::MakeRenderGrid and RunPass), on
// a pool and grid the caller keeps.
#include <qnArdevalCore/rendering/qnvExtFieldRenderManager.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/triangulation/qnvCollectTrianglePool.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace collecttriangletest
{
using PassOptions = Ardeval::qnvExtFieldRenderManager::PassOptions;
using PassReport = Ardeval::qnvExtFieldRenderManager::PassReport;

inline std::unique_ptr<Ardeval::qnvFieldRenderSubVolumes3d<>> MakeRenderGrid(Ardeval::qnvExtFieldWorkpiece& stock,
                                                                          std::int32_t edge, bool classify = true)
{
    return Ardeval::qnvExtFieldRenderManager::MakeRenderGrid(stock, edge, classify);
}

inline PassReport RunPass(Ardeval::qnvCollectTrianglePool& pool, const Ardeval::qnvFieldRenderSubVolumes3d<>& grid,
                          Ardeval::qnvExtFieldWorkpiece& stock, Ardeval::qnPrimitivesHandler& handler,
                          const PassOptions& options, std::vector<std::size_t> indices = {})
{
    return Ardeval::qnvExtFieldRenderManager::RunPass(pool, grid, stock, handler, options, std::move(indices));
}
} // namespace collecttriangletest
