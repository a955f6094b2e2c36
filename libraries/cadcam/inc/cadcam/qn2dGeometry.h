#pragma once
// Root of the 2D geometry kinds and the visitor interfaces through which
// algorithms reach the concrete kind (one Visit per kind, no type switches).
#include "cadcam/qnBoundingBox.h"
#include "cadcam/qnTPoint.h"

namespace cadcam
{
template <typename T> class qn2dGeometry;
// The archive records of the 2D kinds and meshes, which read and set their caches.
struct qnGeometryRecords;
template <typename T> class qn2dCurve;
template <typename T> class qn2dPolyLine;
template <typename T> class qn2dClosedContour;
template <typename T> class qn2dContour;
template <typename T> class qn2dArc;
template <typename T> class qn2dLine;
template <typename T> class qn2dPoint;

// The 2D tolerances: absolute 1e-6 for float and 1e-12 for double work,
// compared as squared distances.
template <typename T> struct qn2dTolerance;
template <> struct qn2dTolerance<float>
{
    static constexpr float kTolerance = 1e-6f;
    static constexpr float kTolerance2 = 1e-12f;
};
template <> struct qn2dTolerance<double>
{
    static constexpr double kTolerance = 1e-12;
    static constexpr double kTolerance2 = 1e-24;
};

namespace detail
{
// misc::qnException, code 0, "Not implemented".
[[noreturn]] void ThrowNotImplemented();
} // namespace detail

template <typename T> class qn2dGeometryConstVisitor
{
public:
    virtual void Visit(const qn2dCurve<T>& curve) = 0;
    virtual void Visit(const qn2dPolyLine<T>& polyLine) = 0;
    virtual void Visit(const qn2dClosedContour<T>& closedContour) = 0;
    virtual void Visit(const qn2dContour<T>& contour) = 0;
    virtual void Visit(const qn2dArc<T>& arc) = 0;
    virtual void Visit(const qn2dLine<T>& line) = 0;
    virtual void Visit(const qn2dPoint<T>& point) = 0;
    virtual ~qn2dGeometryConstVisitor() = default;
};

// May modify the geometry it visits. A closed contour is visited as a contour.
template <typename T> class qn2dGeometryVisitor
{
public:
    virtual void Visit(qn2dCurve<T>& curve) = 0;
    virtual void Visit(qn2dPolyLine<T>& polyLine) = 0;
    virtual void Visit(qn2dClosedContour<T>& closedContour) = 0;
    virtual void Visit(qn2dContour<T>& contour) = 0;
    virtual void Visit(qn2dArc<T>& arc) = 0;
    virtual void Visit(qn2dLine<T>& line) = 0;
    virtual void Visit(qn2dPoint<T>& point) = 0;
    virtual ~qn2dGeometryVisitor() = default;
};

template <typename T> class qn2dGeometry
{
public:
    using value_type = T;
    using point_type = qnTPoint2d<T>;
    using box_type = qn2dBoundingBox<T>;

    virtual void AcceptVisitor(qn2dGeometryVisitor<T>& visitor) = 0;
    virtual void AcceptVisitor(qn2dGeometryConstVisitor<T>& visitor) const = 0;
    // Cached kinds refresh their box and end points inside these const queries.
    virtual const box_type& GetBoundingBox() const = 0;
    virtual const point_type& GetStartPoint() const = 0;
    virtual const point_type& GetEndPoint() const = 0;
    virtual bool IsContinuous(T tolerance) const = 0;
    virtual T GetLength() const = 0;
    virtual void Reverse() { detail::ThrowNotImplemented(); }
    virtual void DebugDraw() const { detail::ThrowNotImplemented(); }
    virtual ~qn2dGeometry() = default;

protected:
    qn2dGeometry() = default;
    qn2dGeometry(const qn2dGeometry&) = default;
    qn2dGeometry& operator=(const qn2dGeometry&) = default;
};

// Only a visitor slot: no geometry is of this kind, so nothing dispatches to it.
template <typename T> class qn2dCurve : public qn2dGeometry<T>
{
protected:
    qn2dCurve() = default;
};
} // namespace cadcam
