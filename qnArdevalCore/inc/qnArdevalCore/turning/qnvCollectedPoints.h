#pragma once
// Boundary points of the rotational profile collected per (axial cell,
// axial nail) for rebuilding the axial nails: per nail radius the best exit
// and entry points below it and at or above it. A better point replaces a
// worse one by where their tangents meet and how near each lies to the
// nail's radius (MergeExitPoint, MergeEntryPoint).
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include <optional>
#include <utility>

namespace Ardeval
{
struct qnvCollectedPoint
{
    float x = 0.0f;
    float r = 0.0f;
    // (axial, radial), unit length.
    float normal[2] = {0.0f, 0.0f};
    // 0 from an entry element or a radial nail, 1 from an exit element.
    int side = 0;
    // Of the stock element it came from.
    qnvVertexData attributes;
};

struct qnvCollectedPoints
{
    std::optional<qnvCollectedPoint> exitBelow;
    std::optional<qnvCollectedPoint> entryBelow;
    std::optional<qnvCollectedPoint> exitAbove;
    std::optional<qnvCollectedPoint> entryAbove;
};

// Keyed by (axial cell m between radial nails m and m + 1, axial nail).
using qnvCollectedPointMap =
    boost::unordered_map<std::pair<int, int>, qnvCollectedPoints, boost::hash<std::pair<int, int>>>;

// Puts p into an empty slot, else keeps the better of the slot's point and
// p for a nail at radius y. Points with purely radial normals: the exit slot
// keeps the greater axial coordinate, the entry slot the smaller.
void MergeExitPoint(std::optional<qnvCollectedPoint>& slot, const qnvCollectedPoint& p, float y);
void MergeEntryPoint(std::optional<qnvCollectedPoint>& slot, const qnvCollectedPoint& p, float y);
} // namespace Ardeval
