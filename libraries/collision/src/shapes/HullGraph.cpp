/*
 * Builds neighbour graphs over a point set, either from the edges of its convex hull, which qhull
 * computes, or by joining every pair. Both take an optional selection and index the graph by the
 * caller's point numbers, so points left out simply have empty lists. The hull path packs the
 * selected points, runs qhull, translates its facets back to caller numbers and frees qhull's
 * memory on success and failure alike.
 */
#include "HullGraph.h"

#include "platform/DebugSink.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <libqhull_r/qhull_ra.h>

namespace
{
// qhull writes to a FILE; this one collects the text for the debug sink.
class MessageFile
{
public:
    MessageFile()
    {
        m_file = open_memstream(&m_buffer, &m_size);
        if (m_file == nullptr)
            m_file = std::fopen("/dev/null", "w");
    }
    ~MessageFile()
    {
        // Closing comes first: a memory stream's buffer and size are only valid after a flush or
        // close.
        if (m_file != nullptr)
            std::fclose(m_file);
        if (m_buffer != nullptr)
        {
            if (m_size > 0)
                platform::DebugOutput(std::string(m_buffer, m_size));
            std::free(m_buffer);
        }
    }
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;
    FILE* Get() const { return m_file; }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    FILE* m_file = nullptr;
};

// Reads the facets inside an error return point of its own: qh_new_qhull's
// has expired, and an error without one would end the process.
int ReadFacets(qhT* qh, const std::vector<std::uint32_t>& number, DT_NeighbourGraph& graph)
{
    qh->NOerrexit = False;
    // An error inside qhull jumps back here with a nonzero code, which skips the reading and is
    // returned.
    const int code = setjmp(qh->errexit);
    if (code == 0)
    {
        const int size = static_cast<int>(number.size());
        // Maps qhull's position in the packed array back to the caller's number: with points 1 and
        // 3 selected, position 1 is 3. Anything that is not an input point gives -1.
        const auto numberOf = [&](vertexT* vertex)
        {
            const int id = qh_pointid(qh, vertex->point);
            return id >= 0 && id < size ? static_cast<std::int64_t>(number[id]) : -1;
        };
        facetT* facet;
        FORALLfacets
        {
            setT* vertices = qh_facet3vertex(qh, facet);
            const int m = qh_setsize(qh, vertices);
            vertexT** vertex = SETaddr_(vertices, vertexT);
            for (int i = 0; i < m; ++i)
            {
                // Adds one directed edge per facet side. The neighbouring facet runs along the
                // same side in the opposite direction and adds the reverse edge, so each neighbour
                // is listed once.
                const std::int64_t before = numberOf(vertex[(i + m - 1) % m]);
                const std::int64_t current = numberOf(vertex[i]);
                if (before >= 0 && current >= 0)
                    graph[before].push_back(static_cast<std::uint32_t>(current));
            }
            qh_settempfree(qh, &vertices);
        }
    }
    qh->NOerrexit = True;
    return code;
}
} // namespace

bool DT_HullGraph(const DT_Vec3* points, std::uint32_t count, const std::vector<unsigned char>* selected,
                  DT_NeighbourGraph& graph)
{
    graph.assign(count, {});
    std::vector<std::uint32_t> number;
    std::vector<coordT> coordinates;
    for (std::uint32_t k = 0; k < count; ++k)
    {
        if (selected != nullptr && !(*selected)[k])
            continue;
        number.push_back(k);
        coordinates.insert(coordinates.end(), {points[k].x, points[k].y, points[k].z});
    }

    int code;
    {
        // Declared before qh and closed after it, since qhull may write until it is freed. The
        // block ends before the summary below, so qhull's own text reaches the sink first.
        MessageFile messages;
        std::unique_ptr<qhT> qh(new qhT());
        qh_zero(qh.get(), messages.Get());
        char options[] = "qhull Qts i Tv";
        // False leaves the coordinates owned by the vector, which must outlive the qhull object's
        // use of them.
        code = qh_new_qhull(qh.get(), 3, static_cast<int>(number.size()), coordinates.data(), False, options,
                            nullptr, messages.Get());
        if (code == 0)
            code = ReadFacets(qh.get(), number, graph);
        qh->NOerrexit = True;
        qh_freeqhull(qh.get(), !qh_ALL);
        int curlong = 0;
        int totlong = 0;
        qh_memfreeshort(qh.get(), &curlong, &totlong);
    }
    if (code != 0)
    {
        platform::DebugOutput("DT_Polyhedron: qhull error " + std::to_string(code) + " on " +
                              std::to_string(number.size()) + " points\n");
        // The error may have struck halfway through the facets; a partial graph must not get out.
        graph.assign(count, {});
    }
    return code == 0;
}

DT_NeighbourGraph DT_CompleteGraph(std::uint32_t count, const std::vector<unsigned char>* selected)
{
    DT_NeighbourGraph graph(count);
    const auto isSelected = [selected](std::uint32_t k) { return selected == nullptr || (*selected)[k]; };
    for (std::uint32_t k = 0; k < count; ++k)
    {
        if (!isSelected(k))
            continue;
        for (std::uint32_t m = 0; m < count; ++m)
            if (m != k && isSelected(m))
                graph[k].push_back(m);
    }
    return graph;
}
