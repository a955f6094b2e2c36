/*
 * Splits a triangle mesh into a few boxes that together enclose less volume than one box around
 * the whole. Prepare picks a working frame and builds the octree, and it has to succeed before
 * Decompose, CastRay or IsInside can be used. Decompose then cuts boxes recursively, clipping the
 * triangles to each part and keeping a cut only if it saves enough volume, and finally merges
 * touching leaves where that costs little. Volumes steer both phases: a reference volume is handed
 * down the recursion, and the fill ratio sets how much a cut must save and how much a merge may
 * add. The search runs in the working frame, and the leaves are turned back into mesh axes before
 * merging.
 */
#include <qnArdevalCore/collision/TBtreeMeshDecomposition.h>

#include <Wm5ContMinBox3.h>
#include <Wm5ConvexHull3.h>
#include <Wm5IntrBox3Box3.h>
#include <Wm5Query.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <unordered_set>
#include <utility>

namespace Ardeval
{
namespace
{
// The float machine epsilon. It serves below as an absolute limit for volumes and plane distances,
// so its effect depends on the unit of the mesh.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kLargest = 3.4028235e38f;

template <typename Real> struct PointHash
{
    std::size_t operator()(const Wm5::Vector3<Real>& p) const
    {
        std::size_t h = 0;
        for (int k = 0; k < 3; ++k)
        {
            // +0 and -0 compare equal and must hash alike.
            const Real v = p[k] == Real(0) ? Real(0) : p[k];
            h = h * 1000003u ^ std::hash<Real>()(v);
        }
        return h;
    }
};

// Appends the corners without clearing the vector, so two boxes can be gathered in one. The bits
// of i pick the signs: i = 5 gives plus on axis 0, minus on axis 1 and plus on axis 2.
template <typename Real> void BoxCorners(const Wm5::Box3<Real>& b, std::vector<Wm5::Vector3<Real>>& out)
{
    for (int i = 0; i < 8; ++i)
    {
        const Real s0 = (i & 1) != 0 ? Real(1) : Real(-1);
        const Real s1 = (i & 2) != 0 ? Real(1) : Real(-1);
        const Real s2 = (i & 4) != 0 ? Real(1) : Real(-1);
        out.push_back(b.Center + b.Axis[0] * (s0 * b.Extent[0]) + b.Axis[1] * (s1 * b.Extent[1]) +
                      b.Axis[2] * (s2 * b.Extent[2]));
    }
}

// Below this many points the minimum box's search is cheap; the hull's
// corners are only sorted out for larger sets.
constexpr std::size_t kCornerFilterMinimum = 32;

// The points that are corners of their convex hull, in their given order.
// A part whose faces are grids of coplanar points keeps every grid point on
// its hull, and the minimum box's search over hull faces and triples of hull
// edges grows with their number, while the box depends on the corners alone.
// A hull vertex whose incident hull triangles lie in one or two planes, or
// are all slivers, sits inside a face or on an edge (within 1e-5 of the
// points' extent, above the hull's integer rounding) and is dropped.
// Empty when the hull is flat.
template <typename Real>
std::vector<Wm5::Vector3<Real>> HullCorners(const std::vector<Wm5::Vector3<Real>>& points)
{
    // The hull is built point by point and keeps every point that was outside
    // when added; in mesh order whole grid rows join before the face's far
    // corners, in a shuffled order few do.
    std::vector<std::size_t> order(points.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The fixed seed makes the shuffle, and with it the result, repeatable for the same points.
    // The loop below needs at least one point, since size() - 1 would wrap on an empty set; the
    // caller passes at least kCornerFilterMinimum.
    std::mt19937 random(1);
    for (std::size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[std::size_t(random() % (i + 1))]);
    std::vector<Wm5::Vector3<Real>> shuffled;
    shuffled.reserve(points.size());
    for (const std::size_t i : order)
        shuffled.push_back(points[i]);
    Wm5::ConvexHull3<Real> hull(int(shuffled.size()), shuffled.data(), Real(kEpsilon), false, Wm5::Query::QT_INT64);
    if (hull.GetDimension() != 3)
        return {};
    // Up to two different planes seen at one point; a third makes it a corner. On a cube, a point
    // inside a face meets one plane, a point on an edge two and a corner three.
    struct Planes
    {
        double normal[2][3];
        int count = 0;
        bool corner = false;
    };
    std::vector<Planes> planes(points.size());
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const Wm5::Vector3<Real>& p : points)
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], double(p[k]));
            hi[k] = std::max(hi[k], double(p[k]));
        }
    // Scales with the diagonal of the points' bounds: a diagonal of 200 gives 0.002.
    const double tolerance =
        1e-5 * std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                         (hi[2] - lo[2]) * (hi[2] - lo[2]));
    // Each triangle's unit normal and height over its longest edge; a sliver
    // whose corners are collinear within the tolerance has no plane to tell.
    const int* index = hull.GetIndices();
    const std::size_t count = std::size_t(hull.GetNumSimplices());
    std::vector<std::array<double, 3>> normals(count);
    std::vector<double> heights(count);
    for (std::size_t t = 0; t < count; ++t)
    {
        const int* corner = index + 3 * t;
        const Wm5::Vector3<Real>& a = shuffled[std::size_t(corner[0])];
        double e1[3], e2[3];
        for (int k = 0; k < 3; ++k)
        {
            e1[k] = double(shuffled[std::size_t(corner[1])][k]) - double(a[k]);
            e2[k] = double(shuffled[std::size_t(corner[2])][k]) - double(a[k]);
        }
        std::array<double, 3>& n = normals[t];
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        double longest = 0.0;
        for (int k = 0; k < 3; ++k)
            longest += (e2[k] - e1[k]) * (e2[k] - e1[k]);
        longest = std::max({longest, e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2],
                            e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]});
        // The cross product's length is twice the area, so dividing it by the longest edge gives
        // the height over that edge. For a 3-4-5 triangle that is 12 / 5 = 2.4.
        heights[t] = longest > 0.0 ? length / std::sqrt(longest) : 0.0;
        for (int k = 0; k < 3; ++k)
            n[std::size_t(k)] = heights[t] > tolerance ? n[std::size_t(k)] / length : 0.0;
    }
    // The fullest triangles first: a vertex's planes are taken from the best
    // determined of its triangles.
    std::vector<std::size_t> byHeight(count);
    for (std::size_t t = 0; t < count; ++t)
        byHeight[t] = t;
    std::sort(byHeight.begin(), byHeight.end(),
              [&heights](std::size_t l, std::size_t r) { return heights[l] > heights[r] || (heights[l] == heights[r] && l < r); });
    for (const std::size_t t : byHeight)
    {
        // The heights descend, so the first sliver ends the loop. The zero normals of slivers are
        // therefore never used as planes.
        if (!(heights[t] > tolerance))
            break;
        const int* corner = index + 3 * t;
        const std::array<double, 3>& n = normals[t];
        for (int c = 0; c < 3; ++c)
        {
            // Hull indices refer to the shuffled points, while the planes are kept by original
            // position; order translates between the two.
            Planes& v = planes[order[std::size_t(corner[c])]];
            if (v.corner)
                continue;
            // On a known plane when its corners lie within the tolerance of
            // it: rounding puts a turned grid a little off.
            const Wm5::Vector3<Real>& p = shuffled[std::size_t(corner[c])];
            bool known = false;
            for (int m = 0; m < v.count && !known; ++m)
            {
                const double* u = v.normal[m];
                known = true;
                for (int o = 0; o < 3 && known; ++o)
                {
                    const Wm5::Vector3<Real>& q = shuffled[std::size_t(corner[o])];
                    double d = 0.0;
                    for (int k = 0; k < 3; ++k)
                        d += u[k] * (double(q[k]) - double(p[k]));
                    // The triangle counts as part of a stored plane only if all three of its
                    // corners are near it, so a triangle that merely shares this vertex does not
                    // match.
                    known = std::fabs(d) <= tolerance;
                }
            }
            if (known)
                continue;
            if (v.count == 2)
                v.corner = true;
            else
                std::copy(n.begin(), n.end(), v.normal[v.count++]);
        }
    }
    std::vector<Wm5::Vector3<Real>> corners;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (planes[i].corner)
            corners.push_back(points[i]);
    return corners;
}

// Both inputs must be ascending. Decompose starts from an ascending list and ClipInto keeps the
// order, so this holds for the parts. A triangle cut by a split is in both lists and appears once
// in the union: {1, 4, 7} and {4, 9} give {1, 4, 7, 9}.
std::vector<std::int32_t> AscendingUnion(const std::vector<std::int32_t>& a, const std::vector<std::int32_t>& b)
{
    std::vector<std::int32_t> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}
} // namespace

// What lies on one side of a cut: triangle numbers, the corners of the clipped triangles, and the
// planes that still matter for cutting further. ClipInto fills these three; the box is set
// afterwards by the split methods.
template <typename Real> struct TBtreeMeshDecomposition<Real>::Part
{
    std::vector<std::int32_t> triangles;
    std::vector<Vector> points;
    std::vector<Plane> planes;
    Box box;
};

// A box of zero volume at the origin, the answer for an empty point set.
template <typename Real> typename TBtreeMeshDecomposition<Real>::Box TBtreeMeshDecomposition<Real>::DefaultBox()
{
    return Box(Vector::ZERO, Vector::UNIT_X, Vector::UNIT_Y, Vector::UNIT_Z, Real(0), Real(0), Real(0));
}

template <typename Real>
typename TBtreeMeshDecomposition<Real>::Box TBtreeMeshDecomposition<Real>::ComputeAlignedBox(
    const std::vector<Vector>& points)
{
    const Vector axes[3] = {Vector::UNIT_X, Vector::UNIT_Y, Vector::UNIT_Z};
    return ComputeBoxWithAxes(points, axes);
}

template <typename Real>
typename TBtreeMeshDecomposition<Real>::Box TBtreeMeshDecomposition<Real>::ComputeBoxWithAxes(
    const std::vector<Vector>& points, const Vector (&axes)[3])
{
    if (points.empty())
        return DefaultBox();
    Real lo[3] = {kLargest, kLargest, kLargest};
    Real hi[3] = {-kLargest, -kLargest, -kLargest};
    for (const Vector& p : points)
        for (int k = 0; k < 3; ++k)
        {
            const Real d = axes[k].Dot(p);
            lo[k] = std::min(lo[k], d);
            hi[k] = std::max(hi[k], d);
        }
    Box b;
    b.Center = Vector::ZERO;
    for (int k = 0; k < 3; ++k)
    {
        b.Axis[k] = axes[k];
        // Adding up the midpoints along each axis gives the centre only if the axes are
        // orthonormal, which callers have to ensure.
        b.Center += axes[k] * ((lo[k] + hi[k]) * Real(0.5));
        b.Extent[k] = (hi[k] - lo[k]) * Real(0.5);
    }
    return b;
}

template <typename Real>
typename TBtreeMeshDecomposition<Real>::Box TBtreeMeshDecomposition<Real>::ComputeMinimumBox(
    const std::vector<Vector>& points)
{
    if (points.empty())
        return DefaultBox();
    std::vector<Vector> distinct;
    distinct.reserve(points.size());
    std::unordered_set<Vector, PointHash<Real>> seen;
    seen.reserve(points.size());
    // Keeps the first occurrence of each point, so the order stays that of the input.
    for (const Vector& p : points)
        if (seen.insert(p).second)
            distinct.push_back(p);
    std::vector<Vector> corners;
    const std::vector<Vector>* searched = &distinct;
    if (distinct.size() >= kCornerFilterMinimum)
    {
        corners = HullCorners(distinct);
        // Fewer than four corners cannot span a volume, so in that case the search uses the full
        // set of distinct points.
        if (corners.size() >= 4)
            searched = &corners;
    }
    const Box b =
        Wm5::MinBox3<Real>(int(searched->size()), searched->data(), Real(kEpsilon), Wm5::Query::QT_INT64);
    // The axes are made right-handed by turning one round, which leaves the box itself unchanged.
    Vector axes[3] = {b.Axis[0], b.Axis[1], b.Axis[2]};
    if (axes[0].Cross(axes[1]).Dot(axes[2]) < Real(0))
        axes[1] = -axes[1];
    // The hull of nearly coplanar points can come back with extents that
    // miss some of them; the box along its axes over the points holds all.
    for (int k = 0; k < 3; ++k)
        for (int m = 0; m < 3; ++m)
            if (std::fabs(axes[k].Dot(axes[m]) - (k == m ? Real(1) : Real(0))) > Real(1e-4))
                return ComputeAlignedBox(distinct);
    return ComputeBoxWithAxes(distinct, axes);
}

template <typename Real>
typename TBtreeMeshDecomposition<Real>::Box TBtreeMeshDecomposition<Real>::MergeBoxes(const Box& a, const Box& b)
{
    // Axes count as parallel only when they agree in order and direction. Boxes with swapped or
    // reversed axes go through the minimum box of their 16 corners.
    bool parallel = true;
    for (int k = 0; k < 3; ++k)
        parallel = parallel && a.Axis[k].Dot(b.Axis[k]) > Real(1) - Real(kEpsilon);
    std::vector<Vector> corners;
    if (!parallel)
    {
        corners.reserve(16);
        BoxCorners(a, corners);
        BoxCorners(b, corners);
        return ComputeMinimumBox(corners);
    }
    Box m;
    m.Center = Vector::ZERO;
    for (int k = 0; k < 3; ++k)
    {
        const Vector& axis = a.Axis[k];
        const Real ca = a.Center.Dot(axis);
        const Real cb = b.Center.Dot(axis);
        // With shared axes the merge is an interval union per axis. Centres 0 and 3 with extents 1
        // and 1 span -1..4, which gives centre 1.5 and extent 2.5.
        const Real lo = std::min(ca - a.Extent[k], cb - b.Extent[k]);
        const Real hi = std::max(ca + a.Extent[k], cb + b.Extent[k]);
        m.Axis[k] = axis;
        m.Center += axis * ((lo + hi) * Real(0.5));
        m.Extent[k] = (hi - lo) * Real(0.5);
    }
    return m;
}

// Keeps the part of a convex polygon on the positive side of the plane, moved outwards by the
// tolerance. The result tells whether anything was cut off, so an empty or untouched polygon gives
// false, and a polygon that lies wholly outside becomes empty and gives true.
template <typename Real>
bool TBtreeMeshDecomposition<Real>::ClipPolygon(Polygon& polygon, const Plane& plane, Real tolerance)
{
    const std::size_t n = polygon.size();
    if (n == 0)
        return false;
    // Polygons of up to 16 corners avoid a heap allocation; this runs for each triangle and plane.
    Real s[16];
    std::vector<Real> heap;
    Real* sides = s;
    if (n > 16)
    {
        heap.resize(n);
        sides = heap.data();
    }
    std::size_t firstNegative = n;
    for (std::size_t i = 0; i < n; ++i)
    {
        sides[i] = plane.Normal.Dot(polygon[i]) - plane.Constant + tolerance;
        if (sides[i] < Real(0) && firstNegative == n)
            firstNegative = i;
    }
    if (firstNegative == n)
        return false;
    Polygon out;
    out.reserve(n + 1);
    std::size_t start = 0;
    std::size_t previous = n - 1;
    // If the edge from the last corner to the first does not cross the plane, the kept corners at
    // the front are copied in one go and the walk starts at the first one outside.
    if (sides[0] >= Real(0) && sides[n - 1] >= Real(0))
    {
        out.assign(polygon.begin(), polygon.begin() + std::ptrdiff_t(firstNegative));
        start = firstNegative;
        previous = firstNegative - 1;
    }
    for (std::size_t i = start; i < n; previous = i, ++i)
    {
        const Real sh = sides[previous];
        const Real si = sides[i];
        const Vector& ph = polygon[previous];
        const Vector& pi = polygon[i];
        // The crossing point divides the edge by the distances of its ends: with 3 inside and -1
        // outside it lies at 3/4 of the edge. A corner exactly on the plane is kept as it is and
        // adds no crossing point.
        if (sh > Real(0) && si < Real(0) && sh - si > Real(kEpsilon))
            out.push_back(ph + (pi - ph) * (sh / (sh - si)));
        else if (sh < Real(0) && si > Real(0) && si - sh > Real(kEpsilon))
            out.push_back(ph + (pi - ph) * (-sh / (si - sh)));
        if (si >= Real(0))
            out.push_back(pi);
    }
    polygon.swap(out);
    return true;
}

template <typename Real>
void TBtreeMeshDecomposition<Real>::Prepare(const std::vector<Vector>& points, const std::vector<std::uint32_t>& indices)
{
    // This return and the one for flat meshes leave before an octree is built, and without an
    // octree Decompose returns null.
    if (points.empty())
        return;
    // Bit 1 keeps the mesh box axis-aligned; bit 2 makes ChooseBoxes skip the minimum box of the
    // parts.
    m_mode = m_flags & 3;
    const Box aligned = ComputeAlignedBox(points);
    const Real alignedVolume = Volume(aligned);
    // A flat mesh has no volume to divide by.
    if (alignedVolume < Real(kEpsilon))
        return;
    const Box s = (m_mode & 1) != 0 ? aligned : ComputeMinimumBox(points);
    const Real ratio = Volume(s) / alignedVolume;
    // The two limits differ on purpose of use: a box at 0.8 of the aligned volume is reported as
    // mesh box, but the points are turned into its frame only below 0.7.
    m_meshBox = ratio < Real(0.9) ? s : aligned;
    m_points = points;
    if (ratio < Real(0.7))
    {
        m_frameOrigin = s.Center;
        for (int k = 0; k < 3; ++k)
            m_frameAxes[k] = s.Axis[k];
        for (Vector& p : m_points)
        {
            // In the new frame the box is centred at the origin and axis-aligned. The octree is
            // built from these turned points, so queries against it use the same frame.
            const Vector d = p - s.Center;
            p = Vector(d.Dot(s.Axis[0]), d.Dot(s.Axis[1]), d.Dot(s.Axis[2]));
        }
        m_workBox = Box(Vector::ZERO, Vector::UNIT_X, Vector::UNIT_Y, Vector::UNIT_Z, s.Extent[0], s.Extent[1],
                        s.Extent[2]);
    }
    else
    {
        m_workBox = aligned;
    }
    m_indices = indices;
    m_octree = TOctree<Real>::Build(m_points, m_indices, 4, Real(0));
}

template <typename Real>
typename TBtreeMeshDecomposition<Real>::Vector TBtreeMeshDecomposition<Real>::ToMesh(const Vector& p) const
{
    return m_frameOrigin + DirectionToMesh(p);
}

// Directions are only rotated; ToMesh adds the frame origin for points.
template <typename Real>
typename TBtreeMeshDecomposition<Real>::Vector TBtreeMeshDecomposition<Real>::DirectionToMesh(const Vector& d) const
{
    return m_frameAxes[0] * d[0] + m_frameAxes[1] * d[1] + m_frameAxes[2] * d[2];
}

template <typename Real>
std::shared_ptr<typename TBtreeMeshDecomposition<Real>::DecomposeResult> TBtreeMeshDecomposition<Real>::Decompose(
    Real fillRatio)
{
    if (!m_octree)
        return nullptr;
    // Held between 0.7 and 0.999, so a cut has to save at least a small share and need not save
    // more than 30 percent.
    m_fillRatio = fillRatio <= Real(0.7) ? Real(0.7) : (fillRatio >= Real(0.999) ? Real(0.999) : fillRatio);
    // Without an index list, each three consecutive points form a triangle.
    const std::size_t n = (m_indices.empty() ? m_points.size() : m_indices.size()) / 3;
    std::vector<std::int32_t> all(n);
    for (std::size_t t = 0; t < n; ++t)
        all[t] = std::int32_t(t);
    // The work box is both the box to split and the reference volume. A null result means that no
    // cut paid off, and then there is nothing to return.
    const std::shared_ptr<SplitDecomposition> root = DecomposeBox(all, {}, m_workBox, Volume(m_workBox), -1);
    if (!root)
        return nullptr;

    struct Leaf
    {
        Box box;
        std::vector<std::int32_t> triangles;
    };
    std::vector<Leaf> leaves;
    // Walks the tree without recursion. A child with a subtree is represented by that subtree's
    // leaves, and its own box is not used here. The raw pointers stay valid because root owns the
    // nodes.
    std::vector<const SplitDecomposition*> stack{root.get()};
    while (!stack.empty())
    {
        const SplitDecomposition* node = stack.back();
        stack.pop_back();
        for (const Child& child : node->children)
        {
            if (child.subtree)
            {
                stack.push_back(child.subtree.get());
                continue;
            }
            Leaf leaf;
            leaf.box.Center = ToMesh(child.box.Center);
            for (int k = 0; k < 3; ++k)
            {
                leaf.box.Axis[k] = DirectionToMesh(child.box.Axis[k]);
                leaf.box.Extent[k] = child.box.Extent[k];
            }
            leaf.triangles = child.triangles;
            leaves.push_back(std::move(leaf));
        }
    }

    // Greedy merges of touching leaves while the cheapest adds at most
    // (1 - fill ratio) of the running total.
    using Key = std::pair<std::size_t, std::size_t>;
    std::map<Key, Box> pairs;
    for (std::size_t i = 0; i < leaves.size(); ++i)
        for (std::size_t j = i + 1; j < leaves.size(); ++j)
        {
            // Copies enlarged by 5 percent are used for the contact test, so that boxes meeting at
            // a face, or nearly so, count as touching. The merged box is built from the real
            // sizes.
            Box a = leaves[i].box;
            Box b = leaves[j].box;
            for (int k = 0; k < 3; ++k)
            {
                a.Extent[k] *= Real(1.05);
                b.Extent[k] *= Real(1.05);
            }
            if (Wm5::IntrBox3Box3<Real>(a, b).Test())
                pairs.emplace(Key(i, j), MergeBoxes(leaves[i].box, leaves[j].box));
        }
    Real w = root->volume;
    for (;;)
    {
        Real cheapest = Real(kLargest);
        auto best = pairs.end();
        for (auto it = pairs.begin(); it != pairs.end(); ++it)
        {
            // The volume a merge would add; it is negative when the two leaves overlap enough.
            const Real cost =
                Volume(it->second) - Volume(leaves[it->first.first].box) - Volume(leaves[it->first.second].box);
            if (cost < cheapest)
            {
                cheapest = cost;
                best = it;
            }
        }
        // With fill ratio 0.9 and a total of 100, a merge that adds 5 gives 0.95 and goes ahead,
        // while one that adds 12 gives 0.88 and stops. When no pair is left, cheapest is still
        // kLargest, which ends the loop before best is dereferenced.
        if (m_fillRatio > (w - cheapest) / w)
            break;
        const std::size_t v = best->first.first;
        const std::size_t u = best->first.second;
        leaves[v].box = best->second;
        leaves[v].triangles = AscendingUnion(leaves[v].triangles, leaves[u].triangles);
        // The absorbed leaf is emptied but keeps its place, because the pair keys are leaf
        // positions. Emptied leaves are removed after the loop.
        leaves[u].triangles.clear();
        std::map<Key, Box> rekeyed;
        for (auto& entry : pairs)
        {
            Key key = entry.first;
            if (key == Key(v, u))
                continue;
            // Pairs of the absorbed leaf pass to the surviving one, smaller index first: with v =
            // 1 and u = 4, (2, 4) becomes (1, 2). Should that key exist already, it does not
            // matter which box is stored, since boxes of pairs with v are computed anew below.
            if (key.first == u)
                key = Key(std::min(v, key.second), std::max(v, key.second));
            else if (key.second == u)
                key = Key(std::min(v, key.first), std::max(v, key.first));
            rekeyed[key] = entry.second;
        }
        for (auto& entry : rekeyed)
            if (entry.first.first == v || entry.first.second == v)
            {
                const std::size_t other = entry.first.first == v ? entry.first.second : entry.first.first;
                entry.second = MergeBoxes(leaves[v].box, leaves[other].box);
            }
        pairs.swap(rekeyed);
        w += cheapest;
    }

    leaves.erase(std::remove_if(leaves.begin(), leaves.end(), [](const Leaf& l) { return l.triangles.empty(); }),
                 leaves.end());
    // A single leaf is no decomposition, so the caller gets null, as when no cut was found.
    if (leaves.size() == 1)
        return nullptr;
    auto result = std::make_shared<DecomposeResult>();
    result->box = m_meshBox;
    for (const Leaf& leaf : leaves)
    {
        // Each box refers to a range of the shared triangle list. Triangles that cross a cut are
        // listed for both boxes, so the ranges can add up to more than the mesh has.
        DecompositionBox entry;
        entry.box = leaf.box;
        entry.first = std::int32_t(result->triangles.size());
        entry.count = std::int32_t(leaf.triangles.size());
        result->triangles.insert(result->triangles.end(), leaf.triangles.begin(), leaf.triangles.end());
        result->boxes.push_back(entry);
    }
    return result;
}

// Clips the original mesh triangles again, first by the new planes and then by those inherited
// from earlier cuts, and keeps the triangles of which something remains. Their numbers stay in
// ascending order, which AscendingUnion relies on.
template <typename Real>
void TBtreeMeshDecomposition<Real>::ClipInto(const std::vector<std::int32_t>& triangles,
                                             const std::vector<Plane>& planes, const std::vector<Plane>& newPlanes,
                                             Part& part) const
{
    std::vector<char> marked(planes.size(), 0);
    Polygon polygon;
    for (const std::int32_t t : triangles)
    {
        Vector c[3];
        TOctree<Real>::TriangleCorners(m_points, m_indices, std::size_t(t), c);
        polygon.assign(c, c + 3);
        for (const Plane& plane : newPlanes)
            ClipPolygon(polygon, plane, Real(kEpsilon));
        if (polygon.empty())
            continue;
        for (std::size_t p = 0; p < planes.size(); ++p)
        {
            if (!ClipPolygon(polygon, planes[p], Real(kEpsilon)))
                continue;
            if (polygon.empty())
                break;
            // Marks planes that trim a surviving triangle. An inherited plane without a mark
            // cannot trim anything in this part, so it is dropped and deeper cuts have fewer
            // planes to test. New planes are passed on in any case.
            marked[p] = 1;
        }
        if (polygon.empty())
            continue;
        part.triangles.push_back(t);
        part.points.insert(part.points.end(), polygon.begin(), polygon.end());
    }
    part.planes = newPlanes;
    for (std::size_t p = 0; p < planes.size(); ++p)
        if (marked[p] != 0)
            part.planes.push_back(planes[p]);
}

template <typename Real>
void TBtreeMeshDecomposition<Real>::ChooseBoxes(const Part& part, Box& nodeBox, Box& recursionBox) const
{
    const Box minimum = (m_mode & 2) != 0 ? part.box : ComputeMinimumBox(part.points);
    // The callers have rejected parts with a volume below kEpsilon, so the division is sound. At q
    // = 0.8 the node reports the minimum box while the recursion goes on with the parent's axes;
    // below 0.7 the recursion turns as well.
    const Real q = Volume(minimum) / Volume(part.box);
    nodeBox = q < Real(0.9) ? minimum : part.box;
    recursionBox = q < Real(0.7) ? minimum : part.box;
}

template <typename Real>
std::shared_ptr<typename TBtreeMeshDecomposition<Real>::SplitDecomposition> TBtreeMeshDecomposition<Real>::SplitInTwo(
    const std::vector<std::int32_t>& triangles, const std::vector<Plane>& planes, const Box& box, Real a, int k,
    Real f, bool forced)
{
    const Real y = Volume(box);
    const Vector& axis = box.Axis[k];
    // f runs from 0 at the lower face to 1 at the upper one: f = 0.25 with extent 4 puts the cut 2
    // below the centre.
    const Vector p = box.Center + axis * ((Real(2) * f - Real(1)) * box.Extent[k]);
    Part parts[2];
    // ClipPolygon keeps the positive side, so the reversed normal yields the lower part and the
    // plain one the upper part.
    ClipInto(triangles, planes, {Plane(-axis, -axis.Dot(p))}, parts[0]);
    ClipInto(triangles, planes, {Plane(axis, axis.Dot(p))}, parts[1]);
    for (Part& part : parts)
    {
        if (part.triangles.empty())
            return nullptr;
        part.box = ComputeBoxWithAxes(part.points, box.Axis);
        if (Volume(part.box) < Real(kEpsilon))
            return nullptr;
    }
    // Here a is the volume of the whole decomposition around this box, so the quotient is the
    // share left after the cut. With a = 100, box volume 40 and parts of 15 each it is 0.9, which
    // passes for a fill ratio of 0.95. A forced cut is not tested here, because DecomposeBox
    // judges it with its whole subtree.
    if (!forced && (a - y + Volume(parts[0].box) + Volume(parts[1].box)) / a > m_fillRatio)
        return nullptr;
    Box nodeBoxes[2];
    Box recursionBoxes[2];
    for (int s = 0; s < 2; ++s)
        ChooseBoxes(parts[s], nodeBoxes[s], recursionBoxes[s]);
    const Real reference = Volume(recursionBoxes[0]) + Volume(recursionBoxes[1]) + (a - y);
    auto node = std::make_shared<SplitDecomposition>();
    for (int s = 0; s < 2; ++s)
    {
        Child& child = node->children[s];
        // The axis is handed on after a forced cut, so that a further forced cut takes the next
        // axis instead of the longest. The triangles may be moved into the child only after this
        // call has read them.
        child.subtree = DecomposeBox(parts[s].triangles, parts[s].planes, recursionBoxes[s], reference, forced ? k : -1);
        child.box = nodeBoxes[s];
        child.triangles = std::move(parts[s].triangles);
        node->volume += child.subtree ? child.subtree->volume : Volume(child.box);
    }
    return node;
}

template <typename Real>
std::shared_ptr<typename TBtreeMeshDecomposition<Real>::SplitDecomposition>
TBtreeMeshDecomposition<Real>::SplitInThree(const std::vector<std::int32_t>& triangles,
                                            const std::vector<Plane>& planes, const Box& box, Real a, int k,
                                            Real from, Real to)
{
    const Real c = Volume(box);
    const Vector& axis = box.Axis[k];
    const Vector pf = box.Center + axis * ((Real(2) * from - Real(1)) * box.Extent[k]);
    const Vector pt = box.Center + axis * ((Real(2) * to - Real(1)) * box.Extent[k]);
    Part parts[3];
    ClipInto(triangles, planes, {Plane(-axis, -axis.Dot(pf))}, parts[0]);
    if (parts[0].triangles.empty())
        return nullptr;
    ClipInto(triangles, planes, {Plane(axis, axis.Dot(pf)), Plane(-axis, -axis.Dot(pt))}, parts[1]);
    if (parts[1].triangles.empty())
        return nullptr;
    ClipInto(triangles, planes, {Plane(axis, axis.Dot(pt))}, parts[2]);
    if (parts[2].triangles.empty())
        return nullptr;
    for (Part& part : parts)
    {
        part.box = ComputeBoxWithAxes(part.points, box.Axis);
        if (Volume(part.box) < Real(kEpsilon))
            return nullptr;
    }
    std::vector<Vector> corners;
    corners.reserve(16);
    BoxCorners(parts[0].box, corners);
    BoxCorners(parts[1].box, corners);
    const Box lowerMiddle = ComputeBoxWithAxes(corners, box.Axis);
    // Each of the two cuts must pay off by itself: lower and middle part are compared with one box
    // around both, on top of the volume outside that slab. With a = c = 100 and to = 0.6 that rest
    // is 40; parts of 10 and 20 against a joint box of 55 give 70 / 95, about 0.74.
    const Real k1 = a - c * to;
    if ((k1 + Volume(parts[0].box) + Volume(parts[1].box)) / (k1 + Volume(lowerMiddle)) > m_fillRatio)
        return nullptr;
    corners.clear();
    BoxCorners(parts[1].box, corners);
    BoxCorners(parts[2].box, corners);
    const Box middleUpper = ComputeBoxWithAxes(corners, box.Axis);
    const Real k2 = a - c * (Real(1) - from);
    if ((k2 + Volume(parts[2].box) + Volume(parts[1].box)) / (k2 + Volume(middleUpper)) > m_fillRatio)
        return nullptr;
    Box nodeBoxes[3];
    Box recursionBoxes[3];
    for (int s = 0; s < 3; ++s)
        ChooseBoxes(parts[s], nodeBoxes[s], recursionBoxes[s]);
    const Real reference =
        Volume(recursionBoxes[0]) + Volume(recursionBoxes[1]) + Volume(recursionBoxes[2]) + (a - c);
    std::shared_ptr<SplitDecomposition> subtrees[3];
    for (int s = 0; s < 3; ++s)
        subtrees[s] = DecomposeBox(parts[s].triangles, parts[s].planes, recursionBoxes[s], reference, -1);
    const auto volumeOf = [&](int s) { return subtrees[s] ? subtrees[s]->volume : Volume(nodeBoxes[s]); };

    // Nodes have two children, so the three parts are nested: the outer node holds lower plus
    // middle and the upper part, the inner one the lower and the middle part. The inner node
    // copies its triangle lists because the union below still reads them.
    auto inner = std::make_shared<SplitDecomposition>();
    inner->children[0] = Child{nodeBoxes[0], parts[0].triangles, subtrees[0]};
    inner->children[1] = Child{nodeBoxes[1], parts[1].triangles, subtrees[1]};
    inner->volume = volumeOf(0) + volumeOf(1);
    auto outer = std::make_shared<SplitDecomposition>();
    outer->children[0] = Child{lowerMiddle, AscendingUnion(parts[0].triangles, parts[1].triangles), inner};
    outer->children[1] = Child{nodeBoxes[2], std::move(parts[2].triangles), subtrees[2]};
    outer->volume = volumeOf(2) + inner->volume;
    return outer;
}

// Returns null when the box should stay whole. The proposed cuts are tried in order and the first
// that saves enough is taken; failing that, a large box with an empty centre gets one forced cut,
// which may pay off only through the cuts that follow it.
template <typename Real>
std::shared_ptr<typename TBtreeMeshDecomposition<Real>::SplitDecomposition>
TBtreeMeshDecomposition<Real>::DecomposeBox(const std::vector<std::int32_t>& triangles,
                                            const std::vector<Plane>& planes, const Box& box, Real a,
                                            int previousAxis)
{
    const Real c = Volume(box);
    if (c < Real(kEpsilon))
        return nullptr;
    if (const auto found = FindSplit(triangles, box, -1))
        for (std::int32_t i = 0; i < found->count; ++i)
        {
            const SplitCandidate& s = found->candidates[i];
            // Equal positions mean one cut, different ones a middle slab between two cuts.
            auto r = s.from == s.to ? SplitInTwo(triangles, planes, box, a, s.axis, s.from, false)
                                    : SplitInThree(triangles, planes, box, a, s.axis, s.from, s.to);
            if (r)
                return r;
        }
    // A forced cut is tried only if the box holds more than half of the reference volume and its
    // centre lies outside the mesh.
    if (!(c / a > Real(0.5)) || IsInside(box.Center))
        return nullptr;
    const Real* e = box.Extent;
    int axis;
    if (previousAxis < 0)
        axis = e[0] > e[1] && e[0] > e[2] ? 0 : (e[1] > e[2] ? 1 : 2);
    else
        axis = (previousAxis + 1) % 3;
    Real g = Real(0.5);
    for (int i = 0; i < 2; ++i)
    {
        // Looks at four columns along the axis, each half as wide in both other directions and
        // shifted to one side in one of them. For axis 0 they are shifted along axis 2, then along
        // axis 1. A narrower column can show a cut position that the full box hides.
        const int l = (axis + 2 - i) % 3;
        const int m = (axis + 1 + i) % 3;
        for (const Real s : {Real(-1), Real(1)})
        {
            Box quarter = box;
            quarter.Center += box.Axis[l] * (s * e[l] * Real(0.5));
            quarter.Extent[l] *= Real(0.5);
            quarter.Extent[m] *= Real(0.5);
            const auto found = FindSplit(triangles, quarter, axis);
            if (!found)
                continue;
            for (std::int32_t q = 0; q < found->count; ++q)
            {
                const SplitCandidate& candidate = found->candidates[q];
                // The position farthest from the middle wins: 0.4 and 0.8 leave g at 0.8. Without
                // any candidate the box is halved.
                if (std::fabs(Real(0.5) - candidate.from) > std::fabs(Real(0.5) - g))
                    g = candidate.from;
                if (std::fabs(Real(0.5) - candidate.to) > std::fabs(Real(0.5) - g))
                    g = candidate.to;
            }
        }
    }
    auto r = SplitInTwo(triangles, planes, box, a, axis, g, true);
    // The forced cut counts with everything gained below it. With a = 100, c = 60 and a subtree
    // volume of 45, the share is 0.85, which is kept for a fill ratio of 0.9.
    if (r && m_fillRatio > (a - c + r->volume) / a)
        return r;
    return nullptr;
}

// The ray has to be given in the working frame, since it is tested against the possibly turned
// points, and Prepare must have built the octree.
template <typename Real>
typename TOctree<Real>::RayCast TBtreeMeshDecomposition<Real>::CastRay(const Wm5::Ray3<Real>& ray,
                                                                      Real maxDistance) const
{
    return m_octree->CastRay(ray, m_points, m_indices, maxDistance);
}

template <typename Real> bool TBtreeMeshDecomposition<Real>::IsInside(const Vector& point) const
{
    return m_octree->IsInside(point, m_points, m_indices);
}

// The member templates are defined in this source file, so another Real type needs its own
// instantiation here before it can be linked.
template class TBtreeMeshDecomposition<float>;
} // namespace Ardeval
