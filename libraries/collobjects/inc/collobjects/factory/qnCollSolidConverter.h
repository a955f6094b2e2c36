#pragma once
// Geometry of the geometry library as collision-library shapes, and the
// visitors that wrap each shape into a solid object. Solids of revolution
// lie along the local y axis centred at the origin; the shape creator places
// the object where the shape lies. The converter never deletes a shape: the
// object that receives it owns it.
#include "collobjects/solid/qnCollSolidObject.h"

#include <cadcam/qn2dGeometry.h>
#include <cadcam/qn3dGeometry.h>

#include <tools/qn3dShape.h>

#include <list>

namespace cadcam
{
template <typename T> class qn2dPoint;
template <typename T> class qn2dLine;
template <typename T> class qn2dPolyLine;
} // namespace cadcam

class qnCollSolidConverter
{
public:
    using ShapeList = std::list<DT_ShapeHandle>;

    DT_ShapeHandle Convert(const cadcam::qn3dPoint<double>& point);
    DT_ShapeHandle Convert(const cadcam::qn3dLine<double>& line);
    // Empty input (fewer than two points, no triangles) is refused before
    // anything is built.
    DT_ShapeHandle Convert(const cadcam::qn3dPolyLine<double>& polyLine);
    DT_ShapeHandle Convert(const cadcam::qn2dPoint<double>& point);
    DT_ShapeHandle Convert(const cadcam::qn2dLine<double>& line);
    DT_ShapeHandle Convert(const cadcam::qn2dPolyLine<double>& polyLine);
    DT_ShapeHandle Convert(const cadcam::qnTMesh<double>& mesh);
    [[noreturn]] DT_ShapeHandle Convert(const cadcam::qnTOrderedPntCloud<double>& cloud);
    DT_ShapeHandle Convert(const cadcam::qnBox<double>& box);
    DT_ShapeHandle Convert(const cadcam::qnCylinder<double>& cylinder);
    DT_ShapeHandle Convert(const cadcam::qnCone<double>& cone);
    // The convex hull of the torus: a disk of the ring radius grown by the
    // tube radius; components [disk, sphere].
    DT_ShapeHandle Convert(const cadcam::qnTorus<double>& torus, ShapeList& components);
    // A disk of the small radius swept over a cone of the radius difference,
    // the larger radius at local -y; components [disk, cone].
    DT_ShapeHandle Convert(const cadcam::qnTruncatedCone<double>& cone, ShapeList& components);
    DT_ShapeHandle Convert(const cadcam::qnSphere<double>& sphere);

    DT_ShapeHandle GetShape() const { return m_shape; }

private:
    DT_ShapeHandle Keep(DT_ShapeHandle shape) { return m_shape = shape; }

    DT_ShapeHandle m_shape = nullptr;
};

namespace solid
{
using ObjectPointer = collision::qnCollObject<double>::ObjectPointer;

class qnCollSolidShapeCreator : public cadcam::qn3dShapeVisitor<double>
{
public:
    explicit qnCollSolidShapeCreator(const misc::qnstring& name) : m_name(name) {}

    void Visit(const cadcam::qnBox<double>& box) override;
    void Visit(const cadcam::qnCylinder<double>& cylinder) override;
    void Visit(const cadcam::qnCone<double>& cone) override;
    void Visit(const cadcam::qnTorus<double>& torus) override;
    void Visit(const cadcam::qnTruncatedCone<double>& cone) override;
    void Visit(const cadcam::qnSphere<double>& sphere) override;
    ObjectPointer& GetResult() { return m_result; }

private:
    ObjectPointer m_result;
    qnCollSolidConverter m_converter;
    misc::qnstring m_name;
};

class qnCollSolid3dGeometryCreator : public cadcam::qn3dGeometryConstVisitor<double>
{
public:
    void Visit(const cadcam::qn3dPolyLine<double>& polyLine) override;
    void Visit(const cadcam::qn3dClosedContour<double>&) override;
    void Visit(const cadcam::qn3dContour<double>&) override;
    void Visit(const cadcam::qn3dArc<double>&) override;
    void Visit(const cadcam::qn3dCurve<double>&) override;
    void Visit(const cadcam::qn3dLine<double>& line) override;
    void Visit(const cadcam::qn3dPoint<double>& point) override;
    ObjectPointer& GetResult() { return m_result; }

private:
    ObjectPointer m_result;
    qnCollSolidConverter m_converter;
};

class qnCollSolid2dGeometryCreator : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    void Visit(const cadcam::qn2dCurve<double>&) override;
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override;
    void Visit(const cadcam::qn2dClosedContour<double>&) override;
    void Visit(const cadcam::qn2dContour<double>&) override;
    void Visit(const cadcam::qn2dArc<double>&) override;
    void Visit(const cadcam::qn2dLine<double>& line) override;
    void Visit(const cadcam::qn2dPoint<double>& point) override;
    ObjectPointer& GetResult() { return m_result; }

private:
    ObjectPointer m_result;
    qnCollSolidConverter m_converter;
};

// A solid object owning shape, by the creation protocol; with components a
// complex object that owns them too.
ObjectPointer MakeSolidObject(DT_ShapeHandle shape, const misc::qnstring& name);
ObjectPointer MakeComplexObject(DT_ShapeHandle shape, const std::list<DT_ShapeHandle>& components,
                                const misc::qnstring& name);
} // namespace solid
