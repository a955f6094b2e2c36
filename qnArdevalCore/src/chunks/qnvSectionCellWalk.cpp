/*
 * Finds the chunk id of a short nail interval from the surface points in the grid cells around it.
 * For one cell of a planar section, the nail points on its edges are put into a queue in one turn
 * round the cell and then paired by cost, and the partner of an interval end supplies a candidate
 * id. The candidates, up to four per end, are reduced to one id in the union-find. The queue is
 * scratch storage lent by the caller and is cleared for each cell, so no result may be kept in it.
 */
#include <qnArdevalCore/chunks/qnvSectionCellWalk.h>

#include <algorithm>

namespace Ardeval
{
namespace
{
using Scaling = ArdevalUtil::qnFieldCoordinateScaling;

float Coordinate(const Scaling& s, std::int32_t n)
{
    return static_cast<float>(n) * s.spacing + s.origin;
}

struct PairCost
{
    float operator()(const CellEdgePoint& a, const CellEdgePoint& b, const cadcam::qn2dBoundingBox<float>& box) const
    {
        return CellPointPairCost(a, b, box);
    }
};

qnvCellEdgeRow MakeRow(const qnvDexelFieldView& view, const Scaling& steps, std::int32_t fixed, bool fixedFirst,
                       int nu, int nv)
{
    return {{steps, view.baseOffset, fixed, view}, fixedFirst, nu, nv};
}
} // namespace

qnvSmallPartRows qnvSmallPartRows::Create(const qnvDetectorDirection& d, std::int32_t i, std::int32_t j)
{
    // Normals are stored as (first grid axis, second grid axis, nail axis)
    // of each nail's own direction.
    qnvSmallPartRows r;
    // The first section holds j and spans the first grid axis (U) and the nail axis (V); the
    // second holds i and spans the second grid axis and the nail axis. For nails along z, firstU
    // reads the x nails, whose normals are stored as (y, z, x), so the U part is entry 2 and the V
    // part entry 1.
    r.firstU = MakeRow(*d.first, d.first->second, j, true, 2, 1);
    r.firstV = MakeRow(*d.own, d.own->first, j, false, 0, 2);
    r.secondU = MakeRow(*d.second, d.second->first, i, false, 2, 0);
    r.secondV = MakeRow(*d.own, d.own->second, i, true, 1, 2);
    return r;
}

void AddCellPoint(qnvCellPointQueue& queue, const qnvCellEdgeRow& row, const qnvSurfaceElement& element,
                  std::size_t index, float edgeCoordinate, std::int16_t edge, bool alongU)
{
    const float position = element.height + row.row.baseOffset;
    const float nu = element.vertexData.normal[row.nu];
    const float nv = element.vertexData.normal[row.nv];
    if (alongU)
        AppendCellEdgePoint(queue, element, index, edge, position, edgeCoordinate, nu, nv);
    else
        AppendCellEdgePoint(queue, element, index, edge, edgeCoordinate, position, nu, nv);
}

void AddCellEdgePoints(std::int16_t edge, const qnvSurfaceElementList& nail, float edgeCoordinate, float start,
                       float end, bool backwards, qnvCellPointQueue& queue, const qnvCellEdgeRow& row, bool alongU)
{
    const float base = row.row.baseOffset;
    // Stored heights count from the base offset, so the range is shifted down here and
    // AddCellPoint adds the offset back. The element is passed on by reference because
    // GetCellPartnerId recognises a point by its address.
    ForEachEdgeElement(nail, start - base, end - base, backwards,
                       [&](const qnvSurfaceElement& element, std::size_t index) {
                           AddCellPoint(queue, row, element, index, edgeCoordinate, edge, alongU);
                       });
}

void CollectCellBoundaryPoints(const qnvCellEdgeRow& u, const qnvCellEdgeRow& v, std::int32_t a, std::int32_t b,
                               qnvCellPointQueue& queue)
{
    // v steps along U, u along V.
    const Scaling& su = v.row.scaling;
    const Scaling& sv = u.row.scaling;
    const float u0 = Coordinate(su, a), u1 = Coordinate(su, a + 1);
    const float v0 = Coordinate(sv, b), v1 = Coordinate(sv, b + 1);
    // The edges run bottom, right, top, left, the last two backwards, so the points follow one
    // closed turn. An edge outside the grid is skipped before its nail is requested: with a = -1,
    // edge 3 drops out while edge 1 reads nail 0.
    if (b >= 0 && b < sv.count)
        AddCellEdgePoints(0, u.GetDexelListOrThrow(b), v0, u0, u1, false, queue, u, true);
    if (a + 1 >= 0 && a + 1 < su.count)
        AddCellEdgePoints(1, v.GetDexelListOrThrow(a + 1), u1, v0, v1, false, queue, v, false);
    if (b + 1 >= 0 && b + 1 < sv.count)
        AddCellEdgePoints(2, u.GetDexelListOrThrow(b + 1), v1, u0, u1, true, queue, u, true);
    if (a >= 0 && a < su.count)
        AddCellEdgePoints(3, v.GetDexelListOrThrow(a), u0, v0, v1, true, queue, v, false);
}

float CollectAndPairCellPoints(const qnvCellEdgeRow& u, const qnvCellEdgeRow& v, std::int32_t a, std::int32_t b,
                               qnvCellPointQueue& queue)
{
    const Scaling& su = v.row.scaling;
    const Scaling& sv = u.row.scaling;
    const cadcam::qn2dBoundingBox<float> cell(cadcam::qnTPoint2d<float>(Coordinate(su, a), Coordinate(sv, b)),
                                              cadcam::qnTPoint2d<float>(Coordinate(su, a + 1), Coordinate(sv, b + 1)));
    PairCost cost;
    return CollectAndPairWith(
        queue, cell, [&](qnvCellPointQueue& q) { CollectCellBoundaryPoints(u, v, a, b, q); }, cost);
}

std::int32_t GetCellPartnerId(std::int32_t a, std::int32_t b, const qnvSurfaceElement& element,
                              const qnvCellEdgeRow& u, const qnvCellEdgeRow& v, qnvCellPointQueue& queue)
{
    queue.clear();
    CollectAndPairCellPoints(u, v, a, b, queue);
    // Pairing is expected to leave partners side by side, at 0 and 1, 2 and 3 and so on; an odd
    // last point has no partner. The result is -1 when the element is not among the pairs.
    for (std::size_t k = 0; k + 1 < queue.size(); k += 2)
    {
        if (queue[k].source == &element)
            return queue[k + 1].chunkId;
        if (queue[k + 1].source == &element)
            return queue[k].chunkId;
    }
    return -1;
}

// Roots from sizeBefore on are all united with the current id, older ones only through the most
// frequent of them, unless mergeAll is set. With sizeBefore 10, no current id and roots 3, 3, 7,
// 12, the id becomes 12 and 3 is united with it, while 7 stays apart. On a tie the smaller root
// wins, as the roots are sorted and the comparison is strict.
std::int32_t ResolveSmallIntervalId(std::array<std::int32_t, 8> candidates, std::int32_t current, qnvDsu& dsu,
                                    std::int32_t sizeBefore, bool mergeAll)
{
    for (std::int32_t& c : candidates)
        c = dsu.Find(c);
    std::sort(candidates.begin(), candidates.end());
    std::int32_t w = current, v = -1;
    std::size_t best = 0;
    for (std::size_t k = 0; k < candidates.size();)
    {
        const std::int32_t r = candidates[k];
        std::size_t n = 1;
        while (k + n < candidates.size() && candidates[k + n] == r)
            ++n;
        k += n;
        // Empty slots went through Find too; this skip counts on their coming back as -1.
        if (r == -1)
            continue;
        if (r >= sizeBefore || mergeAll)
        {
            if (w == -1)
                w = r;
            else
                dsu.Unite(r, w);
        }
        else if (n > best)
        {
            v = r;
            best = n;
        }
    }
    if (v != -1)
    {
        if (w == -1)
            w = v;
        else
            dsu.Unite(v, w);
    }
    if (w == -1)
        w = dsu.MakeSet();
    return w;
}

void MergeSmallInterval(std::int32_t i, std::int32_t j, const qnvDetectorDirection& d, qnvSurfaceElement& entry,
                        qnvSurfaceElement& exit, const qnvSmallPartRows& rows, qnvDsu& dsu, std::int32_t sizeBefore,
                        qnvCellPointQueue& queue, bool mergeAll)
{
    const Scaling& nailAxis = d.NailAxis();
    const DetectorBox& box = *d.box;
    const auto inI = [&](std::int32_t k) { return k >= box.iBegin && k < box.iEnd; };
    const auto inJ = [&](std::int32_t k) { return k >= box.jBegin && k < box.jEnd; };
    std::array<std::int32_t, 8> c;
    c.fill(-1);
    // Pointers to the caller's elements, not copies, because the partner lookup compares
    // addresses.
    const qnvSurfaceElement* ends[2] = {&entry, &exit};
    for (int e = 0; e < 2; ++e)
    {
        const qnvSurfaceElement& p = *ends[e];
        const std::int32_t b = Scaling::GetFloorIndex(p.height, nailAxis.spacing, 0.0f);
        std::int32_t* out = &c[static_cast<std::size_t>(4 * e)];
        // Cell i lies between nails i and i + 1, so the upper neighbour is reached through cell i
        // and the lower one through cell i - 1. A neighbour outside the detector box leaves its
        // slot at -1.
        if (inI(i + 1))
            out[0] = GetCellPartnerId(i, b, p, rows.firstU, rows.firstV, queue);
        if (inI(i - 1))
            out[1] = GetCellPartnerId(i - 1, b, p, rows.firstU, rows.firstV, queue);
        if (inJ(j + 1))
            out[2] = GetCellPartnerId(j, b, p, rows.secondU, rows.secondV, queue);
        if (inJ(j - 1))
            out[3] = GetCellPartnerId(j - 1, b, p, rows.secondU, rows.secondV, queue);
    }
    const std::int32_t w = ResolveSmallIntervalId(c, entry.vertexData.chunkId, dsu, sizeBefore, mergeAll);
    entry.vertexData.chunkId = w;
    exit.vertexData.chunkId = w;
}
} // namespace Ardeval
