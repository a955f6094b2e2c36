/*
 * Counts the separate pieces of a stock without using the engine's own chunk marking, so the two
 * results can be compared. The nails of one surface are first turned into a grid of voxels, one
 * column per nail. A breadth-first fill then starts at each material voxel not yet reached and
 * marks everything connected to it, and the number of starts is the result. The grid holds 0 for
 * empty, 1 for material not yet reached and 2 for material already assigned to a piece.
 */
#include "SampleFloodFill.h"

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

namespace Ardeval
{
std::int64_t CountPiecesByFloodFill(const qnvWorkpiece& stock)
{
    const auto* field = dynamic_cast<const qnvExtFieldWorkpiece*>(&stock);
    if (field == nullptr)
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::CountPiecesByFloodFill",
                                                          L"Only three-direction stocks are sampled"));
    const qnvListSurface& surface = field->GetSurface(2);
    const int nu = surface.GetCountU();
    const int nv = surface.GetCountV();
    const float step = surface.GetPrecision();
    // One layer more than the range needs: range 1 at step 0.25 gives 5 layers.
    const int nw = static_cast<int>(std::ceil(surface.GetRange() / step)) + 1;
    // i runs fastest, then j, then k: with nu = 4 and nv = 3, voxel (1, 2, 3) is at (3 * 3 + 2) *
    // 4 + 1 = 45. The fill below inverts this formula, so both must change together.
    const auto index = [&](int i, int j, int k) {
        return (static_cast<std::size_t>(k) * static_cast<std::size_t>(nv) + static_cast<std::size_t>(j)) *
                   static_cast<std::size_t>(nu) +
               static_cast<std::size_t>(i);
    };
    std::vector<std::uint8_t> material(static_cast<std::size_t>(nu) * nv * nw, 0);
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j)
        {
            const qnvSurfaceElementList& nail = *surface.GetNail(i, j);
            // Testing e + 1 instead of subtracting from the unsigned size keeps an empty nail from
            // wrapping around.
            for (std::size_t e = 0; e + 1 < nail.size(); e += 2)
            {
                // Heights are relative to the surface's base, like the voxel centres.
                const float lo = nail[e].height;
                const float hi = nail[e + 1].height;
                // With step 0.25, an interval from 0.3 to 1.0 gives first = 1 and last = 3, the
                // centres 0.375 to 0.875. An interval that holds no centre gives first > last and
                // marks nothing.
                const int first = std::max(0, static_cast<int>(std::ceil(lo / step - 0.5f)));
                const int last = std::min(nw - 1, static_cast<int>(std::floor(hi / step - 0.5f)));
                for (int k = first; k <= last; ++k)
                {
                    const float centre = (static_cast<float>(k) + 0.5f) * step;
                    // Rounding lets in a centre lying exactly on an end of the interval; this
                    // strict test drops it.
                    if (centre > lo && centre < hi)
                        material[index(i, j, k)] = 1;
                }
            }
        }
    std::int64_t pieces = 0;
    std::deque<std::size_t> queue;
    // Face neighbours only: voxels that touch just at an edge or corner belong to different
    // pieces.
    const int offsets[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int k = 0; k < nw; ++k)
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i)
            {
                if (material[index(i, j, k)] != 1)
                    continue;
                ++pieces;
                // Marked when queued, not when taken out, so no voxel enters the queue twice.
                material[index(i, j, k)] = 2;
                queue.push_back(index(i, j, k));
                while (!queue.empty())
                {
                    const std::size_t at = queue.front();
                    queue.pop_front();
                    const int ci = static_cast<int>(at % static_cast<std::size_t>(nu));
                    const int cj = static_cast<int>((at / static_cast<std::size_t>(nu)) % static_cast<std::size_t>(nv));
                    const int ck = static_cast<int>(at / (static_cast<std::size_t>(nu) * static_cast<std::size_t>(nv)));
                    for (const auto& o : offsets)
                    {
                        const int a = ci + o[0];
                        const int b = cj + o[1];
                        const int c = ck + o[2];
                        // Must precede index(): with nu = 4, the outside voxel (4, 0, 0) would
                        // share index 4 with (0, 1, 0) and join opposite sides of the grid.
                        if (a < 0 || b < 0 || c < 0 || a >= nu || b >= nv || c >= nw)
                            continue;
                        std::uint8_t& cell = material[index(a, b, c)];
                        if (cell != 1)
                            continue;
                        cell = 2;
                        queue.push_back(index(a, b, c));
                    }
                }
            }
    // Zero when no voxel centre lies in material.
    return pieces;
}
} // namespace Ardeval
