#include <qnvMeshTestHelpers.h>

#include <algorithm>

namespace Ardeval
{
namespace SimpleChangeableMesh
{
void PrintTo(const HalfEdge& halfEdge, std::ostream* os)
{
    *os << '(' << halfEdge.from << ", " << halfEdge.to << ')';
}
} // namespace SimpleChangeableMesh
} // namespace Ardeval

namespace ArdevalMeshTesting
{
namespace
{
template <typename T> bool ContainsSame(const std::vector<T>& first, const std::vector<T>& second)
{
    if (first.size() != second.size())
        return false;
    for (const T& element : second)
    {
        if (std::find(first.begin(), first.end(), element) == first.end())
            return false;
    }
    return true;
}
} // namespace

bool ContainsSameEdges(const std::vector<Ardeval::SimpleChangeableMesh::HalfEdge>& first,
                       const std::vector<Ardeval::SimpleChangeableMesh::HalfEdge>& second)
{
    return ContainsSame(first, second);
}

bool ContainsSameElements(const std::vector<Ardeval::SimpleChangeableMesh::VertexHandle>& first,
                          const std::vector<Ardeval::SimpleChangeableMesh::VertexHandle>& second)
{
    return ContainsSame(first, second);
}

std::vector<std::vector<Ardeval::SimpleChangeableMesh::TriangleHandle>>
GetAllPermutations(const std::vector<Ardeval::SimpleChangeableMesh::TriangleHandle>& triangles)
{
    std::vector<std::vector<Ardeval::SimpleChangeableMesh::TriangleHandle>> result;
    if (triangles.empty())
        return result;
    std::vector<Ardeval::SimpleChangeableMesh::TriangleHandle> order = triangles;
    std::sort(order.begin(), order.end());
    do
    {
        result.push_back(order);
    } while (std::next_permutation(order.begin(), order.end()));
    return result;
}
} // namespace ArdevalMeshTesting
