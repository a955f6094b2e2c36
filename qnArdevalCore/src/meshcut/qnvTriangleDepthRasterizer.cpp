/*
 * Visits the grid nodes covered by one triangle at a time and reports each to a callback, either
 * with a depth taken from the triangle's plane or as a plain maximum or default mark. The three
 * public methods share one template, which maps the vertices to grid units, sorts them by row and
 * walks the lower, then the upper half with a row loop. Both halves share the running row, so the
 * middle vertex's row is visited once. Vertices, plane and depth range are members overwritten
 * from call to call. The callback must be set first, or the call throws.
 */
#include <qnArdevalCore/meshcut/qnvTriangleDepthRasterizer.h>

#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Ardeval
{
// Node 0 lies at coordinate 0 and the last node at the extent, hence nI - 1 steps: 101 columns
// over an extent of 50 give a scale of 2, so x = 50 lands on column 100. A single row takes scale
// 1, because 0 steps would flatten every triangle to zero height.
qnvTriangleDepthRasterizer::qnvTriangleDepthRasterizer(std::int32_t nI, std::int32_t nJ,
                                                       const cadcam::qnTPoint3d<float>& extent,
                                                       const std::vector<qnvSurfaceElementList*>* storage,
                                                       int /*mode*/)
    : m_nI(nI), m_nJ(nJ), m_min(0.0f, 0.0f, 0.0f), m_max(extent),
      m_scaleI(static_cast<float>(nI - 1) / (extent.x - 0.0f)),
      m_scaleJ(nJ < 2 ? 1.0f : static_cast<float>(nJ - 1) / (extent.y - 0.0f)), m_storage(storage)
{
}

float qnvTriangleDepthRasterizer::EdgeX(int from, int to, float r) const
{
    const Vertex& f = m_v[from];
    const Vertex& t = m_v[to];
    // Returning the end point exactly avoids rounding at the vertex row. Other rows divide by the
    // edge height, so callers pass only edges whose ends differ in y.
    if (r == t.y)
        return t.x;
    return (r - f.y) * (t.x - f.x) / (t.y - f.y) + f.x;
}

// Expects r at the first row to visit and leaves it at the first row not visited, so the next half
// can go on from there. The first edge bounds a row on the left, the second on the right.
template <qnvTriangleDepthRasterizer::Action A>
void qnvTriangleDepthRasterizer::RowLoop(float& r, int from0, int to0, int from1, int to1, int end)
{
    const float lastColumn = static_cast<float>(m_nI - 1);
    const auto bounds = [&](float& cL, float& cR) {
        // Rounding inwards keeps only nodes inside or on the edges: crossings at 2.3 and 5.7 give
        // columns 3 to 5, while 2.3 and 2.8 give 3 and 2, an empty row.
        cL = std::max(std::ceil(EdgeX(from0, to0, r)), 0.0f);
        cR = std::min(std::floor(EdgeX(from1, to1, r)), lastColumn);
    };
    float cL, cR;
    bounds(cL, cR);
    if (m_v[end].y < r)
        return;
    while (r < static_cast<float>(m_nJ))
    {
        // Passing this test also puts both bounds within 0 and m_nI - 1, so the integer casts
        // cannot overflow.
        if (cR >= cL)
        {
            const std::int32_t c1 = static_cast<std::int32_t>(cR);
            for (std::int32_t c = static_cast<std::int32_t>(cL); c <= c1; ++c)
            {
                const float x = static_cast<float>(c);
                if constexpr (A == Action::Depth)
                {
                    const float z = m_anchor.z - ((r - m_anchor.y) * m_q[1] + (x - m_anchor.x) * m_q[0]) / m_q[2];
                    // A steep plane can overshoot the vertices through rounding, and a zero m_q[2]
                    // gives an infinity or NaN. Both fail this test, and the node is dropped, not
                    // clamped.
                    if (m_zMin <= z && z <= m_zMax)
                        m_callback->AddElementAt(x, r, z, &m_data);
                }
                else if constexpr (A == Action::Max)
                    m_callback->SetMaxNailAt(x, r);
                else
                    m_callback->SetDefaultNailAt(x, r);
            }
        }
        r += 1.0f;
        if (r > m_v[end].y)
            break;
        bounds(cL, cR);
    }
}

template <qnvTriangleDepthRasterizer::Action A>
void qnvTriangleDepthRasterizer::Rasterize(const cadcam::qnTPoint3d<float>& p0, const cadcam::qnTPoint3d<float>& p1,
                                           const cadcam::qnTPoint3d<float>& p2,
                                           const cadcam::qnTPoint3d<float>& normal)
{
    if (m_callback == nullptr)
        misc::ThrowNullPointerAccess();
    m_data = qnvVertexData();
    m_data.normal[0] = normal.x;
    m_data.normal[1] = normal.y;
    m_data.normal[2] = normal.z;
    // Twice the signed area seen along z. Zero means a vertical or collapsed triangle; the
    // comparison is exact, so thin slivers go on.
    if ((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x) == 0.0f)
        return;
    const cadcam::qnTPoint3d<float>* p[3] = {&p0, &p1, &p2};
    for (int k = 0; k < 3; ++k)
    {
        // A coordinate that is not finite covers nothing one could visit.
        if (!std::isfinite(p[k]->x) || !std::isfinite(p[k]->y) || !std::isfinite(p[k]->z))
            return;
        m_v[k] = {(p[k]->x - m_min.x) * m_scaleI, (p[k]->y - m_min.y) * m_scaleJ, p[k]->z};
    }
    m_anchor = m_v[0];
    m_zMax = std::max(m_v[0].z, std::max(m_v[1].z, m_v[2].z));
    m_zMin = std::min(m_v[0].z, std::min(m_v[1].z, m_v[2].z));
    const float e1[3] = {m_v[1].x - m_v[0].x, m_v[1].y - m_v[0].y, m_v[1].z - m_v[0].z};
    const float e2[3] = {m_v[2].x - m_v[0].x, m_v[2].y - m_v[0].y, m_v[2].z - m_v[0].z};
    float q[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    for (int k = 0; k < 3; ++k)
        m_q[k] = length > 0.0f ? q[k] / length : q[k];

    // Ascending by grid y.
    const float y0 = m_v[0].y, y1 = m_v[1].y, y2 = m_v[2].y;
    int order[3] = {0, 1, 2};
    // Picks the permutation by comparisons alone: rows 5, 2, 3 reach the order 1, 2, 0 and come
    // out as 2, 3, 5.
    if (y0 < y1)
    {
        if (y2 > y1)
        {
        }
        else if (y0 < y2)
            order[1] = 2, order[2] = 1;
        else
            order[0] = 2, order[1] = 0, order[2] = 1;
    }
    else if (y0 < y2)
        order[0] = 1, order[1] = 0;
    else if (y2 > y1)
        order[0] = 1, order[1] = 2, order[2] = 0;
    else
        order[0] = 2, order[2] = 0;
    const Vertex unsorted[3] = {m_v[0], m_v[1], m_v[2]};
    for (int k = 0; k < 3; ++k)
        m_v[k] = unsorted[order[k]];
    const Vertex& v0 = m_v[0];
    const Vertex& v1 = m_v[1];
    const Vertex& v2 = m_v[2];
    if (v0.y == v2.y)
        return;

    const bool lower = v0.y != v1.y;
    const bool upper = v1.y != v2.y || v0.y == v1.y;
    // Compares the long edge from v0 to v2, at the middle vertex's row, with that vertex. If the
    // vertex lies left of it, the two short edges form the left border and the long edge the right
    // one.
    const bool middleLeft = (v2.x - v0.x) * (v1.y - v0.y) / (v2.y - v0.y) + v0.x > v1.x;
    float r = 0.0f;
    if (lower)
    {
        r = std::max(std::ceil(v0.y), 0.0f);
        if (middleLeft)
            RowLoop<A>(r, 0, 1, 0, 2, 1);
        else
            RowLoop<A>(r, 0, 2, 0, 1, 1);
    }
    if (upper)
    {
        // After a lower half r already stands on the next row. With vertex rows 1.2, 1.8 and 4.5
        // it starts at 2, the lower half visits nothing, and the upper half takes rows 2, 3 and 4.
        if (!lower)
            r = std::max(std::ceil(v1.y), 0.0f);
        if (middleLeft)
            RowLoop<A>(r, 1, 2, 0, 2, 2);
        else
            RowLoop<A>(r, 0, 2, 1, 2, 2);
    }
}

void qnvTriangleDepthRasterizer::RasterizeTriangleDepth(const cadcam::qnTPoint3d<float>& p0,
                                                        const cadcam::qnTPoint3d<float>& p1,
                                                        const cadcam::qnTPoint3d<float>& p2,
                                                        const cadcam::qnTPoint3d<float>& normal)
{
    Rasterize<Action::Depth>(p0, p1, p2, normal);
}

void qnvTriangleDepthRasterizer::RasterizeTriangleMaxNails(const cadcam::qnTPoint3d<float>& p0,
                                                           const cadcam::qnTPoint3d<float>& p1,
                                                           const cadcam::qnTPoint3d<float>& p2,
                                                           const cadcam::qnTPoint3d<float>& normal)
{
    Rasterize<Action::Max>(p0, p1, p2, normal);
}

void qnvTriangleDepthRasterizer::RasterizeTriangleDefaultNails(const cadcam::qnTPoint3d<float>& p0,
                                                               const cadcam::qnTPoint3d<float>& p1,
                                                               const cadcam::qnTPoint3d<float>& p2,
                                                               const cadcam::qnTPoint3d<float>& normal)
{
    Rasterize<Action::Default>(p0, p1, p2, normal);
}
} // namespace Ardeval
