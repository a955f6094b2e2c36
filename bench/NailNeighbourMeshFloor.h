#pragma once
// The least work from linked nail points to the nail-neighbour run's mesh
// with the basic builder, for the bench's floor: the same global ids (the
// point keeper's order: sub-volume by sub-volume, reference by reference),
// one edge per link into the slots of its two ends (the run's skips
// included), each half-edge's successor from the slot order at its end,
// the polygons walked in id order and split as the basic builder splits
// them (triangle, quadrangle by the normals, centre fan), and the mesh
// made from the points and triangles. Plain arrays of four slots per point
// instead of the graph's slot lists; no section check (every slot is the
// link's own), no polygon arrays beyond the links' ids.
//
// Its input is what a linker hands the run, recorded once outside the
// timing: per sub-volume the references' keys, positions, normals and
// links with the slot each link comes back in.
#include <qnArdevalCore/triangulation/nailneighbour/qnvNailNeighbourTriangulator.h>

#include <array>
#include <cstdint>
#include <vector>

namespace nailneighbourfloor
{
namespace nn = Ardeval::NailNeighbourTriangulator;

struct LinkedPoint
{
    nn::Triangulator::NailPointKey key;
    float position[3];
    float normal[3];
    // Local index of the linked point per slot (-1 none) and the slot it
    // links back in (-1 none).
    std::int32_t link[4];
    std::int8_t back[4];
    bool entry;
};

using LinkedSubVolume = std::vector<LinkedPoint>;

// What the linker gave the run for one sub-volume.
inline LinkedSubVolume RecordLinks(const Ardeval::qnvNailNeighbours::NailPointLinker& linker)
{
    LinkedSubVolume out;
    out.reserve(linker.references.size());
    for (const Ardeval::qnvNailNeighbours::NailPointReference& p : linker.references)
    {
        LinkedPoint q;
        q.key = {p.cell[0], p.cell[1], p.cell[2], p.direction, std::int32_t(p.indexOnNail)};
        linker.GetNailPointPosition(p, q.position);
        q.normal[0] = q.normal[1] = q.normal[2] = 0.0f;
        if (p.element != nullptr)
            p.GetWorldNormal(q.normal);
        q.entry = p.indexOnNail % 2u == 0u;
        for (int d = 0; d < 4; ++d)
        {
            const Ardeval::qnvNailNeighbours::NailPointReference* l = p.links[d];
            q.link[d] = l == nullptr ? -1 : l->vectorIndex;
            q.back[d] = l == nullptr || l == &p ? std::int8_t(-1)
                                               : std::int8_t(nn::Triangulator::BackLinkSlot(p, d, *l));
        }
        out.push_back(q);
    }
    return out;
}

class MeshFloor
{
public:
    // Sized as the run is: points and ids known from the stock.
    // Out of line, so that an instruction count can name it.
    __attribute__((noinline)) void Run(const std::vector<LinkedSubVolume>& subVolumes,
                                       nn::Triangulator::PointKeeper& keeper, std::uint64_t pointsHint,
                                       nn::MeshPointer& mesh)
    {
        m_points.clear();
        m_normals.clear();
        m_entry.clear();
        m_slots.clear();
        m_ends.clear();
        m_dirs.clear();
        m_triangles.clear();
        m_points.reserve(pointsHint + pointsHint / 8);
        m_normals.reserve(pointsHint + pointsHint / 8);
        m_entry.reserve(pointsHint);
        m_slots.reserve(pointsHint);
        m_ends.reserve(4 * pointsHint);
        m_dirs.reserve(4 * pointsHint);
        for (const LinkedSubVolume& sv : subVolumes)
            AddSubVolume(sv, keeper);
        SetSuccessors();
        Triangulate();
        mesh = nn::Triangulator::CreateMeshFromTriangulatorData(m_points, m_triangles);
    }

private:
    void AddSubVolume(const LinkedSubVolume& sv, nn::Triangulator::PointKeeper& keeper)
    {
        m_local.resize(sv.size());
        for (std::size_t i = 0; i < sv.size(); ++i)
        {
            const std::int32_t g = keeper.FindOrInsert(sv[i].key);
            m_local[i] = g;
            if (std::size_t(g) != m_points.size())
                continue;
            m_points.push_back({sv[i].position[0], sv[i].position[1], sv[i].position[2]});
            m_normals.push_back({sv[i].normal[0], sv[i].normal[1], sv[i].normal[2]});
            m_entry.push_back(sv[i].entry ? 1u : 0u);
            m_slots.push_back({-1, -1, -1, -1});
        }
        for (std::size_t i = 0; i < sv.size(); ++i)
        {
            const std::int32_t g = m_local[i];
            for (int d = 0; d < 4; ++d)
            {
                const std::int32_t q = sv[i].link[d];
                if (q < 0 || std::size_t(q) == i || m_slots[std::size_t(g)][std::size_t(d)] >= 0)
                    continue;
                const std::int32_t g2 = m_local[std::size_t(q)];
                const int e = sv[i].back[d];
                if (g2 == g || e < 0 || m_slots[std::size_t(g2)][std::size_t(e)] >= 0)
                    continue;
                const std::int32_t h = std::int32_t(m_ends.size());
                m_ends.push_back(g2);
                m_ends.push_back(g);
                m_dirs.push_back(std::int8_t(d));
                m_dirs.push_back(std::int8_t(e));
                m_slots[std::size_t(g)][std::size_t(d)] = h;
                m_slots[std::size_t(g2)][std::size_t(e)] = h + 1;
            }
        }
    }

    // The next occupied slot after the one leading back, upwards when the
    // end is an entry, downwards otherwise (the graph's empty slots 4 to 7
    // between them change nothing).
    void SetSuccessors()
    {
        const std::size_t ids = m_ends.size();
        m_next.assign(ids, -1);
        for (std::size_t i = 0; i < ids; ++i)
        {
            const std::int32_t v = m_ends[i];
            const int start = m_dirs[i ^ 1u];
            const std::array<std::int32_t, 4>& slots = m_slots[std::size_t(v)];
            const int step = m_entry[std::size_t(v)] != 0 ? 1 : 3;
            for (int c = (start + step) & 3; c != start; c = (c + step) & 3)
                if (slots[std::size_t(c)] >= 0)
                {
                    m_next[i] = slots[std::size_t(c)];
                    break;
                }
        }
    }

    std::int32_t Start(std::int32_t h) const { return m_ends[std::size_t(h ^ 1)]; }
    std::int32_t End(std::int32_t h) const { return m_ends[std::size_t(h)]; }
    float Dot(std::int32_t a, std::int32_t b) const
    {
        const nn::Vector3f& u = m_normals[std::size_t(a)];
        const nn::Vector3f& v = m_normals[std::size_t(b)];
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    }

    void Triangulate()
    {
        const std::size_t ids = m_ends.size();
        m_done.assign(ids, 0u);
        m_triangles.reserve(ids / 2);
        std::int32_t polygon[12];
        for (std::size_t i = 0; i < ids; ++i)
        {
            if (m_done[i] != 0)
                continue;
            const std::int32_t s = Start(std::int32_t(i));
            std::size_t k = 1;
            polygon[0] = std::int32_t(i);
            std::int32_t current = std::int32_t(i);
            bool open = false;
            while (End(current) != s && k < 12)
            {
                current = m_next[std::size_t(current)];
                if (current < 0)
                {
                    open = true;
                    break;
                }
                polygon[k++] = current;
            }
            if (open || End(polygon[k - 1]) != s || k < 3)
                continue;
            for (std::size_t j = 0; j < k; ++j)
                m_done[std::size_t(polygon[j])] = 1u;
            if (k == 3)
            {
                m_triangles.push_back({End(polygon[2]), End(polygon[0]), End(polygon[1])});
                continue;
            }
            if (k == 4)
            {
                const std::int32_t r0 = Start(polygon[0]), r1 = Start(polygon[1]);
                const std::int32_t r2 = Start(polygon[2]), r3 = Start(polygon[3]);
                if (Dot(r0, r2) >= Dot(r1, r3))
                {
                    m_triangles.push_back({r0, r1, r2});
                    m_triangles.push_back({r2, r3, r0});
                }
                else
                {
                    m_triangles.push_back({r3, r0, r1});
                    m_triangles.push_back({r1, r2, r3});
                }
                continue;
            }
            // The centre: float sums of the starts times 1 / k.
            nn::Vector3f sum{0.0f, 0.0f, 0.0f};
            for (std::size_t j = 0; j < k; ++j)
                for (std::size_t a = 0; a < 3; ++a)
                    sum[a] += m_points[std::size_t(Start(polygon[j]))][a];
            const float scale = 1.0f / float(k);
            const std::int32_t c = std::int32_t(m_points.size());
            m_points.push_back({sum[0] * scale, sum[1] * scale, sum[2] * scale});
            m_normals.push_back({0.0f, 0.0f, 0.0f});
            for (std::size_t j = 0; j < k; ++j)
                m_triangles.push_back({c, Start(polygon[j]), Start(polygon[(j + 1) % k])});
        }
    }

    std::vector<nn::Vector3f> m_points;
    std::vector<nn::Vector3f> m_normals;
    std::vector<std::uint8_t> m_entry;
    std::vector<std::array<std::int32_t, 4>> m_slots;
    std::vector<std::int32_t> m_ends;
    std::vector<std::int8_t> m_dirs;
    std::vector<std::int32_t> m_next;
    std::vector<std::uint8_t> m_done;
    std::vector<std::int32_t> m_local;
    std::vector<std::array<std::int32_t, 3>> m_triangles;
};
} // namespace nailneighbourfloor
