#pragma once
// The oriented box of the geometry library: full edge lengths along its
// local axes, turned by an angle (degrees) about an axis through its centre.
// The centre and the axis are shared with the caller, so moving them moves
// the box, while the cached bounding box stays as first computed. A zero
// axis throws qncadcamException 2189 where the box is turned; negative or
// non-finite sizes are refused at construction (misc::qnException).
#include <cadcam/qn3dPoint.h>

#include <misc/qnAutoPointer.h>

#include <tools/qn3dShape.h>
#include <tools/qnHomogeneousMatrix.h>

namespace cadcam
{
template <typename T> class qnBox : public qnSolidShape<T, qnBox<T>>
{
public:
    using PointPointer = misc::qnAutoPointer<qn3dPoint<T>>;
    using typename qn3dObject<T>::box_type;

    qnBox(const PointPointer& center, T sizeX, T sizeY, T sizeZ, const PointPointer& axis, T angle);
    ~qnBox() override = default;

    // The box of the eight corners.
    const box_type& GetBoundingBox() const override;
    T GetVolume() const override { return m_sizeX * m_sizeY * m_sizeZ; }
    T GetSurfaceArea() const override
    {
        return T(2) * (m_sizeX * m_sizeY + m_sizeY * m_sizeZ + m_sizeX * m_sizeZ);
    }

    // a, b, c each 0 (the lower end) or 1 (the upper end) along local x, y, z.
    PointPointer GetCorner(int a, int b, int c) const;
    PointPointer GetCenter() const { return m_center; }
    PointPointer GetAxis() const { return m_axis; }
    T GetSizeX() const { return m_sizeX; }
    T GetSizeY() const { return m_sizeY; }
    T GetSizeZ() const { return m_sizeZ; }
    T GetAngle() const { return m_angle; }
    // Maps the box centred at the origin with its edges along x, y, z onto
    // this box: the unit edge directions as columns 0 to 2, the centre as
    // column 3. A box with a zero size answers for the unit box.
    qnHomogeneousMatrix<T> GetTransformationMatrix() const;

private:
    PointPointer m_center;
    T m_sizeX;
    T m_sizeY;
    T m_sizeZ;
    PointPointer m_axis;
    T m_angle;
    mutable box_type m_box;
    mutable bool m_dirty = true;
};

extern template class qnBox<double>;
} // namespace cadcam
