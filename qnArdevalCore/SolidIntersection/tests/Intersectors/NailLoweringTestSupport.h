// What the nail-loop tests share: comparing two stocks' nails, reading and
// clearing the group marks, and a row whose heights follow its column index.
#pragma once

#include "ThreeAxisCutSupport.h"

#include "../../src/qnvSINailLowering.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace sitest
{
inline bool SameNails(const Ardeval::qnvFieldWorkpiece& a, const Ardeval::qnvFieldWorkpiece& b)
{
    const auto& x = a.GetHeightField().GetElements();
    const auto& y = b.GetHeightField().GetElements();
    return x.size() == y.size() &&
           std::memcmp(x.data(), y.data(), x.size() * sizeof(Ardeval::qnvSurfaceElement)) == 0;
}

// Every group's changed mark, in group order.
inline std::vector<bool> GroupMarks(Ardeval::qnvFieldWorkpiece& stock,
                                    const Ardeval::FieldInterleaving& interleaving)
{
    auto& groups = stock.GetNailGroups(interleaving);
    const std::int32_t perRow = groups.GetLayout().groupsPerRow;
    std::vector<bool> marks;
    for (std::size_t g = 0; g < groups.GetGroupCount(); ++g)
        marks.push_back(groups.IsGroupChanged(std::int32_t(g % perRow), std::int32_t(g / perRow)));
    return marks;
}

// Reading a group's current state clears its mark.
inline void ClearGroupMarks(Ardeval::qnvFieldWorkpiece& stock, const Ardeval::FieldInterleaving& interleaving)
{
    auto& groups = stock.GetNailGroups(interleaving);
    const std::int32_t perRow = groups.GetLayout().groupsPerRow;
    for (std::size_t g = 0; g < groups.GetGroupCount(); ++g)
        groups.GetCurrentGroup(std::int32_t(g % perRow), std::int32_t(g / perRow));
}

// A row of heights from its column index (the ball's rows).
struct IndexRow : Ardeval::SI::GivenNormal
{
    static constexpr bool kIndexHeights = true;
    float z0;
    std::int32_t k0;
    float step;
    std::int32_t columnStep;
    std::int32_t columnOffset;

    float Height(std::int32_t k, float) const
    {
        return z0 + float(std::int64_t(columnStep) * k + columnOffset - k0) * step;
    }
};
} // namespace sitest
