#pragma once
// Seeded random cut stocks that fall apart along parting slots, with
// pockets, plunges and short slots between them.
#include "triangulation/NailNeighbourTestSupport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace randompieces
{
using nailneighbourtest::CutScene;
using nailneighbourtest::Cutter;
using nailneighbourtest::FrameAt;
using nailneighbourtest::Point;

constexpr float kSizeX = 12.0f;
constexpr float kSizeY = 8.0f;
constexpr float kTop = 4.0f;
constexpr float kSpacing = 0.25f;

// Parting slots through the whole height across the stock, then cuts that
// keep 1 mm clear of them: pockets, plunges and short slots of ball and
// flat tools down to 1.25 to 3.5 mm above the bottom.
inline void CutBetweenPartingSlots(CutScene& scene, std::mt19937& random, const std::vector<float>& partsX,
                                   const std::vector<float>& partsY, int cuts, float sizeX, float sizeY)
{
    const auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(random); };
    for (const float x : partsX)
        scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(x, -2.0f, -1.0f), FrameAt(x, sizeY + 2.0f, -1.0f)}});
    for (const float y : partsY)
        scene.Cut(Cutter::Flat, 0.5f, {{FrameAt(-2.0f, y, -1.0f), FrameAt(sizeX + 2.0f, y, -1.0f)}});
    const auto clear = [&](float x, float y, float r) {
        for (const float p : partsX)
            if (std::fabs(x - p) < 0.5f + r + 1.0f)
                return false;
        for (const float p : partsY)
            if (std::fabs(y - p) < 0.5f + r + 1.0f)
                return false;
        return true;
    };
    int done = 0;
    while (done < cuts)
    {
        const bool ball = random() % 2 == 0;
        const float r = uniform(0.4f, 0.8f);
        const float depth = uniform(1.25f, 3.5f);
        const float x0 = uniform(0.5f, sizeX - 0.5f), y0 = uniform(0.5f, sizeY - 0.5f);
        const bool slot = random() % 2 == 0;
        const float x1 = slot ? std::clamp(x0 + uniform(-2.0f, 2.0f), 0.5f, sizeX - 0.5f) : x0;
        const float y1 = slot ? y0 : std::clamp(y0 + uniform(-2.0f, 2.0f), 0.5f, sizeY - 0.5f);
        // Every point of the move clear of the parting slots.
        if (!clear(x0, y0, r) || !clear(x1, y1, r) || !clear(0.5f * (x0 + x1), 0.5f * (y0 + y1), r))
            continue;
        bool crosses = false;
        for (const float p : partsX)
            crosses |= (x0 - p) * (x1 - p) < 0.0f;
        for (const float p : partsY)
            crosses |= (y0 - p) * (y1 - p) < 0.0f;
        if (crosses)
            continue;
        scene.Cut(ball ? Cutter::Ball : Cutter::Flat, r, {{FrameAt(x0, y0, depth), FrameAt(x1, y1, depth)}});
        ++done;
    }
}

// At least three pieces: parting slots at x = 4 and 8, on odd seeds one
// more at y = 4; then three to six cuts between them.
inline std::unique_ptr<CutScene> RandomPieces(unsigned seed)
{
    auto scene = std::make_unique<CutScene>(3, Point(0, 0, 0), Point(kSizeX, kSizeY, kTop), kSpacing);
    std::mt19937 random(seed);
    std::vector<float> partsY;
    if (seed % 2 == 1)
        partsY.push_back(4.0f);
    const int cuts = std::uniform_int_distribution<int>(3, 6)(random);
    CutBetweenPartingSlots(*scene, random, {4.0f, 8.0f}, partsY, cuts, kSizeX, kSizeY);
    return scene;
}
} // namespace randompieces
