#pragma once
// MakeGeometryThroughThreePoints into either pointer kind of the library, so
// that a shared pointer holds its object and its count in one heap block, or
// into a piece held by value.
#include "cadcam/qn2dGeometry.h"

#include <boost/shared_ptr.hpp>
#include <misc/qnAutoPointer.h>

namespace cadcam
{
namespace detail
{
class InlineGeometry;

template <typename Pointer>
Pointer GeometryThroughThreePoints(const qnTPoint2d<double>& start, const qnTPoint2d<double>& middle,
                                   const qnTPoint2d<double>& end);

extern template misc::qnAutoPointer<qn2dGeometry<double>>
GeometryThroughThreePoints(const qnTPoint2d<double>&, const qnTPoint2d<double>&, const qnTPoint2d<double>&);
extern template boost::shared_ptr<qn2dGeometry<double>>
GeometryThroughThreePoints(const qnTPoint2d<double>&, const qnTPoint2d<double>&, const qnTPoint2d<double>&);
extern template InlineGeometry GeometryThroughThreePoints(const qnTPoint2d<double>&, const qnTPoint2d<double>&,
                                                          const qnTPoint2d<double>&);
} // namespace detail
} // namespace cadcam
