#pragma once
// Turns the half profile of a revolved tool (x the distance from the axis, y
// the height) into primitives stacked on the axis, appended to a primitive
// list. Rising lines become cones or cylinders, rising convex arcs of at most
// half a circle tori, spheres or truncated tori; every falling piece is
// first collected as a chord and then pairs with the rising line beside it
// into the hole of a hollow tool. Pieces on the axis and horizontal ones
// give nothing. An arc that cannot be converted fails: through the contour
// entry it is polygonised and fitted again; through the polyline entry the
// span from its start to the next point becomes a cone and the rest is
// fitted again, and every primitive made is then stretched by 1e-12.
#include "collprim/hollow/CollisionInteriorGeometry.h"
#include "collprim/model/qnCollPrimitiveGeoVisitor.h"

#include <cadcam/qn2dGeometry.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <misc/qnAutoPointer.h>

#include <list>

namespace cadcam
{
template <typename T> class qn2dContour;
template <typename T> class qn2dPolyLine;
} // namespace cadcam

namespace cc
{
class qnCollPrimitiveList;

class qnContour2PrimitiveConversion : public cadcam::qn2dGeometryConstVisitor<double>,
                                      public qnCollPrimitiveGeoVisitor,
                                      public CollisionInteriorGeometryVisitor
{
public:
    // With refuse set, an arc of more than 180 degrees throws "Sweep angle more
    // than 180 degrees is not supported in conversion".
    static void ConvertContour(const cadcam::qn2dContour<double>& contour, double offset, int mode,
                               qnCollPrimitiveList& list, double fitTolerance, bool refuse);
    // Throws "Contour to primitive conversion failed, but could not find point
    // of failure" when no point lies near a failure, qncadcamException 2230
    // when the failure is at the last point.
    static void ConvertPolyLine(const cadcam::qn2dPolyLine<double>& polyLine, double offset, int mode,
                                qnCollPrimitiveList& list, double fitTolerance, bool refuse);

    ~qnContour2PrimitiveConversion() override;

    void Visit(const cadcam::qn2dCurve<double>& curve) override;
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override;
    void Visit(const cadcam::qn2dClosedContour<double>& closedContour) override;
    void Visit(const cadcam::qn2dContour<double>& contour) override;
    void Visit(const cadcam::qn2dArc<double>& arc) override;
    void Visit(const cadcam::qn2dLine<double>& line) override;
    void Visit(const cadcam::qn2dPoint<double>& point) override;

    // The height extension: cones, cylinders and holes 1e-12 taller.
    void Visit(qnCollMesh& primitive) override;
    void Visit(CollisionHollowGeometry& primitive) override;
    void Visit(qnCollTruncatedBarrelAdvanced& primitive) override;
    void Visit(qnCollTruncatedBarrel& primitive) override;
    void Visit(qnCollTruncatedTorus& primitive) override;
    void Visit(qnCollTruncatedSphere& primitive) override;
    void Visit(qnCollLens& primitive) override;
    void Visit(qnCollBarrelAdvanced& primitive) override;
    void Visit(qnCollBarrel& primitive) override;
    void Visit(qnCollTorus& primitive) override;
    void Visit(qnCollSphere& primitive) override;
    void Visit(qnCollCylinder& primitive) override;
    void Visit(qnCollCone& primitive) override;
    void Visit(qnCollPrimitiveGeo& unknown) override;

    void Visit(CollisionInteriorCone& interior) override;
    void Visit(CollisionInteriorCylinder& interior) override;
    void Visit(CollisionInteriorGeometry& other) override;

private:
    qnContour2PrimitiveConversion(qnCollPrimitiveList& list, double offset, int mode, double fitTolerance,
                                  bool refuse, bool fallback);

    void ConvertElements(const cadcam::qn2dContour<double>& contour);
    void ConvertPolyLineSteps(const cadcam::qn2dPolyLine<double>& polyLine);
    void Line(cadcam::qnTPoint2d<double> s, cadcam::qnTPoint2d<double> e);
    void Fail(const cadcam::qnTPoint2d<double>& at);

    qnCollPrimitiveList& m_list;
    int m_mode;
    double m_offset;
    bool m_failed;
    bool m_fallback;
    misc::qnAutoPointer<cadcam::qn2dPoint<double>> m_failure;
    double m_pointTolerance;
    double m_fitTolerance;
    bool m_refuse;
    std::list<cadcam::qn2dLine<double>> m_chords;
};
} // namespace cc
