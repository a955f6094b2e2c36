#pragma once
// Solids defined along the segment between two centres. The centres are
// shared with the caller; the cached bounding box is recomputed after
// construction and after a change the shape makes itself (a truncated cone
// putting its larger radius first), not when a holder moves a centre.
#include "tools/qn3dShape.h"
#include "tools/qnHomogeneousMatrix.h"

#include <cadcam/qn3dPoint.h>

#include <misc/qnAutoPointer.h>

#include <cstdint>

namespace cadcam
{
template <typename T> class qnCenterlineShape : public qn3dShape<T>
{
public:
    using PointPointer = misc::qnAutoPointer<qn3dPoint<T>>;
    using typename qn3dObject<T>::box_type;

    // Which surfaces the area counts.
    enum SurfaceFlags : std::int32_t
    {
        LateralSurface = 1,
        FirstCap = 2,
        SecondCap = 4,
        AllSurfaces = 7
    };

    // The centres are shared, not copied; centres within 1e-12 of each other
    // are refused, an empty pointer throws the null-access error.
    qnCenterlineShape(const PointPointer& firstCenter, const PointPointer& secondCenter,
                      std::int32_t surfaceFlags);
    ~qnCenterlineShape() override = default;

    const box_type& GetBoundingBox() const override;
    std::int32_t GetSurfaceFlags() const { return m_surfaceFlags; }
    // Copies of the shared centre pointers.
    PointPointer GetFirstPart() const { return m_firstCenter; }
    PointPointer GetSecondPart() const { return m_secondCenter; }
    // The distance between the centres.
    T GetHeight() const;
    // AxisPointsPlacement of the first and the second centre: the local y axis
    // of a collision shape of revolution runs along the centreline.
    qnHomogeneousMatrix<T> GetTransformationMatrix() const;

protected:
    qnCenterlineShape(const qnCenterlineShape&) = default;
    qnCenterlineShape& operator=(const qnCenterlineShape&) = default;

    virtual void RecomputeBoundingBox(box_type& box) const = 0;
    void MarkBoundingBoxDirty() { m_boxDirty = true; }

    // The frustum with the given radii at the first and the second centre:
    // the box of its two end discs, its volume and the surfaces the flags select.
    void FrustumBoundingBox(box_type& box, T firstRadius, T secondRadius) const;
    T FrustumVolume(T firstRadius, T secondRadius) const;
    T FrustumSurfaceArea(T firstRadius, T secondRadius) const;

    PointPointer m_firstCenter;
    PointPointer m_secondCenter;

private:
    mutable box_type m_box;
    mutable bool m_boxDirty = true;
    std::int32_t m_surfaceFlags;
};

// A centerline shape that is the frustum between a radius at the first
// centre and one at the second: the common part of truncated cones, cones
// (second radius 0) and cylinders (equal radii). Kind is the class the shape
// visitor sees.
template <typename T, typename Kind> class qnFrustumShape : public qnCenterlineShape<T>
{
public:
    using typename qnCenterlineShape<T>::PointPointer;
    using typename qnCenterlineShape<T>::box_type;
    using qn3dShape<T>::AcceptVisitor;

    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) const override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dShapeVisitor<T>& visitor) const override
    {
        visitor.Visit(static_cast<const Kind&>(*this));
    }
    bool IsSolid() const override { return true; }
    T GetVolume() const override { return this->FrustumVolume(m_firstRadius, m_secondRadius); }
    T GetSurfaceArea() const override { return this->FrustumSurfaceArea(m_firstRadius, m_secondRadius); }

protected:
    qnFrustumShape(const PointPointer& firstCenter, const PointPointer& secondCenter, T firstRadius,
                   T secondRadius, std::int32_t surfaceFlags)
        : qnCenterlineShape<T>(firstCenter, secondCenter, surfaceFlags), m_firstRadius(firstRadius),
          m_secondRadius(secondRadius)
    {
    }
    qnFrustumShape(const qnFrustumShape&) = default;
    qnFrustumShape& operator=(const qnFrustumShape&) = default;

    void RecomputeBoundingBox(box_type& box) const override
    {
        this->FrustumBoundingBox(box, m_firstRadius, m_secondRadius);
    }

    T m_firstRadius;
    T m_secondRadius;
};

template <typename T> class qnTruncatedCone : public qnFrustumShape<T, qnTruncatedCone<T>>
{
public:
    using typename qnCenterlineShape<T>::PointPointer;

    qnTruncatedCone(const PointPointer& firstCenter, const PointPointer& secondCenter, T firstRadius,
                    T secondRadius, std::int32_t surfaceFlags = qnCenterlineShape<T>::AllSurfaces);
    qnTruncatedCone(const qnTruncatedCone&) = default;
    qnTruncatedCone& operator=(const qnTruncatedCone&) = default;
    ~qnTruncatedCone() override = default;

    T GetFirstRadius() const { return this->m_firstRadius; }
    T GetSecondRadius() const { return this->m_secondRadius; }
    // When the first radius is the smaller one: exchanges the radii and the
    // centres and returns true; equal radii stay as they are.
    bool PutLargerRadiusFirst();
};

extern template class qnCenterlineShape<double>;
extern template class qnTruncatedCone<double>;
} // namespace cadcam
