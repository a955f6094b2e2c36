#pragma once
// The grid set-up a nail-grid rasteriser starts from: the index bounds of a
// countI x countJ grid over a world box, the scales from world to grid
// (scale i = (countI - 1) / extent x, scale j likewise), the default height
// and element a rasterised nail starts with, the target storage and the list
// of regions still to fill (one box over the whole grid). The list surface's
// depth rasteriser and the 3-axis stock's nail-grid raster share it; what
// they do with it after the set-up is theirs.
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
struct qnvRasterGridState
{
    using Point = cadcam::qnTPoint3d<float>;
    using Box = cadcam::qn3dBoundingBox<float>;

    // 1, 2: {first i, last i, first j, last j}.
    std::int32_t indexBounds[4] = {0, -1, 0, -1};
    float floatBounds[4] = {0.0f, -1.0f, 0.0f, -1.0f};
    // 3
    float defaultHeight = 0.0f;
    // 4: an element never placed, then nine cleared floats.
    qnvSurfaceElement elementTemplate;
    float templateValues[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    // 5: the depth rasteriser writes through the first, the 3-axis raster the second.
    void* target = nullptr;
    void* secondTarget = nullptr;
    // 6, 7
    std::int32_t countI = 0;
    std::int32_t countJ = 0;
    float gridDefaultHeight = 0.0f;
    // 8
    Point worldMin{0.0f, 0.0f, 0.0f};
    Point worldMax{0.0f, 0.0f, 0.0f};
    Point extent{0.0f, 0.0f, 0.0f};
    // 9, 10
    float scaleI = 1.0f;
    float scaleJ = 1.0f;
    float unit = 1.0f;
    // 11: 2 for a positive mode argument, 1 for a negative one, 3 for zero.
    std::int32_t mode = 3;
    // 12
    std::uint8_t flag = 0;
    std::uint64_t word = 0;
    // 13: {last i, 0, last j, 0} until a rasteriser narrows them.
    bool currentValid = false;
    std::int32_t currentBounds[4] = {-1, 0, -1, 0};
    // 14, 15 (grid coordinates), 16
    std::int32_t counter = 0;
    std::vector<Box> regions;
    std::int32_t tail = 0;
};

// The set-up of the 3-axis stock's raster: the target goes into the second
// pointer, scale j always divides by the y extent. An extent of 0 or less
// along an axis gives that axis scale 1.
void InitRasterGrid(qnvRasterGridState& state, std::int32_t countI, std::int32_t countJ, float height,
                    const qnvRasterGridState::Point& worldMin, const qnvRasterGridState::Point& worldMax,
                    void* target, std::int32_t mode);
// The set-up of a depth rasteriser: the target goes into the first pointer,
// and a grid of a single row (countJ below 2) gets scale j 1.
void InitDepthRasterGrid(qnvRasterGridState& state, std::int32_t countI, std::int32_t countJ, float height,
                         const qnvRasterGridState::Point& worldMin, const qnvRasterGridState::Point& worldMax,
                         void* target, std::int32_t mode);
// The depth rasteriser's copy: members 5 to 12, 14, 16 and the region list
// from the source, then the bounds, the default height and the current
// bounds set anew from the copied counts and height; the element template
// stays this state's own.
void CopyRasterGrid(qnvRasterGridState& state, const qnvRasterGridState& source);
} // namespace Ardeval
