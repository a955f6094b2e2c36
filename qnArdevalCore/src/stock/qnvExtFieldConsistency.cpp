/*
 * Checks in two ways that the nails of a three-direction stock describe the same solid.
 * CountNailDefects compares nodes: it walks the non-empty nails and lets CrossingNailsAgree ask
 * the two crossing nails for their state there. CheckCellFaceConsistency looks between nodes:
 * RegisterDirection files the crossings inside a box into face records of the caller's cell map,
 * and FaceIsConsistent walks round each recorded face. Both rely on elements sorted by height and
 * on parity, an odd number of elements below a point meaning inside.
 */
#include <qnArdevalCore/stock/qnvExtFieldConsistency.h>

#include <qnArdevalCore/stock/qnvExtFieldWorkpiece.h>
#include <qnArdevalCore/stock/qnvListSurface.h>
#include <qnArdevalCore/stock/qnvSurfaceElementList.h>

#include <algorithm>
#include <set>
#include <vector>

namespace Ardeval
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

// The comparison is strict, so an element exactly at the queried height is not yet passed. With
// elements at 1 and 4, height 1 is outside, 4 is inside and 5 is outside. A null nail counts as
// outside.
bool InsideAt(const qnvSurfaceElementList* nail, float height)
{
    if (nail == nullptr)
        return false;
    std::size_t below = 0;
    for (const qnvSurfaceElement& e : *nail)
        below += e.height < height;
    return below % 2 != 0;
}

bool InAxis(std::int32_t index, const Scaling& axis)
{
    return index >= 0 && index < axis.count;
}

// Element heights are relative to the surface's base offset. The result is the node at or below
// the element, and so also the cell above that node.
std::int32_t GridIndex(const qnvSurfaceElement& e, float base, const Scaling& along)
{
    return Scaling::GetFloorIndex(e.height + base, along.spacing, along.origin);
}

struct NailCheck
{
    const qnvListSurface& s1;
    const qnvListSurface& s2;
    std::int32_t i;
    std::int32_t j;

    bool Agree(bool inside, std::int32_t k) const { return CrossingNailsAgree(inside, s1, s2, i, j, k); }
};

// Only the nodes next to the nail's elements: where a sound stock's nails can differ at all.
bool QuickPassHolds(const NailCheck& check, const qnvSurfaceElementList& nail, float base,
                    const Scaling& along)
{
    // p counts the passed elements, so its parity is the state at node o and, once the elements of
    // that cell are skipped, at node o + 1. Elements in cells 3, 3, 7 and 9 expect outside at
    // nodes 3, 4 and 7, inside at 8 and 9, outside at 10. A node off the grid fails the check and
    // sends the nail to the full scan.
    std::size_t p = 0;
    while (p < nail.size())
    {
        const std::int32_t o = GridIndex(nail[p], base, along);
        if (!check.Agree(p % 2 != 0, o))
            return false;
        while (p < nail.size() && GridIndex(nail[p], base, along) <= o)
            ++p;
        if (!check.Agree(p % 2 != 0, o + 1))
            return false;
    }
    return true;
}

std::array<std::int32_t, 3> WorldPoint(int d, std::int32_t i, std::int32_t j, std::int32_t k)
{
    std::array<std::int32_t, 3> p{};
    p[std::size_t(d)] = k;
    p[std::size_t((d + 1) % 3)] = i;
    p[std::size_t((d + 2) % 3)] = j;
    return p;
}

// One edge of a cell's lower face: the nail direction forming it, the axis
// of the face plane in which the nail sits one node above the cell (-1:
// none) and whether the traversal passes it along the nail.
struct FaceEdge
{
    int direction;
    int offsetAxis;
    bool along;
};

// Faces perpendicular to Z, X, Y; edges in traversal order.
constexpr int kFaceAxis[3] = {2, 0, 1};
// Each row is a closed walk, which FaceIsConsistent needs to compare one edge's end with the next
// one's start. In the first row, with corners as (x, y), it goes from (1, 0) to (0, 0), (0, 1),
// (1, 1) and back to (1, 0).
constexpr FaceEdge kFaceEdges[3][4] = {
    {{0, -1, false}, {1, -1, true}, {0, 1, true}, {1, 0, false}},
    {{1, -1, false}, {2, -1, true}, {1, 2, true}, {2, 1, false}},
    {{2, -1, false}, {0, -1, true}, {2, 0, true}, {0, 2, false}},
};

struct EdgeRef
{
    std::size_t cell;
    int face;
    int edge;
    bool along;
};

// The up to four face edges that nail (i, j) of direction d forms in cell o
// along d, inside the box's ranges.
int CollectEdges(qnvCellMap& cells, int d, std::int32_t i, std::int32_t j, std::int32_t o,
                 const std::int32_t (&lo)[3], const std::int32_t (&hi)[3], EdgeRef (&edges)[4])
{
    std::int32_t nail[3];
    nail[d] = o;
    nail[(d + 1) % 3] = i;
    nail[(d + 2) % 3] = j;
    int n = 0;
    for (int f = 0; f < 3; ++f)
    {
        const int a = kFaceAxis[f];
        if (a == d)
            continue;
        const int b = 3 - a - d;
        for (int e = 0; e < 4; ++e)
        {
            const FaceEdge& fe = kFaceEdges[f][e];
            if (fe.direction != d)
                continue;
            std::int32_t cell[3] = {nail[0], nail[1], nail[2]};
            if (fe.offsetAxis >= 0)
                --cell[fe.offsetAxis];
            // Only b needs a test: the caller keeps o below hi[d] - 1 and the nail inside the box.
            // Along the face normal the last node is allowed, as its lower face lies on the box's
            // upper side.
            if (cell[b] < lo[b] || cell[b] >= hi[b] - 1)
                continue;
            edges[n++] = EdgeRef{cells.IndexOf(qnvGridKey{cell[0], cell[1], cell[2]}), f, e, fe.along};
        }
    }
    return n;
}

void SetBit(std::uint8_t& bits, int k, bool on)
{
    bits = std::uint8_t(on ? bits | (1u << k) : bits & ~(1u << k));
}

void RegisterDirection(qnvCellMap& cells, const qnvExtFieldWorkpiece& stock, int d, const Scaling (&axes)[3],
                       const std::int32_t (&lo)[3], const std::int32_t (&hi)[3])
{
    const qnvListSurface& surface = stock.GetSurface(d);
    const float base = surface.GetBaseOffset();
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    EdgeRef edges[4];
    // Every face edge belongs to one nail, so the order is free: the one of
    // the surface's storage, first grid axis fastest.
    for (std::int32_t j = lo[v]; j < hi[v]; ++j)
        for (std::int32_t i = lo[u]; i < hi[u]; ++i)
        {
            const qnvSurfaceElementList* nail = surface.GetNail(i, j);
            if (nail == nullptr)
                continue;
            bool inside = false;
            std::int32_t lastCell = -1;
            int count = 0;
            for (const qnvSurfaceElement& e : *nail)
            {
                const std::int32_t o = GridIndex(e, base, axes[d]);
                if (o >= hi[d] - 1)
                    break;
                inside = !inside;
                // Elements below the box are not recorded but have toggled the state, so the first
                // recorded crossing starts on the right side.
                if (o < lo[d])
                    continue;
                if (o != lastCell)
                {
                    lastCell = o;
                    count = CollectEdges(cells, d, i, j, o, lo, hi, edges);
                    for (int n = 0; n < count; ++n)
                    {
                        qnvCellFaceRecord& face = cells.At(edges[n].cell).faces[edges[n].face];
                        const int k = edges[n].edge;
                        SetBit(face.present, k, true);
                        // inside is already the state above this element. An edge passed along the
                        // nail starts below the element, one passed against it starts above.
                        SetBit(face.before, k, edges[n].along ? !inside : inside);
                        SetBit(face.after, k, edges[n].along ? inside : !inside);
                    }
                    continue;
                }
                for (int n = 0; n < count; ++n)
                {
                    qnvCellFaceRecord& face = cells.At(edges[n].cell).faces[edges[n].face];
                    SetBit(edges[n].along ? face.after : face.before, edges[n].edge, inside);
                }
            }
        }
}

// Carries the state from the end of one crossed edge to the start of the next; uncrossed edges
// cannot change it and are skipped. The fourth step returns to the first edge and closes the loop,
// so a lone edge with before 0 and after 1 fails.
bool FaceIsConsistent(const qnvCellFaceRecord& face)
{
    if (face.present == 0)
        return true;
    int first = 0;
    while ((face.present & (1u << first)) == 0)
        ++first;
    bool s = (face.after >> first) & 1u;
    for (int step = 1; step <= 4; ++step)
    {
        const int c = (first + step) % 4;
        if ((face.present & (1u << c)) == 0)
            continue;
        if (bool((face.before >> c) & 1u) != s)
            return false;
        s = (face.after >> c) & 1u;
    }
    return true;
}
} // namespace

// s1 and s2 belong to the two directions following the nail's own in cyclic order, which is why
// their nails are found at (j, k) and (k, i). Each is asked at the node's coordinate minus its
// base offset. An index off the grid counts as disagreement.
bool CrossingNailsAgree(bool expectedInside, const qnvListSurface& s1, const qnvListSurface& s2,
                        std::int32_t i, std::int32_t j, std::int32_t k)
{
    if (!InAxis(i, s2.GetScalingV()) || !InAxis(j, s1.GetScalingU()) || !InAxis(k, s2.GetScalingU()))
        return false;
    const float h1 = s2.GetScalingV().GetCoordinate(i) - s1.GetBaseOffset();
    const float h2 = s1.GetScalingU().GetCoordinate(j) - s2.GetBaseOffset();
    return InsideAt(s1.GetNail(j, k), h1) == expectedInside &&
           InsideAt(s2.GetNail(k, i), h2) == expectedInside;
}

std::int32_t CountNailDefects(const qnvExtFieldWorkpiece& stock)
{
    if (!stock.IsInitialized() || !stock.IsAllDirections())
        return 0;
    Scaling axes[3];
    stock.GetFieldScaling(axes[0], axes[1], axes[2]);
    // The same node can be found from several directions; the set counts it once.
    std::set<std::array<std::int32_t, 3>> defects;
    for (int d = 0; d < 3; ++d)
    {
        const qnvListSurface& surface = stock.GetSurface(d);
        const qnvListSurface& s1 = stock.GetSurface((d + 1) % 3);
        const qnvListSurface& s2 = stock.GetSurface((d + 2) % 3);
        const float base = surface.GetBaseOffset();
        const Scaling& along = axes[d];
        for (std::int32_t i = 0; i < surface.GetCountU(); ++i)
            for (std::int32_t j = 0; j < surface.GetCountV(); ++j)
            {
                const qnvSurfaceElementList* nail = surface.GetNail(i, j);
                if (nail == nullptr || nail->empty())
                    continue;
                const NailCheck check{s1, s2, i, j};
                // An odd number of elements leaves the nail inside beyond its last one, so such a
                // nail is scanned at every node.
                if (nail->size() % 2 == 0 && QuickPassHolds(check, *nail, base, along))
                    continue;
                std::size_t passed = 0;
                for (std::int32_t k = 0; k < along.count; ++k)
                {
                    while (passed < nail->size() && GridIndex((*nail)[passed], base, along) < k)
                        ++passed;
                    if (!check.Agree(passed % 2 != 0, k))
                        defects.insert(WorldPoint(d, i, j, k));
                }
            }
    }
    return std::int32_t(defects.size());
}

bool CheckCellFaceConsistency(qnvCellMap& cells, const qnvExtFieldWorkpiece& stock,
                              const std::array<std::int32_t, 6>& box)
{
    cells.clear();
    Scaling axes[3];
    stock.GetFieldScaling(axes[0], axes[1], axes[2]);
    std::int32_t lo[3], hi[3];
    // box holds a half-open index range per axis, as {x0, x1, y0, y1, z0, z1}. A range that is
    // empty after clamping records no faces, and the result is then true.
    for (int a = 0; a < 3; ++a)
    {
        lo[a] = std::clamp(box[std::size_t(2 * a)], 0, axes[a].count);
        hi[a] = std::clamp(box[std::size_t(2 * a + 1)], 0, axes[a].count);
    }
    for (int d : {2, 0, 1})
        RegisterDirection(cells, stock, d, axes, lo, hi);
    for (const auto& entry : cells)
        for (const qnvCellFaceRecord& face : entry.second.faces)
            if (!FaceIsConsistent(face))
                return false;
    return true;
}
} // namespace Ardeval
