#pragma once
// The owning list of the sub-motions into which a primitive's motion is
// split, in their order along the motion. Every record is owned by the list
// and non-null; Get past the end answers null. The array grows by half of
// its capacity; a failed allocation leaves the list as it was.
#include "collprim/model/qnCollPlacement.h"

#include <memory>
#include <vector>

namespace cc
{
class qnDynamicPosVector
{
public:
    qnDynamicPosVector() = default;
    qnDynamicPosVector(const qnDynamicPosVector& other);
    qnDynamicPosVector& operator=(const qnDynamicPosVector&) = delete;
    virtual ~qnDynamicPosVector();

    void Add(const cadcam::qnTPoint3d<double>& startPoint, const cadcam::qnTPoint3d<double>& endPoint,
             const cadcam::qnTPoint3d<double>& startAxis, const cadcam::qnTPoint3d<double>& endAxis);
    // Capacity is kept.
    void Clear() { m_motions.clear(); }
    int GetSize() const { return static_cast<int>(m_motions.size()); }
    const qnCollMotion* Get(int index) const;

private:
    std::vector<std::unique_ptr<qnCollMotion>> m_motions;
};
} // namespace cc
