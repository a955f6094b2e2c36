// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
using Mesh = qnvOpenMesh;
using Q = MATH::Quaternion<float>;
using P = cadcam::qnTPoint3d<float>;

P ToPoint(const Mesh::Point& p)
{
    return P(p[0], p[1], p[2]);
}
} // namespace

namespace MeshTool
{
// Copies the mesh's halfedge links into flat arrays, which the walks below use instead of handle
// calls. They rely on OpenMesh's numbering: edge e owns halfedges 2e and 2e + 1, so h ^ 1 is the
// opposite halfedge and h >> 1 the edge.
std::shared_ptr<const MeshConnectivity> MeshConnectivity::Of(const qnvOpenMesh& mesh)
{
    auto c = std::make_shared<MeshConnectivity>();
    c->vertices = mesh.n_vertices();
    const std::size_t halfedges = mesh.n_halfedges();
    c->next.resize(halfedges);
    c->to.resize(halfedges);
    c->face.resize(halfedges);
    for (std::size_t h = 0; h < halfedges; ++h)
    {
        const Mesh::HalfedgeHandle hh(static_cast<int>(h));
        c->next[h] = mesh.next_halfedge_handle(hh).idx();
        c->to[h] = mesh.to_vertex_handle(hh).idx();
        const auto f = mesh.face_handle(hh);
        // -1 marks the open side of a mesh border; later code tests for it before using the value
        // as an index.
        c->face[h] = f.is_valid() ? f.idx() : -1;
    }
    // By index: a face's number is its place in the arrays.
    c->faceHalfedge.resize(mesh.n_faces());
    for (std::size_t f = 0; f < mesh.n_faces(); ++f)
        c->faceHalfedge[f] = mesh.halfedge_handle(Mesh::FaceHandle(static_cast<int>(f))).idx();
    // Outgoing halfedges are packed vertex by vertex: those of v run from outStart[v] up to, but
    // not including, outStart[v + 1]. Two vertices with 3 and 2 outgoing halfedges give 0, 3, 5.
    c->outStart.reserve(c->vertices + 1);
    c->out.reserve(halfedges);
    for (std::size_t v = 0; v < c->vertices; ++v)
    {
        c->outStart.push_back(static_cast<std::int32_t>(c->out.size()));
        for (const auto h : mesh.voh_range(Mesh::VertexHandle(static_cast<int>(v))))
            c->out.push_back(h.idx());
    }
    // The closing entry lets the last vertex use the same range formula as the others.
    c->outStart.push_back(static_cast<std::int32_t>(c->out.size()));
    return c;
}

// Compares element counts and nothing else; that the faces are also joined in the same way is up
// to whoever passes the connectivity in.
bool MeshConnectivity::Fits(const qnvOpenMesh& mesh) const
{
    return vertices == mesh.n_vertices() && next.size() == mesh.n_halfedges() &&
           faceHalfedge.size() == mesh.n_faces();
}
} // namespace MeshTool

qnvConvexMeshDecomposer::qnvConvexMeshDecomposer(qnvOpenMesh& mesh, const Frame& start, const Frame& end,
                                                 const Point& direction, ColorHandle marks)
    : qnvConvexMeshDecomposer(mesh, MeshTool::MeshConnectivity::Of(mesh), start, end, direction, marks)
{
}

// The decomposition is finished when construction ends. The mesh carries three extra properties
// until the destructor removes them, so it has to outlive this object.
qnvConvexMeshDecomposer::qnvConvexMeshDecomposer(qnvOpenMesh& mesh,
                                                 std::shared_ptr<const MeshTool::MeshConnectivity> connectivity,
                                                 const Frame& start, const Frame& end, const Point& direction,
                                                 ColorHandle marks)
    : m_marks(marks), m_mesh(&mesh), m_connectivity(std::move(connectivity)), m_start(start), m_end(end),
      m_direction(direction)
{
    // One made for another mesh would walk the wrong faces.
    if (!m_connectivity || !m_connectivity->Fits(mesh))
        m_connectivity = MeshTool::MeshConnectivity::Of(mesh);
    // A raw pointer into the mesh's point array; adding vertices to the mesh could leave it
    // dangling.
    m_points = mesh.points();
    Initialize();
    Decompose();
}

qnvConvexMeshDecomposer::~qnvConvexMeshDecomposer()
{
    RemoveProperties();
}

void qnvConvexMeshDecomposer::RemoveProperties()
{
    if (m_labels.is_valid())
        m_mesh->remove_property(m_labels);
    if (m_edgeClass.is_valid())
        m_mesh->remove_property(m_edgeClass);
    if (m_visited.is_valid())
        m_mesh->remove_property(m_visited);
}

MeshTool::FloodColor qnvConvexMeshDecomposer::GetLabel(std::int32_t face) const
{
    return m_labelData[face];
}

std::int32_t qnvConvexMeshDecomposer::GetEdgeClass(std::int32_t edge) const
{
    return m_classData[edge];
}

// Applies the start orientation but not the start position. Turned points are used in differences,
// where a common shift would cancel out.
qnvConvexMeshDecomposer::Point qnvConvexMeshDecomposer::Turned(std::int32_t vertex) const
{
    return Q::Rotate(m_start.orientation, ToPoint(m_points[vertex]));
}

// From the face's first three corners; zero when degenerate.
qnvConvexMeshDecomposer::Point qnvConvexMeshDecomposer::FaceNormal(std::int32_t face) const
{
    const MeshTool::MeshConnectivity& c = *m_connectivity;
    std::int32_t h = c.faceHalfedge[std::size_t(face)];
    const P a = ToPoint(m_points[c.to[std::size_t(h)]]);
    h = c.next[std::size_t(h)];
    const P b = ToPoint(m_points[c.to[std::size_t(h)]]);
    h = c.next[std::size_t(h)];
    const P d = ToPoint(m_points[c.to[std::size_t(h)]]);
    const P n = (b - a).Cross(d - a);
    const float length = std::sqrt(n.Dot(n));
    // Dividing by a zero length would put NaN into the comparisons of ClassifyEdges. The zero
    // vector gives a plain 0 there instead.
    return length > 0.0f ? n * (1.0f / length) : P(0.0f, 0.0f, 0.0f);
}

void qnvConvexMeshDecomposer::Initialize()
{
    Mesh& mesh = *m_mesh;
    // The properties must exist before the data pointers are taken, and the labels must be filled
    // before ClassifyEdges reads them.
    mesh.add_property(m_labels);
    mesh.add_property(m_edgeClass);
    mesh.add_property(m_visited);
    // Read through the arrays: a property looked up by handle costs a
    // dynamic_cast at every access. The mesh gets no elements while the
    // decomposer lives, so the arrays stay where they are.
    m_labelData = mesh.property(m_labels).data_vector().data();
    m_classData = mesh.property(m_edgeClass).data_vector().data();
    m_visitedData = mesh.property(m_visited).data_vector().data();
    const auto& marks = mesh.property(m_marks).data_vector();
    // The caller's marks become the starting labels: Decompose means the face still needs a
    // region, LeftOut keeps it out of the regions. The marks themselves stay unchanged.
    std::copy(marks.begin(), marks.end(), m_labelData);
    // In this array Decompose serves as the value for an edge not yet visited; ExtractContours
    // writes 2 for a visited one.
    std::fill(m_visitedData, m_visitedData + mesh.n_edges(), MeshTool::Decompose);
    ClassifyEdges();
}

// Gives an edge its class from its two faces, while the labels are still the caller's marks. A
// mesh border, or a single left-out side, makes an open border; an edge between two left-out faces
// gets 0.
void qnvConvexMeshDecomposer::ClassifyEdges()
{
    const MeshTool::MeshConnectivity& c = *m_connectivity;
    const std::size_t faces = c.faceHalfedge.size();
    // Turned normals along a, once per face.
    std::vector<float> along(faces);
    for (std::size_t f = 0; f < faces; ++f)
        along[f] = Q::Rotate(m_start.orientation, FaceNormal(static_cast<std::int32_t>(f))).Dot(m_direction);
    const std::size_t edges = c.next.size() / 2;
    for (std::size_t e = 0; e < edges; ++e)
    {
        const std::int32_t f0 = c.face[2 * e], f1 = c.face[2 * e + 1];
        std::int32_t edgeClass = 0;
        if (f0 < 0 || f1 < 0)
            edgeClass = kBorder | kOpenBorder;
        else
        {
            const bool out0 = m_labelData[f0] == MeshTool::LeftOut;
            const bool out1 = m_labelData[f1] == MeshTool::LeftOut;
            if (out0 && out1)
                edgeClass = 0;
            else if (out0 || out1)
                edgeClass = kBorder | kOpenBorder;
            else
            {
                const float d0 = along[std::size_t(f0)], d1 = along[std::size_t(f1)];
                // A silhouette lies where the normals change sign along the direction. Values 0.5
                // and -0.2 make one, and so do 0.5 and 0, but two faces that both give 0 do not,
                // so a flat side parallel to the direction is not cut up.
                if (d0 * d1 <= 0.0f && !(d0 == 0.0f && d1 == 0.0f))
                    edgeClass = kBorder | kSilhouette;
            }
        }
        m_classData[e] = edgeClass;
    }
}

// Takes the lowest unlabelled face as the next seed until none is left. Region i therefore has the
// label FirstRegion + i, and its contours are at index i of m_contours.
void qnvConvexMeshDecomposer::Decompose()
{
    const MeshTool::MeshConnectivity& c = *m_connectivity;
    m_regions.clear();
    m_contours.clear();
    std::int32_t label = MeshTool::FirstRegion;
    const std::int32_t faces = static_cast<std::int32_t>(c.faceHalfedge.size());
    for (std::int32_t f = 0; f < faces; ++f)
        if (m_labelData[f] == MeshTool::Decompose)
        {
            m_regions.emplace_back();
            GrowRegion(f, static_cast<MeshTool::FloodColor>(label), m_regions.back());
            ++label;
        }
    const std::size_t edges = c.next.size() / 2;
    // Edges between differently labelled faces become borders too, with their earlier bits kept.
    // This has to wait until the last region is grown, and has to come before the contours, which
    // follow kBorder.
    for (std::size_t e = 0; e < edges; ++e)
    {
        const std::int32_t f0 = c.face[2 * e], f1 = c.face[2 * e + 1];
        if (f0 >= 0 && f1 >= 0 && m_labelData[f0] != m_labelData[f1])
            m_classData[e] |= kBorder;
    }
    for (const auto& region : m_regions)
        m_contours.push_back(ExtractContours(region));
}

// Grows one region from a seed, breadth first across edges. Corners are projected on the axis n,
// and a face joins if it fills a notch, extends the region at its lowest or highest corner, or has
// its new corner between the two ends of the shared edge. This keeps the region from folding back
// along n.
void qnvConvexMeshDecomposer::GrowRegion(std::int32_t seed, MeshTool::FloodColor label,
                                         std::vector<std::int32_t>& region)
{
    const MeshTool::MeshConnectivity& c = *m_connectivity;
    region.push_back(seed);
    m_labelData[seed] = label;

    const Point& a = m_direction;
    // The axis is perpendicular to both the direction and the travel from start to end. The
    // product vanishes when there is no travel or when it runs along the direction.
    Point n = a.Cross(m_end.position - m_start.position);
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
    {
        Point w = a;
        if (a.x == 0.0f)
            w.x = 1.0f;
        else
            w.y = 1.0f;
        n = a.Cross(w);
    }
    // Depends on the direction and the two frames but not on the seed, so each region stores the
    // same value.
    m_spread = n;

    // The corners with the smallest and largest projection on n so far. With seed projections 2, 5
    // and 1, lower ends at 1 and upper at 5.
    struct Extreme
    {
        std::int32_t vertex;
        Point point;
    };
    Extreme lower{-1, Point()}, upper{-1, Point()};
    // The seed's corners and edges in its circulators' order.
    const std::int32_t first = c.faceHalfedge[std::size_t(seed)];
    std::int32_t h = first;
    bool firstCorner = true;
    do
    {
        const std::int32_t v = c.to[std::size_t(h)];
        const Point p = Turned(v);
        if (firstCorner)
        {
            lower = upper = {v, p};
            firstCorner = false;
        }
        else if ((p - lower.point).Dot(n) < 0.0f)
            lower = {v, p};
        else if ((p - upper.point).Dot(n) > 0.0f)
            upper = {v, p};
        h = c.next[std::size_t(h)];
    } while (h != first);

    // First in, first out: a vector with a moving head.
    std::vector<std::int32_t> queue;
    h = first;
    do
    {
        queue.push_back(h >> 1);
        h = c.next[std::size_t(h)];
    } while (h != first);
    // Entries are appended while the loop runs, so the size is read anew and the queue is indexed;
    // an iterator would break when the vector reallocates.
    for (std::size_t head = 0; head < queue.size(); ++head)
    {
        const std::int32_t e = queue[head];
        // Growth does not cross these edges, so a region stays on its side of a silhouette edge
        // unless it gets around it by other edges.
        if ((m_classData[e] & (kOpenBorder | kSilhouette)) != 0)
            continue;
        const std::int32_t h0 = 2 * e, h1 = 2 * e + 1;
        const std::int32_t g0 = c.face[std::size_t(h0)], g1 = c.face[std::size_t(h1)];
        std::int32_t k, inK;
        // k is the side that still lacks a region and inK its halfedge on the shared edge. An edge
        // may be queued more than once; when both sides have been labelled meanwhile, the entry is
        // dropped.
        if (g1 >= 0 && m_labelData[g1] == MeshTool::Decompose)
            k = g1, inK = h1;
        else if (g0 >= 0 && m_labelData[g0] == MeshTool::Decompose)
            k = g0, inK = h0;
        else
            continue;
        const std::int32_t u = c.to[std::size_t(h0)];
        const std::int32_t w = c.to[std::size_t(h1)];
        // In a triangle this is the corner opposite the shared edge, the one the face could add to
        // the region.
        const std::int32_t t = c.to[std::size_t(c.next[std::size_t(inK)])];

        int neighbours = 0;
        const std::int32_t kFirst = c.faceHalfedge[std::size_t(k)];
        std::int32_t g = kFirst;
        do
        {
            const std::int32_t across = c.face[std::size_t(g ^ 1)];
            if (across >= 0 && m_labelData[across] == label)
                ++neighbours;
            g = c.next[std::size_t(g)];
        } while (g != kFirst);
        // With two labelled neighbours a triangle's corners are already part of the region, so it
        // adds no new point and no projection test is needed.
        bool accept = neighbours >= 2;
        // A single neighbour means t may be new. If the edge projects to 1 and 4, t at 3 gives (1
        // - 3) * (4 - 3) = -2 and is accepted, while t at 5 gives 4 and is refused, unless the end
        // at 4 is the upper extreme; then t becomes the new upper.
        if (neighbours == 1)
        {
            const Point pt = Turned(t);
            if ((u == lower.vertex || w == lower.vertex) && (pt - lower.point).Dot(n) < 0.0f)
            {
                lower = {t, pt};
                accept = true;
            }
            else if ((u == upper.vertex || w == upper.vertex) && (pt - upper.point).Dot(n) > 0.0f)
            {
                upper = {t, pt};
                accept = true;
            }
            else
                accept = ((Turned(u) - pt).Dot(n)) * ((Turned(w) - pt).Dot(n)) <= 0.0f;
        }
        if (!accept)
            continue;
        m_labelData[k] = label;
        region.push_back(k);
        // Queues the edges around u and w that now separate the region from other faces. These
        // include the new triangle's two free edges, and also edges whose face was refused
        // earlier, since that face may now have a second neighbour.
        for (const std::int32_t vertex : {u, w})
            for (std::int32_t j = c.outStart[std::size_t(vertex)]; j < c.outStart[std::size_t(vertex) + 1]; ++j)
            {
                const std::int32_t edge = c.out[std::size_t(j)] >> 1;
                if (edge == e)
                    continue;
                const std::int32_t f0 = c.face[std::size_t(2 * edge)], f1 = c.face[std::size_t(2 * edge + 1)];
                if (f0 < 0 || f1 < 0)
                    continue;
                const auto l0 = m_labelData[f0], l1 = m_labelData[f1];
                if (l0 != l1 && (l0 == label || l1 == label))
                    queue.push_back(edge);
            }
    }
}

// Returns the region's borders as closed loops of vertex indices, one loop per outline or hole,
// with the first vertex repeated at the end. Needs the kBorder bits of the finished decomposition.
std::vector<std::vector<std::int32_t>> qnvConvexMeshDecomposer::ExtractContours(const std::vector<std::int32_t>& region)
{
    const MeshTool::MeshConnectivity& c = *m_connectivity;
    const auto border = [&](std::int32_t h) { return (m_classData[h >> 1] & kBorder) != 0; };
    const auto mark = [&](std::int32_t h) { m_visitedData[h >> 1] = MeshTool::FloodColor(2); };
    // A loop on a broken mesh could turn for ever: no loop is longer than the halfedges.
    const std::size_t limit = c.next.size() + 1;
    std::vector<std::vector<std::int32_t>> loops;
    for (const std::int32_t face : region)
    {
        const std::int32_t first = c.faceHalfedge[std::size_t(face)];
        std::int32_t start = first;
        do
        {
            // Edges of loops already walked are skipped, so a loop is not collected again from
            // another of its faces.
            if (border(start) && m_visitedData[start >> 1] != 2)
            {
                mark(start);
                std::vector<std::int32_t> loop;
                std::int32_t h = start;
                for (std::size_t steps = 0; steps < limit; ++steps)
                {
                    loop.push_back(c.to[std::size_t(h)]);
                    std::int32_t next = c.next[std::size_t(h)];
                    // While next is not a border, step to the opposite halfedge and on to its
                    // successor. That turns around the vertex just reached through faces of this
                    // region until the next border halfedge leaving it is found.
                    for (std::size_t turns = 0; !border(next) && turns < limit; ++turns)
                        next = c.next[std::size_t(next ^ 1)];
                    mark(next);
                    if (next == start)
                        break;
                    h = next;
                }
                // Repeats the first vertex to close the loop.
                loop.push_back(c.to[std::size_t(start)]);
                loops.push_back(std::move(loop));
            }
            start = c.next[std::size_t(start)];
        } while (start != first);
    }
    // A border edge is shared with the neighbouring region. Left marked, it would be skipped when
    // that region's contours are extracted.
    ResetVisitedMarks(region);
    return loops;
}

void qnvConvexMeshDecomposer::ResetVisitedMarks(const std::vector<std::int32_t>& region)
{
    const MeshTool::MeshConnectivity& c = *m_connectivity;
    const std::size_t faces = c.faceHalfedge.size();
    // From a fiftieth of the faces on, one fill of the whole array replaces the walk: with 10000
    // faces that is 200. Below 50 faces the quotient is 0 and the fill is used for regions of
    // whatever size.
    if (region.size() >= faces / 50)
    {
        std::fill(m_visitedData, m_visitedData + c.next.size() / 2, MeshTool::Decompose);
        return;
    }
    // Walking the region's own faces is enough, because the loops mark just edges of these faces.
    for (const std::int32_t face : region)
    {
        const std::int32_t first = c.faceHalfedge[std::size_t(face)];
        std::int32_t h = first;
        do
        {
            m_visitedData[h >> 1] = MeshTool::Decompose;
            h = c.next[std::size_t(h)];
        } while (h != first);
    }
}
} // namespace Ardeval
