#pragma once
// The other solids the shape visitor knows: cylinders and cones along the
// segment between two centres (the cone's base radius at the first centre,
// its apex at the second), tori about the segment between two axis points
// (tube radius half their distance, ring radius the radius of the tube's
// centre circle) and spheres. Points are shared with the caller. Negative or
// non-finite radii are refused at construction (misc::qnException), as are
// the coinciding axis points of a torus.
#include <cadcam/qn3dPoint.h>

#include <misc/qnAutoPointer.h>

#include <tools/qnCenterlineShape.h>

namespace cadcam
{
template <typename T> class qnCylinder : public qnFrustumShape<T, qnCylinder<T>>
{
public:
    using typename qnCenterlineShape<T>::PointPointer;

    qnCylinder(const PointPointer& firstCenter, const PointPointer& secondCenter, T radius,
               std::int32_t surfaceFlags = qnCenterlineShape<T>::AllSurfaces);

    T GetRadius() const { return this->m_firstRadius; }
};

template <typename T> class qnCone : public qnFrustumShape<T, qnCone<T>>
{
public:
    using typename qnCenterlineShape<T>::PointPointer;

    qnCone(const PointPointer& baseCenter, const PointPointer& apex, T radius,
           std::int32_t surfaceFlags = qnCenterlineShape<T>::AllSurfaces);

    T GetRadius() const { return this->m_firstRadius; }
};

template <typename T> class qnTorus : public qnSolidShape<T, qnTorus<T>>
{
public:
    using PointPointer = misc::qnAutoPointer<qn3dPoint<T>>;
    using typename qn3dObject<T>::box_type;

    qnTorus(const PointPointer& firstPoint, const PointPointer& secondPoint, T ringRadius);

    const box_type& GetBoundingBox() const override;
    T GetVolume() const override;
    T GetSurfaceArea() const override;

    PointPointer GetFirstPoint() const { return m_firstPoint; }
    PointPointer GetSecondPoint() const { return m_secondPoint; }
    T GetRingRadius() const { return m_ringRadius; }
    // Half the distance between the axis points.
    T GetTubeRadius() const;
    // AxisPointsPlacement of the two axis points.
    qnHomogeneousMatrix<T> GetTransformationMatrix() const;

private:
    PointPointer m_firstPoint;
    PointPointer m_secondPoint;
    T m_ringRadius;
    mutable box_type m_box;
};

template <typename T> class qnSphere : public qnSolidShape<T, qnSphere<T>>
{
public:
    using PointPointer = misc::qnAutoPointer<qn3dPoint<T>>;
    using typename qn3dObject<T>::box_type;

    qnSphere(const PointPointer& center, T radius);

    const box_type& GetBoundingBox() const override;
    T GetVolume() const override;
    T GetSurfaceArea() const override;

    PointPointer GetCenter() const { return m_center; }
    T GetRadius() const { return m_radius; }

private:
    PointPointer m_center;
    T m_radius;
    mutable box_type m_box;
};

extern template class qnCylinder<double>;
extern template class qnCone<double>;
extern template class qnTorus<double>;
extern template class qnSphere<double>;
} // namespace cadcam
