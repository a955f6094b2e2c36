#pragma once
// The radius of a primitive at its top and at its bottom; the robust check
// divides long motions by the larger of the two. Visiting a hollow geometry
// marks it for rebuilding and answers for its outer primitive.
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"

namespace cc
{
class qnCollPrimitiveRadiusVisitor : public qnCollPrimitiveGeoVisitor
{
public:
    double GetTopRadius() const { return m_top; }
    double GetBottomRadius() const { return m_bottom; }

    // Half the larger of the box's x and y extents.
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
    // Throws "visitor called for unknown geometry, please implement visitor
    // function".
    void Visit(qnCollPrimitiveGeo& unknown) override;

private:
    void Set(double top, double bottom)
    {
        m_top = top;
        m_bottom = bottom;
    }

    double m_top = 0.0;
    double m_bottom = 0.0;
};
} // namespace cc
