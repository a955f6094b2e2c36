#pragma once
// Finds the edges of a list that share a stretch with another edge: nearly
// parallel and on top of each other, end to end or overlapping over a
// noticeable length. Instances for float and double edges.
#include <cadcam/qn2dBoxPointClassification.h>
#include <cadcam/qnBoundingBox.h>
#include <cadcam/qnTPoint.h>
#include <mesh/qnOctree.h>

#include <cstdint>
#include <vector>

namespace CloseParallelEdgeFinder
{
template <typename T> struct Edge
{
    cadcam::qnTPoint3d<T> start;
    cadcam::qnTPoint3d<T> end;
};

enum EdgeFindingMethod : int
{
    LOOKUPGRID = 0,
    BRUTEFORCE = 1,
    OCTREE = 2
};

// One flag per edge, in edge order. Methods 0 and 3 use the look-up grid, 1
// tests every pair, 2 the octree; any other throws "Illegal Edge Finding Method".
template <typename T>
std::vector<bool> GetInfoEdgeHasParallelNeighbor(const std::vector<Edge<T>>& edges, int method);

// Directions only, opposite ones included; a zero edge throws code 2189.
template <typename T> bool GetEdgesAreCollinear(const Edge<T>& a, const Edge<T>& b);
// End points pairwise within |a| / 100, in either pairing.
template <typename T> bool GetEndPointsMatch(const Edge<T>& a, const Edge<T>& b);
template <typename T> bool GetEdgesMatch(const Edge<T>& a, const Edge<T>& b)
{
    return GetEndPointsMatch(a, b);
}
// Collinear and either matching end points or a common length of at least
// max(|a|, |b|) / 20. The end-point tolerance comes from a, so the order counts.
template <typename T> bool HasCommonSegment(const Edge<T>& a, const Edge<T>& b);

// The Euclidean length of every edge, in edge order.
template <typename T> std::vector<T> GetEdgeLengths(const std::vector<Edge<T>>& edges);
// The lower median ((count - 1) / 2 after sorting); 0 for no lengths.
template <typename T> T GetMedianEdgeLength(const std::vector<T>& lengths);
template <typename T> cadcam::qn3dBoundingBox<T> ComputeEdgesBoundingBox(const std::vector<Edge<T>>& edges);
// Widens every axis thinner than 1e-7 by the diagonal / 1e6.
template <typename T> void MakeBoxNonDegenerate(cadcam::qn3dBoundingBox<T>& box);
template <typename T> cadcam::qn2dBoundingBox<T> GetEdgesXYBox(const std::vector<Edge<T>>& edges);
// About three median lengths per element along the shorter side, 1..1024.
template <typename T>
void ComputeNumberOfElementsPerSide(const std::vector<Edge<T>>& edges, cadcam::qn2dBoundingBox<T>& box,
                                    std::uint64_t& elementsPerSide);

// One more level for every factor of four above 64 edges, at most 7.
std::uint64_t EstimateOctreeDepth(std::uint64_t edgeCount);

template <typename T> using EdgeOctree = cadcam::qnLine3dOctree<T, cadcam::qnSharedIndex>;

// The octree method: each edge is indexed under the deepest nodes of the cells
// its segment passes or comes within 1/100 of its length of, and tested only
// against the edges indexed there.
template <typename T> std::vector<bool> FindWithOctree(const std::vector<Edge<T>>& edges);
template <typename T>
void InsertEdgesIntoOctree(EdgeOctree<T>& octree, const std::vector<Edge<T>>& edges,
                           const std::vector<T>& lengths, T divisor);
template <typename T>
void FindInOctree(const EdgeOctree<T>& octree, const std::vector<Edge<T>>& edges,
                  const std::vector<T>& lengths, std::vector<bool>& flags);
// The ids of the deepest nodes of the cells, each shared object once, first occurrences in order.
template <typename T>
void GetItemsOfCells(const EdgeOctree<T>& octree, const std::vector<cadcam::qnOctreeCell>& cells,
                     std::vector<cadcam::qnSharedIndex>& ids);
// Appends the ids of the deepest node over the cell; nothing outside the grid or on a missing path.
template <typename T>
void GetNodeAtCell(const EdgeOctree<T>& octree, std::uint64_t x, std::uint64_t y, std::uint64_t z,
                   std::vector<cadcam::qnSharedIndex>& ids);

// "GridElementId not in range".
[[noreturn]] void ThrowGridElementIdNotInRange();

// A uniform grid over an XY box; element id c + r * n. Each element lists the
// indices added over it, in the order they were added.
template <typename T, typename Index = std::uint64_t> class LookUpGrid
{
public:
    LookUpGrid(std::uint64_t elementsPerSide, const cadcam::qn2dBoundingBox<T>& totalBox);

    // Appends the index to every element the edge's XY box covers.
    void AddEdge(const Edge<T>& edge, Index index);
    // Appends the index to every element the box covers (which must lie in the total box).
    void AddBox(const cadcam::qn2dBoundingBox<T>& box, Index index);
    // Appends the index to one element ("GridElementId not in range" outside the grid).
    void AddToElement(std::int64_t id, Index index)
    {
        m_elements[static_cast<std::size_t>(GetGridElementId(id))].push_back(index);
    }
    // Room for count indices in one element, for callers that know its size beforehand.
    void ReserveElement(std::int64_t id, std::size_t count)
    {
        m_elements[static_cast<std::size_t>(GetGridElementId(id))].reserve(count);
    }
    // Frees one element's list (left empty), so callers done with a grid can
    // free its lists in parallel rather than in the destructor.
    void ReleaseElement(std::int64_t id) { std::vector<Index>().swap(m_elements[static_cast<std::size_t>(GetGridElementId(id))]); }
    // -1 for a point outside the total box (its border counts as inside).
    // Inline, as searches look up a cell per query point.
    std::int64_t GetGridElementIdOfPoint(const cadcam::qnTPoint3d<T>& p) const
    {
        const cadcam::qnTPoint2d<T> q(p.x, p.y);
        if (cadcam::IsPointInside(q, m_totalBox, T(0)) == cadcam::kOutsideBox)
            return -1;
        return GetGridElementId(CellOf(q.x, m_totalBox.min.x, m_elementWidth),
                                CellOf(q.y, m_totalBox.min.y, m_elementHeight));
    }
    // Rows ascending, columns ascending within a row; both corners must lie in the total box.
    std::vector<std::int64_t> GetGridElementIdsOfBox(const cadcam::qn2dBoundingBox<T>& box) const;
    std::int64_t GetGridElementId(std::int64_t column, std::int64_t row) const
    {
        return GetGridElementId(column + row * static_cast<std::int64_t>(m_elementsPerSide));
    }
    // The always empty list for -1.
    const std::vector<Index>& GetElement(std::int64_t id) const
    {
        return id < 0 ? m_empty : m_elements.at(static_cast<std::size_t>(id));
    }

    std::uint64_t GetElementsPerSide() const { return m_elementsPerSide; }

private:
    std::int64_t GetGridElementId(std::int64_t id) const
    {
        const std::int64_t n = static_cast<std::int64_t>(m_elementsPerSide);
        if (id < 0 || id >= n * n)
            ThrowGridElementIdNotInRange();
        return id;
    }
    // Clamped before the conversion, so a zero-sized element or a NaN quotient
    // lands in a valid column instead of an undefined integer.
    std::int64_t CellOf(T value, T origin, T size) const
    {
        const T q = (value - origin) / size;
        const T last = static_cast<T>(m_elementsPerSide - 1);
        if (!(q > T(0)))
            return 0;
        if (q >= last)
            return static_cast<std::int64_t>(m_elementsPerSide - 1);
        return static_cast<std::int64_t>(q);
    }

    std::vector<std::vector<Index>> m_elements;
    std::uint64_t m_elementsPerSide;
    std::vector<Index> m_empty;
    cadcam::qn2dBoundingBox<T> m_totalBox;
    T m_elementWidth;
    T m_elementHeight;
};

extern template class LookUpGrid<float>;
extern template class LookUpGrid<double>;
extern template class LookUpGrid<float, std::uint32_t>;
} // namespace CloseParallelEdgeFinder
