#pragma once
// Turns the solid of a tool element into analytic primitives: a revolved
// solid into the primitives of its profile (through the contour when it has
// an arc, else through its polyline at the single-precision 0.01), each
// visit into a new list. Wire, turning and extruded solids are refused with
// "cc::Solid2PrimitiveConverter::Visit: Not implemented"; mesh solids are not
// converted yet. The collision partner is kept for the mesh primitive.
#include "collprim/model/qnCollTolerance.h"

#include <misc/qnAutoPointer.h>
#include <tools/qnSolidDefinition.h>

namespace collision
{
template <typename T> class qnCollObject;
}

namespace cc
{
class qnCollPrimitiveList;

class Solid2PrimitiveConverter : public cadcam::qnSolidDefinitionVisitorGetter<double>
{
public:
    Solid2PrimitiveConverter(const qnTolerance& tolerance, double offset,
                             misc::qnAutoPointer<collision::qnCollObject<double>>& partner);
    ~Solid2PrimitiveConverter() override;

    void Visit(const cadcam::qnWireSolidDefinition<double>& solid) override;
    void Visit(const cadcam::qnTurningSolidDefinition<double>& solid) override;
    void Visit(const cadcam::qnMeshSolidDefinition<double>& solid) override;
    void Visit(const cadcam::qnExtrudedSolidDefinition<double>& solid) override;
    void Visit(const cadcam::qnRevolvedSolidDefinition<double>& solid) override;
    void Visit(const cadcam::qnSolidDefinition<double>& solid) override;

    // Shared with the caller; empty before the first visit.
    misc::qnAutoPointer<qnCollPrimitiveList> GetPrimitiveList() const { return m_list; }

private:
    misc::qnAutoPointer<qnCollPrimitiveList> m_list;
    qnTolerance m_tolerance;
    double m_offset;
    misc::qnAutoPointer<collision::qnCollObject<double>>& m_partner;
};
} // namespace cc
