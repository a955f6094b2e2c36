#pragma once
// A piece of a hollow tool: a cone or cylinder (held as its Kessund variant)
// with an interior geometry removed about the axis. At rest a triangle is
// checked against the outer primitive (the robust check) and a contact that
// lies wholly inside the hole is dropped; moving, the hollow swept-profile
// tool gives the interval of material contact. Point and line checks throw
// "Not implemented yet". The hole must fit the outer shape (equal height
// range, radii not beyond the outer ones), else prof::HohlWerkzeugFehler.
#include "collprim/hollow/CollisionInteriorGeometry.h"
#include "collprim/hollow/ProfHollowTool.h"
#include "collprim/model/qnCollPrimitiveGeo.h"

#include <misc/qnAutoPointer.h>
#include <sweepdist/prof/Bewegung.h>

namespace cc
{
class CollisionHollowGeometry : public qnCollPrimitiveGeo
{
public:
    // Takes over the interior; the caller keeps the outer primitive. Anything
    // but a cone or a cylinder throws "Incorrect geometry used as hollow
    // geometry".
    CollisionHollowGeometry(const qnCollPrimitiveGeo& outer,
                            std::unique_ptr<CollisionInteriorGeometry> interior);
    CollisionHollowGeometry(const CollisionHollowGeometry& other);
    CollisionHollowGeometry& operator=(const CollisionHollowGeometry&) = delete;
    ~CollisionHollowGeometry() override;

    void AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const override;
    void AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor) override;
    void SetMotion(const qnCollMotion& motion) override;
    void SetPosition(const qnCollPosition& position) override;
    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    double GetBoundingRadius() const override;
    double GetOffset() const override;
    double GetHeight() const override;
    const qnCollMotion& GetMotion() const override;
    const qnCollPosition& GetPosition() const override;
    bool IsMoving() const override;
    const qnCollTolerances& GetTolerances() const override;
    const qnTolerance& GetTolerance() const override;
    bool UpdatePreCalc(int steps) override;
    const qnDynamicPosVector& GetPreCalc() override;
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override;
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
    qnCheckRes CheckMain(const CollTriangle& triangle) override;

    // The outer primitive is copied again and the hollow tool rebuilt before
    // the next triangle check (after its dimensions were changed in place).
    void MarkForRebuild() { m_rebuild = true; }
    qnCollPrimitiveGeo& GetGeometry() { return *m_geometry; }
    const qnCollPrimitiveGeo& GetGeometry() const { return *m_geometry; }
    CollisionInteriorGeometry& GetInterior() { return *m_interior; }
    const CollisionInteriorGeometry& GetInterior() const { return *m_interior; }
    void SetInterior(std::unique_ptr<CollisionInteriorGeometry> interior);

private:
    void Adopt(const qnCollPrimitiveGeo& outer);
    void RebuildHollowTool();

    prof::BewegungsHalter m_holder;
    qnCollMotion m_motion;
    bool m_moving;
    misc::qnAutoPointer<qnCollPrimitiveGeo> m_geometry;
    misc::qnAutoPointer<CollisionInteriorGeometry> m_interior;
    misc::qnAutoPointer<ProfHollowTool> m_hollowTool;
    bool m_rebuild;
};
} // namespace cc
