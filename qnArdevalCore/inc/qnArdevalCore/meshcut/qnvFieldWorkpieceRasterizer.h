#pragma once
// The mesh fill of the 3-axis stock: flushes the stock, empties every nail
// (height 0, cleared vertex data) and scans every triangle onto the nail grid
// (qnTriangleToHeightFieldRasterizer), raising each covered nail to the
// highest crossing, whose normal (the triangle's unit face normal) it takes.
// The result is the mesh's top surface over the grid. Progress goes to the
// handler when one is given: one step per triangle.
//
// This form writes the top surface only; the rasterisers of the mesh-tool
// simulation replace it.
#include <qnArdevalCore/meshcut/qnTriangleToHeightFieldRasterizer.h>
#include <qnArdevalCore/stock/qnvFieldWorkpiece.h>

class qnIProgressHandlerBase;

namespace cadcam
{
template <typename T> class qnTMesh;
} // namespace cadcam

namespace Ardeval
{
template <> class qnvFieldWorkpiece::Rasterizer<1> final : public qnTriangleToHeightFieldRasterizer
{
public:
    Rasterizer(const cadcam::qnTMesh<float>& mesh, qnvFieldWorkpiece& workpiece, qnIProgressHandlerBase* progress);

    void Rasterize();
    void VisitLatticePoint(std::int32_t i, std::int32_t j, float height, const float* attributes) override;

private:
    const cadcam::qnTMesh<float>& m_mesh;
    qnvFieldWorkpiece& m_workpiece;
    qnIProgressHandlerBase* m_progress;
};
} // namespace Ardeval
