/*
 * Tracks the range of local vertex ids and removes flat triangles that cancel each other.
 * RemoveOppositePairs keys each flat triangle by its nine corner coordinates, sorts the keys and
 * searches them for the same corners in reverse order. The list size after that pass is stored as
 * a mark, and a later pass at the same size returns at once. Copying and swapping carry the mark
 * along with the triangles, and clearing resets it.
 */
#include <Brenvik/BuildCubeTrianglesTriangleList.h>

#include <misc/qnException.h>

#include <algorithm>
#include <array>
#include <utility>

namespace Brenvik
{
// Only widens the id range; no triangle is stored here. The check comes first, so a rejected
// vertex leaves the range as it was.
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
        // The mark is a size of the copied list; keeping the old one could make the next pass skip
        // triangles it never compared.
        m_checkedForPairs = other.m_checkedForPairs;
    }
}

namespace
{
using Corners = BuildCubeTrianglesTriangleList::PairEntry::Corners;

// The corners from the smallest on, in the triangle's order or reversed.
Corners Rotated(const CubeTriangle& t, bool reversed)
{
    std::array<std::array<float, 3>, 3> c;
    // Reversing swaps corners 1 and 2 and keeps corner 0, so B, C, A becomes B, A, C. Started from
    // the smallest corner A, the two results are A, B, C and A, C, B.
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            c[std::size_t(k)][std::size_t(a)] = t.vertices[reversed && k != 0 ? 3 - k : k].position[a];
    const std::size_t first = std::size_t(std::min_element(c.begin(), c.end()) - c.begin());
    Corners out;
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t a = 0; a < 3; ++a)
            out[3 * k + a] = c[(first + k) % 3][a];
    return out;
}
} // namespace

std::size_t BuildCubeTrianglesTriangleList::RemoveOppositePairs(std::vector<PairEntry>& entries)
{
    const std::size_t n = m_triangles.size();
    if (n == m_checkedForPairs)
        return 0;
    // A fin lies in a cube face: only triangles whose corners share one
    // coordinate exactly can be one.
    entries.clear();
    for (std::size_t k = 0; k < n; ++k)
    {
        const CubeTriangleVertex* v = m_triangles[k].vertices;
        bool flat = false;
        for (int a = 0; a < 3 && !flat; ++a)
            flat = v[0].position[a] == v[1].position[a] && v[0].position[a] == v[2].position[a];
        if (flat)
            entries.push_back({Rotated(m_triangles[k], false), static_cast<std::uint32_t>(k), false});
    }
    // The index breaks ties, so of several identical triangles the lowest index is paired first.
    const auto before = [](const PairEntry& x, const PairEntry& y)
    { return x.corners < y.corners || (x.corners == y.corners && x.index < y.index); };
    std::sort(entries.begin(), entries.end(), before);
    std::size_t removed = 0;
    for (PairEntry& e : entries)
    {
        if (e.removed)
            continue;
        const Corners wanted = Rotated(m_triangles[e.index], true);
        // Corners such as A, B, B read the same both ways; without this test the triangle could
        // find itself as its partner.
        if (wanted == e.corners)
            continue;
        // The first unpaired triangle whose own order gives the reversed corners.
        auto it = std::lower_bound(entries.begin(), entries.end(), wanted,
                                   [](const PairEntry& x, const Corners& w) { return x.corners < w; });
        // A triangle cancels one other at most: with triangles 0 and 5 as A, B, C and 7 as A, C,
        // B, 0 takes 7, and 5 finds only a removed match and stays.
        for (; it != entries.end() && it->corners == wanted; ++it)
            if (!it->removed)
            {
                it->removed = e.removed = true;
                removed += 2;
                break;
            }
    }
    if (removed != 0)
    {
        // The marks by triangle, then the kept ones moved to the front.
        std::vector<char> drop(n, 0);
        for (const PairEntry& e : entries)
            if (e.removed)
                drop[e.index] = 1;
        // The kept triangles move forward in their old order.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (drop[k] == 0)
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
