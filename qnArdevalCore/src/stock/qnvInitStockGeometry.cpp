/*
 * Describes the shapes a stock can start from: a box, a cylinder, a mesh, an offsetted mesh or a
 * revolved profile. The constructors check their input and set the bounding box, which the base
 * class keeps for all shapes. Accept hands the object to a visitor under its own type, and Clone
 * builds a new object from the stored parameters, so a clone passes the same checks again.
 */
#include <qnArdevalCore/stock/qnvInitStockGeometry.h>

#include <qnArdevalCore/collision/qnTFractedMesh.h>
#include <qnArdevalCore/stock/qnSweepBBox.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>

#include <cadcam/qn2dContour.h>
#include <mesh/qnTMesh.h>
#include <misc/qnException.h>

#include <algorithm>
#include <cmath>

namespace Ardeval
{
namespace
{
template <typename Geometry> misc::qnAutoPointer<qnvInitStockGeometry> Share(Geometry* geometry)
{
    // Takes ownership of the new object and returns it as a pointer to the base class.
    return misc::qnAutoPointer<qnvInitStockGeometry>(geometry);
}
} // namespace

void qnvInitStockGeometry::Accept(qnvInitStockGeometryVisitor& visitor) const
{
    // The overrides repeat this line because the Visit overload is picked by the static type of
    // *this, which differs in each class.
    visitor.Visit(*this);
}

misc::qnAutoPointer<qnvInitStockGeometry> qnvInitStockGeometry::Clone() const
{
    return Share(new qnvInitStockGeometry(m_box));
}

qnvInitStockCube::qnvInitStockCube(const Point& firstCorner, const Point& secondCorner)
    : qnvInitStockGeometry(Box(firstCorner, secondCorner)), m_first(firstCorner), m_second(secondCorner)
{
}

void qnvInitStockCube::Accept(qnvInitStockGeometryVisitor& visitor) const
{
    visitor.Visit(*this);
}

misc::qnAutoPointer<qnvInitStockGeometry> qnvInitStockCube::Clone() const
{
    // Rebuilt from the corners as they were given, not from the box, so their order is kept.
    return Share(new qnvInitStockCube(m_first, m_second));
}

qnvInitStockCylinder::qnvInitStockCylinder(float radius, float height, const Point& axis,
                                           const Point& basePoint)
    : m_radius(radius), m_height(height), m_axis(axis), m_basePoint(basePoint)
{
    // Float squares can leave the range: a component of 1e20 gives infinity and is refused as
    // invalid, one of 1e-30 gives 0 and is refused as a zero axis. NaN fails the isfinite test.
    const float squared = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    if (squared == 0.0f)
        throw misc::qnException(0, L"Cannot define cylinder-stock with zero axis!");
    if (!std::isfinite(squared))
        throw misc::qnException(0, L"Cannot define cylinder-stock with invalid axis!");
    const float length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    // Only the direction is kept: (0, 0, 5) has length 5 and becomes (0, 0, 1), so the axis length
    // has no effect on m_height.
    m_axis = Point(axis.x / length, axis.y / length, axis.z / length);
    // Start and end of the sweep are the same point, which leaves the box of the cylinder at rest.
    SetBoundingBox(
        qnSweepBBox::ComputeCylinderTranslation(m_basePoint, m_basePoint, m_axis, m_radius, m_height));
}

void qnvInitStockCylinder::Accept(qnvInitStockGeometryVisitor& visitor) const
{
    visitor.Visit(*this);
}

misc::qnAutoPointer<qnvInitStockGeometry> qnvInitStockCylinder::Clone() const
{
    return Share(new qnvInitStockCylinder(m_radius, m_height, m_axis, m_basePoint));
}

qnvInitStockMesh::qnvInitStockMesh(const misc::qnAutoPointer<cadcam::qnTMesh<float>>& mesh) : m_mesh(mesh)
{
    // Has to come before the box is read, which dereferences the pointer.
    if (m_mesh.IsNull())
        throw misc::qnException(0, L"Cannot define mesh-stock with null mesh pointer!");
    SetBoundingBox(m_mesh->GetBoundingBox());
}

void qnvInitStockMesh::Accept(qnvInitStockGeometryVisitor& visitor) const
{
    visitor.Visit(*this);
}

misc::qnAutoPointer<qnvInitStockGeometry> qnvInitStockMesh::Clone() const
{
    // The clone gets the same mesh pointer, so no triangles are copied.
    return Share(new qnvInitStockMesh(m_mesh));
}

qnvInitStockOffsettedMesh::qnvInitStockOffsettedMesh(
    const misc::qnAutoPointer<cadcam::qnTFractedMesh<float>>& mesh)
    : m_mesh(mesh)
{
    if (m_mesh.IsNull())
        throw misc::qnException(0, L"Cannot define offsetted mesh-stock with null pointer!");
    SetBoundingBox(m_mesh->GetBoundingBox());
}

void qnvInitStockOffsettedMesh::Accept(qnvInitStockGeometryVisitor& visitor) const
{
    visitor.Visit(*this);
}

misc::qnAutoPointer<qnvInitStockGeometry> qnvInitStockOffsettedMesh::Clone() const
{
    return Share(new qnvInitStockOffsettedMesh(m_mesh));
}

// Copies the contour, so the caller's own may change or go away afterwards. A profile with x from
// -10 to 40 and y from -3 to 2 gives length 50, radius 3 and a base point at x = -10 before the
// turn into the stock's axes.
qnvInitStockRevolved::qnvInitStockRevolved(const cadcam::qn2dContour<float>& contour, double arcTolerance,
                                           std::int32_t turningAxis)
    : m_contour(new cadcam::qn2dContour<float>(contour)), m_arcTolerance(arcTolerance),
      m_turningAxis(turningAxis)
{
    const cadcam::qn2dBoundingBox<float>& box = m_contour->GetBoundingBox();
    m_length = box.GetLengthX();
    box.CheckInitialized();
    // The profile's y is the distance from the turning axis: the enclosing
    // cylinder stands on the axis and reaches the farthest profile point.
    m_radius = std::max(std::fabs(box.min.y), std::fabs(box.max.y));
    m_basePoint = qnvTurningTransformations::Transform_From_TurningAxisIsX_System(
        Point(box.min.x, 0.0f, 0.0f), turningAxis);
    const Point direction =
        qnvTurningTransformations::Transform_From_TurningAxisIsX_System(Point(1.0f, 0.0f, 0.0f), turningAxis);
    SetBoundingBox(
        qnSweepBBox::ComputeCylinderTranslation(m_basePoint, m_basePoint, direction, m_radius, m_length));
}

qnvInitStockRevolved::~qnvInitStockRevolved() = default;

void qnvInitStockRevolved::Accept(qnvInitStockGeometryVisitor& visitor) const
{
    visitor.Visit(*this);
}

misc::qnAutoPointer<qnvInitStockGeometry> qnvInitStockRevolved::Clone() const
{
    return Share(new qnvInitStockRevolved(*m_contour, m_arcTolerance, m_turningAxis));
}
} // namespace Ardeval
