#pragma once
// The material of a mesh along the nail lines of one nail direction, for the
// stock fills: qnvMeshLineFill reads a closed triangle mesh (material where
// the winding along the line is positive), qnvOffsetMeshLineFill an offsetted
// mesh (the closed soup of its triangles, united with every triangle grown by
// its own offset). Lines run along local z through (x, y) in the direction's
// local frame (grid axes first, nail axis last); heights are world
// coordinates along the nail, normals local.
//
// These forms test every triangle per line, in double; the scan-converting
// rasterisers of the mesh import and of the mesh offsetter replace them.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cadcam/qnBoundingBox.h>

#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
template <typename T> class qnTFractedMesh;
} // namespace cadcam

namespace Ardeval
{
struct qnvLineInterval
{
    float entry;
    float exit;
    qnvVertexData entryData;
    qnvVertexData exitData;
};

namespace detail
{
struct qnvLocalTriangle
{
    double p[3][3];
    double normal[3];
    double offset;
    double lo[2];
    double hi[2];
};
} // namespace detail

class qnvMeshLineFill
{
public:
    // The open-bottom flag is kept for the mesh import; closed meshes need none.
    qnvMeshLineFill(const cadcam::qnTMesh<float>& mesh, int direction, bool closeOpenBottom);
    // Sorted, disjoint intervals of the line; `out` is replaced.
    void Intersect(float x, float y, std::vector<qnvLineInterval>& out) const;

private:
    std::vector<detail::qnvLocalTriangle> m_triangles;
};

class qnvOffsetMeshLineFill
{
public:
    qnvOffsetMeshLineFill(const cadcam::qnTFractedMesh<float>& mesh, int direction);
    void Intersect(float x, float y, std::vector<qnvLineInterval>& out) const;
    // The mesh's box (offsets included) in the local frame.
    const cadcam::qn3dBoundingBox<float>& GetLocalBox() const { return m_box; }

private:
    std::vector<detail::qnvLocalTriangle> m_triangles;
    cadcam::qn3dBoundingBox<float> m_box;
};
} // namespace Ardeval
