#pragma once
// The sweep-distance DCEL triangulator: the edge-sharpening triangulator
// whose feature steps use the sweep distances of the moves that cut the
// points. For now it overrides nothing and triangulates as its base does.
#include <qnArdevalCore/triangulation/nailneighbour/qnvEdgeSharpeningDCELTriangulator.h>

namespace Ardeval
{
namespace NailNeighbourTriangulator
{
namespace Components
{
class qnvSweepDistDCELTriangulator : public qnvEdgeSharpeningDCELTriangulator
{
public:
    explicit qnvSweepDistDCELTriangulator(const NailNeighbourTriangulationParameters& parameters)
        : qnvEdgeSharpeningDCELTriangulator(parameters)
    {
    }
};
} // namespace Components
} // namespace NailNeighbourTriangulator
} // namespace Ardeval
