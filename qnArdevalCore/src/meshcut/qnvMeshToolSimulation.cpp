#include <qnArdevalCore/meshcut/qnvMeshToolSimulation.h>

#include <misc/qnException.h>

namespace Ardeval
{
namespace qnvMeshToolSimulation
{
qnvMoveIntersection::Result SimulateMove(const Parameters&)
{
    throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::qnvMeshToolSimulation::SimulateMove",
                                                      L"the mesh-tool simulation is not available"));
}

void PrepareToolElementMesh(qnvWorkpiece&, const FieldInterleaving&, const qnvToolElement&, float,
                            const qnvAdditionalToolData&, float)
{
}
} // namespace qnvMeshToolSimulation
} // namespace Ardeval
