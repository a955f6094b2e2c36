#pragma once
// Tells the kinds the intersector factory reads (sphere, truncated sphere,
// cylinder, torus, truncated torus, cone) and the mesh apart. A hollow
// geometry, a lens and the barrels leave every flag false; a primitive of no
// known kind throws "Unknown Primitive".
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"

namespace cc
{
class qnPrimitiveTypeInfo : public qnCollPrimitiveGeoVisitor
{
public:
    explicit qnPrimitiveTypeInfo(qnCollPrimitiveGeo& primitive);

    bool IsCone() const { return m_cone; }
    bool IsCylinder() const { return m_cylinder; }
    bool IsSphere() const { return m_sphere; }
    bool IsTorus() const { return m_torus; }
    bool IsTruncatedSphere() const { return m_truncatedSphere; }
    bool IsTruncatedTorus() const { return m_truncatedTorus; }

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

private:
    enum Kind
    {
        Cone,
        Cylinder,
        Sphere,
        Torus,
        TruncatedSphere,
        TruncatedTorus,
        Mesh
    };
    void SetOnly(Kind kind);

    bool m_cone = false;
    bool m_cylinder = false;
    bool m_sphere = false;
    bool m_torus = false;
    bool m_truncatedSphere = false;
    bool m_truncatedTorus = false;
    bool m_mesh = false;
};
} // namespace cc
