#pragma once
// Prints a 2D geometry tree to standard output, one line per element, each
// nesting level below the first two indented by three more blanks before
// its "-> ". Closed contours print their name only.
#include <cadcam/qn2dGeometry.h>

#include <cstdint>

namespace Ardeval
{
class DebugVisitor : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    DebugVisitor() = default;
    explicit DebugVisitor(std::int32_t depth) : m_depth(depth) {}
    ~DebugVisitor() override = default;

    void Visit(const cadcam::qn2dCurve<double>& curve) override;
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override;
    void Visit(const cadcam::qn2dClosedContour<double>& closedContour) override;
    void Visit(const cadcam::qn2dContour<double>& contour) override;
    void Visit(const cadcam::qn2dArc<double>& arc) override;
    void Visit(const cadcam::qn2dLine<double>& line) override;
    void Visit(const cadcam::qn2dPoint<double>& point) override;

private:
    void Indent() const;

    std::int32_t m_depth = 0;
};
} // namespace Ardeval
