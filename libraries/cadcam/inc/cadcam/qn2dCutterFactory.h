#pragma once
// Chooses the cutter of one reference element by its kind: a strip around an
// arc, a rectangle around a line, a disc around a point.
#include "cadcam/qn2dCutter.h"

#include <misc/qnAutoPointer.h>

namespace intersect
{
template <typename T> class qn2dCutterFactory : public cadcam::qn2dGeometryConstVisitorParam<T>
{
public:
    using CutterPointer = misc::qnAutoPointer<qn2dCutter<T>>;

    // Every other kind throws "Not implemented".
    qn2dCutterFactory();
    ~qn2dCutterFactory() override;

    using cadcam::qn2dGeometryConstVisitorParam<T>::Visit;
    void Visit(const cadcam::qn2dArc<T>& arc) override;
    void Visit(const cadcam::qn2dLine<T>& line) override;
    void Visit(const cadcam::qn2dPoint<T>& point) override;

    // Set before each visit.
    T distance = T(0);
    // Made by the last visit; earlier cutters live on in their other holders.
    CutterPointer cutter;
};

extern template class qn2dCutterFactory<double>;
} // namespace intersect
