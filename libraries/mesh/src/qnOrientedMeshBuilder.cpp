#include "mesh/qnOrientedMeshBuilder.h"

#include "mesh/qnTriangleCollector.h"

#include <misc/qnFlatIndex.h>
#include <misc/qnHugePages.h>

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>
#include <boost/unordered_set.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace cadcam
{
namespace
{
inline std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

inline std::uint64_t Bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
inline std::uint64_t Bits(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

template <typename T> struct PositionHash
{
    std::uint64_t operator()(const qnTPoint3d<T>& p) const
    {
        // Adding +0 turns -0 into +0, so both zeros hash alike (they compare equal).
        std::uint64_t h = Mix(Bits(p.x + T(0)));
        h = Mix(h ^ Bits(p.y + T(0)));
        return Mix(h ^ Bits(p.z + T(0)));
    }
};

template <typename T> struct PositionEqual
{
    bool operator()(const qnTPoint3d<T>& a, const qnTPoint3d<T>& b) const
    {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    }
};

struct EdgeKeyHash
{
    std::uint64_t operator()(std::uint64_t key) const { return Mix(key); }
};

struct EdgeKeyEqual
{
    bool operator()(std::uint64_t a, std::uint64_t b) const { return a == b; }
};

using EdgeTriple = std::array<std::uint32_t, 3>;

struct TripleHash
{
    std::size_t operator()(const EdgeTriple& t) const
    {
        std::size_t seed = 0;
        boost::hash_combine(seed, t[0]);
        boost::hash_combine(seed, t[1]);
        boost::hash_combine(seed, t[2]);
        return seed;
    }
};

EdgeTriple Sorted(const EdgeTriple& t)
{
    EdgeTriple s = t;
    std::sort(s.begin(), s.end());
    return s;
}

[[noreturn]] void ThrowTooLarge()
{
    throw std::length_error("vector<T> too long");
}

// Positions to vertices by open addressing (at most half full) over the
// builder's own point array: a slot holds the vertex and the high half of
// its hash, and only a slot whose half matches reads the point. A third of
// the room of slots that hold the position, and a weld that mostly adds new
// points reads no point at all.
template <typename T> class PointWeld
{
public:
    using Point = qnTPoint3d<T>;
    std::size_t size() const { return m_size; }

    void reserve(std::size_t n)
    {
        if (2 * n > m_slots.size())
            Rehash(SlotsFor(n), nullptr);
    }

    void Prefetch(std::uint64_t hash) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[std::size_t(hash) & (m_slots.size() - 1)]);
    }

    // The vertex of key, kFree when there is none.
    std::uint32_t find(const Point& key, std::uint64_t hash, const std::vector<Point>& points) const
    {
        if (m_slots.empty())
            return kFree;
        const std::size_t mask = m_slots.size() - 1;
        const std::uint32_t tag = std::uint32_t(hash >> 32);
        for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask)
        {
            const Slot& s = m_slots[i];
            if (s.value == kFree)
                return kFree;
            if (s.tag == tag && PositionEqual<T>()(points[s.value], key))
                return s.value;
        }
    }

    // The vertex of key; if there is none, value (the index key is about to
    // take in points) is stored and returned with true.
    std::pair<std::uint32_t, bool> emplace(const Point& key, std::uint32_t value, std::uint64_t hash,
                                           const std::vector<Point>& points)
    {
        if (2 * (m_size + 1) > m_slots.size())
            Rehash(m_slots.empty() ? 16 : 2 * m_slots.size(), &points);
        const std::size_t mask = m_slots.size() - 1;
        const std::uint32_t tag = std::uint32_t(hash >> 32);
        for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask)
        {
            Slot& s = m_slots[i];
            if (s.value == kFree)
            {
                s.tag = tag;
                s.value = value;
                ++m_size;
                return {value, true};
            }
            if (s.tag == tag && PositionEqual<T>()(points[s.value], key))
                return {s.value, false};
        }
    }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    struct Slot
    {
        std::uint32_t tag = 0;
        std::uint32_t value = kFree;
    };

    static std::size_t SlotsFor(std::size_t n)
    {
        std::size_t slots = 16;
        while (slots < 2 * n)
            slots *= 2;
        return slots;
    }

    // A slot's position comes from the points, where its hash is taken anew.
    void Rehash(std::size_t slots, const std::vector<Point>* points)
    {
        std::vector<Slot> old;
        misc::ReserveOnHugePages(old, slots);
        old.resize(slots);
        old.swap(m_slots);
        const std::size_t mask = slots - 1;
        for (const Slot& s : old)
        {
            if (s.value == kFree)
                continue;
            std::size_t i = std::size_t(PositionHash<T>()((*points)[s.value])) & mask;
            while (m_slots[i].value != kFree)
                i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
};

// Arithmetic in T; the float form takes the root in double.
inline float AreaOf(const qnTPoint3d<float>& n)
{
    const float l2 = n.x * n.x + n.y * n.y + n.z * n.z;
    return static_cast<float>(std::sqrt(static_cast<double>(l2)));
}
inline double AreaOf(const qnTPoint3d<double>& n)
{
    return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
}
} // namespace

template <typename T> struct qnOrientedMeshBuilder<T>::Data
{
    std::int32_t removeDuplicates = 0;
    std::int32_t orientationRule = 0;
    std::int32_t invertOrientation = 0;

    // AddPoint's and AddTriangle's weld over the builder's points, and
    // WeldIndex's over the caller's indices. A position lives in one of them:
    // each looks into the other once that one has entries.
    PointWeld<T> pointWeld;
    misc::qnFlatIndex<qnTPoint3d<T>, PositionHash<T>, PositionEqual<T>> pointIndex;
    bool weldIndexUsed = false;
    std::size_t pointHint = 0;
    misc::qnFlatIndex<std::uint64_t, EdgeKeyHash, EdgeKeyEqual> edgeIndex;
    // An edge's two vertices and the two triangles on it (CrowdedEdge and
    // an overflow list past two), read together by the orientation walk.
    struct Edge
    {
        std::array<std::uint32_t, 2> ends;
        std::array<std::uint32_t, 2> slots;
    };
    std::vector<Edge> edges;
    std::vector<EdgeTriple> triangles;
    std::vector<std::uint8_t> orientation;
    std::vector<std::vector<std::uint32_t>> overflow;
    boost::unordered_set<EdgeTriple, TripleHash> triangleKeys;

    static std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b)
    {
        const std::uint32_t lo = a < b ? a : b;
        const std::uint32_t hi = a < b ? b : a;
        return (static_cast<std::uint64_t>(lo) << 32) | hi;
    }

    // The first edges of each vertex to higher vertices, two vertices per
    // cache line; the rest go to edgeIndex. A weld numbers the vertices in
    // the order the triangles reach them, so a triangle's edges mostly lie on
    // lines its neighbours have just used, where a hash would scatter them.
    // Four hold all edges of most vertices of a closed mesh (about three
    // each). An entry is used when it holds an edge id (below CrowdedEdge).
    static constexpr std::uint32_t kInlineEdges = 4;
    static constexpr std::uint32_t kNoEdge = 0xFFFFFFFFu;
    struct alignas(32) VertexEdges
    {
        std::uint32_t higher[kInlineEdges] = {0, 0, 0, 0};
        std::uint32_t edge[kInlineEdges] = {kNoEdge, kNoEdge, kNoEdge, kNoEdge};
    };
    std::vector<VertexEdges> vertexEdges;

    void PrefetchEdges(std::uint32_t lo) const
    {
        if (lo < vertexEdges.size())
            __builtin_prefetch(&vertexEdges[lo]);
    }

    // The lookup of a known edge inline, the rest out of line.
    std::uint32_t EdgeOf(std::uint64_t key)
    {
        const std::uint32_t lo = static_cast<std::uint32_t>(key >> 32);
        const std::uint32_t hi = static_cast<std::uint32_t>(key);
        if (lo < vertexEdges.size())
        {
            const VertexEdges& v = vertexEdges[lo];
#pragma GCC unroll 4
            for (std::uint32_t i = 0; i < kInlineEdges; ++i)
                if (v.higher[i] == hi && v.edge[i] != kNoEdge)
                    return v.edge[i];
        }
        return NewOrSpilledEdge(key);
    }

    __attribute__((noinline)) std::uint32_t NewOrSpilledEdge(std::uint64_t key)
    {
        const std::uint32_t lo = static_cast<std::uint32_t>(key >> 32);
        const std::uint32_t hi = static_cast<std::uint32_t>(key);
        if (lo >= vertexEdges.size())
        {
            // Doubling the size would pass a reserve that still holds lo.
            std::size_t size = std::max<std::size_t>(std::size_t(lo) + 1, 2 * vertexEdges.size());
            if (size > vertexEdges.capacity() && lo < vertexEdges.capacity())
                size = vertexEdges.capacity();
            vertexEdges.resize(size);
        }
        VertexEdges& v = vertexEdges[lo];
        if (edges.size() >= CrowdedEdge)
            ThrowTooLarge();
        const std::uint32_t id = static_cast<std::uint32_t>(edges.size());
        std::uint32_t free = 0;
        while (free < kInlineEdges && v.edge[free] != kNoEdge)
            ++free;
        if (free < kInlineEdges)
        {
            v.higher[free] = hi;
            v.edge[free] = id;
        }
        else
        {
            const auto found = edgeIndex.emplace(key, id);
            if (!found.second)
                return found.first;
        }
        edges.push_back({{lo, hi}, {NoTriangle, NoTriangle}});
        return id;
    }

    void Attach(std::uint32_t t, std::uint32_t e)
    {
        std::array<std::uint32_t, 2>& s = edges[e].slots;
        if (s[0] == NoTriangle)
            s[0] = t;
        else if (s[1] == NoTriangle)
            s[1] = t;
        else
            AttachCrowded(t, s);
    }

    __attribute__((noinline)) void AttachCrowded(std::uint32_t t, std::array<std::uint32_t, 2>& s)
    {
        if (s[0] == CrowdedEdge)
            overflow[s[1]].push_back(t);
        else
        {
            overflow.push_back({s[0], s[1], t});
            s[1] = static_cast<std::uint32_t>(overflow.size() - 1);
            s[0] = CrowdedEdge;
        }
    }
};

template <typename T>
qnOrientedMeshBuilder<T>::qnOrientedMeshBuilder(std::int32_t removeDuplicateTriangles, std::int32_t orientationRule,
                                                std::int32_t invertOrientation)
    : m_data(new Data()), m_points(new PointVector())
{
    m_data->removeDuplicates = removeDuplicateTriangles;
    m_data->orientationRule = orientationRule;
    m_data->invertOrientation = invertOrientation;
}

template <typename T> qnOrientedMeshBuilder<T>::~qnOrientedMeshBuilder() = default;

template <typename T> void qnOrientedMeshBuilder<T>::Reserve(std::uint64_t triangleCount)
{
    const std::size_t n = static_cast<std::size_t>(triangleCount);
    Data& d = *m_data;
    // A closed mesh has 3/2 edges and 1/2 points per triangle, which get
    // room with a sixteenth to spare; the tables grow by doubling past that,
    // and a table for the worst case (a soup) would cost more to clear than
    // to grow, and would stay with the result's points. Edges beyond a
    // vertex's inline ones are few.
    const std::size_t spare = n / 16;
    misc::ReserveOnHugePages(d.edges, n + n / 2 + spare);
    misc::ReserveOnHugePages(d.vertexEdges, n / 2 + spare);
    misc::ReserveOnHugePages(d.triangles, n);
    d.orientation.reserve(n);
    // Only the weld the builder is fed through gets its room, when first
    // used; WeldIndex's points are the caller's.
    d.pointHint = n / 2 + spare;
}

template <typename T> std::uint32_t qnOrientedMeshBuilder<T>::WeldIndex(const point_type& position, std::uint32_t index)
{
    Data& d = *m_data;
    if (!d.weldIndexUsed)
    {
        d.weldIndexUsed = true;
        d.pointIndex.reserve(d.pointHint);
    }
    if (d.pointWeld.size() != 0)
    {
        const std::uint32_t found = d.pointWeld.find(position, PositionHash<T>()(position), *m_points);
        if (found != 0xFFFFFFFFu)
            return found;
    }
    return d.pointIndex.emplace(position, index).first;
}

template <typename T>
void qnOrientedMeshBuilder<T>::AddTriangle(const point_type& p0, const point_type& p1, const point_type& p2)
{
    const point_type* corners[3] = {&p0, &p1, &p2};
    std::uint64_t hash[3];
    // The three probes are started together: on a large weld each is a cache miss.
    for (int c = 0; c < 3; ++c)
    {
        hash[c] = PositionHash<T>()(*corners[c]);
        m_data->pointWeld.Prefetch(hash[c]);
    }
    std::uint32_t index[3];
    for (int c = 0; c < 3; ++c)
        index[c] = Weld(*corners[c], hash[c]);
    AddIndexedTriangle(index[0], index[1], index[2]);
}

template <typename T>
std::uint32_t qnOrientedMeshBuilder<T>::Weld(const point_type& position, std::uint64_t hash)
{
    Data& d = *m_data;
    PointVector& points = *m_points;
    const std::uint32_t next = static_cast<std::uint32_t>(points.size());
    if (d.weldIndexUsed)
    {
        // A position WeldIndex has seen keeps its index; a new one enters
        // the flat index, so that each position stays in one weld.
        const std::uint32_t found = d.pointWeld.find(position, hash, points);
        if (found != 0xFFFFFFFFu)
            return found;
        const auto inserted = d.pointIndex.emplace(position, next, hash);
        if (inserted.second)
            points.push_back(position);
        return inserted.first;
    }
    if (d.pointWeld.size() == 0)
    {
        d.pointWeld.reserve(d.pointHint);
        misc::ReserveOnHugePages(points, d.pointHint);
    }
    const auto inserted = d.pointWeld.emplace(position, next, hash, points);
    if (inserted.second)
        points.push_back(position);
    return inserted.first;
}

template <typename T> void qnOrientedMeshBuilder<T>::PrefetchPoint(const point_type& position) const
{
    m_data->pointWeld.Prefetch(PositionHash<T>()(position));
}

template <typename T> std::uint32_t qnOrientedMeshBuilder<T>::AddPoint(const point_type& position)
{
    return Weld(position, PositionHash<T>()(position));
}

template <typename T> void qnOrientedMeshBuilder<T>::AddIndexedTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2)
{
    Data& d = *m_data;
    const std::uint64_t keys[3] = {Data::EdgeKey(i0, i1), Data::EdgeKey(i1, i2), Data::EdgeKey(i0, i2)};
#pragma GCC unroll 3
    for (int k = 0; k < 3; ++k)
        d.PrefetchEdges(static_cast<std::uint32_t>(keys[k] >> 32));
    const std::uint32_t e01 = d.EdgeOf(keys[0]);
    const std::uint32_t e12 = d.EdgeOf(keys[1]);
    const std::uint32_t e02 = d.EdgeOf(keys[2]);
    EdgeTriple stored = {e01, e12, e02};
    if (d.removeDuplicates != 0)
    {
        stored = Sorted(stored);
        if (!d.triangleKeys.insert(stored).second)
            return;
    }
    if (d.triangles.size() >= CrowdedEdge)
        ThrowTooLarge();
    const std::array<std::uint32_t, 2>& first = d.edges[stored[0]].ends;
    const std::uint32_t u = first[0];
    const std::uint32_t v = first[1];
    const bool bit = (u == i1 && v == i0) || (u == i2 && v == i1) || (u == i0 && v == i2);
    const std::uint32_t t = static_cast<std::uint32_t>(d.triangles.size());
    d.triangles.push_back(stored);
    d.orientation.push_back(bit ? 1u : 0u);
    d.Attach(t, e01);
    d.Attach(t, e12);
    d.Attach(t, e02);
}

template <typename T> std::size_t qnOrientedMeshBuilder<T>::GetNumberOfEdges() const
{
    return m_data->edges.size();
}

template <typename T> std::size_t qnOrientedMeshBuilder<T>::GetNumberOfTriangles() const
{
    return m_data->triangles.size();
}

template <typename T>
std::vector<typename qnOrientedMeshBuilder<T>::TriangleVectorPtr>
qnOrientedMeshBuilder<T>::BuildOrientedTriangles(const PointVector& points, bool splitPieces) const
{
    const Data& d = *m_data;
    const std::size_t triangleCount = d.triangles.size();
    std::vector<TriangleVectorPtr> output;
    std::vector<std::uint8_t> consumed(triangleCount, 0u);

    // Every copy of a triangle that lies on a crowded edge is dropped.
    for (const std::vector<std::uint32_t>& list : d.overflow)
    {
        boost::unordered_map<EdgeTriple, std::uint32_t, TripleHash> seen;
        for (const std::uint32_t t : list)
        {
            const EdgeTriple key = Sorted(d.triangles[t]);
            const auto found = seen.find(key);
            if (found != seen.end())
            {
                consumed[t] = 1u;
                consumed[found->second] = 1u;
            }
            else
                seen.emplace(key, t);
        }
    }

    std::vector<std::uint32_t> queue;
    queue.reserve(triangleCount);
    std::vector<std::uint8_t> direction(d.edges.size(), 0);
    std::size_t remaining = triangleCount;
    const point_type origin = points.empty() ? point_type() : points[0];
    const bool byArea = d.orientationRule == 1;

    for (std::uint32_t start = 0; start < triangleCount; ++start)
    {
        if (consumed[start])
            continue;
        if (splitPieces || output.empty())
            output.push_back(TriangleVectorPtr(new TriangleVector()));
        TriangleVector& target = *output.back();
        if (target.empty() && target.capacity() < remaining)
            misc::ReserveOnHugePages(target, remaining);
        consumed[start] = 1u;
        queue.clear();
        queue.push_back(start);
        T volume = T(0);
        T area = T(0);
        const std::size_t pieceStart = target.size();

        for (std::size_t read = 0; read < queue.size(); ++read)
        {
            // The walk jumps through the triangles: the ones queued next are
            // fetched in stages, their edges once their records have come.
            if (read + 8 < queue.size())
                __builtin_prefetch(&d.triangles[queue[read + 8]]);
            if (read + 4 < queue.size())
            {
                const EdgeTriple& f = d.triangles[queue[read + 4]];
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
                {
                    __builtin_prefetch(&d.edges[f[k]]);
                }
            }
            if (read + 2 < queue.size())
            {
                const EdgeTriple& f = d.triangles[queue[read + 2]];
                __builtin_prefetch(&points[d.edges[f[0]].ends[0]]);
                __builtin_prefetch(&points[d.edges[f[0]].ends[1]]);
                __builtin_prefetch(&points[d.edges[f[2]].ends[0]]);
                __builtin_prefetch(&points[d.edges[f[2]].ends[1]]);
            }
            const std::uint32_t t = queue[read];
            const EdgeTriple& e = d.triangles[t];
            const std::array<std::uint32_t, 2>& e0 = d.edges[e[0]].ends;
            const std::array<std::uint32_t, 2>& e2 = d.edges[e[2]].ends;
            std::uint32_t c[3];
            c[0] = e0[0];
            c[1] = e0[1];
            c[2] = (e2[0] == c[0] || e2[0] == c[1]) ? e2[1] : e2[0];
            bool flipped = d.orientation[t] != 0u;

#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
            {
                const std::uint8_t rec = direction[e[k]];
                if (rec == 0)
                    continue;
                const std::uint32_t u = d.edges[e[k]].ends[0];
                const std::uint32_t v = d.edges[e[k]].ends[1];
                const std::uint32_t next = u == c[0] ? c[1] : (u == c[1] ? c[2] : c[0]);
                const bool forward = v == next;
                if (forward == (rec == 1))
                {
                    if (u == c[0])
                        std::swap(c[0], c[1]);
                    else if (u == c[1])
                        std::swap(c[1], c[2]);
                    else
                        std::swap(c[2], c[0]);
                    flipped = !flipped;
                }
            }

            const point_type& p0 = points[c[0]];
            const point_type& p1 = points[c[1]];
            const point_type& p2 = points[c[2]];
            const point_type normal = (p1 - p0).Cross(p2 - p0);
            // Only the sum the rule reads is kept.
            if (byArea)
            {
                const T a = AreaOf(normal);
                area += flipped ? -a : a;
            }
            else
                volume += (p0 - origin).Dot((p1 - origin).Cross(p2 - origin)) / T(6);
            target.push_back(triangle_type(c[0], c[1], c[2], normal));
            --remaining;

#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
            {
                const std::uint32_t u = d.edges[e[k]].ends[0];
                const std::uint32_t v = d.edges[e[k]].ends[1];
                const std::uint32_t next = u == c[0] ? c[1] : (u == c[1] ? c[2] : c[0]);
                direction[e[k]] = v == next ? 1 : 2;
            }
#pragma GCC unroll 3
            for (int k = 0; k < 3; ++k)
            {
                const std::array<std::uint32_t, 2>& s = d.edges[e[k]].slots;
                if (s[0] == CrowdedEdge)
                    continue;
#pragma GCC unroll 2
                for (const std::uint32_t n : s)
                {
                    if (n != NoTriangle && !consumed[n])
                    {
                        consumed[n] = 1u;
                        queue.push_back(n);
                    }
                }
            }
        }

        const T x = byArea ? area : volume;
        if ((x < T(0)) != (d.invertOrientation != 0))
        {
            for (std::size_t i = pieceStart; i < target.size(); ++i)
            {
                triangle_type& tri = target[i];
                std::swap(tri.indices[0], tri.indices[1]);
                tri.normal = -tri.normal;
            }
        }
        // A piece's own vector was reserved for all that remained; one shared
        // vector is trimmed once at the end (trimming it per piece copies it
        // each time).
        if (splitPieces)
            target.shrink_to_fit();
    }
    if (!splitPieces && !output.empty())
        output.back()->shrink_to_fit();
    return output;
}

template <typename T> void qnOrientedMeshBuilder<T>::FillCollector(qnTriangleCollector<T>& collector) const
{
    std::vector<TriangleVectorPtr> output = BuildOrientedTriangles(*m_points, false);
    collector.points = m_points;
    collector.triangles = output.empty() ? TriangleVectorPtr(new TriangleVector()) : output.front();
}

misc::qnAutoPointer<qnTMesh<float>> FixMeshConsistency(const qnTMesh<float>& mesh,
                                                       std::int32_t removeDuplicateTriangles,
                                                       std::int32_t orientationRule, std::int32_t invertOrientation)
{
    using Mesh = qnTMesh<float>;
    qnOrientedMeshBuilder<float> builder(removeDuplicateTriangles, orientationRule, invertOrientation);
    const Mesh::TriangleVector& triangles = mesh.GetTriangles();
    const Mesh::PointVector& points = mesh.GetPoints();
    builder.Reserve(triangles.size());
    for (const Mesh::triangle_type& t : triangles)
    {
        const std::uint32_t i0 = builder.WeldIndex(points[t.indices[0]], t.indices[0]);
        const std::uint32_t i1 = builder.WeldIndex(points[t.indices[1]], t.indices[1]);
        const std::uint32_t i2 = builder.WeldIndex(points[t.indices[2]], t.indices[2]);
        builder.AddIndexedTriangle(i0, i1, i2);
    }
    std::vector<qnOrientedMeshBuilder<float>::TriangleVectorPtr> output = builder.BuildOrientedTriangles(points, false);
    if (output.empty())
        return misc::qnAutoPointer<Mesh>(new Mesh(Mesh::PointVectorPtr(new Mesh::PointVector()),
                                                  Mesh::TriangleVectorPtr(new Mesh::TriangleVector()), mesh.GetUnits()));
    return misc::qnAutoPointer<Mesh>(new Mesh(mesh.GetPointArray(), output.front(), mesh.GetUnits()));
}

template class qnOrientedMeshBuilder<float>;
template class qnOrientedMeshBuilder<double>;
} // namespace cadcam
