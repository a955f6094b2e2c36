#include "cadcam/qnContourJoints.h"

#include "cadcam/qnContourReconstructor.h"
#include "cadcam/qnGeometryPolygonizer.h"

#include <vector>

namespace cadcam
{
qn2dContour<double> ReconnectContourJoints(const qn2dContour<double>& contour, double tolerance)
{
    qn2dContour<double> result;
    if (contour.empty())
        return result;

    const bool closed = (contour.GetStartPoint() - contour.GetEndPoint()).GetLength() <= tolerance;
    const std::vector<const qn2dGeometry<double>*> members = [&contour] {
        std::vector<const qn2dGeometry<double>*> list;
        list.reserve(contour.size());
        for (const auto& geometry : contour)
            list.push_back(geometry.Get());
        return list;
    }();
    const std::size_t n = members.size();

    std::vector<qnTPoint2d<double>> joints(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const qn2dGeometry<double>& previous = *members[k == 0 ? n - 1 : k - 1];
        joints[k] = (previous.GetEndPoint() + members[k]->GetStartPoint()) * 0.5;
    }

    for (std::size_t k = 0; k < n; ++k)
    {
        const qnTPoint2d<double> start = (k == 0 && !closed) ? members[k]->GetStartPoint() : joints[k];
        const qnTPoint2d<double> end = (k == n - 1 && !closed) ? members[k]->GetEndPoint() : joints[(k + 1) % n];
        result.AddGeometry(ReconnectGeometry(*members[k], start, end));
    }
    return result;
}

misc::qnAutoPointer<qn2dGeometry<double>> ReconnectGeometry(const qn2dGeometry<double>& geometry,
                                                            const qnTPoint2d<double>& start,
                                                            const qnTPoint2d<double>& end)
{
    ReconstructWithStartPoints<double> rebuild(start, end);
    geometry.AcceptVisitor(rebuild);
    return rebuild.GetResult();
}

std::size_t PolygonizeLargeParts(const qn2dContour<double>& contour, qn2dContour<double>& output,
                                 double polygonizingTolerance, double connectingTolerance)
{
    const std::vector<qn2dContour<double>> parts = ReconstructAndCloseContours(contour, connectingTolerance);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part)
    {
        if (part->empty())
            continue;
        if (part->GetBoundingBox().GetDiagonal() > connectingTolerance + 1e-12)
        {
            misc::qnAutoPointer<qn2dPolyLine<double>> polyLine(new qn2dPolyLine<double>());
            Polygonize(*part, *polyLine, polygonizingTolerance);
            output.AddGeometry(polyLine);
        }
    }
    return output.size();
}
} // namespace cadcam
