#pragma once
// Builds an OpenMesh mesh from finished collect triangles (their builder's
// triangle list, copied after the parked cycles are triangulated). Corners
// with exactly equal positions (compared x, then y, then z, bit for bit)
// share one vertex, also across sub-volumes; a vertex takes the normal and,
// when the mesh has vertex colours, the bytes of the colour word of the
// corner that made it (lowest byte first), and a bool property marks
// vertices made from a marked corner (edge number 99). Faces the
// mesh refuses as non-manifold are added through OpenMesh's importer at the
// end of each sub-volume, which gives them vertices of their own.
//
// Instantiated for qnvOpenMesh and qnvDecimationOpenMesh
// (qnvOpenMeshTypes.h). The converter does not own the mesh; the mesh keeps
// its vertices and faces when the converter goes.
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <array>
#include <map>

namespace Ardeval
{
template <typename Mesh> class qnvRenderTrianglesToOpenMeshConverter final : public qnPrimitivesHandler
{
public:
    explicit qnvRenderTrianglesToOpenMeshConverter(Mesh& mesh);
    ~qnvRenderTrianglesToOpenMeshConverter();
    qnvRenderTrianglesToOpenMeshConverter(const qnvRenderTrianglesToOpenMeshConverter&) = delete;
    qnvRenderTrianglesToOpenMeshConverter& operator=(const qnvRenderTrianglesToOpenMeshConverter&) = delete;

    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override;

    // The index of the marker property (an OpenMesh vertex property of bool).
    int GetMarkerPropertyIndex() const { return m_marker; }

private:
    Mesh* m_mesh;
    int m_marker = -1;
    // Position -> vertex index.
    std::map<std::array<float, 3>, int> m_positions;
    // The copy of the sub-volume's triangles being imported.
    Brenvik::BuildCubeTrianglesTriangleList m_copy;
};
} // namespace Ardeval
