/*
 * Finds how deep two convex shapes overlap, as the boundary point of their difference a - b
 * nearest to the origin. Shapes with margins are first tried by the distance between their cores.
 * Failing that, an overlap loop supplies a simplex, Expand builds a closed polytope around the
 * origin from it, and Run pushes the nearest face outwards until a new support point gains almost
 * nothing. Each polytope point fills one slot in three parallel arrays with y = p - q, so weights
 * found for y also give the points on a and b.
 */
#include "collision/queries/PenetrationDepth.h"

#include "GjkLoops.h"
#include "collision/shapes/CompoundShapes.h"
#include "collision/shapes/ConvexShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Reaching either limit during Run ends the search with the face at hand. Obsolete faces keep
// their place in the array, so they count too.
constexpr int kMaxPoints = 100;
constexpr int kMaxFaces = 200;

struct DT_PolytopeFace;

// An edge as seen from one face: the face and which of its three edges it is, so a walk crossing
// over knows where it came in.
struct DT_FaceEdge
{
    DT_PolytopeFace* face;
    int edge;
};

// A triangle of the polytope. Edge i runs from index[i] to index[(i + 1) % 3]; adjacent[i] is the
// face across it, which runs the same edge backwards.
struct DT_PolytopeFace
{
    std::uint16_t index[3];
    DT_FaceEdge adjacent[3];
    // Set when a fan replaces the face. It may still sit in the heap, where Run skips it on
    // popping.
    bool obsolete;
    double det;
    // Weights of the second and third corner, still multiplied by det, so they are compared with 0
    // and det rather than with 0 and 1.
    double lambda1;
    double lambda2;
    DT_Vec3 closest;
    double dist2;
};

// The working set of one expansion; fixed in size, one per thread.
struct DT_PolytopeStorage
{
    DT_Vec3 y[kMaxPoints];
    DT_Vec3 p[kMaxPoints];
    DT_Vec3 q[kMaxPoints];
    DT_PolytopeFace faces[kMaxFaces];
    int facesInUse;
    DT_PolytopeFace* heap[kMaxFaces];
    int heapSize;
};

// Expansions on one thread share this, so a support function called during one must not start
// another.
thread_local DT_PolytopeStorage t_storage;

// The sine of 60 degrees: with a cosine of 0.5 it forms the half-angle quaternion of a 120 degree
// turn.
const double kHalfSqrt3 = std::sqrt(3.0) / 2.0;

// Standard heaps keep the largest element in front; the reversed comparison puts the smallest
// dist2 there.
bool NearerFirst(const DT_PolytopeFace* a, const DT_PolytopeFace* b)
{
    return a->dist2 > b->dist2;
}

// Grows the polytope in borrowed storage, which the constructor empties. The slots must be filled
// before StartFaces, and StartFaces must succeed before Run.
class Expansion
{
public:
    Expansion(DT_PolytopeStorage& storage, const DT_Convex& a, const DT_Convex& b)
        : m_s(storage), m_a(a), m_b(b)
    {
        m_s.facesInUse = 0;
        m_s.heapSize = 0;
    }

    // A support point of a - b in direction u into slot k.
    void SupportInto(int k, const DT_Vec3& u)
    {
        m_s.p[k] = m_a.Support(u);
        m_s.q[k] = m_b.Support(-u);
        m_s.y[k] = m_s.p[k] - m_s.q[k];
    }
    void CopySlot(int from, int to)
    {
        m_s.y[to] = m_s.y[from];
        m_s.p[to] = m_s.p[from];
        m_s.q[to] = m_s.q[from];
    }
    const DT_Vec3& Y(int k) const { return m_s.y[k]; }
    void SetSlot(int k, const DT_Vec3& y, const DT_Vec3& p, const DT_Vec3& q)
    {
        m_s.y[k] = y;
        m_s.p[k] = p;
        m_s.q[k] = q;
    }

    // Solves for the point of the triangle's plane nearest to the origin, which may fall outside
    // the triangle. Corners (-1,-1,2), (3,-1,2), (-1,3,2) give det 256 and both lambdas 64, so
    // closest is the first corner plus a quarter of each edge: (0,0,2), dist2 4. Null means no
    // free face or a degenerate triangle.
    DT_PolytopeFace* NewFace(int i0, int i1, int i2)
    {
        if (m_s.facesInUse == kMaxFaces)
            return nullptr;
        DT_PolytopeFace& f = m_s.faces[m_s.facesInUse++];
        f.obsolete = false;
        f.index[0] = static_cast<std::uint16_t>(i0);
        f.index[1] = static_cast<std::uint16_t>(i1);
        f.index[2] = static_cast<std::uint16_t>(i2);
        const DT_Vec3& y0 = m_s.y[i0];
        const DT_Vec3 e1 = m_s.y[i1] - y0;
        const DT_Vec3 e2 = m_s.y[i2] - y0;
        const double e11 = Dot(e1, e1);
        const double e22 = Dot(e2, e2);
        const double e12 = Dot(e1, e2);
        f.det = e22 * e11 - e12 * e12;
        const double o = Dot(y0, e2);
        const double s = Dot(y0, e1);
        f.lambda1 = o * e12 - s * e22;
        f.lambda2 = s * e12 - o * e11;
        // Zero for collinear or coinciding corners; the negated test also catches NaN. The slot is
        // given back.
        if (!(f.det > 0.0))
        {
            --m_s.facesInUse;
            return nullptr;
        }
        f.closest = y0 + (f.lambda1 * e1 + f.lambda2 * e2) / f.det;
        f.dist2 = Length2(f.closest);
        return &f;
    }

    // Makes the faces of a closed starting polytope from index triples; false
    // when one is degenerate or touches the origin.
    template <int N> bool StartFaces(const int (&triples)[N][3])
    {
        DT_PolytopeFace* made[N];
        for (int k = 0; k < N; ++k)
        {
            made[k] = NewFace(triples[k][0], triples[k][1], triples[k][2]);
            // Run searches along closest and divides by dist2, so a face through the origin cannot
            // be used.
            if (made[k] == nullptr || made[k]->dist2 <= 0.0)
                return false;
        }
        // Neighbours run their common edge in opposite directions, so the triples must wind
        // consistently: {0, 1, 2} and {0, 3, 1} meet where one goes 0 to 1 and the other 1 to 0.
        for (int f = 0; f < N; ++f)
            for (int g = f + 1; g < N; ++g)
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        if (made[f]->index[i] == made[g]->index[(j + 1) % 3] &&
                            made[f]->index[(i + 1) % 3] == made[g]->index[j])
                            Link(made[f], i, made[g], j);
        for (DT_PolytopeFace* face : made)
            AddCandidate(face, m_upperBound);
        return true;
    }

    // True when every face of a closed polytope has all its points and the
    // origin on one side, the origin strictly: the polytope is convex and
    // holds the origin inside.
    template <int N> bool EnclosesOrigin(const int (&triples)[N][3]) const
    {
        for (const auto& face : triples)
        {
            const DT_Vec3& y0 = m_s.y[face[0]];
            const DT_Vec3 normal = Cross(m_s.y[face[1]] - y0, m_s.y[face[2]] - y0);
            const double origin = -Dot(normal, y0);
            // The sign says on which side of the face the origin lies. Other points lying in the
            // plane give a product of 0 below and pass.
            if (origin == 0.0)
                return false;
            for (const auto& other : triples)
                for (int k : other)
                    if (k != face[0] && k != face[1] && k != face[2] &&
                        Dot(normal, m_s.y[k] - y0) * origin < 0.0)
                        return false;
        }
        return true;
    }

    // n is the number of slots taken; new support points go in from there. False means that no
    // starting face could be queued.
    bool Run(int n, double absoluteTolerance, double relError2, DT_Vec3& v, DT_Vec3& pa, DT_Vec3& pb)
    {
        if (m_s.heapSize == 0)
            return false;
        DT_PolytopeFace* f = nullptr;
        do
        {
            f = PopNearest();
            if (f->obsolete)
                continue;
            if (n == kMaxPoints)
                break;
            const int w = n++;
            SupportInto(w, f->closest);
            const double s = Dot(m_s.y[w], f->closest);
            // The support plane in this direction bounds the depth from above. With closest
            // (0,0,2) and a support point at z = 3, s is 6 and the squared bound is 36 / 4 = 9,
            // while the face itself gives 4.
            m_upperBound = std::min(m_upperBound, s * s / f->dist2);
            if (s - f->dist2 <= std::max(absoluteTolerance, relError2 * s))
                break;
            // A support point that is already a corner of this face cannot push it outwards and
            // would only make degenerate triangles.
            if (m_s.y[w] == m_s.y[f->index[0]] || m_s.y[w] == m_s.y[f->index[1]] ||
                m_s.y[w] == m_s.y[f->index[2]])
                break;
            // Faces from mark onwards belong to this step's fan; they are queued only after the
            // whole fan has been linked.
            const int mark = m_s.facesInUse;
            if (!Silhouette(*f, w, mark))
                break;
            for (int k = mark; k < m_s.facesInUse; ++k)
                AddCandidate(&m_s.faces[k], m_upperBound);
        } while (m_s.heapSize > 0 && m_s.heap[0]->dist2 <= m_upperBound);

        v = f->closest;
        // The same weights on p and q keep pa - pb equal to v, up to rounding.
        pa = Blend(m_s.p, *f);
        pb = Blend(m_s.q, *f);
        return true;
    }

private:
    static void Link(DT_PolytopeFace* f, int i, DT_PolytopeFace* g, int j)
    {
        f->adjacent[i] = {g, j};
        g->adjacent[j] = {f, i};
    }

    void AddCandidate(DT_PolytopeFace* face, double bound)
    {
        // A face whose nearest plane point lies outside the triangle cannot hold the answer, so it
        // stays out of the heap but remains part of the surface. Each face is queued at most once,
        // so the heap fits in kMaxFaces entries.
        if (face->lambda1 >= 0.0 && face->lambda2 >= 0.0 && face->lambda1 + face->lambda2 <= face->det &&
            face->dist2 <= bound)
        {
            m_s.heap[m_s.heapSize++] = face;
            std::push_heap(m_s.heap, m_s.heap + m_s.heapSize, NearerFirst);
        }
    }

    DT_PolytopeFace* PopNearest()
    {
        std::pop_heap(m_s.heap, m_s.heap + m_s.heapSize, NearerFirst);
        return m_s.heap[--m_s.heapSize];
    }

    static DT_Vec3 Blend(const DT_Vec3* points, const DT_PolytopeFace& f)
    {
        const DT_Vec3& p0 = points[f.index[0]];
        return p0 + (f.lambda1 * (points[f.index[1]] - p0) + f.lambda2 * (points[f.index[2]] - p0)) / f.det;
    }

    // Looks across an edge at face t. If w lies beyond its plane, t is removed and the walk goes
    // on through its other two edges; otherwise the edge is on the rim and gets a new triangle to
    // w. A failing call leaves the face count as it found it.
    bool EdgeSilhouette(const DT_FaceEdge& edge, int w)
    {
        DT_PolytopeFace& t = *edge.face;
        const int i = edge.edge;
        if (t.obsolete)
            return true;
        if (Dot(m_s.y[w] - t.closest, t.closest) > 0.0)
        {
            t.obsolete = true;
            const int mark = m_s.facesInUse;
            if (EdgeSilhouette(t.adjacent[(i + 1) % 3], w))
            {
                if (EdgeSilhouette(t.adjacent[(i + 2) % 3], w))
                    return true;
                // Drops the triangles made past the first edge, because t stays and is now to be
                // joined at the edge where the walk came in.
                m_s.facesInUse = mark;
            }
            t.obsolete = false;
        }
        // Takes the edge of t backwards, which keeps the winding of the surface.
        DT_PolytopeFace* g = NewFace(w, t.index[(i + 1) % 3], t.index[i]);
        if (g == nullptr)
            return false;
        // Only the new face's side is linked here. The link from t is changed in Silhouette, once
        // the whole fan exists.
        g->adjacent[1] = {&t, i};
        return true;
    }

    // Replaces f and every face visible from point w by a fan around w.
    bool Silhouette(DT_PolytopeFace& f, int w, int mark)
    {
        f.obsolete = true;
        for (int e = 0; e < 3; ++e)
            if (!EdgeSilhouette(f.adjacent[e], w))
                return false;
        if (m_s.facesInUse == mark)
            return true;
        // The walk makes the fan in order around the rim, so each triangle meets the one before it
        // and the first meets the last. A mismatch means the rim is not one closed loop.
        DT_PolytopeFace* h = &m_s.faces[m_s.facesInUse - 1];
        for (int k = mark; k < m_s.facesInUse; ++k)
        {
            DT_PolytopeFace* g = &m_s.faces[k];
            const DT_FaceEdge& across = g->adjacent[1];
            across.face->adjacent[across.edge] = {g, 1};
            if (g->index[0] != h->index[0] || g->index[1] != h->index[2])
                return false;
            Link(g, 0, h, 2);
            h = g;
        }
        return true;
    }

    DT_PolytopeStorage& m_s;
    const DT_Convex& m_a;
    const DT_Convex& m_b;
    // Smallest squared support distance so far. Faces farther away than this are not queued, and
    // Run stops when the nearest one left exceeds it.
    double m_upperBound = DBL_MAX;
};

// 0 when the origin lies inside; otherwise the number of a face it lies
// outside of (4 for p1 p2 p3, 1 for p2 p3 p4, 2 for p3 p4 p1, 3 for p4 p1 p2).
int OriginInTetrahedron(const DT_Vec3& p1, const DT_Vec3& p2, const DT_Vec3& p3, const DT_Vec3& p4)
{
    // Measured from the origin along the face normal, an enclosing tetrahedron has the face on one
    // side and the opposite corner on the other, such as 1 and -2. Equal signs put all four
    // corners on one side.
    const auto apart = [](const DT_Vec3& n, const DT_Vec3& face, const DT_Vec3& opposite)
    { return (Dot(n, face) > 0.0) == (Dot(n, opposite) > 0.0); };
    if (apart(Cross(p2 - p1, p3 - p1), p1, p4))
        return 4;
    if (apart(Cross(p4 - p2, p3 - p2), p2, p1))
        return 1;
    if (apart(Cross(p4 - p3, p1 - p3), p3, p2))
        return 2;
    if (apart(Cross(p2 - p4, p1 - p4), p4, p3))
        return 3;
    return 0;
}

// The rotation of a unit quaternion (x, y, z, w) applied to u.
DT_Vec3 Rotate(const DT_Vec3& axis, double w, const DT_Vec3& u)
{
    const double x = axis.x;
    const double y = axis.y;
    const double z = axis.z;
    DT_Basis m;
    m.row[0] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)};
    m.row[1] = {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)};
    m.row[2] = {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
    return m * u;
}

// Turns the two, three or four simplex points into a closed polytope around the origin and runs
// the expansion. The cases fall through: two points become four, and four that do not hold the
// origin become three. False means no usable start was found.
bool Expand(const DT_SimplexSolver& solver, const DT_Convex& a, const DT_Convex& b,
            const DT_Accuracy& accuracy, DT_Vec3& v, DT_Vec3& pa, DT_Vec3& pb)
{
    Expansion polytope(t_storage, a, b);
    int n = 0;
    for (int slot = 0; slot < 4; ++slot)
        if (solver.GetBits() & (1 << slot))
            polytope.SetSlot(n++, solver.GetVertex(slot), solver.GetP(slot), solver.GetQ(slot));
    const double absoluteTolerance = solver.MaxLength2() * accuracy.tolError;

    // A single point spans no direction from which to build a volume.
    if (n < 2)
        return false;
    if (n == 2)
    {
        // A segment through the origin: three support points around it, 120
        // degrees apart, make a tetrahedron with one of its ends.
        const DT_Vec3 along = polytope.Y(1) - polytope.Y(0);
        const double length = Length(along);
        if (!(length > 0.0))
            return false;
        const DT_Vec3 d = along / length;
        const double ax = std::fabs(d.x);
        const double ay = std::fabs(d.y);
        const double az = std::fabs(d.z);
        // The axis with the smallest component of d is farthest from parallel to it, which keeps
        // the cross product well away from zero.
        int axis;
        if (ay > ax)
            axis = az > ax ? 0 : 2;
        else
            axis = az <= ay ? 2 : 1;
        DT_Vec3 unit;
        unit[axis] = 1.0;
        const DT_Vec3 u1 = Cross(d, unit);
        const DT_Vec3 u2 = Rotate(d * kHalfSqrt3, 0.5, u1);
        const DT_Vec3 u3 = Rotate(d * kHalfSqrt3, 0.5, u2);
        polytope.SupportInto(2, u1);
        polytope.SupportInto(3, u2);
        polytope.SupportInto(4, u3);
        // Whichever end works keeps its slot, and the fifth point overwrites the other end, so
        // that slots 0 to 3 are filled.
        if (OriginInTetrahedron(polytope.Y(0), polytope.Y(2), polytope.Y(3), polytope.Y(4)) == 0)
            polytope.CopySlot(4, 1);
        else if (OriginInTetrahedron(polytope.Y(1), polytope.Y(2), polytope.Y(3), polytope.Y(4)) == 0)
            polytope.CopySlot(4, 0);
        else
            return false;
        n = 4;
    }
    if (n == 4)
    {
        // The answer r names the corner to drop: for r = 2 the face is p3 p4 p1, so slot 3 is
        // copied over slot 1. For r = 4 the first three slots are already the face.
        const int r = OriginInTetrahedron(polytope.Y(0), polytope.Y(1), polytope.Y(2), polytope.Y(3));
        if (r == 0)
        {
            static const int kTetrahedron[4][3] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
            if (!polytope.StartFaces(kTetrahedron))
                return false;
        }
        else
        {
            // The origin lies beyond a face: keep that face's triangle.
            if (r < 4)
                polytope.CopySlot(3, r - 1);
            n = 3;
        }
    }
    if (n == 3)
    {
        // A triangle through the origin: a double pyramid over it.
        const DT_Vec3 m = Cross(polytope.Y(1) - polytope.Y(0), polytope.Y(2) - polytope.Y(0));
        polytope.SupportInto(3, m);
        polytope.SupportInto(4, -m);
        static const int kDoublePyramid[6][3] = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3},
                                                 {0, 2, 4}, {2, 1, 4}, {1, 0, 4}};
        // StartFaces checks neither convexity nor where the origin lies, so this comes first.
        if (polytope.EnclosesOrigin(kDoublePyramid))
        {
            if (!polytope.StartFaces(kDoublePyramid))
                return false;
        }
        else
        {
            // The apexes lean over an edge of the triangle (the origin lies
            // near it), so that edge folds inwards and the pyramid is not
            // convex: start from the tetrahedron around the apex axis that
            // holds the origin.
            static const int kAroundAxis[3][2] = {{0, 1}, {1, 2}, {2, 0}};
            bool started = false;
            for (const auto& edge : kAroundAxis)
            {
                const int i = edge[0];
                const int j = edge[1];
                if (OriginInTetrahedron(polytope.Y(i), polytope.Y(j), polytope.Y(3), polytope.Y(4)) != 0)
                    continue;
                const int tetrahedron[4][3] = {{i, j, 3}, {i, 4, j}, {i, 3, 4}, {j, 4, 3}};
                if (!polytope.EnclosesOrigin(tetrahedron) || !polytope.StartFaces(tetrahedron))
                    return false;
                started = true;
                break;
            }
            if (!started)
                return false;
        }
        // Both apexes keep slots 3 and 4 even when only a tetrahedron was started, so the next
        // free slot is 5.
        n = 5;
    }
    return polytope.Run(n, absoluteTolerance, accuracy.relError2, v, pa, pb);
}

// The loop runs with true because Expand needs the support points of both shapes, not just their
// differences.
bool FullDepth(const DT_Convex& a, const DT_Convex& b, const DT_Accuracy& accuracy, DT_Vec3& v, DT_Vec3& pa,
               DT_Vec3& pb)
{
    DT_SimplexSolver solver;
    if (DT_OverlapLoop<true>(a, b, v, solver, accuracy) != DT_Overlap::Enclosed)
        return false;
    return Expand(solver, a, b, accuracy, v, pa, pb);
}
} // namespace

bool expand_polytope(const DT_SimplexSolver& solver, const DT_Convex& a, const DT_Convex& b, DT_Vec3& v,
                     DT_Vec3& pa, DT_Vec3& pb)
{
    return Expand(solver, a, b, DT_Accuracy::Current(), v, pa, pb);
}

bool full_penetration_depth(const DT_Convex& a, const DT_Convex& b, DT_Vec3& v, DT_Vec3& pa, DT_Vec3& pb)
{
    return FullDepth(a, b, DT_Accuracy::Current(), v, pa, pb);
}

bool penetration_depth(const DT_Convex& a, double marginA, const DT_Convex& b, double marginB, DT_Vec3& v,
                       DT_Vec3& pa, DT_Vec3& pb)
{
    const DT_Accuracy accuracy = DT_Accuracy::Current();
    const double margin = marginA + marginB;
    if (margin > 0.0)
    {
        DT_SimplexSolver solver;
        double dist2;
        // Cores farther apart than both margins together cannot overlap even when widened, so that
        // distance is the cut-off.
        const DT_Distance outcome = DT_DistanceLoop(a, b, margin * margin, v, dist2, solver, accuracy);
        if (outcome == DT_Distance::Beyond)
            return false;
        // Only the margins overlap: move the core points by them. A zero core
        // distance has no direction and is answered as a deep overlap.
        if (outcome == DT_Distance::Found && dist2 > 0.0)
        {
            solver.ComputePoints(pa, pb);
            const double d = std::sqrt(dist2);
            // v points from b's core point to a's, so each point moves towards the other shape.
            // With d = 3 and margins of 2, points at 3 and 0 move to 1 and 2, an overlap of 1.
            pa -= v * (marginA / d);
            pb += v * (marginB / d);
            return true;
        }
    }
    // Deep overlap, or no margins: a sphere is added to each shape that has a margin, so the depth
    // includes it.
    const DT_Sphere sphereA(marginA);
    const DT_Sphere sphereB(marginB);
    const DT_Minkowski widenedA(a, sphereA);
    const DT_Minkowski widenedB(b, sphereB);
    const DT_Convex& fullA = marginA > 0.0 ? static_cast<const DT_Convex&>(widenedA) : a;
    const DT_Convex& fullB = marginB > 0.0 ? static_cast<const DT_Convex&>(widenedB) : b;
    return FullDepth(fullA, fullB, accuracy, v, pa, pb);
}
