/*
 * Keeps disjoint sets of indices in a parent array in which a root is its own parent. The larger
 * root is hung under the smaller, so a set's root is its lowest index. Set numbers are a snapshot:
 * NumberSets must run again after sets are added or united.
 */
#include <qnArdevalCore/chunks/qnvDsu.h>

#include <misc/qnException.h>

#include <string>

namespace Ardeval
{
std::int32_t qnvDsu::MakeSet()
{
    const std::int32_t index = GetSize();
    m_parent.push_back(index);
    ++setCount;
    return index;
}

std::int32_t qnvDsu::Find(std::int32_t x)
{
    if (x < 0 || x >= GetSize())
        return -1;
    std::int32_t root = x;
    while (m_parent[static_cast<std::size_t>(root)] != root)
        root = m_parent[static_cast<std::size_t>(root)];
    // Second pass: points each index on the path straight at the root, so 3, 2, 1, 0 in a chain
    // all lead to 0 directly afterwards.
    while (m_parent[static_cast<std::size_t>(x)] != root)
    {
        const std::int32_t next = m_parent[static_cast<std::size_t>(x)];
        m_parent[static_cast<std::size_t>(x)] = root;
        x = next;
    }
    return root;
}

void qnvDsu::Unite(std::int32_t x, std::int32_t y)
{
    if (x < 0 || x >= GetSize() || y < 0 || y >= GetSize())
        throw misc::qnException(0, misc::qnstring("qnvDsu::Unite, bad index (x,y): " + std::to_string(x) + ", " +
                                                  std::to_string(y)));
    const std::int32_t rx = Find(x);
    const std::int32_t ry = Find(y);
    if (rx == ry)
        return;
    --setCount;
    if (rx < ry)
        m_parent[static_cast<std::size_t>(ry)] = rx;
    else
        m_parent[static_cast<std::size_t>(rx)] = ry;
}

void qnvDsu::NumberSets()
{
    m_numbers.clear();
    std::int32_t n = 1;
    // Ascending order numbers sets by lowest member: {0, 2} gets 1, {1} gets 2.
    for (std::int32_t index = 0; index < GetSize(); ++index)
        if (m_numbers.emplace(Find(index), n).second)
            ++n;
}

std::int32_t qnvDsu::GetSetNumber(std::int32_t x)
{
    const std::int32_t root = Find(x);
    if (root == -1)
        return -1;
    const auto found = m_numbers.find(root);
    return found == m_numbers.end() ? -1 : found->second;
}
} // namespace Ardeval
