#pragma once
// The least work the three-axis mesh road must do per move before it sweeps:
// colour every face of the tool mesh (0 when its turned normal points along
// the move and its swept box may hold material, else 1; by direction alone
// when at least a fifth of the faces are active), then flood the colour-0
// faces into regions for each nail direction (same colour, no silhouette
// edge of the direction, monotone across n = a x v). The mesh is held in
// plain arrays copied out once; a move allocates nothing.
#include <qnArdevalCore/engine/qnvOpenMeshTypes.h>
#include <qnArdevalCore/stock/FieldInterleaving.h>

#include <qnArdevalGeom/qnvBox.h>
#include <qnArdevalMath/Quaternion.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace markingfloor
{
using Point = cadcam::qnTPoint3d<float>;
using Frame = MATH::Frame<float>;
using Q = MATH::Quaternion<float>;

struct ToolArrays
{
    std::vector<Point> points;
    std::vector<Point> normals;           // unit, from the first three corners; zero when degenerate
    std::vector<std::int32_t> faceVerts;  // 3 per face, in the face's halfedge order
    std::vector<std::int32_t> faceFaces;  // 3 neighbours per face, -1 across a boundary
    std::vector<std::int32_t> faceEdges;  // 3 per face, in the face's halfedge order
    std::vector<std::int32_t> edgeFaces;  // faces of halfedges 2e and 2e + 1, -1 when missing
    std::vector<std::int32_t> edgeVerts;  // to-vertices of halfedges 2e and 2e + 1
    std::vector<std::int32_t> edgeThird;  // third corner of the face of halfedge 2e and 2e + 1
    std::vector<std::int32_t> vertEdgeStart, vertEdges;  // edges around each vertex, circulator order
    std::vector<Ardeval::qnvAlignedBox3> faceBoxes;     // of the corners in tool coordinates
    std::int32_t faces = 0;
};

inline ToolArrays CopyOut(const Ardeval::qnvOpenMesh& mesh)
{
    ToolArrays a;
    a.faces = std::int32_t(mesh.n_faces());
    for (const auto v : mesh.vertices())
    {
        const auto& p = mesh.point(v);
        a.points.emplace_back(p[0], p[1], p[2]);
    }
    for (const auto f : mesh.faces())
    {
        auto h = mesh.halfedge_handle(f);
        std::int32_t corners[3];
        for (int k = 0; k < 3; ++k, h = mesh.next_halfedge_handle(h))
        {
            corners[k] = mesh.to_vertex_handle(h).idx();
            a.faceVerts.push_back(corners[k]);
            a.faceEdges.push_back(mesh.edge_handle(h).idx());
            const auto g = mesh.opposite_face_handle(h);
            a.faceFaces.push_back(g.is_valid() ? g.idx() : -1);
        }
        const Point p0 = a.points[corners[0]], p1 = a.points[corners[1]], p2 = a.points[corners[2]];
        const Point n = (p1 - p0).Cross(p2 - p0);
        const float length = std::sqrt(n.Dot(n));
        a.normals.push_back(length > 0.0f ? n * (1.0f / length) : Point(0.0f, 0.0f, 0.0f));
        Ardeval::qnvAlignedBox3 box = Ardeval::qnvAlignedBox3::Empty();
        for (const Point& p : {p0, p1, p2})
            box.AddPoint(Ardeval::geom::TVector3<float>(p.x, p.y, p.z));
        a.faceBoxes.push_back(box);
    }
    for (const auto e : mesh.edges())
        for (int s = 0; s < 2; ++s)
        {
            const auto h = mesh.halfedge_handle(e, s);
            const auto f = mesh.face_handle(h);
            a.edgeFaces.push_back(f.is_valid() ? f.idx() : -1);
            a.edgeVerts.push_back(mesh.to_vertex_handle(h).idx());
            a.edgeThird.push_back(f.is_valid() ? mesh.to_vertex_handle(mesh.next_halfedge_handle(h)).idx() : -1);
        }
    for (const auto v : mesh.vertices())
    {
        a.vertEdgeStart.push_back(std::int32_t(a.vertEdges.size()));
        for (const auto e : mesh.ve_range(v))
            a.vertEdges.push_back(e.idx());
    }
    a.vertEdgeStart.push_back(std::int32_t(a.vertEdges.size()));
    return a;
}

// Scratch kept between moves.
struct Work
{
    std::vector<std::uint8_t> colors;
    std::vector<std::int32_t> labels[3];
    // Per direction the regions' faces in the order they joined, region r
    // from regionFirst[r] to regionFirst[r + 1].
    std::vector<std::int32_t> regionFaces[3], regionFirst[3];
    std::vector<std::int32_t> queue;
    std::vector<Point> turned;
    std::int32_t regions[3] = {0, 0, 0};
    std::int32_t active = 0;
    std::int64_t queued = 0;  // edges taken from the queues, all moves

    explicit Work(const ToolArrays& a)
    {
        colors.resize(std::size_t(a.faces));
        for (int d = 0; d < 3; ++d)
        {
            labels[d].resize(std::size_t(a.faces));
            regionFaces[d].reserve(std::size_t(a.faces));
            regionFirst[d].reserve(std::size_t(a.faces) + 1);
        }
        queue.reserve(std::size_t(a.faces) * 16);
    }
};

// The colours and the active count; the box test is the stock's own query.
template <typename BoxEmpty>
void Mark(const ToolArrays& a, const Frame& s, const Frame& e, Work& w, BoxEmpty&& boxEmpty)
{
    const Point d = e.position - s.position;
    // n turned by S's orientation against d equals n against d turned back.
    const Point dBack = Q::Rotate(s.orientation.Conjugate(), d);
    const bool sameTurn = s.orientation == e.orientation;
    const Point lo(std::min(s.position.x, e.position.x), std::min(s.position.y, e.position.y),
                   std::min(s.position.z, e.position.z));
    const Point hi(std::max(s.position.x, e.position.x), std::max(s.position.y, e.position.y),
                   std::max(s.position.z, e.position.z));
    // The identity turns every corner onto itself, bit for bit, so the
    // corners' box in tool coordinates stands for the turned one.
    const bool plain = s.orientation == Q() && sameTurn;
    if (!plain)
    {
        w.turned.resize(a.points.size());
        for (std::size_t v = 0; v < a.points.size(); ++v)
            w.turned[v] = Q::Rotate(s.orientation, a.points[v]);
    }
    std::int32_t count = 0;
    const std::int32_t* fv = a.faceVerts.data();
    for (std::int32_t f = 0; f < a.faces; ++f, fv += 3)
    {
        std::uint8_t color = 1;
        if (a.normals[f].Dot(dBack) > 0.0f)
        {
            Ardeval::qnvAlignedBox3 box;
            if (plain)
            {
                const Ardeval::qnvAlignedBox3& b = a.faceBoxes[std::size_t(f)];
                // Float addition is monotone: min(r + S, r + E) = r + min(S, E).
                box.min = Ardeval::geom::TVector3<float>(b.min.x + lo.x, b.min.y + lo.y, b.min.z + lo.z);
                box.max = Ardeval::geom::TVector3<float>(b.max.x + hi.x, b.max.y + hi.y, b.max.z + hi.z);
            }
            else
            {
                box = Ardeval::qnvAlignedBox3::Empty();
                for (int k = 0; k < 3; ++k)
                {
                    const Point& r = w.turned[std::size_t(fv[k])];
                    if (sameTurn)
                    {
                        box.AddPoint(Ardeval::geom::TVector3<float>(r.x + lo.x, r.y + lo.y, r.z + lo.z));
                        box.AddPoint(Ardeval::geom::TVector3<float>(r.x + hi.x, r.y + hi.y, r.z + hi.z));
                    }
                    else
                    {
                        const Point p = r + s.position, q = Q::Rotate(e.orientation, a.points[fv[k]]) + e.position;
                        box.AddPoint(Ardeval::geom::TVector3<float>(p.x, p.y, p.z));
                        box.AddPoint(Ardeval::geom::TVector3<float>(q.x, q.y, q.z));
                    }
                }
            }
            if (!boxEmpty(box))
            {
                color = 0;
                ++count;
            }
            else
                color = 3;  // facing, but out of material: 0 when marked by direction
        }
        w.colors[std::size_t(f)] = color;
    }
    w.active = count;
    const bool byDirection = double(count) >= 0.2 * double(a.faces);
    for (std::uint8_t& c : w.colors)
        c = c == 0 || (byDirection && c == 3) ? 0 : 1;
}

inline Point FloodSpread(const Point& axis, const Point& v)
{
    Point n = axis.Cross(v);
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f)
    {
        Point w = axis;
        if (axis.x == 0.0f)
            w.x = 1.0f;
        else
            w.y = 1.0f;
        n = axis.Cross(w);
    }
    return n;
}

// Regions of one nail direction: labels 4, 5, 6 ... in w.labels[dir].
inline void Label(const ToolArrays& a, const Frame& s, const Frame& e, int dir, Work& w)
{
    const Point axis(dir == 0 ? 1.0f : 0.0f, dir == 1 ? 1.0f : 0.0f, dir == 2 ? 1.0f : 0.0f);
    const Q back = s.orientation.Conjugate();
    // Dot products against the turned mesh equal those against the vectors turned back.
    const Point aBack = Q::Rotate(back, axis);
    const Point n = Q::Rotate(back, FloodSpread(axis, e.position - s.position));
    std::int32_t* label = w.labels[dir].data();
    const std::uint8_t* color = w.colors.data();
    for (std::int32_t f = 0; f < a.faces; ++f)
        label[f] = color[f];
    const auto blocked = [&](std::int32_t edge)
    {
        const std::int32_t f0 = a.edgeFaces[2 * edge], f1 = a.edgeFaces[2 * edge + 1];
        if (f0 < 0 || f1 < 0 || (color[f0] != color[f1]))
            return true;
        const float d0 = a.normals[f0].Dot(aBack), d1 = a.normals[f1].Dot(aBack);
        return d0 * d1 <= 0.0f && !(d0 == 0.0f && d1 == 0.0f);
    };
    std::vector<std::int32_t>& faces = w.regionFaces[dir];
    std::vector<std::int32_t>& firsts = w.regionFirst[dir];
    faces.clear();
    firsts.clear();
    std::int32_t next = 4;
    for (std::int32_t seed = 0; seed < a.faces; ++seed)
    {
        if (label[seed] != 0)
            continue;
        const std::int32_t l = next++;
        label[seed] = l;
        firsts.push_back(std::int32_t(faces.size()));
        faces.push_back(seed);
        const std::int32_t* sv = &a.faceVerts[std::size_t(seed) * 3];
        std::int32_t lowV = sv[0], highV = sv[0];
        Point lowP = a.points[sv[0]], highP = lowP;
        for (int k = 1; k < 3; ++k)
        {
            const Point& p = a.points[sv[k]];
            if ((p - lowP).Dot(n) < 0.0f)
                lowV = sv[k], lowP = p;
            else if ((p - highP).Dot(n) > 0.0f)
                highV = sv[k], highP = p;
        }
        w.queue.clear();
        for (int k = 0; k < 3; ++k)
            w.queue.push_back(a.faceEdges[std::size_t(seed) * 3 + k]);
        for (std::size_t head = 0; head < w.queue.size(); ++head)
        {
            const std::int32_t edge = w.queue[head];
            if (blocked(edge))
                continue;
            int side;
            if (label[a.edgeFaces[2 * edge + 1]] == 0)
                side = 1;
            else if (label[a.edgeFaces[2 * edge]] == 0)
                side = 0;
            else
                continue;
            const std::int32_t k = a.edgeFaces[2 * edge + side];
            const std::int32_t u = a.edgeVerts[2 * edge], v = a.edgeVerts[2 * edge + 1];
            const std::int32_t t = a.edgeThird[2 * edge + side];
            int around = 0;
            for (int j = 0; j < 3; ++j)
            {
                const std::int32_t g = a.faceFaces[std::size_t(k) * 3 + j];
                around += g >= 0 && label[g] == l;
            }
            bool accept = around >= 2;
            if (around == 1)
            {
                const Point& pt = a.points[t];
                if ((u == lowV || v == lowV) && (pt - lowP).Dot(n) < 0.0f)
                    lowV = t, lowP = pt, accept = true;
                else if ((u == highV || v == highV) && (pt - highP).Dot(n) > 0.0f)
                    highV = t, highP = pt, accept = true;
                else
                    accept = ((a.points[u] - pt).Dot(n)) * ((a.points[v] - pt).Dot(n)) <= 0.0f;
            }
            if (!accept)
                continue;
            label[k] = l;
            faces.push_back(k);
            for (const std::int32_t vertex : {u, v})
                for (std::int32_t j = a.vertEdgeStart[vertex]; j < a.vertEdgeStart[vertex + 1]; ++j)
                {
                    const std::int32_t g = a.vertEdges[j];
                    if (g == edge)
                        continue;
                    const std::int32_t g0 = a.edgeFaces[2 * g], g1 = a.edgeFaces[2 * g + 1];
                    if (g0 < 0 || g1 < 0)
                        continue;
                    const std::int32_t l0 = label[g0], l1 = label[g1];
                    if (l0 != l1 && (l0 == l || l1 == l))
                        w.queue.push_back(g);
                }
        }
        w.queued += std::int64_t(w.queue.size());
    }
    firsts.push_back(std::int32_t(faces.size()));
    w.regions[dir] = next - 4;
}

// Marking and, when a face is active, the three directions' regions.
template <typename BoxEmpty>
void Move(const ToolArrays& a, const Frame& s, const Frame& e, Work& w, BoxEmpty&& boxEmpty)
{
    Mark(a, s, e, w, boxEmpty);
    w.regions[0] = w.regions[1] = w.regions[2] = 0;
    if (w.active == 0)
    {
        for (int dir = 0; dir < 3; ++dir)
            w.regionFaces[dir].clear(), w.regionFirst[dir].clear();
        return;
    }
    for (int dir = 0; dir < 3; ++dir)
        Label(a, s, e, dir, w);
}
} // namespace markingfloor
