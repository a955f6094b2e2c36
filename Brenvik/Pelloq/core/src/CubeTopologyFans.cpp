// The geometry of the cube topology: feature vertices on cell faces, fan
// centres of cycles by least squares over the tangent planes, and corner
// centres where three planes meet.
#include <Brenvik/CubeTopology.h>
#include <Brenvik/CycleCollection.h>

#include <qnArdevalCore/diagnostics/qnvDebugDrawGroup.h>
#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/stock/qnvNumericHelpers.h>

#include <cadcam/qnBoundingBox.h>

#include <Wm5IntrLine3Plane3.h>
#include <Wm5IntrPlane3Plane3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Brenvik
{
namespace
{
// Squared in-plane normal lengths below this have no direction in the face.
constexpr float kNoInPlaneNormal = 1e-9f;
// Of the cell's largest side: how near a vertex a tangent meeting is snapped to it.
constexpr float kSnapFraction = 0.2f;
// The two weights sum to one, so a blended point lies between the two vertices, nine tenths of the
// way to the favoured one.
constexpr float kBlendNear = 0.9f;
constexpr float kBlendFar = 0.1f;
// Residual of the plane fit above which the gradient steps refine it.
constexpr double kFitResidual = 0.1;
// An upper bound only: the loop in findFanCenter ends earlier once the step is short enough.
constexpr int kGradientSteps = 50;
// Compared with the squared length of the averaged gradient, so it stands for a step of about
// 0.003 half-sides.
constexpr double kGradientStop = 1e-5;
constexpr double kSingularDeterminant = 1e-5;
// Normals of one group of a corner cycle agree at least this much.
constexpr float kCornerGroupCosine = 0.9f;
// A corner point this far out (the box scaled about its middle) is pushed back.
constexpr float kCornerBoxScale = 1.05f;
constexpr std::uint64_t kNoLocalId = ~std::uint64_t(0);
// Of the cell's largest side: a feature point this close to a cube edge's line is on it.
constexpr float kOnEdgeFraction = 1e-4f;

// Face-plane axes u, v and the normal axis w of faces 0, 1, 2.
constexpr int kU[3] = {0, 1, 2};
// Each face's (u, v, w) is a cyclic shift of (0, 1, 2), which keeps the orientation the same.
// Faces 3 to 5 must not index these tables; computeFeatureVertex first turns them into faces 0 to
// 2.
constexpr int kV[3] = {1, 2, 0};
constexpr int kW[3] = {2, 0, 1};

bool IsMarked(const VertexRef& r)
{
    return r.edge == kMarkedEdge;
}

// Only edges 0 to 11 index the table; other values pass through unchanged.
CubeEdge MirrorEdge(int axis, CubeEdge edge)
{
    return edge >= 0 && edge < 12 ? edgeMirror[axis][edge] : edge;
}

float Dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The point lies on the line of the cube edge that holds both vertices, past
// one of them. A feature vertex there would fold the face's boundary back
// along the edge in both cells of the face, covering that segment twice from
// each side; without it the boundary runs straight from one vertex to the
// other.
bool BeyondOnEdge(const CellBox& box, CubeEdge edge, const Ardeval::qnvNailPoint& s, const Ardeval::qnvNailPoint& l,
                  const float (&point)[3])
{
    if (edge < 0 || edge >= 12)
        return false;
    // Edges 0 to 3 run along axis 2, edges 4 to 7 along axis 0 and edges 8 to 11 along axis 1.
    const int along = edge < 4 ? 2 : edge < 8 ? 0 : 1;
    const float near = kOnEdgeFraction * box.maxExtent();
    // The negated comparison makes a NaN coordinate count as off the edge.
    for (int i = 0; i < 3; ++i)
        if (i != along && !(std::fabs(point[i] - s.position[i]) <= near))
            return false;
    // The vertices may come in either order along the edge. With vertices at 0.2 and 0.6, a point
    // at 0.7 is beyond, while one at exactly 0.6 is not.
    const float low = std::min(s.position[along], l.position[along]);
    const float high = std::max(s.position[along], l.position[along]);
    return point[along] < low || point[along] > high;
}
} // namespace

// Intersects the two vertices' tangent lines within the face. Returns 0 for no feature, 1 for a
// meeting inside the box, 2 for a blended or clamped point, and 3 when such a point joins two
// vertices of one edge and one colour. Codes 1 and 2 make InsertFaceFeatureVertices insert the
// point. The point may already be written when 0 is returned, so callers must go by the code.
int CubeTopology::computeFeatureVertex(const CellBox& box, CubeFace face, const VertexRef& refA,
                                       const VertexRef& refB, float (&point)[3], std::uint64_t chainArg,
                                       bool sameSurfaceCheck, float cosLimit) const
{
    // The steps below treat s and l differently, so the pair is put in a fixed order first; the
    // result then doesn't hang on which way round a cycle passes it.
    const bool swapped = Ardeval::qnEdgeVertexEdgeLess()(refB, refA);
    const VertexRef& sRef = swapped ? refB : refA;
    const VertexRef& lRef = swapped ? refA : refB;
    const Ardeval::qnvNailPoint& s = *sRef.vertex;
    const Ardeval::qnvNailPoint& l = *lRef.vertex;
    // Nearly parallel normals mean no crease. With sameSurfaceCheck set, they must also belong to
    // one surface before the pair is dismissed.
    if (Dot3(s.normal, l.normal) > cosLimit && (!sameSurfaceCheck || classifier.IsSameSurface(s, l)))
        return 0;
    if (face >= 3)
    {
        // As the lower face of the next cell along the face's axis.
        const int axis = faceAxis[face];
        // The neighbour has the same size and starts where this box ends: 0 to 1 becomes 1 to 2.
        // Its lower face is this upper face, so one calculation serves both cells, and the call
        // recurses only once.
        CellBox next = box;
        next.min[axis] = box.max[axis];
        next.max[axis] = box.max[axis] + (box.max[axis] - box.min[axis]);
        Ardeval::qnvNailPoint a = *refA.vertex, b = *refB.vertex;
        // Both copies get the same index, so a difference between local ids cannot affect the
        // ordering in the recursive call. The caller's vertices stay untouched.
        a.index = kNoLocalId;
        b.index = kNoLocalId;
        const VertexRef ra(&a, MirrorEdge(axis, refA.edge)), rb(&b, MirrorEdge(axis, refB.edge));
        return computeFeatureVertex(next, face - 3, ra, rb, point, chainArg, sameSurfaceCheck, cosLimit);
    }
    const int u = kU[face], v = kV[face], w = kW[face];
    const float nsu = s.normal[u], nsv = s.normal[v], nlu = l.normal[u], nlv = l.normal[v];
    const float nsSquared = nsu * nsu + nsv * nsv, nlSquared = nlu * nlu + nlv * nlv;
    const double eps = kNoInPlaneNormal;
    // The normal of s is perpendicular to the face, so its tangent plane gives no line in it. The
    // point goes close to l, whose tangent may still be usable. This exit comes before the edge
    // and colour test, so it never gives 3.
    if (double(nsSquared) < eps)
    {
        for (int i = 0; i < 3; ++i)
            point[i] = kBlendNear * l.position[i] + kBlendFar * s.position[i];
        return 2;
    }
    if (double(nlSquared) < eps)
    {
        // The opposite case favours s. In float, 1.0f - kBlendNear differs from kBlendFar in its
        // last bits, so exchanging them would shift points slightly.
        for (int i = 0; i < 3; ++i)
            point[i] = (1.0f - kBlendNear) * l.position[i] + kBlendNear * s.position[i];
    }
    else
    {
        const double ls = std::sqrt(double(nsSquared)), ll = std::sqrt(double(nlSquared));
        const double su = nsu / ls, sv = nsv / ls, lu = nlu / ll, lv = nlv / ll;
        // The cross product of two unit vectors is the sine of their angle. Near zero the tangents
        // are parallel and t would divide by almost nothing, so the midpoint is used.
        if (std::fabs(lu * -sv + lv * su) < eps)
        {
            for (int i = 0; i < 3; ++i)
                point[i] = 0.5f * (s.position[i] + l.position[i]);
        }
        else
        {
            const double du = double(l.position[u]) - double(s.position[u]);
            const double dv = double(l.position[v]) - double(s.position[v]);
            // Signed offsets between the vertices, measured along each normal. Take s at (0, 0)
            // with normal (0, 1) and l at (1, 1) with normal (-1, 0): alongS is 1, alongL is -1, t
            // is 1 and the tangents meet at (1, 0). The signs differ, so that meeting is kept.
            const double alongS = du * su + dv * sv, alongL = du * lu + dv * lv;
            // F = pL + t perp(nL) = pS + s perp(nS), perp(a, b) = (-b, a).
            const float t = static_cast<float>(-alongS / (-lv * su + lu * sv));
            float f[2] = {static_cast<float>(double(l.position[u]) + double(t) * -lv),
                          static_cast<float>(double(l.position[v]) + double(t) * lu)};
            // Both parameters of one sign: the tangents meet behind one of the
            // vertices, which is no crease between them.
            if (alongS * alongL > 0.0)
            {
                const float extent = box.maxExtent();
                const float ms = std::hypot(f[0] - s.position[u], f[1] - s.position[v]) / extent;
                const float ml = std::hypot(f[0] - l.position[u], f[1] - l.position[v]) / extent;
                if (classifier.IsSameSurface(s, l))
                {
                    // On one surface, a meeting far from both vertices is no feature. Otherwise it
                    // snaps to s whenever s is within the limit, even if l is nearer.
                    if (ms > kSnapFraction && ml > kSnapFraction)
                        return 0;
                    const Ardeval::qnvNailPoint& at = ms <= kSnapFraction ? s : l;
                    f[0] = at.position[u];
                    f[1] = at.position[v];
                }
                else
                {
                    // On different surfaces the nearer vertex gets nine tenths of the weight; a
                    // tie goes to l.
                    const float weight = ms < ml ? kBlendNear : kBlendFar;
                    f[0] = (1.0f - weight) * l.position[u] + weight * s.position[u];
                    f[1] = (1.0f - weight) * l.position[v] + weight * s.position[v];
                }
            }
            point[u] = f[0];
            point[v] = f[1];
            point[w] = s.position[w];
            // Tested before clamping, so a point that had to be moved cannot be reported as code
            // 1.
            const bool inside = box.contains(point);
            if (!inside)
                for (int i = 0; i < 3; ++i)
                    point[i] = std::min(std::max(point[i], box.min[i]), box.max[i]);
            // Runs after the clamp, which can itself move the point onto the edge's line.
            if (sRef.edge == lRef.edge && s.colour != l.colour && BeyondOnEdge(box, sRef.edge, s, l, point))
                return 0;
            if (inside)
                return 1;
        }
    }
    // Code 3 adds no vertex; it makes the caller park the whole cycle in the collection for later
    // merging.
    return sRef.edge == lRef.edge && s.colour == l.colour ? 3 : 2;
}

// Minimises the summed squared distances to the planes n.x + d = 0 through the normal equations.
// Returns the largest single distance, so one outlying plane is enough to raise it. A singular
// system gives infinity and leaves the point as it was, which findFanCenter relies on.
double CubeTopology::solvePlaneLeastSquares(const Plane* planes, std::size_t count, double (&point)[3])
{
    double a[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, b[3] = {0, 0, 0};
    for (std::size_t k = 0; k < count; ++k)
    {
        const Plane& p = planes[k];
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                a[r][c] += p.n[r] * p.n[c];
            b[r] -= p.d * p.n[r];
        }
    }
    // Fewer than three independent normals give a determinant of zero; three perpendicular unit
    // normals give 1. The negated test also catches NaN.
    if (!(std::fabs(Ardeval::Determinant3d(a)) >= kSingularDeterminant))
        return std::numeric_limits<double>::infinity();
    double inverse[3][3];
    Ardeval::InvertMatrix3d(a, inverse);
    Ardeval::MultiplyMatrix3dVector(inverse, b, point);
    double residual = 0.0;
    for (std::size_t k = 0; k < count; ++k)
    {
        const Plane& p = planes[k];
        residual = std::max(residual,
                            std::fabs(p.n[0] * point[0] + p.n[1] * point[1] + p.n[2] * point[2] + p.d));
    }
    return residual;
}

// Starts from an average and then fits a point to the edge vertices' tangent planes. An empty
// cycle leaves the outputs alone; later failures leave the average in centre and the computed
// normal. It uses m_planes as scratch, so calls on one object must not overlap.
bool CubeTopology::findFanCenter(const CellBox& box, const Cycle& cycle, float (&centre)[3], float (&normal)[3])
{
    if (cycle.vertices.empty())
        return false;
    float featureSum[3] = {0, 0, 0}, edgeSum[3] = {0, 0, 0}, normalSum[3] = {0, 0, 0};
    int features = 0, edges = 0;
    for (const VertexRef& r : cycle.vertices)
    {
        const float* p = r.vertex->position;
        if (IsMarked(r))
        {
            for (int i = 0; i < 3; ++i)
                featureSum[i] += p[i];
            ++features;
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                edgeSum[i] += p[i];
                normalSum[i] += r.vertex->normal[i];
            }
            ++edges;
        }
    }
    // Feature vertices alone set the starting centre when there are some. The cycle isn't empty,
    // so with no features there is at least one edge vertex and no division by zero.
    for (int i = 0; i < 3; ++i)
        centre[i] = features > 0 ? featureSum[i] / float(features) : edgeSum[i] / float(edges);
    // Only edge vertices contribute normals. If these cancel out, or all vertices are marked, the
    // normal is zero.
    const float squared = Dot3(normalSum, normalSum);
    const float length = squared > 0.0f ? std::sqrt(squared) : 0.0f;
    for (int i = 0; i < 3; ++i)
        normal[i] = squared > 0.0f ? normalSum[i] / length : 0.0f;

    // In the cell's frame: centre at the origin, half the largest side as unit.
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = 0.5f * (box.min[i] + box.max[i]);
    const float h = box.maxExtent() / 2.0f;
    m_planes.clear();
    for (const VertexRef& r : cycle.vertices)
    {
        if (IsMarked(r))
            continue;
        Plane p;
        double d = 0.0;
        for (int i = 0; i < 3; ++i)
        {
            p.n[i] = r.vertex->normal[i];
            d += p.n[i] * double(r.vertex->position[i] - c[i]);
        }
        // For a cube from 0 to 4, c is 2 and h is 2. A vertex at x = 3 with normal (1, 0, 0) gives
        // d = 1 and p.d = -0.5, the plane x = 0.5 in cell units.
        p.d = -d / double(h);
        m_planes.push_back(p);
    }
    double q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = double(centre[i] - c[i]) / double(h);
    if (!m_planes.empty())
    {
        const double residual = solvePlaneLeastSquares(m_planes.data(), m_planes.size(), q);
        // Infinity from a singular system also leads here, and the descent then starts from the
        // average still held in q.
        if (residual > kFitResidual)
        {
            for (int step = 0; step < kGradientSteps; ++step)
            {
                double g[3] = {0, 0, 0};
                for (const Plane& p : m_planes)
                {
                    const double e = p.n[0] * q[0] + p.n[1] * q[1] + p.n[2] * q[2] + p.d;
                    for (int i = 0; i < 3; ++i)
                        g[i] += e * p.n[i];
                }
                for (int i = 0; i < 3; ++i)
                {
                    // Averaging bounds the step: with unit normals, full steps cannot diverge
                    // however many planes there are.
                    g[i] /= double(m_planes.size());
                    q[i] -= g[i];
                }
                if (g[0] * g[0] + g[1] * g[1] + g[2] * g[2] < kGradientStop)
                    break;
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        if (!(q[i] >= -1.0 && q[i] <= 1.0))
            return false;
    float placed[3];
    for (int i = 0; i < 3; ++i)
        placed[i] = static_cast<float>(double(c[i]) + double(h) * q[i]);
    // The unit is half the largest side: in a cell that is no cube the point
    // may still lie beyond a shorter side, and a fan from there overlaps the
    // neighbour's surface.
    if (!box.contains(placed))
        return false;
    // Only a point that passed both range tests replaces the average.
    std::copy(placed, placed + 3, centre);
    return true;
}

// Takes one plane from each of the three groups of edge vertices and intersects them. On false,
// neither output has been written.
bool CubeTopology::findCornerFanCenter(const CellBox& box, const Cycle& cycle, float (&centre)[3],
                                       float (&normal)[3]) const
{
    int features = 0;
    for (const VertexRef& r : cycle.vertices)
        features += IsMarked(r) ? 1 : 0;
    if (features != 3)
        return false;
    // The edge vertices between consecutive feature vertices: one plane each.
    bool filled[3] = {false, false, false};
    float positions[3][3], normals[3][3];
    int group = 0;
    for (const VertexRef& r : cycle.vertices)
    {
        // A mark advances only past a filled group, so a leading mark or two adjacent marks skip
        // nothing. The ring may start inside a group: for e, F, e, F, e, F, e the last e wraps
        // round to group 0 and is checked against its first normal.
        if (filled[group] && IsMarked(r))
            group = (group + 1) % 3;
        if (filled[group])
        {
            if (!IsMarked(r) && Dot3(r.vertex->normal, normals[group]) < kCornerGroupCosine)
                return false;
        }
        else if (!IsMarked(r))
        {
            std::copy(r.vertex->position, r.vertex->position + 3, positions[group]);
            std::copy(r.vertex->normal, r.vertex->normal + 3, normals[group]);
            filled[group] = true;
        }
    }
    if (!filled[0] || !filled[1] || !filled[2])
        return false;

    const bool draw = Ardeval::qnvEngineDebug::GetInstance()->m_DrawRepairedFan3.value;
    const auto drawBox = [&](bool success) -> Ardeval::qnvDebugDrawGroup&
    {
        Ardeval::qnvDebugDrawGroup& g = Ardeval::GetDebugDrawGroup(misc::qnstring(L"drawFan3"), 0);
        g.SetLayer(2);
        if (success)
            g.SetColor(0.0f, 1.0f, 0.0f);
        else
            g.SetColor(1.0f, 0.0f, 0.0f);
        g.AddBoxEdges(cadcam::qn3dBoundingBox<float>(
            cadcam::qnTPoint3d<float>(box.min[0], box.min[1], box.min[2]),
            cadcam::qnTPoint3d<float>(box.max[0], box.max[1], box.max[2])));
        return g;
    };
    // Failures from here on are drawn when drawing is enabled; the earlier returns leave no trace.
    const auto failed = [&]()
    {
        if (draw)
            drawBox(false);
        return false;
    };

    Wm5::Plane3f planes[3];
    for (int k = 0; k < 3; ++k)
    {
        const Wm5::Vector3f n(normals[k][0], normals[k][1], normals[k][2]);
        // This plane type stores n.x = constant, so the constant has the opposite sign to Plane::d
        // above.
        planes[k] = Wm5::Plane3f(n, Dot3(normals[k], positions[k]));
    }
    Wm5::IntrPlane3Plane3f meeting(planes[0], planes[1]);
    // Parallel or coincident planes have no single line in common.
    if (!meeting.Test() || !meeting.Find() || meeting.GetIntersectionType() != Wm5::Intersector3f::IT_LINE)
        return failed();
    const Wm5::Line3f line = meeting.GetIntersectionLine();
    Wm5::IntrLine3Plane3f crossing(line, planes[2]);
    if (!crossing.Test() || !crossing.Find() || crossing.GetIntersectionType() != Wm5::Intersector3f::IT_POINT)
        return failed();
    const Wm5::Vector3f at = line.Origin + crossing.GetLineParameter() * line.Direction;
    float x[3] = {at.X(), at.Y(), at.Z()};
    const bool inside = box.contains(x, 1.0f);
    // For a box from 0 to 1, points between -0.025 and 1.025 are still accepted.
    if (!inside && !box.contains(x, kCornerBoxScale))
        return failed();
    float sum[3];
    for (int i = 0; i < 3; ++i)
        sum[i] = normals[0][i] + normals[1][i] + normals[2][i];
    const float squared = Dot3(sum, sum);
    // If the normals cancel out, dividing by 1 leaves a zero normal instead of NaN.
    const float length = std::sqrt(squared > 0.0f ? squared : 1.0f);
    for (int i = 0; i < 3; ++i)
        normal[i] = sum[i] / length;
    if (!inside)
    {
        float excess = 0.0f, toX[3];
        for (int i = 0; i < 3; ++i)
        {
            // The largest overshoot on one axis: x = 1.02 in a box from 0 to 1 gives 0.02.
            excess = std::max({excess, box.min[i] - x[i], x[i] - box.max[i]});
            toX[i] = x[i] - 0.5f * (box.min[i] + box.max[i]);
        }
        // The sign tells on which side of the box's middle the point lies along the normal, so the
        // push goes inwards.
        const float side = Dot3(toX, normal);
        const float sign = side > 0.0f ? 1.0f : side < 0.0f ? -1.0f : 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            x[i] -= sign * excess * normal[i];
            // A push along the normal need not bring each axis back into range, so the clamp
            // finishes the job.
            x[i] = std::min(std::max(x[i], box.min[i]), box.max[i]);
        }
    }
    std::copy(x, x + 3, centre);
    if (draw)
    {
        Ardeval::qnvDebugDrawGroup& g = drawBox(true);
        const float extent = box.maxExtent();
        const cadcam::qnTPoint3d<float> p(x[0], x[1], x[2]);
        // The box is green on success either way; a red point marks one that was pushed back.
        if (inside)
            g.SetColor(0.0f, 1.0f, 0.0f);
        else
            g.SetColor(1.0f, 0.0f, 0.0f);
        g.AddPoint(p, 4.0f);
        g.SetLineWidth(2.0f);
        g.AddLine(p, cadcam::qnTPoint3d<float>(x[0] + extent * normal[0], x[1] + extent * normal[1],
                                               x[2] + extent * normal[2]));
        const unsigned char purple[3] = {178, 38, 178};
        g.SetColorBytes(purple);
        g.SetLineWidth(2.0f);
        for (int k = 0; k < 3; ++k)
        {
            const float* q = positions[k];
            const float* n = normals[k];
            g.AddLine(cadcam::qnTPoint3d<float>(q[0], q[1], q[2]),
                      cadcam::qnTPoint3d<float>(q[0] + extent * n[0], q[1] + extent * n[1], q[2] + extent * n[2]));
        }
    }
    return true;
}
} // namespace Brenvik
