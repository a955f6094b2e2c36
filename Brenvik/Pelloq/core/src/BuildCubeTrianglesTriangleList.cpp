#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <misc/qnException.h>

#include <algorithm>
#include <array>
#include <cstring>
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
    {
        m_triangles = other.m_triangles;
        m_checkedForPairs = other.m_checkedForPairs;
    }
}

namespace
{
using Corner = std::array<float, 3>;

Corner CornerOf(const CubeTriangle& t, int k)
{
    return {t.vertices[k].position[0], t.vertices[k].position[1], t.vertices[k].position[2]};
}

// The corners from the smallest on, in the triangle's order or reversed.
std::array<Corner, 3> Rotated(const CubeTriangle& t, bool reversed)
{
    std::array<Corner, 3> c = {CornerOf(t, 0), CornerOf(t, 1), CornerOf(t, 2)};
    if (reversed)
        std::swap(c[1], c[2]);
    const std::size_t first = std::size_t(std::min_element(c.begin(), c.end()) - c.begin());
    std::rotate(c.begin(), c.begin() + std::ptrdiff_t(first), c.end());
    return c;
}
} // namespace

std::size_t BuildCubeTrianglesTriangleList::RemoveOppositePairs(std::vector<std::uint32_t>& order)
{
    const std::size_t n = m_triangles.size();
    if (n == m_checkedForPairs)
        return 0;
    order.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        order[k] = static_cast<std::uint32_t>(k);
    const auto key = [this](std::uint32_t k, bool reversed) { return Rotated(m_triangles[k], reversed); };
    std::sort(order.begin(), order.end(), [&key](std::uint32_t a, std::uint32_t b)
              { const auto ka = key(a, false), kb = key(b, false); return ka < kb || (ka == kb && a < b); });
    // Marks a removed triangle by setting its entry's top bit.
    constexpr std::uint32_t kRemoved = 0x80000000u;
    std::size_t removed = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const std::uint32_t a = order[i] & ~kRemoved;
        if ((order[i] & kRemoved) != 0)
            continue;
        const auto wanted = key(a, true);
        if (wanted == key(a, false))
            continue;
        // The first unpaired triangle whose own order gives the reversed corners.
        auto it = std::lower_bound(order.begin(), order.end(), wanted,
                                   [&key](std::uint32_t e, const std::array<Corner, 3>& w)
                                   { return key(e & ~kRemoved, false) < w; });
        for (; it != order.end() && key(*it & ~kRemoved, false) == wanted; ++it)
            if ((*it & kRemoved) == 0)
            {
                *it |= kRemoved;
                order[i] |= kRemoved;
                removed += 2;
                break;
            }
    }
    if (removed != 0)
    {
        // The marks by triangle, then the kept ones moved to the front.
        const std::vector<std::uint32_t> marked(order);
        for (std::size_t i = 0; i < n; ++i)
            order[marked[i] & ~kRemoved] = marked[i] & kRemoved;
        std::size_t kept = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (order[k] == 0)
            {
                if (kept != k)
                    m_triangles[kept] = m_triangles[k];
                ++kept;
            }
        m_triangles.truncate(kept);
    }
    m_checkedForPairs = m_triangles.size();
    return removed;
}

void BuildCubeTrianglesTriangleList::Swap(BuildCubeTrianglesTriangleList& other)
{
    m_triangles.swap(other.m_triangles);
    std::swap(m_checkedForPairs, other.m_checkedForPairs);
    std::swap(m_lowestLocalId, other.m_lowestLocalId);
    std::swap(m_highestLocalId, other.m_highestLocalId);
    std::swap(m_vertexCounter, other.m_vertexCounter);
    m_vertexTable.swap(other.m_vertexTable);
}

void BuildCubeTrianglesTriangleList::Clear()
{
    // The deque keeps its first block.
    m_triangles.clear();
    m_checkedForPairs = kUnchecked;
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
