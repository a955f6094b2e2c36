#pragma once
// The material of a closed triangle mesh along one nail line (material where
// the winding along the line is positive), every triangle tested per line in
// double: the plain method the mesh import's bench measures itself against.
// Lines run along local z through (x, y) in the direction's local frame
// (grid axes first, nail axis last); heights are world coordinates along the
// nail, normals local.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cadcam/qnBoundingBox.h>

#include <utility>
#include <vector>

namespace cadcam
{
template <typename T> class qnTMesh;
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

struct qnvLineHit
{
    double w;
    int sign;
    const qnvLocalTriangle* triangle;
};

// Per-line scratch kept between lines, so that a fill allocates only while
// its buffers grow. A fill object belongs to one thread.
struct qnvLineScratch
{
    std::vector<qnvLineHit> hits;
    std::vector<qnvLineHit> unique;
    std::vector<std::pair<double, double>> spans;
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
    mutable detail::qnvLineScratch m_scratch;
};

} // namespace Ardeval
