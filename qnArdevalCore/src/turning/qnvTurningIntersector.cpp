// Construction of the turning intersector: the tool's contours collected
// from its element data, closed and mirrored for revolved profiles,
// decomposed into convex parts and offset; the mesh sorted into sub-volumes;
// the rotation-step angles; and the debug drawing of the last step's sets.
#include <qnArdevalCore/turning/qnvTurningIntersector.h>

#include "TurningIntersectorLog.h"

#include <qnArdevalCore/diagnostics/qnvEngineDebug.h>
#include <qnArdevalCore/diagnostics/qnvEngineLog.h>
#include <qnArdevalCore/meshcut/IntersectBoxInPlace.h>
#include <qnArdevalCore/tooltrace/ToolElementProfileData.h>
#include <qnArdevalCore/tooltrace/qnvAdditionalToolData.h>
#include <qnArdevalCore/tooltrace/qnvEngineToolMesh.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/turning/qnvTurningTransformations.h>
#include <qnArdevalCore/turning/qnvUpdatebleTurningField.h>
#include <qnArdevalUtil/qnGLFunctions.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dConvexDecomposition.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qn2dPolygonOffseter.h>
#include <cadcam/qn2dSelfIntersectionChecker.h>
#include <cadcam/qn2dSelfintersectionResolver.h>
#include <cadcam/qnContourTransformation.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qnTriangleBoxOverlap.h>
#include <cadcam/qnWildMagicAdapters.h>

#include <mesh/qnTMesh.h>
#include <tools/qnExtrudedSolidDefinition.h>

#include <misc/qnException.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace Ardeval
{
// ---------------------------------------------------------------- contour visitors

template <> void SubContourCloser<double>::Visit(cadcam::qn2dContour<double>& contour)
{
    using Line = cadcam::qn2dLine<double>;
    using Pointer = cadcam::qn2dContour<double>::GeometryPointer;
    using P = cadcam::qnTPoint2d<double>;
    ArcLineFinder<double> finder;
    for (const Pointer& member : contour)
        member->AcceptVisitor(static_cast<cadcam::qn2dGeometryConstVisitor<double>&>(finder));
    // With no arc or line found, the closer visits the members itself, so that nested contours are
    // closed one by one.
    if (!finder.found)
    {
        for (const Pointer& member : contour)
            member->AcceptVisitor(static_cast<cadcam::qn2dGeometryVisitor<double>&>(*this));
        return;
    }
    // The work is done on a copy; the visited contour stays as it was.
    cadcam::qn2dContour<double> closed(contour);
    if (!closed.IsClosed())
    {
        // An open profile is led to the axis x = 0 at both ends and then along it. Start (2, 0)
        // and end (3, 5) add the lines (0, 0) to (2, 0), (3, 5) to (0, 5) and (0, 5) to (0, 0).
        const P start = closed.GetStartPoint();
        const P end = closed.GetEndPoint();
        // An end already on the axis gets no line, as that would have no length.
        if (std::fabs(start.x) > 1e-12)
            closed.InsertGeometry(closed.begin(), Pointer(new Line(P(0.0, start.y), start)));
        if (std::fabs(end.x) > 1e-12)
            closed.AddGeometry(Pointer(new Line(end, P(0.0, end.y))));
        // The ends are read again because the lines just added have moved them.
        const P first = closed.GetStartPoint();
        const P last = closed.GetEndPoint();
        if (!(first == last))
            closed.AddGeometry(Pointer(new Line(last, first)));
    }
    m_output.push_back(closed);
    // Negates x for the other half of the revolved profile. This also reverses the sense of
    // rotation, which InitializeToolContour evens out before offsetting.
    const cadcam::qnTMatrix3x3<double> mirror{{-1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
    m_output.push_back(cadcam::TransformContour(closed, mirror));
}


namespace
{
using Point = qnvTurningIntersector::Point;
using PolyLine = cadcam::qn2dPolyLine<double>;

const qnvEngineDebug& Settings()
{
    return *qnvEngineDebug::GetInstance();
}

// As a contour point lies in the tool frame: (x, 0, y).
Point ToToolFrame(const cadcam::qnTPoint2d<double>& p)
{
    return Point(static_cast<float>(p.x), 0.0f, static_cast<float>(p.y));
}

// The contour of one element that is a polyline (one line per segment) or
// a nested contour, repeatedly.
class SingleMemberUnwrapper final : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    // The empty overloads leave the replaced flag false, which ends the unwrapping at a plain
    // geometry.
    void Visit(const cadcam::qn2dCurve<double>&) override {}
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override
    {
        replacement = cadcam::qn2dContour<double>();
        polyLine.FillContour(replacement);
        replaced = true;
    }
    void Visit(const cadcam::qn2dClosedContour<double>& contour) override
    {
        // Passed on as a plain contour, so both kinds are copied in the same way.
        Visit(static_cast<const cadcam::qn2dContour<double>&>(contour));
    }
    void Visit(const cadcam::qn2dContour<double>& contour) override
    {
        replacement = contour;
        replaced = true;
    }
    void Visit(const cadcam::qn2dArc<double>&) override {}
    void Visit(const cadcam::qn2dLine<double>&) override {}
    void Visit(const cadcam::qn2dPoint<double>&) override {}

    cadcam::qn2dContour<double> replacement;
    bool replaced = false;
};

void Unwrap(cadcam::qn2dContour<double>& contour)
{
    // Peels one layer per round, so a contour in a contour in a contour takes two. It stops at
    // several members, at none, or at a single arc, line, curve or point.
    while (contour.size() == 1)
    {
        SingleMemberUnwrapper unwrapper;
        contour.begin()->Get()->AcceptVisitor(unwrapper);
        if (!unwrapper.replaced)
            return;
        // The replacement is a copy of its own, so it can overwrite the contour that held the
        // visited member.
        contour = unwrapper.replacement;
    }
}

// The decomposition of step 2 of the contour preparation for one contour.
void DecomposeContour(const cadcam::qn2dContour<double>& contour, double tolerance, std::vector<PolyLine>& pieces)
{
    PolyLine polyLine;
    cadcam::Polygonize(contour, polyLine, tolerance);
    polyLine.Close();
    // The tolerance grows with the contour: a diagonal of 50 gives 5e-4. Below a diagonal of 1e-3
    // the floor of 1e-8 takes over.
    const double h = 1e-5 * polyLine.GetBoundingBox().GetDiagonal();
    polyLine = PolyLine(polyLine, std::max(h, 1e-8), true);
    // The convex decomposition needs a simple polygon, so crossings are resolved first and only
    // the outer loop is kept.
    if (cadcam::HasSelfIntersections(polyLine))
        polyLine = cadcam::qn2dSelfintersectionResolver<PolyLine>::ResolveOuterLoop(polyLine, h);
    polyLine = PolyLine(polyLine, std::max(h, 1e-12), true);
    cadcam::qn2dConvexDecomposition::Solve(polyLine, pieces);
}

std::wstring WideOf(const std::string& text)
{
    // Each byte becomes one wide character without decoding, which is right for ASCII text.
    return std::wstring(text.begin(), text.end());
}

void AddTriangle(std::vector<qnvTurningTriangle>& triangles, const Point& a, const Point& b, const Point& c)
{
    qnvTurningTriangle t;
    t.p[0] = a;
    t.p[1] = b;
    t.p[2] = c;
    triangles.push_back(t);
}

cadcam::qn3dBoundingBox<float> BoxOfTriangles(const std::vector<qnvTurningTriangle>& triangles)
{
    // Without triangles the box stays uninitialised, and the callers test for that.
    cadcam::qn3dBoundingBox<float> box;
    for (const qnvTurningTriangle& t : triangles)
        for (const Point& p : t.p)
            box.AddPoint(p);
    return box;
}

// The radii of step 3 of the construction from one box: the largest |x| and |z|.
void GrowRadii(const cadcam::qn3dBoundingBox<float>& box, float& rA, float& rB)
{
    // An uninitialised box has no meaningful corners and must not enter the radii.
    if (!box.IsInitialized())
        return;
    // The radii only grow, so the function can be called for box after box: x from -3 to 2 raises
    // rA to at least 3.
    rA = std::max({rA, std::fabs(box.min.x), std::fabs(box.max.x)});
    rB = std::max({rB, std::fabs(box.min.z), std::fabs(box.max.z)});
}

// The octant j of the box: the upper half in x for bit 0, in y for bit 1, in z for bit 2.
cadcam::qn3dBoundingBox<float> Octant(const cadcam::qn3dBoundingBox<float>& box, std::size_t j)
{
    const Point mid = (box.min + box.max) * 0.5f;
    cadcam::qn3dBoundingBox<float> octant;
    // For j = 5, binary 101, this is the upper half in x and z and the lower half in y.
    // Neighbouring octants share their middle plane.
    octant.min.Set((j & 1u) ? mid.x : box.min.x, (j & 2u) ? mid.y : box.min.y, (j & 4u) ? mid.z : box.min.z);
    octant.max.Set((j & 1u) ? box.max.x : mid.x, (j & 2u) ? box.max.y : mid.y, (j & 4u) ? box.max.z : mid.z);
    return octant;
}

bool Contains(const cadcam::qn3dBoundingBox<float>& box, const Point& p)
{
    // The faces belong to the box, so a point on a shared plane lies in both octants.
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

bool MeetsBox(const qnvTurningTriangle& t, const cadcam::qn3dBoundingBox<float>& box)
{
    const Point centre = (box.min + box.max) * 0.5f;
    const Point half = (box.max - box.min) * 0.5f;
    const cadcam::qnTriangle3f triangle = {t.p[0], t.p[1], t.p[2]};
    // The corner tests also catch a triangle that touches the box only at its boundary, where
    // rounding in centre and half could lose it.
    return cadcam::TriangleOverlapsAlignedBox(triangle, centre, half) || Contains(box, t.p[0]) ||
           Contains(box, t.p[1]) || Contains(box, t.p[2]);
}

// The grid cell of a centroid coordinate: truncated, 0 for what is not a
// number in range or negative, L - 1 at most.
std::size_t CellOf(float c, float lo, float hi, std::size_t L)
{
    // With lo 0, hi 9 and L 3, c = 5 gives 1.67 and so cell 1, while c = 9 gives 3 and is held at
    // cell 2.
    const double q = (double(c) - double(lo)) * double(L) / (double(hi) - double(lo));
    // The negated comparisons also catch NaN, which arises as 0 / 0 when the mesh is flat in this
    // direction and leads to cell 0. The upper limit keeps the conversion to an integer defined.
    if (!(q >= 0.0) || !(q < 2147483647.0))
        return q >= 2147483647.0 ? L - 1 : 0;
    return std::min(static_cast<std::size_t>(q), L - 1);
}

} // namespace

// ---------------------------------------------------------------- octree nodes

template <typename Data>
void qnvTurningIntersector::qnvOctreeNode<Data>::AddNextNode(std::size_t index, std::unique_ptr<qnvOctreeNode> node)
{
    if (index > 7)
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::qnvTurningIntersector::qnvOctreeNode<struct "
                                      "Ardeval::qnvTurningIntersector::ToolSubvolume>::AddNextNode",
                                      L"Incorrect Node Index"));
    // The node takes ownership, and a child already at this index is destroyed.
    m_children[index] = std::move(node);
}

template <typename Data>
qnvTurningIntersector::qnvOctreeNode<Data>* qnvTurningIntersector::qnvOctreeNode<Data>::GetNextNode(
    std::size_t index) const
{
    if (index > 7)
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::qnvTurningIntersector::qnvOctreeNode<struct "
                                      "Ardeval::qnvTurningIntersector::ToolSubvolume>::GetNextNode",
                                      L"Incorrect Node Index"));
    // The pointer stays owned by the node and is null for an octant without a child.
    return m_children[index].get();
}

template <typename Data> void qnvTurningIntersector::qnvOctreeNode<Data>::RemoveChildren()
{
    // Resetting a child destroys its whole subtree with it.
    for (std::unique_ptr<qnvOctreeNode>& child : m_children)
        child.reset();
}

// The member templates are defined in this source file, so the instance that others link against
// has to be created here.
template class qnvTurningIntersector::qnvOctreeNode<qnvTurningIntersector::ToolSubvolume>;

// ---------------------------------------------------------------- guarded box setters

void SetMaxX(cadcam::qn2dBoundingBox<float>& box, float value)
{
    // Equal limits are allowed, and a refused value leaves the box unchanged. Moving a box from
    // 0..1 to 5..6 therefore needs the maximum set first and the minimum after it.
    if (value < box.min.x)
        throw misc::qnException(0, L"Maximum x is less than minimum x!");
    box.max.x = value;
}

void SetMaxY(cadcam::qn2dBoundingBox<float>& box, float value)
{
    if (value < box.min.y)
        throw misc::qnException(0, L"Maximum y is less than minimum y!");
    box.max.y = value;
}

void SetMinX(cadcam::qn2dBoundingBox<float>& box, float value)
{
    // The mirror case of the maximum: when a box moves towards smaller values, the minimum has to
    // be set first.
    if (value > box.max.x)
        throw misc::qnException(0, L"Minimum x is more than maximum x!");
    box.min.x = value;
}

void SetMinY(cadcam::qn2dBoundingBox<float>& box, float value)
{
    if (value > box.max.y)
        throw misc::qnException(0, L"Minimum y is more than maximum y!");
    box.min.y = value;
}

// ---------------------------------------------------------------- construction

qnvTurningIntersector::qnvTurningIntersector(const qnvTurningIntersectorParams& key)
    : m_cutState(key.mergeTolerance, key.mergeTolerance), m_key(key), m_triangleTolerance(key.size * 1e-5f)
{
    // Reads the stored key and the triangle tolerance, so it can run only after the initialiser
    // list has set them.
    Initialize(key.id, key.toolData, key.toolMesh, key.offset);
    float rA = 0.0f, rB = 0.0f;
    // The contours, if any part survived, decide the radii before the mesh does. The box's y is
    // the tool's z, because contour points are placed as (x, 0, y).
    if (m_contourBox.IsInitialized())
    {
        rA = std::max(std::fabs(m_contourBox.min.x), std::fabs(m_contourBox.max.x));
        rB = std::max(std::fabs(m_contourBox.min.y), std::fabs(m_contourBox.max.y));
    }
    else if (m_key.useTurningToolOctree)
        GetOctreeRadii(rA, rB);
    else
        GetGridRadii(rA, rB);
    m_maxStepAngleA = StepAngle(rA, m_key.collisionTolerance);
    m_maxStepAngleB = StepAngle(rB, m_key.collisionTolerance);
    m_cutState.snapTolerance = m_key.mergeTolerance;
    m_cutState.keepStampTolerance = m_key.mergeTolerance;
}

// The working lists, the meshes, the sub-volumes, the bits, the octree,
// the contours and the parts, in that order.
qnvTurningIntersector::~qnvTurningIntersector()
{
    m_cutWorkLists = qnvPolygonScanLists();
    m_key.toolMesh = qnvEngineToolMeshPointer();
    m_boxTriangles.clear();
    m_gridSubvolumes.clear();
    m_triangleDoneBits.clear();
    m_toolMesh = qnvEngineToolMeshPointer();
    m_octreeRoot.RemoveChildren();
    m_toolContours.clear();
    m_convexParts.clear();
}

qnvUpdatebleTurningField& qnvTurningIntersector::TurningField() const
{
    // A tool built from contours alone does not come here during construction, so the pointer may
    // be null until the field is needed.
    if (m_key.rotationalField == nullptr)
        throw misc::qnException(0, L"Accessing QN_NULL pointer");
    return *m_key.rotationalField;
}

float qnvTurningIntersector::StepAngle(float r, float angularTolerance)
{
    // A tool without extent turns freely; 1 - t / 0 would be no number for t = 0.
    if (!(r > 0.0f))
        return 180.0f;
    const double x = 1.0 - double(angularTolerance) / double(r);
    double angle;
    // Values at or beyond the ends of the cosine range are settled here, since acos would return
    // NaN outside it. A tolerance of 2r or more gives the half turn.
    if (x > 1.000000000001 || std::fabs(x - 1.0) <= 1e-10)
        angle = 0.0;
    else if (x < -1.000000000001 || std::fabs(x + 1.0) <= 1e-10)
        angle = 3.14159265358979323846;
    else
        angle = std::acos(x);
    const float degrees = static_cast<float>(angle * 57.29577951308232);
    // The lower limit keeps the step from becoming zero, as it would for a zero tolerance.
    return degrees > 0.1f ? degrees : 0.1f;
}

void qnvTurningIntersector::Initialize(const ToolElementUniqueId& toolElementKey,
                                       const qnvAdditionalToolData* additionalToolData,
                                       const qnvEngineToolMeshPointer& toolMesh, float contourOffset)
{
    m_boxTriangles.clear();
    // Mesh and contours are independent of each other, and the sub-volumes are built even when
    // there is no additional tool data.
    if (!toolMesh.IsNull())
        BuildMeshSubvolumes(toolMesh);
    if (additionalToolData == nullptr)
        return;
    const std::uint64_t elementKey = MakeToolElementId(toolElementKey.first, toolElementKey.second);
    std::vector<Contour> contours;
    double tolerance = 0.0;
    if (additionalToolData->HasExtrudedToolElementData(elementKey))
    {
        const qnvAdditionalToolData::ExtrudedPointer& extruded =
            additionalToolData->GetExtrudedToolElementData(elementKey);
        const std::vector<Contour>& source = extruded->GetPlanarProfile().contours;
        contours.insert(contours.end(), source.begin(), source.end());
        m_extrusionLength = static_cast<float>(extruded->GetHeight());
        // One ten-thousandth of the first contour's diagonal, so 0.005 for a diagonal of 50;
        // without a contour the height stands in.
        tolerance = (source.empty() ? extruded->GetHeight() : source.front().GetBoundingBox().GetDiagonal()) * 1e-4;
    }
    if (additionalToolData->HasToolElementProfileData(elementKey))
    {
        const cadcam::ToolElementProfileData& profile = additionalToolData->GetToolElementProfileData(elementKey);
        // When an element has both kinds of data, the contours add up, while the extrusion length
        // and the tolerance come from the profile.
        m_extrusionLength = 0.0f;
        Contour contour;
        profile.GetContour(contour);
        const cadcam::qn2dBoundingBox<double>& box = contour.GetBoundingBox();
        tolerance = (box.IsInitialized() ? box.max.y - box.min.y : 0.0) * 1e-4;
        // The closer appends each closed contour and its mirror image to the list. A profile with
        // a hole adds none, and then the mesh alone may describe the tool.
        if (!profile.HasHole())
        {
            SubContourCloser<double> closer(contours);
            contour.AcceptVisitor(static_cast<cadcam::qn2dGeometryVisitor<double>&>(closer));
        }
    }
    if (!contours.empty())
        InitializeToolContour(contours, contourOffset, tolerance);
}

void qnvTurningIntersector::InitializeToolContour(const std::vector<Contour>& contours, float contourOffset,
                                                  double tolerance)
{
    if (contours.empty())
    {
        QNV_TURNING_DEBUG_LINE(L"qnvLatheToolIntersector::InitializeToolContour: tool has no contour!");
        return;
    }
    std::vector<PolyLine> polygons;
    bool failed = false;
    try
    {
        for (const Contour& contour : contours)
        {
            // Pieces of all contours gather in the one list; which contour a piece came from is
            // not kept.
            if (!contour.empty())
                DecomposeContour(contour, tolerance, polygons);
        }
    }
    catch (const misc::qnException& e)
    {
        QNV_TURNING_DEBUG_LINE(L"Could not decompose lathe-tool-contour: " << e.GetMessage());
        // Without the fallback setting the error goes on to the caller, and construction fails.
        if (!Settings().m_ConvexHullFallback.value)
            throw;
        failed = true;
    }
    catch (const std::exception& e)
    {
        QNV_TURNING_DEBUG_LINE(L"Could not decompose lathe-tool-contour: " << WideOf(e.what()));
        if (!Settings().m_ConvexHullFallback.value)
            throw;
        failed = true;
    }
    if (failed)
    {
        // Pieces found before the failure are thrown away, and every contour is replaced by its
        // convex hull, also one that had been decomposed. A hull fills the notches of a concave
        // contour.
        polygons.clear();
        for (const Contour& contour : contours)
        {
            PolyLine points;
            cadcam::Polygonize(contour, points, tolerance);
            PolyLine hull;
            cadcam::ComputeConvexHull2d(points.GetPoints(), hull, 1e-5);
            polygons.push_back(hull);
        }
    }

    cadcam::qn2dPolygonOffseter<double, cadcam::qnOffsetGenerator<double>> offsetter;
    // The sign of the offset goes into the settings and its size into the call below: -0.5 becomes
    // the flag 0 and the distance 0.5.
    offsetter.SetSettings(1, 1, contourOffset >= 0.0f ? 1 : 0);
    for (PolyLine& polygon : polygons)
    {
        // A negative area means clockwise. Polygons are brought to counter-clockwise first, so
        // that the offset's sign means the same side for each; the mirrored contours arrive
        // reversed.
        if (polygon.size() >= 2 && polygon.IsClosed() && polygon.GetSignedArea() < 0.0)
            polygon.Reverse();
        if (polygon.empty())
            continue;
        const misc::qnAutoPointer<cadcam::qn2dContour<double>> offset =
            offsetter.Offset(polygon, std::fabs(double(contourOffset)));
        // A polygon may vanish under an inward offset. It is then cleared and dropped below for
        // having too few points.
        if (!offset.IsNull() && !offset->empty())
        {
            cadcam::Polygonize(*offset, polygon, tolerance);
            if (polygon.size() >= 2)
                polygon.Close();
        }
        else
            polygon.Clear();
    }

    for (const PolyLine& polygon : polygons)
    {
        // A closed polyline repeats its first point at the end.
        const std::size_t count = polygon.size() >= 2 && polygon.IsClosed() ? polygon.size() - 1 : polygon.size();
        if (count < 3)
        {
            QNV_TURNING_DEBUG_LINE(L"Encountered convex contour with only "
                                   << count << L" points in qnvTurningIntersector::InitializeToolContour!");
            continue;
        }
        ConvexPart part;
        part.points.reserve(count);
        for (std::size_t k = 0; k < count; ++k)
        {
            const cadcam::qnTPoint2d<double>& p = polygon.GetPoints()[k];
            part.points.push_back(ToToolFrame(p));
            // The box grows in contour coordinates and only from accepted parts. If none is
            // accepted it stays uninitialised, and the constructor takes the radii from the mesh.
            m_contourBox.AddPoint(cadcam::qnTPoint2d<float>(static_cast<float>(p.x), static_cast<float>(p.y)));
        }
        m_convexParts.push_back(std::move(part));
    }

    // These are the contours as given, without the offset; only the convex parts carry it.
    m_toolContours = contours;
    for (Contour& contour : m_toolContours)
        Unwrap(contour);

    float minY = 3e38f, maxY = -3e38f;
    for (const ConvexPart& part : m_convexParts)
        for (const Point& p : part.points)
        {
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    // ToToolFrame writes y = 0 exactly, so the exact comparison holds as soon as there is one
    // part. With none, the start values remain and the result is false.
    m_isPlanarProfile = minY == 0.0f && maxY == 0.0f;
}

// ---------------------------------------------------------------- mesh sub-volumes

void qnvTurningIntersector::BuildMeshSubvolumes(const qnvEngineToolMeshPointer& toolMesh)
{
    m_toolMesh = toolMesh;
    const cadcam::qnTMesh<double>& mesh = toolMesh->GetMesh();
    const std::size_t n = mesh.GetNumberOfTriangles();
    m_triangleDoneBits.assign(n, false);
    m_meshTriangles.resize(n);
    cadcam::qn3dBoundingBox<float> meshBox;
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t k = 0; k < 3; ++k)
        {
            const cadcam::qnTPoint3d<double>& p = mesh.GetTriangleVertex(t, k);
            m_meshTriangles[t].p[k] =
                Point(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
            // The box is built from the rounded floats and not from the doubles, so it holds the
            // stored triangles exactly.
            meshBox.AddPoint(m_meshTriangles[t].p[k]);
        }
    // The octree build subdivides this box, so it must be set beforehand.
    m_octreeRoot.data.box = meshBox;
    if (!meshBox.IsInitialized())
        return;

    const auto scalings = TurningField().GetOrCreateField().GetScalings();
    const double s = std::min(scalings.first.spacing, scalings.second.spacing);
    const double g = Settings().m_GroupSize.value;
    // The number of halvings that bring the diagonal down to one group of nails: a diagonal of 64,
    // a group size of 4 and a spacing of 0.5 give log2(32) = 5.
    const double sizeQuotient = std::log2(double(meshBox.GetDiagonalLength()) / (g * s));
    // The negated test sends NaN and negative quotients to 0, and the upper limit is checked
    // before the conversion so that infinity does not reach it.
    const int sizeTerm =
        !(sizeQuotient > 0.0) ? 0 : sizeQuotient >= 10.0 ? 10 : static_cast<int>(std::trunc(sizeQuotient));
    // Each level splits into eight, so this is the base-8 logarithm of the count, rounded: 4096
    // triangles have the cube root 16 and give 4.
    const int triangleTerm = static_cast<int>(std::trunc(std::log2(std::cbrt(double(n))) + 0.5));
    const int depth = std::min({sizeTerm, triangleTerm, 10});

    std::vector<std::uint64_t> indices(n);
    for (std::size_t t = 0; t < n; ++t)
        indices[t] = t;
    std::uint64_t placed = 0;
    Box3 overallBox;
    if (m_key.useTurningToolOctree)
        BuildOctree(m_octreeRoot, std::move(indices), depth, overallBox, placed);
    else
    {
        // A small mesh stays in one cell; from 325 triangles on there are 3 cells per axis, 27 in
        // all.
        const std::size_t L = n < 325 ? 1 : 3;
        m_gridSubvolumes.assign(L * L * L, ToolSubvolume());
        std::vector<std::vector<qnvTurningTriangle>> cells(L * L * L);
        for (std::size_t t = 0; t < n; ++t)
        {
            const qnvTurningTriangle& tri = m_meshTriangles[t];
            // Sorting by centroid puts each triangle into exactly one cell, whereas the octree may
            // put it into several.
            const Point c = (tri.p[0] + tri.p[1] + tri.p[2]) * (1.0f / 3.0f);
            const std::size_t i = CellOf(c.x, meshBox.min.x, meshBox.max.x, L);
            const std::size_t j = CellOf(c.y, meshBox.min.y, meshBox.max.y, L);
            const std::size_t k = CellOf(c.z, meshBox.min.z, meshBox.max.z, L);
            // x runs fastest: with L = 3, cell (2, 1, 0) has index 5.
            cells[i + L * (j + L * k)].push_back(tri);
            ++placed;
        }
        for (std::size_t c = 0; c < cells.size(); ++c)
        {
            ToolSubvolume& cell = m_gridSubvolumes[c];
            cell.triangles = std::move(cells[c]);
            // The cell's box encloses whole triangles, so it can reach beyond the grid cell and
            // overlap its neighbours.
            FinishSubvolume(cell, cell.triangles);
            if (cell.box.IsInitialized())
                overallBox += cell.box;
        }
    }
    QNV_TURNING_DEBUG_LINE(L"created " << placed << L" triangle profiles");
    if (overallBox.IsInitialized())
        m_boxTriangles = BoxTriangles(overallBox);
}

void qnvTurningIntersector::FinishSubvolume(ToolSubvolume& subvolume, const std::vector<qnvTurningTriangle>& triangles)
{
    // The tolerance must be in place before the profile set is built.
    subvolume.profileSet.tolerance = m_triangleTolerance;
    subvolume.box = BoxOfTriangles(triangles);
    subvolume.profileSet.BuildForTriangles(triangles, Frame(), Frame());
    subvolume.boxTriangles = BoxTriangles(subvolume.box);
}

// On entry the node's box is the region to divide; on return it has shrunk to what the triangles
// occupy. The counter adds a triangle once for each leaf that holds it.
void qnvTurningIntersector::BuildOctree(OctreeNode& node, std::vector<std::uint64_t> indices, int depth,
                                        Box3& overallBox, std::uint64_t& placed)
{
    ToolSubvolume& data = node.data;
    // A node becomes a leaf at the depth limit or with fewer than ten triangles. Only leaves store
    // indices and a profile set.
    if (depth <= 0 || indices.size() < 10)
    {
        std::vector<qnvTurningTriangle> triangles;
        triangles.reserve(indices.size());
        for (const std::uint64_t t : indices)
            triangles.push_back(m_meshTriangles[static_cast<std::size_t>(t)]);
        // Counted before the next line moves the indices away.
        placed += indices.size();
        data.triangleIndices = std::move(indices);
        data.profileSet.tolerance = m_triangleTolerance;
        Box3 box = BoxOfTriangles(triangles);
        // A large triangle can stick out of its octant, so the leaf's box is cut back to it.
        IntersectBoxInPlace(box, data.box);
        data.box = box;
        data.profileSet.BuildForTriangles(triangles, Frame(), Frame());
        data.boxTriangles = BoxTriangles(data.box);
        if (data.box.IsInitialized())
            overallBox += data.box;
        return;
    }
    // Collected apart from the node's own box, which the loop still needs unchanged to form the
    // remaining octants.
    Box3 united;
    for (std::size_t j = 0; j < 8; ++j)
    {
        const Box3 octant = Octant(data.box, j);
        std::vector<std::uint64_t> taken;
        for (const std::uint64_t t : indices)
        {
            // A triangle that crosses a middle plane is taken into each octant it meets.
            if (MeetsBox(m_meshTriangles[static_cast<std::size_t>(t)], octant))
                taken.push_back(t);
        }
        if (taken.empty())
            continue;
        std::unique_ptr<OctreeNode> child(new OctreeNode());
        // The reference is taken before ownership moves to the node, because the unique_ptr is
        // empty afterwards.
        OctreeNode& created = *child;
        node.AddNextNode(j, std::move(child));
        created.data.box = octant;
        BuildOctree(created, std::move(taken), depth - 1, overallBox, placed);
        if (created.data.box.IsInitialized())
            united += created.data.box;
    }
    data.box = united;
    data.boxTriangles = BoxTriangles(data.box);
}

void qnvTurningIntersector::GetOctreeRadii(float& rA, float& rB) const
{
    rA = 0.0f;
    rB = 0.0f;
    // After the build this box is the union of the leaf boxes, so the radii measure the triangles
    // and not the subdivision.
    GrowRadii(m_octreeRoot.data.box, rA, rB);
    for (std::size_t j = 0; j < 8; ++j)
    {
        if (const OctreeNode* child = m_octreeRoot.GetNextNode(j))
            GrowRadii(child->data.box, rA, rB);
    }
}

void qnvTurningIntersector::GetGridRadii(float& rA, float& rB) const
{
    rA = 0.0f;
    rB = 0.0f;
    // Cells without triangles have an uninitialised box, which GrowRadii skips.
    for (const ToolSubvolume& cell : m_gridSubvolumes)
        GrowRadii(cell.box, rA, rB);
}

std::vector<qnvTurningTriangle> qnvTurningIntersector::BoxTriangles(const Box3& box)
{
    std::vector<qnvTurningTriangle> triangles;
    // Nothing is made for an empty box or a single point. A box flat in one direction still gives
    // twelve triangles, some of them without area.
    if (!box.IsInitialized() || box.min == box.max)
        return triangles;
    const Point& a = box.min;
    const Point& b = box.max;
    // Corners 0 to 3 go round the lower z face and 4 to 7 round the upper one in the same order,
    // so corner k + 4 lies above corner k.
    const Point c[8] = {Point(a.x, a.y, a.z), Point(b.x, a.y, a.z), Point(b.x, b.y, a.z), Point(a.x, b.y, a.z),
                        Point(a.x, a.y, b.z), Point(b.x, a.y, b.z), Point(b.x, b.y, b.z), Point(a.x, b.y, b.z)};
    // Two per face, counter-clockwise seen from outside.
    static const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    triangles.reserve(12);
    for (const auto& f : faces)
    {
        // Each face is split along the diagonal from its first to its third corner, which keeps
        // the turning sense in both halves.
        AddTriangle(triangles, c[f[0]], c[f[1]], c[f[2]]);
        AddTriangle(triangles, c[f[0]], c[f[2]], c[f[3]]);
    }
    return triangles;
}

// ---------------------------------------------------------------- debug drawing

void qnvTurningIntersector::DebugDraw()
{
    // The checked entry points of the OpenGL layer: a missing one is reported
    // and skipped as the layer's error policy says.
    using GL = ArdevalUtil::qnGLFunctions;
    GL::glPushMatrix();
    // Remembered because the lines are drawn unlit, and the caller's state has to come back after
    // each set.
    const bool lighting = GL::glIsEnabled(GL::GL_LIGHTING) != 0;
    qnvTurningTransformations::GLTransform_To_TurningAxisIsXSystem(m_key.rotationalMode);
    // The engine's setting of this name, not the turning section's: it also
    // keeps the intersectors alive after a run so that there is something to draw.
    if (Settings().m_DrawTracePolygon.value)
    {
        const auto lightingBack = [&]
        {
            if (lighting)
                GL::glEnable(GL::GL_LIGHTING);
        };
        const auto mirrorToPositive = [](qnvSegmentSet2d& set)
        {
            // The first segment's start decides for the whole set. The mirroring changes the
            // part's stored set and not a copy, so drawing alters it; a second pass finds it
            // already positive.
            if (!set.GetSegments().empty() && set.GetSegments().front().a->y < 0.0)
                set.MirrorY();
        };
        for (ConvexPart& part : m_convexParts)
        {
            if (!part.segmentsA.GetSegments().empty())
            {
                GL::glDisable(GL::GL_LIGHTING);
                GL::glColor3f(1.0f, 1.0f, 0.0f);
                mirrorToPositive(part.segmentsA);
                part.segmentsA.DebugDraw();
                lightingBack();
            }
            if (!part.segmentsB.GetSegments().empty())
            {
                GL::glDisable(GL::GL_LIGHTING);
                GL::glColor3f(1.0f, 1.0f, 0.0f);
                mirrorToPositive(part.segmentsB);
                GL::glColor3f(1.0f, 0.0f, 0.0f);
                part.segmentsB.DebugDraw();
                GL::glColor3f(0.0f, 1.0f, 0.0f);
                // The four numbers are x and y of the start, then x and y of the end. Both y
                // values change sign together, again in the stored segment.
                if (part.segment[1] < 0.0f)
                {
                    part.segment[1] = -part.segment[1];
                    part.segment[3] = -part.segment[3];
                }
                GL::glBegin(GL::GL_LINES);
                GL::glVertex3f(part.segment[0], part.segment[1], 0.0f);
                GL::glVertex3f(part.segment[2], part.segment[3], 0.0f);
                GL::glEnd();
                lightingBack();
            }
        }
    }
    // Matches the push at the top, so the axis transformation does not leak into later drawing.
    GL::glPopMatrix();
}
} // namespace Ardeval
