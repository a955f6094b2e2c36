/*
 * Builds the triangle surface swept by a revolved tool profile along one path segment.
 * BuildVertexGrid turns the profile into rings of vertices in the tool frame, with the velocity
 * along the normal at each vertex. SizeSurface reads the signs of these velocities and reserves a
 * place for each cell's output. BuildBodyCells puts the leading parts of the tool at the end pose
 * and the trailing parts at the start pose, and records the curve between them, which
 * BuildEnvelope sweeps through the poses in between. The steps must run in this order, as each
 * reads members filled by an earlier one.
 */
#include <qnArdevalCore/meshcut/qnvGrindingIntersector.h>

#include <misc/qnConstants.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Ardeval
{
using namespace grinding;

namespace
{
// Start value for running minima and maxima, close to the largest double, so that real values
// replace it.
constexpr double kEmpty = 1.797e308;
constexpr double kSame = 1e-12;

// Rotation of a corner list left by rot and the case it then is, per sign code.
constexpr int kRotation[16] = {0, 0, 3, 0, 2, 0, 3, 1, 1, 3, 0, 2, 0, 3, 0, 0};
// Codes that differ by a turn of the corners share a case, so AddCell needs eight instead of
// sixteen. Code 2 has corner 2 alone positive: a turn of 3 lists the corners as 3, 0, 1, 2, which
// puts it last and gives case 1.
constexpr int kCase[16] = {0, 1, 1, 3, 1, 5, 3, 14, 1, 12, 10, 14, 12, 14, 14, 15};

bool SamePosition(const Vector& a, const Vector& b)
{
    return std::fabs(a.x - b.x) <= kSame && std::fabs(a.y - b.y) <= kSame && std::fabs(a.z - b.z) <= kSame;
}

// Expects a vertex in the plane y = 0, so y is not read. The normal velocity is not carried over;
// BuildVertexGrid sets it afterwards.
qnvSweepVertex Turned(const qnvSweepVertex& v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    qnvSweepVertex r;
    r.position = Vector(v.position.x * c, v.position.x * s, v.position.z);
    r.normal = Vector(v.normal.x * c, v.normal.x * s, v.normal.z);
    return r;
}

// The axis-aligned box of the box (min, max) under the rigid map x -> R x + t.
void MapBox(const double (&R)[9], const Vector& t, const double (&box)[6], double (&out)[6])
{
    const double c[3] = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    const double h[3] = {(box[3] - box[0]) / 2, (box[4] - box[1]) / 2, (box[5] - box[2]) / 2};
    const double tt[3] = {t.x, t.y, t.z};
    for (int r = 0; r < 3; ++r)
    {
        double centre = tt[r], half = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            centre += R[3 * r + k] * c[k];
            // Absolute entries add up the worst corner. Half sizes of 1 turned by 45 degrees about
            // z give 0.707 + 0.707 = 1.414 in x.
            half += std::fabs(R[3 * r + k]) * h[k];
        }
        out[r] = centre - half;
        out[r + 3] = centre + half;
    }
}
// The triangle list of the intersector destroyed last on this thread; one
// list of at most kSpareLimit bytes is kept.
thread_local std::vector<qnvSweepTriangle> t_spareTriangles;
constexpr std::size_t kSpareLimit = std::size_t(64) << 20;
} // namespace

qnvGrindingIntersector::qnvGrindingIntersector()
{
    // Takes over the spare memory and leaves the spare empty, so a second intersector living on
    // the same thread starts without a reserve.
    m_triangles.swap(t_spareTriangles);
}

qnvGrindingIntersector::~qnvGrindingIntersector()
{
    // The larger of the two lists is kept if it is within the limit. Clearing it first keeps its
    // capacity but hands over no elements.
    if (m_triangles.capacity() * sizeof(qnvSweepTriangle) <= kSpareLimit &&
        m_triangles.capacity() > t_spareTriangles.capacity())
    {
        m_triangles.clear();
        m_triangles.swap(t_spareTriangles);
    }
}

bool qnvGrindingIntersector::Intersect(const qnvGrindingPathSegment& segment, const Polyline& polyline,
                                       int angularSteps, const double (&stockBox)[6])
{
    if (!IntersectBody(segment, polyline, angularSteps, stockBox))
        return false;
    // BuildEnvelope needs two mapped ends per characteristic piece, and the number of pieces is
    // known once SizeSurface has run.
    m_mapped.resize(2 * m_characteristic.size());
    BuildEnvelope(0, m_envelopeSteps, m_mapped.data());
    return true;
}

// Reserves the envelope's triangles behind those of the body but does not fill them; BuildEnvelope
// must still cover steps 0 to m_envelopeSteps.
bool qnvGrindingIntersector::IntersectBody(const qnvGrindingPathSegment& segment, const Polyline& polyline,
                                           int angularSteps, const double (&stockBox)[6])
{
    if (!PrepareSurface(segment, polyline, angularSteps, stockBox))
        return false;
    BuildBodyCells(0, GetCellCount());
    return true;
}

// Sizes the output without filling it. Body cells can then be built in separate ranges, and
// envelope ranges once the characteristic curve is complete.
bool qnvGrindingIntersector::PrepareSurface(const qnvGrindingPathSegment& segment, const Polyline& polyline,
                                            int angularSteps, const double (&stockBox)[6])
{
    m_segment = segment;
    if (!BuildVertexGrid(polyline, angularSteps, stockBox))
        return false;
    SizeSurface();
    return true;
}

// Rebuilds the surface from the grid and segment already held, so BuildVertexGrid must have
// succeeded before.
void qnvGrindingIntersector::BuildTriangles()
{
    BuildBody();
    m_mapped.resize(2 * m_characteristic.size());
    BuildEnvelope(0, m_envelopeSteps, m_mapped.data());
}

double qnvGrindingIntersector::NormalVelocity(const qnvSweepVertex& v) const
{
    const double w = v.normal.Dot(ToolVelocity(v.position));
    // An exact zero would belong to neither side. As 1e-12 it counts as positive, so an edge with
    // a sign change has ends of strictly opposite sign, as FindCharacteristicPoint needs.
    return w == 0.0 ? 1e-12 : w;
}

// Finds the angles about the tool axis at which the stock can meet the tool, and how near to the
// axis that region comes. It overlaps the tool's box with the union of the stock's boxes seen from
// ten poses along the segment.
qnvGrindingIntersector::AngularRange qnvGrindingIntersector::ComputeAngularRange(const double (&toolBox)[6],
                                                                                 const double (&stockBox)[6]) const
{
    // The stock as the tool sees it along the segment, in the tool's own frame.
    double seen[6] = {kEmpty, kEmpty, kEmpty, -kEmpty, -kEmpty, -kEmpty};
    for (int i = 0; i <= 9; ++i)
    {
        const Pose pose = m_segment.Interpolate(i / 9.0);
        const double* m = pose.Matrix.m;
        // The transposed rotation together with t = -Rt p inverts the pose, taking stock
        // coordinates into the tool frame.
        const double Rt[9] = {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]};
        const Vector p = pose.Translation;
        const Vector t(-(Rt[0] * p.x + Rt[1] * p.y + Rt[2] * p.z), -(Rt[3] * p.x + Rt[4] * p.y + Rt[5] * p.z),
                       -(Rt[6] * p.x + Rt[7] * p.y + Rt[8] * p.z));
        double box[6];
        MapBox(Rt, t, stockBox, box);
        for (int k = 0; k < 3; ++k)
        {
            seen[k] = std::min(seen[k], box[k]);
            seen[k + 3] = std::max(seen[k + 3], box[k + 3]);
        }
    }
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k)
    {
        lo[k] = std::max(seen[k], toolBox[k]);
        hi[k] = std::min(seen[k + 3], toolBox[k + 3]);
        // A gap on one axis is enough to rule out contact; BuildVertexGrid then tests the span of
        // the returned range.
        if (hi[k] - lo[k] <= 1e-12)
            return AngularRange();
    }
    AngularRange range;
    // The tool axis passes through the region, so no angle and no inner radius can be left out.
    if (lo[0] <= 0.0 && lo[1] <= 0.0 && hi[0] >= 0.0 && hi[1] >= 0.0)
    {
        range.start = 0.0;
        range.end = 2.0 * misc::kPi;
        range.innerDistance = 0.0;
        return range;
    }
    double a[4] = {std::atan2(lo[1], lo[0]), std::atan2(lo[1], hi[0]), std::atan2(hi[1], hi[0]),
                   std::atan2(hi[1], lo[0])};
    for (double& v : a)
        if (v < 0.0)
            v += 2.0 * misc::kPi;
    std::sort(a, a + 4);
    // The rectangle covers what is left of the full turn after the widest gap between neighbouring
    // corner angles, the gap across zero included. Corners at 10, 20, 340 and 350 degrees have
    // their widest gap, 320, after 20, so the range is 340 to 380. The end may thus exceed a full
    // turn.
    int widest = 3;
    double gap = a[0] + 2.0 * misc::kPi - a[3];
    for (int k = 0; k < 3; ++k)
        if (a[k + 1] - a[k] > gap)
            gap = a[k + 1] - a[k], widest = k;
    range.start = a[(widest + 1) % 4];
    range.end = range.start + 2.0 * misc::kPi - gap;
    // Nearest point of the rectangle to the axis: a coordinate whose interval contains zero adds
    // no distance.
    const double dx = lo[0] > 0.0 ? lo[0] : (hi[0] < 0.0 ? hi[0] : 0.0);
    const double dy = lo[1] > 0.0 ? lo[1] : (hi[1] < 0.0 ? hi[1] : 0.0);
    range.innerDistance = std::sqrt(dx * dx + dy * dy);
    return range;
}

// Closes the profile into a loop and copies it about the z axis into m_grid, ring by ring with
// m_ringSize vertices each. The polyline must not be empty; it holds the radius in x and the
// height in y and starts at the lower end, which the caps and normals rely on. The positive number
// a counts the steps of a full turn. False means an empty angular range or too small a loop.
bool qnvGrindingIntersector::BuildVertexGrid(const Polyline& polyline, int a, const double (&stockBox)[6])
{
    double xmin = kEmpty, xmax = -kEmpty, ymin = kEmpty, ymax = -kEmpty;
    for (const ProfilePoint& p : polyline)
    {
        xmin = std::min(xmin, p.x), xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y), ymax = std::max(ymax, p.y);
    }
    const double toolBox[6] = {-xmax, -xmax, ymin, xmax, xmax, ymax};
    const AngularRange range = ComputeAngularRange(toolBox, stockBox);
    if (range.end - range.start <= 1e-12)
        return false;

    // The profile loop, clipped at the inner radius and closed by caps and the inner wall.
    const double e = 0.99 * range.innerDistance;
    std::vector<qnvSweepVertex>& loop = m_profile;
    loop.clear();
    const auto push = [&loop](double x, double y, const Vector& n)
    {
        qnvSweepVertex v;
        v.position = Vector(x, 0.0, y);
        v.normal = n;
        loop.push_back(v);
    };
    const Vector down(0, 0, -1), up(0, 0, 1), inward(-1, 0, 0);
    if (polyline.front().x > e)
    {
        push(e, polyline.front().y, down);
        push(polyline.front().x, polyline.front().y, down);
    }
    for (std::size_t k = 0; k + 1 < polyline.size(); ++k)
    {
        const ProfilePoint& p0 = polyline[k];
        const ProfilePoint& p1 = polyline[k + 1];
        if (p0.x == p1.x && p0.y == p1.y)
            continue;
        // The normal points away from the axis on an upward piece: (5, 0) to (5, 10) gives (1, 0,
        // 0).
        const Vector n = Normalized(Vector(p1.y - p0.y, 0.0, -(p1.x - p0.x)));
        const bool in0 = p0.x >= e, in1 = p1.x >= e;
        if (in0 && in1)
        {
            // Both ends get the normal of their own piece, so a sharp corner has two vertices at
            // one position. The cells between them have no area, but the normal turns across them
            // and the characteristic curve can run along the edge.
            push(p0.x, p0.y, n);
            push(p1.x, p1.y, n);
        }
        else if (in0 != in1)
        {
            // One end lies beyond e and the other does not, so the divisor is not zero. With e =
            // 2, (1, 0) to (5, 8) gives g = 0.25 and yc = 2.
            const double g = (e - p0.x) / (p1.x - p0.x);
            const double yc = p0.y + g * (p1.y - p0.y);
            if (in0)
            {
                push(p0.x, p0.y, n);
                push(e, yc, n);
            }
            else
            {
                push(e, yc, n);
                push(p1.x, p1.y, n);
            }
        }
    }
    if (polyline.back().x > e)
    {
        push(polyline.back().x, polyline.back().y, up);
        push(e, polyline.back().y, up);
    }
    if (loop.empty())
        return false;
    // Both loose ends lie at radius e, so a straight wall joins them; ends that already meet need
    // none.
    if (!SamePosition(loop.front().position, loop.back().position))
    {
        const Vector last = loop.back().position, first = loop.front().position;
        push(last.x, last.z, inward);
        push(first.x, first.z, inward);
    }
    // Repeating the first vertex lets the last strip of cells close the loop without an index that
    // wraps round.
    loop.push_back(loop.front());

    // Consecutive duplicates with nearly the same normal merge.
    std::size_t kept = 0;
    for (std::size_t k = 0; k < loop.size(); ++k)
    {
        // A dot product of 0.99 is about 8 degrees. Flatter joints become one vertex with a mean
        // normal, sharper ones keep both.
        if (kept > 0 && SamePosition(loop[kept - 1].position, loop[k].position) &&
            loop[kept - 1].normal.Dot(loop[k].normal) >= 0.99)
        {
            loop[kept - 1].normal = Normalized(loop[kept - 1].normal + loop[k].normal);
            continue;
        }
        loop[kept++] = loop[k];
    }
    loop.resize(kept);
    m_ringSize = static_cast<int>(kept);
    if (m_ringSize <= 2)
        return false;

    const double delta = 2.0 * misc::kPi / a;
    // The range is widened to whole steps. In steps of 10 degrees, 345 to 372 gives f = 34, G = 38
    // and S = 4; the cap at a keeps the grid from overlapping itself.
    const double f = std::floor(range.start / delta), G = std::ceil(range.end / delta);
    const int S = static_cast<int>(std::min(G - f, static_cast<double>(a)));
    m_grid.clear();
    if (S == a)
    {
        m_ringCount = a + 1;
        m_grid.reserve(static_cast<std::size_t>(m_ringCount) * kept);
        for (int i = 0; i < a; ++i)
            for (const qnvSweepVertex& v : loop)
                m_grid.push_back(Turned(v, (f + i) * delta));
        // The last ring copies the first instead of being turned by 2 pi, so rounding cannot open
        // a seam.
        for (std::size_t k = 0; k < kept; ++k)
            m_grid.push_back(m_grid[k]);
    }
    else
    {
        // S steps need S + 1 profile rings, and each open end adds a cap ring and an apex ring.
        m_ringCount = S + 5;
        m_grid.reserve(static_cast<std::size_t>(m_ringCount) * kept);
        const double a0 = f * delta, a1 = G * delta;
        const Vector c0(std::sin(a0), -std::cos(a0), 0.0), c1(-std::sin(a1), std::cos(a1), 0.0);
        double r = kEmpty, h = 0.0;
        for (const qnvSweepVertex& v : loop)
            r = std::min(r, v.position.x), h += v.position.z;
        h /= static_cast<double>(kept);
        // An apex ring repeats a single point, so the strip to the cap ring closes the open end as
        // a fan while the grid stays regular.
        const auto apex = [&](double angle, const Vector& n)
        {
            qnvSweepVertex v;
            v.position = Vector(r * std::cos(angle), r * std::sin(angle), h);
            v.normal = n;
            for (std::size_t k = 0; k < kept; ++k)
                m_grid.push_back(v);
        };
        // Repeats the positions of the neighbouring profile ring with the flat end normal, which
        // makes the rim a sharp edge with zero-width cells of its own.
        const auto capRing = [&](double angle, const Vector& n)
        {
            for (const qnvSweepVertex& v : loop)
            {
                qnvSweepVertex t = Turned(v, angle);
                t.normal = n;
                m_grid.push_back(t);
            }
        };
        apex(a0, c0);
        capRing(a0, c0);
        for (int i = 2; i <= S + 2; ++i)
            for (const qnvSweepVertex& v : loop)
                m_grid.push_back(Turned(v, (f + i - 2) * delta));
        capRing(a1, c1);
        apex(a1, c1);
    }
    // Has to follow the filling of the grid, because it needs final positions and normals.
    for (qnvSweepVertex& v : m_grid)
        v.normalVelocity = NormalVelocity(v);
    return true;
}

// Finds where the normal velocity vanishes between p and q by false position on the blended
// position and normal. The two velocities must have opposite signs.
qnvSweepVertex qnvGrindingIntersector::FindCharacteristicPoint(const qnvSweepVertex& p,
                                                               const qnvSweepVertex& q) const
{
    double sa = 0.0, wa = p.normalVelocity, sb = 1.0, wb = q.normalVelocity;
    qnvSweepVertex trial = p;
    for (int iteration = 0; iteration < 100; ++iteration)
    {
        // Secant step: velocities of -1 at 0 and 3 at 1 give s = 1 - 3 / 4 = 0.25.
        const double s = sb - wb * (sb - sa) / (wb - wa);
        trial.position = p.position * (1.0 - s) + q.position * s;
        trial.normal = Normalized(p.normal * (1.0 - s) + q.normal * s);
        const double w = trial.normal.Dot(ToolVelocity(trial.position));
        if (std::fabs(w) <= 1e-12)
            break;
        // If the sign changes between b and the new point, the bracket moves there. Otherwise the
        // far end stays and its value is scaled down, by 3 / 4 for wb = 3 and w = 1, so that it
        // does not hold back the next step.
        if (w * wb < 0.0)
            sa = sb, wa = wb;
        else
            wa = wa * wb / (wb + w);
        sb = s, wb = w;
        if (std::fabs(sb - sa) <= 1e-12)
            break;
    }
    trial.normalVelocity = 0.0;
    return trial;
}

// Moves the output pointer on without a bounds check, so the calls for a cell must add up to its
// entry in kCellTriangles.
void qnvGrindingIntersector::AddTriangle(const qnvSweepVertex& a, const qnvSweepVertex& b,
                                         const qnvSweepVertex& c, const Pose& pose, CellOutput& out)
{
    qnvSweepTriangle& t = *out.triangle++;
    const qnvSweepVertex* v[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k)
    {
        t.position[k] = TransformPoint(pose, v[k]->position);
        t.normal[k] = TransformDirection(pose, v[k]->normal);
    }
}

// Splits a cell along the zero line of the normal velocity. Positive corners go to the end pose,
// the others to the start pose. The roots on the line appear at both poses, and BuildEnvelope
// fills the gap between the two copies. The corners must already be turned to match case X.
void qnvGrindingIntersector::AddCell(const qnvSweepVertex* const (&c)[4], int X, CellOutput& out)
{
    const qnvSweepVertex& R = *c[0];
    const qnvSweepVertex& S = *c[1];
    const qnvSweepVertex& U = *c[2];
    const qnvSweepVertex& V = *c[3];
    const auto pose = [this](bool positive) -> const Pose& { return positive ? m_segment.end : m_segment.start; };
    const bool r = (X & 8) != 0, s = (X & 4) != 0, u = (X & 2) != 0, v = (X & 1) != 0;
    switch (X)
    {
    case 0:
    case 15:
        AddTriangle(R, S, U, pose(r), out);
        AddTriangle(R, U, V, pose(r), out);
        break;
    case 1:
    case 14:
    {
        const qnvSweepVertex aa = FindCharacteristicPoint(R, V), ab = FindCharacteristicPoint(U, V);
        // Reversing the piece when the signs are swapped keeps the positive side on the same hand
        // of the curve, here and in the other cases.
        if (X == 1)
            *out.piece++ = {ab, aa};
        else
            *out.piece++ = {aa, ab};
        AddTriangle(R, S, aa, pose(r), out);
        AddTriangle(aa, S, ab, pose(r), out);
        AddTriangle(ab, S, U, pose(r), out);
        AddTriangle(aa, ab, V, pose(v), out);
        break;
    }
    case 3:
    case 12:
    {
        const qnvSweepVertex aa = FindCharacteristicPoint(R, V), ab = FindCharacteristicPoint(S, U);
        if (X == 3)
            *out.piece++ = {ab, aa};
        else
            *out.piece++ = {aa, ab};
        AddTriangle(R, S, ab, pose(r), out);
        AddTriangle(R, ab, aa, pose(r), out);
        AddTriangle(aa, ab, U, pose(u), out);
        AddTriangle(aa, U, V, pose(u), out);
        break;
    }
    default: // the saddles 5 and 10
    {
        qnvSweepVertex roots[4];
        // Each root lies on the edge from corner m to the next, so corner m is cut off by its own
        // root and the one before it.
        for (int m = 0; m < 4; ++m)
            roots[m] = FindCharacteristicPoint(*c[m], *c[(m + 1) % 4]);
        const bool bits[4] = {r, s, u, v};
        for (int m = 0; m < 4; ++m)
            AddTriangle(*c[m], roots[m], roots[(m + 3) % 4], pose(bits[m]), out);
        Vector centre, normal;
        for (const qnvSweepVertex& root : roots)
            centre += root.position, normal += root.normal;
        centre = centre / 4.0;
        normal = Normalized(normal);
        const Vector velocity = Normalized(ToolVelocity(centre));
        bool centreBit;
        // The sign at the mean of the roots decides where the middle belongs. If it matches R, the
        // middle joins R and U, and the pieces cut off S and V; otherwise it joins S and V.
        if (velocity.Dot(normal) * R.normalVelocity > 0.0)
        {
            if (X == 5)
                {
                    *out.piece++ = {roots[0], roots[1]};
                    *out.piece++ = {roots[2], roots[3]};
                }
            else
                {
                    *out.piece++ = {roots[1], roots[0]};
                    *out.piece++ = {roots[3], roots[2]};
                }
            centreBit = r;
        }
        else
        {
            if (X == 5)
                {
                    *out.piece++ = {roots[2], roots[1]};
                    *out.piece++ = {roots[0], roots[3]};
                }
            else
                {
                    *out.piece++ = {roots[1], roots[2]};
                    *out.piece++ = {roots[3], roots[0]};
                }
            centreBit = s;
        }
        AddTriangle(roots[0], roots[1], roots[2], pose(centreBit), out);
        AddTriangle(roots[0], roots[2], roots[3], pose(centreBit), out);
        break;
    }
    }
}

// Packs the corner signs in the order in which BuildBodyCells lists the corners. SizeSurface uses
// the same code, which keeps the counts and the output in step.
int qnvGrindingIntersector::CellCode(int ring, int k) const
{
    const auto w = [this](int r, int j)
    { return m_grid[static_cast<std::size_t>(r) * static_cast<std::size_t>(m_ringSize) + j].normalVelocity > 0.0; };
    return (w(ring, k) ? 8 : 0) + (w(ring + 1, k) ? 4 : 0) + (w(ring + 1, k + 1) ? 2 : 0) + (w(ring, k + 1) ? 1 : 0);
}

void qnvGrindingIntersector::SizeSurface()
{
    // The sign codes give every cell's triangles and characteristic pieces
    // up front, so the cells and the envelope's steps can be built in any
    // order into their places.
    static constexpr std::uint8_t kCellTriangles[16] = {2, 4, 0, 4, 0, 6, 0, 0, 0, 0, 6, 0, 4, 0, 4, 2};
    // Both tables are indexed by the turned case and must equal what AddCell writes, or cells
    // would overwrite each other or leave holes. Case 5 writes four corner and two middle
    // triangles and two pieces: 6 and 2.
    static constexpr std::uint8_t kCellPieces[16] = {0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 2, 0, 1, 0, 1, 0};
    const int cells = GetCellCount();
    m_cellTriangles.resize(static_cast<std::size_t>(cells) + 1);
    m_cellPieces.resize(static_cast<std::size_t>(cells) + 1);
    std::size_t body = 0, pieces = 0;
    for (int k = 0; k + 1 < m_ringSize; ++k)
        for (int l = 0; l + 1 < m_ringCount; ++l)
        {
            // BuildBodyCells undoes this numbering with c / rings and c % rings, so the two must
            // change together.
            const std::size_t c = static_cast<std::size_t>(k) * static_cast<std::size_t>(m_ringCount - 1) + l;
            m_cellTriangles[c] = body;
            m_cellPieces[c] = pieces;
            const int X = kCase[CellCode(l, k)];
            body += kCellTriangles[X];
            pieces += kCellPieces[X];
        }
    m_cellTriangles[static_cast<std::size_t>(cells)] = body;
    m_cellPieces[static_cast<std::size_t>(cells)] = pieces;
    // One step per started degree of turn: 2.5 degrees give three steps, a straight segment gives
    // one.
    const std::size_t steps = static_cast<std::size_t>(std::max(0, m_segment.GetStepCount(misc::kPi / 180.0)));
    m_bodyTriangleCount = static_cast<int>(body);
    m_envelopeSteps = static_cast<int>(steps);
    m_triangles.clear();
    // Body triangles come first, then two per piece and step: 100 body triangles, 10 pieces and 3
    // steps make 160.
    m_triangles.resize(body + 2 * pieces * steps);
    m_characteristic.clear();
    m_characteristic.resize(pieces);
}

// Fills the cells from firstCell up to, but not including, endCell. Separate ranges write to
// separate places; SizeSurface must have run on the same grid.
void qnvGrindingIntersector::BuildBodyCells(int firstCell, int endCell)
{
    const auto at = [this](int ring, int k) -> const qnvSweepVertex&
    { return m_grid[static_cast<std::size_t>(ring) * static_cast<std::size_t>(m_ringSize) + k]; };
    const int rings = m_ringCount - 1;
    for (int c = firstCell; c < endCell; ++c)
    {
        const int k = c / rings, l = c % rings;
        CellOutput out{m_triangles.data() + m_cellTriangles[static_cast<std::size_t>(c)],
                       m_characteristic.data() + m_cellPieces[static_cast<std::size_t>(c)]};
        const qnvSweepVertex* corners[4] = {&at(l, k), &at(l + 1, k), &at(l + 1, k + 1), &at(l, k + 1)};
        const int W = CellCode(l, k);
        const int rot = kRotation[W];
        const qnvSweepVertex* const turned[4] = {corners[rot % 4], corners[(rot + 1) % 4], corners[(rot + 2) % 4],
                                                 corners[(rot + 3) % 4]};
        AddCell(turned, kCase[W], out);
    }
}

void qnvGrindingIntersector::BuildBody()
{
    SizeSurface();
    BuildBodyCells(0, GetCellCount());
}

// Needs the finished m_characteristic and 2 * count scratch entries that no other running range
// uses. One curve serves all steps because the motion, seen from the tool, has the same velocities
// along the whole segment.
void qnvGrindingIntersector::BuildEnvelope(int firstStep, int endStep, MappedEnd* scratch)
{
    // The envelope: the characteristic curve carried along the segment,
    // step k (1 .. n) from pose (k - 1) / n to pose k / n. Each step's end
    // pose is the next step's start: the mapped ends of the pieces are
    // carried over instead of mapped again.
    const int n = m_envelopeSteps;
    const std::size_t count = m_characteristic.size();
    if (firstStep >= endStep || count == 0)
        return;
    // A range starts from the same quotient as the one before it ends with, so they meet exactly.
    // The segment's own end poses match those of the body triangles.
    const Pose first = firstStep == 0 ? m_segment.start : m_segment.Interpolate(static_cast<double>(firstStep) / n);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& piece = m_characteristic[i];
        scratch[2 * i] = {TransformPoint(first, piece.first.position), TransformDirection(first, piece.first.normal)};
        scratch[2 * i + 1] = {TransformPoint(first, piece.second.position),
                              TransformDirection(first, piece.second.normal)};
    }
    qnvSweepTriangle* out = m_triangles.data() + m_bodyTriangleCount + 2 * count * static_cast<std::size_t>(firstStep);
    for (int k = firstStep + 1; k <= endStep; ++k)
    {
        const Pose current = k == n ? m_segment.end : m_segment.Interpolate(static_cast<double>(k) / n);
        for (std::size_t i = 0; i < count; ++i)
        {
            const auto& piece = m_characteristic[i];
            MappedEnd& a = scratch[2 * i];
            MappedEnd& b = scratch[2 * i + 1];
            const Vector A0 = a.position, B0 = b.position;
            const Vector A1 = TransformPoint(current, piece.first.position);
            const Vector B1 = TransformPoint(current, piece.second.position);
            Vector nA0 = a.normal, nB0 = b.normal;
            Vector nA1 = TransformDirection(current, piece.first.normal);
            Vector nB1 = TransformDirection(current, piece.second.normal);
            // Stored before the flip below, so a flip in this step does not carry over into the
            // next, which tests again.
            a = {A1, nA1};
            b = {B1, nB1};
            // Sweep direction cross edge is the winding normal of the two triangles. Where the
            // stored normal opposes it, the four normals flip together and the vertex order stays.
            if (WorldVelocity(A0).Cross(B0 - A0).Dot(nA0) < 0.0)
                nA0 = -nA0, nB0 = -nB0, nA1 = -nA1, nB1 = -nB1;
            *out++ = qnvSweepTriangle{{A0, A1, B1}, {nA0, nA1, nB1}};
            *out++ = qnvSweepTriangle{{A0, B1, B0}, {nA0, nB1, nB0}};
        }
    }
}
} // namespace Ardeval
