/*
 * Sets up and copies the state of a grid of countI by countJ nodes laid over a world rectangle.
 * Both initialisers run one common step that stores the counts, derives the index bounds and the
 * world-to-grid scales from them, and then write their own target pointer. The copy takes over the
 * stored values but derives the bounds again, so it starts out without valid current bounds.
 */
#include <qnArdevalCore/meshcut/qnvRasterGridState.h>

namespace Ardeval
{
namespace
{
// Count nodes span count - 1 steps, so 11 nodes over an extent of 5 give 2 steps per unit. An
// extent of zero or less gives 1 instead of a division by zero.
float GridScale(std::int32_t count, float extent)
{
    return extent > 0.0f ? static_cast<float>(count - 1) / extent : 1.0f;
}

// Members 1, 2, 3 and 13 from the counts and the default height.
void SetBounds(qnvRasterGridState& s)
{
    const std::int32_t lastI = s.countI - 1, lastJ = s.countJ - 1;
    const std::int32_t bounds[4] = {0, lastI, 0, lastJ};
    for (int k = 0; k < 4; ++k)
    {
        s.indexBounds[k] = bounds[k];
        s.floatBounds[k] = static_cast<float>(bounds[k]);
    }
    s.defaultHeight = s.gridDefaultHeight;
    s.currentValid = false;
    // The current range starts reversed, in step with currentValid being false: with countI 5 it
    // reads 4 to 0.
    s.currentBounds[0] = lastI;
    s.currentBounds[1] = 0;
    s.currentBounds[2] = lastJ;
    s.currentBounds[3] = 0;
}

void InitCommon(qnvRasterGridState& s, std::int32_t countI, std::int32_t countJ, float height,
                const qnvRasterGridState::Point& worldMin, const qnvRasterGridState::Point& worldMax,
                std::int32_t mode)
{
    s.countI = countI;
    s.countJ = countJ;
    s.gridDefaultHeight = height;
    // Reads the counts and gridDefaultHeight from the state, so it has to follow the three lines
    // above.
    SetBounds(s);
    s.elementTemplate = qnvSurfaceElement();
    for (float& v : s.templateValues)
        v = 0.0f;
    s.worldMin = worldMin;
    s.worldMax = worldMax;
    s.extent = worldMax - worldMin;
    s.scaleI = GridScale(countI, s.extent.x);
    s.scaleJ = GridScale(countJ, s.extent.y);
    s.unit = 1.0f;
    // Just the sign of the argument counts: positive is stored as 2, negative as 1 and zero as 3.
    s.mode = mode > 0 ? 2 : mode < 0 ? 1 : 3;
    s.flag = 0;
    s.word = 0;
    s.counter = 0;
    s.tail = 0;
    // One region covers the whole grid, in index units and not in world units; assign drops
    // regions left from an earlier use.
    s.regions.assign(1, qnvRasterGridState::Box(
                            qnvRasterGridState::Point(0.0f, 0.0f, 0.0f),
                            qnvRasterGridState::Point(static_cast<float>(countI - 1), static_cast<float>(countJ - 1),
                                                      0.0f)));
}
} // namespace

void InitRasterGrid(qnvRasterGridState& state, std::int32_t countI, std::int32_t countJ, float height,
                    const qnvRasterGridState::Point& worldMin, const qnvRasterGridState::Point& worldMax,
                    void* target, std::int32_t mode)
{
    InitCommon(state, countI, countJ, height, worldMin, worldMax, mode);
    state.secondTarget = target;
}

void InitDepthRasterGrid(qnvRasterGridState& state, std::int32_t countI, std::int32_t countJ, float height,
                         const qnvRasterGridState::Point& worldMin, const qnvRasterGridState::Point& worldMax,
                         void* target, std::int32_t mode)
{
    InitCommon(state, countI, countJ, height, worldMin, worldMax, mode);
    state.target = target;
    // A single row has no step in J, so the common step leaves a scale of 0 where the extent is
    // positive; 1 takes its place.
    if (countJ < 2)
        state.scaleJ = 1.0f;
}

void CopyRasterGrid(qnvRasterGridState& state, const qnvRasterGridState& source)
{
    // Without this return, copying a state onto itself would reset its current bounds.
    if (&state == &source)
        return;
    state.target = source.target;
    state.secondTarget = source.secondTarget;
    state.countI = source.countI;
    state.countJ = source.countJ;
    state.gridDefaultHeight = source.gridDefaultHeight;
    state.worldMin = source.worldMin;
    state.worldMax = source.worldMax;
    state.extent = source.extent;
    state.scaleI = source.scaleI;
    state.scaleJ = source.scaleJ;
    state.unit = source.unit;
    state.mode = source.mode;
    state.flag = source.flag;
    state.word = source.word;
    state.counter = source.counter;
    state.tail = source.tail;
    state.regions = source.regions;
    // Comes last because it works from the counts and the default height copied above.
    SetBounds(state);
}
} // namespace Ardeval
