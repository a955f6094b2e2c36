#include "collprim/kinds/qnCollKessund.h"

#include "MovingChecks.h"
#include "collprim/swept/qnCollSweptParams.h"
#include "collprim/swept/qnProfToolMakers.h"
#include "swept/SweptChecks.h"

#include <sweepdist/prof/Werkzeug.h>

#include <type_traits>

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

// The moving checks of both variants: the split first, the base plane, then
// the contact interval on the variant's own motion.
template <class Primitive, class Entity, class Below>
qnCheckRes MovingCheck(Primitive& primitive, const Entity& entity, const prof::Bewegung& motion,
                       const prof::Werkzeug& tool, Below below)
{
    if (primitive.UpdatePreCalc(0))
    {
        qnCheckRes result;
        CheckOverSubMotions(primitive.GetPreCalc(), result, primitive, entity);
        return result;
    }
    if (below())
        return qnCheckRes();
    if constexpr (std::is_same_v<Entity, CollTriangle>)
    {
        prof::Dreieck triangle = MakeProfTriangle(entity);
        return ProfContact(motion, tool, triangle);
    }
    else
    {
        prof::Punkt point = MakeProfPoint(entity);
        return ProfContact(motion, tool, point);
    }
}

qnCheckRes AtRest(const prof::Lage& placement, const prof::Werkzeug& tool, prof::Simplex& simplex)
{
    return ProfTouches(placement, tool, simplex) ? qnCheckRes(true, 0, 1) : qnCheckRes();
}
} // namespace

qnCollConeKessund::qnCollConeKessund(const qnCollCone& cone)
    : qnCollCone(cone), m_motion(MakeDefaultProfMotion()), m_placement(MakeDefaultProfPlacement()),
      m_tool(ToolOf(m_params))
{
    Follow();
}

qnCollConeKessund::qnCollConeKessund(const qnCollConeKessund& o)
    : qnCollCone(o), m_motion(o.m_motion), m_placement(o.m_placement), m_tool(ToolOf(m_params))
{
}

qnCollConeKessund::~qnCollConeKessund() = default;

void qnCollConeKessund::Follow()
{
    m_motion = MakeLiftedProfMotion(m_params.GetMotion(), m_params.GetOffset());
    m_placement = MakeLiftedProfPlacement(m_params.GetPosition(), m_params.GetOffset());
}

void qnCollConeKessund::SetMotion(const qnCollMotion& motion)
{
    m_params.SetMotion(motion);
    Follow();
}

void qnCollConeKessund::SetPosition(const qnCollPosition& position)
{
    m_params.SetPosition(position);
    Follow();
}

void qnCollConeKessund::AssignParams(const qnCollConeParams& params)
{
    if (&params == &m_params)
        return;
    std::unique_ptr<prof::Werkzeug> tool = ToolOf(params);
    qnCollCone::AssignParams(params);
    m_tool = std::move(tool);
    Follow();
}

std::unique_ptr<qnCollPrimitiveGeo> qnCollConeKessund::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollConeKessund(*this));
}

qnCheckRes qnCollConeKessund::CheckMain(const qnTPoint3d<double>& X)
{
    if (m_params.IsMoving())
        return MovingCheck(*this, X, m_motion, *m_tool,
                           [&] { return m_params.GetPreCalc().IsBelowBaseDuringMotion(X); });
    prof::Punkt point = MakeProfPoint(X);
    return AtRest(m_placement, *m_tool, point);
}

qnCheckRes qnCollConeKessund::CheckMain(const cadcam::qn3dLine<double>&)
{
    ThrowLineCheckRefused(L"qnCollConeKessund");
}

qnCheckRes qnCollConeKessund::CheckMain(const CollTriangle& triangle)
{
    if (m_params.IsMoving())
        return MovingCheck(*this, triangle, m_motion, *m_tool,
                           [&] { return AllBelowBase(m_params.GetPreCalc(), triangle); });
    if (SlabRejects(m_params, triangle, m_params.GetConeHeight() / 2))
        return qnCheckRes();
    prof::Dreieck tri = MakeProfTriangle(triangle);
    return AtRest(m_placement, *m_tool, tri);
}

qnCollCylinderKessund::qnCollCylinderKessund(const qnCollCylinder& cylinder)
    : qnCollCylinder(cylinder), m_motion(MakeDefaultProfMotion()), m_placement(MakeDefaultProfPlacement()),
      m_tool(ToolOf(m_params))
{
    Follow();
}

qnCollCylinderKessund::qnCollCylinderKessund(const qnCollCylinderKessund& o)
    : qnCollCylinder(o), m_motion(o.m_motion), m_placement(o.m_placement), m_tool(ToolOf(m_params))
{
}

qnCollCylinderKessund::~qnCollCylinderKessund() = default;

void qnCollCylinderKessund::Follow()
{
    m_motion = MakeLiftedProfMotion(m_params.GetMotion(), m_params.GetOffset());
    m_placement = MakeLiftedProfPlacement(m_params.GetPosition(), m_params.GetOffset());
}

void qnCollCylinderKessund::SetMotion(const qnCollMotion& motion)
{
    m_params.SetMotion(motion);
    Follow();
}

void qnCollCylinderKessund::SetPosition(const qnCollPosition& position)
{
    m_params.SetPosition(position);
    Follow();
}

void qnCollCylinderKessund::AssignParams(const qnCollCylinderParams& params)
{
    if (&params == &m_params)
        return;
    std::unique_ptr<prof::Werkzeug> tool = ToolOf(params);
    qnCollCylinder::AssignParams(params);
    m_tool = std::move(tool);
    Follow();
}

std::unique_ptr<qnCollPrimitiveGeo> qnCollCylinderKessund::Clone() const
{
    return std::unique_ptr<qnCollPrimitiveGeo>(new qnCollCylinderKessund(*this));
}

qnCheckRes qnCollCylinderKessund::CheckMain(const qnTPoint3d<double>& X)
{
    if (m_params.IsMoving())
        return MovingCheck(*this, X, m_motion, *m_tool,
                           [&] { return m_params.GetPreCalc().IsBelowBaseDuringMotion(X); });
    prof::Punkt point = MakeProfPoint(X);
    return AtRest(m_placement, *m_tool, point);
}

qnCheckRes qnCollCylinderKessund::CheckMain(const cadcam::qn3dLine<double>&)
{
    return qnCheckRes();
}

qnCheckRes qnCollCylinderKessund::CheckMain(const CollTriangle& triangle)
{
    if (m_params.IsMoving())
        return MovingCheck(*this, triangle, m_motion, *m_tool,
                           [&] { return AllBelowBase(m_params.GetPreCalc(), triangle); });
    if (RejectedAtRest(Placed(), triangle))
        return qnCheckRes();
    prof::Dreieck tri = MakeProfTriangle(triangle);
    return AtRest(m_placement, *m_tool, tri);
}
} // namespace cc
