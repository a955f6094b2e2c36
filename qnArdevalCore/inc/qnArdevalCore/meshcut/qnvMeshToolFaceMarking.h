#pragma once
// Colours the faces of a tool mesh before its convex decomposition: 0 for a
// face the move sweeps (its turned normal points along the move and, for the
// activity markings, its swept box may hold material), 1 for every other.
// Also the turning-plane boxes (axial, radial) through which the markings
// and the touch test ask the rotational field whether material is in reach.
#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <cadcam/qnBoundingBox.h>

namespace Ardeval
{
class qnvWorkpiece;
class qnvExtFieldWorkpiece;

namespace MeshTool
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using ColorHandle = qnvConvexMeshDecomposer::ColorHandle;

// The mesh's connectivity (MeshConnectivity::Of) is made here when none
// that fits is given.
void MarkFacesByDirection(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end,
                          const MeshConnectivity* connectivity = nullptr);
// The number of faces coloured 0.
std::int32_t MarkActiveFacesExt(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end,
                                qnvExtFieldWorkpiece& stock, const FieldInterleaving& interleaving,
                                const MeshConnectivity* connectivity = nullptr);
std::int32_t MarkActiveFacesField(qnvOpenMesh& mesh, ColorHandle colors, const Frame& start, const Frame& end,
                                  qnvWorkpiece& stock, const FieldInterleaving& interleaving,
                                  const MeshConnectivity* connectivity = nullptr);

// {axial min, radial min, axial max, radial max} in the turning system of
// the axis. The whole mesh's smallest radius is the axis' distance from the
// hull of the placed points (0 when the axis pierces it), so a tool
// straddling a thin shaft keeps the shaft in reach.
cadcam::qn2dBoundingBox<float> MeshTurningProfileBox(const qnvOpenMesh& mesh, const Frame& frame, int axis);
cadcam::qn2dBoundingBox<float> SweptTriangleTurningProfileBox(const Point (&corners)[3], const Frame& start,
                                                              const Frame& end, int axis);
} // namespace MeshTool
} // namespace Ardeval
