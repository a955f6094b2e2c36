#pragma once
// The parts of refining one sub-volume that touch neither the engine nor its
// lock: the refined three-direction stock over a box of sub-volumes at factor
// times the nail density, its trimming to where the engine's stock still has
// material, and the re-cut of the sub-volume's moves through the move
// simulation. Callers hold whatever guards the engine's stock while these
// read it; the refined stock is private to its task.
//
// Per axis a (e edge, c nails, s spacing, o origin of the engine's field; E
// the render sub-volume edge, a power of two) the refined axis has
// E + (min(c, x1 e) - x0 e) factor + 2 nails at s / factor starting E refined
// nails below the box: refined render sub-volume 0 is a margin, the core is
// the refined nails [E, E + core count).
#include <qnArdevalCore/rendering/qnvParameters.h>
#include <qnArdevalCore/simulation/qnvFieldSubVolumes3d.h>
#include <qnArdevalCore/simulation/qnvMoveSimulation.h>
#include <qnArdevalCore/stock/qnFieldCoordinateScaling.h>

#include <cadcam/qnBoundingBox.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
class qnvSimulationList;

namespace StockRefineSubVolume
{
struct Region
{
    // The index box [first, end) clipped to the grid.
    std::int32_t first[3] = {0, 0, 0};
    std::int32_t end[3] = {0, 0, 0};
    std::int32_t factor = 1;
    std::int32_t edge = 1;
    ArdevalUtil::qnFieldCoordinateScaling scalings[3];
    // The refined nails [edge, edge + coreCount) on each axis.
    std::int32_t coreCount[3] = {0, 0, 0};
    cadcam::qn3dBoundingBox<float> worldBox;
    float precision = 0.0f;
    // The engine stock's largest absolute field coordinate.
    float fieldMagnitude = 0.0f;
};

// Throws "Velmor: Invalid sub-volume size! Please set sub-volume size to
// 2^x." unless the layout's edge on every axis is one power of two.
Region ComputeRegion(const qnvExtFieldWorkpiece& stock, const SubVolumeLayout& layout,
                     const std::int32_t first[3], const std::int32_t end[3], std::int32_t factor);

// A new, empty three-direction stock laid out over the region, marked as
// refined from `stock` and carrying its turning-spindle record.
std::unique_ptr<qnvExtFieldWorkpiece> CreateRefinedStock(qnvExtFieldWorkpiece& stock, const Region& region);

// Fills the refined stock from the engine stock's initial geometry, then
// keeps material only in cells of max(1, e / 16) engine nails around the
// sub-volume (x, y, z) that hold material or touch a cell that does; nails of
// a column without material become the shared empty nail. Finally clears the
// nails outside the world box's rectangle of every direction.
void InitializeRefinedStock(qnvExtFieldWorkpiece& refined, const qnvExtFieldWorkpiece& stock,
                            const SubVolumeLayout& layout, std::int32_t x, std::int32_t y, std::int32_t z);

struct RecutSettings
{
    qnvCollisionHandling::CollisionTolerances tolerances;
    qnvCollisionHandling::SafetyDistances safetyDistances;
    float toolMinimalTolerance = 0.0f;
    float approximationTolerance = 0.0f;
    // The engine parameters' stamping limits, as the engine's own cuts take them.
    ArdevalUtil::qnvExperimentalSettings toleranceBlock;
    qnvMoveSimulation::SimulationSettings simulation;
    qnvMoveIntersection::Settings intersection;
    // Asked before every move; true stops the re-cut (empty: never).
    std::function<bool()> abortRequested;
    // Runs the final flush under the caller's lock when set.
    std::function<void(const std::function<void()>&)> underLock;
};

// Simulates the moves in the given order on the refined stock with the tools
// and events of the snapshot; the snapshot is only read (its tools' behaviour
// is replayed on private copies). Ends with the stock's pending cuts flushed
// and its intersection structures cleared.
void RecutMoves(const std::vector<std::uint64_t>& moves, qnvExtFieldWorkpiece& refined,
                const qnvSimulationList& snapshot, const RecutSettings& settings);
// The sub-volume's moves in re-cut order after a chunk update. A move is
// marked when its stamp lies on an engine-stock element of the sub-volume's
// nails widened by one nail, or when it ends where its tool already cut (a
// tracker per tool, updated by marked moves and cleared by unmarked ones).
// Runs of moves of one kind (bit 8 of their flags) keep their place; within
// a run the marked moves come first, each group in list order.
std::vector<std::uint64_t> PrepareMoves(const qnvExtFieldWorkpiece& stock, const SubVolumeLayout& layout,
                                        std::int32_t x, std::int32_t y, std::int32_t z,
                                        const qnvSimulationList& snapshot,
                                        const std::vector<std::uint64_t>& moves, float tolerance);

// The target comparison's answer for a world point with its world normal,
// cut by a move (-1: no move): the deviation, with its target index; the
// float whose bits are all set means no value, the one with the bits of the
// largest int keeps the word.
using DeviationSource =
    std::function<float(const float point[3], const float normal[3], std::int32_t move, std::int32_t& target)>;

// Writes the deviation word of every element in the core ([lo, hi) refined
// render sub-volumes along its nail, nails of the core widened by one):
// PackCompactFloat(deviation) x 128 + target, -1 without a value. A cache per
// element position, carried from nail to nail, answers points within a tenth
// of the cached deviation of the cached point. A deviation beyond 8192 either
// way throws "gouge excess overflow". Returns false when abortRequested
// stopped it.
bool ComputeRefinedDeviation(qnvExtFieldWorkpiece& refined, const Region& region, const std::int32_t lo[3],
                             const std::int32_t hi[3], const DeviationSource& deviation,
                             const std::function<bool()>& abortRequested);
} // namespace StockRefineSubVolume
} // namespace Ardeval
