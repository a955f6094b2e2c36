#pragma once
// One base for the kinds the swept-profile library checks (torus, barrels,
// lens): no motion is ever split, so the sub-motion list stays empty; points
// go to the profile distance at rest and to the contact interval when
// moving, triangles through the slab of the kind's half height or the base
// plane first. A kind whose point test differs overrides it.
#include "collprim/core/qnDynamicPosVector.h"
#include "collprim/model/qnCollPrimitiveWithParams.h"
#include "collprim/swept/qnCollSweptParams.h"

#include <utility>

namespace cc
{
// A moving point (after the base plane when asked) or one at rest.
qnCheckRes SweptPointCheck(qnCollSweptParams& params, const cadcam::qnTPoint3d<double>& X, bool baseTest);
qnCheckRes SweptTriangleCheck(qnCollSweptParams& params, const CollTriangle& triangle, double slabHalfHeight);

template <class Params> class qnCollSweptPrimitive : public qnCollPrimitiveWithParams<Params>
{
public:
    bool UpdatePreCalc(int) override { return false; }
    const qnDynamicPosVector& GetPreCalc() override { return m_subMotions; }
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override
    {
        return SweptPointCheck(this->m_params, point, false);
    }
    qnCheckRes CheckMain(const CollTriangle& triangle) override
    {
        return SweptTriangleCheck(this->m_params, triangle, this->m_params.GetSlabHalfHeight());
    }
    using qnCollPrimitiveGeo::CheckMain;

protected:
    template <class... Args>
    explicit qnCollSweptPrimitive(std::in_place_t, Args&&... args)
        : qnCollPrimitiveWithParams<Params>(std::in_place, std::forward<Args>(args)...)
    {
    }
    qnCollSweptPrimitive(const qnCollSweptPrimitive& other) : qnCollPrimitiveWithParams<Params>(other) {}

private:
    qnDynamicPosVector m_subMotions;
};
} // namespace cc
