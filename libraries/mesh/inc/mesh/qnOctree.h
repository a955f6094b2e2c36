#pragma once
// Sparse octrees over a cubic grid of 2^depth cells per axis: a node exists
// only on the path of an added element. The point and line octrees add the
// box in space that the cells divide; reading cells is left to their users.
#include <cadcam/qnBoundingBox.h>
#include <misc/qnAutoPointer.h>

#include <cstdint>
#include <vector>

namespace cadcam
{
// An index cell of an octree's grid. An index of the grid size or more lies
// outside the grid (one below 0 wraps there).
struct qnOctreeCell
{
    std::uint64_t x;
    std::uint64_t y;
    std::uint64_t z;
    bool operator==(const qnOctreeCell& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const qnOctreeCell& o) const { return !(*this == o); }
};

template <typename E> class qnSimpleOctree
{
public:
    using element_type = E;

    class qnOctreeNode
    {
    public:
        qnOctreeNode() = default;
        virtual ~qnOctreeNode();
        qnOctreeNode(const qnOctreeNode&) = delete;
        qnOctreeNode& operator=(const qnOctreeNode&) = delete;

        // The node takes ownership of the child; index 0 to 7, else "Incorrect Node Index".
        void AddNextNode(qnOctreeNode* child, std::uint64_t index);
        // Null when there is no child at the index.
        qnOctreeNode* GetNextNode(std::uint64_t index) const;

        std::vector<E>& GetElements() { return m_elements; }
        const std::vector<E>& GetElements() const { return m_elements; }

    private:
        qnOctreeNode* m_children[8] = {nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr, nullptr};
        std::vector<E> m_elements;
    };

    // Depth 1 to 31.
    explicit qnSimpleOctree(std::uint64_t depth);
    virtual ~qnSimpleOctree();
    qnSimpleOctree(const qnSimpleOctree&) = delete;
    qnSimpleOctree& operator=(const qnSimpleOctree&) = delete;

    // Adds a copy of the element to the node at `level` on the path to cell
    // (x, y, z). False, changing nothing, for a cell outside the grid; a
    // level not below the depth throws.
    bool AddElementToLevel(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::uint64_t level,
                           const E& element);

    // Appends the elements of the node at `level` on the path to cell (x, y, z),
    // in insertion order; nothing for a cell outside the grid or a missing node.
    void AppendElementsAtLevel(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::uint64_t level,
                               std::vector<E>& out) const;
    // The node at `level` on the path to cell (x, y, z); null for a cell
    // outside the grid or a missing node. Lets a reader scan without copying.
    const qnOctreeNode* FindNodeAtLevel(std::uint64_t x, std::uint64_t y, std::uint64_t z,
                                        std::uint64_t level) const;

    // The elements kept for the cell, in the node of level depth - 1 where all
    // callers store them; appended to out, nothing for a cell outside the grid.
    void GetElementsOfCell(std::uint64_t x, std::uint64_t y, std::uint64_t z, std::vector<E>& out) const
    {
        AppendElementsAtLevel(x, y, z, m_depth - 1, out);
    }
    // The elements of every listed cell in list order, then repeated values
    // removed from out, keeping the first occurrence.
    void GetElementsOfCells(const std::vector<qnOctreeCell>& cells, std::vector<E>& out) const;
    // The free ExpandCells below over this tree's grid.
    void ExpandCells(std::vector<qnOctreeCell>& cells, std::uint64_t plusX, std::uint64_t minusX,
                     std::uint64_t plusY, std::uint64_t minusY, std::uint64_t plusZ,
                     std::uint64_t minusZ) const;

    qnOctreeNode* GetRoot() const { return m_root; }
    std::uint64_t GetDepth() const { return m_depth; }
    std::uint64_t GetSize() const { return m_size; }

private:
    qnOctreeNode* m_root;
    std::uint64_t m_depth;
    std::uint64_t m_size;
};

template <typename T, typename E> class qnPoint3dOctree : public qnSimpleOctree<E>
{
public:
    // A cell size of exactly 0 on any axis throws.
    qnPoint3dOctree(const qn3dBoundingBox<T>& box, std::uint64_t depth);
    ~qnPoint3dOctree() override = default;

    const qnTPoint3d<T>& GetMax() const { return m_max; }
    const qnTPoint3d<T>& GetMin() const { return m_min; }
    const qnTPoint3d<T>& GetCellSize() const { return m_cellSize; }

private:
    qnTPoint3d<T> m_max;
    qnTPoint3d<T> m_min;
    qnTPoint3d<T> m_cellSize;
};

template <typename T, typename E> class qnLine3dOctree : public qnPoint3dOctree<T, E>
{
public:
    qnLine3dOctree(const qn3dBoundingBox<T>& box, std::uint64_t depth) : qnPoint3dOctree<T, E>(box, depth) {}
    ~qnLine3dOctree() override = default;

    // The cells the segment passes through, each face it crosses giving the
    // cells on both sides, plus the cell of the segment's largest indices; a
    // non-zero margin adds the neighbouring layers it reaches.
    void GetCellsAlongSegment(const qnTPoint3d<T>& p0, const qnTPoint3d<T>& p1, T margin,
                              std::vector<qnOctreeCell>& cells) const;

    // Stores the element in the deepest node of every cell along the segment.
    void AddSegment(const qnTPoint3d<T>& p1, const qnTPoint3d<T>& p2, const E& element, T margin)
    {
        std::vector<qnOctreeCell> cells;
        GetCellsAlongSegment(p1, p2, margin, cells);
        for (const qnOctreeCell& c : cells)
            this->AddElementToLevel(c.x, c.y, c.z, this->GetDepth() - 1, element);
    }
};

// Keeps the first occurrence of every cell, in order.
void RemoveDuplicateCells(std::vector<qnOctreeCell>& cells);

// Grows every cell by the counts per direction, except towards a face
// neighbour already in the list; cells leave the grid of the given size.
void ExpandCells(std::vector<qnOctreeCell>& cells, std::uint64_t gridSize, std::uint64_t plusX,
                 std::uint64_t minusX, std::uint64_t plusY, std::uint64_t minusY, std::uint64_t plusZ,
                 std::uint64_t minusZ);

using qnSharedIndex = misc::qnAutoPointer<std::uint64_t>;

extern template class qnSimpleOctree<qnSharedIndex>;
extern template class qnSimpleOctree<std::uint64_t>;
extern template class qnPoint3dOctree<float, qnSharedIndex>;
extern template class qnPoint3dOctree<float, std::uint64_t>;
extern template class qnPoint3dOctree<double, qnSharedIndex>;
extern template class qnPoint3dOctree<double, std::uint64_t>;
extern template class qnLine3dOctree<float, qnSharedIndex>;
extern template class qnLine3dOctree<double, qnSharedIndex>;
extern template class qnLine3dOctree<float, std::uint64_t>;
extern template class qnLine3dOctree<double, std::uint64_t>;
} // namespace cadcam
