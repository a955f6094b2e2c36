/*
 * Carves one straight move of a triangle-mesh tool out of the stock, using the colours and region
 * labels that markingfloor::Move must already have filled for the same mesh and move. Constructing
 * a Sweeper stamps the move, which outdates the placed vertices and turned normals cached in Work,
 * and Run then takes the nail directions 2, 1 and 0 in turn. Per region, the side quads and the
 * faces pass through Scanner into Bounds, and WriteBack subtracts one interval per nail and
 * empties Bounds for the next region. Work, the labels and the Sweeper have to share one mesh, one
 * stock size and one interleaving, because slots are addressed by plain index without checks.
 */
#pragma once
// The least work a three-axis mesh move must do, after marking and
// labelling, to leave the nails of the three-direction stock as the mesh
// road does: per nail direction (Z, Y, X) and region, the region's closed
// border loops, two triangles per loop edge with smoothed silhouette
// normals, the region's faces at the start (reversed) and at the end, every
// triangle scanned into the direction's nails keeping per nail the lowest
// and highest hit with their normals, and one interval per nail written
// back. The same arithmetic in the same order as the road, so the nails come
// out bit for bit the same; what is left out is the road's bookkeeping: the
// bounds live in a flat array per direction (no hash map), the mesh is read
// from arrays copied out once (no handles, no circulators, no properties),
// the placed vertices and turned normals are computed once per move and the
// scan calls its sink without a virtual call. A move allocates nothing once
// the arrays have grown.
#include "MeshToolMarkingFloor.h"

#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/meshcut/qnvCornerNormals.h>
#include <qnArdevalCore/stock/qnvDexelFieldView.h>
#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvIntervalContext.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvNailGroupField2d.h>
#include <qnArdevalCore/triangulation/qnvExtFieldRenderUpdateProxy.h>

#include <SolidIntersection/Intersectors/qnvNailCallback.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

namespace sweepfloor
{
using markingfloor::Frame;
using markingfloor::Point;
using markingfloor::Q;

// Halfedge 2e + s is side s of edge e, as the mesh numbers them.
struct Topology
{
    // A face of -1 marks a boundary halfedge. The opposite of halfedge h is h ^ 1 and its edge is
    // h >> 1.
    std::vector<std::int32_t> next, to, face;     // per halfedge
    // The outgoing halfedges of vertex v are out[outStart[v]] up to, but not including,
    // out[outStart[v + 1]].
    std::vector<std::int32_t> outStart, out;      // outgoing halfedges per vertex, circulator order
    std::vector<std::uint8_t> smooth;             // all corner normals around the vertex equal
    std::vector<std::int32_t> faceHalfedge;       // the face's first halfedge, whose target is its first corner
    // Corner c must be the same vertex as faceVerts[3 * f + c], because Direction pairs positions
    // and normals by that index.
    std::vector<Ardeval::TriangleWithNormals> triangles;  // per face, as the road reads them
};

// Values are appended in iteration order and read back by handle index, so the mesh has to iterate
// its elements as 0, 1, 2 ... without gaps.
inline Topology CopyTopology(const Ardeval::qnvOpenMesh& mesh)
{
    Topology t;
    for (const auto h : mesh.halfedges())
    {
        t.next.push_back(mesh.next_halfedge_handle(h).idx());
        t.to.push_back(mesh.to_vertex_handle(h).idx());
        const auto f = mesh.face_handle(h);
        t.face.push_back(f.is_valid() ? f.idx() : -1);
    }
    for (const auto v : mesh.vertices())
    {
        t.outStart.push_back(std::int32_t(t.out.size()));
        for (const auto h : mesh.voh_range(v))
            t.out.push_back(h.idx());
        // A halfedge's normal belongs to the corner at its target, hence the incoming halfedges
        // here. Boundary halfedges have no corner and are skipped. The comparison is exact, and a
        // vertex with one corner or none counts as smooth.
        bool first = true, smooth = true;
        Ardeval::qnvOpenMesh::Normal n;
        for (const auto h : mesh.vih_range(v))
        {
            if (!mesh.face_handle(h).is_valid())
                continue;
            const auto m = mesh.normal(h);
            if (first)
                n = m, first = false;
            else if (!(m == n))
                smooth = false;
        }
        t.smooth.push_back(smooth ? 1 : 0);
    }
    // The closing entry lets the last vertex use outStart[v + 1] like the others.
    t.outStart.push_back(std::int32_t(t.out.size()));
    for (const auto f : mesh.faces())
    {
        t.faceHalfedge.push_back(mesh.halfedge_handle(f).idx());
        t.triangles.push_back(Ardeval::GetTriangleWithNormals(mesh, f.idx()));
    }
    return t;
}

// A zero vector comes back unchanged instead of dividing by zero, so callers that care test with
// IsZero.
inline Point Normalized(const Point& p)
{
    const float length = std::sqrt(p.Dot(p));
    return length > 0.0f ? p * (1.0f / length) : p;
}

inline bool IsZero(const Point& p)
{
    return p.x == 0.0f && p.y == 0.0f && p.z == 0.0f;
}

// Takes out the part of v along d, which must have unit length: v = (3, 4, 0) and d = (1, 0, 0)
// leave (0, 4, 0).
inline Point RemoveAlong(const Point& v, const Point& d)
{
    return v - d * v.Dot(d);
}

// Per nail of one direction's interleaved grid: the lowest and highest hit.
struct Bounds
{
    // Heights and normals mean something only while the slot's region equals Bounds::region;
    // otherwise they are leftovers of an earlier region. Normals are in surface axes, with the
    // nail component last.
    struct Nail
    {
        float min, max;
        float normalMin[3], normalMax[3];
        std::uint32_t region;
    };
    std::vector<Nail> nails;
    // Keys of the nails hit in the current region, each entered once at its first hit, so
    // WriteBack need not search the whole grid.
    std::vector<std::int32_t> touched;
    // Stamp of the current region. It starts at 1 while fresh slots hold 0, so a new grid reads as
    // unhit, and raising it empties the grid without clearing it.
    std::uint32_t region = 1;
    std::int32_t interleavedCount = 0;

    void Resize(std::int32_t first, std::int32_t interleaved)
    {
        interleavedCount = interleaved;
        nails.assign(std::size_t(first) * std::size_t(interleaved), Nail{0.0f, 0.0f, {}, {}, 0u});
        touched.reserve(nails.size() / 4);
    }
    // The key runs along j first: with interleavedCount 10, i = 2 and j = 3 give 23, which
    // WriteBack splits again by division and remainder. Here j is the index within the interleaved
    // part, not the full grid index, and both indices must be in range.
    void Add(std::int32_t i, std::int32_t j, float height, const float (&normal)[3])
    {
        const std::int32_t key = j + i * interleavedCount;
        Nail& b = nails[std::size_t(key)];
        if (b.region != region)
        {
            // The first hit sets both ends, so a nail hit at a single height ends with min == max.
            b.region = region;
            b.min = b.max = height;
            std::copy(normal, normal + 3, b.normalMin);
            std::copy(normal, normal + 3, b.normalMax);
            touched.push_back(key);
        }
        else if (height < b.min)
        {
            // The comparisons are strict, so at equal heights the normal of the earlier triangle
            // stays. The order in which triangles are scanned therefore affects the result.
            b.min = height;
            std::copy(normal, normal + 3, b.normalMin);
        }
        else if (height > b.max)
        {
            b.max = height;
            std::copy(normal, normal + 3, b.normalMax);
        }
    }
};

// The smoothed scan with its sink bound statically: the road's barycentric
// normal interpolation, then its nail-component rule, then the bounds.
template <int Nail>
class Scanner final : public Ardeval::qnTriangleToHeightFieldRasterizer<Scanner<Nail>>
{
public:
    using Base = Ardeval::qnTriangleToHeightFieldRasterizer<Scanner<Nail>>;
    using GridPoint = typename Base::GridPoint;

    // The bounds are kept by pointer and must outlive the scanner.
    Scanner(const Ardeval::qnvListSurface& surface, const Ardeval::FieldInterleaving& division, Bounds& bounds)
        : Base(surface.GetScalingU(), surface.GetScalingV(), division, true, surface.GetBaseOffset()),
          m_bounds(&bounds)
    {
    }

    // Shifts the axes cyclically so the nail axis comes last: Nail 0 gives (y, z, x), Nail 1 gives
    // (z, x, y) and Nail 2 leaves (x, y, z). A cyclic shift keeps handedness, so cross products
    // keep their sense.
    static Point ToSurfaceFrame(const Point& p)
    {
        const float c[3] = {p.x, p.y, p.z};
        return Point(c[(Nail + 1) % 3], c[(Nail + 2) % 3], c[Nail]);
    }

    // Vertices, vertex normals and the face normal in world axes.
    void Triangle(const Point (&world)[3], const Point (&normals)[3], const Point& faceNormal)
    {
        // Only the sign of this value is used, in Sink::Node, so the face normal may have any
        // length.
        m_faceNail = ToSurfaceFrame(faceNormal).z;
        double vn[3][3];
        for (int k = 0; k < 3; ++k)
        {
            const Point v = ToSurfaceFrame(world[k]), n = ToSurfaceFrame(normals[k]);
            // The weights below are built from these converted vertices, so the gradients are per
            // step of i and j.
            this->m_vertices[k] = this->ToGrid(GridPoint(v.x, v.y, v.z));
            vn[k][0] = n.x, vn[k][1] = n.y, vn[k][2] = n.z;
        }
        const double x0 = this->m_vertices[0].x, y0 = this->m_vertices[0].y;
        const double x1 = this->m_vertices[1].x, y1 = this->m_vertices[1].y;
        const double x2 = this->m_vertices[2].x, y2 = this->m_vertices[2].y;
        // Twice the signed area of the triangle seen along the nail. It is zero when the triangle
        // stands parallel to the nail, and the defaults below then give vertex 0's normal
        // everywhere.
        const double det = (y0 - y2) * (x2 - x1) + (x0 - x2) * (y1 - y2);
        double di[3] = {0.0, 0.0, 0.0}, dj[3] = {0.0, 0.0, 0.0}, at0[3] = {1.0, 0.0, 0.0};
        if (det != 0.0)
        {
            // Change of the three vertex weights per step in i and j. The third is derived from
            // the other two so that the weights keep summing to one. For grid vertices (0, 0), (4,
            // 0), (0, 4), det is 16, di is (-0.25, 0.25, 0), dj is (-0.25, 0, 0.25), and node (1,
            // 2) gets the weights 0.25, 0.25 and 0.5.
            di[0] = (y1 - y2) / det;
            di[1] = (y2 - y0) / det;
            di[2] = -di[0] - di[1];
            dj[0] = (x2 - x1) / det;
            dj[1] = (x0 - x2) / det;
            dj[2] = -dj[0] - dj[1];
            at0[0] = ((x2 - x1) * (0.0 - y2) + (y1 - y2) * (0.0 - x2)) / det;
            at0[1] = ((y2 - y0) * (0.0 - x2) + (x0 - x2) * (0.0 - y2)) / det;
            at0[2] = 1.0 - at0[0] - at0[1];
        }
        for (int c = 0; c < 3; ++c)
        {
            // The interpolated normal at grid node (0, 0), which may lie far outside the triangle,
            // and its gradients. Together they give the normal at any node without going back to
            // the weights.
            m_origin[c] = at0[0] * vn[0][c] + at0[1] * vn[1][c] + at0[2] * vn[2][c];
            m_gradientI[c] = di[0] * vn[0][c] + di[1] * vn[1][c] + di[2] * vn[2][c];
            m_gradientJ[c] = dj[0] * vn[0][c] + dj[1] * vn[1][c] + dj[2] * vn[2][c];
        }
        Sink sink{*this};
        this->Scan(this->m_vertices[0], this->m_vertices[1], this->m_vertices[2], false, sink);
    }

    // Hits reach the bounds through Sink, so these overrides have nothing to do.
    void AddPointAt(std::int32_t, std::int32_t, float, const float (&)[3]) override {}
    void AddMinNailAt(std::int32_t, std::int32_t) override {}
    void AddMaxNailAt(std::int32_t, std::int32_t) override {}

private:
    struct Sink
    {
        Scanner& r;
        // Sets the sample afresh from the origin, while NextRow only adds one j gradient. A column
        // must therefore start here before its nodes are read, or the sample still belongs to the
        // previous one.
        void Column(std::int64_t i, std::int64_t j)
        {
            for (int c = 0; c < 3; ++c)
                r.m_sample[c] = r.m_origin[c] + double(i) * r.m_gradientI[c] + double(j) * r.m_gradientJ[c];
        }
        void Node(std::int32_t i, std::int32_t j, double z)
        {
            float normal[3] = {static_cast<float>(r.m_sample[0]), static_cast<float>(r.m_sample[1]),
                               static_cast<float>(r.m_sample[2])};
            // Smoothing can tilt the normal past the side its own face lies on. With a face
            // component of 0.2 and an interpolated -0.1, the component becomes 0. The length is
            // not restored here; WriteBack normalizes later.
            if ((normal[2] < 0.0f && r.m_faceNail > 0.0f) || (normal[2] > 0.0f && r.m_faceNail < 0.0f))
                normal[2] = 0.0f;
            r.m_bounds->Add(i, j, static_cast<float>(z), normal);
        }
        void NextRow()
        {
            for (int c = 0; c < 3; ++c)
                r.m_sample[c] += r.m_gradientJ[c];
        }
    };

    Bounds* m_bounds;
    float m_faceNail = 0.0f;
    // Kept in double, because the running sum in NextRow would gather more rounding in float.
    double m_origin[3] = {0.0, 0.0, 0.0};
    double m_gradientI[3] = {0.0, 0.0, 0.0};
    double m_gradientJ[3] = {0.0, 0.0, 0.0};
    double m_sample[3] = {0.0, 0.0, 0.0};
};

// Scratch kept between moves.
struct Work
{
    Bounds bounds[3];
    // Placed vertices and turned face data, valid for the current move.
    std::vector<Point> atStart, atEnd;
    // Number of the move in which each vertex was last placed; any other value than move makes
    // Place compute it again.
    std::vector<std::uint32_t> placedIn;
    struct Turned
    {
        Point normals[3], face;
    };
    std::vector<Turned> turned;
    std::vector<std::uint32_t> turnedIn;
    // Starts at 0 like the stamps, and the Sweeper constructor raises it before anything is
    // placed, so the first move finds no entry current.
    std::uint32_t move = 0;
    std::vector<std::uint8_t> visited;   // per edge, during one region's loops
    // The loops' vertices one after another; loop k runs from loopStart[k] to loopStart[k + 1].
    std::vector<std::int32_t> loops, loopStart;
    // Running totals over the moves that share this Work.
    std::int64_t triangles = 0, nailsWritten = 0;

    Work(Ardeval::qnvExtFieldWorkpiece& stock, const markingfloor::ToolArrays& a, const Ardeval::FieldInterleaving& il)
    {
        for (int d = 0; d < 3; ++d)
        {
            const Ardeval::qnvListSurface& s = stock.GetSurface(d);
            const std::int32_t h = std::max(1, il.divisionCount), l = il.divisionNumber;
            const std::int32_t count = s.GetScalingV().count;
            // Counts the j below count with j % h == l. With count 10 and h 4, parts 0 and 1 hold
            // 3 nails each (0, 4, 8 and 1, 5, 9) and parts 2 and 3 hold 2.
            bounds[d].Resize(s.GetScalingU().count, count / h + (l < count % h ? 1 : 0));
        }
        atStart.resize(a.points.size());
        atEnd.resize(a.points.size());
        placedIn.assign(a.points.size(), 0u);
        turned.resize(std::size_t(a.faces));
        turnedIn.assign(std::size_t(a.faces), 0u);
        visited.assign(a.edgeFaces.size() / 2, 0);
        loops.reserve(std::size_t(a.faces));
        loopStart.reserve(std::size_t(a.faces));
    }
};

// One move's sweep of the three directions' regions into the stock.
class Sweeper
{
public:
    // The end frame takes the start's orientation, so the sweep is a pure translation and one set
    // of turned normals serves both ends.
    Sweeper(const markingfloor::ToolArrays& a, const Topology& t, const markingfloor::Work& labels, Work& w,
            Ardeval::qnvExtFieldWorkpiece& stock, const Ardeval::FieldInterleaving& il, const Frame& start,
            const Frame& end, std::int32_t moveIndex, std::int32_t elementKind, bool flag, float threshold)
        : m_a(a), m_t(t), m_l(labels), m_w(w), m_stock(stock), m_il(il), m_start(start),
          m_end(end.position, start.orientation), m_threshold(threshold)
    {
        m_entry.SetMoveStamp(moveIndex, elementKind, flag ? 1 : 0);
        // Outdates the cached vertices and normals of the previous move. Two Sweepers must not use
        // one Work at the same time, since the later one would overwrite the other's placements.
        ++m_w.move;
        Ardeval::qnvExtFieldRenderUpdateProxy::CreateForAllDirections(m_proxies, stock, false);
        m_tolerance = stock.ScaleByFieldMagnitude(1e-5f);
        // Still at full length here; Run scales it to one before RemoveAlong relies on it.
        m_d = m_end.position - m_start.position;
    }

    // Returns whether the stock reported a change on at least one nail. A move of zero length has
    // no direction to sweep along and leaves the stock alone.
    bool Run()
    {
        if (IsZero(m_d))
            return false;
        m_d = Normalized(m_d);
        bool changed = Direction<2>();
        // The call stands left of the || so that an earlier change cannot short-circuit it and
        // skip a direction.
        changed = Direction<1>() || changed;
        changed = Direction<0>() || changed;
        return changed;
    }

private:
    // The reference survives later S and E calls, because the arrays have their full size from the
    // Work constructor on.
    const Point& S(std::int32_t v)
    {
        Place(v);
        return m_w.atStart[std::size_t(v)];
    }
    const Point& E(std::int32_t v)
    {
        Place(v);
        return m_w.atEnd[std::size_t(v)];
    }
    void Place(std::int32_t v)
    {
        if (m_w.placedIn[std::size_t(v)] == m_w.move)
            return;
        m_w.placedIn[std::size_t(v)] = m_w.move;
        const Point& p = m_a.points[std::size_t(v)];
        m_w.atStart[std::size_t(v)] = Q::Rotate(m_start.orientation, p) + m_start.position;
        m_w.atEnd[std::size_t(v)] = Q::Rotate(m_end.orientation, p) + m_end.position;
    }
    // Normals are turned but not shifted.
    const Work::Turned& TurnedFace(std::int32_t f)
    {
        Work::Turned& t = m_w.turned[std::size_t(f)];
        if (m_w.turnedIn[std::size_t(f)] != m_w.move)
        {
            m_w.turnedIn[std::size_t(f)] = m_w.move;
            const Ardeval::TriangleWithNormals& tri = m_t.triangles[std::size_t(f)];
            t.face = Q::Rotate(m_start.orientation, Point(tri.faceNormal[0], tri.faceNormal[1], tri.faceNormal[2]));
            for (int c = 0; c < 3; ++c)
                t.normals[c] = Q::Rotate(m_start.orientation, Point(tri.normals[c][0], tri.normals[c][1], tri.normals[c][2]));
        }
        return t;
    }

    // Edge class bit 1: a boundary, or exactly one side left out.
    bool OpenBorder(std::int32_t edge) const
    {
        const std::int32_t f0 = m_t.face[std::size_t(2 * edge)], f1 = m_t.face[std::size_t(2 * edge + 1)];
        return f0 < 0 || f1 < 0 || m_l.colors[std::size_t(f0)] != m_l.colors[std::size_t(f1)];
    }
    // Edge class bit 0 for the direction's labels.
    bool Border(std::int32_t edge, const std::int32_t* label, const Point& aBack) const
    {
        // Faces with equal labels can still meet at a silhouette edge, because the flood may reach
        // both by another way round. Such an edge counts as a border, so the sign test of
        // markingfloor::Label is repeated here.
        const std::int32_t f0 = m_t.face[std::size_t(2 * edge)], f1 = m_t.face[std::size_t(2 * edge + 1)];
        if (f0 < 0 || f1 < 0 || label[f0] != label[f1])
            return true;
        // Label 1 on both sides means two inactive faces, where no region has a border.
        if (label[f0] == 1)
            return false;
        const float d0 = m_a.normals[std::size_t(f0)].Dot(aBack), d1 = m_a.normals[std::size_t(f1)].Dot(aBack);
        // Opposite signs, or exactly one zero, make a silhouette: 0.3 and -0.2 do, 0 and 0.5 do, 0
        // and 0 do not.
        return d0 * d1 <= 0.0f && !(d0 == 0.0f && d1 == 0.0f);
    }
    std::int32_t FindHalfedge(std::int32_t a, std::int32_t b) const
    {
        for (std::int32_t k = m_t.outStart[std::size_t(a)]; k < m_t.outStart[std::size_t(a) + 1]; ++k)
            if (m_t.to[std::size_t(m_t.out[std::size_t(k)])] == b)
                return m_t.out[std::size_t(k)];
        return -1;
    }

    // Normals at a and b for the wall that edge a-b sweeps. Swapping a and b flips the flat
    // normal, so the caller fixes their order first. An edge parallel to the move sweeps no area
    // and gives two zero vectors.
    std::pair<Point, Point> SilhouetteNormals(std::int32_t a, std::int32_t b)
    {
        const Point zero(0.0f, 0.0f, 0.0f);
        Point n = RemoveAlong((S(b) - S(a)).Cross(E(a) - S(a)), m_d);
        if (IsZero(n))
            return {zero, zero};
        n = Normalized(n);
        const std::int32_t h = FindHalfedge(a, b);
        // Away from the border of the active faces both ends keep the flat normal; blending is for
        // that outer outline.
        if (h < 0 || !OpenBorder(h >> 1))
            return {n, n};
        const auto blended = [&](std::int32_t vertex, std::int32_t other, float sign)
        {
            if (m_t.smooth[std::size_t(vertex)] == 0)
                return n;
            std::int32_t best = -1;
            float bestScore = 0.0f;
            // Looks for the border edge that best continues this one through the vertex. With the
            // vertex at the origin and other at (1, 0, 0), a neighbour at (-1, 0, 0) scores 1 and
            // one at (0, -1, 0) scores 0. Lengths are not divided out, so longer edges weigh more,
            // and on a tie the first in circulator order stays.
            for (std::int32_t k = m_t.outStart[std::size_t(vertex)]; k < m_t.outStart[std::size_t(vertex) + 1]; ++k)
            {
                const std::int32_t g = m_t.out[std::size_t(k)];
                const std::int32_t c = m_t.to[std::size_t(g)];
                if (c == other || !OpenBorder(g >> 1))
                    continue;
                const float score = (S(other) - S(vertex)).Dot(S(vertex) - S(c));
                if (best < 0 || score > bestScore)
                    best = c, bestScore = score;
            }
            if (best < 0)
                return n;
            // This edge runs from best to the vertex. At a that agrees with the direction a to b,
            // at b it is opposed, so the sign of -1 there brings both normals to the same side.
            Point m = ((S(vertex) - S(best)).Cross(E(best) - S(best))) * sign;
            m = RemoveAlong(m, m_d);
            if (!IsZero(m))
                m = Normalized(m);
            // The threshold is a cosine: neighbouring walls that meet at a sharper angle keep
            // their own normals and the crease stays visible.
            if (m_threshold < m.Dot(n))
            {
                const Point sum = m + n;
                return IsZero(sum) ? sum : Normalized(sum);
            }
            return n;
        };
        return {blended(a, b, 1.0f), blended(b, a, -1.0f)};
    }

    // The region's closed loops, as the decomposer walks them.
    void Loops(const std::int32_t* faces, std::int32_t count, const std::int32_t* label, const Point& aBack)
    {
        m_w.loops.clear();
        m_w.loopStart.clear();
        // A walk that does not return to its start ends after this many steps instead of running
        // forever.
        const std::size_t limit = m_t.next.size() + 1;
        for (std::int32_t r = 0; r < count; ++r)
        {
            std::int32_t start = m_t.faceHalfedge[std::size_t(faces[r])];
            for (int side = 0; side < 3; ++side, start = m_t.next[std::size_t(start)])
            {
                if (!Border(start >> 1, label, aBack) || m_w.visited[std::size_t(start >> 1)] != 0)
                    continue;
                m_w.visited[std::size_t(start >> 1)] = 1;
                m_w.loopStart.push_back(std::int32_t(m_w.loops.size()));
                std::int32_t h = start;
                for (std::size_t steps = 0; steps < limit; ++steps)
                {
                    m_w.loops.push_back(m_t.to[std::size_t(h)]);
                    std::int32_t c = m_t.next[std::size_t(h)];
                    // Turns about the vertex just reached: while c is an inner edge, cross to its
                    // opposite halfedge and take the next one there. The crossing has a face to
                    // land on, because Border reports boundary edges as true.
                    for (std::size_t turns = 0; !Border(c >> 1, label, aBack) && turns < limit; ++turns)
                        c = m_t.next[std::size_t(c ^ 1)];
                    m_w.visited[std::size_t(c >> 1)] = 1;
                    if (c == start)
                        break;
                    h = c;
                }
                // Repeats the first vertex to close the loop. A region of one triangle with
                // corners A, B, C gives A, B, C, A: four entries and three quads.
                m_w.loops.push_back(m_t.to[std::size_t(start)]);
            }
        }
        m_w.loopStart.push_back(std::int32_t(m_w.loops.size()));
        // The walk crosses only inner edges of equal label, so the edges it marked are sides of
        // the region's own faces. Clearing those leaves visited zero for the next region at a cost
        // that follows the region, not the mesh.
        for (std::int32_t r = 0; r < count; ++r)
        {
            std::int32_t h = m_t.faceHalfedge[std::size_t(faces[r])];
            for (int side = 0; side < 3; ++side, h = m_t.next[std::size_t(h)])
                m_w.visited[std::size_t(h >> 1)] = 0;
        }
    }
    template <int Nail> bool Direction()
    {
        const Point axis(Nail == 0 ? 1.0f : 0.0f, Nail == 1 ? 1.0f : 0.0f, Nail == 2 ? 1.0f : 0.0f);
        const Point aBack = Q::Rotate(m_start.orientation.Conjugate(), axis);
        const std::int32_t* label = m_l.labels[Nail].data();
        Bounds& bounds = m_w.bounds[Nail];
        Scanner<Nail> scanner(m_stock.GetSurface(Nail), m_il, bounds);
        const std::vector<std::int32_t>& faces = m_l.regionFaces[Nail];
        const std::vector<std::int32_t>& firsts = m_l.regionFirst[Nail];
        bool changed = false;
        // The last entry of firsts closes the list. When no face is active the list is empty and
        // the loop does not run.
        for (std::size_t r = 0; r + 1 < firsts.size(); ++r)
        {
            const std::int32_t* region = faces.data() + firsts[r];
            const std::int32_t count = firsts[r + 1] - firsts[r];
            const std::int32_t own = label[region[0]];
            Loops(region, count, label, aBack);
            for (std::size_t loop = 0; loop + 1 < m_w.loopStart.size(); ++loop)
            {
                const std::int32_t* v = m_w.loops.data() + m_w.loopStart[loop];
                const std::int32_t n = m_w.loopStart[loop + 1] - m_w.loopStart[loop];
                if (n < 2)
                    continue;
                for (std::int32_t k = 0; k + 1 < n; ++k)
                    Quad(scanner, v[k], v[k + 1], own, label);
            }
            for (std::int32_t k = 0; k < count; ++k)
            {
                const std::int32_t f = region[k];
                const Work::Turned& t = TurnedFace(f);
                const std::int32_t* fv = &m_a.faceVerts[std::size_t(f) * 3];
                const Point sv[3] = {S(fv[0]), S(fv[1]), S(fv[2])};
                // The active faces look along the move, so at the start position they close the
                // back of the swept body and their normals must be negated to point out of it. At
                // the end position they already do.
                const Point sn[3] = {-t.normals[0], -t.normals[1], -t.normals[2]};
                scanner.Triangle(sv, sn, -t.face);
                const Point ev[3] = {E(fv[0]), E(fv[1]), E(fv[2])};
                scanner.Triangle(ev, t.normals, t.face);
                m_w.triangles += 2;
            }
            // Written per region because a slot holds a single interval: regions hitting one nail
            // at 1 to 2 and 5 to 6 would otherwise merge into 1 to 6 and cut the gap between them.
            changed = WriteBack(Nail, bounds) || changed;
        }
        return changed;
    }

    template <class TScanner>
    void Quad(TScanner& scanner, std::int32_t a, std::int32_t b, std::int32_t own, const std::int32_t* label)
    {
        const Point& pa = m_a.points[std::size_t(a)];
        const Point& pb = m_a.points[std::size_t(b)];
        // Orders the ends by tool coordinates, so an edge walked from either side is split along
        // the same diagonal with the same rounding. The loop's direction is lost by this, and the
        // outward side is worked out again below.
        if (std::make_tuple(pb.x, pb.y, pb.z) < std::make_tuple(pa.x, pa.y, pa.z))
            std::swap(a, b);
        const Point As = S(a), Bs = S(b), Ae = E(a), Be = E(b);
        auto normals = SilhouetteNormals(a, b);
        Point na = normals.first, nb = normals.second;
        Point faceNormal = (Bs - As).Cross(Ae - As);
        // Brings the geometric normal to the side of the smoothed one, so that the later flip can
        // turn them together.
        if (faceNormal.Dot(na) < 0.0f)
            faceNormal = -faceNormal;
        Point e(0.0f, 0.0f, 0.0f);
        std::int32_t h = FindHalfedge(a, b);
        if (h >= 0)
        {
            std::int32_t f = m_t.face[std::size_t(h)];
            // Picks the halfedge whose face belongs to this region, since its direction tells on
            // which side the region lies.
            if (f < 0 || label[f] != own)
                h ^= 1, f = m_t.face[std::size_t(h)];
            if (f >= 0)
                e = Q::Rotate(m_start.orientation,
                              m_a.points[std::size_t(m_t.to[std::size_t(h)])] -
                                  m_a.points[std::size_t(m_t.to[std::size_t(h ^ 1)])]);
        }
        // With the region's face on the left of e, e x d points away from the region: e = (1, 0,
        // 0) and d = (0, 0, 1) give (0, -1, 0), while the face lies towards +y. If no halfedge was
        // found, e is zero and nothing flips.
        if (e.Cross(m_d).Dot(faceNormal) < 0.0f)
            na = -na, nb = -nb, faceNormal = -faceNormal;
        const Point t1[3] = {As, Bs, Ae}, n1[3] = {na, nb, na};
        const Point t2[3] = {Bs, Be, Ae}, n2[3] = {nb, nb, na};
        scanner.Triangle(t1, n1, faceNormal);
        scanner.Triangle(t2, n2, faceNormal);
        m_w.triangles += 2;
    }

    // Turns the hits of one region into stock intervals and returns whether at least one nail was
    // changed.
    bool WriteBack(int direction, Bounds& bounds)
    {
        using namespace Ardeval;
        const std::int32_t h = std::max(1, m_il.divisionCount), l = m_il.divisionNumber;
        qnvIntervalContext context(m_tolerance, m_tolerance);
        const qnvListSurface& surface = m_stock.GetSurface(direction);
        context.nailCallback = qnvNailCallbackCaller(nullptr, surface.GetBaseOffset());
        context.renderProxy = m_proxies[direction];
        const qnvDexelFieldView view = direction == 0   ? qnvDexelFieldView::CreateForNailDir0(m_stock)
                                       : direction == 1 ? qnvDexelFieldView::CreateForNailDir1(m_stock)
                                                        : qnvDexelFieldView::CreateForNailDir2(m_stock);
        auto& groups = m_stock.GetNailGroups(direction, m_il);
        bool changed = false;
        for (const std::int32_t key : bounds.touched)
        {
            const Bounds::Nail& b = bounds.nails[std::size_t(key)];
            // A single height encloses no material, so there is no interval to subtract.
            if (b.min == b.max)
                continue;
            // Reverses the key from Bounds::Add and maps back to the full grid: key 23 with
            // interleavedCount 10 gives i = 2 and jj = 3, and with h = 4 and l = 1 the grid index
            // j is 13.
            const std::int32_t i = key / bounds.interleavedCount, jj = key % bounds.interleavedCount;
            const std::int32_t j = jj * h + l;
            qnvNailIntervalRecord interval;
            interval.start = b.min;
            interval.end = b.max;
            interval.entry = m_entry;
            interval.exit = m_entry;
            // The stored normals point out of the swept body, while the surface left on the stock
            // faces into it, hence the minus signs. Interpolation and the clamped component leave
            // other lengths than one, so they are normalized here.
            const Point lower = Normalized(Point(-b.normalMin[0], -b.normalMin[1], -b.normalMin[2]));
            const Point upper = Normalized(Point(-b.normalMax[0], -b.normalMax[1], -b.normalMax[2]));
            interval.entry.normal[0] = lower.x, interval.entry.normal[1] = lower.y, interval.entry.normal[2] = lower.z;
            interval.exit.normal[0] = upper.x, interval.exit.normal[1] = upper.y, interval.exit.normal[2] = upper.z;
            // The context is shared by the whole loop, so both nail positions must be set before
            // each subtraction.
            context.nailCallback.nailA = i;
            context.nailCallback.nailB = j;
            context.renderProxy.nailA = i;
            context.renderProxy.nailB = j;
            const bool touched = qnvDexelFieldView::SubtractNailInterval(view, i, j, interval, context);
            // Marked even when the subtraction reports no change, and by the interleaved index jj
            // rather than j.
            groups.MarkGroupChanged(i, jj);
            ++m_w.nailsWritten;
            if (!touched)
                continue;
            changed = true;
            m_touched[0] = std::min(m_touched[0], i);
            m_touched[1] = std::min(m_touched[1], jj);
            m_touched[2] = std::max(m_touched[2], i);
            m_touched[3] = std::max(m_touched[3], jj);
        }
        // Both steps are needed: clearing drops the list of keys, and the new region number makes
        // the slots behind them count as unhit.
        bounds.touched.clear();
        ++bounds.region;
        return changed;
    }

    const markingfloor::ToolArrays& m_a;
    const Topology& m_t;
    const markingfloor::Work& m_l;
    Work& m_w;
    Ardeval::qnvExtFieldWorkpiece& m_stock;
    Ardeval::FieldInterleaving m_il;
    Frame m_start, m_end;
    float m_threshold;
    float m_tolerance = 0.0f;
    Point m_d;
    Ardeval::qnvVertexData m_entry;
    Ardeval::qnvExtFieldRenderUpdateProxy m_proxies[3];
    std::int32_t m_touched[4] = {2147483647, 2147483647, -1, -1};
};
} // namespace sweepfloor
