/*
 * Supplies small meshes with known properties, and slow but simple counts to hold the real
 * bookkeeping against. The builders return either a finished mesh or a Soup of plain points and
 * triangles, which Damage then alters in place with slits, doubled triangles, copied points and
 * degenerate triangles. TallyEdges lists directed edges in sorted order and GroupTally folds that
 * list into one count per edge, so the second depends on the order made by the first. Random
 * choices come from a seed passed in by the caller.
 */
#pragma once
// Meshes and brute-force counts shared by the editable mesh, statistics and
// fixer tests.
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace simple_changeable_mesh_test_meshes
{
using P = cadcam::qnTPoint3d<float>;
using Tri = cadcam::qnTMesh<float>::triangle_type;
using Units = measures::qnUnitsFactory::Units;

// The message of the library exception f throws.
inline std::wstring MessageOf(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const misc::qnException& e)
    {
        return e.GetMessage();
    }
    // A marker text instead of a failure here, so the caller's comparison fails and shows that
    // nothing was thrown. Exceptions of unrelated types, such as std::out_of_range, pass through.
    return L"<no exception>";
}

inline Tri T(std::uint32_t a, std::uint32_t b, std::uint32_t c, float n = 0.0f)
{
    // The optional n becomes the x of the normal, which lets a test tag a triangle and find it
    // again later.
    return Tri(a, b, c, P(n, 0, 0));
}

inline cadcam::qnTMesh<float> Mesh(const std::vector<P>& points, const std::vector<Tri>& triangles)
{
    return cadcam::qnTMesh<float>(points, triangles, measures::qnUnitsFactory::Millimeters);
}

// Outward-facing tetrahedron.
inline cadcam::qnTMesh<float> Tetrahedron()
{
    // Each of the six edges is run once in each direction, so the surface is closed. The enclosed
    // volume is 1/6.
    return Mesh({P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(0, 0, 1)}, {T(0, 2, 1), T(0, 1, 3), T(1, 2, 3), T(0, 3, 2)});
}

struct Soup
{
    std::vector<P> points;
    std::vector<Tri> triangles;
};

// Unit icosphere, outward, 20 * 4^levels triangles, shared midpoints.
inline Soup Icosphere(int levels)
{
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    Soup s;
    s.points = {P(-1, t, 0), P(1, t, 0), P(-1, -t, 0), P(1, -t, 0), P(0, -1, t), P(0, 1, t),
                P(0, -1, -t), P(0, 1, -t), P(t, 0, -1), P(t, 0, 1), P(-t, 0, -1), P(-t, 0, 1)};
    const int faces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                              {11, 10, 2}, {10, 7, 6}, {7, 1, 8},   {3, 9, 4}, {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                              {3, 8, 9},  {4, 9, 5},  {2, 4, 11},  {6, 2, 10}, {8, 6, 7},  {9, 8, 1}};
    for (const auto& f : faces)
        s.triangles.push_back(T(f[0], f[1], f[2]));
    for (int level = 0; level < levels; ++level)
    {
        // Neighbouring triangles must get the same index for the middle of their shared edge, or
        // the surface would come apart there. Level 1 thus adds 30 points to the 12, and level 2
        // another 120, for 162.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mid;
        const auto midpoint = [&](std::uint32_t a, std::uint32_t b) {
            // Ordered by size, because the two triangles on an edge run along it in opposite
            // directions.
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            const auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            const P& pa = s.points[a];
            const P& pb = s.points[b];
            // The references pa and pb point into this same vector. The new point is computed
            // before push_back can move the storage, and they aren't used afterwards.
            s.points.push_back(P((pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2));
            const auto index = static_cast<std::uint32_t>(s.points.size() - 1);
            mid.emplace(key, index);
            return index;
        };
        std::vector<Tri> next;
        next.reserve(s.triangles.size() * 4);
        for (const Tri& tri : s.triangles)
        {
            const std::uint32_t a = tri.indices[0], b = tri.indices[1], c = tri.indices[2];
            const std::uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // Three corner triangles and one in the middle, all with the winding of the one they
            // replace, so the result still faces outward.
            next.push_back(T(a, ab, ca));
            next.push_back(T(b, bc, ab));
            next.push_back(T(c, ca, bc));
            next.push_back(T(ab, bc, ca));
        }
        s.triangles.swap(next);
    }
    // Points move onto the sphere only after the last level, so midpoints are taken on the flat
    // faces of the icosahedron and the final triangles differ slightly in size.
    for (P& p : s.points)
    {
        const double len = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
        p = P(float(p.x / len), float(p.y / len), float(p.z / len));
    }
    return s;
}

// Enclosed volume by the divergence theorem, in double.
inline double Volume(const std::vector<P>& points, const std::vector<Tri>& triangles)
{
    double v = 0;
    for (const Tri& t : triangles)
    {
        const P& a = points[t.indices[0]];
        const P& b = points[t.indices[1]];
        const P& c = points[t.indices[2]];
        // Signed volume of the tetrahedron between the origin and this triangle. For Tetrahedron()
        // only (1, 2, 3) counts, with 1/6, as the others touch the origin. Inward-facing surfaces
        // come out negative, and a pair of opposite triangles cancels out.
        v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
             6.0;
    }
    return v;
}

// Every directed edge of every non-degenerate triangle as (min, max, reversed),
// sorted: the plain tally the edge bookkeeping must agree with.
struct DirectedEdge
{
    std::uint64_t lo, hi;
    bool reversed;
    // Puts all uses of an edge next to each other, forward ones first, which is what GroupTally
    // needs.
    bool operator<(const DirectedEdge& o) const { return std::tie(lo, hi, reversed) < std::tie(o.lo, o.hi, o.reversed); }
};

inline std::vector<DirectedEdge> TallyEdges(const std::vector<Tri>& triangles)
{
    std::vector<DirectedEdge> all;
    for (const Tri& t : triangles)
    {
        const std::uint32_t* v = t.indices;
        // The editable mesh sets such triangles aside without edges, so counting them here would
        // make the two disagree.
        if (v[0] == v[1] || v[1] == v[2] || v[0] == v[2])
            continue;
        for (int i = 0; i < 3; ++i)
        {
            const std::uint32_t a = v[i], b = v[(i + 1) % 3];
            // The step 3->1 is stored as lo 1, hi 3, reversed.
            all.push_back(DirectedEdge{std::min(a, b), std::max(a, b), a > b});
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

// Per undirected edge: (forward count, reversed count), ascending.
struct EdgeTally
{
    std::uint64_t lo, hi;
    std::uint64_t forward, backward;
};

inline std::vector<EdgeTally> GroupTally(const std::vector<DirectedEdge>& sorted)
{
    std::vector<EdgeTally> out;
    for (const DirectedEdge& d : sorted)
    {
        // Compares with the last group only, so unsorted input would give several entries for one
        // edge. Sorted uses 0->1, 1->0, 0->2 give (0, 1) with 1 and 1, then (0, 2) with 1 and 0.
        if (out.empty() || out.back().lo != d.lo || out.back().hi != d.hi)
            out.push_back(EdgeTally{d.lo, d.hi, 0, 0});
        (d.reversed ? out.back().backward : out.back().forward) += 1;
    }
    return out;
}
struct DamageCounts
{
    // Slits and doubled pairs are upper limits, since suitable edges can run out. The other two
    // kinds are applied exactly as often as asked, which needs a soup that isn't empty.
    int slits = 0;             // an edge split on one side only
    int doubleSided = 0;       // a pair of opposite triangles on a surface edge
    int duplicatedPoints = 0;  // a corner moved to an exact copy of its point
    int degenerate = 0;        // triangles with two equal indices
};

// Damages a consistently oriented soup the way triangulators do, so that the
// repair can undo it exactly: slit and pair points lie on the edge they
// split, and every damaged pair of triangles has its own four vertices.
// Returns the number of slits and pairs placed.
inline int Damage(Soup& s, const DamageCounts& counts, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    struct Use
    {
        std::uint64_t key;
        std::uint32_t triangle;
        bool operator<(const Use& o) const { return key < o.key || (key == o.key && triangle < o.triangle); }
    };
    std::vector<Use> uses;
    uses.reserve(s.triangles.size() * 3);
    for (std::uint32_t t = 0; t < s.triangles.size(); ++t)
        for (int i = 0; i < 3; ++i)
        {
            // Widened to 64 bits before the shift below; shifting a 32-bit value by 32 would be
            // undefined. The smaller index fills the upper half of the key, so both directions
            // give the same key.
            const std::uint64_t a = s.triangles[t].indices[i], b = s.triangles[t].indices[(i + 1) % 3];
            uses.push_back(Use{(std::min(a, b) << 32) | std::max(a, b), t});
        }
    std::sort(uses.begin(), uses.end());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> closed; // triangle pairs sharing an edge
    // Accepts only edges used exactly twice. With three equal keys in a row, the first pair fails
    // on its successor and the second on its predecessor.
    for (std::size_t i = 0; i + 1 < uses.size(); ++i)
        if (uses[i].key == uses[i + 1].key && (i + 2 == uses.size() || uses[i + 2].key != uses[i].key) &&
            (i == 0 || uses[i - 1].key != uses[i].key))
            closed.emplace_back(uses[i].triangle, uses[i + 1].triangle);
    std::shuffle(closed.begin(), closed.end(), rng);
    std::vector<bool> usedVertex(s.points.size(), false);
    const auto lerp = [](const P& a, const P& b, float t) {
        return P(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
    };
    int placed = 0, slits = 0, pairs = 0;
    for (const auto& pair : closed)
    {
        if (slits == counts.slits && pairs == counts.doubleSided)
            break;
        Tri& l = s.triangles[pair.first];
        Tri& r = s.triangles[pair.second];
        // Rotate so that l = (a, b, c) and r = (b, a, d).
        bool found = false;
        std::uint32_t a = 0, b = 0, c = 0, d = 0;
        // Looks for a step a->b in l that r takes as b->a. Triangles running the same way along
        // their edge don't match and are skipped.
        for (int i = 0; i < 3 && !found; ++i)
            for (int j = 0; j < 3 && !found; ++j)
                if (l.indices[i] == r.indices[(j + 1) % 3] && l.indices[(i + 1) % 3] == r.indices[j])
                {
                    a = l.indices[i];
                    b = l.indices[(i + 1) % 3];
                    c = l.indices[(i + 2) % 3];
                    d = r.indices[(j + 2) % 3];
                    found = true;
                }
        if (!found || usedVertex[a] || usedVertex[b] || usedVertex[c] || usedVertex[d] || c == d)
            continue;
        usedVertex[a] = usedVertex[b] = usedVertex[c] = usedVertex[d] = true;
        const float t = 0.3f + 0.4f * std::uniform_real_distribution<float>(0, 1)(rng);
        s.points.push_back(lerp(s.points[a], s.points[b], t));
        // Has to grow along with the points: after a slit r contains m, and r may turn up again in
        // a later pair that looks m up here.
        usedVertex.push_back(true);
        const auto m = static_cast<std::uint32_t>(s.points.size() - 1);
        if (slits < counts.slits)
        {
            // Must be written before the push_back, which may move the triangles and leave l and r
            // dangling. The edge a->b of l now faces b->m and m->a, so none of the three has a
            // partner.
            r = T(b, m, d);
            s.triangles.push_back(T(m, a, d));
            ++slits;
        }
        else
        {
            // Edge a-b now has four triangles, two in each direction. The added ones cover the
            // same area in opposite directions, so the volume doesn't change.
            s.triangles.push_back(T(a, b, m));
            s.triangles.push_back(T(b, a, m));
            ++pairs;
        }
        ++placed;
    }
    // Taken before corners are copied, so the degenerate triangles below refer only to points that
    // existed before the copies.
    const auto n = static_cast<std::uint32_t>(s.points.size());
    const auto triangleCount = static_cast<std::uint32_t>(s.triangles.size());
    for (int k = 0; k < counts.duplicatedPoints; ++k)
    {
        Tri& tri = s.triangles[rng() % triangleCount];
        std::uint32_t& corner = tri.indices[rng() % 3];
        s.points.push_back(s.points[corner]);
        // This triangle alone gets the new index. It keeps its position but no longer shares the
        // two edges at that corner with its neighbours.
        corner = static_cast<std::uint32_t>(s.points.size() - 1);
    }
    for (int k = 0; k < counts.degenerate; ++k)
    {
        const std::uint32_t a = rng() % n, b = rng() % n;
        // Alternates where the equal indices sit, first two or last two. If a and b happen to be
        // equal, all three are the same.
        s.triangles.push_back(k % 2 == 0 ? T(a, a, b) : T(b, a, a));
    }
    return placed;
}
} // namespace simple_changeable_mesh_test_meshes
