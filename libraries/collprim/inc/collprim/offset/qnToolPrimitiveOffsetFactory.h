#pragma once
// Grows (positive distance) or shrinks (negative) one primitive into the
// primitives of its offset, appended to a list. The primitive accepts the
// factory; its kind and mode choose the operation. An exact offset rounds
// the edges of cones and cylinders with tori; a rough one moves the surface
// and stretches the primitive along its axis without adding pieces. Flat
// end faces of the exact modes are left to the neighbouring primitives.
// Distances: L = max(min(offset, maxLowerOffset), min(offset, 0)) at the
// bottom, U = upperOffset - (offset - L) at the top. An operation that
// refuses (the offset would turn a dimension negative) adds nothing and the
// visit goes on.
#include "collprim/hollow/CollisionInteriorGeometry.h"
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"

#include <functional>

namespace cc
{
class qnCollPrimitiveList;

class qnToolPrimitiveOffsetFactory : public qnCollPrimitiveGeoVisitor, public CollisionInteriorGeometryVisitor
{
public:
    qnToolPrimitiveOffsetFactory(qnCollPrimitiveList& list, double offset, double upperOffset,
                                 double maxLowerOffset);
    virtual ~qnToolPrimitiveOffsetFactory() = default;

    void SetRough(bool rough) { m_rough = rough; }
    bool IsRough() const { return m_rough; }
    // The list the pieces go to.
    qnCollPrimitiveList& GetTargetList() const { return *m_list; }
    double GetLowerOffset() const;
    double GetUpperOffset() const;

    // Throws "cc::qnToolPrimitiveOffsetFactory::Visit: not implemented yet".
    void Visit(qnCollMesh& primitive) override;
    void Visit(CollisionHollowGeometry& primitive) override;
    void Visit(qnCollTruncatedBarrelAdvanced& primitive) override;
    void Visit(qnCollTruncatedBarrel& primitive) override;
    void Visit(qnCollTruncatedTorus& primitive) override;
    void Visit(qnCollTruncatedSphere& primitive) override;
    void Visit(qnCollLens& primitive) override;
    void Visit(qnCollBarrelAdvanced& primitive) override;
    void Visit(qnCollBarrel& primitive) override;
    void Visit(qnCollTorus& primitive) override;
    void Visit(qnCollSphere& primitive) override;
    void Visit(qnCollCylinder& primitive) override;
    void Visit(qnCollCone& primitive) override;
    void Visit(qnCollPrimitiveGeo& unknown) override;
    // The hole of a hollow geometry after its outer primitive was offset.
    void Visit(CollisionInteriorCone& interior) override;
    void Visit(CollisionInteriorCylinder& interior) override;
    void Visit(CollisionInteriorGeometry& other) override;

    virtual bool OffsetCylinderRadial(const qnCollCylinder& p, qnCollPrimitiveList& list, double l, double u);
    virtual bool OffsetCylinderLinear(const qnCollCylinder& p, qnCollPrimitiveList& list, double l, double u);
    virtual bool OffsetCylinderRoundBottom(const qnCollCylinder& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetCylinderRoundTop(const qnCollCylinder& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetCylinderRoundBoth(const qnCollCylinder& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetCylinderBySign(const qnCollCylinder& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetSphere(const qnCollSphere& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetTorus(const qnCollTorus& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetBarrel(const qnCollBarrel& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetBarrelAdvanced(const qnCollBarrelAdvanced& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetLens(const qnCollLens& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetLensScaled(const qnCollLens& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetLensRounded(const qnCollLens& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetLensCut(const qnCollLens& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetLensGrown(const qnCollLens& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetConeRadial(const qnCollCone& p, qnCollPrimitiveList& list, double l, double u);
    virtual bool OffsetConeLinear(const qnCollCone& p, qnCollPrimitiveList& list, double l, double u);
    virtual bool OffsetConeRoundBottom(const qnCollCone& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetConeRoundTop(const qnCollCone& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetConeRoundBoth(const qnCollCone& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetTruncatedSphereExtended(const qnCollTruncatedSphere& p, qnCollPrimitiveList& list,
                                               double d);
    virtual bool OffsetTruncatedSphereBand(const qnCollTruncatedSphere& p, qnCollPrimitiveList& list,
                                           double d);
    virtual bool OffsetTruncatedTorusExtended(const qnCollTruncatedTorus& p, qnCollPrimitiveList& list,
                                              double d);
    virtual bool OffsetTruncatedTorusBand(const qnCollTruncatedTorus& p, qnCollPrimitiveList& list, double d);
    virtual bool OffsetTruncatedBarrelExtended(const qnCollTruncatedBarrel& p, qnCollPrimitiveList& list,
                                               double d);
    virtual bool OffsetTruncatedBarrelBand(const qnCollTruncatedBarrel& p, qnCollPrimitiveList& list,
                                           double d);
    virtual bool OffsetTruncatedBarrelAdvancedExtended(const qnCollTruncatedBarrelAdvanced& p,
                                                       qnCollPrimitiveList& list, double d);
    virtual bool OffsetTruncatedBarrelAdvancedBand(const qnCollTruncatedBarrelAdvanced& p,
                                                   qnCollPrimitiveList& list, double d);

private:
    void RequireUniformOffset() const;
    // Cones and cylinders from mode 2 on take different L and U only rough.
    void RequireRoughForUneven(int mode) const;
    // The truncated kinds: extended when rough or in mode 0, the band in
    // mode 1, nothing otherwise; both take U.
    void VisitTruncated(int mode, const std::function<void(double)>& extended,
                        const std::function<void(double)>& band);

    double m_offset;
    double m_upperOffset;
    double m_maxLowerOffset;
    qnCollPrimitiveList* m_list;
    bool m_rough = false;
};
} // namespace cc
