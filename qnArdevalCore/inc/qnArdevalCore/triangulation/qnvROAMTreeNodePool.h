#pragma once
// The tree nodes of the 3-axis stock's adaptive surfaces and their pool. A
// surface may hold millions of nodes, so they never come from the heap one
// by one: the pool hands them out in pairs from arenas of a fixed byte size,
// takes single nodes back onto the owning arena's free list, and drops every
// arena at once when the surface is rebuilt. Nodes stay at fixed addresses
// while the trees link them.
#include <misc/qnException.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ardeval
{
// The engine utilities' error: a plain root exception in all but its class.
// Throw and Clone stay the root's, so a copy made through them is a
// misc::qnException with the same code and text.
class qnvException : public misc::qnException
{
public:
    // A message whose first character is 0 (or a null one) gives an empty text.
    qnvException(std::int32_t code, const wchar_t* message, const misc::qnException* previous = nullptr);
};

// One triangle of a binary triangle tree: its children (both or none), its
// neighbours across the hypotenuse (base) and the two legs, the patch code
// (2 x patch index, + 1 in the right root's tree) and the depth (bits 0-3)
// and heap index (bits 4-15). On a free list the left-child field links the
// next free node.
struct qnvROAMTreeNode
{
    qnvROAMTreeNode* leftChild;
    qnvROAMTreeNode* rightChild;
    qnvROAMTreeNode* base;
    qnvROAMTreeNode* left;
    qnvROAMTreeNode* right;
    // 32 bits: grids of more than 32,768 patches must still name their patch.
    std::uint32_t patchCode;
    std::uint16_t levelAndIndex;

    int GetDepth() const { return levelAndIndex & 15; }
    int GetIndex() const { return levelAndIndex >> 4; }
    void SetLevelAndIndex(int depth, int index)
    {
        levelAndIndex = static_cast<std::uint16_t>((depth & 15) | ((index & 0xFFF) << 4));
    }
    bool IsLeaf() const { return leftChild == nullptr; }
};
static_assert(sizeof(void*) != 8 || sizeof(qnvROAMTreeNode) == 48, "the arena capacity assumes 48-byte nodes");

class qnvROAMTreeNodeArena
{
public:
    explicit qnvROAMTreeNodeArena(std::uint64_t capacity);
    qnvROAMTreeNodeArena(const qnvROAMTreeNodeArena&) = delete;
    qnvROAMTreeNodeArena& operator=(const qnvROAMTreeNodeArena&) = delete;

    // Gives the node two fresh children (only its child links are written);
    // false when fewer than two nodes are free.
    bool AllocatePair(qnvROAMTreeNode& node);
    // False when the node is not in this arena's storage.
    bool Free(qnvROAMTreeNode* node);

    std::uint64_t GetCapacity() const { return m_capacity; }
    std::uint64_t GetUsed() const { return m_used; }
    std::uint64_t GetHighWater() const { return m_highWater; }

private:
    std::uint64_t m_capacity;
    std::uint64_t m_used = 0;
    std::uint64_t m_highWater = 0;
    std::unique_ptr<qnvROAMTreeNode[]> m_storage;
    qnvROAMTreeNode* m_freeHead;
};

class qnvROAMTreeNodePool
{
public:
    qnvROAMTreeNodePool(std::uint64_t arenaBytes, std::uint64_t maxNodes);
    qnvROAMTreeNodePool(const qnvROAMTreeNodePool&) = delete;
    qnvROAMTreeNodePool& operator=(const qnvROAMTreeNodePool&) = delete;

    // False, and the node untouched, when the budget is exhausted.
    bool AllocatePair(qnvROAMTreeNode& node);
    // Throws qnvException "qnvROAMTreeNodePool::Free: Node not allocated by
    // one of our arenas" for a node no arena owns; the pool stays as it was.
    void Free(qnvROAMTreeNode* node);
    // Drops every arena: all nodes handed out become invalid.
    void Reset();

    std::uint64_t GetArenaBytes() const { return m_arenaBytes; }
    std::uint64_t GetMaxNodes() const { return m_maxNodes; }
    std::uint64_t GetNodesPerArena() const { return m_nodesPerArena; }
    std::uint64_t GetMaxArenas() const { return m_maxArenas; }
    std::size_t GetArenaCount() const { return m_arenas.size(); }
    const qnvROAMTreeNodeArena* GetArena(std::size_t k) const { return m_arenas[k].get(); }
    const qnvROAMTreeNodeArena* GetCurrentArena() const { return m_current; }
    // Whether a pair was refused since the pool was made or last reset: the
    // surfaces may then differ with the order of their splits.
    bool HasRefused() const { return m_refused; }

private:
    std::uint64_t m_arenaBytes;
    std::uint64_t m_nodesPerArena;
    std::uint64_t m_maxArenas;
    std::uint64_t m_maxNodes;
    std::vector<std::unique_ptr<qnvROAMTreeNodeArena>> m_arenas;
    qnvROAMTreeNodeArena* m_current = nullptr;
    bool m_refused = false;
};
} // namespace Ardeval
