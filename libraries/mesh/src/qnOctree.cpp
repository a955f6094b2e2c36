/*
 * Sorts elements into a cubic grid of 2^depth cells per axis, kept as a sparse tree of eight-way
 * nodes, and finds the cells that a line segment passes. Insertion and lookup walk down from the
 * root by the same rule, taking one bit of x, y and z per level. The point octree adds a box and a
 * cell size, which tie grid indices to coordinates. The segment query turns plane crossings into
 * cells, drops those outside the grid and the repeats, then widens the list by a margin. Cell
 * lists can then be turned into elements, each value kept once.
 */
#include "mesh/qnOctree.h"

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace cadcam
{
namespace
{
// The qualified names as the messages spell them, per element type.
template <typename E> struct OctreeNames;
template <> struct OctreeNames<qnSharedIndex>
{
    static constexpr const char* tree =
        "cadcam::qnSimpleOctree<class misc::qnAutoPointer<unsigned __int64> >";
};
template <> struct OctreeNames<std::uint64_t>
{
    static constexpr const char* tree = "cadcam::qnSimpleOctree<unsigned __int64>";
};

// Declared without a general body, so a pairing of scalar and element type that has no
// specialization below fails to compile as soon as the point octree's constructor is instantiated
// for it.
template <typename T, typename E> struct PointOctreeName;
template <> struct PointOctreeName<float, qnSharedIndex>
{
    static constexpr const char* value =
        "cadcam::qnPoint3dOctree<float,class misc::qnAutoPointer<unsigned __int64> >::qnPoint3dOctree";
};
template <> struct PointOctreeName<float, std::uint64_t>
{
    static constexpr const char* value = "cadcam::qnPoint3dOctree<float,unsigned __int64>::qnPoint3dOctree";
};
template <> struct PointOctreeName<double, qnSharedIndex>
{
    static constexpr const char* value =
        "cadcam::qnPoint3dOctree<double,class misc::qnAutoPointer<unsigned __int64> >::qnPoint3dOctree";
};
template <> struct PointOctreeName<double, std::uint64_t>
{
    static constexpr const char* value = "cadcam::qnPoint3dOctree<double,unsigned __int64>::qnPoint3dOctree";
};

// Joins the tree's name and the method into one qualified name for the message: AddElementToLevel
// on plain integers reports cadcam::qnSimpleOctree<unsigned __int64>::AddElementToLevel. Being
// noreturn, it lets callers use it as a guard with no return after it.
template <typename E> [[noreturn]] void ThrowTree(const char* method, const wchar_t* text)
{
    const std::string name = std::string(OctreeNames<E>::tree) + "::" + method;
    throw misc::qnException(0, misc::MakeErrorMessage(name.c_str(), misc::qnstring(text)));
}
} // namespace

template <typename E> qnSimpleOctree<E>::qnOctreeNode::~qnOctreeNode()
{
    // A node owns its children: deleting one runs this destructor on it in turn, so deleting the
    // root frees the whole tree. Deleting an empty slot does nothing.
    for (qnOctreeNode*& child : m_children)
    {
        delete child;
        child = nullptr;
    }
}

template <typename E>
void qnSimpleOctree<E>::qnOctreeNode::AddNextNode(qnOctreeNode* child, std::uint64_t index)
{
    if (index > 7)
        ThrowTree<E>("qnOctreeNode::AddNextNode", L"Incorrect Node Index");
    // The slot is overwritten without deleting what it held, so a caller must know that it is
    // empty; AddElementToLevel checks that with GetNextNode first.
    m_children[index] = child;
}

template <typename E>
typename qnSimpleOctree<E>::qnOctreeNode*
qnSimpleOctree<E>::qnOctreeNode::GetNextNode(std::uint64_t index) const
{
    if (index > 7)
        ThrowTree<E>("qnOctreeNode::GetNextNode", L"Incorrect Node Index");
    return m_children[index];
}

template <typename E>
qnSimpleOctree<E>::qnSimpleOctree(std::uint64_t depth) : m_root(nullptr), m_depth(depth), m_size(0)
{
    // The test comes before the root is allocated, because a constructor that throws never reaches
    // its own destructor. Depth 3 gives 8 cells per axis, the limit of 31 gives 2^31.
    if (depth == 0 || depth > 31)
        ThrowTree<E>("qnSimpleOctree", L"Cannot create Octree with Deep = 0  or Deep > 31 !!!");
    m_size = std::uint64_t(1) << depth;
    m_root = new qnOctreeNode();
}

template <typename E> qnSimpleOctree<E>::~qnSimpleOctree()
{
    delete m_root;
}

template <typename E>
bool qnSimpleOctree<E>::AddElementToLevel(std::uint64_t x, std::uint64_t y, std::uint64_t z,
                                          std::uint64_t level, const E& element)
{
    // A wrong level throws even when the coordinates are outside the grid too; outside coordinates
    // alone only return false, and no node is created for them.
    if (level >= m_depth)
        ThrowTree<E>("AddElementToLevel", L"Incorrect depth used");
    if (x >= m_size || y >= m_size || z >= m_size)
        return false;
    qnOctreeNode* node = m_root;
    for (std::uint64_t s = 0; s < level; ++s)
    {
        // The highest bit picks the child of the root, the next one the child below it. With depth
        // 3 and level 2, cell (5, 2, 7) is read with bit 4 as child 1 + 0 + 4 = 5, then with bit 2
        // as child 0 + 2 + 4 = 6. Since level stays below m_depth, bit 0 is not read here, and x =
        // 4 and x = 5 share a node.
        const std::uint64_t bit = std::uint64_t(1) << (m_depth - s - 1);
        const std::uint64_t index = ((x & bit) ? 1u : 0u) + ((y & bit) ? 2u : 0u) + ((z & bit) ? 4u : 0u);
        qnOctreeNode* child = node->GetNextNode(index);
        if (child == nullptr)
        {
            child = new qnOctreeNode();
            node->AddNextNode(child, index);
        }
        node = child;
    }
    // The element stays at the requested level, which may be an inner node or, for level 0, the
    // root. Repeated insertions are all kept.
    node->GetElements().push_back(element);
    return true;
}

template <typename E>
void qnSimpleOctree<E>::AppendElementsAtLevel(std::uint64_t x, std::uint64_t y, std::uint64_t z,
                                              std::uint64_t level, std::vector<E>& out) const
{
    // Appends to out without clearing it; a cell outside the grid or a node that was never created
    // adds nothing.
    if (const qnOctreeNode* node = FindNodeAtLevel(x, y, z, level))
        out.insert(out.end(), node->GetElements().begin(), node->GetElements().end());
}

template <typename E>
const typename qnSimpleOctree<E>::qnOctreeNode* qnSimpleOctree<E>::FindNodeAtLevel(std::uint64_t x, std::uint64_t y,
                                                                                   std::uint64_t z,
                                                                                   std::uint64_t level) const
{
    if (x >= m_size || y >= m_size || z >= m_size)
        return nullptr;
    const qnOctreeNode* node = m_root;
    for (std::uint64_t s = 0; s < level && node != nullptr; ++s)
    {
        // The bit order and the weights 1, 2 and 4 must match AddElementToLevel, or lookups end in
        // other nodes than the insertions did. A missing child ends the walk with null instead of
        // falling back to its parent.
        const std::uint64_t bit = std::uint64_t(1) << (m_depth - s - 1);
        node = node->GetNextNode(((x & bit) ? 1u : 0u) + ((y & bit) ? 2u : 0u) + ((z & bit) ? 4u : 0u));
    }
    return node;
}

template <typename T, typename E>
qnPoint3dOctree<T, E>::qnPoint3dOctree(const qn3dBoundingBox<T>& box, std::uint64_t depth)
    : qnSimpleOctree<E>(depth), m_max(box.max), m_min(box.min)
{
    const T size = static_cast<T>(this->GetSize());
    // Each axis has its own cell size, so cells need not be cubes: an extent of 10 at depth 2
    // gives 10 / 4 = 2.5. If the check below throws, the base class is already built and its
    // destructor frees the root.
    m_cellSize.Set((m_max.x - m_min.x) / size, (m_max.y - m_min.y) / size, (m_max.z - m_min.z) / size);
    // Exact test: a flat box is refused, a NaN size passes.
    if (m_cellSize.x == T(0) || m_cellSize.y == T(0) || m_cellSize.z == T(0))
        throw misc::qnException(
            0, misc::MakeErrorMessage(PointOctreeName<T, E>::value,
                                      misc::qnstring(L"Cannot create octree with zero dimension")));
}

namespace
{
// The tolerance is absolute and does not scale with the cell size. GetCellsAlongSegment uses it
// both for the segment parameter and for distances in coordinates.
template <typename T> struct CellTolerance;
template <> struct CellTolerance<float>
{
    static constexpr float value = 1e-6f;
};
template <> struct CellTolerance<double>
{
    static constexpr double value = 1e-12;
};

// Larger than any grid size, so RemoveCellsOutside drops a cell that carries it. It is also what 0
// - 1 wraps to, so a step below cell 0 is dropped the same way.
constexpr std::uint64_t kOutsideGrid = std::numeric_limits<std::uint64_t>::max();

// Truncation toward zero; a quotient of -1 or less, a NaN or one beyond the
// integer range has no index and lands outside the grid.
template <typename T> std::uint64_t CellIndex(T v, T origin, T size)
{
    const double q = static_cast<double>((v - origin) / size);
    // The negated comparison catches a NaN, for which every ordering test is false. The upper
    // bound lies just under 2^64, beyond which the conversion would be undefined. With origin 0
    // and size 2, v = 5 gives cell 2, v = -1 gives -0.5 and so cell 0, and v = -2 is outside.
    if (!(q > -1.0) || q >= 1.8e19)
        return kOutsideGrid;
    return static_cast<std::uint64_t>(q);
}

std::uint64_t Axis(const qnOctreeCell& c, int axis)
{
    return axis == 0 ? c.x : (axis == 1 ? c.y : c.z);
}

void RemoveCellsOutside(std::vector<qnOctreeCell>& cells, std::uint64_t size)
{
    cells.erase(std::remove_if(cells.begin(), cells.end(),
                               [size](const qnOctreeCell& c)
                               { return c.x >= size || c.y >= size || c.z >= size; }),
                cells.end());
}
} // namespace

// Keeps the first of equal cells and leaves the survivors in their original order. For A, B, A, C
// the sorted positions are 0, 2, 1, 3; position 2 equals its predecessor and is dropped, which
// leaves A, B, C.
void RemoveDuplicateCells(std::vector<qnOctreeCell>& cells)
{
    // Sorting positions by cell, then by position, finds each cell's first occurrence.
    std::vector<std::size_t> order(cells.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    const auto less = [&cells](std::size_t a, std::size_t b)
    {
        const qnOctreeCell& p = cells[a];
        const qnOctreeCell& q = cells[b];
        if (p.x != q.x)
            return p.x < q.x;
        if (p.y != q.y)
            return p.y < q.y;
        if (p.z != q.z)
            return p.z < q.z;
        // std::sort is not stable, so this tie-break is what puts the earliest position at the
        // head of each run of equal cells, the one the keep test retains.
        return a < b;
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<char> keep(cells.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k)
        keep[order[k]] = (k == 0 || cells[order[k]] != cells[order[k - 1]]) ? 1 : 0;
    std::size_t out = 0;
    for (std::size_t k = 0; k < cells.size(); ++k)
        if (keep[k] != 0)
            cells[out++] = cells[k];
    cells.resize(out);
}

// Grows each cell into a box, but not towards a side where the list already holds its direct
// neighbour. In a grid of 8, x cells 2 and 3 with a reach of 1 both ways yield the ranges 1 to 2
// and 3 to 4, and the list ends as 2, 3, 1, 4. Comparing all pairs makes the cost quadratic in the
// number of cells.
void ExpandCells(std::vector<qnOctreeCell>& cells, std::uint64_t gridSize, std::uint64_t plusX,
                 std::uint64_t minusX, std::uint64_t plusY, std::uint64_t minusY, std::uint64_t plusZ,
                 std::uint64_t minusZ)
{
    // With no reach at all the list is returned as it came, repeats and outside cells included.
    if (plusX == 0 && minusX == 0 && plusY == 0 && minusY == 0 && plusZ == 0 && minusZ == 0)
        return;
    const std::uint64_t plus[3] = {plusX, plusY, plusZ};
    const std::uint64_t minus[3] = {minusX, minusY, minusZ};
    // Taken before the list grows, so that the cells added below are not expanded themselves.
    const std::size_t count = cells.size();
    // Per cell: bit 2 * axis for a neighbour on the plus side, 2 * axis + 1 on the minus side.
    std::vector<unsigned> flags(count, 0u);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t j = i + 1; j < count; ++j)
        {
            const qnOctreeCell& a = cells[i];
            const qnOctreeCell& b = cells[j];
            for (int axis = 0; axis < 3; ++axis)
            {
                const int o1 = (axis + 1) % 3;
                const int o2 = (axis + 2) % 3;
                // Two cells are neighbours along an axis only if their other two coordinates
                // agree.
                if (Axis(a, o1) != Axis(b, o1) || Axis(a, o2) != Axis(b, o2))
                    continue;
                const std::uint64_t va = Axis(a, axis);
                const std::uint64_t vb = Axis(b, axis);
                if (vb == va + 1)
                {
                    flags[i] |= 1u << (2 * axis);
                    flags[j] |= 1u << (2 * axis + 1);
                }
                else if (va == vb + 1)
                {
                    flags[i] |= 1u << (2 * axis + 1);
                    flags[j] |= 1u << (2 * axis);
                }
            }
        }
    const std::uint64_t last = gridSize - 1;
    for (std::size_t i = 0; i < count; ++i)
    {
        // A copy, because push_back below may reallocate the vector and would leave a reference
        // dangling.
        const qnOctreeCell c = cells[i];
        std::uint64_t from[3];
        std::uint64_t to[3];
        for (int axis = 0; axis < 3; ++axis)
        {
            const std::uint64_t v = Axis(c, axis);
            // Limiting the step to v stops the range at 0; the unsigned subtraction would
            // otherwise wrap. With v = 1 and a reach of 3 it starts at 0.
            from[axis] = (flags[i] & (1u << (2 * axis + 1))) != 0 ? v : v - std::min(minus[axis], v);
            to[axis] = (flags[i] & (1u << (2 * axis))) != 0 ? v : std::min(last, v + plus[axis]);
        }
        for (std::uint64_t x = from[0]; x <= to[0]; ++x)
            for (std::uint64_t y = from[1]; y <= to[1]; ++y)
                for (std::uint64_t z = from[2]; z <= to[2]; ++z)
                    cells.push_back(qnOctreeCell{x, y, z});
    }
    RemoveCellsOutside(cells, gridSize);
    RemoveDuplicateCells(cells);
}

namespace
{
std::uintptr_t RepeatKey(std::uint64_t v)
{
    return static_cast<std::uintptr_t>(v);
}
// Shared indices are the same element when they share the object.
std::uintptr_t RepeatKey(const qnSharedIndex& p)
{
    return reinterpret_cast<std::uintptr_t>(static_cast<const void*>(p.Get()));
}

// Keeps the first occurrence of every value, in order; sorting
// positions by key finds the first ones without comparing every pair.
template <typename E> void RemoveRepeatedValues(std::vector<E>& values)
{
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // The order of keys only brings equal ones together. For shared indices it follows addresses
    // and may differ between runs, but the result does not depend on it, as the survivors are
    // copied in order of position.
    std::sort(order.begin(), order.end(),
              [&values](std::size_t a, std::size_t b)
              {
                  const std::uintptr_t ka = RepeatKey(values[a]);
                  const std::uintptr_t kb = RepeatKey(values[b]);
                  return ka != kb ? ka < kb : a < b;
              });
    std::vector<char> keep(values.size(), 0);
    for (std::size_t k = 0; k < order.size(); ++k)
        keep[order[k]] =
            (k == 0 || RepeatKey(values[order[k]]) != RepeatKey(values[order[k - 1]])) ? 1 : 0;
    std::size_t out = 0;
    for (std::size_t k = 0; k < values.size(); ++k)
        if (keep[k] != 0)
        {
            if (out != k)
                values[out] = values[k];
            ++out;
        }
    // Unlike resize, erase does not need E to have a default constructor.
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(out), values.end());
}
} // namespace

template <typename E>
void qnSimpleOctree<E>::GetElementsOfCells(const std::vector<qnOctreeCell>& cells, std::vector<E>& out) const
{
    for (const qnOctreeCell& c : cells)
        GetElementsOfCell(c.x, c.y, c.z, out);
    // Runs once over the collected list, because an element stored under several of the cells is
    // met again in each of them.
    RemoveRepeatedValues(out);
}

template <typename E>
void qnSimpleOctree<E>::ExpandCells(std::vector<qnOctreeCell>& cells, std::uint64_t plusX, std::uint64_t minusX,
                                    std::uint64_t plusY, std::uint64_t minusY, std::uint64_t plusZ,
                                    std::uint64_t minusZ) const
{
    // The qualified name is needed: a plain ExpandCells would find this member and hide the free
    // function.
    cadcam::ExpandCells(cells, m_size, plusX, minusX, plusY, minusY, plusZ, minusZ);
}

// Collects the cells on both sides of each grid plane the segment crosses, then widens the list by
// margin. With unit cells from origin 0, a segment from x = 1.5 to 3.5 at y = z = 0.5 crosses x =
// 2 and x = 3, which gives the x cells 2, 1, 3, 2; the closing entry adds 3, and 2, 1, 3 remain.
template <typename T, typename E>
void qnLine3dOctree<T, E>::GetCellsAlongSegment(const qnTPoint3d<T>& p0, const qnTPoint3d<T>& p1, T margin,
                                                std::vector<qnOctreeCell>& cells) const
{
    const T eps = CellTolerance<T>::value;
    const qnTPoint3d<T>& o = this->GetMin();
    const qnTPoint3d<T>& s = this->GetCellSize();
    const std::uint64_t n = this->GetSize();
    const std::uint64_t last = n - 1;
    cells.clear();
    std::uint64_t lo[3];
    std::uint64_t hi[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        const std::uint64_t i0 =
            CellIndex(p0[static_cast<std::size_t>(axis)], o[static_cast<std::size_t>(axis)],
                      s[static_cast<std::size_t>(axis)]);
        const std::uint64_t i1 =
            CellIndex(p1[static_cast<std::size_t>(axis)], o[static_cast<std::size_t>(axis)],
                      s[static_cast<std::size_t>(axis)]);
        lo[axis] = std::min(i0, i1);
        hi[axis] = std::min(last, std::max(i0, i1));
    }
    const qnTPoint3d<T> d = p1 - p0;
    std::vector<qnTPoint3d<T>> crossings;
    for (std::size_t axis = 0; axis < 3; ++axis)
    {
        // A segment parallel to the planes of this axis would divide by zero below. As lo is the
        // smaller index and is not clamped, it equals kOutsideGrid only when neither end has an
        // index on this axis.
        if (d[axis] == T(0) || lo[axis] == kOutsideGrid)
            continue;
        // Plane j is the lower face of cell j, so ends in cells 1 and 3 call for planes 2 and 3,
        // while two ends in the same inner cell call for none.
        for (std::uint64_t j = std::min(last, lo[axis] + 1); j <= hi[axis]; ++j)
        {
            const T plane = static_cast<T>(j) * s[axis] + o[axis];
            const T t = (plane - p0[axis]) / d[axis];
            if (t >= -eps && t <= T(1) + eps)
            {
                qnTPoint3d<T> q = p0 + d * t;
                // Puts the exact plane back in place of the rounded product, so that the face
                // tests below recognize the point as lying on it.
                q[axis] = plane;
                crossings.push_back(q);
            }
        }
    }
    for (const qnTPoint3d<T>& q : crossings)
    {
        // The shift by eps moves a point on a plane into the cell above it, even if rounding left
        // it a little short.
        const qnOctreeCell c{CellIndex(q.x + eps, o.x, s.x), CellIndex(q.y + eps, o.y, s.y),
                             CellIndex(q.z + eps, o.z, s.z)};
        // Starts with one cell and doubles for each axis on which the point lies on the cell's
        // lower face: two cells at a face, four at an edge, eight at a corner. The subtraction may
        // wrap at index 0, and RemoveCellsOutside drops those entries.
        qnOctreeCell small[8];
        std::size_t count = 0;
        small[count++] = c;
        if (std::fabs(static_cast<T>(c.x) * s.x + o.x - q.x) <= eps)
            small[count++] = qnOctreeCell{c.x - 1, c.y, c.z};
        if (std::fabs(static_cast<T>(c.y) * s.y + o.y - q.y) <= eps)
        {
            const std::size_t had = count;
            for (std::size_t k = 0; k < had; ++k)
                small[count++] = qnOctreeCell{small[k].x, small[k].y - 1, small[k].z};
        }
        if (std::fabs(static_cast<T>(c.z) * s.z + o.z - q.z) <= eps)
        {
            const std::size_t had = count;
            for (std::size_t k = 0; k < had; ++k)
                small[count++] = qnOctreeCell{small[k].x, small[k].y, small[k].z - 1};
        }
        cells.insert(cells.end(), small, small + count);
    }
    // A segment that stays within one cell may cross no plane; its ends then share their indices,
    // and this entry puts that cell in the list.
    cells.push_back(qnOctreeCell{hi[0], hi[1], hi[2]});
    RemoveCellsOutside(cells, n);
    RemoveDuplicateCells(cells);

    if (margin == T(0))
        return;
    std::uint64_t plus[3];
    std::uint64_t minus[3];
    for (std::size_t axis = 0; axis < 3; ++axis)
    {
        // Counts whole cells with one added before truncation: margin 2.5 over size 1 gives 3, and
        // so does margin 2. The cap at n keeps the conversion in range and still spans the grid. A
        // NaN or a quotient of -1 or less gives no growth.
        const double k = std::min(static_cast<double>(margin / s[axis]) + 1.0, static_cast<double>(n));
        plus[axis] = minus[axis] = k > 0.0 ? static_cast<std::uint64_t>(k) : 0;
    }
    if (!cells.empty())
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            const std::size_t a3 = static_cast<std::size_t>(axis);
            const std::uint64_t w = Axis(cells.front(), axis);
            const bool oneLayer = std::all_of(
                cells.begin(), cells.end(), [axis, w](const qnOctreeCell& c) { return Axis(c, axis) == w; });
            // The reach applies to all cells alike, so a side can be left out only when they share
            // one layer. A margin below the cell size means the reach is a single cell, which the
            // gaps to the two faces can rule out.
            if (!oneLayer || !(margin < s[a3]))
                continue;
            const T a = std::min(p0[a3], p1[a3]) - o[a3];
            const T b = std::max(p0[a3], p1[a3]) - o[a3];
            // With size 1, layer 2, margin 0.3 and a segment between 2.4 and 2.8, the lower gap of
            // 0.4 exceeds the margin and that side is dropped; the upper gap of 0.2 does not, so
            // cell 3 is still added.
            if (margin < a - static_cast<T>(w) * s[a3])
                minus[a3] = 0;
            if (margin < static_cast<T>(w + 1) * s[a3] - b)
                plus[a3] = 0;
        }
    }
    ExpandCells(cells, n, plus[0], minus[0], plus[1], minus[1], plus[2], minus[2]);
}

// The member bodies are in a source file, so other code can link only against the combinations
// instantiated here. A new element type also needs its entries in the name tables at the top and a
// RepeatKey overload.
template class qnSimpleOctree<qnSharedIndex>;
template class qnSimpleOctree<std::uint64_t>;
template class qnPoint3dOctree<float, qnSharedIndex>;
template class qnPoint3dOctree<float, std::uint64_t>;
template class qnPoint3dOctree<double, qnSharedIndex>;
template class qnPoint3dOctree<double, std::uint64_t>;
template class qnLine3dOctree<float, qnSharedIndex>;
template class qnLine3dOctree<double, qnSharedIndex>;
template class qnLine3dOctree<float, std::uint64_t>;
template class qnLine3dOctree<double, std::uint64_t>;
} // namespace cadcam
