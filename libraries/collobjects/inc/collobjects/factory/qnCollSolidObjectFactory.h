#pragma once
// The way into the collision objects: geometry, 3D objects and shape lists
// become solid objects and groups; two solid objects combine into their
// Minkowski sum or convex hull. Combination failures are
// qnSolidAdaptersException 6300 (an operand without a shape, or not a solid
// object), 6302 (rotations differ by more than 1e-6) and 6301 (not convex),
// found in that order before anything is created.
#include "collobjects/objects/qnCollObject.h"

#include <cadcam/qn2dGeometry.h>
#include <cadcam/qn3dGeometry.h>

#include <misc/qnException.h>

#include <tools/qn3dShape.h>

#include <list>
#include <vector>

class qnSolidAdaptersException : public misc::qnException
{
public:
    // The text is the catalogue entry of the code, "Unknown error." for an
    // unknown one.
    explicit qnSolidAdaptersException(std::int32_t code, const misc::qnException* previous = nullptr);
    qnSolidAdaptersException(const qnSolidAdaptersException& other) = default;
    ~qnSolidAdaptersException() override = default;
    QN_EXCEPTION_COPY_OPERATIONS(qnSolidAdaptersException)

    misc::qnAutoPointer<qnSolidAdaptersException> CloneTyped() const
    {
        return misc::qnAutoPointer<qnSolidAdaptersException>(new qnSolidAdaptersException(*this));
    }
};

namespace collision
{
template <typename T> class qnCollObjectFactory
{
public:
    using ObjectPointer = typename qnCollObject<T>::ObjectPointer;
    using Matrix = typename qnCollObject<T>::Matrix;
    using ShapePointer = misc::qnAutoPointer<cadcam::qn3dShape<T>>;

    // Virtual, so that an owning pointer to the interface deletes soundly.
    virtual ~qnCollObjectFactory() = default;
    virtual ObjectPointer CreateObject(const cadcam::qn3dGeometry<T>& geometry,
                                       const misc::qnstring& name) = 0;
    virtual ObjectPointer CreateObject(const cadcam::qn2dGeometry<T>& geometry,
                                       const misc::qnstring& name) = 0;
    virtual ObjectPointer CreateObject(const cadcam::qn3dObject<T>& object, const Matrix& base,
                                       const misc::qnstring& name) = 0;
    virtual ObjectPointer CreateObject(const cadcam::qn3dObject<T>& object, const misc::qnstring& name) = 0;
    virtual ObjectPointer CreateGroup(const std::list<ObjectPointer>& objects,
                                      const misc::qnstring& name) = 0;
    virtual ObjectPointer CreateGroup(const std::vector<ShapePointer>& shapes,
                                      const misc::qnstring& name) = 0;
    virtual ObjectPointer CreateMinkowskiSum(const ObjectPointer& a, const ObjectPointer& b) = 0;
    virtual ObjectPointer CreateConvexHull(const ObjectPointer& a, const ObjectPointer& b) = 0;
};
} // namespace collision

namespace solid
{
class qnCollSolidObjectFactory : public collision::qnCollObjectFactory<double>
{
public:
    ObjectPointer CreateObject(const cadcam::qn3dGeometry<double>& geometry,
                               const misc::qnstring& name) override;
    ObjectPointer CreateObject(const cadcam::qn2dGeometry<double>& geometry,
                               const misc::qnstring& name) override;
    // The object sits at its own placement times base (a mesh at base).
    ObjectPointer CreateObject(const cadcam::qn3dObject<double>& object, const Matrix& base,
                               const misc::qnstring& name) override;
    ObjectPointer CreateObject(const cadcam::qn3dObject<double>& object, const misc::qnstring& name) override;
    // A repeated leaf stops with the group's refusal; nothing is returned.
    ObjectPointer CreateGroup(const std::list<ObjectPointer>& objects, const misc::qnstring& name) override;
    // Members named name + " [shape i]", i from 1.
    ObjectPointer CreateGroup(const std::vector<ShapePointer>& shapes, const misc::qnstring& name) override;
    // Placed with a's rotation at the sum of the translations, named
    // "a + b", flags the union; the combined shape keeps its operands alive.
    ObjectPointer CreateMinkowskiSum(const ObjectPointer& a, const ObjectPointer& b) override;
    ObjectPointer CreateConvexHull(const ObjectPointer& a, const ObjectPointer& b) override;
};

misc::qnAutoPointer<collision::qnCollObjectFactory<double>> CreateSolidObjectFactory();
} // namespace solid
