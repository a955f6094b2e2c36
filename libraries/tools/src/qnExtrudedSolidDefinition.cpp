/*
 * Describes a solid as planar contours with an offset, a normal and an extrusion vector, and keeps
 * a polyline image of the contours beside them. Setting a profile derives the polylines from the
 * contours, while construction from polylines goes the other way. Scaling changes both forms
 * together so that they stay in step. A helper builds such a solid from raw contours, closing open
 * ones first, and the cloner's visit copies a finished solid.
 */
#include "tools/qnExtrudedSolidDefinition.h"

#include "tools/qnSolidDefinitionCloner.h"

#include <cadcam/qn2dLine.h>
#include <cadcam/qnContourTransformation.h>
#include <cadcam/qnGeometryPolygonizer.h>
#include <cadcam/qnPolygonNesting.h>
#include <cadcam/qncadcamException.h>

#include <algorithm>

namespace cadcam
{
namespace
{
// The polygonisation follows each contour within this share of its box diagonal.
constexpr double kRelativePolygonizeTolerance = 1e-4;

using Point3 = qnTPoint3d<double>;

bool DiffersInPlane(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b)
{
    // The comparison is exact, with no tolerance: end points that differ by a rounding error count
    // as open and receive a closing segment.
    return a.x != b.x || a.y != b.y;
}

// Range of one axis of the extruded body, smaller end first.
struct AxisRange
{
    double low;
    double high;
};

AxisRange MakeRange(double a, double b)
{
    // A negative extrusion needs the sorting: offset 5 with e.z = -3 gives the range 2 to 5.
    return AxisRange{std::min(a, b), std::max(a, b)};
}
} // namespace

qn2dBoundingBox<double> qnPlanarProfile::GetBoundingBox() const
{
    qn2dBoundingBox<double> box;
    for (const qn2dContour<double>& contour : contours)
        box.Merge(contour.GetBoundingBox());
    return box;
}

qnExtrudedSolidDefinition<double>::qnExtrudedSolidDefinition(const qnPlanarProfile& profile,
                                                             const qn3dPoint<double>& extrusion, Units units)
    : qnSolidDefinition<double>(units), m_extrusion(extrusion)
{
    SetPlanarProfile(profile);
}

qnExtrudedSolidDefinition<double>::qnExtrudedSolidDefinition(const qnPlanarPolyLineProfile& profile,
                                                             const qn3dPoint<double>& extrusion, Units units)
    : qnSolidDefinition<double>(units), m_polyLines(profile.polyLines), m_polyLineOffset(profile.offset),
      m_polyLineNormal(profile.normal), m_extrusion(extrusion)
{
    // The given polylines are kept as they are. This path does not run DerivePolyLines, so its
    // closing step and minimum point count do not apply.
    m_profile.offset = profile.offset;
    m_profile.normal = profile.normal;
    m_profile.contours.reserve(profile.polyLines.size());
    for (const qn2dPolyLine<double>& polyLine : profile.polyLines)
        m_profile.contours.push_back(MakeContourFromPolyLine(polyLine));
}

qnExtrudedSolidDefinition<double>::qnExtrudedSolidDefinition(Units units) : qnSolidDefinition<double>(units)
{
}

qnExtrudedSolidDefinition<double>::~qnExtrudedSolidDefinition() = default;

void qnExtrudedSolidDefinition<double>::SetPlanarProfile(const qnPlanarProfile& profile)
{
    m_profile = profile;
    // The polylines carry their own offset and normal, which must change together with those of
    // the profile.
    m_polyLineOffset = profile.offset;
    m_polyLineNormal = profile.normal;
    DerivePolyLines();
}

void qnExtrudedSolidDefinition<double>::DerivePolyLines()
{
    // Results gather in a local vector and are swapped in at the end, so an exception leaves the
    // previous polylines in place.
    std::vector<qn2dPolyLine<double>> polyLines;
    for (const qn2dContour<double>& contour : m_profile.contours)
    {
        // Skipped contours leave no placeholder, so an index into m_polyLines need not match the
        // same index into the contours.
        if (contour.empty())
            continue;
        qn2dPolyLine<double> polyLine;
        // The tolerance follows the contour's size: a box diagonal of 50 allows a deviation of
        // 0.005.
        const double tolerance = kRelativePolygonizeTolerance * contour.GetBoundingBox().GetDiagonal();
        qn2dGeometryPolygonizer<double> polygonizer(polyLine, tolerance);
        contour.AcceptVisitor(polygonizer);
        if (polyLine.empty())
            throw qncadcamException(kEmptyContourCantBeCheckedForCloseness);
        if (DiffersInPlane(polyLine.GetPoints().front(), polyLine.GetPoints().back()))
            polyLine.Close();
        const bool closed = !DiffersInPlane(polyLine.GetPoints().front(), polyLine.GetPoints().back());
        // A closed polyline repeats its first point, so a triangle has four points. A line run out
        // and back, A-B-A, is closed with three points and is dropped because it encloses no area.
        if (polyLine.size() >= (closed ? 4u : 3u))
            polyLines.push_back(polyLine);
    }
    m_polyLines.swap(polyLines);
}

qn3dBoundingBox<double> qnExtrudedSolidDefinition<double>::GetBoundingBox3d() const
{
    const Point3& n = m_profile.normal.GetPosition();
    const Point3& e = m_extrusion.GetPosition();
    const qn2dBoundingBox<double> b = GetPlanarBoundingBox();
    const double c = m_profile.offset;

    // The extrusion is read in the profile's own frame, with z along the normal. Offset 2 and e.z
    // = 10 span 2 to 12.
    const AxisRange normalAxis = MakeRange(c, c + e.z);
    // A slanted extrusion widens the box only on the side it leans to: a profile from 0 to 4 with
    // e.x = -1 spans -1 to 4.
    const AxisRange planeX = MakeRange(b.min.x + std::min(e.x, 0.0), b.max.x + std::max(e.x, 0.0));
    const AxisRange planeY = MakeRange(b.min.y + std::min(e.y, 0.0), b.max.y + std::max(e.y, 0.0));

    auto box = [](const AxisRange& x, const AxisRange& y, const AxisRange& z)
    { return qn3dBoundingBox<double>(Point3(x.low, y.low, z.low), Point3(x.high, y.high, z.high)); };
    // The normal is matched exactly. For the X normal, the profile's x runs along world Y and its
    // y along world Z.
    if (n == Point3(1.0, 0.0, 0.0))
        return box(normalAxis, planeX, planeY);
    if (n == Point3(0.0, 1.0, 0.0))
        return box(planeX, normalAxis, planeY);
    if (n == Point3(0.0, 0.0, 1.0))
        return box(planeX, planeY, normalAxis);
    // Any other normal, (0, 0, -1) included, yields a zero-size box at the origin.
    return qn3dBoundingBox<double>(Point3(0.0, 0.0, 0.0), Point3(0.0, 0.0, 0.0));
}

void qnExtrudedSolidDefinition<double>::Scale(const Units&, const double& factor)
{
    // The factor acts on x and y alone. The last diagonal entry stays 1, as is usual for a
    // homogeneous 2D matrix.
    const qnTMatrix3x3<double> matrix{{factor, 0.0, 0.0, 0.0, factor, 0.0, 0.0, 0.0, 1.0}};
    for (qn2dContour<double>& contour : m_profile.contours)
        contour = TransformContour(contour, matrix);
    // The normal is a direction and is left unscaled, since GetBoundingBox3d compares it with unit
    // vectors.
    m_profile.offset *= factor;
    m_extrusion.SetPosition(m_extrusion.GetPosition() * factor);
    // The polylines are the contours' images: they follow them.
    for (qn2dPolyLine<double>& polyLine : m_polyLines)
    {
        // Points are scaled directly instead of being polygonised again, so polylines supplied by
        // a caller survive. Equal end points remain equal.
        qn2dPolyLine<double> scaled;
        scaled.Reserve(polyLine.size());
        for (const qnTPoint2d<double>& p : polyLine)
            scaled.PushBackPoint(p * factor);
        polyLine = scaled;
    }
    m_polyLineOffset *= factor;
}

qnExtrudedSolidDefinition<double> MakeExtrudedSolid(const std::vector<qn2dContour<double>>& contours,
                                                    double height, double offset,
                                                    measures::qnUnitsFactory::Units units)
{
    qnPlanarProfile profile;
    // The profile's normal is not set here and keeps its default.
    profile.offset = offset;
    for (const qn2dContour<double>& contour : contours)
    {
        if (contour.empty())
            continue;
        // Shares the caller's members; the closing line is a new one.
        qn2dContour<double> closed(contour);
        const qnTPoint2d<double> start = closed.GetStartPoint();
        const qnTPoint2d<double> end = closed.GetEndPoint();
        if (DiffersInPlane(start, end))
            closed.AddGeometry(qn2dContour<double>::GeometryPointer(new qn2dLine<double>(end, start)));
        // The count includes an added closing line: one open line becomes two elements and stays,
        // while a contour closed by a single element is left out.
        if (closed.size() > 1)
            profile.contours.push_back(closed);
    }
    return qnExtrudedSolidDefinition<double>(profile, qn3dPoint<double>(Point3(0.0, 0.0, height)), units);
}

template <typename T> void qnSolidDefinitionCloner<T>::Visit(const qnExtrudedSolidDefinition<T>& solid)
{
    *m_target = SolidPointer(new qnExtrudedSolidDefinition<T>(solid));
}

// Instantiates this one overload rather than the whole class, so the cloner's other members need
// not be defined here.
template void qnSolidDefinitionCloner<double>::Visit(const qnExtrudedSolidDefinition<double>&);
} // namespace cadcam
