/*
 * Makes the mesh of a revolved tool from a half profile turned round the z axis, and adds holder
 * and arbor where those parts are given as meshes. The constructor visits the tool, which stores
 * the profile and the two part meshes; CreateMesh later places the parts, revolves the profile and
 * merges the results. The typed Visit overloads differ only in the approximation class they give
 * VisitKind. Because the visit runs in the constructor, the exception for an extruded or
 * unexpected tool is thrown from there.
 */
#include "toolapprox/qnRevolvedToolMeshCreator.h"

#include "toolapprox/qnMeshFactory.h"
#include "toolapprox/qnSolidDefMeshVisitorGetter.h"
#include "toolapprox/qnToolApproximations.h"
#include "toolapprox/qnToolPartMeshCreator.h"
#include "toolapprox/qntoolapproximationException.h"

#include <tools/qnHomogeneousMatrix.h>
#include <tools/qnRevolvedTool.h>
#include <tools/qnToolMeshHelpers.h>

#include <misc/qnException.h>

namespace cadcam
{
namespace
{
using Point3 = qnTPoint3d<double>;

constexpr double kAxisTolerance = 1e-12;

bool Coincide(const Point3& a, const Point3& b)
{
    // The length is compared squared, so 1e-24 stands for a distance of 1e-12.
    return (a - b).GetLength2() <= 1e-24;
}

// True when b -> c runs back along a -> b.
bool Reverses(const Point3& a, const Point3& b, const Point3& c)
{
    const Point3 first = b - a;
    const Point3 second = c - b;
    const double cross = first.Cross(second).GetLength();
    // The cross product is scaled by both lengths, so the test depends on the angle alone and
    // treats short and long segments alike.
    return first.Dot(second) < 0.0 && cross <= 1e-9 * first.GetLength() * second.GetLength();
}

// Appends the point unless it repeats the last one. A point that turns the
// profile straight back (an element closed to the axis followed by the next
// one starting there) takes back the point it turns at: a revolved spike of
// no width would be an inner double wall of the mesh.
void AppendApart(qn3dPolyLine<double>& profile, const Point3& point)
{
    qn3dPolyLine<double>::Points& points = profile.GetPoints();
    // (5, 0), (5, 10), (0, 10) followed by (8, 10) loses (0, 10) and becomes (5, 0), (5, 10), (8,
    // 10). After a removal the new end is tested again.
    while (points.size() >= 2 && !Coincide(points.back(), point) &&
           Reverses(points[points.size() - 2], points.back(), point))
        points.pop_back();
    // Tested after the removals, since the point may coincide with the one that is now last.
    if (!points.empty() && Coincide(point, points.back()))
        return;
    profile.AddPoint(point);
}

// The x-y half profile in the x-z plane; an open one is taken to the axis at both ends.
misc::qnAutoPointer<qn3dPolyLine<double>> MakeAxisProfile(const qn2dPolyLine<double>& polyLine)
{
    misc::qnAutoPointer<qn3dPolyLine<double>> profile(new qn3dPolyLine<double>());
    if (polyLine.empty())
        return profile;
    const bool closed = polyLine.IsClosed();
    const qnTPoint2d<double>& first = polyLine.GetPoints().front();
    const qnTPoint2d<double>& last = polyLine.GetPoints().back();
    // An open profile (5, 0), (5, 30) becomes (0, 0), (5, 0), (5, 30), (0, 30), a full cylinder;
    // an end already on the axis gets no extra point.
    if (!closed && first.x > kAxisTolerance)
        AppendApart(*profile, Point3(0.0, 0.0, first.y));
    for (const qnTPoint2d<double>& p : polyLine)
        AppendApart(*profile, Point3(p.x, 0.0, p.y));
    if (!closed && last.x > kAxisTolerance)
        AppendApart(*profile, Point3(0.0, 0.0, last.y));
    return profile;
}

void MoveUp(qnTMesh<double>& mesh, double height)
{
    TransformMesh(mesh, TranslationMatrix(Point3(0.0, 0.0, height)));
}
} // namespace

qnRevolvedToolMeshCreator<double>::qnRevolvedToolMeshCreator(const qnRevolvedTool& tool, double tolerance,
                                                             double offset, int elementMask,
                                                             const qnToolMeshAuxiliaryPointer& auxiliary)
    : m_profile(new qn3dPolyLine<double>()), m_tool(tool), m_offset(offset), m_tolerance(tolerance),
      m_revolveService(tolerance), m_elementMask(elementMask), m_flags(ElementFlagsFromMask(elementMask)),
      m_units(tool.GetUnits()), m_auxiliary(auxiliary)
{
    tool.AcceptVisitor(*this);
    // Has to follow the visit, because the visit of a generic revolved tool sets m_shaftShift.
    m_arborBaseHeight = tool.GetShoulderLength() + m_shaftShift;
}

qnRevolvedToolMeshCreator<double>::~qnRevolvedToolMeshCreator() = default;

template <typename Approximation, typename Tool>
void qnRevolvedToolMeshCreator<double>::VisitKind(const Tool& tool)
{
    const Approximation approximation(tool, m_tolerance, m_offset);
    m_profile = MakeAxisProfile(approximation.GetToolPolyLine(m_flags, m_tolerance));
    // Both meshes are kept whatever the flags say: CreateMesh needs the arbor's top to place the
    // holder even when the arbor itself is left out.
    m_holderMesh = MeshPartSolid(tool.GetHolder());
    m_arborMesh = MeshPartSolid(tool.GetArbor());
}

// Null stands for a solid that isn't a mesh; CreateMesh tests for it before using the result.
qnRevolvedToolMeshCreator<double>::MeshPointer
qnRevolvedToolMeshCreator<double>::MeshPartSolid(const qnToolPartDefinition<double>& part)
{
    const qnSolidDefinition<double>& solid = part.GetSolidDefinition();
    qnSolidDefMeshVisitorGetter<double> meshGetter;
    solid.AcceptVisitor(meshGetter);
    if (!meshGetter.IsMesh())
        return MeshPointer();
    bool offsetApplied = false;
    const MeshPointer mesh = MeshToolPartSolid(solid, m_offset, m_tolerance, m_auxiliary, offsetApplied);
    SetOffsetApplied(offsetApplied);
    return mesh;
}

#define QN_DEFINE_TYPED_VISIT(Tool, Approximation)                                                           \
    void qnRevolvedToolMeshCreator<double>::Visit(const Tool& tool)                                          \
    {                                                                                                        \
        VisitKind<Approximation<double>>(tool);                                                              \
    }
QN_TYPED_REVOLVED_TOOL_KINDS(QN_DEFINE_TYPED_VISIT)
#undef QN_DEFINE_TYPED_VISIT

void qnRevolvedToolMeshCreator<double>::Visit(const qnGenericRevolvedTool& tool)
{
    m_shaftShift = tool.GetShaftBottom();
    VisitKind<qnGenericRevolvedApproximation<double>>(tool);
}

void qnRevolvedToolMeshCreator<double>::Visit(const qnGenericExtrudedTool&)
{
    throw qntoolapproximationException(2176);
}

void qnRevolvedToolMeshCreator<double>::Default(const qnTool&)
{
    throw misc::qnException(0, misc::qnstring(L"qnRevolvedToolMeshCreator: Not implemented!"));
}

qnRevolvedToolMeshCreator<double>::MeshPointer qnRevolvedToolMeshCreator<double>::CreateMesh(bool reverse)
{
    MeshPointer result(new qnTMesh<double>(m_units));
    if (m_holderMesh && m_flags.holder)
    {
        // Read before the arbor is moved: with a base height of 30 and an arbor mesh topping out
        // at 40 the holder goes to 70. Once moved, the arbor's top would already include the base
        // and give 100. Without an arbor mesh the height of its solid serves instead.
        const double arborTop = m_arborMesh ? m_arborMesh->GetBoundingBox().GetMax().z
                                            : m_tool.GetArbor().GetSolidDefinition().GetHeight();
        MoveUp(*m_holderMesh, m_arborBaseHeight + arborTop);
        result->Merge(*m_holderMesh);
    }
    if (m_arborMesh && m_flags.arbor)
    {
        MoveUp(*m_arborMesh, m_arborBaseHeight);
        result->Merge(*m_arborMesh);
    }
    if (m_profile->size() > 1)
    {
        m_revolveService.RevolveProfile(m_profile, m_meridians, true, qnRevolveProfileSrv<double>::AxisZ,
                                        true);
        // A closed profile bounds its own volume and gets no caps (0); an open one gets both (3).
        // The last argument picks z as the axis.
        const qnMeshFactory::MeshPointer surface = qnMeshFactory::CreateSilhouetteMesh(
            m_units, m_meridians, reverse, m_profile->IsClosed() ? 0 : 3, 2);
        result->Merge(*surface);
    }
    return result;
}
} // namespace cadcam
