/*
 * Routes a visited geometry in two steps. Each Visit overload passes its argument to the virtual
 * Default, and Default calls the stored function object with the geometry as its base type. A
 * derived visitor overrides the kinds it handles and leaves the others to this path, or overrides
 * Default to change the path itself. The override of one Visit hides the other overloads by name,
 * so derived classes need a using declaration to keep them callable on the derived type.
 */
#pragma once
// Visitors that hand every kind they do not override to a stored fallback.
// Calling an empty fallback throws boost::bad_function_call
// ("call to empty boost::function").
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometry.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPoint.h"
#include "cadcam/qn2dPolyLine.h"

#include <boost/function.hpp>

#include <type_traits>
#include <utility>

namespace cadcam
{
template <typename T> class qn2dGeometryConstVisitorParam : public qn2dGeometryConstVisitor<T>
{
public:
    using Fallback = boost::function<void(const qn2dGeometry<T>&)>;

    // Leaves the fallback empty, so a kind without its own override throws until SetFallback has
    // been called.
    qn2dGeometryConstVisitorParam() = default;
    // Any callable taking a const qn2dGeometry<T>&; it is stored without an intermediate function object.
    template <typename F, typename = std::enable_if_t<
                              !std::is_base_of<qn2dGeometryConstVisitorParam, std::decay_t<F>>::value>>
    explicit qn2dGeometryConstVisitorParam(F&& fallback) : m_fallback(std::forward<F>(fallback))
    {
    }

    void Visit(const qn2dCurve<T>& g) override { Default(g); }
    void Visit(const qn2dPolyLine<T>& g) override { Default(g); }
    // A closed contour goes straight to Default, so overriding the contour overload alone does not
    // catch it.
    void Visit(const qn2dClosedContour<T>& g) override { Default(g); }
    void Visit(const qn2dContour<T>& g) override { Default(g); }
    void Visit(const qn2dArc<T>& g) override { Default(g); }
    void Visit(const qn2dLine<T>& g) override { Default(g); }
    void Visit(const qn2dPoint<T>& g) override { Default(g); }
    ~qn2dGeometryConstVisitorParam() override = default;

    virtual void Default(const qn2dGeometry<T>& geometry) { m_fallback(geometry); }

    void SetFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    const Fallback& GetFallback() const { return m_fallback; }

private:
    // Owns its copy of the callable; whatever that callable refers to must outlive its last call.
    Fallback m_fallback;
};

// Visits geometries that may be modified, yet the fallback receives them as const. A kind that is
// to be changed therefore needs its own Visit override.
template <typename T> class qn2dGeometryVisitorParam : public qn2dGeometryVisitor<T>
{
public:
    using Fallback = boost::function<void(const qn2dGeometry<T>&)>;

    qn2dGeometryVisitorParam() = default;
    // Any callable taking a const qn2dGeometry<T>&; it is stored without an intermediate function object.
    template <typename F,
              typename = std::enable_if_t<!std::is_base_of<qn2dGeometryVisitorParam, std::decay_t<F>>::value>>
    explicit qn2dGeometryVisitorParam(F&& fallback) : m_fallback(std::forward<F>(fallback))
    {
    }

    void Visit(qn2dCurve<T>& g) override { Default(g); }
    void Visit(qn2dPolyLine<T>& g) override { Default(g); }
    void Visit(qn2dClosedContour<T>& g) override { Default(g); }
    void Visit(qn2dContour<T>& g) override { Default(g); }
    void Visit(qn2dArc<T>& g) override { Default(g); }
    void Visit(qn2dLine<T>& g) override { Default(g); }
    void Visit(qn2dPoint<T>& g) override { Default(g); }
    ~qn2dGeometryVisitorParam() override = default;

    virtual void Default(const qn2dGeometry<T>& geometry) { m_fallback(geometry); }

    // Replaces the previous callable; passing an empty one makes the next fallback call throw.
    void SetFallback(Fallback fallback) { m_fallback = std::move(fallback); }
    const Fallback& GetFallback() const { return m_fallback; }

private:
    Fallback m_fallback;
};
} // namespace cadcam
