#pragma once
// Shared helpers of the tool approximation tests: an oracle that reads
// profiles from their defining values only (line end points; arc centre,
// radius, start and sweep angles evaluated with std::cos and std::sin), dense
// samples with distances and an inside test against them, and builders of
// tools, parts and contours.
#include <testsupport/GeometryBuilders.h>

#include <toolapprox/qnRevolvedToolApproximation.h>
#include <toolapprox/qnRevolvedToolApproximationCreator.h>

#include <cadcam/qn2dArc.h>
#include <cadcam/qn2dContour.h>
#include <cadcam/qn2dGeometry.h>
#include <cadcam/qn2dLine.h>
#include <cadcam/qn2dPoint.h>
#include <cadcam/qn2dPolyLine.h>
#include <mesh/qnTMesh.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTool.h>
#include <tools/qnToolPartBuilders.h>
#include <tools/qnToolPartDefinition.h>
#include <tools/qnTypedRevolvedTool.h>

#include <misc/qnAutoPointer.h>
#include <misc/qnConstants.h>
#include <misc/qnException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace approxtest
{
using geometry_test::ErrorMessage;
using geometry_test::LinesThrough;
using P2 = cadcam::qnTPoint2d<double>;
using Contour = cadcam::qn2dContour<double>;
using Geometry = cadcam::qn2dGeometry<double>;
using GeometryPointer = Contour::GeometryPointer;
using Units = measures::qnUnitsFactory::Units;
using Extender = cadcam::qnTypedRevolvedTool::qnShoulderDefinitionExtender;
constexpr Units kMm = measures::qnUnitsFactory::Millimeters;
constexpr Units kInch = measures::qnUnitsFactory::Inches;
using misc::kPi;

inline double Deg(double degrees)
{
    return degrees * kPi / 180.0;
}

// The oracle's view of one line or arc: its ends and points along it.
class Oracle : public cadcam::qn2dGeometryConstVisitor<double>
{
public:
    explicit Oracle(int samples) : m_samples(samples) {}

    void Visit(const cadcam::qn2dCurve<double>&) override { ADD_FAILURE() << "curve in a profile"; }
    void Visit(const cadcam::qn2dPolyLine<double>& polyLine) override
    {
        for (const P2& p : polyLine)
            points.push_back(p);
    }
    void Visit(const cadcam::qn2dClosedContour<double>& contour) override { VisitMembers(contour); }
    void Visit(const Contour& contour) override { VisitMembers(contour); }
    void Visit(const cadcam::qn2dArc<double>& arc) override
    {
        double start = arc.GetStoredStartAngle();
        double sweep = arc.GetStoredSweepAngle();
        if (arc.IsReversed())
        {
            start += sweep;
            sweep = -sweep;
        }
        const P2 c = arc.GetCenter();
        const double r = arc.GetRadius();
        for (int i = 0; i <= m_samples; ++i)
        {
            const double a = Deg(start + sweep * i / m_samples);
            points.push_back(P2(c.x + r * std::cos(a), c.y + r * std::sin(a)));
        }
    }
    void Visit(const cadcam::qn2dLine<double>& line) override
    {
        const P2 s = line.GetStartPoint();
        const P2 e = line.GetEndPoint();
        for (int i = 0; i <= m_samples; ++i)
            points.push_back(s + (e - s) * (static_cast<double>(i) / m_samples));
    }
    void Visit(const cadcam::qn2dPoint<double>& point) override { points.push_back(point.GetPosition()); }

    std::vector<P2> points;

private:
    void VisitMembers(const Contour& contour)
    {
        for (const GeometryPointer& g : contour)
            g->AcceptVisitor(*this);
    }

    int m_samples;
};

inline std::vector<P2> Sample(const Geometry& geometry, int samples = 64)
{
    Oracle oracle(samples);
    geometry.AcceptVisitor(oracle);
    return oracle.points;
}

inline std::vector<P2> Sample(const std::vector<const Contour*>& contours, int samples = 64)
{
    Oracle oracle(samples);
    for (const Contour* contour : contours)
        contour->AcceptVisitor(oracle);
    return oracle.points;
}

struct Ends
{
    P2 start;
    P2 end;
};

inline Ends EndsOf(const Geometry& geometry)
{
    const std::vector<P2> p = Sample(geometry, 1);
    return Ends{p.front(), p.back()};
}

inline double Distance(const P2& a, const P2& b)
{
    return (a - b).GetLength();
}

inline double DistanceToSegment(const P2& p, const P2& a, const P2& b)
{
    const P2 d = b - a;
    const double l2 = d.GetLength2();
    const double s = l2 == 0.0 ? 0.0 : std::clamp((p - a).Dot(d) / l2, 0.0, 1.0);
    return Distance(p, a + d * s);
}

// To the chain through the points in order.
inline double DistanceToChain(const P2& p, const std::vector<P2>& chain)
{
    double best = Distance(p, chain.front());
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        best = std::min(best, DistanceToSegment(p, chain[i], chain[i + 1]));
    return best;
}

// Within the closed polygon through the points, or within the tolerance of its boundary.
inline bool InsideOrOn(const P2& p, const std::vector<P2>& polygon, double tolerance)
{
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
    {
        const P2& a = polygon[i];
        const P2& b = polygon[j];
        if (DistanceToSegment(p, a, b) <= tolerance)
            return true;
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// The half profile closed along the axis: from its end to the axis, down to its start.
inline std::vector<P2> ClosedByAxis(std::vector<P2> profile)
{
    const P2 end = profile.back();
    const P2 start = profile.front();
    profile.push_back(P2(0.0, end.y));
    profile.push_back(P2(0.0, start.y));
    return profile;
}

inline GeometryPointer Line(const P2& a, const P2& b)
{
    return GeometryPointer(new cadcam::qn2dLine<double>(a, b));
}

inline GeometryPointer Arc(const P2& c, double r, double start, double sweep)
{
    return GeometryPointer(new cadcam::qn2dArc<double>(c, r, start, sweep));
}

// Start and end point of every member, as the oracle reads them.
inline std::vector<Ends> Pieces(const Contour& contour)
{
    std::vector<Ends> pieces;
    for (const GeometryPointer& g : contour)
        pieces.push_back(EndsOf(*g));
    return pieces;
}

// The start of every member and the end of the last, as the oracle reads them.
inline std::vector<P2> Vertices(const Contour& contour)
{
    std::vector<P2> vertices;
    for (const GeometryPointer& g : contour)
        vertices.push_back(EndsOf(*g).start);
    if (!contour.empty())
        vertices.push_back(EndsOf(*contour.GetGeometries().back()).end);
    return vertices;
}

inline void ExpectVertices(const Contour& contour, const std::vector<P2>& expected, double tolerance)
{
    const std::vector<P2> actual = Vertices(contour);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance);
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance);
    }
}

inline cadcam::qnArborDefinition<double> CylinderArbor(double diameter, double height, Units units = kMm)
{
    cadcam::qnArborDefinition<double> arbor(units);
    cadcam::MakeCylinderArbor(arbor, diameter, height, units);
    return arbor;
}

inline cadcam::qnHolderDefinition<double> CylinderHolder(double diameter, double height, Units units = kMm)
{
    cadcam::qnHolderDefinition<double> holder(units);
    cadcam::MakeCylinderHolder(holder, diameter, height, units);
    return holder;
}

// A small closed mesh, 4 high.
inline cadcam::qnTMesh<double> Tetrahedron(Units units = kMm)
{
    using Mesh = cadcam::qnTMesh<double>;
    using P3 = cadcam::qnTPoint3d<double>;
    Mesh::PointVector points{P3(0, 0, 1), P3(2, 0, 1), P3(0, 3, 1), P3(0, 0, 5)};
    Mesh::TriangleVector triangles{
        {0, 2, 1, P3(0, 0, -1)}, {0, 1, 3, P3(0, -1, 0)}, {0, 3, 2, P3(-1, 0, 0)}, {1, 2, 3, P3(1, 1, 1)}};
    return Mesh(points, triangles, units);
}

// The holder and arbor every dimensioned test tool carries.
inline cadcam::qnHolderDefinition<double> Holder()
{
    return CylinderHolder(40.0, 40.0);
}
inline cadcam::qnArborDefinition<double> Arbor()
{
    return CylinderArbor(10.0, 50.0);
}

template <typename Part> Part RevolvedPart(const Contour& profile, Units units = kMm)
{
    return Part(cadcam::qnRevolvedSolidDefinition<double>(profile, units));
}

// The code of the thrown library error; -1 when the call returns.
template <typename F> int ErrorCode(F&& call)
{
    try
    {
        call();
    }
    catch (const misc::qnException& e)
    {
        return e.GetCode();
    }
    return -1;
}

using ApproximationPointer = misc::qnAutoPointer<cadcam::qnRevolvedToolApproximation<double>>;

// The approximation the creator builds for the tool's kind; empty for kinds without one.
inline ApproximationPointer Approximate(const cadcam::qnTool& tool, double chordTolerance, double t)
{
    cadcam::qnRevolvedToolApproximationCreator<double> creator(chordTolerance, t);
    tool.AcceptVisitor(creator);
    return creator.GetResult();
}

inline void ExpectNear(const P2& actual, const P2& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}
} // namespace approxtest
