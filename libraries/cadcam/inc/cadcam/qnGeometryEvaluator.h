#pragma once
// Points from parameters and parameters from points on 2D geometries.
//
// A parameter runs from 0 at the start point to 1 at the end point, in
// proportion to length over the whole figure (to the swept angle on an arc).
// Lines and arcs extrapolate parameters outside [0, 1]; polylines and
// contours accept only [-eps, 1 + eps] (eps 1e-6 float, 1e-12 double).
// Parameters of exactly 0 and 1 return the stored end points bit for bit.
// Arcs, polylines and contours are evaluated from the nearer end: below 0.5
// from the start, from 0.5 on from the end.
//
// Failures throw misc::qnException with code 0 and the message
// "cadcam::qnGeometryEvaluator::<operation>: <text>".
#include "cadcam/qn2dArc.h"
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dLine.h"
#include "cadcam/qn2dPolyLine.h"

namespace cadcam
{
class qnGeometryEvaluator
{
public:
    // The dispatch visitors; built on the stack for one call.
    template <typename T> class PointFromParameterVisitor;
    template <typename T> class ParamFromPointVisitor;

    // Points from parameters.
    static qnTPoint2d<float> GetPointFromParameter(const qn2dLine<float>& line, float t);
    static qnTPoint2d<double> GetPointFromParameter(const qn2dLine<double>& line, double t);
    static qnTPoint2d<float> GetPointFromParameter(const qn2dArc<float>& arc, float t);
    static qnTPoint2d<double> GetPointFromParameter(const qn2dArc<double>& arc, double t);
    // Any kind; a zero-length geometry fails for every t, 0 and 1 included.
    static qnTPoint2d<float> GetPointFromParameter(const qn2dGeometry<float>& geometry, float t);
    static qnTPoint2d<double> GetPointFromParameter(const qn2dGeometry<double>& geometry, double t);

    // t measured from the start point, or from the end point (t = 0 is then the end point).
    static qnTPoint2d<float> GetPointFromParameterFromStart(const qn2dArc<float>& arc, float t);
    static qnTPoint2d<double> GetPointFromParameterFromStart(const qn2dArc<double>& arc, double t);
    static qnTPoint2d<float> GetPointFromParameterFromEnd(const qn2dArc<float>& arc, float t);
    static qnTPoint2d<double> GetPointFromParameterFromEnd(const qn2dArc<double>& arc, double t);

    template <typename T> static qnTPoint2d<T> GetPolyPointFromParameterTemplate(const qn2dPolyLine<T>& polyLine, T t);
    // s is measured from the chosen end.
    template <typename T>
    static qnTPoint2d<T> GetPolyPointFromParameterFromStartOrEndTemplate(const qn2dPolyLine<T>& polyLine, T s,
                                                                         bool fromStart);
    template <typename T> static qnTPoint2d<T> GetContPointFromParameterTemplate(const qn2dContour<T>& contour, T t);
    template <typename T>
    static qnTPoint2d<T> GetContPointFromParameterFromStartTemplate(const qn2dContour<T>& contour, T s);
    template <typename T>
    static qnTPoint2d<T> GetContPointFromParameterFromEndTemplate(const qn2dContour<T>& contour, T s);

    // Parameters of points lying on the geometry. "On" means a squared
    // distance of at most (eps * max(1, |Px|, |Py|))^2.
    static float GetParameterFromPoint(const qn2dGeometry<float>& geometry, const qnTPoint2d<float>& point);
    static double GetParameterFromPoint(const qn2dGeometry<double>& geometry, const qnTPoint2d<double>& point);
    static float GetParameterFromPoint(const qn2dLine<float>& line, const qnTPoint2d<float>& point);
    static double GetParameterFromPoint(const qn2dLine<double>& line, const qnTPoint2d<double>& point);
    static float GetParameterFromPoint(const qn2dArc<float>& arc, const qnTPoint2d<float>& point);
    static double GetParameterFromPoint(const qn2dArc<double>& arc, const qnTPoint2d<double>& point);
    static float GetParameterFromPoint(const qn2dContour<float>& contour, const qnTPoint2d<float>& point);
    static double GetParameterFromPoint(const qn2dContour<double>& contour, const qnTPoint2d<double>& point);

    template <typename T> static T GetParameterFromPointTemplate(const qn2dLine<T>& line, const qnTPoint2d<T>& point);
    template <typename T> static T GetParameterFromPointTemplate(const qn2dArc<T>& arc, const qnTPoint2d<T>& point);
    // `length` is the figure's length.
    template <typename T>
    static T GetParameterFromPointContourTemplate(const qn2dPolyLine<T>& polyLine, T length,
                                                  const qnTPoint2d<T>& point);
    template <typename T>
    static T GetParameterFromPointContourTemplate(const qn2dContour<T>& contour, T length, const qnTPoint2d<T>& point);

    // The parameter of the orthogonal projection, unclamped: on the line
    // through the segment, or the angle around the arc's circle from its start
    // in its direction over the sweep (so in [0, 360 / |sweep|)).
    static float GetProjectionPointParameter(const qn2dLine<float>& line, const qnTPoint2d<float>& point);
    static double GetProjectionPointParameter(const qn2dLine<double>& line, const qnTPoint2d<double>& point);
    static float GetProjectionPointParameter(const qn2dArc<float>& arc, const qnTPoint2d<float>& point);
    static double GetProjectionPointParameter(const qn2dArc<double>& arc, const qnTPoint2d<double>& point);

    // Lengths along the figure to a point on it.
    template <typename T>
    static T GetContourLengthFromStartToPointTemplate(const qn2dContour<T>& contour, const qnTPoint2d<T>& point);
    template <typename T>
    static T GetContourLengthFromEndToPointTemplate(const qn2dContour<T>& contour, const qnTPoint2d<T>& point);
    template <typename T>
    static T GetPolyLengthFromStartOrEndToPointTemplate(const qn2dPolyLine<T>& polyLine, const qnTPoint2d<T>& point,
                                                        bool fromStart);
};
} // namespace cadcam
