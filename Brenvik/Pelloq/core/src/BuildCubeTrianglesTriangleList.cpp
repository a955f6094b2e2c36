#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <misc/qnException.h>

#include <algorithm>
#include <utility>

namespace Brenvik
{
void BuildCubeTrianglesTriangleList::AddTriangle(const Ardeval::qnvNailPoint& vertex)
{
    if (!HasLocalId(vertex))
        throw misc::qnException(0, L"Error in TrianglesList::AddTriangle, vertex does not have a valid local ID");
    const std::uint32_t id = static_cast<std::uint32_t>(vertex.index);
    m_lowestLocalId = std::min(m_lowestLocalId, id);
    m_highestLocalId = std::max(m_highestLocalId, id);
}

void BuildCubeTrianglesTriangleList::AssignTriangles(const BuildCubeTrianglesTriangleList& other)
{
    if (this != &other)
        m_triangles = other.m_triangles;
}

void BuildCubeTrianglesTriangleList::Swap(BuildCubeTrianglesTriangleList& other)
{
    m_triangles.swap(other.m_triangles);
    std::swap(m_lowestLocalId, other.m_lowestLocalId);
    std::swap(m_highestLocalId, other.m_highestLocalId);
    std::swap(m_vertexCounter, other.m_vertexCounter);
    m_vertexTable.swap(other.m_vertexTable);
}

void BuildCubeTrianglesTriangleList::Clear()
{
    // The deque keeps its first block.
    m_triangles.clear();
    m_lowestLocalId = kEmptyLowestLocalId;
    m_highestLocalId = 0u;
    m_vertexCounter = 0u;
    m_further = 1u;
    m_vertexTable.clear();
    m_auxiliary.clear();
    cubeSize = 0u;
    level = 1u;
}
} // namespace Brenvik
