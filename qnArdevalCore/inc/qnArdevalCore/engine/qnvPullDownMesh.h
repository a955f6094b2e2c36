#pragma once
// The entry through which the stock comparison gets a pull-down mesh (a mesh
// closed downwards by curtains), and the joining of the curtain meshes into
// one float mesh. Joining keeps every point of every curtain: coincident
// points of different curtains stay separate.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/meshproc/qnvPullDownMeshCreator.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
using qnvCurtainList = std::vector<qnvOpenMesh>;
using qnvFloatMeshPointer = misc::qnAutoPointer<cadcam::qnTMesh<float>>;

// Builds a creator on the mesh, takes its result and destroys the creator.
qnvFloatMeshPointer CreatePullDownMesh(const cadcam::qnTMesh<float>& mesh, qnvPullDownMeshCreator<cadcam::qnTMesh<float>>::Parameters parameters);

// Nothing for an empty list; otherwise the result becomes a new mesh of every
// curtain's points in list and vertex order and every face, its indices raised
// by the point count of the curtains before it (units as given, precision 1e-6).
void JoinOpenMeshesToFloatMesh(const qnvCurtainList& curtains, std::int32_t units,
                               qnvFloatMeshPointer& result);
} // namespace Ardeval
