#pragma once
// The unique id of one tool element: the tool's unique id and the element's
// index, as the move simulation logs them ("uniqueId=first-second").
// Ordered by first, then second.
#include <cstdint>

namespace Ardeval
{
struct ToolElementUniqueId
{
    std::int32_t first = 0;
    std::int32_t second = 0;

    // From qnvToolElement::GetElementId (tool id low, element index high).
    static ToolElementUniqueId FromElementId(std::uint64_t id)
    {
        return {static_cast<std::int32_t>(id & 0xffffffffu), static_cast<std::int32_t>(id >> 32)};
    }

    bool operator==(const ToolElementUniqueId& o) const { return first == o.first && second == o.second; }
    bool operator!=(const ToolElementUniqueId& o) const { return !(*this == o); }
    bool operator<(const ToolElementUniqueId& o) const
    {
        return first < o.first || (first == o.first && second < o.second);
    }
};
} // namespace Ardeval
