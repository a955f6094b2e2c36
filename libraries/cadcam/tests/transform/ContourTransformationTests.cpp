// Affine maps of contours with lines, arcs, polylines and nested contours.
#include <testsupport/GeometryTestSupport.h>

#include <cadcam/qnContourTransformation.h>

#include <cmath>
#include <iterator>

namespace contour_transformation_tests
{
using namespace cadcam;
using geometry_test::ExpectNotImplemented;
using geometry_test::MakeLine;
using geometry_test::P;

namespace
{
using Matrix = qnTMatrix3x3<double>;

// The arc starts at (1,0), where the line ends, and turns around (1,1) to (2,1). It is given by
// its end points instead of angles, so the joint is exact before any mapping.
qn2dContour<double> LineAndQuarterArc()
{
    qn2dContour<double> c;
    c.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    c.AddGeometry(misc::qnAutoPointer<qn2dGeometry<double>>(
        new qn2dArc<double>(P<double>(1, 1), P<double>(1, 0), P<double>(2, 1), false)));
    return c;
}

// The reference points into the contour, so the contour must outlive it and must not be a
// temporary. The index is not checked and has to be below the size; a member that is not an arc
// makes the cast throw.
const qn2dArc<double>& ArcAt(const qn2dContour<double>& c, std::size_t index)
{
    auto it = c.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return dynamic_cast<const qn2dArc<double>&>(**it);
}

// For points that arise from angles, where sine and cosine leave rounding errors; mapped end
// points are compared exactly instead.
void ExpectNear(const qnTPoint2d<double>& a, const qnTPoint2d<double>& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
}
} // namespace

TEST(ContourTransformation, SimilarityMapsOfLinesAndArcs)
{
    struct Case
    {
        const char* name;
        // Row by row, with the shift in the third and sixth entries: {1, 0, 5, 0, 1, -3, 0, 0, 1}
        // moves by (5, -3).
        Matrix m;
        double radius;
        // Turning by 90 degrees takes 270 to 0, and 360 would fail the comparison. The mirrored
        // arc keeps 270, because its start (-1, 0) still lies straight below its centre (-1, 1).
        double startAngle;
        // Negative is clockwise. A mirror reverses the turn, so its sweep changes sign, while
        // rotation, shift and uniform scale leave it alone.
        double sweep;
    };
    // The quarter arc around (1, 1) from angle 270 through 90 degrees counter-clockwise.
    const Case cases[] = {
        {"scale to inches", Matrix{{25.4, 0, 0, 0, 25.4, 0, 0, 0, 1}}, 25.4, 270, 90},
        {"mirror in the y axis", Matrix{{-1, 0, 0, 0, 1, 0, 0, 0, 1}}, 1, 270, -90},
        {"rotate by 90 degrees", Matrix{{0, -1, 0, 1, 0, 0, 0, 0, 1}}, 1, 0, 90},
        {"translate", Matrix{{1, 0, 5, 0, 1, -3, 0, 0, 1}}, 1, 270, 90},
    };
    const qn2dContour<double> source = LineAndQuarterArc();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const qn2dContour<double> result = TransformContour(source, c.m);
        ASSERT_EQ(result.size(), 2u);
        const qn2dGeometry<double>& line = **result.begin();
        // Exact equality requires the contour mapping to give the same bits as mapping the point
        // by itself.
        EXPECT_EQ(line.GetStartPoint(), TransformPoint(c.m, P<double>(0, 0)));
        EXPECT_EQ(line.GetEndPoint(), TransformPoint(c.m, P<double>(1, 0)));
        const qn2dArc<double>& arc = ArcAt(result, 1);
        EXPECT_NEAR(arc.GetRadius(), c.radius, 1e-12);
        EXPECT_NEAR(arc.GetStartAngle(), c.startAngle, 1e-9);
        EXPECT_EQ(arc.GetSweepAngle(), c.sweep);
        EXPECT_EQ(arc.GetCenter(), TransformPoint(c.m, P<double>(1, 1)));
        // The mapped end points are kept as they are, so the contour stays exactly continuous.
        EXPECT_EQ(arc.GetStartPoint(), TransformPoint(c.m, P<double>(1, 0)));
        EXPECT_EQ(arc.GetEndPoint(), TransformPoint(c.m, P<double>(2, 1)));
        // With a tolerance of zero, even a last-bit difference between the line's end and the
        // arc's start would fail.
        EXPECT_TRUE(result.IsContinuous(0.0));
    }
}

TEST(ContourTransformation, MirroredArcFromZero)
{
    qn2dContour<double> c;
    // This arc is built from angles, so its end points are computed. The mirror sends the start
    // (1, 0) to (-1, 0), at angle 180, and leaves the end (0, 1) at 90, hence the sweep of -90.
    c.AddGeometry(misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dArc<double>(P<double>(0, 0), 1.0, 0.0, 90.0)));
    const qn2dContour<double> mirrored = TransformContour(c, Matrix{{-1, 0, 0, 0, 1, 0, 0, 0, 1}});
    const qn2dArc<double>& arc = ArcAt(mirrored, 0);
    EXPECT_NEAR(arc.GetStartAngle(), 180.0, 1e-12);
    EXPECT_EQ(arc.GetSweepAngle(), -90.0);
    ExpectNear(arc.GetStartPoint(), P<double>(-1, 0));
    ExpectNear(arc.GetEndPoint(), P<double>(0, 1));
}

TEST(ContourTransformation, NestedContoursAndPolyLines)
{
    qn2dContour<double> inner = LineAndQuarterArc();
    qn2dPolyLine<double> polyLine;
    polyLine.AddPoint(P<double>(2, 1));
    polyLine.AddPoint(P<double>(2, 2));
    polyLine.AddPoint(P<double>(3, 2));
    qn2dContour<double> outer;
    outer.AddGeometry(misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dContour<double>(inner)));
    outer.AddGeometry(misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dPolyLine<double>(polyLine)));
    const Matrix scale{{2, 0, 0, 0, 2, 0, 0, 0, 1}};
    const qn2dContour<double> result = TransformContour(outer, scale);
    // The nested contour stays one member with its own two inside; it is not flattened into the
    // outer one.
    ASSERT_EQ(result.size(), 2u);
    const qn2dContour<double>& nested = dynamic_cast<const qn2dContour<double>&>(**result.begin());
    EXPECT_EQ(nested.size(), 2u);
    EXPECT_NEAR(ArcAt(nested, 1).GetRadius(), 2.0, 1e-15);
    const qn2dPolyLine<double>& mapped = dynamic_cast<const qn2dPolyLine<double>&>(**std::next(result.begin()));
    ASSERT_EQ(mapped.size(), 3u);
    // The last point (3, 2) doubled; the radius of the nested arc likewise goes from 1 to 2.
    EXPECT_EQ(mapped.GetPoints()[2], P<double>(6, 4));

    // A singular map collapses two points into one; the polyline keeps it once.
    const Matrix flatten{{1, 0, 0, 0, 0, 0, 0, 0, 1}};
    qn2dPolyLine<double> vertical;
    vertical.AddPoint(P<double>(0, 0));
    vertical.AddPoint(P<double>(0, 1));
    vertical.AddPoint(P<double>(1, 1));
    const qn2dPolyLine<double> flat = TransformPolyLine(vertical, flatten);
    // (0, 0) and (0, 1) both land on (0, 0), and (1, 1) lands on (1, 0), so two of three points
    // remain.
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_EQ(flat.GetPoints()[0], P<double>(0, 0));
    EXPECT_EQ(flat.GetPoints()[1], P<double>(1, 0));
}

TEST(ContourTransformation, FailuresAndClosedSources)
{
    qn2dContour<double> withPoint;
    withPoint.AddGeometry(misc::qnAutoPointer<qn2dGeometry<double>>(new qn2dPoint<double>(P<double>(1, 1))));
    // Even the identity is refused for a point member, so the failure depends on the kind of
    // geometry and not on the matrix. The same holds below for a polyline with a single point.
    ExpectNotImplemented([&] { TransformContour(withPoint, Matrix::Identity()); });
    qn2dPolyLine<double> single;
    single.AddPoint(P<double>(1, 1));
    ExpectNotImplemented([&] { TransformPolyLine(single, Matrix::Identity()); });

    // A non-uniform scale does not keep the arc circular.
    EXPECT_THROW(TransformContour(LineAndQuarterArc(), Matrix{{2, 0, 0, 0, 1, 0, 0, 0, 1}}), misc::qnException);

    // A closed contour's members are mapped into a plain contour.
    qn2dClosedContour<double> closed;
    closed.AddGeometry(MakeLine<double>(0, 0, 1, 0));
    // Runs back along the first line, so the contour ends where it began.
    closed.AddGeometry(MakeLine<double>(1, 0, 0, 0));
    const qn2dContour<double> result = TransformContour(closed, Matrix{{1, 0, 1, 0, 1, 1, 0, 0, 1}});
    EXPECT_EQ(geometry_test::ConstSlotOf(result), geometry_test::Slot::Contour);
    EXPECT_EQ(result.GetStartPoint(), P<double>(1, 1));
    // The result is closed because its ends still coincide after the shift by (1, 1), although its
    // type no longer promises it.
    EXPECT_TRUE(result.IsClosed());
}
} // namespace contour_transformation_tests
