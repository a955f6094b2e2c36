#pragma once
// Circles and arcs through three points, and tangent directions of lines,
// arcs and contours at a parameter.
#include "cadcam/qn2dGeometryVisitorParam.h"
#include "cadcam/qnClampedValue.h"

#include <misc/qnAutoPointer.h>

namespace cadcam
{
// The intersection of the perpendicular bisectors of AB and AC. Collinear
// distinct points (or A = C) throw "GetCircleCenter trough tree points failed.".
qnTPoint2d<float> GetCircleCenter(const qnTPoint2d<float>& a, const qnTPoint2d<float>& b,
                                  const qnTPoint2d<float>& c);
qnTPoint2d<double> GetCircleCenter(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b,
                                   const qnTPoint2d<double>& c);

// The arc from start through middle to end; start = end gives the full circle
// whose diameter runs from start to middle. The middle point equal to an end throws.
misc::qnAutoPointer<qn2dArc<float>> MakeArcThroughThreePoints(const qnTPoint2d<float>& start,
                                                              const qnTPoint2d<float>& middle,
                                                              const qnTPoint2d<float>& end);
misc::qnAutoPointer<qn2dArc<double>> MakeArcThroughThreePoints(const qnTPoint2d<double>& start,
                                                               const qnTPoint2d<double>& middle,
                                                               const qnTPoint2d<double>& end);
// The same arc, or null where that throws for coinciding points or points
// without a circle through them: for searches that meet such triples often.
misc::qnAutoPointer<qn2dArc<float>> TryMakeArcThroughThreePoints(const qnTPoint2d<float>& start,
                                                                 const qnTPoint2d<float>& middle,
                                                                 const qnTPoint2d<float>& end);

// An arc, a line (collinear points with the middle between the ends, or an arc
// flatter than radius / scale 1000), or empty (all three equal, or collinear
// with the middle outside).
misc::qnAutoPointer<qn2dGeometry<double>> MakeGeometryThroughThreePoints(const qnTPoint2d<double>& start,
                                                                         const qnTPoint2d<double>& middle,
                                                                         const qnTPoint2d<double>& end);

template <typename T> class qn2dGeometryTangentCalc
{
public:
    // The direction of travel at a parameter, and a tangent segment of that
    // length ending (t >= 0.5) or starting (t < 0.5) at the point.
    class qnDirectionCalcVisitor : public qn2dGeometryConstVisitorParam<T>
    {
    public:
        // t outside [0, 1] throws misc::qnRangeException.
        explicit qnDirectionCalcVisitor(T t);
        ~qnDirectionCalcVisitor() override;

        using qn2dGeometryConstVisitorParam<T>::Visit;
        void Visit(const qn2dContour<T>& contour) override;
        void Visit(const qn2dArc<T>& arc) override;
        void Visit(const qn2dLine<T>& line) override;

        const qnTPoint2d<T>& GetDirection() const { return direction; }
        qn2dLine<T> GetTangentLine() const { return tangentLine; }

    private:
        qnTPoint2d<T> direction;
        qn2dLine<T> tangentLine;
        misc::qnClampedValue<T> parameter;
    };

    static qnTPoint2d<T> GetDirection(const qn2dGeometry<T>& geometry, T t);
};

extern template class qn2dGeometryTangentCalc<float>;
extern template class qn2dGeometryTangentCalc<double>;
} // namespace cadcam
