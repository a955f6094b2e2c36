/*
 * Chooses and creates the cutter that covers everything within a given distance of a geometry: a
 * strip for an arc, a rectangle for a line and a disc for a point. The utility functions run the
 * factory over the pieces of one or more contours, or place discs directly on points. Strips and
 * rectangles follow the pieces themselves, while the discs of CreateVertexCutters cover the
 * surroundings of the corners, which is why the two sets are made separately.
 */
#include "cadcam/qn2dCutterFactory.h"

#include "cadcam/qn2dArcStripCutter.h"
#include "cadcam/qn2dCircleCutter.h"
#include "cadcam/qn2dCutterUtils.h"
#include "cadcam/qn2dRectangleCutter.h"

namespace intersect
{
template <typename T>
qn2dCutterFactory<T>::qn2dCutterFactory()
    : cadcam::qn2dGeometryConstVisitorParam<T>([](const cadcam::qn2dGeometry<T>&)
                                               { cadcam::detail::ThrowNotImplemented(); })
{
}

template <typename T> qn2dCutterFactory<T>::~qn2dCutterFactory() = default;

// Reads the distance member, so that must be set before the geometry accepts the factory.
template <typename T> void qn2dCutterFactory<T>::Visit(const cadcam::qn2dArc<T>& arc)
{
    cutter = CutterPointer(new qn2dArcStripCutter<T>(arc, distance));
}

template <typename T> void qn2dCutterFactory<T>::Visit(const cadcam::qn2dLine<T>& line)
{
    cutter = CutterPointer(new qn2dRectangleCutter<T>(line, distance));
}

template <typename T> void qn2dCutterFactory<T>::Visit(const cadcam::qn2dPoint<T>& point)
{
    cutter = CutterPointer(new qn2dCircleCutter<T>(point.GetPosition(), distance));
}

// Passes its inputs and output through the factory's members, because a visit has no room for an
// extra argument or a return value. The factory is therefore in use until the call returns and
// cannot be shared between threads.
template <typename T>
typename qn2dCutterUtils<T>::CutterPointer
qn2dCutterUtils<T>::CreateCutter(qn2dCutterFactory<T>& factory, const GeometryPointer& geometry, T distance)
{
    factory.distance = distance;
    geometry->AcceptVisitor(factory);
    return factory.cutter;
}

template <typename T>
typename qn2dCutterUtils<T>::Cutters
qn2dCutterUtils<T>::CreateContourCutters(const cadcam::qn2dContour<T>& contour, T distance)
{
    // One factory serves the whole contour, as each visit allocates a new cutter and replaces the
    // pointer held from the previous one.
    qn2dCutterFactory<T> factory;
    Cutters cutters;
    cutters.reserve(contour.size());
    for (const GeometryPointer& geometry : contour)
        cutters.push_back(CreateCutter(factory, geometry, distance));
    return cutters;
}

template <typename T>
typename qn2dCutterUtils<T>::Cutters
qn2dCutterUtils<T>::CreateCutters(const std::vector<cadcam::qn2dContour<T>>& contours, T distance)
{
    Cutters cutters;
    for (const cadcam::qn2dContour<T>& contour : contours)
    {
        // Cutters are appended contour by contour, keeping the order of the pieces within each.
        const Cutters part = CreateContourCutters(contour, distance);
        cutters.insert(cutters.end(), part.begin(), part.end());
    }
    return cutters;
}

template <typename T>
typename qn2dCutterUtils<T>::Cutters
qn2dCutterUtils<T>::CreateVertexCutters(const std::vector<cadcam::qn2dContour<T>>& contours, T distance)
{
    std::vector<cadcam::qnTPoint2d<T>> points;
    for (const cadcam::qn2dContour<T>& contour : contours)
    {
        // Start points alone would miss the end of an open contour: three joined pieces have four
        // vertices. For a closed contour the last point repeats the first, which gives two equal
        // discs there and does not change what is cut.
        for (const GeometryPointer& geometry : contour)
            points.push_back(geometry->GetStartPoint());
        points.push_back(contour.GetEndPoint());
    }
    return CreatePointCutters(points, distance);
}

template <typename T>
typename qn2dCutterUtils<T>::Cutters
qn2dCutterUtils<T>::CreatePointCutters(const std::vector<cadcam::qnTPoint2d<T>>& points, T distance)
{
    Cutters cutters;
    cutters.reserve(points.size());
    // The shape is already known, so the discs are made without going through the factory.
    for (const cadcam::qnTPoint2d<T>& point : points)
        cutters.push_back(CutterPointer(new qn2dCircleCutter<T>(point, distance)));
    return cutters;
}

// Instantiated for double alone, although the arc strip and circle cutters exist for float as
// well.
template class qn2dCutterFactory<double>;
// The trimming members of the class are instantiated beside their definitions.
template qn2dCutterUtils<double>::CutterPointer
qn2dCutterUtils<double>::CreateCutter(qn2dCutterFactory<double>&, const GeometryPointer&, double);
template qn2dCutterUtils<double>::Cutters
qn2dCutterUtils<double>::CreateContourCutters(const cadcam::qn2dContour<double>&, double);
template qn2dCutterUtils<double>::Cutters
qn2dCutterUtils<double>::CreateCutters(const std::vector<cadcam::qn2dContour<double>>&, double);
template qn2dCutterUtils<double>::Cutters
qn2dCutterUtils<double>::CreateVertexCutters(const std::vector<cadcam::qn2dContour<double>>&, double);
template qn2dCutterUtils<double>::Cutters
qn2dCutterUtils<double>::CreatePointCutters(const std::vector<cadcam::qnTPoint2d<double>>&, double);
} // namespace intersect
