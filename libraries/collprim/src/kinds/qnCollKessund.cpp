/*
 * Answers point and triangle contact for cones and cylinders by handing the work to the sweepdist
 * prof library. A shared template keeps a prof tool, a lifted motion and a lifted placement beside
 * the plain params. Whatever changes the params must go on to Follow, or to Retool when the
 * dimensions change, because the checks read these derived copies. A check first separates rest
 * from motion, then tries sub-motions and cheap rejections before the exact prof call.
 */
#include "collprim/kinds/qnCollKessund.h"

#include "MovingChecks.h"
#include "collprim/swept/qnCollSweptParams.h"
#include "collprim/swept/qnProfToolMakers.h"
#include "swept/SweptChecks.h"

#include <sweepdist/prof/Werkzeug.h>

namespace cc
{
using cadcam::qnTPoint3d;

namespace
{
std::unique_ptr<prof::Werkzeug> ToolOf(const qnCollConeParams& p)
{
    return MakeProfConeTool(p.GetConeHeight(), p.GetBottomRadius(), p.GetTopRadius(), 0.0);
}

std::unique_ptr<prof::Werkzeug> ToolOf(const qnCollCylinderParams& p)
{
    return MakeProfCylinderTool(p.GetHeight(), p.GetRadius(), 0.0);
}

// A tool at rest has no contact times of its own, so a touch is reported as the whole interval 0
// to 1 and a miss as the default result.
qnCheckRes AtRest(const prof::Lage& placement, const prof::Werkzeug& tool, prof::Simplex& simplex)
{
    return ProfTouches(placement, tool, simplex) ? qnCheckRes(true, 0, 1) : qnCheckRes();
}
} // namespace

template <class Plain>
qnCollKessundOf<Plain>::qnCollKessundOf(const Plain& plain)
    : Plain(plain), m_motion(MakeDefaultProfMotion()), m_placement(MakeDefaultProfPlacement()),
      m_tool(ToolOf(this->m_params))
{
    Follow();
}

// The tool sits in a unique_ptr and cannot be shared, so it is rebuilt from the copied params.
// Motion and placement are taken over as they are, since they were derived from the same params.
template <class Plain>
qnCollKessundOf<Plain>::qnCollKessundOf(const qnCollKessundOf& o)
    : Plain(o), m_motion(o.m_motion), m_placement(o.m_placement), m_tool(ToolOf(this->m_params))
{
}

template <class Plain> qnCollKessundOf<Plain>::~qnCollKessundOf() = default;

template <class Plain> void qnCollKessundOf<Plain>::Follow()
{
    m_motion = MakeLiftedProfMotion(this->m_params.GetMotion(), this->m_params.GetOffset());
    m_placement = MakeLiftedProfPlacement(this->m_params.GetPosition(), this->m_params.GetOffset());
}

// The params must hold the new values before this runs, since Follow reads motion, position and
// offset from them.
template <class Plain> void qnCollKessundOf<Plain>::Retool(std::unique_ptr<prof::Werkzeug> tool)
{
    m_tool = std::move(tool);
    Follow();
}

template <class Plain> void qnCollKessundOf<Plain>::SetMotion(const qnCollMotion& motion)
{
    this->m_params.SetMotion(motion);
    Follow();
}

template <class Plain> void qnCollKessundOf<Plain>::SetPosition(const qnCollPosition& position)
{
    this->m_params.SetPosition(position);
    Follow();
}

template <class Plain> qnCheckRes qnCollKessundOf<Plain>::CheckMain(const qnTPoint3d<double>& X)
{
    prof::Punkt point = MakeProfPoint(X);
    if (!this->m_params.IsMoving())
        return AtRest(m_placement, *m_tool, point);
    // A true result means that the motion is judged in parts: CheckOverSubMotions gets the vector
    // from GetPreCalc and this object, and the single-motion code below is skipped.
    if (this->UpdatePreCalc(0))
    {
        qnCheckRes result;
        CheckOverSubMotions(this->GetPreCalc(), result, *this, X);
        return result;
    }
    if (this->m_params.GetPreCalc().IsBelowBaseDuringMotion(X))
        return qnCheckRes();
    return ProfContact(m_motion, *m_tool, point);
}

template <class Plain> qnCheckRes qnCollKessundOf<Plain>::CheckMain(const CollTriangle& triangle)
{
    if (!this->m_params.IsMoving())
    {
        if (RejectsAtRest(triangle))
            return qnCheckRes();
        prof::Dreieck tri = MakeProfTriangle(triangle);
        return AtRest(m_placement, *m_tool, tri);
    }
    if (this->UpdatePreCalc(0))
    {
        qnCheckRes result;
        CheckOverSubMotions(this->GetPreCalc(), result, *this, triangle);
        return result;
    }
    if (AllBelowBase(this->m_params.GetPreCalc(), triangle))
        return qnCheckRes();
    prof::Dreieck tri = MakeProfTriangle(triangle);
    return ProfContact(m_motion, *m_tool, tri);
}

// The template bodies live in this source file, so a further plain kind needs its own
// instantiation here and a ToolOf overload above.
template class qnCollKessundOf<qnCollCone>;
template class qnCollKessundOf<qnCollCylinder>;

qnCollConeKessund::qnCollConeKessund(const qnCollCone& cone) : qnCollKessundOf(cone) {}
qnCollConeKessund::qnCollConeKessund(const qnCollConeKessund& other) : qnCollKessundOf(other) {}
qnCollConeKessund::~qnCollConeKessund() = default;

std::unique_ptr<qnCollPrimitiveGeo> qnCollConeKessund::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollConeKessund(*this));
}

qnCheckRes qnCollConeKessund::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(L"qnCollConeKessund");
}

void qnCollConeKessund::AssignParams(const qnCollConeParams& params)
{
    if (&params == &m_params)
        return;
    // The new tool is built before the params change, so a throw from ToolOf leaves the object as
    // it was.
    std::unique_ptr<prof::Werkzeug> tool = ToolOf(params);
    qnCollCone::AssignParams(params);
    Retool(std::move(tool));
}

bool qnCollConeKessund::RejectsAtRest(const CollTriangle& triangle)
{
    return SlabRejects(m_params, triangle, m_params.GetConeHeight() / 2);
}

qnCollCylinderKessund::qnCollCylinderKessund(const qnCollCylinder& cylinder) : qnCollKessundOf(cylinder) {}
qnCollCylinderKessund::qnCollCylinderKessund(const qnCollCylinderKessund& other) : qnCollKessundOf(other) {}
qnCollCylinderKessund::~qnCollCylinderKessund() = default;

std::unique_ptr<qnCollPrimitiveGeo> qnCollCylinderKessund::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollCylinderKessund(*this));
}

// Unlike the cone, which throws, the cylinder answers a line with the default result, the same one
// that stands for a miss elsewhere.
qnCheckRes qnCollCylinderKessund::CheckMain(const cadcam::qn3dLine<double>&)
{
    return qnCheckRes();
}

void qnCollCylinderKessund::AssignParams(const qnCollCylinderParams& params)
{
    if (&params == &m_params)
        return;
    std::unique_ptr<prof::Werkzeug> tool = ToolOf(params);
    qnCollCylinder::AssignParams(params);
    Retool(std::move(tool));
}

bool qnCollCylinderKessund::RejectsAtRest(const CollTriangle& triangle)
{
    return RejectedAtRest(Placed(), triangle);
}
} // namespace cc
