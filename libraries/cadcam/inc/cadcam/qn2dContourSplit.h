#pragma once
// Cuts 2D geometry by one directed splitting line and appends the pieces to
// two contours: the first gets what lies left of the line or on it, the second
// what lies strictly right of it. The outputs are neither owned nor cleared.
#include "cadcam/qn2dContour.h"
#include "cadcam/qn2dLine.h"

namespace intersect
{
// What happens to a geometry that cannot be split (a line on the splitting line).
enum ImpossibleSplitOption : int
{
    ImpossibleSplitToFirst = 1,
    ImpossibleSplitToSecond = 2,
    ImpossibleSplitToBoth = 3,
    ImpossibleSplitDrop = 4,
    ImpossibleSplitThrow = 5
};

template <typename T> class qn2dContourSplit : public cadcam::qn2dGeometryConstVisitor<T>
{
public:
    qn2dContourSplit(cadcam::qn2dContour<T>* firstOutput, cadcam::qn2dContour<T>* secondOutput,
                     const cadcam::qn2dLine<T>& splittingLine, int impossibleSplitOption);
    qn2dContourSplit(const qn2dContourSplit& other) = default;
    ~qn2dContourSplit() override = default;

    void Visit(const cadcam::qn2dCurve<T>& curve) override;
    void Visit(const cadcam::qn2dPolyLine<T>& polyLine) override;
    void Visit(const cadcam::qn2dClosedContour<T>& closedContour) override;
    void Visit(const cadcam::qn2dContour<T>& contour) override;
    void Visit(const cadcam::qn2dArc<T>& arc) override;
    void Visit(const cadcam::qn2dLine<T>& line) override;
    void Visit(const cadcam::qn2dPoint<T>& point) override;

private:
    void VisitMembers(const cadcam::qn2dContour<T>& contour);
    void ApplyImpossibleSplitOption(const cadcam::qn2dGeometry<T>& geometry);

    cadcam::qn2dContour<T>* m_firstOutput;
    cadcam::qn2dContour<T>* m_secondOutput;
    cadcam::qn2dLine<T> m_splittingLine;
    int m_option;
};

extern template class qn2dContourSplit<double>;
} // namespace intersect
