/*
 * Hands out tree nodes in pairs from fixed-size arenas and takes them back one by one. The pool
 * asks its current arena first, then the others, and creates a new arena only while the node limit
 * allows it. Each arena threads its free nodes into a list, so taking a pair or returning a node
 * needs no search inside it.
 */
#include <qnArdevalCore/triangulation/qnvROAMTreeNodePool.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
misc::qnstring MessageText(const wchar_t* message)
{
    return message == nullptr || message[0] == 0 ? misc::qnstring() : misc::qnstring(message);
}
} // namespace

qnvException::qnvException(std::int32_t code, const wchar_t* message, const misc::qnException* previous)
    : misc::qnException(code, MessageText(message), previous)
{
}

qnvROAMTreeNodeArena::qnvROAMTreeNodeArena(std::uint64_t capacity)
    : m_capacity(capacity), m_storage(new qnvROAMTreeNode[capacity]), m_freeHead(capacity > 0 ? &m_storage[0] : nullptr)
{
    // Free nodes are chained through their own leftChild, and the last one ends the list with
    // null.
    for (std::uint64_t k = 0; k < capacity; ++k)
        m_storage[k].leftChild = k + 1 < capacity ? &m_storage[k + 1] : nullptr;
}

bool qnvROAMTreeNodeArena::AllocatePair(qnvROAMTreeNode& node)
{
    // Guards the two list reads below. An odd capacity leaves one node unused: with 5 nodes and 4
    // in use, 4 + 2 > 5 refuses.
    if (m_used + 2 > m_capacity)
        return false;
    qnvROAMTreeNode* first = m_freeHead;
    qnvROAMTreeNode* second = first->leftChild;
    m_freeHead = second->leftChild;
    node.leftChild = first;
    node.rightChild = second;
    m_used += 2;
    const qnvROAMTreeNode* base = m_storage.get();
    const std::uint64_t a = static_cast<std::uint64_t>(first - base), b = static_cast<std::uint64_t>(second - base);
    // Holds the highest node index handed out, not a count.
    m_highWater = std::max(m_highWater, std::max(a, b));
    return true;
}

bool qnvROAMTreeNodeArena::Free(qnvROAMTreeNode* node)
{
    // Compared as addresses: a node of other storage is not ours.
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(m_storage.get());
    const std::uintptr_t end = begin + m_capacity * sizeof(qnvROAMTreeNode);
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(node);
    if (at < begin || at >= end)
        return false;
    // Overwrites leftChild, so a caller that still needs the node's children must read them before
    // freeing it.
    node->leftChild = m_freeHead;
    m_freeHead = node;
    --m_used;
    return true;
}

qnvROAMTreeNodePool::qnvROAMTreeNodePool(std::uint64_t arenaBytes, std::uint64_t maxNodes)
    : m_arenaBytes(arenaBytes), m_nodesPerArena(arenaBytes / sizeof(qnvROAMTreeNode)), m_maxArenas(0),
      m_maxNodes(maxNodes)
{
    // Rounds up: 1000 nodes at 300 per arena give 1299 / 300 = 4 arenas. An arena too small for
    // one node leaves the limit at 0, so every request is refused.
    if (m_nodesPerArena > 0)
        m_maxArenas = (maxNodes + m_nodesPerArena - 1) / m_nodesPerArena;
}

bool qnvROAMTreeNodePool::AllocatePair(qnvROAMTreeNode& node)
{
    if (m_current != nullptr && m_current->AllocatePair(node))
        return true;
    m_current = nullptr;
    // Free may have returned nodes to any arena, so all are tried before a new one is made.
    for (const std::unique_ptr<qnvROAMTreeNodeArena>& arena : m_arenas)
    {
        if (arena->AllocatePair(node))
        {
            m_current = arena.get();
            return true;
        }
    }
    if (m_arenas.size() >= m_maxArenas)
    {
        m_refused = true;
        return false;
    }
    m_arenas.emplace_back(new qnvROAMTreeNodeArena(m_nodesPerArena));
    m_current = m_arenas.back().get();
    if (m_current->AllocatePair(node))
        return true;
    m_refused = true;
    return false;
}

void qnvROAMTreeNodePool::Free(qnvROAMTreeNode* node)
{
    for (const std::unique_ptr<qnvROAMTreeNodeArena>& arena : m_arenas)
    {
        if (arena->Free(node))
            return;
    }
    throw qnvException(0, L"qnvROAMTreeNodePool::Free: Node not allocated by one of our arenas");
}

void qnvROAMTreeNodePool::Reset()
{
    // Destroys the nodes too, so no pointer to one may be used afterwards.
    m_arenas.clear();
    m_current = nullptr;
    m_refused = false;
}
} // namespace Ardeval
