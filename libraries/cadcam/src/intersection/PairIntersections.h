#pragma once
// The pair pass of qnSplitGeometries::IntersectPairs with its records handed
// to the caller as they come, instead of gathered in per-geometry lists: for
// every record of the pair (i, j), emit(context, i, j, record), in the order
// IntersectPairs appends them.
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qnIntersectionPoint.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <vector>

namespace cadcam
{
class qnOverlappingPairs;

namespace detail
{
using PairRecordSink = void (*)(void* context, std::size_t i, std::size_t j,
                                const qnIsIntersect::IntersectionPoint<double>& record);

void EmitPairIntersections(const std::vector<boost::shared_ptr<qn2dGeometry<double>>>& geometries,
                           const qnOverlappingPairs& pairs, bool skipShortQueries, void* context,
                           PairRecordSink emit);

// The pairs of `from` less those of two lines that both the crossing pass and
// the overlap pass (with its tolerance) find on one side of each other's
// carrier, far from it: pairs that both passes skip before anything else.
void SelectPairsNotApartForLinePasses(const std::vector<boost::shared_ptr<qn2dGeometry<double>>>& geometries,
                                      double overlapTolerance, const qnOverlappingPairs& from,
                                      qnOverlappingPairs& to);
} // namespace detail
} // namespace cadcam
