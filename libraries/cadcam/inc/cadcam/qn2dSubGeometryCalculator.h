#pragma once
// The piece of a line or arc between two of its points.
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <misc/qnAutoPointer.h>

namespace intersect
{
template <typename T> class qn2dSubGeometryCalculator : public cadcam::qn2dGeometryConstVisitorParam<T>
{
public:
    // Lines and arcs; every other kind throws "Not implemented".
    qn2dSubGeometryCalculator(const cadcam::qnTPoint2d<T>& startPoint, const cadcam::qnTPoint2d<T>& endPoint);
    ~qn2dSubGeometryCalculator() override;

    using cadcam::qn2dGeometryConstVisitorParam<T>::Visit;
    void Visit(const cadcam::qn2dArc<T>& arc) override;
    void Visit(const cadcam::qn2dLine<T>& line) override;

    // The arc piece Visit makes between two points of the arc whose
    // projection parameters onto it (GetProjectionPointParameter) are given.
    static misc::qnAutoPointer<cadcam::qn2dGeometry<T>> ArcPiece(const cadcam::qn2dArc<T>& arc,
                                                                 const cadcam::qnTPoint2d<T>& startPoint,
                                                                 const cadcam::qnTPoint2d<T>& endPoint,
                                                                 T startParameter, T endParameter);

    cadcam::qnTPoint2d<T> startPoint;
    cadcam::qnTPoint2d<T> endPoint;
    // An arc piece through its middle point, or a line where that is collinear with the ends.
    misc::qnAutoPointer<cadcam::qn2dGeometry<T>> result;
};

extern template class qn2dSubGeometryCalculator<double>;
} // namespace intersect
