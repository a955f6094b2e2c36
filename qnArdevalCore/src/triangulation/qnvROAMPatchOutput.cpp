/*
 * Turns the triangle trees of a terrain patch into output geometry: buffers for display, triangles
 * for a mesh collector, or facets for an STL writer. CollectIndices walks the patch's two root
 * triangles; in emit mode each accepted corner gets a patch-local vertex number, and the corners
 * are also reported to the border walls. The surface methods then read those stored indices, so
 * they depend on an earlier emit pass. Walls turn their marked border vertices into a vertical
 * strip and a fan, which they cache until new marks arrive. Stored coordinates are patch-local,
 * and the patch offsets are added before heights are looked up.
 */
#include <qnArdevalCore/engine/qnvSTLExport.h>
#include <qnArdevalCore/triangulation/qnvLightMesh.h>
#include <qnArdevalCore/triangulation/qnvROAMLandscape.h>
#include <qnArdevalCore/triangulation/qnvROAMPatch.h>
#include <qnArdevalCore/triangulation/qnvROAMTriangulator.h>

#include <cmath>
#include <cstring>

namespace Ardeval
{
namespace
{
using P3 = cadcam::qnTPoint3d<float>;

qnvLightVertex MakeLightVertex(const float (&p)[3], const float* normal, std::uint32_t colour)
{
    qnvLightVertex v;
    v.x = p[0];
    v.y = p[1];
    v.z = p[2];
    v.nx = normal[0];
    v.ny = normal[1];
    v.nz = normal[2];
    std::uint8_t bytes[4];
    // Splits the colour in memory order, so on a little-endian machine 0x00332211 gives red 0x11,
    // green 0x22, blue 0x33 and alpha 0.
    std::memcpy(bytes, &colour, sizeof bytes);
    v.red = bytes[0];
    v.green = bytes[1];
    v.blue = bytes[2];
    v.alpha = bytes[3];
    return v;
}

// (b - a) x (c - a), the right-hand normal of a, b, c unnormalised.
P3 FaceCross(const P3& a, const P3& b, const P3& c) { return (c - b).Cross(a - b); }
} // namespace

namespace Roam
{
// ---------------------------------------------------------------- border walls

qnvROAMBorderWall::qnvROAMBorderWall(qnvROAMPatchBase* owner, const float (&centre)[3], std::int32_t patchVertices,
                                     std::int32_t fixed, bool alongX, bool wallSwitch, bool fanSwitch)
    : m_owner(owner), m_marks(static_cast<std::size_t>(patchVertices), 0), m_centre{centre[0], centre[1], centre[2]},
      m_patchVertices(patchVertices), m_fixed(fixed), m_alongX(alongX), m_wallSwitch(wallSwitch),
      m_fanSwitch(fanSwitch)
{
    // The wall faces away from the patch: a wall along x at y = 0 gets (0, -1, 0), and one at the
    // far y edge gets (0, 1, 0).
    const float s = fixed == 0 ? -1.0f : 1.0f;
    m_wallNormal[0] = alongX ? 0.0f : s;
    m_wallNormal[1] = alongX ? s : 0.0f;
    m_wallNormal[2] = 0.0f;
}

// Takes patch-local coordinates of any emitted corner and keeps only those on this wall's edge.
// m_markedCount must equal the number of set marks, because BuildPoints derives its point counts
// from it.
void qnvROAMBorderWall::MarkVertex(std::int32_t x, std::int32_t y)
{
    // Old marks are cleared on the first call after a reset request. This comes before the edge
    // test, so a corner away from this wall clears them too.
    if (m_resetPending)
    {
        std::fill(m_marks.begin(), m_marks.end(), std::uint8_t(0));
        m_markedCount = 0;
        m_resetPending = false;
        m_dirty = true;
    }
    if ((m_alongX ? y : x) != m_fixed)
        return;
    // Neighbouring triangles report the same corner repeatedly, so a position that is already
    // marked must not be counted again.
    const std::int32_t p = m_alongX ? x : y;
    if (p < 0 || p >= m_patchVertices || m_marks[static_cast<std::size_t>(p)] != 0)
        return;
    m_marks[static_cast<std::size_t>(p)] = 1;
    ++m_markedCount;
    m_dirty = true;
}

// Rebuilds the cached strip and fan from the marks. Heights are read only while m_dirty is set;
// otherwise the earlier points are reused.
void qnvROAMBorderWall::BuildPoints()
{
    // Three marked vertices give 4 fan points (the centre plus 3) and 6 wall points (a base and a
    // top for each).
    m_fanPointCount = m_fanSwitch ? m_markedCount + 1 : 0;
    m_wallPointCount = m_wallSwitch ? 2 * m_markedCount : 0;
    if (!m_dirty)
        return;
    m_fanPoints.clear();
    m_wallPoints.clear();
    if (m_fanSwitch)
        m_fanPoints.insert(m_fanPoints.end(), m_centre, m_centre + 3);
    // The direction along the edge sets the winding so that it agrees with m_wallNormal. At y = 0
    // the walk runs from high x to low x: (1,0,0), (1,0,1), (0,0,0) has its right-hand normal
    // along -y. Reversing the order would turn the wall inside out.
    const bool ascending = m_alongX ? m_fixed != 0 : m_fixed == 0;
    const qnvROAMHeightLookup& lookup = m_owner->GetLookup();
    for (std::int32_t k = 0; k < m_patchVertices; ++k)
    {
        const std::int32_t p = ascending ? k : m_patchVertices - 1 - k;
        if (m_marks[static_cast<std::size_t>(p)] == 0)
            continue;
        const std::int32_t gx = (m_alongX ? p : m_fixed) + m_owner->GetXOffset();
        const std::int32_t gy = (m_alongX ? m_fixed : p) + m_owner->GetYOffset();
        const float x = float(gx), y = float(gy), h = lookup.Height(gx, gy);
        if (m_fanSwitch)
            m_fanPoints.insert(m_fanPoints.end(), {x, y, m_centre[2]});
        // Each column is stored as base then top, an order that the strip indexing in
        // ForEachTriangle relies on.
        if (m_wallSwitch)
            m_wallPoints.insert(m_wallPoints.end(), {x, y, m_centre[2], x, y, h});
    }
    m_dirty = false;
}

// Shared by the three wall outputs, so they get identical triangles. Call BuildPoints first, since
// the counts and pointers used here come from it. Fewer than three points produce nothing.
template <typename F> void qnvROAMBorderWall::ForEachTriangle(F&& f) const
{
    const auto emit = [&](const float* a, const float* b, const float* c, const float* normal)
    {
        // Triangles entirely at or below zero are dropped; the rest are clamped to z = 0. Heights
        // 2, -1, -3 therefore become 2, 0, 0.
        if (a[2] <= 0.0f && b[2] <= 0.0f && c[2] <= 0.0f)
            return;
        const float p0[3] = {a[0], a[1], std::max(a[2], 0.0f)};
        const float p1[3] = {b[0], b[1], std::max(b[2], 0.0f)};
        const float p2[3] = {c[0], c[1], std::max(c[2], 0.0f)};
        f(p0, p1, p2, normal);
    };
    const float* w = m_wallPoints.data();
    for (std::int32_t i = 0; i + 2 < m_wallPointCount; ++i)
    {
        // Consecutive strip triangles alternate in winding, so the odd ones swap their last two
        // points to keep facing the same way. Six points give four triangles: 0 1 2, 1 3 2, 2 3 4
        // and 3 5 4.
        if (i % 2 == 0)
            emit(w + 3 * i, w + 3 * (i + 1), w + 3 * (i + 2), m_wallNormal);
        else
            emit(w + 3 * i, w + 3 * (i + 2), w + 3 * (i + 1), m_wallNormal);
    }
    const float* fan = m_fanPoints.data();
    for (std::int32_t i = 0; i + 2 < m_fanPointCount; ++i)
        emit(fan, fan + 3 * (i + 1), fan + 3 * (i + 2), m_fanNormal);
}

void qnvROAMBorderWall::AddToMesh(qnvROAMMeshCollector& collector)
{
    BuildPoints();
    ForEachTriangle(
        [&](const float (&a)[3], const float (&b)[3], const float (&c)[3], const float* normal)
        {
            qnvVertexData data;
            data.normal[0] = normal[0];
            data.normal[1] = normal[1];
            data.normal[2] = normal[2];
            collector.AddTriangle(qnvVertexPoint(data, P3(a[0], a[1], a[2])), qnvVertexPoint(data, P3(b[0], b[1], b[2])),
                                  qnvVertexPoint(data, P3(c[0], c[1], c[2])), P3(normal[0], normal[1], normal[2]));
        });
}

void qnvROAMBorderWall::FillBuffers(qnvLightMesh& mesh)
{
    BuildPoints();
    ForEachTriangle(
        [&](const float (&a)[3], const float (&b)[3], const float (&c)[3], const float* normal)
        {
            mesh.triangleVertices.push_back(MakeLightVertex(a, normal, m_colour));
            mesh.triangleVertices.push_back(MakeLightVertex(b, normal, m_colour));
            mesh.triangleVertices.push_back(MakeLightVertex(c, normal, m_colour));
        });
}

void qnvROAMBorderWall::WriteTriangles(qnvSTLExport& writer)
{
    BuildPoints();
    ForEachTriangle([&](const float (&a)[3], const float (&b)[3], const float (&c)[3], const float*)
                    { writer.AddTriangle(P3(a[0], a[1], a[2]), P3(b[0], b[1], b[2]), P3(c[0], c[1], c[2])); });
}

// ---------------------------------------------------------------- smooth patch

qnvROAMPatchSmooth::~qnvROAMPatchSmooth() { ReleaseVertexMap(); }

// Gives each patch vertex an entry of -1, meaning not numbered yet. This must happen before an
// emit pass, because LocalIndex writes into the map; a counting pass does not use it.
void qnvROAMPatchSmooth::AllocateVertexMap()
{
    m_vertexMap.assign(static_cast<std::size_t>(m_geometry->patchVertexCount), -1);
}

void qnvROAMPatchSmooth::ReleaseVertexMap()
{
    m_indices.clear();
    m_vertices.clear();
    m_indexCount = 0;
    m_vertexCount = 0;
    // Swapping with an empty temporary gives the memory back, which clear() alone would not do.
    std::vector<std::int32_t>().swap(m_vertexMap);
}

// Numbers vertices in order of first use, so m_vertices[entry] holds the coordinates of that
// number. If (0,4) arrives first it gets 0, and a later triangle touching it gets 0 again.
std::uint32_t qnvROAMPatchSmooth::LocalIndex(std::int32_t x, std::int32_t y)
{
    std::int32_t& entry = m_vertexMap[static_cast<std::size_t>(x + m_geometry->patchVertices * y)];
    if (entry < 0)
    {
        entry = static_cast<std::int32_t>(m_vertexCount++);
        m_vertices.push_back({x, y});
    }
    return static_cast<std::uint32_t>(entry);
}

// Returns 1 if the triangle counts and 0 if it lies in a hole, meaning that its three heights are
// all zero or less. Holes are flagged for this patch in the counting pass as well. With emit
// false, no index or vertex is stored.
int qnvROAMPatchSmooth::AddTriangle(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by,
                                    std::int32_t cx, std::int32_t cy, bool emit)
{
    if (Height(ax, ay) <= 0.0f && Height(bx, by) <= 0.0f && Height(cx, cy) <= 0.0f)
    {
        m_holeMarkers[m_index] = 1;
        return 0;
    }
    if (!emit)
        return 1;
    m_indices.push_back(LocalIndex(ax, ay));
    // Corners arrive counter-clockwise seen from above. The bottom surface swaps the last two so
    // that it faces down.
    if (m_isTop)
    {
        m_indices.push_back(LocalIndex(bx, by));
        m_indices.push_back(LocalIndex(cx, cy));
    }
    else
    {
        m_indices.push_back(LocalIndex(cx, cy));
        m_indices.push_back(LocalIndex(bx, by));
    }
    m_indexCount += 3;
    return 1;
}

// Decides whether a finest-level grid cell should be cut along its other diagonal, choosing the
// one with the smaller height difference. A tie keeps the tree's diagonal.
bool qnvROAMPatchSmooth::FlipDiagonal(const qnvROAMTreeNode* child, std::int32_t cellX, std::int32_t cellY) const
{
    if (!m_parameters->flipDiagonals)
        return false;
    const std::int32_t x = m_xOffset + cellX, y = m_yOffset + cellY;
    // The height comparison reads x + 1 and y + 1, so cells without that next row or column are
    // excluded.
    if (!(x < m_geometry->nailCountX - 1 && y < m_geometry->nailCountY - 1))
        return false;
    // The other half of the cell belongs to the base neighbour across the diagonal. If that is
    // absent or coarser, flipping this half alone would leave the two sides mismatched.
    if (child->base == nullptr || child->GetDepth() > child->base->GetDepth())
        return false;
    const float d1 = std::fabs(m_lookup->Height(x, y) - m_lookup->Height(x + 1, y + 1));
    const float d2 = std::fabs(m_lookup->Height(x, y + 1) - m_lookup->Height(x + 1, y));
    // The tree's diagonals alternate like a chessboard: where cellX and cellY have equal parity it
    // runs from (x, y) to (x+1, y+1), which d1 measures, and otherwise along d2. With d1 = 5 and
    // d2 = 2, cell (0,0) flips but cell (0,1) does not.
    return d1 != d2 && (d1 > d2) == ((cellX & 1) == (cellY & 1));
}

// Emits the two halves of a split node at the finest level, where each half covers half a grid
// cell and its diagonal may be flipped.
void qnvROAMPatchSmooth::EmitFinest(const qnvROAMTreeNode* n, Local l, Local r, Local a, Local c)
{
    const auto same = [](Local p, Local q) { return p.x == q.x && p.y == q.y; };
    // For a span of one cell the midpoint rounds onto a corner: l = (0,1) and r = (1,0) give c =
    // (0,0). A half with no area is skipped.
    if (!same(c, a) && !same(c, l))
    {
        const std::int32_t cellX = std::min(a.x, std::min(l.x, c.x)), cellY = std::min(a.y, std::min(l.y, c.y));
        // A flipped half keeps its winding but moves to the other diagonal. In cell (1,1), the
        // half (2,2), (1,1), (2,1) becomes (1,2), (1,1), (2,1).
        if (!FlipDiagonal(n->leftChild, cellX, cellY))
            Emit(l.x, l.y, a.x, a.y, c.x, c.y);
        else if (c.y == l.y)
            Emit(l.x, l.y, l.x, a.y, c.x, c.y);
        else
            Emit(a.x, l.y, a.x, a.y, l.x, c.y);
    }
    if (!same(c, a) && !same(c, r))
    {
        const std::int32_t cellX = std::min(r.x, std::min(a.x, c.x)), cellY = std::min(r.y, std::min(a.y, c.y));
        if (!FlipDiagonal(n->rightChild, cellX, cellY))
            Emit(a.x, a.y, r.x, r.y, c.x, c.y);
        else if (c.y == a.y)
            Emit(a.x, a.y, a.x, r.y, c.x, c.y);
        else
            Emit(r.x, a.y, r.x, r.y, a.x, c.y);
    }
}

void qnvROAMPatchSmooth::Emit(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int32_t cx,
                            std::int32_t cy)
{
    // A patch may extend past the grid. With 100 nails and an offset of 96, local x may be 0 to 3,
    // and a triangle with a corner beyond that is dropped whole.
    const std::int32_t nx = m_geometry->nailCountX - m_xOffset, ny = m_geometry->nailCountY - m_yOffset;
    if (ax >= nx || ay >= ny || bx >= nx || by >= ny || cx >= nx || cy >= ny)
        return;
    const int r = AddTriangle(ax, ay, bx, by, cx, cy, m_emitTriangles);
    if (!m_emitTriangles)
    {
        m_triangleCount += static_cast<std::uint64_t>(r);
        return;
    }
    // Corners are marked even if AddTriangle rejected the triangle as a hole; the wall does its
    // own height test when it is output.
    for (qnvROAMBorderWall* wall : m_walls)
    {
        if (wall == nullptr)
            continue;
        wall->MarkVertex(ax, ay);
        wall->MarkVertex(bx, by);
        wall->MarkVertex(cx, cy);
    }
}
// Visits the leaves below n, whose triangle has hypotenuse l-r and apex a. The split point c is
// the hypotenuse midpoint; the left child is (a, l, c) and the right child (r, a, c). Only left
// subtrees recurse, while the right one continues in the loop. A node with a left child must also
// have a right one.
void qnvROAMPatchSmooth::Walk(const qnvROAMTreeNode* n, Local l, Local r, Local a, std::int32_t depth)
{
    for (;;)
    {
        if (n->leftChild == nullptr)
        {
            Emit(l.x, l.y, a.x, a.y, r.x, r.y);
            return;
        }
        const Local c{(l.x + r.x) >> 1, (l.y + r.y) >> 1};
        if (depth >= m_geometry->maxDepth - 1)
        {
            EmitFinest(n, l, r, a, c);
            return;
        }
        ++depth;
        const qnvROAMTreeNode* lc = n->leftChild;
        if (lc->leftChild != nullptr)
            Walk(lc, a, l, c, depth);
        else
            Emit(l.x, l.y, a.x, a.y, c.x, c.y);
        const qnvROAMTreeNode* rc = n->rightChild;
        if (rc->leftChild == nullptr)
        {
            Emit(a.x, a.y, r.x, r.y, c.x, c.y);
            return;
        }
        n = rc;
        const Local nl = r, nr = a;
        l = nl;
        r = nr;
        a = c;
    }
}

// Runs one pass over the patch, either counting or emitting according to m_emitTriangles. Index
// and vertex data restart from empty, but m_triangleCount is not reset here and keeps adding up.
void qnvROAMPatchSmooth::CollectIndices()
{
    std::fill(m_vertexMap.begin(), m_vertexMap.end(), -1);
    m_indexCount = 0;
    m_vertexCount = 0;
    m_indices.clear();
    m_vertices.clear();
    const std::int32_t s = m_geometry->patchCells;
    // The two roots share the diagonal from (0, s) to (s, 0) and together cover the square patch.
    Walk(&m_leftRoot, {0, s}, {s, 0}, {0, 0}, 0);
    Walk(&m_rightRoot, {s, 0}, {0, s}, {s, s}, 0);
}

// Averages the unit normals of the four cells around the vertex. On flat ground they sum to (0, 0,
// -4), which is negated and scaled to (0, 0, 1).
void qnvROAMPatchSmooth::VertexNormal(std::int32_t x, std::int32_t y, float (&normal)[3]) const
{
    const std::int32_t gx = x + m_xOffset, gy = y + m_yOffset;
    // The differences below read back to gx - 2 and gy - 2, so vertices too near the low edges, or
    // outside the grid, get a straight-up normal.
    if (!(gx > 1 && gy > 1 && gx < m_geometry->nailCountX && gy < m_geometry->nailCountY))
    {
        normal[0] = 0.0f;
        normal[1] = 0.0f;
        normal[2] = 1.0f;
        return;
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    const std::int32_t cells[4][2] = {{gx, gy - 1}, {gx - 1, gy - 1}, {gx - 1, gy}, {gx, gy}};
    for (const auto& cell : cells)
    {
        const std::int32_t a = cell[0], b = cell[1];
        const float h = m_lookup->Height(a, b);
        // The fixed -1 keeps this length at 1 or more and the summed z below zero, so neither
        // division can be by zero.
        float c[3] = {h - m_lookup->Height(a - 1, b), h - m_lookup->Height(a, b - 1), -1.0f};
        const float length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (int k = 0; k < 3; ++k)
            sum[k] += c[k] / length;
    }
    const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    for (int k = 0; k < 3; ++k)
        normal[k] = -sum[k] / length;
}

// Appends the patch to the display mesh, with gentle slopes as indexed triangles using smooth
// normals and steep ones as separate triangles with a flat normal.
void qnvROAMPatchSmooth::FillSurfaceBuffers(qnvLightMesh& mesh)
{
    const std::uint32_t colour = m_terrain->GetColour();
    // Other geometry may already be in the mesh, so local indices are shifted by the number of
    // vertices present before this patch.
    const std::size_t base = mesh.sharedVertices.size();
    static const float kDown[3] = {0.0f, 0.0f, -1.0f};
    for (const LocalVertex& v : m_vertices)
    {
        const std::int32_t gx = v.x + m_xOffset, gy = v.y + m_yOffset;
        if (m_isTop)
        {
            const float h = m_lookup->Height(gx, gy);
            float normal[3];
            VertexNormal(v.x, v.y, normal);
            mesh.sharedVertices.push_back(MakeLightVertex({float(gx), float(gy), h > 0.0f ? h : 0.0f}, normal, colour));
        }
        else
            mesh.sharedVertices.push_back(MakeLightVertex({float(gx), float(gy), 0.0f}, kDown, colour));
    }
    for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3)
    {
        const std::uint32_t i[3] = {static_cast<std::uint32_t>(base + m_indices[t]),
                                    static_cast<std::uint32_t>(base + m_indices[t + 1]),
                                    static_cast<std::uint32_t>(base + m_indices[t + 2])};
        if (m_isTop)
        {
            const LocalVertex* lv[3] = {&m_vertices[m_indices[t]], &m_vertices[m_indices[t + 1]],
                                        &m_vertices[m_indices[t + 2]]};
            float h[3];
            for (int k = 0; k < 3; ++k)
                h[k] = Height(lv[k]->x, lv[k]->y);
            if (h[0] < 0.0f && h[1] < 0.0f && h[2] < 0.0f)
                continue;
            // These pointers remain valid because the loop appends to triangleVertices and
            // indices, not to sharedVertices.
            qnvLightVertex* v[3] = {&mesh.sharedVertices[i[0]], &mesh.sharedVertices[i[1]], &mesh.sharedVertices[i[2]]};
            if (h[0] <= 0.0f || h[1] <= 0.0f || h[2] <= 0.0f)
            {
                for (qnvLightVertex* p : v)
                {
                    std::uint8_t bytes[4];
                    std::memcpy(bytes, &colour, sizeof bytes);
                    p->red = bytes[0];
                    p->green = bytes[1];
                    p->blue = bytes[2];
                    p->alpha = bytes[3];
                }
            }
            const P3 p0(v[0]->x, v[0]->y, v[0]->z), p1(v[1]->x, v[1]->y, v[1]->z), p2(v[2]->x, v[2]->y, v[2]->z);
            P3 n = FaceCross(p0, p1, p2);
            const float length = n.GetLength();
            n = P3(n.x / length, n.y / length, n.z / length);
            // The limit is a slope of about 45.6 degrees. A rise of 1 per cell gives n.z = 0.707
            // and stays smooth; a rise of 2 gives 0.447 and gets its own flat-shaded vertices, so
            // the edge looks sharp.
            if (n.z < 0.7f)
            {
                const float normal[3] = {n.x, n.y, n.z};
                for (const P3* p : {&p0, &p1, &p2})
                    mesh.triangleVertices.push_back(MakeLightVertex({p->x, p->y, p->z}, normal, colour));
                continue;
            }
        }
        mesh.indices.insert(mesh.indices.end(), i, i + 3);
    }
}

// Hands the collector self-contained triangles, with the face normal copied into each corner's own
// vertex data instead of the smooth normals used for display.
void qnvROAMPatchSmooth::AddSurfaceToMesh(qnvROAMMeshCollector& collector)
{
    const qnvVertexData& outside = m_terrain->GetDefaultData();
    for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3)
    {
        qnvVertexPoint p[3];
        for (int k = 0; k < 3; ++k)
        {
            const LocalVertex& v = m_vertices[m_indices[t + static_cast<std::size_t>(k)]];
            const std::int32_t gx = v.x + m_xOffset, gy = v.y + m_yOffset;
            p[k] = qnvVertexPoint(m_lookup->VertexData(gx, gy, outside),
                                  P3(float(gx), float(gy), m_isTop ? m_lookup->Height(gx, gy) : 0.0f));
        }
        P3 n(0.0f, 0.0f, -1.0f);
        if (m_isTop)
        {
            // The normal is taken before heights are clamped, so a triangle reaching below zero
            // keeps the tilt of the original surface.
            n = FaceCross(p[0].point, p[1].point, p[2].point);
            n.Normalize();
        }
        for (qnvVertexPoint& q : p)
        {
            q.data.normal[0] = n.x;
            q.data.normal[1] = n.y;
            q.data.normal[2] = n.z;
            // Only the two lowest bits of the stamp survive on the bottom surface: 13 becomes 1.
            if (!m_isTop)
                q.data.stamp &= 3;
        }
        if (p[0].point.z < 0.0f && p[1].point.z < 0.0f && p[2].point.z < 0.0f)
            continue;
        for (qnvVertexPoint& q : p)
            q.point.z = std::max(q.point.z, 0.0f);
        collector.AddTriangle(p[0], p[1], p[2], n);
    }
}

// Writes the stored triangles with the same offset, skip and clamp rules as AddSurfaceToMesh, but
// passes positions only.
void qnvROAMPatchSmooth::WriteSurfaceTriangles(qnvSTLExport& writer)
{
    for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3)
    {
        P3 p[3];
        for (int k = 0; k < 3; ++k)
        {
            const LocalVertex& v = m_vertices[m_indices[t + static_cast<std::size_t>(k)]];
            const std::int32_t gx = v.x + m_xOffset, gy = v.y + m_yOffset;
            p[k] = P3(float(gx), float(gy), m_isTop ? m_lookup->Height(gx, gy) : 0.0f);
        }
        // Bottom corners have z = 0, so this strict test can only drop top triangles.
        if (p[0].z < 0.0f && p[1].z < 0.0f && p[2].z < 0.0f)
            continue;
        for (P3& q : p)
            q.z = std::max(q.z, 0.0f);
        if (m_isTop)
            writer.AddTriangle(p[0], p[1], p[2]);
        else
            writer.WriteFacet(p[0], p[1], p[2]);
    }
}
} // namespace Roam
} // namespace Ardeval
