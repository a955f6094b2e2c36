#pragma once
// The triangulator every stock model owns. GetMesh and GetSubMesh hand out the
// surface of the whole stock or of a cell range as a vertex-data container
// mesh in grid units (x, y nail indices, z height along the nail), an empty
// pointer meaning no surface; Triangulate and TriangulateSub draw it into the
// triangulator's light mesh (optionally streaming into the engine's STL
// writer) and throw misc::qnException "Not implemented" unless a triangulator
// provides them; Invalidate says the last result is out of date.
#include <qnArdevalCore/stock/qnTPointData.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <mesh/qnContainerMesh.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
extern template class qnContainerMesh<float, qnTPointData<float, Ardeval::qnvVertexData>, qnTPoint3d<float>>;
} // namespace cadcam

namespace Ardeval
{
class qnvWorkpiece;
class qnvLightMesh;
class qnSTLWriterPrimitivesHandler;

class qnvTriangulator
{
public:
    using Mesh =
        cadcam::qnContainerMesh<float, cadcam::qnTPointData<float, qnvVertexData>, cadcam::qnTPoint3d<float>>;

    virtual ~qnvTriangulator();
    virtual misc::qnAutoPointer<Mesh> GetMesh(qnvWorkpiece& stock) = 0;
    virtual misc::qnAutoPointer<Mesh> GetSubMesh(qnvWorkpiece& stock, int xFrom, int xTo, int yFrom,
                                                 int yTo) = 0;
    virtual qnvLightMesh* Triangulate(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock,
                                      const float (&offset)[3], const float (&scale)[3]);
    virtual qnvLightMesh* TriangulateSub(qnSTLWriterPrimitivesHandler* writer, qnvWorkpiece& stock,
                                         const float (&offset)[3], const float (&scale)[3], int xFrom,
                                         int xTo, int yFrom, int yTo);
    virtual void Invalidate() {}
};
} // namespace Ardeval
