#pragma once
// The section cells around a nail point: rectangles [U(a), U(a + 1)] x
// [V(b), V(b + 1)] in a plane through the nail, whose bottom and top edges
// lie on nails running along U and whose sides lie on nails running along
// V. The points on a cell's boundary are collected counter-clockwise and
// paired into the pieces of material outline inside the cell; a short
// interval takes the chunk of the points its ends are paired with.
#include <qnArdevalCore/chunks/qnvChunkDetector.h>
#include <qnArdevalCore/turning/qnvCellPointPairing.h>

#include <array>
#include <cstdint>

namespace Ardeval
{
// The nails of one edge family: nail n is (fixed, n) with fixedFirst, else
// (n, fixed); `scaling` is that of the axis n steps; the element normal's
// components along U and V are normal[nu] and normal[nv].
struct qnvCellEdgeRow
{
    qnvDexelFieldRow row;
    bool fixedFirst = false;
    int nu = 0;
    int nv = 0;

    const qnvSurfaceElementList& GetDexelListOrThrow(std::int32_t n) const
    {
        return fixedFirst ? qnvDexelFieldView::GetDexelListOrThrow(row.view, row.fixedIndex, n)
                          : row.GetDexelListOrThrow(n);
    }
};

// The four edge families of a nail (i, j) of direction d: the cells in the
// plane of the first grid axis at j and in that of the second at i.
struct qnvSmallPartRows
{
    qnvCellEdgeRow firstU, firstV, secondU, secondV;
    static qnvSmallPartRows Create(const qnvDetectorDirection& d, std::int32_t i, std::int32_t j);
};

// The element's point, or nothing when its in-plane normal vanishes.
void AddCellPoint(qnvCellPointQueue& queue, const qnvCellEdgeRow& row, const qnvSurfaceElement& element,
                  std::size_t index, float edgeCoordinate, std::int16_t edge, bool alongU);
// The points of the nail between start and end (world coordinates along
// it), forwards or backwards.
void AddCellEdgePoints(std::int16_t edge, const qnvSurfaceElementList& nail, float edgeCoordinate, float start,
                       float end, bool backwards, qnvCellPointQueue& queue, const qnvCellEdgeRow& row, bool alongU);
void CollectCellBoundaryPoints(const qnvCellEdgeRow& u, const qnvCellEdgeRow& v, std::int32_t a, std::int32_t b,
                               qnvCellPointQueue& queue);
// The pairing cost (0 when there was nothing to pair); pairs at (0, 1),
// (2, 3), ... afterwards.
float CollectAndPairCellPoints(const qnvCellEdgeRow& u, const qnvCellEdgeRow& v, std::int32_t a, std::int32_t b,
                               qnvCellPointQueue& queue);
// The id of the element paired with `element` in cell (a, b); -1 when the
// element is not on the cell.
std::int32_t GetCellPartnerId(std::int32_t a, std::int32_t b, const qnvSurfaceElement& element,
                              const qnvCellEdgeRow& u, const qnvCellEdgeRow& v, qnvCellPointQueue& queue);
// The vote over the eight candidate ids of a short interval whose id is
// `current`: the id it ends with.
std::int32_t ResolveSmallIntervalId(std::array<std::int32_t, 8> candidates, std::int32_t current, qnvDsu& dsu,
                                    std::int32_t sizeBefore, bool mergeAll);
void MergeSmallInterval(std::int32_t i, std::int32_t j, const qnvDetectorDirection& d, qnvSurfaceElement& entry,
                        qnvSurfaceElement& exit, const qnvSmallPartRows& rows, qnvDsu& dsu, std::int32_t sizeBefore,
                        qnvCellPointQueue& queue, bool mergeAll);
} // namespace Ardeval
