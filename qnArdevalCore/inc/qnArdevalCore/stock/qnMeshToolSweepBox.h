#pragma once
// The box swept by a tool mesh between two placements (position linear,
// orientation along the shorter arc): the mesh's box in tool coordinates
// swept as a local box, so never smaller than the mesh at any placement in
// between. An empty mesh gives the empty box.
#include <qnArdevalCore/stock/qnSweepBBox.h>

#include <cstddef>

namespace Ardeval
{
namespace qnSweepBBox
{
Box GetMeshToolSweepBox(const Point* vertices, std::size_t count, const Frame& start, const Frame& end);
Box GetMeshToolSweepBox(const Box& meshBox, const Frame& start, const Frame& end);
} // namespace qnSweepBBox
} // namespace Ardeval
