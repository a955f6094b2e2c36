/*
 * Rebuilds the members of a contour so that neighbours meet, and turns the larger parts of a
 * contour into polylines. For the joints, both entry points decide by the gap between first start
 * and last end whether the chain is closed, then pass on to one shared routine that rebuilds each
 * member between averaged points. The tolerance governs that decision alone; gaps between
 * neighbours are bridged whatever their size.
 */
#include "cadcam/qnContourJoints.h"

#include "cadcam/qnContourReconstructor.h"
#include "cadcam/qnGeometryPolygonizer.h"

#include <vector>

namespace cadcam
{
namespace
{
qn2dContour<double> Reconnect(const std::vector<const qn2dGeometry<double>*>& members, bool closed)
{
    qn2dContour<double> result;
    const std::size_t n = members.size();
    std::vector<qnTPoint2d<double>> joints(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        // Joint k lies before member k, and joint 0 wraps round to the last member. An end at (10,
        // 0) and a next start at (10.2, 0) both become (10.1, 0).
        const qn2dGeometry<double>& previous = *members[k == 0 ? n - 1 : k - 1];
        joints[k] = (previous.GetEndPoint() + members[k]->GetStartPoint()) * 0.5;
    }

    for (std::size_t k = 0; k < n; ++k)
    {
        // An open chain keeps its outer ends, so joint 0 goes unused there.
        const qnTPoint2d<double> start = (k == 0 && !closed) ? members[k]->GetStartPoint() : joints[k];
        const qnTPoint2d<double> end = (k == n - 1 && !closed) ? members[k]->GetEndPoint() : joints[(k + 1) % n];
        result.AddGeometry(ReconnectGeometry(*members[k], start, end));
    }
    return result;
}
} // namespace

qn2dContour<double> ReconnectContourJoints(const qn2dContour<double>& contour, double tolerance)
{
    if (contour.empty())
        return qn2dContour<double>();
    // The contour's own ends, so that an empty first or last member fails as it does.
    const bool closed = (contour.GetStartPoint() - contour.GetEndPoint()).GetLength() <= tolerance;
    // Borrowed pointers: the contour keeps owning the members, which have to stay alive until the
    // rebuild is done.
    std::vector<const qn2dGeometry<double>*> members;
    members.reserve(contour.size());
    for (const auto& geometry : contour)
        members.push_back(geometry.Get());
    return Reconnect(members, closed);
}

qn2dContour<double> ReconnectMembers(const std::vector<const qn2dGeometry<double>*>& members, double tolerance)
{
    if (members.empty())
        return qn2dContour<double>();
    return Reconnect(members, (members.front()->GetStartPoint() - members.back()->GetEndPoint()).GetLength() <=
                                  tolerance);
}

misc::qnAutoPointer<qn2dGeometry<double>> ReconnectGeometry(const qn2dGeometry<double>& geometry,
                                                            const qnTPoint2d<double>& start,
                                                            const qnTPoint2d<double>& end)
{
    ReconstructWithStartPoints<double> rebuild(start, end);
    geometry.AcceptVisitor(rebuild);
    return rebuild.TakeResult();
}

std::size_t PolygonizeLargeParts(const qn2dContour<double>& contour, qn2dContour<double>& output,
                                 double polygonizingTolerance, double connectingTolerance)
{
    const std::vector<qn2dContour<double>> parts = ReconstructAndCloseContours(contour, connectingTolerance);
    // Parts go to the output in reverse order.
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
    // Counts whatever the output held before the call as well.
    return output.size();
}
} // namespace cadcam
