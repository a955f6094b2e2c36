#pragma once
// Splits the faces of a tool mesh that face a straight move into regions that
// never fold over themselves along one nail direction: a region stops at
// silhouette edges of the direction, at faces the caller left out and where
// its vertices would stop being monotone along n = a x v (a the nail
// direction, v the translation). Each region also gets its closed border
// loops. The decomposer keeps three properties of its own on the mesh while
// it lives (a face label, an edge class, an edge visited mark), so no other
// thread may touch the mesh's properties while one is built or destroyed.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>

#include <qnArdevalMath/Quaternion.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
namespace MeshTool
{
// Face colours: 0 decompose, 1 left out; regions are labelled 4, 5, 6 ...
enum FloodColor : std::int32_t
{
    Decompose = 0,
    LeftOut = 1,
    FirstRegion = 4
};

// The halfedge structure of a tool mesh in plain arrays, copied once per
// mesh: a move's decomposition then walks indices instead of handles.
// Halfedge 2e + s is side s of edge e, so its opposite is h ^ 1.
struct MeshConnectivity
{
    std::vector<std::int32_t> next, to, face;  // per halfedge; face -1 on a boundary
    std::vector<std::int32_t> faceHalfedge;    // per face, the halfedge its circulators start at
    std::vector<std::int32_t> outStart, out;   // per vertex its outgoing halfedges, circulator order
    std::size_t vertices = 0;

    static std::shared_ptr<const MeshConnectivity> Of(const qnvOpenMesh& mesh);
    // The same element counts: a mesh only gets or loses elements by a rebuild.
    bool Fits(const qnvOpenMesh& mesh) const;
};
} // namespace MeshTool

class qnvConvexMeshDecomposer
{
public:
    using Frame = MATH::Frame<float>;
    using Point = cadcam::qnTPoint3d<float>;
    using ColorHandle = OpenMesh::FPropHandleT<MeshTool::FloodColor>;

    // Edge class bits.
    static constexpr std::int32_t kBorder = 1;
    static constexpr std::int32_t kOpenBorder = 2;
    static constexpr std::int32_t kSilhouette = 4;

    // All the work is done here; the mark property is read, never changed.
    qnvConvexMeshDecomposer(qnvOpenMesh& mesh, const Frame& start, const Frame& end, const Point& direction,
                            ColorHandle marks);
    // The same with the mesh's connectivity made before (MeshConnectivity::Of).
    qnvConvexMeshDecomposer(qnvOpenMesh& mesh, std::shared_ptr<const MeshTool::MeshConnectivity> connectivity,
                            const Frame& start, const Frame& end, const Point& direction, ColorHandle marks);
    ~qnvConvexMeshDecomposer();
    qnvConvexMeshDecomposer(const qnvConvexMeshDecomposer&) = delete;
    qnvConvexMeshDecomposer& operator=(const qnvConvexMeshDecomposer&) = delete;

    const std::vector<std::vector<std::int32_t>>& GetRegions() const { return m_regions; }
    // Per region its loops of vertex indices, the first repeated at the end.
    const std::vector<std::vector<std::vector<std::int32_t>>>& GetContours() const { return m_contours; }
    const Point& GetDirection() const { return m_direction; }
    const Point& GetStartPosition() const { return m_start.position; }
    const Point& GetEndPosition() const { return m_end.position; }
    const MATH::Quaternion<float>& GetStartOrientation() const { return m_start.orientation; }
    const qnvOpenMesh& GetMesh() const { return *m_mesh; }
    const MeshTool::MeshConnectivity& GetConnectivity() const { return *m_connectivity; }

    MeshTool::FloodColor GetLabel(std::int32_t face) const;
    std::int32_t GetEdgeClass(std::int32_t edge) const;
    OpenMesh::EPropHandleT<std::int32_t> GetEdgeClassHandle() const { return m_edgeClass; }

private:
    void Initialize();
    void ClassifyEdges();
    void Decompose();
    void GrowRegion(std::int32_t seed, MeshTool::FloodColor label, std::vector<std::int32_t>& region);
    std::vector<std::vector<std::int32_t>> ExtractContours(const std::vector<std::int32_t>& region);
    void ResetVisitedMarks(const std::vector<std::int32_t>& region);
    void RemoveProperties();
    Point Turned(std::int32_t vertex) const;
    Point FaceNormal(std::int32_t face) const;

    ColorHandle m_marks;
    ColorHandle m_labels;
    OpenMesh::EPropHandleT<std::int32_t> m_edgeClass;
    qnvOpenMesh* m_mesh;
    std::shared_ptr<const MeshTool::MeshConnectivity> m_connectivity;
    const qnvOpenMesh::Point* m_points = nullptr;
    Frame m_start;
    Frame m_end;
    Point m_direction;
    std::vector<std::vector<std::int32_t>> m_regions;
    std::vector<std::vector<std::vector<std::int32_t>>> m_contours;
    OpenMesh::EPropHandleT<MeshTool::FloodColor> m_visited;
    // The three properties' arrays, by face or edge index.
    MeshTool::FloodColor* m_labelData = nullptr;
    std::int32_t* m_classData = nullptr;
    MeshTool::FloodColor* m_visitedData = nullptr;
    // n = a x v of the current region growth.
    Point m_spread;
};
} // namespace Ardeval
