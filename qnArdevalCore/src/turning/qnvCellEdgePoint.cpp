/*
 * Prices the joining of two cell edge points by the distance each travels along its ray, at right
 * angles to its normal, plus any gap left between the two ends.
 */
#include <qnArdevalCore/turning/qnvCellEdgePoint.h>

#include <qnArdevalCore/chunks/qnvFieldCellGeometry.h>

#include <cmath>

namespace Ardeval
{
float CellPointPairCost(const CellEdgePoint& first, const CellEdgePoint& second,
                        const cadcam::qn2dBoundingBox<float>& cell)
{
    // The flag of first alone decides the roles, so swapping the arguments changes nothing when
    // exactly one walkEntry is 1.
    const CellEdgePoint& p = first.walkEntry == 1 ? first : second;
    const CellEdgePoint& q = first.walkEntry == 1 ? second : first;
    using P2 = cadcam::qnTPoint2d<float>;
    const P2 pp(p.x, p.y), pn(p.normal2d[0], p.normal2d[1]);
    const P2 qp(q.x, q.y), qn(q.normal2d[0], q.normal2d[1]);
    float tp = 0.0f, tq = 0.0f;
    const std::int32_t result = ClipRayPairInCell(pp, pn, p.edge, qp, qn, q.edge, cell.min, cell.max, tp, tq);
    float cost = std::fabs(tp) + std::fabs(tq);
    if (result == 2)
    {
        const P2 pEnd = pp + P2(pn.y, -pn.x) * tp;
        const P2 qEnd = qp + P2(-qn.y, qn.x) * tq;
        cost += (pEnd - qEnd).GetLength();
    }
    return cost;
}
} // namespace Ardeval
