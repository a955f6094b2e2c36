/*
 * Presents a triangle mesh as a collision primitive. Construction derives the bounding radius, box
 * and height from the mesh, builds a solid object from it and pairs that object with the partner
 * in a checker. SetPosition and SetMotion store their argument and flip m_moving, which tells
 * which of the two was set last. The CheckMain overloads for points, lines and triangles throw, so
 * a mesh cannot go through those generic checks.
 */
#include "collprim/mesh/qnCollMesh.h"

#include "collprim/model/qnCollPrimitiveGeoVisitor.h"

#include <collobjects/factory/qnCollSolidObjectFactory.h>
#include <collobjects/solid/qnCollSolidChecker.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>
#include <misc/qnNullPointer.h>

#include <algorithm>
#include <cmath>

namespace cc
{
namespace
{
[[noreturn]] void RefuseCheck()
{
    throw misc::qnException(0, misc::qnstring(L"cc::qnCollMesh::CheckMain") + L": " +
                                   L"invalid use of qnCollMesh");
}
} // namespace

qnCollMesh::qnCollMesh(const cadcam::qnTMesh<double>& mesh, double offset, const qnTolerance& tolerance,
                       const ObjectPointer& partner)
    : m_tolerance(tolerance), m_tolerances(tolerance), m_offset(offset)
{
    // Squared distance of the farthest mesh point from the origin, taken after lifting each point
    // by offset in z. With offset 2 the point (3, 0, 2) counts as (3, 0, 4), so 25 and a radius of
    // 5.
    double largest = 0.0;
    for (auto it = mesh.GetPointsBegin(); it != mesh.GetPointsEnd(); ++it)
    {
        const auto& p = *it;
        const double z = p.z + offset;
        largest = std::max(largest, p.x * p.x + p.y * p.y + z * z);
    }
    m_boundingRadius = std::sqrt(largest);
    m_box = mesh.GetBoundingBox();
    m_box.CheckInitialized();
    m_height = m_box.GetMax().z - m_box.GetMin().z + offset;
    m_object = solid::CreateSolidObjectFactory()->CreateObject(mesh, L"checkSurfaces");
    m_checker = solid::CreateSolidChecker(partner, m_object, {0.0});
}

qnCollMesh::qnCollMesh(const qnCollMesh& other)
    : qnCollPrimitiveGeo(other), m_tolerance(other.m_tolerance), m_tolerances(other.m_tolerances),
      m_offset(other.m_offset), m_boundingRadius(other.m_boundingRadius), m_box(other.m_box),
      m_height(other.m_height), m_position(other.m_position), m_motion(other.m_motion),
      m_moving(other.m_moving)
{
    // Both pointers are used just below, so a source without an object or checker is refused. The
    // copy gets its own clone of the object, but its new checker is built with the same partner as
    // the source's.
    if (other.m_object.IsNull() || other.m_checker.IsNull())
        misc::ThrowNullPointerAccess();
    m_object = other.m_object->Clone();
    m_checker = solid::CreateSolidChecker(other.m_checker->GetFirstObject(), m_object, {0.0});
}

qnCollMesh::~qnCollMesh()
{
    // The checker refers to the object's library handle: it goes first.
    m_checker.Reset();
    m_object.Reset();
}

void qnCollMesh::AcceptVisitor(qnCollPrimitiveGeoConstVisitor& visitor) const
{
    visitor.Visit(*this);
}

void qnCollMesh::AcceptVisitor(qnCollPrimitiveGeoVisitor& visitor)
{
    visitor.Visit(*this);
}

void qnCollMesh::SetMotion(const qnCollMotion& motion)
{
    m_motion = motion;
    m_moving = true;
}

void qnCollMesh::SetPosition(const qnCollPosition& position)
{
    m_position = position;
    m_moving = false;
}

std::unique_ptr<qnCollPrimitiveGeo> qnCollMesh::Clone() const
{
    return std::make_unique<qnCollMesh>(*this);
}

qnCheckRes qnCollMesh::CheckMain(const cadcam::qnTPoint3d<double>&)
{
    RefuseCheck();
}

qnCheckRes qnCollMesh::CheckMain(const cadcam::qn3dLine<double>&)
{
    RefuseCheck();
}

qnCheckRes qnCollMesh::CheckMain(const CollTriangle&)
{
    RefuseCheck();
}
} // namespace cc
