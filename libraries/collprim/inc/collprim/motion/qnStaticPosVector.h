#pragma once
// The last fallback of the robust triangle check: the primitive checked at
// rest at evenly spaced positions along a motion; the first run of colliding
// positions is the answer, which never carries an error. The primitive is
// left at the last position it was checked at.
#include "collprim/core/qnCheckRes.h"
#include "collprim/model/CollTriangle.h"
#include "collprim/model/qnCollPlacement.h"

#include <memory>
#include <vector>

namespace cc
{
class qnCollPrimitiveGeo;

// The owning list of those positions; Get past the end answers null.
class qnStaticPosVector
{
public:
    qnStaticPosVector() = default;
    qnStaticPosVector(const qnStaticPosVector&) = delete;
    qnStaticPosVector& operator=(const qnStaticPosVector&) = delete;
    virtual ~qnStaticPosVector();

    // The direction is normalised (2189 for a zero one).
    void Add(const cadcam::qnTPoint3d<double>& point, const cadcam::qnTPoint3d<double>& direction);
    const qnCollPosition* Get(int index) const;
    int GetSize() const { return static_cast<int>(m_positions.size()); }

private:
    std::vector<std::unique_ptr<qnCollPosition>> m_positions;
};

// The integer part of the travel of the reference point over the step, plus 1.
int CountMotionSteps(const qnCollMotion& motion, double step);

qnCheckRes CheckMainByPositions(qnCollPrimitiveGeo& primitive, const CollTriangle& triangle,
                                const qnCollMotion& motion, double step);
} // namespace cc
