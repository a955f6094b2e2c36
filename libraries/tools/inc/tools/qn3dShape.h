#pragma once
// Analytic 3D solids with volume and surface area, visited by kind.
#include <cadcam/qn3dGeometry.h>

namespace cadcam
{
template <typename T> class qnBox;
template <typename T> class qnCylinder;
template <typename T> class qnCone;
template <typename T> class qnTorus;
template <typename T> class qnTruncatedCone;
template <typename T> class qnSphere;

template <typename T> class qn3dShapeVisitor
{
public:
    virtual void Visit(const qnBox<T>& box) = 0;
    virtual void Visit(const qnCylinder<T>& cylinder) = 0;
    virtual void Visit(const qnCone<T>& cone) = 0;
    virtual void Visit(const qnTorus<T>& torus) = 0;
    virtual void Visit(const qnTruncatedCone<T>& cone) = 0;
    virtual void Visit(const qnSphere<T>& sphere) = 0;

protected:
    // Never deleted through this interface.
    qn3dShapeVisitor() = default;
    qn3dShapeVisitor(const qn3dShapeVisitor&) = default;
    qn3dShapeVisitor& operator=(const qn3dShapeVisitor&) = default;
    ~qn3dShapeVisitor() = default;
};

template <typename T> class qn3dShape : public qn3dObject<T>
{
public:
    using qn3dObject<T>::AcceptVisitor;
    virtual void AcceptVisitor(qn3dShapeVisitor<T>& visitor) const = 0;
    virtual bool IsSolid() const = 0;
    virtual T GetVolume() const = 0;
    virtual T GetSurfaceArea() const = 0;

protected:
    qn3dShape() = default;
    qn3dShape(const qn3dShape&) = default;
    qn3dShape& operator=(const qn3dShape&) = default;
};

// The visits of a solid kind: the object visitors see a shape, the shape
// visitor sees Kind.
template <typename T, typename Kind> class qnSolidShape : public qn3dShape<T>
{
public:
    using qn3dShape<T>::AcceptVisitor;
    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) const override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dShapeVisitor<T>& visitor) const override
    {
        visitor.Visit(static_cast<const Kind&>(*this));
    }
    bool IsSolid() const override { return true; }

protected:
    qnSolidShape() = default;
    qnSolidShape(const qnSolidShape&) = default;
    qnSolidShape& operator=(const qnSolidShape&) = default;
};
} // namespace cadcam
