#pragma once
// The top surface of the stock after the 1,000-move pocket of EngineCutBench:
// 1001 x 1001 nail heights, two triangles per nail cell (2,000,000
// triangles), open at the border.
#include "PocketJob.h"
#include "meshproc/DecimationTestMeshes.h"

#include <cmath>
#include <vector>

namespace pocketsurface
{
// `cells` x `cells` nail cells from the corner at the origin; the whole top by default.
inline decimation_meshes::Soup PocketSoup(int cells = pocketjob::kNails - 1)
{
    const std::vector<float> heights = pocketjob::PocketHeights(8);
    const std::size_t n = std::size_t(std::lround(std::sqrt(double(heights.size())))); // nails per row
    return decimation_meshes::HeightGrid(cells, cells, pocketjob::kSpacing,
                                         [&heights, n](float x, float y) {
                                             const auto i = std::size_t(std::lround(x / pocketjob::kSpacing));
                                             const auto j = std::size_t(std::lround(y / pocketjob::kSpacing));
                                             return heights[j * n + i];
                                         });
}
} // namespace pocketsurface
