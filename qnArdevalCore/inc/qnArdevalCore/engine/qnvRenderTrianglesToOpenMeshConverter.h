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
// RenderTriangles draws the mesh's faces (deleted and hidden ones skipped)
// into a render target as one group, each corner a vertex of its own: its
// normal the average of the face normals around it within "EdgesThreshold"
// of its face's (the face normal at threshold 0), its colour the vertex's
// (a marked corner takes the colour of its face's last unmarked vertex),
// alpha 0.5; a mesh without vertex colours gives (0, 0, 0, 0.5). Face
// normals are read as stored: the caller brings them up to date. A target of
// neither kind throws "Unknown renderer in
// qnvExtFieldRenderManager::RenderEdges!"; an empty mesh deletes the group.
//
// Instantiated for qnvOpenMesh and qnvDecimationOpenMesh
// (qnvOpenMeshTypes.h). The converter does not own the mesh; the mesh keeps
// its vertices and faces when the converter goes.
#include <qnArdevalCore/engine/qnPrimitivesHandler.h>

#include <qnArdevalUtil/qnvAbstractRenderer.h>

#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <array>
#include <map>

namespace Ardeval
{
class qnvExtFieldWorkpiece;

// The engine's decimated drawing of a three-direction stock: the surface of
// every sub-volume welded, decimated within quality (fastMode as the
// decimator's) and drawn into the renderer as the stock's whole-mesh group;
// the per sub-volume groups are deleted there and the sub-volumes marked
// changed for the next plain drawing.
void RenderDecimatedThreeDirectionStock(qnvExtFieldWorkpiece& stock, ArdevalUtil::qnvAbstractRendererBase& renderer,
                                        float quality, bool fastMode);

template <typename Mesh> class qnvRenderTrianglesToOpenMeshConverter final : public qnPrimitivesHandler
{
public:
    explicit qnvRenderTrianglesToOpenMeshConverter(Mesh& mesh);
    ~qnvRenderTrianglesToOpenMeshConverter();
    qnvRenderTrianglesToOpenMeshConverter(const qnvRenderTrianglesToOpenMeshConverter&) = delete;
    qnvRenderTrianglesToOpenMeshConverter& operator=(const qnvRenderTrianglesToOpenMeshConverter&) = delete;

    void HandlePrimitives(qnvCollectTriangle& collectTriangle) override;

    // With draw false nothing at all happens.
    void RenderTriangles(ArdevalUtil::qnvAbstractRendererBase& target, std::int32_t group, bool draw);
    // The corner normal of vertex at face (OpenMesh indices), "EdgesThreshold"
    // read once per call; (0, 0, 0) when no face normal counts.
    void ComputeCornerNormal(int face, int vertex, float (&normal)[3]) const;

    // The index of the marker property (an OpenMesh vertex property of bool).
    int GetMarkerPropertyIndex() const { return m_marker; }

private:
    template <typename Emit> std::size_t EmitCorners(const Emit& emit) const;
    void ComputeCornerNormal(int face, int vertex, float threshold, float (&normal)[3]) const;

    Mesh* m_mesh;
    int m_marker = -1;
    // Position -> vertex index.
    std::map<std::array<float, 3>, int> m_positions;
    // The copy of the sub-volume's triangles being imported.
    Brenvik::BuildCubeTrianglesTriangleList m_copy;
};
} // namespace Ardeval
