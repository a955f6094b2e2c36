#pragma once
// A brute-force model of the agreement of a three-direction stock: every
// grid node of the three axes is read through the three nails that pass it,
// each nail counting its elements below the node's world coordinate (in
// double); a node is defective when the three states are not all equal.
#include <array>
#include <cstdint>
#include <set>

namespace Ardeval
{
class qnvExtFieldWorkpiece;
}

namespace oracle
{
using GridPoint = std::array<std::int32_t, 3>;

std::set<GridPoint> DisagreeingNodes(const Ardeval::qnvExtFieldWorkpiece& stock);
} // namespace oracle
