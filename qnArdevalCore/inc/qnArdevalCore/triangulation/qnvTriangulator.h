#pragma once
// The triangulator every stock model owns. GetMesh and GetSubMesh hand out the
// surface of the whole stock or of a cell range as a vertex-data container
// mesh in grid units (x, y nail indices, z height along the nail), an empty
// pointer meaning no surface; Triangulate and TriangulateSub draw it into the
// triangulator's light mesh (optionally streaming into the engine's STL
// writer) and throw misc::qnException "Not implemented" unless a triangulator
// provides them; Invalidate says the last result is out of date, and
// InvalidateBoxes that what lies in the boxes is, setting the update word of
// every render cell whose area it dropped (the base only lets the cell list go).
#include <qnArdevalCore/stock/qnTPointData.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <mesh/qnContainerMesh.h>

#include <cadcam/qnBoundingBox.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
extern template class qnContainerMesh<float, qnTPointData<float, Ardeval::qnvVertexData>, qnTPoint3d<float>>;
} // namespace cadcam

namespace Ardeval
{
class qnvWorkpiece;
class qnvLightMesh;
class qnSTLWriterPrimitivesHandler;

// One render cell of a stock's drawing: the grid x and y of its lower
// corner and its update word (not 0: the cell must be drawn anew).
struct RenderCellRecord
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t update = 0;
};
using RenderCellList = std::vector<RenderCellRecord>;

class qnvTriangulator
{
public:
    using Mesh =
        cadcam::qnContainerMesh<float, cadcam::qnTPointData<float, qnvVertexData>, cadcam::qnTPoint3d<float>>;
    using Boxes = std::vector<cadcam::qn3dBoundingBox<float>>;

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
    // Taken by value: the call holds its own count of the list until it returns.
    virtual void InvalidateBoxes(qnvWorkpiece& stock, const Boxes& boxes, misc::qnAutoPointer<RenderCellList> cells);
};

// Stands where a stock model has no triangulator of its own: no mesh, and
// the drawing operations throw as the base does.
class qnvTriangulatorNotImplemented final : public qnvTriangulator
{
public:
    misc::qnAutoPointer<Mesh> GetMesh(qnvWorkpiece&) override { return misc::qnAutoPointer<Mesh>(); }
    misc::qnAutoPointer<Mesh> GetSubMesh(qnvWorkpiece&, int, int, int, int) override
    {
        return misc::qnAutoPointer<Mesh>();
    }
};
} // namespace Ardeval
