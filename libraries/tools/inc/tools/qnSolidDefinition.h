#pragma once
// The body of a tool part: one abstract solid and the visitor through which
// callers reach its concrete kind (revolved, extruded, turning, mesh, wire).
#include <cadcam/qn2dContour.h>
#include <cadcam/qnBoundingBox.h>
#include <measures/qnMeasurable.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnWireSolidDefinition;
template <typename T> class qnTurningSolidDefinition;
template <typename T> class qnMeshSolidDefinition;
template <typename T> class qnExtrudedSolidDefinition;
template <typename T> class qnRevolvedSolidDefinition;
template <typename T> class qnSolidDefinition;

template <typename T> class qnSolidDefinitionVisitorGetter
{
public:
    qnSolidDefinitionVisitorGetter() = default;
    virtual ~qnSolidDefinitionVisitorGetter() = default;

    virtual void Visit(const qnWireSolidDefinition<T>& solid) = 0;
    virtual void Visit(const qnTurningSolidDefinition<T>& solid) = 0;
    virtual void Visit(const qnMeshSolidDefinition<T>& solid) = 0;
    virtual void Visit(const qnExtrudedSolidDefinition<T>& solid) = 0;
    virtual void Visit(const qnRevolvedSolidDefinition<T>& solid) = 0;
    // A definition of no known kind.
    virtual void Visit(const qnSolidDefinition<T>& solid) = 0;
};

// Planar queries work in the profile plane: X radial, Y along the tool axis.
// The 3D box is in tool coordinates with Z along the axis.
template <typename T> class qnSolidDefinition : public measures::qnMeasurable
{
public:
    using Units = measures::qnUnitsFactory::Units;
    using ContourPointer = misc::qnAutoPointer<qn2dContour<T>>;

    explicit qnSolidDefinition(Units units) : measures::qnMeasurable(units) {}
    qnSolidDefinition(const qnSolidDefinition& other) = default;
    qnSolidDefinition& operator=(const qnSolidDefinition& other) = default;
    ~qnSolidDefinition() override = default;

    virtual T GetHeight() const = 0;
    virtual qn2dBoundingBox<T> GetPlanarBoundingBox() const = 0;
    virtual qn3dBoundingBox<T> GetBoundingBox3d() const = 0;
    // May be empty.
    virtual ContourPointer GetPlanarContour() const = 0;
    virtual void AcceptVisitor(qnSolidDefinitionVisitorGetter<T>& visitor) = 0;
    virtual void AcceptVisitor(qnSolidDefinitionVisitorGetter<T>& visitor) const = 0;
};
} // namespace cadcam
