#pragma once
// The render manager of the three-direction stock, as far as the stock core
// reaches it: the two invalidations the render-update proxy calls, each
// taking a world box. This form only accumulates the union of the boxes it is
// given (readable through GetInvalidatedBox) until the render management
// arrives; it draws nothing and keeps no sub-volumes.
#include <cadcam/qnBoundingBox.h>

namespace Ardeval
{
class qnvWorkpiece;

class qnvExtFieldRenderManager
{
public:
    explicit qnvExtFieldRenderManager(qnvWorkpiece* workpiece = nullptr) : m_workpiece(workpiece) {}

    void InvalidateSubVolumesInBox(const cadcam::qn3dBoundingBox<float>& box, bool flag);
    void InvalidateRegion(const cadcam::qn3dBoundingBox<float>& box);

    const cadcam::qn3dBoundingBox<float>& GetInvalidatedBox() const { return m_invalidated; }
    int GetInvalidationCount() const { return m_count; }
    qnvWorkpiece* GetWorkpiece() const { return m_workpiece; }

private:
    qnvWorkpiece* m_workpiece;
    cadcam::qn3dBoundingBox<float> m_invalidated;
    int m_count = 0;
};
} // namespace Ardeval
