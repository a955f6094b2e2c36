#pragma once
// Builders and checks of double lines, arcs and contours for the splitting
// and profile tests.
#include <testsupport/GeometryBuilders.h>

#include <cadcam/qn2dLineSplit.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace split_test
{
using Point = cadcam::qnTPoint2d<double>;
using Geometry = cadcam::qn2dGeometry<double>;
using GeometryPointer = misc::qnAutoPointer<Geometry>;
using Contour = cadcam::qn2dContour<double>;
using Line = cadcam::qn2dLine<double>;
using Arc = cadcam::qn2dArc<double>;

constexpr double kNear = 1e-9;

// Short names for the builders, so that member lists read as tables.
inline GeometryPointer L(double x0, double y0, double x1, double y1)
{
    return geometry_test::MakeLine<double>(x0, y0, x1, y1);
}

inline GeometryPointer A(double cx, double cy, double r, double start, double sweep)
{
    return geometry_test::MakeArc<double>(cx, cy, r, start, sweep);
}

using geometry_test::MakeContour;

using geometry_test::TestCurve;

// "line (x0,y0)-(x1,y1)" or "arc c(x,y) r start sweep" in the arc's own direction,
// rounded so that tests compare short texts.
inline std::string Describe(const Geometry& g)
{
    const auto round = [](double v) {
        const double r = std::round(v * 1e6) / 1e6;
        return r == 0.0 ? 0.0 : r;
    };
    std::ostringstream out;
    if (const auto* line = dynamic_cast<const Line*>(&g))
        out << "line (" << round(line->GetStartPoint().x) << "," << round(line->GetStartPoint().y) << ")-("
            << round(line->GetEndPoint().x) << "," << round(line->GetEndPoint().y) << ")";
    else if (const auto* arc = dynamic_cast<const Arc*>(&g))
        out << "arc c(" << round(arc->GetCenter().x) << "," << round(arc->GetCenter().y) << ") r"
            << round(arc->GetRadius()) << " " << round(arc->GetStartAngle()) << " " << round(arc->GetSweepAngle());
    else if (dynamic_cast<const cadcam::qn2dPoint<double>*>(&g) != nullptr)
        out << "point (" << round(g.GetStartPoint().x) << "," << round(g.GetStartPoint().y) << ")";
    else
        out << "other";
    return out.str();
}

template <typename Range> std::vector<std::string> DescribeAll(const Range& range)
{
    std::vector<std::string> texts;
    for (const auto& g : range)
        texts.push_back(Describe(*g));
    return texts;
}

inline void ExpectPointNear(const Point& actual, double x, double y, double tol = kNear)
{
    geometry_test::ExpectPointNear<double>(actual, x, y, tol);
}
} // namespace split_test
