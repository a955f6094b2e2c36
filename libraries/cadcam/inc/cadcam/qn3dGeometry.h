#pragma once
// Roots of the 3D family: qn3dObject (anything with a 3D box that can be
// visited: geometries, shapes, meshes) and qn3dGeometry (curves).
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnTPoint.h"

namespace cadcam
{
template <typename T> class qn3dObject;
template <typename T> class qn3dGeometry;
template <typename T> class qn3dShape;
template <typename T> class qnTMesh;
template <typename T> class qnTOrderedPntCloud;
template <typename T> class qn3dPolyLine;
template <typename T> class qn3dLine;
template <typename T> class qn3dPoint;
// Kinds with a visitor slot but no class; visitors report them as not implemented.
template <typename T> class qn3dClosedContour;
template <typename T> class qn3dContour;
template <typename T> class qn3dArc;
template <typename T> class qn3dCurve;

// One pair per object family: the first Visit is reached from the non-const
// AcceptVisitor, the second from the const one.
template <typename T> class qn3dObjectVisitor
{
public:
    virtual void Visit(qn3dShape<T>& shape) = 0;
    virtual void Visit(const qn3dShape<T>& shape) = 0;
    virtual void Visit(qnTMesh<T>& mesh) = 0;
    virtual void Visit(const qnTMesh<T>& mesh) = 0;
    virtual void Visit(qnTOrderedPntCloud<T>& cloud) = 0;
    virtual void Visit(const qnTOrderedPntCloud<T>& cloud) = 0;
    virtual void Visit(qn3dGeometry<T>& geometry) = 0;
    virtual void Visit(const qn3dGeometry<T>& geometry) = 0;
    virtual ~qn3dObjectVisitor() = default;
};

template <typename T> class qn3dGeometryConstVisitor
{
public:
    virtual void Visit(const qn3dPolyLine<T>& polyLine) = 0;
    virtual void Visit(const qn3dClosedContour<T>& closedContour) = 0;
    virtual void Visit(const qn3dContour<T>& contour) = 0;
    virtual void Visit(const qn3dArc<T>& arc) = 0;
    virtual void Visit(const qn3dCurve<T>& curve) = 0;
    virtual void Visit(const qn3dLine<T>& line) = 0;
    virtual void Visit(const qn3dPoint<T>& point) = 0;
    virtual ~qn3dGeometryConstVisitor() = default;
};

template <typename T> class qn3dObject
{
public:
    using value_type = T;
    using box_type = qn3dBoundingBox<T>;

    virtual void AcceptVisitor(qn3dObjectVisitor<T>& visitor) = 0;
    virtual void AcceptVisitor(qn3dObjectVisitor<T>& visitor) const = 0;
    virtual const box_type& GetBoundingBox() const = 0;
    virtual ~qn3dObject() = default;

protected:
    qn3dObject() = default;
    qn3dObject(const qn3dObject&) = default;
    qn3dObject& operator=(const qn3dObject&) = default;
};

namespace detail
{
[[noreturn]] void ThrowNotImplemented();
} // namespace detail

template <typename T> class qn3dGeometry : public qn3dObject<T>
{
public:
    using point_type = qnTPoint3d<T>;
    using typename qn3dObject<T>::box_type;

    // Every 3D geometry is visited as a geometry by the object visitors.
    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) override { visitor.Visit(*this); }
    void AcceptVisitor(qn3dObjectVisitor<T>& visitor) const override { visitor.Visit(*this); }
    // Both forms reach the same Visit of the kind.
    virtual void AcceptVisitor(qn3dGeometryConstVisitor<T>& visitor) = 0;
    virtual void AcceptVisitor(qn3dGeometryConstVisitor<T>& visitor) const = 0;
    virtual const point_type& GetStartPoint() const = 0;
    virtual const point_type& GetEndPoint() const = 0;
    virtual bool IsContinuous(T) const { return true; }
    virtual T GetLength() const = 0;
    virtual void Reverse() { detail::ThrowNotImplemented(); }
    virtual void DebugDraw() const { detail::ThrowNotImplemented(); }

protected:
    qn3dGeometry() = default;
    qn3dGeometry(const qn3dGeometry&) = default;
    qn3dGeometry& operator=(const qn3dGeometry&) = default;
};
} // namespace cadcam
