/*
 * Turns the solid definition of a tool part into a triangle mesh. MeshToolPartSolid sends the
 * solid through the visitor, whose Visit methods leave their result in m_mesh, and then copies
 * that mesh out together with the offset state. Revolved and wire solids share one path: offset
 * the profile, polygonize it, revolve it about the z axis. Extruded solids get a wall and two caps
 * for each usable contour, while mesh solids are taken over without an offset. Turning solids and
 * unknown kinds end in an exception.
 */
#include "toolapprox/qnToolPartMeshCreator.h"

#include "toolapprox/qnMeshFactory.h"
#include "toolapprox/qnProfileContourHelpers.h"

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qnContourOffset.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qnParallelSegmentsEliminator.h>
#include <cadcam/qncadcamException.h>
#include <mesh/qnPlanarMesh.h>
#include <mesh/qnTriangleCollector.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolveProfileSrv.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnToolMeshHelpers.h>
#include <tools/qnWireSolidDefinition.h>

#include <vector>

namespace cadcam
{
namespace
{
using Point2 = qnTPoint2d<double>;
using Point3 = qnTPoint3d<double>;
using GeometryPointer = qn2dContour<double>::GeometryPointer;

constexpr double kPrecision = 1e-12;
// Compared with squared lengths, so points up to 1e-12 apart count as the same.
constexpr double kSamePoint2 = 1e-24;
constexpr double kCollinearTolerance = 1e-6;

GeometryPointer Line(const Point2& a, const Point2& b)
{
    return GeometryPointer(new qn2dLine<double>(a, b));
}

// Closes a contour whose ends nearly meet, drops collinear joints and offsets
// it; all offset pieces joined into one contour.
qn2dContour<double> OffsetClosedContour(const qn2dContour<double>& contour, double distance)
{
    // Works on a copy, because closing and the elimination of joints change the contour.
    qn2dContour<double> closed(contour);
    if (!closed.IsClosed())
    {
        const Point2 start = closed.GetStartPoint();
        const Point2 end = closed.GetEndPoint();
        // The limit applies to the squared length, so gaps of up to 1e-6 are bridged by a line.
        // Wider gaps stay open.
        if ((end - start).GetLength2() <= 1e-12)
            closed.AddGeometry(Line(end, start));
    }
    qnParallelSegmentsEliminator::Eliminate(closed, kCollinearTolerance, true);
    qn2dContour<double> joined;
    for (const qn2dContour<double>& piece : OffsetContours({closed}, distance))
        for (const GeometryPointer& geometry : piece)
            joined.AddGeometry(geometry);
    return joined;
}

bool SamePoint(const Point2& a, const Point2& b)
{
    return (a - b).GetLength2() <= kSamePoint2;
}

// The points without repeats, ending with the first one again.
qn2dPolyLine<double> CopyWithoutDuplicates(const qn2dPolyLine<double>& polyLine)
{
    qn2dPolyLine<double> result;
    for (const Point2& p : polyLine)
        if (result.empty() || !SamePoint(result.GetPoints().back(), p))
            result.PushBackPoint(p);
    if (!result.empty() && result.GetPoints().back() != result.GetPoints().front())
        result.PushBackPoint(result.GetPoints().front());
    return result;
}

qn2dPolyLine<double> ShiftPolyLine(const qn2dPolyLine<double>& polyLine, const Point2& shift)
{
    qn2dPolyLine<double> result;
    for (const Point2& p : polyLine)
    {
        // Rounding in the sum can make neighbours coincide, so the result may hold fewer points
        // than the input.
        const Point2 q = p + shift;
        if (result.empty() || !SamePoint(result.GetPoints().back(), q))
            result.PushBackPoint(q);
    }
    return result;
}

// Places a point of the profile plane in space, with the height along z for type 0, along x for
// type 2 and along y otherwise. Types 0 and 2 permute the axes cyclically and keep the
// orientation; the default swaps two axes and reverses it.
Point3 MapToAxisType(const Point2& p, double height, int axisType)
{
    switch (axisType)
    {
    case 0:
        return Point3(p.x, p.y, height);
    case 2:
        return Point3(height, p.x, p.y);
    default:
        return Point3(p.x, height, p.y);
    }
}

// The first polyline's ring of points without its closing copy.
std::size_t RingSize(const qn2dPolyLine<double>& polyLine)
{
    return polyLine.size() - 1;
}
} // namespace

qnToolPartMeshCreator<double>::qnToolPartMeshCreator(double offset, double tolerance,
                                                     const qnToolMeshAuxiliaryPointer& auxiliary)
    : m_mesh(measures::qnUnitsFactory::Millimeters), m_offset(offset), m_tolerance(tolerance),
      m_auxiliary(auxiliary)
{
}

qnToolPartMeshCreator<double>::~qnToolPartMeshCreator()
{
    m_auxiliary.Reset();
}

void qnToolPartMeshCreator<double>::MeshRevolvedProfile(Units units, const qn2dContour<double>& profile)
{
    // The offset is applied to the exact lines and arcs before they are polygonized, so the chord
    // tolerance refers to the final shape.
    const qn2dContour<double> offset = OffsetProfile(profile, m_tolerance, m_offset);
    m_mesh = *RevolveProfile(units, offset, m_tolerance, 2);
}

void qnToolPartMeshCreator<double>::Visit(const qnRevolvedSolidDefinition<double>& solid)
{
    MeshRevolvedProfile(solid.GetUnits(), solid.GetProfile());
}

void qnToolPartMeshCreator<double>::Visit(const qnWireSolidDefinition<double>& solid)
{
    const double length = solid.GetWireHeight();
    const double r = solid.GetDiameter() * 0.5;
    qn2dContour<double> profile;
    // A rounded end needs at least the height r; on a shorter wire the arc would end above the
    // top. Such wires, and infinite ones, get a flat bottom.
    if (solid.IsInfinite() != 0 || length < r)
    {
        profile.AddGeometry(Line(Point2(0.0, 0.0), Point2(r, 0.0)));
        profile.AddGeometry(Line(Point2(r, 0.0), Point2(r, length)));
    }
    else
    {
        // The quarter arc starts on the axis at (0, 0) and ends at (r, r). A diameter of 4 and a
        // length of 10 give an arc to (2, 2), a line to (2, 10) and a line back to the axis at (0,
        // 10).
        profile.AddGeometry(GeometryPointer(new qn2dArc<double>(Point2(0.0, r), r, 270.0, 90.0)));
        profile.AddGeometry(Line(Point2(r, r), Point2(r, length)));
    }
    profile.AddGeometry(Line(Point2(r, length), Point2(0.0, length)));
    MeshRevolvedProfile(solid.GetUnits(), profile);
}

void qnToolPartMeshCreator<double>::Visit(const qnMeshSolidDefinition<double>& solid)
{
    m_mesh = *solid.GetMesh();
    // The mesh is used as it comes, and the flag tells the caller that the offset is still missing
    // from it.
    m_offsetApplied = false;
}

void qnToolPartMeshCreator<double>::Visit(const qnExtrudedSolidDefinition<double>& solid)
{
    const Point3& direction = solid.GetPlanarProfile().normal.GetPosition();
    // Directions other than +x and +z are all handled as type 1.
    int axisType = 1;
    if (direction == Point3(1.0, 0.0, 0.0))
        axisType = 2;
    else if (direction == Point3(0.0, 0.0, 1.0))
        axisType = 0;
    // The sign changes because a positive distance enlarges the body in ExtrudeProfiles, while a
    // positive part offset shrinks it.
    m_mesh = *ExtrudeProfiles(solid, -m_offset, m_tolerance, axisType);
}

void qnToolPartMeshCreator<double>::Visit(const qnTurningSolidDefinition<double>&)
{
    throw qncadcamException(kCouldntHandleTypedExtrudedSolidDefinition);
}

void qnToolPartMeshCreator<double>::Visit(const qnSolidDefinition<double>&)
{
    throw qncadcamException(kCouldntHandleSolidDefinition);
}

qnToolPartMeshCreator<double>::MeshPointer
qnToolPartMeshCreator<double>::RevolveProfile(Units units, const qn2dContour<double>& contour,
                                              double tolerance, int axis)
{
    qn2dPolyLine<double> polyLine;
    Polygonize(contour, polyLine, tolerance);
    const qnRevolveProfileSrv<double>::PolyLinePointer profile =
        qnRevolveProfileSrv<double>::To3dPolyLine(polyLine);
    // A single point spans no surface. The result is an empty mesh and not a null pointer, since
    // MeshRevolvedProfile dereferences it without a test.
    if (profile->size() <= 1)
        return MeshPointer(new qnContainerMeshD(units, kPrecision));
    const qnRevolveProfileSrv<double> service(tolerance);
    qnRevolveProfileSrv<double>::PolyLineList copies;
    service.RevolveProfile(profile, copies, true, qnRevolveProfileSrv<double>::AxisZ, false);
    return qnMeshFactory::CreateSilhouetteMesh(units, copies, false, profile->IsClosed() ? 0 : 3, axis);
}

qnToolPartMeshCreator<double>::MeshPointer
qnToolPartMeshCreator<double>::ExtrudeProfiles(const qnExtrudedSolidDefinition<double>& solid,
                                               double distance, double tolerance, int axisType)
{
    const Units units = solid.GetUnits();
    const qnPlanarProfile& planar = solid.GetPlanarProfile();
    const Point3& e = solid.GetExtrusionData().GetPosition();
    const double z0 = planar.offset;
    // The mapping of type 1 mirrors the plane, those of types 0 and 2 do not:
    // they take the other winding so that normals point outward for every type.
    const bool turn = axisType == 0 || axisType == 2;

    std::vector<misc::qnAutoPointer<qnContainerMeshD>> pieces;
    for (const qn2dContour<double>& contour : planar.contours)
    {
        if (contour.empty())
            continue;
        qn2dPolyLine<double> polygon;
        Polygonize(OffsetClosedContour(contour, distance), polygon, tolerance);
        qn2dPolyLine<double> bottom = CopyWithoutDuplicates(polygon);
        // Fewer than three corners bound no area.
        if (bottom.size() < 4)
            continue;
        bottom.Close();

        const double w = z0 + e.z;
        // Both ends move outward by the distance, whichever way the extrusion points. With z0 = 0,
        // e.z = 10 and distance -0.5, the body runs from 0.5 to 9.5.
        double g = e.z > 0.0 ? z0 - distance : z0 + distance;
        double h = e.z > 0.0 ? w + distance : w - distance;
        // A negative distance larger than half the height would make the ends pass each other and
        // turn the body inside out. They collapse to the middle instead: distance -6 on a height
        // of 10 gives 6 and 4, and both become 5.
        if ((h - g) * e.z < 0.0)
            g = h = (z0 + w) * 0.5;

        bool s = bottom.GetSignedArea() >= 0.0;
        // The outline runs counterclockwise when the body grows toward larger heights and
        // clockwise otherwise. The wall triangles below rely on this to face outward in both
        // cases, and s has to follow the reversal because the caps use it.
        if ((h > g) != s)
        {
            bottom.Reverse();
            s = !s;
        }
        // The x and y parts of the extrusion shift the top sideways, so a slanted extrusion gives
        // leaning walls.
        qn2dPolyLine<double> top = ShiftPolyLine(bottom, Point2(e.x, e.y));
        top.Close();

        qnTriangleCollector<double> collector(kPrecision);
        // The top may have lost points in the shift, and the smaller ring keeps both index ranges
        // valid. Index i + 1 reaches the closing copy on the last edge.
        const std::size_t n = std::min(RingSize(bottom), RingSize(top));
        for (std::size_t i = 0; i < n; ++i)
        {
            const Point3 b0 = MapToAxisType(bottom.GetPoints()[i], g, axisType);
            const Point3 b1 = MapToAxisType(bottom.GetPoints()[i + 1], g, axisType);
            const Point3 t0 = MapToAxisType(top.GetPoints()[i], h, axisType);
            const Point3 t1 = MapToAxisType(top.GetPoints()[i + 1], h, axisType);
            if (turn)
            {
                collector.AddTriangle(b0, t1, t0);
                collector.AddTriangle(b0, b1, t1);
            }
            else
            {
                collector.AddTriangle(b0, t0, t1);
                collector.AddTriangle(b0, t1, b1);
            }
        }
        misc::qnAutoPointer<qnContainerMeshD> wall(new qnContainerMeshD(units, kPrecision));
        wall->SetFromCollector(collector);
        pieces.push_back(wall);
        // The caps face opposite ways, so they get opposite orientation flags.
        pieces.push_back(CreatePlanarMeshFromPolyLines({bottom}, g, units, s == turn, axisType));
        pieces.push_back(CreatePlanarMeshFromPolyLines({top}, h, units, s != turn, axisType));
    }

    // Without any usable contour the result is an empty mesh in the solid's units.
    MeshPointer result(new qnContainerMeshD(units, kPrecision));
    for (const misc::qnAutoPointer<qnContainerMeshD>& piece : pieces)
        result->Merge(*piece);
    return result;
}

misc::qnAutoPointer<qnTMesh<double>> MeshToolPartSolid(const qnSolidDefinition<double>& solid, double offset,
                                                       double tolerance,
                                                       const qnToolMeshAuxiliaryPointer& auxiliary,
                                                       bool& offsetApplied)
{
    qnToolPartMeshCreator<double> creator(offset, tolerance, auxiliary);
    solid.AcceptVisitor(creator);
    // The result carries the solid's own units, whereas the creator's mesh starts out in
    // millimeters.
    misc::qnAutoPointer<qnTMesh<double>> mesh(new qnTMesh<double>(solid.GetUnits()));
    CopyMesh(creator.GetMesh(), *mesh);
    // Set only after the visit has succeeded; if the visitor throws, the caller's variable keeps
    // its value.
    offsetApplied = creator.IsOffsetApplied();
    return mesh;
}
} // namespace cadcam
