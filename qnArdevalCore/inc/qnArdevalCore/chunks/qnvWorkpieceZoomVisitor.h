#pragma once
// The zoom box fitted to a stock: moved onto a picked point (point
// instance) or taken from a box (box instance), then clamped to the stock's
// world box and widened around its middle to at least the stock's
// precision, pushed back inside where a stock face stops it. A stock
// without world box throws "Undefined workpiece constraints" and the zoom
// box stays as it was.
#include <qnArdevalCore/rendering/qnv3DElement.h>
#include <qnArdevalCore/stock/qnvWorkpiece.h>

#include <cadcam/qnBoundingBox.h>

namespace Ardeval
{
template <class Source>
class WorkpieceZoomVisitor;

template <>
class WorkpieceZoomVisitor<cadcam::qnTPoint3d<float>> : public qnvWorkpieceVisitor
{
public:
    WorkpieceZoomVisitor(const cadcam::qnTPoint3d<float>* point, qnvMeasurementZoomBox* box)
        : m_point(point), m_box(box)
    {
    }
    void Visit(qnvExtFieldWorkpiece& stock) override;
    void Visit(qnvFieldWorkpiece& stock) override;

private:
    const cadcam::qnTPoint3d<float>* m_point;
    qnvMeasurementZoomBox* m_box;
};

template <>
class WorkpieceZoomVisitor<cadcam::qn3dBoundingBox<float>> : public qnvWorkpieceVisitor
{
public:
    WorkpieceZoomVisitor(const cadcam::qn3dBoundingBox<float>* source, qnvMeasurementZoomBox* box)
        : m_source(source), m_box(box)
    {
    }
    void Visit(qnvExtFieldWorkpiece& stock) override;
    void Visit(qnvFieldWorkpiece& stock) override;

private:
    const cadcam::qn3dBoundingBox<float>* m_source;
    qnvMeasurementZoomBox* m_box;
};

// Step 3 on the box: clamped to the world box, at least one precision wide.
void ConstrainZoomBox(const qnvWorkpiece& stock, qnvMeasurementZoomBox& box);
} // namespace Ardeval
