// The triangulation of one cycle by the number of its marked vertices:
// plain polygons by normal agreement, fans around marked vertices with
// feature lines between them, centre fans for three and more.
#include <Brenvik/CubeTrianglesBuilder.h>

#include <qnArdevalCore/rendering/qnTriangulationFilter.h>

#include <cmath>
#include <limits>

namespace Brenvik
{
namespace
{
// Marked vertices from which a cycle gets side fans with normal repair.
constexpr std::size_t kManyMarked = 5;
// Agreement of a centre triangle with its neighbourhood below which its edge is a crease.
constexpr double kFourMarkedCrease = 0.9;
// Compared with the dot product of two normalised vectors, so 0.5 is an angle of 60 degrees: a
// wider angle between the centre triangle and its side triangle counts as a crease.
constexpr float kManyMarkedCrease = 0.5f;

float Dot(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

bool IsZero(const float* v)
{
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}

// A zero vector stays zero instead of becoming NaN, because its squared length is replaced by 1.
// Callers rely on this: a zero normal marks a degenerate triangle.
void Normalise(float (&v)[3])
{
    float squared = Dot(v, v);
    if (squared == 0.0f)
        squared = 1.0f;
    const float length = std::sqrt(squared);
    for (float& x : v)
        x /= length;
}

void Cross(const float (&a)[3], const float (&b)[3], float (&out)[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void Difference(const float* a, const float* b, float (&out)[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] - b[i];
}

// normalise((a - o) x (b - o))
void NormalAbout(const float* a, const float* b, const float* o, float (&normal)[3])
{
    // The order of a and b sets the sign: a = (1,0,0), b = (0,1,0) about the origin give (0,0,1),
    // swapped they give (0,0,-1). Three collinear points give the zero vector.
    float u[3], w[3];
    Difference(a, o, u);
    Difference(b, o, w);
    Cross(u, w, normal);
    Normalise(normal);
}

void SetNormal(Ardeval::qnvNailPoint& record, const float* n)
{
    std::copy(n, n + 3, record.normal);
}

// Works component by component, so out may be the same array as a or b, as FixFanNormals uses it.
// The result is not renormalised: (1,0,0) and (0,1,0) give (0.5,0.5,0).
void HalfSum(const float* a, const float* b, float* out)
{
    for (int i = 0; i < 3; ++i)
        out[i] = (a[i] + b[i]) / 2.0f;
}
} // namespace

// The normal is taken about the middle point, which points it against the right-hand rule:
// (0,0,0), (1,0,0), (0,1,0) give (0,0,-1). Callers that need a given side must correct the sign
// themselves.
void TriangleNormal(const float (&p0)[3], const float (&p1)[3], const float (&p2)[3], float (&normal)[3])
{
    NormalAbout(p0, p2, p1, normal);
}

void CubeTrianglesBuilder::NumberRecord(Ardeval::qnvNailPoint& record)
{
    // A record that already has a local id keeps it, so numbering the same copy again is harmless
    // and a corner carried from one triangle to the next stays one vertex. The cast through 32
    // bits leaves the upper half of the index zero.
    if (!HasLocalId(record))
        record.index = static_cast<std::uint64_t>(static_cast<std::uint32_t>(nextLocalId++));
}

void CubeTrianglesBuilder::Number(VertexCopy& copy)
{
    NumberRecord(copy.record);
}

CubeTrianglesBuilder::VertexCopy CubeTrianglesBuilder::CopyOf(std::size_t k) const
{
    VertexCopy copy;
    // The record is copied by value, so a fan can change normal, colour and index without touching
    // the ring that later fans still read.
    copy.record = At(k);
    copy.edge = m_ring[k]->edge;
    copy.from = k;
    return copy;
}

// The position comes from ring vertex k, but normal, colour and vertex data come from the vertex
// at shading, usually an unmarked neighbour. Each call takes a fresh id, so one marked vertex can
// appear with different shading in several fans.
CubeTrianglesBuilder::VertexCopy CubeTrianglesBuilder::ApexOf(std::size_t k, std::size_t shading)
{
    VertexCopy apex;
    apex.record.key = 0;
    apex.record.index = static_cast<std::uint64_t>(static_cast<std::uint32_t>(nextLocalId++));
    std::copy(At(k).position, At(k).position + 3, apex.record.position);
    SetNormal(apex.record, At(shading).normal);
    apex.record.colour = At(shading).colour;
    apex.record.vertexData = At(shading).vertexData;
    apex.record.entry = 0;
    apex.record.element = nullptr;
    apex.record.cell = kMarkedEdge;
    apex.edge = kMarkedEdge;
    apex.from = k;
    return apex;
}

CubeTrianglesBuilder::VertexCopy CubeTrianglesBuilder::NewVertex(const float (&position)[3],
                                                                 const float (&normal)[3], std::uint32_t colour,
                                                                 const Ardeval::qnvVertexData* source)
{
    VertexCopy v;
    v.record.key = 0;
    v.record.index = static_cast<std::uint64_t>(static_cast<std::uint32_t>(nextLocalId++));
    std::copy(position, position + 3, v.record.position);
    SetNormal(v.record, normal);
    v.record.colour = colour;
    v.record.vertexData = source;
    v.record.entry = 0;
    v.record.element = nullptr;
    v.record.cell = kMarkedEdge;
    v.edge = kMarkedEdge;
    // The largest size_t stands for "no ring position", so this vertex cannot be taken for a ring
    // corner when from is compared.
    v.from = std::numeric_limits<std::size_t>::max();
    return v;
}

void CubeTrianglesBuilder::EmitRing(std::size_t a, std::size_t b, std::size_t c, std::uint64_t tag)
{
    Emit(At(a), m_ring[a]->edge, At(b), m_ring[b]->edge, At(c), m_ring[c]->edge, tag);
}

// Counts the marked and the rejected vertices in one pass, then picks the triangulation by the
// number of marked ones. The ring index order set up here is what all the callees walk with Next
// and Prev.
void CubeTrianglesBuilder::TriangulateCycle(const Cycle& cycle)
{
    const std::size_t n = cycle.vertices.size();
    if (n < 2)
        return;
    const Ardeval::qnTriangulationFilter* filters = m_filterSet;
    if (filters != nullptr && !filters->cycleFilter.IsNull() && !filters->cycleFilter->Accept(cycle))
        return;
    const Ardeval::qnBasicEdgeVertexDataFilter* vertexFilter =
        filters != nullptr && !filters->edgeVertexDataFilter.IsNull() ? filters->edgeVertexDataFilter.Get()
                                                                       : nullptr;
    // The ring holds pointers into cycle.vertices, so the cycle must stay alive and unchanged
    // until the triangulation returns.
    m_ring.clear();
    for (const VertexRef& r : cycle.vertices)
        m_ring.push_back(&r);
    m_marked.clear();
    std::size_t rejected = 0;
    for (std::size_t k = 0; k < n; ++k)
    {
        if (IsMarkedAt(k))
        {
            m_marked.push_back(k);
            if (m_marked.size() == kManyMarked)
            {
                // The fifth marked vertex ends the scan, so the remaining marked ones are gathered
                // here first; the callee needs all of them in ring order to form its consecutive
                // pairs.
                if (rejected == 0)
                {
                    for (std::size_t j = k + 1; j < n; ++j)
                        if (IsMarkedAt(j))
                            m_marked.push_back(j);
                    TriangulateManyMarked(cycle, m_marked);
                }
                return;
            }
        }
        else if (vertexFilter != nullptr && !vertexFilter->Accept(m_ring[k]->vertex))
            ++rejected;
    }
    // Nothing is emitted when no vertex is both unmarked and accepted. In a cycle of four, one
    // marked and three rejected vertices stop here, while one marked and two rejected go on, and
    // the rejected ones then take part as ordinary corners.
    if (m_marked.size() + rejected == n)
        return;
    switch (m_marked.size())
    {
    case 0:
        TriangulatePlainCycle(cycle);
        break;
    case 1:
        FanAroundMarkedVertex(cycle, m_marked[0]);
        break;
    case 2:
        TriangulateTwoMarked(cycle, m_marked[0], m_marked[1]);
        break;
    case 3:
        TriangulateThreeMarked(cycle);
        break;
    default:
    {
        // Exactly four entries are certain here, since a fifth would have left the scan above; the
        // copy gives the callee its fixed-size array.
        const std::size_t m[4] = {m_marked[0], m_marked[1], m_marked[2], m_marked[3]};
        TriangulateFourMarked(cycle, m);
        break;
    }
    }
}

// ---------------------------------------------------------------- plain polygons

float CubeTrianglesBuilder::EarScore(std::size_t node) const
{
    // The neighbours come from the m_ears links, not from the ring, so the score follows the
    // polygon as ears are cut. With unit normals it lies between -2 and 2, and 2 means that both
    // neighbours agree fully.
    const float* n = At(node).normal;
    return Dot(n, At(m_ears[node].prev).normal) + Dot(n, At(m_ears[node].next).normal);
}

// Splits along the diagonal whose two end normals agree better, which keeps a bend in the surface
// from being cut across. With a = 0.2 and b = 0.9 the diagonal q1-q3 is used; a tie goes to q0-q2.
// Both splits keep the ring's winding.
void CubeTrianglesBuilder::TriangulateQuad(std::size_t q0, std::size_t q1, std::size_t q2, std::size_t q3,
                                           std::uint64_t tag)
{
    const float a = Dot(At(q0).normal, At(q2).normal);
    const float b = Dot(At(q1).normal, At(q3).normal);
    if (a >= b)
    {
        EmitRing(q0, q1, q2, tag);
        EmitRing(q0, q2, q3, tag);
    }
    else
    {
        EmitRing(q1, q2, q3, tag);
        EmitRing(q1, q3, q0, tag);
    }
}

void CubeTrianglesBuilder::TriangulateFourCycle(const Cycle& cycle)
{
    TriangulateQuad(0, 1, 2, 3, cycle.tag);
}

void CubeTrianglesBuilder::TriangulatePlainCycle(const Cycle& cycle)
{
    const std::size_t n = m_ring.size();
    if (n < 3)
        return;
    if (n == 3)
    {
        EmitRing(0, 1, 2, cycle.tag);
        return;
    }
    if (n == 4)
    {
        TriangulateFourCycle(cycle);
        return;
    }
    // The links form a circular list over ring indices, so an ear is removed by relinking its
    // neighbours and m_ring stays untouched.
    m_ears.resize(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        m_ears[k].prev = Prev(k);
        m_ears[k].next = Next(k);
    }
    for (std::size_t k = 0; k < n; ++k)
        m_ears[k].score = EarScore(k);
    std::size_t head = 0;
    // Each cut removes one vertex until four remain for the quad. With n = 6 there are two cuts
    // and two quad triangles, giving the n - 2 = 4 triangles of a hexagon.
    for (std::size_t cut = 0; cut + 4 < n; ++cut)
    {
        // The first of the best scores; with only NaN scores the scan's start.
        std::size_t best = head;
        float bestScore = -std::numeric_limits<float>::infinity();
        std::size_t x = head;
        do
        {
            if (m_ears[x].score > bestScore)
            {
                bestScore = m_ears[x].score;
                best = x;
            }
            x = m_ears[x].next;
        } while (x != head);
        const std::size_t p = m_ears[best].prev, s = m_ears[best].next;
        EmitRing(p, best, s, cycle.tag);
        m_ears[p].next = s;
        m_ears[s].prev = p;
        // The head must stay on a vertex still in the list; otherwise the search loop, which ends
        // on returning to the head, would never meet it again.
        if (best == head)
            head = s;
        // Only the two neighbours of the cut vertex have new neighbours of their own, so the other
        // scores remain valid.
        m_ears[p].score = EarScore(p);
        m_ears[s].score = EarScore(s);
    }
    const std::size_t q1 = m_ears[head].next, q2 = m_ears[q1].next, q3 = m_ears[q2].next;
    TriangulateQuad(head, q1, q2, q3, cycle.tag);
}

// ---------------------------------------------------------------- marked vertices

void CubeTrianglesBuilder::FanAroundMarkedVertex(const Cycle& cycle, std::size_t m)
{
    // Gives n - 2 triangles that all start at m. For n = 5 and m = 2 the opposite edges are (3,4),
    // (4,0) and (0,1), and the walk stops before it reaches m again.
    const std::size_t n = m_ring.size();
    std::size_t a = Next(m), b = Next(a);
    for (std::size_t k = 0; k + 2 < n; ++k)
    {
        // The apex is made anew for each triangle, since its normal is the normalised sum of the
        // two opposite corners' normals and so differs from triangle to triangle.
        VertexCopy apex = ApexOf(m, a);
        float sum[3];
        for (int i = 0; i < 3; ++i)
            sum[i] = At(a).normal[i] + At(b).normal[i];
        Normalise(sum);
        SetNormal(apex.record, sum);
        Emit(apex.record, apex.edge, At(a), m_ring[a]->edge, At(b), m_ring[b]->edge, cycle.tag);
        a = b;
        b = Next(b);
    }
}

// Fans the stretch of ring from s to e around s. With s = 1 and e = 4 the triangles are (1,2,3)
// and (1,3,4). If e directly follows s there is no area between them and nothing is emitted.
void CubeTrianglesBuilder::SideFan(std::size_t s, std::size_t e, std::uint64_t tag)
{
    const std::size_t a = Next(s);
    std::size_t b = Next(a);
    VertexCopy apex = ApexOf(s, a);
    VertexCopy la = CopyOf(a), lb = CopyOf(b);
    // The closing marked vertex is shaded like its predecessor and numbered anew.
    const auto close = [](VertexCopy& copy, const VertexCopy& before)
    {
        SetNormal(copy.record, before.record.normal);
        copy.record.colour = before.record.colour;
        copy.record.index = ~std::uint64_t(0);
    };
    if (b == e)
        close(lb, la);
    if (a == e)
        return;
    for (;;)
    {
        // Numbering comes before Emit and before lb is handed on as la, so the shared corner
        // carries the same id into the next triangle.
        Number(apex);
        Number(la);
        Number(lb);
        Emit(apex, la, lb, tag);
        if (lb.from == e)
            break;
        la = lb;
        b = Next(b);
        lb = CopyOf(b);
        if (b == e)
            close(lb, la);
    }
}

void CubeTrianglesBuilder::TriangulateTwoMarked(const Cycle& cycle, std::size_t m1, std::size_t m2)
{
    // The chord between the marked vertices splits the ring into two parts, fanned from opposite
    // ends; if the two are neighbours, one of the fans is empty. Both fans follow ring order, so
    // the winding agrees across the chord.
    m_edges.Append(At(m1).position, At(m2).position);
    SideFan(m1, m2, cycle.tag);
    SideFan(m2, m1, cycle.tag);
}

void CubeTrianglesBuilder::TriangulateThreeMarked(const Cycle& cycle)
{
    float centre[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
    // The corner search is only a fallback for when the first finds no centre. Of the two results
    // only centre is used below; each triangle computes its own normal.
    if (!m_topology->findFanCenter(cycle.box, cycle, centre, normal))
        m_topology->findCornerFanCenter(cycle.box, cycle, centre, normal);
    const std::size_t n = m_ring.size();
    for (std::size_t v = 0; v < n; ++v)
    {
        const std::size_t w = Next(v);
        float tn[3];
        TriangleNormal(At(v).position, At(w).position, centre, tn);
        // The feature line is added before the degenerate test, so a marked vertex keeps its line
        // to the centre even if its triangle is dropped.
        if (IsMarkedAt(v))
            m_edges.Append(At(v).position, centre);
        if (Dot(tn, tn) == 0.0f)
            continue;
        // Turns the flat normal to the side of the unmarked corners' normals. The test for w runs
        // on the possibly flipped normal, so w decides if the two disagree. The corner order is
        // not changed.
        if (!IsMarkedAt(v) && Dot(tn, At(v).normal) < 0.0f)
            for (float& x : tn)
                x = -x;
        if (!IsMarkedAt(w) && Dot(tn, At(w).normal) < 0.0f)
            for (float& x : tn)
                x = -x;
        const std::size_t shading = IsMarkedAt(v) ? w : v;
        const std::uint32_t colour = At(shading).colour;
        const Ardeval::qnvVertexData* source = At(shading).vertexData;
        const auto corner = [&](std::size_t k)
        {
            VertexCopy c = CopyOf(k);
            if (IsMarkedAt(k))
            {
                SetNormal(c.record, tn);
                c.record.colour = colour;
                // A marked corner takes a new id unconditionally, because its normal and colour
                // belong to this triangle only; unmarked corners go through Number and can stay
                // shared.
                c.record.index = static_cast<std::uint64_t>(static_cast<std::uint32_t>(nextLocalId++));
            }
            else
                Number(c);
            return c;
        };
        const VertexCopy va = corner(v);
        const VertexCopy vb = corner(w);
        const VertexCopy vc = NewVertex(centre, tn, colour, source);
        Emit(va, vb, vc, cycle.tag);
    }
}

void CubeTrianglesBuilder::TriangulateFourMarked(const Cycle& cycle, const std::size_t (&m)[4])
{
    float centre[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
    m_topology->findFanCenter(cycle.box, cycle, centre, normal);
    // The side fans fill the ring outside the quadrilateral of marked vertices, and the loop after
    // them fills the inside with four triangles around the centre. The modulo closes the last
    // pair, from m[3] to m[0].
    for (int i = 0; i < 4; ++i)
        SideFan(m[i], m[(i + 1) % 4], cycle.tag);
    for (int j = 0; j < 4; ++j)
    {
        const std::size_t a = m[j], b = m[(j + 1) % 4], a1 = Next(a);
        float tn[3];
        NormalAbout(At(a).position, At(b).position, centre, tn);
        std::uint32_t colour = At(a1).colour;
        const Ardeval::qnvVertexData* source = At(a1).vertexData;
        // Where the centre triangle turns away from the shading next to a, the edge a-b becomes a
        // feature line and the triangle takes its colour from the vertex before a instead of the
        // one after it.
        if (double(Dot(tn, At(a1).normal)) < kFourMarkedCrease)
        {
            m_edges.Append(At(a).position, At(b).position);
            colour = At(Prev(a)).colour;
        }
        const VertexCopy va = NewVertex(At(a).position, tn, colour, source);
        const VertexCopy vb = NewVertex(At(b).position, tn, colour, source);
        const VertexCopy vc = NewVertex(centre, tn, colour, source);
        Emit(va, vb, vc, cycle.tag);
    }
}

void CubeTrianglesBuilder::FixFanNormals(VertexCopy& apex, VertexCopy& la, VertexCopy& lb, std::uint32_t colour,
                                         const float (&normal)[3])
{
    // Repairs shading that points apart within one fan triangle. A dot product of zero already
    // counts as apart. Non-zero normals of unmarked corners are never changed; only marked corners
    // and the apex give way. The apex is a reference, so its blended normal stays for the rest of
    // the fan.
    Number(la);
    Number(lb);
    const bool laMarked = la.edge == kMarkedEdge, lbMarked = lb.edge == kMarkedEdge;
    if (lbMarked)
        lb.record.colour = colour;
    if (IsZero(lb.record.normal))
        SetNormal(lb.record, normal);
    if (Dot(la.record.normal, lb.record.normal) <= 0.0f && !laMarked && lbMarked)
        HalfSum(apex.record.normal, la.record.normal, lb.record.normal);
    if (Dot(la.record.normal, lb.record.normal) <= 0.0f && laMarked && !lbMarked)
        HalfSum(apex.record.normal, lb.record.normal, la.record.normal);
    // The order matters, since the second apex test sees the result of the first. Apex (0,1,0) and
    // la (1,0,0) have dot 0, so the apex becomes (0.5,0.5,0); against lb (0,1,0) the dot is then
    // 0.5 and nothing more changes.
    if (Dot(apex.record.normal, la.record.normal) <= 0.0f && !laMarked)
    {
        Number(apex);
        HalfSum(apex.record.normal, la.record.normal, apex.record.normal);
    }
    if (Dot(apex.record.normal, lb.record.normal) <= 0.0f && !lbMarked)
    {
        Number(apex);
        HalfSum(apex.record.normal, lb.record.normal, apex.record.normal);
    }
}

// Each pair of consecutive marked vertices gets a side fan along the ring and one triangle to the
// centre. The last pair wraps round to the first marked vertex.
void CubeTrianglesBuilder::TriangulateManyMarked(const Cycle& cycle, const std::vector<std::size_t>& marked)
{
    float centre[3] = {0, 0, 0}, centreNormal[3] = {0, 0, 0};
    m_topology->findFanCenter(cycle.box, cycle, centre, centreNormal);
    const std::size_t k = marked.size();
    for (std::size_t i = 0; i < k; ++i)
    {
        const std::size_t e = marked[i], m = marked[(i + 1) % k];
        // Side fan from e to m, with the running normal and colour repairing
        // the shading of marked and unshaded vertices.
        const std::size_t a = Next(e);
        std::size_t b = Next(a);
        VertexCopy apex = ApexOf(e, a);
        VertexCopy la = CopyOf(a), lb = CopyOf(b);
        float running[3];
        std::copy(At(a).normal, At(a).normal + 3, running);
        std::uint32_t colour = At(a).colour;
        // The normal and colour of b take precedence over those of a as starting values, provided
        // that b is unmarked and has a normal.
        if (!IsMarkedAt(b) && !IsZero(At(b).normal))
        {
            std::copy(At(b).normal, At(b).normal + 3, running);
            colour = At(b).colour;
        }
        if (IsZero(At(a).normal))
        {
            Number(la);
            SetNormal(la.record, running);
        }
        apex.record.colour = colour;
        la.record.colour = colour;
        lb.record.colour = colour;
        if (b == m)
        {
            Number(lb);
            SetNormal(lb.record, running);
        }
        // If m directly follows e there is no side fan, but the centre triangle below is still
        // needed to close the surface.
        if (a != m)
        {
            for (;;)
            {
                FixFanNormals(apex, la, lb, colour, running);
                Emit(apex, la, lb, cycle.tag);
                la = lb;
                if (la.from == m)
                    break;
                b = Next(b);
                lb = CopyOf(b);
                // Only unmarked corners update the running colour, and only those with a normal
                // update the running normal, so both hold the last usable shading when the closing
                // vertex m needs them.
                if (la.edge != kMarkedEdge)
                {
                    colour = la.record.colour;
                    if (!IsZero(la.record.normal))
                        std::copy(la.record.normal, la.record.normal + 3, running);
                }
                if (b == m)
                {
                    lb.record.colour = colour;
                    if (IsZero(lb.record.normal))
                    {
                        Number(lb);
                        SetNormal(lb.record, running);
                    }
                }
            }
        }
        // The centre triangle of e and m.
        float nc[3], ns[3];
        NormalAbout(At(e).position, At(m).position, centre, nc);
        const std::size_t f = Next(e);
        // Both normals follow the same turning sense, so a flat polygon gives a dot product of 1.
        // If m directly follows e, then f equals m, ns is zero, and the edge always counts as a
        // crease.
        NormalAbout(At(m).position, At(e).position, At(f).position, ns);
        const Ardeval::qnvVertexData* source = At(m).vertexData;
        if (Dot(nc, ns) < kManyMarkedCrease)
        {
            m_edges.Append(At(e).position, At(m).position);
            colour = At(Prev(e)).colour;
            source = At(Prev(e)).vertexData;
        }
        // All three corners are new vertices with the flat normal nc, so the centre triangle
        // shares no ids with the side fans and leaves their shading alone.
        const VertexCopy vc = NewVertex(centre, nc, colour, source);
        const VertexCopy vm = NewVertex(At(m).position, nc, colour, source);
        const VertexCopy ve = NewVertex(At(e).position, nc, colour, source);
        Emit(ve, vm, vc, cycle.tag);
    }
}
} // namespace Brenvik
