#pragma once
// The outline of the Minkowski sum of a closed source region with a tool
// region reflected through the origin: every position at which the tool,
// moved there, touches or overlaps the source. Lines and arcs stay exact;
// only non-convex tool contours are decomposed into convex polygons.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dGeometryVisitorParam.h"

#include <misc/qnAutoPointer.h>

#include <map>
#include <vector>

namespace cadcam
{
// One convex tool piece with its direction map: for every outward normal
// direction, which point, vertex or arc of the reflected piece lies farthest.
class qn2dOffsetShape
{
public:
    using Point = qnTPoint2d<double>;

    struct UnitCircleEntry
    {
        // The farthest point when a direction equals the key.
        Point point;
        // For directions after the key: the negated vertex, or the negated arc centre.
        Point base;
        // 0 for a vertex, the arc radius for an arc, -1 for no contact.
        double radius = 0.0;
        // The unrounded direction (degrees) from which the base holds. Up to
        // half a key step of directions round onto the key from below it;
        // those still belong to the entry before.
        double direction = 0.0;
    };
    using UnitCircle = std::map<double, UnitCircleEntry>;

    struct Offset
    {
        double x;
        double y;
        double radius;
    };

    // Copies the piece and makes a closed copy counter-clockwise.
    explicit qn2dOffsetShape(const qn2dContour<double>& contour);

    // The offset for a direction angle in degrees.
    Offset GetOffsetAt(double angle) const;
    // The keys strictly inside an arc's range of normal directions, in its direction of travel.
    std::vector<double> GetSplitAngles(double startNormal, double sweep) const;

    const qn2dContour<double>& GetContour() const { return m_contour; }
    const UnitCircle& GetUnitCircle() const { return m_unitCircle; }

private:
    void FillUnitCircle();
    UnitCircle::const_iterator FindEntry(double angle) const;

    qn2dContour<double> m_contour;
    UnitCircle m_unitCircle;
};

class qnMinkowskiSum
{
public:
    using GeometryPointer = misc::qnAutoPointer<qn2dGeometry<double>>;
    using Segments = std::vector<GeometryPointer>;

    // Moves source lines and arcs by the farthest point of the reflected piece
    // for their outward normal (the source runs clockwise).
    class qnGeometryOffsetterVisitor : public qn2dGeometryConstVisitorParam<double>
    {
    public:
        qnGeometryOffsetterVisitor(const qn2dOffsetShape& shape, Segments& output);
        ~qnGeometryOffsetterVisitor() override;

        using qn2dGeometryConstVisitorParam<double>::Visit;
        void Visit(const qn2dArc<double>& arc) override;
        void Visit(const qn2dLine<double>& line) override;

    private:
        // The pieces of an arc between the directions at which the farthest point changes.
        std::vector<qn2dArc<double>> SplitArcByShape(const qn2dArc<double>& arc) const;

        const qn2dOffsetShape& m_shape;
        Segments* m_output;
    };

    // Replaces the result by the outline and returns it. The source and every tool must be closed.
    static qn2dContour<double>& OffsetOutside(qn2dContour<double>& result, const qn2dContour<double>& source,
                                              const std::vector<qn2dContour<double>>& toolShapes);

    // Convex tools as they are; the others as convex polygons of lines.
    static std::vector<qn2dContour<double>>
    SplitToConvexShapes(const std::vector<qn2dContour<double>>& toolShapes);
    static Segments OffsetByShape(const qn2dContour<double>& source, const qn2dOffsetShape& shape);
    static void OffsetGeometries(const qn2dContour<double>& source, const qn2dOffsetShape& shape,
                                 Segments& output);
    // Appends the contour reflected through the origin and moved to the point.
    static void AddReflectedShapeAt(const qnTPoint2d<double>& point, const qn2dContour<double>& contour,
                                    Segments& output);
    static double GetMaxScale(const std::vector<qn2dContour<double>>& contours);
};
} // namespace cadcam
