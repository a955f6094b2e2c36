#pragma once
// Solids defined along the segment between two centres.
#include "tools/qn3dShape.h"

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

    // Recomputed only after construction.
    const box_type& GetBoundingBox() const override;
    std::int32_t GetSurfaceFlags() const { return m_surfaceFlags; }

protected:
    qnCenterlineShape(const qnCenterlineShape&) = default;
    qnCenterlineShape& operator=(const qnCenterlineShape&) = default;

    virtual void RecomputeBoundingBox(box_type& box) const = 0;

    PointPointer m_firstCenter;
    PointPointer m_secondCenter;

private:
    mutable box_type m_box;
    mutable bool m_boxDirty = true;
    std::int32_t m_surfaceFlags;
};

template <typename T> class qnTruncatedCone : public qnCenterlineShape<T>
{
public:
    using typename qnCenterlineShape<T>::PointPointer;
    using typename qnCenterlineShape<T>::box_type;
    using qn3dShape<T>::AcceptVisitor;

    qnTruncatedCone(const PointPointer& firstCenter, const PointPointer& secondCenter, T firstRadius,
                    T secondRadius, std::int32_t surfaceFlags = qnCenterlineShape<T>::AllSurfaces);
    qnTruncatedCone(const qnTruncatedCone&) = default;
    qnTruncatedCone& operator=(const qnTruncatedCone&) = default;
    ~qnTruncatedCone() override = default;

    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) const override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dShapeVisitor<T>& visitor) const override { visitor.Visit(*this); }
    bool IsSolid() const override { return true; }
    T GetVolume() const override;
    T GetSurfaceArea() const override;

    // Copies of the shared centre pointers.
    PointPointer GetFirstPart() const { return this->m_firstCenter; }
    PointPointer GetSecondPart() const { return this->m_secondCenter; }
    T GetFirstRadius() const { return m_firstRadius; }
    T GetSecondRadius() const { return m_secondRadius; }
    T GetHeight() const;

protected:
    void RecomputeBoundingBox(box_type& box) const override;

private:
    T m_firstRadius;
    T m_secondRadius;
};

extern template class qnCenterlineShape<double>;
extern template class qnTruncatedCone<double>;
} // namespace cadcam
