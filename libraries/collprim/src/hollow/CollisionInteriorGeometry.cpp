/*
 * Describes the hole of a hollow body as a cone or a cylinder. Each shape stores its dimensions
 * next to a profile tool made from them, and the two must always change together. Copies and
 * clones make a new tool from the dimensions.
 */
#include "collprim/hollow/CollisionInteriorGeometry.h"

#include "collprim/swept/qnProfToolMakers.h"

#include <sweepdist/prof/Werkzeug.h>

namespace cc
{
CollisionInteriorGeometry::CollisionInteriorGeometry(std::unique_ptr<prof::Werkzeug> tool)
    : m_profTool(std::move(tool))
{
}

CollisionInteriorGeometry::~CollisionInteriorGeometry() = default;

// Replaces the tool alone; the derived class has to update its own dimensions in the same step.
void CollisionInteriorGeometry::SetProfTool(std::unique_ptr<prof::Werkzeug> tool)
{
    m_profTool = std::move(tool);
}

// The maker takes the height first, while this constructor takes it last.
CollisionInteriorCone::CollisionInteriorCone(double r1, double r2, double H)
    : CollisionInteriorGeometry(MakeProfConeTool(H, r1, r2, 0.0)), m_r1(r1), m_r2(r2), m_H(H)
{
}

// Delegates to the dimension constructor because the base class takes sole ownership of the tool
// it is given.
CollisionInteriorCone::CollisionInteriorCone(const CollisionInteriorCone& o)
    : CollisionInteriorCone(o.m_r1, o.m_r2, o.m_H)
{
}

CollisionInteriorCone& CollisionInteriorCone::operator=(const CollisionInteriorCone& o)
{
    if (&o != this)
    {
        // The tool is made before any dimension changes, so if making it throws, this cone still
        // matches its old tool.
        SetProfTool(MakeProfConeTool(o.m_H, o.m_r1, o.m_r2, 0.0));
        m_r1 = o.m_r1;
        m_r2 = o.m_r2;
        m_H = o.m_H;
    }
    return *this;
}

CollisionInteriorCone::~CollisionInteriorCone() = default;

std::unique_ptr<CollisionInteriorGeometry> CollisionInteriorCone::Clone() const
{
    return std::make_unique<CollisionInteriorCone>(*this);
}

void CollisionInteriorCone::AcceptVisitor(CollisionInteriorGeometryConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void CollisionInteriorCone::AcceptVisitor(CollisionInteriorGeometryVisitor& visitor)
{
    visitor.Visit(*this);
}

// Interpolates linearly from the bottom radius at 0 to the top radius at m_H, which must not be
// zero. With radii 4 and 2 and height 10, h = 5 gives 3. Heights outside the range are
// extrapolated, not clamped.
double CollisionInteriorCone::GetRadiusAt(double h) const
{
    return (1 - h / m_H) * m_r1 + (h / m_H) * m_r2;
}

CollisionInteriorCylinder::CollisionInteriorCylinder(double r, double H)
    : CollisionInteriorGeometry(MakeProfCylinderTool(H, r, 0.0)), m_r(r), m_H(H)
{
}

CollisionInteriorCylinder::CollisionInteriorCylinder(const CollisionInteriorCylinder& o)
    : CollisionInteriorCylinder(o.m_r, o.m_H)
{
}

CollisionInteriorCylinder& CollisionInteriorCylinder::operator=(const CollisionInteriorCylinder& o)
{
    if (&o != this)
    {
        // Follows the same order as the cone: new tool first, then the dimensions.
        SetProfTool(MakeProfCylinderTool(o.m_H, o.m_r, 0.0));
        m_r = o.m_r;
        m_H = o.m_H;
    }
    return *this;
}

CollisionInteriorCylinder::~CollisionInteriorCylinder() = default;

std::unique_ptr<CollisionInteriorGeometry> CollisionInteriorCylinder::Clone() const
{
    return std::make_unique<CollisionInteriorCylinder>(*this);
}

void CollisionInteriorCylinder::AcceptVisitor(CollisionInteriorGeometryConstVisitor& visitor) const
{
    visitor.Visit(*this);
}
void CollisionInteriorCylinder::AcceptVisitor(CollisionInteriorGeometryVisitor& visitor)
{
    visitor.Visit(*this);
}
} // namespace cc
