/*
 * Supplies the triangulator base's default behaviour and the mesh template's instantiation for
 * vertex data.
 */
#include <qnArdevalCore/triangulation/qnvTriangulator.h>

#include <mesh/qnContainerMeshImpl.h>

#include <misc/qnException.h>

namespace cadcam
{
// Explicit instantiation generates the template's members in this translation unit.
template class qnContainerMesh<float, qnTPointData<float, Ardeval::qnvVertexData>, qnTPoint3d<float>>;
} // namespace cadcam

namespace Ardeval
{
qnvTriangulator::~qnvTriangulator() = default;

// Ignoring the boxes is the default; a triangulator that keeps state between calls must override
// this.
void qnvTriangulator::InvalidateBoxes(qnvWorkpiece&, const Boxes&, misc::qnAutoPointer<RenderCellList>) {}

qnvLightMesh* qnvTriangulator::Triangulate(qnSTLWriterPrimitivesHandler*, qnvWorkpiece&, const float (&)[3],
                                           const float (&)[3])
{
    // Light mesh output is optional: calling it on a triangulator without an override throws.
    throw misc::qnException(0, L"Not implemented");
}

qnvLightMesh* qnvTriangulator::TriangulateSub(qnSTLWriterPrimitivesHandler*, qnvWorkpiece&,
                                              const float (&)[3], const float (&)[3], int, int, int, int)
{
    throw misc::qnException(0, L"Not implemented");
}
} // namespace Ardeval
