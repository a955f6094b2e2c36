// OpenMesh's property arrays grow by a copy of a default vector, which g++
// reports once it is inlined here (clang does not).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <qnArdevalCore/meshcut/qnvConvexMeshDecomposer.h>

#include <cmath>
#include <deque>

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

P FaceNormal(const Mesh& mesh, Mesh::FaceHandle f)
{
    auto h = mesh.halfedge_handle(f);
    const P a = ToPoint(mesh.point(mesh.to_vertex_handle(h)));
    h = mesh.next_halfedge_handle(h);
    const P b = ToPoint(mesh.point(mesh.to_vertex_handle(h)));
    h = mesh.next_halfedge_handle(h);
    const P c = ToPoint(mesh.point(mesh.to_vertex_handle(h)));
    const P n = (b - a).Cross(c - a);
    const float length = std::sqrt(n.Dot(n));
    return length > 0.0f ? n * (1.0f / length) : P(0.0f, 0.0f, 0.0f);
}
} // namespace

qnvConvexMeshDecomposer::qnvConvexMeshDecomposer(qnvOpenMesh& mesh, const Frame& start, const Frame& end,
                                                 const Point& direction, ColorHandle marks)
    : m_marks(marks), m_mesh(&mesh), m_start(start), m_end(end), m_direction(direction)
{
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

qnvConvexMeshDecomposer::Point qnvConvexMeshDecomposer::Turned(std::int32_t vertex) const
{
    return Q::Rotate(m_start.orientation, ToPoint(m_mesh->point(Mesh::VertexHandle(vertex))));
}

void qnvConvexMeshDecomposer::Initialize()
{
    Mesh& mesh = *m_mesh;
    mesh.add_property(m_labels);
    mesh.add_property(m_edgeClass);
    mesh.add_property(m_visited);
    // Read through the arrays: a property looked up by handle costs a
    // dynamic_cast at every access. The mesh gets no elements while the
    // decomposer lives, so the arrays stay where they are.
    m_labelData = mesh.property(m_labels).data_vector().data();
    m_classData = mesh.property(m_edgeClass).data_vector().data();
    m_visitedData = mesh.property(m_visited).data_vector().data();
    const auto& marks = mesh.property(m_marks);
    for (const auto f : mesh.faces())
        m_labelData[f.idx()] = marks[f.idx()];
    for (const auto e : mesh.edges())
        m_visitedData[e.idx()] = MeshTool::Decompose;
    ClassifyEdges();
}

void qnvConvexMeshDecomposer::ClassifyEdges()
{
    Mesh& mesh = *m_mesh;
    // Turned normals along a, once per face.
    std::vector<float> along(mesh.n_faces());
    for (const auto f : mesh.faces())
        along[std::size_t(f.idx())] = Q::Rotate(m_start.orientation, FaceNormal(mesh, f)).Dot(m_direction);
    for (const auto e : mesh.edges())
    {
        const auto f0 = mesh.face_handle(mesh.halfedge_handle(e, 0));
        const auto f1 = mesh.face_handle(mesh.halfedge_handle(e, 1));
        std::int32_t edgeClass = 0;
        if (!f0.is_valid() || !f1.is_valid())
            edgeClass = kBorder | kOpenBorder;
        else
        {
            const bool out0 = m_labelData[f0.idx()] == MeshTool::LeftOut;
            const bool out1 = m_labelData[f1.idx()] == MeshTool::LeftOut;
            if (out0 && out1)
                edgeClass = 0;
            else if (out0 || out1)
                edgeClass = kBorder | kOpenBorder;
            else
            {
                const float d0 = along[std::size_t(f0.idx())], d1 = along[std::size_t(f1.idx())];
                if (d0 * d1 <= 0.0f && !(d0 == 0.0f && d1 == 0.0f))
                    edgeClass = kBorder | kSilhouette;
            }
        }
        m_classData[e.idx()] = edgeClass;
    }
}

void qnvConvexMeshDecomposer::Decompose()
{
    Mesh& mesh = *m_mesh;
    m_regions.clear();
    m_contours.clear();
    std::int32_t label = MeshTool::FirstRegion;
    for (const auto f : mesh.faces())
        if (m_labelData[f.idx()] == MeshTool::Decompose)
        {
            m_regions.emplace_back();
            GrowRegion(f.idx(), static_cast<MeshTool::FloodColor>(label), m_regions.back());
            ++label;
        }
    for (const auto e : mesh.edges())
    {
        const auto f0 = mesh.face_handle(mesh.halfedge_handle(e, 0));
        const auto f1 = mesh.face_handle(mesh.halfedge_handle(e, 1));
        if (f0.is_valid() && f1.is_valid() && m_labelData[f0.idx()] != m_labelData[f1.idx()])
            m_classData[e.idx()] |= kBorder;
    }
    for (const auto& region : m_regions)
        m_contours.push_back(ExtractContours(region));
}

void qnvConvexMeshDecomposer::GrowRegion(std::int32_t seed, MeshTool::FloodColor label,
                                         std::vector<std::int32_t>& region)
{
    Mesh& mesh = *m_mesh;
    const auto labelOf = [&](Mesh::FaceHandle f) { return m_labelData[f.idx()]; };
    region.push_back(seed);
    m_labelData[seed] = label;

    const Point& a = m_direction;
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
    m_spread = n;

    struct Extreme
    {
        std::int32_t vertex;
        Point point;
    };
    Extreme lower{-1, Point()}, upper{-1, Point()};
    bool first = true;
    for (const auto v : mesh.fv_range(Mesh::FaceHandle(seed)))
    {
        const Point p = Turned(v.idx());
        if (first)
        {
            lower = upper = {v.idx(), p};
            first = false;
        }
        else if ((p - lower.point).Dot(n) < 0.0f)
            lower = {v.idx(), p};
        else if ((p - upper.point).Dot(n) > 0.0f)
            upper = {v.idx(), p};
    }

    std::deque<std::int32_t> queue;
    for (const auto e : mesh.fe_range(Mesh::FaceHandle(seed)))
        queue.push_back(e.idx());
    while (!queue.empty())
    {
        const Mesh::EdgeHandle e(queue.front());
        queue.pop_front();
        if ((m_classData[e.idx()] & (kOpenBorder | kSilhouette)) != 0)
            continue;
        const auto h0 = mesh.halfedge_handle(e, 0);
        const auto h1 = mesh.halfedge_handle(e, 1);
        Mesh::FaceHandle k;
        Mesh::HalfedgeHandle inK;
        if (mesh.face_handle(h1).is_valid() && labelOf(mesh.face_handle(h1)) == MeshTool::Decompose)
        {
            k = mesh.face_handle(h1);
            inK = h1;
        }
        else if (mesh.face_handle(h0).is_valid() && labelOf(mesh.face_handle(h0)) == MeshTool::Decompose)
        {
            k = mesh.face_handle(h0);
            inK = h0;
        }
        else
            continue;
        const std::int32_t u = mesh.to_vertex_handle(h0).idx();
        const std::int32_t w = mesh.to_vertex_handle(h1).idx();
        const std::int32_t t = mesh.to_vertex_handle(mesh.next_halfedge_handle(inK)).idx();

        int neighbours = 0;
        for (const auto g : mesh.ff_range(k))
            if (labelOf(g) == label)
                ++neighbours;
        bool accept = neighbours >= 2;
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
        m_labelData[k.idx()] = label;
        region.push_back(k.idx());
        for (const std::int32_t vertex : {u, w})
            for (const auto g : mesh.ve_range(Mesh::VertexHandle(vertex)))
            {
                if (g == e)
                    continue;
                const auto g0 = mesh.face_handle(mesh.halfedge_handle(g, 0));
                const auto g1 = mesh.face_handle(mesh.halfedge_handle(g, 1));
                if (!g0.is_valid() || !g1.is_valid())
                    continue;
                const auto l0 = labelOf(g0), l1 = labelOf(g1);
                if (l0 != l1 && (l0 == label || l1 == label))
                    queue.push_back(g.idx());
            }
    }
}

std::vector<std::vector<std::int32_t>> qnvConvexMeshDecomposer::ExtractContours(const std::vector<std::int32_t>& region)
{
    Mesh& mesh = *m_mesh;
    const auto border = [&](Mesh::HalfedgeHandle h)
    { return (m_classData[mesh.edge_handle(h).idx()] & kBorder) != 0; };
    const auto mark = [&](Mesh::HalfedgeHandle h) { m_visitedData[mesh.edge_handle(h).idx()] = MeshTool::FloodColor(2); };
    // A loop on a broken mesh could turn for ever: no loop is longer than the halfedges.
    const std::size_t limit = mesh.n_halfedges() + 1;
    std::vector<std::vector<std::int32_t>> loops;
    for (const std::int32_t face : region)
        for (const auto start : mesh.fh_range(Mesh::FaceHandle(face)))
        {
            if (!border(start) || m_visitedData[mesh.edge_handle(start).idx()] == 2)
                continue;
            mark(start);
            std::vector<std::int32_t> loop;
            Mesh::HalfedgeHandle h = start;
            for (std::size_t steps = 0; steps < limit; ++steps)
            {
                loop.push_back(mesh.to_vertex_handle(h).idx());
                Mesh::HalfedgeHandle c = mesh.next_halfedge_handle(h);
                for (std::size_t turns = 0; !border(c) && turns < limit; ++turns)
                    c = mesh.next_halfedge_handle(mesh.opposite_halfedge_handle(c));
                mark(c);
                if (c == start)
                    break;
                h = c;
            }
            loop.push_back(mesh.to_vertex_handle(start).idx());
            loops.push_back(std::move(loop));
        }
    ResetVisitedMarks(region);
    return loops;
}

void qnvConvexMeshDecomposer::ResetVisitedMarks(const std::vector<std::int32_t>& region)
{
    Mesh& mesh = *m_mesh;
    if (region.size() >= mesh.n_faces() / 50)
    {
        for (const auto e : mesh.edges())
            m_visitedData[e.idx()] = MeshTool::Decompose;
        return;
    }
    for (const std::int32_t face : region)
        for (const auto e : mesh.fe_range(Mesh::FaceHandle(face)))
            m_visitedData[e.idx()] = MeshTool::Decompose;
}
} // namespace Ardeval
