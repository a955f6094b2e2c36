#pragma once
// What the caller of a nail-neighbour triangulation passes: the engine's
// simulation list (null: the linker gets no move-list view) and the stock's
// world box, minimum x, y, z then maximum x, y, z.
#include <array>

namespace Ardeval
{
class qnvSimulationList;

namespace NailNeighbourTriangulator
{
struct NailNeighbourTriangulationParameters
{
    qnvSimulationList* simulationList = nullptr;
    std::array<float, 6> box = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
};
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
