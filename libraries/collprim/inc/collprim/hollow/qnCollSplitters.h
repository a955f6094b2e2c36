#pragma once
// Cutting a hole or a primitive at a height h above its bottom into a lower
// and an upper piece, and telling a primitive's type number. The pieces are
// new objects the caller takes over. Cone pieces meet exactly at the cut;
// cylinder pieces are each 1e-12 longer than their part, so that they
// overlap around the cut. Only cones and cylinders are split (a Kessund
// variant gives plain pieces); every other kind throws "Splitter not
// implemented for this geometry".
#include "collprim/hollow/CollisionInteriorGeometry.h"
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"
#include "collprim/model/qnCollTolerance.h"

#include <memory>

namespace cc
{
class CollisionInteriorGeometrySplitter : public CollisionInteriorGeometryConstVisitor
{
public:
    explicit CollisionInteriorGeometrySplitter(double h) : m_h(h) {}

    void Visit(const CollisionInteriorCone& interior) override;
    void Visit(const CollisionInteriorCylinder& interior) override;
    void Visit(const CollisionInteriorGeometry& other) override;

    std::unique_ptr<CollisionInteriorGeometry> TakeLower() { return std::move(m_lower); }
    std::unique_ptr<CollisionInteriorGeometry> TakeUpper() { return std::move(m_upper); }

private:
    double m_h;
    std::unique_ptr<CollisionInteriorGeometry> m_upper;
    std::unique_ptr<CollisionInteriorGeometry> m_lower;
};

class CollisionPrimitiveGeometrySplitter : public qnCollPrimitiveGeoConstVisitor
{
public:
    CollisionPrimitiveGeometrySplitter(const qnTolerance& tolerance, double h)
        : m_h(h), m_tolerance(tolerance)
    {
    }

    void Visit(const qnCollMesh& primitive) override;
    void Visit(const CollisionHollowGeometry& primitive) override;
    void Visit(const qnCollTruncatedBarrelAdvanced& primitive) override;
    void Visit(const qnCollTruncatedBarrel& primitive) override;
    void Visit(const qnCollTruncatedTorus& primitive) override;
    void Visit(const qnCollTruncatedSphere& primitive) override;
    void Visit(const qnCollLens& primitive) override;
    void Visit(const qnCollBarrelAdvanced& primitive) override;
    void Visit(const qnCollBarrel& primitive) override;
    void Visit(const qnCollTorus& primitive) override;
    void Visit(const qnCollSphere& primitive) override;
    void Visit(const qnCollCylinder& primitive) override;
    void Visit(const qnCollCone& primitive) override;
    void Visit(const qnCollPrimitiveGeo& unknown) override;

    std::unique_ptr<qnCollPrimitiveGeo> TakeLower() { return std::move(m_lower); }
    std::unique_ptr<qnCollPrimitiveGeo> TakeUpper() { return std::move(m_upper); }

private:
    double m_h;
    qnTolerance m_tolerance;
    std::unique_ptr<qnCollPrimitiveGeo> m_upper;
    std::unique_ptr<qnCollPrimitiveGeo> m_lower;
};

// The type numbers: torus 0, sphere 1, cylinder 2, cone 3, barrel 4,
// advanced barrel 5, the slot without a class 6, lens 7, truncated sphere
// 8, torus 9, barrel 10, advanced barrel 11, hollow geometry 12, mesh 13.
class qnCollPrimitiveTypeTeller : public qnCollPrimitiveGeoConstVisitor
{
public:
    enum
    {
        Hollow = 12
    };

    void Visit(const qnCollMesh&) override { m_type = 13; }
    void Visit(const CollisionHollowGeometry&) override { m_type = 12; }
    void Visit(const qnCollTruncatedBarrelAdvanced&) override { m_type = 11; }
    void Visit(const qnCollTruncatedBarrel&) override { m_type = 10; }
    void Visit(const qnCollTruncatedTorus&) override { m_type = 9; }
    void Visit(const qnCollTruncatedSphere&) override { m_type = 8; }
    void Visit(const qnCollLens&) override { m_type = 7; }
    void Visit(const qnCollBarrelAdvanced&) override { m_type = 5; }
    void Visit(const qnCollBarrel&) override { m_type = 4; }
    void Visit(const qnCollTorus&) override { m_type = 0; }
    void Visit(const qnCollSphere&) override { m_type = 1; }
    void Visit(const qnCollCylinder&) override { m_type = 2; }
    void Visit(const qnCollCone&) override { m_type = 3; }
    void Visit(const qnCollPrimitiveGeo&) override { m_type = 6; }

    int GetType() const { return m_type; }

private:
    int m_type = -1;
};

// The type number of a primitive.
int TellPrimitiveType(const qnCollPrimitiveGeo& primitive);
} // namespace cc
