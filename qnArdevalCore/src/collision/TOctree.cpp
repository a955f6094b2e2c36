/*
 * Sorts triangles into a sparse octree and answers nearest-hit and inside queries on it. Build
 * sends each triangle down from the root through Insert, which records leaf and triangle pairs;
 * these are then sorted into one shared array in which a leaf owns a contiguous range, and the
 * leaf boxes are refitted. The tree keeps triangle numbers but no corners, so queries must be
 * given the same points and indices as Build. CastRay rests on FindFirstHit, and IsInside takes a
 * vote over several CastRay calls.
 */
#include <qnArdevalCore/collision/TOctree.h>

#include <Wm5ContBox3.h>
#include <Wm5IntrRay3Box3.h>
#include <Wm5IntrRay3Triangle3.h>
#include <Wm5IntrTriangle3Box3.h>
#include <Wm5Triangle3.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>

namespace Ardeval
{
namespace
{
constexpr float kOctreeEpsilon = 1.1920929e-7f;

template <typename Real> Wm5::Box3<Real> CellAsBox(const typename TOctree<Real>::AlignedBox& cell, Real scale)
{
    const Wm5::Vector3<Real> centre = (cell.min + cell.max) * Real(0.5);
    const Wm5::Vector3<Real> half = (cell.max - cell.min) * Real(0.5);
    return Wm5::Box3<Real>(centre, Wm5::Vector3<Real>::UNIT_X, Wm5::Vector3<Real>::UNIT_Y,
                           Wm5::Vector3<Real>::UNIT_Z, half[0] * scale, half[1] * scale, half[2] * scale);
}

// Bit 4 of the child number picks the upper half in x, bit 2 in y and bit 1 in z, so child 5 is
// upper x, lower y, upper z. Cells are not stored in the nodes: Insert and FindFirstHit both
// derive them from the child number here, so the numbering must stay common to both.
template <typename Real>
typename TOctree<Real>::AlignedBox ChildCell(const typename TOctree<Real>::AlignedBox& cell, int child)
{
    const Wm5::Vector3<Real> centre = (cell.min + cell.max) * Real(0.5);
    typename TOctree<Real>::AlignedBox c = cell;
    const int bits[3] = {child & 4, child & 2, child & 1};
    for (int k = 0; k < 3; ++k)
    {
        if (bits[k] != 0)
            c.min[k] = centre[k];
        else
            c.max[k] = centre[k];
    }
    return c;
}

// The part of a triangle inside a box: up to nine corners, three from the
// triangle's edges and six from the box's faces. Wild Magic's triangle-box
// Find keeps seven and writes past them when the polygon has more.
constexpr int kMaxClipCorners = 9;

// Cuts the polygon by the box's six planes in turn, each pass reading one buffer and writing the
// other. Six swaps bring a surviving polygon back into out. The return value is the corner count,
// 0 when a plane leaves nothing.
template <typename Real>
int ClipTriangleToBox(const Wm5::Triangle3<Real>& triangle, const Wm5::Box3<Real>& box,
                      Wm5::Vector3<Real> (&out)[kMaxClipCorners])
{
    Wm5::Vector3<Real> buffer[kMaxClipCorners];
    Wm5::Vector3<Real>* from = out;
    Wm5::Vector3<Real>* to = buffer;
    int count = 3;
    for (int k = 0; k < 3; ++k)
        from[k] = triangle.V[k];
    for (int axis = 0; axis < 3 && count > 0; ++axis)
        for (const Real side : {Real(1), Real(-1)})
        {
            // Inside where extent - side * axis . (p - centre) >= 0.
            const auto distance = [&](const Wm5::Vector3<Real>& p) {
                return box.Extent[axis] - side * box.Axis[axis].Dot(p - box.Center);
            };
            int kept = 0;
            for (int k = 0; k < count; ++k)
            {
                const Wm5::Vector3<Real>& a = from[k];
                const Wm5::Vector3<Real>& b = from[(k + 1) % count];
                const Real da = distance(a);
                const Real db = distance(b);
                if (da >= Real(0) && kept < kMaxClipCorners)
                    to[kept++] = a;
                // An edge that changes sides adds the point where it crosses the plane. With da =
                // 1 and db = -3 the fraction is 1 / (1 + 3) = 0.25 of the way from a to b. The
                // signs differ here, so the divisor is not zero.
                if (((da >= Real(0)) != (db >= Real(0))) && kept < kMaxClipCorners)
                    to[kept++] = a + (b - a) * (da / (da - db));
            }
            count = kept;
            std::swap(from, to);
            if (count == 0)
                break;
        }
    if (from != out)
        for (int k = 0; k < count; ++k)
            out[k] = from[k];
    return count;
}

template <typename Real> Real OctreeVolume(const Wm5::Box3<Real>& b)
{
    return Real(8) * b.Extent[0] * b.Extent[1] * b.Extent[2];
}
} // namespace

template <typename Real>
typename TOctree<Real>::Vector TOctree<Real>::TriangleNormal(const Vector& c0, const Vector& c1, const Vector& c2)
{
    // The normal's side follows the corner order. Normalize turns a cross product no longer than
    // the tolerance into the zero vector, so a degenerate triangle gets no margin shift in Build
    // and a cosine of 0 in CastRay.
    Vector n = (c1 - c0).Cross(c2 - c0);
    n.Normalize(Real(1e-6));
    return n;
}

// An empty index list means that the points themselves come in threes: triangle 2 is then points
// 6, 7 and 8.
template <typename Real>
void TOctree<Real>::TriangleCorners(const std::vector<Vector>& points, const std::vector<std::uint32_t>& indices,
                                    std::size_t triangle, Vector (&corners)[3])
{
    for (std::size_t k = 0; k < 3; ++k)
        corners[k] = indices.empty() ? points[3 * triangle + k] : points[indices[3 * triangle + k]];
}

// What one triangle carries down the recursion: its bounds for the cheap rejection, its corners
// for the exact tests, and a pointer to the pair list, which belongs to Build and must outlive the
// Insert calls.
template <typename Real> struct TOctree<Real>::Insertion
{
    std::int32_t triangle;
    AlignedBox box;
    Wm5::Triangle3<Real> corners;
    std::vector<std::pair<std::int32_t, std::int32_t>>* pairs;
};

// Returns null when there are no points or the depth comes out at zero or less, for instance when
// the whole mesh fits into one cell of the minimum size.
template <typename Real>
std::shared_ptr<TOctree<Real>> TOctree<Real>::Build(const std::vector<Vector>& points,
                                                    const std::vector<std::uint32_t>& indices, int depth,
                                                    Real minimumCellSize)
{
    if (points.empty())
        return nullptr;
    AlignedBox all{points[0], points[0]};
    for (const Vector& p : points)
        for (int k = 0; k < 3; ++k)
        {
            all.min[k] = std::min(all.min[k], p[k]);
            all.max[k] = std::max(all.max[k], p[k]);
        }
    const Real m = std::max({all.max[0] - all.min[0], all.max[1] - all.min[1], all.max[2] - all.min[2]});
    Real cellSize = m / std::ldexp(Real(1), depth);
    // The minimum cell size overrules the requested depth. For an extent of 10, depth 4 would give
    // cells of 0.625; with a minimum of 1 the cell size becomes 1 and the depth ceil(log2(10)) =
    // 4, so the root has a side of 16.
    if (minimumCellSize > cellSize)
    {
        cellSize = minimumCellSize;
        const Real ratio = m / minimumCellSize;
        depth = ratio > Real(0) ? int(std::ceil(std::log(ratio) / std::log(Real(2)))) : 0;
    }
    if (depth <= 0)
        return nullptr;

    auto tree = std::make_shared<TOctree>();
    tree->m_depth = depth;
    tree->m_cellSize = cellSize;
    // Cells are tested slightly enlarged, so that a triangle lying on a face between two cells is
    // registered in both in spite of rounding.
    tree->m_margin = std::max(cellSize * Real(0.001), Real(kOctreeEpsilon));
    const Vector centre = (all.min + all.max) * Real(0.5);
    // The root is a cube around the middle of the points with a side of 2^depth cells, so that
    // halving it depth times ends exactly at the cell size. It may be larger than the mesh.
    const Real half = std::ldexp(Real(1), depth) * cellSize * Real(0.5);
    tree->m_root = AlignedBox{centre - Vector(half, half, half), centre + Vector(half, half, half)};
    // Space is reserved up to depth 8 only, as the estimate grows eightfold per level; deeper
    // trees grow as they are filled. Depth 3 reserves 64 nodes and 128 leaves.
    if (3 * depth - 3 < 24)
    {
        tree->m_nodes.reserve(std::size_t(1) << (3 * depth - 3));
        tree->m_leaves.reserve((std::size_t(1) << (3 * depth)) / 4);
    }
    // Node 0 is the root and is nobody's child, so 0 in a child slot can mean empty. A positive
    // slot is a node index, a negative one the complement of a leaf index.
    tree->m_nodes.push_back(Node{});

    std::vector<std::pair<std::int32_t, std::int32_t>> pairs; // leaf, triangle
    const std::size_t count = (indices.empty() ? points.size() : indices.size()) / 3;
    for (std::size_t t = 0; t < count; ++t)
    {
        Vector c[3];
        TriangleCorners(points, indices, t, c);
        Insertion insertion;
        insertion.triangle = std::int32_t(t);
        insertion.corners = Wm5::Triangle3<Real>(c[0], c[1], c[2]);
        insertion.pairs = &pairs;
        for (int k = 0; k < 3; ++k)
        {
            insertion.box.min[k] = std::min({c[0][k], c[1][k], c[2][k]});
            insertion.box.max[k] = std::max({c[0][k], c[1][k], c[2][k]});
        }
        tree->Insert(0, tree->m_root, insertion, 1, true);
    }

    // Grouping by leaf makes each leaf's triangles contiguous, and the stable sort keeps them in
    // ascending order within it. Pairs (1,0), (0,0), (1,2) become the list 0, 0, 2: leaf 0 has
    // first 0 and count 1, leaf 1 has first 1 and count 2.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    tree->m_triangles.reserve(pairs.size());
    for (std::size_t p = 0; p < pairs.size(); ++p)
    {
        Leaf& leaf = tree->m_leaves[std::size_t(pairs[p].first)];
        if (p == 0 || pairs[p - 1].first != pairs[p].first)
        {
            leaf.first = std::int32_t(tree->m_triangles.size());
            leaf.count = 0;
        }
        ++leaf.count;
        tree->m_triangles.push_back(pairs[p].second);
    }

    // Refit every leaf around its clipped surface and the surface moved by
    // the margin against its normal.
    std::vector<Vector> collected;
    for (Leaf& leaf : tree->m_leaves)
    {
        collected.clear();
        for (std::int32_t k = 0; k < leaf.count; ++k)
        {
            Vector c[3];
            TriangleCorners(points, indices, std::size_t(tree->m_triangles[std::size_t(leaf.first + k)]), c);
            const Wm5::Triangle3<Real> triangle(c[0], c[1], c[2]);
            Vector clipped[kMaxClipCorners];
            const int quantity = ClipTriangleToBox(triangle, leaf.box, clipped);
            const Vector n = TriangleNormal(c[0], c[1], c[2]);
            for (int q = 0; q < quantity; ++q)
            {
                collected.push_back(clipped[q]);
                // The shifted copy gives a flat piece of surface some thickness, so that the
                // fitted box does not collapse to a plane.
                collected.push_back(clipped[q] - n * tree->m_margin);
            }
        }
        // With no clipped corners the leaf keeps the enlarged cell it got in Insert.
        if (collected.empty())
            continue;
        const Box aligned = Wm5::ContAlignedBox(int(collected.size()), collected.data());
        const Box fitted = Wm5::ContOrientedBox(int(collected.size()), collected.data());
        // The oriented box must save more than a tenth of the volume to be chosen: against an
        // aligned volume of 10, a fitted 8.9 wins and 9.5 loses.
        leaf.box = Real(0.9) * OctreeVolume(aligned) > OctreeVolume(fitted) ? fitted : aligned;
    }
    return tree;
}

// Adds the triangle to the children it reaches. While contained is true the triangle's bounds lie
// strictly inside the cell, so the exact tests can be skipped.
template <typename Real>
void TOctree<Real>::Insert(std::int32_t node, const AlignedBox& cell, Insertion& insertion, int level, bool contained)
{
    const AlignedBox& t = insertion.box;
    for (int i = 0; i < 8; ++i)
    {
        const AlignedBox child = ChildCell<Real>(cell, i);
        AlignedBox grown = child;
        bool misses = false;
        for (int k = 0; k < 3; ++k)
        {
            grown.min[k] -= m_margin;
            grown.max[k] += m_margin;
            misses = misses || t.min[k] > grown.max[k] || grown.min[k] > t.max[k];
        }
        if (misses)
            continue;
        // If the bounds lie strictly inside this child, no sibling needs a visit and the loop ends
        // below. In a cell from 0 to 8, bounds of 1 to 3 on every axis stay in child 0, while 3 to
        // 5 straddle the middle and need the exact tests.
        if (contained)
            for (int k = 0; k < 3; ++k)
                contained = contained && t.min[k] > child.min[k] && t.max[k] < child.max[k];
        const Box grownBox = CellAsBox<Real>(grown, Real(1));
        if (level < m_depth)
        {
            if (!contained && !Wm5::IntrTriangle3Box3<Real>(insertion.corners, grownBox).Test())
                continue;
            std::int32_t next = m_nodes[std::size_t(node)][std::size_t(i)];
            if (next == 0)
            {
                next = std::int32_t(m_nodes.size());
                // Growing m_nodes may move its storage, so the parent's slot is looked up again by
                // index afterwards; a reference taken before would dangle.
                m_nodes.push_back(Node{});
                m_nodes[std::size_t(node)][std::size_t(i)] = next;
            }
            // The child is passed on without its margin, which would otherwise add up from level
            // to level.
            Insert(next, child, insertion, level + 1, contained);
        }
        else
        {
            if (!contained)
            {
                Vector clipped[kMaxClipCorners];
                // Fewer than three corners make no polygon, so the triangle leaves no surface here
                // and no leaf is created for it.
                if (ClipTriangleToBox(insertion.corners, grownBox, clipped) < 3)
                    continue;
            }
            std::int32_t entry = m_nodes[std::size_t(node)][std::size_t(i)];
            if (entry == 0)
            {
                Leaf leaf;
                leaf.box = grownBox;
                // The complement keeps leaf numbers negative, even for leaf 0: leaf 0 is stored as
                // -1 and leaf 5 as -6. Applying it again restores the index.
                entry = ~std::int32_t(m_leaves.size());
                m_leaves.push_back(leaf);
                m_nodes[std::size_t(node)][std::size_t(i)] = entry;
            }
            insertion.pairs->emplace_back(~entry, insertion.triangle);
        }
        if (contained)
            break;
    }
}

// Visits cells in order of their distance along the ray. Cell entries and ray parameters are
// compared with each other, which needs a ray direction of unit length. A hit must be nearer than
// maxDistance; one exactly at it is not reported.
template <typename Real>
typename TOctree<Real>::Hit TOctree<Real>::FindFirstHit(const Ray& ray, const std::vector<Vector>& points,
                                                        const std::vector<std::uint32_t>& indices,
                                                        Real maxDistance) const
{
    struct Record
    {
        Real entry;
        std::uint64_t order;
        std::int32_t child;
        AlignedBox cell;
    };
    // priority_queue puts its greatest element on top, so ordering by "later" yields the nearest
    // cell first. Equal entries come out in the order they were pushed, which keeps the result
    // repeatable.
    const auto later = [](const Record& a, const Record& b) {
        return a.entry > b.entry || (a.entry == b.entry && a.order > b.order);
    };
    std::priority_queue<Record, std::vector<Record>, decltype(later)> queue(later);
    std::uint64_t order = 0;
    queue.push(Record{Real(0), order++, 0, m_root});
    Hit best;
    Real bestT = maxDistance;
    while (!queue.empty())
    {
        // A leaf's triangles are hit whole, also beyond its cell: the best
        // hit is the answer only once no queued cell can hold a nearer one.
        if (best.triangle >= 0 && queue.top().entry >= bestT)
            break;
        const Record record = queue.top();
        queue.pop();
        if (record.child < 0)
        {
            const Leaf& leaf = m_leaves[std::size_t(~record.child)];
            if (!Wm5::IntrRay3Box3<Real>(ray, leaf.box).Test())
                continue;
            for (std::int32_t k = 0; k < leaf.count; ++k)
            {
                const std::int32_t triangle = m_triangles[std::size_t(leaf.first + k)];
                Vector c[3];
                TriangleCorners(points, indices, std::size_t(triangle), c);
                Wm5::IntrRay3Triangle3<Real> hit(ray, Wm5::Triangle3<Real>(c[0], c[1], c[2]));
                if (hit.Find() && hit.GetRayParameter() < bestT)
                {
                    bestT = hit.GetRayParameter();
                    best.distance = bestT;
                    best.triangle = triangle;
                }
            }
            continue;
        }
        const Node& node = m_nodes[std::size_t(record.child)];
        for (int i = 0; i < 8; ++i)
        {
            if (node[std::size_t(i)] == 0)
                continue;
            const AlignedBox cell = ChildCell<Real>(record.cell, i);
            // The slight enlargement keeps a ray that runs along a common face from slipping
            // between neighbouring cells through rounding.
            Wm5::IntrRay3Box3<Real> meet(ray, CellAsBox<Real>(cell, Real(1.0001)));
            if (!meet.Find())
                continue;
            // A cell met in a single point gets the lowest possible entry. That merely has it
            // looked at early and cannot hide a hit.
            const Real entry = meet.GetQuantity() == 1 ? Real(0) : (meet.GetPoint(0) - ray.Origin).Dot(ray.Direction);
            if (entry < bestT)
                queue.push(Record{entry, order++, node[std::size_t(i)], cell});
        }
    }
    return best;
}

// Gives the hit distance and the cosine between normal and ray, or -1 and 0 on a miss. A positive
// cosine means that the triangle was met from behind.
template <typename Real>
typename TOctree<Real>::RayCast TOctree<Real>::CastRay(const Ray& ray, const std::vector<Vector>& points,
                                                       const std::vector<std::uint32_t>& indices,
                                                       Real maxDistance) const
{
    const Hit hit = FindFirstHit(ray, points, indices, maxDistance);
    if (hit.triangle < 0)
        return RayCast{Real(-1), Real(0)};
    Vector c[3];
    TriangleCorners(points, indices, std::size_t(hit.triangle), c);
    return RayCast{hit.distance, TriangleNormal(c[0], c[1], c[2]).Dot(ray.Direction)};
}

// A ray votes for inside when the nearest triangle shows its back, so the corner order must make
// normals point outwards. Misses have a cosine of 0 and count as outside.
template <typename Real>
bool TOctree<Real>::IsInside(const Vector& point, const std::vector<Vector>& points,
                             const std::vector<std::uint32_t>& indices) const
{
    // Scales the diagonals to unit length, which FindFirstHit's distances need.
    const Real d = Real(1) / std::sqrt(Real(3));
    const Vector directions[14] = {{d, d, d},     {d, d, -d},    {d, -d, d},    {d, -d, -d},  {-d, d, d},
                                   {-d, d, -d},   {-d, -d, d},   {-d, -d, -d},  {1, 0, 0},    {-1, 0, 0},
                                   {0, 1, 0},     {0, -1, 0},    {0, 0, -1},    {0, 0, 1}};
    int inside = 0;
    for (const Vector& direction : directions)
        if (CastRay(Ray(point, direction), points, indices, Real(3.4028235e38)).cosine > Real(0))
            ++inside;
    // Eight of 14 is a majority, so a few rays escaping through gaps do not decide the answer; a
    // tie of seven counts as outside.
    return inside >= 8;
}

template class TOctree<float>;
} // namespace Ardeval
