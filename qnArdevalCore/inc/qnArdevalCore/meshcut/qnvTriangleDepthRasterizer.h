#pragma once
// The triangle rasteriser a list surface owns: a grid of nI x nJ nodes over
// the box from (0, 0, 0) to the grid's extent, with nodes per unit length
// sI = (nI - 1) / extent x and sJ = (nJ - 1) / extent y (1 when nJ < 2), and
// the callback that receives the covered nodes. A copy keeps grid and callback
// until its owner retargets it.
//
// Triangles come in the surface's local frame (first grid axis, second grid
// axis, nail axis, from the grid origin). Rows run by the sorted grid y, a
// lower half up to the middle vertex and an upper half beyond; both column
// bounds of a row are inclusive, so nodes on an edge two triangles share are
// visited by both. Only nodes inside the grid are visited. The depth variant
// skips a node whose plane depth falls outside the vertices' depth range.
#include <qnArdevalCore/meshcut/qnvRasterizerDepth.h>
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>
#include <vector>

namespace Ardeval
{
class qnvSurfaceElementList;

class qnvTriangleDepthRasterizer
{
public:
    qnvTriangleDepthRasterizer(std::int32_t nI, std::int32_t nJ, const cadcam::qnTPoint3d<float>& extent,
                               const std::vector<qnvSurfaceElementList*>* storage, int mode);

    void SetCallback(detail::qnvRasterizerDepth* callback) { m_callback = callback; }
    detail::qnvRasterizerDepth* GetCallback() const { return m_callback; }

    std::int32_t GetCountI() const { return m_nI; }
    std::int32_t GetCountJ() const { return m_nJ; }
    float GetScaleI() const { return m_scaleI; }
    float GetScaleJ() const { return m_scaleJ; }

    void RasterizeTriangleDepth(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                                const cadcam::qnTPoint3d<float>& p2, const cadcam::qnTPoint3d<float>& normal);
    void RasterizeTriangleMaxNails(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                                   const cadcam::qnTPoint3d<float>& p2,
                                   const cadcam::qnTPoint3d<float>& normal);
    void RasterizeTriangleDefaultNails(const cadcam::qnTPoint3d<float>& p0,
                                       const cadcam::qnTPoint3d<float>& p1,
                                       const cadcam::qnTPoint3d<float>& p2,
                                       const cadcam::qnTPoint3d<float>& normal);

private:
    struct Vertex
    {
        float x, y, z;
    };
    enum class Action
    {
        Depth,
        Max,
        Default
    };
    // The per-node action is a template argument: no test per node.
    template <Action A>
    void Rasterize(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                   const cadcam::qnTPoint3d<float>& p2, const cadcam::qnTPoint3d<float>& normal);
    template <Action A> void RowLoop(float& r, int from0, int to0, int from1, int to1, int end);
    float EdgeX(int from, int to, float r) const;

    std::int32_t m_nI;
    std::int32_t m_nJ;
    cadcam::qnTPoint3d<float> m_min;
    cadcam::qnTPoint3d<float> m_max;
    float m_scaleI;
    float m_scaleJ;
    // The nail storage it was made over; the triangles reach the nails through the callback.
    [[maybe_unused]] const std::vector<qnvSurfaceElementList*>* m_storage;
    detail::qnvRasterizerDepth* m_callback = nullptr;
    // The current triangle in grid space, sorted by y; the plane and its anchor.
    Vertex m_v[3] = {};
    float m_q[3] = {0.0f, 0.0f, 1.0f};
    Vertex m_anchor = {};
    float m_zMin = 0.0f;
    float m_zMax = 0.0f;
    qnvVertexData m_data;
};
} // namespace Ardeval
