#pragma once
// The stock surface point nearest to a world point, with the vertex data
// stored there, found by walking the nails near the point (no triangulation,
// no GL): the 3-axis height field, the three nail directions of the
// three-direction stock, or its rotational field while the turning spindle
// is on.
#include <qnArdevalCore/stock/qnvVertexData.h>

#include <cadcam/qnTPoint.h>

#include <cstdint>

namespace Ardeval
{
class qnvWorkpiece;
class qnvFieldWorkpiece;
class qnvExtFieldWorkpiece;
class qnvRotationalField;
struct qnvDexelFieldView;

struct qnvSurfacePointSearch
{
    using Point = cadcam::qnTPoint3d<float>;

    qnvVertexData data;
    Point position = Point(0, 0, 0);
    std::int32_t i = 0;
    std::int32_t j = 0;
    // -1 when a nail was found.
    std::int32_t k = 0;
    // Squared distance of the best point so far.
    float best = 3e38f;
};

// Found or not; the record keeps its initial values when nothing lies
// within the radius. Other stock kinds find nothing.
bool FindClosestSurfacePoint(qnvWorkpiece& stock, const cadcam::qnTPoint3d<float>& point, float radius,
                             qnvSurfacePointSearch& result);

// The searches per model; p is in the view's frame (grid axes, nail axis).
bool FindClosestElement(const qnvDexelFieldView& view, const cadcam::qnTPoint3d<float>& p, float radius,
                        qnvSurfacePointSearch& search);
bool FindClosestSurfacePoint(qnvExtFieldWorkpiece& stock, const cadcam::qnTPoint3d<float>& point, float radius,
                             qnvSurfacePointSearch& search);
bool FindClosestSurfacePoint(qnvFieldWorkpiece& stock, const cadcam::qnTPoint3d<float>& point, float radius,
                             qnvSurfacePointSearch& search);
// The rotational field about turning axis 0, 1 or 2 (the radius at least 15
// of its larger spacing): the radial nails (index j -1), then the axial
// nails (index i -1); the position is turned back to the point's angle
// about the axis, the vertex data are the element's as stored.
bool FindClosestSurfacePoint(qnvRotationalField& field, int axis, const cadcam::qnTPoint3d<float>& point,
                             float radius, qnvSurfacePointSearch& search);
} // namespace Ardeval
