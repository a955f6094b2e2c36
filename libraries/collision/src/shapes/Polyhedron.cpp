/*
 * Finds support points of a vertex cloud by descending through a hierarchy of ever finer hulls
 * instead of testing each vertex. Build drops points that are not hull vertices, then repeatedly
 * thins the rest until at most kTopLevelSize remain, recording for each vertex one neighbour list
 * per level it belongs to. Walk starts at a top-level vertex and uses the lists from coarsest to
 * finest. If no hierarchy can be built, m_layers stays null and queries scan the stored points
 * linearly.
 */
#include "collision/shapes/Polyhedron.h"

#include "HullGraph.h"
#include "SupportScan.h"
#include "collision/shapes/VertexBase.h"
#include "platform/DebugSink.h"

#include <algorithm>
#include <string>

namespace
{
// A coarser level keeps the neighbours of an independent set of vertices of
// at most this degree.
constexpr std::size_t kMaxDegree = 8;
constexpr std::uint32_t kTopLevelSize = 4;

using LayerList = std::vector<std::vector<std::uint32_t>>;

// Removes from each layer the neighbours the next layer offers again; a
// removal moves the last element into the gap, which is examined next.
void Prune(LayerList& layers)
{
    // Ascending order matters: the next layer is still complete when it is compared, and is pruned
    // only afterwards. For example, {7, 3, 9} against {3, 9} becomes {7, 9} and then {7}.
    for (std::size_t j = 0; j + 1 < layers.size(); ++j)
    {
        std::vector<std::uint32_t>& list = layers[j];
        const std::vector<std::uint32_t>& next = layers[j + 1];
        std::size_t i = 0;
        while (i < list.size())
        {
            if (std::find(next.begin(), next.end(), list[i]) != next.end())
            {
                list[i] = list.back();
                list.pop_back();
            }
            else
                ++i;
        }
    }
}
} // namespace

DT_Polyhedron::DT_Polyhedron() = default;

DT_Polyhedron::DT_Polyhedron(const DT_VertexBase& base, std::uint32_t count, const std::uint32_t* indices)
{
    Build(base, count, indices);
}

DT_Polyhedron::~DT_Polyhedron() = default;

void DT_Polyhedron::Clear()
{
    // Queries test m_count for emptiness and m_layers for the kind of search, so both must be
    // reset before a rebuild that may end in a scan.
    m_count = 0;
    m_vertices.reset();
    m_layers.reset();
    m_lists.reset();
    m_indices.reset();
    m_start = 0;
}

bool DT_Polyhedron::Build(const DT_VertexBase& base, std::uint32_t count, const std::uint32_t* indices)
{
    Clear();
    if (count < 2)
    {
        platform::DebugOutput("DT_Polyhedron: " + std::to_string(count) +
                              " points make no polyhedron; it stays empty\n");
        return false;
    }
    std::vector<DT_Vec3> points(count);
    for (std::uint32_t k = 0; k < count; ++k)
        points[k] = base[indices[k]];

    // Fallback that keeps all the points, including inner ones, and still counts as success.
    const auto scanAll = [&]
    {
        platform::DebugOutput("DT_Polyhedron: no hull of " + std::to_string(count) +
                              " points; answering by a linear scan\n");
        m_count = count;
        m_vertices.reset(new DT_Vec3[count]);
        std::copy(points.begin(), points.end(), m_vertices.get());
        return true;
    };

    DT_NeighbourGraph graph;
    if (count > kTopLevelSize)
    {
        if (!DT_HullGraph(points.data(), count, nullptr, graph))
            return scanAll();
    }
    else
        graph = DT_CompleteGraph(count, nullptr);

    std::vector<DT_Vec3> kept;
    // Points without neighbours are not hull vertices. Dropping them renumbers the rest, so graph
    // no longer fits and the first pass below computes the hull again over kept.
    for (std::uint32_t k = 0; k < count; ++k)
        if (!graph[k].empty())
            kept.push_back(points[k]);
    const auto n = static_cast<std::uint32_t>(kept.size());
    if (n < 2)
        return scanAll();

    std::vector<LayerList> layers(n);
    std::vector<unsigned char> selected(n, 1);
    std::size_t levels = 0;
    std::uint32_t s = n;
    // Each pass adds one level. A vertex that is processed marks its neighbours as kept and is
    // itself left out, so s shrinks with every pass or falls to 0, and the loop ends.
    while (s > kTopLevelSize)
    {
        DT_NeighbourGraph hull;
        if (!DT_HullGraph(kept.data(), n, &selected, hull))
            return scanAll();
        for (std::uint32_t k = 0; k < n; ++k)
            if (selected[k])
                layers[k].push_back(std::move(hull[k]));
        ++levels;
        std::fill(selected.begin(), selected.end(), 0);
        for (std::uint32_t k = 0; k < n; ++k)
        {
            // The size test picks the vertices of the current level, as older dropouts have fewer
            // lists. Skipping those already marked keeps two neighbours from both being processed.
            if (layers[k].size() == levels && !selected[k] && layers[k].back().size() <= kMaxDegree)
                for (std::uint32_t m : layers[k].back())
                    selected[m] = 1;
        }
        s = static_cast<std::uint32_t>(std::count(selected.begin(), selected.end(), 1));
        // Only a broken hull graph leaves nothing to climb from.
        if (s == 0)
            return scanAll();
    }
    // The last few vertices are joined completely, so the walk can reach all of them from any
    // start. With four points or fewer this is the only level.
    DT_NeighbourGraph top = DT_CompleteGraph(n, &selected);
    for (std::uint32_t k = 0; k < n; ++k)
        if (selected[k])
            layers[k].push_back(std::move(top[k]));
    ++levels;

    std::size_t listCount = 0;
    std::size_t indexCount = 0;
    for (LayerList& vertexLayers : layers)
    {
        Prune(vertexLayers);
        listCount += vertexLayers.size();
        for (const auto& list : vertexLayers)
            indexCount += list.size();
    }

    m_count = n;
    m_vertices.reset(new DT_Vec3[n]);
    std::copy(kept.begin(), kept.end(), m_vertices.get());
    m_layers.reset(new Layers[n]);
    m_lists.reset(new IndexList[listCount]);
    m_indices.reset(new std::uint32_t[indexCount]);
    // Flattens the lists into two arrays sized by the counts above. Layers point into m_lists and
    // lists into m_indices, so neither array may be reallocated or replaced alone.
    IndexList* list = m_lists.get();
    std::uint32_t* index = m_indices.get();
    bool haveStart = false;
    for (std::uint32_t k = 0; k < n; ++k)
    {
        m_layers[k] = {static_cast<std::uint32_t>(layers[k].size()), list};
        for (const auto& neighbours : layers[k])
        {
            *list++ = {static_cast<std::uint32_t>(neighbours.size()), index};
            index = std::copy(neighbours.begin(), neighbours.end(), index);
        }
        // Only a vertex with a list on every level can start the walk.
        if (!haveStart && layers[k].size() == levels)
        {
            m_start = k;
            haveStart = true;
        }
    }
    return true;
}

std::uint32_t DT_Polyhedron::Walk(const DT_Vec3& v, double& best) const
{
    if (m_layers == nullptr)
        return DT_ScanSupport(
            m_count, [this](std::uint32_t k) { return m_vertices[k]; }, v, best);
    std::uint32_t k = m_start;
    best = Dot(v, m_vertices[k]);
    // A neighbour found on level l has lists for l and all finer levels, so the next lookup
    // through k is in range. The list is fixed per level: k may move during the scan, but its new
    // neighbours are looked at one level down.
    for (std::uint32_t l = m_layers[m_start].count; l-- > 0;)
    {
        const IndexList& list = m_layers[k].lists[l];
        for (std::uint32_t i = 0; i < list.count; ++i)
        {
            const std::uint32_t m = list.indices[i];
            const double d = Dot(v, m_vertices[m]);
            if (d > best)
            {
                best = d;
                k = m;
            }
        }
    }
    return k;
}

double DT_Polyhedron::SupportValue(const DT_Vec3& v) const
{
    if (m_count == 0)
        return 0.0;
    double best;
    Walk(v, best);
    return best;
}

DT_Vec3 DT_Polyhedron::Support(const DT_Vec3& v) const
{
    if (m_count == 0)
        return {};
    double best;
    return m_vertices[Walk(v, best)];
}
