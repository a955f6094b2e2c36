#pragma once
// The cone and cylinder variants that answer every check, at rest and
// moving, through the swept-profile library with a motion, a placement and a
// tool of their own (all at the primitive's bottom). Geometry, parameters and
// the sub-motion split are those of the plain kinds. Motion and placement
// follow every change of position or motion at once, whichever path makes it
// (SetMotion, SetPosition, a motion that stands still, AssignParams). The
// cylinder variant answers line checks as free instead of refusing them.
#include "collprim/kinds/qnCollCone.h"
#include "collprim/kinds/qnCollCylinder.h"

#include <sweepdist/prof/Bewegung.h>
#include <sweepdist/prof/Lage.h>

#include <memory>

namespace prof
{
class Werkzeug;
}

namespace cc
{
// What both variants add to their plain kind; instantiated for the cone and
// the cylinder only.
template <class Plain> class qnCollKessundOf : public Plain
{
public:
    ~qnCollKessundOf() override;

    void SetMotion(const qnCollMotion& motion) override;
    void SetPosition(const qnCollPosition& position) override;
    qnCheckRes CheckMain(const cadcam::qnTPoint3d<double>& point) override;
    qnCheckRes CheckMain(const CollTriangle& triangle) override;
    using Plain::CheckMain;

    const prof::Werkzeug& GetProfTool() const { return *m_tool; }

protected:
    explicit qnCollKessundOf(const Plain& plain);
    qnCollKessundOf(const qnCollKessundOf& other);

    // The kind's own rejection of a triangle at rest.
    virtual bool RejectsAtRest(const CollTriangle& triangle) = 0;
    // After the parameters were assigned: a tool of the new dimensions, and
    // the motion and placement they hold.
    void Retool(std::unique_ptr<prof::Werkzeug> tool);

private:
    void Follow();

    prof::Bewegung m_motion;
    prof::Lage m_placement;
    std::unique_ptr<prof::Werkzeug> m_tool;
};

class qnCollConeKessund : public qnCollKessundOf<qnCollCone>
{
public:
    explicit qnCollConeKessund(const qnCollCone& cone);
    qnCollConeKessund(const qnCollConeKessund& other);
    ~qnCollConeKessund() override;

    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // Throws "Check for qnCollConeKessund with a line not implemented yet".
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
    using qnCollKessundOf<qnCollCone>::CheckMain;
    void AssignParams(const qnCollConeParams& params) override;

private:
    bool RejectsAtRest(const CollTriangle& triangle) override;
};

class qnCollCylinderKessund : public qnCollKessundOf<qnCollCylinder>
{
public:
    explicit qnCollCylinderKessund(const qnCollCylinder& cylinder);
    qnCollCylinderKessund(const qnCollCylinderKessund& other);
    ~qnCollCylinderKessund() override;

    std::unique_ptr<qnCollPrimitiveGeo> Clone() const override;
    // Free, {false, [1, 0]}.
    qnCheckRes CheckMain(const cadcam::qn3dLine<double>& line) override;
    using qnCollKessundOf<qnCollCylinder>::CheckMain;
    void AssignParams(const qnCollCylinderParams& params) override;

private:
    bool RejectsAtRest(const CollTriangle& triangle) override;
};
} // namespace cc
