#include "collobjects/factory/qnCollSolidConverter.h"

#include "collobjects/shapes/qnBox.h"
#include "collobjects/shapes/qnRevolvedShapes.h"

#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>
#include <cadcam/qn3dLine.h>
#include <cadcam/qn3dPoint.h>
#include <cadcam/qn3dPolyLine.h>

#include <collision/api/ObjectApi.h>
#include <collision/api/ShapeApi.h>

#include <mesh/qnTMesh.h>

#include <misc/qnException.h>

#include <tools/qnCenterlineShape.h>

namespace
{
template <typename Point> void Segment3d(const Point& a, const Point& b, DT_C_StaticData* buffer)
{
    const DT_Vector3 start = {a.x, a.y, a.z};
    const DT_Vector3 end = {b.x, b.y, b.z};
    DT_Begin();
    DT_VertexUnsafe(start, buffer);
    DT_VertexUnsafe(end, buffer);
    DT_EndUnsafe(buffer);
}

template <typename Point> void Segment2d(const Point& a, const Point& b, DT_C_StaticData* buffer)
{
    const DT_Vector3 start = {a.x, a.y, 0.0};
    const DT_Vector3 end = {b.x, b.y, 0.0};
    DT_Begin();
    DT_VertexUnsafe(start, buffer);
    DT_VertexUnsafe(end, buffer);
    DT_EndUnsafe(buffer);
}

[[noreturn]] void RefuseGeometry()
{
    throw misc::qnException(0, L"[SolidObjectCreator]: Geometry objects not implemented yet");
}
} // namespace

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qn3dPoint<double>& point)
{
    const auto& p = point.GetPosition();
    const DT_Vector3 v = {p.x, p.y, p.z};
    return Keep(DT_NewPoint(v));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qn3dLine<double>& line)
{
    const auto& a = line.GetStartPoint();
    const auto& b = line.GetEndPoint();
    const DT_Vector3 start = {a.x, a.y, a.z};
    const DT_Vector3 end = {b.x, b.y, b.z};
    return Keep(DT_NewLineSegment(start, end));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qn3dPolyLine<double>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    if (points.size() < 2)
        throw misc::qnException(10003, L"An empty 3d polyline was passed for cadcam to solid conversion");
    Keep(DT_NewComplexShape(nullptr));
    DT_C_StaticData* buffer = GetUnsafeThreadBuffer();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        Segment3d(points[i], points[i + 1], buffer);
    DT_EndComplexShape();
    return m_shape;
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qn2dPoint<double>& point)
{
    const auto& p = point.GetPosition();
    const DT_Vector3 v = {p.x, p.y, 0.0};
    return Keep(DT_NewPoint(v));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qn2dLine<double>& line)
{
    const auto& a = line.GetStartPoint();
    const auto& b = line.GetEndPoint();
    const DT_Vector3 start = {a.x, a.y, 0.0};
    const DT_Vector3 end = {b.x, b.y, 0.0};
    return Keep(DT_NewLineSegment(start, end));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qn2dPolyLine<double>& polyLine)
{
    const auto& points = polyLine.GetPoints();
    if (points.size() < 2)
        throw misc::qnException(10001, L"An empty 2d polyline was passed for cadcam to solid conversion");
    Keep(DT_NewComplexShape(nullptr));
    DT_C_StaticData* buffer = GetUnsafeThreadBuffer();
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
        Segment2d(points[i], points[i + 1], buffer);
    DT_EndComplexShape();
    return m_shape;
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qnTMesh<double>& mesh)
{
    const std::size_t count = mesh.GetNumberOfTriangles();
    if (count == 0)
        throw misc::qnException(10000, L"An empty mesh was passed for cadcam to solid conversion");
    Keep(DT_NewComplexShape(nullptr));
    DT_C_StaticData* buffer = GetUnsafeThreadBuffer();
    for (std::size_t t = 0; t < count; ++t)
    {
        DT_Begin();
        for (std::size_t c = 0; c < 3; ++c)
        {
            const auto& p = mesh.GetTriangleVertex(t, c);
            const DT_Vector3 v = {p.x, p.y, p.z};
            DT_VertexUnsafe(v, buffer);
        }
        DT_EndUnsafe(buffer);
    }
    DT_EndComplexShape();
    return m_shape;
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qnTOrderedPntCloud<double>&)
{
    throw misc::qnException(0, L"[qnCollSolidConverter]: qnTOrderedPntCloud not implemented yet");
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qnBox<double>& box)
{
    return Keep(DT_NewBox(box.GetSizeX(), box.GetSizeY(), box.GetSizeZ()));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qnCylinder<double>& cylinder)
{
    return Keep(DT_NewCylinder(cylinder.GetRadius(), cylinder.GetHeight()));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qnCone<double>& cone)
{
    return Keep(DT_NewCone(cone.GetRadius(), cone.GetHeight()));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qnTorus<double>& torus, ShapeList& components)
{
    DT_ShapeHandle disk = DT_NewCylinder(torus.GetRingRadius(), 0.0);
    DT_ShapeHandle sphere = DT_NewSphere(torus.GetTubeRadius());
    components = {disk, sphere};
    return Keep(DT_NewMinkowski(disk, sphere));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qnTruncatedCone<double>& cone,
                                             ShapeList& components)
{
    cadcam::qnTruncatedCone<double> ordered(cone);
    ordered.PutLargerRadiusFirst();
    const double large = ordered.GetFirstRadius();
    const double small = ordered.GetSecondRadius();
    DT_ShapeHandle disk = DT_NewCylinder(small, 0.0);
    DT_ShapeHandle swept = DT_NewCone(large - small, ordered.GetHeight());
    components = {disk, swept};
    return Keep(DT_NewMinkowski(disk, swept));
}

DT_ShapeHandle qnCollSolidConverter::Convert(const cadcam::qnSphere<double>& sphere)
{
    return Keep(DT_NewSphere(sphere.GetRadius()));
}

namespace solid
{
ObjectPointer MakeSolidObject(DT_ShapeHandle shape, const misc::qnstring& name)
{
    qnCollSolidObject* object = new qnCollSolidObject();
    ObjectPointer result(object);
    object->SetShape(shape, DT_CreateObject(static_cast<collision::qnCollObject<double>*>(object), shape));
    object->SetName(name);
    return result;
}

ObjectPointer MakeComplexObject(DT_ShapeHandle shape, const std::list<DT_ShapeHandle>& components,
                                const misc::qnstring& name)
{
    qnCollSolidComplexObject* object = new qnCollSolidComplexObject();
    ObjectPointer result(object);
    object->SetShape(shape, DT_CreateObject(static_cast<collision::qnCollObject<double>*>(object), shape));
    object->AddComponents(components);
    object->SetName(name);
    return result;
}

void qnCollSolidShapeCreator::Visit(const cadcam::qnBox<double>& box)
{
    m_result = MakeSolidObject(m_converter.Convert(box), m_name);
    m_result->SetTransformation(box.GetTransformationMatrix());
}

void qnCollSolidShapeCreator::Visit(const cadcam::qnCylinder<double>& cylinder)
{
    m_result = MakeSolidObject(m_converter.Convert(cylinder), m_name);
    m_result->SetTransformation(cylinder.GetTransformationMatrix());
}

void qnCollSolidShapeCreator::Visit(const cadcam::qnCone<double>& cone)
{
    m_result = MakeSolidObject(m_converter.Convert(cone), m_name);
    m_result->SetTransformation(cone.GetTransformationMatrix());
}

void qnCollSolidShapeCreator::Visit(const cadcam::qnTorus<double>& torus)
{
    std::list<DT_ShapeHandle> components;
    DT_ShapeHandle shape = m_converter.Convert(torus, components);
    m_result = MakeComplexObject(shape, components, m_name);
    m_result->SetTransformation(torus.GetTransformationMatrix());
}

void qnCollSolidShapeCreator::Visit(const cadcam::qnTruncatedCone<double>& cone)
{
    std::list<DT_ShapeHandle> components;
    DT_ShapeHandle shape = m_converter.Convert(cone, components);
    m_result = MakeComplexObject(shape, components, m_name);
    cadcam::qnTruncatedCone<double> ordered(cone);
    ordered.PutLargerRadiusFirst();
    m_result->SetTransformation(ordered.GetTransformationMatrix());
}

void qnCollSolidShapeCreator::Visit(const cadcam::qnSphere<double>& sphere)
{
    m_result = MakeSolidObject(m_converter.Convert(sphere), m_name);
    const auto& c = sphere.GetCenter()->GetPosition();
    cadcam::qnHomogeneousMatrix<double> placement;
    placement(0, 3) = c.x;
    placement(1, 3) = c.y;
    placement(2, 3) = c.z;
    m_result->SetTransformation(placement);
}

void qnCollSolid3dGeometryCreator::Visit(const cadcam::qn3dPolyLine<double>& polyLine)
{
    DT_ShapeHandle shape = m_converter.Convert(polyLine);
    m_result = MakeComplexObject(shape, {}, misc::qnstring());
}
void qnCollSolid3dGeometryCreator::Visit(const cadcam::qn3dClosedContour<double>&)
{
    RefuseGeometry();
}
void qnCollSolid3dGeometryCreator::Visit(const cadcam::qn3dContour<double>&)
{
    RefuseGeometry();
}
void qnCollSolid3dGeometryCreator::Visit(const cadcam::qn3dArc<double>&)
{
    RefuseGeometry();
}
void qnCollSolid3dGeometryCreator::Visit(const cadcam::qn3dCurve<double>&)
{
    RefuseGeometry();
}
void qnCollSolid3dGeometryCreator::Visit(const cadcam::qn3dLine<double>& line)
{
    m_result = MakeSolidObject(m_converter.Convert(line), misc::qnstring());
}
void qnCollSolid3dGeometryCreator::Visit(const cadcam::qn3dPoint<double>& point)
{
    m_result = MakeSolidObject(m_converter.Convert(point), misc::qnstring());
}

void qnCollSolid2dGeometryCreator::Visit(const cadcam::qn2dCurve<double>&)
{
    RefuseGeometry();
}
void qnCollSolid2dGeometryCreator::Visit(const cadcam::qn2dPolyLine<double>& polyLine)
{
    DT_ShapeHandle shape = m_converter.Convert(polyLine);
    m_result = MakeComplexObject(shape, {}, misc::qnstring());
}
void qnCollSolid2dGeometryCreator::Visit(const cadcam::qn2dClosedContour<double>&)
{
    RefuseGeometry();
}
void qnCollSolid2dGeometryCreator::Visit(const cadcam::qn2dContour<double>&)
{
    RefuseGeometry();
}
void qnCollSolid2dGeometryCreator::Visit(const cadcam::qn2dArc<double>&)
{
    RefuseGeometry();
}
void qnCollSolid2dGeometryCreator::Visit(const cadcam::qn2dLine<double>& line)
{
    m_result = MakeSolidObject(m_converter.Convert(line), misc::qnstring());
}
void qnCollSolid2dGeometryCreator::Visit(const cadcam::qn2dPoint<double>& point)
{
    m_result = MakeSolidObject(m_converter.Convert(point), misc::qnstring());
}
} // namespace solid
