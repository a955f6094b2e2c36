#pragma once
// The 1,000-move pocket of the engine's cutting benchmark: a 100 x 100 x 20
// box stock at 0.1 mm nail spacing (1001 x 1001 nails), a 10 mm ball end
// mill, a zig-zag of level linear moves 2 mm deep, and the nail heights it
// leaves (the lower envelope of the swept ball, exact for level moves).
#include <cadcam/qnTPoint.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pocketjob
{
using Point = cadcam::qnTPoint3d<float>;

constexpr float kSpacing = 0.1f;
constexpr int kNails = 1001;
constexpr float kSide = 100.0f;
constexpr float kTop = 20.0f;
constexpr float kDepth = 2.0f;
constexpr float kRadius = 5.0f;
constexpr int kPasses = 100;
constexpr int kMovesPerPass = 9;

struct Move
{
    Point start, end;
};

// Nine moves of 10 mm along X, then 1 mm over in Y; every pass reverses.
inline std::vector<Move> ZigZag(float z)
{
    std::vector<Move> moves;
    for (int pass = 0; pass < kPasses; ++pass)
    {
        const float y = 0.5f + float(pass);
        const bool forward = pass % 2 == 0;
        for (int k = 0; k < kMovesPerPass; ++k)
        {
            const float x0 = 5.0f + 10.0f * float(k), x1 = x0 + 10.0f;
            moves.push_back(forward ? Move{Point(x0, y, z), Point(x1, y, z)}
                                    : Move{Point(kSide - x0, y, z), Point(kSide - x1, y, z)});
        }
        const Point end = moves.back().end;
        moves.push_back({end, Point(end.x, y + 1.0f, z)});
    }
    return moves;
}

// The reference: heights only, one float per nail.
inline void CutReference(std::vector<float>& heights, const std::vector<Move>& moves, int threads)
{
#pragma omp parallel num_threads(threads)
    {
        const int n = omp_get_num_threads(), t = omp_get_thread_num();
        for (const Move& m : moves)
        {
            const float ax = m.start.x, ay = m.start.y, dx = m.end.x - ax, dy = m.end.y - ay;
            const float l2 = dx * dx + dy * dy;
            const float inverse = l2 > 0.0f ? 1.0f / l2 : 0.0f;
            const float bottom = m.start.z + kRadius;
            const int i0 = std::max(0, int(std::floor((std::min(ax, m.end.x) - kRadius) / kSpacing)));
            const int i1 = std::min(kNails - 1, int(std::ceil((std::max(ax, m.end.x) + kRadius) / kSpacing)));
            const int j0 = std::max(0, int(std::floor((std::min(ay, m.end.y) - kRadius) / kSpacing)));
            const int j1 = std::min(kNails - 1, int(std::ceil((std::max(ay, m.end.y) + kRadius) / kSpacing)));
            for (int j = j0 + ((t - j0) % n + n) % n; j <= j1; j += n)
            {
                float* row = &heights[std::size_t(j) * kNails];
                const float py = float(j) * kSpacing - ay;
                for (int i = i0; i <= i1; ++i)
                {
                    const float px = float(i) * kSpacing - ax;
                    const float s = std::min(1.0f, std::max(0.0f, (px * dx + py * dy) * inverse));
                    const float ex = s * dx - px, ey = s * dy - py;
                    const float d2 = ex * ex + ey * ey;
                    if (d2 < kRadius * kRadius)
                        row[i] = std::min(row[i], bottom - std::sqrt(kRadius * kRadius - d2));
                }
            }
        }
    }
}

// The nail heights after the whole pocket, row by row (y outer).
inline std::vector<float> PocketHeights(int threads)
{
    std::vector<float> heights(std::size_t(kNails) * kNails, kTop);
    CutReference(heights, ZigZag(kTop - kDepth), threads);
    return heights;
}
} // namespace pocketjob
