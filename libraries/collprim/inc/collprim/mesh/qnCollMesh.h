#pragma once
// A tool part whose solid is a triangle mesh: a primitive in name and
// placement only. Its own checks refuse; instead it carries a collision
// object made from the mesh and a solid checker pairing the collision
// partner (first side) with that object (second side), at the single level
// 0. Placing the primitive does not move the object: object and checker
// stay in the mesh's own coordinates.
#include "collprim/core/qnDynamicPosVector.h"
#include "collprim/model/qnCollPrimitiveGeo.h"

#include <cadcam/qnBoundingBox.h>

#include <misc/qnAutoPointer.h>

namespace cadcam
{
template <typename T> class qnTMesh;
}
namespace collision
{
template <typename T> class qnCollObject;
template <typename T> class qnCollChecker;
} // namespace collision

namespace cc
{
class qnCollMesh : public qnCollPrimitiveGeo
{
public:
    using ObjectPointer = misc::qnAutoPointer<collision::qnCollObject<double>>;
    using CheckerPointer = misc::qnAutoPointer<collision::qnCollChecker<double>>;

    // offset: the axial distance from the reference point up to the mesh's
    // own origin. An empty partner throws "Accessing QN_NULL pointer", a mesh
    // with an empty box "Uninitialized bounding box used".
    qnCollMesh(const cadcam::qnTMesh<double>& mesh, double offset, const qnTolerance& tolerance,
               const ObjectPointer& partner);
    // A clone of the source's object and a new checker on the same partner.
    qnCollMesh(const qnCollMesh& other);
    qnCollMesh& operator=(const qnCollMesh&) = delete;
    ~qnCollMesh() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    // Always moving afterwards, even for a standstill.
    void SetMotion(const qnCollMotion& motion) override;
    void SetPosition(const qnCollPosition& position) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    double GetBoundingRadius() const override { return m_boundingRadius; }
    double GetOffset() const override { return m_offset; }
    // Box height + offset.
    double GetHeight() const override { return m_height; }
    const qnCollMotion& GetMotion() const override { return m_motion; }
    const qnCollPosition& GetPosition() const override { return m_position; }
    bool IsMoving() const override { return m_moving; }
    const qnCollTolerances& GetTolerances() const override { return m_tolerances; }
    const qnTolerance& GetTolerance() const override { return m_tolerance; }
    bool UpdatePreCalc(int) override { return false; }
    const qnDynamicPosVector& GetPreCalc() override { return m_subMotions; }
    // All three throw "cc::qnCollMesh::CheckMain: invalid use of qnCollMesh".
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override;
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
    qnCheckRes CheckMain(const CollTriangle& triangle) override;

    const ObjectPointer& GetObject() const { return m_object; }
    const CheckerPointer& GetChecker() const { return m_checker; }
    const cadcam::qn3dBoundingBox<double>& GetBoundingBox() const { return m_box; }

private:
    qnTolerance m_tolerance;
    qnCollTolerances m_tolerances;
    double m_offset;
    double m_boundingRadius = 0.0;
    cadcam::qn3dBoundingBox<double> m_box;
    double m_height = 0.0;
    qnCollPosition m_position;
    qnCollMotion m_motion;
    bool m_moving = false;
    ObjectPointer m_object;
    CheckerPointer m_checker;
    qnDynamicPosVector m_subMotions;
};
} // namespace cc
