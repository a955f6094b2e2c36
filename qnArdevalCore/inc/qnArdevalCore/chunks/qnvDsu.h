#pragma once
// The union-find of the whole-stock chunk detector: a flat parent vector
// with full path compression, unions under the smaller root (so a set's
// root is its smallest index), and a numbering of the sets 1..n in the
// order of their roots.
#include <cstdint>
#include <map>
#include <vector>

namespace Ardeval
{
class qnvDsu
{
public:
    // The new index, its own set.
    std::int32_t MakeSet();
    // The root; -1 for an index out of range.
    std::int32_t Find(std::int32_t x);
    // Throws misc::qnException "qnvDsu::Unite, bad index (x,y): x, y" for an
    // index out of range.
    void Unite(std::int32_t x, std::int32_t y);
    // Numbers the roots 1..n in ascending order.
    void NumberSets();
    // The number of x's set; -1 out of range or before the set was numbered.
    std::int32_t GetSetNumber(std::int32_t x);
    std::int32_t GetSize() const { return static_cast<std::int32_t>(m_parent.size()); }
    std::int32_t GetParent(std::int32_t x) const { return m_parent[static_cast<std::size_t>(x)]; }

    std::int32_t setCount = 0;

private:
    std::vector<std::int32_t> m_parent;
    std::map<std::int32_t, std::int32_t> m_numbers;
};
} // namespace Ardeval
